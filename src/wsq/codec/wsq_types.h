// Shared vocabulary of the WSQ codec: marker codes, the frame header, the three
// kinds of tables a stream carries, and the geometry of the 20 split regions and 64 subbands.
// Everything here is plain data; every encode or decode owns its own copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include "support/status.h"

namespace kiv {

// Every marker is this byte and a marker code; inside entropy-coded data a coded byte of this
// value is followed by kWsqStuffedByte, so that it cannot be taken for a marker.
constexpr uint8_t kWsqMarkerPrefix = 0xFF;
constexpr uint8_t kWsqStuffedByte = 0x00;

// Marker codes (the byte after kWsqMarkerPrefix).
constexpr uint8_t kWsqSoi = 0xA0;
constexpr uint8_t kWsqEoi = 0xA1;
constexpr uint8_t kWsqSof = 0xA2;
constexpr uint8_t kWsqSob = 0xA3;
constexpr uint8_t kWsqDtt = 0xA4;
constexpr uint8_t kWsqDqt = 0xA5;
constexpr uint8_t kWsqDht = 0xA6;
constexpr uint8_t kWsqDri = 0xA7;
constexpr uint8_t kWsqCom = 0xA8;
constexpr uint8_t kWsqRst0 = 0xB0;
constexpr uint8_t kWsqRst7 = 0xB7;

// The codec's results are statuses (support/status.h).

// The symbols of the entropy-coded blocks: 1 .. kWsqLongestRunSymbol stand for a run of that
// many zero indices; the escapes carry a magnitude (index escapes, the sign in the symbol) or a
// run length in the 8 or 16 bits after the code; kWsqFirstIndexSymbol .. kWsqLastIndexSymbol
// stand for one index, the symbol less kWsqIndexSymbolZero (which itself is never written: zeros
// are runs). 0 and 255 are not symbols.
constexpr int kWsqLongestRunSymbol = 100;
constexpr int kWsqPositiveIndex8 = 101;
constexpr int kWsqNegativeIndex8 = 102;
constexpr int kWsqPositiveIndex16 = 103;
constexpr int kWsqNegativeIndex16 = 104;
constexpr int kWsqZeroRun8 = 105;
constexpr int kWsqZeroRun16 = 106;
constexpr int kWsqFirstIndexSymbol = 107;
constexpr int kWsqLastIndexSymbol = 254;
constexpr int kWsqIndexSymbolZero = 180;

constexpr int kWsqSubbandCount = 64;   // numbered subbands
constexpr int kWsqCodedSubbands = 60;  // 0..59 can carry data; 60..63 never do
constexpr int kWsqRegionCount = 20;    // regions split by the transform
constexpr int kWsqHuffmanTables = 8;   // identifiers 0..7
constexpr int kWsqMaxFilterTaps = 255;

struct WsqFrameHeader {
  int black = 0;
  int white = 255;
  int height = 0;
  int width = 0;
  double shift = 0.0;  // M
  double scale = 0.0;  // R
  int encoderNumber = 0;
  int softwareNumber = 0;
};

// The analysis filters as the DTT carries them, expanded to full length.
// Odd lengths: index k = -c..c stored at [c + k]. Even lengths: the array f[0..L-1].
struct WsqTransformTable {
  bool defined = false;
  int lowLength = 0;
  int highLength = 0;
  double low[kWsqMaxFilterTaps] = {};
  double high[kWsqMaxFilterTaps] = {};
};

struct WsqQuantizationTable {
  bool defined = false;
  double binCentre = 0.0;                   // C
  double binWidth[kWsqSubbandCount] = {};   // Q_k; 0 = subband not transmitted
  double zeroWidth[kWsqSubbandCount] = {};  // Z_k
};

// A Huffman table as the DHT carries it: code counts per length 1..16 and the symbol values.
struct WsqHuffmanTable {
  bool defined = false;
  uint8_t counts[17] = {};  // counts[i] = number of codes of length i (counts[0] unused)
  uint8_t values[256] = {};
  int valueCount = 0;
};

// A rectangle of the coefficient plane with its inversion flags.
struct WsqRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool invertX = false;  // high-pass part stored first horizontally
  bool invertY = false;  // high-pass part stored first vertically
};

struct WsqGeometry {
  int width = 0;
  int height = 0;
  WsqRect regions[kWsqRegionCount];
  WsqRect subbands[kWsqSubbandCount];
};

// The three blocks of the entropy-coded data: first and one-past-last subband.
constexpr int kWsqBlockFirst[3] = {0, 19, 52};
constexpr int kWsqBlockEnd[3] = {19, 52, 60};

}  // namespace kiv
