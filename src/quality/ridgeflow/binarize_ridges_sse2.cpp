// The SSE2 kernels of the ridge binarization: kernel rows weighted with multiply-adds of 16-bit
// lanes, two pixels (or two rows of two) per pass.
#include "quality/foundation/sse2_helpers.h"
#include "quality/ridgeflow/binarize_ridges_sse2.h"

namespace kiv {

namespace {

void ThresholdRowsSse2(const uint8_t* src, size_t stride, const uint8_t* crow, const uint8_t* prow,
                       int left, int right, bool two, uint8_t* res0, uint8_t* res1) {
  ThresholdRows<Sse2Ops>(src, stride, crow, prow, left, right, two, res0, res1);
}

}  // namespace

void OrientedThresholdFourSse2(const int* totals, int limit, int area, uint8_t* results) {
  ThresholdFour(Load16(totals), limit, area, results, results + 2);
}

const BinarizeRidgesKernels BinarizeRidgesKernels::kSse2 = {ThresholdRowsSse2,
                                                            OrientedThresholdFourSse2};

}  // namespace kiv
