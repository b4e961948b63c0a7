// Ridge thinning. Reads and writes the work image in place: two-level ridge image in, 0/1
// skeleton out.
//
// Pass k marks the pixels it removes as 200 - k and the pixels the west- and north-side tests
// keep as k. While pass k runs, "foreground" means a value below k and "background" a value above
// 200 - k, so both kinds of marked pixel are neither until the next pass, and one raster sweep in
// place behaves as if it read the plane as it stood before the pass. The marking stays
// unambiguous up to pass 99; thinning stops after that pass even if it still removes pixels
// (a ridge region would have to be about 200 pixels across to need more).
#include "quality/minutiae/thin_ridges.h"

#include <cstring>

#include "quality/foundation/direction_codes.h"
#include "quality/minutiae/byte_scan.h"
#include "quality/minutiae/skeleton_labels.h"

namespace kiv {
namespace {

constexpr int kLastPass = 99;
constexpr int kMaskWords = kThinningMaskWidth / 64;

// Pass k pixel by pixel, reading the neighbours from the plane. Returns the removal count.
long ScalarPass(uint8_t* image, int width, int x0, int y0, int x1, int y1, int k) {
  const long w = width;
  long removed = 0;
  const int fg = k;                 // foreground: value < fg
  const int bg = kValleyPixel - k;  // background: value > bg
  const uint8_t removedMark = static_cast<uint8_t>(kValleyPixel - k);
  const uint8_t keptMark = static_cast<uint8_t>(k);
  const ByteScan scan = CurrentByteScan();

  auto F = [fg](uint8_t v) { return v < fg; };
  auto B = [bg](uint8_t v) { return v > bg; };

  // Calls test(p, n, s) for every foreground pixel p of the window, row by row (n and s: the
  // pixels above and below it).
  auto sweep = [&](auto test) {
    for (int y = y0; y < y1; ++y) {
      uint8_t* row = image + y * w;
      ForEachInRow<ByteTest::kBelow>(row, x0, x1, static_cast<unsigned>(fg), scan, [&](int x) {
        uint8_t* p = row + x;
        test(p, p - w, p + w);
      });
    }
  };
  // Horizontal sweep: west-side and east-side tests. Pixels with neither side in the
  // background (the inside of a ridge) are passed over after two reads.
  sweep([&](uint8_t* p, const uint8_t* n, const uint8_t* s) {
    if (B(p[-1])) {
      const bool remove = F(p[1]) && (F(n[1]) || F(n[0]) || F(s[0]) || F(s[1])) &&
                          (F(n[0]) || B(n[-1])) && (F(s[0]) || B(s[-1]));
      *p = remove ? removedMark : keptMark;
      removed += remove;
    } else if (B(p[1])) {
      const bool remove = F(p[-1]) && (F(s[-1]) || F(s[0]) || F(n[0]) || F(n[-1])) &&
                          (F(s[0]) || B(s[1])) && (F(n[0]) || B(n[1]));
      if (remove) {
        *p = removedMark;
        ++removed;
      }
    }
  });
  // Vertical sweep: north-side and south-side tests.
  sweep([&](uint8_t* p, const uint8_t* n, const uint8_t* s) {
    if (B(n[0])) {
      const bool remove = F(s[0]) && (F(s[1]) || F(p[1]) || F(p[-1]) || F(s[-1])) &&
                          (F(p[1]) || B(n[1])) && (F(p[-1]) || B(n[-1]));
      *p = remove ? removedMark : keptMark;
      removed += remove;
    } else if (B(s[0])) {
      const bool remove = F(n[0]) && (F(n[-1]) || F(p[-1]) || F(p[1]) || F(n[1])) &&
                          (F(p[-1]) || B(s[-1])) && (F(p[1]) || B(s[1]));
      if (remove) {
        *p = removedMark;
        ++removed;
      }
    }
  });
  return removed;
}

// Foreground and background bits of one row (bit j of word j / 64 for column j), with a zero
// word after the last so that east neighbours can be read without a test.
struct RowMasks {
  uint64_t fg[kMaskWords + 1];
  uint64_t bg[kMaskWords + 1];
};

void ComputeRowMasks(const uint8_t* row, int width, int k, RowMasks* m, ByteScan scan) {
  const int words = (width + 63) / 64;
  const unsigned fg = static_cast<unsigned>(k), bg = static_cast<unsigned>(201 - k);
  for (int q = 0; q < words; ++q) {
    const int rest = width - 64 * q;
    if (rest >= 64) {
      PixelClasses64(row + 64 * q, fg, bg, scan, &m->fg[q], &m->bg[q]);
    } else if (width >= 64) {
      // The last 64 bytes of the row, shifted down to the word's first column.
      PixelClasses64(row + width - 64, fg, bg, scan, &m->fg[q], &m->bg[q]);
      m->fg[q] >>= 64 - rest;
      m->bg[q] >>= 64 - rest;
    } else {
      uint8_t tail[64] = {};  // columns past the row are never read as neighbours
      std::memcpy(tail, row, static_cast<size_t>(width));
      PixelClasses64(tail, fg, bg, scan, &m->fg[q], &m->bg[q]);
      m->fg[q] &= (uint64_t{1} << width) - 1;
      m->bg[q] &= (uint64_t{1} << width) - 1;
    }
  }
  m->fg[words] = m->bg[words] = 0;
}

inline uint64_t EastOf(const uint64_t* a, int q) { return (a[q] >> 1) | (a[q + 1] << 63); }
inline uint64_t WestOf(const uint64_t* a, int q) {
  return (a[q] << 1) | (q > 0 ? a[q - 1] >> 63 : 0);
}

// Positions of candidates whose removal needs the west neighbour in the foreground, given that
// it is unless it was itself removed just before: a run of such candidates loses every other
// pixel, starting with the first. Adding the starts of the runs that begin on an even column
// carries through exactly those runs, which singles them out; each run then keeps the columns of
// its start's parity.
inline uint64_t AlternateInRuns(uint64_t candidates) {
  constexpr uint64_t kEvenColumns = 0x5555555555555555ull;
  const uint64_t starts = candidates & ~(candidates << 1);
  const uint64_t evenRuns = ((candidates + (starts & kEvenColumns)) ^ candidates) & candidates;
  return (evenRuns & kEvenColumns) | (candidates & ~evenRuns & ~kEvenColumns);
}

// Row masks read from and marks written to the plane's bytes.
struct ByteRows {
  uint8_t* image;
  int width;
  ByteScan scan;
  void Load(int y, int k, RowMasks* m) const {
    ComputeRowMasks(image + static_cast<long>(y) * width, width, k, m, scan);
  }
  void Commit(int y, int q, int k, uint64_t removedBits, uint64_t keptBits) const {
    uint8_t* base = image + static_cast<long>(y) * width + 64 * q;
    const uint8_t removedMark = static_cast<uint8_t>(kValleyPixel - k);
    const uint8_t keptMark = static_cast<uint8_t>(k);
    for (uint64_t m = removedBits; m != 0; m &= m - 1) base[LowestBit(m)] = removedMark;
    for (uint64_t m = keptBits; m != 0; m &= m - 1) base[LowestBit(m)] = keptMark;
  }
  void EndPass() const {}
};

// Bit j of window[q] set for the columns x = 64 q + j inside [x0, x1), for words words.
void WindowColumns(int words, int x0, int x1, uint64_t* window) {
  for (int q = 0; q < words; ++q) {
    uint64_t bits = 0;
    for (int j = 0; j < 64; ++j) {
      const int x = 64 * q + j;
      if (x >= x0 && x < x1) bits |= uint64_t{1} << j;
    }
    window[q] = bits;
  }
}

// The tests of one sweep for the 64 pixels of word q of a row: visit are the foreground pixels of
// the window in the word, westFinal the foreground bit of the column left of the word as
// processed. north holds the row above as processed, south the row below as it stood before
// this sweep, hereFg the row's foreground so far (words before q as processed) and hereBg its
// background. Within a row only the west neighbour depends on pixels visited earlier in the same
// row, so every test is evaluated for 64 pixels at once and the west neighbour's part is resolved
// afterwards. Returns the changed pixels (removed or kept); *removedBits and *keptBits split them.
inline uint64_t SweepWord(int sweep, const RowMasks& north, const uint64_t* hereFg,
                          const uint64_t* hereBg, const RowMasks& south, int q, uint64_t visit,
                          uint64_t westFinal, uint64_t* removedBits, uint64_t* keptBits) {
  const uint64_t fgo = hereFg[q];
  const uint64_t fE = EastOf(hereFg, q);
  const uint64_t fN = north.fg[q], fNE = EastOf(north.fg, q), fNW = WestOf(north.fg, q);
  const uint64_t fS = south.fg[q], fSE = EastOf(south.fg, q), fSW = WestOf(south.fg, q);
  const uint64_t gNE = EastOf(north.bg, q), gNW = WestOf(north.bg, q);
  const uint64_t gSE = EastOf(south.bg, q), gSW = WestOf(south.bg, q);
  const uint64_t westBefore = (fgo << 1) | westFinal;  // west neighbour before this word's changes
  if (sweep == 0) {
    // West-side test where W is background, else east-side test where E is.
    const uint64_t gW = WestOf(hereBg, q), gE = EastOf(hereBg, q);
    const uint64_t westPass = fE & (fNE | fN | fS | fSE) & (fN | gNW) & (fS | gSW);
    const uint64_t removeWest = visit & gW & westPass;
    *keptBits = visit & gW & ~westPass;
    const uint64_t eastCandidates =
        visit & ~gW & gE & (fSW | fS | fN | fNW) & (fS | gSE) & (fN | gNE);
    const uint64_t fixedChange = removeWest | *keptBits;
    const uint64_t removeEast = AlternateInRuns(eastCandidates & westBefore & ~(fixedChange << 1));
    *removedBits = removeWest | removeEast;
    return fixedChange | removeEast;
  }
  // North-side test where N is background, else south-side test where S is.
  const uint64_t gN = north.bg[q], gS = south.bg[q];
  const uint64_t northSide = visit & gN;
  const uint64_t southSide = visit & ~gN & gS;
  const uint64_t northIfWest = fS & (fE | gNE);
  const uint64_t northIfNoWest = fS & (fSE | fE | fSW) & (fE | gNE) & gNW;
  const uint64_t southIfWest = fN & (fE | gSE);
  const uint64_t southIfNoWest = fN & (fNW | fE | fNE) & gSW & (fE | gSE);
  const uint64_t fixedChange = northSide | (southSide & southIfNoWest);
  const uint64_t removeSouthByWest =
      AlternateInRuns(southSide & southIfWest & ~southIfNoWest & westBefore & ~(fixedChange << 1));
  const uint64_t changed = fixedChange | removeSouthByWest;
  const uint64_t west = westBefore & ~(changed << 1);
  const uint64_t removeNorth = northSide & ((west & northIfWest) | (~west & northIfNoWest));
  *keptBits = northSide & ~removeNorth;
  *removedBits = removeNorth | (southSide & southIfNoWest) | removeSouthByWest;
  return changed;
}

// Pass k with row bit masks, 64 pixels at a time (width up to kThinningMaskWidth); returns 1
// when it removed a pixel, else 0. The row above has been processed (its masks are kept up to
// date), the row below has not. Rows are loaded from, and changes committed to, the row source.
template <typename Rows>
long MaskedPass(const Rows& rows, int width, int x0, int y0, int x1, int y1, int k) {
  const int words = (width + 63) / 64;
  uint64_t window[kMaskWords];
  WindowColumns(words, x0, x1, window);
  uint64_t anyRemoved = 0;
  RowMasks masks[3];
  for (int sweep = 0; sweep < 2; ++sweep) {
    RowMasks* north = &masks[0];
    RowMasks* here = &masks[1];
    RowMasks* south = &masks[2];
    rows.Load(y0 - 1, k, north);
    rows.Load(y0, k, here);
    for (int y = y0; y < y1; ++y) {
      if (y > y0) {
        RowMasks* t = north;
        north = here;
        here = south;
        south = t;
      }
      rows.Load(y + 1, k, south);
      uint64_t westFinal =
          0;  // foreground bit of the column left of the current word, as processed
      for (int q = 0; q < words; ++q) {
        const uint64_t fgo = here->fg[q];
        const uint64_t visit = fgo & window[q];
        if (visit == 0) {
          westFinal = fgo >> 63;
          continue;
        }
        uint64_t removedBits, keptBits;
        const uint64_t changed = SweepWord(sweep, *north, here->fg, here->bg, *south, q, visit,
                                           westFinal, &removedBits, &keptBits);
        here->fg[q] = fgo & ~changed;
        westFinal = here->fg[q] >> 63;
        rows.Commit(y, q, k, removedBits, keptBits);
        anyRemoved |= removedBits;
      }
    }
  }
  rows.EndPass();
  return anyRemoved != 0 ? 1 : 0;
}

// The thinning state kept as bit planes inside the plane's own bytes, for two-level images: per
// row, F (foreground at the start of the pass; every other pixel is background then), C0 and C1
// (the pixels changed in the horizontal and in the vertical sweep: neither foreground nor
// background until the pass ends; kept to the next pass for comparison) and R (removed in this
// pass). Each plane row is `stride` words; the four planes take 4 x 8 x stride bytes per row, at
// most the row's width, so they fit in the plane once its bytes have been packed into F. The
// spare last word of each R row holds the row's flags (kRemovedBefore ...).
struct BitPlaneRows {
  uint8_t* image;
  int width, height, words, stride;

