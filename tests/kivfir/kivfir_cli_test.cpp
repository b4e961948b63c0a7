// kivfir's conventions and safety, as a table of command lines run against the built tool:
// exit code, the first line of stderr, and the files the folder holds afterwards. Each case runs
// in a fresh folder that holds the fixtures: a sample image and record, tiny files that declare
// huge images, a record with a broken view in the middle. Then the cases a table cannot hold: a
// device node, SIGTERM during an export, and the batch run on several threads.
#include <gtest/gtest.h>

#if !defined(_WIN32)

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kivfir/run_kivfir.h"
#include "testkit/byte_fields.h"
#include "testkit/record_bytes.h"

namespace {

using kivtest::Slurp;

void Spit(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

using kivtest::BigEndian32At;

std::string Be32Bytes(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// A PNG of a few dozen bytes that declares width x height grey pixels (interlaced or not).
std::string TinyPng(uint32_t width, uint32_t height, bool interlaced = false) {
  auto chunk = [](const std::string& type, const std::string& data) {
    const std::string body = type + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
    return Be32Bytes(uint32_t(data.size())) + body + Be32Bytes(uint32_t(crc));
  };
  std::string ihdr = Be32Bytes(width) + Be32Bytes(height);
  ihdr += std::string("\x08\x00\x00\x00", 4) + char(interlaced ? 1 : 0);
  const std::string row(64, '\0');
  uLongf size = compressBound(row.size());
  std::string idat(size, '\0');
  compress(reinterpret_cast<Bytef*>(&idat[0]), &size, reinterpret_cast<const Bytef*>(row.data()),
           row.size());
  idat.resize(size);
  return "\x89PNG\r\n\x1a\n" + chunk("IHDR", ihdr) + chunk("IDAT", idat) + chunk("IEND", "");
}

// A little-endian TIFF of about a hundred bytes: one 8-bit strip of 10 bytes, declared as
// width x height, grey or RGB (3 samples).
std::string TinyTiff(uint32_t width, uint32_t height, uint32_t samples = 1) {
  auto le16 = [](uint32_t v) { return std::string{char(v), char(v >> 8)}; };
  auto le32 = [](uint32_t v) {
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
  };
  struct Entry {
    uint16_t tag, type;
    uint32_t value;
  } entries[] = {{256, 4, width},
                 {257, 4, height},
                 {258, 3, 8},
                 {259, 3, 1},
                 {262, 3, samples == 1 ? 1u : 2u},
                 {273, 4, 0},
                 {277, 3, samples},
                 {278, 4, height},
                 {279, 4, 10}};
  const uint32_t count = sizeof entries / sizeof entries[0];
  const uint32_t dataOffset = 8 + 2 + count * 12 + 4;
  std::string t = "II" + le16(42) + le32(8) + le16(count);
  for (Entry e : entries) {
    if (e.tag == 273) e.value = dataOffset;
    t += le16(e.tag) + le16(e.type) + le32(1) +
         (e.type == 3 ? le16(e.value) + le16(0) : le32(e.value));
  }
  return t + le32(0) + std::string(10, '\x80');
}

class KivfirCli : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    tool_ = kivtest::KivfirPath();
    if (tool_.empty()) return;
    base_ = kivtest::MakeTempFolder("kivfir-cli");
    if (base_.empty()) return;
    fixtures_ = base_ + "/fixtures";
    mkdir(fixtures_.c_str(), 0777);
    const std::string f = fixtures_ + "/";
    Shell("sample -o " + f + "sample.pgm && " + tool_ + " sample -o " + f + "sample.png && " +
          tool_ + " sample -o " + f + "sample.tif && " + tool_ + " sample -o " + f +
          "sample.bmp && " + tool_ + " wsq encode " + f + "sample.pgm -o " + f + "sample.wsq && " +
          tool_ + " export " + f + "sample.pgm -o " + f + "sample.fir && " + tool_ +
          " export --wsq " + f + "sample.pgm " + f + "sample.png " + f + "sample.tif -o " + f +
          "three.fir && " + tool_ + " convert -q --to ansi381 " + f + "three.fir -o " + f +
          "three381.fir");
    Spit(f + "huge.png", TinyPng(30000, 30000));
    Spit(f + "huge.tif", TinyTiff(30000, 30000));
    Spit(f + "large.tif", TinyTiff(16000, 16000));  // within the budget, read row by row
    Spit(f + "interlaced.png", TinyPng(16384, 16384, true));
    Spit(f + "colour.tif", TinyTiff(10000, 10000, 3));
    Spit(f + "rgb.tif", TinyTiff(6000, 6000, 3));  // within the budget, read whole
    // A real WSQ stream whose frame says 10000 x 10000: within the budget, implausible for its
    // few kilobytes.
    std::string implausible = Slurp(f + "sample.wsq");
    const size_t frame = implausible.find("\xFF\xA2");
    if (frame != std::string::npos) implausible.replace(frame + 6, 4, "\x27\x10\x27\x10");
    Spit(f + "implausible.wsq", implausible);
    // A real WSQ stream whose frame header says 65535 x 65535.
    std::string wsq = Slurp(f + "sample.wsq");
    const size_t sof = wsq.find("\xFF\xA2");
    if (sof != std::string::npos) wsq.replace(sof + 6, 4, "\xFF\xFF\xFF\xFF");
    Spit(f + "huge.wsq", wsq);
    // View 2 of 3 loses its end-of-image marker.
    std::string three = Slurp(f + "three.fir");
    if (three.size() > 46) {
      const size_t second = 32 + BigEndian32At(three, 32);
      const size_t end = second + BigEndian32At(three, second);
      if (end <= three.size()) three.replace(end - 2, 2, std::string(2, '\0'));
    }
    Spit(f + "badview.fir", three);
    // Three PNG views of 400 x 500 (compression code 5).
    const std::string png = Slurp(f + "sample.png");
    std::vector<kivtest::TestView> pngViews;
    for (uint8_t i = 1; i <= 3; ++i)
      pngViews.push_back(
          kivtest::TestView{0, 3, i, 400, 500, kivtest::Bytes(png.begin(), png.end())});
    const kivtest::Bytes pngRecord = kivtest::RecordBytes(1, 5, pngViews);
    Spit(f + "threepng.fir", std::string(pngRecord.begin(), pngRecord.end()));
    // A BMP that states 1000 ppi (39370 pixels per metre).
    std::string bmp = Slurp(f + "sample.bmp");
    if (bmp.size() > 46) bmp.replace(38, 8, std::string("\xCA\x99\x00\x00\xCA\x99\x00\x00", 8));
    Spit(f + "dpi1000.bmp", bmp);
    Spit(f + "empty.pgm", "");
    Spit(f + "-dash.pgm", Slurp(f + "sample.pgm"));
    Spit(f + "png-named.pgm", Slurp(f + "sample.png"));
    Spit(f + "random.bin", std::string("\x13\x37garbage that is no record at all, 48 bytes.."));
    // What the library imports into no images: a general header of no finger and no view, and
    // "JUNK" and zeros.
    Spit(f + "noviews.fir", std::string("FIR\0"
                                        "010\0\0\0\0\0\0\x20\0\0\0\x0a\0\x01"
                                        "\x01\xf4\x01\xf4\x01\xf4\x01\xf4\x08\0\0\0",
                                        32));
    Spit(f + "junk.bin", "JUNK" + std::string(996, '\0'));
    mkdir((f + "adir").c_str(), 0777);
  }
  static void TearDownTestSuite() { kivtest::RemoveFolder(base_); }
  void SetUp() override {
    if (tool_.empty() || base_.empty()) GTEST_SKIP() << "the kivfir tool is not built";
  }
  static int Shell(const std::string& line) {
    return std::system(("cd " + (base_.empty() ? "/" : base_) + " && { " + tool_ + " " + line +
                        "; } >/dev/null 2>&1")
                           .c_str());
  }

  using Output = kivtest::CommandOutput;
  // A fresh folder with the fixtures, for one case.
  std::string FreshFolder() {
    const std::string dir = base_ + "/case" + std::to_string(++cases_);
    std::system(("cp -a " + fixtures_ + " " + dir).c_str());
    return dir;
  }
  // Runs `kivfir ARGUMENTS` in dir through the shell (so that a case may redirect or start a
  // writer first: PREFIX runs before the tool).
  Output Run(const std::string& dir, const std::string& arguments, const std::string& prefix = "") {
    return kivtest::RunCommand("cd " + dir + " && " + prefix + tool_ + " " + arguments,
                               base_ + "/.out", base_ + "/.err");
  }
  static std::set<std::string> Listing(const std::string& dir) {
    std::set<std::string> names;
    const std::string listing = base_ + "/.listing";
    std::system(("cd " + dir + " && find . -mindepth 1 | sed 's|^\\./||' > " + listing).c_str());
    std::istringstream in(Slurp(listing));
    for (std::string line; std::getline(in, line);) names.insert(line);
    return names;
  }
  static std::string tool_, base_, fixtures_;
  int cases_ = 0;
};
std::string KivfirCli::tool_, KivfirCli::base_, KivfirCli::fixtures_;

TEST_F(KivfirCli, CommandLines) {
  struct Case {
    std::string arguments;
    int status;
    std::string firstErrorLine;      // a part of stderr's first line; "" for an empty stderr
    std::vector<std::string> added;  // files beside the fixtures afterwards
    std::string prefix = "";         // shell words before the tool
  } cases[] = {
      // Conventions: help, version, --opt=value, --, usage errors.
      {"export --help", 0, "", {}},
      {"import --help", 0, "", {}},
      {"quality --help", 0, "", {}},
      {"info --help", 0, "", {}},
      {"wsq encode --help", 0, "", {}},
      {"sample --help", 0, "", {}},
      {"-V", 0, "", {}},
      {"export --finger=2 --output=f.fir sample.pgm", 0, "", {"f.fir"}},
      {"export -q -o d.fir -- -dash.pgm", 0, "", {"d.fir"}},
      {"export --bitrate 2 sample.pgm -o x.fir", 2, "not expected: --bitrate", {}},
      {"--bogus export sample.pgm -o x.fir", 2, "unexpected argument --bogus", {}},
      {"wsq encode sample.pgm -o x.wsq -- more.pgm", 2, "unexpected argument more.pgm", {}},
      {"info --csv sample.fir", 2, "not expected: --csv", {}},
      {"import --rolled sample.fir -o out", 2, "not expected: --rolled", {}},
      {"export -o a.fir -o b.fir sample.pgm", 2, "--output given 2 times; it takes one value", {}},
      {"", 2, "kivfir: a command is needed", {}},
      {"export --finger 2 --fingers 2,3 sample.pgm -o x.fir", 2, "excludes", {}},
      {"frobnicate", 2, "unknown command 'frobnicate'", {}},
      {"sample -o s.gif", 2, "cannot tell the image format of s.gif", {}},
      // Numbers are decimal, and a bad one names the option and the value.
      {"sample --seed 008 -q -o s.pgm", 0, "", {"s.pgm"}},
      {"sample --width abc -o s.pgm", 2, "--width: 'abc' is not a whole number (8 to 4096)", {}},
      {"sample --height 5000 -o s.pgm", 2, "--height: 5000 is out of range (8 to 4096)", {}},
      {"sample --seed 0x10 -o s.pgm", 2, "--seed: '0x10' is not a whole number", {}},
      {"sample --seed ' 1' -o s.pgm", 2, "--seed: ' 1' is not a whole number", {}},
      {"quality -j 0 sample.pgm", 2, "--jobs: 0 is out of range (1 to 1024)", {}},
      {"quality --max-pixels 1e9 sample.pgm", 2, "--max-pixels: '1e9' is not a whole number", {}},
      {"check --max-pixels -5 sample.fir", 2, "--max-pixels: -5 is out of range", {}},
      {"wsq encode --bitrate abc sample.pgm -o x.wsq", 2, "--bitrate: 'abc' is not a number", {}},
      {"wsq encode --bitrate 9 sample.pgm -o x.wsq", 2, "--bitrate: 9 is out of range", {}},
      // Records that kivfir check would call an error are not written.
      {"export --finger 200 sample.pgm -o x.fir",
       2,
       "--finger: 200 is not a finger position (0 to 10, 13 to 15 or 20 to 36)",
       {}},
      {"export --finger 11 sample.pgm -o x.fir", 2, "--finger: 11 is not a finger position", {}},
      {"export --fingers 2,37 sample.pgm sample.pgm -o x.fir",
       2,
       "--fingers: 37 is not a finger position",
       {}},
      {"export --fingers 2,2 sample.pgm sample.pgm -o x.fir",
       2,
       "--fingers: finger 2 is listed twice",
       {}},
      {"export -q --finger 36 sample.pgm -o x.fir", 0, "", {"x.fir"}},
      {"import sample.fir -o -", 2, "standard output (-) cannot hold them", {}},
      // Content sniffing and --format.
      {"quality png-named.pgm", 0, "", {}},
      {"quality --format pgm sample.png", 1, "sample.png: not a PGM (P5 or P2) file", {}},
      {"quality random.bin", 1, "random.bin: unknown image format", {}},
      {"quality empty.pgm", 1, "empty.pgm: the file is empty", {}},
      {"quality dpi1000.bmp", 1, "dpi1000.bmp: 1000 ppi (as the file states), not 500", {}},
      {"export -q --assume-500 dpi1000.bmp -o d.fir", 0, "", {"d.fir"}},
      // Standard input and output, FIFOs.
      {"quality - < sample.tif", 0, "", {}},
      {"export - -o - < sample.pgm > piped.fir", 0, "standard output: 200046 bytes", {"piped.fir"}},
      {"quality fifo", 0, "", {"fifo"}, "mkfifo fifo && (cat sample.tif > fifo &) && "},
      {"import fifo -o out",
       0,
       "",
       {"fifo", "out", "out/view-01-finger-00.pgm"},
       "mkfifo fifo && (cat sample.fir > fifo &) && "},
      // Results that cannot be written (stdout on a full device) fail; "{ ... }" keeps the
      // case's own redirection.
      {"quality sample.pgm > /dev/full; }", 1, "cannot write standard output: No space", {}, "{ "},
      {"export sample.pgm -o - > /dev/full; }",
       1,
       "cannot write standard output: No space",
       {},
       "{ "},
      // Outputs that never hurt.
      {"export -q sample.pgm -o sample.pgm", 1, "sample.pgm is also an input", {}},
      {"export -q sample.pgm -o link.fir",
       0,
       "",
       {"link.fir", "target.fir"},
       "ln -s target.fir link.fir && "},
      {"import sample.fir -o adir", 0, "", {"adir/view-01-finger-00.pgm"}},
      {"import sample.fir -o sample.fir.d/sub", 1, "cannot create sample.fir.d/sub", {}},
      {"import sample.fir -o full",
       1,
       "the folder is not empty",
       {"full", "full/keep"},
       "mkdir full && touch full/keep && "},
      {"import --force sample.fir -o full",
       0,
       "",
       {"full", "full/keep", "full/view-01-finger-00.pgm"},
       "mkdir full && touch full/keep && "},
      {"import --force three.fir -o full",
       1,
       "cannot write full/view-02-finger-00.pgm: it is a folder (nothing imported)",
       {"full", "full/view-01-finger-00.pgm", "full/view-02-finger-00.pgm"},
       "mkdir -p full/view-02-finger-00.pgm && touch full/view-01-finger-00.pgm && "},
      // Errors that say what happened.
      {"import badview.fir -o out",
       1,
       "badview.fir: view 2 of 3: WSQ stream has no end marker",
       {}},
      {"info badview.fir", 1, "badview.fir: view 2 of 3: WSQ stream has no end marker", {}},
      {"info random.bin", 1, "random.bin: not a finger image record", {}},
      {"wsq decode sample.pgm -o x.pgm", 1, "sample.pgm: not a WSQ stream", {}},
      {"wsq decode sample.fir -o x.pgm", 1, "sample.fir: not a WSQ stream", {}},
      // What is not a record, or a record of no views, is refused unless --lenient.
      {"import junk.bin -o out", 1, "junk.bin: not a finger image record", {}},
      {"import noviews.fir -o out", 1, "noviews.fir: the record holds no views", {}},
      {"import -q --lenient junk.bin -o out", 0, "", {"out"}},
      {"import -q --lenient noviews.fir -o out", 0, "", {"out"}},
      {"info empty.pgm", 1, "empty.pgm: the file is empty", {}},
      {"import empty.pgm -o out", 1, "empty.pgm: the file is empty", {}},
      {"info adir", 1, "cannot read adir: it is a folder", {}},
      {"quality missing.pgm", 1, "cannot read missing.pgm: No such file", {}},
      // Bounded input: tiny files that declare huge images, endless devices.
      {"quality huge.png", 1, "huge.png: declares 30000x30000, more than the budget", {}},
      {"quality huge.tif", 1, "huge.tif: declares 30000x30000, more than the budget", {}},
      {"quality huge.wsq", 1, "huge.wsq: declares 65535x65535, more than the budget", {}},
      {"quality --max-pixels 1000 sample.pgm", 1, "more than the budget of 1000 bytes", {}},
      {"export --max-pixels 1000 sample.pgm -o x.fir", 1, "more than the budget", {}},
      // The budget counts the bytes a decoder holds: an interlaced PNG is read into 4 bytes a
      // pixel, an RGB TIFF too; a grey TIFF is read row by row and fails at its missing rows.
      {"quality interlaced.png",
       1,
       "interlaced.png: declares 16384x16384 of 4 bytes a pixel, more than the budget",
       {}},
      {"quality colour.tif",
       1,
       "colour.tif: declares 10000x10000 of 4 bytes a pixel, more than the budget",
       {}},
      {"quality large.tif",
       1,
       "large.tif: malformed or truncated TIFF file",
       {},
       "ulimit -v 200000 && "},
      {"quality implausible.wsq",
       1,
       "implausible.wsq: malformed WSQ stream: a frame of 10000x10000 is implausible",
       {},
       "ulimit -v 200000 && "},
      // Three WSQ views of 400 x 500: the third goes beyond 400000 pixels in all.
      {"import --max-pixels 400000 three.fir -o out",
       1,
       "three.fir: view 3 of 3: the record's WSQ views decode to more than the pixel budget of "
       "400000",
       {}},
      // The budget is the whole record's in quality too, for records of every format: views
      // that fit it one by one but not together are refused before any is decoded; PNG views
      // each take from what the views before them left.
      {"quality --max-pixels 400000 three.fir",
       1,
       "three.fir: view 3 of 3: the record's WSQ views decode to more than the pixel budget of "
       "400000",
       {}},
      {"quality --max-pixels 600000 three.fir", 0, "", {}},
      {"quality --max-pixels 400000 three381.fir",
       1,
       "three381.fir: view 3 of 3: the record's WSQ views decode to more than the pixel budget of "
       "400000",
       {}},
      {"import --max-pixels 400000 three381.fir -o out",
       1,
       "three381.fir: view 3 of 3: the record's WSQ views decode to more than the pixel budget of "
       "400000",
       {}},
      {"quality --max-pixels 400000 threepng.fir",
       1,
       "threepng.fir view 3 (finger 0, ISO/IEC 19794-4:2005 finger image record): PNG data: "
       "declares 400x500, more than the budget of 0 bytes (see --max-pixels), what the record's "
       "budget of 400000 leaves after the views before it",
       {}},
      {"quality --max-pixels 600000 threepng.fir", 0, "", {}},
      {"info --max-input-bytes 100000 /dev/zero", 1, "/dev/zero: larger than the read limit", {}},
      {"quality --size 100x100 --max-input-bytes 100000 /dev/zero",
       1,
       "larger than the read limit",
       {}},
      {"info --max-input-bytes 1000 sample.fir", 1, "larger than the read limit of 1000", {}},
      // Memory that runs out is a one-line error too.
      {"quality rgb.tif", 1, "rgb.tif: out of memory", {}, "ulimit -v 120000 && "},
      {"export rgb.tif -o x.fir",
       1,
       "kivfir: error: rgb.tif: out of memory",
       {},
       "ulimit -v 120000 && "},
  };
  for (const Case& c : cases) {
    const std::string dir = FreshFolder();
    const std::set<std::string> before = Listing(dir);
    const Output o = Run(dir, c.arguments, c.prefix);
    const std::string what = "kivfir " + c.arguments + "\n" + o.err;
    EXPECT_EQ(o.status, c.status) << what;
    if (c.firstErrorLine.empty() && c.status == 0) {
      EXPECT_EQ(o.err, "") << what;
    } else if (!c.firstErrorLine.empty()) {
      EXPECT_NE(FirstLine(o.err).find(c.firstErrorLine), std::string::npos) << what;
    }
    if (c.status == 2) {
      // A usage error: one line, then where the help is.
      EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 2) << what;
      EXPECT_EQ(o.err.substr(o.err.find('\n') + 1, 10), "see kivfir") << what;
    } else if (c.status == 1) {
      EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << what;
    }
    std::set<std::string> expected = before;
    expected.insert(c.added.begin(), c.added.end());
    EXPECT_EQ(Listing(dir), expected) << what;
  }
}

