#include "Platform.Shell.h"

#include "Platform.Windows.h"

#include <commctrl.h>
#include <shellapi.h>

namespace Platform::Shell {

TImageList SystemSmallImageList() {
  SHFILEINFOW info{};
  auto handle = static_cast<HIMAGELIST>(reinterpret_cast<void*>(
      SHGetFileInfoW(L"C:\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON)));
  return TImageList{reinterpret_cast<intptr_t>(handle), handle ? ImageList_GetImageCount(handle) : 0};
}

}  // namespace Platform::Shell
