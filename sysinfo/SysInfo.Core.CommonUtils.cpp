/*
 * Stateless helpers for the descriptor classes: command-line and registry lookups, a write probe
 * for folders, text formatting for reports and path-delimiter handling. Each reads the platform
 * layer on every call, so its result reflects the environment at that moment.
 */
#include "SysInfo.Core.CommonUtils.h"

#include "platform/Platform.Files.h"
#include "platform/Platform.Folders.h"
#include "platform/Platform.Locale.h"
#include "platform/Platform.Process.h"
#include "platform/Platform.Registry.h"

namespace SysInfo::Core::CommonUtils {

bool IsPortableMode() {
  // The size test skips a bare "-" or "/"; "--portable" fails because its remainder "-portable" is
  // what gets compared.
  for (const auto& arg : Platform::Process::CommandLineArgs())
    if (arg.size() > 1 && (arg[0] == '-' || arg[0] == '/') && Platform::Locale::CompareText(arg.substr(1), "portable") == 0)
      return true;
  return false;
}

std::string ReadLocalMachineString(const std::string& key, const std::string& name) {
  return Platform::Registry::ReadString(Platform::Registry::TRootKey::LocalMachine, key, name, true).value_or("");
}

bool CheckFolderWritePrivilege(const std::string& folder) {
  std::string probe = IncludeTrailingPathDelimiter(folder) + "CheckFolderWritePrivilege.bin";
  // Only whether creation succeeded is kept; the temporary file object is gone at the end of this
  // statement, before the removal below.
  bool created = Platform::Files::TFile::Open(probe, Platform::Files::fmCreate).IsOpen();
  Platform::Files::RemoveFile(probe);
  return created;
}

std::string FormatByteSize(int64_t size) {
  static const char* const units[] = {" байт", " Кбайт", " Мбайт", " Гбайт"};
  for (const char* unit : units) {
    // Each pass divides by 1024 with truncation: 1536 gives "1 Кбайт", 1048575 gives "1023 Кбайт";
    // a negative size stays in bytes.
    if (size < 1024) return std::to_string(size) + unit;
    size /= 1024;
  }
  // Reached after four divisions, so 5 * 1024^4 bytes prints "5 Тбайт" and larger sizes keep
  // growing in this unit.
  return std::to_string(size) + " Тбайт";
}

std::string ReadAttributeText(const Platform::Xml::TNode& element, const std::string& name) {
  auto value = element.Attribute(name);
  if (!value) return {};
  std::string lf;
  // First pass drops the CR of every CR LF pair so all those breaks become lone LF; a CR not
  // followed by LF is kept.
  for (std::size_t i = 0; i < value->size(); ++i)
    if (!((*value)[i] == '\r' && i + 1 < value->size() && (*value)[i + 1] == '\n')) lf += (*value)[i];
  std::string crlf;
  // Second pass puts a CR before each LF: "a\r\nb\nc" becomes "a\nb\nc" and then "a\r\nb\r\nc", so
  // existing pairs are not doubled.
  for (char c : lf) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return crlf;
}

std::string IncludeTrailingPathDelimiter(const std::string& path) {
  char d = Platform::Folders::PathDelimiter();
  // An empty path becomes the delimiter alone; a path already ending in it is returned unchanged.
  return !path.empty() && path.back() == d ? path : path + d;
}

std::string NativeRelative(std::string name) {
  char d = Platform::Folders::PathDelimiter();
  // Only backslashes are replaced; forward slashes stay as they are.
  for (char& c : name)
    if (c == '\\') c = d;
  return name;
}

}  // namespace SysInfo::Core::CommonUtils
