#include <gtest/gtest.h>

#include <cmath>

#include "lib/Common/Common.Helpers.Classes.h"
#include "support/TestSupport.h"

using namespace Common::Helpers::Classes;
using Rtl::TMemoryStream;
using Rtl::TVariant;

namespace {

std::string Bytes(TMemoryStream& s) { return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<std::size_t>(s.Size())); }

std::string Hex(const std::string& bytes) {
  std::string out;
  char b[4];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%02X ", c);
    out += b;
  }
  if (!out.empty()) out.pop_back();
  return out;
}

std::string Le32(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

}  // namespace

TEST(StreamHelper, FilerStringLengthKinds) {
  struct Case {
    std::size_t length;
    std::string header;
  };
  for (const Case& c : std::vector<Case>{{0, std::string("\x06\x00", 2)},
                                         {255, "\x06\xFF"},
                                         {256, std::string("\x07\x00\x01", 3)},
                                         {65534, "\x07\xFE\xFF"},
                                         {65535, std::string("\x08\xFF\xFF\x00\x00", 5)}}) {
    TMemoryStream s;
    TStreamHelper h(s);
    std::string text(c.length, 'a');
    h.WriteFilerString(text);
    const std::string& header = c.header;
    EXPECT_EQ(Hex(Bytes(s).substr(0, header.size())), Hex(header)) << c.length;
    EXPECT_EQ(s.Size(), static_cast<int64_t>(header.size() + c.length));
    s.SetPosition(0);
    EXPECT_EQ(h.ReadFilerString(), text);
  }
  TMemoryStream bad;
  TStreamHelper(bad).WriteByte(9);
  bad.SetPosition(0);
  try {
    TStreamHelper(bad).ReadFilerString();
    FAIL() << "no error";
  } catch (const Rtl::EAssertionFailed& e) {
    EXPECT_STREQ(e.what(), "Неожиданный тип строки (9)");
  }
}

TEST(StreamHelper, StringsInTheAnsiCodePage) {
  TMemoryStream s;
  TStreamHelper h(s);
  h.WriteString("");
  EXPECT_EQ(Bytes(s), std::string(4, '\0'));
  h.WriteString("Калор");
  h.WriteString16("Ж");
  h.WriteStringA(std::string("\x01\xFF", 2));
  EXPECT_EQ(Hex(Bytes(s).substr(4)), "05 00 00 00 CA E0 EB EE F0 01 00 C6 02 00 00 00 01 FF");
  s.SetPosition(0);
  EXPECT_EQ(h.ReadString(), "");
  EXPECT_EQ(s.Position(), 4);
  EXPECT_EQ(h.ReadString(), "Калор");
  EXPECT_EQ(h.ReadString16(), "Ж");
  EXPECT_EQ(h.ReadStringA(), std::string("\x01\xFF", 2));
  EXPECT_TRUE(h.EOS());
  EXPECT_THROW(h.WriteString16(std::string(32768, 'x')), Rtl::EWriteError);
  h.WriteString16(std::string(32767, 'x'));
}

TEST(StreamHelper, DamagedCountsFailWithoutAllocating) {
  TMemoryStream s;
  TStreamHelper h(s);
  h.WriteInt32(0x7FFFFFF0);  // a string that claims 2 GiB in a 6-byte stream
  h.WriteWord(1);
  s.SetPosition(0);
  try {
    h.ReadString();
    FAIL() << "no error";
  } catch (const Rtl::EReadError& e) {
    EXPECT_STREQ(e.what(), "Stream read error");
  }
  s.SetPosition(0);
  std::vector<int32_t> ints;
  EXPECT_THROW(h.ReadListInteger(ints), Rtl::EReadError);
  s.SetPosition(0);
  Rtl::TStringList list;
  EXPECT_THROW(h.ReadTStrings(list, true), Rtl::EReadError);
  s.SetPosition(4);
  EXPECT_THROW(h.ReadInt32(), Rtl::EReadError);  // 2 of 4 bytes left
}

