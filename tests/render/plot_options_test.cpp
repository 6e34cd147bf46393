// The plotting options of the export settings: plot-style tables, PDF layers,
// searchable text and the layouts' own page setups.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "drawing_fixture.h"
#include "kernel/font_search.h"
#include "model/curves.h"
#include "model/plot_settings.h"
#include "pdf_check.h"
#include "render/drawing_export.h"
#include "render/plot_style.h"

namespace plotwright {
namespace {

namespace fs = std::filesystem;

// A table file as the plotting program writes it: 48 bytes of text, a check
// value, the text size, the compressed size, then the zlib data.
std::string MakeTableFile(const std::string& text, bool named = false) {
  // Both signatures come to 48 characters: 18 for the version, 7 for the table kind, 8 for the
  // word compress, 11 for the codec, two commas and a line break. The damaged-table test patches
  // bytes by position and relies on this layout: check value at 48, text size at 52, compressed
  // size at 56, zlib data from 60.
  std::string header = named ? "PIAFILEVERSION_2.0,STBVER1,compress\r\npmzlibcodec"
                             : "PIAFILEVERSION_2.0,CTBVER1,compress\r\npmzlibcodec";
  EXPECT_EQ(header.size(), 48u);
  // compressBound gives the worst case, so the buffer is large enough for text that does not
  // shrink. compress2 then overwrites packed_size with the length it really used, and the string
  // must be cut to that before it is measured and appended.
  uLongf packed_size = compressBound(static_cast<uLong>(text.size()));
  std::string packed(packed_size, '\0');
  EXPECT_EQ(
      compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
                reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()), 9),
      Z_OK);
  packed.resize(packed_size);
  // Writes the low byte first whatever the byte order of the machine: 0x00000102 becomes 02 01 00
  // 00.
  auto le32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                       static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
  };
  // The check value is taken over the plain text, not over the compressed bytes, and starts from
  // 1, the usual start value of Adler-32.
  const std::uint32_t check = static_cast<std::uint32_t>(
      adler32(1, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
  return header + le32(check) + le32(static_cast<std::uint32_t>(text.size())) +
         le32(static_cast<std::uint32_t>(packed.size())) + packed;
}

// A colour-dependent table: colour 1 plots blue at 0.5 mm, colour 3 in
// grey at half screening, every other colour as the object is.
std::string CtbText() {
  std::string t =
      "description=\"test table\n"
      "aci_table_available=TRUE\n"
      "scale_factor=1.0\n"
      "apply_factor=FALSE\n"
      "custom_lineweight_display_units=0\n"
      "plot_style{\n";
  // The entries are numbered from 0 but stand for colours from 1, so entry 0 is colour 1 and entry
  // 2 is colour 3. The 255 entries cover colours 1 to 255.
  for (int i = 0; i < 255; ++i) {
    std::string color = "-1006632961";  // the object's colour
    std::string policy = "1", screen = "100", weight = "255";
    if (i == 0) {
      // The low three bytes of the stored colour are red, green and blue, here 0000FF for blue,
      // and the file holds the whole value as a signed decimal. The reader hands it back with red
      // in the low byte, which is why the tests expect 0xFF0000.
      color = std::to_string(static_cast<std::int32_t>(0xC20000FFu));  // blue
      // A weight is a position, counted from 0, in the custom_lineweight_table written below:
      // entry 13 is 0.5. The value 255 used for the other colours lies beyond the 21 entries and
      // leaves the weight to the object.
      weight = "13";
    }
    if (i == 2) {
      policy = "3";
      screen = "50";
    }
    // Text values open with a quote that is never closed; the end of the line ends them. An empty
    // description is therefore a single quote.
    t += " " + std::to_string(i) + "{\n  name=\"Color_" + std::to_string(i + 1) +
         "\n  localized_name=\"Color_" + std::to_string(i + 1) +
         "\n  description=\"\n  color=" + color + "\n  color_policy=" + policy +
         "\n  physical_pen_number=0\n  screen=" + screen +
         "\n  linepattern_size=0.5\n  linetype=31\n  adaptive_linetype=TRUE\n  lineweight=" +
         weight + "\n  fill_style=73\n  end_style=4\n  join_style=5\n }\n";
  }
  t += "}\ncustom_lineweight_table{\n";
  const char* weights[] = {"0.0",  "0.05", "0.09", "0.1",  "0.13", "0.15", "0.18",
                           "0.2",  "0.25", "0.3",  "0.35", "0.4",  "0.45", "0.5",
                           "0.53", "0.6",  "0.65", "0.7",  "0.8",  "0.9",  "1.0"};
  for (int i = 0; i < 21; ++i) t += " " + std::to_string(i) + "=" + weights[i] + "\n";
  t += "}\n";
  return t;
}

// The span only borrows the bytes, so the string has to outlive the call; a temporary passed by a
// test lives until the full expression ends.
std::shared_ptr<const TsgPlotStyleTable> FromBytes(const std::string& bytes) {
  return TsgPlotStyleTable::LoadFromBytes(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// The table is checked through three entries of CtbText that differ from one another: colour 1
// with its own colour and weight, colour 2 left to the object, and colour 3 in grey with
// screening. The variables are called after the palette colour of the index, not after the colour
// plotted.
TEST(PlotStyleTable, ColourDependentTableGivesColourGreyScreenAndWeight) {
  const auto table = FromBytes(MakeTableFile(CtbText()));
  ASSERT_TRUE(table);
  EXPECT_FALSE(table->IsNamed());
  // Index 1 is red in the palette, but its style replaces that with blue.
  const TsgPlotStyle* red = table->StyleForIndex(1);
  ASSERT_NE(red, nullptr);
  EXPECT_FALSE(red->UseObjectColor);
  EXPECT_EQ(red->Color, 0xFF0000u);  // blue as 0x00BBGGRR
  EXPECT_DOUBLE_EQ(red->LineWeight, 0.5);
  const TsgPlotStyle* yellow = table->StyleForIndex(2);
  ASSERT_NE(yellow, nullptr);
  EXPECT_TRUE(yellow->UseObjectColor);
  EXPECT_LT(yellow->LineWeight, 0.0);  // 255: the object's weight
  // Green at half screening, in grey: luminance of pure green is 150,
  // half-way to white 203.
  const TsgPlotStyle* green = table->StyleForIndex(3);
  ASSERT_NE(green, nullptr);
  EXPECT_EQ(TsgPlotStyleTable::ApplyColor(*green, 0x00FF00), 0xCBCBCBu);
  // True colours take the style of the nearest colour index.
  EXPECT_EQ(table->StyleForColor(0x0000F0, 0), red);
  // Only indices 1 to 255 have a style. Both neighbours of that range must give null instead of
  // reading beside the array.
  EXPECT_EQ(table->StyleForIndex(0), nullptr);
  EXPECT_EQ(table->StyleForIndex(256), nullptr);
}

// Besides the lookup by name, this fixes how the colour lookups behave on a named table: asking by
// colour gives the style Normal, and asking by index gives null because no style belongs to an
// index.
TEST(PlotStyleTable, NamedTableIsReadByName) {
  const std::string text =
      "description=\"\naci_table_available=FALSE\nplot_style{\n 0{\n  name=\"Normal\n"
      "  color=-1006632961\n  lineweight=255\n }\n 1{\n  name=\"Heavy\n  color=-1040187392\n"
      "  lineweight=2\n }\n}\ncustom_lineweight_table{\n 0=0.0\n 1=0.05\n 2=0.7\n}\n";
  const auto table = FromBytes(MakeTableFile(text, true));
  EXPECT_TRUE(table->IsNamed());
  // The file spells the name Heavy, so finding it as HEAVY shows that case is ignored. Its weight
  // 2 points at the entry 2=0.7, and its stored colour has zero in the low three bytes, which is
  // black.
  const TsgPlotStyle* heavy = table->StyleByName("HEAVY");
  ASSERT_NE(heavy, nullptr);
  EXPECT_EQ(heavy->Color, 0u);
  EXPECT_DOUBLE_EQ(heavy->LineWeight, 0.7);
  EXPECT_EQ(table->StyleForColor(0x0000FF, 1), table->StyleByName("Normal"));
  EXPECT_EQ(table->StyleForIndex(1), nullptr);
}

// Each case breaks one stage of the reading: the signature, the sizes, the zlib data or the
// structure of the text. All must end in EsgPlotStyleError; another exception type is not caught
// here and fails the test.
TEST(PlotStyleTable, DamagedOrHostileTablesAreRefusedWithAReason) {
  const std::string good = MakeTableFile(CtbText());
  std::vector<std::pair<std::string, std::string>> cases;
  cases.emplace_back("empty", "");
  cases.emplace_back("not a table", "PK\x03\x04" + std::string(100, 'x'));
  // Sixty bytes are the signature and the three numbers, with no compressed data behind them.
  cases.emplace_back("header only", good.substr(0, 60));
  cases.emplace_back("truncated data", good.substr(0, good.size() - 20));
  std::string corrupt = good;
  // Position 70 is ten bytes into the zlib data, so the signature and both sizes stay right and
  // only the decompression can notice the damage.
  for (std::size_t i = 70; i < 90; ++i) corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5A);
  cases.emplace_back("corrupt data", corrupt);
  std::string huge = good;
  // These four bytes are the declared size of the plain text. The reader must turn the file down
  // without being led by that number into a huge allocation.
  huge[52] = huge[53] = huge[54] = huge[55] = '\xFF';  // 4 GB of text declared
  cases.emplace_back("huge size", huge);
  std::string wrong_size = good;
  // Raises the lowest byte of the text size. Even if that byte were 255 and wrapped to 0, the size
  // would still disagree with the data.
  wrong_size[52] = static_cast<char>(wrong_size[52] + 1);
  cases.emplace_back("wrong size", wrong_size);
  // From here on the container is sound, since MakeTableFile computes its sizes and check value
  // from the bad text; what must be refused is the text itself.
  cases.emplace_back("unbalanced", MakeTableFile("plot_style{\n 0{\n  name=\"x\n"));
  cases.emplace_back("no styles", MakeTableFile("description=\"\n"));
  cases.emplace_back("bad line", MakeTableFile("plot_style{\n garbage\n}\n"));
  // Forty blocks opened inside one another, against the two levels that a real table text in these
  // tests uses.
  std::string deep = "plot_style{\n";
  for (int i = 0; i < 40; ++i) deep += "a{\n";
  cases.emplace_back("too deep", MakeTableFile(deep));
  for (const auto& [what, bytes] : cases) {
    try {
      FromBytes(bytes);
      ADD_FAILURE() << what << ": accepted";
    } catch (const EsgPlotStyleError& e) {
      // A refusal has to carry a message worth showing, so an empty or nearly empty text fails as
      // well.
      EXPECT_GT(std::string(e.what()).size(), 5u) << what;
    }
  }
  // A full path that does not exist and a bare name that is neither on disk nor built in must fail
  // with the same exception type as damaged data.
  EXPECT_THROW(TsgPlotStyleTable::LoadFromFile("/nonexistent/monochrome.ctb"), EsgPlotStyleError);
  EXPECT_THROW(TsgPlotStyleTable::LoadFromFile("nosuch.ctb"), EsgPlotStyleError);
}

// The names are given without a folder and the first with a capital letter, so the built-in tables
// are found by name alone and without regard to case.
TEST(PlotStyleTable, UsualTablesAreBuiltIn) {
  const auto mono = TsgPlotStyleTable::LoadFromFile("Monochrome.ctb");
  ASSERT_TRUE(mono);
  // The indices are samples from across the palette, each applied to its own palette colour; a
  // monochrome table must turn them all into black.
  for (int i : {1, 3, 7, 250}) {
    const TsgPlotStyle* s = mono->StyleForIndex(i);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(TsgPlotStyleTable::ApplyColor(*s, PaletteRGB(i)), 0u);
  }
  const auto grey = TsgPlotStyleTable::LoadFromFile("grayscale.ctb");
  const std::uint32_t c = TsgPlotStyleTable::ApplyColor(*grey->StyleForIndex(1), 0x0000FF);
  // Equal red, green and blue bytes make the result a grey. Its level follows from weighting red
  // by 0.299: 0.299 x 255 is about 76.
  EXPECT_EQ(c & 0xFF, (c >> 8) & 0xFF);
  EXPECT_EQ(c & 0xFF, (c >> 16) & 0xFF);
  EXPECT_EQ(c & 0xFF, 76u);  // the luminance of pure red
}

// --- drawings through the whole export --------------------------------------

// Layers Walls (red), Notes (green) and Hidden (blue); a block of a layer-0
// line inserted on Walls; texts on Notes, one of them with a character
// outside code page 1252.
constexpr const char* kLayersDxf =
    "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n4\n"
    "0\nLAYER\n2\n0\n70\n0\n62\n7\n6\nCONTINUOUS\n"
    "0\nLAYER\n2\nWalls\n70\n0\n62\n1\n6\nCONTINUOUS\n"
    "0\nLAYER\n2\nNotes\n70\n0\n62\n3\n6\nCONTINUOUS\n"
    "0\nLAYER\n2\nEmpty\n70\n0\n62\n5\n6\nCONTINUOUS\n"
    "0\nENDTAB\n0\nENDSEC\n"
    "0\nSECTION\n2\nBLOCKS\n"
    "0\nBLOCK\n8\n0\n2\nDOOR\n70\n0\n10\n0\n20\n0\n30\n0\n3\nDOOR\n"
    "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n10\n21\n10\n"
    "0\nENDBLK\n8\n0\n0\nENDSEC\n"
    "0\nSECTION\n2\nENTITIES\n"
    "0\nLINE\n8\nWalls\n10\n0\n20\n0\n11\n100\n21\n0\n"
    "0\nCIRCLE\n8\nNotes\n10\n50\n20\n25\n40\n10\n"
    "0\nTEXT\n8\nNotes\n10\n10\n20\n60\n40\n5\n1\nHello World\n"
    "0\nTEXT\n8\nNotes\n10\n10\n20\n45\n40\n4\n1\nOmega \\U+03A9 sign\n"
    "0\nINSERT\n8\nWalls\n2\nDOOR\n10\n60\n20\n30\n"
    "0\nENDSEC\n0\nEOF\n";

// Gives each test its own folder holding layers.dxf. A test sets up its parameters, calls Export,
// which also checks that the PDF is well formed, and then reads the page's operators through
// Content.
class PlotOptionsExport : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep the folders apart when several tests run at once, so
    // that one TearDown cannot delete the files of another.
    dir_ = fs::temp_directory_path() /
           ("plotwright-plotopts-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    dxf_ = dir_ / "layers.dxf";
    std::ofstream(dxf_, std::ios::binary) << kLayersDxf;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A4 landscape in millimetres, model space only. The line weight scale is 0, yet the table test
  // still expects 1.42 points with these parameters: a weight given by a plot-style table does not
  // depend on the scale.
  static TsgExportParams ModelParams() {
    TsgExportParams p;
    p.PageWidth = 297;
    p.PageHeight = 210;
    p.LayoutExportMode = 0;
    p.LineWeightScale = 0.0;
    return p;
  }
  // Reads the drawing from dxf_ at the time of the call, so a test may rewrite that file first.
  // Tests that need two results side by side pass different names, because the same name is
  // overwritten.
  std::string Export(const TsgExportParams& params, const std::string& name = "out.pdf") {
    const fs::path pdf = dir_ / name;
    ExportDrawingToPdf(dxf_.string(), pdf.string(), params);
    const std::string bytes = testing::ReadFile(pdf);
    testing::ExpectSoundPdf(bytes);
    return bytes;
  }
  static std::string Content(const std::string& pdf) {
    // The first stream is taken as the page's content. A PDF without streams gives an empty
    // string, so that the comparison in the test fails instead of an index running out of range.
    const auto streams = testing::Streams(pdf);
    return streams.empty() ? std::string() : streams[0];
  }

  fs::path dir_;
  fs::path dxf_;
};

// The colour operators of a content stream.
std::vector<std::string> ColourLines(const std::string& content) {
  std::vector<std::string> out;
  // RG sets the colour of strokes and rg that of fills; both are needed, since a filled shape
  // could keep its colour while the lines turn black.
  for (const std::string& line : testing::Lines(content))
    if (line.ends_with(" RG") || line.ends_with(" rg")) out.push_back(line);
  return out;
}

TEST_F(PlotOptionsExport, MonochromeLeavesNoColour) {
  TsgExportParams params = ModelParams();
  // The run without a table proves that red is there to be removed. Without it the test would also
  // pass on a drawing that never had a colour.
  const std::vector<std::string> before = ColourLines(Content(Export(params)));
  EXPECT_NE(std::find(before.begin(), before.end(), "1.00 0.00 0.00 RG"), before.end());
  params.PlotStyleTable = "monochrome.ctb";
  const std::vector<std::string> after = ColourLines(Content(Export(params)));
  // An empty list would let the loop below pass without checking anything.
  ASSERT_FALSE(after.empty());
  for (const std::string& line : after) EXPECT_TRUE(line.starts_with("0.00 0.00 0.00 ")) << line;
}

TEST_F(PlotOptionsExport, TableFileGivesItsWeightAndColourToColourOne) {
  const fs::path ctb = dir_ / "pens.ctb";
  std::ofstream(ctb, std::ios::binary) << MakeTableFile(CtbText());
  TsgExportParams params = ModelParams();
  params.PlotStyleTable = ctb.string();
  const std::vector<std::string> lines = testing::Lines(Content(Export(params)));
  // The red line and the door (red through its insert) are blue, 0.5 mm wide
  // (1.42 points); nothing is red any more.
  int wide_strokes = 0;
  // A stroke is painted with the width and colour set before it, so the loop remembers the latest
  // of each and judges them when the S comes. The width follows from 0.5 x 72 / 25.4 = 1.417,
  // written as 1.42.
  std::string width, colour;
  for (const std::string& line : lines) {
    if (line.ends_with(" w")) width = line;
    if (line.ends_with(" RG")) colour = line;
    EXPECT_NE(line, "1.00 0.00 0.00 RG");
    if (line == "S" && width == "1.42 w") {
      EXPECT_EQ(colour, "0.00 0.00 1.00 RG");
      ++wide_strokes;
    }
  }
  // Exactly two: the wall line and the door. The circle and the texts are colour 3, whose weight
  // is left to the object, and must not take the width of colour 1. Their grey is 203 / 255,
  // written as 0.80.
  EXPECT_EQ(wide_strokes, 2);
  // Green (colour 3) is grey at half screening.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "0.80 0.80 0.80 RG"), lines.end());
}

TEST_F(PlotOptionsExport, AutoTakesTheTableBesideTheDrawingOrNone) {
  // Model space names no table: the drawing plots as it is.
  TsgExportParams params = ModelParams();
  // The word auto asks for the table named by the layout's own page setup. With none named the
  // content has to match, byte for byte, an export without any table.
  params.PlotStyleTable = "auto";
  const std::string plain = Content(Export(params, "a.pdf"));
  EXPECT_EQ(plain, Content(Export(ModelParams(), "b.pdf")));
}

// The sheet name is put into the page setup of a paper layout and the export told to follow it.
// The line is red, so the three results that succeed can be told apart: blue from the file, black
// from the built-in table, red when no table was found.
TEST(PlotStyleAuto, EachLayoutTakesTheTableItNames) {
  const fs::path dir =
      fs::temp_directory_path() / ("plotwright-auto-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "pens.ctb", std::ios::binary) << MakeTableFile(CtbText());
  // This file begins like a table but cannot be read. A table that is found and broken stops the
  // export, while one that is not found lets the drawing plot as it is.
  std::ofstream(dir / "broken.ctb", std::ios::binary) << "PIAFILEVERSION_2.0,CTBVER1,junk";
  const char* saved = std::getenv(kFontPathVariable);
  // The text is copied because setenv may invalidate the pointer returned by getenv. Later the
  // pointer serves only to tell whether the variable was set at all.
  const std::string saved_path = saved ? saved : "";
  setenv(kFontPathVariable, dir.c_str(), 1);
  // The caches are cleared after the search path changes, and again once it is restored, so that
  // nothing looked up under one path is used under the other.
  ClearFileCaches();

  struct Case {
    const char* sheet;
    const char* expected;  // a line the page must hold, or null: the export fails
  };
  // The first name is a Windows path in capitals, while the file is pens.ctb in the temporary
  // folder. It can only match if the folders are dropped and case is ignored.
  const Case cases[] = {
      {"C:\\Plot Styles\\PENS.CTB", "0.00 0.00 1.00 RG"},  // found on the font path
      {"monochrome.ctb", "0.00 0.00 0.00 RG"},             // built in
      {"nowhere.ctb", "1.00 0.00 0.00 RG"},                // not found: as drawn
      {"broken.ctb", nullptr},
  };
  for (const Case& c : cases) {
    testing::DrawingBuilder<> d;
    TsgDXFLayout* layout = d.db.LayoutAt(1);
    layout->PlotSettings().Data().StyleSheet = c.sheet;
    auto line = std::make_unique<TsgDXFLine>();
    line->SetPoint({0, 0, 0});
    line->SetPoint1({100, 50, 0});
    line->SetColor(TsgColorCAD::FromIndex(1));
    d.Add(layout->Block(), std::move(line));
    d.Finish();
    TsgExportParams params;
    params.LayoutExportMode = 1;
    params.PlotStyleTable = "auto";
    const fs::path pdf = dir / "out.pdf";
    if (!c.expected) {
      EXPECT_THROW(ExportImageToPdf(d.image, pdf.string(), params), EsgPlotStyleError) << c.sheet;
      // A failed export leaves no new page to look at, and out.pdf may still be the one from the
      // case before.
      continue;
    }
    ExportImageToPdf(d.image, pdf.string(), params);
    const auto lines = testing::Lines(testing::Streams(testing::ReadFile(pdf))[0]);
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.expected), lines.end()) << c.sheet;
  }
  // A variable that was not set must be removed, not set to an empty text, as the two are
  // different states for code that reads it.
  if (saved)
    setenv(kFontPathVariable, saved_path.c_str(), 1);
  else
    unsetenv(kFontPathVariable);
  ClearFileCaches();
  fs::remove_all(dir);
}

// Painting operators of a content stream by the optional content group they
// are marked with ("" outside any).
std::map<std::string, std::vector<std::string>> PaintingByGroup(const std::string& content) {
  // Walks the stream once, keeping the open group and the latest stroke colour. A stroke is filed
  // under its group by its colour, other painting by the operator's own line, so that callers can
  // count red or green strokes for each group.
  std::map<std::string, std::vector<std::string>> out;
  std::string group;
  int depth = 0;
  std::string colour;
  for (const std::string& line : testing::Lines(content)) {
    if (line.starts_with("/OC ") && line.ends_with(" BDC")) {
      EXPECT_TRUE(group.empty()) << "nested marks";
      // Cuts the four characters in front and the four behind: "/OC /oc1 BDC" leaves "/oc1", slash
      // included, which is the form of the keys in layer_of.
      group = line.substr(4, line.size() - 8);
    } else if (line == "EMC") {
      EXPECT_FALSE(group.empty());
      group.clear();
    } else if (line == "q" || line == "Q") {
      // Marks never cross a change of graphics state.
      EXPECT_TRUE(group.empty()) << "q/Q inside marked content";
      depth += line == "q" ? 1 : -1;
    } else if (line.ends_with(" RG")) {
      colour = line;
    } else if (line == "S" || line == "f" || line == "f*" || line == "Tj" ||
               line.ends_with(" Tj") || line.ends_with(" Do")) {
      out[group].push_back(line == "S" ? colour : line);
    }
  }
  // A mark still open at the end of the stream would mean a BDC without its EMC.
  EXPECT_TRUE(group.empty());
  return out;
}

// Follows the chain that a viewer uses: a mark in the content names a resource, the resource names
// an object, and the object carries the layer's name. Optional content came with PDF 1.5, hence
// the higher version in the header.
TEST_F(PlotOptionsExport, LayersBecomeOptionalContentGroups) {
  TsgExportParams params = ModelParams();
  params.PdfLayers = true;
  const std::string pdf = Export(params);
  EXPECT_TRUE(pdf.starts_with("%PDF-1.5"));
  // One group per layer with something drawn, in the drawing's layer order.
  const std::regex ocg(R"((\d+) 0 obj\r\n<< /Type /OCG /Name \(([^)]*)\) >>)");
  std::map<std::string, std::string> name_of;
  std::vector<std::string> names;
  for (std::sregex_iterator it(pdf.begin(), pdf.end(), ocg), end; it != end; ++it) {
    name_of[(*it)[1]] = (*it)[2];
    names.push_back((*it)[2]);
  }
  // Layer 0 and Empty get no group. The only line on layer 0 is inside the block and counts as
  // Walls, the layer of its insert; Empty has no entity.
  EXPECT_EQ(names, (std::vector<std::string>{"Walls", "Notes"}));
  std::smatch order;
  // The order list holds object numbers, so they are turned into names through name_of. Both the
  // order and the membership are fixed by the two expectations.
  ASSERT_TRUE(std::regex_search(pdf, order, std::regex(R"(/Order \[(\d+) 0 R (\d+) 0 R\])")));
  EXPECT_EQ(name_of[order[1]], "Walls");
  EXPECT_EQ(name_of[order[2]], "Notes");
  EXPECT_NE(pdf.find("/ON ["), std::string::npos);
  EXPECT_EQ(pdf.find("/OFF"), std::string::npos);

  // Resource names: /ocN -> object -> layer.
  std::map<std::string, std::string> layer_of;
  // Matches resource entries such as "/oc1 7 0 R". The slash is put back in front of the name so
  // that the key equals what PaintingByGroup returns.
  const std::regex prop(R"(/(oc\d+) (\d+) 0 R)");
  for (std::sregex_iterator it(pdf.begin(), pdf.end(), prop), end; it != end; ++it)
    layer_of["/" + (*it)[1].str()] = name_of[(*it)[2]];
  const auto groups = PaintingByGroup(Content(pdf));
  // Nothing painted outside a group; red strokes (the wall and the door in
  // it) only on Walls, green ones only on Notes.
  EXPECT_EQ(groups.count(""), 0u);
  int red = 0, green = 0;
  for (const auto& [resource, ops] : groups) {
    // A resource that was not declared gives an empty name here, which then fails the comparison
    // with Walls or Notes.
    const std::string layer = layer_of[resource];
    for (const std::string& op : ops) {
      if (op == "1.00 0.00 0.00 RG") {
        EXPECT_EQ(layer, "Walls");
        ++red;
      }
      if (op == "0.00 1.00 0.00 RG") {
        EXPECT_EQ(layer, "Notes");
        ++green;
      }
    }
  }
  // The reds are exactly the wall line and the door. For green only a minimum is asked, because
  // the number of strokes that the texts produce is not fixed by this test.
  EXPECT_EQ(red, 2);
  EXPECT_GE(green, 1);
}

// One character outside the code page is enough to switch the whole name: the o-umlaut alone would
// fit, the Omega does not, and then every letter is written as four hex digits.
TEST_F(PlotOptionsExport, LayerNamesOutsideCodePage1252AreUtf16) {
  std::string dxf = kLayersDxf;
  // Renames the layer in its table and in each entity on it, or they would fall on an unknown
  // layer. The new text does not contain the word searched for, so searching again from the same
  // place cannot loop forever.
  for (std::size_t at = dxf.find("Notes"); at != std::string::npos; at = dxf.find("Notes", at))
    dxf.replace(at, 5, "N\\U+00F6t\\U+03A9s");
  std::ofstream(dxf_, std::ios::binary) << dxf;
  TsgExportParams params = ModelParams();
  params.PdfLayers = true;
  const std::string pdf = Export(params);
  // N, o-umlaut, t, Omega, s after the byte-order mark.
  EXPECT_NE(pdf.find("/Name <FEFF004E00F6007403A90073>"), std::string::npos)
      << pdf.substr(pdf.find("/Type /OCG"), 200);
}

std::string PdfToText(const fs::path& pdf) {
  // Sends the extracted text to standard output and drops error messages. If the program cannot be
  // run the result is empty, so callers check first that it is installed.
  const std::string cmd = "pdftotext -q -layout '" + pdf.string() + "' - 2>/dev/null";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

// The content stream without the invisible text.
std::string WithoutText(const std::string& content) {
  std::string out;
  bool in_text = false;
  for (const std::string& line : testing::Lines(content)) {
    // BT is noticed before the line is copied and ET after it, so both markers are left out
    // together with everything between them.
    if (line == "BT") in_text = true;
    if (!in_text) out += line + "\n";
    if (line == "ET") in_text = false;
  }
  return out;
}

TEST_F(PlotOptionsExport, TextsBecomeSearchableWithoutChangingThePicture) {
  TsgExportParams params = ModelParams();
  const std::string plain = Export(params, "plain.pdf");
  params.SearchableText = true;
  const std::string searchable = Export(params, "text.pdf");
  const std::string content = Content(searchable);
  // Text rendering mode 3 neither fills nor strokes, so the letters can be found and copied but
  // add nothing to the picture.
  EXPECT_NE(content.find("3 Tr"), std::string::npos);
  EXPECT_NE(content.find("(Hello World) Tj"), std::string::npos);
  // Hello World fits a one-byte encoding and uses Helvetica; the text with the Omega does not and
  // needs a second font with two-byte codes.
  EXPECT_NE(searchable.find("/BaseFont /Helvetica /Encoding /WinAnsiEncoding"), std::string::npos);
  EXPECT_NE(searchable.find("/Encoding /Identity-H"), std::string::npos);
  // With the text blocks removed, both streams must be the same line for line. This holds the
  // option to adding text only.
  EXPECT_EQ(WithoutText(content), WithoutText(Content(plain)));
  if (!fs::exists("/usr/bin/pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
  const std::string text = PdfToText(dir_ / "text.pdf");
  EXPECT_NE(text.find("Hello World"), std::string::npos) << text;
  EXPECT_NE(text.find("Omega \xCE\xA9 sign"), std::string::npos) << text;
  // Without the option the letters are mere shapes, so the extractor finds no words.
  EXPECT_EQ(PdfToText(dir_ / "plain.pdf").find("Hello"), std::string::npos);
}

// The counterpart of the layer and text tests: with both options off the file stays at PDF 1.4 and
// carries none of the objects or operators they add.
TEST_F(PlotOptionsExport, AllOptionsOffWriteNothingOfThem) {
  const std::string pdf = Export(ModelParams());
  EXPECT_TRUE(pdf.starts_with("%PDF-1.4"));
  for (const char* absent : {"/OCProperties", "/Font", "/Properties"})
    EXPECT_EQ(pdf.find(absent), std::string::npos) << absent;
  for (const std::string& line : testing::Lines(Content(pdf))) {
    EXPECT_NE(line, "BT");
    EXPECT_FALSE(line.ends_with("BDC")) << line;
  }
}

// --- the layouts' own page setups ---------------------------------------------

struct PaperDrawing {
  testing::DrawingBuilder<> d;
  TsgDXFLayout* layout = nullptr;
  // With stray set, one more line lies 100000 units away. An export that fitted the layout's
  // extent to the page would shrink the frame to almost nothing, so the flag tells true scale from
  // fitting.
  explicit PaperDrawing(bool stray) {
    layout = d.db.LayoutAt(1);
    // A1 stored upright, plotted turned by 90 degrees: an 841 x 594 sheet,
    // 10 mm unprintable all round, paper units millimetres at 1:1.
    TsgPlotSettingsData& data = layout->PlotSettings().Data();
    data.PaperSize = {594.0, 841.0};
    data.PlotRotation = 1;
    data.Margins = {10.0, 10.0, 10.0, 10.0};
    data.PaperUnits = 1;
    // The frame of the printable area: 821 x 574 from the origin.
    AddLine(0, 0, 821, 0);
    AddLine(821, 0, 821, 574);
    AddLine(821, 574, 0, 574);
    AddLine(0, 574, 0, 0);
    if (stray) AddLine(100000, 100000, 100001, 100000);
    d.Finish();
  }
  void AddLine(double x0, double y0, double x1, double y1) {
    auto line = std::make_unique<TsgDXFLine>();
    line->SetPoint({x0, y0, 0});
    line->SetPoint1({x1, y1, 0});
    d.Add(layout->Block(), std::move(line));
  }
};

// The stroked paths of a content stream as their first point and extent.
struct PathBox {
  // The limits start inside out, so the first point replaces all four. A stream without points
  // leaves MinX above MaxX.
  double MinX = 1e18, MinY = 1e18, MaxX = -1e18, MaxY = -1e18;
};
// Looks at move and line operators alone and takes their numbers as written: curves are passed
// over, and neither a clip nor a transformation is applied.
PathBox StrokedBox(const std::string& content) {
  PathBox box;
  for (const std::string& line : testing::Lines(content)) {
    if (!line.ends_with(" m") && !line.ends_with(" l")) continue;
    double x = 0, y = 0;
    if (std::sscanf(line.c_str(), "%lf %lf", &x, &y) != 2) continue;
    box.MinX = std::min(box.MinX, x);
    box.MinY = std::min(box.MinY, y);
    box.MaxX = std::max(box.MaxX, x);
    box.MaxY = std::max(box.MaxY, y);
  }
  return box;
}

// Exports the same layout twice, first on the chosen page and then with its own page setup. The
// first run shows that the setup has no effect on the page size until UsePlotSettings is set.
TEST(LayoutPaper, PageSetupGivesPaperAndTrueScale) {
  for (const bool stray : {false, true}) {
    PaperDrawing drawing(stray);
    const fs::path pdf = fs::temp_directory_path() /
                         ("plotwright-layoutpaper-" + std::to_string(::getpid()) + ".pdf");
    TsgExportParams params;  // A4 portrait
    params.LayoutExportMode = 1;
    ExportImageToPdf(drawing.d.image, pdf.string(), params);
    const std::string chosen = testing::ReadFile(pdf);
    EXPECT_NE(chosen.find("/MediaBox [0 0 595.28 841.89]"), std::string::npos);

    params.UsePlotSettings = true;
    ExportImageToPdf(drawing.d.image, pdf.string(), params);
    const std::string own = testing::ReadFile(pdf);
    fs::remove(pdf);
    testing::ExpectSoundPdf(own);
    // A1 landscape: 841 x 594 mm.
    EXPECT_NE(own.find("/MediaBox [0 0 2383.94 1683.78]"), std::string::npos) << stray;
    // The frame at full size, 10 mm (28.35 points) in from the paper's edge,
    // whatever lies far outside the sheet.
    const PathBox box = StrokedBox(testing::Streams(own)[0]);
    EXPECT_NEAR(box.MinX, 28.35, 0.1) << stray;
    EXPECT_NEAR(box.MinY, 28.35, 0.1) << stray;
    EXPECT_NEAR(box.MaxX - box.MinX, 821 * 72 / 25.4, 0.2) << stray;
    EXPECT_NEAR(box.MaxY - box.MinY, 574 * 72 / 25.4, 0.2) << stray;
  }
}

// The layout's paper size is never set here, so there is nothing to take from its page setup and
// the default A4 portrait page has to remain even with UsePlotSettings on.
TEST(LayoutPaper, LayoutWithoutPaperFallsBackToTheChosenPage) {
  testing::DrawingBuilder<> d;
  auto line = std::make_unique<TsgDXFLine>();
  line->SetPoint({0, 0, 0});
  line->SetPoint1({100, 50, 0});
  d.Add(d.db.LayoutAt(1)->Block(), std::move(line));
  d.Finish();
  const fs::path pdf =
      fs::temp_directory_path() / ("plotwright-nopaper-" + std::to_string(::getpid()) + ".pdf");
  TsgExportParams params;
  params.LayoutExportMode = 1;
  ExportImageToPdf(d.image, pdf.string(), params);
  const std::string plain = testing::ReadFile(pdf);
  params.UsePlotSettings = true;
  ExportImageToPdf(d.image, pdf.string(), params);
  const std::string own = testing::ReadFile(pdf);
  fs::remove(pdf);
  // Same page, same placement (margins and border of the chosen page); only
  // the clip to the plot area differs.
  EXPECT_NE(own.find("/MediaBox [0 0 595.28 841.89]"), std::string::npos);
  EXPECT_EQ(StrokedBox(testing::Streams(own)[0]).MinX, StrokedBox(testing::Streams(plain)[0]).MinX);
}

}  // namespace
}  // namespace plotwright
