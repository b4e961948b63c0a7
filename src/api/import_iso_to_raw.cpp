// The import: a finger image record back into raw images, one ImportRawImage per view in record
// order. Uncompressed views (and views of any codec other than WSQ) are copied as stored; WSQ
// views are measured, probed and decoded. Reads nothing beyond the caller's length; once the set
// has been written to, any failure leaves it empty.
#include <cstring>

#include "KivExportRawToISO.h"
#include "record/kiv_fir_ex.h"
#include "support/allocation.h"
#include "wsq/wsq_adapter.h"

namespace kiv {
namespace {

constexpr uint8_t kCompressionWsq = 2;
// The set's count is 8 bits wide; a record with more views is refused rather than cut short.
constexpr uint32_t kMostImportedViews = 255;

// Decodes one WSQ view into a buffer of the frame's width x height bytes stored in the entry.
bool DecodeWsqView(const ViewSlot& view, size_t dataLength, ImportRawImage& entry) {
  int32_t streamLength = 0;
  if (WsqStreamLength(view.data, dataLength, &streamLength) != 0) return false;
  int32_t width = 0;
  int32_t height = 0;
  if (WsqProbeSize(view.data, static_cast<size_t>(streamLength), &width, &height) != 0) {
    return false;
  }
  // An empty frame holds no image to decode.
  if (width <= 0 || height <= 0) return false;
  const uint64_t imageSize = uint64_t(width) * uint64_t(height);
  if (imageSize > SIZE_MAX) return false;
  entry.pixels = static_cast<uint8_t*>(Allocate(static_cast<size_t>(imageSize)));
  if (entry.pixels == nullptr) return false;
  int32_t decodedWidth = 0;
  int32_t decodedHeight = 0;
  if (WsqDecodeImage(entry.pixels, static_cast<size_t>(imageSize), view.data,
                     static_cast<size_t>(streamLength), &decodedWidth, &decodedHeight) != 0) {
    return false;
  }
  // The buffer was sized from the probe; a decoder that disagrees has not filled it.
  return decodedWidth == width && decodedHeight == height;
}

// Fills one entry from one view; false when the view cannot be turned into an image.
bool ImportView(const ViewSlot& view, bool wsq, ImportRawImage& entry) {
  const uint8_t* viewHeader = view.viewHeader;
  const size_t dataLength = ViewDataLength(view);
  if (wsq) {
    if (!DecodeWsqView(view, dataLength, entry)) return false;
  } else {
    entry.pixels = static_cast<uint8_t*>(Allocate(dataLength));
    if (entry.pixels == nullptr) return false;
    if (dataLength != 0) std::memcpy(entry.pixels, view.data, dataLength);
  }
  entry.length = static_cast<uint32_t>(dataLength);
  entry.fingerPosition = viewHeader[kViewFingerPosition];
  entry.width = ReadBigEndian16(viewHeader + kViewWidth);
  entry.height = ReadBigEndian16(viewHeader + kViewHeight);
  return true;
}

}  // namespace
}  // namespace kiv

extern "C" KIV_API int32_t VeltAPI_ImportISOToRaw(const uint8_t* record, uint32_t recordLength,
                                                  ImportRawSet* set) {
  if (record == nullptr || set == nullptr) return kResultNullArgument;
  kiv::CKivFIREx parsed;
  if (parsed.Parse(record, recordLength) != kiv::kRecordOk) return kResultFailed;
  const uint32_t views = parsed.SlotCount();
  if (views > kiv::kMostImportedViews) return kResultFailed;

  ImportRawImage* images = kiv::AllocateZeroedArray<ImportRawImage>(views);
  if (images == nullptr) {
    set->count = 0;
    set->images = nullptr;
    return kResultFailed;
  }
  set->count = static_cast<uint8_t>(views);
  set->images = images;
  const bool wsq = parsed.Compression() == kiv::kCompressionWsq;
  for (uint32_t i = 0; i < views; ++i) {
    if (!kiv::ImportView(parsed.views[i], wsq, images[i])) {
      VeltAPI_FreeImportRawSet(set);
      return kResultFailed;
    }
  }
  return kResultOk;
}