TEST(StreamHelper, NumbersGuidsAndTimes) {
  TMemoryStream s;
  TStreamHelper h(s);
  h.WriteExtended(1.0);
  h.WriteExtended(-0.1);
  h.WriteExtended(1e-310);  // a subnormal double
  h.WriteBoolean(true);
  h.WriteByte(2);  // any non-zero byte reads as true
  Platform::Guid::TGUID g{0x5321FA2C, 0x35C6, 0x4890, {0xB8, 0xAA, 0xFC, 0xE0, 0x20, 0x64, 0x9F, 0xF9}};
  h.WriteGUID(g);
  h.WriteFileTime({0x11223344, 0x55667788});
  h.WriteDateTime(42064.5);
  h.WriteInt64(-2);
  EXPECT_EQ(Hex(Bytes(s).substr(0, 10)), "00 00 00 00 00 00 00 80 FF 3F");
  EXPECT_EQ(Hex(Bytes(s).substr(30, 18)), "01 02 2C FA 21 53 C6 35 90 48 B8 AA FC E0 20 64 9F F9");
  EXPECT_EQ(Hex(Bytes(s).substr(48, 8)), "44 33 22 11 88 77 66 55");
  s.SetPosition(0);
  EXPECT_EQ(h.ReadExtended(), 1.0);
  EXPECT_EQ(h.ReadExtended(), -0.1);
  EXPECT_EQ(h.ReadExtended(), 1e-310);
  EXPECT_TRUE(h.ReadBoolean());
  EXPECT_TRUE(h.ReadBoolean());
  EXPECT_EQ(h.ReadGUID(), g);
  EXPECT_EQ(h.ReadFileTime(), (TFileTime{0x11223344, 0x55667788}));
  EXPECT_EQ(h.ReadDateTime(), 42064.5);
  EXPECT_EQ(h.ReadInt64(), -2);
}

TEST(StreamHelper, ListsKeepTheirObjectValues) {
  Rtl::TStringList list;
  list.AddObject("один", Rtl::TStringList::IntToObject(1));
  list.AddObject("два", Rtl::TStringList::IntToObject(-7));
  TMemoryStream s;
  TStreamHelper h(s);
  h.WriteTStrings(list);
  h.WriteListInteger({3, -4});
  s.SetPosition(0);
  Rtl::TStringList back;
  back.Add("old");
  h.ReadTStrings(back, true);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back[1], "два");
  EXPECT_EQ(Rtl::TStringList::ObjectToInt(back.Objects(1)), -7);
  std::vector<int32_t> ints{9, 9, 9};
  h.ReadListInteger(ints);
  EXPECT_EQ(ints, (std::vector<int32_t>{3, -4}));
}

namespace {

// Writes `writes` bytes and reads `reads` of them back.
struct TBlob : Common::Classes::IVersionedStreamPersist {
  int writes = 10, reads = 10, seenVersion = 0;
  int32_t GetVersion() override { return 3; }
  void WriteToStream(Rtl::TStream& s) override { TStreamHelper(s).WriteEmptyBuffer(writes); }
  void ReadFromStream(Rtl::TStream& s, int32_t version) override {
    seenVersion = version;
    TStreamHelper(s).SkipBuffer(reads);
  }
};

}  // namespace

TEST(StreamHelper, VersionedBlocksSkipWhatTheReaderLeaves) {
  TMemoryStream s;
  TStreamHelper h(s);
  TBlob blob;
  h.SaveVersionedObject(blob);
  h.WriteByte(0xAB);
  EXPECT_EQ(Hex(Bytes(s).substr(0, 8)), "03 00 00 00 0E 00 00 00");  // the size counts itself
  EXPECT_EQ(s.Size(), 19);

  s.SetPosition(0);
  blob.reads = 6;
  h.LoadVersionedObject(blob);
  EXPECT_EQ(blob.seenVersion, 3);
  EXPECT_EQ(s.Position(), 18);
  EXPECT_EQ(h.ReadByte(), 0xAB);

  s.SetPosition(0);
  blob.reads = 12;
  try {
    h.LoadVersionedObject(blob);
    FAIL() << "no error";
  } catch (const Rtl::Exception& e) {
    EXPECT_STREQ(e.what(), "");
  }
}

TEST(StreamHelper, SizePrefixedBlocksAndSignatures) {
  TMemoryStream s;
  TStreamHelper h(s);
  h.WriteSignature("SDB");
  int64_t header = h.WriteHeader();
  h.WriteInt32(7);
  h.WriteWord(8);
  h.FixupHeader(header);
  h.WriteByte(1);
  EXPECT_EQ(Hex(Bytes(s).substr(0, 7)), "53 44 42 06 00 00 00");
  s.SetPosition(0);
  h.CheckSignature("");
  EXPECT_EQ(s.Position(), 0);
  h.CheckSignature("SDB");
  EXPECT_EQ(h.ReadHeader(), 13);
  s.SetPosition(0);
  try {
    h.CheckSignature("SDC");
    FAIL() << "no error";
  } catch (const Rtl::EStreamError& e) {
    EXPECT_STREQ(e.what(), "Expected signature \"SDC\", but found \"SDB\"");
  }
}

