// A read record as one JSON object: the format, every header field of its format by name, and
// every view's fields (the image bytes by their length only). What `kivfir info --json` prints.
#include <cstdio>
#include <string>

#include "formats/finger_record.h"
#include "formats/format_parts.h"

namespace kiv {
namespace formats {
namespace {

std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u > 0x7E) {
      char e[8];
      std::snprintf(e, sizeof e, "\\u%04x", unsigned(u));
      out += e;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

struct Object {
  std::string text = "{";
  void Add(const char* name, const std::string& json) {
    text += (text.size() > 1 ? ", " : "") + Quote(name) + ": " + json;
  }
  void Number(const char* name, uint64_t v) { Add(name, std::to_string(v)); }
  void String(const char* name, const std::string& v) { Add(name, Quote(v)); }
  std::string Done() const { return text + "}"; }
};

// A JSON array of one object per item, each filled by fill(item, &object).
template <typename Items, typename Fill>
std::string ObjectArray(const Items& items, Fill fill) {
  std::string text = "[";
  for (const auto& item : items) {
    Object o;
    fill(item, &o);
    text += (text.size() > 1 ? ", " : "") + o.Done();
  }
  return text + "]";
}

std::string ViewJson(Format format, const FingerView& v) {
  Object o;
  o.Number("offset", v.headerOffset);
  if (format == Format::kAnsiNist) {
    o.Number("recordType", uint64_t(v.recordType));
    o.Number("idc", v.idc);
  }
  o.Number("fingerPosition", v.finger);
  if (format == Format::kIso2011)
    o.Number("representationNumber", v.representationNumber);
  else if (format != Format::kAnsiNist)
    o.Number("viewNumber", v.viewNumber);
  o.Number("impressionType", v.impression);
  o.Add("quality", ObjectArray(v.quality, [](const QualityBlock& q, Object* b) {
          b->Number("score", q.score);
          if (q.idsKnown) {
            b->Number("vendor", q.vendor);
            b->Number("algorithm", q.algorithm);
          }
        }));
  o.Number("scaleUnits", v.scaleUnits);
  o.Number("scanResolutionHorizontal", v.scanH);
  o.Number("scanResolutionVertical", v.scanV);
  o.Number("imageResolutionHorizontal", v.imageH);
  o.Number("imageResolutionVertical", v.imageV);
  o.Number("bitDepth", v.bitDepth);
  o.String("compression", CompressionName(v.compression));
  o.Number("width", v.width);
  o.Number("height", v.height);
  o.Number("imageDataBytes", v.data.size());
  if (format == Format::kIso2011) {
    Object t;
    t.Number("year", v.captured.year);
    t.Number("month", v.captured.month);
    t.Number("day", v.captured.day);
    t.Number("hour", v.captured.hour);
    t.Number("minute", v.captured.minute);
    t.Number("second", v.captured.second);
    t.Number("millisecond", v.captured.millisecond);
    o.Add("captureDateTime", t.Done());
    o.Number("captureDeviceTechnology", v.deviceTechnology);
    o.Number("captureDeviceVendor", v.deviceVendor);
    o.Number("captureDeviceType", v.deviceType);
    o.Add("certifications",
          ObjectArray(v.certifications, [](const CertificationBlock& c, Object* b) {
            b->Number("authority", c.authority);
            b->Number("scheme", c.scheme);
          }));
    o.Number("extendedDataBytes", v.extendedData.size());
  }
  if (format == Format::kAnsiNist && v.recordType == 14) {
    o.String("sourceAgency", v.sourceAgency);
    o.String("captureDate", v.captureDate);
  }
  return o.Done();
}

}  // namespace

std::string RecordJson(const FingerRecord& rec, size_t bytes) {
  Object o;
  o.String("format", FormatKey(rec.format));
  o.String("title", FormatTitle(rec.format));
  o.Number("bytes", bytes);
  if (rec.format == Format::kIso2005 || rec.format == Format::kAnsi381) {
    if (rec.format == Format::kAnsi381) {
      o.Number("productOwner", rec.productOwner);
      o.Number("productType", rec.productType);
    }
    o.Number("captureDeviceId", rec.deviceId);
    o.Number("acquisitionLevel", rec.acquisitionLevel);
    o.Number("numberOfFingers", rec.countField);
  }
  if (rec.format == Format::kIso2011) o.Number("certificationFlag", rec.certificationFlag);
  if (rec.format == Format::kAnsiNist) {
    const Transaction& t = rec.transaction;
    Object x;
    x.String("version", t.version);
    x.String("transactionType", t.type);
    x.String("date", t.date);
    x.String("priority", t.priority);
    x.String("destinationAgency", t.destination);
    x.String("originatingAgency", t.origin);
    x.String("transactionControlNumber", t.control);
    x.String("transactionControlReference", t.reference);
    x.String("nativeScanningResolution", t.nativeRes);
    x.String("nominalTransmittingResolution", t.nominalRes);
    o.Add("type1", x.Done());
    o.Add("otherRecords", ObjectArray(rec.others, [](const OtherRecord& r, Object* b) {
            b->Number("type", uint64_t(r.type));
            b->Number("idc", r.idc);
            b->Number("offset", r.offset);
            b->Number("length", r.length);
          }));
  }
  std::string views = "[";
  for (const FingerView& v : rec.views)
    views += (views.size() > 1 ? ", " : "") + ViewJson(rec.format, v);
  o.Add("views", views + "]");
  return o.Done();
}

}  // namespace formats
}  // namespace kiv
