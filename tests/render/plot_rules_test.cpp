// What a plot shows, end to end from small DXF drawings written here: honest
// results for files that are not drawings, blank drawings and unknown layout
// names; dots; layers that do not plot; line weights; clipped inserts and
// images; rays and construction lines; arc dimensions; odd files whose tables
// or layout links are out of place.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/blocks.h"
#include "model/converter.h"
#include "model/curves.h"
#include "model/dimensions.h"
#include "model/inserts.h"
#include "model/layouts.h"
#include "pdf_check.h"
#include "render/drawing_export.h"
#include "render/dwg_image.h"
#include "render/dxf_image.h"

namespace plotwright {
namespace {

namespace fs = std::filesystem;

// A DXF text file from its sections' contents (each empty one is left out).
std::string Dxf(const std::string& entities, const std::string& tables = "",
                const std::string& blocks = "", const std::string& objects = "",
                const std::string& header = "") {
  std::string s;
  // Sections come out in the usual DXF order, although the entities are the first parameter. The
  // end marker follows the body directly, so each body has to end with a line break.
  auto section = [&](const char* name, const std::string& body) {
    if (body.empty()) return;
    s += "0\nSECTION\n2\n";
    s += name;
    s += "\n" + body + "0\nENDSEC\n";
  };
  section("HEADER", header);
  section("TABLES", tables);
  section("BLOCKS", blocks);
  section("ENTITIES", entities);
  section("OBJECTS", objects);
  return s + "0\nEOF\n";
}

// The extra text stands between the layer and the coordinates and must be whole pairs of group
// code and value, each ending in a line break: "62\n3\n" makes the line green.
std::string LineOn(const std::string& layer, double x0, double y0, double x1, double y1,
                   const std::string& extra = "") {
  return "0\nLINE\n8\n" + layer + "\n" + extra + "10\n" + std::to_string(x0) + "\n20\n" +
         std::to_string(y0) + "\n11\n" + std::to_string(x1) + "\n21\n" + std::to_string(y1) + "\n";
}

std::string Line(double x0, double y0, double x1, double y1, const std::string& extra = "") {
  return LineOn("0", x0, y0, x1, y1, extra);
}

// Gives each test its own folder. Most tests pass a DXF text to Convert and search the page
// operators it returns; those that inspect the model write the file with Write and load it
// themselves.
class PlotRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("plotwright-rules-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path Write(const std::string& name, const std::string& bytes) {
    const fs::path p = dir_ / name;
    // Binary mode keeps line breaks and zero bytes exactly as given, which the tests of file
    // recognition depend on.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  // Converts a drawing (model space unless told) and returns its pages'
  // content streams.
  std::vector<std::string> Convert(const std::string& dxf, TsgExportParams params = ModelA4()) {
    // The names are the same on each call, so a second conversion within a test replaces the files
    // of the first; the returned streams are copies and stay valid.
    const fs::path in = Write("drawing.dxf", dxf);
    const fs::path pdf = dir_ / "drawing.pdf";
    ExportDrawingToPdf(in.string(), pdf.string(), params);
    const std::string bytes = testing::ReadFile(pdf);
    testing::ExpectSoundPdf(bytes);
    return testing::Streams(bytes);
  }
  // The line weight scale is left at its default, under which the tests here expect hairlines.
  // Tests of real widths set it to 1.0 themselves.
  static TsgExportParams ModelA4() {
    TsgExportParams p;
    p.PageWidth = 297;
    p.PageHeight = 210;
    p.LayoutExportMode = 0;
    return p;
  }
  static std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    // The search goes on one character after each hit, so overlapping matches count too. This
    // matters for patterns that begin and end with the same line break.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
      ++n;
    return n;
  }
  fs::path dir_;
};

// --- honest results ----------------------------------------------------------

TEST_F(PlotRulesTest, ContentDecidesTheReader) {
  struct Case {
    std::string head;
    TsgDrawingContent content;
  };
  // Text with zero bytes needs its length spelled out, or the string would end at the first one:
  // the binary DXF mark is 18 letters, a line break, 1A and 00, 22 bytes in all. A byte-order mark
  // and leading spaces do not hide a text DXF, but a lone 0 without a line after it is not enough.
  const std::vector<Case> cases = {
      {"AC1015\0\0\0\0\0\0", TsgDrawingContent::Dwg},
      {"AC2.10 legacy", TsgDrawingContent::Dwg},
      {std::string("AutoCAD Binary DXF\r\n\x1a\0", 22), TsgDrawingContent::BinaryDxf},
      {"  0\r\nSECTION\r\n", TsgDrawingContent::TextDxf},
      {"\xEF\xBB\xBF"
       "999\ncomment\n",
       TsgDrawingContent::TextDxf},
      {"hello, world\n", TsgDrawingContent::Unknown},
      {"0", TsgDrawingContent::Unknown},
      {"123456789\nx\n", TsgDrawingContent::Unknown},
      {"", TsgDrawingContent::Unknown},
      {std::string("\x89PNG\r\n\x1a\n\0\0", 10), TsgDrawingContent::Unknown},
  };
  for (const Case& c : cases) {
    // The length goes with the pointer, so the empty case passes a size of 0 and nothing may be
    // read.
    const auto* p = reinterpret_cast<const std::uint8_t*>(c.head.data());
    EXPECT_EQ(DrawingContentOf({p, c.head.size()}), c.content) << c.head;
  }
  // A DXF named ".dwg" is read as DXF, DWG content named ".dxf" as DWG.
  EXPECT_NE(dynamic_cast<TsgCADdxfImage*>(
                CreateDrawingImage(Write("plan.dwg", Dxf(Line(0, 0, 1, 1))).string()).get()),
            nullptr);
  // Only a version mark and three bytes follow, far from a complete drawing. The reader must
  // therefore be chosen from the start of the file, without loading the rest.
  EXPECT_NE(dynamic_cast<TsgDWGImage*>(
                CreateDrawingImage(Write("plan.dxf", "AC1018\x01\x02\x03").string()).get()),
            nullptr);
  // Exports the misnamed plan.dwg written above, to show that the whole path, and not just the
  // choice of the reader, goes by content.
  const std::vector<std::string> pages = [&] {
    const fs::path pdf = dir_ / "named.pdf";
    ExportDrawingToPdf((dir_ / "plan.dwg").string(), pdf.string(), ModelA4());
    return testing::Streams(testing::ReadFile(pdf));
  }();
  ASSERT_EQ(pages.size(), 1u);
  // S alone on its line is the stroke operator, so finding it means that the line was drawn.
  EXPECT_NE(pages[0].find("\r\nS\r\n"), std::string::npos);
}

// The exact message is compared, and each name ends in an extension that a drawing would have, so
// the extension alone must not get a file accepted. An empty file is treated like any other junk.
TEST_F(PlotRulesTest, FilesThatAreNotDrawingsFailAndWriteNothing) {
  const std::vector<std::pair<std::string, std::string>> junk = {
      {"notes.dxf", "This is a shopping list, not a drawing.\n"},
      {"random.dxf", std::string("\x13\xF7\x00\x9C\x41\xEE\x02", 7)},
      {"empty.dxf", ""},
      {"empty.dwg", ""},
  };
  for (const auto& [name, bytes] : junk) {
    const fs::path pdf = dir_ / "out.pdf";
    try {
      ExportDrawingToPdf(Write(name, bytes).string(), pdf.string(), ModelA4());
      ADD_FAILURE() << name << " converted";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), "not a DXF or DWG file") << name;
    }
    // The check for the kind of file has to come before the output is created, or a failed
    // conversion would leave a useless PDF behind.
    EXPECT_FALSE(fs::exists(pdf)) << name;
  }
}

