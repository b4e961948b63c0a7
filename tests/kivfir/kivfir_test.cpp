// The kivfir tool's commands, run as a user runs them, on its synthetic sample and on corpus
// images: exports and imports, quality lines, record headers, WSQ, the image formats, and the
// errors a user meets (unreadable file, wrong size, refused record).
#include <gtest/gtest.h>

#if defined(_WIN32)

// The tool is built and driven through a POSIX shell only.
TEST(Kivfir, NeedsAPosixShell) { GTEST_SKIP() << "the kivfir tests run on POSIX hosts"; }

#else

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kivfir/run_kivfir.h"
#include "testkit/byte_fields.h"
#include "testkit/test_data.h"

namespace {

using kivtest::Slurp;

using Output = kivtest::CommandOutput;

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::vector<std::string> Files(const std::string& dir) {
  std::vector<std::string> names;
  const std::string listing = dir + "/.listing";
  std::system(("ls -A " + dir + " > " + listing + " 2>/dev/null").c_str());
  std::istringstream in(Slurp(listing));
  std::remove(listing.c_str());
  for (std::string line; std::getline(in, line);)
    if (line != ".listing") names.push_back(line);
  return names;
}

class Kivfir : public kivtest::ToolFolderTest {
 protected:
  Kivfir() : ToolFolderTest("kivfir-test") {}
  Output Run(const std::string& arguments) {
    const std::string out = dir + "/.out", err = dir + "/.err";
    const Output o = kivtest::RunCommand(tool + " " + arguments, out, err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return o;
  }
  // The score printed by `kivfir quality` for one image.
  int QualityOf(const std::string& arguments) {
    const Output o = Run("quality " + arguments);
    EXPECT_EQ(o.status, 0) << o.err;
    const size_t at = o.out.find("quality ");
    return at == std::string::npos ? -1000 : std::atoi(o.out.c_str() + at + 8);
  }
};

TEST_F(Kivfir, SampleLooksLikeAFingerprintToTheEstimator) {
  const Output o = Run("sample -o " + Path("sample.pgm"));
  ASSERT_EQ(o.status, 0) << o.err;
  kivtest::GreyImage image;
  ASSERT_TRUE(kivtest::ReadPgm(Path("sample.pgm"), &image));
  EXPECT_EQ(image.width, 400);
  EXPECT_EQ(image.height, 500);

  const Output q = Run("quality --json " + Path("sample.pgm"));
  ASSERT_EQ(q.status, 0) << q.err;
  auto field = [&](const std::string& name) {
    const size_t at = q.out.find("\"" + name + "\": ");
    EXPECT_NE(at, std::string::npos) << name;
    return std::atoi(q.out.c_str() + at + name.size() + 4);
  };
  EXPECT_GE(field("quality"), 1);
  EXPECT_LE(field("quality"), 99);
  EXPECT_GT(field("areaScore"), 30) << "foreground found";
  EXPECT_GT(field("minutiaeScore"), 30) << "at least ten minutiae found";
  EXPECT_EQ(q.out.front(), '{') << "one JSON object per line";
  EXPECT_EQ(std::count(q.out.begin(), q.out.end(), '\n'), 1);

  // The same arguments give the same image; another seed another one.
  ASSERT_EQ(Run("sample -o " + Path("again.pgm")).status, 0);
  ASSERT_EQ(Run("sample --seed 7 -o " + Path("other.pgm")).status, 0);
  EXPECT_EQ(Slurp(Path("sample.pgm")), Slurp(Path("again.pgm")));
  EXPECT_NE(Slurp(Path("sample.pgm")), Slurp(Path("other.pgm")));
}

// What the estimate found, under the same names in JSON and CSV: a blank image has no
// foreground and export refuses it unless allowed; the sample has a foreground and minutiae,
// and --minutiae writes them as .xyt lines.
TEST_F(Kivfir, FoundCountsTheNoForegroundFlagAndMinutiaeFiles) {
  ASSERT_EQ(Run("sample -o " + Path("sample.pgm")).status, 0);
  {
    std::ofstream blank(Path("blank.pgm"), std::ios::binary);
    blank << "P5 400 500 255\n" << std::string(400 * 500, char(255));
  }
  const std::vector<std::string> fields = {"foreground_pixels", "minutiae_count", "endings",
                                           "bifurcations",      "cores",          "deltas",
                                           "no_foreground"};
  const Output json = Run("quality --json " + Path("sample.pgm") + " " + Path("blank.pgm"));
  const Output csv = Run("quality --csv " + Path("sample.pgm") + " " + Path("blank.pgm"));
  ASSERT_EQ(json.status, 0) << json.err;
  ASSERT_EQ(csv.status, 0) << csv.err;
  std::vector<std::string> jsonLines, csvLines;
  std::istringstream jsonIn(json.out), csvIn(csv.out);
  for (std::string line; std::getline(jsonIn, line);) jsonLines.push_back(line);
  for (std::string line; std::getline(csvIn, line);) csvLines.push_back(line);
  ASSERT_EQ(jsonLines.size(), 2u);
  ASSERT_EQ(csvLines.size(), 3u);
  auto split = [](const std::string& line) {
    std::vector<std::string> cells;
    std::istringstream in(line);
    for (std::string cell; std::getline(in, cell, ',');) cells.push_back(cell);
    return cells;
  };
  const std::vector<std::string> header = split(csvLines[0]);
  for (int image = 0; image < 2; ++image) {
    const std::vector<std::string> row = split(csvLines[size_t(image) + 1]);
    for (const std::string& name : fields) {
      SCOPED_TRACE(name);
      const auto column = std::find(header.begin(), header.end(), name);
      ASSERT_NE(column, header.end()) << "not in the CSV header";
      const std::string key = "\"" + name + "\": ";
      const size_t at = jsonLines[size_t(image)].find(key);
      ASSERT_NE(at, std::string::npos) << "not in the JSON";
      std::string value = jsonLines[size_t(image)].substr(at + key.size());
      value = value.substr(0, value.find_first_of(",}"));
      if (value == "true" || value == "false") value = value == "true" ? "1" : "0";
      EXPECT_EQ(row[size_t(column - header.begin())], value);
    }
  }
  EXPECT_NE(jsonLines[0].find("\"no_foreground\": false"), std::string::npos) << jsonLines[0];
  EXPECT_EQ(jsonLines[0].find("\"foreground_pixels\": 0,"), std::string::npos) << jsonLines[0];
  EXPECT_NE(jsonLines[1].find("\"foreground_pixels\": 0, "), std::string::npos) << jsonLines[1];
  EXPECT_NE(jsonLines[1].find("\"no_foreground\": true"), std::string::npos) << jsonLines[1];

  const Output refused =
      Run("export " + Path("sample.pgm") + " " + Path("blank.pgm") + " -o " + Path("both.fir"));
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find(Path("blank.pgm") + ": no foreground found: it looks blank or not "
                                                 "like a fingerprint"),
            std::string::npos)
      << refused.err;
  EXPECT_FALSE(Exists(Path("both.fir")));
  const Output allowed = Run("export --allow-no-foreground " + Path("sample.pgm") + " " +
                             Path("blank.pgm") + " -o " + Path("both.fir"));
  EXPECT_EQ(allowed.status, 0) << allowed.err;
  EXPECT_NE(allowed.out.find("view 2 (finger 0, view 2): quality 50"), std::string::npos)
      << allowed.out;

