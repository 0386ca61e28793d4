/*
 * Tests TTKSimpleDBaseReader64 against container files written into a temp folder, either built by
 * BuildContainer from a TContainerSpec or written as raw bytes to shape damaged headers. The
 * Container fixture owns the folder and gives Write, WriteRaw and Message helpers. Cases cover
 * reading versions 4 and 5 alike, sorted name lookup, opening errors wrapped with the base path,
 * item streams and their lifetime, offsets too large for 64 bits, and threads sharing one reader.
 */
#include <gtest/gtest.h>

#include <thread>

#include "SimpleDBaseWriter.h"
#include "lib/Common/Common.TKSimpleDBase64.h"
#include "support/TestSupport.h"

using namespace Common::TKSimpleDBase64;
using namespace TestSupport;

namespace {

// Copies the stream's whole contents whatever its current position.
std::string Bytes(Rtl::TMemoryStream& s) { return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<std::size_t>(s.Size())); }

struct Container : ::testing::Test {
  TTempDir Dir;
  // Takes a file name so one test can hold several containers in the same folder.
  std::string Write(const TContainerSpec& spec, const std::string& name = "base.tkd5") {
    std::string path = Dir.File(name);
    WriteFile(path, BuildContainer(spec));
    return path;
  }
  std::string WriteRaw(const std::string& bytes) {
    std::string path = Dir.File("raw.tkd5");
    WriteFile(path, bytes);
    return path;
  }
  // Returns the message of an ETKSimpleDBase64, or "no error" when f returns normally; other
  // exceptions are not caught and fail the test.
  static std::string Message(const std::function<void()>& f) {
    try {
      f();
    } catch (const ETKSimpleDBase64& e) {
      return e.Message();
    }
    return "no error";
  }
};

}  // namespace

TEST_F(Container, Version4And5ReadAlike) {
  for (int version : {4, 5}) {
    // Spec entries give name, work data and data; the "Z" item has work data but no data, so the
    // empty-data path is tried in both versions.
    std::string path = Write({version, false, version == 5 ? 8 : 0, {{"A", "w1", "alpha"}, {"Info", "", "info-bytes"}, {"Z", "\xC6", ""}}});
    TTKSimpleDBaseReader64 reader(path);
    ASSERT_EQ(reader.DataCount(), 3) << version;
    EXPECT_EQ(reader.GetItemName(1), "Info");
    EXPECT_EQ(reader.GetIndexFromName("Z", false), 2);
    // Data size and work data size are separate: "alpha" is 5 bytes of data, while "Z" has 1 byte
    // of work data.
    EXPECT_EQ(reader.GetItemDataSize(0), 5u);
    EXPECT_EQ(reader.GetItemWorkDataSize(2), 1);
    Rtl::TMemoryStream out;
    out.WriteBuffer("xy", 2);
    // GetItemData appends after the bytes already in the stream ("xy" is kept) and then rewinds
    // the position to 0.
    reader.GetItemData("A", out);
    EXPECT_EQ(Bytes(out), "xyalpha");
    EXPECT_EQ(out.Position(), 0);
    Rtl::TMemoryStream empty;
    empty.WriteBuffer("kept", 4);
    reader.GetItemData(2, empty);  // size 0: unchanged but for the position
    EXPECT_EQ(Bytes(empty), "kept");
    EXPECT_EQ(empty.Position(), 0);
    Rtl::TMemoryStream work;
    reader.GetItemWorkData("Z", work);
    EXPECT_EQ(Bytes(work), "\xC6");

    Rtl::TMemoryStream fast;
    // The static lookup opens the file itself and, unlike GetItemData, leaves the position at the
    // end, 10 being the length of "info-bytes".
    EXPECT_TRUE(TTKSimpleDBaseReader64::FastGetItemData(path, "Info", fast));
    EXPECT_EQ(Bytes(fast), "info-bytes");
    EXPECT_EQ(fast.Position(), 10);
    Rtl::TMemoryStream untouched;
    untouched.WriteBuffer("u", 1);
    // An unknown name returns false and leaves the stream's bytes as they were.
    EXPECT_FALSE(TTKSimpleDBaseReader64::FastGetItemData(path, "Nope", untouched));
    EXPECT_EQ(Bytes(untouched), "u");
  }
}