TEST_F(PlotRulesTest, NothingToExportGivesOneBlankPageAndAnUnknownNameFails) {
  const std::string header_only =
      "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n0\nENDSEC\n0\nEOF\n";
  // Mode 2 picks a layout by name and is tested further down; the other three need no name and
  // must cope with a drawing that has no entities.
  for (const std::uint8_t mode : {0, 1, 3}) {
    TsgExportParams params = ModelA4();
    params.LayoutExportMode = mode;
    const std::vector<std::string> pages = Convert(header_only, params);
    // The mode is widened to int for the message, since an 8-bit number would be printed as a
    // character.
    ASSERT_GE(pages.size(), 1u) << int{mode};
    for (const std::string& page : pages) EXPECT_EQ(page.find("\r\nS\r\n"), std::string::npos);
  }
  TsgExportParams named = ModelA4();
  named.LayoutExportMode = 2;
  // The drawing itself is sound and has something to plot, so the missing name is the only reason
  // to fail. No fallback to another layout is allowed.
  named.LayoutNameExportMode = "Sheet 7";
  const fs::path pdf = dir_ / "named.pdf";
  try {
    ExportDrawingToPdf(Write("lines.dxf", Dxf(Line(0, 0, 10, 10))).string(), pdf.string(), named);
    ADD_FAILURE() << "an unknown layout name converted";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "no layout named \"Sheet 7\"");
  }
  EXPECT_FALSE(fs::exists(pdf));
}

// --- dots ------------------------------------------------------------------------

TEST_F(PlotRulesTest, PointsAndTinyEntitiesPrintAsDots) {
  // Points with PDMODE 0, a zero-length line and a circle far below a device
  // unit on a drawing 100,000 units wide.
  const std::string dxf = Dxf(Line(0, 0, 100000, 0) + Line(0, 0, 0, 50000) +
                              "0\nPOINT\n8\n0\n62\n1\n10\n5000.0\n20\n5000.0\n" +
                              Line(7000, 7000, 7000, 7000, "62\n3\n") +
                              "0\nCIRCLE\n8\n0\n62\n5\n10\n9000.0\n20\n9000.0\n40\n0.5\n");
  // The page is 842 points wide at most, so one drawing unit is under 0.0085 points. The circle,
  // one unit across, would vanish if it were drawn as a curve.
  const std::vector<std::string> pages = Convert(dxf);
  ASSERT_EQ(pages.size(), 1u);
  const std::string& page = pages[0];
  // Hairline pen: a filled square of one unit in the entity's colour, its
  // state bracketed.
  for (const char* colour : {"1.00 0.00 0.00 rg", "0.00 1.00 0.00 rg", "0.00 0.00 1.00 rg"}) {
    // The search for the square starts at the colour, which ties the dot to the entity that has
    // this colour. The Q that follows restores the state, so the fill colour does not leak into
    // later drawing.
    const std::size_t at = page.find(colour);
    ASSERT_NE(at, std::string::npos) << colour;
    EXPECT_NE(page.find(" 0.03 0.03 re\r\nf\r\nQ", at), std::string::npos) << colour;
  }
  // With line weights the dot is a round-capped stroke of the pen's width.
  TsgExportParams weights = ModelA4();
  weights.LineWeightScale = 1.0;
  const std::string weighted = Convert(dxf, weights)[0];
  // 1 J asks for round caps, which is what makes a zero-length stroke show as a disc of the pen's
  // width. 0.85 points are 0.3 mm.
  EXPECT_NE(weighted.find("0.85 w 1 J\r\n1.00 0.00 0.00 RG"), std::string::npos);
}

