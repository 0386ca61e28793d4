/*
 * Writes and reads the filer's encoding on the given stream. Numbers are raw bytes, strings sit
 * behind a one-byte tag and a length of 1, 2 or 4 bytes, and lists sit behind a count that is
 * patched in at the end. Reading checks each string length against the bytes left and counts list
 * items down on a stack.
 */
#include "Common.Filer.h"

#include <cstdint>

#include <cmath>

#include "Common.Helpers.Classes.h"
#include "rtl/Rtl.Text.h"

namespace Common::Filer {

using namespace Rtl;

TTarvelFiler::TTarvelFiler(TStream* stream, bool ownStream) : FStream(stream), FOwnStream(ownStream) {}

TTarvelFiler* TTarvelFiler::CreateWithMemoryStream() { return new TTarvelFiler(new TMemoryStream(), true); }

TTarvelFiler::~TTarvelFiler() {
  if (FOwnStream) delete FStream;
}

int8_t TTarvelFiler::ReadInt08() { return ReadValue<int8_t>(); }
uint8_t TTarvelFiler::Read_Byte() { return ReadValue<uint8_t>(); }
int16_t TTarvelFiler::ReadInt16() { return ReadValue<int16_t>(); }
int32_t TTarvelFiler::ReadInt32() { return ReadValue<int32_t>(); }
int64_t TTarvelFiler::ReadInt64() { return ReadValue<int64_t>(); }
double TTarvelFiler::ReadDbl64() { return ReadValue<double>(); }

// Example: 1.23456 becomes llround(12345.6) = 12346 and reads back as 1.2346; four decimals are
// kept.
void TTarvelFiler::WriteCur64(double v) { WriteInt64(static_cast<int64_t>(std::llround(v * 10000.0))); }
double TTarvelFiler::ReadCurr64() { return static_cast<double>(ReadInt64()) / 10000.0; }

void TTarvelFiler::WriteExtended(double v) { Helpers::Classes::TStreamHelper(*FStream).WriteExtended(v); }
double TTarvelFiler::ReadExtended() { return Helpers::Classes::TStreamHelper(*FStream).ReadExtended(); }

// The tag is base for a length up to 255 in one byte, base + 1 up to 65534 in two, and base + 2 in
// four otherwise; base is 6 for 8-bit strings and 11 for UTF-16. Example: 300 bytes give tag 7 and
// a two-byte 300.
void TTarvelFiler::WriteHeader(uint32_t length, uint8_t base) {
  if (length <= 255) {
    Write_Byte(base);
    Write_Byte(static_cast<uint8_t>(length));
  } else if (length <= 65534) {
    Write_Byte(static_cast<uint8_t>(base + 1));
    uint16_t l = static_cast<uint16_t>(length);
    Write(&l, 2);
  } else {
    Write_Byte(static_cast<uint8_t>(base + 2));
    Write(&length, 4);
  }
}

bool TTarvelFiler::ReadHeader(uint32_t& length) {
  uint8_t header = Read_Byte();
  // Only the six tags WriteHeader produces are accepted; any other byte raises ETarvelFilerError.
  switch (header) {
    case 6:
    case 11: length = Read_Byte(); break;
    case 7:
    case 12: {
      uint16_t l;
      Read(&l, 2);
      length = l;
      break;
    }
    case 8:
    case 13: Read(&length, 4); break;
    default: ReadError();
  }
  return header >= 11;
}

// A length read from the stream must fit in what is left of it: no allocation is sized by
// a count nobody checked.
void TTarvelFiler::CheckAvailable(int64_t bytes) const {
  if (bytes > FStream->Size() - FStream->Position()) throw EReadError(SReadError);
}

void TTarvelFiler::WriteStringA(const std::string& bytes) {
  WriteHeader(static_cast<uint32_t>(bytes.size()), 6);
  if (!bytes.empty()) Write(bytes.data(), static_cast<int64_t>(bytes.size()));
}

void TTarvelFiler::WriteStringW(const std::string& text) {
  std::u16string w = Utf8ToUtf16(text);
  // The length counts UTF-16 code units, not bytes.
  WriteHeader(static_cast<uint32_t>(w.size()), 11);
  for (char16_t c : w) {
    uint16_t u = c;
    Write(&u, 2);
  }
}

void TTarvelFiler::WriteString(const std::string& text) {
  if (FUseUnicodeStrings) WriteStringW(text);
  else WriteStringA(Utf8ToAnsi(text));
}

namespace {
std::string ReadBytes(TTarvelFiler& filer, int64_t count) {
  std::string s(static_cast<std::size_t>(count), '\0');
  if (count) filer.Read(s.data(), count);
  return s;
}
// Each code unit is built from two bytes, low byte first.
std::string FromUnits(const std::string& bytes) {
  std::u16string w(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < w.size(); ++i)
    w[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) | (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  return Utf16ToUtf8(w);
}
}  // namespace

std::string TTarvelFiler::ReadString() {
  uint32_t length;
  bool wide = ReadHeader(length);
  // Example: a UTF-16 tag with length 3 means 6 bytes, checked before the string is allocated.
  int64_t bytes = wide ? int64_t(length) * 2 : length;
  CheckAvailable(bytes);
  std::string raw = ReadBytes(*this, bytes);
  return wide ? FromUnits(raw) : AnsiToUtf8(raw);
}

std::string TTarvelFiler::ReadStringA() {
  uint32_t length;
  // A string of the other kind than the one this function reads is a format error.
  if (ReadHeader(length)) ReadError();
  CheckAvailable(length);
  return ReadBytes(*this, length);
}

std::string TTarvelFiler::ReadStringW() {
  uint32_t length;
  if (!ReadHeader(length)) ReadError();
  CheckAvailable(int64_t(length) * 2);
  return FromUnits(ReadBytes(*this, int64_t(length) * 2));
}

void TTarvelFiler::CheckSignature(uint8_t value) {
  if (Read_Byte() != value) throw ETarvelFilerInvalidSignature();
}

void TTarvelFiler::WriteListBegin() {
  // Remembers where the count goes and writes 0 there; nested lists push their own marks.
  FListMarks.push_back({static_cast<int32_t>(Position()), 0});
  WriteInt32(0);
}

void TTarvelFiler::NextListItem() {
  if (!FListMarks.empty()) ++FListMarks.back().Count;
}

void TTarvelFiler::WriteListEnd() {
  Assert(!FListMarks.empty(), "WriteListEnd without WriteListBegin");
  int64_t end = Position();
  // Overwrites the placeholder with the count and returns to the end, so writing continues after
  // the list.
  SetPosition(FListMarks.back().Position);
  WriteInt32(FListMarks.back().Count);
  SetPosition(end);
  FListMarks.pop_back();
}

void TTarvelFiler::ReadListBegin() {
  // A reader loops while EOL is false, calls ReadNextItem after each item, and ends with
  // ReadListEnd.
  int32_t count = ReadInt32();
  FListMarksR.push_back(count);
}

void TTarvelFiler::ReadNextItem() {
  // The count was read from the stream: a list that claims the least count stays ended.
  if (!FListMarksR.empty() && FListMarksR.back() > INT32_MIN) --FListMarksR.back();
}

void TTarvelFiler::ReadListEnd() {
  if (!FListMarksR.empty()) FListMarksR.pop_back();
}

}  // namespace Common::Filer
