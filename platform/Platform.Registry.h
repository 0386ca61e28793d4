#pragma once
// String values of the system registry. The POSIX backend keeps a small store of files
// (one folder per key, one file per value) that tests point at a folder of their own.
#include <optional>
#include <string>

#include "Platform.Override.h"

namespace Platform::Registry {

enum class TRootKey { CurrentUser, LocalMachine };

// The value as text; none when the key cannot be opened or the value is missing.
// `view32` reads the 32-bit view of a 64-bit system.
std::optional<std::string> ReadString(TRootKey root, const std::string& key, const std::string& name,
                                      bool view32 = false);
// Creates the key when needed. False with the last system error set on failure.
bool WriteString(TRootKey root, const std::string& key, const std::string& name, const std::string& value,
                 bool view32 = false);
// Removes the key with its values and subkeys; true when it is gone.
bool DeleteKey(TRootKey root, const std::string& key, bool view32 = false);

// The POSIX store's folder (unused by the Win32 backend).
extern TOverride<std::string> gStoreFolder;

class ScopedStoreFolder : TScopedOverride<std::string> {
public:
  explicit ScopedStoreFolder(std::string path) : TScopedOverride(gStoreFolder, std::move(path)) {}
};

}  // namespace Platform::Registry
