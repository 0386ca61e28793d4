#pragma once
// Streams: the abstract stream, files, memory and byte buffers.
#include <cstdint>
#include <string>
#include <vector>

#include "Rtl.Object.h"
#include "Rtl.Text.h"
#include "../platform/Platform.Files.h"

namespace Rtl {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };
using enum TSeekOrigin;

using Platform::Files::fmCreate;
using Platform::Files::fmOpenRead;
using Platform::Files::fmOpenReadWrite;
using Platform::Files::fmOpenWrite;
using Platform::Files::fmShareCompat;
using Platform::Files::fmShareDenyNone;
using Platform::Files::fmShareDenyRead;
using Platform::Files::fmShareDenyWrite;
using Platform::Files::fmShareExclusive;

class TStream : public TObject {
public:
  // Transfer up to `count` bytes; the result is the number moved (0 at the end).
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t Size();
  virtual void SetSize(int64_t size);

  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t position) { Seek(position, soBeginning); }
  // Exactly `count` bytes, else EReadError "Stream read error" / EWriteError "Stream write error".
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  // Copies `count` bytes from the source's position; 0 copies the whole source from its start.
  int64_t CopyFrom(TStream& source, int64_t count);
};

// A stream over an open file; fails with EFOpenError or EFCreateError.
class TFileStream : public TStream {
public:
  TFileStream(const std::string& fileName, uint16_t mode);
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Size() override;
  // Reads `count` bytes at `offset` in one call (a stream read error when fewer are there).
  void ReadBufferAt(void* buffer, int64_t count, int64_t offset);
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t size) override;
  const std::string& FileName() const { return FFileName; }

private:
  std::string FFileName;
  Platform::Files::TFile FFile;
};

// A stream in memory; the buffer grows as it is written.
class TMemoryStream : public TStream {
public:
  TMemoryStream() = default;
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return FSize; }
  void SetSize(int64_t size) override;
  void Clear();
  const uint8_t* Memory() const { return FData.data(); }
  uint8_t* Memory() { return FData.data(); }
  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName);
  void SaveToStream(TStream& dest);

protected:
  std::vector<uint8_t> FData;  // capacity may exceed FSize
  int64_t FSize = 0;
  int64_t FPosition = 0;
};

// A memory stream over a byte array that can be handed out.
class TBytesStream : public TMemoryStream {
public:
  TBytesStream() = default;
  explicit TBytesStream(TBytes bytes);
  // The internal array; it may be longer than Size().
  TBytes& Bytes() { return FData; }
};

// A stream over a text held in memory.
class TStringStream : public TBytesStream {
public:
  explicit TStringStream(std::string_view bytes = {});
  std::string DataString() const { return std::string(FData.begin(), FData.begin() + FSize); }
};

}  // namespace Rtl
