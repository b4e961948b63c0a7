// Pixel classes from local mean and deviation.
#include "quality/core/classify_pixels.h"

namespace kiv {

// The mean against the threshold picks the scale, the deviation picks the class; high deviation
// gives 0 on both.
void ClassifyPixels(uint8_t* classes, const uint8_t* mean, const uint8_t* deviation, int width,
                    int height, int threshold) {
  const size_t n = width > 0 && height > 0 ? static_cast<size_t>(width) * height : 0;
  for (size_t i = 0; i < n; ++i) {
    const int m = mean[i];
    const int d = deviation[i];
    uint8_t c;
    if (m > threshold) {
      c = d < 8 ? 254 : d < 20 ? 64 : 0;
    } else {
      // Unlike the bright branch, the upper bound is inclusive: deviation 16 gives 1, 17 gives 0.
      c = d < 5 ? 2 : d <= 16 ? 1 : 0;
    }
    classes[i] = c;
  }
}

}  // namespace kiv
