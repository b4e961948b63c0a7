// kivfir with the four record formats: every reference record of outside writers converts into
// every format, each result passes `check` (which names its format) and imports into the same
// images as the original; `info --json` names every header field; export --to writes each
// format; and the conversion's warnings, errors and options as a user meets them.
#include <gtest/gtest.h>

#if !defined(_WIN32)

#include <fstream>
#include <string>
#include <vector>

#include "kivfir/run_kivfir.h"
#include "testkit/record_bytes.h"
#include "testkit/test_data.h"
#include "testkit/transaction_bytes.h"

namespace {

using kivtest::Slurp;
using Output = kivtest::CommandOutput;

const char* const kFormats[] = {"iso2005", "ansi381", "iso2011", "an2k"};
const char* const kTitles[] = {
    "ISO/IEC 19794-4:2005 finger image record", "ANSI/INCITS 381-2004 finger image record",
    "ISO/IEC 19794-4:2011 finger image record", "ANSI/NIST-ITL transaction"};

class KivfirRecords : public kivtest::ToolFolderTest {
 protected:
  KivfirRecords() : ToolFolderTest("kivfir-records") {}
  Output Run(const std::string& arguments) { return RunInFolder(arguments); }
  // The files an import writes, name and contents, in name order.
  std::vector<std::pair<std::string, std::string>> Imported(const std::string& record) {
    kivtest::RemoveFolder(dir + "/imported");
    const Output i = Run("import -q " + record + " -o imported");
    EXPECT_EQ(i.status, 0) << record << ": " << i.err;
    const Output ls = kivtest::RunCommand("ls " + dir + "/imported", dir + "/.out", dir + "/.err");
    std::vector<std::pair<std::string, std::string>> files;
    size_t start = 0;
    for (size_t end; (end = ls.out.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::string name = ls.out.substr(start, end - start);
      files.emplace_back(name, Slurp(dir + "/imported/" + name));
    }
    return files;
  }
};

TEST_F(KivfirRecords, ReferenceRecordsConvertIntoEveryFormatAndImportAlike) {
  const std::string shared = kivtest::SharedDir();
  if (shared.empty()) GTEST_SKIP() << "no shared folder";
  for (const char* name : {"ansi_1f1v_raw.fir", "ansi_2f2v_raw.fir", "ansi_2f1v_wsq.fir",
                           "valid1.1.an2", "valid1.14.an2", "valid1.11.an2"}) {
    SCOPED_TRACE(name);
    const std::string source = shared + "/reference-records/" + name;
    const auto original = Imported(source);
    ASSERT_FALSE(original.empty());
    for (int t = 0; t < 4; ++t) {
      SCOPED_TRACE(kFormats[t]);
      const std::string out = std::string("converted.") + kFormats[t];
      const Output c = Run("convert -q " + source + " -o " + out + " --to " + kFormats[t] +
                           " --date 20270103 --control-number 1");
      ASSERT_EQ(c.status, 0) << c.err;
      const Output check = Run("check " + out);
      EXPECT_NE(check.out.find(out + ": " + kTitles[t] + ", "), std::string::npos) << check.out;
      EXPECT_EQ(check.out.find(": error: "), std::string::npos) << check.out;
      EXPECT_EQ(Imported(out), original);
    }
  }
}

// A record among quality's inputs is rated view by view, each view as its image is.
TEST_F(KivfirRecords, QualityRatesEachViewOfARecordAsItsImage) {
  const std::string shared = kivtest::SharedDir();
  if (shared.empty() || kivtest::CorpusDir().empty()) GTEST_SKIP() << "no shared folder";
  const std::string record = shared + "/reference-records/ansi_2f2v_raw.fir";
  const Output q = Run("quality --csv " + kivtest::CorpusDir() + "/kjanko-101_2.pgm " + record);
  ASSERT_EQ(q.status, 0) << q.err;
  const Output images =
      Run("quality --csv " + kivtest::CorpusDir() + "/kjanko-101_2.pgm " + kivtest::CorpusDir() +
          "/sourceafis-probe.pgm " + kivtest::CorpusDir() + "/sourceafis-matching.pgm");
  ASSERT_EQ(images.status, 0) << images.err;
  // Each CSV line's fields after the file name (its last 12), line by line.
  auto scores = [](const std::string& csv) {
    std::vector<std::string> lines;
    size_t start = csv.find('\n') + 1;
    for (size_t end; (end = csv.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::string line = csv.substr(start, end - start);
      size_t at = line.size();
      for (int k = 0; k < 12 && at != std::string::npos && at > 0; ++k)
        at = line.rfind(',', at - 1);
      lines.push_back(at == std::string::npos ? line : line.substr(at));
    }
    return lines;
  };
  const std::vector<std::string> rated = scores(q.out), alone = scores(images.out);
  ASSERT_EQ(rated.size(), 5u) << q.out;
  ASSERT_EQ(alone.size(), 3u) << images.out;
  // The image, then the record's views: probe, matching, kjanko-101_2, probe.
  const std::vector<std::string> expected = {alone[0], alone[1], alone[2], alone[0], alone[1]};
  EXPECT_EQ(rated, expected);
  EXPECT_NE(q.out.find(record + " view 3 (finger 3, ANSI/INCITS 381-2004 finger image record)"),
            std::string::npos)
      << q.out;
}

TEST_F(KivfirRecords, InfoAndImportSayWhichFormatARecordIs) {
  ASSERT_EQ(Run("sample -q -o s.pgm").status, 0);
  for (int t = 0; t < 4; ++t) {
    SCOPED_TRACE(kFormats[t]);
    const std::string out = std::string("s.") + kFormats[t];
    const Output e =
        Run("export -q --wsq --finger 3 --to " + std::string(kFormats[t]) + " s.pgm -o " + out);
    ASSERT_EQ(e.status, 0) << e.err;
    EXPECT_EQ(e.err, "");
    const Output info = Run("info " + out);
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find(std::string(", ") + kTitles[t] + "\n"), std::string::npos) << info.out;
    const Output json = Run("info --json " + out);
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find(std::string("\"format\": \"") + kFormats[t] + "\""), std::string::npos);
    EXPECT_NE(json.out.find("\"fingerPosition\": 3"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"compression\": \"WSQ\""), std::string::npos) << json.out;
    const Output i = Run("import " + out + " -o in-" + kFormats[t]);
    ASSERT_EQ(i.status, 0) << i.err;
    EXPECT_NE(i.out.find(std::string("(") + kTitles[t] + ")"), std::string::npos) << i.out;
  }
  // Each format's own header fields by name.
  EXPECT_NE(Run("info --json s.ansi381").out.find("\"productOwner\": 19286"), std::string::npos);
  EXPECT_NE(Run("info --json s.iso2011").out.find("\"captureDateTime\": {\"year\": 65535"),
            std::string::npos);
  EXPECT_NE(Run("info --json s.an2k").out.find("\"transactionType\": \"FIR\""), std::string::npos);
}

TEST_F(KivfirRecords, ConversionsWarnOfWhatIsLostAndRefuseWhatTheTargetForbids) {
  ASSERT_EQ(Run("sample -q -o s.pgm").status, 0);
  ASSERT_EQ(Run("export -q --finger 25 s.pgm -o palm.fir").status, 0);
  ASSERT_EQ(Run("export -q --to iso2011 --capture-time 2026-05-04T03:02:01 s.pgm -o t.2011").status,
            0);
  struct Case {
    std::string arguments;
    int status;
    std::string message;
    bool written;
  } cases[] = {
      {"convert palm.fir -o palm.an2k --to an2k", 1,
       "kivfir: error: palm.an2k: cannot write the record as ANSI/NIST-ITL transaction: view 1 "
       "finger position: 25, not 0 to 15, 19 or 40 to 50",
       false},
      {"convert t.2011 -o t.fir --to iso2005", 0,
       "kivfir: warning: t.fir: view 1 capture date and time: 2026-05-04 03:02:01.000: ISO/IEC "
       "19794-4:2005 finger image record has no such field",
       true},
      {"convert s.pgm -o x.fir --to ansi381", 1, "s.pgm: not a finger image record", false},
      {"convert palm.fir -o x.fir --to iso2020", 2, "--to", false},
      {"convert palm.fir -o x.fir --to ansi381 --product-id 12", 2,
       "--product-id '12' is not OWNER:TYPE in hex", false},
      {"convert palm.fir -o x.fir --to iso2011 --capture-time 2026-13-01", 2, "--capture-time",
       false},
      {"convert palm.fir -o x.fir --to an2k --date 3.1.2027", 2, "--date '3.1.2027'", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const std::string out = c.arguments.substr(
        c.arguments.find("-o ") + 3, c.arguments.find(" --to") - c.arguments.find("-o ") - 3);
    const Output o = Run(c.arguments);
    EXPECT_EQ(o.status, c.status) << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_EQ(std::ifstream(dir + "/" + out).good(), c.written);
  }
}

TEST_F(KivfirRecords, AnsiRecordsCarryAProductOwnerUnlessToldOtherwise) {
  ASSERT_EQ(Run("sample -q -o s.pgm").status, 0);
  ASSERT_EQ(Run("export -q --to ansi381 s.pgm -o default.fir").status, 0);
  ASSERT_EQ(Run("export -q --to ansi381 --product-id 0001:000F s.pgm -o given.fir").status, 0);
  ASSERT_EQ(Run("convert -q given.fir -o kept.fir --to ansi381").status, 0);
  ASSERT_EQ(Run("convert -q given.fir -o zero.fir --to ansi381 --product-id 0:0").status, 0);
  EXPECT_EQ(Slurp(dir + "/default.fir").substr(14, 4), std::string("\x4B\x56\x00\x01", 4));
  EXPECT_EQ(Slurp(dir + "/given.fir").substr(14, 4), std::string("\x00\x01\x00\x0F", 4));
  EXPECT_EQ(Slurp(dir + "/kept.fir"), Slurp(dir + "/given.fir"));
  EXPECT_EQ(Slurp(dir + "/zero.fir").substr(14, 4), std::string(4, '\0'));
  // The check names the missing owner.
  EXPECT_NE(Run("check zero.fir").out.find("CBEFF product ID owner (byte 14): 0"),
            std::string::npos);
}

// A 2005 record whose views do not tile it or hold a broken one: `info --json` gives the views
// plain `info` shows and ends as plain `info` does, done after bytes that make no view, failed
// (after printing the views before it) on a view that runs past the record or a WSQ view with no
// stream.
TEST_F(KivfirRecords, InfoJsonShowsThe2005ViewsPlainInfoShows) {
  using kivtest::TestView;
  kivtest::Bytes trailing =
      kivtest::RecordBytes(1, 0, {TestView{2, 1, 1, 4, 3, kivtest::Pattern(12, 1)}});
  trailing.resize(trailing.size() + 5, 0);
  trailing[13] = uint8_t(trailing.size());  // the stored length counts the bytes after the view
  struct Case {
    const char* what;
    kivtest::Bytes record;
    bool done;
    const char* problem;
  } cases[] = {
      {"5 bytes after the last view", trailing, true, ""},
      {"a second view running past the record",
       kivtest::RecordBytes(2, 0,
                            {TestView{2, 1, 1, 4, 3, kivtest::Pattern(12, 1)},
                             TestView{3, 1, 1, 4, 3, kivtest::Pattern(12, 2), 400}}),
       false, "view 2 of 2: its length 400 runs past the end of the record"},
      {"a WSQ view without its start marker",
       kivtest::RecordBytes(1, 2, {TestView{2, 1, 1, 4, 3, kivtest::Pattern(12, 1)}}), false,
       "view 1 of 1: WSQ stream has no start marker"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(dir + "/r.fir", std::ios::binary)
        .write(reinterpret_cast<const char*>(c.record.data()), std::streamsize(c.record.size()));
    const Output plain = Run("info r.fir");
    const Output json = Run("info --json r.fir");
    EXPECT_EQ(plain.status == 0, c.done) << plain.err;
    EXPECT_EQ(json.status, plain.status) << json.err;
    EXPECT_NE(plain.err.find(c.problem), std::string::npos) << plain.err;
    EXPECT_NE(json.err.find(c.problem), std::string::npos) << json.err;
    EXPECT_EQ(json.out.find("{\"format\": \"iso2005\""), 0u) << json.out;
    EXPECT_NE(json.out.find("\"views\": [{\"offset\": 32, \"fingerPosition\": 2,"),
              std::string::npos);
    EXPECT_EQ(json.out.find("\"fingerPosition\": 3"), std::string::npos) << json.out;
  }
}

// A transaction's text fields may hold any byte: info shows each one outside printable ASCII as
// \xNN, so that a record cannot send the terminal control sequences.
TEST_F(KivfirRecords, InfoShowsATransactionsTextEscaped) {
  const std::string type14 = kivtest::TaggedRecord(
      14, {"002:01", "003:0", "004:SRC\x1B]0;x\x07", "005:20270103", "006:2", "007:1", "008:1",
           "009:500", "010:500", "011:NONE", "012:8", "013:2", std::string("999:\x01\x02", 6)});
  const kivtest::Bytes b = kivtest::TransactionBytes({"008:ORI\x1B[2J\\"}, type14,
                                                     "\x1E"
                                                     "14\x1F"
                                                     "01",
                                                     1);
  std::ofstream(dir + "/t.an2", std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  const Output info = Run("info t.an2");
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_EQ(info.out.find('\x1B'), std::string::npos);
  EXPECT_NE(info.out.find("ORI\\x1B[2J\\x5C\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("SRC\\x1B]0;x\\x07\n"), std::string::npos) << info.out;
}

}  // namespace

#endif
