// The row kernels of the window directions on every vector level against the plain one: the
// column sums (background cells among the others, adding and removing rows, one at a time and
// both in one pass) and the window sums
// of rows of every length up to a few vectors, odd and even. The resolution:
// rows of random window sums, small enough for the float divisions and large enough to need
// the double ones (within the int range the kernels are used for), rows without the bound whose
// cells straddle it (the vector kernels choose floats or doubles for each group of cells), with
// cells whose four sums are equal (no direction), zero sums, background cells (255 among them;
// rows with none as well) and rows of every length up to a few vectors.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "quality/foundation/direction_codes.h"
#include "quality/orientation/estimate_window_directions_kernels.h"
#include "testkit/vector_levels.h"

namespace {

using kiv::VectorLevel;

TEST(WindowDirectionKernels, EveryLevelResolvesLikeThePlainKernel) {
  std::mt19937 random(22);
  // Window sums from 0 to largest: below 2^24 / 300 the float divisions serve, below 2^31 / 300
  // (what the int kernels are used for) the double ones.
  const struct {
    bool single;
    int largest;
  } kRanges[] = {{true, (1 << 24) / 300 - 1},
                 {false, 7000000},
                 {false, 40},
                 {false, (1 << 24) / 300 - 1},
                 {false, (1 << 24) / 300 + 2000}};
  for (const auto& range : kRanges) {
    for (int w2 = 1; w2 <= 27; ++w2) {
      std::vector<int> sums(4 * size_t(w2));
      std::vector<uint8_t> cls(w2);
      for (int x = 0; x < w2; ++x) {
        const int kind = int(random() % 6);
        for (int k = 0; k < 4; ++k) {
          sums[4 * x + k] = kind == 0   ? 0
                            : kind == 1 ? range.largest / 3  // all four equal
                                        : int(random() % (unsigned(range.largest) + 1));
        }
        const int c = int(random() % 8);
        cls[x] = c == 0 ? 255 : c == 1 ? uint8_t(kiv::kBackgroundFlag | 3) : uint8_t(random() % 64);
      }
      if (w2 % 3 == 0) {
        for (uint8_t& c : cls) c &= ~kiv::kBackgroundFlag;  // no background cell
      }
      for (long long flatLimit : {0LL, 50LL, 1LL << 40}) {
        std::vector<uint8_t> dir(w2), str(w2), plainDir(w2), plainStr(w2);
        for (int x = 0; x < w2; ++x) dir[x] = plainDir[x] = uint8_t(random());
        kiv::ResolveDirectionRowPlain(sums.data(), cls.data(), plainDir.data(), plainStr.data(), 0,
                                      w2, flatLimit);
        for (VectorLevel level : kiv::UsableVectorLevels()) {
          std::vector<uint8_t> d = dir, s(w2);
          kiv::KernelsFor<kiv::WindowDirectionKernels>(level).resolveRow(
              sums.data(), cls.data(), d.data(), s.data(), w2, flatLimit, range.single);
          ASSERT_EQ(d, plainDir) << kiv::VectorLevelName(level) << ", width " << w2;
          ASSERT_EQ(s, plainStr) << kiv::VectorLevelName(level) << ", width " << w2;
        }
      }
    }
  }
}

TEST(WindowDirectionKernels, EveryLevelSlidesAndResolvesLikeThePlainKernels) {
  // Column sums small enough for the float divisions and larger ones, rows with and without
  // background cells, every length up to a few vectors.
  std::mt19937 random(30);
  for (int largest : {2000, 200000}) {
    for (int w2 = 1; w2 <= 27; ++w2) {
      for (int radius : {0, 1, 3, 15}) {
        const int pad = radius + 1;
        std::vector<int> padded(4 * size_t(w2 + 2 * pad));
        for (int& v : padded) v = int(random() % unsigned(largest));
        std::vector<uint8_t> cls(w2);
        for (uint8_t& c : cls) {
          const int kind = int(random() % 8);
          c = w2 % 2 == 0 && kind < 2 ? (kind == 0 ? 255 : uint8_t(kiv::kBackgroundFlag | 3))
                                      : uint8_t(random() % 64);
        }
        const long long flatLimit = 9LL * (2 * radius + 1) * (2 * radius + 1);
        const bool single = false;
        std::vector<int> plainSums(4 * size_t(w2));
        std::vector<uint8_t> plainDir(w2, 5), plainStr(w2);
        kiv::WindowDirectionKernels::kPlain.slideRow(padded.data() + 4 * pad, plainSums.data(), w2,
                                                     radius);
        kiv::WindowDirectionKernels::kPlain.resolveRow(
            plainSums.data(), cls.data(), plainDir.data(), plainStr.data(), w2, flatLimit, single);
        for (VectorLevel level : kiv::UsableVectorLevels()) {
          std::vector<int> sums(4 * size_t(w2), -1);
          std::vector<uint8_t> dir(w2, 5), str(w2);
          kiv::KernelsFor<kiv::WindowDirectionKernels>(level).slideResolveRow(
              padded.data() + 4 * pad, sums.data(), cls.data(), dir.data(), str.data(), w2, radius,
              flatLimit, single);
          ASSERT_EQ(dir, plainDir) << kiv::VectorLevelName(level) << ", width " << w2 << ", radius "
                                   << radius << ", sums below " << largest;
          ASSERT_EQ(str, plainStr) << kiv::VectorLevelName(level) << ", width " << w2 << ", radius "
                                   << radius << ", sums below " << largest;
        }
      }
    }
  }
}

TEST(WindowDirectionKernels, EveryLevelSumsLikeThePlainKernel) {
  std::mt19937 random(25);
  for (int w2 = 1; w2 <= 27; ++w2) {
    for (int radius : {0, 1, 3, 15}) {
      // Padded column sums: radius + 1 columns of four on each side.
      const int pad = radius + 1;
      std::vector<int> padded(4 * size_t(w2 + 2 * pad));
      for (int& v : padded) v = int(random() % 100000);
      std::vector<int> plainSums(4 * size_t(w2));
      kiv::WindowDirectionKernels::kPlain.slideRow(padded.data() + 4 * pad, plainSums.data(), w2,
                                                   radius);
      for (VectorLevel level : kiv::UsableVectorLevels()) {
        std::vector<int> sums(4 * size_t(w2), -1);
        kiv::KernelsFor<kiv::WindowDirectionKernels>(level).slideRow(padded.data() + 4 * pad,
                                                                     sums.data(), w2, radius);
        ASSERT_EQ(sums, plainSums)
            << kiv::VectorLevelName(level) << ", width " << w2 << ", radius " << radius;
      }
    }
    const int h2 = 3;
    std::vector<uint8_t> differences(4 * size_t(w2) * h2), cls(size_t(w2) * h2);
    for (uint8_t& d : differences) d = uint8_t(random());
    for (uint8_t& c : cls) {
      const int kind = int(random() % 4);
      c = kind == 0 ? 255 : kind == 1 ? uint8_t(kiv::kBackgroundFlag | 5) : uint8_t(random() % 64);
    }
    std::vector<int> start(4 * size_t(w2));
    for (int& v : start) v = int(random() % 5000);
    for (int qy = 0; qy < h2; ++qy) {
      for (int sign : {1, -1}) {
        std::vector<int> plain = start;
        kiv::WindowDirectionKernels::kPlain.addRow(plain.data(), differences.data(), cls.data(), w2,
                                                   qy, sign);
        for (VectorLevel level : kiv::UsableVectorLevels()) {
          std::vector<int> col = start;
          kiv::KernelsFor<kiv::WindowDirectionKernels>(level).addRow(col.data(), differences.data(),
                                                                     cls.data(), w2, qy, sign);
          ASSERT_EQ(col, plain) << kiv::VectorLevelName(level) << ", width " << w2 << ", row " << qy
                                << ", sign " << sign;
        }
      }
      // Row qy entering and row (qy + 1) % h2 leaving in one pass.
      const int leave = (qy + 1) % h2;
      std::vector<int> plain = start;
      kiv::WindowDirectionKernels::kPlain.addRow(plain.data(), differences.data(), cls.data(), w2,
                                                 qy, 1);
      kiv::WindowDirectionKernels::kPlain.addRow(plain.data(), differences.data(), cls.data(), w2,
                                                 leave, -1);
      for (VectorLevel level : kiv::UsableVectorLevels()) {
        std::vector<int> col = start;
        kiv::KernelsFor<kiv::WindowDirectionKernels>(level).moveRows(col.data(), differences.data(),
                                                                     cls.data(), w2, qy, leave);
        ASSERT_EQ(col, plain) << kiv::VectorLevelName(level) << ", width " << w2 << ", rows " << qy
                              << " and " << leave;
      }
    }
  }
}

}  // namespace
