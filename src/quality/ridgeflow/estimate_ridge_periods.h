// Ridge period estimation: for every inner block with a direction sector, a 24-sample grey
// profile across the ridges of the work image gives the ridge period in tenths of a pixel;
// implausible, irregular, weak or outlying periods are marked invalid and filled from valid
// neighbours. Reads the work image and the block sector plane; writes the block ridge period
// plane whole (low 8 bits of each period).
#pragma once

#include <cstddef>
#include <cstdint>

#include "quality/foundation/plane_view.h"

namespace kiv {

// Bytes of scratch EstimateRidgePeriods needs (profiles and period planes).
size_t EstimateRidgePeriodsScratchSize(int width, int height);

// work: width x height; sector, period: width/8 x height/8 (the period written whole).
// scratch: EstimateRidgePeriodsScratchSize(width, height) bytes, aligned as from kiv::Allocate.
void EstimateRidgePeriods(ConstPlaneView work, ConstPlaneView sector, PlaneView period,
                          uint8_t* scratch);

// Sample offset (dx, dy) from the block centre for sector g (0..7), position k (0..23) and point
// m (0..7).
struct SampleOffset {
  int8_t dx;
  int8_t dy;
};
SampleOffset RidgeSampleOffset(int g, int k, int m);

// The steps after the profiles, on a bw x bh plane of periods (0 = not measured, 40..200 valid,
// negative invalid; the sums of the steps hold periods up to 200 packed with their counts):
// neighbour agreement (-2 for outliers), weighted fill of the invalid inner blocks, gap filling
// along the rows and then the columns, and 3 x 3 smoothing. scratch: 2 x bw x bh ints.
void RefineRidgePeriods(int bw, int bh, int* periods, int* scratch);

// The period of one 24-sample profile from its extrema (before the neighbour steps): 40..200, or
// -1 (no usable pattern), -3 (irregular spacing), -4 (too little contrast). profile is smoothed
// in place first when smooth is true.
int MeasureProfilePeriod(uint8_t* profile, bool smooth);

}  // namespace kiv
