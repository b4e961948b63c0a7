// `kivfir check` as a user runs it: a record of our own and a broken one in one call (the lines,
// the exit code), the same as JSON, and a file that cannot be read.
#include <gtest/gtest.h>

#if defined(_WIN32)

TEST(CheckCommand, NeedsAPosixShell) { GTEST_SKIP() << "the kivfir tests run on POSIX hosts"; }

#else

#include <limits.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class CheckCommand : public testing::Test {
 protected:
  void SetUp() override {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    std::string build = self;
    build = build.substr(0, build.rfind('/'));
    build = build.substr(0, build.rfind('/'));
    tool = build + "/tools/kivfir";
    if (access(tool.c_str(), X_OK) != 0) GTEST_SKIP() << "the kivfir tool is not built";
    char pattern[] = "/tmp/kivfir-check-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    if (!dir.empty()) std::system(("rm -rf " + dir).c_str());
  }
  int Run(const std::string& arguments, std::string* out, std::string* err = nullptr) {
    const int rc =
        std::system((tool + " " + arguments + " > " + dir + "/out 2> " + dir + "/err").c_str());
    *out = Slurp(dir + "/out");
    if (err != nullptr) *err = Slurp(dir + "/err");
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  std::string tool, dir;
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
  EXPECT_EQ(out, dir + "/good.fir: 1 finger x 1 view, uncompressed, " +
                     std::to_string(record.size()) + " bytes: conforms\n");

  EXPECT_EQ(Run("check " + dir + "/good.fir " + dir + "/bad.fir", &out), 1);
  EXPECT_NE(out.find(dir + "/bad.fir: error: view 1 quality (byte 39): 200, not 0 to 100 or 254 "
                           "(not computed) [quality]\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("bad.fir: 1 finger x 1 view, uncompressed, " + std::to_string(record.size()) +
                     " bytes: 1 error, 0 warnings\n"),
            std::string::npos)
      << out;

  EXPECT_EQ(Run("check --json " + dir + "/good.fir " + dir + "/bad.fir", &out), 1);
  EXPECT_EQ(out.front(), '[');
  EXPECT_NE(out.find("\"errors\": 0, \"warnings\": 0, \"findings\": []"), std::string::npos);
  EXPECT_NE(out.find("{\"severity\": \"error\", \"rule\": \"quality\", \"view\": 1, \"field\": "
                     "\"quality\", \"offset\": 39"),
            std::string::npos)
      << out;

  std::string err;
  EXPECT_EQ(Run("check " + dir + "/missing.fir", &out, &err), 1);
  EXPECT_NE(err.find("missing.fir"), std::string::npos) << err;
  EXPECT_EQ(Run("check", &out, &err), 2);
}

}  // namespace

#endif
