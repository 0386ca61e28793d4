#pragma once
// Special folders and the temporary folder, with scoped overrides for tests.
#include <optional>

#include "Platform.Override.h"
#include <string>

namespace Platform::Folders {

// The shell's special-folder numbers the program uses.
constexpr int CSIDL_DESKTOP = 0x0000;
constexpr int CSIDL_PERSONAL = 0x0005;          // the user's documents
constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;
constexpr int CSIDL_APPDATA = 0x001A;           // roaming application data
constexpr int CSIDL_LOCAL_APPDATA = 0x001C;
constexpr int CSIDL_COMMON_APPDATA = 0x0023;    // all users' application data
constexpr int CSIDL_COMMON_DOCUMENTS = 0x002E;
constexpr int CSIDL_COMMON_DESKTOPDIRECTORY = 0x0019;

// The folder as the shell reports it, without creating it; none when the shell fails
// (the last system error is then set).
std::optional<std::string> SpecialFolder(int csidl);
// The system temporary folder as the system reports it (with its trailing delimiter);
// none on failure, with the last system error set.
std::optional<std::string> TempFolder();

// The platform's path delimiter: "\" on Windows, "/" on POSIX.
char PathDelimiter();

class ScopedSpecialFolder {
public:
  ScopedSpecialFolder(int csidl, std::string path);
  ~ScopedSpecialFolder();
  ScopedSpecialFolder(const ScopedSpecialFolder&) = delete;
  ScopedSpecialFolder& operator=(const ScopedSpecialFolder&) = delete;

private:
  int FId;
  std::optional<std::string> FPrevious;
};

extern TOverride<std::string> gTempFolder;

class ScopedTempFolder : TScopedOverride<std::string> {
public:
  explicit ScopedTempFolder(std::string path) : TScopedOverride(gTempFolder, std::move(path)) {}
};

}  // namespace Platform::Folders
