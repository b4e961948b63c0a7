// Plane views of the tests' byte buffers (std::vector<uint8_t>, kivtest::GreyImage, anything
// with data()): a mutable view of a mutable buffer, a const view of a const one.
#pragma once

#include <type_traits>

#include "quality/foundation/plane_view.h"

namespace kiv {

template <typename Bytes>
auto ViewOf(Bytes& bytes, int width, int height) {
  using Data = std::remove_pointer_t<decltype(bytes.data())>;
  if constexpr (std::is_const_v<Data>) {
    return ConstPlaneView{bytes.data(), width, height};
  } else {
    return PlaneView{bytes.data(), width, height};
  }
}

}  // namespace kiv
