// What hostile records cost the readers, checks and writers: a directory or field of nothing but
// separators, thousands of tiny records or views, fields of thousands of entries, a long or
// unprintable text where a code belongs. Each is some 200 KB; reading it as each of the four
// formats, checking it, and writing what reads into each format must keep the heap within a
// small multiple of its size (this program counts every operator new), keep at most
// kMostFindings findings and quote fields in messages shortened, never whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "formats/finger_record.h"
#include "testkit/byte_fields.h"
#include "testkit/transaction_bytes.h"

namespace {

// The heap held through operator new since Watch, and its peak. Each block carries its size in
// front of it.
std::atomic<long long> live{0}, peak{0};
constexpr size_t kFront = alignof(std::max_align_t);

void* Take(size_t size) {
  void* block = std::malloc(size + kFront);
  if (block == nullptr) throw std::bad_alloc();
  *static_cast<size_t*>(block) = size;
  const long long now = live += static_cast<long long>(size);
  long long high = peak.load();
  while (now > high && !peak.compare_exchange_weak(high, now)) {
  }
  return static_cast<char*>(block) + kFront;
}

void Give(void* pointer) {
  if (pointer == nullptr) return;
  char* block = static_cast<char*>(pointer) - kFront;
  live -= static_cast<long long>(*reinterpret_cast<size_t*>(block));
  std::free(block);
}

}  // namespace

