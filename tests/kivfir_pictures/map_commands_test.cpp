// The picture commands as a user runs them: `kivfir quality --map` writes the same map that the
// picture library draws from the estimate, --map-dir names one map per image, and `kivfir
// report` writes a page with a row per rated image and the file it could not read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "generate_sample.h"
#include "kivfir/run_kivfir.h"
#include "picture_png.h"
#include "quality_observation.h"

namespace {

using kivtest::Slurp;

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class MapCommands : public kivtest::ToolFolderTest {
 protected:
  MapCommands() : ToolFolderTest("kivfir-map-test") {}
  void Prepare() override {
    ASSERT_EQ(Run("sample -o " + Path("a.pgm")), 0);
    ASSERT_EQ(Run("sample --seed 2 -o " + Path("b.pgm")), 0);
  }
  int Run(const std::string& arguments) {
    return kivtest::RunCommand(tool + " " + arguments, Path(".out"), Path(".err")).status;
  }
  bool Exists(const std::string& name) const { return access(Path(name).c_str(), F_OK) == 0; }
};

TEST_F(MapCommands, QualityMapIsTheLibrarysPictureOfTheSameEstimate) {
  ASSERT_EQ(Run("quality --map " + Path("a.png") + " " + Path("a.pgm")), 0) << Slurp(Path(".err"));
  // SetUp wrote a.pgm without --seed, so the comparison holds only while the command's default
  // gives the same pixels as the 1 passed here.
  const kivsample::SampleImage s =
      kivsample::GenerateSample(kivsample::kSampleWidth, kivsample::kSampleHeight, 1);
  const kivfir::QualityObservation o = kivfir::ObserveQuality(s.width, s.height, s.pixels.data());
  std::vector<uint8_t> png;
  std::string error;
  ASSERT_TRUE(kivfir::QualityMapPng(s.pixels.data(), o, "a.pgm", &png, &error)) << error;
  // Compared byte for byte, so a difference in the estimate, the drawing or the PNG encoding
  // fails.
  EXPECT_EQ(Slurp(Path("a.png")), std::string(png.begin(), png.end()));
  // The trailing space ends the number: a score of 7 must not match "quality 70".
  EXPECT_NE(Slurp(Path(".out")).find("quality " + std::to_string(o.score) + " "),
            std::string::npos);
}

TEST_F(MapCommands, MapDirWritesOneMapPerImageEvenForRepeatedNames) {
  // Neither maps nor maps/new exists yet, so the command has to create both levels.
  ASSERT_EQ(Run("quality -j 2 --map-dir " + Path("maps/new") + " " + Path("a.pgm") + " " +
                Path("b.pgm") + " " + Path("a.pgm")),
            0)
      << Slurp(Path(".err"));
  EXPECT_TRUE(Exists("maps/new/a.pgm.map.png"));
  EXPECT_TRUE(Exists("maps/new/b.pgm.map.png"));
  // The second a.pgm gets "-2" before the ending instead of replacing the first map.
  EXPECT_TRUE(Exists("maps/new/a.pgm-2.map.png"));
  EXPECT_EQ(Slurp(Path("maps/new/a.pgm.map.png")), Slurp(Path("maps/new/a.pgm-2.map.png")));
  EXPECT_NE(Slurp(Path("maps/new/a.pgm.map.png")), Slurp(Path("maps/new/b.pgm.map.png")));
}

TEST_F(MapCommands, MapOptionsRefuseWhatTheyCannotDo) {
  const std::pair<std::string, int> cases[] = {
      {"quality --map " + Path("m.png") + " " + Path("a.pgm") + " " + Path("b.pgm"), 2},
      {"quality --map " + Path("m.png") + " --map-dir " + Path("d") + " " + Path("a.pgm"), 2},
      {"quality --map - " + Path("a.pgm"), 2},  // would mix the map with the score line
      {"quality --map " + Path("a.pgm") + " " + Path("a.pgm"), 1},  // would overwrite the input
  };
  // The cases share one folder, so a file left by one would also fail those after it.
  for (const auto& [arguments, status] : cases) {
    EXPECT_EQ(Run(arguments), status) << arguments;
    EXPECT_FALSE(Exists("m.png")) << arguments;
    EXPECT_FALSE(Exists("d")) << arguments;
  }
  // "P5" opens a binary PGM; a PNG written over the input would start differently.
  EXPECT_EQ(Slurp(Path("a.pgm")).substr(0, 2), "P5");
}

// The report links its pictures in REPORT.maps/ beside the page (the map of a row the same as
// quality --map draws), or with --inline holds them; either way a row per rated image and the
// failure listed.
TEST_F(MapCommands, ReportHasARowPerRatedImageAndListsTheFailure) {
  std::ofstream(Path("broken.png")) << "not an image";
  ASSERT_EQ(std::system(("mkdir " + Path("more")).c_str()), 0);
  ASSERT_EQ(Run("sample --seed 3 -o " + Path("more/c.pgm")), 0);
  const std::string inputs = Path("more") + " " + Path("a.pgm") + " " + Path("b.pgm") + " " +
                             Path("broken.png") + " " + Path("more/c.pgm");
  EXPECT_EQ(Run("report " + inputs + " -o " + Path("report.html")), 1);
  std::string html = Slurp(Path("report.html"));
  EXPECT_NE(
      Slurp(Path(".out")).find("4 images rated, 1 not rated, pictures in " + Path("report.maps")),
      std::string::npos);
  EXPECT_EQ(Count(html, "<tr id=\"row-"), 4u);
  EXPECT_EQ(Count(html, "<figure class=\"map\""), 0u);
  EXPECT_EQ(Count(html, "loading=\"lazy\""), 4u);
  EXPECT_EQ(Count(html, "data:image/png"), 0u);
  for (const char* name : {"a.pgm", "b.pgm", "c.pgm", "c.pgm-2"}) {
    EXPECT_NE(html.find(std::string("<a href=\"report.maps/") + name + ".map.svg\">"),
              std::string::npos)
        << name;
    EXPECT_EQ(Slurp(Path(std::string("report.maps/") + name + ".thumb.png")).substr(1, 3), "PNG")
        << name;
  }
  // The linked map is the SVG of the same estimate: its score, its minutiae, the image inside.
  const kivsample::SampleImage s =
      kivsample::GenerateSample(kivsample::kSampleWidth, kivsample::kSampleHeight, 1);
  const kivfir::QualityObservation o = kivfir::ObserveQuality(s.width, s.height, s.pixels.data());
  const std::string svg = Slurp(Path("report.maps/a.pgm.map.svg"));
  EXPECT_EQ(svg.compare(0, 4, "<svg"), 0);
  EXPECT_NE(svg.find("quality " + std::to_string(o.score) + "</tspan>"), std::string::npos);
  EXPECT_NE(svg.find(std::to_string(o.minutiae.size()) + " minutiae"), std::string::npos);
  EXPECT_NE(svg.find("href=\"data:image/png;base64,iVBORw0KGgo"), std::string::npos);
  EXPECT_NE(html.find("<td class=\"file\">" + Path("broken.png") + "</td>"), std::string::npos);
  EXPECT_EQ(html.find("http://"), std::string::npos);
  EXPECT_EQ(html.find("https://"), std::string::npos);

  EXPECT_EQ(Run("report --inline " + inputs + " -o " + Path("inline.html")), 1);
  html = Slurp(Path("inline.html"));
  EXPECT_EQ(Count(html, "<tr id=\"row-"), 4u);
  EXPECT_EQ(Count(html, "<figure class=\"map\""), 4u);
  EXPECT_FALSE(Exists("inline.maps"));
  // Standard output holds one page: the pictures go inline or not at all.
  EXPECT_EQ(Run("report " + Path("a.pgm") + " -o -"), 2);
  EXPECT_EQ(Run("report --inline " + Path("a.pgm") + " -o - > " + Path("piped.html")), 0);
}

}  // namespace
