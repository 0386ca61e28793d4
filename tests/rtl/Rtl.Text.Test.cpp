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
