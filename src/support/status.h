// The outcomes of the library's internal operations: one vocabulary for the record, the quality
// estimator and the WSQ codec with its adapter. kOk is 0 and every failure is negative, so
// "status != kOk" and "status < 0" both mean a failure. The exported functions turn a status
// into their own three results in one place (api/result_of_status.h); StatusName gives its text.
#pragma once

#include <cstdint>

namespace kiv {

enum Status : int32_t {
  kOk = 0,
  kBadArgument = -2,      // a null pointer, a value out of range, or bytes that are not a record
  kNoMemory = -3,         // an allocation failed
  kUnsupportedSize = -4,  // an image size the operation does not take
  // The WSQ codec and its adapter.
  kWsqNoEndOfImage = -1,  // no end-of-image marker within the stream
  kWsqStreamTooLong = -5,
  kWsqTruncated = -10,
  kWsqBadMarker = -11,
  kWsqBadSegmentLength = -12,
  kWsqBadTable = -13,
  kWsqMissingTable = -14,
  kWsqBadCode = -15,
  kWsqBadCoefficientCount = -16,
  kWsqImplausibleFrame = -17,
  kWsqFrameTooLarge = -18,
  kWsqNoStartOfImage = -91,
  // The record.
  kRecordNotInitialised = -20,     // no fingers in the header or no views per finger
  kRecordViewCountMismatch = -21,  // serializing before every view was added
  kRecordTooManyViews = -22,       // a record of more views than a set can hold
};

// The status's name as text ("ok", "no memory", ...); "unknown status" for other values.
const char* StatusName(int32_t status);

}  // namespace kiv
