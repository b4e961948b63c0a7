// Minutiae extraction. Reads the labelled skeleton (marking visited pixels with bit 7 only while
// a direction is traced, so the image is left as received), the block sector plane and the
// coarse direction plane; writes the minutiae template. The candidate list lives on the call's
// stack, so extractions on different threads do not meet.
#include "quality/minutiae/extract_minutiae.h"

#include <cstdlib>

#include "quality/foundation/direction_codes.h"
#include "quality/foundation/estimate_dimensions.h"
#include "quality/foundation/lookup_tables.h"
#include "quality/minutiae/byte_scan.h"
#include "quality/minutiae/skeleton_labels.h"
#include "support/byte_order.h"

namespace kiv {
namespace {

constexpr uint8_t kVisited = 0x80;    // marks the pixels of a direction path while it is traced
constexpr uint8_t kLabelBits = 0x7F;  // a pixel's skeleton label without the mark
constexpr int kNoMinutiaDirection = 128;
// TraceDirectionPath stops at 14 points through its own literal test n > 13, so this size and that
// test must change together.
constexpr int kDirectionPathCapacity = 14;

// True when a pixel of the 11 x 11 square centred on (x, y) (pixels outside the image left out)
// lies in a block without a usable direction (sector 8 or more). Pixels of the last columns or
// rows that no block covers (sizes that are not multiples of 8) are left out too.
bool NearBlockWithoutDirection(int width, int height, int bw, int bh, const uint8_t* sectors, int x,
                               int y) {
  // An 11-pixel span can touch three blocks per axis: x = 12 covers columns 7 to 17, so block
  // columns 0 to 2 are checked.
  int px0 = x - 5 < 0 ? 0 : x - 5, px1 = x + 5 > width - 1 ? width - 1 : x + 5;
  int py0 = y - 5 < 0 ? 0 : y - 5, py1 = y + 5 > height - 1 ? height - 1 : y + 5;
  int bx0 = px0 / kBlockSize, bx1 = px1 / kBlockSize, by0 = py0 / kBlockSize,
      by1 = py1 / kBlockSize;
  if (bx1 > bw - 1) bx1 = bw - 1;
  if (by1 > bh - 1) by1 = bh - 1;
  for (int by = by0; by <= by1; ++by) {
    for (int bx = bx0; bx <= bx1; ++bx) {
      if (sectors[static_cast<long>(by) * bw + bx] >= kNoSector) return true;
    }
  }
  return false;
}

// Key and entry must move together: the first ordering compares keys, the second compares entries,
// and both rely on equal indices belonging to one candidate.
void SwapCandidates(MinutiaCandidateList* list, int a, int b) {
  const MinutiaCandidate c = list->entries[a];
  list->entries[a] = list->entries[b];
  list->entries[b] = c;
  const int k = list->keys[a];
  list->keys[a] = list->keys[b];
  list->keys[b] = k;
}

// The shell sort both orderings use; its exact steps fix the order of equal keys.
template <typename OutOfOrder>
void ShellSort(MinutiaCandidateList* list, OutOfOrder outOfOrder) {
  const int count = list->count;
  for (int gap = count / 2; gap > 0; gap /= 2) {
    for (int i = gap; i < count; ++i) {
      for (int j = i - gap; j >= 0 && outOfOrder(j, j + gap); j -= gap)
        SwapCandidates(list, j, j + gap);
    }
  }
}

}  // namespace

int TraceDirectionPath(int startCount, PlaneView image, int* xs, int* ys) {
  const int width = image.width, height = image.height;
  int n = startCount;
  int result = 0;
  for (;;) {
    const int cx = xs[n - 1], cy = ys[n - 1];
    if (cx < 1 || cy < 1 || cx >= width - 1 || cy >= height - 1) {  // a neighbour lies outside
      result = n > 4 ? n : 0;
      break;
    }
    int k = 1;
    long index = 0;
    for (; k <= 8; ++k) {
      index = static_cast<long>(cy + kNeighbourDy[k]) * width + cx + kNeighbourDx[k];
      if (image.data[index] != 0 && (image.data[index] & kVisited) == 0) break;
    }
    if (k > 8) {
      result = 0;
      break;
    }
    image.data[index] |= kVisited;
    xs[n] = cx + kNeighbourDx[k];
    ys[n] = cy + kNeighbourDy[k];
    ++n;
    if (n >= kDirectionPathCapacity || (image.data[index] & kLabelBits) != kSkeletonRidge) {
      result = n;
      break;
    }
  }
  for (int i = startCount; i < n; ++i)
    image.data[static_cast<long>(ys[i]) * width + xs[i]] &= kLabelBits;
  return result;
}

int MinutiaDirection(int x, int y, PlaneView image) {
  const int width = image.width, height = image.height;
  if (x < 1 || y < 1 || x >= width - 1 || y >= height - 1) return kNoMinutiaDirection;
  uint8_t& p = image.data[static_cast<long>(y) * width + x];
  int xs[kDirectionPathCapacity], ys[kDirectionPathCapacity];
  if (p == kSkeletonEnding) {
    p |= kVisited;
    xs[0] = x;
    ys[0] = y;
    const int n = TraceDirectionPath(1, image, xs, ys);
    p &= kLabelBits;
    if (n == 0) return kNoMinutiaDirection;
    return (AngleCode(xs[n - 1], ys[n - 1], x, y) + 64) % 128;
  }
  if (p != kSkeletonBifurcation) return kNoMinutiaDirection;

  p |= kVisited;
  long branchIndex[3];
  int bxs[3], bys[3];
  int found = 0;
  for (int k = 1; k <= 8 && found < 3; ++k) {
    const long index = static_cast<long>(y + kNeighbourDy[k]) * width + x + kNeighbourDx[k];
    if (image.data[index] == 0) continue;
    image.data[index] |= kVisited;
    branchIndex[found] = index;
    bxs[found] = x + kNeighbourDx[k];
    bys[found] = y + kNeighbourDy[k];
    ++found;
  }
  int result = kNoMinutiaDirection;
  if (found == 3) {
    int a[3];
    bool ok = true;
    for (int b = 0; b < 3 && ok; ++b) {
      xs[0] = x;
      ys[0] = y;
      xs[1] = bxs[b];
      ys[1] = bys[b];
      const int n = TraceDirectionPath(2, image, xs, ys);
      if (n == 0) {
        ok = false;
      } else {
        a[b] = AngleCode(x, y, xs[n - 1], ys[n - 1]);
      }
    }
    if (ok) {
      auto fold = [](int d) { return d > 64 ? 128 - d : d; };
      const int d12 = fold(std::abs(a[0] - a[1]));
      const int d23 = fold(std::abs(a[1] - a[2]));
      const int d13 = fold(std::abs(a[0] - a[2]));
      int first = a[0], second = a[1];
      if (d12 <= d23 && d12 <= d13) {
        first = a[0];
        second = a[1];
      }
      if (d23 <= d12 && d23 <= d13) {
        first = a[1];
        second = a[2];
      }
      if (d13 <= d12 && d13 <= d23) {
        first = a[2];
        second = a[0];
      }
      const int e = std::abs(first - second);
      if (e < 64) {
        result = (first + second) / 2;
      } else {
        result = ((128 - e) / 2 + (first >= 64 ? first : second)) % 128;
      }
    }
  }
  for (int b = 0; b < found; ++b) image.data[branchIndex[b]] &= kLabelBits;
  p &= kLabelBits;
  return result;
}

bool IsCandidateRejected(ConstPlaneView blockSector, int direction, int x, int y, int bx, int by,
                         const MinutiaCandidateList& list) {
  const int bw = blockSector.width;
  const uint8_t* blockSectorPlane = blockSector.data;
  const int folded = direction % 64;
  const int sector = blockSectorPlane[static_cast<long>(by) * bw + bx];
  const int apart = std::abs(folded / 8 - sector);
  if (apart >= 3 && apart <= 5) return true;
  int near5 = 0, near10 = 0, near20 = 0;
  for (int i = 0; i < list.count; ++i) {
    const int dx = std::abs(x - list.entries[i].x), dy = std::abs(y - list.entries[i].y);
    if (dx < 5 && dy < 5) ++near5;
    if (dx < 10 && dy < 10) ++near10;
    if (dx < 20 && dy < 20) ++near20;
  }
  return near5 > 0 || near10 > 1 || near20 > 2;
}

void CollectMinutiaCandidates(ConstPlaneView blockSector, ConstPlaneView coarseDirection,
                              int originX, int originY, PlaneView image,
                              MinutiaCandidateList* list) {
  const int width = image.width, height = image.height;
  const int bw = blockSector.width, bh = blockSector.height;
  const uint8_t* blockSectorPlane = blockSector.data;
  const uint8_t* coarseDirectionPlane = coarseDirection.data;
  list->count = 0;
  const int w2 = width >> 1;
  const ByteScan scan = CurrentByteScan();
  for (int y = 9; y < height - 9; ++y) {
    const uint8_t* row = image.data + static_cast<long>(y) * width;
    // Only endings and bifurcations are considered: labels of 3 and above, then exactly 3 or 5.
    // (The row is not changed by the direction traces: their marks are cleared before they return.)
    // Most 64-pixel stretches hold neither: each is tested as a whole first.
    ForEachSparseInRow(row, 9, width - 9, kSkeletonEnding, scan, [&](int x) {
      const uint8_t v = row[x];
      if (v != kSkeletonEnding && v != kSkeletonBifurcation) return;
      if (NearBlockWithoutDirection(width, height, bw, bh, blockSectorPlane, x, y)) return;
      if (list->count >= kMinutiaCandidateCapacity) return;
      const int d = MinutiaDirection(x, y, image);
      if (d == kNoMinutiaDirection) return;
      const int rx = x - originX, ry = y - originY;
      if (IsCandidateRejected(blockSector, d, rx, ry, x / kBlockSize, y / kBlockSize, *list))
        return;
      MinutiaCandidate& c = list->entries[list->count];
      c.direction = static_cast<uint8_t>(d);
      c.isEnding = v != kSkeletonBifurcation ? 1 : 0;
      c.x = rx;
      c.y = ry;
      list->keys[list->count] = coarseDirectionPlane[static_cast<long>(y >> 1) * w2 + (x >> 1)];
      ++list->count;
    });
  }
}

void SelectMinutiae(int maxCount, MinutiaCandidateList* list) {
  // Smaller keys are kept first. The shell sort is not stable, so replacing it could change which
  // of several equal keys survive the cut below.
  ShellSort(list, [list](int a, int b) { return list->keys[a] > list->keys[b]; });
  if (maxCount < 0) maxCount = 0;
  if (list->count > maxCount) list->count = maxCount;
  ShellSort(list, [list](int a, int b) { return list->entries[a].x < list->entries[b].x; });
}

void WriteMinutiaeTemplate(uint8_t* minutiaeTemplate, const MinutiaeTemplateHeader& header,
                           const MinutiaCandidateList& list) {
  uint8_t* t = minutiaeTemplate;
  int n = header.count < list.count ? header.count : list.count;
  if (n < 0) n = 0;
  if (n > 255) n = 255;
  t[0] = t[1] = t[2] = t[3] = 0;
  t[kTemplateCountOffset] = static_cast<uint8_t>(n);
  WriteLittleEndian16(t + kTemplateOriginXOffset, static_cast<uint16_t>(header.originX));
  WriteLittleEndian16(t + kTemplateOriginYOffset, static_cast<uint16_t>(header.originY));
  t[kTemplateZeroByteOffset] = 0;
  t[kTemplateCapacityOffset] = static_cast<uint8_t>(header.capacity);
  for (int i = 0; i < n; ++i) {
    const MinutiaCandidate& c = list.entries[i];
    uint8_t* r = t + kTemplateRecordsOffset + kTemplateRecordSize * i;
    const int ax = std::abs(c.x), ay = std::abs(c.y);
    r[0] = static_cast<uint8_t>(c.direction * 2 + (c.isEnding ? 1 : 0));
    r[1] = static_cast<uint8_t>(ax < 255 ? ax : 255);
    r[2] = static_cast<uint8_t>(ay < 255 ? ay : 255);
    r[3] = static_cast<uint8_t>((c.x < 0 ? kMinutiaFlagXNegative : 0) |
                                (c.y < 0 ? kMinutiaFlagYNegative : 0));
  }
}

void ExtractMinutiae(ConstPlaneView blockSector, ConstPlaneView coarseDirection, int maxCount,
                     PlaneView image, uint8_t* minutiaeTemplate) {
  const int width = image.width, height = image.height;
  if (maxCount < 0) maxCount = 0;
  if (maxCount > kTemplateMaxRecords) maxCount = kTemplateMaxRecords;
  MinutiaeTemplateHeader header;
  header.originX = width / 2;
  header.originY = height / 2;
  header.capacity = maxCount;
  MinutiaCandidateList list;
  list.count = 0;
  // The block planes must be those of this image (width / kBlockSize by height / kBlockSize);
  // otherwise no candidate is collected and the template is written empty.
  if (blockSector.width == width / kBlockSize && blockSector.height == height / kBlockSize) {
    CollectMinutiaCandidates(blockSector, coarseDirection, header.originX, header.originY, image,
                             &list);
  }
  SelectMinutiae(maxCount, &list);
  header.count = list.count;
  WriteMinutiaeTemplate(minutiaeTemplate, header, list);
}

}  // namespace kiv
