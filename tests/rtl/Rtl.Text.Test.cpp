#include <gtest/gtest.h>

#include "rtl/Rtl.Text.h"
#include "platform/Platform.CodePages.h"

using namespace Rtl;

TEST(Text, Utf16RoundTripKeepsSurrogatePairs) {
  std::string s = "Ж\xF0\x9F\x98\x80x";  // Cyrillic, an emoji (two UTF-16 units), ASCII
  EXPECT_EQ(Utf16Length(s), 4u);
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(s)), s);
  EXPECT_EQ(Utf16Left(s, 2), "Ж");  // the pair is not split
  EXPECT_EQ(Utf16Left(s, 3), "Ж\xF0\x9F\x98\x80");
}

TEST(CodePages, Windows1251AndOem866) {
  EXPECT_EQ(BytesToUtf8("\xCA\xE0\xEB\xEE\xF0 \xA8\xB8", CP_WINDOWS_1251), "Калор Ёё");
  EXPECT_EQ(Utf8ToBytes("Калор Ёё", CP_WINDOWS_1251), "\xCA\xE0\xEB\xEE\xF0 \xA8\xB8");
  EXPECT_EQ(BytesToUtf8("\x8A\xA0\xAB\xAE\xE0", CP_OEM_866), "Калор");
  EXPECT_EQ(Utf8ToBytes("Калор", CP_OEM_866), "\x8A\xA0\xAB\xAE\xE0");
  EXPECT_EQ(Utf8ToBytes("\xE2\x82\xAC", CP_WINDOWS_1251), "\x88");  // the euro sign has a place in 1251
  // Characters without a place and without a best fit become "?" on every backend, one
  // for each UTF-16 unit (the emoji is a surrogate pair).
  EXPECT_EQ(Utf8ToBytes("a\xE4\xB8\xAD\xF0\x9F\x98\x80z", CP_WINDOWS_1251), "a???z");
  // The tests pin the ANSI code page; the platform reports it.
  EXPECT_EQ(AnsiCodePage(), 1251u);
  EXPECT_EQ(OemCodePage(), 866u);
}

TEST(CodePages, ByteOrderMarks) {
  std::size_t bom = 9;
  EXPECT_EQ(DecodeWithBom("\xEF\xBB\xBFok", CP_WINDOWS_1251, &bom), "ok");
  EXPECT_EQ(bom, 3u);
  EXPECT_EQ(DecodeWithBom(std::string("\xFF\xFEo\0k\0", 6), CP_WINDOWS_1251, &bom), "ok");
  EXPECT_EQ(bom, 2u);
  EXPECT_EQ(DecodeWithBom("\xC6", CP_WINDOWS_1251, &bom), "Ж");
  EXPECT_EQ(bom, 0u);
}