  uint8_t* Plane(int plane, int y) const {
    return image + (static_cast<long>(plane) * height + y) * stride * 8;
  }
  static uint64_t Get(const uint8_t* p, int q) {
    uint64_t v;
    std::memcpy(&v, p + 8 * q, 8);
    return v;
  }
  static void Put(uint8_t* p, int q, uint64_t v) { std::memcpy(p + 8 * q, &v, 8); }
  uint64_t Flags(int y) const { return Get(Plane(3, y), words); }
  void SetFlags(int y, uint64_t flags) const { Put(Plane(3, y), words, flags); }

  // Masks of row y: foreground F without the pixels changed in the sweeps given (bit 0: C0, bit
  // 1: C1), background not F.
  void Load(int y, unsigned without, RowMasks* m) const {
    const uint8_t* f = Plane(0, y);
    const uint8_t* c0 = Plane(1, y);
    const uint8_t* c1 = Plane(2, y);
    for (int q = 0; q < words; ++q) {
      const uint64_t fq = Get(f, q);
      uint64_t changed = 0;
      if (without & 1) changed |= Get(c0, q);
      if (without & 2) changed |= Get(c1, q);
      m->fg[q] = fq & ~changed;
      m->bg[q] = ~fq;
    }
    const int rest = width - 64 * (words - 1);  // columns past the row are neither
    if (rest < 64) m->bg[words - 1] &= (uint64_t{1} << rest) - 1;
    m->fg[words] = m->bg[words] = 0;
  }
};

// Flags of a row of the bit planes.
constexpr uint64_t kRemovedBefore = 1;  // the previous pass removed pixels of the row
constexpr uint64_t kRemovedNow = 2;     // this pass removed pixels of the row
constexpr uint64_t kC0Differs = 4;      // C0 of the row differs from the previous pass's
constexpr uint64_t kC1Differs = 8;      // C1 of the row differs from the previous pass's

// Pass k on the bit planes; returns 1 when it removed a pixel, else 0. The outcome of a sweep on
// row y depends only on F of rows y-1 .. y+1, on what this sweep changed in row y-1 and, in the
// vertical sweep, on what the horizontal one changed in rows y-1 .. y+1. When none of these
// differs from the previous pass, the sweep changes exactly what it changed then (and removes
// nothing, since the previous pass removed nothing there), so the row is passed over. After the
// first passes only the rows around the last removals are visited.
long BitPlanePass(const BitPlaneRows& rows, int x0, int y0, int x1, int y1, bool first) {
  const int words = rows.words;
  uint64_t window[kMaskWords];
  WindowColumns(words, x0, x1, window);
  uint64_t anyRemoved = 0;
  RowMasks masks[3];
  for (int sweep = 0; sweep < 2; ++sweep) {
    const uint64_t differs = sweep == 0 ? kC0Differs : kC1Differs;
    // Masks as each sweep reads them: the row above as processed, the row itself before the
    // sweep, the row below before the sweep.
    const unsigned northWithout = sweep == 0 ? 1u : 3u, otherWithout = sweep == 0 ? 0u : 1u;
    RowMasks* north = &masks[0];
    RowMasks* here = &masks[1];
    RowMasks* south = &masks[2];
    bool loaded = false;  // north, here and south hold rows y-1 .. y+1
    uint64_t flagsAbove = 0, flagsHere = rows.Flags(y0);
    uint64_t flagsBelow = y0 + 1 < y1 ? rows.Flags(y0 + 1) : 0;
    for (int y = y0; y < y1; ++y) {
      if (y > y0) {
        flagsAbove = flagsHere;
        flagsHere = flagsBelow;
        flagsBelow = y + 1 < y1 ? rows.Flags(y + 1) : 0;
      }
      const bool removedAround = ((flagsAbove | flagsHere | flagsBelow) & kRemovedBefore) != 0;
      const bool changedAround =
          (flagsAbove & differs) != 0 ||
          (sweep == 1 && ((flagsAbove | flagsHere | flagsBelow) & kC0Differs) != 0);
      if (!first && !removedAround && !changedAround) {
        rows.SetFlags(y, flagsHere & ~differs);
        flagsHere &= ~differs;
        loaded = false;
        continue;
      }
      if (loaded) {
        RowMasks* t = north;
        north = here;
        here = south;
        south = t;
      } else {
        rows.Load(y - 1, northWithout, north);
        rows.Load(y, otherWithout, here);
      }
      rows.Load(y + 1, otherWithout, south);
      loaded = true;
      uint8_t* changedPlane = rows.Plane(1 + sweep, y);
      uint8_t* removedPlane = rows.Plane(3, y);
      uint64_t westFinal = 0;  // foreground bit of the column left of word q, as processed
      uint64_t anyDifference = 0, rowRemoved = 0;
      for (int q = 0; q < words; ++q) {
        const uint64_t fgo = here->fg[q];
        const uint64_t visit = fgo & window[q];
        uint64_t changed = 0;
        if (visit != 0) {
          uint64_t removedBits, keptBits;
          changed = SweepWord(sweep, *north, here->fg, here->bg, *south, q, visit, westFinal,
                              &removedBits, &keptBits);
          here->fg[q] = fgo & ~changed;
          if (removedBits != 0) {
            BitPlaneRows::Put(removedPlane, q, BitPlaneRows::Get(removedPlane, q) | removedBits);
            rowRemoved |= removedBits;
          }
        }
        westFinal = (fgo & ~changed) >> 63;
        anyDifference |= changed ^ BitPlaneRows::Get(changedPlane, q);
        BitPlaneRows::Put(changedPlane, q, changed);
      }
      flagsHere = (flagsHere & ~differs) | (anyDifference != 0 ? differs : 0) |
                  (rowRemoved != 0 ? kRemovedNow : 0);
      rows.SetFlags(y, flagsHere);
      anyRemoved |= rowRemoved;
    }
  }
  // Removed pixels become background, kept ones foreground again (C0 and C1 stay for the next
  // pass's comparison).
  for (int y = y0; y < y1; ++y) {
    const uint64_t flags = rows.Flags(y);
    if (flags & kRemovedNow) {
      uint8_t* f = rows.Plane(0, y);
      uint8_t* r = rows.Plane(3, y);
      for (int q = 0; q < words; ++q) {
        BitPlaneRows::Put(f, q, BitPlaneRows::Get(f, q) & ~BitPlaneRows::Get(r, q));
        BitPlaneRows::Put(r, q, 0);
      }
    }
    rows.SetFlags(
        y, (flags & (kC0Differs | kC1Differs)) | ((flags & kRemovedNow) ? kRemovedBefore : 0));
  }
  return anyRemoved != 0 ? 1 : 0;
}

// Byte i of entry m is bit i of m.
struct SpreadTable {
  uint8_t bytes[256][8];
};
constexpr SpreadTable MakeSpreadTable() {
  SpreadTable t{};
  for (unsigned m = 0; m < 256; ++m) {
    for (int i = 0; i < 8; ++i) t.bytes[m][i] = static_cast<uint8_t>((m >> i) & 1);
  }
  return t;
}
constexpr SpreadTable kSpreadBits = MakeSpreadTable();

// Words per bit plane row: one more than the row needs, so that a row's east neighbours past
// its last column read 0.
inline int BitPlaneStride(int width) { return (width + 63) / 64 + 1; }

// True when the bit planes fit in the plane and every pixel the passes read (the window and
// its one-pixel ring) is 0 or 200.
bool CanThinOnBitPlanes(int width, int height, const uint8_t* image) {
  const ByteScan scan = CurrentByteScan();
  if (width > kThinningMaskWidth || 4 * 8 * BitPlaneStride(width) > width) return false;
  for (int y = 7; y <= height - 8; ++y) {
    const uint8_t* row = image + static_cast<long>(y) * width;
    int x = 7;
    for (; x + 64 <= width - 7; x += 64) {
      if (!OnlyTwoValues64(row + x, kRidgePixel, kValleyPixel, scan)) return false;
    }
    // The rest as the last 64 bytes of the window (overlapping the part already checked).
    if (x > 7 && x <= width - 8) {
      if (!OnlyTwoValues64(row + width - 7 - 64, kRidgePixel, kValleyPixel, scan)) return false;
      x = width - 7;
    }
    for (; x <= width - 8; ++x) {
      if (row[x] != kRidgePixel && row[x] != kValleyPixel) return false;
    }
  }
  return true;
}

// The corner clean-up of the thinned skeleton on its bit plane F (the same sweep as
// RemoveSkeletonCorners, row by row, a cleared pixel counting as 0 for the pixels after it). The
// row above is final and the row below untouched, so only the west neighbour depends on this
// row's own clearing: a pixel whose other neighbours already decide is cleared or kept at once,
// and a run of pixels that are cleared exactly when their west neighbour stays loses every other
// pixel, starting with the first if the pixel west of the run stays, else with the second.
void RemoveCornersOnBitPlane(const BitPlaneRows& rows, int x0, int y0, int x1, int y1) {
  const int words = rows.words;
  uint64_t window[kMaskWords], buffers[3][kMaskWords + 1];
  WindowColumns(words, x0, x1, window);
  uint64_t* north = buffers[0];
  uint64_t* here = buffers[1];
  uint64_t* south = buffers[2];
  north[words] = here[words] = south[words] = 0;
  std::memcpy(north, rows.Plane(0, y0 - 1), static_cast<size_t>(words) * 8);
  std::memcpy(here, rows.Plane(0, y0), static_cast<size_t>(words) * 8);
  for (int y = y0; y < y1; ++y) {
    std::memcpy(south, rows.Plane(0, y + 1), static_cast<size_t>(words) * 8);
    uint64_t westFinal = 0;
    for (int q = 0; q < words; ++q) {
      const uint64_t p = here[q];
      const uint64_t visit = p & window[q];
      if (visit == 0) {
        westFinal = p >> 63;
        continue;
      }
      const uint64_t n = north[q], ne = EastOf(north, q), nw = WestOf(north, q);
      const uint64_t s = south[q], se = EastOf(south, q), sw = WestOf(south, q);
      const uint64_t e = EastOf(here, q);
      // Cleared whatever the west neighbour is, and cleared if the west neighbour is set.
      const uint64_t byOthers = (e & s & ~nw) | (e & n & ~sw) | (e & n & s);
      const uint64_t byWest = (n & ~se) | (s & ~ne) | (e & n) | (e & s) | (n & s);
      const uint64_t known = visit & byOthers;
      const uint64_t chain = visit & ~byOthers & byWest;
      const uint64_t starts = chain & ~(chain << 1);
      const uint64_t westStays = ((p & ~known) << 1) | westFinal;  // at a run's start
      const uint64_t cleared = known | AlternateInRuns(chain & ~(starts & ~westStays));
      here[q] = p & ~cleared;
      westFinal = here[q] >> 63;
    }
    std::memcpy(rows.Plane(0, y), here, static_cast<size_t>(words) * 8);
    uint64_t* const spare = north;  // the rows move up by one
    north = here;
    here = south;
    south = spare;
  }
}

// Two-level thinning on bit planes: packs the plane into F (bit = value below 100, which is the
// foreground of pass 1 for the two levels and the final conversion for every pixel the passes
// never change), runs the passes and the corner clean-up, and unpacks F into the 0/1 plane.
void ThinOnBitPlanes(int width, int height, uint8_t* image) {
  const int words = (width + 63) / 64;
  const BitPlaneRows rows{image, width, height, words, BitPlaneStride(width)};
  uint64_t bits[kMaskWords + 1];
  const ByteScan scan = CurrentByteScan();
  // Row y's bits go to bytes before row y + 1 starts, so no unread pixel is overwritten.
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = image + static_cast<long>(y) * width;
    for (int q = 0; q <= words; ++q) bits[q] = 0;
    for (int q = 0; q < words; ++q) {
      const int rest = width - 64 * q;
      if (rest >= 64) {
        bits[q] = Mask64<ByteTest::kBelow>(row + 64 * q, 100, scan);
      } else if (width >= 64) {
        bits[q] = Mask64<ByteTest::kBelow>(row + width - 64, 100, scan) >> (64 - rest);
      } else {
        uint8_t tail[64];
        std::memset(tail, 255, sizeof tail);
        std::memcpy(tail, row, static_cast<size_t>(width));
        bits[q] = Mask64<ByteTest::kBelow>(tail, 100, scan);
      }
    }
    std::memcpy(rows.Plane(0, y), bits, static_cast<size_t>(rows.stride) * 8);
  }
  std::memset(rows.Plane(1, 0), 0, static_cast<size_t>(3) * height * rows.stride * 8);
  const int x0 = 8, y0 = 8, x1 = width - 8, y1 = height - 8;
  for (int k = 1; k <= kLastPass; ++k) {
    if (BitPlanePass(rows, x0, y0, x1, y1, k == 1) == 0) break;
  }
  RemoveCornersOnBitPlane(rows, x0, y0, x1, y1);
  // Unpack from the last row up: row y's bytes only cover bit rows of y and later.
  for (int y = height - 1; y >= 0; --y) {
    std::memcpy(bits, rows.Plane(0, y), static_cast<size_t>(words) * 8);
    uint8_t* row = image + static_cast<long>(y) * width;
    int x = 0;
    for (; x + 64 <= width; x += 64) {  // whole words, eight bytes at a time
      const uint64_t b = bits[x >> 6];
      for (int g = 0; g < 8; ++g)
        std::memcpy(row + x + 8 * g, kSpreadBits.bytes[(b >> (8 * g)) & 0xFF], 8);
    }
    for (; x + 8 <= width; x += 8) {
      std::memcpy(row + x, kSpreadBits.bytes[(bits[x >> 6] >> (x & 63)) & 0xFF], 8);
    }
    for (; x < width; ++x) row[x] = static_cast<uint8_t>((bits[x >> 6] >> (x & 63)) & 1);
  }
}

}  // namespace

