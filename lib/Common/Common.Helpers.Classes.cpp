/*
 * Reads and writes typed values at a stream's current position, advancing it, in one little-endian
 * layout for both directions. TStreamHelper only borrows the stream it is given. Every composite
 * form is built from the fixed-size primitives: strings and lists are a count followed by their
 * items, and variants are a type tag followed by data or nested variants. Every reader that takes
 * a count from the stream passes it through CheckAvailable before allocating, so damaged input
 * fails with EReadError instead of consuming memory. Block helpers reserve a size field, write the
 * content, then seek back to fill the size in.
 */
#include "Common.Helpers.Classes.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "rtl/Rtl.Exceptions.h"
#include "rtl/Rtl.Text.h"

namespace Common::Helpers::Classes {

using namespace Rtl;
using Common::Classes::IVersionedStreamPersist;

// Raw values, little-endian on every platform we build for.
template <class T>
void TStreamHelper::WriteRaw(T v) {
  // The value's bytes are copied to the stream as they lie in memory, so the stream format is
  // little-endian only because the build refuses any other host.
  static_assert(std::endian::native == std::endian::little);
  FStream.WriteBuffer(&v, sizeof v);
}

template <class T>
T TStreamHelper::ReadRaw() {
  // Left uninitialised because ReadBuffer fills all sizeof v bytes or throws, so a short read
  // never returns garbage.
  T v;
  FStream.ReadBuffer(&v, sizeof v);
  return v;
}

void TStreamHelper::CheckAvailable(int64_t bytes) {
  // Negative counts are refused too, so a damaged length read from the stream cannot be taken as a
  // huge unsigned size.
  if (bytes < 0 || bytes > FStream.Size() - FStream.Position()) throw EReadError(SReadError);
}

std::string TStreamHelper::ReadBytes(int64_t count) {
  // Zero and negative counts give an empty result without consuming anything, so a negative length
  // prefix reads as an empty string.
  if (count <= 0) return {};
  CheckAvailable(count);
  std::string s(static_cast<std::size_t>(count), '\0');
  FStream.ReadBuffer(s.data(), count);
  return s;
}

void TStreamHelper::WriteByte(uint8_t v) { WriteRaw(v); }
uint8_t TStreamHelper::ReadByte() { return ReadRaw<uint8_t>(); }
void TStreamHelper::WriteCharA(char v) { WriteRaw(v); }
char TStreamHelper::ReadCharA() { return ReadRaw<char>(); }
// Stored as one byte 1 or 0, and on reading any nonzero byte counts as true.
void TStreamHelper::WriteBoolean(bool v) { WriteRaw<uint8_t>(v ? 1 : 0); }
bool TStreamHelper::ReadBoolean() { return ReadRaw<uint8_t>() != 0; }
void TStreamHelper::WriteWord(uint16_t v) { WriteRaw(v); }
uint16_t TStreamHelper::ReadWord() { return ReadRaw<uint16_t>(); }
void TStreamHelper::WriteInt32(int32_t v) { WriteRaw(v); }
int32_t TStreamHelper::ReadInt32() { return ReadRaw<int32_t>(); }
void TStreamHelper::WriteInt64(int64_t v) { WriteRaw(v); }
int64_t TStreamHelper::ReadInt64() { return ReadRaw<int64_t>(); }
void TStreamHelper::WriteDbl(double v) { WriteRaw(v); }
double TStreamHelper::ReadDbl() { return ReadRaw<double>(); }

// Builds the 10-byte x87 layout: a 64-bit mantissa with an explicit integer bit, then a 16-bit
// word holding the sign and a 15-bit exponent with bias 16383. For 1.0 the double exponent is 1023
// with fraction 0, giving mantissa 0x8000000000000000 and signExp 0x3FFF. A zero keeps only the
// sign, so -0.0 survives.
void TStreamHelper::WriteExtended(double v) {
  uint64_t bits = std::bit_cast<uint64_t>(v);
  uint16_t sign = static_cast<uint16_t>((bits >> 48) & 0x8000);
  int exponent = static_cast<int>((bits >> 52) & 0x7FF);
  uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
  uint64_t mantissa = 0;
  uint16_t signExp = sign;
  // Infinity and NaN take the all-ones extended exponent, and the fraction is kept, so infinity
  // gets just the integer bit and a NaN keeps its payload bits.
  if (exponent == 0x7FF) {
    signExp |= 0x7FFF;
    mantissa = (uint64_t(1) << 63) | (fraction << 11);
  } else if (exponent != 0 || fraction != 0) {
    if (exponent == 0) {  // a subnormal double is a normal extended
      exponent = 1;
      // A subnormal fraction is shifted left until bit 52, the hidden-bit position, is set,
      // lowering the exponent once per shift; the hidden bit is then masked off and supplied again
      // as the explicit integer bit.
      while (!(fraction & (uint64_t(1) << 52))) {
        fraction <<= 1;
        --exponent;
      }
      fraction &= (uint64_t(1) << 52) - 1;
    }
    // Rebiases from the double bias 1023 to the extended bias 16383; the fraction's 52 bits move
    // up 11 places to sit under the integer bit at bit 63.
    signExp |= static_cast<uint16_t>(exponent - 1023 + 16383);
    mantissa = (uint64_t(1) << 63) | (fraction << 11);
  }
  WriteRaw(mantissa);
  WriteRaw(signExp);
}

double TStreamHelper::ReadExtended() {
  uint64_t mantissa = ReadRaw<uint64_t>();
  uint16_t signExp = ReadRaw<uint16_t>();
  bool negative = (signExp & 0x8000) != 0;
  int exponent = signExp & 0x7FFF;
  double v;
  // Shifting out the integer bit leaves only the fraction, which separates NaN (nonzero) from
  // infinity (zero).
  if (exponent == 0x7FFF) v = (mantissa << 1) ? std::nan("") : INFINITY;
  else v = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
  return negative ? -v : v;
}

void TStreamHelper::WriteFileTime(const TFileTime& v) {
  WriteRaw(v.dwLowDateTime);
  WriteRaw(v.dwHighDateTime);
}

TFileTime TStreamHelper::ReadFileTime() {
  TFileTime v;
  v.dwLowDateTime = ReadRaw<uint32_t>();
  v.dwHighDateTime = ReadRaw<uint32_t>();
  return v;
}

// 16 bytes: D1, D2 and D3 little-endian, then the 8 bytes of D4 as they are.
void TStreamHelper::WriteGUID(const Platform::Guid::TGUID& v) {
  WriteRaw(v.D1);
  WriteRaw(v.D2);
  WriteRaw(v.D3);
  FStream.WriteBuffer(v.D4, 8);
}

Platform::Guid::TGUID TStreamHelper::ReadGUID() {
  Platform::Guid::TGUID v;
  v.D1 = ReadRaw<uint32_t>();
  v.D2 = ReadRaw<uint16_t>();
  v.D3 = ReadRaw<uint16_t>();
  FStream.ReadBuffer(v.D4, 8);
  return v;
}

void TStreamHelper::WriteStringA(std::string_view bytes) {
  WriteInt32(static_cast<int32_t>(bytes.size()));
  if (!bytes.empty()) FStream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// ReadBytes checks the count against the remaining stream before allocating.
std::string TStreamHelper::ReadStringA() { return ReadBytes(ReadInt32()); }

void TStreamHelper::WriteString(std::string_view text) { WriteStringA(Utf8ToAnsi(text)); }
std::string TStreamHelper::ReadString() { return AnsiToUtf8(ReadStringA()); }

void TStreamHelper::WriteString16(std::string_view text) {
  std::string bytes = Utf8ToAnsi(text);
  // A longer text would wrap the signed 16-bit count and corrupt the stream.
  if (bytes.size() >= 32768) throw EWriteError("String too long for a 16-bit length (" + std::to_string(bytes.size()) + " bytes)");
  // The limit above keeps the count within int16, whose largest value is 32767.
  WriteRaw(static_cast<int16_t>(bytes.size()));
  if (!bytes.empty()) FStream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

std::string TStreamHelper::ReadString16() { return AnsiToUtf8(ReadBytes(ReadRaw<int16_t>())); }

void TStreamHelper::WriteFilerString(std::string_view text) {
  std::string bytes = Utf8ToAnsi(text);
  std::size_t n = bytes.size();
  // The kind byte tells the reader how wide the length is: 200 bytes gives 6 and a 1-byte length,
  // 300 bytes gives 7 and a word, and 70000 bytes gives 8 and an Int32.
  if (n <= 255) {
    WriteByte(6);
    WriteByte(static_cast<uint8_t>(n));
  } else if (n <= 65534) {
    WriteByte(7);
    WriteWord(static_cast<uint16_t>(n));
  } else {
    WriteByte(8);
    WriteInt32(static_cast<int32_t>(n));
  }
  if (n) FStream.WriteBuffer(bytes.data(), static_cast<int64_t>(n));
}

std::string TStreamHelper::ReadFilerString() {
  uint8_t kind = ReadByte();
  int64_t length;
  switch (kind) {
    case 6: length = ReadByte(); break;
    case 7: length = ReadWord(); break;
    case 8: length = ReadInt32(); break;
    // Any other kind byte means the stream is not at a string of this form.
    default: throw EAssertionFailed(Format("Неожиданный тип строки (%d)", {kind}));
  }
  return AnsiToUtf8(ReadBytes(length));
}

void TStreamHelper::WriteTStrings(const TStringList& list) {
  // Each item is the string followed by the Int32 stored in its object slot.
  WriteInt32(list.Count());
  for (int i = 0; i < list.Count(); ++i) {
    WriteString(list[i]);
    WriteInt32(TStringList::ObjectToInt(list.Objects(i)));
  }
}

void TStreamHelper::ReadTStrings(TStringList& list, bool clear) {
  if (clear) list.Clear();
  int32_t count = ReadInt32();
  // Every item needs at least 8 bytes, a 4-byte string count and the 4-byte object value, so a
  // count that cannot fit in the rest of the stream fails here before any item is added. A
  // negative count also fails here.
  CheckAvailable(int64_t(count) * 8);
  for (int32_t i = 0; i < count; ++i) {
    std::string s = ReadString();
    list.AddObject(s, TStringList::IntToObject(ReadInt32()));
  }
}

void TStreamHelper::WriteListInteger(const std::vector<int32_t>& list) {
  WriteInt32(static_cast<int32_t>(list.size()));
  for (int32_t v : list) WriteInt32(v);
}

void TStreamHelper::ReadListInteger(std::vector<int32_t>& list) {
  int32_t count = ReadInt32();
  // Four bytes per element is checked before the resize, so the vector never grows past what the
  // stream can hold.
  CheckAvailable(int64_t(count) * 4);
  list.resize(static_cast<std::size_t>(count));
  for (auto& v : list) v = ReadInt32();
}

// Variants ----------------------------------------------------------------------------

namespace {

// Shows the type tag as four hex digits, for example 0x0102 becomes "0102".
[[noreturn]] void Unsupported(uint16_t varType) {
  throw Exception(Format("Unsupported variant type: %s", {IntToHex(varType, 4)}));
}

// Element types with a nonzero RawElementSize are written packed after a byte-size field; any
// other element type is written as one full variant per element.
bool IsRawElementType(uint16_t t) { return RawElementSize(t) != 0; }

// The element type an array has in its OLE form: 8-bit and UTF-16 texts become OLE strings.
TVariant ToOleArray(const TVariant& array) {
  uint16_t t = array.ElementType();
  if (t != varString && t != varUString) return array;
  TVariant ole = TVariant::CreateArray(array.Bounds(), varOleStr);
  for (std::size_t i = 0; i < array.Storage().size(); ++i) {
    const TVariant& e = array.Storage()[i];
    ole.Storage()[i] = TVariant::FromOleStr(t == varString ? AnsiToUtf8(e.AsText()) : e.AsText());
  }
  return ole;
}

// Index vectors from all low bounds, the last dimension varying fastest.
template <class F>
void ForEachIndex(const std::vector<TVarArrayBound>& bounds, F f) {
  for (const auto& b : bounds)
    if (b.ElementCount() <= 0) return;
  std::vector<int32_t> index;
  for (const auto& b : bounds) index.push_back(b.LowBound);
  for (;;) {
    f(index);
    std::size_t d = bounds.size();
    while (d > 0) {
      --d;
      // Odometer step: the last index is raised if it can be, otherwise it resets to its low bound
      // and the carry moves one dimension left. A carry out of dimension 0 ends the walk.
      if (index[d] < bounds[d].HighBound) {
        ++index[d];
        break;
      }
      index[d] = bounds[d].LowBound;
      if (d == 0) return;
    }
  }
}

}  // namespace

// Writes only the payload for type t: the tag is written by the caller. Tags varEmpty, varNull, 14
// and 15 carry no payload.
void TStreamHelper::WriteVariantData(const TVariant& v, uint16_t t) {
  switch (t) {
    case varEmpty:
    case varNull:
    case 14:
    case 15: break;
    case varSmallint: WriteRaw(static_cast<int16_t>(v.AsInt64())); break;
    case varInteger:
    case varError: WriteRaw(static_cast<int32_t>(v.AsInt64())); break;
    case varLongWord: WriteRaw(static_cast<uint32_t>(v.AsInt64())); break;
    case varSingle: WriteRaw(static_cast<float>(v.AsDouble())); break;
    case varDouble:
    case varDate: WriteRaw(v.AsDouble()); break;
    case varCurrency:
    case varInt64: WriteRaw(v.AsInt64()); break;
    // A boolean is a 16-bit -1 for true or 0 for false; the reader takes any nonzero value as
    // true.
    case varBoolean: WriteRaw<int16_t>(v.AsBoolean() ? -1 : 0); break;
    case varShortInt: WriteRaw(static_cast<int8_t>(v.AsInt64())); break;
    case varByte: WriteRaw(static_cast<uint8_t>(v.AsInt64())); break;
    case varWord: WriteRaw(static_cast<uint16_t>(v.AsInt64())); break;
    case varOleStr: {
      // An Int32 count of UTF-16 code units, then each unit as a little-endian word; text outside
      // the BMP counts two units per character.
      std::u16string w = Utf8ToUtf16(v.AsText());
      WriteInt32(static_cast<int32_t>(w.size()));
      for (char16_t c : w) WriteRaw(static_cast<uint16_t>(c));
      break;
    }
    // The stored form is the Int32-counted ANSI one that WriteString produces.
    case varString: WriteString(AnsiToUtf8(v.AsText())); break;
    default: Unsupported(t);
  }
}

// Mirrors WriteVariantData type by type. Each integer width is widened into the variant, and the
// type t is kept.
TVariant TStreamHelper::ReadVariantData(uint16_t t) {
  switch (t) {
    case varEmpty:
    case varNull:
    case 14:
    case 15: return TVariant::OfType(t);
    case varSmallint: return TVariant::FromInteger(t, ReadRaw<int16_t>());
    case varInteger:
    case varError: return TVariant::FromInteger(t, ReadRaw<int32_t>());
    case varLongWord: return TVariant::FromInteger(t, ReadRaw<uint32_t>());
    case varSingle: return TVariant::FromFloat(t, ReadRaw<float>());
    case varDouble:
    case varDate: return TVariant::FromFloat(t, ReadRaw<double>());
    case varCurrency:
    case varInt64: return TVariant::FromInteger(t, ReadRaw<int64_t>());
    case varBoolean: return TVariant::FromBoolean(ReadRaw<int16_t>() != 0);
    case varShortInt: return TVariant::FromInteger(t, ReadRaw<int8_t>());
    case varByte: return TVariant::FromInteger(t, ReadRaw<uint8_t>());
    case varWord: return TVariant::FromInteger(t, ReadRaw<uint16_t>());
    case varOleStr: {
      int32_t count = ReadInt32();
      // Two bytes per code unit is checked before the buffer is sized from the count.
      CheckAvailable(int64_t(count) * 2);
      std::u16string w(static_cast<std::size_t>(count), u'\0');
      for (auto& c : w) c = static_cast<char16_t>(ReadRaw<uint16_t>());
      return TVariant::FromOleStr(Utf16ToUtf8(w));
    }
    // A varString payload comes back as a UString variant, not as varString.
    case varString: return TVariant::FromUString(ReadString());
    default: Unsupported(t);
  }
}

// An array is written as its tag (varArray plus the element type) and the dimension count, then
// all low bounds followed by all high bounds. Packed element types follow with a byte size and the
// elements in storage order; others follow with one nested variant per index in ForEachIndex
// order.
void TStreamHelper::WriteVariant(const TVariant& value) {
  if (value.IsArray()) {
    TVariant array = ToOleArray(value);
    uint16_t elementType = array.ElementType();
    WriteInt32(varArray | elementType);
    const auto& bounds = array.Bounds();
    WriteInt32(static_cast<int32_t>(bounds.size()));
    for (const auto& b : bounds) WriteInt32(b.LowBound);
    for (const auto& b : bounds) WriteInt32(b.HighBound);
    if (IsRawElementType(elementType)) {
      // For example, a 3x4 array of 4-byte elements records 48.
      WriteInt32(static_cast<int32_t>(RawElementSize(elementType) * array.ElementCount()));
      for (const auto& e : array.Storage()) WriteVariantData(e, elementType);
    } else {
      ForEachIndex(bounds, [&](const std::vector<int32_t>& index) { WriteVariant(array.Get(index)); });
    }
    return;
  }
  uint16_t t = value.VarType();
  WriteInt32(t);
  // Only scalar types up to varInt64, plus varString, are written. By-reference values and the
  // dispatch, variant and unknown types raise Unsupported.
  if ((t & varByRef) || (t > varInt64 && t != varString) || t == varDispatch || t == varVariant || t == varUnknown)
    Unsupported(t);
  WriteVariantData(value, t);
}

// Arrays of variants nest; a stream is outside input, so the nesting (one level of the
// reader's stack each) is bounded far below what any stack holds.
constexpr int kMaxVariantNesting = 64;

TVariant TStreamHelper::ReadVariant() { return ReadVariantAt(0); }

// Depth counts nested array levels: the top call is 0, and each element of a non-packed array is
// read at depth + 1.
TVariant TStreamHelper::ReadVariantAt(int depth) {
  if (depth > kMaxVariantNesting) throw EReadError(SReadError);
  auto tag = static_cast<uint32_t>(ReadInt32());
  auto t = static_cast<uint16_t>(tag & 0xFFFF);
  // Any bits above the low 16 are refused, so a damaged tag is not silently cut down to a valid
  // type.
  if (tag > 0xFFFF || (t & varByRef)) Unsupported(t);
  if (!(t & varArray)) {
    if ((t > varInt64 && t != varString) || t == varDispatch || t == varVariant || t == varUnknown) Unsupported(t);
    return ReadVariantData(t);
  }
  uint16_t elementType = t & varTypeMask;
  int32_t dims = ReadInt32();
  if (dims <= 0) throw EReadError("Invalid variant array: " + std::to_string(dims) + " dimensions");
  // Eight bytes per dimension, a low and a high bound, are checked before the bounds vector is
  // allocated.
  CheckAvailable(int64_t(dims) * 8);
  std::vector<TVarArrayBound> bounds(static_cast<std::size_t>(dims));
  for (auto& b : bounds) b.LowBound = ReadInt32();
  for (auto& b : bounds) b.HighBound = ReadInt32();
  // Every element takes at least one byte (a variant its 4-byte tag): a count beyond the
  // stream is damage. Checked before the array is made, so memory follows the input's size.
  const int64_t elementBytes = IsRawElementType(elementType) ? 1 : 4;
  // The running product is checked after each dimension, so it is tested against the stream before
  // it can grow further. For bounds [0..2] and [1..4] the count is 3 and then 12; with 4-byte
  // elements the byte size read next must then be 48.
  int64_t count = 1;
  for (const auto& b : bounds) {
    if (b.ElementCount() < 0) throw EReadError("Invalid variant array bounds");
    count *= b.ElementCount();
    CheckAvailable(count * elementBytes);
  }
  if (IsRawElementType(elementType)) {
    int32_t byteSize = ReadInt32();
    // The recorded size must match the bounds exactly, so the packed data's extent follows from
    // the header alone.
    if (int64_t(byteSize) != RawElementSize(elementType) * count)
      throw EReadError(Format("Variant array data size %d does not match its bounds", {byteSize}));
    CheckAvailable(byteSize);
    TVariant array = TVariant::CreateArray(bounds, elementType);
    for (auto& e : array.Storage()) e = ReadVariantData(elementType);
    return array;
  }
  TVariant array = TVariant::CreateArray(bounds, elementType);
  // Elements are read back in the same index order the writer used, each recursing one level
  // deeper.
  ForEachIndex(bounds, [&](const std::vector<int32_t>& index) { array.Put(index, ReadVariantAt(depth + 1)); });
  return array;
}

// Streams and blocks ------------------------------------------------------------------

void TStreamHelper::WriteStream(TStream& source) {
  // The count is the source's whole size, and CopyFrom with 0 copies the source from its start,
  // whatever its position was.
  WriteInt64(source.Size());
  FStream.CopyFrom(source, 0);
}

void TStreamHelper::ReadStream(TStream& dest) {
  // A count of zero or less copies nothing. A positive count is checked against the remaining
  // stream, then copied into dest at dest's own position.
  int64_t count = ReadInt64();
  if (count > 0) {
    CheckAvailable(count);
    dest.CopyFrom(FStream, count);
  }
}

void TStreamHelper::SaveToStreamBySize(TStream& dest) {
  // A temporary helper on dest writes the size prefix. The copy then takes this whole stream from
  // its start.
  TStreamHelper(dest).WriteInt32(static_cast<int32_t>(FStream.Size()));
  dest.CopyFrom(FStream, 0);
}

void TStreamHelper::LoadFromStreamBySize(TStream& source) {
  TStreamHelper in(source);
  int32_t count = in.ReadInt32();
  // This stream is emptied first, so after the call it holds only the block's bytes, with its
  // position at their end.
  FStream.SetSize(0);
  FStream.SetPosition(0);
  if (count > 0) {
    in.CheckAvailable(count);
    FStream.CopyFrom(source, count);
  }
}

void TStreamHelper::WriteSignature(std::string_view signature) {
  std::string bytes = Utf8ToAnsi(signature);
  if (!bytes.empty()) FStream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// The byte count read is Utf16Length of the expected text; for an ASCII signature this equals its
// byte count. An empty expected signature reads nothing.
void TStreamHelper::CheckSignature(std::string_view expected) {
  if (expected.empty()) return;
  std::string found = AnsiToUtf8(ReadBytes(static_cast<int64_t>(Utf16Length(expected))));
  if (found != expected) throw EStreamError(Format("Expected signature \"%s\", but found \"%s\"", {expected, found}));
}

// Returns where the Int32 placeholder was written; FixupHeader must later receive this same
// position.
int64_t TStreamHelper::WriteHeader() {
  int64_t position = FStream.Position();
  WriteInt32(0);
  return position;
}

void TStreamHelper::FixupHeader(int64_t headerPosition) {
  int64_t end = FStream.Position();
  FStream.SetPosition(headerPosition);
  // The size covers only the bytes after the size field: a header at 10 with 20 bytes of content
  // leaves the position at 34, and 34 - 10 - 4 = 20 is written.
  WriteInt32(static_cast<int32_t>(end - headerPosition - 4));
  FStream.SetPosition(end);
}

int64_t TStreamHelper::ReadHeader() {
  int32_t size = ReadInt32();
  // Returns the position just past the block, so a reader can seek there even when it does not
  // read all of the content.
  return FStream.Position() + size;
}

void TStreamHelper::SaveVersionedObject(IVersionedStreamPersist& object) {
  WriteInt32(object.GetVersion());
  int64_t sizePosition = FStream.Position();
  WriteInt32(0);
  object.WriteToStream(FStream);
  int64_t end = FStream.Position();
  FStream.SetPosition(sizePosition);
  // Unlike FixupHeader, the size counts its own 4 bytes.
  WriteInt32(static_cast<int32_t>(end - sizePosition));
  FStream.SetPosition(end);
}

void TStreamHelper::LoadVersionedObject(IVersionedStreamPersist& object) {
  int32_t version = ReadInt32();
  int64_t sizePosition = FStream.Position();
  int32_t size = ReadInt32();
  object.ReadFromStream(FStream, version);
  // The block's end comes from the stored size, so content the object's reader leaves unread is
  // skipped. A reader that goes past the end raises an exception.
  int64_t end = sizePosition + size;
  if (FStream.Position() > end) throw Exception("");
  FStream.SetPosition(end);
}

void TStreamHelper::WriteEmptyBuffer(int64_t count) {
  if (count <= 0) return;
  // Zeros are written from one buffer of at most 64 KiB, reused in chunks, so a large count does
  // not allocate its full size.
  std::vector<uint8_t> zeros(static_cast<std::size_t>(std::min<int64_t>(count, 65536)));
  while (count > 0) {
    int64_t n = std::min<int64_t>(count, static_cast<int64_t>(zeros.size()));
    FStream.WriteBuffer(zeros.data(), n);
    count -= n;
  }
}

void TStreamHelper::SkipBuffer(int64_t count) { FStream.Seek(count, soCurrent); }
// Skips an Int32-counted string, the form WriteStringA writes, without checking the count.
void TStreamHelper::SkipString() { SkipBuffer(ReadInt32()); }
bool TStreamHelper::EOS() { return FStream.Position() == FStream.Size(); }

void TStreamHelper::LoadFromFile(const std::string& fileName) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyNone);
  FStream.SetPosition(0);
  // Copies the whole file from its start over this stream's content, then cuts the stream to the
  // copied size so no older, longer content remains.
  int64_t copied = FStream.CopyFrom(file, 0);
  FStream.SetSize(copied);
}

void TStreamHelper::LoadFromStream(TStream& source) {
  // A memory stream is filled by reading the source directly into its buffer. Either way the
  // result is the source's whole content, with this stream's position at its end.
  if (auto* memory = dynamic_cast<TMemoryStream*>(&FStream)) {
    int64_t size = source.Size();
    memory->SetSize(size);
    source.SetPosition(0);
    if (size > 0) source.ReadBuffer(memory->Memory(), size);
    memory->SetPosition(size);
    return;
  }
  FStream.SetSize(0);
  FStream.SetPosition(0);
  FStream.CopyFrom(source, 0);
}

TBytes TStreamHelper::GetAsBytes() {
  // The whole content is returned, and the position is restored afterwards so a caller in mid-read
  // can continue.
  int64_t position = FStream.Position();
  TBytes bytes(static_cast<std::size_t>(FStream.Size()));
  FStream.SetPosition(0);
  if (!bytes.empty()) FStream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  FStream.SetPosition(position);
  return bytes;
}

void TStreamHelper::SetAsBytes(const TBytes& bytes) {
  // Replaces the content entirely; the position ends after the written bytes.
  FStream.SetSize(0);
  FStream.SetPosition(0);
  if (!bytes.empty()) FStream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// List and byte helpers ---------------------------------------------------------------

int AddFormat(TStringList& list, std::string_view format, std::initializer_list<TVarRec> args, TObject* object) {
  return list.AddObject(Format(format, args), object);
}

int AddPair(TStringList& list, std::string_view name, std::string_view value) {
  // Joins name and value with the list's own separator, for example "key=value" when the separator
  // is '='.
  return list.Add(Format("%s%s%s", {name, std::string(1, list.NameValueSeparator), value}));
}

TBytes TakeBytes(std::unique_ptr<TBytesStream> stream) {
  // The buffer can be larger than the data written into it, so it is cut to the stream's Size
  // after the move.
  TBytes bytes = std::move(stream->Bytes());
  bytes.resize(static_cast<std::size_t>(stream->Size()));
  return bytes;
}

}  // namespace Common::Helpers::Classes
