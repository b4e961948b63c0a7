// Helpers of the WSQ codec tests: synthetic images, encode and decode through the adapter,
// PSNR, the segment list of a stream, and MD5 for the format's published test vector.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testkit/test_data.h"

namespace wsqtest {

using Image = kivtest::GreyImage;

// The image of the format's end-to-end test vector (320 x 280 by default).
Image TestVectorImage(int width = 320, int height = 280);

// A ridge-like pattern with noise from a fixed seed.
Image PatternImage(int width, int height, uint32_t seed);

// Adapter encode at 0.75 bpp; empty on failure (*code gets the result when given).
std::vector<uint8_t> Encode(const Image& image, int32_t* code = nullptr);

// Adapter decode into a buffer sized by the probe; empty image on failure.
Image Decode(const std::vector<uint8_t>& stream, int32_t* code = nullptr);

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

struct Segment {
  uint8_t marker = 0;
  size_t offset = 0;    // of the FF byte
  size_t size = 0;      // marker, length field and parameters (coded data excluded)
  size_t dataSize = 0;  // coded data after an SOB
};

// Walks the marker segments of a well-formed stream; false when it cannot.
bool ListSegments(const std::vector<uint8_t>& stream, std::vector<Segment>* segments);

std::string Md5Hex(const std::vector<uint8_t>& bytes);

}  // namespace wsqtest
