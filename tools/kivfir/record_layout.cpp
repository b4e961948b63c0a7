// The tool's reading of a record's layout and its first problem (see record_layout.h).
#include "record_layout.h"

#include "wsq/wsq_adapter.h"

namespace kivfir {
uint32_t BigEndian(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

namespace {

// Number of views that tile bytes[32, end) exactly, or -1.
long TilingViews(const std::vector<uint8_t>& b, size_t end) {
  size_t offset = kGeneralHeaderBytes;
  long count = 0;
  while (offset < end) {
    if (offset + kViewHeaderBytes > end) return -1;
    const uint32_t length = BigEndian(&b[offset], 4);
    if (length < kViewHeaderBytes || length > end - offset) return -1;
    offset += length;
    if (++count > 255) return count;
  }
  return offset == end ? count : -1;
}

}  // namespace

RecordLayout ReadRecordLayout(const std::vector<uint8_t>& b) {
  RecordLayout r;
  if (b.size() < kGeneralHeaderBytes) {
    r.problem =
        b.empty() ? "the file is empty"
                  : "too short for a finger image record (" + std::to_string(b.size()) + " bytes)";
    return r;
  }
  if (!(b[0] == 'F' && b[1] == 'I' && b[2] == 'R' && b[3] == 0)) {
    r.problem = "not a finger image record (no FIR identifier)";
    return r;
  }
  r.isRecord = true;
  for (int i = 8; i < 14; ++i) r.storedLength = (r.storedLength << 8) | b[size_t(i)];
  r.fingers = b[18];
  r.compression = b[29];
  long tiled = -1;
  if (r.storedLength <= b.size()) {
    tiled = TilingViews(b, b.size());
    if (tiled < 0 && r.storedLength >= kGeneralHeaderBytes && r.storedLength < b.size())
      tiled = TilingViews(b, size_t(r.storedLength));
  }
  if (tiled == 0 && r.fingers != 0) tiled = -1;
  if (tiled > 255) {
    r.problem = "more than 255 views";
    return r;
  }
  if (tiled >= 0) {
    r.expectedViews = size_t(tiled);
  } else if (r.fingers != 0) {
    if (b.size() < kGeneralHeaderBytes + kViewHeaderBytes) {
      r.problem = "the header names " + std::to_string(r.fingers) +
                  " fingers, but the record ends before the first view";
      return r;
    }
    const unsigned perFinger = b[kGeneralHeaderBytes + 5];
    if (perFinger == 0) {
      r.problem = "view 1: its count of views is 0";
      return r;
    }
    r.expectedViews = size_t(r.fingers) * perFinger;
    if (r.expectedViews > 255) {
      r.problem = "more than 255 views";
      return r;
    }
  }
  size_t offset = kGeneralHeaderBytes;
  const std::string of = " of " + std::to_string(r.expectedViews);
  for (size_t i = 0; i < r.expectedViews; ++i) {
    const std::string view = "view " + std::to_string(i + 1) + of + ": ";
    if (offset + kViewHeaderBytes > b.size()) {
      r.problem = view + "the record ends inside or before its header";
      break;
    }
    ViewLayout v;
    const uint8_t* h = &b[offset];
    v.offset = offset;
    v.length = BigEndian(h, 4);
    v.finger = h[4];
    v.viewCount = h[5];
    v.viewNumber = h[6];
    v.quality = h[7];
    v.impression = h[8];
    v.width = uint16_t(BigEndian(h + 9, 2));
    v.height = uint16_t(BigEndian(h + 11, 2));
    if (v.length < kViewHeaderBytes) {
      r.problem = view + "its length " + std::to_string(v.length) + " is shorter than its header";
      break;
    }
    if (v.length > b.size() - offset) {
      r.problem =
          view + "its length " + std::to_string(v.length) + " runs past the end of the record";
      break;
    }
    const uint8_t* data = h + kViewHeaderBytes;
    const size_t dataLength = v.length - kViewHeaderBytes;
    if (r.compression == 2) {
      const int32_t code = kiv::WsqStreamLength(data, dataLength, &v.wsqLength);
      if (code == kiv::kWsqNoStartOfImage) {
        r.problem = view + "WSQ stream has no start marker";
      } else if (code != 0) {
        r.problem = view + "WSQ stream has no end marker";
      } else if (kiv::WsqProbeSize(data, size_t(v.wsqLength), &v.wsqWidth, &v.wsqHeight) != 0) {
        r.problem = view + "WSQ stream has no readable frame header";
      }
    }
    r.views.push_back(v);
    offset += v.length;
    if (!r.problem.empty()) break;
  }
  r.end = offset;
  return r;
}

}  // namespace kivfir
