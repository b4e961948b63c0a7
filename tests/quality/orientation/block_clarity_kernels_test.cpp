// The block clarity kernels on every vector level against the plain one: block rows of every
// count around the vector widths, from planes with cells beyond the last block, at the extreme
// values and random ones.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "quality/orientation/score_block_clarity_kernels.h"
#include "testkit/vector_levels.h"

namespace {

using kiv::BlockClarityKernels;
using kiv::VectorLevel;

TEST(BlockClarityKernels, EveryLevelSumsLikeThePlainKernel) {
  std::mt19937 random(28);
  for (int count = 0; count <= 21; ++count) {
    for (int extra : {0, 3}) {
      const int w2 = 4 * count + extra, h2 = 6;
      for (int fill : {-1, 0, 255}) {
        std::vector<uint8_t> plane(size_t(w2) * h2);
        for (uint8_t& v : plane) v = fill < 0 ? uint8_t(random()) : uint8_t(fill);
        for (int cy0 : {0, 2}) {
          std::vector<int> plain(size_t(count) + 1, -1);
          BlockClarityKernels::kPlain.fourByFourSums(plane.data(), w2, cy0, count, plain.data());
          for (VectorLevel level : kiv::UsableVectorLevels()) {
            std::vector<int> sums(size_t(count) + 1, -1);
            kiv::KernelsFor<BlockClarityKernels>(level).fourByFourSums(plane.data(), w2, cy0, count,
                                                                       sums.data());
            ASSERT_EQ(sums, plain) << kiv::VectorLevelName(level) << ", " << count
                                   << " blocks, row " << cy0 << ", fill " << fill;
          }
        }
      }
    }
  }
}

}  // namespace