void RunThinningPasses(bool rowMasks, PlaneView image) {
  const int width = image.width, height = image.height;
  const int x0 = 8, y0 = 8, x1 = width - 8, y1 = height - 8;
  if (x1 <= x0 || y1 <= y0) return;
  if (width > kThinningMaskWidth) rowMasks = false;
  const ByteScan scan = CurrentByteScan();
  for (int k = 1; k <= kLastPass; ++k) {
    const long removed =
        rowMasks ? MaskedPass(ByteRows{image.data, width, scan}, width, x0, y0, x1, y1, k)
                 : ScalarPass(image.data, width, x0, y0, x1, y1, k);
    if (removed == 0) break;
  }
}

void ThinRidgesWith(ThinningMethod method, PlaneView image) {
  const int width = image.width, height = image.height;
  const int x0 = 8, y0 = 8, x1 = width - 8, y1 = height - 8;
  if (method == ThinningMethod::kBitPlanes && x1 > x0 && y1 > y0 &&
      CanThinOnBitPlanes(width, height, image.data)) {
    ThinOnBitPlanes(width, height, image.data);  // the corner clean-up included
    return;
  }
  RunThinningPasses(method != ThinningMethod::kPixelByPixel, image);
  const long total = static_cast<long>(width) * height;
  for (long i = 0; i < total; ++i) image.data[i] = image.data[i] < 100 ? 1 : 0;

  RemoveSkeletonCorners(x0, y0, x1, y1, image);
}

