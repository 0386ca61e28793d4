/*
 * Keeps an ordered vector of string/object pairs and builds sorted insertion, duplicate handling,
 * name=value lookup, delimited text, line-break text and stream loading on it. Every comparison
 * goes through CompareStrings, so FCaseSensitive decides both search and sort order. A sorted list
 * stays in order because each line is inserted at the place Find reports. SetText and
 * SetDelimitedText clear the list and then Add line by line, so an active sorted or duplicate mode
 * also applies to parsed lines.
 */
#include "Rtl.StringList.h"

#include <algorithm>

#include "Rtl.Exceptions.h"
#include "Rtl.Format.h"

namespace Rtl {

TStringList::~TStringList() {
  if (FOwnsObjects)
    for (auto& item : FItems) FreeObject(item.Object);
}

void TStringList::FreeObject(TObject* object) const {
  if (FOwnsObjects) TObject::Free(object);
}

void TStringList::CheckIndex(int index) const {
  if (index < 0 || index >= Count()) throw EListError(Format(SListIndexError, {index}));
}

const std::string& TStringList::Get(int index) const {
  CheckIndex(index);
  return FItems[static_cast<std::size_t>(index)].S;
}

void TStringList::Put(int index, const std::string& s) {
  // Changing a line in place could break the order Find depends on, so sorted lists refuse it.
  if (FSorted) throw EListError("Operation not allowed on sorted list");
  CheckIndex(index);
  FItems[static_cast<std::size_t>(index)].S = s;
}

TObject* TStringList::Objects(int index) const {
  CheckIndex(index);
  return FItems[static_cast<std::size_t>(index)].Object;
}

void TStringList::SetObject(int index, TObject* object) {
  CheckIndex(index);
  auto& slot = FItems[static_cast<std::size_t>(index)].Object;
  if (slot != object) FreeObject(slot);
  slot = object;
}

int TStringList::CompareStrings(std::string_view a, std::string_view b) const {
  return FCaseSensitive ? AnsiCompareStr(a, b) : AnsiCompareText(a, b);
}

int TStringList::AddObject(const std::string& s, TObject* object) {
  // Unsorted lists append. In a sorted list Find overwrites index with the sorted place, and under
  // dupAccept a match still falls through to be inserted there.
  int index = Count();
  if (FSorted) {
    if (Find(s, index)) {
      if (FDuplicates == dupIgnore) return index;
      if (FDuplicates == dupError) throw EListError(SDuplicateString);
    }
  }
  InsertItem(index, s, object);
  return index;
}

void TStringList::Insert(int index, const std::string& s, TObject* object) {
  if (FSorted) throw EListError("Operation not allowed on sorted list");
  if (index < 0 || index > Count()) throw EListError(Format(SListIndexError, {index}));
  InsertItem(index, s, object);
}

void TStringList::InsertItem(int index, const std::string& s, TObject* object) {
  FItems.insert(FItems.begin() + index, TItem{s, object});
}

void TStringList::Delete(int index) {
  CheckIndex(index);
  TObject* object = FItems[static_cast<std::size_t>(index)].Object;
  FItems.erase(FItems.begin() + index);
  FreeObject(object);
}

void TStringList::Clear() {
  // Swapping first leaves the list empty before any owned object is freed, so nothing sees stale
  // pointers during the frees.
  std::vector<TItem> items;
  items.swap(FItems);
  for (auto& item : items) FreeObject(item.Object);
}

void TStringList::Assign(const TStringList& source) {
  if (&source == this) return;
  Clear();
  NameValueSeparator = source.NameValueSeparator;
  Delimiter = source.Delimiter;
  QuoteChar = source.QuoteChar;
  StrictDelimiter = source.StrictDelimiter;
  // Lines go through AddObject, so this list's own sorted and duplicate settings apply; the
  // source's settings for these are not copied.
  AddStrings(source);
}

void TStringList::AddStrings(const TStringList& source) {
  for (const auto& item : source.FItems) AddObject(item.S, item.Object);
}

void TStringList::Exchange(int a, int b) {
  CheckIndex(a);
  CheckIndex(b);
  std::swap(FItems[static_cast<std::size_t>(a)], FItems[static_cast<std::size_t>(b)]);
}

int TStringList::IndexOf(std::string_view s) const {
  if (FSorted) {
    int index;
    return Find(s, index) ? index : -1;
  }
  for (int i = 0; i < Count(); ++i)
    if (CompareStrings(FItems[static_cast<std::size_t>(i)].S, s) == 0) return i;
  return -1;
}

int TStringList::IndexOfObject(const TObject* object) const {
  for (int i = 0; i < Count(); ++i)
    if (FItems[static_cast<std::size_t>(i)].Object == object) return i;
  return -1;
}

bool TStringList::Find(std::string_view s, int& index) const {
  // The first of equal lines, so that dupAccept keeps insertion order.
  int lo = 0, hi = Count() - 1;
  // In ["a","b","b","c"] with s = "b", mid 1 matches. Without dupAccept, lo becomes 1 and the loop
  // ends with index 1. Under dupAccept the search goes on left and also ends at 1. For "bb" in
  // ["a","b","c"], the result is index 2 and false.
  bool found = false;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = CompareStrings(FItems[static_cast<std::size_t>(mid)].S, s);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) {
        found = true;
        if (FDuplicates != dupAccept) lo = mid;
      }
    }
  }
  index = lo;
  return found;
}

