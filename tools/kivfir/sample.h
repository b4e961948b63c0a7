// A synthetic fingerprint-like image, generated in code: a ridge orientation field with one core
// and one delta, ridges grown from noise by oriented filtering at a period of about 9 pixels
// (500 ppi), inside an elliptical finger area on a light background, with some sensor noise.
// The same arguments always give the same image.
#pragma once

#include <cstdint>

#include "image_io.h"

namespace kivfir {

constexpr int kSampleWidth = 400;
constexpr int kSampleHeight = 500;

Image GenerateSample(int width, int height, uint32_t seed);

}  // namespace kivfir
