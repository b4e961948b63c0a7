// KivFp_RecordFormat, KivFp_ReadRecordViews, KivFp_FreeRecordViews and KivFp_ConvertRecord: the
// record formats of src/formats (recognising, reading, converting) for the second library's
// callers, with the reason of a refusal in the caller's KivFp_Fault. Reads the caller's record;
// writes only what it hands out. No exception leaves these functions: a failed allocation is
// KIVFP_NO_MEMORY.
#include <cstring>
#include <new>
#include <string>

#include "KivFingerprint.h"
#include "api/caller_sized.h"
#include "formats/finger_record.h"
#include "support/allocation.h"
#include "support/status.h"

namespace kiv {
namespace {

static_assert(int32_t{KIVFP_FORMAT_REFUSED} == int32_t{kFormatRefused}, "status numbers");
static_assert(KIVFP_FORMAT_AN2K == int(formats::Format::kAnsiNist), "format numbers");
static_assert(KIVFP_DATA_OTHER == int(formats::Compression::kOther), "data numbers");

// Fills the caller's fault: the status, the view at fault (0: the whole record) and the words.
void Report(KivFp_Fault* fault, Status status, uint32_t view, uint32_t views,
            const std::string& message) {
  if (fault == nullptr) return;
  KivFp_Fault filled{};
  filled.status = status;
  filled.index = view;
  filled.count = views;
  std::snprintf(filled.message, sizeof filled.message, "%s",
                message.empty() ? StatusName(status) : message.c_str());
  WriteCallerSized(fault, filled);
}

std::string FindingText(const formats::Finding& f) {
  return (f.view == 0 ? "" : "view " + std::to_string(f.view) + " ") + f.field + ": " + f.message;
}

// Reads the record; the status and the reason when it does not read.
Status Read(const uint8_t* record, size_t length, formats::ReadResult* read, std::string* reason,
            uint32_t* view) {
  if (formats::RecogniseFormat(record, length) == formats::Format::kUnknown)
    return kFormatUnknownRecord;
  *read = formats::ReadRecord(record, length);
  if (read->ok) return kOk;
  if (!read->findings.empty()) {
    *reason = FindingText(read->findings.front());
    *view = read->findings.front().view;
  }
  return kFormatUnreadable;
}

Status ReadViews(const uint8_t* record, size_t length, KivFp_RecordViews* out, std::string* reason,
                 uint32_t* view) {
  formats::ReadResult read;
  const Status status = Read(record, length, &read, reason, view);
  if (status != kOk) return status;
  const size_t count = read.record.views.size();
  KivFp_RecordView* views = AllocateZeroedArray<KivFp_RecordView>(count);
  if (views == nullptr && count != 0) return kNoMemory;
  for (size_t i = 0; i < count; ++i) {
    const formats::FingerView& v = read.record.views[i];
    KivFp_RecordView& o = views[i];
    o.fingerPosition = v.finger;
    o.viewNumber = v.viewNumber;
    o.impressionType = v.impression;
    o.quality = v.quality.empty() ? KIVFP_NO_QUALITY : v.quality[0].score;
    o.width = v.width;
    o.height = v.height;
    o.compression = uint32_t(v.compression);
    o.scaleUnits = v.scaleUnits;
    o.resolutionH = v.imageH;
    o.resolutionV = v.imageV;
    o.bitDepth = v.bitDepth;
    o.length = uint32_t(v.data.size());
    o.data = static_cast<uint8_t*>(Allocate(v.data.empty() ? 1 : v.data.size()));
    if (o.data == nullptr || v.data.size() > UINT32_MAX) {
      const Status failed = o.data == nullptr ? kNoMemory : kRecordTooLong;
      for (size_t k = 0; k <= i; ++k) Release(views[k].data);
      Release(views);
      return failed;
    }
    if (!v.data.empty()) std::memcpy(o.data, v.data.data(), v.data.size());
  }
  out->format = uint32_t(read.record.format);
  out->count = uint32_t(count);
  out->views = views;
  return kOk;
}

// The writer's options from the caller's.
formats::WriteOptions OptionsOf(const KivFp_ConvertOptions* in) {
  formats::WriteOptions o;
  if (in == nullptr) return o;
  auto text = [](const char* s) { return s == nullptr ? std::string() : std::string(s); };
  if ((in->flags & KIVFP_CONVERT_PRODUCT_ID) != 0) {
    o.productIdGiven = true;
    o.productOwner = uint16_t(in->productOwner);
    o.productType = uint16_t(in->productType);
  }
  if ((in->flags & KIVFP_CONVERT_CAPTURE_TIME) != 0) {
    o.capturedGiven = true;
    o.captured = formats::CaptureTime{uint16_t(in->captureYear),       uint8_t(in->captureMonth),
                                      uint8_t(in->captureDay),         uint8_t(in->captureHour),
                                      uint8_t(in->captureMinute),      uint8_t(in->captureSecond),
                                      uint16_t(in->captureMillisecond)};
  }
  o.countViews = (in->flags & KIVFP_CONVERT_COUNT_VIEWS) != 0;
  o.deviceTechnology = uint8_t(in->deviceTechnology);
  o.deviceVendor = uint16_t(in->deviceVendor);
  o.qualityVendor = uint16_t(in->qualityVendor);
  o.qualityAlgorithm = uint16_t(in->qualityAlgorithm);
  o.transactionType = text(in->transactionType);
  o.destination = text(in->destination);
  o.origin = text(in->origin);
  o.control = text(in->controlNumber);
  o.date = text(in->date);
  return o;
}

Status Convert(const uint8_t* record, size_t length, uint32_t target,
               const KivFp_ConvertOptions* options, uint8_t** converted, uint32_t* convertedLength,
               uint32_t* warnings, std::string* reason, uint32_t* view) {
  if (target < KIVFP_FORMAT_ISO2005 || target > KIVFP_FORMAT_AN2K) return kBadArgument;
  if (options != nullptr) {
    if (!CallerSizeHolds(options)) return kBadArgument;
    const uint32_t limits[][2] = {
        {options->productOwner, 0xFFFF},       {options->productType, 0xFFFF},
        {options->captureYear, 0xFFFF},        {options->captureMonth, 0xFF},
        {options->captureDay, 0xFF},           {options->captureHour, 0xFF},
        {options->captureMinute, 0xFF},        {options->captureSecond, 0xFF},
        {options->captureMillisecond, 0xFFFF}, {options->deviceTechnology, 0xFF},
        {options->deviceVendor, 0xFFFF},       {options->qualityVendor, 0xFFFF},
        {options->qualityAlgorithm, 0xFFFF}};
    for (const auto& l : limits) {
      if (l[0] > l[1]) return kBadArgument;
    }
  }
  formats::ReadResult read;
  Status status = Read(record, length, &read, reason, view);
  if (status != kOk) return status;
  const formats::WriteResult w =
      formats::WriteRecord(read.record, formats::Format(target), OptionsOf(options));
  if (!w.ok) {
    for (const formats::Finding& f : w.findings) {
      if (f.severity == formats::Severity::kError) {
        *reason = FindingText(f);
        *view = f.view;
        break;
      }
    }
    return kFormatRefused;
  }
  if (w.bytes.size() > UINT32_MAX) return kRecordTooLong;
  uint8_t* out = static_cast<uint8_t*>(Allocate(w.bytes.size()));
  if (out == nullptr) return kNoMemory;
  std::memcpy(out, w.bytes.data(), w.bytes.size());
  *converted = out;
  *convertedLength = uint32_t(w.bytes.size());
  if (warnings != nullptr)
    *warnings = uint32_t(formats::CountFindings(w.findings, formats::Severity::kWarning));
  return kOk;
}

}  // namespace
}  // namespace kiv

