// ISO/IEC 19794-4:2005 and ANSI/INCITS 381-2004 finger image records: one layout behind two
// general headers. The 2005 header is 32 bytes; the ANSI one is 36, with a 4-byte CBEFF product
// ID (owner, type) after the record length, so that every later field sits 4 bytes further
// (record/record_format.h). Which views a record has and where each lies is the library's own
// reading (record/record_views.h: the views that tile the record, else byte 18 x the first
// view's count of views). Reads the bytes it is given; writes a new buffer.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "formats/finger_record.h"
#include "formats/format_parts.h"
#include "record/record_format.h"
#include "record/record_views.h"
#include "support/byte_order.h"
#include "support/status.h"

namespace kiv {
namespace formats {
namespace {

constexpr uint8_t kQualityNotComputed = 254;
// The most views the reader takes from one record, as in every format.
constexpr uint32_t kMostFamilyViews = uint32_t{kMostViews};

// Where the general header's fields lie in each of the two layouts.
struct HeaderPlaces {
  RecordHeaderLayout layout;
  size_t size, device, level, count, units, scan, image, depth, compression, reserved;
};
HeaderPlaces PlacesOf(Format format) {
  const size_t shift = format == Format::kAnsi381 ? kAnsiHeaderShift : 0;
  return HeaderPlaces{format == Format::kAnsi381 ? kAnsiRecordHeader : kIsoRecordHeader,
                      kGeneralHeaderSize + shift,
                      kHeaderDeviceId + shift,
                      kHeaderAcquisitionLevel + shift,
                      kHeaderFingerCount + shift,
                      kHeaderScaleUnits + shift,
                      kHeaderScanResolution + shift,
                      kHeaderImageResolution + shift,
                      kHeaderPixelDepth + shift,
                      kHeaderCompression + shift,
                      kHeaderReserved + shift};
}

// The offsets of the record's views as the record walker reads them; false (with a finding)
// when they cannot be read. Bytes after the views are named in a warning: after the stored
// record length, or after the views byte 18 names when the views do not tile the record.
bool FindViews(const HeaderPlaces& p, const uint8_t* b, size_t length, std::vector<size_t>* offsets,
               std::vector<Finding>* findings) {
  RecordViewCount count;
  switch (CountRecordViews(b, length, p.layout, kMostFamilyViews, &count)) {
    case kOk:
      break;
    case kRecordTooManyViews:
      AddError(findings, "too-many-views", 0, "number of fingers", p.count,
               "more than " + std::to_string(kMostFamilyViews) + " views");
      return false;
    default:  // no count of views: fingers named and no view to count them by
      if (length - p.size < kViewHeaderSize) {
        AddError(findings, "view-length", 1, "length", p.size,
                 "the header names " + std::to_string(b[p.count]) + " fingers, but only " +
                     std::to_string(length - p.size) +
                     " bytes are left for the 14-byte view header at offset " +
                     std::to_string(p.size));
      } else {
        AddError(findings, "view-count", 1, "count of views", p.size + kViewCountOfViews,
                 "0, and the views do not tile the record: no views to read");
      }
      return false;
  }
  // As many as are counted, when the bytes have room for them.
  offsets->reserve(std::min<size_t>(count.views, (length - p.size) / kViewHeaderSize));
  size_t offset = p.size;
  for (uint32_t i = 0; i < count.views; ++i) {
    const uint32_t number = i + 1;
    uint32_t viewLength = 0;
    const Status measured = MeasureRecordView(b, length, offset, &viewLength);
    if (measured == kRecordViewHeaderCut) {
      AddError(findings, "view-length", number, "length", offset,
               "only " + std::to_string(length - offset) +
                   " bytes left for the 14-byte view header at offset " + std::to_string(offset));
      return false;
    }
    const uint32_t l = ReadBigEndian32(b + offset + kViewLength);
    if (measured != kOk && l < kViewHeaderSize) {
      AddError(findings, "view-length", number, "length", offset,
               std::to_string(l) + ", shorter than the 14-byte view header");
      return false;
    }
    if (measured != kOk) {
      AddError(findings, "view-length", number, "length", offset,
               std::to_string(l) + " bytes from offset " + std::to_string(offset) +
                   " run past the end of the record (" + std::to_string(length) + " bytes)");
      return false;
    }
    offsets->push_back(offset);
    offset += viewLength;
  }
  const uint64_t stored = ReadBigEndian48(b + kHeaderRecordLength);
  if (count.counting == ViewCounting::kTiledToStoredLength) {
    AddWarning(findings, "trailing-bytes", 0, "record length", kHeaderRecordLength,
               std::to_string(length - stored) + " bytes after the record's stored length");
  } else if (count.counting == ViewCounting::kByCount && offset < length) {
    AddWarning(findings, "trailing-bytes", 0, "number of fingers", p.count,
               std::to_string(length - offset) + " bytes after the " + std::to_string(count.views) +
                   (p.layout.countsViews
                        ? " views that the number of views names"
                        : " views that the number of fingers and the first count of views name") +
                   " (the views do not tile the record)");
  }
  return true;
}

// The acquisition level a record of this resolution has (10: 125 ppi, 20: 250, 30: 500,
// 40: 1000), for sources without the field.
uint16_t LevelOfResolution(const FingerView& v) {
  const uint32_t ppi = v.scaleUnits == 2 ? (uint32_t(v.scanH) * 254 + 50) / 100 : v.scanH;
  if (ppi >= 1000) return 40;
  if (ppi >= 500) return 30;
  if (ppi >= 250) return 20;
  return 10;
}

}  // namespace

ReadResult ReadFir2005Family(Format format, const uint8_t* b, size_t length) {
  ReadResult r;
  const HeaderPlaces p = PlacesOf(format);
  FingerRecord& rec = r.record;
  rec.format = format;
  if (length < p.size) {
    AddError(&r.findings, "record-length", 0, "general header", 0,
             std::to_string(length) + " bytes, shorter than the " + std::to_string(p.size) +
                 "-byte general header");
    return r;
  }
  if (format == Format::kAnsi381) {
    rec.productOwner = ReadBigEndian16(b + kAnsiHeaderProductId);
    rec.productType = ReadBigEndian16(b + kAnsiHeaderProductId + 2);
  }
  rec.deviceId = ReadBigEndian16(b + p.device);
  rec.acquisitionLevel = ReadBigEndian16(b + p.level);
  rec.countField = b[p.count];
  Compression compression = Compression::kRaw;
  if (!CompressionFrom2005Code(b[p.compression], &compression)) {
    AddError(&r.findings, "compression", 0, "image compression algorithm", p.compression,
             std::to_string(b[p.compression]) + ", not 0 to 5");
    return r;
  }
  std::vector<size_t> offsets;
  if (!FindViews(p, b, length, &offsets, &r.findings)) return r;
  rec.views.reserve(offsets.size());
  for (size_t i = 0; i < offsets.size(); ++i) {
    const uint8_t* v = b + offsets[i];
    const ViewHeaderFields h = ReadViewHeader(v);
    FingerView view;
    view.headerOffset = offsets[i];
    view.dataOffset = offsets[i] + kViewHeaderSize;
    view.finger = h.fingerPosition;
    view.viewNumber = h.viewNumber;
    view.representationNumber = uint8_t(i + 1);
    if (h.quality != kQualityNotComputed)
      view.quality.push_back(QualityBlock{h.quality, 0, 0, false});
    view.impression = h.impressionType;
    view.width = h.width;
    view.height = h.height;
    view.scaleUnits = b[p.units];
    view.scanH = ReadBigEndian16(b + p.scan);
    view.scanV = ReadBigEndian16(b + p.scan + 2);
    view.imageH = ReadBigEndian16(b + p.image);
    view.imageV = ReadBigEndian16(b + p.image + 2);
    view.bitDepth = b[p.depth];
    view.compression = compression;
    view.data.assign(v + kViewHeaderSize, v + h.length);
    rec.views.push_back(std::move(view));
  }
  r.ok = true;
  return r;
}

WriteResult WriteFir2005Family(Format format, const FingerRecord& rec, const WriteOptions& o) {
  WriteResult r;
  const HeaderPlaces p = PlacesOf(format);
  const bool sameFamily = rec.format == Format::kIso2005 || rec.format == Format::kAnsi381;
  const FingerView& first = rec.views.front();
  std::vector<Finding>* f = &r.findings;
  // One scale, resolution, depth and compression for all views.
  for (size_t i = 1; i < rec.views.size(); ++i) {
    const FingerView& v = rec.views[i];
    const uint32_t n = uint32_t(i + 1);
    if (v.scaleUnits != first.scaleUnits || v.scanH != first.scanH || v.scanV != first.scanV ||
        v.imageH != first.imageH || v.imageV != first.imageV)
      AddError(f, "one-resolution", n, "resolution", 0,
               "differs from view 1's; the general header holds one resolution for all views");
    if (v.bitDepth != first.bitDepth)
      AddError(f, "one-depth", n, "bit depth", 0,
               std::to_string(v.bitDepth) + " bits, view 1 " + std::to_string(first.bitDepth) +
                   ": the general header holds one depth for all views");
    if (v.compression != first.compression)
      AddError(f, "one-compression", n, "compression", 0,
               std::string(CompressionName(v.compression)) + ", view 1 " +
                   CompressionName(first.compression) +
                   ": the general header holds one compression for all views");
  }
  const int code = CompressionTo2005Code(first.compression);
  if (code < 0)
    AddError(
        f, "compression", 1, "compression", 0,
        std::string(CompressionName(first.compression)) + " has no code in " + FormatTitle(format));
  if (first.compression == Compression::kJpeg2000Lossless ||
      first.compression == Compression::kJpegLossless)
    WarnLost(f, format, 0, "lossless flag of the compression", CompressionName(first.compression));
  // Views per finger, in record order.
  std::map<uint8_t, uint32_t> perFinger;
  for (const FingerView& v : rec.views) ++perFinger[v.finger];
  for (const auto& e : perFinger) {
    if (e.second > 255)
      AddError(f, "view-count", 0, "count of views", 0,
               "finger " + std::to_string(e.first) + " has " + std::to_string(e.second) +
                   " views, more than 255");
  }
  const size_t countValue =
      format == Format::kAnsi381 || o.countViews ? rec.views.size() : perFinger.size();
  if (countValue > 255)
    AddError(f, "finger-count", 0, "number of fingers", 0,
             std::to_string(countValue) + ", more than a byte holds");

  // What the target cannot hold.
  if (format == Format::kIso2005) WarnLostProductId(f, format, rec);
  for (size_t i = 0; i < rec.views.size(); ++i) {
    const FingerView& v = rec.views[i];
    const uint32_t n = uint32_t(i + 1);
    if (v.captured.DateKnown() || v.captured.TimeKnown())
      WarnLost(f, format, n, "capture date and time", CaptureTimeText(v.captured));
    if (!v.captureDate.empty())
      WarnLost(f, format, n, "capture date (FCD)", Shortened(v.captureDate));
    if (!v.sourceAgency.empty())
      WarnLost(f, format, n, "source agency (SRC)", Shortened(v.sourceAgency));
    if (v.deviceTechnology != 0)
      WarnLost(f, format, n, "capture device technology", std::to_string(v.deviceTechnology));
    if (v.deviceVendor != 0) WarnLost(f, format, n, "capture device vendor", Hex16(v.deviceVendor));
    if (!v.certifications.empty())
      WarnLost(f, format, n, "certification blocks", std::to_string(v.certifications.size()));
    if (!v.extendedData.empty())
      WarnLost(f, format, n, "extended data", std::to_string(v.extendedData.size()) + " bytes");
    const std::vector<QualityBlock> kept = KeptQuality(format, v, n, f);
    if (kept.size() > 1)
      WarnLost(f, format, n, "quality blocks after the first", std::to_string(kept.size() - 1));
    if (!kept.empty() && kept[0].idsKnown && (kept[0].vendor != 0 || kept[0].algorithm != 0))
      WarnLost(f, format, n, "quality algorithm vendor and ID",
               Hex16(kept[0].vendor) + " " + Hex16(kept[0].algorithm));
    if (v.data.size() > UINT32_MAX - kViewHeaderSize)
      AddError(f, "view-length", n, "length", 0, "image data too long for a view");
    if (i > 0 && v.deviceType != first.deviceType)
      WarnLost(f, format, n, "capture device type of each view", Hex16(v.deviceType));
  }
  if (rec.format == Format::kAnsiNist)
    WarnLost(f, format, 0, "transaction fields (Type-1, Type-2)", TransactionText(rec.transaction));
  if (CountFindings(*f, Severity::kError) != 0) return r;

  std::vector<uint8_t>& out = r.bytes;
  out.assign(p.size, 0);
  std::memcpy(out.data(),
              "FIR\0"
              "010\0",
              8);
  if (format == Format::kAnsi381) {
    uint16_t owner = o.productOwner, type = o.productType;
    if (!o.productIdGiven && rec.format == Format::kAnsi381 && rec.productOwner != 0) {
      owner = rec.productOwner;
      type = rec.productType;
    } else if (!o.productIdGiven && rec.format == Format::kAnsi381) {
      AddWarning(f, "product-id", 0, "CBEFF product ID", 0,
                 "the source names no owner (" + Hex16(rec.productOwner) + " " +
                     Hex16(rec.productType) + "); written as " + Hex16(owner) + " " + Hex16(type));
    }
    WriteBigEndian16(&out[kAnsiHeaderProductId], owner);
    WriteBigEndian16(&out[kAnsiHeaderProductId + 2], type);
  }
  const uint16_t device = sameFamily ? rec.deviceId : first.deviceType;
  const uint16_t level =
      sameFamily && rec.acquisitionLevel != 0 ? rec.acquisitionLevel : LevelOfResolution(first);
  WriteBigEndian16(&out[p.device], device);
  WriteBigEndian16(&out[p.level], level);
  out[p.count] = uint8_t(countValue);
  out[p.units] = first.scaleUnits;
  WriteBigEndian16(&out[p.scan], first.scanH);
  WriteBigEndian16(&out[p.scan + 2], first.scanV);
  WriteBigEndian16(&out[p.image], first.imageH);
  WriteBigEndian16(&out[p.image + 2], first.imageV);
  out[p.depth] = first.bitDepth;
  out[p.compression] = uint8_t(code);
  std::map<uint8_t, uint32_t> numbered;
  std::vector<Finding> again;  // the quality warnings, given above already
  for (size_t i = 0; i < rec.views.size(); ++i) {
    const FingerView& v = rec.views[i];
    const uint32_t sequence = ++numbered[v.finger];
    const std::vector<QualityBlock> kept = KeptQuality(format, v, uint32_t(i + 1), &again);
    AppendBigEndian32(&out, uint32_t(kViewHeaderSize + v.data.size()));
    out.push_back(v.finger);
    out.push_back(uint8_t(perFinger[v.finger]));
    out.push_back(sameFamily ? v.viewNumber : uint8_t(sequence));
    out.push_back(kept.empty() ? kQualityNotComputed : kept[0].score);
    out.push_back(v.impression);
    AppendBigEndian16(&out, v.width);
    AppendBigEndian16(&out, v.height);
    out.push_back(0);
    out.insert(out.end(), v.data.begin(), v.data.end());
  }
  WriteBigEndian48(&out[kHeaderRecordLength], out.size());
  r.ok = true;
  return r;
}

std::vector<Finding> CheckFir2005Family(Format format, const uint8_t* b, size_t length) {
  ReadResult read = ReadFir2005Family(format, b, length);
  std::vector<Finding> f = read.findings;
  const HeaderPlaces p = PlacesOf(format);
  if (length < p.size) return f;
  // The views of a conforming record tile it: bytes after the views that byte 18 names, within
  // the record, are an error of the record (the reader only warns).
  for (Finding& finding : f) {
    if (finding.rule == "trailing-bytes" && finding.offset == p.count)
      finding.severity = Severity::kError;
  }
  CheckRecordStart(b, length, "010", ReadBigEndian48(b + kHeaderRecordLength), &f);
  if (format == Format::kAnsi381 && ReadBigEndian16(b + kAnsiHeaderProductId) == 0)
    AddWarning(&f, "product-id", 0, "CBEFF product ID owner", kAnsiHeaderProductId,
               "0: no product owner is named (" + HexBytes(b + kAnsiHeaderProductId, 4) + ")");
  const uint32_t level = ReadBigEndian16(b + p.level);
  static const uint32_t kLevels[] = {10, 20, 30, 31, 35, 40, 41};
  bool levelKnown = false;
  for (uint32_t l : kLevels) levelKnown = levelKnown || l == level;
  if (!levelKnown)
    AddError(&f, "acquisition-level", 0, "image acquisition level", p.level,
             std::to_string(level) + ", not one of 10, 20, 30, 31, 35, 40, 41");
  const uint32_t units = b[p.units];
  if (units != 1 && units != 2)
    AddError(&f, "scale-units", 0, "scale units", p.units,
             std::to_string(units) + ", not 1 (pixels per inch) or 2 (pixels per centimetre)");
  const uint32_t limit = units == 2 ? 393 : 1000;
  for (int axis = 0; axis < 2; ++axis) {
    const uint32_t scan = ReadBigEndian16(b + p.scan + 2 * axis);
    const uint32_t image = ReadBigEndian16(b + p.image + 2 * axis);
    const char* which = axis == 0 ? "horizontal" : "vertical";
    if (scan == 0 || scan > limit)
      AddError(&f, "scan-resolution", 0, std::string(which) + " scan resolution", p.scan + 2 * axis,
               std::to_string(scan) + ", not 1 to " + std::to_string(limit));
    if (image > scan)
      AddError(&f, "image-resolution", 0, std::string(which) + " image resolution",
               p.image + 2 * axis,
               std::to_string(image) + ", above the scan resolution of " + std::to_string(scan));
  }
  if (b[p.depth] < 1 || b[p.depth] > 16)
    AddError(&f, "pixel-depth", 0, "pixel depth", p.depth,
             std::to_string(b[p.depth]) + " bits, not 1 to 16");
  if (b[p.reserved] != 0 || b[p.reserved + 1] != 0)
    AddError(&f, "header-reserved", 0, "reserved", p.reserved,
             HexBytes(b + p.reserved, 2) + ", not zero");
  if (!read.ok) return f;
  const FingerRecord& rec = read.record;
  std::map<uint8_t, uint32_t> perFinger;
  for (const FingerView& v : rec.views) ++perFinger[v.finger];
  const uint32_t count = b[p.count];
  if (count != rec.views.size()) {
    if (count == perFinger.size())
      AddFinding(&f, Severity::kWarning, "finger-count", 0, "number of fingers", p.count,
                 std::to_string(count) +
                     ", the number of fingers; readers that take it as the "
                     "number of views see only " +
                     std::to_string(count) + " of the " + std::to_string(rec.views.size()) +
                     " views");
    else
      AddError(&f, "finger-count", 0, "number of fingers", p.count,
               std::to_string(count) + ", neither the " + std::to_string(rec.views.size()) +
                   " views nor the " + std::to_string(perFinger.size()) + " fingers");
  }
  for (size_t i = 0; i < rec.views.size(); ++i) {
    const FingerView& v = rec.views[i];
    const size_t o = v.headerOffset;
    const uint32_t n = uint32_t(i + 1);
    ViewFieldOffsets places;
    places.finger = o + kViewFingerPosition;
    places.impression = o + kViewImpressionType;
    places.depth = p.depth;
    places.width = o + kViewWidth;
    places.height = o + kViewHeight;
    places.scale = p.units;
    places.resolution = p.scan;
    CheckViewValues(format, v, n, places, &f);
    const uint8_t views = b[o + kViewCountOfViews];
    if (views == 0)
      AddError(&f, "view-count", n, "count of views", o + kViewCountOfViews, "0, not 1 to 255");
    else if (views != perFinger[v.finger])
      AddWarning(&f, "view-count", n, "count of views", o + kViewCountOfViews,
                 std::to_string(views) + ", but finger " + std::to_string(v.finger) + " has " +
                     std::to_string(perFinger[v.finger]) + " views in the record");
    if (v.viewNumber == 0 || v.viewNumber > views)
      AddError(&f, "view-number", n, "view number", o + kViewNumber,
               std::to_string(v.viewNumber) + ", not 1 to the count of views (" +
                   std::to_string(views) + ")");
    const uint8_t q = b[o + kViewQuality];
    if (q > 100 && q != kQualityNotComputed)
      AddError(&f, "quality", n, "quality", o + kViewQuality,
               std::to_string(q) + ", not 0 to 100 or 254 (not computed)");
    if (b[o + kViewReserved] != 0)
      AddError(&f, "view-reserved", n, "reserved", o + kViewReserved,
               HexBytes(b + o + kViewReserved, 1) + ", not zero");
  }
  return f;
}

}  // namespace formats
}  // namespace kiv
