/*
 * Checks TStringList in several areas: delimited text with its quoting rules, sorted lists under
 * the duplicate and case settings, name=value lines, loading text files by their byte order mark,
 * and freeing owned objects. Items copies a list into a vector, so a whole list's contents compare
 * in one assertion.
 */
#include <gtest/gtest.h>

#include "rtl/Rtl.Exceptions.h"
#include "rtl/Rtl.StringList.h"
#include "support/TestSupport.h"

using namespace Rtl;

namespace {
std::vector<std::string> Items(const TStringList& l) {
  std::vector<std::string> v;
  for (int i = 0; i < l.Count(); ++i) v.push_back(l[i]);
  return v;
}
}  // namespace

TEST(StringList, DelimitedTextReadsThePlatformsQuoting) {
  struct Case {
    std::string text;
    bool strict;
    std::vector<std::string> items;
  };
  // An empty field between two delimiters, or after the last one, becomes an empty item, while an
  // empty text gives no items at all. A quote that is never closed runs to the end of the text.
  for (const Case& c : std::vector<Case>{
           {"a,b,c", false, {"a", "b", "c"}},
           {"a b,c", false, {"a", "b", "c"}},  // blanks end items unless the delimiter is strict
           {"a b,c", true, {"a b", "c"}},
           {"\"a b\",\"c,d\"", false, {"a b", "c,d"}},
           {"\"say \"\"hi\"\"\",x", false, {"say \"hi\"", "x"}},
           {"a,,b", false, {"a", "", "b"}},
           {"a,", false, {"a", ""}},
           {"  a ,  b  ", false, {"a", "b"}},
           {"\"unterminated", false, {"unterminated"}},
           {"", false, {}}}) {
    TStringList l;
    l.StrictDelimiter = c.strict;
    l.SetDelimitedText(c.text);
    EXPECT_EQ(Items(l), c.items) << c.text;
  }
  TStringList amp;
  amp.Delimiter = '&';
  amp.SetDelimitedText("x=1&&y=2&");
  EXPECT_EQ(Items(amp), (std::vector<std::string>{"x=1", "", "y=2", ""}));
}

TEST(StringList, DelimitedTextWritesQuotesWhereNeeded) {
  TStringList l;
  for (const char* s : {"plain", "two words", "with,comma", "q\"uote", ""}) l.Add(s);
  // Items with a blank, the delimiter or a quote are quoted, with inner quotes doubled. The empty
  // last item needs nothing after the final comma.
  EXPECT_EQ(l.DelimitedText(), "plain,\"two words\",\"with,comma\",\"q\"\"uote\",");
  l.StrictDelimiter = true;
  // In strict mode only the delimiter and the quote force quoting, since blanks no longer split
  // items.
  EXPECT_EQ(l.DelimitedText(), "plain,two words,\"with,comma\",\"q\"\"uote\",");
  TStringList one;
  one.Add("");
  // A single empty item is written as two quotes, because an empty text would read back as no
  // items.
  EXPECT_EQ(one.DelimitedText(), "\"\"");
  TStringList back;
  back.SetDelimitedText("plain,\"two words\",\"with,comma\",\"q\"\"uote\",");
  EXPECT_EQ(Items(back), (std::vector<std::string>{"plain", "two words", "with,comma", "q\"uote", ""}));
}

TEST(StringList, SortedDuplicatesAndCase) {
  TStringList l;
  l.SetSorted(true);
  l.Add("Борис");
  l.Add("анна");
  l.Add("Виктор");
  // Sorting ignores case by default, so lowercase "анна" still comes first.
  EXPECT_EQ(Items(l), (std::vector<std::string>{"анна", "Борис", "Виктор"}));
  EXPECT_EQ(l.Add("АННА"), 0);  // dupIgnore: the existing line's index
  EXPECT_EQ(l.Count(), 3);
  l.SetDuplicates(dupError);
  EXPECT_THROW(l.Add("борис"), EListError);
  l.SetCaseSensitive(true);
  l.Add("борис");
  EXPECT_EQ(l.Count(), 4);
  l.SetDuplicates(dupAccept);
  l.Add("анна");
  EXPECT_EQ(l.Count(), 5);
  int index;
  EXPECT_TRUE(l.Find("Виктор", index));
  EXPECT_EQ(l.IndexOf("нет"), -1);
  // A sorted list refuses insertion at a chosen index, and index 5 is past the end of a five-item
  // list.
  EXPECT_THROW(l.Insert(0, "x"), EListError);
  EXPECT_THROW(l.Get(5), EListError);
}

TEST(StringList, NameValueLines) {
  TStringList l;
  l.SetText("Path=C:\\Client\r\nempty=\r\nno separator\nExts=a=b");
  EXPECT_EQ(l.Count(), 4);
  EXPECT_EQ(l.Values("path"), "C:\\Client");  // names ignore case
  EXPECT_EQ(l.Values("Exts"), "a=b");         // the first "=" separates
  EXPECT_EQ(l.Names(2), "");
  EXPECT_EQ(l.IndexOfName("EMPTY"), 1);
  l.SetValue("Exts", "x");
  EXPECT_EQ(l[3], "Exts=x");
  l.SetValue("New", "1");
  EXPECT_EQ(l[4], "New=1");
  // Setting an empty value removes the line instead of leaving "New=".
  l.SetValue("New", "");
  EXPECT_EQ(l.Count(), 4);
  // Lines that were read with a bare LF come back joined with CRLF, which follows every line, the
  // last one included.
  EXPECT_EQ(l.Text(), "Path=C:\\Client\r\nempty=\r\nno separator\r\nExts=x\r\n");
}

TEST(StringList, LoadFromFileDetectsTheByteOrderMark) {
  TestSupport::TTempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
  };
  // All four files hold the same two lines. The first has no mark and uses the ANSI code page; the
  // others carry UTF-8, UTF-16 little-endian and UTF-16 big-endian marks.
  for (const Case& c : std::vector<Case>{{"ansi.txt", "\xCA\xE0\xEB\xEE\xF0\r\nline"},
                                         {"utf8.txt", "\xEF\xBB\xBF\xD0\x9A\xD0\xB0\xD0\xBB\xD0\xBE\xD1\x80\nline"},
                                         {"utf16.txt", std::string("\xFF\xFE\x1A\x04\x30\x04\x3B\x04\x3E\x04\x40\x04\n\0l\0i\0n\0e\0", 22)},
                                         {"utf16be.txt", std::string("\xFE\xFF\x04\x1A\x04\x30\x04\x3B\x04\x3E\x04\x40\0\n\0l\0i\0n\0e", 22)}}) {
    TestSupport::WriteFile(dir.File(c.name), c.bytes);
    TStringList l;
    l.LoadFromFile(dir.File(c.name));
    EXPECT_EQ(Items(l), (std::vector<std::string>{"Калор", "line"})) << c.name;
  }
  EXPECT_THROW(TStringList().LoadFromFile(dir.File("missing.txt")), EFOpenError);
}

TEST(StringList, OwnedObjectsAreFreed) {
  struct TProbe : TObject {
    explicit TProbe(int& n) : N(n) { ++N; }
    ~TProbe() override { --N; }
    int& N;
  };
  int alive = 0;
  {
    TStringList l(true);
    l.AddObject("a", new TProbe(alive));
    l.AddObject("b", new TProbe(alive));
    // With ownership on, deleting an item frees its object, and the list's destructor frees the
    // rest.
    l.Delete(0);
    EXPECT_EQ(alive, 1);
  }
  EXPECT_EQ(alive, 0);
}
