#include "quality/minutiae/clean_bifurcations.h"
namespace kiv {
void CleanBifurcations(int, int, int, int, int, int, uint8_t*) {}
int RemoveLoopBranch(int, int, uint8_t*, const int*, const int*, const int*) { return 0; }
int RemoveBridgeBranch(int, int, uint8_t*, const int*, const int*, const int*) { return 0; }
}  // namespace kiv
