// Pixel classes from local mean and deviation.
#include "quality/orientation/classify_pixels.h"

namespace kiv {

void ClassifyPixels(ConstPlaneView mean, ConstPlaneView deviation, int threshold,
                    PlaneView classes) {
  const int width = classes.width, height = classes.height;
  const size_t n = width > 0 && height > 0 ? static_cast<size_t>(width) * height : 0;
  // Class by deviation, for bright and for other means.
  uint8_t bright[256];
  uint8_t other[256];
  for (int d = 0; d < 256; ++d) {
    bright[d] = d < 8 ? 254 : d < 20 ? 64 : 0;
    other[d] = d < 5 ? 2 : d <= 16 ? 1 : 0;
  }
  if (threshold >= 255) {  // no mean is bright
    for (size_t i = 0; i < n; ++i) {
      const uint8_t d = deviation.data[i];
      classes.data[i] = static_cast<uint8_t>((d < 5) + (d <= 16));  // 2, 1 or 0
    }
    return;
  }
  for (size_t i = 0; i < n; ++i) {
    classes.data[i] =
        mean.data[i] > threshold ? bright[deviation.data[i]] : other[deviation.data[i]];
  }
}

}  // namespace kiv
