// Building a record view by view: Init fixes fingers and views per finger, SetDefaults the fixed
// capture values, AddView fills one slot and keeps the header's record length up to date, and
// Serialize writes the finished record into a buffer of exactly totalLength bytes.
#include <cstring>

#include "record/kiv_fir_ex.h"
#include "support/allocation.h"

namespace kiv {
namespace {

constexpr uint16_t kPixelsPerInch = 500;
constexpr uint8_t kAcquisitionLevel = 30;
constexpr uint8_t kScaleUnitsPixelsPerInch = 1;
constexpr uint8_t kPixelDepth = 8;
constexpr uint8_t kHighestCompression = 5;
constexpr uint8_t kHighestImpressionType = 10;
// The view length field is 32 bits and counts the view header.
constexpr uint32_t kLongestViewData = UINT32_MAX - kViewHeaderSize;

}  // namespace

Status CKivFIREx::Init(uint8_t fingers, uint8_t viewsPerFingerArg) {
  if (fingers == 0 || viewsPerFingerArg == 0) return kBadArgument;
  ReleaseViews();
  std::memset(header, 0, sizeof header);
  std::memcpy(header + kHeaderFormatIdentifier, "FIR", 4);
  std::memcpy(header + kHeaderVersion, "010", 4);
  WriteBigEndian48(header + kHeaderRecordLength, kGeneralHeaderSize);
  totalLength = kGeneralHeaderSize;
  header[kHeaderFingerCount] = fingers;
  viewsPerFinger = viewsPerFingerArg;
  // A new record has no views yet, even if the object was used before.
  viewCount = 0;
  views = AllocateZeroedArray<ViewSlot>(uint32_t{fingers} * viewsPerFingerArg);
  if (views == nullptr) return kNoMemory;
  slotCount = uint32_t{fingers} * viewsPerFingerArg;
  return kOk;
}

Status CKivFIREx::SetDefaults(uint8_t compression) {
  if (FingerCount() == 0 || viewsPerFinger == 0) return kRecordNotInitialised;
  if (compression > kHighestCompression) return kBadArgument;
  WriteBigEndian16(header + kHeaderAcquisitionLevel, kAcquisitionLevel);
  header[kHeaderScaleUnits] = kScaleUnitsPixelsPerInch;
  // Horizontal and vertical scan resolution, then horizontal and vertical image resolution.
  for (size_t offset = kHeaderScanResolution; offset < kHeaderImageResolution + 4; offset += 2) {
    WriteBigEndian16(header + offset, kPixelsPerInch);
  }
  header[kHeaderPixelDepth] = kPixelDepth;
  header[kHeaderCompression] = compression;
  return kOk;
}

Status CKivFIREx::AddView(uint8_t slot, uint16_t height, uint8_t fingerPosition, uint8_t viewNumber,
                          uint8_t quality, uint8_t impressionType, uint16_t width, uint32_t length,
                          const uint8_t* data, bool borrow) {
  // Views are null after an Init whose slot allocation failed: nothing can be added then.
  if (FingerCount() == 0 || viewsPerFinger == 0 || views == nullptr) return kRecordNotInitialised;
  if (slot >= SlotCount() || length == 0 || data == nullptr || viewNumber > viewsPerFinger ||
      viewNumber == 0 || quality < 1 || quality > 100 || impressionType > kHighestImpressionType ||
      length > kLongestViewData) {
    return kBadArgument;
  }
  ViewSlot& view = views[slot];
  // Adding to a slot that already holds a view replaces it: its length and count are taken back
  // first, so that viewCount counts filled slots and totalLength matches what Serialize writes.
  if (view.data != nullptr) {
    if (!view.borrowed) Release(view.data);
    view.data = nullptr;
    view.borrowed = false;
    --viewCount;
    totalLength -= ReadBigEndian32(view.viewHeader + kViewLength);
    WriteBigEndian48(header + kHeaderRecordLength, static_cast<uint64_t>(totalLength));
  }
  WriteBigEndian32(view.viewHeader + kViewLength, length + kViewHeaderSize);
  view.viewHeader[kViewFingerPosition] = fingerPosition;
  view.viewHeader[kViewCountOfViews] = viewsPerFinger;
  view.viewHeader[kViewNumber] = viewNumber;
  view.viewHeader[kViewQuality] = quality;
  view.viewHeader[kViewImpressionType] = impressionType;
  WriteBigEndian16(view.viewHeader + kViewWidth, width);
  WriteBigEndian16(view.viewHeader + kViewHeight, height);
  view.viewHeader[kViewReserved] = 0;

  if (borrow) {
    view.data = const_cast<uint8_t*>(data);  // only read, by Serialize
    view.borrowed = true;
  } else {
    view.data = static_cast<uint8_t*>(Allocate(length));
    if (view.data == nullptr) return kNoMemory;
    std::memcpy(view.data, data, length);
  }
  ++viewCount;
  totalLength += int64_t{length} + int64_t{kViewHeaderSize};
  WriteBigEndian48(header + kHeaderRecordLength, static_cast<uint64_t>(totalLength));
  return kOk;
}

Status CKivFIREx::Serialize(uint8_t* destination) const {
  if (destination == nullptr) return kBadArgument;
  if (FingerCount() == 0 || viewsPerFinger == 0) return kRecordNotInitialised;
  const uint32_t slots = SlotCount();
  if (viewCount != slots || views == nullptr) return kRecordViewCountMismatch;
  // An empty slot is never written, whatever the count says (a failed Parse counts every slot).
  for (uint32_t i = 0; i < slots; ++i) {
    if (views[i].data == nullptr) return kRecordViewCountMismatch;
  }
  std::memcpy(destination, header, kGeneralHeaderSize);
  uint8_t* out = destination + kGeneralHeaderSize;
  for (uint32_t i = 0; i < slots; ++i) {
    const ViewSlot& view = views[i];
    const size_t dataLength = ViewDataLength(view);
    std::memcpy(out, view.viewHeader, kViewHeaderSize);
    out += kViewHeaderSize;
    std::memcpy(out, view.data, dataLength);
    out += dataLength;
  }
  return kOk;
}

}  // namespace kiv
