/*
 * Gathers general helpers: string joining, padding and prefix or suffix edits, locale-based search
 * and replace, path joining, reading version resources, locating special and temporary folders,
 * making GUID strings, listing files, a lazily created shared Windows-1251 encoding and ISO 8601
 * date-time parsing. Most text helpers take and return UTF-8 but convert to UTF-16 or UTF-32
 * internally, so lengths and positions are counted in those units rather than in bytes. The only
 * shared state is the encoding, which is created on first use and freed when the program ends.
 */
#include "Common.SysUtils.h"

#include <atomic>
#include <cstdio>

#include "platform/Platform.CodePages.h"
#include "platform/Platform.Errors.h"
#include "platform/Platform.FileVersion.h"
#include "platform/Platform.Files.h"
#include "platform/Platform.Folders.h"
#include "platform/Platform.Guid.h"
#include "rtl/Rtl.Format.h"
#include "rtl/Rtl.Text.h"

namespace Common::SysUtils {

using namespace Rtl;

std::shared_ptr<IObjectDestroyer> CreateObjectDestroyer(TObject* object) {
  return std::make_shared<TObjectDestroyer>(object);
}

// TStringUtils ------------------------------------------------------------------------

std::string TStringUtils::Join(const std::vector<std::string>& list, std::string_view delimiter) {
  return Join(list, 0, static_cast<int>(list.size()), delimiter);
}

std::string TStringUtils::Join(const TStringList& list, std::string_view delimiter) {
  std::vector<std::string> items;
  for (int i = 0; i < list.Count(); ++i) items.push_back(list[i]);
  return Join(items, delimiter);
}

std::string TStringUtils::Join(const std::vector<std::string>& list, int index, int count,
                               std::string_view delimiter) {
  std::string result;
  // Items outside the list are skipped. A negative index is clamped to 0 but still counts against
  // count, so index -1 with count 3 covers items 0 and 1.
  int first = index < 0 ? 0 : index;
  int64_t last = std::min<int64_t>(int64_t(index) + count, static_cast<int64_t>(list.size()));
  for (int64_t i = first; i < last; ++i) {
    const std::string& s = list[static_cast<std::size_t>(i)];
    // Empty strings are dropped together with their delimiter, so {"a", "", "b"} joined with ", "
    // gives "a, b".
    if (s.empty()) continue;
    result += s;
    result += delimiter;
  }
  // Removes the delimiter appended after the last item. An all-empty range gives an empty string.
  if (!result.empty()) result.resize(result.size() - delimiter.size());
  return result;
}

bool TStringUtils::CharIsNumeric(char c, bool includeMinus) {
  return (c >= '0' && c <= '9') || (includeMinus && c == '-');
}

bool TStringUtils::CharIsNumeric(char16_t c, bool includeMinus) {
  // Code units of 256 and above are rejected before narrowing; otherwise U+0130 would truncate to
  // '0' and count as a digit.
  return c < 256 && CharIsNumeric(static_cast<char>(c), includeMinus);
}

std::string TStringUtils::AddLeadingChars(const std::string& s, int resLength, char16_t charForAdd) {
  // Length is measured in UTF-16 units, so a character outside the basic plane counts as two.
  // Padding "7" to 3 with '0' gives "007".
  auto length = static_cast<int64_t>(Utf16Length(s));
  if (length >= resLength) return s;
  std::string filler;
  AppendUtf8(filler, charForAdd);
  std::string result;
  for (int64_t i = length; i < resLength; ++i) result += filler;
  return result + s;
}

std::string TStringUtils::AddLeadingChars(const std::string& s, int resLength, char charForAdd) {
  // This overload counts bytes, not characters.
  if (static_cast<int64_t>(s.size()) >= resLength) return s;
  return std::string(static_cast<std::size_t>(resLength) - s.size(), charForAdd) + s;
}

namespace {

std::string Utf8Of(char32_t c) {
  std::string s;
  AppendUtf8(s, c);
  return s;
}

bool StartsWithByLocale(std::string_view s, std::string_view prefix) {
  if (prefix.empty()) return true;
  std::u16string ws = Utf8ToUtf16(s), wp = Utf8ToUtf16(prefix);
  if (ws.size() < wp.size()) return false;
  // Cuts the UTF-16 prefix of s to the prefix's length and lets AnsiCompareStr decide equality, so
  // matching follows that comparison rather than a byte comparison.
  return AnsiCompareStr(Utf16ToUtf8(std::u16string_view(ws).substr(0, wp.size())), prefix) == 0;
}

}  // namespace

std::string TStringUtils::DropLastChar(const std::string& s, char32_t lastChar) {
  std::string c = Utf8Of(lastChar);
  return s.ends_with(c) ? s.substr(0, s.size() - c.size()) : s;
}

std::string TStringUtils::DropFirstChar(const std::string& s, char32_t firstChar) {
  std::string c = Utf8Of(firstChar);
  return s.starts_with(c) ? s.substr(c.size()) : s;
}

std::string TStringUtils::DropFirstStr(const std::string& s, std::string_view firstStr) {
  if (!StartsWithByLocale(s, firstStr)) return s;
  // The cut uses the prefix's UTF-16 length, which is also the length of the matched part of s.
  return Utf16ToUtf8(std::u16string_view(Utf8ToUtf16(s)).substr(Utf16Length(firstStr)));
}

std::string TStringUtils::AddFirstStr(const std::string& s, std::string_view firstStr) {
  return StartsWithByLocale(s, firstStr) ? s : std::string(firstStr) + s;
}

std::string TStringUtils::AddLastChar(const std::string& s, char32_t lastChar) {
  std::string c = Utf8Of(lastChar);
  // An empty string stays empty instead of becoming the single character.
  return s.empty() || s.ends_with(c) ? s : s + c;
}

std::string TStringUtils::OemToCharA(std::string_view oemBytes) {
  // Converts through UTF-8 between the system's OEM and ANSI code pages; CharToOemA goes the other
  // way.
  return Utf8ToBytes(BytesToUtf8(oemBytes, OemCodePage()), AnsiCodePage());
}

std::string TStringUtils::CharToOemA(std::string_view ansiBytes) {
  return Utf8ToBytes(BytesToUtf8(ansiBytes, AnsiCodePage()), OemCodePage());
}

// Paths -------------------------------------------------------------------------------

std::string CombinePaths(const std::vector<std::string>& parts, char separator) {
  if (parts.empty()) return {};
  std::string result = parts[0];
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    if (part.empty()) continue;
    // Exactly one separator joins two parts: "a/" and "/b" give "a/b", and "a" and "b" give "a/b".
    // Empty parts are skipped, and an empty result takes the next part without a separator in
    // front.
    bool resultEnds = !result.empty() && result.back() == separator;
    bool partStarts = part.front() == separator;
    if (resultEnds && partStarts) result.append(part, 1);
    else if (resultEnds || partStarts || result.empty()) result += part;
    else (result += separator) += part;
  }
  return result;
}