TEST_F(Container, SortedLookup) {
  std::string path = Write({5, true, 0, {{"a", "", "1"}, {"b", "", "2"}, {"c", "", "3"}, {"d", "", "4"}, {"e", "", "5"}}});
  TTKSimpleDBaseReader64 reader(path);
  // Probes between two names ("bb"), before the first ("0") and after the last ("z") must all give
  // -1; the three-item and empty containers cover small and zero-length lookups.
  for (auto [name, index] : std::vector<std::pair<std::string, int>>{{"a", 0}, {"b", 1}, {"c", 2}, {"d", 3}, {"e", 4}, {"bb", -1}, {"0", -1}, {"z", -1}})
    EXPECT_EQ(reader.GetIndexFromName(name, false), index) << name;
  // With the second argument true a missing name throws, and the message names the item and the
  // file path.
  EXPECT_EQ(Message([&] { reader.GetIndexFromName("bb", true); }),
            "Запись с наименованием \"bb\" в базе отсутствует.\r\n\"" + path + "\"");
  // Valid indexes are 0 to 4, so 5 throws.
  EXPECT_EQ(Message([&] { reader.GetItemDataSize(5); }), "Out of bounds");
  TTKSimpleDBaseReader64 three(Write({5, true, 0, {{"a", "", ""}, {"b", "", ""}, {"c", "", ""}}}, "three.tkd5"));
  EXPECT_EQ(three.GetIndexFromName("b", false), 1);
  EXPECT_EQ(three.GetIndexFromName("bb", false), -1);
  TTKSimpleDBaseReader64 none(Write({5, true, 0, {}}, "none.tkd5"));
  EXPECT_EQ(none.GetIndexFromName("a", false), -1);
}

TEST_F(Container, WrappedErrorsWithTheirMessages) {
  std::string prefix = "Ошибка инициализации базы \"";
  // Wrong leading bytes are reported as a damaged file, wrapped in the opening prefix with the
  // path and the inner class name.
  std::string bad = WriteRaw("SDC\x05");
  EXPECT_EQ(Message([&] { TTKSimpleDBaseReader64 r(bad); }),
            prefix + bad + "\"\r\nETKSimpleDBase64: Файл базы данных \"" + bad + "\" поврежден.");
  // A version above 5 gives the newer-version message, here through the static lookup, which wraps
  // errors the same way.
  std::string v6 = WriteRaw("SDB\x06");
  EXPECT_EQ(Message([&] { Rtl::TMemoryStream d; TTKSimpleDBaseReader64::FastGetItemData(v6, "x", d); }),
            prefix + v6 +
                "\"\r\nETKSimpleDBase64: Формат базы данных имеет более новую версию, чем тот,\r\nс которым может работать "
                "приложение.\r\nТекущая версия приложения может работать с версиями баз от 5 и ниже,\r\nбаза данных имеет "
                "версию 6.");
  std::string v3 = WriteRaw("SDB\x03");
  EXPECT_EQ(Message([&] { TTKSimpleDBaseReader64 r(v3); }),
            prefix + v3 + "\"\r\nETKSimpleDBase64: Не поддерживаемая версия базы данных (3)");
  std::string missing = Dir.File("missing.tkd5");
  // A missing file is reported by the constructor without the wrapping prefix, while the static
  // lookup wraps the underlying EFOpenError.
  EXPECT_EQ(Message([&] { TTKSimpleDBaseReader64 r(missing); }), "Файл базы данных \"" + missing + "\" отсутствует.");
  EXPECT_EQ(Message([&] { Rtl::TMemoryStream d; TTKSimpleDBaseReader64::FastGetItemData(missing, "x", d); })
                .rfind(prefix + missing + "\"\r\nEFOpenError: ", 0),
            0u);
  // Four billion items claimed by a tiny file fail at once with a read error, wrapped.
  std::string huge = WriteRaw(std::string("SDB\x04\xFF\xFF\xFF\xFF", 8) + std::string(92, '\x01'));
  EXPECT_EQ(Message([&] { TTKSimpleDBaseReader64 r(huge); }), prefix + huge + "\"\r\nEReadError: Stream read error");
  // A work data that claims 4 GiB: its size must not wrap in 32 bits (the quick lookup read
  // far outside its buffer once).
  std::string claims = WriteRaw(std::string("SDB\x04\x1B\x00\x00\x00\x00\x04", 10) + std::string(64, '\xFF'));
  EXPECT_EQ(Message([&] { Rtl::TMemoryStream d; TTKSimpleDBaseReader64::FastGetItemData(claims, "Info", d); }),
            prefix + claims + "\"\r\nEReadError: Stream read error");
  std::string wide = WriteRaw(std::string("SDB\x04\x01\x00\x00\x00\x05", 9) + std::string(20, '\0'));
  // Only the error class is checked here, not the message text.
  EXPECT_NE(Message([&] { TTKSimpleDBaseReader64 r(wide); }).find("ETKSimpleDBase64: "), std::string::npos);
}

TEST_F(Container, ShortTextsOfWidthZeroAndEmptyLength) {
  std::string bytes = std::string("SDB\x04\x01\x00\x00\x00", 8) + std::string("\x01\x00", 2) + std::string("\x00", 1);
  PutLe(bytes, bytes.size() + 8, 4);
  PutLe(bytes, 0, 4);
  // The reader accepts this hand-built entry and reports an empty name and zero work data size.
  TTKSimpleDBaseReader64 reader(WriteRaw(bytes));
  EXPECT_EQ(reader.GetItemName(0), "");
  EXPECT_EQ(reader.GetItemWorkDataSize(0), 0);
}

