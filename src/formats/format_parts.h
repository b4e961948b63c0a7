// What the format files share inside src/formats: each format's reader, writer and check, the
// compression codes, big-endian fields appended to a writer's bytes (the reads and the writes in
// place are support/byte_order.h's) and findings made in one line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/finger_record.h"
#include "support/byte_order.h"

namespace kiv {
namespace formats {

// 2005 and ANSI share one layout after their general headers (32 and 36 bytes).
ReadResult ReadFir2005Family(Format format, const uint8_t* bytes, size_t length);
WriteResult WriteFir2005Family(Format format, const FingerRecord& record,
                               const WriteOptions& options);
std::vector<Finding> CheckFir2005Family(Format format, const uint8_t* bytes, size_t length);

ReadResult ReadIso2011(const uint8_t* bytes, size_t length);
WriteResult WriteIso2011(const FingerRecord& record, const WriteOptions& options);
std::vector<Finding> CheckIso2011(const uint8_t* bytes, size_t length);

ReadResult ReadAnsiNist(const uint8_t* bytes, size_t length);
WriteResult WriteAnsiNist(const FingerRecord& record, const WriteOptions& options);
std::vector<Finding> CheckAnsiNist(const uint8_t* bytes, size_t length);

// The 2005 / ANSI codes (0 raw, 1 bit packed, 2 WSQ, 3 JPEG, 4 JPEG 2000, 5 PNG) and the 2011
// ones (4 JPEG 2000 lossy, 5 lossless, 6 PNG). A code outside the table gives false.
bool CompressionFrom2005Code(uint8_t code, Compression* compression);
bool CompressionFrom2011Code(uint8_t code, Compression* compression);
// -1 when the format has no code for it.
int CompressionTo2005Code(Compression compression);
int CompressionTo2011Code(Compression compression);

inline void AppendBigEndian16(std::vector<uint8_t>* out, uint16_t value) {
  out->resize(out->size() + 2);
  WriteBigEndian16(out->data() + out->size() - 2, value);
}
inline void AppendBigEndian32(std::vector<uint8_t>* out, uint32_t value) {
  out->resize(out->size() + 4);
  WriteBigEndian32(out->data() + out->size() - 4, value);
}

// Appends one finding.
void AddFinding(std::vector<Finding>* findings, Severity severity, const char* rule, uint32_t view,
                const std::string& field, size_t offset, const std::string& message);
inline void AddError(std::vector<Finding>* f, const char* rule, uint32_t view,
                     const std::string& field, size_t offset, const std::string& message) {
  AddFinding(f, Severity::kError, rule, view, field, offset, message);
}
inline void AddWarning(std::vector<Finding>* f, const char* rule, uint32_t view,
                       const std::string& field, size_t offset, const std::string& message) {
  AddFinding(f, Severity::kWarning, rule, view, field, offset, message);
}
// A writer's warning that the target has no field for a value the source holds.
void WarnLost(std::vector<Finding>* findings, Format target, uint32_t view,
              const std::string& field, const std::string& value);
// The same for the source's CBEFF product ID (an ANSI 381 record's, when not zero).
void WarnLostProductId(std::vector<Finding>* findings, Format target, const FingerRecord& source);

// The fields a 2005, ANSI or 2011 record starts with: the format identifier "FIR" and a zero
// byte, the version (version and a zero byte), and the stored record length, which must be
// length. The bytes hold at least the general header.
void CheckRecordStart(const uint8_t* bytes, size_t length, const char* version,
                      uint64_t storedLength, std::vector<Finding>* findings);

// The value rules every format shares for one view: finger position, impression type, bit
// depth, size and resolution. `offsets` of the fields in the bytes (0 for a writer).
struct ViewFieldOffsets {
  size_t finger = 0, impression = 0, depth = 0, width = 0, height = 0, scale = 0, resolution = 0;
};
void CheckViewValues(Format format, const FingerView& view, uint32_t number,
                     const ViewFieldOffsets& offsets, std::vector<Finding>* findings);

// The view's quality blocks the target can hold (2005, ANSI: 0 to 100; 2011: also 255, failed;
// ANSI/NIST-ITL: also 254, not computed, and 255); each other one is left out with a warning.
std::vector<QualityBlock> KeptQuality(Format target, const FingerView& view, uint32_t number,
                                      std::vector<Finding>* findings);

std::string HexBytes(const uint8_t* p, size_t n);
// A field's text as a message quotes it: some 32 characters, each byte outside printable ASCII
// (and the backslash) as \xNN, then "..." and the field's length when there is more.
std::string Shortened(const std::string& text);
// "TOT FIR, ORI ORIGIN, TCN 1": what a writer of another format names of a transaction it leaves
// out.
std::string TransactionText(const Transaction& t);
// "2026-05-04 03:02:01.000", the fields not known as "--".
std::string CaptureTimeText(const CaptureTime& t);

}  // namespace formats
}  // namespace kiv
