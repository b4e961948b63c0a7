// Singular point search: locates cores and deltas on the block direction planes. Reads the block
// fine and block coarse direction planes (block scale) and the fine direction plane (half scale);
// writes the direction variation plane (block scale, whole) and the singular point record.
// All candidate lists live in the call (no state is kept between searches).
#pragma once

#include <cstddef>
#include <cstdint>

#include "quality/foundation/plane_view.h"
#include "quality/ridgeflow/singular_point_record.h"

namespace kiv {

constexpr int kSingularCandidateCapacity = 100;

// Candidate types.
constexpr uint8_t kCandidateConsumed = 0;
constexpr uint8_t kCandidateCore = 1;
constexpr uint8_t kCandidateInvertedCore = 2;
constexpr uint8_t kCandidateDelta = 3;

// A fixed-capacity candidate list as parallel arrays. x and y are block coordinates in the
// candidate lists and full-scale pixels in the cluster list.
struct SingularCandidateList {
  int count = 0;
  uint8_t type[kSingularCandidateCapacity];
  uint8_t highVariation[kSingularCandidateCapacity];
  uint8_t variation[kSingularCandidateCapacity];
  int x[kSingularCandidateCapacity];
  int y[kSingularCandidateCapacity];
  int score[kSingularCandidateCapacity];
};

// Appends one entry; false (and nothing changes) when the list is full.
bool AppendCandidate(SingularCandidateList* list, uint8_t type, uint8_t highVariation,
                     uint8_t variation, int x, int y, int score);

// A direction template: rows x 8 cells of codes perpendicular to the expected flow, 255 = not
// compared. Cell (r, k) covers block (x - 4 + k, y + rowOffset + r) for a candidate at (x, y).
struct SingularTemplate {
  int rows;
  int rowOffset;
  uint8_t cells[8][8];
};
extern const SingularTemplate kUpperSingularTemplate;  // ridges arching over the point
extern const SingularTemplate kLowerSingularTemplate;  // ridges bowing under the point
extern const SingularTemplate kDeltaSingularTemplate;

// Bytes of scratch FindSingularPoints needs (the fine and coarse variation planes).
size_t FindSingularPointsScratchSize(int width, int height);

// For an image of width x height pixels: blockFine, blockCoarse: width/8 x height/8; fine:
// width/2 x height/2; variation: width/8 x height/8 (written whole); scratch:
// FindSingularPointsScratchSize(width, height) bytes.
void FindSingularPoints(ConstPlaneView blockFine, ConstPlaneView blockCoarse, ConstPlaneView fine,
                        PlaneView variation, SingularPointRecord* record, uint8_t* scratch);

// Per block: the mean folded difference (0..60) to its valid neighbours; 0 for blocks of 120 or
// more and for blocks without a valid neighbour.
void MeasureDirectionVariation(ConstPlaneView in, PlaneView out);

// Poincare index of a ring of n direction codes (0 when two neighbours are 90 degrees apart).
int PoincareIndex(int n, const uint8_t* ring);

// Mean template mismatch around block (bx, by): lower is better, 100000 when no cell compared.
int MatchSingularTemplate(ConstPlaneView blockFine, int bx, int by, const SingularTemplate& tmpl);

// The block scan: writes the direction variation plane (fine + coarse variation on the inner
// blocks, 0 elsewhere) and fills the strong and weak candidate lists (their counts reset first).
// The weak candidates are scored only when the strong list is empty, the one case that uses them
// (their scores are 0 otherwise).
void ScanSingularCandidates(ConstPlaneView blockFine, ConstPlaneView fineVariation,
                            ConstPlaneView coarseVariation, PlaneView variation,
                            SingularCandidateList* strong, SingularCandidateList* weak);

// Groups adjacent candidates of one type (consuming the list) and places each group on the
// fine direction plane (w2 x h2); the groups are appended to clusters (reset first).
void ClusterCandidates(ConstPlaneView fine, SingularCandidateList* candidates,
                       SingularCandidateList* clusters);

// Picks the core, inverted core, left and right delta among the clusters. Only fills the fields
// it finds; the caller clears the record.
void SelectSingularPoints(const SingularCandidateList* clusters, SingularPointRecord* record);

}  // namespace kiv
