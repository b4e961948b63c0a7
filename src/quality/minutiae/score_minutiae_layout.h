// Minutiae layout score: decodes the minutiae template into pixel positions and rates how
// isolated the minutiae are (clusters of minutiae mark noisy, broken ridges).
#pragma once

#include <cstdint>

namespace kiv {

constexpr int kMinutiaePositionListSize = 150;

// 150 x 150: round(sqrt(a^2 + b^2)) at [a][b].
extern const uint8_t kDistanceTable[150][150];

// Decodes the template into xList / yList (150 entries each, full-scale pixel positions), stores
// the minutia count in *count and returns the layout score 0..100 (3 x n below 10 minutiae).
int ScoreMinutiaeLayout(const uint8_t* minutiaeTemplate, int* xList, int* yList, int* count);

// Zeroes both lists, then fills their first n entries (n at most 150) from the template.
void DecodeMinutiaeTemplate(int n, const uint8_t* minutiaeTemplate, int* xList, int* yList);

// ringHistogram[k][c] (6 x 11, zeroed by the caller) counts the minutiae with c other minutiae
// (limited to 10) closer than 5(k+1) pixels.
void CountNeighbourRings(int n, const int* xList, const int* yList, int ringHistogram[6][11]);

}  // namespace kiv
