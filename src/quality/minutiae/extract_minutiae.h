// Minutiae extraction: scans the repaired, labelled skeleton for endings and bifurcations, gives
// each a direction, drops candidates without a block direction around them, across the local
// ridge orientation or crowding earlier ones, keeps at most maxCount and writes the minutiae
// template. Reads the work image (left as received), the block sector plane and the coarse
// direction plane; writes the template.
#pragma once

#include <cstdint>

#include "quality/foundation/plane_view.h"
#include "quality/minutiae/minutiae_template.h"

namespace kiv {

struct MinutiaCandidate {
  uint8_t direction;  // 0..127, 128ths of a full turn
  uint8_t isEnding;   // 1 ending, 0 bifurcation
  int32_t x;          // column relative to the template origin
  int32_t y;          // row relative to the template origin
};

constexpr int kMinutiaCandidateCapacity = 200;

// The candidate list of one extraction, with the sort key (coarse direction byte) of each entry.
struct MinutiaCandidateList {
  int count = 0;
  MinutiaCandidate entries[kMinutiaCandidateCapacity];
  int keys[kMinutiaCandidateCapacity];
};

// Header values of one template.
struct MinutiaeTemplateHeader {
  int originX = 0;
  int originY = 0;
  int count = 0;
  int capacity = 0;
};

// The stage. blockSector: width / 8 x height / 8 sectors; coarseDirection: (width / 2) x
// (height / 2) codes; image: labelled skeleton (width x height; its marks are cleared again
// before the stage returns); minutiaeTemplate: at least 32 + 4 x maxCount bytes (maxCount is
// limited to 0..142 so that the records fit the 600-byte template). Coordinates are stored
// relative to the origin (width / 2, height / 2). A block plane whose size does not match
// width / 8 x height / 8 gives an empty template.
void ExtractMinutiae(ConstPlaneView blockSector, ConstPlaneView coarseDirection, int maxCount,
                     PlaneView image, uint8_t* minutiaeTemplate);

// Fills list (reset first) with the accepted endings and bifurcations of [9, width-9) x
// [9, height-9), row by row.
void CollectMinutiaCandidates(ConstPlaneView blockSector, ConstPlaneView coarseDirection,
                              int originX, int originY, PlaneView image,
                              MinutiaCandidateList* list);

// Direction (0..127) of the ending or bifurcation at (x, y), or 128 when the pixel is neither or
// no direction can be found. Marks visited pixels with bit 7 during the call and clears them.
int MinutiaDirection(int x, int y, PlaneView image);

// Extends the path (xs, ys, startCount points, the last one current) along unvisited skeleton
// pixels, marking them with bit 7 while it runs, until it reaches a pixel other than a ridge
// pixel or holds 14 points. Returns the point count, or 0 on failure; the marks are cleared.
int TraceDirectionPath(int startCount, PlaneView image, int* xs, int* ys);

// True when a candidate with this direction at relative (x, y) in block (bx, by) runs across its
// block's sector, or crowds the candidates already in list.
bool IsCandidateRejected(ConstPlaneView blockSector, int direction, int x, int y, int bx, int by,
                         const MinutiaCandidateList& list);

// Sorts by key (ascending), keeps the first maxCount, then sorts those by x (descending).
void SelectMinutiae(int maxCount, MinutiaCandidateList* list);

// Writes the header fields and one record per candidate of list.
void WriteMinutiaeTemplate(uint8_t* minutiaeTemplate, const MinutiaeTemplateHeader& header,
                           const MinutiaCandidateList& list);

}  // namespace kiv
