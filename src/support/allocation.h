// The library's one allocation point. Every buffer the library owns (record slots, import images,
// codec buffers, estimator planes) comes from Allocate and goes back through Release, so that a
// failed allocation is always an ordinary null result and tests can make the n-th one fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kiv {

// Returns size bytes of uninitialised memory, or null when the memory cannot be had (or when the
// test seam says this allocation fails). A size of 0 is served as 1 byte. Never throws.
void* Allocate(size_t size);

// Returns size zero bytes, or null.
void* AllocateZeroed(size_t size);

// Releases a pointer from Allocate or AllocateZeroed; null is ignored.
void Release(void* pointer);

// count zeroed elements of T, or null on failure or when count * sizeof(T) overflows.
template <typename T>
T* AllocateZeroedArray(size_t count) {
  if (count != 0 && count > SIZE_MAX / sizeof(T)) return nullptr;
  return static_cast<T*>(AllocateZeroed(count * sizeof(T)));
}

// Releases an array handed out to a caller whose every element owns one buffer (the member
// owned), then empties the caller's pair: items null, count 0. Null items are accepted, so an
// already emptied pair can be released again.
template <typename Item, typename Count, typename Owned>
void ReleaseOwningArray(Item*& items, Count& count, Owned* Item::*owned) {
  if (items != nullptr) {
    for (Count i = 0; i < count; ++i) Release(items[i].*owned);
    Release(items);
  }
  count = 0;
  items = nullptr;
}

// An owned array from the allocation point, released when it goes out of scope.
// Check ok() (or data() != nullptr) after Reset: a failed allocation leaves it empty.
template <typename T>
class Buffer {
 public:
  Buffer() = default;
  explicit Buffer(size_t count) { Reset(count); }
  ~Buffer() { Release(data_); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  Buffer(Buffer&& other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
  }
  Buffer& operator=(Buffer&& other) noexcept {
    if (this != &other) {
      Release(data_);
      data_ = other.data_;
      size_ = other.size_;
      other.data_ = nullptr;
      other.size_ = 0;
    }
    return *this;
  }

  // Replaces the contents with count zeroed elements; false when the allocation failed.
  bool Reset(size_t count) {
    Release(data_);
    size_ = 0;
    data_ = AllocateZeroedArray<T>(count);
    if (data_ == nullptr) return false;
    size_ = count;
    return true;
  }
  // Hands the array over to the caller, who releases it with kiv::Release.
  T* Detach() {
    T* p = data_;
    data_ = nullptr;
    size_ = 0;
    return p;
  }
  bool ok() const { return data_ != nullptr; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  size_t size() const { return size_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }

 private:
  T* data_ = nullptr;
  size_t size_ = 0;
};

// Reuse of large blocks within one call. While a ScopedMemoryReuse lives on the calling thread,
// a large block (kReusedBlockSize bytes or more) that the thread took from Allocate and releases
// is kept instead of going back to the system (the two largest such blocks), and a later
// Allocate of a large block on that thread is served from the smallest kept block that holds it.
// A call whose stages take and release large blocks one after another (the export: the WSQ
// encode's working memory, then the estimate's planes) so touches the same pages again instead
// of new ones, and a host's first call costs little more than its later ones, whose memory the
// C library's heap has ready. Blocks still kept when the scope ends are released then. An inner
// scope on the same thread does nothing; AllocateZeroed never takes a kept block.
constexpr size_t kReusedBlockSize = size_t{256} * 1024;

// A buffer that the call hands to its caller (who releases it with Release): a block of its own
// of size bytes, never a kept one, which could be many times larger and would hold that memory
// for as long as the caller keeps the buffer. Otherwise the same as Allocate.
void* AllocateHandedOver(size_t size);

class ScopedMemoryReuse {
 public:
  ScopedMemoryReuse();
  ~ScopedMemoryReuse();
  ScopedMemoryReuse(const ScopedMemoryReuse&) = delete;
  ScopedMemoryReuse& operator=(const ScopedMemoryReuse&) = delete;

 private:
  bool outermost_;
};

// Memory lent to the stages of a call. While a ScopedLentMemory lives on the calling thread, one
// stage at a time may borrow its bytes as working memory (BorrowLentMemory) and give them back
// (ReturnLentMemory); what it leaves there is undefined. A raw export lends the record's buffer,
// which it writes only after its last estimate, and every estimate borrows it for its work
// plane, so that the call touches one plane of memory fewer. Per thread, like the reuse above;
// an inner scope lends nothing.
class ScopedLentMemory {
 public:
  ScopedLentMemory(void* memory, size_t size);
  ~ScopedLentMemory();
  ScopedLentMemory(const ScopedLentMemory&) = delete;
  ScopedLentMemory& operator=(const ScopedLentMemory&) = delete;

 private:
  bool outermost_;
};
// The lent memory of this thread when it holds at least size bytes and is not borrowed already;
// null otherwise.
void* BorrowLentMemory(size_t size);
// Gives back what BorrowLentMemory returned.
void ReturnLentMemory(void* memory);

// Test seam. Counts are per thread, so concurrent tests do not disturb each other.
// After FailAllocationAt(n), the n-th allocation from now on (1 = the next) fails, once;
// FailAllocationAt(0) switches it off.
void FailAllocationAt(long n);
// Allocations attempted on this thread since the last FailAllocationAt call.
long AllocationAttempts();
// The largest size requested by any allocation attempt on this thread since the last
// FailAllocationAt call (granted or not).
size_t LargestAllocationRequest();
// Allocations made and not yet released, over all threads (for leak checks).
long LiveAllocations();

}  // namespace kiv
