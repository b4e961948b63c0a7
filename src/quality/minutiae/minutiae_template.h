// Byte layout of the minutiae template (all multi-byte values little-endian):
//   bytes 0-3    written as 0
//   bytes 4-12   reserved, not written
//   byte  13     minutia count n
//   bytes 14-15  origin x (unsigned 16-bit), bytes 16-17 origin y
//   byte  18     written as 0
//   byte  19     capacity (maximum count)
//   bytes 20-31  reserved, not written
//   bytes 32+4i .. 35+4i  record of minutia i:
//     byte 0: direction code (0..127) x 2 + 1 for an ending
//     byte 1: |x| relative to the origin, byte 2: |y|, each limited to 255
//     byte 3: flags 0x80 x negative, 0x40 y negative, 0x20 add 256 to byte 1, 0x10 add 256 to
//             byte 2 (the writer limits magnitudes to 255 and never sets 0x20 or 0x10)
#pragma once

#include <cstddef>

namespace kiv {

constexpr size_t kMinutiaeTemplateSize = 600;  // the driver's template buffer
constexpr int kMinutiaeTemplateCapacity = 80;  // the driver's maximum count
constexpr size_t kTemplateCountOffset = 13;
constexpr size_t kTemplateOriginXOffset = 14;
constexpr size_t kTemplateOriginYOffset = 16;
constexpr size_t kTemplateZeroByteOffset = 18;  // written as 0
constexpr size_t kTemplateCapacityOffset = 19;
constexpr size_t kTemplateRecordsOffset = 32;
constexpr size_t kTemplateRecordSize = 4;
constexpr int kTemplateMaxRecords = static_cast<int>(
    (kMinutiaeTemplateSize - kTemplateRecordsOffset) / kTemplateRecordSize);  // 142

constexpr unsigned kMinutiaFlagXNegative = 0x80;
constexpr unsigned kMinutiaFlagYNegative = 0x40;
constexpr unsigned kMinutiaFlagXHigh = 0x20;
constexpr unsigned kMinutiaFlagYHigh = 0x10;

}  // namespace kiv
