// Decoding of JPEG, JPEG 2000 and PNG view data in memory, through libjpeg, OpenJPEG and libpng,
// for the record check: the image's size from its header and whether the whole image decodes.
// The pixels themselves are dropped. Each call keeps its state to itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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
};

DecodedView DecodeJpegView(const uint8_t* data, size_t length, uint64_t pixelBudget);
// A JP2 file (signature box first) or a bare JPEG 2000 codestream.
DecodedView DecodeJpeg2000View(const uint8_t* data, size_t length, uint64_t pixelBudget);
DecodedView DecodePngView(const uint8_t* data, size_t length, uint64_t pixelBudget);

// Whether data starts with the format's signature.
bool HasJpegSignature(const uint8_t* data, size_t length);
bool HasJp2Signature(const uint8_t* data, size_t length);
bool HasJ2kSignature(const uint8_t* data, size_t length);
bool HasPngSignature(const uint8_t* data, size_t length);

}  // namespace kivfir
