/*
 * Reads INI values without the system's profile API. Section loads the whole file, decodes it by
 * its byte-order mark or else by the ANSI code page, and collects the key/value entries of the
 * first section whose name matches regardless of letter case. ReadString and ReadSectionKeys each
 * call Section afresh, so every read parses the file again and nothing is kept between calls.
 */
#include "Platform.IniFiles.h"

#include <fstream>
#include <optional>
#include <sstream>

#include "Platform.Locale.h"
#include "rtl/Rtl.Text.h"

namespace Platform::IniFiles {

namespace {

// Strips spaces, tabs and carriage returns from both ends, so lines ending in CRLF lose their
// '\r'; a line of blanks only gives an empty string.
std::string Trim(std::string_view s) {
  const char* blanks = " \t\r";
  auto first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  auto last = s.find_last_not_of(blanks);
  return std::string(s.substr(first, last - first + 1));
}

struct TEntry {
  std::string Key, Value;
};

// The entries of the first section of that name; none when the file or section is missing.
std::optional<std::vector<TEntry>> Section(const std::string& file, const std::string& section) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  std::string text = Rtl::DecodeWithBom(bytes.str(), Rtl::AnsiCodePage());
  std::optional<std::vector<TEntry>> found;
  bool inside = false;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::string t = Trim(line);
    if (t.empty() || t[0] == ';') continue;
    if (t[0] == '[') {
      // A second header after the matching section ends the search, so a later section of the same
      // name is never merged in.
      if (found) break;
      auto close = t.find(']');
      // The name runs to the first ']' or, without one, to the end of the line; for example "[
      // Main ]x" gives "Main".
      std::string name = Trim(std::string_view(t).substr(1, close == std::string::npos ? std::string::npos : close - 1));
      inside = Platform::Locale::CompareText(name, section) == 0;
      if (inside) found.emplace();
      continue;
    }
    if (!inside) continue;
    auto eq = t.find('=');
    // A line without '=' becomes a key with an empty value; "a = b = c" splits at the first '='
    // into "a" and "b = c".
    TEntry e{Trim(std::string_view(t).substr(0, eq)), eq == std::string::npos ? "" : Trim(std::string_view(t).substr(eq + 1))};
    // Only one pair of identical outer quotes is removed: 'x' gives x, while a value opened with '
    // and closed with " keeps both.
    if (e.Value.size() >= 2 && (e.Value.front() == '"' || e.Value.front() == '\'') && e.Value.back() == e.Value.front())
      e.Value = e.Value.substr(1, e.Value.size() - 2);
    found->push_back(std::move(e));
  }
  return found;
}

}  // namespace

std::string ReadString(const std::string& file, const std::string& section, const std::string& key,
                       const std::string& def) {
  auto entries = Section(file, section);
  if (!entries) return def;
  for (const auto& e : *entries)
    if (Platform::Locale::CompareText(e.Key, key) == 0) return e.Value;
  return def;
}

std::vector<std::string> ReadSectionKeys(const std::string& file, const std::string& section) {
  std::vector<std::string> keys;
  if (auto entries = Section(file, section))
    for (auto& e : *entries)
      if (!e.Key.empty()) keys.push_back(e.Key);
  return keys;
}

}  // namespace Platform::IniFiles
