#include "Common.TKSimpleDBase64.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/Platform.Files.h"
#include "rtl/Rtl.Format.h"
#include "rtl/Rtl.Text.h"

namespace Common::TKSimpleDBase64 {

using namespace Rtl;
using Common::Classes::TBufferedStream;

namespace {

constexpr int kLatestVersion = 5;

template <class T>
T ReadValue(TStream& s) {
  T v;
  s.ReadBuffer(&v, sizeof v);
  return v;
}

// A container being read: its stream and its size, asked for once (each ask costs system calls).
struct TContainer {
  explicit TContainer(TStream& stream) : S(stream), Size(stream.Size()) {}
  TStream& S;
  const int64_t Size;
};

void CheckLeft(TContainer& c, int64_t bytes) {
  if (bytes < 0 || bytes > c.Size - c.S.Position()) throw EReadError(SReadError);
}

void ReadHeader(TContainer& c, THeader& h, const std::string& path) {
  TStream& s = c.S;
  char first[4];
  s.ReadBuffer(first, 4);
  std::memcpy(h.Signature, first, 3);
  h.Version = static_cast<uint8_t>(first[3]);
  if (std::memcmp(first, "SDB", 3) != 0)
    throw ETKSimpleDBase64(Format("Файл базы данных \"%s\" поврежден.", {path}));
  if (h.Version > kLatestVersion)
    throw ETKSimpleDBase64(Format(
        "Формат базы данных имеет более новую версию, чем тот,\r\nс которым может работать приложение.\r\n"
        "Текущая версия приложения может работать с версиями баз от %d и ниже,\r\nбаза данных имеет версию %d.",
        {kLatestVersion, h.Version}));
  if (h.Version == 4) {
    h.DataCount = ReadValue<uint32_t>(s);
    return;
  }
  if (h.Version != 5) throw ETKSimpleDBase64(Format("Не поддерживаемая версия базы данных (%d)", {h.Version}));
  h.AdvancesHeaderSize = ReadValue<int32_t>(s);
  h.DataCount = ReadValue<uint32_t>(s);
  h.InfoBlockOffset = ReadValue<int32_t>(s);
  h.Sorted = ReadValue<int32_t>(s) != 0;
}

// Version 5 headers may be longer than the fields this reader knows: the rest is skipped.
int64_t ExtraHeaderSize(const THeader& h) { return h.Version == 5 && h.AdvancesHeaderSize > 12 ? h.AdvancesHeaderSize - 12 : 0; }

// A short text: width W (0..4), a W-byte length L, then L bytes.
uint32_t ReadShortLength(TContainer& c) {
  uint8_t bytes[5];
  c.S.ReadBuffer(bytes, 1);
  const uint8_t width = bytes[0];
  if (width > 4) throw ETKSimpleDBase64(Format("Неверная длина текста в таблице имён (ширина %d)", {width}));
  uint32_t length = 0;
  if (width) c.S.ReadBuffer(bytes + 1, width);
  for (int i = 0; i < width; ++i) length |= uint32_t(bytes[1 + i]) << (8 * i);
  CheckLeft(c, length);
  return length;
}

// Reads a short text into `text` (its buffer is reused from call to call).
void ReadShortText(TContainer& c, std::string& text) {
  uint32_t length = ReadShortLength(c);
  text.resize(length);
  if (length) c.S.ReadBuffer(text.data(), length);
}

int EntryWidth(const THeader& h) { return h.Version == 4 ? 8 : 12; }

TOffsetAndSizeRec ReadEntry(TStream& s, const THeader& h) {
  TOffsetAndSizeRec e;
  if (h.Version == 4) {
    e.Offset = ReadValue<uint32_t>(s);
    e.Size = ReadValue<uint32_t>(s);
  } else {
    e.Offset = ReadValue<int64_t>(s);
    e.Size = ReadValue<uint32_t>(s);
  }
  return e;
}

// Errors while reading the header and tables carry the initialization message.
template <class F>
auto Wrapped(const std::string& path, F body) -> decltype(body()) {
  try {
    return body();
  } catch (const Exception& e) {
    throw ETKSimpleDBase64(Format("Ошибка инициализации базы \"%s\"\r\n", {path}) + e.ClassName() + ": " + e.Message());
  }
}

void CopyBytes(TStream& from, TStream& to, int64_t count) {
  std::vector<char> buffer(static_cast<std::size_t>(std::min<int64_t>(count, 1 << 20)));
  while (count > 0) {
    int64_t n = std::min<int64_t>(count, static_cast<int64_t>(buffer.size()));
    from.ReadBuffer(buffer.data(), n);
    to.WriteBuffer(buffer.data(), n);
    count -= n;
  }
}

}  // namespace

TTKSimpleDBaseReader64::TTKSimpleDBaseReader64(const std::string& path) : FFilePath(path) {
  if (!Platform::Files::FileExists(path))
    throw ETKSimpleDBase64(Format("Файл базы данных \"%s\" отсутствует.", {path}));
  FDBase = std::make_unique<TBufferedStream>(path, 1048576, fmOpenRead | fmShareDenyWrite);
  Wrapped(path, [&] {
    TContainer c(*FDBase);
    TStream& s = c.S;
    ReadHeader(c, FHeader, path);
    CheckLeft(c, ExtraHeaderSize(FHeader));
    s.Seek(ExtraHeaderSize(FHeader), soCurrent);
    // Every name-table entry takes at least two bytes: a count beyond the file is damage.
    // Nothing is reserved by the count: the tables grow with what the file really holds.
    CheckLeft(c, int64_t(FHeader.DataCount) * 2);
    std::string text;
    for (uint32_t i = 0; i < FHeader.DataCount; ++i) {
      ReadShortText(c, text);
      FDataNames.Add(text);
      ReadShortText(c, text);
      FWorkData.Add(text);
    }
    FDataNames.ShrinkToFit();
    FWorkData.ShrinkToFit();
    if (FHeader.Version == 5) s.SetPosition(FHeader.InfoBlockOffset);
    CheckLeft(c, int64_t(FHeader.DataCount) * EntryWidth(FHeader));
    FInfoBlockOffsets.reserve(FHeader.DataCount);
    for (uint32_t i = 0; i < FHeader.DataCount; ++i) FInfoBlockOffsets.push_back(ReadEntry(s, FHeader));
  });
}

TTKSimpleDBaseReader64::~TTKSimpleDBaseReader64() {
  for (auto* stream : FItemsStreamList) stream->FDBClosed = true;
}

void TTKSimpleDBaseReader64::CheckIndex(int index) const {
  if (index < 0 || index >= static_cast<int>(FDataNames.Size())) throw ETKSimpleDBase64("Out of bounds");
}

int TTKSimpleDBaseReader64::GetIndexFromName(const std::string& name, bool raiseIfMissing) const {
  std::string key = Utf8ToAnsi(name);
  int found = -1;
  int n = static_cast<int>(FDataNames.Size());
  if (!FHeader.Sorted) {
    for (int i = 0; i < n && found < 0; ++i)
      if (FDataNames[static_cast<std::size_t>(i)] == key) found = i;
  } else if (n > 0) {
    // Ordinal comparison of the UTF-16 forms.
    std::u16string wanted = Utf8ToUtf16(AnsiToUtf8(key));
    auto at = [&](int i) { return Utf8ToUtf16(AnsiToUtf8(FDataNames[static_cast<std::size_t>(i)])); };
    if (FDataNames[0] == key) found = 0;
    else if (FDataNames[static_cast<std::size_t>(n - 1)] == key) found = n - 1;
    else {
      int lo = 0, hi = n - 1, probe = (lo + hi) / 2;
      for (;;) {
        std::u16string current = at(probe);
        if (current == wanted) {
          found = probe;
          break;
        }
        if (wanted < current) hi = probe;
        else lo = probe;
        int next = (lo + hi) / 2;
        if (next == lo && at(next) != wanted) break;
        probe = next;
      }
    }
  }
  if (found < 0 && raiseIfMissing)
    throw ETKSimpleDBase64(Format("Запись с наименованием \"%s\" в базе отсутствует.\r\n\"%s\"", {name, FFilePath}));
  return found;
}

std::string TTKSimpleDBaseReader64::GetItemName(int index) const {
  CheckIndex(index);
  return AnsiToUtf8(FDataNames[static_cast<std::size_t>(index)]);
}

int64_t TTKSimpleDBaseReader64::GetItemDataOffset(int index) const {
  CheckIndex(index);
  return FInfoBlockOffsets[static_cast<std::size_t>(index)].Offset;
}

uint32_t TTKSimpleDBaseReader64::GetItemDataSize(int index) const {
  CheckIndex(index);
  return FInfoBlockOffsets[static_cast<std::size_t>(index)].Size;
}

int TTKSimpleDBaseReader64::GetItemWorkDataSize(int index) const {
  CheckIndex(index);
  return static_cast<int>(FWorkData[static_cast<std::size_t>(index)].size());
}

void TTKSimpleDBaseReader64::GetItemData(int index, TStream& dest) {
  CheckIndex(index);
  const auto& entry = FInfoBlockOffsets[static_cast<std::size_t>(index)];
  std::lock_guard guard(FLock);
  if (entry.Size > 0) {
    FDBase->SetPosition(entry.Offset);
    CopyBytes(*FDBase, dest, entry.Size);
  }
  dest.SetPosition(0);
}

void TTKSimpleDBaseReader64::GetItemData(const std::string& name, TStream& dest) {
  GetItemData(GetIndexFromName(name, true), dest);
}

void TTKSimpleDBaseReader64::GetItemWorkData(int index, TStream& dest) const {
  CheckIndex(index);
  const std::string_view data = FWorkData[static_cast<std::size_t>(index)];
  if (!data.empty()) dest.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
}

void TTKSimpleDBaseReader64::GetItemWorkData(const std::string& name, TStream& dest) const {
  GetItemWorkData(GetIndexFromName(name, true), dest);
}

std::unique_ptr<TSimpleDBaseItemStream64> TTKSimpleDBaseReader64::CreateItemStream(int index) {
  CheckIndex(index);
  const auto& entry = FInfoBlockOffsets[static_cast<std::size_t>(index)];
  std::unique_ptr<TSimpleDBaseItemStream64> stream(new TSimpleDBaseItemStream64(
      TSimpleDBaseItemStream64::TKey{}, this, entry.Offset, static_cast<int32_t>(entry.Size)));
  FItemsStreamList.insert(stream.get());
  return stream;
}

std::unique_ptr<TSimpleDBaseItemStream64> TTKSimpleDBaseReader64::CreateItemStream(const std::string& name) {
  return CreateItemStream(GetIndexFromName(name, true));
}

int64_t TTKSimpleDBaseReader64::ReadAt(int64_t offset, void* buffer, int64_t count) {
  std::lock_guard guard(FLock);
  FDBase->SetPosition(offset);
  return FDBase->Read(buffer, count);
}

namespace {

// The quick lookup's one pass over the front of a file: fixed-size reads into one buffer, and
// the name table parsed in place (a stream call per short text cost more than the reading).
class TForwardReader {
public:
  TForwardReader(TFileStream& stream, int64_t size) : FStream(stream), FSize(size) {}
  int64_t Position() const { return FFileAt + static_cast<int64_t>(FAt); }
  // The next `count` bytes, read from the file as needed; a stream read error past its end.
  const uint8_t* Take(std::size_t count) {
    if (FEnd - FAt < count) Fill(count);
    const uint8_t* p = FBuffer.get() + FAt;
    FAt += count;
    return p;
  }
  // Gives back the last bytes taken (all still in the buffer).
  void Unread(std::size_t count) { FAt -= count; }
  void Skip(uint64_t count) {
    if (count <= FEnd - FAt) {
      FAt += static_cast<std::size_t>(count);
      return;
    }
    const int64_t target = Position() + static_cast<int64_t>(count);
    if (target > FSize) throw EReadError(SReadError);
    FFileAt = target;
    FAt = FEnd = 0;
  }
  // A short text (width W, a W-byte length, the bytes): its bytes, valid until the next call.
  std::string_view ShortText() {
    const uint32_t length = ShortLength();
    return {reinterpret_cast<const char*>(Take(length)), length};
  }
  void SkipShortText() { Skip(ShortLength()); }
  // The index of `key` among the next `count` names of the table (each followed by its work
  // data), the reader then just after the name; -1 and after the table when it is not there.
  int64_t FindName(std::string_view key, uint32_t count) {
    for (uint32_t i = 0; i < count;) {
      // The entries that lie whole in the buffer are walked in place; the walk is one chain of
      // dependent loads, so it is kept short (a 1-byte length is the common case).
      const uint8_t* const base = FBuffer.get();
      const uint8_t* p = base + FAt;
      const uint8_t* const end = base + FEnd;
      while (i < count && end - p >= 10) {
        const uint32_t length = p[0] == 1 ? p[1] : Length(p);
        const uint8_t* const text = p + 1 + p[0];
        if (static_cast<std::size_t>(end - text) < std::size_t(length) + 5) break;
        const uint8_t* const work = text + length;
        const uint32_t workLength = work[0] == 1 ? work[1] : Length(work);
        if (static_cast<std::size_t>(end - work) < std::size_t(1) + work[0] + workLength) break;  // no 32-bit wrap
        if (length == key.size() && std::memcmp(text, key.data(), length) == 0) {
          FAt = static_cast<std::size_t>(work - base);
          return i;
        }
        p = work + 1 + work[0] + workLength;
        ++i;
      }
      FAt = static_cast<std::size_t>(p - base);
      if (i == count) break;
      // An entry across the buffer's end (or the last ones): read as the stream gives them.
      if (ShortText() == key) return i;
      SkipShortText();
      ++i;
    }
    return -1;
  }

private:
  // The first read is small (the header and the first names are often all that is needed);
  // later ones grow to 64 KiB.
  std::size_t FChunk = 4096;
  static uint32_t Length(const uint8_t* bytes, int width) {
    uint32_t length = 0;
    for (int i = 0; i < width; ++i) length |= uint32_t(bytes[i]) << (8 * i);
    return length;
  }
  // The length of the short text at `p`, whose width byte and length bytes are in the buffer.
  static uint32_t Length(const uint8_t* p) {
    if (p[0] > 4) BadWidth(p[0]);
    return Length(p + 1, p[0]);
  }
  [[noreturn]] static void BadWidth(uint8_t width) {
    throw ETKSimpleDBase64(Format("Неверная длина текста в таблице имён (ширина %d)", {width}));
  }
  uint32_t ShortLength() {
    const uint8_t width = *Take(1);
    if (width > 4) BadWidth(width);
    const uint32_t length = Length(Take(width), width);
    if (length > FSize - Position()) throw EReadError(SReadError);
    return length;
  }
  void Fill(std::size_t count) {
    // Keep what is left, then read at least a chunk more (or what the file still has).
    const std::size_t kept = FEnd - FAt;
    const int64_t left = FSize - FFileAt - static_cast<int64_t>(FEnd);
    if (static_cast<int64_t>(count - kept) > left) throw EReadError(SReadError);
    const std::size_t want = static_cast<std::size_t>(std::min<int64_t>(left, std::max(FChunk, count - kept)));
    FChunk = std::min<std::size_t>(FChunk * 2, 65536);
    if (kept + want > FCapacity) {
      std::unique_ptr<uint8_t[]> bigger(new uint8_t[kept + want]);
      if (kept) std::memcpy(bigger.get(), FBuffer.get() + FAt, kept);
      FBuffer = std::move(bigger);
      FCapacity = kept + want;
    } else if (kept) {
      std::memmove(FBuffer.get(), FBuffer.get() + FAt, kept);
    }
    FFileAt += static_cast<int64_t>(FAt);
    FAt = 0;
    FEnd = kept;
    FStream.ReadBufferAt(FBuffer.get() + FEnd, static_cast<int64_t>(want), FFileAt + static_cast<int64_t>(FEnd));
    FEnd += want;
  }

