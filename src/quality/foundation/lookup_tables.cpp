// Lookup tables and the angle helpers that read them.
#include "quality/foundation/lookup_tables.h"

namespace kiv {

#include "quality/foundation/lookup_tables_data.inc"

namespace {

// |a| and |b| halved together until both are below limit: the indices of an arctangent table.
void TableIndices(int a, int b, long long limit, long long* u, long long* v) {
  *u = a < 0 ? -static_cast<long long>(a) : a;
  *v = b < 0 ? -static_cast<long long>(b) : b;
  while (*u >= limit || *v >= limit) {
    *u >>= 1;
    *v >>= 1;
  }
}

// The angle of (a, b) in steps of a turn / steps, from e, the angle of (|a|, |b|).
int UnfoldQuadrant(int e, int a, int b, int steps) {
  if (a < 0) e = steps / 2 - e;
  if (b < 0) e = steps - e;
  return e == steps ? 0 : e;
}

}  // namespace

int VectorAngle240(int a, int b) {
  long long u, v;
  TableIndices(a, b, 128, &u, &v);
  return UnfoldQuadrant(kArctangent128[v][u], a, b, 240);
}

int PointAngle240(int x0, int y0, int x1, int y1) { return VectorAngle240(x1 - x0, y1 - y0); }

int VectorAngle128(int a, int b) {
  long long u, v;
  TableIndices(a, b, 150, &u, &v);
  return UnfoldQuadrant(kArctangent150[u][v], a, b, 128);
}

int AngleCode(int x0, int y0, int x1, int y1) { return VectorAngle128(x1 - x0, y1 - y0); }

void DoubledAngleVectors(int* cosines, int* sines, const uint8_t* codes, int n) {
  for (int i = 0; i < n; ++i) {
    if (codes[i] < 120) {
      cosines[i] = kCosine15[2 * codes[i]];
      sines[i] = kSine15[2 * codes[i]];
    } else {
      cosines[i] = 0;
      sines[i] = 0;
    }
  }
}

}  // namespace kiv
