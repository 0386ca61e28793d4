#pragma once
// A machine of the test's own: the user's and all users' application data, documents and
// desktop in a temporary folder, the registry store there too (POSIX), and the client's
// uninstall entry written and removed again (Windows: in the Wine prefix).
#include <memory>
#include <optional>
#include <string>

#include "FileSecurity.h"
#include "TestSupport.h"
#include "platform/Platform.Folders.h"
#include "platform/Platform.Registry.h"

namespace TestSupport {

class TClientEnvironment {
public:
  TClientEnvironment();
  ~TClientEnvironment();

  // Folders with a trailing delimiter.
  std::string AppData() const { return Folder("AppData"); }
  std::string CommonAppData() const { return Folder("ProgramData"); }
  std::string Documents() const { return Folder("Documents"); }
  std::string Desktop() const { return Folder("Desktop"); }
  std::string Root() const { return FTemp.Path(); }

  // Points the registry's desktop folder (where shortcuts go) at Desktop(). Wine's shell
  // rewrites that value when it first starts in a process, so tests say it again later.
  void UseDesktop();
  // Writes "InstallLocation" of the installer's uninstall key (and remembers to remove it).
  void SetInstallLocation(const std::string& installerKey, const std::string& location);
  // Puts a program with a version block of that major version (6 or 7) at `path`.
  static void PutClientExecutable(const std::string& path, int majorVersion);

private:
  std::string Folder(const char* name) const;
  TTempDir FTemp;
  std::unique_ptr<Platform::Registry::ScopedStoreFolder> FStore;
  std::unique_ptr<Platform::Folders::ScopedSpecialFolder> FAppData, FCommonAppData, FDocuments, FDesktop;
  TScopedUserDesktop FUserDesktop;
  std::string FInstallerKey;
  std::optional<std::string> FPreviousDesktop;
};

}  // namespace TestSupport
