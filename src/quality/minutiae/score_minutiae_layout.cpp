// Minutiae layout score. Reads the minutiae template; writes the two position lists and the
// count, and returns the share of isolated minutiae as a score of 0 to 100.
#include "quality/minutiae/score_minutiae_layout.h"

#include <cstdlib>

#include "quality/minutiae/minutiae_template.h"
#include "support/byte_order.h"

namespace kiv {

int ScoreMinutiaeLayout(const uint8_t* minutiaeTemplate, int* xList, int* yList, int* count) {
  int n = minutiaeTemplate[kTemplateCountOffset];
  // A template written here never holds more than 80 records; a foreign count beyond what the
  // 600-byte template and the 150-entry lists can hold is cut to the records that fit.
  if (n > kTemplateMaxRecords) n = kTemplateMaxRecords;
  *count = n;
  DecodeMinutiaeTemplate(n, minutiaeTemplate, xList, yList);
  if (n < 10) return 3 * n;
  int h[6][11] = {};
  CountNeighbourRings(n, xList, yList, h);
  return ((h[3][0] + h[3][1]) * 100 / n + (h[5][0] + h[5][1] + h[5][2] + h[5][3]) * 100 / n) / 2;
}

void DecodeMinutiaeTemplate(int n, const uint8_t* minutiaeTemplate, int* xList, int* yList) {
  for (int i = 0; i < kMinutiaePositionListSize; ++i) xList[i] = yList[i] = 0;
  if (n > kMinutiaePositionListSize) n = kMinutiaePositionListSize;
  const uint8_t* t = minutiaeTemplate;
  const int originX = ReadLittleEndian16(t + kTemplateOriginXOffset);
  const int originY = ReadLittleEndian16(t + kTemplateOriginYOffset);
  for (int i = 0; i < n; ++i) {
    const uint8_t* r = t + kTemplateRecordsOffset + kTemplateRecordSize * i;
    int x = r[1] + ((r[3] & kMinutiaFlagXHigh) ? 256 : 0);
    int y = r[2] + ((r[3] & kMinutiaFlagYHigh) ? 256 : 0);
    if (r[3] & kMinutiaFlagXNegative) x = -x;
    if (r[3] & kMinutiaFlagYNegative) y = -y;
    xList[i] = x + originX;
    yList[i] = y + originY;
  }
}

void CountNeighbourRings(int n, const int* xList, const int* yList, int ringHistogram[6][11]) {
  for (int i = 0; i < n; ++i) {
    int c[6] = {0, 0, 0, 0, 0, 0};
    for (int j = 0; j < n; ++j) {
      if (j == i) continue;
      const int dx = std::abs(xList[i] - xList[j]);
      const int dy = std::abs(yList[i] - yList[j]);
      const int sx = dx / 150, sy = dy / 150;
      const int s = (sx > sy ? sx : sy) + 1;
      const int d = kDistanceTable.entries[dx / s][dy / s] * s;
      if (d < 30) ++c[d / 5];
    }
    for (int k = 1; k < 6; ++k) {
      const int v = c[k] + c[k - 1];
      c[k] = v < 10 ? v : 10;
    }
    for (int k = 0; k < 6; ++k) ++ringHistogram[k][c[k] < 10 ? c[k] : 10];
  }
}

}  // namespace kiv
