// The import: a finger image record back into raw images, one ImportRawImage per view in record
// order (record_reader.cpp says which views a record has). Uncompressed views (and views of any
// codec other than WSQ) are copied as stored; WSQ views are measured, their frame checked as the
// decoder will check it, and only then is the image buffer allocated and decoded into. Reads
// nothing beyond the caller's length; once the set has been written to, any failure leaves it
// empty.
#include <cstring>

#include "KivExportRawToISO.h"
#include "api/import_record.h"
#include "api/result_of_status.h"
#include "record/kiv_fir_ex.h"
#include "support/allocation.h"
#include "wsq/wsq_adapter.h"

namespace kiv {
namespace {

// Decodes one WSQ view into a buffer of the frame's width x height bytes stored in the entry,
// and gives the entry the frame's size, so that width x height always describes the buffer
// (whatever the view header says).
Status DecodeWsqView(const ViewSlot& view, size_t dataLength, ImportRawImage& entry) {
  int32_t streamLength = 0;
  Status status = WsqStreamLength(view.data, dataLength, &streamLength);
  if (status != kOk) return status;
  const size_t length = static_cast<size_t>(streamLength);
  int32_t width = 0;
  int32_t height = 0;
  status = WsqCheckImage(view.data, length, SIZE_MAX, &width, &height);
  if (status != kOk) return status;
  // The entry's width and height are 16 bits wide, as are the frame's.
  if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return kUnsupportedSize;
  const size_t imageSize = size_t(width) * size_t(height);
  entry.pixels = static_cast<uint8_t*>(Allocate(imageSize));
  if (entry.pixels == nullptr) return kNoMemory;
  int32_t decodedWidth = 0;
  int32_t decodedHeight = 0;
  status =
      WsqDecodeImage(entry.pixels, imageSize, view.data, length, &decodedWidth, &decodedHeight);
  if (status != kOk) return status;
  if (decodedWidth != width || decodedHeight != height) return kUnsupportedSize;
  entry.width = static_cast<uint16_t>(width);
  entry.height = static_cast<uint16_t>(height);
  return kOk;
}

// Fills one entry from one view.
Status ImportView(const ViewSlot& view, bool wsq, ImportRawImage& entry) {
  const uint8_t* viewHeader = view.viewHeader;
  const size_t dataLength = ViewDataLength(view);
  entry.width = ReadBigEndian16(viewHeader + kViewWidth);
  entry.height = ReadBigEndian16(viewHeader + kViewHeight);
  if (wsq) {
    const Status status = DecodeWsqView(view, dataLength, entry);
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

Status ImportParsed(const CKivFIREx& parsed, ImportRawSet* set, ImportFault* fault) {
  const uint32_t views = parsed.SlotCount();
  if (fault != nullptr) *fault = ImportFault{0, views};
  // The set's count is 8 bits wide; a record with more views is refused rather than cut short.
  if (views > kMostRecordViews) return kRecordTooManyViews;

  ImportRawImage* images = AllocateZeroedArray<ImportRawImage>(views);
  if (images == nullptr) {
    set->count = 0;
    set->images = nullptr;
    return kNoMemory;
  }
  set->count = static_cast<uint8_t>(views);
  set->images = images;
  const bool wsq = parsed.Compression() == kRecordCompressionWsq;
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

Status ImportRecord(const uint8_t* record, size_t length, ImportRawSet* set, ImportFault* fault) {
  if (fault != nullptr) *fault = ImportFault{};
  if (record == nullptr || set == nullptr) return kBadArgument;
  CKivFIREx parsed;
  const Status parsedStatus = parsed.Parse(record, length);
  if (parsedStatus != kOk) {
    if (fault != nullptr) *fault = ImportFault{parsed.viewAtFault, parsed.SlotCount()};
    return parsedStatus;
  }
  return ImportParsed(parsed, set, fault);
}

}  // namespace kiv

extern "C" KIV_API int32_t VeltAPI_ImportISOToRaw(const uint8_t* record, uint32_t recordLength,
                                                  ImportRawSet* set) {
  if (record == nullptr || set == nullptr) return kResultNullArgument;
  return kiv::ResultOfStatus(kiv::ImportRecord(record, recordLength, set, nullptr));
}
