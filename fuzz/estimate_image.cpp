// Fuzzes the quality estimate with arbitrary small images: the first two bytes choose the width
// and height (from the minimum size up), the rest are the pixels, repeated to fill the image.
// Every estimate must complete with a score of -4 to 99 without touching memory outside its
// planes, leave the caller's pixels unchanged and keep nothing allocated.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "quality/estimate_image_quality.h"
#include "support/allocation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int width = kiv::kMinimumEstimateWidth + data[0] % 121;
  const int height = kiv::kMinimumEstimateHeight + data[1] % 121;
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = data[2 + i % (size - 2)];
  const std::vector<uint8_t> copy = pixels;
  const long before = kiv::LiveAllocations();
  int quality = -100;
  kiv::QualityDetails details{};
  if (kiv::EstimateImageQuality(width, height, pixels.data(), &quality, &details) != kiv::kOk)
    std::abort();
  if (quality < -4 || quality > 99) std::abort();
  if (pixels != copy) std::abort();
  if (kiv::LiveAllocations() != before) std::abort();
  return 0;
}
