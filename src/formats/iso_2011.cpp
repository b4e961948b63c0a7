// ISO/IEC 19794-4:2011 finger image records ("FIR", "020"). A 16-byte general header (format
// identifier, version, 32-bit record length, number of representations, certification flag,
// number of distinct finger positions), then the representations, each walked by its length:
// capture date and time (9 bytes), capture device technology, vendor and type, the quality
// blocks (a count, then score, algorithm vendor and algorithm ID, 5 bytes each), the
// certification blocks when the general header's flag is set (a count, then authority and
// scheme, 3 bytes each), finger position, representation number, scale units, scan and image
// resolutions, bit depth, compression, impression type, line lengths, the image data's length,
// the image data, and extended data up to the representation's end.
// Reads the bytes it is given; writes a new buffer.
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "formats/finger_record.h"
#include "formats/format_parts.h"
#include "support/byte_order.h"

namespace kiv {
namespace formats {
namespace {

constexpr size_t kGeneralHeader = 16;
// A representation's bytes before the quality blocks: its length (4), capture date and time
// (9), device technology (1), vendor (2), type (2), and the count of quality blocks (1).
constexpr size_t kBeforeQuality = 19;
// After the quality and certification records: finger position to image data length.
constexpr size_t kAfterBlocks = 22;

// Reads one representation at o (length l, within the bytes); false with a finding when its
// parts do not fit its length.
bool ReadRepresentation(const uint8_t* b, size_t o, uint32_t l, bool certified, uint32_t n,
                        FingerView* v, std::vector<Finding>* f) {
  const uint8_t* r = b + o;
  auto tooShort = [&](const char* part, size_t at) {
    AddError(f, "representation-length", n, "representation length", o,
             std::to_string(l) + " bytes: too short for its " + part + " at offset " +
                 std::to_string(o + at));
    return false;
  };
  if (l < kBeforeQuality + kAfterBlocks) return tooShort("header", 0);
  v->headerOffset = o;
  v->captured.year = ReadBigEndian16(r + 4);
  v->captured.month = r[6];
  v->captured.day = r[7];
  v->captured.hour = r[8];
  v->captured.minute = r[9];
  v->captured.second = r[10];
  v->captured.millisecond = ReadBigEndian16(r + 11);
  v->deviceTechnology = r[13];
  v->deviceVendor = ReadBigEndian16(r + 14);
  v->deviceType = ReadBigEndian16(r + 16);
  size_t at = kBeforeQuality;
  const uint32_t qualities = r[18];
  if (at + 5 * size_t{qualities} > l) return tooShort("quality blocks", at);
  for (uint32_t i = 0; i < qualities; ++i, at += 5)
    v->quality.push_back(
        QualityBlock{r[at], ReadBigEndian16(r + at + 1), ReadBigEndian16(r + at + 3), true});
  if (certified) {
    if (at + 1 > l) return tooShort("certification blocks", at);
    const uint32_t certificates = r[at++];
    if (at + 3 * size_t{certificates} > l) return tooShort("certification blocks", at);
    for (uint32_t i = 0; i < certificates; ++i, at += 3)
      v->certifications.push_back(CertificationBlock{ReadBigEndian16(r + at), r[at + 2]});
  }
  if (at + kAfterBlocks > l) return tooShort("image header", at);
  v->finger = r[at];
  v->representationNumber = r[at + 1];
  v->scaleUnits = r[at + 2];
  v->scanH = ReadBigEndian16(r + at + 3);
  v->scanV = ReadBigEndian16(r + at + 5);
  v->imageH = ReadBigEndian16(r + at + 7);
  v->imageV = ReadBigEndian16(r + at + 9);
  v->bitDepth = r[at + 11];
  if (!CompressionFrom2011Code(r[at + 12], &v->compression)) {
    AddError(f, "compression", n, "image compression algorithm", o + at + 12,
             std::to_string(r[at + 12]) + ", not 0 to 6");
    return false;
  }
  v->impression = r[at + 13];
  v->width = ReadBigEndian16(r + at + 14);
  v->height = ReadBigEndian16(r + at + 16);
  const uint32_t data = ReadBigEndian32(r + at + 18);
  at += kAfterBlocks;
  if (data > l - at) {
    AddError(f, "image-data-length", n, "image data length", o + at - 4,
             std::to_string(data) + " bytes, beyond the representation's end (" +
                 std::to_string(l - at) + " bytes left)");
    return false;
  }
  v->dataOffset = o + at;
  v->data.assign(r + at, r + at + data);
  v->extendedData.assign(r + at + data, r + l);
  return true;
}

}  // namespace

ReadResult ReadIso2011(const uint8_t* b, size_t length) {
  ReadResult r;
  r.record.format = Format::kIso2011;
  if (length < kGeneralHeader) {
    AddError(&r.findings, "record-length", 0, "general header", 0,
             std::to_string(length) + " bytes, shorter than the 16-byte general header");
    return r;
  }
  r.record.certificationFlag = b[14];
  size_t o = kGeneralHeader;
  while (o < length) {
    const uint32_t n = uint32_t(r.record.views.size() + 1);
    if (length - o < 4) {
      AddError(&r.findings, "representation-length", n, "representation length", o,
               "only " + std::to_string(length - o) + " bytes left at offset " + std::to_string(o));
      return r;
    }
    if (r.record.views.size() == kMostViews) {
      AddError(&r.findings, "too-many-views", n, "representation length", o,
               "more than " + std::to_string(kMostViews) + " representations");
      return r;
    }
    const uint32_t l = ReadBigEndian32(b + o);
    if (l > length - o) {
      AddError(&r.findings, "representation-length", n, "representation length", o,
               std::to_string(l) + " bytes from offset " + std::to_string(o) +
                   " run past the end of the record (" + std::to_string(length) + " bytes)");
      return r;
    }
    FingerView v;
    if (!ReadRepresentation(b, o, l, b[14] != 0, n, &v, &r.findings)) return r;
    r.record.views.push_back(std::move(v));
    o += l;
  }
  // The view numbers of the 2005 layout: the views of each finger counted in record order.
  std::map<uint8_t, uint8_t> seen;
  for (FingerView& v : r.record.views) v.viewNumber = ++seen[v.finger];
  r.ok = true;
  return r;
}

WriteResult WriteIso2011(const FingerRecord& rec, const WriteOptions& o) {
  WriteResult r;
  std::vector<Finding>* f = &r.findings;
  const Format target = Format::kIso2011;
  const bool same = rec.format == Format::kIso2011;
  const bool family = rec.format == Format::kIso2005 || rec.format == Format::kAnsi381;
  if (rec.views.size() > 65535) {
    AddError(f, "representation-count", 0, "number of representations", 0,
             std::to_string(rec.views.size()) + ", more than 65535");
    return r;
  }
  WarnLostProductId(f, target, rec);
  if (family && rec.acquisitionLevel != 0)
    WarnLost(f, target, 0, "image acquisition level", std::to_string(rec.acquisitionLevel));
  if (rec.format == Format::kAnsiNist)
    WarnLost(f, target, 0, "transaction fields (Type-1, Type-2)", TransactionText(rec.transaction));
  bool certified = false;
  std::set<uint8_t> positions;
  for (const FingerView& v : rec.views) {
    certified = certified || !v.certifications.empty();
    positions.insert(v.finger);
  }
  std::vector<uint8_t>& out = r.bytes;
  out.assign(kGeneralHeader, 0);
  std::memcpy(out.data(),
              "FIR\0"
              "020\0",
              8);
  WriteBigEndian16(&out[12], uint16_t(rec.views.size()));
  out[14] = certified ? 1 : 0;
  out[15] = uint8_t(positions.size());
  for (size_t i = 0; i < rec.views.size(); ++i) {
    const FingerView& v = rec.views[i];
    const uint32_t n = uint32_t(i + 1);
    const int code = CompressionTo2011Code(v.compression);
    if (code < 0)
      AddError(
          f, "compression", n, "compression", 0,
          std::string(CompressionName(v.compression)) + " has no code in " + FormatTitle(target));
    if (v.quality.size() > 255 || v.certifications.size() > 255)
      AddError(f, "block-count", n, "quality blocks", 0, "more than 255 blocks");
    if (!v.sourceAgency.empty())
      WarnLost(f, target, n, "source agency (SRC)", Shortened(v.sourceAgency));
    CaptureTime when = v.captured;
    if (o.capturedGiven) {
      when = o.captured;
    } else if (!same && !v.captureDate.empty()) {
      // A transaction's capture date (YYYYMMDD) with the time of day not known.
      const std::string& d = v.captureDate;
      if (d.size() == 8 && d.find_first_not_of("0123456789") == std::string::npos) {
        when.year = uint16_t(std::stoi(d.substr(0, 4)));
        when.month = uint8_t(std::stoi(d.substr(4, 2)));
        when.day = uint8_t(std::stoi(d.substr(6, 2)));
      }
    }
    const size_t start = out.size();
    AppendBigEndian32(&out, 0);  // the length, filled in below
    AppendBigEndian16(&out, when.year);
    out.push_back(when.month);
    out.push_back(when.day);
    out.push_back(when.hour);
    out.push_back(when.minute);
    out.push_back(when.second);
    AppendBigEndian16(&out, when.millisecond);
    out.push_back(same ? v.deviceTechnology : o.deviceTechnology);
    AppendBigEndian16(&out, same ? v.deviceVendor : o.deviceVendor);
    AppendBigEndian16(&out, same ? v.deviceType : (family ? rec.deviceId : 0));
    const std::vector<QualityBlock> kept = KeptQuality(target, v, n, f);
    out.push_back(uint8_t(kept.size()));
    for (const QualityBlock& q : kept) {
      out.push_back(q.score);
      AppendBigEndian16(&out, q.idsKnown ? q.vendor : o.qualityVendor);
      AppendBigEndian16(&out, q.idsKnown ? q.algorithm : o.qualityAlgorithm);
    }
    if (certified) {
      out.push_back(uint8_t(v.certifications.size()));
      for (const CertificationBlock& c : v.certifications) {
        AppendBigEndian16(&out, c.authority);
        out.push_back(c.scheme);
      }
    }
    out.push_back(v.finger);
    out.push_back(same ? v.representationNumber : uint8_t(n));
    out.push_back(v.scaleUnits);
    AppendBigEndian16(&out, v.scanH);
    AppendBigEndian16(&out, v.scanV);
    AppendBigEndian16(&out, v.imageH);
    AppendBigEndian16(&out, v.imageV);
    out.push_back(v.bitDepth);
    out.push_back(uint8_t(code < 0 ? 0 : code));
    out.push_back(v.impression);
    AppendBigEndian16(&out, v.width);
    AppendBigEndian16(&out, v.height);
    AppendBigEndian32(&out, uint32_t(v.data.size()));
    out.insert(out.end(), v.data.begin(), v.data.end());
    out.insert(out.end(), v.extendedData.begin(), v.extendedData.end());
    if (out.size() - start > UINT32_MAX)
      AddError(f, "representation-length", n, "representation length", 0, "more than 4 GiB - 1");
    WriteBigEndian32(&out[start], uint32_t(out.size() - start));
  }
  if (out.size() > UINT32_MAX)
    AddError(f, "record-length", 0, "record length", 0, "more than 4 GiB - 1");
  WriteBigEndian32(&out[8], uint32_t(out.size()));
  r.ok = CountFindings(*f, Severity::kError) == 0;
  return r;
}

std::vector<Finding> CheckIso2011(const uint8_t* b, size_t length) {
  ReadResult read = ReadIso2011(b, length);
  std::vector<Finding> f = read.findings;
  if (length < kGeneralHeader) return f;
  CheckRecordStart(b, length, "020", ReadBigEndian32(b + 8), &f);
  if (b[14] > 1)
    AddError(&f, "certification-flag", 0, "certification flag", 14,
             std::to_string(b[14]) + ", not 0 or 1");
  if (!read.ok) return f;
  const FingerRecord& rec = read.record;
  if (ReadBigEndian16(b + 12) != rec.views.size())
    AddError(&f, "representation-count", 0, "number of representations", 12,
             std::to_string(ReadBigEndian16(b + 12)) + ", but the record holds " +
                 std::to_string(rec.views.size()));
  if (rec.views.empty())
    AddError(&f, "representation-count", 0, "number of representations", 12,
             "0: the record holds no representation");
  std::set<uint8_t> positions;
  std::set<uint8_t> numbers;
  for (size_t i = 0; i < rec.views.size(); ++i) {
    const FingerView& v = rec.views[i];
    const uint32_t n = uint32_t(i + 1);
    const size_t o = v.headerOffset;
    positions.insert(v.finger);
    // The image header's place: after the quality and certification blocks.
    const size_t at = o + kBeforeQuality + 5 * v.quality.size() +
                      (rec.certificationFlag != 0 ? 1 + 3 * v.certifications.size() : 0);
    ViewFieldOffsets places;
    places.finger = at;
    places.scale = at + 2;
    places.resolution = at + 3;
    places.depth = at + 11;
    places.impression = at + 13;
    places.width = at + 14;
    places.height = at + 16;
    CheckViewValues(Format::kIso2011, v, n, places, &f);
    if (!numbers.insert(v.representationNumber).second)
      AddError(
          &f, "representation-number", n, "representation number", at + 1,
          std::to_string(v.representationNumber) + ", the number of an earlier representation");
    const CaptureTime& c = v.captured;
    const bool dateOk = (c.month == 0xFF || (c.month >= 1 && c.month <= 12)) &&
                        (c.day == 0xFF || (c.day >= 1 && c.day <= 31)) &&
                        (c.hour == 0xFF || c.hour <= 23) && (c.minute == 0xFF || c.minute <= 59) &&
                        (c.second == 0xFF || c.second <= 59) &&
                        (c.millisecond == 0xFFFF || c.millisecond <= 999);
    if (!dateOk)
      AddError(&f, "capture-time", n, "capture date and time", o + 4,
               HexBytes(b + o + 4, 9) + ": a field out of its range (0xFF: not known)");
    if (v.deviceTechnology > 20)
      AddWarning(&f, "device-technology", n, "capture device technology", o + 13,
                 std::to_string(v.deviceTechnology) + ", not one of the codes 0 to 20");
    for (size_t q = 0; q < v.quality.size(); ++q) {
      if (v.quality[q].score > 100 && v.quality[q].score != 255)
        AddError(&f, "quality", n, "quality score", o + kBeforeQuality + 5 * q,
                 std::to_string(v.quality[q].score) + ", not 0 to 100 or 255 (failed)");
    }
    if (v.imageH > v.scanH || v.imageV > v.scanV)
      AddError(&f, "image-resolution", n, "image resolution", at + 7,
               std::to_string(v.imageH) + " x " + std::to_string(v.imageV) +
                   ", above the scan resolution of " + std::to_string(v.scanH) + " x " +
                   std::to_string(v.scanV));
  }
  if (b[15] != positions.size())
    AddError(&f, "position-count", 0, "number of distinct finger positions", 15,
             std::to_string(b[15]) + ", but the representations have " +
                 std::to_string(positions.size()));
  return f;
}

}  // namespace formats
}  // namespace kiv
