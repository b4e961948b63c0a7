// Bits are read most significant first from a 64-bit window refilled a byte at a time. An FF
// byte followed by 00 is a data byte FF; followed by anything else it is a marker, and refilling
// stops there. At a restart marker decoding resumes after it; at any other marker the block is
// over.
//
// Padding: the bits between a block's (or a restart interval's) last code and the next marker.
// Writers fill the last byte with 1-bits; some write one or more whole bytes of them. Fewer than
// 8 bits of any value, and any number of 1-bits (stuffed FF 00 bytes included), are dropped
// wherever no further code completes. Beyond that, once the sequence has reached a point where a
// block can end (the last coefficient of the subbands of block 1, 2 or 3), whatever follows up
// to the next marker is the block's padding, of any length and value, unless it reads as codes
// that carry the sequence to another such point (a block may hold the subbands of several):
// otherwise decoding goes back to that point and the block ends at the marker. A block that
// ends before its coefficients are complete stays an error.
#include "wsq/codec/decode_block.h"

#include <cstring>

#include "wsq/codec/wsq_types.h"

namespace kiv {
namespace {

struct BitWindow {
  const uint8_t* data;
  size_t size;
  size_t position;
  uint64_t bits = 0;
  int count = 0;
  bool atMarker = false;  // refilling stopped at a marker (or at the stream's end)

