#pragma once
// Read-only access to the client's item containers ("*.tkd5"): a header, a table of item
// names with work data, a table of offsets and sizes, and the items' bytes.
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Common.Classes.h"
#include "rtl/Rtl.Exceptions.h"
#include "rtl/Rtl.Streams.h"

namespace Common::TKSimpleDBase64 {

class ETKSimpleDBase64 : public Rtl::Exception {
  using Rtl::Exception::Exception;
};

class ESimpleDBaseItemStream64 : public Rtl::Exception {
  using Rtl::Exception::Exception;
};

struct TOffsetAndSizeRec {
  int64_t Offset = 0;
  uint32_t Size = 0;
};

struct THeader {
  char Signature[3] = {};
  uint8_t Version = 0;
  int32_t AdvancesHeaderSize = 0;
  uint32_t DataCount = 0;
  int32_t InfoBlockOffset = 0;
  bool Sorted = false;
};

class TSimpleDBaseItemStream64;

// Texts stored back to back, with the end of each: a table costs little more than its bytes
// in the file, not a string object per text.
class TPackedTexts {
public:
  void Add(std::string_view text) {
    FBytes.append(text);
    FEnds.push_back(FBytes.size());
  }
  std::string_view operator[](std::size_t index) const {
    std::size_t begin = index ? FEnds[index - 1] : 0;
    return {FBytes.data() + begin, FEnds[index] - begin};
  }
  std::size_t Size() const { return FEnds.size(); }
  void ShrinkToFit() {
    FBytes.shrink_to_fit();
    FEnds.shrink_to_fit();
  }

private:
  std::string FBytes;
  std::vector<std::size_t> FEnds;
};

class TTKSimpleDBaseReader64 : public Rtl::TObject {
public:
  explicit TTKSimpleDBaseReader64(const std::string& path);
  ~TTKSimpleDBaseReader64() override;
  TTKSimpleDBaseReader64(const TTKSimpleDBaseReader64&) = delete;
  TTKSimpleDBaseReader64& operator=(const TTKSimpleDBaseReader64&) = delete;

  const THeader& Header() const { return FHeader; }
  int DataCount() const { return static_cast<int>(FDataNames.Size()); }
  int GetIndexFromName(const std::string& name, bool raiseIfMissing) const;
  std::string GetItemName(int index) const;
  int64_t GetItemDataOffset(int index) const;
  uint32_t GetItemDataSize(int index) const;
  int GetItemWorkDataSize(int index) const;
  // Appends the item's bytes to the destination, then sets its position to 0.
  void GetItemData(int index, Rtl::TStream& dest);
  void GetItemData(const std::string& name, Rtl::TStream& dest);
  // Writes the item's work data as its stored ANSI bytes.
  void GetItemWorkData(int index, Rtl::TStream& dest) const;
  void GetItemWorkData(const std::string& name, Rtl::TStream& dest) const;
  std::unique_ptr<TSimpleDBaseItemStream64> CreateItemStream(int index);
  std::unique_ptr<TSimpleDBaseItemStream64> CreateItemStream(const std::string& name);

  // Reads one item without loading the tables; false when the name is absent.
  static bool FastGetItemData(const std::string& path, const std::string& name, Rtl::TStream& dest);

private:
  friend class TSimpleDBaseItemStream64;
  void CheckIndex(int index) const;
  int64_t ReadAt(int64_t offset, void* buffer, int64_t count);

  std::string FFilePath;
  TPackedTexts FDataNames;  // as stored (ANSI bytes)
  TPackedTexts FWorkData;   // as stored (ANSI bytes)
  std::unique_ptr<Common::Classes::TBufferedStream> FDBase;
  std::vector<TOffsetAndSizeRec> FInfoBlockOffsets;
  std::set<TSimpleDBaseItemStream64*> FItemsStreamList;
  std::mutex FLock;
  THeader FHeader;
};

// A read-only stream over one item of an open container.
class TSimpleDBaseItemStream64 : public Rtl::TStream {
public:
  // Only the reader makes item streams.
  TSimpleDBaseItemStream64();
  ~TSimpleDBaseItemStream64() override;
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, Rtl::TSeekOrigin origin) override;
  int64_t Size() override { return FSize; }
  void SetSize(int64_t size) override;

private:
  friend class TTKSimpleDBaseReader64;
  struct TKey {};
  TSimpleDBaseItemStream64(TKey, TTKSimpleDBaseReader64* owner, int64_t offset, int32_t size);

  TTKSimpleDBaseReader64* FOwner = nullptr;
  int64_t FOffset = 0;
  int32_t FSize = 0;
  int32_t FPosition = 0;
  bool FDBClosed = false;
  std::string FPath;
};

}  // namespace Common::TKSimpleDBase64