// -q: nothing on stdout or stderr when the command succeeds, whatever it writes.
TEST_F(KivfirCli, QuietPrintsNothingOnSuccess) {
  const std::string dir = FreshFolder();
  for (const std::string arguments :
       {"sample -q -o q.pgm", "export -q --wsq sample.pgm sample.png -o q.fir",
        "import -q three.fir -o q", "wsq encode -q sample.pgm -o q.wsq",
        "wsq decode -q sample.wsq -o q.png", "check -q sample.fir", "check -q three.fir"}) {
    const Output o = Run(dir, arguments);
    EXPECT_EQ(o.status, 0) << arguments << "\n" << o.err;
    EXPECT_EQ(o.out + o.err, "") << arguments;
  }
  if (Run(dir, "report -q sample.pgm -o q.html").err.find("without cairo") == std::string::npos) {
    const Output o = Run(dir, "report -q sample.pgm -o q.html");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out + o.err, "");
  }
}

// JSON stays valid for any file name: valid UTF-8 as it is, control characters as \u00XX, and
// every other byte as the lone surrogate \udcXX, from which the name's bytes come back.
TEST_F(KivfirCli, JsonNamesEveryFileExactly) {
  const std::string dir = FreshFolder();
  const std::string names[] = {"caf\xc3\xa9.pgm", "caf\xe9.pgm", "a\x01\"b\\.pgm",
                               "\xed\xa0\x80\xf4\x90\x80\x80\xc0\xaf.pgm"};
  const std::string escaped[] = {
      "\"caf\xc3\xa9.pgm\"", "\"caf\\udce9.pgm\"", "\"a\\u0001\\\"b\\\\.pgm\"",
      "\"\\udced\\udca0\\udc80\\udcf4\\udc90\\udc80\\udc80\\udcc0\\udcaf.pgm\""};
  for (size_t i = 0; i < 4; ++i) {
    Spit(dir + "/" + names[i], Slurp(dir + "/sample.pgm"));
    const Output o =
        Run(dir, "quality --json './" + names[i].substr(0, names[i].size() - 4) + "'.pgm");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out.find("{\"file\": \"./" + escaped[i].substr(1)), 0u) << o.out;
  }
}

