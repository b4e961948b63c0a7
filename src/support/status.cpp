// The status list's lookups, and the compile-time check that every area's values have rows.
#include "support/status.h"

namespace kiv {
namespace {

constexpr size_t kRowCount = sizeof(kStatusRows) / sizeof(kStatusRows[0]);

// Rows whose value lies in [end + 1, first].
constexpr size_t RowsIn(int32_t first, int32_t end) {
  size_t count = 0;
  for (const StatusRow& row : kStatusRows) {
    if (row.value <= first && row.value > end) ++count;
  }
  return count;
}

// Rows of one value.
constexpr size_t RowsOf(int32_t value) {
  size_t count = 0;
  for (const StatusRow& row : kStatusRows) count += row.value == value ? 1 : 0;
  return count;
}

constexpr bool EveryValueHasOneRow(int32_t first, int32_t end) {
  for (int32_t value = first; value > end; --value) {
    if (RowsOf(value) != 1) return false;
  }
  return true;
}

static_assert(EveryValueHasOneRow(kOk, kGeneralEnd), "a general status without its row");
static_assert(EveryValueHasOneRow(kImageTooSmall, kImageEnd), "an image status without its row");
static_assert(EveryValueHasOneRow(kWsqNoStartOfImage, kWsqEnd), "a WSQ status without its row");
static_assert(EveryValueHasOneRow(kRecordNotInitialised, kRecordEnd),
              "a record status without its row");
static_assert(EveryValueHasOneRow(kFormatUnknownRecord, kFormatEnd),
              "a record format status without its row");
static_assert(RowsIn(kOk, kGeneralEnd) + RowsIn(kImageTooSmall, kImageEnd) +
                      RowsIn(kWsqNoStartOfImage, kWsqEnd) +
                      RowsIn(kRecordNotInitialised, kRecordEnd) +
                      RowsIn(kFormatUnknownRecord, kFormatEnd) ==
                  kRowCount,
              "a status row outside every area");

const StatusRow* FindRow(int32_t status) {
  for (const StatusRow& row : kStatusRows) {
    if (row.value == status) return &row;
  }
  return nullptr;
}

}  // namespace

const char* StatusName(int32_t status) {
  const StatusRow* row = FindRow(status);
  return row != nullptr ? row->text : "unknown status";
}

const char* StatusKey(int32_t status) {
  const StatusRow* row = FindRow(status);
  return row != nullptr ? row->key : "unknown";
}

}  // namespace kiv