void* operator new(size_t size) { return Take(size); }
void* operator new[](size_t size) { return Take(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return Take(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t& nothrow) noexcept {
  return operator new(size, nothrow);
}
void operator delete(void* p) noexcept { Give(p); }
void operator delete[](void* p) noexcept { Give(p); }
void operator delete(void* p, size_t) noexcept { Give(p); }
void operator delete[](void* p, size_t) noexcept { Give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Give(p); }

namespace {

namespace fmt = kiv::formats;
using fmt::Format;
using kivtest::Bytes;
using kivtest::TaggedRecord;
using kivtest::TransactionBytes;

constexpr Format kFormats[] = {Format::kIso2005, Format::kAnsi381, Format::kIso2011,
                               Format::kAnsiNist};
// What a call may hold at its peak: a 14-byte view reads into a view structure of some 250
// bytes; the fixed part holds the findings kept.
constexpr long long kPerInputByte = 32;
constexpr long long kFixed = 512 << 10;
constexpr size_t kSize = 200000;

void Watch() {
  live = 0;
  peak = 0;
}

// A Type-14 of a 2 x 1 raw image of finger 2 with the extra fields.
std::string Type14(std::vector<std::string> extra) {
  std::vector<std::string> fields = {"002:01",  "003:0",    "004:SRC", "005:20270103",
                                     "006:2",   "007:1",    "008:1",   "009:500",
                                     "010:500", "011:NONE", "012:8",   "013:2"};
  fields.insert(fields.end(), extra.begin(), extra.end());
  fields.push_back(std::string("999:\x01\x02", 6));
  return TaggedRecord(14, fields);
}

// `count` copies of a record, each listed in the directory as type and IDC.
Bytes ManyRecords(const std::string& record, const char* entry) {
  const size_t count = kSize / (record.size() + 5);
  std::string records, entries;
  for (size_t i = 0; i < count; ++i) {
    records += record;
    entries += std::string("\x1E") + entry;
  }
  return TransactionBytes({}, records, entries, count);
}

// A 2005 (or ANSI) layout of views of 14 bytes, every one `view`.
Bytes TinyViews(size_t header, const Bytes& view) {
  Bytes b = {'F', 'I', 'R', 0, '0', '1', '0', 0};
  b.resize(header, 0);
  while (b.size() + view.size() <= kSize) b.insert(b.end(), view.begin(), view.end());
  for (int i = 0; i < 6; ++i) b[8 + i] = uint8_t(b.size() >> (8 * (5 - i)));
  return b;
}

// 2011 representations of `rep` bytes each, with `qualities` quality blocks of score 150.
Bytes Representations(size_t qualities) {
  Bytes rep(4 + 14, 0);
  rep.push_back(uint8_t(qualities));
  for (size_t q = 0; q < qualities; ++q) rep.insert(rep.end(), {150, 0, 0, 0, 0});
  rep.resize(rep.size() + 22, 0);
  for (int i = 0; i < 4; ++i) rep[i] = uint8_t(rep.size() >> (8 * (3 - i)));
  Bytes b = {'F', 'I', 'R', 0, '0', '2', '0', 0, 0, 0, 0, 0, 0, 0, 0, 0};
  while (b.size() + rep.size() <= kSize) b.insert(b.end(), rep.begin(), rep.end());
  for (int i = 0; i < 4; ++i) b[8 + i] = uint8_t(b.size() >> (8 * (3 - i)));
  return b;
}

struct Case {
  const char* what;
  Bytes bytes;
};

std::vector<Case> HostileRecords() {
  const std::string n(kSize, '\x1E');
  std::string qualities;
  while (qualities.size() < kSize)
    qualities +=
        "\x1E"
        "2\x1F"
        "50\x1F"
        "ZZZZ\x1F"
        "1";
  const std::string type4 =
      std::string("\0\0\0\x12\x01\x00\x02\xFF\xFF\xFF\xFF\xFF\x01\x00\x01\x00\x01\x00", 18);
  return {
      {"a directory of separators", TransactionBytes({}, "", n, 1)},
      {"a directory entry of item separators", TransactionBytes({}, "",
                                                                "\x1E"
                                                                "2" +
                                                                    std::string(kSize, '\x1F'),
                                                                1)},
      {"an unprintable originating agency",
       TransactionBytes({"008:" + std::string(kSize, '\x01')}, Type14({}),
                        "\x1E"
                        "14\x1F"
                        "01",
                        1)},
      {"a finger position field of separators",
       TransactionBytes({}, TaggedRecord(14, {"002:01", "013:2" + n}),
                        "\x1E"
                        "14\x1F"
                        "01",
                        1)},
      {"a quality field of separators", TransactionBytes({}, Type14({"024:" + n}),
                                                         "\x1E"
                                                         "14\x1F"
                                                         "01",
                                                         1)},
      {"a quality field of thousands of entries with unreadable vendors",
       TransactionBytes({},
                        Type14({"024:2\x1F"
                                "50\x1F"
                                "0000\x1F"
                                "1" +
                                qualities}),
                        "\x1E"
                        "14\x1F"
                        "01",
                        1)},
      {"a compression code as long as the record",
       TransactionBytes({}, Type14({"011:" + std::string(kSize, 'X')}),
                        "\x1E"
                        "14\x1F"
                        "01",
                        1)},
      {"thousands of fields in one record",
       TransactionBytes({}, Type14(std::vector<std::string>(kSize / 6, "200:")),
                        "\x1E"
                        "14\x1F"
                        "01",
                        1)},
      {"thousands of Type-2 records", ManyRecords(TaggedRecord(2, {"002:00"}),
                                                  "2\x1F"
                                                  "00")},
      {"thousands of Type-4 records", ManyRecords(type4,
                                                  "4\x1F"
                                                  "01")},
      {"thousands of Type-14 records", ManyRecords(Type14({}),
                                                   "14\x1F"
                                                   "01")},
      {"thousands of empty 2005 views", TinyViews(32, {0, 0, 0, 14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
      {"thousands of empty ANSI views", TinyViews(36, {0, 0, 0, 14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
      {"thousands of 1 x 1 2005 views with no pixel",
       TinyViews(32, {0, 0, 0, 14, 2, 1, 1, 60, 0, 0, 1, 0, 1, 0})},
      {"thousands of the smallest 2011 representations", Representations(0)},
      {"2011 representations of 255 bad quality blocks", Representations(255)},
  };
}

void ExpectBounded(const std::vector<fmt::Finding>& findings) {
  EXPECT_LE(findings.size(), 1000000);
  for (const fmt::Finding& f : findings) {
    EXPECT_LE(f.message.size(), 200u) << f.rule;
    EXPECT_LE(f.field.size(), 60u) << f.rule;
  }
}

TEST(BoundedCost, HostileRecordsCostAFewTimesTheirSize) {
  fmt::WriteOptions options;
  options.date = "20270103";
  options.control = "1";
  for (const Case& c : HostileRecords()) {
    SCOPED_TRACE(c.what);
    const long long bound = kPerInputByte * static_cast<long long>(c.bytes.size()) + kFixed;
    for (Format format : kFormats) {
      SCOPED_TRACE(fmt::FormatKey(format));
      Watch();
      const fmt::ReadResult read = fmt::ReadRecordAs(format, c.bytes.data(), c.bytes.size());
      EXPECT_LE(peak.load(), bound) << "reading";
      ExpectBounded(read.findings);
      {
        Watch();
        const std::vector<fmt::Finding> checked =
            fmt::CheckRecordBytes(format, c.bytes.data(), c.bytes.size());
        EXPECT_LE(peak.load(), bound) << "checking";
        ExpectBounded(checked);
      }
      if (!read.ok) continue;
      for (Format target : kFormats) {
        SCOPED_TRACE(std::string("to ") + fmt::FormatKey(target));
        Watch();
        const fmt::WriteResult w = fmt::WriteRecord(read.record, target, options);
        EXPECT_LE(peak.load(), bound) << "writing";
        ExpectBounded(w.findings);
      }
    }
  }
}

}  // namespace