std::string CombinePath(std::string_view first, std::string_view second, char separator) {
  return CombinePaths({std::string(first), std::string(second)}, separator);
}

// Versions ----------------------------------------------------------------------------

bool ReadFileVersionInfo(const std::string& fileName, TFileVersionInfo& info) {
  info = TFileVersionInfo{};
  if (!Platform::Files::FileExists(fileName)) return false;
  auto block = Platform::FileVersion::Open(fileName);
  if (!block) return false;

  // This key is used when there is no translation table, and as the fallback for strings missing
  // under the translated key.
  std::string key = "040904E4";
  std::vector<uint8_t> translation = block->Translation();
  if (translation.size() >= 4) {
    // The first translation's two little-endian 16-bit words form the key in hex, so bytes 34 12
    // 78 56 give "12345678".
    key = IntToHex(translation[0] | (translation[1] << 8), 4) + IntToHex(translation[2] | (translation[3] << 8), 4);
    info.LanguageInfo = key;
  }
  if (auto fixed = block->Fixed()) {
    // Each 32-bit half holds two 16-bit numbers, high word first.
    info.DigitalFileVersion.Major = static_cast<int32_t>(fixed->FileVersionMS >> 16);
    info.DigitalFileVersion.Minor = static_cast<int32_t>(fixed->FileVersionMS & 0xFFFF);
    info.DigitalFileVersion.Release = static_cast<int32_t>(fixed->FileVersionLS >> 16);
    info.DigitalFileVersion.Build = static_cast<int32_t>(fixed->FileVersionLS & 0xFFFF);
  }
  auto value = [&](const char* name) {
    auto text = block->Text("\\StringFileInfo\\" + key + "\\" + name);
    if (!text && key != "040904E4") text = block->Text(std::string("\\StringFileInfo\\040904E4\\") + name);
    // A string missing under both keys is reported as "n/a".
    return text.value_or("n/a");
  };
  info.CompanyName = value("CompanyName");
  info.FileDescription = value("FileDescription");
  info.InternalName = value("InternalName");
  info.LegalCopyRight = value("LegalCopyright");
  info.LegalTradeMark = value("LegalTrademark");
  info.OriginalFileName = value("OriginalFilename");
  info.ProductName = value("ProductName");
  info.ProductVersion = value("ProductVersion");
  info.Comments = value("Comments");
  info.FileVersion = DigitalVersionToString(info.DigitalFileVersion);
  if (auto entry = Platform::Files::FindEntry(fileName)) {
    // The file size is narrowed to 32 bits.
    info.FileSize = static_cast<int32_t>(entry->Size);
    info.ModifiedDate = Platform::Files::FileTimeToLocalDateTime(entry->LastWriteTime);
  }
  return true;
}

