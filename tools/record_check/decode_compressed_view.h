// Decoding of JPEG, JPEG 2000 and PNG view data in memory, through libjpeg, OpenJPEG and libpng:
// the image's size from its header and whether the whole image decodes (the record check), and
// on request its 8-bit grey pixels and the resolution it states (kivfir's image input). Each call
// keeps its state to itself.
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
  uint32_t components = 0;     // colour components (1 for grey)
  uint32_t bitsPerSample = 8;  // the largest of the components' precisions
  double ppi = 0;              // the horizontal resolution the data states, 0 when none
  std::string error;
};

// A budget in bytes: the decoders hold every component of every pixel (a JPEG 2000 component
// sample in 4 bytes, a progressive JPEG's coefficients in 2), so an image is decoded only when
// width x height x components x bytes per sample is within it.
//
// With grey set, the decoded image is also given as width x height bytes of 8-bit grey:
// colour by its luma (0.299 R + 0.587 G + 0.114 B), samples of more than 8 bits by their top 8.
DecodedView DecodeJpegView(const uint8_t* data, size_t length, uint64_t byteBudget,
                           std::vector<uint8_t>* grey = nullptr);
// A JP2 file (signature box first) or a bare JPEG 2000 codestream. A JP2 file's capture
// resolution box (or else its display resolution box) gives the resolution.
DecodedView DecodeJpeg2000View(const uint8_t* data, size_t length, uint64_t byteBudget,
                               std::vector<uint8_t>* grey = nullptr);
DecodedView DecodePngView(const uint8_t* data, size_t length, uint64_t pixelBudget);

// Whether data starts with the format's signature.
bool HasJpegSignature(const uint8_t* data, size_t length);
bool HasJp2Signature(const uint8_t* data, size_t length);
bool HasJ2kSignature(const uint8_t* data, size_t length);
bool HasPngSignature(const uint8_t* data, size_t length);

}  // namespace kivfir
