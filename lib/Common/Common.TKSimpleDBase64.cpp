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
  if (h.AdvancesHeaderSize > 12) {
    CheckLeft(c, h.AdvancesHeaderSize - 12);
    s.Seek(h.AdvancesHeaderSize - 12, soCurrent);
  }
}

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

void SkipShortText(TContainer& c) { c.S.Seek(ReadShortLength(c), soCurrent); }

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

bool TTKSimpleDBaseReader64::FastGetItemData(const std::string& path, const std::string& name, TStream& dest) {
  return Wrapped(path, [&] {
    TBufferedStream s(path, 10240, fmOpenRead | fmShareDenyWrite);
    TContainer c(s);
    THeader h;
    ReadHeader(c, h, path);
    std::string key = Utf8ToAnsi(name);
    CheckLeft(c, int64_t(h.DataCount) * 2);
    int64_t index = -1;
    std::string text;
    for (uint32_t i = 0; i < h.DataCount; ++i) {
      ReadShortText(c, text);
      if (text == key) {
        index = i;
        break;
      }
      SkipShortText(c);
    }
    if (index < 0) return false;
    if (h.Version == 5) {
      s.SetPosition(h.InfoBlockOffset);
    } else {
      SkipShortText(c);  // the found item's work data
      for (int64_t i = index + 1; i < h.DataCount; ++i) {
        SkipShortText(c);
        SkipShortText(c);
      }
    }
    s.Seek(index * EntryWidth(h), soCurrent);
    TOffsetAndSizeRec entry = ReadEntry(s, h);
    if (entry.Size > 0) {
      s.SetPosition(entry.Offset);
      CopyBytes(s, dest, entry.Size);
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
