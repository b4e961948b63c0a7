// The finger image record's layout (ISO/IEC 19794-4:2005, "FIR" / "010"): the sizes of the
// general header and of a view header, the offsets of their fields, the compression codes the
// library writes and the most views a record may hold; and the ANSI record (ANSI/INCITS
// 381-2004), the same layout behind a general header 4 bytes longer. Every multi-byte field is
// big-endian (support/byte_order.h). The one place these numbers are written.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kiv {

// The most views a record may hold: the import's image count is 8 bits wide.
constexpr uint32_t kMostRecordViews = 255;

// Image compression algorithm codes of the general header (byte 29) that the library writes.
constexpr uint8_t kRecordCompressionNone = 0;
constexpr uint8_t kRecordCompressionWsq = 2;

constexpr size_t kGeneralHeaderSize = 32;
constexpr size_t kViewHeaderSize = 14;

// Offsets in the general header.
constexpr size_t kHeaderFormatIdentifier = 0;   // 4 bytes, "FIR" and a zero byte
constexpr size_t kHeaderVersion = 4;            // 4 bytes, "010" and a zero byte
constexpr size_t kHeaderRecordLength = 8;       // 6 bytes, 48-bit
constexpr size_t kHeaderDeviceId = 14;          // 2 bytes
constexpr size_t kHeaderAcquisitionLevel = 16;  // 2 bytes
constexpr size_t kHeaderFingerCount = 18;
constexpr size_t kHeaderScaleUnits = 19;
constexpr size_t kHeaderScanResolution = 20;   // 2 x 2 bytes, horizontal then vertical
constexpr size_t kHeaderImageResolution = 24;  // 2 x 2 bytes, horizontal then vertical
constexpr size_t kHeaderPixelDepth = 28;
constexpr size_t kHeaderCompression = 29;
constexpr size_t kHeaderReserved = 30;  // 2 bytes

// The ANSI record's general header holds a CBEFF product ID (owner and type, 2 bytes each) after
// the record length; every later field of the general header sits that many bytes further, and
// the views start that much later. The view header is the same.
constexpr size_t kAnsiHeaderProductId = 14;  // 2 x 2 bytes, owner then type
constexpr size_t kAnsiHeaderShift = 4;
constexpr size_t kAnsiGeneralHeaderSize = kGeneralHeaderSize + kAnsiHeaderShift;

// Offsets in a view header.
constexpr size_t kViewLength = 0;  // 4 bytes, counts the view header itself
constexpr size_t kViewFingerPosition = 4;
constexpr size_t kViewCountOfViews = 5;
constexpr size_t kViewNumber = 6;
constexpr size_t kViewQuality = 7;
constexpr size_t kViewImpressionType = 8;
constexpr size_t kViewWidth = 9;    // 2 bytes
constexpr size_t kViewHeight = 11;  // 2 bytes
constexpr size_t kViewReserved = 13;

}  // namespace kiv