TEST_F(Container, ItemStreamsReadTheirItemAndOutliveNothing) {
  std::string data(200, '\0');
  // Each byte equals its offset, so after seeking to 190 the tenth byte read is 199.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i);
  auto reader = std::make_unique<TTKSimpleDBaseReader64>(Write({5, false, 0, {{"x", "", "pad"}, {"item", "", data}}}));
  auto stream = reader->CreateItemStream("item");
  EXPECT_EQ(stream->Size(), 200);
  stream->Seek(190, Rtl::soBeginning);
  char buffer[100];
  // Asking for 100 bytes at 190 returns just the 10 left, and a further read returns 0 at position
  // 200.
  EXPECT_EQ(stream->Read(buffer, 100), 10);
  EXPECT_EQ(buffer[9], static_cast<char>(199));
  EXPECT_EQ(stream->Read(buffer, 100), 0);
  EXPECT_EQ(stream->Position(), 200);
  // Item streams are read-only, and a default-built one throws at once.
  EXPECT_THROW(stream->Write(buffer, 1), ESimpleDBaseItemStream64);
  EXPECT_THROW(TSimpleDBaseItemStream64(), ESimpleDBaseItemStream64);
  // One stream is freed before the reader; the other outlives it and then throws a
  // closed-connection error on read, while destroying it later must still work.
  auto early = reader->CreateItemStream(0);
  early.reset();  // freed before the reader
  reader.reset();
  stream->SetPosition(0);
  try {
    stream->Read(buffer, 1);
    FAIL() << "no error";
  } catch (const ESimpleDBaseItemStream64& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Невозможно выполнить операцию при закрытом соединении с базой.\r\n\"", 0), 0u);
  }
  stream.reset();  // does not touch the reader
}

// Offsets come from the file: one near the top of the 64-bit range, or a position wrapped
// below zero, is a read error, never an overflow.
TEST_F(Container, OffsetsThatDoNotFitAreReadErrors) {
  std::string bytes = BuildContainer({5, false, 0, {{"x", "", "data"}}});
  const std::size_t entryAt = 20 + 3 + 1;  // the header, then the short texts "x" and ""
  // The patch keeps everything before the entry, writes an 8-byte offset and a 4-byte size, then
  // resumes after the original 12 entry bytes.
  std::string patched = bytes.substr(0, entryAt);
  PutLe(patched, 0x7FFFFFFFFFFFFFF0ull, 8);  // the offset
  PutLe(patched, 0x7FFFFFFF, 4);              // the size
  patched += bytes.substr(entryAt + 12);
  TTKSimpleDBaseReader64 reader(WriteRaw(patched));
  auto stream = reader.CreateItemStream(0);
  char buffer[8];
  EXPECT_EQ(stream->Read(buffer, 8), 0) << "past the end of the file: nothing read";
  // Position 100 plus an offset near the 64-bit maximum cannot be represented, so the read throws
  // EReadError.
  stream->SetPosition(100);
  EXPECT_THROW(stream->Read(buffer, 1), Rtl::EReadError) << "offset and position beyond 64 bits";
  Rtl::TMemoryStream out;
  EXPECT_THROW(reader.GetItemData(0, out), Rtl::EReadError);

  TTKSimpleDBaseReader64 good(Write({5, false, 0, {{"x", "", "data"}}}));
  auto wrapped = good.CreateItemStream(0);
  wrapped->Seek(0x7FFFFFFF, Rtl::soBeginning);
  // Seeking one past 0x7FFFFFFF from the current position gives a negative result, and reading
  // there throws.
  EXPECT_LT(wrapped->Seek(1, Rtl::soCurrent), 0) << "a 32-bit position wraps";
  EXPECT_THROW(wrapped->Read(buffer, 1), Rtl::EReadError);
}

// Without the reader's lock, the threads' seeks and reads on the shared file interleave and
// items come back with the bytes of other items.
TEST_F(Container, ThreadsReadingThroughOneReaderGetTheirOwnBytes) {
  TContainerSpec spec{5, false, 0, {}};
  // Sixteen 40000-byte items are each filled with their own letter, so any foreign byte reveals
  // mixed reads.
  for (int i = 0; i < 16; ++i) spec.Items.push_back({"i" + std::to_string(i), "", std::string(40000, static_cast<char>('a' + i))});
  TTKSimpleDBaseReader64 reader(Write(spec));
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 40; ++round) {
        // Thread t starts at item 5t and steps one item per round, so threads hit different items
        // at once and overlap over the 40 rounds.
        int index = (t * 5 + round) % 16;
        Rtl::TMemoryStream out;
        reader.GetItemData(index, out);
        char want = static_cast<char>('a' + index);
        // Any byte that is not the item's letter counts the item once as wrong.
        for (int64_t k = 0; k < out.Size(); ++k)
          if (static_cast<const char*>(static_cast<const void*>(out.Memory()))[k] != want) {
            ++wrong;
            break;
          }
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}
