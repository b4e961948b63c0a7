// The SSE2 kernels of the smoothing along the ridges: kernel lines weighted with multiply-adds of
// eight 16-bit lanes, and the transposed copy in 8 x 8 tiles.
#include "quality/ridgeflow/smooth_along_ridges_sse2.h"

namespace kiv {

namespace {

void SmoothRowsSse2(const SmoothingRows& pass) { SmoothRows<VectorOps<false>>(pass); }

}  // namespace

// dst (height columns per row) = src (width x height) transposed.
void TransposePlaneSse2(const uint8_t* src, int width, int height, uint8_t* dst) {
  int y0 = 0;
  for (; y0 + 8 <= height; y0 += 8) {
    const uint8_t* s = src + size_t(y0) * width;
    int x0 = 0;
    for (; x0 + 8 <= width; x0 += 8) {
      __m128i r[8];
      for (int k = 0; k < 8; ++k) r[k] = Load8(s + size_t(k) * width + x0);
      const __m128i t0 = _mm_unpacklo_epi8(r[0], r[1]), t1 = _mm_unpacklo_epi8(r[2], r[3]);
      const __m128i t2 = _mm_unpacklo_epi8(r[4], r[5]), t3 = _mm_unpacklo_epi8(r[6], r[7]);
      const __m128i u0 = _mm_unpacklo_epi16(t0, t1), u1 = _mm_unpackhi_epi16(t0, t1);
      const __m128i u2 = _mm_unpacklo_epi16(t2, t3), u3 = _mm_unpackhi_epi16(t2, t3);
      const __m128i v[4] = {_mm_unpacklo_epi32(u0, u2), _mm_unpackhi_epi32(u0, u2),
                            _mm_unpacklo_epi32(u1, u3), _mm_unpackhi_epi32(u1, u3)};
      for (int k = 0; k < 4; ++k) {
        uint8_t* d = dst + size_t(x0 + 2 * k) * height + y0;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d), v[k]);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + height), _mm_srli_si128(v[k], 8));
      }
    }
    for (; x0 < width; ++x0)
      for (int y = y0; y < y0 + 8; ++y) dst[size_t(x0) * height + y] = src[size_t(y) * width + x0];
  }
  for (; y0 < height; ++y0)
    for (int x = 0; x < width; ++x) dst[size_t(x) * height + y0] = src[size_t(y0) * width + x];
}

const RidgeSmoothingKernels RidgeSmoothingKernels::kSse2 = {TransposePlaneSse2, SmoothRowsSse2};

}  // namespace kiv
