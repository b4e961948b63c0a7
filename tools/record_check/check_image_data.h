// The rules for one view's image data, by the record's compression code: the size of
// uncompressed data, the WSQ stream (decodes, frame size, nothing but padding after its end
// marker), and the signature and decoded size of JPEG, JPEG 2000 and PNG data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "check_record.h"

namespace kivfir {

struct ViewImage {
  uint32_t view = 0;      // number in record order, from 1
  size_t dataOffset = 0;  // the image data's first byte in the record
  const uint8_t* data = nullptr;
  size_t length = 0;   // bytes of image data (view length less 14)
  uint32_t width = 0;  // from the view header
  uint32_t height = 0;
  uint32_t compression = 0;  // general header byte 29
  uint32_t depth = 0;        // general header byte 28
};

// Appends the findings of the view's image data to findings.
void CheckImageData(const ViewImage& image, const CheckOptions& options,
                    std::vector<Finding>* findings);

}  // namespace kivfir
