// The allocation point: plain malloc and free, with a per-thread countdown that tests use to
// make one chosen allocation fail, the largest size asked for, and a live count that tests use
// to find leaks; and, inside a ScopedMemoryReuse, the thread's large blocks kept for reuse.
#include "support/allocation.h"

#include <atomic>
#include <cstdlib>

namespace kiv {
namespace {

thread_local long failAt = 0;
thread_local long attempts = 0;
thread_local size_t largest = 0;
std::atomic<long> live{0};

bool ShouldFail(size_t size) {
  ++attempts;
  if (size > largest) largest = size;
  return failAt != 0 && attempts == failAt;
}

// The reuse scope of this thread: the large blocks handed out while it lives (so that their size
// is known when they come back) and the ones kept for reuse.
struct Block {
  void* pointer = nullptr;
  size_t size = 0;
};
constexpr int kTrackedBlocks = 8;
constexpr int kKeptBlocks = 2;
thread_local bool reusing = false;
thread_local Block tracked[kTrackedBlocks];
thread_local Block kept[kKeptBlocks];

void Track(void* pointer, size_t size) {
  for (Block& b : tracked) {
    if (b.pointer == nullptr) {
      b = Block{pointer, size};
      return;
    }
  }
}

// A kept block of at least size bytes, taken out of the kept ones; null when there is none.
void* TakeKept(size_t size) {
  Block* best = nullptr;
  for (Block& b : kept) {
    if (b.pointer != nullptr && b.size >= size && (best == nullptr || b.size < best->size)) {
      best = &b;
    }
  }
  if (best == nullptr) return nullptr;
  const Block taken = *best;
  *best = Block{};
  Track(taken.pointer, taken.size);
  return taken.pointer;
}

// Keeps a tracked block that is released, in place of the smallest kept one when both slots are
// taken; false when the pointer is not a tracked block.
bool Keep(void* pointer) {
  for (Block& t : tracked) {
    if (t.pointer != pointer) continue;
    Block released = t;
    t = Block{};
    Block* slot = &kept[0];
    for (Block& k : kept) {
      if (k.pointer == nullptr || k.size < slot->size) slot = &k;
      if (k.pointer == nullptr) break;
    }
    if (slot->pointer != nullptr && slot->size >= released.size) {
      std::free(released.pointer);
    } else {
      std::free(slot->pointer);
      *slot = released;
    }
    return true;
  }
  return false;
}

}  // namespace

void* Allocate(size_t size) {
  if (ShouldFail(size)) return nullptr;
  void* p = nullptr;
  if (reusing && size >= kReusedBlockSize) p = TakeKept(size);
  if (p == nullptr) {
    p = std::malloc(size == 0 ? 1 : size);
    if (p != nullptr && reusing && size >= kReusedBlockSize) Track(p, size);
  }
  if (p != nullptr) live.fetch_add(1, std::memory_order_relaxed);
  return p;
}

void* AllocateHandedOver(size_t size) {
  if (ShouldFail(size)) return nullptr;
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p != nullptr) live.fetch_add(1, std::memory_order_relaxed);
  return p;
}

void* AllocateZeroed(size_t size) {
  if (ShouldFail(size)) return nullptr;
  void* p = std::calloc(size == 0 ? 1 : size, 1);
  if (p != nullptr) live.fetch_add(1, std::memory_order_relaxed);
  return p;
}

void Release(void* pointer) {
  if (pointer == nullptr) return;
  live.fetch_sub(1, std::memory_order_relaxed);
  if (reusing && Keep(pointer)) return;
  std::free(pointer);
}

ScopedMemoryReuse::ScopedMemoryReuse() : outermost_(!reusing) { reusing = true; }

ScopedMemoryReuse::~ScopedMemoryReuse() {
  if (!outermost_) return;
  reusing = false;
  for (Block& b : kept) {
    std::free(b.pointer);
    b = Block{};
  }
  // Blocks still out (a record handed to the caller) are released the ordinary way later.
  for (Block& b : tracked) b = Block{};
}

namespace {
// This thread's lent memory (null when none is lent) and whether a stage holds it.
thread_local uint8_t* lent = nullptr;
thread_local size_t lentSize = 0;
thread_local bool lentOut = false;
}  // namespace

ScopedLentMemory::ScopedLentMemory(void* memory, size_t size) : outermost_(lent == nullptr) {
  if (!outermost_ || memory == nullptr) return;
  lent = static_cast<uint8_t*>(memory);
  lentSize = size;
  lentOut = false;
}

ScopedLentMemory::~ScopedLentMemory() {
  if (!outermost_) return;
  lent = nullptr;
  lentSize = 0;
  lentOut = false;
}

void* BorrowLentMemory(size_t size) {
  if (lent == nullptr || lentOut || size > lentSize) return nullptr;
  lentOut = true;
  return lent;
}

void ReturnLentMemory(void* memory) {
  if (memory != nullptr && memory == lent) lentOut = false;
}

void FailAllocationAt(long n) {
  failAt = n;
  attempts = 0;
  largest = 0;
}

long AllocationAttempts() { return attempts; }

size_t LargestAllocationRequest() { return largest; }

long LiveAllocations() { return live.load(std::memory_order_relaxed); }

}  // namespace kiv
