// KivFp_ExportRecord, KivFp_ImportRecord and their releases: the export and import of the first
// library (api/export_raw_to_iso.h, api/import_record.h) with the status of a failure and the
// image or view at fault, in words in the caller's KivFp_Fault.
#include <cstdint>
#include <cstring>

#include "KivFingerprint.h"
#include "api/caller_sized.h"
#include "api/export_raw_to_iso.h"
#include "api/fault_message.h"
#include "api/import_record.h"
#include "record/kiv_fir_ex.h"
#include "support/allocation.h"
#include "support/status.h"

namespace kiv {
namespace {

// Fills the caller's fault, when there is one: "view 2 of 3: WSQ stream has no end marker", or
// the status's text alone for a fault of the whole call.
void Report(KivFp_Fault* fault, Status status, const char* item, uint32_t index, uint32_t count) {
  if (fault == nullptr) return;
  KivFp_Fault filled{};
  filled.status = status;
  filled.index = index;
  filled.count = count;
  FormatFault(filled.message, sizeof filled.message, item, index, count, status);
  WriteCallerSized(fault, filled);
}

// The pointer arrays of the first library's set, and packed copies of images with padded rows.
struct ExportArrays {
  Buffer<ExportRawFinger> fingers;
  Buffer<ExportRawSample> samples;
  Buffer<uint8_t> packed;
};

Status BuildSet(const KivFp_ExportSet& in, ExportArrays* arrays, ExportRawSet* set,
                ExportFault* fault) {
  if (in.fingerPositions == nullptr || in.images == nullptr) return kBadArgument;
  if (in.fingerCount > kMostRecordViews || in.viewsPerFinger > kMostRecordViews ||
      uint64_t{in.fingerCount} * in.viewsPerFinger > kMostRecordViews) {
    return kRecordTooManyViews;
  }
  if (in.width > 0xFFFF || in.height > 0xFFFF ||
      uint64_t{in.width} * in.height > uint64_t{INT32_MAX}) {
    return kUnsupportedSize;
  }
  const size_t stride = in.stride == 0 ? in.width : in.stride;
  if (stride < in.width) return kBadArgument;
  const uint32_t images = in.fingerCount * in.viewsPerFinger;
  arrays->fingers.Reset(in.fingerCount);
  arrays->samples.Reset(images);
  if ((in.fingerCount != 0 && !arrays->fingers.ok()) || (images != 0 && !arrays->samples.ok())) {
    return kNoMemory;
  }
  const size_t imageBytes = size_t{in.width} * in.height;
  if (stride != in.width && images != 0) {
    // Every image packed, in one block: more than the address space is no memory.
    if (uint64_t{imageBytes} * images > SIZE_MAX) return kNoMemory;
    arrays->packed.Reset(imageBytes * images);
    if (!arrays->packed.ok()) return kNoMemory;
  }
  for (uint32_t i = 0; i < images; ++i) {
    const uint8_t* pixels = in.images[i];
    if (pixels == nullptr) {
      fault->image = i + 1;
      return kBadArgument;
    }
    if (arrays->packed.ok()) {
      uint8_t* to = arrays->packed.data() + imageBytes * i;
      for (uint32_t y = 0; y < in.height; ++y) {
        std::memcpy(to + size_t{y} * in.width, pixels + y * stride, in.width);
      }
      pixels = to;
    }
    arrays->samples.data()[i].pixels = pixels;
  }
  for (uint32_t f = 0; f < in.fingerCount; ++f) {
    arrays->fingers.data()[f].fingerPosition = in.fingerPositions[f];
    arrays->fingers.data()[f].samples = arrays->samples.data() + f * in.viewsPerFinger;
  }
  *set = ExportRawSet{};
  set->fingerCount = static_cast<uint8_t>(in.fingerCount);
  set->samplesPerFinger = static_cast<uint8_t>(in.viewsPerFinger);
  set->width = static_cast<int32_t>(in.width);
  set->height = static_cast<int32_t>(in.height);
  set->fingers = arrays->fingers.data();
  return kOk;
}

Status ExportRecord(const KivFp_ExportSet* in, uint8_t** record, uint32_t* recordLength,
                    ExportFault* fault) {
  if (record == nullptr || !CallerSizeHolds(in)) return kBadArgument;
  // Raw or WSQ only: the export itself refuses other codes of its 8 bits, this wider ones.
  if (in->compression > 0xFF) return kBadArgument;
  ExportArrays arrays;
  ExportRawSet set;
  *fault = ExportFault{0, uint32_t(uint64_t{in->fingerCount} * in->viewsPerFinger)};
  const Status built = BuildSet(*in, &arrays, &set, fault);
  if (built != kOk) return built;
  return ExportSet(&set, record, recordLength, in->rolledImpression != 0 ? 1 : 0,
                   static_cast<uint8_t>(in->compression), DefaultExportEstimator(), fault);
}

Status ImportViews(const uint8_t* record, size_t length, KivFp_Views* out, ImportFault* fault) {
  if (record == nullptr) return kBadArgument;
  CKivFIREx parsed;
  Status status = parsed.Parse(record, length);
  if (status != kOk) {
    *fault = ImportFault{parsed.viewAtFault, parsed.SlotCount()};
    return status;
  }
  ImportRawSet set{};
  status = ImportParsed(parsed, &set, fault);
  if (status != kOk) return status;
  KivFp_View* views = AllocateZeroedArray<KivFp_View>(set.count);
  if (views == nullptr && set.count != 0) {
    VeltAPI_FreeImportRawSet(&set);
    return kNoMemory;
  }
  for (uint32_t i = 0; i < set.count; ++i) {
    const ImportRawImage& image = set.images[i];
    const uint8_t* header = parsed.views[i].viewHeader;
    KivFp_View& view = views[i];
    view.fingerPosition = image.fingerPosition;
    view.viewNumber = header[kViewNumber];
    view.quality = header[kViewQuality];
    view.impressionType = header[kViewImpressionType];
    view.width = image.width;
    view.height = image.height;
    view.length = image.length;
    view.pixels = image.pixels;  // handed over from the set
  }
  out->count = set.count;
  out->views = views;
  Release(set.images);
  return kOk;
}

}  // namespace
}  // namespace kiv