TEST_F(PlotRulesTest, DotsOfLineTypesAreRoundCappedOrFilled) {
  // A line type of a dash and a dot.
  const std::string tables =
      "0\nTABLE\n2\nLTYPE\n70\n1\n0\nLTYPE\n2\nDASHDOT\n70\n0\n3\nDash dot\n72\n65\n73\n4\n"
      "40\n20.0\n49\n10.0\n49\n-5.0\n49\n0.0\n49\n-5.0\n0\nENDTAB\n";
  // One pattern is a dash of 10, a gap of 5, the dot and another gap of 5, 20 units together, so
  // the 200-unit line holds ten of them. The second line is there to give the drawing some height.
  const std::string dxf = Dxf(Line(0, 0, 200, 0, "6\nDASHDOT\n") + Line(0, 0, 0, 150), tables);
  TsgExportParams weights = ModelA4();
  weights.LineWeightScale = 1.0;
  const std::string page = Convert(dxf, weights)[0];
  // Ten dots along the line, each a zero-length segment with round caps.
  EXPECT_GE(Count(page, " w 1 J\r\n"), 9u);
  // Without line weights there is no pen width for a round cap, and each dot becomes a small
  // filled square as in the test above.
  const std::string hairline = Convert(dxf)[0];
  EXPECT_GE(Count(hairline, " 0.03 0.03 re\r\nf\r\nQ"), 9u);
}

// --- layers and line weights -----------------------------------------------------

TEST_F(PlotRulesTest, LayersThatDoNotPlotAreLeftOutUnlessAllAreAsked) {
  // NOPLOT says through group 290 with value 0 that it does not plot. Defpoints carries no such
  // flag and is left out because of its name.
  const std::string tables =
      "0\nTABLE\n2\nLAYER\n70\n2\n"
      "0\nLAYER\n2\nNOPLOT\n70\n0\n62\n1\n6\nCONTINUOUS\n290\n0\n"
      "0\nLAYER\n2\nDefpoints\n70\n0\n62\n3\n6\nCONTINUOUS\n"
      "0\nENDTAB\n";
  // Colour 0 means by block, so the line shows in the colour of its insert, blue. Blue on the page
  // would thus mean that the insert's layer was not respected.
  const std::string blocks = "0\nBLOCK\n8\n0\n2\nMARK\n70\n0\n10\n0.0\n20\n0.0\n" +
                             Line(0, 0, 5, 5, "62\n0\n") + "0\nENDBLK\n8\n0\n";
  // Each suspect has a colour of its own: red for NOPLOT, green for Defpoints, blue for the
  // inserted block. The plain line on layer 0 plots in both runs and keeps the page from being
  // empty.
  const std::string dxf =
      Dxf(Line(0, 0, 100, 0, "") + "0\nLINE\n8\nNOPLOT\n10\n0\n20\n10\n11\n100\n21\n20\n" +
              "0\nLINE\n8\nDefpoints\n10\n0\n20\n30\n11\n100\n21\n40\n" +
              // The block's layer-"0" line takes the insert's layer.
              "0\nINSERT\n8\nNOPLOT\n62\n5\n2\nMARK\n10\n50.0\n20\n50.0\n",
          tables, blocks);
  const std::string plotted = Convert(dxf)[0];
  EXPECT_EQ(plotted.find("1.00 0.00 0.00 RG"), std::string::npos);
  EXPECT_EQ(plotted.find("0.00 1.00 0.00 RG"), std::string::npos);
  EXPECT_EQ(plotted.find("0.00 0.00 1.00 RG"), std::string::npos);
  // The second run shows that the three entities were read and can be drawn, so their absence in
  // the first comes from the layers alone.
  TsgExportParams all = ModelA4();
  all.AllLayers = true;
  const std::string everything = Convert(dxf, all)[0];
  EXPECT_NE(everything.find("1.00 0.00 0.00 RG"), std::string::npos);
  EXPECT_NE(everything.find("0.00 1.00 0.00 RG"), std::string::npos);
  EXPECT_NE(everything.find("0.00 0.00 1.00 RG"), std::string::npos);
}

