#include "quality/minutiae/extract_minutiae.h"
namespace kiv {
void ExtractMinutiae(int, int, int, int, uint8_t*, const uint8_t*, uint8_t*, int, const uint8_t*, int, int, int, int) {}
void CollectMinutiaCandidates(int, int, int, int, uint8_t*, const uint8_t*, const uint8_t*, int, int, int, int, MinutiaCandidateList* list) { list->count = 0; }
int MinutiaDirection(int, int, int, int, uint8_t*) { return 128; }
int TraceDirectionPath(int, int, int*, int*, int, uint8_t*) { return 0; }
bool IsCandidateRejected(int, int, int, int, int, int, int, const uint8_t*, const MinutiaCandidateList&) { return true; }
void SelectMinutiae(int, MinutiaCandidateList*) {}
void WriteMinutiaeTemplate(uint8_t*, const MinutiaeTemplateHeader&, const MinutiaCandidateList&) {}
}  // namespace kiv