  TFileStream& FStream;
  const int64_t FSize;
  std::unique_ptr<uint8_t[]> FBuffer;
  std::size_t FCapacity = 0;
  std::size_t FAt = 0, FEnd = 0;  // the next byte and the end of what the buffer holds
  int64_t FFileAt = 0;            // the file offset of the buffer's first byte
};

}  // namespace

bool TTKSimpleDBaseReader64::FastGetItemData(const std::string& path, const std::string& name, TStream& dest) {
  return Wrapped(path, [&] {
    TFileStream file(path, fmOpenRead | fmShareDenyWrite);
    const int64_t size = file.Size();
    TForwardReader r(file, size);
    THeader h;
    {
      // The header, read from the buffer through a stream of its own bytes.
      const std::size_t first = static_cast<std::size_t>(std::min<int64_t>(size, 20));
      TMemoryStream head;
      head.WriteBuffer(r.Take(first), static_cast<int64_t>(first));
      head.SetPosition(0);
      TContainer c(head);
      ReadHeader(c, h, path);
      r.Unread(first - static_cast<std::size_t>(head.Position()));
      r.Skip(static_cast<uint64_t>(ExtraHeaderSize(h)));
    }
    const std::string key = Utf8ToAnsi(name);
    if (int64_t(h.DataCount) * 2 > size - r.Position()) throw EReadError(SReadError);
    const int64_t index = r.FindName(key, h.DataCount);
    if (index < 0) return false;
    int64_t entryAt;
    if (h.Version == 5) {
      entryAt = h.InfoBlockOffset;
    } else {
      r.SkipShortText();  // the found item's work data
      for (int64_t i = index + 1; i < h.DataCount; ++i) {
        r.SkipShortText();
        r.SkipShortText();
      }
      entryAt = r.Position();
    }
    uint8_t bytes[12];
    file.ReadBufferAt(bytes, EntryWidth(h), entryAt + index * EntryWidth(h));
    TMemoryStream entryStream;
    entryStream.WriteBuffer(bytes, EntryWidth(h));
    entryStream.SetPosition(0);
    TOffsetAndSizeRec entry = ReadEntry(entryStream, h);
    if (entry.Size > 0) {
      std::vector<char> data(std::min<std::size_t>(entry.Size, std::size_t(1) << 20));
      for (int64_t done = 0; done < entry.Size;) {
        const int64_t n = std::min<int64_t>(entry.Size - done, static_cast<int64_t>(data.size()));
        if (entry.Offset < 0 || entry.Offset > INT64_MAX - done) throw EReadError(SReadError);
        file.ReadBufferAt(data.data(), n, entry.Offset + done);
        dest.WriteBuffer(data.data(), n);
        done += n;
      }
    }
    return true;
  });
}

// Item streams ------------------------------------------------------------------------

TSimpleDBaseItemStream64::TSimpleDBaseItemStream64() {
  throw ESimpleDBaseItemStream64("TSimpleDBaseItemStream64 не предназначен для самостоятельного использования.");
}

TSimpleDBaseItemStream64::TSimpleDBaseItemStream64(TKey, TTKSimpleDBaseReader64* owner, int64_t offset, int32_t size)
    : FOwner(owner), FOffset(offset), FSize(size), FPath(owner->FFilePath) {}

TSimpleDBaseItemStream64::~TSimpleDBaseItemStream64() {
  if (FOwner && !FDBClosed) FOwner->FItemsStreamList.erase(this);
}

int64_t TSimpleDBaseItemStream64::Read(void* buffer, int64_t count) {
  if (FDBClosed)
    throw ESimpleDBaseItemStream64(
        Format("Невозможно выполнить операцию при закрытом соединении с базой.\r\n\"%s\"", {FPath}));
  int64_t left = int64_t(FSize) - FPosition;
  int64_t n = std::min<int64_t>(count, left);
  if (n <= 0) {
    if (FPosition > FSize) FPosition = FSize;
    return 0;
  }
  // The offset is stored in the file: one that points outside what a file can hold is damage.
  if (FOffset < 0 || FPosition < 0 || FOffset > INT64_MAX - FPosition) throw EReadError(SReadError);
  int64_t got = FOwner->ReadAt(FOffset + FPosition, buffer, n);
  FPosition += static_cast<int32_t>(n);
  return got;
}

int64_t TSimpleDBaseItemStream64::Write(const void*, int64_t) {
  throw ESimpleDBaseItemStream64("TSimpleDBaseItemStream64 работает в режме только чтение.");
}

void TSimpleDBaseItemStream64::SetSize(int64_t) {
  throw ESimpleDBaseItemStream64("TSimpleDBaseItemStream64 работает в режме только чтение.");
}

int64_t TSimpleDBaseItemStream64::Seek(int64_t offset, TSeekOrigin origin) {
  // A 32-bit position without bounds, as the format's readers expect; it wraps, never overflows.
  auto off = static_cast<int32_t>(offset);
  switch (origin) {
    case soBeginning: FPosition = off; break;
    case soCurrent: FPosition = static_cast<int32_t>(int64_t(FPosition) + off); break;
    case soEnd: FPosition = static_cast<int32_t>(int64_t(FSize) + off); break;
  }
  return FPosition;
}

}  // namespace Common::TKSimpleDBase64
