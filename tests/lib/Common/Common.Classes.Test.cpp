#include <gtest/gtest.h>

#include <cstring>

#include "lib/Common/Common.Classes.h"

using namespace Common::Classes;

namespace {

// Takes and drops a reference while it is being built.
class TFollowing : public TFlexibleInterfacedObject {
public:
  explicit TFollowing(int& alive) : FAlive(alive) {
    ++FAlive;
    _AddRef();
    _Release();
  }
  ~TFollowing() override { --FAlive; }
  int& FAlive;
};

class TPersistent : public TFlexiblePersistInterfacedObject {
public:
  explicit TPersistent(int& alive) : FAlive(alive) { ++FAlive; }
  ~TPersistent() override { --FAlive; }
  int& FAlive;
};

}  // namespace

TEST(FlexibleInterfacedObject, ReferencesInsideTheConstructorDoNotFreeIt) {
  int alive = 0;
  auto* object = TFlexibleInterfacedObject::Create<TFollowing>(alive);
  EXPECT_EQ(alive, 1);
  EXPECT_EQ(object->RefCount(), 0);
  {
    TFlexibleRef<TFollowing> ref(object);
    EXPECT_EQ(object->RefCount(), 1);
  }
  EXPECT_EQ(alive, 0);  // the last reference freed it
}

TEST(FlexibleInterfacedObject, ManualDestroyOfAReferencedObjectIsRefused) {
  int alive = 0;
  int64_t blocks = TFlexibleInterfacedObject::LiveBlocks();
  auto* object = TFlexibleInterfacedObject::Create<TFollowing>(alive);
  TFlexibleRef<TFollowing> ref(object);
  try {
    object->Free();
    FAIL() << "no error";
  } catch (const TFlexibleInterfacedObject::EManualDestroyError& e) {
    EXPECT_STREQ(e.what(),
                 "Вызван в ручную деструктор для объекта, который должен уничтожаться только при обниливании всех "
                 "ссылок на него");
  }
  EXPECT_EQ(alive, 1);  // still alive; its references still own it
  ref.Reset();
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(TFlexibleInterfacedObject::LiveBlocks(), blocks);
}

TEST(FlexibleInterfacedObject, OwnerFreedObjectKeepsItsMemoryForRemainingReferences) {
  int alive = 0;
  int64_t blocks = TFlexibleInterfacedObject::LiveBlocks();
  auto* object = TFlexibleInterfacedObject::Create<TPersistent>(alive);
  TFlexibleRef<TPersistent> first(object);
  TFlexibleRef<TPersistent> second = first;
  first.Reset();
  EXPECT_EQ(alive, 1);  // references do not free an owner-managed object
  object->Free();
  EXPECT_EQ(alive, 0);  // destroyed by its owner...
  EXPECT_EQ(TFlexibleInterfacedObject::LiveBlocks(), blocks + 1);  // ...but its memory is kept
  second.Reset();
  EXPECT_EQ(TFlexibleInterfacedObject::LiveBlocks(), blocks);

  auto* unreferenced = TFlexibleInterfacedObject::Create<TPersistent>(alive);
  unreferenced->Free();
  EXPECT_EQ(TFlexibleInterfacedObject::LiveBlocks(), blocks);
}

TEST(FlexibleInterfacedObject, QueryInterface) {
  int alive = 0;
  auto* object = TFlexibleInterfacedObject::Create<TFollowing>(alive);
  void* found = nullptr;
  ASSERT_EQ(object->QueryInterface(IInterface::IID, &found), S_OK_);
  EXPECT_EQ(found, static_cast<IInterface*>(object));
  EXPECT_EQ(object->RefCount(), 1);
  EXPECT_EQ(object->QueryInterface(IVersionedStreamPersist::IID, &found), E_NOINTERFACE_);
  EXPECT_EQ(found, nullptr);
  static_cast<IInterface*>(object)->_Release();
  EXPECT_EQ(alive, 0);
}

namespace {

// A memory stream that counts the reads that reach it and its own destruction.
class TCountingStream : public Rtl::TMemoryStream {
public:
  explicit TCountingStream(int64_t size, bool* destroyed = nullptr) : FDestroyed(destroyed) {
    for (int64_t i = 0; i < size; ++i) {
      auto b = static_cast<uint8_t>(i * 7);
      Write(&b, 1);
    }
    SetPosition(0);
  }
  ~TCountingStream() override {
    if (FDestroyed) *FDestroyed = true;
  }
  int64_t Read(void* buffer, int64_t count) override {
    ++Reads;
    return TMemoryStream::Read(buffer, count);
  }
  int Reads = 0;
  bool* FDestroyed;
};

uint8_t Expected(int64_t i) { return static_cast<uint8_t>(i * 7); }

}  // namespace

TEST(BufferedStream, RefillsAcrossTheBufferEndAndStopsAtTheEnd) {
  TCountingStream source(100000);
  TBufferedStream buffered(&source, soReference);
  buffered.SetBuffSize(-5);
  EXPECT_EQ(buffered.BuffSize(), 16384);

  std::vector<uint8_t> out(20000);
  buffered.Seek(10000, Rtl::soBeginning);
  ASSERT_EQ(buffered.Read(out.data(), 20000), 20000);  // crosses two buffer ends
  for (int64_t i = 0; i < 20000; ++i) ASSERT_EQ(out[static_cast<std::size_t>(i)], Expected(10000 + i)) << i;
  EXPECT_EQ(source.Reads, 2);

  // A seek back inside the buffer keeps it.
  buffered.Seek(29000, Rtl::soBeginning);
  ASSERT_EQ(buffered.Read(out.data(), 100), 100);
  EXPECT_EQ(out[0], Expected(29000));
  EXPECT_EQ(source.Reads, 2);

  buffered.Seek(-10, Rtl::soEnd);
  EXPECT_EQ(buffered.Read(out.data(), 100), 10);
  EXPECT_EQ(out[9], Expected(99999));
  EXPECT_EQ(buffered.Read(out.data(), 100), 0);
  EXPECT_EQ(buffered.Position(), 100000);
}

TEST(BufferedStream, IsReadOnlyAndFreesAnOwnedStream) {
  bool destroyed = false;
  {
    TBufferedStream buffered(new TCountingStream(10, &destroyed), soOwned);
    uint8_t b = 0;
    try {
      buffered.Write(&b, 1);
      FAIL() << "no error";
    } catch (const Rtl::EStreamError& e) {
      EXPECT_STREQ(e.what(), "Stream is read-only");
    }
    EXPECT_EQ(buffered.Size(), 10);
  }
  EXPECT_TRUE(destroyed);
}
