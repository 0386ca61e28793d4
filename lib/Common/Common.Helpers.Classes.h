#pragma once
// Typed reads and writes on any stream: the format vocabulary of the client's data files.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Common.Classes.h"
#include "rtl/Rtl.DateTime.h"
#include "rtl/Rtl.Format.h"
#include "rtl/Rtl.StringList.h"
#include "rtl/Rtl.Streams.h"
#include "rtl/Rtl.Variant.h"

namespace Common::Helpers::Classes {

// File time: 100 ns ticks since 1601, low 32 bits first on the stream.
struct TFileTime {
  uint32_t dwLowDateTime = 0;
  uint32_t dwHighDateTime = 0;
  friend bool operator==(const TFileTime&, const TFileTime&) = default;
};

// The operations act at the stream's position and advance it. Reads that get fewer bytes
// than asked raise "Stream read error"; writes that place fewer raise "Stream write error".
class TStreamHelper {
public:
  explicit TStreamHelper(Rtl::TStream& stream) : FStream(stream) {}
  Rtl::TStream& Stream() const { return FStream; }

  void WriteByte(uint8_t v);
  uint8_t ReadByte();
  void WriteCharA(char v);
  char ReadCharA();
  void WriteBoolean(bool v);
  bool ReadBoolean();
  void WriteWord(uint16_t v);
  uint16_t ReadWord();
  void WriteInt32(int32_t v);
  int32_t ReadInt32();
  void WriteInt64(int64_t v);
  int64_t ReadInt64();
  void WriteDbl(double v);
  double ReadDbl();
  void WriteDateTime(Rtl::TDateTime v) { WriteDbl(v); }
  Rtl::TDateTime ReadDateTime() { return ReadDbl(); }
  // x87 80-bit extended precision.
  void WriteExtended(double v);
  double ReadExtended();
  void WriteFileTime(const TFileTime& v);
  TFileTime ReadFileTime();
  void WriteGUID(const Platform::Guid::TGUID& v);
  Platform::Guid::TGUID ReadGUID();

  // Int32 byte count and the text's ANSI bytes.
  void WriteString(std::string_view text);
  std::string ReadString();
  // Int32 byte count and raw 8-bit bytes.
  void WriteStringA(std::string_view bytes);
  std::string ReadStringA();
  // Int16 byte count and the ANSI bytes; texts of 32768 bytes and more are refused.
  void WriteString16(std::string_view text);
  std::string ReadString16();
  // Length kind 6, 7 or 8 with a 1-, 2- or 4-byte length, then the ANSI bytes.
  void WriteFilerString(std::string_view text);
  std::string ReadFilerString();

  void WriteTStrings(const Rtl::TStringList& list);
  void ReadTStrings(Rtl::TStringList& list, bool clear);
  void WriteListInteger(const std::vector<int32_t>& list);
  void ReadListInteger(std::vector<int32_t>& list);

  void WriteVariant(const Rtl::TVariant& value);
  Rtl::TVariant ReadVariant();

  // Int64 count and the whole source (from its start).
  void WriteStream(Rtl::TStream& source);
  void ReadStream(Rtl::TStream& dest);
  // Int32 size of this stream and its content, written to `dest`; loading reads them back.
  void SaveToStreamBySize(Rtl::TStream& dest);
  void LoadFromStreamBySize(Rtl::TStream& source);

  void WriteSignature(std::string_view signature);
  void CheckSignature(std::string_view expected);

  // Size-prefixed blocks.
  int64_t WriteHeader();
  void FixupHeader(int64_t headerPosition);
  int64_t ReadHeader();
  // Versioned blocks: version, size (counting itself) and the object's own data.
  void SaveVersionedObject(Common::Classes::IVersionedStreamPersist& object);
  void LoadVersionedObject(Common::Classes::IVersionedStreamPersist& object);

  void WriteEmptyBuffer(int64_t count);
  void SkipBuffer(int64_t count);
  void SkipString();
  bool EOS();

  void LoadFromFile(const std::string& fileName);
  void LoadFromStream(Rtl::TStream& source);
  Rtl::TBytes GetAsBytes();
  void SetAsBytes(const Rtl::TBytes& bytes);

private:
  template <class T>
  void WriteRaw(T v);
  template <class T>
  T ReadRaw();
  // A count read from the stream that must fit in what is left of it.
  void CheckAvailable(int64_t bytes);
  std::string ReadBytes(int64_t count);
  void WriteVariantData(const Rtl::TVariant& value, uint16_t varType);
  Rtl::TVariant ReadVariantData(uint16_t varType);
  Rtl::TVariant ReadVariantAt(int depth);

  Rtl::TStream& FStream;
};

// String-list and byte helpers.
int AddFormat(Rtl::TStringList& list, std::string_view format, std::initializer_list<Rtl::TVarRec> args,
              Rtl::TObject* object = nullptr);
int AddPair(Rtl::TStringList& list, std::string_view name, std::string_view value);
// The stream's bytes cut to its size; the stream is freed.
Rtl::TBytes TakeBytes(std::unique_ptr<Rtl::TBytesStream> stream);

}  // namespace Common::Helpers::Classes
