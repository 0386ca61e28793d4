/*
 * Wraps Windows shell calls: the system small-icon image list and icon indices, icons appended to
 * an image list, shortcut files, starting a program and waiting for it, telling executable file
 * types apart, and opening documents. Functions that need COM set it up for the length of the call
 * with TComScope. Interfaces and item ID lists are released by scope guards on every way out,
 * including raised errors. OpenDocument hands the path to the gOpenDocument override when one is
 * set, and asks the shell only otherwise.
 */
#include "Platform.Shell.h"

#include "Platform.Windows.h"

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <shlwapi.h>

#include "Platform.Files.h"
#include "rtl/Rtl.Exceptions.h"

namespace Platform::Shell {

using Win32::Wide;
using Win32::WidePath;

namespace {

// Releases a COM interface at the end of a scope.
template <class I>
struct TComPtr {
  I* P = nullptr;
  ~TComPtr() {
    if (P) P->Release();
  }
  I* operator->() const { return P; }
  // Hands out the raw slot so that API out-parameters can fill it; each use here is on a fresh,
  // empty holder, so nothing already held is overwritten.
  I** operator&() { return &P; }
};

// The shell needs its object library on this thread; undo only what this scope did.
struct TComScope {
  // CoInitialize answers S_FALSE when the thread already has COM, which SUCCEEDED counts, and each
  // such call needs its own CoUninitialize; a failure such as RPC_E_CHANGED_MODE leaves nothing to
  // undo.
  HRESULT R = CoInitialize(nullptr);
  ~TComScope() {
    if (SUCCEEDED(R)) CoUninitialize();
  }
};

struct TItemList {
  LPITEMIDLIST P = nullptr;
  ~TItemList() { CoTaskMemFree(P); }
};

}  // namespace

TImageList SystemSmallImageList() {
  SHFILEINFOW info{};
  // With SHGFI_SYSICONINDEX the return value is the system image list handle; the drive root is
  // only a path to ask about.
  auto handle = static_cast<HIMAGELIST>(reinterpret_cast<void*>(
      SHGetFileInfoW(L"C:\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON)));
  // The count is read once, so icons the system adds later are not in it.
  return TImageList{reinterpret_cast<intptr_t>(handle), handle ? ImageList_GetImageCount(handle) : 0};
}

int FileIconIndex(const std::string& path) {
  TComScope com;
  TComPtr<IShellFolder> desktop;
  if (FAILED(SHGetDesktopFolder(&desktop))) Rtl::RaiseLastOSError();
  std::wstring w = WidePath(path);
  // For example, "C:\Docs\a.txt" splits into folder "C:\Docs\" and name "a.txt"; "C:\" or
  // "C:\Docs\" ends in the delimiter and takes the else branch.
  auto slash = w.rfind(L'\\');
  TItemList item;
  if (slash != std::wstring::npos && slash + 1 < w.size()) {
    std::wstring folder = w.substr(0, slash + 1), name = w.substr(slash + 1);
    TItemList folderItem;
    if (FAILED(desktop->ParseDisplayName(nullptr, nullptr, folder.data(), nullptr, &folderItem.P, nullptr)))
      Rtl::RaiseLastOSError();
    TComPtr<IShellFolder> parent;
    if (FAILED(desktop->BindToObject(folderItem.P, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&parent))))
      Rtl::RaiseLastOSError();
    TItemList child;
    // A name that fails to parse is not raised: item stays null, info stays zeroed, and the answer
    // is index 0.
    parent->ParseDisplayName(nullptr, nullptr, name.data(), nullptr, &child.P, nullptr);
    // SHGFI_PIDL takes a list relative to the desktop, so the folder's list and the child's list
    // are joined.
    if (child.P) item.P = ILCombine(folderItem.P, child.P);
  } else {
    TItemList computer;
    TComPtr<IShellFolder> drives;
    // Paths with nothing after the last delimiter, or with no delimiter at all, are parsed under
    // the Computer folder.
    if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &computer.P)) &&
        SUCCEEDED(desktop->BindToObject(computer.P, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&drives)))) {
      TItemList child;
      drives->ParseDisplayName(nullptr, nullptr, w.data(), nullptr, &child.P, nullptr);
      if (child.P) item.P = ILCombine(computer.P, child.P);
    }
  }
  SHFILEINFOW info{};
  SHGetFileInfoW(reinterpret_cast<LPCWSTR>(item.P), 0, &info, sizeof info, SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
  return info.iIcon;
}

