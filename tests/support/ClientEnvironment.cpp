/*
 * Builds a test machine inside a TTempDir. The registry store goes there, four special folders are
 * created and redirected to its subfolders, and the user's Shell Folders desktop entry is pointed
 * at the test desktop. The store is set up first, so every later registry read and write uses it.
 * The destructor writes back the saved desktop entry and deletes the uninstall key if one was set.
 * Its body runs before the members are destroyed, so the store still exists at that point.
 */
#include "ClientEnvironment.h"

#include "platform/Platform.Files.h"

namespace TestSupport {

using namespace Platform;

namespace {
const char* const UninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const char* const ShellFolders = "Software\\MicroSoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
}  // namespace

TClientEnvironment::TClientEnvironment() {
  FStore = std::make_unique<Registry::ScopedStoreFolder>(Join(FTemp.Path(), "registry"));
  for (const char* name : {"AppData", "ProgramData", "Documents", "Desktop"}) Files::ForceDirectories(Folder(name));
  // Folder returns paths with a trailing delimiter, and the special folders receive them without
  // it.
  auto strip = [](std::string s) { return s.substr(0, s.size() - 1); };
  FAppData = std::make_unique<Folders::ScopedSpecialFolder>(Folders::CSIDL_APPDATA, strip(AppData()));
  FCommonAppData = std::make_unique<Folders::ScopedSpecialFolder>(Folders::CSIDL_COMMON_APPDATA, strip(CommonAppData()));
  FDocuments = std::make_unique<Folders::ScopedSpecialFolder>(Folders::CSIDL_PERSONAL, strip(Documents()));
  FDesktop = std::make_unique<Folders::ScopedSpecialFolder>(Folders::CSIDL_DESKTOPDIRECTORY, strip(Desktop()));
  FPreviousDesktop = Registry::ReadString(Registry::TRootKey::CurrentUser, ShellFolders, "Desktop");
  UseDesktop();
}

void TClientEnvironment::UseDesktop() {
  Registry::WriteString(Registry::TRootKey::CurrentUser, ShellFolders, "Desktop", Desktop().substr(0, Desktop().size() - 1));
  FUserDesktop.Set(Desktop().substr(0, Desktop().size() - 1));
}

TClientEnvironment::~TClientEnvironment() {
  // When there was no previous entry, an empty string is written instead of removing the value.
  Registry::WriteString(Registry::TRootKey::CurrentUser, ShellFolders, "Desktop", FPreviousDesktop.value_or(""));
  if (!FInstallerKey.empty()) Registry::DeleteKey(Registry::TRootKey::LocalMachine, UninstallKey + FInstallerKey, true);
}

std::string TClientEnvironment::Folder(const char* name) const {
  return Join(FTemp.Path(), name) + Folders::PathDelimiter();
}

void TClientEnvironment::SetInstallLocation(const std::string& installerKey, const std::string& location) {
  FInstallerKey = installerKey;
  Registry::WriteString(Registry::TRootKey::LocalMachine, UninstallKey + installerKey, "InstallLocation", location, true);
}

void TClientEnvironment::PutClientExecutable(const std::string& path, int majorVersion) {
  // Any major version other than 6 gets the versioned.exe fixture.
  WriteFile(path, ReadFile(BuiltFixturePath(majorVersion == 6 ? "version6.exe" : "versioned.exe")));
}

}  // namespace TestSupport