// Whatever kivfir export writes, kivfir check passes without an error or a warning.
TEST_F(KivfirCli, CheckPassesEveryRecordExportWrites) {
  const std::string dir = FreshFolder();
  const std::string one = " sample.pgm", four = " sample.pgm sample.png sample.tif sample.bmp";
  const std::vector<std::string> cases = {one,
                                          "--wsq" + one,
                                          "--rolled --finger 10" + one,
                                          "--finger 13" + four,
                                          "--wsq --fingers 2,3" + four,
                                          "--fingers 20,36,1,0" + four,
                                          "--header-count views --fingers 7,8" + four,
                                          "--header-count views --wsq" + four,
                                          "--header-count views --fingers 1,2,3,4" + four,
                                          "--header-count fingers" + four};
  for (const std::string& arguments : cases) {
    const Output made = Run(dir, "export -q " + arguments + " -o r.fir");
    ASSERT_EQ(made.status, 0) << arguments << "\n" << made.err;
    const Output o = Run(dir, "check r.fir");
    EXPECT_EQ(o.status, 0) << arguments << "\n" << o.out;
    EXPECT_EQ(o.out.find(": warning: "), std::string::npos) << arguments << "\n" << o.out;
    EXPECT_EQ(o.out.find(": error: "), std::string::npos) << arguments << "\n" << o.out;
    EXPECT_NE(o.out.find("r.fir: "), std::string::npos);
  }
}