TDigitalFileVersionInfo GetFileDigitalVersion(const std::string& fileName) {
  TFileVersionInfo info;
  // The result of ReadFileVersionInfo is ignored. On failure this returns the DigitalFileVersion
  // of a default TFileVersionInfo.
  ReadFileVersionInfo(fileName, info);
  return info.DigitalFileVersion;
}

std::string DigitalVersionToString(const TDigitalFileVersionInfo& v) {
  return Format("%d.%d.%d.%d", {v.Major, v.Minor, v.Release, v.Build});
}

int32_t PackDigitalVersion(const TDigitalFileVersionInfo& v) {
  // Major takes bits 24-31, Minor bits 16-23 and Release bits 0-15; Build is not included. Fields
  // 1, 2, 3, 4 pack to 0x01020003. The masks keep a larger Minor or Release from spilling into
  // higher fields, and Major bits beyond 8 are lost in the shift.
  uint32_t packed = (static_cast<uint32_t>(v.Major) << 24) | ((static_cast<uint32_t>(v.Minor) << 16) & 0xFFFFFF) |
                    (static_cast<uint32_t>(v.Release) & 0xFFFF);
  return static_cast<int32_t>(packed);
}

// Folders -----------------------------------------------------------------------------

bool GetSpecialFolderPath(int folderId, std::string& path) {
  auto folder = Platform::Folders::SpecialFolder(folderId);
  if (!folder) return false;
  // The shell's buffer holds 260 characters and a terminator.
  path = Utf16Left(*folder, 260);
  while (!path.empty() && path.back() == Platform::Folders::PathDelimiter()) path.pop_back();
  return true;
}

std::string GetSpecialFolder(int folderId) {
  std::string path;
  if (!GetSpecialFolderPath(folderId, path)) RaiseLastOSError();
  return path;
}

std::string GetMyDocumentsFolder() { return GetSpecialFolder(Platform::Folders::CSIDL_PERSONAL); }
std::string GetCommonAppDataFolder() { return GetSpecialFolder(Platform::Folders::CSIDL_COMMON_APPDATA); }
std::string GetAppDataFolder() { return GetSpecialFolder(Platform::Folders::CSIDL_APPDATA); }

std::string IncludeTrailingPathDelimiter(const std::string& path) {
  const char delimiter = Platform::Folders::PathDelimiter();
  // Either the platform delimiter or '/' counts as already present. An empty path becomes just the
  // delimiter.
  if (!path.empty() && (path.back() == delimiter || path.back() == '/')) return path;
  return path + delimiter;
}

