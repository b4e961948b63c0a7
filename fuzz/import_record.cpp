// Fuzzes the import with arbitrary record bytes: it must succeed or fail with a status, leave the
// set either filled, untouched or empty as documented, and keep nothing allocated once the set
// is freed. The import runs with a decoding budget of 4 Mpixels rather than the default 256, so
// that every input decodes in well under the timeout under the sanitizers' instrumentation (a
// view of filters of 255 taps decodes some 80 times slower there); the budget's checks are the
// same at any value.
// On 0 every entry is checked against the record, read here on its own (views follow each
// other from byte 32 by their length fields, whichever reading of the header says how many):
// the count is one the record's layout allows, each entry carries its view header's finger
// position and its data block's length, a raw entry holds exactly the view's data bytes and its
// header's size, a WSQ entry the frame's size, and every byte the entry says it holds (length
// for raw views, width x height for WSQ ones) is read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "KivExportRawToISO.h"
#include "api/import_record.h"
#include "support/allocation.h"
#include "wsq/wsq_adapter.h"

namespace {

constexpr uint64_t kFuzzPixelBudget = uint64_t{1} << 22;

uint32_t Be(const uint8_t* p, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | p[i];
  return value;
}

// Number of views that tile data[32, end) exactly, or -1.
long TilingViews(const uint8_t* data, size_t end) {
  size_t offset = 32;
  long count = 0;
  while (offset < end) {
    if (end - offset < 14) return -1;
    const uint32_t length = Be(data + offset, 4);
    if (length < 14 || length > end - offset) return -1;
    offset += length;
    ++count;
  }
  return offset == end ? count : -1;
}

// Whether count views is one of the readings of the record: views that tile it (up to its end or
// up to its stored length), or fingers x the first view's count of views.
bool CountAllowed(const uint8_t* data, size_t size, unsigned count) {
  if (size < 32) return false;
  const uint64_t stored = uint64_t{Be(data + 8, 2)} << 32 | Be(data + 10, 4);
  if (long(count) == TilingViews(data, size)) return true;
  if (stored >= 32 && stored < size && long(count) == TilingViews(data, size_t(stored)))
    return true;
  const unsigned byFingers = size >= 46 ? unsigned{data[18]} * data[37] : 0;
  return count == byFingers || (count == 0 && data[18] == 0);
}

// Every byte of the entry's buffer, folded so that the compiler must read them all.
uint8_t Fold(const uint8_t* pixels, size_t size) {
  uint8_t folded = 0;
  for (size_t i = 0; i < size; ++i) folded = static_cast<uint8_t>(folded * 31 + pixels[i]);
  return folded;
}

// Whether entry i agrees with the view at offset in the record; moves offset past the view.
bool EntryAgrees(const uint8_t* data, size_t size, size_t* offset, const ImportRawImage& entry,
                 bool wsq) {
  if (size - *offset < 14) return false;
  const uint8_t* view = data + *offset;
  const uint32_t viewLength = Be(view, 4);
  if (viewLength < 14 || viewLength > size - *offset) return false;
  *offset += viewLength;
  const size_t dataLength = viewLength - 14;
  if (entry.length != dataLength || entry.fingerPosition != view[4]) return false;
  if (!wsq) {
    if (entry.width != Be(view + 9, 2) || entry.height != Be(view + 11, 2)) return false;
    return dataLength == 0 ||
           (entry.pixels != nullptr && std::memcmp(entry.pixels, view + 14, dataLength) == 0);
  }
  int32_t width = 0;
  int32_t height = 0;
  if (kiv::WsqProbeSize(view + 14, dataLength, &width, &height) != kiv::kOk) return false;
  if (entry.width != width || entry.height != height || entry.pixels == nullptr) return false;
  volatile uint8_t sink = Fold(entry.pixels, size_t{entry.width} * entry.height);
  (void)sink;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ImportRawImage* const sentinel = reinterpret_cast<ImportRawImage*>(uintptr_t{0x40});
  const long before = kiv::LiveAllocations();
  ImportRawSet set;
  set.count = 201;
  set.images = sentinel;
  const kiv::Status status = kiv::ImportRecord(data, size, &set, nullptr, kFuzzPixelBudget);
  if (status == kiv::kOk) {
    if (set.images == nullptr || set.images == sentinel) std::abort();
    if (!CountAllowed(data, size, set.count)) std::abort();
    const bool wsq = data[29] == 2;
    size_t offset = 32;
    for (unsigned i = 0; i < set.count; ++i) {
      if (!EntryAgrees(data, size, &offset, set.images[i], wsq)) std::abort();
    }
    VeltAPI_FreeImportRawSet(&set);
  } else {
    const bool untouched = set.count == 201 && set.images == sentinel;
    const bool empty = set.count == 0 && set.images == nullptr;
    if (status > 0 || (!untouched && !empty)) std::abort();
  }
  if (kiv::LiveAllocations() != before) std::abort();
  return 0;
}
