/*
 * Emulates registry string values with files: each key is a folder under a per-user store, and
 * each value is a file holding the raw text. Key and value names are lower-cased on the way in, so
 * lookups ignore case; the view32 flag is not used.
 */
#include "Platform.Registry.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Platform.Locale.h"

namespace Platform::Registry {

namespace fs = std::filesystem;

namespace {

fs::path StoreFolder() {
  // A test override wins; otherwise XDG_CONFIG_HOME is used, then HOME's .config, then /tmp when
  // neither is set.
  if (auto f = gStoreFolder.Get()) return *f;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && *config) return fs::path(config) / "zemblo-registry";
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : "/tmp") / ".config" / "zemblo-registry";
}

// Registry names ignore letter case; the store keeps them in lower case. The 32-bit and
// 64-bit views are one store here.
fs::path KeyFolder(TRootKey root, const std::string& key) {
  fs::path p = StoreFolder() / (root == TRootKey::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE");
  std::string lower = Platform::Locale::LowerCase(key);
  std::size_t start = 0;
  // The <= lets the piece after the last backslash be taken, and empty pieces are dropped, so
  // doubled, leading or trailing backslashes add no empty folder.
  while (start <= lower.size()) {
    std::size_t end = lower.find('\\', start);
    if (end == std::string::npos) end = lower.size();
    std::string part = lower.substr(start, end - start);
    if (!part.empty()) p /= part;
    start = end + 1;
  }
  return p;
}

fs::path ValueFile(TRootKey root, const std::string& key, const std::string& name) {
  // "=" cannot begin a key name that the store makes, so values never meet subkeys.
  return KeyFolder(root, key) / ("=" + Platform::Locale::LowerCase(name));
}

}  // namespace

std::optional<std::string> ReadString(TRootKey root, const std::string& key, const std::string& name, bool) {
  std::ifstream in(ValueFile(root, key, name), std::ios::binary);
  // A missing file or folder means the value or key is missing.
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WriteString(TRootKey root, const std::string& key, const std::string& name, const std::string& value, bool) {
  std::error_code ec;
  // Errors here are ignored, because a missing folder shows up as the open below failing.
  fs::create_directories(KeyFolder(root, key), ec);
  std::ofstream out(ValueFile(root, key, name), std::ios::binary | std::ios::trunc);
  out << value;
  out.close();
  if (!out) {
    // The stream reports no cause, so EIO is set when errno is still zero, and a false return
    // always comes with a nonzero error code.
    if (errno == 0) errno = EIO;
    return false;
  }
  return true;
}

bool DeleteKey(TRootKey root, const std::string& key, bool) {
  std::error_code ec;
  // remove_all does not treat a missing path as an error, so deleting an absent key returns true.
  fs::remove_all(KeyFolder(root, key), ec);
  return !ec;
}

}  // namespace Platform::Registry
