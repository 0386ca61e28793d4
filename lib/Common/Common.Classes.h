#pragma once
// Reference-counted objects whose lifetime follows either their references or their
// owner; versioned stream persistence; the buffered read-only stream.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Platform.Guid.h"
#include "rtl/Rtl.Exceptions.h"
#include "rtl/Rtl.Streams.h"

namespace Common::Classes {

using TGUID = Platform::Guid::TGUID;

constexpr int32_t S_OK_ = 0;
constexpr int32_t E_NOINTERFACE_ = static_cast<int32_t>(0x80004002);

// The platform's reference-counting interface.
class IInterface {
public:
  static constexpr TGUID IID{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
  virtual int32_t QueryInterface(const TGUID& iid, void** object) = 0;
  virtual int32_t _AddRef() = 0;
  virtual int32_t _Release() = 0;

protected:
  ~IInterface() = default;
};

class TFlexibleInterfacedObject : public Rtl::TObject, public virtual IInterface {
public:
  class EManualDestroyError : public Rtl::Exception {
    using Rtl::Exception::Exception;
  };

  enum class TState : uint8_t { Alive, BeingDestroyed, DestroyedMemoryKept };

  // Counts and state live in front of the object so that they outlive its destruction.
  struct THeader {
    std::atomic<int32_t> FRefCount{1};  // NewInstance
    std::atomic<TState> FState{TState::Alive};
    bool FFollowsReferences = true;
  };

  // Construction: `new` then AfterConstruction, so references taken and dropped inside
  // a constructor do not free the object.
  template <class T, class... Args>
  static T* Create(Args&&... args) {
    T* object = new T(std::forward<Args>(args)...);
    object->AfterConstruction();
    return object;
  }

  // The class-level switch: True when the lifetime follows the references.
  virtual bool FollowsReferences() const { return true; }

  int32_t QueryInterface(const TGUID& iid, void** object) override;
  int32_t _AddRef() override;
  int32_t _Release() override;

  // Manual destruction by the owner: BeforeDestruction (which refuses a
  // reference-following object that is still referenced), the destructor, FreeInstance.
  void Destroy() override;
  void Free() { Destroy(); }

  THeader& Header() const { return *HeaderOf(this); }
  int32_t RefCount() const { return Header().FRefCount.load(); }
  // Releases one reference through the header alone: safe after the owner destroyed the
  // object and its memory was kept for the remaining references.
  static int32_t ReleaseHeader(THeader* header, TFlexibleInterfacedObject* object);
  // For tests: blocks of memory of such objects not yet freed.
  static int64_t LiveBlocks();

  static void* operator new(std::size_t size);
  static void operator delete(void* memory);  // FreeInstance

protected:
  TFlexibleInterfacedObject() = default;
  ~TFlexibleInterfacedObject() override = default;
  void AfterConstruction();
  virtual void BeforeDestruction();
  // Interfaces a subclass implements: answer with the pointer for `iid`, or null.
  virtual void* GetInterface(const TGUID& iid);

private:
  static THeader* HeaderOf(const void* object);
};

// Objects freed by their owner; while references remain after that, only their memory lives on.
class TFlexiblePersistInterfacedObject : public TFlexibleInterfacedObject {
public:
  bool FollowsReferences() const override { return false; }

protected:
  TFlexiblePersistInterfacedObject() = default;
};

// A counted reference to a flexible object (or one of its interfaces) that releases
// through the object's header.
template <class T>
class TFlexibleRef {
public:
  TFlexibleRef() = default;
  TFlexibleRef(T* pointer, TFlexibleInterfacedObject* object) : FPointer(pointer), FObject(object) {
    if (FObject) {
      FHeader = &FObject->Header();
      FObject->_AddRef();
    }
  }
  explicit TFlexibleRef(T* object) : TFlexibleRef(object, object) {}
  TFlexibleRef(const TFlexibleRef& other) : TFlexibleRef(other.FPointer, other.FObject) {}
  TFlexibleRef(TFlexibleRef&& other) noexcept
      : FPointer(std::exchange(other.FPointer, nullptr)),
        FObject(std::exchange(other.FObject, nullptr)),
        FHeader(std::exchange(other.FHeader, nullptr)) {}
  TFlexibleRef& operator=(TFlexibleRef other) noexcept {
    std::swap(FPointer, other.FPointer);
    std::swap(FObject, other.FObject);
    std::swap(FHeader, other.FHeader);
    return *this;
  }
  ~TFlexibleRef() { Reset(); }
  void Reset() {
    if (FHeader) TFlexibleInterfacedObject::ReleaseHeader(std::exchange(FHeader, nullptr), FObject);
    FPointer = nullptr;
    FObject = nullptr;
  }
  T* Get() const { return FPointer; }
  T* operator->() const { return FPointer; }
  explicit operator bool() const { return FPointer != nullptr; }

private:
  T* FPointer = nullptr;
  TFlexibleInterfacedObject* FObject = nullptr;
  TFlexibleInterfacedObject::THeader* FHeader = nullptr;
};

// Versioned persistence --------------------------------------------------------------

class IVersionedStreamPersist {
public:
  static constexpr TGUID IID{0x5321FA2C, 0x35C6, 0x4890, {0xB8, 0xAA, 0xFC, 0xE0, 0x20, 0x64, 0x9F, 0xF9}};
  virtual ~IVersionedStreamPersist() = default;
  virtual int32_t GetVersion() = 0;
  virtual void WriteToStream(Rtl::TStream& stream) = 0;
  virtual void ReadFromStream(Rtl::TStream& stream, int32_t version) = 0;
};

// The buffered read-only stream ------------------------------------------------------

enum class TStreamOwnership { soReference, soOwned };
using enum TStreamOwnership;

class TBufferedStream : public Rtl::TStream {
public:
  TBufferedStream(Rtl::TStream* stream, TStreamOwnership ownership);
  TBufferedStream(const std::string& fileName, int32_t bufferSize, uint16_t mode);
  ~TBufferedStream() override;
  TBufferedStream(const TBufferedStream&) = delete;
  TBufferedStream& operator=(const TBufferedStream&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;  // always raises
  int64_t Seek(int64_t offset, Rtl::TSeekOrigin origin) override;
  int64_t Size() override { return FStream->Size(); }
  void InvalidateBuffer() { FBuffLength = 0; }
  int32_t BuffSize() const { return FBuffSize; }
  void SetBuffSize(int32_t value);

private:
  bool InBuffer(int64_t position) const {
    return position >= FBuffStartPosition && position < FBuffStartPosition + FBuffLength;
  }

  Rtl::TStream* FStream;
  TStreamOwnership FOwnership;
  int64_t FPosition = 0;
  // The buffered bytes: FBuffLength valid ones (the buffer is allocated once per size).
  std::unique_ptr<uint8_t[]> FBuff;
  int64_t FBuffLength = 0;
  int32_t FBuffCapacity = 0;
  int64_t FBuffStartPosition = 0;
  int32_t FBuffSize = 1048576;
};

}  // namespace Common::Classes