void TStringList::Sort() {
  std::stable_sort(FItems.begin(), FItems.end(),
                   [this](const TItem& a, const TItem& b) { return CompareStrings(a.S, b.S) < 0; });
}

void TStringList::SetSorted(bool value) {
  if (value && !FSorted) Sort();
  FSorted = value;
}

void TStringList::SetCaseSensitive(bool value) {
  if (value == FCaseSensitive) return;
  FCaseSensitive = value;
  if (FSorted) Sort();
}

std::string TStringList::Names(int index) const {
  const std::string& s = Get(index);
  // The split is at the first separator: "a=b=c" gives name "a" and value "b=c", and a line
  // without one gives empty strings.
  auto p = s.find(NameValueSeparator);
  return p == std::string::npos ? std::string() : s.substr(0, p);
}

std::string TStringList::ValueFromIndex(int index) const {
  const std::string& s = Get(index);
  auto p = s.find(NameValueSeparator);
  return p == std::string::npos ? std::string() : s.substr(p + 1);
}

int TStringList::IndexOfName(std::string_view name) const {
  for (int i = 0; i < Count(); ++i) {
    const std::string& s = FItems[static_cast<std::size_t>(i)].S;
    auto p = s.find(NameValueSeparator);
    if (p != std::string::npos && CompareStrings(std::string_view(s).substr(0, p), name) == 0) return i;
  }
  return -1;
}

