// Cross-shaped pre-filter, in place with two saved rows of the unfiltered image.
#include "quality/orientation/prefilter_image.h"

#include <cstring>

#include "quality/orientation/prefilter_image_kernels.h"

namespace kiv {

void PrefilterRowPlain(const uint8_t* above, const uint8_t* centre, const uint8_t* below,
                       uint8_t* out, int from, int width) {
  for (int x = from; x < width - 1; ++x) {
    const int sum = above[x] + centre[x - 1] + 2 * centre[x] + centre[x + 1] + below[x];
    out[x] = static_cast<uint8_t>(sum / 6);  // at most 6 x 255 / 6: no clamp needed
  }
}

namespace {

void RowPlain(const uint8_t* above, const uint8_t* centre, const uint8_t* below, uint8_t* out,
              int width) {
  PrefilterRowPlain(above, centre, below, out, 1, width);
}

}  // namespace

// The compiler vectorizes the plain row for SSE2 itself.
const PrefilterKernels PrefilterKernels::kPlain = {RowPlain};
const PrefilterKernels PrefilterKernels::kSse2 = {RowPlain};

size_t PrefilterImageScratchSize(int width, int height) {
  (void)height;
  return width > 0 ? 2 * static_cast<size_t>(width) : 1;
}

int PrefilterImage(PlaneView image, void* scratch) {
  const int width = image.width, height = image.height;
  if (width <= 0 || height <= 0) return 0;
  const size_t w = static_cast<size_t>(width);
  if (width < 3 || height < 3) {
    std::memset(image.data, 255, w * height);
    return 0;
  }
  const auto filterRow = KernelsFor<PrefilterKernels>(CurrentVectorLevel()).row;
  uint8_t* above = static_cast<uint8_t*>(scratch);  // unfiltered row y - 1
  uint8_t* centre = above + w;                      // unfiltered row y
  std::memcpy(above, image.data, w);
  for (int y = 1; y < height - 1; ++y) {
    uint8_t* row = image.data + y * w;
    const uint8_t* below = row + w;  // row y + 1 is not yet filtered
    std::memcpy(centre, row, w);
    row[0] = 255;
    filterRow(above, centre, below, row, width);
    row[width - 1] = 255;
    uint8_t* t = above;
    above = centre;
    centre = t;
  }
  std::memset(image.data, 255, w);
  std::memset(image.data + (height - 1) * w, 255, w);
  return 0;
}

}  // namespace kiv