std::string GetTempFolder() {
  auto folder = Platform::Folders::TempFolder();
  if (!folder) RaiseLastOSError();
  std::string path = Utf16Left(*folder, 260);
  char d = Platform::Folders::PathDelimiter();
  if (!path.empty() && path.back() != d) path += d;
  return path;
}

// Misc --------------------------------------------------------------------------------

bool IsEmptyStr(std::string_view s, bool trim) { return trim ? Trim(s).empty() : s.empty(); }

int IndexOfStr(std::string_view s, const std::vector<std::string>& list, bool caseSensitive) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (caseSensitive ? AnsiSameStr(list[i], s) : AnsiSameText(list[i], s)) return static_cast<int>(i);
  return -1;
}

int PosText(std::string_view subText, std::string_view text) {
  if (subText.empty()) return 0;
  std::u16string t = Utf8ToUtf16(AnsiUpperCase(text)), sub = Utf8ToUtf16(AnsiUpperCase(subText));
  auto p = t.find(sub);
  // The result is a 1-based UTF-16 position, or 0 when nothing is found or subText is empty. For
  // example, PosText("B", "abc") gives 2.
  return p == std::u16string::npos ? 0 : static_cast<int>(p) + 1;
}

std::string FastStringReplace(const std::string& s, std::string_view oldPattern, std::string_view newPattern,
                              TReplaceFlags flags) {
  if (oldPattern.empty()) return s;
  std::u32string source = Utf8ToUtf32(s), pattern = Utf8ToUtf32(oldPattern);
  std::u32string replacement = Utf8ToUtf32(newPattern);
  // Search in upper-cased copies when case is ignored; positions stay those of `s`.
  std::u32string haystack = source, needle = pattern;
  if (flags.IgnoreCase) {
    std::u32string upperSource = Utf8ToUtf32(AnsiUpperCase(s)), upperPattern = Utf8ToUtf32(AnsiUpperCase(oldPattern));
    // If upper-casing changes the number of code points, positions would no longer line up with
    // source, so the search falls back to a case-sensitive one.
    if (upperSource.size() == source.size() && upperPattern.size() == pattern.size()) {
      haystack = std::move(upperSource);
      needle = std::move(upperPattern);
    }
  }
  std::u32string result;
  std::size_t from = 0;
  for (;;) {
    std::size_t p = haystack.find(needle, from);
    if (p == std::u32string::npos) break;
    // Text between matches is copied from the original, so unmatched parts keep their case.
    // Searching resumes after the match, so inserted replacements are never searched again.
    result.append(source, from, p - from);
    result += replacement;
    from = p + needle.size();
    if (!flags.ReplaceAll) break;
  }
  result.append(source, from, std::u32string::npos);
  return Utf32ToUtf8(result);
}

std::string NewGUIDString(bool withBraces) {
  Platform::Guid::TGUID g;
  if (int32_t code = Platform::Guid::Create(g)) throw EAPICallError(Platform::Errors::SystemErrorMessage(code));
  char buffer[40];
  // The braced form is 38 characters, which fits the 40-byte buffer with its terminator.
  std::snprintf(buffer, sizeof buffer, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.D1, g.D2, g.D3, g.D4[0],
                g.D4[1], g.D4[2], g.D4[3], g.D4[4], g.D4[5], g.D4[6], g.D4[7]);
  std::string s = buffer;
  if (withBraces) return s;
  std::string plain;
  // Without braces, the result is the 32 hexadecimal digits alone.
  for (char c : s)
    if (c != '{' && c != '}' && c != '-') plain += c;
  return plain;
}

namespace {

void CollectFiles(const std::string& folder, const std::string& mask, bool recurse, TStringList& list) {
  std::string base = folder;
  char d = Platform::Folders::PathDelimiter();
  if (!base.empty() && base.back() != d && base.back() != '/') base += d;
  // Files of a folder come before those of its subfolders. Subfolders are found with "*", so the
  // mask applies only to file names.
  for (const auto& e : Platform::Files::FindEntries(base, mask))
    if (!e.IsDirectory) list.Add(base + e.Name);
  if (!recurse) return;
  for (const auto& e : Platform::Files::FindEntries(base, "*"))
    if (e.IsDirectory) CollectFiles(base + e.Name, mask, true, list);
}

}  // namespace