extern "C" KIVFP_API int32_t KIVFP_CALL KivFp_ExportRecord(const KivFp_ExportSet* set,
                                                           uint8_t** record, uint32_t* recordLength,
                                                           KivFp_Fault* fault) {
  if (fault != nullptr && !kiv::CallerSizeHolds(fault)) return kiv::kBadArgument;
  if (record != nullptr) *record = nullptr;
  kiv::ExportFault where;
  const kiv::Status status = kiv::ExportRecord(set, record, recordLength, &where);
  kiv::Report(fault, status, "image", where.image, where.images);
  return status;
}

extern "C" KIVFP_API void KIVFP_CALL KivFp_FreeRecord(uint8_t* record) { kiv::Release(record); }

extern "C" KIVFP_API int32_t KIVFP_CALL KivFp_ImportRecord(const uint8_t* record,
                                                           size_t recordLength, KivFp_Views* views,
                                                           KivFp_Fault* fault) {
  if (fault != nullptr && !kiv::CallerSizeHolds(fault)) return kiv::kBadArgument;
  kiv::ImportFault where;
  kiv::Status status = kiv::kBadArgument;
  if (views != nullptr) {
    views->count = 0;
    views->views = nullptr;
    status = kiv::ImportViews(record, recordLength, views, &where);
  }
  kiv::Report(fault, status, "view", where.view, where.views);
  return status;
}

extern "C" KIVFP_API void KIVFP_CALL KivFp_FreeViews(KivFp_Views* views) {
  if (views != nullptr) kiv::ReleaseOwningArray(views->views, views->count, &KivFp_View::pixels);
}
