// The direction difference kernels on every vector level against the plain one: every pair of
// bytes (codes, 127, flagged codes and whatever else a plane may hold), and runs of every length
// around the vector widths.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "quality/foundation/direction_difference_kernels.h"
#include "testkit/vector_levels.h"

namespace {

using kiv::DirectionDifferenceKernels;
using kiv::VectorLevel;

TEST(DirectionDifferenceKernels, EveryLevelFoldsLikeThePlainKernel) {
  std::vector<uint8_t> a, b;
  for (int x = 0; x < 256; ++x) {
    for (int y = 0; y < 256; ++y) {
      a.push_back(uint8_t(x));
      b.push_back(uint8_t(y));
    }
  }
  std::mt19937 random(26);
  // Every pair at once, then short runs from random offsets (the last cells of each kernel).
  std::vector<size_t> lengths = {a.size()};
  for (size_t n = 0; n <= 70; ++n) lengths.push_back(n);
  for (size_t n : lengths) {
    const size_t from = n == a.size() ? 0 : random() % (a.size() - n);
    std::vector<uint8_t> plain(n, 99);
    DirectionDifferenceKernels::kPlain.cells(a.data() + from, b.data() + from, plain.data(), n);
    for (VectorLevel level : kiv::UsableVectorLevels()) {
      std::vector<uint8_t> out(n, 99);
      kiv::KernelsFor<DirectionDifferenceKernels>(level).cells(a.data() + from, b.data() + from,
                                                               out.data(), n);
      ASSERT_EQ(out, plain) << kiv::VectorLevelName(level) << ", " << n << " cells";
    }
  }
}

}  // namespace