std::unique_ptr<TStringList> FindFilesToList(const std::string& folder, const std::string& mask,
                                             bool includeSubfolders) {
  auto list = std::make_unique<TStringList>();
  CollectFiles(folder, mask, includeSubfolders, *list);
  return list;
}

namespace {
// Created on first use by GetWin1251Encoding.
std::atomic<TEncoding*> gWin1251{nullptr};
// Frees the shared encoding when the program ends.
struct TWin1251Finalizer {
  ~TWin1251Finalizer() { delete gWin1251.exchange(nullptr); }
} gWin1251Finalizer;
}  // namespace

const TEncoding& GetWin1251Encoding() {
  TEncoding* current = gWin1251.load(std::memory_order_acquire);
  if (!current) {
    auto* created = new TEncoding(CP_WINDOWS_1251);
    TEncoding* expected = nullptr;
    // Several threads may create an encoding at once. Only the one stored by the compare-exchange
    // is kept; the others delete theirs and use the stored one.
    if (gWin1251.compare_exchange_strong(expected, created, std::memory_order_acq_rel)) current = created;
    else {
      delete created;  // another thread won the race
      current = expected;
    }
  }
  return *current;
}

// ISO 8601 ----------------------------------------------------------------------------

bool TryParseISODateTime(std::string_view text, TDateTime& value) {
  // Any 'P' anywhere in the text raises an exception instead of returning false.
  if (text.find('P') != std::string_view::npos) throw Exception("Не поддерживаются промежутки времени");
  if (text.empty()) return false;

  static constexpr int kWidths[] = {4, 2, 2, 2, 2, 2};
  // The fields are year, month, day, hour, minute and second. Those not present keep 0, 1, 1, 0,
  // 0, 0, so a date alone gives midnight.
  int fields[] = {0, 1, 1, 0, 0, 0};
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t p = 0;
  bool yearRead = false;
  // Each field skips any non-digits first, so any separators work, such as "-", ":", "T" or
  // spaces. A field reads at most its width in digits and stops early at a non-digit.
  for (int f = 0; f < 6 && p < text.size(); ++f) {
    while (p < text.size() && !isDigit(text[p])) ++p;
    // Too few characters left for this field: the rest goes to the tail check.
    if (text.size() - p < static_cast<std::size_t>(kWidths[f])) break;
    std::size_t digitsStart = p;
    int v = 0;
    while (p < text.size() && p - digitsStart < static_cast<std::size_t>(kWidths[f]) && isDigit(text[p]))
      v = v * 10 + (text[p++] - '0');
    fields[f] = v;
    if (f == 0) yearRead = true;
  }
  // Text with no field read, such as all letters, fails here.
  if (!yearRead) return false;

  std::string_view rest = text.substr(p);
  // A fractional part after the seconds must have at least one digit and is dropped, so the result
  // has no milliseconds.
  if (!rest.empty() && rest[0] == '.') {
    std::size_t k = 1;
    while (k < rest.size() && isDigit(rest[k])) ++k;
    if (k == 1) return false;
    rest.remove_prefix(k);
  }
  if (!rest.empty()) {
    // The only accepted suffix is an offset of the form +hh:mm or -hh:mm, and it is checked but
    // not applied. "Z" or any other leftover fails the parse.
    bool zone = rest.size() == 6 && (rest[0] == '+' || rest[0] == '-') && isDigit(rest[1]) && isDigit(rest[2]) &&
                rest[3] == ':' && isDigit(rest[4]) && isDigit(rest[5]);
    if (!zone) return false;
  }
  value = EncodeDateTime(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], 0);
  return true;
}

// Returns def for text that does not parse; text containing 'P' still raises.
TDateTime ParseISODateTimeDef(std::string_view text, TDateTime def) {
  TDateTime value;
  return TryParseISODateTime(text, value) ? value : def;
}

}  // namespace Common::SysUtils
