#include "Platform.Shell.h"

#include "Platform.Windows.h"

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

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
  I** operator&() { return &P; }
};

struct TItemList {
  LPITEMIDLIST P = nullptr;
  ~TItemList() { CoTaskMemFree(P); }
};

}  // namespace

TImageList SystemSmallImageList() {
  SHFILEINFOW info{};
  auto handle = static_cast<HIMAGELIST>(reinterpret_cast<void*>(
      SHGetFileInfoW(L"C:\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON)));
  return TImageList{reinterpret_cast<intptr_t>(handle), handle ? ImageList_GetImageCount(handle) : 0};
}

int FileIconIndex(const std::string& path) {
  // The shell needs its object library on this thread; undo only what this call did.
  HRESULT init = CoInitialize(nullptr);
  struct TUninit {
    HRESULT R;
    ~TUninit() {
      if (SUCCEEDED(R)) CoUninitialize();
    }
  } uninit{init};
  TComPtr<IShellFolder> desktop;
  if (FAILED(SHGetDesktopFolder(&desktop))) Rtl::RaiseLastOSError();
  std::wstring w = WidePath(path);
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
    parent->ParseDisplayName(nullptr, nullptr, name.data(), nullptr, &child.P, nullptr);
    if (child.P) item.P = ILCombine(folderItem.P, child.P);
  } else {
    TItemList computer;
    TComPtr<IShellFolder> drives;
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
  w.resize(MAX_PATH > w.size() ? MAX_PATH : w.size() + 1, L'\0');
  WORD index = 0;
  HICON icon = ExtractAssociatedIconW(GetModuleHandleW(nullptr), w.data(), &index);
  if (!icon) return -1;
  int result = ImageList_ReplaceIcon(reinterpret_cast<HIMAGELIST>(imageList), -1, icon);
  DestroyIcon(icon);
  return result;
}

int MoveMerging(intptr_t ownerWindow, const std::string& sourcePattern, const std::string& destination) {
  // Each list is one name ended by an extra terminating zero.
  std::wstring from = WidePath(sourcePattern) + L'\0';
  std::wstring to = WidePath(destination) + L'\0';
  SHFILEOPSTRUCTW op{};
  op.hwnd = reinterpret_cast<HWND>(ownerWindow);
  op.wFunc = FO_MOVE;
  op.pFrom = from.c_str();
  op.pTo = to.c_str();
  op.fFlags = FOF_NOCONFIRMATION | FOF_ALLOWUNDO;
  return SHFileOperationW(&op);
}

int32_t SaveShortcut(const std::string& target, const std::string& workingFolder, const std::string& linkPath) {
  TComPtr<IShellLinkW> link;
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, reinterpret_cast<void**>(&link));
  if (FAILED(hr)) return hr;
  TComPtr<IPersistFile> file;
  hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
  if (FAILED(hr)) return hr;
  link->SetPath(Wide(target).c_str());
  link->SetWorkingDirectory(Wide(workingFolder).c_str());
  return file->Save(Wide(linkPath).c_str(), TRUE);
}

}  // namespace Platform::Shell