TEST_F(PlotRulesTest, ExtentsCountOnlyWhatIsDrawn) {
  // A negative colour number marks a layer as switched off. Unlike the two layers that do not
  // plot, it stays out of the extents even when all layers are asked for.
  const std::string tables =
      "0\nTABLE\n2\nLAYER\n70\n3\n"
      "0\nLAYER\n2\nNOPLOT\n70\n0\n62\n1\n6\nCONTINUOUS\n290\n0\n"
      "0\nLAYER\n2\nDefpoints\n70\n0\n62\n3\n6\nCONTINUOUS\n"
      "0\nLAYER\n2\nOFF\n70\n0\n62\n-5\n6\nCONTINUOUS\n"
      "0\nENDTAB\n";
  // Far-away lines that are never plotted: on a layer that does not plot, on
  // DEFPOINTS and an off layer inside a block, and on layer "0" of a block
  // inserted on the layer that does not plot.
  const std::string blocks = "0\nBLOCK\n8\n0\n2\nMARKS\n70\n0\n10\n0.0\n20\n0.0\n" +
                             LineOn("Defpoints", 0, 0, 5000, 5000) + LineOn("OFF", 0, 0, -3000, 0) +
                             Line(0, 0, 5, 5) +
                             "0\nENDBLK\n8\n0\n"
                             "0\nBLOCK\n8\n0\n2\nZERO\n70\n0\n10\n0.0\n20\n0.0\n" +
                             Line(0, 0, 0, -4000) + "0\nENDBLK\n8\n0\n";
  const std::string dxf =
      Dxf(Line(0, 0, 100, 0) + Line(0, 0, 0, 50) + LineOn("NOPLOT", 0, 0, 10000, 20) +
              "0\nINSERT\n8\n0\n2\nMARKS\n10\n50.0\n20\n25.0\n"
              "0\nINSERT\n8\nNOPLOT\n2\nZERO\n10\n20.0\n20\n20.0\n",
          tables, blocks);
  const std::unique_ptr<TsgCADImage> image = LoadDrawing(Write("far.dxf", dxf).string());
  // The setting must be made before the extents are asked for, because they depend on which layers
  // count.
  image->SetPlotAllLayers(false);
  TFRect box = image->LayoutExtents();
  EXPECT_NEAR(box.Left(), 0.0, 1e-9);
  EXPECT_NEAR(box.Right(), 100.0, 1e-9);
  EXPECT_NEAR(box.Bottom(), 0.0, 1e-9);
  EXPECT_NEAR(box.Top(), 50.0, 1e-9);
  // Every layer: all but the off one.
  image->SetPlotAllLayers(true);
  // The far lines now set the limits: 10000 from the line on NOPLOT, 20 - 4000 = -3980 from the
  // block ZERO, and 25 + 5000 = 5025 from the Defpoints line in MARKS. Counting the off layer
  // would move the left side to 50 - 3000 = -2950.
  box = image->LayoutExtents();
  EXPECT_NEAR(box.Left(), 0.0, 1e-9);
  EXPECT_NEAR(box.Right(), 10000.0, 1e-9);
  EXPECT_NEAR(box.Bottom(), -3980.0, 1e-9);
  EXPECT_NEAR(box.Top(), 5025.0, 1e-9);

  // On the page the 100-unit line fills the printable width (with the border).
  const std::string page = Convert(dxf)[0];
  // Collects the horizontal reach of the lines on the page. For each line operator it goes back to
  // the start of that line to read x, then to the nearest move before it to read where the path
  // began.
  double left = 1e9, right = -1e9;
  for (std::size_t at = page.find(" l\r\n"); at != std::string::npos;
       at = page.find(" l\r\n", at + 1)) {
    const std::size_t line_start = page.rfind("\n", at) + 1;
    const double x = std::stod(page.substr(line_start, at - line_start));
    const std::size_t move = page.rfind(" m\r\n", line_start);
    const std::size_t move_start = page.rfind("\n", move) + 1;
    left = std::min({left, x, std::stod(page.substr(move_start, move - move_start))});
    right = std::max(right, x);
  }
  // 842 points are the 297 mm of the page. Had the 10000-unit line counted, the visible line would
  // cover about a hundredth of the width.
  EXPECT_GT(right - left, 0.75 * 842.0);
}

TEST_F(PlotRulesTest, LineWeightsArePlottedOnlyWhenAsked) {
  // Group 370 gives the weight in hundredths of a millimetre, and -1 means by layer. The first
  // line brings its own 0.5 mm, the second takes 1 mm from HEAVY.
  const std::string tables =
      "0\nTABLE\n2\nLAYER\n70\n1\n0\nLAYER\n2\nHEAVY\n70\n0\n62\n7\n6\nCONTINUOUS\n370\n100\n"
      "0\nENDTAB\n";
  const std::string dxf = Dxf(Line(0, 0, 100, 0, "370\n50\n") +
                                  "0\nLINE\n8\nHEAVY\n370\n-1\n10\n0\n20\n10\n11\n100\n21\n20\n",
                              tables);
  // The same drawing without the scale must show neither width, so the weights are there but not
  // used.
  const std::string hairlines = Convert(dxf)[0];
  EXPECT_EQ(hairlines.find("1.42 w"), std::string::npos);
  EXPECT_EQ(hairlines.find("2.83 w"), std::string::npos);
  TsgExportParams weights = ModelA4();
  weights.LineWeightScale = 1.0;
  const std::string weighted = Convert(dxf, weights)[0];
  // 0.5 mm and, by layer, 1 mm in points.
  EXPECT_NE(weighted.find("1.42 w"), std::string::npos);
  EXPECT_NE(weighted.find("2.83 w"), std::string::npos);
}

// --- clipped inserts and images -----------------------------------------------