TEST(StreamHelper, VariantLayouts) {
  struct Case {
    TVariant value;
    std::string bytes;
  };
  std::vector<Case> cases{
      {TVariant(), "00 00 00 00"},
      {TVariant::Null(), "01 00 00 00"},
      {TVariant::FromBoolean(true), "0B 00 00 00 FF FF"},
      {TVariant::FromBoolean(false), "0B 00 00 00 00 00"},
      {TVariant::FromInteger(Rtl::varSmallint, -2), "02 00 00 00 FE FF"},
      {TVariant::FromInteger(Rtl::varInteger, 258), "03 00 00 00 02 01 00 00"},
      {TVariant::FromInteger(Rtl::varByte, 200), "11 00 00 00 C8"},
      {TVariant::FromInteger(Rtl::varInt64, 1), "14 00 00 00 01 00 00 00 00 00 00 00"},
      {TVariant::FromFloat(Rtl::varSingle, 1.0), "04 00 00 00 00 00 80 3F"},
      {TVariant::FromOleStr("Жx"), "08 00 00 00 02 00 00 00 16 04 78 00"},
      {TVariant::FromAnsiString("ab"), "00 01 00 00 02 00 00 00 61 62"},
  };
  for (const Case& c : cases) {
    TMemoryStream s;
    TStreamHelper h(s);
    h.WriteVariant(c.value);
    EXPECT_EQ(Hex(Bytes(s)), c.bytes) << c.bytes;
    s.SetPosition(0);
    TVariant back = h.ReadVariant();
    if (c.value.VarType() == Rtl::varString) {
      EXPECT_EQ(back.VarType(), Rtl::varUString);  // 8-bit strings come back as UTF-16 texts
      EXPECT_EQ(back.AsText(), "ab");
    } else {
      EXPECT_EQ(back, c.value) << c.bytes;
    }
    EXPECT_TRUE(h.EOS());
  }
}

TEST(StreamHelper, UnsupportedVariantsRaiseAfterTheirTag) {
  for (uint16_t type : {Rtl::varUString, uint16_t(Rtl::varByRef | Rtl::varInteger), Rtl::varDispatch, Rtl::varVariant}) {
    TMemoryStream s;
    TStreamHelper h(s);
    try {
      h.WriteVariant(type == Rtl::varUString ? TVariant::FromUString("x") : TVariant::OfType(type));
      FAIL() << "no error for " << type;
    } catch (const Rtl::Exception& e) {
      EXPECT_EQ(e.Message(), "Unsupported variant type: " + Rtl::IntToHex(type, 4));
    }
    EXPECT_EQ(Bytes(s), Le32(type));
    s.SetPosition(0);
    EXPECT_THROW(h.ReadVariant(), Rtl::Exception);
  }
}

TEST(StreamHelper, VariantArrays) {
  TVariant array = TVariant::CreateArray({{0, 1}, {0, 2}}, Rtl::varInteger);
  for (int32_t i = 0; i <= 1; ++i)
    for (int32_t j = 0; j <= 2; ++j) array.Put({i, j}, TVariant::FromInteger(Rtl::varInteger, 10 * i + j));
  TMemoryStream s;
  TStreamHelper h(s);
  h.WriteVariant(array);
  std::string bytes = Bytes(s);
  ASSERT_EQ(bytes.size(), 28u + 24u);
  EXPECT_EQ(Hex(bytes.substr(0, 28)), "03 20 00 00 02 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 02 00 00 00 18 00 00 00");
  s.SetPosition(0);
  EXPECT_EQ(h.ReadVariant(), array);

  // Elements that are not raw memory follow as variants, the last dimension fastest.
  TVariant texts = TVariant::CreateArray({{1, 2}, {0, 1}}, Rtl::varVariant);
  texts.Put({1, 0}, TVariant::FromOleStr("a"));
  texts.Put({1, 1}, TVariant::FromInteger(Rtl::varByte, 5));
  texts.Put({2, 0}, TVariant::Null());
  TMemoryStream t;
  TStreamHelper ht(t);
  ht.WriteVariant(texts);
  EXPECT_EQ(Hex(Bytes(t)),
            "0C 20 00 00 02 00 00 00 01 00 00 00 00 00 00 00 02 00 00 00 01 00 00 00 "
            "08 00 00 00 01 00 00 00 61 00 11 00 00 00 05 01 00 00 00 00 00 00 00");
  t.SetPosition(0);
  EXPECT_EQ(ht.ReadVariant(), texts);

  // An array of 8-bit strings is written in its OLE form.
  TVariant ansi = TVariant::CreateArray({{0, 0}}, Rtl::varString);
  ansi.Put({0}, TVariant::FromAnsiString("z"));
  TMemoryStream u;
  TStreamHelper(u).WriteVariant(ansi);
  u.SetPosition(0);
  TVariant back = TStreamHelper(u).ReadVariant();
  EXPECT_EQ(back.VarType(), Rtl::varArray | Rtl::varOleStr);
  EXPECT_EQ(back.Get({0}).AsText(), "z");
}

