#include <gtest/gtest.h>

#include <memory>

#include "lib/Common/Common.Filer.h"

using namespace Common::Filer;

namespace {
std::string Hex(const std::string& bytes, std::size_t max = 12) {
  std::string out;
  char b[4];
  for (std::size_t i = 0; i < bytes.size() && i < max; ++i) {
    std::snprintf(b, sizeof b, "%02X ", static_cast<unsigned char>(bytes[i]));
    out += b;
  }
  if (!out.empty()) out.pop_back();
  return out;
}
std::string Bytes(TTarvelFiler& f) {
  auto& m = static_cast<Rtl::TMemoryStream&>(f.Stream());
  return std::string(reinterpret_cast<const char*>(m.Memory()), static_cast<std::size_t>(m.Size()));
}
std::unique_ptr<TTkFiler> Over(const std::string& bytes) {
  return std::make_unique<TTkFiler>(new Rtl::TStringStream(bytes), true);
}
}  // namespace

TEST(Filer, StringHeadersAtTheirLimits) {
  struct Case {
    std::size_t length;
    std::string head;
  };
  for (const Case& c : std::vector<Case>{{255, "06 FF"}, {256, "07 00 01"}, {65534, "07 FE FF"}, {65535, "08 FF FF 00 00"}}) {
    std::unique_ptr<TTarvelFiler> f(TTarvelFiler::CreateWithMemoryStream());
    f->WriteString(std::string(c.length, 'q'));
    std::string bytes = Bytes(*f);
    EXPECT_EQ(Hex(bytes, c.head.size() / 3 + 1), c.head) << c.length;
    EXPECT_EQ(bytes.size(), c.length + (c.head.size() + 1) / 3);
    f->SetPosition(0);
    EXPECT_EQ(f->ReadString().size(), c.length);
  }
}

TEST(Filer, TheTwoStringForms) {
  std::unique_ptr<TTarvelFiler> f(TTarvelFiler::CreateWithMemoryStream());
  f->SetUseUnicodeStrings(true);
  f->WriteString("Жук");
  EXPECT_EQ(Hex(Bytes(*f)), "0B 03 16 04 43 04 3A 04");
  f->SetUseUnicodeStrings(false);
  f->WriteString("Жук");  // ANSI
  f->SetPosition(0);
  EXPECT_THROW(f->ReadStringA(), ETarvelFilerError);
  f->SetPosition(0);
  EXPECT_EQ(f->ReadString(), "Жук");
  EXPECT_EQ(f->ReadStringA(), "\xC6\xF3\xEA");
  EXPECT_TRUE(f->IsEndOfStream());
  auto bad = Over("\x05\x00");
  try {
    bad->ReadString();
    FAIL() << "no error";
  } catch (const ETarvelFilerError& e) {
    EXPECT_STREQ(e.what(), "Неверный формат данных в потоке");
  }
  EXPECT_THROW(Over(std::string("\x06\x00", 2))->ReadStringW(), ETarvelFilerError);
  EXPECT_THROW(Over(std::string("\x0D\xFF\xFF\xFF\x7F", 5))->ReadString(), Rtl::EReadError);  // a length beyond the data
}

TEST(Filer, NestedListsPatchTheirCounts) {
  std::unique_ptr<TTarvelFiler> f(TTarvelFiler::CreateWithMemoryStream());
  f->WriteListBegin();
  for (int i = 0; i < 2; ++i) {
    f->WriteListBegin();
    f->WriteInt16(static_cast<int16_t>(i + 1));
    f->NextListItem();
    f->WriteListEnd();
    f->NextListItem();
  }
  f->WriteListEnd();
  EXPECT_EQ(Hex(Bytes(*f), 20), "02 00 00 00 01 00 00 00 01 00 01 00 00 00 02 00");
  f->SetPosition(0);
  f->ReadListBegin();
  EXPECT_EQ(f->ListCount(), 2);
  int items = 0;
  while (!f->EOL()) {
    f->ReadListBegin();
    while (!f->EOL()) {
      EXPECT_EQ(f->ReadInt16(), ++items);
      f->ReadNextItem();
    }
    f->ReadListEnd();
    f->ReadNextItem();
  }
  f->ReadListEnd();
  EXPECT_EQ(items, 2);
  EXPECT_EQ(f->ListCount(), 0);
  auto empty = Over(std::string(4, '\0'));
  empty->ReadListBegin();
  EXPECT_TRUE(empty->EOL());
  // A stored count of -2147483648: the list has ended and stays ended past further items.
  auto least = Over(std::string("\x00\x00\x00\x80", 4));
  least->ReadListBegin();
  least->ReadNextItem();
  EXPECT_EQ(least->ListCount(), INT32_MIN);
  EXPECT_TRUE(least->EOL());
}

TEST(Filer, BooleansCurrencyAndSignatures) {
  auto f = Over(std::string("\x01\x0A\x0A\x09\x2A", 5));
  EXPECT_FALSE(f->ReadBoolean());  // only 10 is true
  EXPECT_TRUE(f->ReadBoolean());
  EXPECT_TRUE(f->ReadByteBoolean());
  EXPECT_FALSE(f->ReadBoolean());
  EXPECT_THROW(f->CheckSignature(0x2B), ETarvelFilerInvalidSignature);
  EXPECT_THROW(f->ReadInt32(), Rtl::EReadError);
  std::unique_ptr<TTarvelFiler> w(TTarvelFiler::CreateWithMemoryStream());
  w->WriteCur64(12.3456);
  w->WriteExtended(-2.5);
  w->WriteBoolean(true);
  w->WriteByteBoolean(true);
  EXPECT_EQ(Hex(Bytes(*w), 8), "40 E2 01 00 00 00 00 00");  // 123456
  w->SetPosition(0);
  EXPECT_DOUBLE_EQ(w->ReadCurr64(), 12.3456);
  EXPECT_EQ(w->ReadExtended(), -2.5);
  EXPECT_EQ(w->Read_Byte(), 10);
  EXPECT_EQ(w->Read_Byte(), 1);
}
