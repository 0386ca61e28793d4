// Drives a running Zemblo window for tests and the demo, with window messages only:
//   WizardDriver wait [seconds]            the wizard's window is shown
//   WizardDriver gone [seconds]            no wizard window is left
//   WizardDriver click <control> [double]  a click (or double click) on a face or a label
//   WizardDriver answer <Yes|No|OK> [s]    answers the message box and prints "caption|text"
//   WizardDriver nobox [seconds]           fails when a message box appears meanwhile
//   WizardDriver query <question>          prints what the wizard answers (text:lblNext, ...)
//   WizardDriver tick <node index>         clicks the check box of a tree node
//   WizardDriver screenshot <file.png>     saves the window as a PNG picture
//   WizardDriver run <exe> [--mutex <name>] [arguments...]
//                                          starts the program (holding the named mutex while it
//                                          runs), waits up to five minutes for its end, and reports
//                                          whether its window was ever shown, each message box
//                                          (answered OK) and its exit code
//   WizardDriver run-with-mutex <exe> <mutex>
//                                          starts the program while holding the named mutex,
//                                          reports its message box and its exit code
#include "platform/Platform.Windows.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Platform::Win32::Narrow;
using Platform::Win32::Wide;

// Query sends its question with the first tag in dwData and accepts only replies that carry the
// second.
constexpr ULONG_PTR kQueryTag = 0x5A515259;
constexpr ULONG_PTR kAnswerTag = 0x5A414E53;

// Walks every top-level window of the wizard's class and returns the last one in enumeration order
// (counting only visible ones when asked); null when none is left. "gone" passes false, so a
// hidden wizard still counts as present.
HWND FindWizard(bool visibleOnly) {
  HWND found = nullptr;
  for (HWND w = FindWindowW(L"TfrmEasySetup", nullptr); w; w = FindWindowExW(nullptr, w, L"TfrmEasySetup", nullptr))
    if (!visibleOnly || IsWindowVisible(w)) found = w;
  return found;
}

template <class F>
bool WaitFor(double seconds, F condition) {
  // Polls every 50 ms; the unsigned tick difference stays correct across a wrap of GetTickCount.
  // The condition is tested once more after the deadline, so a zero timeout still checks it once.
  for (DWORD start = GetTickCount(); GetTickCount() - start < seconds * 1000;) {
    if (condition()) return true;
    Sleep(50);
  }
  return condition();
}

