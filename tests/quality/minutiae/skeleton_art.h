// Small planes for the minutiae stage tests: empty ones, ones drawn as ASCII art, art read back
// from a plane, and the labelling of a plane inside an 8-pixel frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quality/minutiae/skeleton_labels.h"
#include "testkit/test_data.h"

namespace kivtest {

using Plane = GreyImage;

// A width x height plane of zeros.
inline Plane Empty(int width, int height) {
  Plane p;
  p.width = width;
  p.height = height;
  p.pixels.assign(static_cast<size_t>(width) * height, 0);
  return p;
}

// The art (rows of equal length) placed with its top-left corner at (margin, margin) in a plane
// of art width + 2 margin by art height + 2 margin. Each character maps through value(c);
// pixels outside the art get value('.').
template <typename Map>
Plane PlaneFromArt(const std::vector<std::string>& art, int margin, Map value) {
  Plane p;
  p.width = static_cast<int>(art.empty() ? 0 : art[0].size()) + 2 * margin;
  p.height = static_cast<int>(art.size()) + 2 * margin;
  p.pixels.assign(static_cast<size_t>(p.width) * p.height, value('.'));
  for (size_t y = 0; y < art.size(); ++y) {
    for (size_t x = 0; x < art[y].size(); ++x)
      p.at(static_cast<int>(x) + margin, static_cast<int>(y) + margin) = value(art[y][x]);
  }
  return p;
}

// A two-level ridge image as the binarization leaves it: '#' ridge (0), anything else 200.
inline Plane RidgeImage(const std::vector<std::string>& art, int margin = 10) {
  return PlaneFromArt(art, margin, [](char c) -> uint8_t { return c == '#' ? 0 : 200; });
}

// A skeleton: '.' 0, '#' 1, digits their value.
inline Plane Skeleton(const std::vector<std::string>& art, int margin = 10) {
  return PlaneFromArt(art, margin, [](char c) -> uint8_t {
    if (c == '#') return 1;
    if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
    return 0;
  });
}

// The region [x0, x0 + w) x [y0, y0 + h) as art: '.' for 0, the digit for 1..9, '?' otherwise.
inline std::vector<std::string> ArtOf(const Plane& p, int x0, int y0, int w, int h) {
  std::vector<std::string> rows;
  for (int y = y0; y < y0 + h; ++y) {
    std::string row;
    for (int x = x0; x < x0 + w; ++x) {
      const uint8_t v = p.at(x, y);
      row += v == 0 ? '.' : v <= 9 ? static_cast<char>('0' + v) : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

// The art region of a plane built with the given margin.
inline std::vector<std::string> ArtOf(const Plane& p, int margin = 10) {
  return ArtOf(p, margin, margin, p.width - 2 * margin, p.height - 2 * margin);
}

inline std::string Joined(const std::vector<std::string>& rows) {
  std::string s = "\n";
  for (const std::string& r : rows) s += r + "\n";
  return s;
}

// Labels the skeleton inside the plane's 8-pixel frame.
inline void LabelAll(Plane* p) {
  kiv::LabelSkeleton(8, 8, p->width - 8, p->height - 8,
                     kiv::PlaneView{p->data(), p->width, p->height});
}

}  // namespace kivtest
