// The allocation point: plain malloc and free, with a per-thread countdown that tests use to
// make one chosen allocation fail, the largest size asked for, and a live count that tests use
// to find leaks.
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

}  // namespace

void* Allocate(size_t size) {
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
  std::free(pointer);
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
