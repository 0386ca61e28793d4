#pragma once
// The description of an installed desktop application. Its operations belong to the
// class: each class has one descriptor object (`Class()`), and a call on it dispatches to
// that class's overrides, so an operation written once here uses the version's values.
#include <cstdint>
#include <string>

#include "lib/Common/Common.SysUtils.h"
#include "rtl/Rtl.Exceptions.h"
#include "rtl/Rtl.Object.h"

namespace SysInfo::Core::Application {

class ECustomApplication : public Rtl::Exception {
public:
  using Rtl::Exception::Exception;
};

class TCustomApplicationInformation : public Rtl::TObject {
public:
  static const TCustomApplicationInformation& Class();

  virtual std::string RegistryKey() const;
  virtual std::string ApplicationDisplayName() const;
  virtual std::string ApplicationExeName() const;
  virtual std::string ApplicationPath() const;
  virtual std::string DBaseFolder() const;
  virtual std::string InstallFolder() const;
  virtual bool IsApplicationInstalled() const;
  virtual bool IsApplicationRuning() const;
  virtual std::string MutexName() const;
  virtual std::string PortableRelativePath() const;
  virtual int MajorVersionDigit() const;

  Common::SysUtils::TDigitalFileVersionInfo ApplicationVersion() const;
  int32_t ApplicationVersionInt() const;
  bool IsApplicationPresent() const;

protected:
  TCustomApplicationInformation() = default;
  [[noreturn]] void NotImplemented(const char* operation) const;
};

}  // namespace SysInfo::Core::Application
