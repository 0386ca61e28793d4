/*
 * Exercises the Common::SysUtils helpers with GoogleTest: path joining, string and affix helpers,
 * code-page conversion, version packing and file version blocks, ISO date parsing, locale-aware
 * search and replace, GUID text, special folders, file search, the shared encoding object,
 * TSharedPtr and TNullable. Cases that touch the file system work in a TestSupport::TTempDir
 * folder. Folder overrides are scoped objects created inside the test that needs them. The
 * TCounted helper counts live objects so the pointer tests can see exactly when an object is
 * deleted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "lib/Common/Common.SysUtils.h"
#include "platform/Platform.Files.h"
#include "platform/Platform.Folders.h"
#include "rtl/Rtl.Format.h"
#include "support/TestSupport.h"

using namespace Common::SysUtils;
using Rtl::TDateTime;

// The table shows that when both sides carry the separator one is dropped, when neither does one
// is added, and an empty side yields the other unchanged; "a/" + "//b" gives "a//b", so at most
// one separator is removed at the join.
TEST(CombinePath, JoinsWithExactlyOneSeparator) {
  struct Case {
    std::string first, second, expected;
  };
  for (const Case& c : std::vector<Case>{{"a/", "/b", "a/b"},
                                         {"a", "b", "a/b"},
                                         {"", "b", "b"},
                                         {"a", "", "a"},
                                         {"a/", "//b", "a//b"},
                                         {"a/", "b", "a/b"},
                                         {"a", "/b", "a/b"},
                                         {"", "/b", "/b"},
                                         {"", "", ""}})
    EXPECT_EQ(CombinePath(c.first, c.second, '/'), c.expected) << c.first << " + " << c.second;
  // Empty elements add no separator of their own, so the empty third part and the two leading
  // empties in the next case leave no doubled or stray delimiter.
  EXPECT_EQ(CombinePaths({"C:\\Data\\", "\\Client", "", "kalorum.exe"}, '\\'), "C:\\Data\\Client\\kalorum.exe");
  EXPECT_EQ(CombinePaths({"", "", "x"}, '\\'), "x");
}

TEST(StringUtils, JoinSkipsEmptyTextsAndClipsTheRange) {
  EXPECT_EQ(TStringUtils::Join({"x", "", "y"}, ", "), "x, y");
  EXPECT_EQ(TStringUtils::Join(std::vector<std::string>{}, ", "), "");
  // The overload takes a start index and a count: 1,2 picks "b" and "c", and 2,10 is clipped to
  // the single remaining element "c".
  EXPECT_EQ(TStringUtils::Join({"a", "b", "c", "d"}, 1, 2, "|"), "b|c");
  EXPECT_EQ(TStringUtils::Join({"a", "b", "c"}, 2, 10, "|"), "c");
  // Empty texts are skipped before joining, so an all-empty input yields no separators at all.
  EXPECT_EQ(TStringUtils::Join({"", ""}, ";"), "");
  Rtl::TStringList list;
  list.Add("p");
  list.Add("q");
  EXPECT_EQ(TStringUtils::Join(list, "\\"), "p\\q");
}

TEST(StringUtils, CharAndAffixHelpers) {
  // The second argument admits '-' as numeric only when it is true.
  EXPECT_TRUE(TStringUtils::CharIsNumeric('7', false));
  EXPECT_FALSE(TStringUtils::CharIsNumeric('-', false));
  EXPECT_TRUE(TStringUtils::CharIsNumeric('-', true));
  EXPECT_FALSE(TStringUtils::CharIsNumeric(u'\u0663', false));  // Arabic-Indic three is not below 256
  // Padding is added on the left up to the given length and never truncates, so "1234" stays four
  // characters.
  EXPECT_EQ(TStringUtils::AddLeadingChars("7", 3, '0'), "007");
  EXPECT_EQ(TStringUtils::AddLeadingChars("1234", 3, '0'), "1234");
  EXPECT_EQ(TStringUtils::AddLeadingChars("Ж", 3, u'ж'), "жжЖ");  // counts characters, not bytes
  // Each drop or add helper acts only when the affix is present or absent, so applying it twice
  // changes nothing more.
  EXPECT_EQ(TStringUtils::DropLastChar("path\\", U'\\'), "path");
  EXPECT_EQ(TStringUtils::DropLastChar("path", U'\\'), "path");
  EXPECT_EQ(TStringUtils::DropFirstChar("/x", U'/'), "x");
  EXPECT_EQ(TStringUtils::DropFirstStr("Тарвел Калор", "Тарвел "), "Калор");
  EXPECT_EQ(TStringUtils::DropFirstStr("Тарвел Калор", "тарвел "), "Тарвел Калор");  // case-sensitive
  // The prefix is added only when it is not already there: "x.txt" starts with "x." and is
  // unchanged, "txt" becomes ".txt".
  EXPECT_EQ(TStringUtils::AddFirstStr("x.txt", "x."), "x.txt");
  EXPECT_EQ(TStringUtils::AddFirstStr("txt", "."), ".txt");
  // An empty string stays empty rather than becoming a lone separator.
  EXPECT_EQ(TStringUtils::AddLastChar("", U'\\'), "");
  EXPECT_EQ(TStringUtils::AddLastChar("a\\", U'\\'), "a\\");
  EXPECT_EQ(TStringUtils::AddLastChar("a", U'\\'), "a\\");
}

// Each function maps bytes of one code page to the other, and the test checks both directions
// against the same pair.
TEST(StringUtils, OemAndAnsiConversionsAreInverse) {
  const std::string ansi = "\xCF\xF0\xE8\xE2\xE5\xF2";  // "Привет" in Windows-1251
  const std::string oem = "\x8F\xE0\xA8\xA2\xA5\xE2";   // the same in 866
  EXPECT_EQ(TStringUtils::CharToOemA(ansi), oem);
  EXPECT_EQ(TStringUtils::OemToCharA(oem), ansi);
}

TEST(DigitalVersion, PackCompareAndText) {
  // The first field lands at bit 24, the second is shifted by 16 without a mask, the third is
  // masked to its low 16 bits (0x12345 becomes 0x2345) and the fourth is dropped; so a second
  // field of 0x1FF spills into the first field's bits.
  EXPECT_EQ(PackDigitalVersion({7, 0, 1, 12810}), 7 * (1 << 24) + 1);
  EXPECT_EQ(PackDigitalVersion({7, 0x1FF, 2, 0}), (7 << 24) | (0x1FF << 16) | 2);  // bits above 24 overlap Major
  EXPECT_EQ(PackDigitalVersion({1, 0x100, 0, 0}), (1 << 24) | (0x100 << 16));
  EXPECT_EQ(PackDigitalVersion({0, 0, 0x12345, 0}), 0x2345);
  // Comparison goes field by field from the first, so {7,1,0,0} beats {7,0,9,9} despite the larger
  // later fields.
  EXPECT_LT((TDigitalFileVersionInfo{7, 0, 1, 5}), (TDigitalFileVersionInfo{7, 0, 2, 0}));
  EXPECT_GT((TDigitalFileVersionInfo{7, 1, 0, 0}), (TDigitalFileVersionInfo{7, 0, 9, 9}));
  EXPECT_EQ((TDigitalFileVersionInfo{7, 0, 1, 5}), (TDigitalFileVersionInfo{7, 0, 1, 5}));
  EXPECT_LE((TDigitalFileVersionInfo{7, 0, 1, 5}), (TDigitalFileVersionInfo{7, 0, 1, 5}));
  // The text form keeps all four fields, including the fourth one that packing drops.
  EXPECT_EQ(DigitalVersionToString({7, 0, 1, 12810}), "7.0.1.12810");
}

TEST(FileVersionInfo, ReadsTheVersionBlock) {
  TestSupport::TTempDir dir;
  // The fixture is copied so its write time can be changed without touching the built file.
  std::string copy = dir.File("versioned.exe");
  std::string bytes = TestSupport::ReadFile(TestSupport::BuiltFixturePath("versioned.exe"));
  TestSupport::WriteFile(copy, bytes);
  // 2020-02-03 04:05:06 UTC; the tests run with TZ=UTC, so local time is the same.
  const int64_t fileTime = 132251763060000000;
  ASSERT_TRUE(Platform::Files::SetLastWriteTime(copy, fileTime));

  TFileVersionInfo info;
  ASSERT_TRUE(ReadFileVersionInfo(copy, info));
  EXPECT_EQ(info.LanguageInfo, "041904E3");
  EXPECT_EQ(info.DigitalFileVersion, (TDigitalFileVersionInfo{7, 300, 1, 12810}));
  EXPECT_EQ(info.FileVersion, "7.300.1.12810");  // the numbers, not the text value
  EXPECT_EQ(info.CompanyName, "ООО «Тарвел»");
  EXPECT_EQ(info.FileDescription, "Проверка версии");
  EXPECT_EQ(info.LegalCopyRight, "© 2026");
  EXPECT_EQ(info.OriginalFileName, "versioned.exe");
  EXPECT_EQ(info.ProductName, "Fallback product");  // missing under 041904E3, found under 040904E4
  EXPECT_EQ(info.LegalTradeMark, "TM");
  EXPECT_EQ(info.Comments, "n/a");
  // FileSize is the copy's byte count, checked against the bytes that were written.
  EXPECT_EQ(info.FileSize, static_cast<int32_t>(bytes.size()));
  EXPECT_EQ(Rtl::FormatDateTime("yyyy-mm-dd hh:nn:ss", info.ModifiedDate), "2020-02-03 04:05:06");
  // The reader is expected to leave CRC at zero.
  EXPECT_EQ(info.CRC, 0);
  EXPECT_EQ(GetFileDigitalVersion(copy), (TDigitalFileVersionInfo{7, 300, 1, 12810}));
}

TEST(FileVersionInfo, NoBlockGivesFalseAndAnEmptyRecord) {
  // One built file has no version block and the other path is a fixture named none.exe; the record
  // is pre-filled with stale values to show that a failed read resets it.
  for (const std::string& file : {TestSupport::BuiltFixturePath("unversioned.exe"), TestSupport::FixturePath("none.exe")}) {
    TFileVersionInfo info;
    info.CompanyName = "stale";
    info.FileSize = 5;
    EXPECT_FALSE(ReadFileVersionInfo(file, info)) << file;
    EXPECT_EQ(info.CompanyName, "");
    EXPECT_EQ(info.FileSize, 0);
    EXPECT_EQ(info.DigitalFileVersion, TDigitalFileVersionInfo{});
    EXPECT_EQ(GetFileDigitalVersion(file), TDigitalFileVersionInfo{});
  }
}

TEST(IsoDateTime, AcceptedAndRefusedForms) {
  struct Case {
    const char* text;
    bool ok;
    const char* expected;  // yyyy-mm-dd hh:nn:ss
  };
  for (const Case& c : std::vector<Case>{
           {"2015-03-01T10:20:30.123+03:00", true, "2015-03-01 10:20:30"},  // the offset is not applied
           {"2015-03-01T10:20:30-05:00", true, "2015-03-01 10:20:30"},
           {"2015-03-01T10:20:30", true, "2015-03-01 10:20:30"},
           {"2015-03-01 10:20", true, "2015-03-01 10:20:00"},
           {"20150301T102030", true, "2015-03-01 10:20:30"},
           {"2015-03-01", true, "2015-03-01 00:00:00"},
           {"2015", true, "2015-01-01 00:00:00"},
           {"2015-03-01T10:20:30.5", true, "2015-03-01 10:20:30"},
           {"2015-03-01T10:20:30Z", false, ""},
           {"2015-03-01T10:20:30.+03:00", false, ""},
           {"2015-03-01T10:20:30+0300", false, ""},
           {"2015-03-01T10:20:30+03:00x", false, ""},
           {"2015-03-01T10:20:3", false, ""},
           {"201", false, ""},
           {"", false, ""},
           {"abc", false, ""}}) {
    // The value starts at -1 so a successful parse must overwrite it.
    TDateTime value = -1;
    EXPECT_EQ(TryParseISODateTime(c.text, value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(Rtl::FormatDateTime("yyyy-mm-dd hh:nn:ss", value), c.expected) << c.text;
    }
  }
  // A duration form throws instead of returning false, and an out-of-range month throws
  // EConvertError, so callers cannot rely on false for every bad input.
  EXPECT_THROW(
      {
        TDateTime v;
        TryParseISODateTime("P1D", v);
      },
      Rtl::Exception);
  EXPECT_THROW(
      {
        TDateTime v;
        TryParseISODateTime("2015-13-01", v);
      },
      Rtl::EConvertError);
  // The Def variant returns the given default for text the parser refuses, such as the "Z" suffix
  // above.
  EXPECT_EQ(ParseISODateTimeDef("2015-03-01T10:20:30Z", 42.0), 42.0);
}

TEST(Strings, IndexPosAndReplaceByLocale) {
  std::vector<std::string> list{"Файл", "файл", "Other"};
  // The third argument is case sensitivity: with true only the exact-case "файл" at index 1
  // matches, with false the first entry at 0 matches.
  EXPECT_EQ(IndexOfStr("файл", list, true), 1);
  EXPECT_EQ(IndexOfStr("ФАЙЛ", list, false), 0);
  EXPECT_EQ(IndexOfStr("none", list, false), -1);
  // The needle follows a six-letter word and a space, seven UTF-16 units, so the case-insensitive
  // match starts at 8.
  EXPECT_EQ(PosText("калор", "Тарвел КАЛОР"), 8);  // UTF-16 positions, 1-based
  EXPECT_EQ(PosText("x", "abc"), 0);
  // An empty needle counts as not found and gives 0.
  EXPECT_EQ(PosText("", "abc"), 0);
  // The flag pair is {replace all, ignore case}: without the first only the first dot is replaced,
  // without the second only the exact-case "путь" is replaced.
  EXPECT_EQ(FastStringReplace("a.b.c", ".", "\\", {true, false}), "a\\b\\c");
  EXPECT_EQ(FastStringReplace("a.b.c", ".", "\\", {false, false}), "a\\b.c");
  EXPECT_EQ(FastStringReplace("Путь ПУТЬ путь", "путь", "п", {true, true}), "п п п");
  EXPECT_EQ(FastStringReplace("Путь ПУТЬ путь", "путь", "п", {true, false}), "Путь ПУТЬ п");
  // An empty pattern returns the text unchanged instead of looping.
  EXPECT_EQ(FastStringReplace("abc", "", "x", {true, false}), "abc");
  // With true, whitespace counts as empty; with false, two spaces are not empty.
  EXPECT_TRUE(IsEmptyStr("  \t", true));
  EXPECT_FALSE(IsEmptyStr("  ", false));
}

TEST(Guid, TextForms) {
  // The braced form is 32 hex digits, four hyphens and two braces, 38 characters, with the first
  // hyphen at index 9 after '{' and eight digits; the plain form is the 32 digits alone.
  std::string braces = NewGUIDString(true), plain = NewGUIDString(false);
  ASSERT_EQ(braces.size(), 38u);
  EXPECT_EQ(braces.front(), '{');
  EXPECT_EQ(braces[9], '-');
  EXPECT_EQ(braces.back(), '}');
  ASSERT_EQ(plain.size(), 32u);
  EXPECT_TRUE(std::all_of(plain.begin(), plain.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }));
  // A second call must give a different GUID.
  EXPECT_NE(NewGUIDString(true), braces);
}

TEST(Folders, SpecialFoldersLoseTheirTrailingDelimiter) {
  TestSupport::TTempDir dir;
  const char d = Platform::Folders::PathDelimiter();
  // The override is set with a trailing delimiter, and the documents getters are expected to strip
  // it.
  Platform::Folders::ScopedSpecialFolder docs(Platform::Folders::CSIDL_PERSONAL, dir.Path() + d);
  EXPECT_EQ(GetMyDocumentsFolder(), dir.Path());
  std::string path;
  EXPECT_TRUE(GetSpecialFolderPath(Platform::Folders::CSIDL_PERSONAL, path));
  EXPECT_EQ(path, dir.Path());
  Platform::Folders::ScopedTempFolder temp(dir.Path());
  // The temp folder works the other way: set without a delimiter, it comes back with one.
  EXPECT_EQ(GetTempFolder(), dir.Path() + d);
  // 0x7F is not a known folder id, so the bool form returns false while GetSpecialFolder throws
  // EOSError.
  EXPECT_FALSE(GetSpecialFolderPath(0x7F, path));  // no such folder
  EXPECT_THROW(GetSpecialFolder(0x7F), Rtl::EOSError);
}

// Results are full paths; "B.XML" matching "*.xml" shows the mask ignores case, the recursive flag
// adds only sub/d.xml, and the folder named deeper.xml is never listed.
TEST(Files, FindFilesToListWithAndWithoutSubfolders) {
  TestSupport::TTempDir dir;
  Platform::Files::CreateDir(dir.File("sub"));
  Platform::Files::CreateDir(dir.File("sub/deeper.xml"));  // a folder matching the mask is no file
  for (const char* name : {"a.xml", "B.XML", "c.txt", "sub/d.xml", "sub/e.txt"}) TestSupport::WriteFile(dir.File(name), "x");
  // Converting to a set makes the comparison ignore the order in which files are found.
  auto toSet = [](const Rtl::TStringList& l) {
    std::set<std::string> s;
    for (int i = 0; i < l.Count(); ++i) s.insert(l[i]);
    return s;
  };
  EXPECT_EQ(toSet(*FindFilesToList(dir.Path(), "*.xml", false)),
            (std::set<std::string>{dir.File("a.xml"), dir.File("B.XML")}));
  EXPECT_EQ(toSet(*FindFilesToList(dir.Path(), "*.xml", true)),
            (std::set<std::string>{dir.File("a.xml"), dir.File("B.XML"), dir.File("sub/d.xml")}));
  // A missing folder gives an empty list rather than an error.
  EXPECT_EQ(FindFilesToList(dir.File("missing"), "*.*", true)->Count(), 0);
}

TEST(Encoding, Win1251IsSharedAndMadeOnce) {
  std::vector<const Rtl::TEncoding*> seen(8);
  std::vector<std::thread> threads;
  // Eight threads ask for the encoding at once; every one must get the same address, so only one
  // instance is made and shared.
  for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { seen[static_cast<std::size_t>(i)] = &GetWin1251Encoding(); });
  for (auto& t : threads) t.join();
  for (auto* e : seen) EXPECT_EQ(e, seen[0]);
  // GetString decodes code-page bytes into the program's text and GetBytes goes back.
  EXPECT_EQ(GetWin1251Encoding().GetString("\xC0\xE1\xE2"), "Абв");
  EXPECT_EQ(GetWin1251Encoding().GetBytes("Ёё"), "\xA8\xB8");
}

namespace {

// Increments a caller-owned counter when built and decrements it when destroyed, so a test reads
// how many instances are alive; ToString returns the given text.
struct TCounted : Rtl::TObject {
  explicit TCounted(int& alive, std::string text = "counted") : FAlive(alive), FText(std::move(text)) { ++FAlive; }
  ~TCounted() override { --FAlive; }
  std::string ToString() const override { return FText; }
  int& FAlive;
  std::string FText;
};

enum class TColour { Red, Green, Blue };

}  // namespace

// Supplies the enum's name and value names in the trait form Rtl::Rtti expects for TColour.
template <>
struct Rtl::Rtti::TEnumTraits<TColour> {
  static constexpr const char* Name = "TColour";
  static constexpr std::array Names{"Red", "Green", "Blue"};
};

// Copies share one object, ToString forwards to it, and the counter shows it is deleted only when
// the last holder leaves scope; an empty pointer prints "null".
TEST(SharedPtr, CopiesShareTheObjectUntilTheLastGoes) {
  int alive = 0;
  {
    TSharedPtr<TCounted> a(new TCounted(alive, "x"));
    {
      TSharedPtr<TCounted> b = a;
      EXPECT_EQ(b.Value(), a.Value());
      EXPECT_EQ(b.ToString(), "x");
    }
    EXPECT_EQ(alive, 1);
  }
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(TSharedPtr<TCounted>().ToString(), "null");
  EXPECT_EQ(TSharedPtr<TCounted>(nullptr).Value(), nullptr);
}

TEST(SharedPtr, ReleaseGivesTheObjectUp) {
  int alive = 0;
  TCounted* released;
  {
    TSharedPtr<TCounted> a(new TCounted(alive));
    TSharedPtr<TCounted> copy = a;
    // Release hands the object to the caller and empties the destroyer that all copies share, so
    // the copy also sees null, nobody deletes it, and the test deletes it itself.
    released = a.Release();
    EXPECT_EQ(a.Value(), nullptr);
    EXPECT_EQ(copy.Value(), nullptr);  // the shared destroyer was emptied
  }
  EXPECT_EQ(alive, 1);
  delete released;

  TSharedPtr<TCounted> empty;
  EXPECT_EQ(empty.Release(), nullptr);
  // A default pointer has no destroyer at all, and releasing it gives null.
  EXPECT_EQ(empty.FDestroyer, nullptr);
  EXPECT_EQ(empty.FDestroyerObj, nullptr);

  TSharedPtr<TCounted> reassigned(new TCounted(alive));
  // Assigning a raw pointer replaces the held one; the old object has no other holder, so it is
  // deleted and the count stays 1.
  reassigned = new TCounted(alive);  // the first object goes with its last holder
  EXPECT_EQ(alive, 1);
  // AutoDestroy returns an owning handle whose reset deletes the object, dropping the count from 2
  // to 1.
  auto destroyer = AutoDestroy(new TCounted(alive));
  EXPECT_EQ(alive, 2);
  destroyer.reset();
  EXPECT_EQ(alive, 1);
}

TEST(Nullable, EnumFromInteger) {
  // FromInteger maps 0 to 2 onto the enum values and gives an empty TNullable for 3 and -1.
  EXPECT_EQ(TEnum::FromInteger<TColour>(1).Value(), TColour::Green);
  EXPECT_EQ(TEnum::FromInteger<TColour>(2).Value(), TColour::Blue);
  EXPECT_FALSE(TEnum::FromInteger<TColour>(3).HasValue());
  EXPECT_FALSE(TEnum::FromInteger<TColour>(-1).HasValue());
  TNullable<int> none;
  EXPECT_FALSE(none.HasValue());
  EXPECT_EQ(none.GetValueOrDefault(7), 7);
  // Value on an empty TNullable throws EInvalidOperation, while GetValueOrDefault returns the
  // fallback 7.
  EXPECT_THROW(none.Value(), Rtl::EInvalidOperation);
  // Assigning TNull gives the empty state, equal to a default-built TNullable.
  TNullable<int> cleared = TNullable<int>::TNull{};
  EXPECT_EQ(cleared, none);
  EXPECT_EQ(TNullable<int>(5).Value(), 5);
}