int ThinRidges(PlaneView image) {
  ThinRidgesWith(ThinningMethod::kBitPlanes, image);
  return 0;
}

void RemoveSkeletonCorners(int x0, int y0, int x1, int y1, PlaneView image) {
  const int width = image.width, height = image.height;
  ClipWindow(1, 1, width - 1, height - 1, &x0, &y0, &x1, &y1);
  const int w = width;
  const ByteScan scan = CurrentByteScan();
  for (int y = y0; y < y1; ++y) {
    uint8_t* row = image.data + static_cast<long>(y) * w;
    ForEachInRow<ByteTest::kAtLeast>(row, x0, x1, 1, scan, [&](int x) {
      uint8_t* p = row + x;
      const uint8_t* n = p - w;
      const uint8_t* s = p + w;
      const bool bN = n[0] & 1, bNE = n[1] & 1, bNW = n[-1] & 1;
      const bool bS = s[0] & 1, bSE = s[1] & 1, bSW = s[-1] & 1;
      const bool bE = p[1] & 1, bW = p[-1] & 1;
      if ((bW && bN && !bSE) || (bW && bS && !bNE) || (bE && bS && !bNW) || (bE && bN && !bSW) ||
          (bE && bN && bW) || (bE && bN && bS) || (bE && bW && bS) || (bN && bW && bS)) {
        *p = 0;
      }
    });
  }
}

}  // namespace kiv
