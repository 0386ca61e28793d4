/*
 * Win32 implementations of the process queries. The module path comes from GetModuleFileNameW, the
 * arguments are split by CommandLineToArgvW, console output goes through the parent's console or
 * else standard output, and the peak comes from the working-set counters.
 */
#include "Platform.Process.h"

#include "Platform.Windows.h"

#include <psapi.h>
#include <shellapi.h>

namespace Platform::Process {

std::string SystemExecutablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    // A result equal to the buffer size means the path was cut short, so the buffer doubles and
    // the call repeats.
    if (n < buffer.size()) return Win32::Narrow(std::wstring_view(buffer.data(), n));
    buffer.resize(buffer.size() * 2);
  }
}

std::vector<std::string> SystemCommandLineArgs() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> args;
  // Index 0 is the program name and is skipped.
  for (int i = 1; argv && i < argc; ++i) args.push_back(Win32::Narrow(argv[i]));
  // The argument array returned by CommandLineToArgvW must be freed with LocalFree.
  if (argv) LocalFree(argv);
  return args;
}

bool WriteToConsole(const std::string& text) {
  // A window program has no console of its own: it borrows the one of the program that
  // started it, if any.
  if (AttachConsole(ATTACH_PARENT_PROCESS)) {
    // Opening CONOUT$ reaches the attached console even when standard output is redirected.
    HANDLE console = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (console != INVALID_HANDLE_VALUE) {
      const std::wstring wide = Win32::Wide(text);
      DWORD written = 0;
      const bool ok = WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
      CloseHandle(console);
      // The console is detached after every write, so each call attaches anew.
      FreeConsole();
      if (ok) return true;
    } else {
      FreeConsole();
    }
  }
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // Standard output receives the raw UTF-8 bytes, not UTF-16, and only a complete write counts as
  // success.
  return WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
}

int64_t PeakMemoryKb() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  // The kernel32 export, so that no psapi.dll is needed.
  if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return -1;
  return static_cast<int64_t>(counters.PeakWorkingSetSize / 1024);
}

}  // namespace Platform::Process