  // One .xyt file per image, named after it, one line per minutia of the rating.
  const Output xyt = Run("quality -q --minutiae " + Path("xyt") + " " + Path("sample.pgm") + " " +
                         Path("blank.pgm"));
  ASSERT_EQ(xyt.status, 0) << xyt.err;
  EXPECT_EQ(Files(Path("xyt")), (std::vector<std::string>{"blank.xyt", "sample.xyt"}));
  EXPECT_EQ(Slurp(Path("xyt/blank.xyt")), "");
  const size_t countAt = jsonLines[0].find("\"minutiae_count\": ");
  const int count = std::atoi(jsonLines[0].c_str() + countAt + 18);
  const size_t qualityAt = jsonLines[0].find("\"quality\": ");
  const int quality = std::atoi(jsonLines[0].c_str() + qualityAt + 11);
  std::istringstream lines(Slurp(Path("xyt/sample.xyt")));
  int n = 0;
  for (int x, y, theta, q; lines >> x >> y >> theta >> q; ++n) {
    EXPECT_TRUE(x >= 0 && x < 400 && y >= 0 && y < 500) << x << " " << y;
    EXPECT_TRUE(theta >= 0 && theta < 360) << theta;
    EXPECT_EQ(q, quality);
  }
  EXPECT_GT(count, 10);
  EXPECT_EQ(n, count);
}

TEST_F(Kivfir, WsqExportImportRoundTrip) {
  ASSERT_EQ(Run("sample -o " + Path("sample.pgm")).status, 0);
  const int quality = QualityOf(Path("sample.pgm"));
  const Output e =
      Run("export --wsq --finger 2 " + Path("sample.pgm") + " -o " + Path("sample.fir"));
  ASSERT_EQ(e.status, 0) << e.err;
  EXPECT_NE(e.out.find("quality " + std::to_string(quality)), std::string::npos) << e.out;
  const std::string record = Slurp(Path("sample.fir"));
  ASSERT_GT(record.size(), 46u);
  EXPECT_EQ(record.substr(0, 4), std::string("FIR\0", 4));
  EXPECT_EQ(uint8_t(record[29]), 2);
  EXPECT_EQ(uint8_t(record[32 + 4]), 2);
  EXPECT_EQ(uint8_t(record[32 + 7]), quality);

  const Output info = Run("info " + Path("sample.fir"));
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("compression             2 (WSQ)"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("quality                 " + std::to_string(quality)), std::string::npos);
  EXPECT_NE(info.out.find("frame 400 x 500"), std::string::npos);

  const Output i = Run("import " + Path("sample.fir") + " -o " + Path("back"));
  ASSERT_EQ(i.status, 0) << i.err;
  kivtest::GreyImage back;
  ASSERT_TRUE(kivtest::ReadPgm(Path("back/view-01-finger-02.pgm"), &back));
  EXPECT_EQ(back.width, 400);
  EXPECT_EQ(back.height, 500);
}

TEST_F(Kivfir, CorpusImagesKeepTheirRecordedScoresThroughEveryImageFormat) {
  const std::string corpus = kivtest::CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "no corpus";
  kivtest::GoldenFile golden;
  ASSERT_TRUE(kivtest::ReadGoldenFile("kjanko-101_1", &golden));
  const std::string source = corpus + "/kjanko-101_1.pgm";
  EXPECT_EQ(QualityOf(source), golden.Int("quality"));
  // Through PNG, TIFF, BMP and raw the pixels, and so the score, stay the same.
  // Each format is written by importing a raw record of the image.
  ASSERT_EQ(Run("export " + source + " -o " + Path("k.fir")).status, 0);
  for (const std::string format : {"png", "tif", "bmp", "raw", "pgm"}) {
    const Output i = Run("import --format " + format + " " + Path("k.fir") + " -o " + Path(format));
    ASSERT_EQ(i.status, 0) << i.err;
    const std::string file = Path(format + "/view-01-finger-00." + format);
    ASSERT_TRUE(Exists(file)) << file;
    const std::string size = format == "raw" ? " --size 245x372" : "";
    EXPECT_EQ(QualityOf(file + size), golden.Int("quality")) << format;
  }
}

TEST_F(Kivfir, SeveralFingersAndNoProgressOffATerminal) {
  const std::string corpus = kivtest::CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "no corpus";
  const std::string images = corpus + "/sourceafis-probe.pgm " + corpus +
                             "/sourceafis-matching.pgm " + corpus + "/sourceafis-nonmatching.pgm " +
                             corpus + "/kjanko-101_2.pgm";
  const Output e = Run("export --rolled --fingers 3,8 " + images + " -o " + Path("four.fir"));
  ASSERT_EQ(e.status, 0) << e.err;
  EXPECT_EQ(e.err, "") << "progress lines only on a terminal";
  const std::string record = Slurp(Path("four.fir"));
  ASSERT_EQ(uint8_t(record[18]), 2);
  // Views: finger 3 views 1 and 2, then finger 8 views 1 and 2, all rolled.
  size_t offset = 32;
  const int positions[] = {3, 3, 8, 8}, numbers[] = {1, 2, 1, 2};
  for (int v = 0; v < 4; ++v) {
    EXPECT_EQ(uint8_t(record[offset + 4]), positions[v]);
    EXPECT_EQ(uint8_t(record[offset + 5]), 2);
    EXPECT_EQ(uint8_t(record[offset + 6]), numbers[v]);
    EXPECT_EQ(uint8_t(record[offset + 8]), 1);
    offset += kivtest::BigEndian32At(record, offset);
  }
  EXPECT_EQ(offset, record.size());

  const Output quiet = Run("quality --quiet " + images);
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(std::count(quiet.out.begin(), quiet.out.end(), '\n'), 4);

  const Output uneven = Run("export --fingers 3,8,9 " + images + " -o " + Path("bad.fir"));
  EXPECT_NE(uneven.status, 0);
  EXPECT_FALSE(Exists(Path("bad.fir")));
}

TEST_F(Kivfir, ErrorsAreOneLineAndLeaveNothingBehind) {
  ASSERT_EQ(Run("sample -o " + Path("sample.pgm")).status, 0);
  ASSERT_EQ(Run("sample --width 8 --height 8 -o " + Path("tiny.pgm")).status, 0);
  {
    std::ofstream tooSmall(Path("small.pgm"), std::ios::binary);
    tooSmall << "P5\n6 6\n255\n" << std::string(36, '\x80');
    std::ofstream raw(Path("image.raw"), std::ios::binary);
    raw << std::string(1000, '\x80');
    std::ofstream junk(Path("junk.png"), std::ios::binary);
    junk << "not an image";
  }
  struct Case {
    const char* what;
    std::string arguments;
    std::string message;
  } cases[] = {
      {"unreadable file", "quality " + Path("missing.pgm"), "cannot read"},
      {"not an image", "quality " + Path("junk.png"), "unknown image format"},
      {"raw without size", "quality " + Path("image.raw"), "--size"},
      {"raw of the wrong size", "quality --size 40x40 " + Path("image.raw"), "wrong size"},
      {"images of different sizes",
       "export " + Path("sample.pgm") + " " + Path("tiny.pgm") + " -o " + Path("r.fir"),
       "wrong size"},
      {"too small for the estimator", "export " + Path("small.pgm") + " -o " + Path("r.fir"),
       "too small"},
      {"not a record", "import " + Path("sample.pgm") + " -o " + Path("out"),
       "not a finger image record"},
      {"unknown command", "frobnicate", "unknown command"},
  };
  for (const Case& c : cases) {
    const Output o = Run(c.arguments);
    EXPECT_NE(o.status, 0) << c.what;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << c.what << ": " << o.err;
    if (std::string(c.what) != "unknown command") {
      EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << c.what << ": " << o.err;
    }
  }
  // Nothing was written: no record, no import folder, no temporary file.
  for (const std::string& name : Files(dir))
    EXPECT_TRUE(name == "sample.pgm" || name == "tiny.pgm" || name == "small.pgm" ||
                name == "image.raw" || name == "junk.png")
        << "left behind: " << name;
}

TEST_F(Kivfir, WsqEncodeAndDecode) {
  ASSERT_EQ(Run("sample -o " + Path("sample.pgm")).status, 0);
  const Output e = Run("wsq encode " + Path("sample.pgm") + " -o " + Path("s.wsq"));
  ASSERT_EQ(e.status, 0) << e.err;
  const std::string stream = Slurp(Path("s.wsq"));
  ASSERT_GT(stream.size(), 4u);
  EXPECT_EQ(uint8_t(stream[0]), 0xFF);
  EXPECT_EQ(uint8_t(stream[1]), 0xA0);
  EXPECT_EQ(uint8_t(stream[stream.size() - 1]), 0xA1);
  const Output d = Run("wsq decode " + Path("s.wsq") + " -o " + Path("s.png"));
  ASSERT_EQ(d.status, 0) << d.err;
  EXPECT_NE(d.out.find("400x500"), std::string::npos);
  // The WSQ file is also an image the other commands read.
  const int quality = QualityOf(Path("s.wsq"));
  EXPECT_GE(quality, 1);
}

}  // namespace

#endif  // !_WIN32
