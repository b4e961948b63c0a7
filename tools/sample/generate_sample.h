// A synthetic fingerprint-like image, generated in code: a ridge orientation field with one core
// and one delta, ridges grown from noise by oriented filtering at a period of about 9 pixels
// (500 ppi), inside an elliptical finger area on a light background, with some sensor noise.
// The same arguments always give the same image. Used by kivfir's `sample` command, the tests
// and the benchmarks (the kiv_sample library).
#pragma once

#include <cstdint>
#include <vector>

namespace kivsample {

constexpr int kSampleWidth = 400;
constexpr int kSampleHeight = 500;

struct SampleImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width x height, row by row
};

SampleImage GenerateSample(int width, int height, uint32_t seed);

}  // namespace kivsample
