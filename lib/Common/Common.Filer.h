/*
 * Declares the filer that wraps a stream with this encoding, together with its errors. Writing and
 * reading keep separate list stacks, so lists written and lists read are counted apart, and each
 * needs its own paired begin and end calls.
 */
#pragma once
// The client's tagged binary encoding: fixed-width numbers, two Boolean encodings,
// strings with a type-and-length header (8-bit or UTF-16), signature bytes and counted
// lists whose count is patched in when the list is closed.
#include <cstdint>
#include <string>
#include <vector>

#include "rtl/Rtl.Exceptions.h"
#include "rtl/Rtl.Streams.h"

namespace Common::Filer {

// Raised for a string tag the reader does not accept, or one of the wrong kind; its message is
// fixed.
class ETarvelFilerError : public Rtl::Exception {
public:
  ETarvelFilerError() : Rtl::Exception("Неверный формат данных в потоке") {}
};

// Raised by CheckSignature on a mismatching byte; a handler for the base class catches it too.
class ETarvelFilerInvalidSignature : public ETarvelFilerError {};

// A written list: where its count placeholder sits in the stream, and the items counted so far.
struct TGfLstRecord {
  int32_t Position = 0;
  int32_t Count = 0;
};

class TTarvelFiler : public Rtl::TObject {
public:
  TTarvelFiler(Rtl::TStream* stream, bool ownStream);
  // The filer owns the new memory stream and deletes it with itself.
  static TTarvelFiler* CreateWithMemoryStream();
  ~TTarvelFiler() override;
  TTarvelFiler(const TTarvelFiler&) = delete;
  TTarvelFiler& operator=(const TTarvelFiler&) = delete;

  Rtl::TStream& Stream() const { return *FStream; }
  int64_t Position() const { return FStream->Position(); }
  void SetPosition(int64_t position) { FStream->SetPosition(position); }
  bool UseUnicodeStrings() const { return FUseUnicodeStrings; }
  void SetUseUnicodeStrings(bool value) { FUseUnicodeStrings = value; }
  bool IsEndOfStream() const { return FStream->Position() == FStream->Size(); }

  void Read(void* buffer, int64_t count) { FStream->ReadBuffer(buffer, count); }
  void Write(const void* buffer, int64_t count) { FStream->WriteBuffer(buffer, count); }

  void WriteInt08(int8_t v) { Write(&v, 1); }
  int8_t ReadInt08();
  void Write_Byte(uint8_t v) { Write(&v, 1); }
  uint8_t Read_Byte();
  void WriteInt16(int16_t v) { Write(&v, 2); }
  int16_t ReadInt16();
  void WriteInt32(int32_t v) { Write(&v, 4); }
  int32_t ReadInt32();
  void WriteInt64(int64_t v) { Write(&v, 8); }
  int64_t ReadInt64();
  void WriteDbl64(double v) { Write(&v, 8); }
  double ReadDbl64();
  // Currency: the amount times 10000 as a 64-bit integer.
  void WriteCur64(double v);
  double ReadCurr64();
  void WriteExtended(double v);
  double ReadExtended();
  // The two Boolean encodings do not mix. The byte form writes 0 or 1 and reads any nonzero byte
  // as true; the other writes 9 or 10 and reads only 10 as true.
  void WriteByteBoolean(bool v) { Write_Byte(v ? 1 : 0); }
  bool ReadByteBoolean() { return Read_Byte() != 0; }
  void WriteBoolean(bool v) { Write_Byte(v ? 10 : 9); }
  bool ReadBoolean() { return Read_Byte() == 10; }

  void WriteString(const std::string& text);
  std::string ReadString();
  void WriteStringA(const std::string& bytes);
  std::string ReadStringA();
  void WriteStringW(const std::string& text);
  std::string ReadStringW();
  void CheckSignature(uint8_t value);

  void WriteListBegin();
  void NextListItem();
  void WriteListEnd();
  void ReadListBegin();
  void ReadNextItem();
  // True when the innermost read list has no items left, and also when no list is open.
  bool EOL() const { return ListCount() < 1; }
  int32_t ListCount() const { return FListMarksR.empty() ? 0 : FListMarksR.back(); }
  void ReadListEnd();

  [[noreturn]] void ReadError() const { throw ETarvelFilerError(); }

private:
  // Copies sizeof(T) raw bytes in the machine's byte order, just as the Write functions store
  // them.
  template <class T>
  T ReadValue() {
    T v;
    Read(&v, sizeof v);
    return v;
  }
  void WriteHeader(uint32_t length, uint8_t base);
  // Reads a string header: false for the 8-bit form, true for UTF-16.
  bool ReadHeader(uint32_t& length);
  void CheckAvailable(int64_t bytes) const;

  Rtl::TStream* FStream;
  std::vector<TGfLstRecord> FListMarks;
  // The remaining item counts of the open read lists, innermost last.
  std::vector<int32_t> FListMarksR;
  bool FOwnStream;
  bool FUseUnicodeStrings = false;
};

// The class the database description code instantiates.
class TTkFiler : public TTarvelFiler {
public:
  using TTarvelFiler::TTarvelFiler;
};

}  // namespace Common::Filer
