// The import: a finger image record back into raw images, one ImportRawImage per view in record
// order (record/record_views.h says which views a record has). Uncompressed views (and views of
// any codec other than WSQ) are copied as stored; WSQ views are all measured and their frames
// checked as the decoder will check them, and the cost of decoding them all counted against the
// record's budget, before the first image buffer is allocated and decoded into. Reads nothing
// beyond the caller's length; a record that could not be read leaves the set untouched, any
// later failure leaves it empty.
#include <cstring>

#include "KivExportRawToISO.h"
#include "api/import_record.h"
#include "api/result_of_status.h"
#include "record/kiv_fir_ex.h"
#include "support/allocation.h"
#include "wsq/wsq_adapter.h"

namespace kiv {
namespace {

// What the import knows of a WSQ view before it decodes it.
struct WsqViewPlan {
  size_t streamLength = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint64_t cost = 0;
};

// Measures one WSQ view's stream and makes every check of its frame that comes before an
// allocation: kOk with the stream's length, the frame's size and the cost of decoding it.
Status PlanWsqView(const ViewSlot& view, WsqViewPlan* plan) {
  WsqStreamShape shape;
  Status status = WsqMeasureStream(view.data, ViewDataLength(view), &shape);
  if (status != kOk) return status;
  plan->streamLength = static_cast<size_t>(shape.length);
  status = WsqCheckImage(view.data, plan->streamLength, SIZE_MAX, &plan->width, &plan->height);
  if (status != kOk) return status;
  // The entry's width and height are 16 bits wide, as are the frame's.
  if (plan->width <= 0 || plan->height <= 0 || plan->width > 0xFFFF || plan->height > 0xFFFF) {
    return kUnsupportedSize;
  }
  plan->cost = WsqDecodeCost(plan->width, plan->height, shape.filterTaps);
  return kOk;
}

// Decodes one WSQ view into a buffer of the frame's width x height bytes stored in the entry,
// and gives the entry the frame's size, so that width x height always describes the buffer
// (whatever the view header says).
Status DecodeWsqView(const ViewSlot& view, ImportRawImage& entry) {
  WsqViewPlan plan;
  Status status = PlanWsqView(view, &plan);
  if (status != kOk) return status;
  const size_t imageSize = size_t(plan.width) * size_t(plan.height);
  entry.pixels = static_cast<uint8_t*>(Allocate(imageSize));
  if (entry.pixels == nullptr) return kNoMemory;
  int32_t decodedWidth = 0;
  int32_t decodedHeight = 0;
  status = WsqDecodeImage(entry.pixels, imageSize, view.data, plan.streamLength, &decodedWidth,
                          &decodedHeight);
  if (status != kOk) return status;
  if (decodedWidth != plan.width || decodedHeight != plan.height) return kUnsupportedSize;
  entry.width = static_cast<uint16_t>(plan.width);
  entry.height = static_cast<uint16_t>(plan.height);
  return kOk;
}

// Fills one entry from one view.
Status ImportView(const ViewSlot& view, bool wsq, ImportRawImage& entry) {
  const uint8_t* viewHeader = view.viewHeader;
  const size_t dataLength = ViewDataLength(view);
  entry.width = ReadBigEndian16(viewHeader + kViewWidth);
  entry.height = ReadBigEndian16(viewHeader + kViewHeight);
  if (wsq) {
    const Status status = DecodeWsqView(view, entry);
    if (status != kOk) return status;
  } else {
    entry.pixels = static_cast<uint8_t*>(Allocate(dataLength));
    if (entry.pixels == nullptr) return kNoMemory;
    if (dataLength != 0) std::memcpy(entry.pixels, view.data, dataLength);
  }
  entry.length = static_cast<uint32_t>(dataLength);
  entry.fingerPosition = viewHeader[kViewFingerPosition];
  return kOk;
}

}  // namespace

Status ImportParsed(const CKivFIREx& parsed, ImportRawSet* set, ImportFault* fault,
                    uint64_t pixelBudget) {
  const uint32_t views = parsed.SlotCount();
  if (fault != nullptr) *fault = ImportFault{0, views};
  // The set's count is 8 bits wide; a record with more views is refused rather than cut short.
  if (views > kMostRecordViews) return kRecordTooManyViews;

  const bool wsq = parsed.Compression() == kRecordCompressionWsq;
  // Every WSQ view measured and its frame checked, and the whole record's decoding counted,
  // before anything is allocated for the images: a record beyond the budget costs next to
  // nothing to refuse.
  if (wsq) {
    uint64_t left = pixelBudget;
    for (uint32_t i = 0; i < views; ++i) {
      WsqViewPlan plan;
      Status status = PlanWsqView(parsed.views[i], &plan);
      if (status == kOk && plan.cost > left) status = kRecordPixelBudget;
      if (status != kOk) {
        // As after a failure while filling the set: the caller finds it empty.
        set->count = 0;
        set->images = nullptr;
        if (fault != nullptr) fault->view = i + 1;
        return status;
      }
      left -= plan.cost;
    }
  }

  ImportRawImage* images = AllocateZeroedArray<ImportRawImage>(views);
  if (images == nullptr) {
    set->count = 0;
    set->images = nullptr;
    return kNoMemory;
  }
  set->count = static_cast<uint8_t>(views);
  set->images = images;
  for (uint32_t i = 0; i < views; ++i) {
    const Status status = ImportView(parsed.views[i], wsq, images[i]);
    if (status != kOk) {
      VeltAPI_FreeImportRawSet(set);
      if (fault != nullptr) fault->view = i + 1;
      return status;
    }
  }
  return kOk;
}

Status ImportRecord(const uint8_t* record, size_t length, ImportRawSet* set, ImportFault* fault,
                    uint64_t pixelBudget) {
  if (fault != nullptr) *fault = ImportFault{};
  if (record == nullptr || set == nullptr) return kBadArgument;
  CKivFIREx parsed;
  const Status parsedStatus = parsed.Parse(record, length);
  if (parsedStatus != kOk) {
    if (fault != nullptr) *fault = ImportFault{parsed.viewAtFault, parsed.SlotCount()};
    return parsedStatus;
  }
  return ImportParsed(parsed, set, fault, pixelBudget);
}

}  // namespace kiv

extern "C" KIV_API int32_t VeltAPI_ImportISOToRaw(const uint8_t* record, uint32_t recordLength,
                                                  ImportRawSet* set) {
  if (record == nullptr || set == nullptr) return kResultNullArgument;
  return kiv::ResultOfStatus(kiv::ImportRecord(record, recordLength, set, nullptr));
}
