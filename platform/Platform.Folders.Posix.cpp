/*
 * Maps the shell's special-folder numbers to XDG environment variables, falling back to fixed
 * folders under HOME or to system paths, and takes the temporary folder from TMPDIR. Each lookup
 * reads the environment afresh. A number with no mapping, or a missing HOME where a HOME fallback
 * is needed, gives none with errno set to ENOENT.
 */
#include "Platform.Folders.h"

#include <cerrno>
#include <cstdlib>

namespace Platform::Folders {

namespace {

std::optional<std::string> Env(const char* name) {
  const char* v = std::getenv(name);
  // An unset variable and an empty one are both treated as absent, so the caller's fallback is
  // used.
  if (v && *v) return std::string(v);
  return std::nullopt;
}

std::optional<std::string> Home(const char* sub) {
  auto home = Env("HOME");
  if (!home) return std::nullopt;
  return *home + "/" + sub;
}

std::optional<std::string> FirstOf(const char* list) {
  auto v = Env(list);
  if (!v) return std::nullopt;
  // Only the first entry of a colon-separated list is kept: "/a:/b" gives "/a". A value without a
  // colon is returned whole, since find gives npos.
  return v->substr(0, v->find(':'));
}

}  // namespace

// The XDG folders that play the part of the shell's special folders.
std::optional<std::string> SystemSpecialFolder(int csidl) {
  std::optional<std::string> r;
  switch (csidl) {
    case CSIDL_PERSONAL: r = Env("XDG_DOCUMENTS_DIR"); if (!r) r = Home("Documents"); break;
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY: r = Env("XDG_DESKTOP_DIR"); if (!r) r = Home("Desktop"); break;
    case CSIDL_APPDATA: r = Env("XDG_CONFIG_HOME"); if (!r) r = Home(".config"); break;
    case CSIDL_LOCAL_APPDATA: r = Env("XDG_DATA_HOME"); if (!r) r = Home(".local/share"); break;
    case CSIDL_COMMON_APPDATA: r = FirstOf("XDG_DATA_DIRS"); if (!r) r = "/usr/local/share"; break;
    case CSIDL_COMMON_DOCUMENTS: r = "/srv"; break;
    default: break;
  }
  if (!r) errno = ENOENT;
  return r;
}

std::optional<std::string> SystemTempFolder() {
  std::string t = Env("TMPDIR").value_or("/tmp");
  // t is never empty here, because Env drops empty values and the fallback is "/tmp", so back() is
  // valid.
  if (t.back() != '/') t += '/';
  return t;
}

char PathDelimiter() { return '/'; }

}  // namespace Platform::Folders
