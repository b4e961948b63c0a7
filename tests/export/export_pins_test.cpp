// Two export values no other test would notice changing: a WSQ view holds exactly the codec's
// stream of the same image at 0.75 bits per pixel, and every non-zero rolled flag, negative ones
// included, writes impression type 1.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "KivExportRawToISO.h"
#include "record/kiv_fir_ex.h"
#include "support/byte_order.h"
#include "testkit/byte_fields.h"
#include "testkit/test_data.h"
#include "wsq/codec/wsq_codec.h"

namespace kiv {
namespace {

constexpr size_t kFirstView = 32;  // the general header's size

kivtest::GreyImage Probe() {
  kivtest::GreyImage image;
  const std::string dir = kivtest::CorpusDir();
  if (dir.empty() || !kivtest::ReadPgm(dir + "/sourceafis-probe.pgm", &image)) image.width = 0;
  return image;
}

// The record of one view, or an empty vector when the export fails.
std::vector<uint8_t> ExportOne(const kivtest::GreyImage& image, int32_t rolled,
                               int32_t compression) {
  uint8_t* record = nullptr;
  uint32_t length = 0;
  if (VeltAPI_ExportRawToISOV2(2, image.width, image.height, image.pixels.data(), &record, &length,
                               rolled, compression) != kResultOk) {
    return {};
  }
  std::vector<uint8_t> bytes(record, record + length);
  VeltAPI_FreeExportISOData(record);
  return bytes;
}

TEST(ExportPins, AWsqViewIsTheCodecsStreamAtThreeQuartersOfABitPerPixel) {
  const kivtest::GreyImage image = Probe();
  if (image.width == 0) GTEST_SKIP() << "the corpus is absent";
  const std::vector<uint8_t> record = ExportOne(image, 0, 1);
  ASSERT_FALSE(record.empty());
  const uint8_t* view = record.data() + kFirstView;
  const std::vector<uint8_t> data(view + kViewHeaderSize, view + ReadBigEndian32(view));

  uint8_t* stream = nullptr;
  size_t length = 0;
  ASSERT_EQ(WsqEncode(image.pixels.data(), image.width, image.height, 0.75, &stream, &length), 0);
  const std::vector<uint8_t> expected(stream, stream + length);
  WsqRelease(stream);
  EXPECT_EQ(data, expected);
}

TEST(ExportPins, EveryNonZeroRolledFlagWritesImpressionOne) {
  const kivtest::GreyImage image = Probe();
  if (image.width == 0) GTEST_SKIP() << "the corpus is absent";
  const struct {
    int32_t rolled;
    uint8_t impression;
  } cases[] = {{0, 0}, {1, 1}, {-1, 1}, {INT32_MIN, 1}, {INT32_MAX, 1}, {0x100, 1}};
  for (const auto& c : cases) {
    const std::vector<uint8_t> record = ExportOne(image, c.rolled, 0);
    ASSERT_FALSE(record.empty()) << c.rolled;
    EXPECT_EQ(record[kFirstView + kViewImpressionType], c.impression) << "rolled " << c.rolled;
  }
}

}  // namespace
}  // namespace kiv
