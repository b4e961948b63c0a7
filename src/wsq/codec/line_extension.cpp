// Index maps of the symmetric extensions.
//
// Odd-length filters: the signal is mirrored without repeating the end samples. The subbands
// sit on the even (low-pass) and odd (high-pass) samples, and whole-sample mirroring keeps the
// parity of a position, so the extended subbands follow from the extended grid: a~[i] is the
// low-pass sample at mirror(2i), d~[i] the high-pass sample at mirror(2i + 1).
// Even-length filters: both subbands sit between samples; the low-pass one is extended
// symmetrically, the high-pass one antisymmetrically, about positions -1/2 and n - 1/2 (for odd
// n the high-pass sample one past the last is 0).
#include "wsq/codec/line_extension.h"

namespace kiv {
namespace {

// Whole-sample mirror of position p into 0 .. n - 1.
int MirrorWhole(long p, int n) {
  if (n == 1) return 0;
  long period = 2L * (n - 1);
  p %= period;
  if (p < 0) p += period;
  if (p >= n) p = period - p;
  return int(p);
}

// Half-sample mirror of position p into 0 .. n - 1.
int MirrorHalf(long p, int n) {
  long period = 2L * n;
  p %= period;
  if (p < 0) p += period;
  if (p >= n) p = period - 1 - p;
  return int(p);
}

// Even-length filters: extended subband sample i, with its sign. Both extended subbands repeat
// with a period of n subband samples (two mirrorings; for the high-pass one two sign changes),
// so one mirroring about the right end is left after reducing i modulo n.
void HalfSampleSubband(long i, int n, bool high, int32_t* index, double* sign) {
  int count = high ? n / 2 : n - n / 2;
  i %= n;
  if (i < 0) i += n;
  *index = int32_t(i);
  *sign = 1.0;
  if (i < count) return;
  if (n % 2 == 0) {
    *index = int32_t(2L * count - 1 - i);  // mirror with the last sample repeated
    if (high) *sign = -1.0;
  } else if (!high) {
    *index = int32_t(2L * (count - 1) - i);  // mirror about the last sample
  } else if (i == count) {
    *index = 0;  // the zero one past the last high-pass sample
    *sign = 0.0;
  } else {
    *index = int32_t(2L * count - i);
    *sign = -1.0;
  }
}

}  // namespace

void ExtendSignal(int n, bool oddFilters, WsqLineMap* map) {
  for (int i = 0; i < map->count; ++i) {
    long p = long(map->first) + i;
    // Positions inside the signal copy themselves; only the ones beyond its ends are mirrored.
    map->index[i] = p >= 0 && p < n ? int32_t(p)
                    : oddFilters    ? MirrorWhole(p, n)
                                    : MirrorHalf(p, n);
    map->sign[i] = 1.0;
  }
}

void ExtendSubband(int n, bool oddFilters, bool high, WsqLineMap* map) {
  int count = high ? n / 2 : n - n / 2;
  for (int i = 0; i < map->count; ++i) {
    long p = long(map->first) + i;
    if (count == 0) {
      map->index[i] = 0;
      map->sign[i] = 0.0;
      continue;
    }
    if (oddFilters) {
      int m = MirrorWhole(high ? 2 * p + 1 : 2 * p, n);
      bool onGrid = high ? (m % 2 == 1) : (m % 2 == 0);
      map->index[i] = onGrid ? int32_t(m / 2) : 0;
      map->sign[i] = onGrid ? 1.0 : 0.0;
    } else {
      HalfSampleSubband(p, n, high, &map->index[i], &map->sign[i]);
    }
  }
}

}  // namespace kiv
