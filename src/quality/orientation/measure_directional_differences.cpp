// Directional grey-level differences per half-scale cell.
#include "quality/orientation/measure_directional_differences.h"

#include <cstdlib>
#include <cstring>

#include "quality/foundation/direction_codes.h"
#include "quality/orientation/measure_directional_differences_kernels.h"

namespace kiv {
namespace {

void DifferenceRowPlain(const uint8_t* up, const uint8_t* centre, const uint8_t* down,
                        const uint8_t* cls, uint8_t* rec, int from, int w2) {
  for (int hx = from; hx < w2; ++hx) {
    const int x = 2 * hx;
    const int p = centre[x];
    const int d0 = (std::abs(p - centre[x - 1]) + std::abs(p - centre[x + 1])) >> 1;
    const int d1 = (std::abs(p - up[x - 1]) + std::abs(p - down[x + 1])) >> 1;
    const int d2 = (std::abs(p - up[x]) + std::abs(p - down[x])) >> 1;
    const int d3 = (std::abs(p - up[x + 1]) + std::abs(p - down[x - 1])) >> 1;
    // Background cells keep 0; the four bytes are written at once.
    const uint32_t keep = (cls[hx] & kBackgroundFlag) ? 0u : 0xFFFFFFFFu;
    const uint8_t bytes[4] = {static_cast<uint8_t>(d0), static_cast<uint8_t>(d1),
                              static_cast<uint8_t>(d2), static_cast<uint8_t>(d3)};
    uint32_t word;
    std::memcpy(&word, bytes, 4);
    word &= keep;
    std::memcpy(rec + 4 * hx, &word, 4);
  }
}

}  // namespace

const DirectionalDifferenceKernels DirectionalDifferenceKernels::kPlain = {DifferenceRowPlain};

void MeasureDirectionalDifferences(ConstPlaneView work, ConstPlaneView halfClass,
                                   uint8_t* differences) {
  const int width = work.width;
  const int w2 = halfClass.width, h2 = halfClass.height;
  if (w2 <= 0 || h2 <= 0) return;
  // Row 0 and column 0 are never computed; every other record is written below.
  std::memset(differences, 0, 4 * static_cast<size_t>(w2));
  const ptrdiff_t w = width;
  const auto kernel = KernelsFor<DirectionalDifferenceKernels>(CurrentVectorLevel()).row;
  for (int hy = 1; hy < h2; ++hy) {
    const uint8_t* up = work.data + (2 * hy - 1) * w;
    const uint8_t* centre = up + w;
    const uint8_t* down = centre + w;
    const uint8_t* cls = halfClass.data + static_cast<size_t>(hy) * w2;
    uint8_t* rec = differences + 4 * static_cast<size_t>(hy) * w2;
    std::memset(rec, 0, 4);
    kernel(up, centre, down, cls, rec, 1, w2);
  }
}

}  // namespace kiv
