/*
 * Builds and checks a list of SHA-256 digests of a package's files in the sha256sum text format,
 * stored as kManifestName at the package root. PackageFiles gathers the relative "/"-separated
 * paths, Make turns them into the manifest text, and Verify parses the manifest, hashes every
 * listed file again and sorts the differences into changed, missing and unlisted files. Each
 * listed path is checked to stay relative to the root before any file is opened, and
 * TCheck::Describe turns the result into a message.
 */
#include "Update.Manifest.h"

#include <algorithm>
#include <functional>
#include <map>

#include "platform/Platform.Errors.h"
#include "platform/Platform.Files.h"
#include "platform/Platform.Folders.h"
#include "platform/Platform.Hash.h"

namespace Update::Manifest {

namespace Files = Platform::Files;

namespace {

// Example: relative "bin/a.dll" becomes root, the delimiter, then "bin" and "a.dll" joined by the
// delimiter.
std::string Native(const std::string& root, const std::string& relative) {
  std::string path = relative;
  std::replace(path.begin(), path.end(), '/', Platform::Folders::PathDelimiter());
  return root + Platform::Folders::PathDelimiter() + path;
}

std::string LastErrorText() { return Platform::Errors::SystemErrorMessage(Platform::Errors::LastErrorCode()); }

bool IsHex(const std::string& text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

// A listed path stays inside the medium: relative, with no "." or ".." steps.
bool IsSafePath(const std::string& path) {
  if (path.empty() || path[0] == '/' || path.find('\\') != std::string::npos || path.find(':') != std::string::npos)
    return false;
  // Running to size inclusive makes a trailing "/" produce an empty last step, so "a/" is rejected
  // just like "a//b", "./a" or "a/../b".
  for (std::size_t at = 0; at <= path.size();) {
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    const std::string step = path.substr(at, end - at);
    if (step.empty() || step == "." || step == "..") return false;
    at = end + 1;
  }
  return true;
}

// The whole manifest; an empty text with the reason when it cannot be read or is beyond
// 64 MiB (a million files' lines).
std::string ReadText(const std::string& path, std::string& text) {
  Files::TFile file = Files::TFile::Open(path, Files::fmOpenRead | Files::fmShareDenyWrite);
  // A file that does not open or reports a negative size returns the system's error text.
  const int64_t size = file.IsOpen() ? file.Size() : -1;
  if (size < 0) return LastErrorText();
  if (size > (int64_t{64} << 20)) return "файл больше 64 МБ";
  text.assign(static_cast<std::size_t>(size), '\0');
  return file.ReadAt(text.data(), size, 0) == size ? std::string() : LastErrorText();
}

std::string Lowered(std::string hex) {
  std::transform(hex.begin(), hex.end(), hex.begin(), [](char c) { return c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c; });
  return hex;
}

}  // namespace

std::vector<std::string> PackageFiles(const std::string& root, const std::vector<std::string>& folders,
                                      const std::vector<std::string>& files) {
  std::vector<std::string> found;
  // Recurses into every subfolder; each found path is the folder path plus "/" plus the entry
  // name, so it has the form that the manifest keys use.
  std::function<void(const std::string&)> walk = [&](const std::string& relative) {
    for (const auto& e : Files::FindEntries(Native(root, relative), "*")) {
      const std::string r = relative + "/" + e.Name;
      if (e.IsDirectory) walk(r);
      else found.push_back(r);
    }
  };
  for (const auto& folder : folders) walk(folder);
  for (const auto& file : files)
    if (Files::FileExists(Native(root, file))) found.push_back(file);
  std::sort(found.begin(), found.end());
  return found;
}

bool Make(const std::string& root, const std::vector<std::string>& files, std::string& text, std::string& error) {
  text.clear();
  for (const auto& file : files) {
    const auto digest = Platform::Hash::FileSha256(Native(root, file));
    if (!digest) {
      error = "\"" + file + "\": " + LastErrorText();
      return false;
    }
    // Each line is the digest, two spaces and the path; the first file that cannot be hashed stops
    // the whole text and sets the error.
    text += Platform::Hash::ToHex(*digest) + "  " + file + "\n";
  }
  return true;
}

TCheck Verify(const std::string& root, const std::vector<std::string>& packageFiles) {
  TCheck check;
  const std::string path = root + Platform::Folders::PathDelimiter() + kManifestName;
  // Without a manifest, Present stays false and every list stays empty.
  if (!Files::FileExists(path)) return check;
  check.Present = true;
  std::string text;
  if (const std::string error = ReadText(path, text); !error.empty()) {
    check.Error = "не удалось прочитать \"" + std::string(kManifestName) + "\": " + error;
    return check;
  }
  std::map<std::string, std::string> listed;  // path -> hash
  int number = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    ++number;
    // A "\r" before the newline is dropped, so manifests with Windows line ends parse the same
    // way; empty lines are skipped but still counted for the line number.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    // sha256sum starts a line with "\" when it escaped the name ("\\" and "\n").
    const bool escaped = line[0] == '\\';
    if (escaped) line.erase(0, 1);
    // With the flag removed, the offsets below refer to the rest of the line: 64 digest
    // characters, a space, a space or "*", and the name from position 66.
    std::string name = line.size() > 66 ? line.substr(66) : "";
    if (escaped) {
      std::string plain;
      for (std::size_t i = 0; i < name.size(); ++i)
        if (name[i] == '\\' && i + 1 < name.size()) plain += name[++i] == 'n' ? '\n' : name[i];
        else plain += name[i];
      name = plain;
    }
    const std::string hash = line.substr(0, 64);
    // Example of a good line: 64 hexadecimal digits, " *" and "bin/a.dll". A short line, a bad
    // separator or a name with ".." rejects the whole manifest, and the check reports that line's
    // number.
    if (line.size() <= 66 || !IsHex(hash) || line[64] != ' ' || (line[65] != ' ' && line[65] != '*') ||
        !IsSafePath(name)) {
      check.Error = "строка " + std::to_string(number) + " файла \"" + kManifestName + "\" неверна";
      return check;
    }
    // A name listed twice keeps the later hash. Hashes are lowered here for the comparison with
    // ToHex below.
    listed[name] = Lowered(hash);
  }
  for (const auto& [name, hash] : listed) {
    const auto digest = Platform::Hash::FileSha256(Native(root, name));
    if (!digest) {
      // A file that exists but cannot be hashed is reported as changed, not as missing.
      if (Files::FileExists(Native(root, name))) check.Changed.push_back(name);  // unreadable counts as changed
      else check.Missing.push_back(name);
    } else if (Platform::Hash::ToHex(*digest) != hash) {
      check.Changed.push_back(name);
    }
  }
  for (const auto& file : packageFiles)
    if (!listed.count(file)) check.Unlisted.push_back(file);
  return check;
}

std::string TCheck::Describe() const {
  if (!Present) return "Пакет не проверен: файла \"" + std::string(kManifestName) + "\" нет.";
  if (!Error.empty()) return "Пакет не прошел проверку: " + Error + ".";
  if (Passed()) return "Пакет проверен: все файлы совпадают с \"" + std::string(kManifestName) + "\".";
  std::string text = "Пакет не прошел проверку по \"" + std::string(kManifestName) + "\".";
  auto name = [&](const char* what, const std::vector<std::string>& files) {
    if (files.empty()) return;
    text += std::string("\r\n") + what + " (" + std::to_string(files.size()) + "):";
    // At most five names are shown for each group, with "..." after them when there are more; the
    // count in the heading is always the full one.
    for (std::size_t i = 0; i < files.size() && i < 5; ++i) text += "\r\n  " + files[i];
    if (files.size() > 5) text += "\r\n  ...";
  };
  name("Изменены", Changed);
  name("Отсутствуют", Missing);
  name("Не указаны в списке", Unlisted);
  return text;
}

}  // namespace Update::Manifest