HWND FindMessageBox(DWORD processId) {
  struct TSearch {
    DWORD Pid;
    HWND Found;
  } search{processId, nullptr};
  // Stops at the first visible window of the system dialog class that message boxes use and that
  // belongs to processId; a processId of 0 accepts a box of any process.
  EnumWindows(
      [](HWND w, LPARAM lp) -> BOOL {
        auto* s = reinterpret_cast<TSearch*>(lp);
        wchar_t cls[64];
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        if (GetClassNameW(w, cls, 64) && wcscmp(cls, L"#32770") == 0 && IsWindowVisible(w) && (!s->Pid || pid == s->Pid)) {
          s->Found = w;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.Found;
}

std::string WindowText(HWND w) {
  wchar_t buffer[4096] = {};
  GetWindowTextW(w, buffer, 4096);
  return Narrow(buffer);
}

std::string BoxText(HWND box) {
  wchar_t buffer[4096] = {};
  GetDlgItemTextW(box, 0xFFFF, buffer, 4096);
  // Returns the caption and the message text joined by "|", the format that "answer", "nobox" and
  // "run" print.
  return WindowText(box) + "|" + Narrow(buffer);
}

// Asks the wizard a question over WM_COPYDATA; the answer comes back to a hidden window.
std::string Query(HWND wizard, const std::string& question) {
  // Static so that the window procedure, which cannot capture, can fill it in.
  static std::string answer;
  // The receiver is created once, on the first query, as a message-only window and reused by later
  // queries.
  static HWND receiver = [] {
    WNDCLASSW wc{};
    wc.lpszClassName = L"WizardDriverReceiver";
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      if (m == WM_COPYDATA) {
        auto* d = reinterpret_cast<COPYDATASTRUCT*>(l);
        // The bytes are copied with the length the sender gives; data with any other tag is
        // ignored.
        if (d->dwData == kAnswerTag) answer.assign(static_cast<const char*>(d->lpData), d->cbData);
        return 1;
      }
      return DefWindowProcW(h, m, w, l);
    };
    RegisterClassW(&wc);
    return CreateWindowW(L"WizardDriverReceiver", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  }();
  // "?" stays as the result when no answer arrives.
  answer = "?";
  COPYDATASTRUCT data{kQueryTag, static_cast<DWORD>(question.size()), const_cast<char*>(question.data())};
  // SendMessageW blocks until the wizard has handled the query, and messages sent to the receiver
  // from another thread are delivered during that wait, so an answer the wizard sends before it
  // returns is in answer here.
  SendMessageW(wizard, WM_COPYDATA, reinterpret_cast<WPARAM>(receiver), reinterpret_cast<LPARAM>(&data));
  return answer;
}

// Posts the mouse messages at client coordinates and returns without waiting for them; a double
// click follows the order down, up, double click, up.
void PostClick(HWND target, int x, int y, bool twice) {
  LPARAM at = MAKELPARAM(x, y);
  PostMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageW(target, WM_LBUTTONUP, 0, at);
  if (twice) {
    PostMessageW(target, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    PostMessageW(target, WM_LBUTTONUP, 0, at);
  }
}

// PNG without compression: stored deflate blocks.
uint32_t Crc(const std::vector<uint8_t>& data, std::size_t from) {
  // The table is built on the first call; table[0] is zero even when filled, so table[1] marks
  // whether it is ready. It is the CRC-32 that PNG chunks carry.
  static uint32_t table[256];
  if (!table[1])
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
  uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = from; i < data.size(); ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  // Big-endian, the byte order PNG uses for lengths and CRCs.
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

void Chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
  Put32(png, static_cast<uint32_t>(data.size()));
  // The CRC covers the chunk type and data but not the length, so it starts where the type begins.
  std::size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  Put32(png, Crc(png, start));
}

bool SavePng(const std::wstring& file, int w, int h, const std::vector<uint8_t>& bgra) {
  std::vector<uint8_t> raw;
  // Each row starts with filter byte 0 and holds the pixels as R, G, B, with alpha dropped.
  // Example: w = 2, h = 1 gives 7 bytes, the 0 and then two triples.
  for (int y = 0; y < h; ++y) {
    raw.push_back(0);
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = &bgra[(static_cast<std::size_t>(y) * w + x) * 4];
      raw.insert(raw.end(), {p[2], p[1], p[0]});
    }
  }
  // The image data is a zlib stream: a two-byte header, stored blocks and the Adler-32 of the raw
  // bytes computed here.
  std::vector<uint8_t> z{0x78, 0x01};
  uint32_t a = 1, b = 0;
  for (uint8_t v : raw) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  // A stored block holds at most 65535 bytes: 70000 raw bytes give blocks of 65535 and 4465, and
  // only the last carries the final flag 1. Each block header holds the length and its one's
  // complement, both little-endian.
  for (std::size_t i = 0; i < raw.size(); i += 65535) {
    std::size_t n = std::min<std::size_t>(65535, raw.size() - i);
    z.push_back(i + n == raw.size() ? 1 : 0);
    z.insert(z.end(), {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(~n),
                       static_cast<uint8_t>(~n >> 8)});
    z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(i), raw.begin() + static_cast<std::ptrdiff_t>(i + n));
  }
  Put32(z, (b << 16) | a);
  std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  Put32(header, static_cast<uint32_t>(w));
  Put32(header, static_cast<uint32_t>(h));
  // Bit depth 8 and colour type 2 (RGB), with the default compression, filter and interlace
  // methods.
  header.insert(header.end(), {8, 2, 0, 0, 0});
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", z);
  Chunk(png, "IEND", {});
  FILE* f = _wfopen(file.c_str(), L"wb");
  if (!f) return false;
  bool ok = fwrite(png.data(), 1, png.size(), f) == png.size();
  return fclose(f) == 0 && ok;
}

bool Screenshot(HWND wizard, const std::wstring& file) {
  RECT r;
  GetClientRect(wizard, &r);
  POINT origin{0, 0};
  ClientToScreen(wizard, &origin);
  int w = r.right, h = r.bottom;
  // Copies the client area from the screen at its screen position, so whatever covers the window
  // is captured too; CAPTUREBLT includes layered windows.
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  // A negative height makes the bitmap top-down and 32 bits with BI_RGB give B, G, R, A bytes, the
  // order SavePng expects.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB};
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bmp);
  BitBlt(dc, 0, 0, w, h, screen, origin.x, origin.y, SRCCOPY | CAPTUREBLT);
  // GdiFlush lets the copy finish before the pixels are read, and they are copied out before the
  // bitmap that owns them is deleted.
  GdiFlush();
  std::vector<uint8_t> pixels(static_cast<const uint8_t*>(bits), static_cast<const uint8_t*>(bits) + static_cast<std::size_t>(w) * h * 4);
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return SavePng(file, w, h, pixels);
}

int Fail(const char* what) {
  // Prints the reason to standard error and returns exit code 1.
  std::fprintf(stderr, "WizardDriver: %s\n", what);
  return 1;
}

int Run(std::vector<std::string> args) {
  if (args.empty()) return Fail("no command");
  const std::string& cmd = args[0];
  // Reads argument i as a number of seconds, or the default when it is absent; a non-number makes
  // std::stod throw, which wmain reports.
  auto seconds = [&](std::size_t i, double def) { return args.size() > i ? std::stod(args[i]) : def; };
  if (cmd == "wait") return WaitFor(seconds(1, 20), [] { return FindWizard(true) != nullptr; }) ? 0 : Fail("no window");
  if (cmd == "gone") return WaitFor(seconds(1, 20), [] { return FindWizard(false) == nullptr; }) ? 0 : Fail("still there");
  if (cmd == "run") {
    if (args.size() < 2) return Fail("run <exe> [--mutex <name>] [arguments...]");
    std::size_t next = 2;
    HANDLE mutex = nullptr;
    // The mutex handle stays open until the program has ended, so the started program finds the
    // name existing the whole time.
    if (args.size() > 3 && args[2] == "--mutex") {
      mutex = CreateMutexW(nullptr, FALSE, Wide(args[3]).c_str());
      next = 4;
    }
    std::wstring line = L"\"" + Wide(args[1]) + L"\"";
    for (; next < args.size(); ++next)
      line += args[next].find(' ') == std::string::npos ? L" " + Wide(args[next]) : L" \"" + Wide(args[next]) + L"\"";
    STARTUPINFOW si{sizeof si};
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
      return Fail("cannot start the program");
    bool shown = false;
    std::vector<std::string> boxes;
    const DWORD start = GetTickCount();
    while (WaitForSingleObject(pi.hProcess, 50) == WAIT_TIMEOUT) {
      // Gives up after 300000 ms, five minutes.
      if (GetTickCount() - start > 300000) return Fail("the program did not end");
      if (HWND w = FindWizard(true)) {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        // Only a visible wizard window of the started process counts as shown.
        shown = shown || pid == pi.dwProcessId;
      }
      if (HWND box = FindMessageBox(pi.dwProcessId)) {
        boxes.push_back(BoxText(box));
        // Each box is recorded and answered with OK, then given up to five seconds to close so
        // that the same box is not recorded twice.
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        WaitFor(5, [&] { return !IsWindow(box) || !IsWindowVisible(box); });
      }
    }
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    std::printf("window: %s\n", shown ? "shown" : "none");
    for (const auto& box : boxes) std::printf("box: %s\n", box.c_str());
    std::printf("exit: %lu\n", code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    if (mutex) CloseHandle(mutex);
    return 0;
  }
  if (cmd == "run-with-mutex") {
    if (args.size() < 3) return Fail("run-with-mutex <exe> <mutex>");
    HANDLE mutex = CreateMutexW(nullptr, FALSE, Wide(args[2]).c_str());
    std::wstring line = L"\"" + Wide(args[1]) + L"\"";
    STARTUPINFOW si{sizeof si};
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
      return Fail("cannot start the program");
    HWND box = nullptr;
    // Waits up to 30 seconds for the started program's box; the window line after it reports a
    // visible wizard of any process at that moment.
    WaitFor(30, [&] { return (box = FindMessageBox(pi.dwProcessId)) != nullptr; });
    if (!box) return Fail("no message box");
    std::printf("box: %s\n", BoxText(box).c_str());
    std::printf("window: %s\n", FindWizard(true) ? "shown" : "none");
    // Flushed before the box is answered, so a reader sees these lines even while the program is
    // still running.
    std::fflush(stdout);
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    if (WaitForSingleObject(pi.hProcess, 20000) != WAIT_OBJECT_0) return Fail("the program did not end");
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    std::printf("exit: %lu\n", code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    CloseHandle(mutex);
    return 0;
  }
  // The remaining commands address the wizard even when it is hidden, and its process ID limits
  // the message box search to that process.
  HWND wizard = FindWizard(false);
  if (!wizard) return Fail("no wizard window");
  DWORD pid = 0;
  GetWindowThreadProcessId(wizard, &pid);
  if (cmd == "query") {
    std::printf("%s\n", Query(wizard, args.size() > 1 ? args[1] : "controls").c_str());
    return 0;
  }
  if (cmd == "click") {
    if (args.size() < 2) return Fail("click <control>");
    // "Next" and "Cancel" stand for Image3 and Image2; other names are sent as given.
    std::string name = args[1] == "Next" ? "Image3" : args[1] == "Cancel" ? "Image2" : args[1];
    int x, y, w, h;
    // The wizard answers with four integers in its client coordinates; "10 20 80 30" gives a click
    // at (50, 35), the control's centre.
    if (std::sscanf(Query(wizard, "bounds:" + name).c_str(), "%d %d %d %d", &x, &y, &w, &h) != 4)
      return Fail("no such control");
    PostClick(wizard, x + w / 2, y + h / 2, args.size() > 2 && args[2] == "double");
    return 0;
  }
  if (cmd == "answer") {
    if (args.size() < 2) return Fail("answer <Yes|No|OK>");
    HWND box = nullptr;
    if (!WaitFor(seconds(2, 20), [&] { return (box = FindMessageBox(pid)) != nullptr; })) return Fail("no message box");
    std::printf("%s\n", BoxText(box).c_str());
    std::fflush(stdout);
    // Any answer other than "Yes" or "No" is OK; lParam carries the button's handle, as a real
    // click does.
    int id = args[1] == "Yes" ? IDYES : args[1] == "No" ? IDNO : IDOK;
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, id)));
    WaitFor(10, [&] { return !IsWindow(box); });
    return 0;
  }
  if (cmd == "nobox") {
    HWND box = nullptr;
    // Success means no box of the wizard's process appeared within the time (1.5 s by default); a
    // box that did appear is printed before the failure.
    if (WaitFor(seconds(1, 1.5), [&] { return (box = FindMessageBox(pid)) != nullptr; })) {
      std::printf("%s\n", BoxText(box).c_str());
      return Fail("a message box appeared");
    }
    return 0;
  }
  if (cmd == "tick") {
    if (args.size() < 2) return Fail("tick <node index>");
    POINT p;
    // The wizard gives the check box point in its own client coordinates; MapWindowPoints converts
    // it to the tree view's, because the click is posted to the tree itself.
    if (std::sscanf(Query(wizard, "checkbox:tvShortCuts:" + args[1]).c_str(), "%ld %ld", &p.x, &p.y) != 2)
      return Fail("no such node");
    // The tree is the first SysTreeView32 that is a direct child of the wizard.
    HWND tree = FindWindowExW(wizard, nullptr, L"SysTreeView32", nullptr);
    MapWindowPoints(wizard, tree, &p, 1);
    PostClick(tree, p.x, p.y, false);
    return 0;
  }
  if (cmd == "screenshot") {
    if (args.size() < 2) return Fail("screenshot <file.png>");
    return Screenshot(wizard, Wide(args[1])) ? 0 : Fail("cannot write the picture");
  }
  return Fail("unknown command");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  // The UTF-16 arguments are converted with Narrow before any command sees them.
  for (int i = 1; i < argc; ++i) args.push_back(Narrow(argv[i]));
  try {
    return Run(args);
  } catch (const std::exception& e) {
    // Any std::exception from Run, such as a bad number of seconds, becomes a "WizardDriver:"
    // message and exit code 1.
    return Fail(e.what());
  }
}