extern "C" KIVFP_API uint32_t KIVFP_CALL KivFp_RecordFormat(const uint8_t* record,
                                                            size_t recordLength) {
  if (record == nullptr) return KIVFP_FORMAT_UNKNOWN;
  return uint32_t(kiv::formats::RecogniseFormat(record, recordLength));
}

extern "C" KIVFP_API int32_t KIVFP_CALL KivFp_ReadRecordViews(const uint8_t* record,
                                                              size_t recordLength,
                                                              KivFp_RecordViews* views,
                                                              KivFp_Fault* fault) {
  if (fault != nullptr && !kiv::CallerSizeHolds(fault)) return kiv::kBadArgument;
  kiv::Status status = kiv::kBadArgument;
  std::string reason;
  uint32_t view = 0;
  if (views != nullptr) {
    *views = KivFp_RecordViews{};
    if (record != nullptr) {
      try {
        status = kiv::ReadViews(record, recordLength, views, &reason, &view);
      } catch (const std::bad_alloc&) {
        status = kiv::kNoMemory;
      }
    }
  }
  kiv::Report(fault, status, view, views != nullptr ? views->count : 0, reason);
  return status;
}

extern "C" KIVFP_API void KIVFP_CALL KivFp_FreeRecordViews(KivFp_RecordViews* views) {
  if (views != nullptr)
    kiv::ReleaseOwningArray(views->views, views->count, &KivFp_RecordView::data);
}

extern "C" KIVFP_API int32_t KIVFP_CALL
KivFp_ConvertRecord(const uint8_t* record, size_t recordLength, uint32_t target,
                    const KivFp_ConvertOptions* options, uint8_t** converted,
                    uint32_t* convertedLength, uint32_t* warnings, KivFp_Fault* fault) {
  if (fault != nullptr && !kiv::CallerSizeHolds(fault)) return kiv::kBadArgument;
  kiv::Status status = kiv::kBadArgument;
  std::string reason;
  uint32_t view = 0;
  if (warnings != nullptr) *warnings = 0;
  if (converted != nullptr) *converted = nullptr;
  if (record != nullptr && converted != nullptr && convertedLength != nullptr) {
    try {
      status = kiv::Convert(record, recordLength, target, options, converted, convertedLength,
                            warnings, &reason, &view);
    } catch (const std::bad_alloc&) {
      status = kiv::kNoMemory;
    }
  }
  kiv::Report(fault, status, view, 0, reason);
  return status;
}