TEST(StreamHelper, DamagedVariantArraysAreRefused) {
  auto read = [](const std::string& bytes) {
    Rtl::TStringStream s(bytes);
    return TStreamHelper(s).ReadVariant();
  };
  // Bounds claiming 4 billion elements, a byte size that does not match, no dimensions.
  EXPECT_THROW(read(Le32(0x2003) + Le32(1) + Le32(0) + Le32(0x7FFFFFFF) + Le32(4)), Rtl::EReadError);
  EXPECT_THROW(read(Le32(0x2003) + Le32(1) + Le32(0) + Le32(1) + Le32(4) + std::string(8, '\0')), Rtl::EReadError);
  EXPECT_THROW(read(Le32(0x2003) + Le32(0)), Rtl::EReadError);
  EXPECT_THROW(read(Le32(0x2003) + Le32(1) + Le32(5) + Le32(3)), Rtl::EReadError);
  // The stored byte size is checked before the array is made: half a million integers
  // claimed in a 2 MB stream whose size field says otherwise.
  EXPECT_THROW(read(Le32(0x2003) + Le32(1) + Le32(0) + Le32(499999) + Le32(4) + std::string(2000000, '\0')),
               Rtl::EReadError);
  // An array of variants needs a 4-byte tag per element: 1,000 claimed in 1,000 bytes.
  EXPECT_THROW(read(Le32(0x200C) + Le32(1) + Le32(0) + Le32(999) + std::string(1000, '\0')), Rtl::EReadError);
}

TEST(StreamHelper, VariantNestingIsBounded) {
  // Arrays of one variant, each holding the next; the innermost holds the integer 7.
  auto nested = [](int levels) {
    std::string bytes;
    for (int i = 0; i < levels; ++i) bytes += Le32(0x200C) + Le32(1) + Le32(0) + Le32(0);
    return bytes + Le32(3) + Le32(7);
  };
  auto read = [](const std::string& bytes) {
    Rtl::TStringStream s(bytes);
    return TStreamHelper(s).ReadVariant();
  };
  TVariant v = read(nested(64));
  for (int i = 0; i < 64; ++i) v = v.Get({0});
  EXPECT_EQ(v.AsInt64(), 7);
  EXPECT_THROW(read(nested(65)), Rtl::EReadError);
  // 320 KB of nesting overflowed the stack before; now it is a read error like any damage.
  EXPECT_THROW(read(nested(20000)), Rtl::EReadError);
}

TEST(StreamHelper, StreamsBytesAndFiles) {
  Rtl::TStringStream inner("hello");
  inner.SetPosition(3);
  TMemoryStream s;
  TStreamHelper h(s);
  h.WriteStream(inner);  // the whole source, from its start
  EXPECT_EQ(Hex(Bytes(s)), "05 00 00 00 00 00 00 00 68 65 6C 6C 6F");
  s.SetPosition(0);
  TMemoryStream copy;
  h.ReadStream(copy);
  EXPECT_EQ(Bytes(copy), "hello");

  TMemoryStream sized;
  TStreamHelper(copy).SaveToStreamBySize(sized);
  EXPECT_EQ(Hex(Bytes(sized)), "05 00 00 00 68 65 6C 6C 6F");
  sized.SetPosition(0);
  Rtl::TStringStream target("previous content");
  TStreamHelper(target).LoadFromStreamBySize(sized);
  EXPECT_EQ(target.DataString(), "hello");

  TStreamHelper th(target);
  th.SetAsBytes({1, 2, 3});
  EXPECT_EQ(target.Position(), 3);
  target.SetPosition(1);
  EXPECT_EQ(th.GetAsBytes(), (Rtl::TBytes{1, 2, 3}));
  EXPECT_EQ(target.Position(), 1);

  TestSupport::TTempDir dir;
  TestSupport::WriteFile(dir.File("data.bin"), "abc");
  Rtl::TStringStream fromFile("longer old content");
  TStreamHelper(fromFile).LoadFromFile(dir.File("data.bin"));
  EXPECT_EQ(fromFile.DataString(), "abc");

  Rtl::TStringStream src("xyz");
  TMemoryStream dst;
  TStreamHelper(dst).LoadFromStream(src);
  EXPECT_EQ(Bytes(dst), "xyz");
  EXPECT_EQ(dst.Position(), 3);

  auto bytes = std::make_unique<Rtl::TBytesStream>();
  TStreamHelper(*bytes).WriteEmptyBuffer(3);
  bytes->Bytes().reserve(100);
  EXPECT_EQ(TakeBytes(std::move(bytes)), (Rtl::TBytes{0, 0, 0}));
}

TEST(ListHelpers, AddFormatAndAddPair) {
  Rtl::TStringList list;
  list.NameValueSeparator = ':';
  EXPECT_EQ(AddFormat(list, "%s=%.3d", {"n", 7}), 0);
  EXPECT_EQ(AddPair(list, "key", "value"), 1);
  EXPECT_EQ(list[0], "n=007");
  EXPECT_EQ(list[1], "key:value");
}
