// Reuse of large blocks inside a ScopedMemoryReuse: which kept block serves a request, what is
// never served from one (small and zeroed requests, other threads, a buffer handed to the
// caller), that the failure seam and the live count see reused blocks like any other, and that
// nothing is left when the scope ends; and who may borrow memory lent to a call.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "support/allocation.h"

namespace {

using kiv::Allocate;
using kiv::Release;
constexpr size_t kMiB = size_t{1} << 20;

TEST(MemoryReuse, ARequestTakesTheSmallestKeptBlockThatHoldsIt) {
  const long live = kiv::LiveAllocations();
  {
    kiv::ScopedMemoryReuse reuse;
    void* one = Allocate(1 * kMiB);
    void* two = Allocate(2 * kMiB);
    void* three = Allocate(3 * kMiB);
    ASSERT_TRUE(one && two && three);
    Release(one);
    Release(two);
    Release(three);  // two and three are kept, the smallest goes back
    EXPECT_EQ(kiv::LiveAllocations(), live);
    void* a = Allocate(kMiB);  // the 2 MiB block is the smallest that holds it
    EXPECT_EQ(a, two);
    void* b = Allocate(4 * kMiB);  // none holds it: a new block, the 3 MiB one stays kept
    EXPECT_NE(b, three);
    void* c = Allocate(2 * kMiB + 1);
    EXPECT_EQ(c, three);
    Release(a);
    Release(b);
    Release(c);
  }
  EXPECT_EQ(kiv::LiveAllocations(), live);
}

TEST(MemoryReuse, ZeroedRequestsOtherThreadsAndSmallBlocksAreNotServed) {
  kiv::ScopedMemoryReuse reuse;
  void* large = Allocate(kMiB);
  ASSERT_NE(large, nullptr);
  std::memset(large, 0xFF, kMiB);
  Release(large);
  uint8_t* zeroed = static_cast<uint8_t*>(kiv::AllocateZeroed(kMiB));
  ASSERT_NE(zeroed, nullptr);
  EXPECT_NE(static_cast<void*>(zeroed), large);
  for (size_t i = 0; i < kMiB; i += 4096) ASSERT_EQ(zeroed[i], 0);
  Release(zeroed);
  void* elsewhere = nullptr;
  std::thread([&] {
    elsewhere = Allocate(kMiB);
    Release(elsewhere);
  }).join();
  EXPECT_NE(elsewhere, large);
  // Below the size that is kept a request is the C library's; the large block is still there.
  void* small = Allocate(kiv::kReusedBlockSize - 1);
  EXPECT_NE(small, large);
  Release(small);
  void* again = Allocate(kMiB);
  EXPECT_EQ(again, large);
  Release(again);
}

// What the call hands to its caller is a block of its own size, never a larger kept one that the
// caller would hold on to; the kept block still serves the call.
TEST(MemoryReuse, AHandedOverBufferIsNeverAKeptBlock) {
  const long live = kiv::LiveAllocations();
  void* handed = nullptr;
  {
    kiv::ScopedMemoryReuse reuse;
    void* large = Allocate(4 * kMiB);
    ASSERT_NE(large, nullptr);
    Release(large);
    handed = kiv::AllocateHandedOver(kMiB);
    ASSERT_NE(handed, nullptr);
    EXPECT_NE(handed, large);
    void* again = Allocate(kMiB);
    EXPECT_EQ(again, large);
    Release(again);
    kiv::FailAllocationAt(1);
    EXPECT_EQ(kiv::AllocateHandedOver(kMiB), nullptr);
    kiv::FailAllocationAt(0);
  }
  EXPECT_EQ(kiv::LiveAllocations(), live + 1);  // the caller's, after the scope
  Release(handed);
  EXPECT_EQ(kiv::LiveAllocations(), live);
}

TEST(MemoryReuse, TheFailureSeamCountsReusedBlocksAndInnerScopesKeepNothing) {
  kiv::ScopedMemoryReuse reuse;
  void* block = Allocate(kMiB);
  ASSERT_NE(block, nullptr);
  {
    kiv::ScopedMemoryReuse inner;  // does nothing: the outer scope keeps the block
    Release(block);
  }
  kiv::FailAllocationAt(1);
  EXPECT_EQ(Allocate(kMiB), nullptr);
  kiv::FailAllocationAt(0);
  void* again = Allocate(kMiB);
  EXPECT_EQ(again, block);
  Release(again);
}

// Lent memory goes to one borrower at a time, only when it is large enough, only on the lending
// thread and only while the outermost scope lives.
TEST(LentMemory, OneBorrowerAtATimeOfEnoughBytesOnTheLendingThread) {
  uint8_t memory[256];
  EXPECT_EQ(kiv::BorrowLentMemory(1), nullptr);
  {
    kiv::ScopedLentMemory lend(memory, sizeof memory);
    {
      uint8_t other[512];
      kiv::ScopedLentMemory inner(other, sizeof other);  // lends nothing: the outer one stands
      EXPECT_EQ(kiv::BorrowLentMemory(sizeof other), nullptr);
    }
    void* elsewhere = memory;
    std::thread([&] { elsewhere = kiv::BorrowLentMemory(1); }).join();
    EXPECT_EQ(elsewhere, nullptr);
    EXPECT_EQ(kiv::BorrowLentMemory(sizeof memory + 1), nullptr);
    void* first = kiv::BorrowLentMemory(sizeof memory);
    EXPECT_EQ(first, memory);
    EXPECT_EQ(kiv::BorrowLentMemory(1), nullptr);  // out already
    kiv::ReturnLentMemory(first);
    EXPECT_EQ(kiv::BorrowLentMemory(1), memory);
    kiv::ReturnLentMemory(memory);
  }
  EXPECT_EQ(kiv::BorrowLentMemory(1), nullptr);
}

}  // namespace
