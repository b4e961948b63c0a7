// The symbols of a block, built row by row from the indices and their non-zero masks, expand
// back to the same indices: zero runs that cross mask words, rows and restart intervals, runs
// at the limits of the short, 8-bit and 16-bit run symbols, indices at the limits of the direct
// symbols and of the 8-bit escapes, and restart marks wherever an interval ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "wsq/codec/encode_block.h"
#include "wsq/codec/wsq_types.h"

namespace {

// The index sequence the symbols stand for, and where in it the restart marks fall.
std::vector<int32_t> Expand(const std::vector<uint32_t>& symbols, std::vector<size_t>* marks) {
  std::vector<int32_t> indices;
  marks->clear();
  for (uint32_t s : symbols) {
    if (s == kiv::kWsqRestartMark) {
      marks->push_back(indices.size());
      continue;
    }
    const int symbol = int(s & 0xFF);
    const int32_t extra = int32_t(s >> 16);
    if (symbol >= 1 && symbol <= kiv::kWsqLongestRunSymbol) {
      indices.insert(indices.end(), size_t(symbol), 0);
    } else if (symbol == kiv::kWsqZeroRun8 || symbol == kiv::kWsqZeroRun16) {
      indices.insert(indices.end(), size_t(extra), 0);
    } else if (symbol == kiv::kWsqPositiveIndex8 || symbol == kiv::kWsqPositiveIndex16) {
      indices.push_back(extra);
    } else if (symbol == kiv::kWsqNegativeIndex8 || symbol == kiv::kWsqNegativeIndex16) {
      indices.push_back(-extra);
    } else {
      indices.push_back(symbol - kiv::kWsqIndexSymbolZero);
    }
  }
  return indices;
}

// Non-zero indices at the given positions (values cycling through the escapes' limits) in a
// sequence of the given length.
std::vector<int32_t> Indices(size_t length, const std::vector<size_t>& at) {
  const int32_t kValues[] = {1, -1, 74, -73, 75, -74, 255, -255, 256, -256, 65535, -65535};
  std::vector<int32_t> indices(length, 0);
  for (size_t i = 0; i < at.size(); ++i) indices[at[i]] = kValues[i % 12];
  return indices;
}

// Positions first .. end - 1.
std::vector<size_t> Positions(size_t first, size_t end) {
  std::vector<size_t> at;
  for (size_t i = first; i < end; ++i) at.push_back(i);
  return at;
}

TEST(WsqBlockSymbols, ExpandBackToTheIndices) {
  const struct {
    const char* name;
    std::vector<int32_t> indices;
  } kCases[] = {
      {"empty", {}},
      {"only zeros", Indices(200, {})},
      {"zeros to the limits of the run symbols",
       Indices(100 + 1 + 101 + 1 + 255 + 1 + 256 + 1 + 65535 + 1 + 65536 + 1 + 200000,
               {100, 202, 458, 715, 66251, 131788})},
      {"indices about the mask words", Indices(300, {0, 1, 62, 63, 64, 65, 127, 128, 191, 299})},
      {"every index non-zero", Indices(130, Positions(0, 130))},
      {"a lone index at the end", Indices(70000, {69999})},
  };
  for (const auto& c : kCases) {
    for (size_t rowLength : {size_t(1), size_t(5), size_t(64), size_t(97), size_t(4097)}) {
      for (uint32_t interval : {0u, 1u, 7u, 64u, 1000u}) {
        std::vector<uint32_t> symbols(c.indices.size() +
                                      c.indices.size() / (interval ? interval : 1) + 3);
        kiv::BlockSymbols block(symbols.data(), interval);
        // Row by row, half of the rows with the masks built here and the others by Add itself.
        for (size_t start = 0, row = 0; start < c.indices.size(); start += rowLength, ++row) {
          const size_t n =
              c.indices.size() - start < rowLength ? c.indices.size() - start : rowLength;
          const int32_t* indices = c.indices.data() + start;
          if (row % 2 == 0) {
            block.Add(indices, n);
            continue;
          }
          std::vector<uint64_t> nonzero((n + 63) / 64, 0);
          std::vector<int32_t> marked(n, 99);  // only the marked indices may be read
          for (size_t i = 0; i < n; ++i) {
            if (indices[i] == 0) continue;
            nonzero[i / 64] |= uint64_t(1) << (i % 64);
            marked[i] = indices[i];
          }
          block.Add(marked.data(), nonzero.data(), n);
        }
        symbols.resize(block.Finish());
        std::vector<size_t> marks;
        EXPECT_EQ(Expand(symbols, &marks), c.indices)
            << c.name << ", rows of " << rowLength << ", interval " << interval;
        // A mark after every whole interval but the last, with no symbol reaching across it.
        std::vector<size_t> intervalEnds;
        for (size_t end = interval; interval != 0 && end < c.indices.size(); end += interval) {
          intervalEnds.push_back(end);
        }
        EXPECT_EQ(marks, intervalEnds)
            << c.name << ", rows of " << rowLength << ", interval " << interval;
      }
    }
  }
}

}  // namespace
