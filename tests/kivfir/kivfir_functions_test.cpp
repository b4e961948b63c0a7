// Some of kivfir's own functions, checked directly where the command line cannot show their
// edges: decimal number options, the NISTCOM comment's walk, the default number of jobs under a
// memory budget, the resampling filter on flat and edge images, and the command list's names
// (kivfir declares only the command named first on its command line, found by these names).
#include <gtest/gtest.h>

#if defined(KIV_HAVE_KIVFIR_CORE)

#include <cstdint>
#include <string>
#include <vector>

#include "command.h"
#include "quality_batch.h"
#include "resample_image.h"
#include "wsq_comment.h"

namespace {

TEST(KivfirFunctions, WholeNumbersAreDecimalAndBounded) {
  const struct {
    const char* text;
    int64_t value;  // or -1 for refused
  } cases[] = {{"0", 0},
               {"008", 8},
               {"4096", 4096},
               {"-1", -1},
               {"4097", -1},
               {"0x10", -1},
               {"1e3", -1},
               {" 1", -1},
               {"1 ", -1},
               {"+1", -1},
               {"", -1},
               {"-", -1},
               {"99999999999999999999999", -1}};
  for (const auto& c : cases) {
    if (c.value < 0) {
      EXPECT_THROW(kivfir::ParseWholeNumber("--n", c.text, 0, 4096), CLI::ValidationError)
          << c.text;
    } else {
      EXPECT_EQ(kivfir::ParseWholeNumber("--n", c.text, 0, 4096), c.value) << c.text;
    }
  }
  try {
    kivfir::ParseWholeNumber("--width", "abc", 8, 4096);
  } catch (const CLI::ValidationError& e) {
    EXPECT_STREQ(e.what(), "--width: 'abc' is not a whole number (8 to 4096)");
  }
  EXPECT_EQ(kivfir::ParseDecimal("--b", "0.75", 0.01, 8), 0.75);
  for (const char* bad : {"nan", "inf", "0x1p-2", "1,5", ".", "9"})
    EXPECT_THROW(kivfir::ParseDecimal("--b", bad, 0.01, 8), CLI::ValidationError) << bad;
}

TEST(KivfirFunctions, NistCommentFieldsAreFoundAmongTheTables) {
  // SOI, a table of 4 bytes, the comment, the frame header.
  std::vector<uint8_t> stream = {0xFF, 0xA0, 0xFF, 0xA4, 0x00, 0x04, 0x09, 0x07, 0xFF, 0xA2};
  stream = kivfir::WithNistComment(stream, 400, 500, 1000, 0.75);
  const std::string text(stream.begin() + 6, stream.end());
  EXPECT_EQ(text.substr(0, 11), "NIST_COM 9\n");
  EXPECT_EQ(kivfir::NistCommentField(stream.data(), stream.size(), "PPI"), "1000");
  EXPECT_EQ(kivfir::NistCommentField(stream.data(), stream.size(), "PIX_HEIGHT"), "500");
  EXPECT_EQ(kivfir::NistCommentField(stream.data(), stream.size(), "WSQ_BITRATE"), "0.750000");
  EXPECT_EQ(kivfir::NistCommentField(stream.data(), stream.size(), "PP"), "");
  // The comment after the table, and cut short: the walk never reads past the bytes.
  std::vector<uint8_t> late = {0xFF, 0xA0, 0xFF, 0xA4, 0x00, 0x04, 0x09, 0x07};
  const std::string comment = "NIST_COM 2\nPPI 250";
  late.insert(late.end(), {0xFF, 0xA8, 0x00, uint8_t(comment.size() + 2)});
  late.insert(late.end(), comment.begin(), comment.end());
  EXPECT_EQ(kivfir::NistCommentField(late.data(), late.size(), "PPI"), "250");
  for (size_t n = 0; n < late.size(); ++n)
    EXPECT_EQ(kivfir::NistCommentField(late.data(), n, "PPI"), "") << n;
  // A comment that is no NISTCOM is not read.
  std::vector<uint8_t> other = {0xFF, 0xA0, 0xFF, 0xA8, 0x00, 0x09, 'P',
                                'P',  'I',  ' ',  '9',  '0',  '0'};
  EXPECT_EQ(kivfir::NistCommentField(other.data(), other.size(), "PPI"), "");
}

TEST(KivfirFunctions, DefaultJobsAreBoundedByTheMemoryBudget) {
  const uint64_t gib = uint64_t(1) << 30;
  const struct {
    int cores;
    uint64_t memory, budget;
    int jobs;
  } cases[] = {{16, 64 * gib, gib / 4, 16}, {16, 8 * gib, gib, 8},
               {16, 2 * gib, 4 * gib, 1},   {4, 0, gib, 1},
               {1, 64 * gib, 1, 1},         {8, 64 * gib, 0, 8}};
  for (const auto& c : cases)
    EXPECT_EQ(kivfir::JobsFor(c.cores, c.memory, c.budget), c.jobs)
        << c.cores << " cores, " << c.memory << " bytes, budget " << c.budget;
}

// A flat image stays flat (the weights sum to one), a step stays a step of the same height away
// from it, and the sizes scale with the resolution.
TEST(KivfirFunctions, ResamplingKeepsFlatsAndScalesTheSize) {
  kivfir::Image image;
  image.width = 90;
  image.height = 60;
  image.ppi = 1000;
  image.pixels.assign(90 * 60, 77);
  for (int y = 0; y < 60; ++y)
    for (int x = 45; x < 90; ++x) image.pixels[size_t(y) * 90 + x] = 177;
  const kivfir::Image half = kivfir::ResampleToPpi(image, 500);
  ASSERT_EQ(half.width, 45);
  ASSERT_EQ(half.height, 30);
  EXPECT_EQ(half.ppi, 500);
  for (int y = 0; y < 30; ++y) {
    EXPECT_EQ(half.pixels[size_t(y) * 45 + 5], 77) << y;
    EXPECT_EQ(half.pixels[size_t(y) * 45 + 40], 177) << y;
  }
  image.ppi = 400;  // enlarged: 1.25 times each side
  const kivfir::Image larger = kivfir::ResampleToPpi(image, 500);
  EXPECT_EQ(larger.width, 113);
  EXPECT_EQ(larger.height, 75);
  EXPECT_EQ(larger.pixels[10], 77);
}

// A name in the list that differs from the subcommand its definition adds would make that
// command unreachable by its name, or declare it under another one.
TEST(KivfirFunctions, EveryCommandIsListedByTheNameItDeclares) {
  CLI::App all("all commands", "kivfir");
  for (const kivfir::CommandEntry& entry : kivfir::Commands()) {
    CLI::App one("one command", "kivfir");
    entry.define(&one);
    const std::vector<CLI::App*> declared = one.get_subcommands({});
    ASSERT_EQ(declared.size(), 1u) << entry.name;
    EXPECT_EQ(declared.front()->get_name(), entry.name);
    entry.define(&all);
  }
  EXPECT_EQ(all.get_subcommands({}).size(), kivfir::Commands().size());  // no name twice
}

}  // namespace

#endif  // KIV_HAVE_KIVFIR_CORE
