#pragma once
// A list of text lines, each with an associated object: sorted and duplicate modes,
// case sensitivity, name=value lines and delimited text with the platform's quoting.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Rtl.Object.h"
#include "Rtl.Streams.h"

namespace Rtl {

enum class TDuplicates { dupIgnore, dupAccept, dupError };
using enum TDuplicates;

class TStringList : public TObject {
public:
  TStringList() = default;
  explicit TStringList(bool ownsObjects) : FOwnsObjects(ownsObjects) {}
  TStringList(const TStringList&) = delete;
  TStringList& operator=(const TStringList&) = delete;
  ~TStringList() override;

  // The platform stores small integers in the object slot; these convert both ways.
  static TObject* IntToObject(intptr_t value) { return reinterpret_cast<TObject*>(value); }
  static int32_t ObjectToInt(const TObject* object) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(object)); }

  int Count() const { return static_cast<int>(FItems.size()); }
  const std::string& operator[](int index) const { return Get(index); }
  const std::string& Get(int index) const;
  void Put(int index, const std::string& s);
  TObject* Objects(int index) const;
  void SetObject(int index, TObject* object);

  // The new line's index; in a sorted list its sorted place (or the existing line's
  // index under dupIgnore). dupError raises EListError.
  int Add(const std::string& s) { return AddObject(s, nullptr); }
  int AddObject(const std::string& s, TObject* object);
  void Insert(int index, const std::string& s, TObject* object = nullptr);
  void Delete(int index);
  void Clear();
  void Assign(const TStringList& source);
  void AddStrings(const TStringList& source);
  void Exchange(int a, int b);

  int IndexOf(std::string_view s) const;
  int IndexOfObject(const TObject* object) const;
  // Binary search of a sorted list: true when found; `index` is the place either way.
  bool Find(std::string_view s, int& index) const;
  void Sort();

  bool Sorted() const { return FSorted; }
  void SetSorted(bool value);
  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates value) { FDuplicates = value; }
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool value);
  bool OwnsObjects() const { return FOwnsObjects; }
  void SetOwnsObjects(bool value) { FOwnsObjects = value; }

  // name=value lines.
  char NameValueSeparator = '=';
  std::string Names(int index) const;
  std::string ValueFromIndex(int index) const;
  std::string Values(std::string_view name) const;
  void SetValue(std::string_view name, const std::string& value);
  int IndexOfName(std::string_view name) const;

  // Delimited text with the platform's quoting rules.
  char Delimiter = ',';
  char QuoteChar = '"';
  bool StrictDelimiter = false;
  std::string DelimitedText() const;
  void SetDelimitedText(std::string_view text);
  std::string CommaText() const;
  void SetCommaText(std::string_view text);

  std::string LineBreak = "\r\n";
  std::string Text() const;
  void SetText(std::string_view text);

  // Files and streams: a byte-order mark selects the encoding, otherwise the ANSI code page.
  void LoadFromFile(const std::string& fileName);
  void LoadFromStream(TStream& stream);
  void SaveToFile(const std::string& fileName) const;
  void SaveToStream(TStream& stream) const;

protected:
  virtual int CompareStrings(std::string_view a, std::string_view b) const;

private:
  struct TItem {
    std::string S;
    TObject* Object = nullptr;
  };
  void CheckIndex(int index) const;
  void InsertItem(int index, const std::string& s, TObject* object);
  void FreeObject(TObject* object) const;

  std::vector<TItem> FItems;
  bool FSorted = false;
  TDuplicates FDuplicates = dupIgnore;
  bool FCaseSensitive = false;
  bool FOwnsObjects = false;
};

// The platform's quoting: the text in quotes with every inner quote doubled, and back.
std::string AnsiQuotedStr(std::string_view s, char quote);
// Reads a quoted text at `pos` (which must be at a quote) and moves past its closing quote.
std::string AnsiExtractQuotedStr(std::string_view s, std::size_t& pos, char quote);

}  // namespace Rtl