  void Fill() {
    while (count <= 56 && !atMarker) {
      if (position >= size) {
        atMarker = true;
        break;
      }
      uint8_t b = data[position];
      if (b == kWsqMarkerPrefix) {
        if (position + 1 >= size || data[position + 1] != kWsqStuffedByte) {
          atMarker = true;
          break;
        }
        position += 2;
      } else {
        position += 1;
      }
      bits = (bits << 8) | b;
      count += 8;
    }
  }
  // The next 16 bits, padded with 1-bits beyond the data.
  uint32_t Peek16() const {
    if (count >= 16) return uint32_t(bits >> (count - 16)) & 0xFFFF;
    uint32_t v = uint32_t(bits << (16 - count)) & 0xFFFF;
    return v | ((1u << (16 - count)) - 1);
  }
  uint32_t Take(int n) {
    count -= n;
    uint32_t v = uint32_t(bits >> count) & ((1u << n) - 1);
    return v;
  }
};

bool IsRestartMarker(const uint8_t* stream, size_t length, size_t at) {
  return at + 1 < length && stream[at] == kWsqMarkerPrefix && stream[at + 1] >= kWsqRst0 &&
         stream[at + 1] <= kWsqRst7;
}

// Whether everything from the window's bits to the next marker is 1-bits; if so the window is
// moved to that marker, empty.
bool SkipOnesPadding(BitWindow* w) {
  const uint64_t mask = w->count >= 64 ? ~uint64_t{0} : (uint64_t{1} << w->count) - 1;
  if ((w->bits & mask) != mask) return false;
  size_t at = w->position;
  if (!w->atMarker) {
    while (at + 1 < w->size && w->data[at] == kWsqMarkerPrefix &&
           w->data[at + 1] == kWsqStuffedByte)
      at += 2;
    if (at < w->size && w->data[at] != kWsqMarkerPrefix) return false;
  }
  w->position = at;
  w->count = 0;
  w->atMarker = true;
  return true;
}

// The offset of the first marker at or after at that is neither FF 00 nor a restart marker (or
// the stream's end).
size_t NextBlockMarker(const uint8_t* stream, size_t length, size_t at) {
  while (at < length) {
    const void* found = std::memchr(stream + at, kWsqMarkerPrefix, length - at);
    if (found == nullptr) return length;
    at = size_t(static_cast<const uint8_t*>(found) - stream);
    if (at + 1 < length && stream[at + 1] != 0x00 && !IsRestartMarker(stream, length, at)) {
      return at;
    }
    at += 2;
  }
  return length;
}

// DecodeBlock into indices of one width, which hold the sequence's entries from first on.
template <typename Index>
Status DecodeBlockInto(const uint8_t* stream, size_t length, size_t* position,
                       const WsqHuffmanDecoder& decoder, Index* indices, size_t first,
                       size_t capacity, const WsqBlockEnds& ends, size_t* count, bool* tooWide) {
  BitWindow w{stream, length, *position};
  size_t n = *count;
  // The last point passed where the block could end: the sequence's count and the byte after
  // the last code (bits still in the window there belong to no code).
  bool passedEnd = false;
  size_t endCount = 0;
  size_t endPosition = 0;
  int nextEnd = 0;  // the first of ends.at beyond the count the block started at
  while (nextEnd < ends.count && ends.at[nextEnd] <= n) ++nextEnd;
  Status rc = kOk;
  for (;;) {
    if (nextEnd < ends.count && n >= ends.at[nextEnd]) {
      if (n == ends.at[nextEnd]) {
        passedEnd = true;
        endCount = n;
        endPosition = w.position;
      }
      while (nextEnd < ends.count && ends.at[nextEnd] <= n) ++nextEnd;
    }
    if (w.count < 32) w.Fill();
    if (w.count == 0 && w.atMarker) {
      if (IsRestartMarker(stream, length, w.position)) {
        w.position += 2;  // restart marker: the sequence simply continues
        w.atMarker = false;
        continue;
      }
      break;
    }
    int codeLength = 0;
    int symbol = DecodeHuffmanSymbol(decoder, w.Peek16(), &codeLength);
    if (symbol < 0 || codeLength > w.count) {
      // No code completes: padding, when it is short or all 1-bits.
      if (w.atMarker && w.count < 8) {
        w.count = 0;
        continue;
      }
      if (SkipOnesPadding(&w)) continue;
      rc = kWsqBadCode;
      break;
    }
    w.Take(codeLength);
    uint32_t run = 0;
    if (symbol >= 1 && symbol <= kWsqLongestRunSymbol) {
      run = uint32_t(symbol);
    } else if (symbol >= kWsqPositiveIndex8 && symbol <= kWsqZeroRun16) {
      int extra =
          (symbol == kWsqPositiveIndex8 || symbol == kWsqNegativeIndex8 || symbol == kWsqZeroRun8)
              ? 8
              : 16;
      if (w.count < extra) w.Fill();
      if (w.count < extra) {  // a marker inside the escape
        rc = kWsqBadCode;
        break;
      }
      uint32_t magnitude = w.Take(extra);
      if (symbol == kWsqZeroRun8 || symbol == kWsqZeroRun16) {
        run = magnitude;
      } else {
        if (n >= capacity) {
          rc = kWsqBadCoefficientCount;
          break;
        }
        const int32_t index = (symbol == kWsqPositiveIndex8 || symbol == kWsqPositiveIndex16)
                                  ? int32_t(magnitude)
                                  : -int32_t(magnitude);
        if (index != int32_t(Index(index))) {  // only the 16-bit escapes reach beyond 16 bits
          *tooWide = true;
          return kOk;
        }
        indices[n++ - first] = Index(index);
        continue;
      }
    } else if (symbol >= kWsqFirstIndexSymbol && symbol <= kWsqLastIndexSymbol) {
      // kWsqIndexSymbolZero would be the index 0; read as one zero index.
      if (n >= capacity) {
        rc = kWsqBadCoefficientCount;
        break;
      }
      indices[n++ - first] = Index(symbol - kWsqIndexSymbolZero);
      continue;
    } else {
      rc = kWsqBadCode;  // 0 and 255 are not symbols
      break;
    }
    if (run > capacity - n) {
      rc = kWsqBadCoefficientCount;
      break;
    }
    std::memset(indices + (n - first), 0, run * sizeof(Index));
    n += run;
  }
  // Past a point where the block could end, codes that fail, or that end the block anywhere
  // but at such a point, were padding.
  bool endsAtAnEnd = false;
  for (int e = 0; e < ends.count; ++e) endsAtAnEnd = endsAtAnEnd || ends.at[e] == n;
  if (rc != kOk || (passedEnd && !endsAtAnEnd)) {
    if (!passedEnd) return rc;
    w.position = NextBlockMarker(stream, length, endPosition);
    n = endCount;
  }
  if (w.position >= length) return kWsqTruncated;  // data ran to the end without a marker
  *position = w.position;
  *count = n;
  return kOk;
}

}  // namespace

Status DecodeBlock(const uint8_t* stream, size_t length, size_t* position,
                   const WsqHuffmanDecoder& decoder, const WsqIndexSequence& sequence,
                   const WsqBlockEnds& ends, size_t* count, bool* tooWide) {
  *tooWide = false;
  if (sequence.wide != nullptr) {
    return DecodeBlockInto(stream, length, position, decoder, sequence.wide, sequence.wideFrom,
                           sequence.capacity, ends, count, tooWide);
  }
  return DecodeBlockInto(stream, length, position, decoder, sequence.narrow, 0, sequence.capacity,
                         ends, count, tooWide);
}

}  // namespace kiv
