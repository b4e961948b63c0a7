// Fuzzes the record format readers, checks and writers with arbitrary bytes. Every input is read
// as each of the four formats (and as the format it is recognised as), checked by each format's
// rules, printed as JSON, and every record that reads is written in each of the four formats and
// read back. Aborts when:
// - a view read does not lie in the input: its header and data outside the bytes, its data not
//   the input's bytes at its data offset (every byte compared), views overlapping or out of
//   order, more views than the input has room for;
// - a finding names an offset beyond the input, or its message grows with the input;
// - the JSON holds a byte that is not printable ASCII, or does not start and end as an object;
// - a record written does not read back in its format with the same views (image bytes,
//   position, size, impression), or is far larger than the input;
// - the second library's reading of the views leaks, or does not agree on the count;
// - in a build with AddressSanitizer: the heap one reading, check or writing holds at its peak
//   exceeds a fixed multiple of the input's size (the JSON, output as long as its views, and the
//   reading back of what was written are left out of it).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "KivFingerprint.h"
#include "formats/finger_record.h"
#include "support/allocation.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KIV_FUZZ_HEAP_HOOKS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KIV_FUZZ_HEAP_HOOKS 1
#endif

#if defined(KIV_FUZZ_HEAP_HOOKS)
// The sanitizer runtime's allocation hooks (clang's and GCC's runtimes both have them; GCC ships
// no header for them).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void*);
#endif

