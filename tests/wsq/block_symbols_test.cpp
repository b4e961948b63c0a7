// The symbols of a block, built row by row from the indices and their non-zero masks, expand
// back to the same indices: zero runs that cross mask words, rows and restart intervals, runs
// at the limits of the short, 8-bit and 16-bit run symbols, indices at the limits of the direct
// symbols and of the 8-bit escapes, and restart marks wherever an interval ends. The coded
// bytes of such blocks are their codes and extra bits bit by bit, each interval padded with 1
// bits, a 00 after every FF and a restart marker between intervals; with less room than they
// need, the writer fails having written only a prefix of them and nothing past its room.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "wsq/codec/build_huffman_table.h"
#include "wsq/codec/byte_stream.h"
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

// The coded bytes of a block, one bit at a time.
std::vector<uint8_t> CodedBytes(const std::vector<uint32_t>& symbols, const uint16_t code[256],
                                const uint8_t length[256]) {
  std::vector<uint8_t> bytes;
  uint32_t byte = 0;
  int filled = 0;
  auto bit = [&](uint32_t b) {
    byte = byte << 1 | b;
    if (++filled < 8) return;
    bytes.push_back(uint8_t(byte));
    if (byte == 0xFF) bytes.push_back(0x00);
    byte = 0;
    filled = 0;
  };
  auto pad = [&]() {
    while (filled != 0) bit(1);
  };
  int restart = 0;
  for (uint32_t s : symbols) {
    if (s == kiv::kWsqRestartMark) {
      pad();
      bytes.push_back(0xFF);
      bytes.push_back(uint8_t(kiv::kWsqRst0 + (restart++ & 7)));
      continue;
    }
    for (int b = length[s & 0xFF] - 1; b >= 0; --b) bit(code[s & 0xFF] >> b & 1);
    for (int b = int(s >> 8 & 0xFF) - 1; b >= 0; --b) bit(s >> 16 >> b & 1);
  }
  pad();
  return bytes;
}

TEST(WsqBlockSymbols, CodedBytesAndTheirRoom) {
  // Mostly zeros and small indices, with escapes whose extra bits hold FF bytes.
  std::mt19937 random(5);
  std::vector<int32_t> indices(20000, 0);
  const int32_t kRare[] = {255, -255, 65535, 300, -4000, 74, -73};
  for (int32_t& p : indices) {
    const uint32_t r = random() % 100;
    p = r < 60 ? 0 : r < 95 ? int32_t(random() % 7) - 3 : kRare[random() % 7];
  }
  for (uint32_t interval : {0u, 1u, 9u, 1000u}) {
    std::vector<uint32_t> symbols(2 * indices.size() + 3);
    kiv::BlockSymbols block(symbols.data(), interval);
    block.Add(indices.data(), indices.size());
    symbols.resize(block.Finish());
    uint64_t counts[256] = {};
    kiv::CountBlockSymbols(symbols.data(), symbols.size(), counts);
    kiv::WsqHuffmanTable table;
    kiv::BuildHuffmanTable(counts, &table);
    uint16_t code[256];
    uint8_t length[256];
    kiv::AssignHuffmanCodes(table, code, length);
    const std::vector<uint8_t> expected = CodedBytes(symbols, code, length);
    size_t stuffed = 0;
    for (size_t i = 0; i + 1 < expected.size(); ++i) {
      stuffed += expected[i] == 0xFF && expected[i + 1] == 0 ? 1 : 0;
    }
    EXPECT_GT(stuffed, 0u) << interval;
    // Room for all of them, for one byte less, half of them, about the writer's chunks of 1024
    // bytes, and every size of a short stretch.
    std::vector<size_t> rooms = {
        expected.size(), expected.size() - 1, expected.size() / 2, 1023, 1024, 1025, 2048};
    for (size_t room = 0; room < 40; ++room) rooms.push_back(room);
    for (size_t room : rooms) {
      std::vector<uint8_t> out(room + 8, 0xAB);
      kiv::ByteWriter writer{out.data(), room};
      kiv::WriteCodedBlock(symbols.data(), symbols.size(), code, length, &writer);
      ASSERT_EQ(writer.failed, room < expected.size()) << interval << ", room " << room;
      ASSERT_EQ(writer.position, room < expected.size() ? room : expected.size());
      for (size_t i = 0; i < writer.position; ++i) {
        ASSERT_EQ(out[i], expected[i]) << "byte " << i << ", interval " << interval;
      }
      for (size_t i = room; i < out.size(); ++i) ASSERT_EQ(out[i], 0xAB) << "past the room";
    }
  }
}

}  // namespace
