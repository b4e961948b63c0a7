// WSQ records end to end: records whose views carry the corpus streams and our own streams
// import through the exported function into the images the decoder gives.
#include <gtest/gtest.h>

#include <vector>

#include "KivExportRawToISO.h"
#include "testkit/record_bytes.h"
#include "testkit/test_data.h"
#include "wsq_test_util.h"

namespace {

void ExpectImports(const std::vector<std::vector<uint8_t>>& streams,
                   const std::vector<wsqtest::Image>& expected) {
  std::vector<kivtest::TestView> views;
  for (size_t i = 0; i < streams.size(); ++i) {
    kivtest::TestView view;
    view.viewNumber = uint8_t(i + 1);
    view.countOfViews = uint8_t(streams.size());
    view.width = uint16_t(expected[i].width);
    view.height = uint16_t(expected[i].height);
    view.data = streams[i];
    views.push_back(view);
  }
  std::vector<uint8_t> record = kivtest::RecordBytes(1, 2, views);
  ImportRawSet set;
  ASSERT_EQ(VeltAPI_ImportISOToRaw(record.data(), uint32_t(record.size()), &set), kResultOk);
  ASSERT_EQ(set.count, streams.size());
  for (size_t i = 0; i < streams.size(); ++i) {
    const ImportRawImage& image = set.images[i];
    // The entry's length is the view's data length; the image is width x height.
    ASSERT_EQ(image.length, streams[i].size()) << i;
    ASSERT_EQ(size_t(image.width) * image.height, expected[i].pixels.size()) << i;
    ASSERT_NE(image.pixels, nullptr);
    EXPECT_TRUE(std::equal(expected[i].pixels.begin(), expected[i].pixels.end(), image.pixels))
        << i;
  }
  VeltAPI_FreeImportRawSet(&set);
}

TEST(WsqRecordImport, CorpusStreamsImport) {
  std::vector<std::string> names = kivtest::CorpusWsqNames();
  if (names.empty()) GTEST_SKIP() << "no corpus";
  for (const std::string& name : names) {
    std::vector<uint8_t> stream;
    ASSERT_TRUE(kivtest::ReadFileBytes(kivtest::CorpusDir() + "/" + name + ".wsq", &stream));
    wsqtest::Image decoded = wsqtest::Decode(stream);
    ASSERT_FALSE(decoded.pixels.empty()) << name;
    ExpectImports({stream}, {decoded});
  }
}

TEST(WsqRecordImport, OurStreamsImport) {
  std::vector<std::vector<uint8_t>> streams;
  std::vector<wsqtest::Image> decoded;
  for (int i = 0; i < 3; ++i) {
    wsqtest::Image image = wsqtest::PatternImage(96 + 31 * i, 80 + 17 * i, uint32_t(i));
    streams.push_back(wsqtest::Encode(image));
    ASSERT_FALSE(streams.back().empty());
    decoded.push_back(wsqtest::Decode(streams.back()));
  }
  ExpectImports(streams, decoded);
}

}  // namespace
