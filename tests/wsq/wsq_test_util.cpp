// The WSQ test helpers declared in wsq_test_util.h: synthetic images, adapter round trips, PSNR,
// the segment walk and MD5.
#include "wsq_test_util.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "wsq/wsq_adapter.h"

namespace wsqtest {

Image TestVectorImage(int width, int height) {
  Image image;
  image.width = width;
  image.height = height;
  image.pixels.resize(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double v = 128.0 +
                 100.0 * std::sin(0.35 * x + 2.0 * std::sin(0.05 * y)) * std::cos(0.11 * y) +
                 20.0 * std::sin(0.9 * x * y / 320.0);
      double p = std::floor(v + 0.5);
      if (p < 0) p = 0;
      if (p > 255) p = 255;
      image.pixels[size_t(y) * width + x] = uint8_t(p);
    }
  }
  return image;
}

Image PatternImage(int width, int height, uint32_t seed) {
  Image image;
  image.width = width;
  image.height = height;
  image.pixels.resize(size_t(width) * size_t(height));
  uint32_t state = seed * 2654435761u + 1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      state = state * 1664525u + 1013904223u;
      double noise = double(state >> 24) / 255.0 * 30.0 - 15.0;
      double r = std::sqrt(
          double((x - width / 3) * (x - width / 3) + (y - height / 2) * (y - height / 2)));
      double v = 120.0 + 80.0 * std::sin(r * 0.7 + seed) + noise;
      image.pixels[size_t(y) * width + x] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
    }
  }
  return image;
}

std::vector<uint8_t> Encode(const Image& image, int32_t* code) {
  std::vector<uint8_t> stream(size_t(image.width) * size_t(image.height));
  int32_t length = 0;
  int32_t rc = kiv::WsqEncodeImage(stream.data(), 0.75f, image.pixels.data(), image.width,
                                   image.height, &length);
  if (code != nullptr) *code = rc;
  if (rc != 0) return {};
  stream.resize(size_t(length));
  return stream;
}

Image Decode(const std::vector<uint8_t>& stream, int32_t* code) {
  Image image;
  int32_t w = 0;
  int32_t h = 0;
  int32_t rc = kiv::WsqProbeSize(stream.data(), stream.size(), &w, &h);
  if (rc == 0) {
    std::vector<uint8_t> pixels(size_t(w) * size_t(h));
    rc = kiv::WsqDecodeImage(pixels.data(), pixels.size(), stream.data(), stream.size(), &w, &h);
    if (rc == 0) {
      image.width = w;
      image.height = h;
      image.pixels = std::move(pixels);
    }
  }
  if (code != nullptr) *code = rc;
  return image;
}

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double sum = 0.0;
  for (size_t i = 0; i < a.size(); ++i) {
    double d = double(a[i]) - double(b[i]);
    sum += d * d;
  }
  if (sum == 0.0) return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 / (sum / double(a.size())));
}

bool ListSegments(const std::vector<uint8_t>& s, std::vector<Segment>* segments) {
  segments->clear();
  if (s.size() < 2 || s[0] != 0xFF || s[1] != 0xA0) return false;
  segments->push_back({0xA0, 0, 2, 0});
  size_t i = 2;
  while (i + 1 < s.size()) {
    if (s[i] != 0xFF) return false;
    uint8_t marker = s[i + 1];
    if (marker == 0xA1) {
      segments->push_back({marker, i, 2, 0});
      return i + 2 == s.size();
    }
    if (i + 3 >= s.size()) return false;
    size_t length = (size_t(s[i + 2]) << 8) | s[i + 3];
    Segment seg{marker, i, length + 2, 0};
    size_t j = i + 2 + length;
    if (marker == 0xA3) {
      size_t start = j;
      while (j + 1 < s.size() &&
             !(s[j] == 0xFF && s[j + 1] != 0x00 && !(s[j + 1] >= 0xB0 && s[j + 1] <= 0xB7))) {
        ++j;
      }
      seg.dataSize = j - start;
    }
    segments->push_back(seg);
    i = j;
  }
  return false;
}

// MD5 (RFC 1321), for comparing with the published digest of the test vector stream.
std::string Md5Hex(const std::vector<uint8_t>& bytes) {
  static const uint32_t k[64] = {
      0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
      0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
      0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
      0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
      0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
      0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
      0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
      0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
      0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
      0xeb86d391};
  static const int r[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
  std::vector<uint8_t> m = bytes;
  uint64_t bitLength = uint64_t(bytes.size()) * 8;
  m.push_back(0x80);
  while (m.size() % 64 != 56) m.push_back(0);
  for (int i = 0; i < 8; ++i) m.push_back(uint8_t(bitLength >> (8 * i)));
  uint32_t h[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  for (size_t chunk = 0; chunk < m.size(); chunk += 64) {
    uint32_t w[16];
    for (int i = 0; i < 16; ++i) {
      w[i] = uint32_t(m[chunk + 4 * i]) | (uint32_t(m[chunk + 4 * i + 1]) << 8) |
             (uint32_t(m[chunk + 4 * i + 2]) << 16) | (uint32_t(m[chunk + 4 * i + 3]) << 24);
    }
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
    for (int i = 0; i < 64; ++i) {
      uint32_t f;
      int g;
      if (i < 16) {
        f = (b & c) | (~b & d);
        g = i;
      } else if (i < 32) {
        f = (d & b) | (~d & c);
        g = (5 * i + 1) % 16;
      } else if (i < 48) {
        f = b ^ c ^ d;
        g = (3 * i + 5) % 16;
      } else {
        f = c ^ (b | ~d);
        g = (7 * i) % 16;
      }
      uint32_t t = d;
      d = c;
      c = b;
      uint32_t x = a + f + k[i] + w[g];
      b = b + ((x << r[i]) | (x >> (32 - r[i])));
      a = t;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
  }
  char out[33];
  for (int i = 0; i < 16; ++i)
    std::snprintf(out + 2 * i, 3, "%02x", (h[i / 4] >> (8 * (i % 4))) & 0xFF);
  return std::string(out, 32);
}

}  // namespace wsqtest
