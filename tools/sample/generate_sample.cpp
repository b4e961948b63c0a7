// Synthetic fingerprint generator (see generate_sample.h).
#include "generate_sample.h"

#include <cmath>
#include <random>
#include <vector>

namespace kivsample {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRidgePeriod = 9.0;
constexpr int kKernelRadius = 5;
constexpr int kKernelSide = 2 * kKernelRadius + 1;
constexpr int kAngleSteps = 48;
constexpr int kGrowthPasses = 12;

// Uniform and normal deviates from a fixed generator, identical on every platform.
struct Random {
  std::mt19937 engine;
  explicit Random(uint32_t seed) : engine(seed) {}
  double Uniform() { return (engine() + 0.5) / 4294967296.0; }
  double Normal() {
    const double u = Uniform(), v = Uniform();
    return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * kPi * v);
  }
};

// Even Gabor kernels, one per quantized ridge direction, zero mean so that flat areas fade.
std::vector<double> MakeKernels() {
  std::vector<double> kernels(size_t(kAngleSteps) * kKernelSide * kKernelSide);
  const double sigma = 3.2;
  for (int a = 0; a < kAngleSteps; ++a) {
    const double theta = kPi * a / kAngleSteps;
    // Across the ridge: the normal of the ridge direction.
    const double nx = -std::sin(theta), ny = std::cos(theta);
    double* k = &kernels[size_t(a) * kKernelSide * kKernelSide];
    double sum = 0, weight = 0;
    for (int dy = -kKernelRadius; dy <= kKernelRadius; ++dy) {
      for (int dx = -kKernelRadius; dx <= kKernelRadius; ++dx) {
        const double g = std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma));
        const double across = dx * nx + dy * ny;
        const double v = g * std::cos(2 * kPi * across / kRidgePeriod);
        k[(dy + kKernelRadius) * kKernelSide + dx + kKernelRadius] = v;
        sum += v;
        weight += g;
      }
    }
    for (int dy = -kKernelRadius; dy <= kKernelRadius; ++dy) {
      for (int dx = -kKernelRadius; dx <= kKernelRadius; ++dx) {
        const double g = std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma));
        k[(dy + kKernelRadius) * kKernelSide + dx + kKernelRadius] -= sum / weight * g;
      }
    }
  }
  return kernels;
}

}  // namespace

SampleImage GenerateSample(int width, int height, uint32_t seed) {
  Random random(seed);
  const double cx = width * 0.5, cy = height * 0.52;
  const double ax = width * 0.40, ay = height * 0.44;
  // A loop: the core above the centre, the delta below and to the side.
  const double coreX = cx + width * 0.02, coreY = cy - height * 0.10;
  const double deltaX = cx - width * 0.22, deltaY = cy + height * 0.24;

  // Ridge direction per pixel, quantized (the zero-pole model: half the angle to the core minus
  // half the angle to the delta).
  std::vector<uint8_t> direction(size_t(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double theta = 0.5 * (std::atan2(y - coreY, x - coreX) - std::atan2(y - deltaY, x - deltaX));
      theta = std::fmod(theta, kPi);
      if (theta < 0) theta += kPi;
      int a = int(std::lround(theta / kPi * kAngleSteps)) % kAngleSteps;
      direction[size_t(y) * width + x] = uint8_t(a);
    }
  }

  // Ridges grow from noise by repeated oriented filtering and clipping.
  const std::vector<double> kernels = MakeKernels();
  std::vector<double> field(size_t(width) * height), next(field.size());
  for (double& v : field) v = random.Uniform() * 2 - 1;
  for (int pass = 0; pass < kGrowthPasses; ++pass) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const size_t angle = direction[size_t(y) * width + x];
        const double* k = &kernels[angle * kKernelSide * kKernelSide];
        double sum = 0;
        for (int dy = -kKernelRadius; dy <= kKernelRadius; ++dy) {
          const int yy = y + dy;
          if (yy < 0 || yy >= height) continue;
          const double* row = &field[size_t(yy) * width];
          const double* kr = k + (dy + kKernelRadius) * kKernelSide + kKernelRadius;
          for (int dx = -kKernelRadius; dx <= kKernelRadius; ++dx) {
            const int xx = x + dx;
            if (xx < 0 || xx >= width) continue;
            sum += kr[dx] * row[xx];
          }
        }
        const double v = sum * 0.6;
        next[size_t(y) * width + x] = v > 1 ? 1 : (v < -1 ? -1 : v);
      }
    }
    field.swap(next);
  }

  // Render: dark ridges inside the finger, fading into a light background, with noise and an
  // uneven pressure across the finger.
  SampleImage image;
  image.width = width;
  image.height = height;
  image.pixels.resize(size_t(width) * height);
  const double background = 228;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double ex = (x - cx) / ax, ey = (y - cy) / ay;
      const double r = std::sqrt(ex * ex + ey * ey);
      // 1 inside, 0 outside, a soft edge of about 6 % of the radius.
      double inside = (1.0 - r) / 0.06;
      inside = inside > 1 ? 1 : (inside < 0 ? 0 : inside);
      const double pressure = 0.75 + 0.25 * std::cos(2.2 * ex) * std::cos(1.7 * ey);
      const double ridge = field[size_t(y) * width + x];
      const double finger = 150 - 95 * pressure * ridge;
      double v = background + (finger - background) * inside + random.Normal() * 6.0;
      v = v > 255 ? 255 : (v < 0 ? 0 : v);
      image.pixels[size_t(y) * width + x] = uint8_t(std::lround(v));
    }
  }
  return image;
}

}  // namespace kivsample
