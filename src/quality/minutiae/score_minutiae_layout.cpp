#include "quality/minutiae/score_minutiae_layout.h"
namespace kiv {
const uint8_t kDistanceTable[150][150] = {};
int ScoreMinutiaeLayout(const uint8_t*, int*, int*, int* count) { *count = 0; return 0; }
void DecodeMinutiaeTemplate(int, const uint8_t*, int*, int*) {}
void CountNeighbourRings(int, const int*, const int*, int[6][11]) {}
}  // namespace kiv
