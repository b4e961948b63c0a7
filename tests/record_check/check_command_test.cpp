// `kivfir check` as a user runs it: a record of our own and a broken one in one call (the lines,
// the exit code), the same as JSON, and a file that cannot be read.
#include <gtest/gtest.h>

#if defined(_WIN32)

TEST(CheckCommand, NeedsAPosixShell) { GTEST_SKIP() << "the kivfir tests run on POSIX hosts"; }

#else

#include <fstream>
#include <string>

#include "kivfir/run_kivfir.h"

namespace {

using kivtest::Slurp;

class CheckCommand : public kivtest::ToolFolderTest {
 protected:
  CheckCommand() : ToolFolderTest("kivfir-check") {}
  int Run(const std::string& arguments, std::string* out, std::string* err = nullptr) {
    const kivtest::CommandOutput o =
        kivtest::RunCommand(tool + " " + arguments, dir + "/out", dir + "/err");
    *out = o.out;
    if (err != nullptr) *err = o.err;
    return o.status;
  }
};

TEST_F(CheckCommand, ReportsFindingsAndExitsOneOnAnError) {
  std::string out;
  ASSERT_EQ(Run("sample -o " + dir + "/s.pgm", &out), 0);
  ASSERT_EQ(Run("export " + dir + "/s.pgm -o " + dir + "/good.fir", &out), 0);
  std::string record = Slurp(dir + "/good.fir");
  ASSERT_GT(record.size(), 46u);
  record[39] = char(200);  // quality
  std::ofstream(dir + "/bad.fir", std::ios::binary) << record;

  EXPECT_EQ(Run("check " + dir + "/good.fir", &out), 0);
  EXPECT_EQ(out, dir +
                     "/good.fir: ISO/IEC 19794-4:2005 finger image record, 1 finger x 1 view, "
                     "uncompressed, 500 ppi, " +
                     std::to_string(record.size()) + " bytes: conforms\n");

  EXPECT_EQ(Run("check " + dir + "/good.fir " + dir + "/bad.fir", &out), 1);
  EXPECT_NE(out.find(dir + "/bad.fir: error: view 1 quality (byte 39): 200, not 0 to 100 or 254 "
                           "(not computed) [quality]\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("bad.fir: ISO/IEC 19794-4:2005 finger image record, 1 finger x 1 view, "
                     "uncompressed, 500 ppi, " +
                     std::to_string(record.size()) + " bytes: 1 error, 0 warnings\n"),
            std::string::npos)
      << out;

  EXPECT_EQ(Run("check --json " + dir + "/good.fir " + dir + "/bad.fir", &out), 1);
  EXPECT_EQ(out.front(), '[');
  EXPECT_NE(out.find("\"errors\": 0, \"warnings\": 0, \"notes\": 0, \"findings\": []"),
            std::string::npos);
  EXPECT_NE(out.find("\"resolutionUnit\": \"ppi\", \"scanResolution\": [500, 500], "
                     "\"imageResolution\": [500, 500]"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("{\"severity\": \"error\", \"rule\": \"quality\", \"view\": 1, \"field\": "
                     "\"quality\", \"offset\": 39"),
            std::string::npos)
      << out;

  // A record from elsewhere scanned at 1000 ppi and stored at 500.
  record = Slurp(dir + "/good.fir");
  record[20] = record[22] = char(1000 >> 8);
  record[21] = record[23] = char(1000 & 255);
  std::ofstream(dir + "/scan.fir", std::ios::binary) << record;
  EXPECT_EQ(Run("check " + dir + "/scan.fir", &out), 0);
  EXPECT_NE(out.find("uncompressed, scan 1000x1000 ppi, image 500x500 ppi, "), std::string::npos)
      << out;

  std::string err;
  EXPECT_EQ(Run("check " + dir + "/missing.fir", &out, &err), 1);
  EXPECT_NE(err.find("missing.fir"), std::string::npos) << err;
  EXPECT_EQ(Run("check", &out, &err), 2);
}

}  // namespace

#endif
