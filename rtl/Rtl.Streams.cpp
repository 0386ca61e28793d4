/*
 * Implements the stream classes. TStream supplies size queries, exact-count buffer reads and
 * writes, and chunked copying on top of the virtual Read, Write and Seek that each subclass
 * provides. TFileStream forwards to a platform file handle and raises if the open fails.
 * TMemoryStream keeps bytes in a vector that may be longer than its logical size FSize, with a
 * position that Seek can move anywhere. TBytesStream and TStringStream start a memory stream from
 * existing bytes.
 */
#include "Rtl.Streams.h"

#include <algorithm>
#include <cstring>

#include "Rtl.Exceptions.h"
#include "Rtl.Format.h"
#include "../platform/Platform.Errors.h"

namespace Rtl {

// Finds the size by seeking to the end and back, so it needs a seekable stream and moves the
// position for a moment.
int64_t TStream::Size() {
  int64_t position = Seek(0, soCurrent);
  int64_t size = Seek(0, soEnd);
  Seek(position, soBeginning);
  return size;
}

// Does nothing here; TFileStream and TMemoryStream provide their own versions.
void TStream::SetSize(int64_t) {}

void TStream::ReadBuffer(void* buffer, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    int64_t n = Read(static_cast<char*>(buffer) + done, count - done);
    // A zero or negative Read before count bytes arrive raises EReadError instead of returning a
    // short count.
    if (n <= 0) throw EReadError(SReadError);
    done += n;
  }
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    int64_t n = Write(static_cast<const char*>(buffer) + done, count - done);
    if (n <= 0) throw EWriteError(SWriteError);
    done += n;
  }
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  // A count of 0 means the whole source: it rewinds and copies Size() bytes, so a 10-byte source
  // left at position 4 still copies all 10.
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  // Copies in chunks of at most 1 MiB with a buffer of min(count, 1 MiB), so a 3 MiB copy takes
  // three passes.
  constexpr int64_t kChunk = 1 << 20;
  std::vector<uint8_t> buffer(static_cast<std::size_t>(std::min(count, kChunk)));
  int64_t left = count;
  while (left > 0) {
    int64_t n = std::min(left, kChunk);
    source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    left -= n;
  }
  return count;
}

TFileStream::TFileStream(const std::string& fileName, uint16_t mode)
    : FFileName(fileName), FFile(Platform::Files::TFile::Open(fileName, mode)) {
  // The message is taken right after the failed open, before later calls can change the last error
  // code.
  if (!FFile.IsOpen()) {
    std::string reason = Platform::Errors::SystemErrorMessage(Platform::Errors::LastErrorCode());
    // fmCreate is tested as a whole mask: create requests raise EFCreateError and every other mode
    // raises EFOpenError.
    if ((mode & fmCreate) == fmCreate) throw EFCreateError(Format("Cannot create file \"%s\". %s", {fileName, reason}));
    throw EFOpenError(Format("Cannot open file \"%s\". %s", {fileName, reason}));
  }
}

int64_t TFileStream::Size() {
  int64_t size = FFile.Size();
  // A negative size from the platform falls back to the seek-based base version.
  return size >= 0 ? size : TStream::Size();
}

void TFileStream::ReadBufferAt(void* buffer, int64_t count, int64_t offset) {
  // A positioned read that must return all count bytes. It raises on a negative offset or a short
  // read, and does nothing for a count of 0 or less.
  if (count > 0 && (offset < 0 || FFile.ReadAt(buffer, count, offset) != count)) throw EReadError(SReadError);
}

// Negative platform results are reported as 0, which ReadBuffer and WriteBuffer turn into
// EReadError or EWriteError.
int64_t TFileStream::Read(void* buffer, int64_t count) { return count <= 0 ? 0 : std::max<int64_t>(FFile.Read(buffer, count), 0); }
int64_t TFileStream::Write(const void* buffer, int64_t count) { return count <= 0 ? 0 : std::max<int64_t>(FFile.Write(buffer, count), 0); }

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  using Platform::Files::TSeekOrigin;
  auto o = origin == soBeginning ? TSeekOrigin::Begin : origin == soCurrent ? TSeekOrigin::Current : TSeekOrigin::End;
  return FFile.Seek(offset, o);
}

void TFileStream::SetSize(int64_t size) {
  if (!FFile.SetSize(size)) RaiseLastOSError();
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  // Reads at most FSize - FPosition bytes and nothing at or beyond FSize.
  if (count <= 0 || FPosition >= FSize) return 0;
  int64_t n = std::min(count, FSize - FPosition);
  std::memcpy(buffer, FData.data() + FPosition, static_cast<std::size_t>(n));
  FPosition += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0 || FPosition < 0) return 0;
  int64_t end = FPosition + count;
  // Growing past FSize enlarges the vector to the larger of the new end and 1.5 times its length.
  // A 100-byte vector written up to 120 grows to 150.
  if (end > FSize) {
    if (end > static_cast<int64_t>(FData.size()))
      FData.resize(static_cast<std::size_t>(std::max<int64_t>(end, static_cast<int64_t>(FData.size()) * 3 / 2)));
    FSize = end;
  }
  std::memcpy(FData.data() + FPosition, buffer, static_cast<std::size_t>(count));
  FPosition = end;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  switch (origin) {
    // No bounds check: the position may go negative or past FSize. Write then refuses a negative
    // position and Read returns 0 past the end.
    case soBeginning: FPosition = offset; break;
    case soCurrent: FPosition += offset; break;
    case soEnd: FPosition = FSize + offset; break;
  }
  return FPosition;
}

void TMemoryStream::SetSize(int64_t size) {
  if (size < 0) size = 0;
  // The vector only grows; shrinking lowers FSize and clamps the position but keeps the bytes
  // allocated.
  if (size > static_cast<int64_t>(FData.size())) FData.resize(static_cast<std::size_t>(size));
  FSize = size;
  if (FPosition > size) FPosition = size;
}

void TMemoryStream::Clear() {
  FData.clear();
  FSize = 0;
  FPosition = 0;
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
  // Opens the file for reading while denying writers, sizes the stream to the file, reads it
  // whole, then rewinds.
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  int64_t size = file.Size();
  SetSize(size);
  if (size > 0) file.ReadBuffer(FData.data(), size);
  FPosition = 0;
}

void TMemoryStream::SaveToFile(const std::string& fileName) {
  // Writes all FSize bytes from the start, whatever the current position is.
  TFileStream file(fileName, fmCreate);
  SaveToStream(file);
}

void TMemoryStream::SaveToStream(TStream& dest) {
  if (FSize > 0) dest.WriteBuffer(FData.data(), FSize);
}

TBytesStream::TBytesStream(TBytes bytes) {
  FData = std::move(bytes);
  // The logical size is the whole byte vector given.
  FSize = static_cast<int64_t>(FData.size());
}

// The text's bytes are copied as they are, with no terminator added.
TStringStream::TStringStream(std::string_view bytes) : TBytesStream(TBytes(bytes.begin(), bytes.end())) {}

}  // namespace Rtl