namespace {

namespace fmt = kiv::formats;

constexpr fmt::Format kFormats[] = {fmt::Format::kIso2005, fmt::Format::kAnsi381,
                                    fmt::Format::kIso2011, fmt::Format::kAnsiNist};

// The heap one call may hold at its peak: this many times the input's size (a view of 14 bytes
// reads into a view structure of some 250), plus a fixed part (the findings kept).
constexpr size_t kHeapPerInputByte = 32;
constexpr size_t kHeapFixed = size_t{512} << 10;
// The longest finding message: messages quote fields shortened, never whole.
constexpr size_t kLongestMessage = 400;

#if defined(KIV_FUZZ_HEAP_HOOKS)
// The heap allocated since Watch and not freed, and its peak, from the sanitizer's allocation
// hooks (one thread: the fuzzer calls the target from one thread). Watch only calls that free
// nothing allocated before them.
struct HeapWatch {
  bool on = false;
  long long live = 0, peak = 0;
};
HeapWatch heap;

void OnMalloc(const volatile void*, size_t size) {
  if (!heap.on) return;
  heap.live += static_cast<long long>(size);
  heap.peak = std::max(heap.peak, heap.live);
}
void OnFree(const volatile void* pointer) {
  if (!heap.on || pointer == nullptr) return;
  heap.live -= static_cast<long long>(__sanitizer_get_allocated_size(pointer));
}

void Watch() {
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
  (void)installed;
  heap = HeapWatch{};
  heap.on = true;
}
// Ends the watch: whether the peak stayed within the bound for `size` input bytes.
bool HeapWithin(size_t size) {
  heap.on = false;
  return heap.peak <= static_cast<long long>(kHeapPerInputByte * size + kHeapFixed);
}
#else
void Watch() {}
bool HeapWithin(size_t) { return true; }
#endif

void Check(bool condition) {
  if (!condition) std::abort();
}

// The fewest bytes one view takes in the format: a 14-byte view header (2005, ANSI), a
// representation's 41 bytes of fields, an 18-byte Type-4 header (a Type-14 takes more).
size_t SmallestView(fmt::Format format) {
  switch (format) {
    case fmt::Format::kIso2005:
    case fmt::Format::kAnsi381:
      return 14;
    case fmt::Format::kIso2011:
      return 41;
    default:
      return 18;
  }
}

void CheckFindings(const std::vector<fmt::Finding>& findings, size_t size) {
  Check(findings.size() <= fmt::kMostFindings + 1);
  for (const fmt::Finding& f : findings) {
    Check(f.offset <= size);
    Check(f.message.size() <= kLongestMessage && f.field.size() <= kLongestMessage);
  }
}

// Every view within the bytes, in order, its data the bytes at its data offset.
void CheckViews(fmt::Format format, const fmt::ReadResult& read, const uint8_t* data, size_t size) {
  const fmt::FingerRecord& rec = read.record;
  Check(rec.format == format);
  Check(rec.views.size() <= size / SmallestView(format) && rec.views.size() <= fmt::kMostViews);
  size_t end = 0;
  for (const fmt::FingerView& v : rec.views) {
    Check(v.headerOffset >= end && v.headerOffset < size);
    Check(v.dataOffset >= v.headerOffset && v.dataOffset <= size);
    Check(v.data.size() <= size - v.dataOffset);
    Check(v.extendedData.size() <= size - v.dataOffset - v.data.size());
    if (!v.data.empty()) Check(std::memcmp(v.data.data(), data + v.dataOffset, v.data.size()) == 0);
    const size_t extended = v.dataOffset + v.data.size();
    if (!v.extendedData.empty())
      Check(std::memcmp(v.extendedData.data(), data + extended, v.extendedData.size()) == 0);
    end = extended + v.extendedData.size();
  }
  for (const fmt::OtherRecord& o : rec.others)
    Check(o.offset <= size && o.length <= size - o.offset);
}

// One JSON object of printable ASCII, as long as the views it names.
void CheckJson(const std::string& json, size_t size) {
  Check(json.size() >= 2 && json.front() == '{' && json.back() == '}');
  Check(json.size() <= 64 * size + 4096);
  for (char c : json) Check(c >= 0x20 && c <= 0x7E);
}

// What a conversion carries: the image bytes, position, size and impression of every view.
void CheckSameViews(const fmt::FingerRecord& from, const fmt::FingerRecord& to) {
  Check(from.views.size() == to.views.size());
  for (size_t i = 0; i < from.views.size(); ++i) {
    const fmt::FingerView& a = from.views[i];
    const fmt::FingerView& b = to.views[i];
    Check(a.data == b.data);
    Check(a.finger == b.finger && a.impression == b.impression);
    Check(a.width == b.width && a.height == b.height && a.bitDepth == b.bitDepth);
  }
}

void Convert(const fmt::FingerRecord& rec, size_t size) {
  fmt::WriteOptions options;
  options.date = "20270103";  // the transaction's date and control number from the clock else
  options.control = "1";
  for (fmt::Format target : kFormats) {
    Watch();
    const fmt::WriteResult w = fmt::WriteRecord(rec, target, options);
    Check(HeapWithin(size));
    CheckFindings(w.findings, size);
    if (!w.ok) {
      Check(w.bytes.empty() && fmt::CountFindings(w.findings, fmt::Severity::kError) != 0);
      continue;
    }
    // A transaction adds some 200 bytes of Type-1 and Type-2, and every view's Type-14 fields.
    Check(w.bytes.size() <= 16 * size + 4096);
    const fmt::ReadResult back = fmt::ReadRecordAs(target, w.bytes.data(), w.bytes.size());
    Check(back.ok);
    const fmt::Format recognised = fmt::RecogniseFormat(w.bytes.data(), w.bytes.size());
    if (target == fmt::Format::kIso2011 || target == fmt::Format::kAnsiNist)
      Check(recognised == target);
    else
      Check(recognised == fmt::Format::kIso2005 || recognised == fmt::Format::kAnsi381);
    CheckSameViews(rec, back.record);
  }
}

// The second library's reading: the same count as the reader's, nothing left once freed.
void ReadThroughLibrary(const uint8_t* data, size_t size, const fmt::ReadResult& read) {
  const long before = kiv::LiveAllocations();
  KivFp_RecordViews views{};
  Watch();
  const int32_t status = KivFp_ReadRecordViews(data, size, &views, nullptr);
  Check(HeapWithin(size));
  if (status == KIVFP_OK) {
    Check(read.ok && views.count == read.record.views.size());
    for (uint32_t i = 0; i < views.count; ++i)
      Check(views.views[i].length == read.record.views[i].data.size());
  } else {
    Check(views.count == 0 && views.views == nullptr);
  }
  KivFp_FreeRecordViews(&views);
  Check(kiv::LiveAllocations() == before);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint8_t kNothing = 0;
  if (data == nullptr) data = &kNothing;
  const fmt::Format recognised = fmt::RecogniseFormat(data, size);
  fmt::ReadResult asRecognised;
  for (fmt::Format format : kFormats) {
    Watch();
    fmt::ReadResult read = fmt::ReadRecordAs(format, data, size);
    {
      const std::vector<fmt::Finding> checked = fmt::CheckRecordBytes(format, data, size);
      CheckFindings(checked, size);
    }
    Check(HeapWithin(size));
    CheckFindings(read.findings, size);
    if (read.ok) {
      CheckViews(format, read, data, size);
      CheckJson(fmt::RecordJson(read.record, size), size);
      Convert(read.record, size);
    }
    if (format == recognised) asRecognised = std::move(read);
  }
  const fmt::ReadResult read = fmt::ReadRecord(data, size);
  Check(read.ok == asRecognised.ok && read.record.views.size() == asRecognised.record.views.size());
  ReadThroughLibrary(data, size, read);
  return 0;
}
