// The images kivfir reads and the resolution it gives them: every input format (JPEG baseline and
// progressive, JPEG 2000 files and codestreams, ASCII and 16-bit PGM, 16-bit PNG) gives the
// image's pixels back through a raw record; every way a file states its resolution is read, and
// an image that is not at 500 ppi is refused unless resampled or assumed; resampling a 1000 ppi
// ridge pattern halves its period; kivfir's WSQ files carry a NISTCOM comment that it reads.
#include <gtest/gtest.h>

#if !defined(_WIN32)

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "kivfir/encode_images.h"
#include "kivfir/run_kivfir.h"

namespace {

using kivtest::Slurp;
using Output = kivtest::CommandOutput;

void Spit(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string Pgm(int width, int height, const std::vector<uint8_t>& pixels) {
  return "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n" +
         std::string(pixels.begin(), pixels.end());
}

std::string Be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// A 16-bit grey PNG of the pixels, each value v stored as v x 257.
std::string Png16(int width, int height, const std::vector<uint8_t>& pixels) {
  auto chunk = [](const std::string& type, const std::string& data) {
    const std::string body = type + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
    return Be32(uint32_t(data.size())) + body + Be32(uint32_t(crc));
  };
  std::string raw;
  for (int y = 0; y < height; ++y) {
    raw += '\0';
    for (int x = 0; x < width; ++x) raw += std::string(2, char(pixels[size_t(y) * width + x]));
  }
  uLongf size = compressBound(uLong(raw.size()));
  std::string idat(size, '\0');
  compress(reinterpret_cast<Bytef*>(&idat[0]), &size, reinterpret_cast<const Bytef*>(raw.data()),
           uLong(raw.size()));
  idat.resize(size);
  const std::string ihdr =
      Be32(uint32_t(width)) + Be32(uint32_t(height)) + std::string("\x10\0\0\0\0", 5);
  return "\x89PNG\r\n\x1a\n" + chunk("IHDR", ihdr) + chunk("IDAT", idat) + chunk("IEND", "");
}

// A big-endian 16-bit grey TIFF of the pixels in one uncompressed strip, each value v x 257.
std::string Tiff16(int width, int height, const std::vector<uint8_t>& pixels) {
  auto be16 = [](uint32_t v) { return std::string{char(v >> 8), char(v)}; };
  const uint32_t tags[][3] = {{256, 4, uint32_t(width)},
                              {257, 4, uint32_t(height)},
                              {258, 3, 16},
                              {259, 3, 1},
                              {262, 3, 1},
                              {273, 4, 0},
                              {277, 3, 1},
                              {278, 4, uint32_t(height)},
                              {279, 4, uint32_t(width * height * 2)}};
  const uint32_t count = sizeof tags / sizeof tags[0];
  const uint32_t data = 8 + 2 + count * 12 + 4;
  std::string t = "MM" + be16(42) + Be32(8) + be16(count);
  for (const auto& tag : tags) {
    const uint32_t value = tag[0] == 273 ? data : tag[2];
    t +=
        be16(tag[0]) + be16(tag[1]) + Be32(1) + (tag[1] == 3 ? be16(value) + be16(0) : Be32(value));
  }
  t += Be32(0);
  for (uint8_t p : pixels) t += std::string(2, char(p));
  return t;
}

// Vertical ridges of the given period in pixels (a sine, grey 28 to 228).
std::vector<uint8_t> Ridges(int width, int height, double period) {
  std::vector<uint8_t> p(size_t(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      p[size_t(y) * width + x] =
          uint8_t(std::lround(128 + 100 * std::sin(2 * M_PI * (x + 0.5) / period)));
  return p;
}

// The mean period along the middle row: twice the distance between sign changes about the mean.
double PeriodOf(int width, int height, const std::string& pgmPixels) {
  const size_t row = size_t(height / 2) * width;
  double mean = 0;
  for (int x = 0; x < width; ++x) mean += uint8_t(pgmPixels[row + x]);
  mean /= width;
  int first = -1, last = -1, changes = 0;
  for (int x = 1; x < width; ++x) {
    const bool a = uint8_t(pgmPixels[row + x - 1]) >= mean, b = uint8_t(pgmPixels[row + x]) >= mean;
    if (a == b) continue;
    if (first < 0) first = x;
    last = x;
    ++changes;
  }
  return changes > 1 ? 2.0 * (last - first) / (changes - 1) : 0;
}

class KivfirFormats : public kivtest::ToolFolderTest {
 protected:
  KivfirFormats() : ToolFolderTest("kivfir-formats") {}
  void Prepare() override {
    ASSERT_EQ(Run("sample -q -o sample.pgm").status, 0);
    const std::string pgm = Slurp(dir + "/sample.pgm");
    pixels.assign(pgm.end() - 400 * 500, pgm.end());
  }
  Output Run(const std::string& arguments) { return RunInFolder(arguments); }
  // The pixels of an image file as kivfir reads them: through a raw record and back to PGM.
  std::string PixelsRead(const std::string& file, const std::string& options = "") {
    kivtest::RemoveFolder(dir + "/back");
    const Output e = Run("export -q " + options + " " + file + " -o back.fir");
    EXPECT_EQ(e.status, 0) << file << ": " << e.err;
    const Output i = Run("import -q back.fir -o back");
    EXPECT_EQ(i.status, 0) << file << ": " << i.err;
    const std::string pgm = Slurp(dir + "/back/view-01-finger-00.pgm");
    return pgm.substr(pgm.find("255\n") + 4);
  }
  std::vector<uint8_t> pixels;  // the 400 x 500 sample
};

TEST_F(KivfirFormats, EveryInputFormatGivesItsPixels) {
  const int w = 400, h = 500;
  std::string ascii = "P2\n# an ASCII grey map\n400 500\n255\n";
  for (size_t i = 0; i < pixels.size(); ++i)
    ascii += std::to_string(pixels[i]) + (i % 20 ? " " : "\n");
  // The pixels of a binary grey map take the file's own buffer: its header, however long, and
  // whatever follows the pixels are cut off.
  const std::string commented =
      "P5\n# a comment\n400  500\n255\n" + std::string(pixels.begin(), pixels.end()) + "more";
  std::string wide = "P5\n400 500\n65535\n", wideAscii = "P2 400 500 1023\n";
  for (uint8_t p : pixels) {
    wide += std::string{char(p), char(p)};  // p x 257
    wideAscii += std::to_string(p * 4 + 3) + " ";
  }
  kivtest::JpegOptions progressive;
  progressive.progressive = true;
  kivtest::JpegOptions colour;
  colour.colour = true;
  kivtest::Jpeg2000Options codestream, sixteen;
  codestream.jp2 = false;
  sixteen.precision = 16;
  struct Case {
    const char* name;
    std::string bytes;
    bool exact;           // the same pixels; else within JPEG's loss
    const char* warning;  // a part of stderr, "" for none
  } cases[] = {
      {"ascii.pgm", ascii, true, ""},
      {"commented.pgm", commented, true, ""},
      {"wide.pgm", wide, true, "16-bit samples reduced to 8 bits"},
      {"ten-bit.pgm", wideAscii, true, "16-bit samples reduced to 8 bits"},
      {"sixteen.png", Png16(w, h, pixels), true, "16-bit samples reduced to 8 bits"},
      {"sixteen.tif", Tiff16(w, h, pixels), true, "16-bit samples reduced to 8 bits"},
      {"baseline.jpg", kivtest::JpegFile(w, h, pixels), false, ""},
      {"progressive.jpg", kivtest::JpegFile(w, h, pixels, progressive), false, ""},
      {"colour.jpeg", kivtest::JpegFile(w, h, pixels, colour), false, ""},
      {"file.jp2", kivtest::Jpeg2000File(w, h, pixels), true, ""},
      {"stream.j2k", kivtest::Jpeg2000File(w, h, pixels, codestream), true, ""},
      {"sixteen.jp2", kivtest::Jpeg2000File(w, h, pixels, sixteen), true,
       "16-bit samples reduced to 8 bits"},
      // A JPEG named .pgm is read by its content.
      {"named.pgm", kivtest::JpegFile(w, h, pixels), false, ""},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.bytes.empty()) << c.name;
    Spit(dir + "/" + c.name, c.bytes);
    const Output o = Run("quality " + std::string(c.name));
    EXPECT_EQ(o.status, 0) << c.name << ": " << o.err;
    if (*c.warning == '\0') {
      EXPECT_EQ(o.err, "") << c.name;
    } else {
      EXPECT_NE(o.err.find(c.warning), std::string::npos) << c.name << ": " << o.err;
    }
    const std::string read = PixelsRead(c.name);
    ASSERT_EQ(read.size(), pixels.size()) << c.name;
    double difference = 0;
    for (size_t i = 0; i < pixels.size(); ++i) difference += std::abs(uint8_t(read[i]) - pixels[i]);
    difference /= double(pixels.size());
    if (c.exact) {
      EXPECT_EQ(difference, 0) << c.name;
    } else {
      EXPECT_LT(difference, 3) << c.name;
    }
  }
  // A folder's JPEG and JPEG 2000 files are among its images.
  EXPECT_EQ(Run("quality -q .").status, 0);
  EXPECT_NE(Slurp(dir + "/.out").find("./stream.j2k: quality"), std::string::npos);
}

// Outputs are never JPEG or JPEG 2000, with the reason; the check comes before any work.
TEST_F(KivfirFormats, LossyOutputsAreRefusedWithTheReason) {
  ASSERT_EQ(Run("wsq encode -q sample.pgm -o s.wsq").status, 0);
  for (const std::string arguments :
       {"sample -o s.jpg", "sample -o s.jp2", "wsq decode s.wsq -o s.jpeg", "sample -o S.J2K"}) {
    const Output o = Run(arguments);
    EXPECT_EQ(o.status, 2) << arguments;
    EXPECT_NE(o.err.find("writes none: a lossy format of its own kind is no place for a "
                         "fingerprint"),
              std::string::npos)
        << arguments << ": " << o.err;
  }
}

// Where a file states its resolution, kivfir reads it; --ppi overrides it; export and quality
// refuse what is not 500 ppi unless --resample or --assume-500.
TEST_F(KivfirFormats, ResolutionFromEveryFileAndTheRulesOnIt) {
  const int w = 400, h = 500;
  kivtest::JpegOptions jfif, exif, jfifCm;
  jfif.jfifPpi = 1000;
  exif.exifPpi = 1000;
  kivtest::Jpeg2000Options resc;
  resc.captureppi = 1000;
  Spit(dir + "/jfif.jpg", kivtest::JpegFile(w, h, pixels, jfif));
  Spit(dir + "/exif.jpg", kivtest::JpegFile(w, h, pixels, exif));
  Spit(dir + "/plain.jpg", kivtest::JpegFile(w, h, pixels));
  Spit(dir + "/resc.jp2", kivtest::Jpeg2000File(w, h, pixels, resc));
  Spit(dir + "/plain.jp2", kivtest::Jpeg2000File(w, h, pixels));
  ASSERT_EQ(Run("wsq encode -q --ppi 1000 sample.pgm -o thousand.wsq").status, 0);
  ASSERT_EQ(Run("wsq decode -q thousand.wsq -o thousand.png").status, 0);
  ASSERT_EQ(Run("wsq decode -q thousand.wsq -o thousand.tif").status, 0);
  ASSERT_EQ(Run("wsq decode -q thousand.wsq -o thousand.bmp").status, 0);
  const std::string refused = "1000 ppi (as the file states), not 500";
  struct Case {
    std::string arguments;
    int status;
    std::string error;  // a part of stderr, "" for none
  } cases[] = {
      {"quality jfif.jpg", 1, "jfif.jpg: " + refused},
      {"quality exif.jpg", 1, "exif.jpg: " + refused},
      {"quality resc.jp2", 1, "resc.jp2: " + refused},
      {"quality thousand.wsq", 1, "thousand.wsq: " + refused},
      {"quality thousand.png", 1, "thousand.png: " + refused},
      {"quality thousand.tif", 1, "thousand.tif: " + refused},
      {"quality thousand.bmp", 1, "thousand.bmp: " + refused},
      {"export thousand.png -o x.fir", 1, refused + ": records and the quality estimator"},
      {"report thousand.png -o x.html", 1, refused},
      {"quality plain.jpg plain.jp2 sample.pgm", 0, ""},
      {"quality --ppi 1000 sample.pgm", 1, "1000 ppi (as --ppi says), not 500"},
      {"quality --ppi 500 thousand.png", 0, ""},
      {"quality --assume-500 thousand.png jfif.jpg", 0, ""},
      {"export -q --assume-500 thousand.wsq -o x.fir", 0, ""},
      {"quality --resample --assume-500 thousand.png", 2, "excludes"},
      {"quality --ppi 20 sample.pgm", 2, "--ppi: 20 is out of range"},
      // wsq encode keeps the resolution and writes it into the stream.
      {"wsq encode -q thousand.png -o again.wsq", 0, ""},
  };
  for (const Case& c : cases) {
    const Output o = Run(c.arguments);
    EXPECT_EQ(o.status, c.status) << c.arguments << "\n" << o.err;
    if (c.error.empty()) {
      EXPECT_EQ(o.err, "") << c.arguments;
    } else {
      EXPECT_NE(o.err.find(c.error), std::string::npos) << c.arguments << "\n" << o.err;
    }
  }
  EXPECT_NE(Slurp(dir + "/again.wsq").find("\nPPI 1000\n"), std::string::npos);
}

// A ridge pattern of period 16 at 1000 ppi becomes one of period 8 at 500 ppi, half as wide and
// high, and the period is read from the pixels the record stores.
TEST_F(KivfirFormats, ResamplingHalvesTheRidgePeriodOf1000Ppi) {
  const int w = 640, h = 800;
  Spit(dir + "/ridges.pgm", Pgm(w, h, Ridges(w, h, 16)));
  const std::string read = PixelsRead("ridges.pgm", "--ppi 1000 --resample");
  ASSERT_EQ(read.size(), size_t(w / 2) * (h / 2));
  EXPECT_NEAR(PeriodOf(w / 2, h / 2, read), 8, 0.05);
  // The contrast survives (the filter passes the period of 8 almost unchanged).
  int low = 255, high = 0;
  for (char c : read.substr(size_t(h / 4) * (w / 2), w / 2)) {
    low = std::min(low, int(uint8_t(c)));
    high = std::max(high, int(uint8_t(c)));
  }
  EXPECT_GT(high - low, 170);
  // 750 ppi to 500 ppi: two thirds of each side.
  const std::string three = PixelsRead("ridges.pgm", "--ppi 750 --resample");
  EXPECT_EQ(three.size(), size_t(427) * 533);
}

// kivfir's WSQ files start with a NISTCOM comment of the fields NBIS writes; the records'
// WSQ views (the library's) carry none.
TEST_F(KivfirFormats, WsqFilesCarryANistComment) {
  ASSERT_EQ(Run("wsq encode -q --bitrate 1.5 sample.pgm -o s.wsq").status, 0);
  const std::string text =
      "NIST_COM 9\nPIX_WIDTH 400\nPIX_HEIGHT 500\nPIX_DEPTH 8\nPPI 500\nLOSSY 1\n"
      "COLORSPACE GRAY\nCOMPRESSION WSQ\nWSQ_BITRATE 1.500000";
  const std::string wsq = Slurp(dir + "/s.wsq");
  const size_t length = text.size() + 2;
  EXPECT_EQ(wsq.substr(0, 6 + text.size()),
            std::string("\xFF\xA0\xFF\xA8", 4) + char(length >> 8) + char(length & 255) + text);
  ASSERT_EQ(Run("sample -q -o t.wsq").status, 0);
  EXPECT_NE(Slurp(dir + "/t.wsq").find("\nWSQ_BITRATE 0.750000"), std::string::npos);
  ASSERT_EQ(Run("export -q --wsq sample.pgm -o r.fir").status, 0);
  EXPECT_EQ(Slurp(dir + "/r.fir").find("NIST_COM"), std::string::npos);
  // The stream decodes as before: the comment is all that was added.
  ASSERT_EQ(Run("wsq decode -q s.wsq -o back.pgm").status, 0);
  EXPECT_EQ(Slurp(dir + "/.err"), "");
}

}  // namespace

#endif  // !_WIN32
