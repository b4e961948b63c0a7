// Views of the estimator's planes: the first byte, the width and the height of a row-major plane
// of bytes (rows of width bytes, no padding). PlaneView for a plane a stage writes (or rewrites in
// place), ConstPlaneView for one it only reads; a PlaneView converts to a ConstPlaneView. Stages
// take their planes as views, in one order: what they read, then what they write, then scratch.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kiv {

struct PlaneView {
  uint8_t* data = nullptr;
  int width = 0;
  int height = 0;

  uint8_t* Row(int y) const { return data + static_cast<size_t>(y) * static_cast<size_t>(width); }
  size_t Cells() const { return static_cast<size_t>(width) * static_cast<size_t>(height); }
};

struct ConstPlaneView {
  const uint8_t* data = nullptr;
  int width = 0;
  int height = 0;

  constexpr ConstPlaneView() = default;
  constexpr ConstPlaneView(const uint8_t* data, int width, int height)
      : data(data), width(width), height(height) {}
  constexpr ConstPlaneView(PlaneView plane)  // NOLINT: every mutable view reads as a const one
      : data(plane.data), width(plane.width), height(plane.height) {}

  const uint8_t* Row(int y) const {
    return data + static_cast<size_t>(y) * static_cast<size_t>(width);
  }
  size_t Cells() const { return static_cast<size_t>(width) * static_cast<size_t>(height); }
};

}  // namespace kiv