TEST_F(KivfirCli, HelpListsTheExitCodesAndEveryOption) {
  const std::string dir = FreshFolder();
  for (const std::string command : {"", "export", "import", "quality", "info", "wsq", "sample"}) {
    const Output o = Run(dir, command + " --help");
    EXPECT_EQ(o.status, 0) << command;
    EXPECT_NE(o.out.find("Usage: kivfir " + command), std::string::npos) << command << o.out;
    EXPECT_NE(o.out.find("Exit codes: 0 done, 1 a file or conversion failed, 2 usage"),
              std::string::npos)
        << command;
    if (!command.empty() && command != "wsq") {
      EXPECT_NE(o.out.find("--quiet"), std::string::npos) << command;
    }
  }
}

TEST_F(KivfirCli, ProgressOnlyOnATerminalOnOneRewrittenLine) {
  if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1)";
  const std::string dir = FreshFolder();
  // script(1) gives the tool a terminal; stdout goes to /dev/null, so the terminal shows stderr.
  auto onTerminal = [&](const std::string& arguments) {
    const std::string typescript = dir + "/.typescript";
    std::system(("cd " + dir + " && script -qec '" + tool_ + " " + arguments +
                 " >/dev/null' /dev/null > " + typescript + " 2>&1")
                    .c_str());
    return Slurp(typescript);
  };
  const std::string shown = onTerminal("quality -j 2 sample.pgm sample.png sample.tif sample.bmp");
  const std::string quiet = onTerminal("quality -q sample.pgm sample.png sample.tif sample.bmp");
  EXPECT_NE(shown.find("\r\033[Kkivfir: 4/4"), std::string::npos) << shown;
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 1) << "one line, rewritten: " << shown;
  EXPECT_EQ(quiet, "");
  // Off a terminal there is none.
  EXPECT_EQ(Run(dir, "quality sample.pgm sample.png sample.tif sample.bmp").err, "");
}