// A block of a cross 0..100 in both axes, inserted at (1000, 1000) at half
// size with a clip boundary, beside a frame that sets the drawing's extent.
// `kept`, when given, is the data of a record in the filter's extension
// dictionary.
std::string ClippedInsert(const std::string& boundary, int count, const std::string& kept = "") {
  // The lines of the cross are coloured by block and so appear in the insert's red, which lets the
  // tests find them after the clip.
  const std::string blocks = "0\nBLOCK\n8\n0\n2\nCROSS\n70\n0\n10\n0.0\n20\n0.0\n" +
                             Line(0, 0, 100, 100, "62\n0\n") + Line(0, 100, 100, 0, "62\n0\n") +
                             "0\nENDBLK\n8\n0\n";
  // At half size the cross covers 1000 to 1050 in both axes. The two frame lines reach from 900 to
  // 1100 and are not part of the clip.
  const std::string entities =
      Line(900, 900, 1100, 900) + Line(900, 900, 900, 1100) +
      "0\nINSERT\n5\nA0\n102\n{ACAD_XDICTIONARY\n360\nA1\n102\n}\n8\n0\n62\n1\n2\nCROSS\n"
      "10\n1000.0\n20\n1000.0\n41\n0.5\n42\n0.5\n43\n0.5\n";
  // The inverse of the insert's transformation, three rows of four.
  const std::string inverse =
      "40\n2.0\n40\n0.0\n40\n0.0\n40\n-2000.0\n40\n0.0\n40\n2.0\n40\n0.0\n40\n-2000.0\n"
      "40\n0.0\n40\n0.0\n40\n2.0\n40\n0.0\n";
  // The filter holds two matrices, the inverse of the insert followed by the transformation of the
  // clip boundary. The first takes the world x of 1010 to 2 x 1010 - 2000 = 20 in the block.
  const std::string identity =
      "40\n1.0\n40\n0.0\n40\n0.0\n40\n0.0\n40\n0.0\n40\n1.0\n40\n0.0\n40\n0.0\n"
      "40\n0.0\n40\n0.0\n40\n1.0\n40\n0.0\n";
  // The filter is reached by handles: the insert A0 owns dictionary A1, its entry ACAD_FILTER
  // leads to A2, and the entry SPATIAL there to the filter A3. A wrong handle anywhere on this way
  // leaves the insert without a clip.
  const std::string objects =
      "0\nDICTIONARY\n5\nC\n3\nACAD_GROUP\n350\nD\n"
      "0\nDICTIONARY\n5\nA1\n330\nA0\n3\nACAD_FILTER\n360\nA2\n"
      "0\nDICTIONARY\n5\nA2\n330\nA1\n3\nSPATIAL\n360\nA3\n"
      "0\nSPATIAL_FILTER\n5\nA3\n" +
      std::string(kept.empty() ? "" : "102\n{ACAD_XDICTIONARY\n360\nA4\n102\n}\n") +
      "330\nA2\n100\nAcDbFilter\n100\nAcDbSpatialFilter\n70\n" + std::to_string(count) + "\n" +
      boundary +
      "210\n0.0\n220\n0.0\n230\n1.0\n11\n0.0\n21\n0.0\n31\n0.0\n71\n1\n72\n1\n40\n5.0\n73\n0\n" +
      inverse + identity;
  // The kept record continues the chain from the filter: A3 owns dictionary A4, which holds the
  // record A5 under ACAD_XREC_ROUNDTRIP. Without kept data neither the objects nor the link to
  // them are written.
  const std::string records =
      kept.empty()
          ? ""
          : "0\nDICTIONARY\n5\nA4\n330\nA3\n280\n1\n281\n1\n3\nACAD_XREC_ROUNDTRIP\n360\nA5\n"
            "0\nXRECORD\n5\nA5\n102\n{ACAD_REACTORS\n330\nA4\n102\n}\n330\nA4\n"
            "100\nAcDbXrecord\n280\n1\n" +
                kept;
  return Dxf(entities, "", blocks, objects + records);
}

