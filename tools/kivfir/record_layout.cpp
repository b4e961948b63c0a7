// The tool's account of a record's layout and its first problem (see record_layout.h).
#include "record_layout.h"

#include <cstring>

#include "record/record_format.h"
#include "support/byte_order.h"
#include "wsq/wsq_adapter.h"

namespace kivfir {

RecordLayout ReadRecordLayout(const std::vector<uint8_t>& b) {
  RecordLayout r;
  if (b.size() < kiv::kGeneralHeaderSize) {
    r.problem =
        b.empty() ? "the file is empty"
                  : "too short for a finger image record (" + std::to_string(b.size()) + " bytes)";
    return r;
  }
  if (std::memcmp(&b[kiv::kHeaderFormatIdentifier], "FIR", 4) != 0) {
    r.problem = "not a finger image record (no FIR identifier)";
    return r;
  }
  r.isRecord = true;
  r.storedLength = kiv::ReadBigEndian48(&b[kiv::kHeaderRecordLength]);
  r.fingers = b[kiv::kHeaderFingerCount];
  r.compression = b[kiv::kHeaderCompression];
  uint32_t count = 0;
  switch (kiv::CountRecordViews(b.data(), b.size(), &count)) {
    case kiv::kOk:
      break;
    case kiv::kRecordTooManyViews:
      r.problem = "more than " + std::to_string(kiv::kMostRecordViews) + " views";
      return r;
    default:  // no count of views
      r.problem = b.size() < kiv::kGeneralHeaderSize + kiv::kViewHeaderSize
                      ? "the header names " + std::to_string(r.fingers) +
                            " fingers, but the record ends before the first view"
                      : "view 1: its count of views is 0";
      return r;
  }
  r.expectedViews = count;
  size_t offset = kiv::kGeneralHeaderSize;
  const std::string of = " of " + std::to_string(r.expectedViews);
  for (size_t i = 0; i < r.expectedViews; ++i) {
    const std::string view = "view " + std::to_string(i + 1) + of + ": ";
    uint32_t viewLength = 0;
    const kiv::Status measured = kiv::MeasureRecordView(b.data(), b.size(), offset, &viewLength);
    if (measured == kiv::kRecordViewHeaderCut) {
      r.problem = view + "the record ends inside or before its header";
      break;
    }
    ViewLayout v;
    v.offset = offset;
    v.header = kiv::ReadViewHeader(&b[offset]);
    const std::string length = "its length " + std::to_string(v.header.length);
    if (measured != kiv::kOk) {
      r.problem = view + length +
                  (v.header.length < kiv::kViewHeaderSize ? " is shorter than its header"
                                                          : " runs past the end of the record");
      break;
    }
    const uint8_t* data = &b[offset + kiv::kViewHeaderSize];
    const size_t dataLength = viewLength - kiv::kViewHeaderSize;
    if (r.compression == kiv::kRecordCompressionWsq) {
      const kiv::Status code = kiv::WsqStreamLength(data, dataLength, &v.wsqLength);
      if (code == kiv::kWsqNoStartOfImage) {
        r.problem = view + "WSQ stream has no start marker";
      } else if (code != kiv::kOk) {
        r.problem = view + "WSQ stream has no end marker";
      } else if (kiv::WsqProbeSize(data, size_t(v.wsqLength), &v.wsqWidth, &v.wsqHeight) !=
                 kiv::kOk) {
        r.problem = view + "WSQ stream has no readable frame header";
      }
    }
    r.views.push_back(v);
    offset += viewLength;
    if (!r.problem.empty()) break;
  }
  r.end = offset;
  return r;
}

}  // namespace kivfir
