// Decoding of JPEG, JPEG 2000 and PNG view data in memory, through libjpeg, OpenJPEG and libpng,
// for the record check: the image's size from its header and whether the whole image decodes.
// The pixels themselves are dropped unless asked for. Each call keeps its state to itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kivfir {

enum class DecodeOutcome {
  kDecoded,     // the header and the whole image decoded; width and height are set
  kNotDecoded,  // the header was read (width and height set), the image is above the budget
  kFailed,      // the data does not decode; error says why
};

struct DecodedView {
  DecodeOutcome outcome = DecodeOutcome::kFailed;
  uint32_t width = 0;
  uint32_t height = 0;
  std::string error;
  std::vector<uint8_t> grey;  // with keepPixels: the decoded image, 8-bit grey, row by row
};

// keepPixels: the image is kept in `grey` (its first component, as 8-bit grey) instead of
// dropped.
DecodedView DecodeJpegView(const uint8_t* data, size_t length, uint64_t pixelBudget,
                           bool keepPixels = false);
// A JP2 file (signature box first) or a bare JPEG 2000 codestream.
DecodedView DecodeJpeg2000View(const uint8_t* data, size_t length, uint64_t pixelBudget,
                               bool keepPixels = false);
DecodedView DecodePngView(const uint8_t* data, size_t length, uint64_t pixelBudget,
                          bool keepPixels = false);

// Whether data starts with the format's signature.
bool HasJpegSignature(const uint8_t* data, size_t length);
bool HasJp2Signature(const uint8_t* data, size_t length);
bool HasJ2kSignature(const uint8_t* data, size_t length);
bool HasPngSignature(const uint8_t* data, size_t length);

}  // namespace kivfir
