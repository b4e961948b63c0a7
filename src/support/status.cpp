// The names of the statuses.
#include "support/status.h"

namespace kiv {

const char* StatusName(int32_t status) {
  switch (status) {
    case kOk:
      return "ok";
    case kBadArgument:
      return "bad argument";
    case kNoMemory:
      return "no memory";
    case kUnsupportedSize:
      return "unsupported image size";
    case kWsqNoEndOfImage:
      return "WSQ stream without end of image";
    case kWsqStreamTooLong:
      return "WSQ stream longer than the image";
    case kWsqTruncated:
      return "WSQ stream truncated";
    case kWsqBadMarker:
      return "WSQ marker out of place";
    case kWsqBadSegmentLength:
      return "WSQ segment of a wrong length";
    case kWsqBadTable:
      return "WSQ table out of range";
    case kWsqMissingTable:
      return "WSQ table missing";
    case kWsqBadCode:
      return "WSQ Huffman code not in its table";
    case kWsqBadCoefficientCount:
      return "WSQ block with a wrong coefficient count";
    case kWsqImplausibleFrame:
      return "WSQ frame implausible for the stream";
    case kWsqFrameTooLarge:
      return "WSQ frame too large";
    case kWsqNoStartOfImage:
      return "WSQ stream without start of image";
    case kRecordNotInitialised:
      return "record without fingers or views";
    case kRecordViewCountMismatch:
      return "record with views missing";
    case kRecordTooManyViews:
      return "record of too many views";
    default:
      return "unknown status";
  }
}

}  // namespace kiv
