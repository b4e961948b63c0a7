// The two export functions: raw images into one finger image record. Every image is rated on
// its raw pixels, optionally WSQ-compressed into one work buffer reused for the whole set, and
// stored as one view with its score as the view's quality; the serialized record goes to the
// caller in a buffer from the allocation point, released by VeltAPI_FreeExportISOData.
//
// ExportSet and ExportImage return the status of a refusal (and the image at fault), which the
// exported functions turn into 4. Sets the record could not hold faithfully are refused before
// anything is allocated:
// - a compression low byte other than 0 (raw) and 1 (WSQ), kBadArgument: no view may be written
//   from data that was not produced for it;
// - more than 255 images, kRecordTooManyViews: the import's image count is 8 bits wide, so a
//   larger record could never be read back whole;
// - a width or height that is not positive or above 65,535 (the view header's line lengths are
//   16 bits), or a W x H beyond a signed 32-bit int, kUnsupportedSize;
// - an image smaller than the estimator's minimum size, kImageTooSmall;
// - a record longer than the caller's 32-bit length field can report, kRecordTooLong (for raw
//   views known from the sizes alone, so refused before any image is rated);
// - a WSQ set whose decoding the import would not take on (more than kImportPixelBudget over
//   all its views: refused before any work when the pixels alone are too many);
// - a WSQ view that the import could not find again in the record or read back: the import's
//   walk over the stream must end where the stream ends, and its frame must be the image's.
#include "api/export_raw_to_iso.h"
#include "api/import_record.h"
#include "api/result_of_status.h"

#include <cstddef>
#include <cstdint>

#include "record/kiv_fir_ex.h"
#include "support/allocation.h"
#include "wsq/wsq_adapter.h"

