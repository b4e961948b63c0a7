// Minutiae layout score: decodes the minutiae template into pixel positions and rates how
// isolated the minutiae are (clusters of minutiae mark noisy, broken ridges).
#pragma once

#include <cstdint>

namespace kiv {

constexpr int kMinutiaePositionListSize = 150;

struct DistanceTable {
  uint8_t entries[150][150];
};

// round(sqrt(a^2 + b^2)) at [a][b], 0..211, in integers: with r = floor(sqrt(s)) the rounded root
// is r + 1 exactly when s > r^2 + r (no sum of two squares lies halfway between two squares).
constexpr DistanceTable MakeDistanceTable() {
  DistanceTable table{};
  for (int a = 0; a < 150; ++a) {
    int r = a;
    for (int b = 0; b < 150; ++b) {
      const int s = a * a + b * b;
      while ((r + 1) * (r + 1) <= s) ++r;
      table.entries[a][b] = static_cast<uint8_t>(s > r * r + r ? r + 1 : r);
    }
  }
  return table;
}

inline constexpr DistanceTable kDistanceTable = MakeDistanceTable();

// Decodes the template into xList / yList (150 entries each, full-scale pixel positions), stores
// the minutia count in *count and returns the layout score 0..100 (3 x n below 10 minutiae).
int ScoreMinutiaeLayout(const uint8_t* minutiaeTemplate, int* xList, int* yList, int* count);

// Zeroes both lists, then fills their first n entries (n at most 150) from the template.
void DecodeMinutiaeTemplate(int n, const uint8_t* minutiaeTemplate, int* xList, int* yList);

// ringHistogram[k][c] (6 x 11, zeroed by the caller) counts the minutiae with c other minutiae
// (limited to 10) closer than 5(k+1) pixels.
void CountNeighbourRings(int n, const int* xList, const int* yList, int ringHistogram[6][11]);

}  // namespace kiv