TEST_F(KivfirCli, OutputsKeepWhatTheyAre) {
  const std::string dir = FreshFolder();
  // A regular file of mode 600 stays 600; a symlink stays a link to its (now written) target.
  Spit(dir + "/private.fir", "old");
  chmod((dir + "/private.fir").c_str(), 0600);
  ASSERT_EQ(Run(dir, "export -q sample.pgm -o private.fir").status, 0);
  struct stat st;
  ASSERT_EQ(stat((dir + "/private.fir").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(Slurp(dir + "/private.fir"), Slurp(dir + "/sample.fir"));
  ASSERT_EQ(symlink("private.fir", (dir + "/link.fir").c_str()), 0);
  ASSERT_EQ(Run(dir, "export -q --wsq sample.pgm -o link.fir").status, 0);
  ASSERT_EQ(lstat((dir + "/link.fir").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(uint8_t(Slurp(dir + "/private.fir")[29]), 2) << "the target holds the WSQ record";

  // Standard output carries the record itself, the summary goes to stderr.
  const Output piped = Run(dir, "export -q sample.pgm -o -");
  EXPECT_EQ(piped.out, Slurp(dir + "/sample.fir"));
  // --header-count views writes the number of views into byte 18; import reads both.
  ASSERT_EQ(Run(dir, "export -q --header-count views sample.pgm sample.png -o views.fir").status,
            0);
  EXPECT_EQ(uint8_t(Slurp(dir + "/views.fir")[18]), 2);
  ASSERT_EQ(Run(dir, "export -q sample.pgm sample.png -o fingers.fir").status, 0);
  EXPECT_EQ(uint8_t(Slurp(dir + "/fingers.fir")[18]), 1);
  const Output back = Run(dir, "import -q views.fir -o views");
  EXPECT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(Slurp(dir + "/views/view-02-finger-00.pgm"), Slurp(dir + "/sample.pgm"));

  // A FIFO stays a FIFO, and its reader gets the record.
  ASSERT_EQ(mkfifo((dir + "/pipe.fir").c_str(), 0600), 0);
  ASSERT_EQ(std::system(("cd " + dir + " && (cat pipe.fir > got.fir &)").c_str()), 0);
  ASSERT_EQ(Run(dir, "export -q sample.pgm -o pipe.fir").status, 0);
  ASSERT_EQ(lstat((dir + "/pipe.fir").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  for (int wait = 0; wait < 100 && Slurp(dir + "/got.fir").size() < 200046; ++wait) usleep(20000);
  EXPECT_EQ(Slurp(dir + "/got.fir"), Slurp(dir + "/sample.fir"));

  // A character device made here stays a device (as root only).
  if (geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
  ASSERT_EQ(mknod((dir + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  const Output o = Run(dir, "export -q sample.pgm -o null");
  EXPECT_EQ(o.status, 0) << o.err;
  ASSERT_EQ(lstat((dir + "/null").c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode)) << "still a character device";
}

// No command writes over one of its inputs, by its name, through a symlink or as a hard link:
// the case fails before anything is written and the input keeps its bytes.
TEST_F(KivfirCli, NoOutputReplacesAnInput) {
  struct Case {
    std::string prefix;  // shell words that set the case up
    std::string arguments;
    std::string input;     // the input that must keep its bytes
    std::string original;  // the fixture it is a copy of
  } cases[] = {
      {"mkdir d && ln -s ../sample.fir d/view-01-finger-00.pgm && ",
       "import --force sample.fir -o d", "sample.fir", "sample.fir"},
      {"mkdir d && cp sample.fir d/view-01-finger-00.pgm && ",
       "import --force d/view-01-finger-00.pgm -o d", "d/view-01-finger-00.pgm", "sample.fir"},
      {"mkdir d && ln sample.fir d/view-01-finger-00.pgm && ", "import --force sample.fir -o d",
       "sample.fir", "sample.fir"},
      {"mkdir D && cp sample.png D/x.png && cp sample.png D/x.png.map.png && ",
       "quality --map-dir D D/x.png D/x.png.map.png", "D/x.png.map.png", "sample.png"},
      {"mkdir D && ln -s ../sample.pgm D/sample.pgm.map.png && ", "quality --map-dir D sample.pgm",
       "sample.pgm", "sample.pgm"},
      {"ln -s sample.png m.png && ", "quality --map m.png sample.png", "sample.png", "sample.png"},
      {"mkdir r.maps && cp sample.pgm r.maps/sample.pgm.map.svg && ",
       "report sample.pgm r.maps/sample.pgm.map.svg -o r.html", "r.maps/sample.pgm.map.svg",
       "sample.pgm"},
      {"mkdir r.maps && ln -s ../sample.pgm r.maps/sample.pgm.thumb.png && ",
       "report sample.pgm -o r.html", "sample.pgm", "sample.pgm"},
      {"ln -s sample.pgm page.html && ", "report sample.pgm -o page.html", "sample.pgm",
       "sample.pgm"},
      {"ln -s sample.pgm r.fir && ", "export sample.pgm -o r.fir", "sample.pgm", "sample.pgm"},
      {"ln sample.wsq copy.pgm && ", "wsq decode sample.wsq -o copy.pgm", "sample.wsq",
       "sample.wsq"},
  };
  for (const Case& c : cases) {
    const std::string dir = FreshFolder();
    const Output o = Run(dir, c.arguments, c.prefix);
    const std::string what = c.prefix + "kivfir " + c.arguments + "\n" + o.err;
    EXPECT_EQ(o.status, 1) << what;
    EXPECT_NE(o.err.find("is also an input"), std::string::npos) << what;
    EXPECT_EQ(Slurp(dir + "/" + c.input), Slurp(fixtures_ + "/" + c.original)) << what;
  }
}

// A write beyond the file size limit fails with a message (SIGXFSZ is ignored) and leaves no
// temporary file.
TEST_F(KivfirCli, AWriteBeyondTheFileSizeLimitFailsWithAMessage) {
  const std::string dir = FreshFolder();
  const Output o = Run(dir, "export sample.pgm -o big.fir", "ulimit -f 64 && ");
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_NE(o.err.find("cannot write big.fir: File too large"), std::string::npos) << o.err;
  for (const std::string& name : Listing(dir))
    EXPECT_EQ(name.find("kivfir-"), std::string::npos) << "left behind: " << name;
  EXPECT_EQ(Listing(dir).count("big.fir"), 0u);
}

// Runs kivfir with `arguments` in dir and sends it the signal (SIGTERM unless given) the moment
// `watched` (a folder) holds a name for which `seen` is true. Returns whether the signal stopped
// the run.
template <typename Seen>
bool TerminateWhen(const std::string& tool, const std::string& dir,
                   std::vector<std::string> arguments, const std::string& watched, Seen seen,
                   int signal = SIGTERM) {
  arguments.insert(arguments.begin(), tool);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    std::vector<char*> args;
    for (std::string& a : arguments) args.push_back(&a[0]);
    args.push_back(nullptr);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    bool found = false;
    DIR* d = opendir(watched.c_str());
    for (dirent* e; d != nullptr && (e = readdir(d)) != nullptr;)
      found = found || seen(std::string(e->d_name));
    if (d != nullptr) closedir(d);
    if (found) {
      kill(pid, signal);
      waitpid(pid, &status, 0);
      // On a busy machine the run may finish between the look at the folder and the signal:
      // then nothing was stopped, and the caller tries again.
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return false;
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << strsignal(signal);
      return true;
    }
  }
  return false;
}

TEST_F(KivfirCli, SigtermLeavesNoTemporaryFileAndNoPartOfAnImport) {
  const std::string dir = FreshFolder();
  // Forty views make an 8 MB record, whose writing takes a moment.
  std::vector<std::string> exportForty = {"export", "-q", "-o", "big.fir"};
  for (int i = 0; i < 40; ++i) exportForty.push_back("sample.pgm");
  int caught = 0;
  for (int attempt = 0; attempt < 5 && caught < 2; ++attempt) {
    caught += TerminateWhen(tool_, dir, exportForty, dir, [](const std::string& name) {
      return name.find(".big.fir.kivfir-") == 0;
    });
    for (const std::string& name : Listing(dir))
      EXPECT_EQ(name.find("kivfir-"), std::string::npos) << "left behind: " << name;
  }
  EXPECT_GT(caught, 0) << "the signal never came while the record was being written";

  // An import stopped while its forty views are being written leaves none of them.
  std::string forty;
  for (int i = 0; i < 40; ++i) forty += " sample.pgm";
  ASSERT_EQ(Run(dir, "export -q -o big.fir" + forty).status, 0);
  caught = 0;
  for (int attempt = 0; attempt < 5 && caught < 2; ++attempt) {
    caught += TerminateWhen(
        tool_, dir, {"import", "-q", "big.fir", "-o", "out"}, dir + "/out",
        [](const std::string& name) { return name.find(".view-20-finger-00.pgm.kivfir-") == 0; });
    // The folder and all views, or nothing.
    size_t left = 0;
    for (const std::string& name : Listing(dir)) {
      left += name.compare(0, 3, "out") == 0;
      EXPECT_EQ(name.find("kivfir-"), std::string::npos) << "left behind: " << name;
    }
    EXPECT_TRUE(left == 0 || left == 41) << left << " names of the folder and its 40 views left";
    std::system(("rm -rf " + dir + "/out").c_str());
  }
  EXPECT_GT(caught, 0) << "the signal never came while the views were being written";
}

// Every signal that ends a run cleans up as SIGTERM does: no temporary file is left.
TEST_F(KivfirCli, EveryEndingSignalLeavesNoTemporaryFile) {
  const std::string dir = FreshFolder();
  std::vector<std::string> exportForty = {"export", "-q", "-o", "big.fir"};
  for (int i = 0; i < 40; ++i) exportForty.push_back("sample.pgm");
  for (int signal : {SIGINT, SIGHUP, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2}) {
    int caught = 0;
    for (int attempt = 0; attempt < 10 && caught == 0; ++attempt) {
      caught += TerminateWhen(
          tool_, dir, exportForty, dir,
          [](const std::string& name) { return name.find(".big.fir.kivfir-") == 0; }, signal);
      for (const std::string& name : Listing(dir))
        EXPECT_EQ(name.find("kivfir-"), std::string::npos)
            << strsignal(signal) << " left behind: " << name;
    }
    EXPECT_GT(caught, 0) << strsignal(signal) << " never came while the record was written";
  }
}

// import --force over a folder of old views: stopped while the new views are being put in
// place, the folder holds every old view or every new one, and nothing else.
TEST_F(KivfirCli, ForcedImportReplacesTheViewsAllOrNothing) {
  const std::string dir = FreshFolder();
  std::string forty;
  for (int i = 0; i < 40; ++i) forty += " sample.pgm";
  ASSERT_EQ(Run(dir, "export -q -o big.fir" + forty).status, 0);
  ASSERT_EQ(Run(dir, "import -q big.fir -o out").status, 0);
  const std::string fresh = Slurp(dir + "/out/view-01-finger-00.pgm");
  int caught = 0;
  for (int attempt = 0; attempt < 10 && caught < 2; ++attempt) {
    for (int v = 1; v <= 40; ++v) {
      char name[64];
      std::snprintf(name, sizeof name, "/out/view-%02d-finger-00.pgm", v);
      Spit(dir + name, "old");
    }
    caught += TerminateWhen(
        tool_, dir, {"import", "-q", "--force", "big.fir", "-o", "out"}, dir + "/out",
        [](const std::string& name) { return name.find(".kivfir-old-") != std::string::npos; });
    size_t old = 0, now = 0;
    for (const std::string& name : Listing(dir + "/out")) {
      EXPECT_EQ(name.find("kivfir-"), std::string::npos) << "left behind: " << name;
      const std::string bytes = Slurp(dir + "/out/" + name);
      old += bytes == "old";
      now += bytes == fresh;
    }
    EXPECT_TRUE((old == 40 && now == 0) || (old == 0 && now == 40))
        << old << " old, " << now << " new";
  }
  EXPECT_GT(caught, 0) << "the signal never came while the views were put in place";
}

TEST_F(KivfirCli, BatchOnFourThreadsGivesTheLinesOfOneThread) {
  const std::string dir = FreshFolder();
  ASSERT_EQ(mkdir((dir + "/batch").c_str(), 0777), 0);
  ASSERT_EQ(mkdir((dir + "/batch/deeper").c_str(), 0777), 0);
  for (int seed = 1; seed <= 10; ++seed) {
    const std::string name = seed % 3 == 0 ? "batch/deeper/s" : "batch/s";
    ASSERT_EQ(Run(dir, "sample --seed " + std::to_string(seed) + " -o " + name +
                           std::to_string(seed) + (seed % 2 ? ".pgm" : ".png"))
                  .status,
              0);
  }
  Spit(dir + "/batch/broken.pgm", "P5\n10 10\n255\n");
  for (const std::string format : {"", "--csv", "--json"}) {
    const Output one = Run(dir, "quality -j 1 " + format + " batch sample.tif");
    const Output four = Run(dir, "quality -j 4 " + format + " batch sample.tif");
    EXPECT_EQ(one.status, 1) << "the broken file fails";
    EXPECT_EQ(four.status, 1);
    EXPECT_EQ(four.out, one.out) << format;
    EXPECT_EQ(four.err, one.err) << format;
    const size_t lines = std::count(one.out.begin(), one.out.end(), '\n');
    // Ten samples and sample.tif, plus the CSV header, plus the broken file in CSV and JSON.
    EXPECT_EQ(lines, format.empty() ? 11u : format == "--csv" ? 13u : 12u) << one.out;
    if (!format.empty()) {
      EXPECT_NE(one.out.find("batch/broken.pgm"), std::string::npos) << "a line for the failure";
    }
  }
}

}  // namespace

#endif  // !_WIN32