std::string TStringList::Values(std::string_view name) const {
  int i = IndexOfName(name);
  return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStringList::SetValue(std::string_view name, const std::string& value) {
  int i = IndexOfName(name);
  std::string line = std::string(name) + NameValueSeparator + value;
  if (value.empty()) {
    if (i >= 0) Delete(i);
  } else if (i < 0) {
    Add(line);
  } else {
    FItems[static_cast<std::size_t>(i)].S = line;
  }
}

std::string AnsiQuotedStr(std::string_view s, char quote) {
  std::string r(1, quote);
  for (char c : s) {
    r += c;
    if (c == quote) r += quote;
  }
  r += quote;
  return r;
}

std::string AnsiExtractQuotedStr(std::string_view s, std::size_t& pos, char quote) {
  // When pos is not at a quote, nothing is read and pos stays. An unterminated quote takes the
  // rest of the text.
  if (pos >= s.size() || s[pos] != quote) return {};
  std::string r;
  ++pos;
  while (pos < s.size()) {
    if (s[pos] == quote) {
      if (pos + 1 < s.size() && s[pos + 1] == quote) {
        r += quote;
        pos += 2;
        continue;
      }
      ++pos;
      break;
    }
    r += s[pos++];
  }
  return r;
}

std::string TStringList::DelimitedText() const {
  // A single empty line is written as two quote characters, so parsing it back gives one empty
  // line instead of none.
  if (Count() == 1 && FItems[0].S.empty()) return std::string(2, QuoteChar);
  std::string result;
  for (const auto& item : FItems) {
    const std::string& s = item.S;
    // A line is quoted when it holds NUL, the quote character or the delimiter, or, unless
    // StrictDelimiter is set, any byte up to space, because the parser would split or trim at
    // those.
    bool quote = std::any_of(s.begin(), s.end(), [&](char c) {
      auto u = static_cast<unsigned char>(c);
      return c == '\0' || c == QuoteChar || c == Delimiter || (!StrictDelimiter && u <= ' ');
    });
    result += quote ? AnsiQuotedStr(s, QuoteChar) : s;
    result += Delimiter;
  }
  if (!result.empty()) result.pop_back();
  return result;
}

void TStringList::SetDelimitedText(std::string_view text) {
  Clear();
  // Blanks (bytes 1 to 32) are skipped around items only when StrictDelimiter is off; NUL ends the
  // text in every case.
  auto blank = [&](std::size_t p) {
    return !StrictDelimiter && p < text.size() && text[p] != '\0' && static_cast<unsigned char>(text[p]) <= ' ';
  };
  std::size_t p = 0;
  while (blank(p)) ++p;
  while (p < text.size() && text[p] != '\0') {
    std::string s;
    if (text[p] == QuoteChar) {
      s = AnsiExtractQuotedStr(text, p, QuoteChar);
    } else {
      std::size_t start = p;
      // Without StrictDelimiter a blank also ends an unquoted item, so "a b" gives two lines, "a"
      // and "b".
      while (p < text.size() && text[p] != '\0' && text[p] != Delimiter &&
             (StrictDelimiter || static_cast<unsigned char>(text[p]) > ' '))
        ++p;
      s = std::string(text.substr(start, p - start));
    }
    Add(s);
    while (blank(p)) ++p;
    if (p < text.size() && text[p] == Delimiter) {
      // A delimiter at the very end adds a final empty line, so "a," yields "a" and "".
      if (p + 1 >= text.size() || text[p + 1] == '\0') Add("");
      do ++p;
      while (blank(p));
    }
  }
}

std::string TStringList::CommaText() const {
  // The copy has the default settings (comma, double quote, not strict), so this list's Delimiter,
  // QuoteChar and StrictDelimiter do not affect the result.
  TStringList copy;
  copy.AddStrings(*this);
  return copy.DelimitedText();
}

void TStringList::SetCommaText(std::string_view text) {
  char d = Delimiter, q = QuoteChar;
  bool strict = StrictDelimiter;
  Delimiter = ',';
  QuoteChar = '"';
  StrictDelimiter = false;
  SetDelimitedText(text);
  Delimiter = d;
  QuoteChar = q;
  StrictDelimiter = strict;
}

std::string TStringList::Text() const {
  std::string r;
  for (const auto& item : FItems) r += item.S + LineBreak;
  return r;
}

void TStringList::SetText(std::string_view text) {
  Clear();
  std::size_t p = 0;
  while (p < text.size()) {
    std::size_t start = p;
    while (p < text.size() && text[p] != '\r' && text[p] != '\n') ++p;
    Add(std::string(text.substr(start, p - start)));
    // CR, LF and CR LF each end a line, and a break at the very end adds no empty line, so
    // "a\r\nb\n" gives "a" and "b".
    if (p < text.size() && text[p] == '\r') ++p;
    if (p < text.size() && text[p] == '\n') ++p;
  }
}

void TStringList::LoadFromStream(TStream& stream) {
  int64_t size = stream.Size() - stream.Position();
  std::string bytes(static_cast<std::size_t>(std::max<int64_t>(size, 0)), '\0');
  if (size > 0) stream.ReadBuffer(bytes.data(), size);
  SetText(DecodeWithBom(bytes, AnsiCodePage()));
}

void TStringList::LoadFromFile(const std::string& fileName) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TStringList::SaveToStream(TStream& stream) const {
  // Lines are converted from UTF-8 to the ANSI code page and written without a byte-order mark, so
  // text loaded from a UTF-8 or UTF-16 file is saved in ANSI.
  std::string bytes = Utf8ToAnsi(Text());
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

void TStringList::SaveToFile(const std::string& fileName) const {
  TFileStream file(fileName, fmCreate);
  SaveToStream(file);
}

}  // namespace Rtl