namespace kiv {
namespace {

constexpr float kWsqBitrate = 0.75f;
// The caller's compression argument (its low 8 bits): raw or WSQ.
constexpr uint8_t kCompressionRaw = 0;
constexpr uint8_t kCompressionWsq = 1;

Status EstimateWithLibrary(void*, int width, int height, const uint8_t* pixels, int* quality,
                           QualityDetails* details) {
  return EstimateImageQuality(width, height, pixels, quality, details);
}

// What an export reads: a set of fingers (V1) or one image (V2).
struct ExportInput {
  uint8_t fingerCount = 0;
  uint8_t samplesPerFinger = 0;
  int32_t width = 0;
  int32_t height = 0;
  const ExportRawFinger* fingers = nullptr;  // V1
  uint8_t singlePosition = 0;                // V2
  const uint8_t* singlePixels = nullptr;     // V2
  bool single = false;
};

// kOk for a size the export takes; kUnsupportedSize for one a view header cannot hold,
// kImageTooSmall for one below the estimator's smallest size.
Status CheckSize(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return kUnsupportedSize;
  if (width * height > INT32_MAX) return kUnsupportedSize;
  if (width < kMinimumEstimateWidth || height < kMinimumEstimateHeight) return kImageTooSmall;
  return kOk;
}

// Whether the import finds the WSQ stream of length bytes whole in a view and reads back a frame
// of the exported size from it; *cost is then what the import counts for decoding it.
bool ImportCanReadBack(const uint8_t* stream, int32_t length, const ExportInput& in,
                       uint64_t* cost) {
  if (length <= 0) return false;
  WsqStreamShape shape;
  if (WsqMeasureStream(stream, static_cast<size_t>(length), &shape) != kOk ||
      shape.length != length) {
    return false;
  }
  int32_t width = 0;
  int32_t height = 0;
  if (WsqCheckImage(stream, static_cast<size_t>(length), SIZE_MAX, &width, &height) != kOk ||
      width != in.width || height != in.height) {
    return false;
  }
  *cost = WsqDecodeCost(width, height, shape.filterTaps);
  return true;
}

// A buffer of the export's (a raw record's, taken before the images are rated, or the WSQ
// streams'), uninitialised, released unless handed over.
constexpr size_t kRawRecordSlack = 64;
struct OwnedBuffer {
  OwnedBuffer() = default;
  OwnedBuffer(const OwnedBuffer&) = delete;
  OwnedBuffer& operator=(const OwnedBuffer&) = delete;
  ~OwnedBuffer() { Release(data); }
  uint8_t* Detach() {
    uint8_t* p = data;
    data = nullptr;
    return p;
  }
  uint8_t* data = nullptr;
  size_t size = 0;
};

Status RunExport(const ExportInput& in, uint8_t** record, uint32_t* recordLength,
                 int32_t rolledImpression, uint8_t compression, const ExportEstimator& estimator,
                 ExportFault* fault) {
  // Each image's WSQ encode and estimate take their large blocks one after the other: one set
  // of pages serves both (and every image of the set), so a first export touches few new ones.
  ScopedMemoryReuse reuse;
  const uint64_t viewCount = uint64_t{in.fingerCount} * in.samplesPerFinger;
  if (fault != nullptr) *fault = ExportFault{0, static_cast<uint32_t>(viewCount)};
  if (compression != kCompressionRaw && compression != kCompressionWsq) return kBadArgument;
  if (viewCount > kMostRecordViews) return kRecordTooManyViews;
  Status status = CheckSize(in.width, in.height);
  if (status != kOk) return status;
  if (estimator.estimate == nullptr) return kBadArgument;

  const uint32_t pixelCount = static_cast<uint32_t>(in.width) * static_cast<uint32_t>(in.height);
  if (compression == kCompressionRaw &&
      kGeneralHeaderSize + viewCount * (kViewHeaderSize + uint64_t{pixelCount}) > UINT32_MAX) {
    return kRecordTooLong;
  }
  // The import decodes at most kImportPixelBudget for one record, each pixel counting at least
  // once: a WSQ set beyond it is refused before any work, and the views' real cost below.
  if (compression == kCompressionWsq &&
      viewCount * WsqDecodeCost(in.width, in.height, 0) > kImportPixelBudget) {
    return kRecordPixelBudget;
  }
  uint64_t budgetLeft = kImportPixelBudget;
  // A raw record's length is known before any work: its buffer is taken first and lent to every
  // estimate for its work plane (the record is written only after the last one), so that the
  // call touches one plane of memory fewer. It has room for the plane's alignment beyond the
  // record. When it cannot be had the export fails as when the record's buffer fails at the end.
  const uint64_t rawLength =
      kGeneralHeaderSize + viewCount * (kViewHeaderSize + uint64_t{pixelCount});
  OwnedBuffer raw;
  if (compression == kCompressionRaw) {
    if (rawLength > SIZE_MAX - kRawRecordSlack) return kRecordTooLong;
    raw.size = static_cast<size_t>(rawLength) + kRawRecordSlack;
    raw.data = static_cast<uint8_t*>(AllocateHandedOver(raw.size));
    if (raw.data == nullptr) {
      if (recordLength != nullptr) *recordLength = static_cast<uint32_t>(rawLength);
      *record = nullptr;
      return kNoMemory;
    }
  }
  ScopedLentMemory lend(raw.data, raw.size);
  // One work buffer for every WSQ stream of the set, each written whole before it is read.
  OwnedBuffer work;
  if (compression == kCompressionWsq) {
    work.data = static_cast<uint8_t*>(Allocate(pixelCount));
    if (work.data == nullptr) return kNoMemory;
  }

  CKivFIREx fir;
  status = fir.Init(in.fingerCount, in.samplesPerFinger);
  if (status != kOk) return status;
  const uint8_t recordCompression =
      compression == kCompressionWsq ? kRecordCompressionWsq : kRecordCompressionNone;
  status = fir.SetDefaults(recordCompression);
  if (status != kOk) return status;

  const uint8_t impressionType = rolledImpression != 0 ? 1 : 0;
  uint8_t slot = 0;
  for (int f = 0; f < in.fingerCount; ++f) {
    uint8_t fingerPosition = in.singlePosition;
    const ExportRawSample* samples = nullptr;
    if (!in.single) {
      if (in.fingers == nullptr) return kBadArgument;
      fingerPosition = in.fingers[f].fingerPosition;
      samples = in.fingers[f].samples;
      if (samples == nullptr) return kBadArgument;
    }
    for (int s = 0; s < in.samplesPerFinger; ++s) {
      // From here on a failure is this image's.
      if (fault != nullptr) fault->image = uint32_t{slot} + 1;
      const uint8_t* pixels = in.single ? in.singlePixels : samples[s].pixels;
      if (pixels == nullptr) return kBadArgument;

      int32_t streamLength = 0;
      if (compression == kCompressionWsq) {
        status = WsqEncodeImage(work.data, kWsqBitrate, pixels, in.width, in.height, &streamLength);
        if (status != kOk) return status;
      }
      // The estimate always runs on the raw pixels.
      int score = 0;
      QualityDetails details{};
      status = estimator.estimate(estimator.context, in.width, in.height, pixels, &score, &details);
      if (status != kOk) return status;
      if (score < 1 || score > 100) return kImageScoreOutOfRange;

      const uint8_t* data = compression == kCompressionWsq ? work.data : pixels;
      const uint32_t length =
          compression == kCompressionWsq ? static_cast<uint32_t>(streamLength) : pixelCount;
      if (compression == kCompressionWsq) {
        uint64_t cost = 0;
        if (!ImportCanReadBack(work.data, streamLength, in, &cost)) return kWsqNotReadBack;
        if (cost > budgetLeft) return kRecordPixelBudget;
        budgetLeft -= cost;
      }
      // Raw pixels are the caller's for the whole call: the record reads them where they are.
      // A WSQ stream is copied, the work buffer being the next image's.
      status = fir.AddView(slot, static_cast<uint16_t>(in.height), fingerPosition,
                           static_cast<uint8_t>(s + 1), static_cast<uint8_t>(score), impressionType,
                           static_cast<uint16_t>(in.width), length, data,
                           compression == kCompressionRaw);
      if (status != kOk) return status;
      ++slot;
    }
  }
  if (fault != nullptr) fault->image = 0;

  const int64_t total = fir.totalLength;
  if (total <= 0 || static_cast<uint64_t>(total) > UINT32_MAX ||
      static_cast<uint64_t>(total) > SIZE_MAX) {
    return kRecordTooLong;
  }
  if (raw.data != nullptr && static_cast<uint64_t>(total) != rawLength) return kRecordTooLong;
  if (recordLength != nullptr) *recordLength = static_cast<uint32_t>(total);
  // A block of the record's own size, not a larger one the stages kept.
  uint8_t* buffer = raw.data != nullptr
                        ? raw.Detach()
                        : static_cast<uint8_t*>(AllocateHandedOver(static_cast<size_t>(total)));
  *record = buffer;
  if (buffer == nullptr) return kNoMemory;
  status = fir.Serialize(buffer);
  if (status != kOk) {
    Release(buffer);
    *record = nullptr;
    return status;
  }
  return kOk;
}

}  // namespace

ExportEstimator DefaultExportEstimator() {
  ExportEstimator estimator;
  estimator.estimate = EstimateWithLibrary;
  return estimator;
}

Status ExportSet(const ExportRawSet* set, uint8_t** record, uint32_t* recordLength,
                 int32_t rolledImpression, uint8_t compression, const ExportEstimator& estimator,
                 ExportFault* fault) {
  if (fault != nullptr) *fault = ExportFault{};
  if (set == nullptr || record == nullptr) return kBadArgument;
  ExportInput in;
  in.fingerCount = set->fingerCount;
  in.samplesPerFinger = set->samplesPerFinger;
  in.width = set->width;
  in.height = set->height;
  in.fingers = set->fingers;
  return RunExport(in, record, recordLength, rolledImpression, compression, estimator, fault);
}

Status ExportImage(uint8_t fingerPosition, uint16_t width, uint16_t height, const uint8_t* pixels,
                   uint8_t** record, uint32_t* recordLength, int32_t rolledImpression,
                   uint8_t compression, const ExportEstimator& estimator, ExportFault* fault) {
  if (fault != nullptr) *fault = ExportFault{};
  if (pixels == nullptr || record == nullptr) return kBadArgument;
  ExportInput in;
  in.fingerCount = 1;
  in.samplesPerFinger = 1;
  in.width = width;
  in.height = height;
  in.single = true;
  in.singlePosition = fingerPosition;
  in.singlePixels = pixels;
  return RunExport(in, record, recordLength, rolledImpression, compression, estimator, fault);
}

int32_t ExportRawSetToRecord(const ExportRawSet* set, uint8_t** record, uint32_t* recordLength,
                             int32_t rolledImpression, uint8_t compression,
                             const ExportEstimator& estimator) {
  if (set == nullptr || record == nullptr) return kResultNullArgument;
  return ResultOfStatus(
      ExportSet(set, record, recordLength, rolledImpression, compression, estimator, nullptr));
}

int32_t ExportRawImageToRecord(uint8_t fingerPosition, uint16_t width, uint16_t height,
                               const uint8_t* pixels, uint8_t** record, uint32_t* recordLength,
                               int32_t rolledImpression, uint8_t compression,
                               const ExportEstimator& estimator) {
  if (pixels == nullptr || record == nullptr) return kResultNullArgument;
  return ResultOfStatus(ExportImage(fingerPosition, width, height, pixels, record, recordLength,
                                    rolledImpression, compression, estimator, nullptr));
}

}  // namespace kiv

extern "C" KIV_API int32_t VeltAPI_ExportRawToISOV1(const ExportRawSet* set, uint8_t** record,
                                                    uint32_t* recordLength,
                                                    int32_t rolledImpression, uint8_t compression) {
  return kiv::ExportRawSetToRecord(set, record, recordLength, rolledImpression, compression,
                                   kiv::DefaultExportEstimator());
}

extern "C" KIV_API int32_t VeltAPI_ExportRawToISOV2(uint8_t fingerPosition, uint16_t width,
                                                    uint16_t height, const uint8_t* pixels,
                                                    uint8_t** record, uint32_t* recordLength,
                                                    int32_t rolledImpression, uint8_t compression) {
  return kiv::ExportRawImageToRecord(fingerPosition, width, height, pixels, record, recordLength,
                                     rolledImpression, compression, kiv::DefaultExportEstimator());
}
