// Lanczos resampling of a grey image (see resample_image.h): rows first into a float plane, then
// columns, each output sample a normalised weighted sum of the input samples under the filter.
#include "resample_image.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kivfir {
namespace {

constexpr double kLobes = 3;
constexpr double kPi = 3.14159265358979323846;

double Lanczos(double x) {
  x = std::fabs(x);
  if (x < 1e-12) return 1;
  if (x >= kLobes) return 0;
  const double px = kPi * x;
  return kLobes * std::sin(px) * std::sin(px / kLobes) / (px * px);
}

// The weights of each output sample along one axis of `in` samples scaled to `out`.
struct Taps {
  std::vector<int> first;       // first input sample of each output sample
  std::vector<int> count;       // how many follow
  std::vector<double> weights;  // count[i] weights from offset[i]
  std::vector<size_t> offset;
};

Taps MakeTaps(int in, int out) {
  Taps t;
  const double scale = double(out) / in;
  // Reducing: the filter is stretched by 1 / scale, so it passes only what the output can hold.
  const double stretch = scale < 1 ? 1 / scale : 1;
  const double support = kLobes * stretch;
  for (int o = 0; o < out; ++o) {
    const double centre = (o + 0.5) / scale - 0.5;
    const int lo = std::max(0, int(std::floor(centre - support)) + 1);
    const int hi = std::min(in - 1, int(std::ceil(centre + support)) - 1);
    t.first.push_back(lo);
    t.offset.push_back(t.weights.size());
    double sum = 0;
    for (int i = lo; i <= hi; ++i) {
      const double w = Lanczos((i - centre) / stretch);
      t.weights.push_back(w);
      sum += w;
    }
    const int n = std::max(0, hi - lo + 1);
    t.count.push_back(n);
    for (int k = 0; k < n; ++k) t.weights[t.offset.back() + size_t(k)] /= sum != 0 ? sum : 1;
  }
  return t;
}

}  // namespace

Image ResampleToPpi(const Image& image, double ppi) {
  const double scale = ppi / image.ppi;
  const int width = std::max(1, int(std::lround(image.width * scale)));
  const int height = std::max(1, int(std::lround(image.height * scale)));
  const Taps across = MakeTaps(image.width, width);
  const Taps down = MakeTaps(image.height, height);
  // Rows: image.height x width.
  std::vector<float> rows(size_t(image.height) * width);
  for (int y = 0; y < image.height; ++y) {
    const uint8_t* in = &image.pixels[size_t(y) * image.width];
    for (int x = 0; x < width; ++x) {
      const double* w = &across.weights[across.offset[size_t(x)]];
      double sum = 0;
      for (int k = 0; k < across.count[size_t(x)]; ++k)
        sum += w[k] * in[across.first[size_t(x)] + k];
      rows[size_t(y) * width + size_t(x)] = float(sum);
    }
  }
  Image out;
  out.width = width;
  out.height = height;
  out.ppi = ppi;
  out.statedPpi = image.statedPpi;
  out.warning = image.warning;
  out.pixels.resize(size_t(width) * height);
  for (int y = 0; y < height; ++y) {
    const double* w = &down.weights[down.offset[size_t(y)]];
    for (int x = 0; x < width; ++x) {
      double sum = 0;
      for (int k = 0; k < down.count[size_t(y)]; ++k)
        sum += w[k] * rows[size_t(down.first[size_t(y)] + k) * width + size_t(x)];
      out.pixels[size_t(y) * width + size_t(x)] =
          uint8_t(std::min(255.0, std::max(0.0, std::round(sum))));
    }
  }
  return out;
}

}  // namespace kivfir
