/*
 * Wraps the platform's folder-browse request as a component. Execute copies the public fields into
 * a TFolderBrowseRequest and turns the Style set into flag bits through FStyleArray. Each folder
 * change in the dialog goes through DoChangeFolder to OnChangeFolder, whose answer enables or
 * disables OK. A chosen path is kept in FDirName with a trailing delimiter.
 */
#include "FWOpenDirectory.h"

#include "platform/Platform.Folders.h"

namespace FWOpenDirectory {

using namespace Platform::Controls;

// FillStyleArray is virtual, but a call from a constructor reaches only this class's version; a
// derived override is not used here.
TFWOpenDirectory::TFWOpenDirectory(TForm* owner) : FHandle(owner ? owner->Handle() : 0) { FillStyleArray(); }

void TFWOpenDirectory::FillStyleArray() {
  FStyleArray = {0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80, 0x1000, 0x2000, 0x4000, 0x8000, 0x50};
}

// Style member i contributes FStyleArray[i]; for example, the default style {odsUseNewUI}, index
// 12, gives 0x50.
uint32_t TFWOpenDirectory::Flags() const {
  uint32_t flags = 0;
  for (std::size_t i = 0; i < FStyleArray.size(); ++i)
    if (Style.Contains(static_cast<TFWOpenDirStyle>(i))) flags |= FStyleArray[i];
  return flags;
}

void TFWOpenDirectory::DoChangeFolder(const std::string& path, bool& enableButton) {
  if (OnChangeFolder) OnChangeFolder(*this, path, enableButton);
}

// FDirName is cleared first, so a cancelled dialog leaves DirName empty.
bool TFWOpenDirectory::Execute(intptr_t ownerHandle) {
  FDirName.clear();
  TFolderBrowseRequest request;
  request.OwnerHandle = ownerHandle == -1 ? FHandle : ownerHandle;
  request.Title = Title;
  request.StatusText = StatusText;
  request.StartDir = StartDir;
  request.RootDir = RootDir;
  request.Flags = Flags();
  request.ShowScreenCenter = ShowScreenCenter;
  request.EditReadOnly = EditReadOnly;
  // enable starts true, so without a handler OK stays enabled for every folder.
  request.ChangeFolder = [this](const std::string& path) {
    bool enable = true;
    DoChangeFolder(path, enable);
    return enable;
  };
  TFolderBrowseResult result = TApplication::Instance().BrowseForFolder(request);
  if (!result.Chosen || !result.HasPath) return false;
  FDirName = result.Path;
  // A path such as "C:\Data" becomes "C:\Data\"; a path that already ends in the delimiter is left
  // as it is.
  if (FDirName.empty() || FDirName.back() != Platform::Folders::PathDelimiter()) FDirName += Platform::Folders::PathDelimiter();
  return true;
}

}  // namespace FWOpenDirectory