int AppendAssociatedIcon(intptr_t imageList, const std::string& path) {
  std::wstring w = WidePath(path);
  // The buffer is at least MAX_PATH long because ExtractAssociatedIconW may write the icon file's
  // path back into it; the +1 keeps room for the terminator.
  w.resize(MAX_PATH > w.size() ? MAX_PATH : w.size() + 1, L'\0');
  WORD index = 0;
  HICON icon = ExtractAssociatedIconW(GetModuleHandleW(nullptr), w.data(), &index);
  if (!icon) return -1;
  // Index -1 appends; the list keeps its own copy, which is why the icon can be destroyed right
  // after.
  int result = ImageList_ReplaceIcon(reinterpret_cast<HIMAGELIST>(imageList), -1, icon);
  DestroyIcon(icon);
  return result;
}

int32_t SaveShortcut(const std::string& target, const std::string& workingFolder, const std::string& linkPath) {
  TComScope com;
  TComPtr<IShellLinkW> link;
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, reinterpret_cast<void**>(&link));
  // A failed HRESULT is returned as is; the results of SetPath and SetWorkingDirectory are not
  // checked.
  if (FAILED(hr)) return hr;
  TComPtr<IPersistFile> file;
  hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
  if (FAILED(hr)) return hr;
  link->SetPath(Wide(target).c_str());
  link->SetWorkingDirectory(Wide(workingFolder).c_str());
  return file->Save(Wide(linkPath).c_str(), TRUE);
}

bool ShellExecuteAndWait(const std::string& file, const std::string& parameters, uint32_t* exitCode,
                         uint32_t timeoutMs) {
  std::wstring wfile = Wide(file), wparams = Wide(parameters);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // Without this flag hProcess is not filled, and there would be nothing to wait on.
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpFile = wfile.c_str();
  info.lpParameters = wparams.empty() ? nullptr : wparams.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) Rtl::RaiseLastOSError();
  struct TClose {
    HANDLE H;
    ~TClose() {
      if (H) CloseHandle(H);
    }
  } process{info.hProcess};
  if (!process.H) return false;  // the shell handed the file to a running program
  // Passing INFINITE as timeoutMs waits without limit; a timeout or a failed wait answers false.
  bool ended = WaitForSingleObject(process.H, timeoutMs) == WAIT_OBJECT_0;
  if (ended && exitCode) {
    DWORD code = 0;
    if (!GetExitCodeProcess(process.H, &code)) Rtl::RaiseLastOSError();
    *exitCode = code;
  }
  return ended;
}

bool IsExecutableContent(const std::string& path) {
  if (HasExecutableExtension(path)) return true;
  size_t dot = path.rfind('.');
  size_t slash = path.find_last_of("\\/");
  // A dot before the last delimiter belongs to a folder name: "C:\a.b\file" has no extension and
  // answers false.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  return AssocIsDangerous(Win32::Wide(path.substr(dot)).c_str());
}

void OpenDocument(const std::string& path) {
  if (auto open = gOpenDocument.Get(); open && *open) return (*open)(path);
  std::wstring file = Win32::WidePath(path);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // NOASYNC makes ShellExecuteExW finish its work before it returns; its result is ignored.
  info.fMask = SEE_MASK_NOASYNC;
  info.lpFile = file.c_str();
  info.nShow = SW_SHOWNORMAL;
  ShellExecuteExW(&info);
}

}  // namespace Platform::Shell
