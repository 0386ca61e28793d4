/*
 * Places a header in front of every flexible object, holding its reference count, lifetime state
 * and lifetime switch. Counting, destruction and freeing all run through that header, so a release
 * can still act after the object is gone. The buffered stream reads through one reusable buffer
 * and refills it from the wrapped stream whenever the position leaves the buffered range.
 */
#include "Common.Classes.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

namespace Common::Classes {

using namespace Rtl;

namespace {
// The header is padded so that the object keeps the strictest alignment.
constexpr std::size_t kHeaderSize =
    (sizeof(TFlexibleInterfacedObject::THeader) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
std::atomic<int64_t> gLiveBlocks{0};

void FreeBlock(TFlexibleInterfacedObject::THeader* header) {
  header->~THeader();
  ::operator delete(static_cast<void*>(header));
  --gLiveBlocks;
}
}  // namespace

TFlexibleInterfacedObject::THeader* TFlexibleInterfacedObject::HeaderOf(const void* object) {
  return reinterpret_cast<THeader*>(static_cast<char*>(const_cast<void*>(object)) - kHeaderSize);
}

void* TFlexibleInterfacedObject::operator new(std::size_t size) {
  void* block = ::operator new(kHeaderSize + size);
  new (block) THeader();
  ++gLiveBlocks;
  // The caller gets the address just past the header, so HeaderOf steps back by kHeaderSize from
  // any object pointer.
  return static_cast<char*>(block) + kHeaderSize;
}

void TFlexibleInterfacedObject::operator delete(void* memory) {
  if (!memory) return;
  // A reference-following object gets here only after BeforeDestruction found no references, or
  // from a constructor that threw, so its block goes at once.
  THeader* header = HeaderOf(memory);
  // FreeInstance: an owner-managed object that is still referenced keeps its memory.
  if (header->FFollowsReferences || header->FRefCount.load() == 0) FreeBlock(header);
  else header->FState.store(TState::DestroyedMemoryKept);
}

int64_t TFlexibleInterfacedObject::LiveBlocks() { return gLiveBlocks.load(); }

void TFlexibleInterfacedObject::AfterConstruction() {
  // The switch is virtual, so it is copied here, after construction, where the final override
  // answers; once the object is gone, only the header's copy is read.
  Header().FFollowsReferences = FollowsReferences();
  --Header().FRefCount;
}

void TFlexibleInterfacedObject::BeforeDestruction() {
  // Refuse before marking the state, so that the object stays alive for its references
  // and the last of them still frees it.
  if (Header().FFollowsReferences && Header().FRefCount.load() > 0)
    throw EManualDestroyError(
        "Вызван в ручную деструктор для объекта, который должен уничтожаться только при обниливании всех ссылок на "
        "него");
  // BeingDestroyed stops ReleaseHeader from calling Destroy again when a reference is dropped
  // during the destructor.
  Header().FState.store(TState::BeingDestroyed);
}

void TFlexibleInterfacedObject::Destroy() {
  BeforeDestruction();
  delete this;
}

void* TFlexibleInterfacedObject::GetInterface(const TGUID& iid) {
  return iid == IInterface::IID ? static_cast<IInterface*>(this) : nullptr;
}

int32_t TFlexibleInterfacedObject::QueryInterface(const TGUID& iid, void** object) {
  *object = GetInterface(iid);
  if (!*object) return E_NOINTERFACE_;
  _AddRef();
  return S_OK_;
}

int32_t TFlexibleInterfacedObject::_AddRef() { return ++Header().FRefCount; }

int32_t TFlexibleInterfacedObject::_Release() { return ReleaseHeader(&Header(), this); }

int32_t TFlexibleInterfacedObject::ReleaseHeader(THeader* header, TFlexibleInterfacedObject* object) {
  int32_t count = --header->FRefCount;
  if (count == 0) {
    // Example: an owner-managed object destroyed with two references left is DestroyedMemoryKept.
    // The first release leaves 1; the second reaches 0 and frees the block without touching the
    // destroyed object.
    if (header->FFollowsReferences && header->FState.load() == TState::Alive) object->Destroy();
    else if (header->FState.load() == TState::DestroyedMemoryKept) FreeBlock(header);
  }
  return count;
}

// TBufferedStream ---------------------------------------------------------------------

TBufferedStream::TBufferedStream(TStream* stream, TStreamOwnership ownership)
    : FStream(stream), FOwnership(ownership) {}

TBufferedStream::TBufferedStream(const std::string& fileName, int32_t bufferSize, uint16_t mode)
    : FStream(new TFileStream(fileName, mode)), FOwnership(soOwned) {
  SetBuffSize(bufferSize);
}

TBufferedStream::~TBufferedStream() {
  if (FOwnership == soOwned) delete FStream;
}

void TBufferedStream::SetBuffSize(int32_t value) {
  // A negative size selects 16384. A size of 0 empties the buffer for good, and Read then delivers
  // nothing.
  if (value < 0) value = 16384;
  if (value != FBuffSize) {
    FBuffSize = value;
    InvalidateBuffer();
  }
}

int64_t TBufferedStream::Read(void* buffer, int64_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t delivered = 0;
  // Example: buffer size 4, position 2, reading 5 bytes of a 10-byte stream. A fill at 2 holds
  // bytes 2 to 5 and 4 are copied; a fill at 6 holds bytes 6 to 9 and 1 more is copied; 5 is
  // returned.
  while (delivered < count) {
    if (InBuffer(FPosition)) {
      int64_t offset = FPosition - FBuffStartPosition;
      int64_t n = std::min(count - delivered, FBuffLength - offset);
      std::memcpy(out + delivered, FBuff.get() + offset, static_cast<std::size_t>(n));
      FPosition += n;
      delivered += n;
      continue;
    }
    if (FPosition < 0 || FBuffSize <= 0) break;
    if (FBuffCapacity != FBuffSize) {
      FBuff = std::make_unique_for_overwrite<uint8_t[]>(static_cast<std::size_t>(FBuffSize));
      FBuffCapacity = FBuffSize;
    }
    // The wrapped stream is sought before every fill, since Seek never moves it and its position
    // is not kept in step with FPosition.
    FStream->Seek(FPosition, soBeginning);
    FBuffStartPosition = FPosition;
    FBuffLength = std::max<int64_t>(FStream->Read(FBuff.get(), FBuffSize), 0);
    if (FBuffLength == 0) break;
  }
  return delivered;
}

int64_t TBufferedStream::Write(const void*, int64_t) { throw EStreamError("Stream is read-only"); }

int64_t TBufferedStream::Seek(int64_t offset, TSeekOrigin origin) {
  switch (origin) {
    case soBeginning: FPosition = offset; break;
    case soCurrent: FPosition += offset; break;
    case soEnd: FPosition = FStream->Size() + offset; break;
    default: Assert(false, "Unknown seek origin");
  }
  // A seek inside the buffered range keeps the buffer, so going back a few bytes costs no new
  // read.
  if (!InBuffer(FPosition)) InvalidateBuffer();
  return FPosition;
}

}  // namespace Common::Classes