// Loads a clipped insert with a rectangle and with a triangle, and checks the boundary in the
// block, in the world and on the page. Two points mean opposite corners and become four vertices;
// three or more are taken as they are.
TEST_F(PlotRulesTest, SpatialFiltersClipInserts) {
  struct Case {
    const char* name;
    std::string boundary;
    int count;
    std::size_t vertices;
  };
  // World coordinates at the time of the clip.
  const std::vector<Case> cases = {
      {"rectangle", "10\n1010.0\n20\n1010.0\n10\n1030.0\n20\n1040.0\n", 2, 4},
      {"polygon", "10\n1010.0\n20\n1010.0\n10\n1040.0\n20\n1010.0\n10\n1025.0\n20\n1040.0\n", 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path in = Write("clip.dxf", ClippedInsert(c.boundary, c.count));
    const std::unique_ptr<TsgCADImage> image = LoadDrawing(in.string());
    const TsgDXFBlock* model = image->Converter().ModelSpaceBlock();
    ASSERT_NE(model, nullptr);
    // The loader has to turn an insert with a filter into a TsgCADClipInsert, so finding one among
    // the children of model space is part of the test.
    const TsgCADClipInsert* clipped = nullptr;
    for (const TsgEntityPtr& e : model->Children())
      if (auto* i = dynamic_cast<const TsgCADClipInsert*>(e.get())) clipped = i;
    ASSERT_NE(clipped, nullptr);
    // The boundary in block coordinates, and back in the world where it was
    // made.
    ASSERT_EQ(clipped->ClipPolygon().size(), c.vertices);
    // The insert lies at 1000 with a scale of 0.5, so world 1010 is (1010 - 1000) / 0.5 = 20 in
    // the block.
    EXPECT_NEAR(clipped->ClipPolygon()[0].x, 20.0, 1e-9);
    EXPECT_NEAR(clipped->ClipPolygon()[0].y, 20.0, 1e-9);
    const std::vector<TFPoint> world = clipped->WorldClipBoundary();
    EXPECT_NEAR(world[0].x, 1010.0, 1e-9);
    // The second vertex is the lower right corner in both cases, since the corners of the
    // rectangle are listed going round from the first one.
    EXPECT_NEAR(world[1].x, c.count == 2 ? 1030.0 : 1040.0, 1e-9);
    // Only a part of the cross is left inside the insert's box.
    EXPECT_LE(clipped->GetBox().Right(), 1040.0 + 1e-9);
    const std::string page = Convert(ClippedInsert(c.boundary, c.count))[0];
    // W n sets a clip without painting the path. The red cross must come after it, as a clip acts
    // only on what is drawn later.
    const std::size_t clip = page.find("W n");
    ASSERT_NE(clip, std::string::npos);
    EXPECT_NE(page.find("1.00 0.00 0.00 RG", clip), std::string::npos);
  }
}

TEST_F(PlotRulesTest, InvertedClipsKeepWhatLiesOutside) {
  const fs::path in =
      Write("clip.dxf", ClippedInsert("10\n1010.0\n20\n1010.0\n10\n1030.0\n20\n1040.0\n", 2));
  const std::unique_ptr<TsgCADImage> image = LoadDrawing(in.string());
  // Not const here, unlike in the test before, because the clip is changed on the loaded drawing.
  TsgCADClipInsert* clipped = nullptr;
  for (const TsgEntityPtr& e : image->Converter().ModelSpaceBlock()->Children())
    if (auto* i = dynamic_cast<TsgCADClipInsert*>(e.get())) clipped = i;
  ASSERT_NE(clipped, nullptr);
  clipped->SetClipInverted(true);
  // Changing the flag does not by itself renew the insert's box; Prepare computes it again.
  // Inverted, the whole cross shows up to 1000 + 100 x 0.5 = 1050 instead of ending at the clip.
  clipped->Prepare(&image->Converter());
  // The whole block's box again, and a clip of the bands around the hole.
  EXPECT_NEAR(clipped->GetBox().Right(), 1050.0, 1e-9);
  const fs::path pdf = dir_ / "inverted.pdf";
  // The image in memory is exported, since Convert would read the file again and lose the change.
  ExportImageToPdf(*image, pdf.string(), ModelA4());
  const std::string page = testing::Streams(testing::ReadFile(pdf))[0];
  const std::size_t clip = page.find("W n");
  ASSERT_NE(clip, std::string::npos);
  // Goes back to the q that opens the state holding the clip, so that only rectangles of the clip
  // path are counted and not those drawn elsewhere on the page.
  const std::size_t start = page.rfind("q\r\n", clip);
  EXPECT_GE(Count(page.substr(start, clip - start), " re\r\n"), 3u);
  EXPECT_NE(page.find("1.00 0.00 0.00 RG", clip), std::string::npos);

  // From here the filter is applied directly, without a file. The two corners turn into four
  // vertices, and the inverted flag passes to the insert.
  TsgCADClipInsert insert;
  TsgSpatialFilter filter;
  filter.Boundary = {{10, 10}, {30, 40}};
  filter.Inverted = true;
  ApplySpatialFilter(insert, filter);
  EXPECT_TRUE(insert.ClipInverted());
  ASSERT_EQ(insert.ClipPolygon().size(), 4u);
  // Fewer than two points, or points that are not numbers, clip nothing.
  TsgCADClipInsert plain;
  // The filter is still marked inverted. The same insert takes both unusable boundaries in turn
  // and must keep no polygon and no flag, as an inverted clip without a boundary would have no
  // meaning.
  filter.Boundary = {{10, 10}};
  ApplySpatialFilter(plain, filter);
  filter.Boundary = {{10, 10}, {std::nan(""), 4}};
  ApplySpatialFilter(plain, filter);
  EXPECT_TRUE(plain.ClipPolygon().empty());
  EXPECT_FALSE(plain.ClipInverted());
}

TEST_F(PlotRulesTest, InvertedClipsAreReadFromTheRecordKeptBesideTheFilter) {
  // What the filter stores for readers that know no inverted clips: the
  // block's frame. The record keeps the hole whose outside shows, and the
  // filter's boundary as it was written.
  const std::string frame = "10\n1000.0\n20\n1000.0\n10\n1050.0\n20\n1050.0\n";
  // Same rectangle as in the test above, but with a z value after each point, which the reader has
  // to step over.
  const std::string hole =
      "102\nACAD_INVERTEDCLIP_ROUNDTRIP\n10\n1010.0\n20\n1010.0\n30\n0.0\n"
      "10\n1030.0\n20\n1040.0\n30\n0.0\n";
  // Writes the boundary as it was when the record was made. With 1050 it equals the frame, with
  // 1060 it does not. to_string writes six decimals where the frame has one, so the comparison
  // must be of numbers, not of text.
  auto compare = [](double right) {
    return "102\nACAD_INVERTEDCLIP_ROUNDTRIP_COMPARE\n10\n1000.0\n20\n1000.0\n30\n0.0\n10\n" +
           std::to_string(right) + "\n20\n1050.0\n30\n0.0\n";
  };
  struct Case {
    const char* name;
    std::string kept;
    bool inverted;
    // Tells which boundary won: the hole begins at world 1010, which is 20 in the block, and the
    // frame at 1000, which is 0.
    double first_x;  // block coordinates of the boundary's first corner
  };
  // The record wins only if it holds a usable hole and, where a boundary to compare is present,
  // that boundary still equals the filter's. In the other cases the frame clips as an ordinary
  // boundary.
  const std::vector<Case> cases = {
      {"kept with the boundary it was written with", hole + compare(1050), true, 20},
      {"kept without a boundary to compare", hole, true, 20},
      // Another program changed the filter since: its own boundary rules.
      {"filter edited since", hole + compare(1060), false, 0},
      {"a hole of one point", "102\nACAD_INVERTEDCLIP_ROUNDTRIP\n10\n1010.0\n20\n1010.0\n", false,
       0},
      {"a record of other data", "1\nnotes\n10\n1010.0\n20\n1010.0\n", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dxf = ClippedInsert(frame, 2, c.kept);
    const std::unique_ptr<TsgCADImage> image = LoadDrawing(Write("kept.dxf", dxf).string());
    const TsgCADClipInsert* clipped = nullptr;
    for (const TsgEntityPtr& e : image->Converter().ModelSpaceBlock()->Children())
      if (auto* i = dynamic_cast<const TsgCADClipInsert*>(e.get())) clipped = i;
    ASSERT_NE(clipped, nullptr);
    EXPECT_EQ(clipped->ClipInverted(), c.inverted);
    // Holds for each case, since hole and frame are both given by two corners.
    ASSERT_EQ(clipped->ClipPolygon().size(), 4u);
    EXPECT_NEAR(clipped->ClipPolygon()[0].x, c.first_x, 1e-9);
    if (!c.inverted) continue;
    // On the page: the bands around the hole are the clip.
    const std::string page = Convert(dxf)[0];
    const std::size_t clip = page.find("W n");
    ASSERT_NE(clip, std::string::npos);
    const std::size_t start = page.rfind("q\r\n", clip);
    EXPECT_GE(Count(page.substr(start, clip - start), " re\r\n"), 3u);
  }
}

// --- rays, construction lines, arc dimensions ------------------------------------

TEST_F(PlotRulesTest, RaysAndConstructionLinesStopAtTheExtentOfTheRest) {
  // The construction line runs both ways through (50, 25) at 45 degrees, and the ray goes straight
  // up from (20, 10). Within the 100 by 50 extent the first would cross the bottom at x = 25 and
  // the top at x = 75.
  const std::string dxf = Dxf(Line(0, 0, 100, 0) + Line(0, 0, 0, 50) +
                              "0\nXLINE\n8\n0\n62\n1\n10\n50.0\n20\n25.0\n11\n1.0\n21\n1.0\n" +
                              "0\nRAY\n8\n0\n62\n3\n10\n20.0\n20\n10.0\n11\n0.0\n21\n5.0\n");
  const fs::path in = Write("rays.dxf", dxf);
  const std::unique_ptr<TsgCADImage> image = LoadDrawing(in.string());
  // The box must be that of the two plain lines exactly. Lines without an end have no extent of
  // their own, and counting them would ruin the fit to the page.
  const TFRect box = image->Converter().LayoutAt(0)->GetBox();
  EXPECT_DOUBLE_EQ(box.Right(), 100.0);
  EXPECT_DOUBLE_EQ(box.Top(), 50.0);
  const std::string page = Convert(dxf)[0];
  // Each is one stroked segment in its colour.
  for (const char* colour : {"1.00 0.00 0.00 RG", "0.00 1.00 0.00 RG"}) {
    const std::size_t at = page.find(colour);
    ASSERT_NE(at, std::string::npos) << colour;
    const std::size_t stroke = page.find("\r\nS\r\n", at);
    ASSERT_NE(stroke, std::string::npos);
    // The two extra characters take in the line break in front of S. Without them the pattern
    // would miss the last line operator, because that break belongs to both.
    EXPECT_EQ(Count(page.substr(at, stroke + 2 - at), " l\r\n"), 1u) << colour;
  }
}

// The dimension names no block, so its picture has to be generated from the points. The arc point
// (10.6066, 10.6066) lies at 15 / sqrt(2) in each axis, which puts the dimension arc at radius 15;
// the angle 1.5708 is a quarter turn.
TEST_F(PlotRulesTest, ArcDimensionsAreDrawnAndGeneratedWhenTheirBlockIsMissing) {
  // A quarter arc of radius 10 about the origin, dimensioned at radius 15.
  const std::string dxf =
      Dxf("0\nARC_DIMENSION\n8\n0\n62\n1\n100\nAcDbEntity\n100\nAcDbDimension\n"
          "10\n10.6066\n20\n10.6066\n11\n12.0\n21\n12.0\n70\n5\n"
          "100\nAcDbArcDimension\n13\n10.0\n23\n0.0\n14\n0.0\n24\n10.0\n15\n0.0\n25\n0.0\n"
          "70\n0\n40\n0.0\n41\n1.5708\n71\n0\n16\n0.0\n26\n0.0\n17\n0.0\n27\n0.0\n" +
          Line(-20, -20, 20, -20));
  const fs::path in = Write("arcdim.dxf", dxf);
  const std::unique_ptr<TsgCADImage> image = LoadDrawing(in.string());
  const TsgDXFDimension* dim = nullptr;
  for (const TsgEntityPtr& e : image->Converter().ModelSpaceBlock()->Children())
    if (auto* d = dynamic_cast<const TsgDXFDimension*>(e.get())) dim = d;
  ASSERT_NE(dim, nullptr);
  EXPECT_TRUE(dim->IsArcLength());
  ASSERT_NE(dim->Block(), nullptr);
  // More than two entities means that real parts of a dimension were made, not just an empty block
  // or a single arc.
  EXPECT_GT(dim->Block()->Count(), 2);
  // The dimension arc reaches radius 15 above the measured arc.
  EXPECT_NEAR(dim->GetBox().Top(), 15.0, 1.0);
  // The generated parts must take the red of the dimension itself; the other line in the drawing
  // has no colour of its own.
  const std::string page = Convert(dxf)[0];
  EXPECT_NE(page.find("1.00 0.00 0.00 RG"), std::string::npos);
}

// --- odd files ---------------------------------------------------------------------

TEST_F(PlotRulesTest, ATableOutsideTheTablesSectionIsReadAndTheRestStillLoads) {
  // The layer table stands before the first section. If it were skipped, WALLS would be unknown
  // and the line would not be red; if it threw the reader off, the entities after it would be
  // lost.
  const std::string dxf =
      "0\nTABLE\n2\nLAYER\n70\n1\n0\nLAYER\n2\nWALLS\n70\n0\n62\n1\n6\nCONTINUOUS\n0\nENDTAB\n" +
      Dxf("0\nLINE\n8\nWALLS\n10\n0\n20\n0\n11\n100\n21\n50\n");
  const std::vector<std::string> pages = Convert(dxf);
  ASSERT_EQ(pages.size(), 1u);
  // The line is drawn in the layer's red.
  EXPECT_NE(pages[0].find("1.00 0.00 0.00 RG"), std::string::npos);
}

// Keeps the entities and block records the same in each case and damages only the objects that tie
// layouts to them. Whatever the damage, the red line must end up on the model page and the green
// one on the paper page.
TEST_F(PlotRulesTest, BrokenLayoutLinksStillExportModelAndPaperSpace) {
  // Record 1F is model space and 1B paper space. Group 340 links each to its layout, 22 and 1E, so
  // there is a way from record to layout besides the one that the cases break.
  const std::string tables =
      "0\nTABLE\n2\nBLOCK_RECORD\n5\n1\n70\n2\n"
      "0\nBLOCK_RECORD\n5\n1F\n330\n1\n100\nAcDbSymbolTableRecord\n100\nAcDbBlockTableRecord\n"
      "2\n*Model_Space\n340\n22\n"
      "0\nBLOCK_RECORD\n5\n1B\n330\n1\n100\nAcDbSymbolTableRecord\n100\nAcDbBlockTableRecord\n"
      "2\n*Paper_Space\n340\n1E\n"
      "0\nENDTAB\n";
  // The owner handle in group 330 ties each block to its record, 1F or 1B, and these links stay
  // right throughout.
  const std::string blocks =
      "0\nBLOCK\n5\n20\n330\n1F\n8\n0\n2\n*Model_Space\n70\n0\n10\n0.0\n20\n0.0\n"
      "0\nENDBLK\n5\n21\n330\n1F\n8\n0\n"
      "0\nBLOCK\n5\n1C\n330\n1B\n8\n0\n2\n*Paper_Space\n70\n0\n10\n0.0\n20\n0.0\n"
      "0\nENDBLK\n5\n1D\n330\n1B\n8\n0\n";
  // A red line in model space, a green one on paper.
  const std::string entities =
      "0\nLINE\n5\n30\n330\n1F\n8\n0\n62\n1\n10\n0\n20\n0\n11\n100\n21\n50\n"
      "0\nLINE\n5\n31\n330\n1B\n67\n1\n8\n0\n62\n3\n10\n0\n20\n0\n11\n200\n21\n100\n";
  // The root dictionary names the layout dictionary 1A. It is kept apart from it so that the cases
  // can put it last or leave it out.
  const std::string root = "0\nDICTIONARY\n5\nC\n330\n0\n3\nACAD_LAYOUT\n350\n1A\n";
  const std::string layout_dict =
      "0\nDICTIONARY\n5\n1A\n330\nC\n3\nLayout1\n350\n1E\n3\nModel\n350\n22\n";
  // The last group 330 of a layout names the block record that it shows. The right values are 1B
  // for Layout1 and 1F for Model; the cases pass others to break the link.
  auto layouts = [](const char* paper_owner, const char* model_owner) {
    return std::string(
               "0\nLAYOUT\n5\n1E\n330\n1A\n100\nAcDbPlotSettings\n100\nAcDbLayout\n"
               "1\nLayout1\n70\n1\n71\n1\n330\n") +
           paper_owner +
           "\n0\nLAYOUT\n5\n22\n330\n1A\n100\nAcDbPlotSettings\n100\nAcDbLayout\n"
           "1\nModel\n70\n1\n71\n0\n330\n" +
           model_owner + "\n";
  };
  struct Case {
    const char* name;
    std::string objects;
  };
  // The first case is the sound file to compare with. In the last two the dictionaries are whole,
  // but the layouts point both at the model record, or at the handles 99 and 98, which no record
  // has.
  const std::vector<Case> cases = {
      {"linked", root + layout_dict + layouts("1B", "1F")},
      {"root dictionary not first", layout_dict + layouts("1B", "1F") + root},
      {"no layout dictionary",
       "0\nDICTIONARY\n5\nC\n330\n0\n3\nACAD_GROUP\n350\nD\n" + layout_dict + layouts("1B", "1F")},
      {"no dictionaries", layouts("1B", "1F")},
      {"paper layout names the model record", root + layout_dict + layouts("1F", "1F")},
      {"records named nowhere", root + layout_dict + layouts("99", "98")},
  };
  TsgExportParams params = ModelA4();
  // Mode 3 is used because it exports model space and the paper layout together, so that a mix-up
  // between them shows.
  params.LayoutExportMode = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> pages =
        Convert(Dxf(entities, tables, blocks, c.objects), params);
    ASSERT_EQ(pages.size(), 2u);
    // Each page is checked for its own colour and for the absence of the other. Presence alone
    // would also pass if both layouts showed the same block or everything landed on both pages.
    EXPECT_NE(pages[0].find("1.00 0.00 0.00 RG"), std::string::npos);
    EXPECT_EQ(pages[0].find("0.00 1.00 0.00 RG"), std::string::npos);
    EXPECT_NE(pages[1].find("0.00 1.00 0.00 RG"), std::string::npos);
    EXPECT_EQ(pages[1].find("1.00 0.00 0.00 RG"), std::string::npos);
  }
}

}  // namespace
}  // namespace plotwright
