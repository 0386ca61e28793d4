#pragma once
// The client of major version 7: the version 6 tree under its own version folder.
#include "SysInfo.Core.Kalor6.h"

namespace SysInfo::Core::Kalor7 {

class TKalor7Information : public Kalor6::TKalor6Information {
public:
  static const TKalor7Information& Class();

  std::string RegistryKey() const override;
  int MajorVersionDigit() const override;

protected:
  TKalor7Information() = default;
  Kalor6::TFolderOverrides& Overrides() const override;
  std::string VersionFolder() const override;
};

}  // namespace SysInfo::Core::Kalor7
