/*
 * Checks the runtime streams and variant arrays. It covers a memory stream's seeking, short and
 * exact reads, resizing and copying. It also covers a file stream's open modes and the exceptions
 * it raises.
 */
#include <gtest/gtest.h>

#include "rtl/Rtl.Exceptions.h"
#include "rtl/Rtl.Streams.h"
#include "rtl/Rtl.Variant.h"
#include "support/TestSupport.h"

using namespace Rtl;

TEST(Streams, MemoryStreamGrowsAndReadsExactly) {
  TMemoryStream m;
  m.WriteBuffer("abcdef", 6);
  m.Seek(-2, soEnd);
  char buf[8] = {};
  // Read returns just the two bytes left after seeking two back from the end of six. ReadBuffer
  // below throws instead, because it cannot fill three bytes starting at position 4.
  EXPECT_EQ(m.Read(buf, 8), 2);
  EXPECT_EQ(std::string(buf, 2), "ef");
  m.SetPosition(4);
  try {
    m.ReadBuffer(buf, 3);
    FAIL() << "no error";
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "Stream read error");
  }
  m.SetSize(2);
  // Shrinking the size to 2 moves a position that is now past the end back to the new size.
  EXPECT_EQ(m.Position(), 2);
  TMemoryStream copy;
  copy.WriteBuffer("z", 1);
  EXPECT_EQ(copy.CopyFrom(m, 0), 2);  // the whole source from its start
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy.Memory()), 3), "zab");
}

TEST(Streams, FileStreamModesAndErrors) {
  TestSupport::TTempDir dir;
  std::string name = dir.File("файл.bin");  // a non-ASCII name reaches the system intact
  {
    TFileStream f(name, fmCreate);
    f.WriteBuffer("12345", 5);
    f.SetSize(3);
  }
  EXPECT_EQ(TestSupport::ReadFile(name), "123");
  {
    TFileStream f(name, fmOpenReadWrite | fmShareDenyWrite);
    f.Seek(0, soEnd);
    f.WriteBuffer("4", 1);
    EXPECT_EQ(f.Size(), 4);
  }
  TFileStream reader(name, fmOpenRead | fmShareDenyNone);
  char buf[4];
  reader.ReadBuffer(buf, 4);
  EXPECT_EQ(std::string(buf, 4), "1234");
  EXPECT_THROW(reader.WriteBuffer("x", 1), EWriteError);
  try {
    TFileStream missing(dir.File("missing.bin"), fmOpenRead);
    FAIL() << "no error";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Cannot open file \"" + dir.File("missing.bin") + "\". ", 0), 0u) << e.what();
  }
  EXPECT_THROW(TFileStream(dir.File("no/such/folder.bin"), fmCreate), EFCreateError);
}

TEST(Variant, ArraysAreStoredWithTheFirstDimensionFastest) {
  // Bounds are inclusive, so the first dimension holds 2 elements. Index {1,5} lands at 1 + 0×2 =
  // 1, and {0,6} at 0 + 1×2 = 2.
  TVariant a = TVariant::CreateArray({{0, 1}, {5, 6}}, varInteger);
  a.Put({1, 5}, TVariant::FromInteger(varInteger, 7));
  EXPECT_EQ(a.Storage()[1].AsInt64(), 7);
  a.Put({0, 6}, TVariant::FromInteger(varInteger, 9));
  EXPECT_EQ(a.Storage()[2].AsInt64(), 9);
  EXPECT_THROW(a.Get({2, 5}), EVariantError);
  // 70001 × 70001 is about 4.9 billion elements, and the test expects creating that array to fail.
  EXPECT_THROW(TVariant::CreateArray({{0, 70000}, {0, 70000}}, varByte), EVariantError);
}
