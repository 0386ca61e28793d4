#pragma once
// The shell's folder-browse dialog as a component: title, status line, start and root
// folders, screen centring, a read-only edit box, and the owner's say over the OK button.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/Platform.Controls.h"
#include "rtl/Rtl.Rtti.h"

namespace FWOpenDirectory {

enum class TFWOpenDirStyle {
  odsReturnOnlyFSDirs, odsDontGoBelowDomain, odsStatusText, odsReturnFSAncestors, odsEditBox, odsValidate,
  odsNewDialogStyle, odsBrowseIncludeUrls, odsBrowseForComputer, odsBrowseForPrinter, odsBrowseIncludeFiles,
  odsShareable, odsUseNewUI
};
using TFWOpenDirStyles = Rtl::Rtti::TSet<TFWOpenDirStyle>;

class TFWOpenDirectory {
public:
  using TFWChangeFolderEvent = std::function<void(TFWOpenDirectory& sender, const std::string& path, bool& enableButton)>;

  // The owner's window handle (the desktop's when there is no owner).
  explicit TFWOpenDirectory(Platform::Controls::TForm* owner);
  virtual ~TFWOpenDirectory() = default;

  // Shows the dialog; -1 for the owner handle means the handle taken at creation. True
  // when the user chose a folder with a file-system path.
  bool Execute(intptr_t ownerHandle = -1);
  const std::string& DirName() const { return FDirName; }
  uint32_t Flags() const;
  intptr_t Handle() const { return FHandle; }

  std::string About;
  std::string StatusText = "Select Directory";
  std::string RootDir;
  std::string StartDir = "c:\\";
  TFWOpenDirStyles Style{TFWOpenDirStyle::odsUseNewUI};
  std::string Title;
  bool ShowScreenCenter = true;
  bool EditReadOnly = false;
  TFWChangeFolderEvent OnChangeFolder;

protected:
  virtual void FillStyleArray();
  // Raises OnChangeFolder when a handler is assigned.
  virtual void DoChangeFolder(const std::string& path, bool& enableButton);

private:
  std::string FDirName;
  std::array<uint32_t, 13> FStyleArray{};
  intptr_t FHandle = 0;
};

}  // namespace FWOpenDirectory

template <>
struct Rtl::Rtti::TEnumTraits<FWOpenDirectory::TFWOpenDirStyle> {
  static constexpr const char* Name = "TFWOpenDirStyle";
  static constexpr std::array Names{"odsReturnOnlyFSDirs", "odsDontGoBelowDomain", "odsStatusText",
                                    "odsReturnFSAncestors", "odsEditBox", "odsValidate", "odsNewDialogStyle",
                                    "odsBrowseIncludeUrls", "odsBrowseForComputer", "odsBrowseForPrinter",
                                    "odsBrowseIncludeFiles", "odsShareable", "odsUseNewUI"};
};
