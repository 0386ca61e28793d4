#pragma once
// Reading INI files in the platform's private-profile format: "[section]" lines, then
// "key=value" lines; section and key names ignore letter case, values lose surrounding
// blanks (and one pair of enclosing quotes). Files without a byte-order mark are ANSI.
#include <string>
#include <vector>

namespace Platform::IniFiles {

// The value, or `def` when the file, section or key is missing.
std::string ReadString(const std::string& file, const std::string& section, const std::string& key,
                       const std::string& def);
// The key names of the section in file order (empty when it is missing).
std::vector<std::string> ReadSectionKeys(const std::string& file, const std::string& section);

}  // namespace Platform::IniFiles
