/*
 * Runs the PDF writer on fake drawings and reads the resulting bytes back. During an export the
 * callbacks stored in a FakeDrawing call the output hooks, the writer turns those calls into
 * content lines, and Export returns the whole file as one string. Lines, Streams and PageContent
 * take that string apart, while the drawing records the rectangles it was given. Hook coordinates
 * are fortieths of a point, so 40 units print as 1.00. Object numbers run in a fixed order:
 * catalog, page tree and information as 1 to 3, page and content pairs, shared resources, then
 * images.
 */
#include "render/pdf_export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "fake_image.h"
#include "pdf_check.h"
#include "pdf_export_fixture.h"

namespace plotwright {
namespace {

using testing::A4Landscape;
using testing::Box;
using testing::Export;
using testing::FakeDrawing;
using testing::FakeImage;
using testing::FakeLayout;
using testing::Lines;

// Builds a drawing with the single layout "Model". The callback runs later, during the export, so
// whatever it captures by reference must live until then; a null callback stands for a layout that
// draws nothing. Tests keep the returned pointer to read what the drawing recorded.
std::shared_ptr<FakeDrawing> OneLayout(std::function<void(TsgOutputHooks&, const TRect&)> draw,
                                       TFRect box = Box(0, 0, 100, 50)) {
  auto drawing = std::make_shared<FakeDrawing>();
  drawing->Layouts.push_back({"Model", box, std::nullopt, 1, std::move(draw)});
  return drawing;
}

// The content stream of page `page`: streams are written page by page, images
// after all pages.
std::vector<std::string> PageContent(const std::string& pdf, std::size_t page = 0) {
  const auto streams = testing::Streams(pdf);
  EXPECT_GT(streams.size(), page);
  // EXPECT_GT does not leave the function, so a missing page must be caught here again; the caller
  // then compares against an empty list instead of reading past the end.
  return streams.size() > page ? Lines(streams[page]) : std::vector<std::string>{};
}

// Finds the first line that matches in full, and gives lines.size() when there is none. Callers
// that index from the result therefore assert an upper bound first.
std::size_t IndexOf(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<std::size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

// Mode 2 picks a layout by name and mode 1 takes the paper layouts. A name that matches nothing is
// an error, whereas a mode that selects nothing still has to give a valid document.
TEST(PdfExport, UnknownLayoutNameFailsAndAnEmptySelectionGivesOneBlankPage) {
  auto drawing = OneLayout(nullptr);
  drawing->Layouts.push_back({"Layout1", Box(0, 0, 10, 10), std::nullopt, 1, nullptr});
  FakeImage image(drawing);
  TsgPDFExport exporter(image);
  TsgExportParams params = A4Landscape();
  params.LayoutExportMode = 2;
  params.LayoutNameExportMode = "Sheet 7";
  exporter.ApplyParams(params);
  try {
    Export(exporter);
    ADD_FAILURE() << "an unknown layout name was exported";
  } catch (const EsgExportError& e) {
    EXPECT_STREQ(e.what(), "no layout named \"Sheet 7\"");
  }
  // The name is looked up before drawing starts, so the failed export has not touched a layout.
  EXPECT_TRUE(drawing->DrawnLayouts.empty());

  // Only the model, and "every paper layout" asked: one blank page of the
  // chosen size, never a document without a page.
  auto model_only = OneLayout(nullptr);
  FakeImage model_image(model_only);
  TsgPDFExport paper(model_image);
  // The params still hold the name "Sheet 7" from above. In this mode it plays no part, so the
  // export succeeds.
  params.LayoutExportMode = 1;
  paper.ApplyParams(params);
  const std::string pdf = Export(paper);
  testing::ExpectSoundPdf(pdf);
  EXPECT_NE(pdf.find("/Count 1\r\n"), std::string::npos);
  EXPECT_NE(pdf.find("/MediaBox [0 0 841.89 595.28]"), std::string::npos);
  // Even the blank page owns a content stream, and the count of one also shows that the model was
  // not exported beside it.
  EXPECT_EQ(testing::Streams(pdf).size(), 1u);
}

// The drawing is scaled by whichever side of the printable area it reaches first. For 400 x 300 on
// A4 across, filling the width of 287 mm would need 215.25 mm of height, more than the 200
// available, so the height decides and the width becomes 200 * 4 / 3 = 266.67 mm.
TEST(PdfExport, PlacementFillsThePrintableAreaWithTheAspectKept) {
  struct Case {
    double box_w, box_h, page_w, page_h;
    double want_w, want_h;  // millimetres
  };
  // A4 with 5 mm margins: 287 x 200 printable across, 200 x 287 upright.
  const std::vector<Case> cases = {
      {400, 300, 297, 210, 266.67, 200.0},  // 4:3 across: the height limits
      {400, 300, 210, 297, 200.0, 150.0},   // 4:3 upright: the width limits
      {100, 100, 297, 210, 200.0, 200.0},   // 1:1 across
      {100, 100, 210, 297, 200.0, 200.0},   // 1:1 upright
      {1000, 10, 297, 210, 287.0, 2.87},    // a long strip
  };
  for (const Case& c : cases) {
    auto drawing = OneLayout(nullptr, Box(0, 0, c.box_w, c.box_h));
    FakeImage image(drawing);
    TsgPDFExport exporter(image);
    TsgExportParams params;
    params.PageWidth = c.page_w;
    params.PageHeight = c.page_h;
    exporter.ApplyParams(params);
    Export(exporter);
    ASSERT_EQ(drawing->DrawnRects.size(), 1u);
    const TRect r = drawing->DrawnRects[0];
    // Millimetres per device unit: 0.025 point, at 72 points to 25.4 mm, or about 0.0088 mm. The
    // tolerance of 0.05 mm below therefore allows between five and six units of rounding.
    const double unit_mm = 0.025 * 25.4 / 72;
    EXPECT_NEAR((r.Right - r.Left) * unit_mm, c.want_w, 0.05) << c.box_w << " on " << c.page_w;
    EXPECT_NEAR((r.Bottom - r.Top) * unit_mm, c.want_h, 0.05) << c.box_w << " on " << c.page_w;
    // Centred on the page.
    const double page_w = c.page_w / unit_mm, page_h = c.page_h / unit_mm;
    // The left gap must equal the right one. Page and rectangle are rounded to whole units
    // separately, so the two gaps may differ by a unit or two.
    EXPECT_NEAR(r.Left, page_w - r.Right, 2.5);
    EXPECT_NEAR(r.Top, page_h - r.Bottom, 2.5);
  }
}

TEST(PdfExport, PageObjectsPlacementAndContentOfOneA4LandscapePage) {
  auto drawing = OneLayout([](TsgOutputHooks& hooks, const TRect&) {
    // Colours keep red in the lowest byte, so 0x0000FF comes out as "1.00 0.00 0.00". The points
    // are divided by 40 with no flip of y: 100, 200 becomes 2.50 5.00.
    hooks.OnSetColor(0x0000FF, TsgColorTarget::kPen);
    hooks.OnSetPenWidth(0.0);
    const TPoint line[] = {{100, 200}, {300, 400}};
    hooks.OnPolyline(line);
  });
  FakeImage image(drawing);
  TsgPDFExport exporter(image);
  exporter.ApplyParams(A4Landscape());
  const std::string pdf = Export(exporter);
  const auto lines = Lines(pdf);
  // Catalog, page tree with one kid, information, then the page object with its
  // media box directly before its contents line.
  const std::vector<std::string> page_object{"4 0 obj",
                                             "<< /Type /Page",
                                             "/Parent 2 0 R",
                                             "/MediaBox [0 0 841.89 595.28]",
                                             "/Contents 5 0 R",
                                             "/Resources 6 0 R",
                                             ">>",
                                             "endobj",
                                             "5 0 obj",
                                             "<<"};
  const std::size_t at = IndexOf(lines, "4 0 obj");
  // Guards the slice below: if the object is missing, IndexOf gives the line count and the
  // iterators would run past the end.
  ASSERT_LT(at + page_object.size(), lines.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(at),
                                     lines.begin() + static_cast<long>(at + page_object.size())),
            page_object);
  EXPECT_EQ(lines[IndexOf(lines, "/Kids") + 1], "[4 0 R]");
  EXPECT_EQ(lines[IndexOf(lines, "/Kids") + 2], "/Count 1");
  // The drawing box 100 x 50 is wider than tall: its width fills 287 mm, and
  // the rectangle is centred on the page.
  ASSERT_EQ(drawing->DrawnRects.size(), 1u);
  // The width is 33109 - 568 = 32541 units, 287 mm with the fraction dropped, and the height 16270
  // is half of it, also cut. On a page of 33676 x 23811 units the margins would be 567.5 and
  // 3770.5, which come out as 568 and 3771.
  EXPECT_EQ(drawing->DrawnRects[0], (TRect{568, 3771, 33109, 20041}));
  EXPECT_EQ(PageContent(pdf), (std::vector<std::string>{"1.00 0.00 0.00 RG", "0.00 w",
                                                        "2.50 5.00 m", "7.50 10.00 l", "S"}));
  testing::ExpectSoundPdf(pdf);
}

TEST(PdfExport, PlacementFitsTheHeightForTallDrawings) {
  auto drawing = OneLayout(nullptr, Box(0, 0, 10, 100));
  FakeImage image(drawing);
  TsgPDFExport exporter(image);
  exporter.ApplyParams(A4Landscape());
  Export(exporter);
  ASSERT_EQ(drawing->DrawnRects.size(), 1u);
  const TRect r = drawing->DrawnRects[0];
  // The larger side (height) gets 200 mm: 200 / 0.025 units of a point.
  const double height_mm = (r.Bottom - r.Top) * 0.025 * 25.4 / 72;
  EXPECT_NEAR(height_mm, 200.0, 0.01);
  // Whole-number division on purpose: the short side is cut, not rounded. For a height of 22677
  // units the width is 2267, where rounding would give 2268.
  EXPECT_EQ(r.Right - r.Left, (r.Bottom - r.Top) / 10);
  // Centred: equal space left and right, top and bottom, up to the rounding of
  // the page's and the rectangle's halves.
  const int page_w = static_cast<int>(297 / (25.4 / 72) / 0.025 + 0.5);
  // Adding 0.5 before the cast rounds to the nearest unit, giving 23811 for 210 mm.
  const int page_h = static_cast<int>(210 / (25.4 / 72) / 0.025 + 0.5);
  EXPECT_LE(std::abs(r.Left - (page_w - r.Right)), 2);
  EXPECT_LE(std::abs(r.Top - (page_h - r.Bottom)), 2);
}

TEST(PdfExport, PlotSettingsGivePaperAndNoMargins) {
  auto drawing = OneLayout(nullptr, Box(0, 0, 100, 50));
  drawing->Layouts[0].Paper = TsgLayoutPaper{210.0, 297.0, 1};  // A4 portrait turned 90 degrees
  FakeImage image(drawing);
  TsgPDFExport exporter(image);
  // These defaults describe an upright page, so the landscape media box expected below can come
  // only from the layout's own paper and its turn.
  TsgExportParams params;  // A4 portrait page in the settings
  params.UsePlotSettings = true;
  exporter.ApplyParams(params);
  const std::string pdf = Export(exporter);
  EXPECT_NE(pdf.find("/MediaBox [0 0 841.89 595.28]"), std::string::npos);
  ASSERT_EQ(drawing->DrawnRects.size(), 1u);
  // No margins on paper without unprintable edges: the width fills the
  // whole 297 mm from 0, centred in height.
  const TRect r = drawing->DrawnRects[0];
  EXPECT_EQ(r.Left, 0);
  // A 100 x 50 box filling 297 mm is 148.5 mm high, which leaves 61.5 mm of the 210, or 30.75 mm
  // above and below.
  EXPECT_NEAR(r.Top * 0.025 * 25.4 / 72, (210.0 - 148.5) / 2, 0.01);
  EXPECT_NEAR((r.Right - r.Left) * 0.025 * 25.4 / 72, 297.0, 0.01);
  // The setting must also reach the image while it draws, not just the choice of the page size.
  EXPECT_TRUE(drawing->UsePlotSettingsWhileDrawing[0]);
  testing::ExpectSoundPdf(pdf);
}

TEST(PdfExport, NonWhiteBackgroundFillsThePageFirst) {
  auto drawing = OneLayout([](TsgOutputHooks& hooks, const TRect&) {
    const TPoint line[] = {{0, 0}, {40, 40}};
    hooks.OnPolyline(line);
  });
  FakeImage image(drawing);
  {
    TsgPDFExport exporter(image);
    TsgExportParams params = A4Landscape();
    params.BackgroundColor = 0x0000FF;  // red
    exporter.ApplyParams(params);
    const std::string pdf = Export(exporter);
    // The fill has to come before the drawing's own lines, since later painting covers earlier
    // painting in PDF. Its size is the page in whole units: 33676 / 40 = 841.90, slightly more
    // than the 841.89 of the media box, which is not rounded to units.
    const auto content = PageContent(pdf);
    ASSERT_GE(content.size(), 3u);
    EXPECT_EQ(content[0], "1.00 0.00 0.00 rg");
    // round(297 mm / (25.4/72) / 0.025) = 33676 units, 23811 for 210 mm.
    EXPECT_EQ(content[1], "0.00 0.00 841.90 595.28 re");
    EXPECT_EQ(content[2], "f");
    testing::ExpectSoundPdf(pdf);
  }
  {
    // A new exporter on the same image starts with the default background, so the red of the first
    // export must not carry over.
    TsgPDFExport exporter(image);
    exporter.ApplyParams(A4Landscape());
    const auto content = PageContent(Export(exporter));
    ASSERT_FALSE(content.empty());
    EXPECT_EQ(content[0], "0.00 w") << "a white page has no background rectangle";
  }
}

// Text that fits one byte per character is written in parentheses, with parentheses and
// backslashes escaped; other text becomes hexadecimal UTF-16 with the byte order mark FEFF. The
// UTF-8 pair C3 B6 is character F6 and stays a single byte, while the two characters of the
// subject, 65E5 and 672C, need the second form.
TEST(PdfExport, InformationEntriesAreEscapedOrWrittenAsUtf16) {
  FakeImage image(OneLayout(nullptr));
  TsgPDFExport exporter(image);
  TsgExportParams params = A4Landscape();
  params.Title = "Plan (rev. 2";
  params.Author = "J\xC3\xB6rg";
  params.Subject = "\xE6\x97\xA5\xE6\x9C\xAC";
  params.Keywords = "a\\b";
  exporter.ApplyParams(params);
  const std::string pdf = Export(exporter);
  const auto lines = Lines(pdf);
  const std::size_t info = IndexOf(lines, "3 0 obj");
  // The entries are checked by their distance from the object's first line, so their order is part
  // of the expectation.
  ASSERT_LT(info + 9, lines.size());
  EXPECT_EQ(lines[info + 2], "/Title(Plan \\(rev. 2)");
  EXPECT_EQ(lines[info + 3], "/Author(J\xF6rg)");
  EXPECT_EQ(lines[info + 4], "/Creator(Plotwright)");
  EXPECT_EQ(lines[info + 5], "/Producer(Plotwright)");
  EXPECT_EQ(lines[info + 6], "/Subject<FEFF65E5672C>");
  EXPECT_EQ(lines[info + 7], "/Keywords(a\\\\b)");
  testing::ExpectSoundPdf(pdf);
}

// One page that goes through the path hooks in turn; the expected list below follows the order of
// these calls. A positive pen width is set before the stroke and put back with "0 w" after it, so
// later strokes at width zero need no width line.
TEST(PdfExport, PathsSkipRepeatedPointsAndResetPositiveWidths) {
  auto drawing = OneLayout([](TsgOutputHooks& hooks, const TRect&) {
    hooks.OnSetPenWidth(0.5);
    // Repeats that directly follow a point are dropped: five points leave 0 0, 1 0 and 1 1, that
    // is one "m" and two "l".
    const TPoint repeated[] = {{0, 0}, {0, 0}, {40, 0}, {40, 0}, {40, 40}};
    hooks.OnPolyline(repeated);
    // Dropping repeats would leave no segment here, yet the mark must stay visible. Its width and
    // round cap sit between "q" and "Q", so no "0 w" follows it.
    const TPoint two_same[] = {{80, 80}, {80, 80}};
    hooks.OnPolyline(two_same);
    hooks.OnSetPenWidth(0.0);
    const TPoint tri[] = {{0, 0}, {40, 0}, {0, 40}};
    hooks.OnPolygon(tri);
    // Both rings lie in one array and counts cuts it into 3 + 3 points. As polygons they share one
    // even-odd fill, "f*", so the inner ring becomes a hole; as polylines each piece is stroked by
    // itself and left open.
    const TPoint rings[] = {{0, 0}, {80, 0}, {80, 80}, {0, 0}, {40, 0}, {40, 40}};
    const std::int32_t counts[] = {3, 3};
    hooks.OnPolyPolygon(rings, counts);
    hooks.OnPolyPolyline(rings, counts);
    // Edges become a corner and a size: -40, 8, 0, 16 gives x -1.00, y 0.20, width 1.00 and height
    // 0.20. Negative positions are kept.
    const TRect rects[] = {{0, 0, 40, 80}, {-40, 8, 0, 16}};
    hooks.OnFillRects(rects);
    // A PDF clip can only shrink within a graphics state, so the save and restore around it are
    // the way back to the unclipped page.
    hooks.OnSaveState();
    hooks.OnClipRects(rects);
    hooks.OnRestoreState();
  });
  FakeImage image(drawing);
  TsgPDFExport exporter(image);
  exporter.ApplyParams(A4Landscape());
  const std::string pdf = Export(exporter);
  const std::vector<std::string> expected{
      "0.50 w", "0.00 0.00 m", "1.00 0.00 l", "1.00 1.00 l", "S", "0 w",
      // A path on one point is a dot: a round-capped stroke of the pen's
      // width, its state bracketed.
      "q", "0.50 w 1 J", "2.00 2.00 m", "2.00 2.00 l", "S", "Q", "0.00 0.00 m", "1.00 0.00 l",
      "0.00 1.00 l", "f", "0.00 0.00 m", "2.00 0.00 l", "2.00 2.00 l", "h", "0.00 0.00 m",
      "1.00 0.00 l", "1.00 1.00 l", "h", "f*", "0.00 0.00 m", "2.00 0.00 l", "2.00 2.00 l", "S",
      "0.00 0.00 m", "1.00 0.00 l", "1.00 1.00 l", "S", "0.00 0.00 1.00 2.00 re",
      "-1.00 0.20 1.00 0.20 re", "f", "q", "0.00 0.00 1.00 2.00 re", "-1.00 0.20 1.00 0.20 re",
      "W n", "Q"};
  EXPECT_EQ(PageContent(pdf), expected);
  testing::ExpectSoundPdf(pdf);
}

TEST(PdfExport, GraphicsStateStaysBalancedAndAnEmptyClipHidesEverything) {
  auto drawing = OneLayout([](TsgOutputHooks& hooks, const TRect&) {
    hooks.OnRestoreState();  // nothing saved: dropped
    hooks.OnSaveState();
    hooks.OnClipRects({});
    hooks.OnSaveState();  // never restored: closed at the end of the page
  });
  FakeImage image(drawing);
  TsgPDFExport exporter(image);
  exporter.ApplyParams(A4Landscape());
  const std::string pdf = Export(exporter);
  // The empty clip is written as a rectangle of no area, because "W n" needs a path to clip to.
  // Neither save is restored by the callback, so two "Q" close the page.
  EXPECT_EQ(PageContent(pdf),
            (std::vector<std::string>{"q", "0.00 0.00 0.00 0.00 re", "W n", "q", "Q", "Q"}));
  testing::ExpectSoundPdf(pdf);
}

// A PDF page starts with a fresh graphics state, so a colour remembered from the page before would
// be missing if it were not sent again. On one page the repeated pen colour is dropped, whereas
// brush and font both set the fill colour and give two equal lines. The background brush writes
// nothing here.
TEST(PdfExport, ColoursAreResentOnEveryPageAndPenColoursOnlyOnChange) {
  auto draw = [](TsgOutputHooks& hooks, const TRect&) {
    hooks.OnSetColor(0x00FF00, TsgColorTarget::kPen);
    hooks.OnSetColor(0x00FF00, TsgColorTarget::kPen);
    hooks.OnSetColor(0x102030, TsgColorTarget::kBrush);
    hooks.OnSetColor(0x102030, TsgColorTarget::kFont);
    hooks.OnSetColor(0x000000, TsgColorTarget::kBackgroundBrush);
  };
  auto drawing = std::make_shared<FakeDrawing>();
  drawing->Layouts.push_back({"Model", Box(0, 0, 10, 10), std::nullopt, 1, draw});
  drawing->Layouts.push_back({"Layout1", Box(0, 0, 10, 10), std::nullopt, 1, draw});
  FakeImage image(drawing);
  TsgPDFExport exporter(image);
  exporter.ApplyParams(A4Landscape());
  const std::string pdf = Export(exporter);
  // In 0x102030 the low byte 0x30 is red: 48 / 255 = 0.19, then 32 / 255 = 0.13 and 16 / 255 =
  // 0.06.
  const std::vector<std::string> expected{"0.00 1.00 0.00 RG", "0.19 0.13 0.06 rg",
                                          "0.19 0.13 0.06 rg"};
  EXPECT_EQ(PageContent(pdf, 0), expected);
  EXPECT_EQ(PageContent(pdf, 1), expected);
  testing::ExpectSoundPdf(pdf);
}

// Makes a bitmap with the smallest stride and a fixed byte pattern. As 37 is odd, i * 37 takes 256
// different values before it repeats, so shifted or swapped bytes show up in a comparison.
TsgBitmap Indexed(int bits, std::vector<std::uint32_t> palette, int width = 8, int height = 6) {
  TsgBitmap b;
  b.Width = width;
  b.Height = height;
  b.BitsPerPixel = bits;
  b.Palette = std::move(palette);
  b.Stride = TsgBitmap::MinStride(width, bits);
  b.Pixels.resize(b.Stride * static_cast<std::size_t>(height));
  for (std::size_t i = 0; i < b.Pixels.size(); ++i) b.Pixels[i] = static_cast<std::uint8_t>(i * 37);
  return b;
}

TEST(PdfExport, PaletteImagesGiveTheIndexedColourSpaceLines) {
  const TsgBitmap mono = Indexed(1, {0x000000, 0xFFFFFF});
  std::vector<std::uint32_t> sixteen;
  for (std::uint32_t i = 0; i < 16; ++i) sixteen.push_back(i * 0x111111);
  const TsgBitmap nibbles = Indexed(4, sixteen, 7, 6);
  auto drawing = OneLayout([&](TsgOutputHooks& hooks, const TRect&) {
    // The rectangle is 400 x 300 units with its corner at 40, 80, hence the scale 10.00 and 7.50
    // and the offset 1.00 2.00 in the matrix.
    hooks.OnDrawImage(TRect{40, 80, 440, 380}, mono);
    // The first corner is the origin, the second gives the direction of the rows, 10.00 1.00, and
    // the third that of the columns, 0.00 5.00. The fourth follows from these three, as a matrix
    // can only make a parallelogram.
    const TPoint corners[] = {{0, 0}, {400, 40}, {0, 200}, {400, 240}};
    hooks.OnDrawImagePoints(corners, nibbles);
  });
  FakeImage image(drawing);
  TsgPDFExport exporter(image);
  exporter.ApplyParams(A4Landscape());
  const std::string pdf = Export(exporter);
  const auto lines = Lines(pdf);

  // Resources name both images with their object numbers (after the one page).
  const std::size_t res = IndexOf(lines, "6 0 obj");
  ASSERT_LT(res + 7, lines.size());
  EXPECT_EQ(lines[res + 4], " /Im7 7 0 R");
  EXPECT_EQ(lines[res + 5], " /Im8 8 0 R");
  EXPECT_EQ(lines[res + 6], ">>");

  const std::size_t im7 = IndexOf(lines, "7 0 obj");
  ASSERT_LT(im7 + 6, lines.size());
  EXPECT_EQ(lines[im7 + 1], "<< /Type /XObject /Subtype /Image /Width 8 /Height 6");
  EXPECT_EQ(lines[im7 + 2], "/BitsPerComponent 1");
  // The number after the base colour space is the highest index, not the count: 1 for two colours,
  // and 15 for the sixteen below.
  EXPECT_EQ(lines[im7 + 3], "/ColorSpace [/Indexed /DeviceRGB 1");
  EXPECT_EQ(lines[im7 + 4], "< 000000 FFFFFF");
  EXPECT_EQ(lines[im7 + 5], ">]");
  // Just the start is compared, because the length depends on how well the data compresses.
  EXPECT_TRUE(lines[im7 + 6].starts_with("/Filter /FlateDecode /Length "));

  const std::size_t im8 = IndexOf(lines, "8 0 obj");
  ASSERT_LT(im8 + 10, lines.size());
  EXPECT_EQ(lines[im8 + 2], "/BitsPerComponent 4");
  EXPECT_EQ(lines[im8 + 3], "/ColorSpace [/Indexed /DeviceRGB 15");
  // The two-colour palette fits on the bracket's line; this longer one starts a new line and lists
  // four colours per line.
  EXPECT_EQ(lines[im8 + 4], "<");
  EXPECT_EQ(lines[im8 + 5], " 000000 111111 222222 333333");
  EXPECT_EQ(lines[im8 + 6], " 444444 555555 666666 777777");
  EXPECT_EQ(lines[im8 + 7], " 888888 999999 AAAAAA BBBBBB");
  EXPECT_EQ(lines[im8 + 8], " CCCCCC DDDDDD EEEEEE FFFFFF");
  EXPECT_EQ(lines[im8 + 9], ">]");

  // Pixel rows are copied as they are; the content places the first image
  // into its rectangle and maps the second onto its skewed corners.
  const auto streams = testing::Streams(pdf);
  ASSERT_EQ(streams.size(), 3u);
  EXPECT_EQ(streams[1], std::string(mono.Pixels.begin(), mono.Pixels.end()));
  EXPECT_EQ(streams[2], std::string(nibbles.Pixels.begin(), nibbles.Pixels.end()));
  const auto content = Lines(streams[0]);
  EXPECT_EQ(content,
            (std::vector<std::string>{"q", "10.00 0 0 7.50 1.00 2.00 cm", "/Im7 Do", "Q", "q",
                                      "10.00 1.00 0.00 5.00 0.00 0.00 cm", "/Im8 Do", "Q"}));
  testing::ExpectSoundPdf(pdf);
}

// Both bitmaps lose something on the way: the 24-bit one its two padding bytes per row, so 18 of
// 20 remain, and its blue-first order; the 16-bit one the low bits of its colours, as four bits
// per component are kept.
TEST(PdfExport, TrueColourImagesAreWrittenAsRgb) {
  TsgBitmap bgr;
  bgr.Width = 6;
  bgr.Height = 6;
  bgr.BitsPerPixel = 24;
  bgr.Stride = 20;  // rows padded to four bytes
  bgr.Pixels.assign(bgr.Stride * 6, 0);
  bgr.Pixels[0] = 0x11;  // B
  bgr.Pixels[1] = 0x22;  // G
  bgr.Pixels[2] = 0x33;  // R
  TsgBitmap hi = bgr;
  hi.BitsPerPixel = 16;
  hi.Width = 7;  // odd: each row ends with a padding nibble
  hi.Stride = 14;
  hi.Pixels.assign(hi.Stride * 6, 0);
  hi.Pixels[0] = 0xFF;  // 0xF0FF: red 11110, green 000111, blue 11111
  hi.Pixels[1] = 0xF0;
  auto drawing = OneLayout([&](TsgOutputHooks& hooks, const TRect&) {
    hooks.OnDrawImage(TRect{0, 0, 60, 60}, bgr);
    hooks.OnDrawImage(TRect{0, 0, 70, 60}, hi);
  });
  FakeImage image(drawing);
  TsgPDFExport exporter(image);
  exporter.ApplyParams(A4Landscape());
  const std::string pdf = Export(exporter);
  EXPECT_NE(pdf.find("/BitsPerComponent 8\r\n/ColorSpace /DeviceRGB\r\n"), std::string::npos);
  EXPECT_NE(pdf.find("/BitsPerComponent 4\r\n/ColorSpace /DeviceRGB\r\n"), std::string::npos);
  const auto streams = testing::Streams(pdf);
  ASSERT_EQ(streams.size(), 3u);
  ASSERT_EQ(streams[1].size(), 6u * 18u);
  // The length is given explicitly because the expected bytes include a zero, which would
  // otherwise end the string after three.
  EXPECT_EQ(streams[1].substr(0, 4), std::string("\x33\x22\x11\x00", 4));
  // 7 pixels x 3 nibbles = 21 nibbles + 1 padding = 11 bytes per row.
  ASSERT_EQ(streams[2].size(), 6u * 11u);
  // The top four bits of red 11110, green 000111 and blue 11111 are F, 1 and F. The next pixel is
  // black, so its first nibble fills the second byte: F1 F0.
  EXPECT_EQ(streams[2].substr(0, 2), std::string("\xF1\xF0", 2));
  testing::ExpectSoundPdf(pdf);
}

// Each bitmap fails for one reason: too narrow, an unknown depth, too few bytes, or no palette.
// Skipping them must leave the rest of the document intact.
TEST(PdfExport, UnsupportedOrBrokenImagesAreSkipped) {
  TsgBitmap tiny = Indexed(8, {0, 0xFFFFFF}, 5, 40);  // only 5 pixels wide
  TsgBitmap odd_depth = Indexed(8, {0}, 10, 10);
  // Changing the depth after building keeps more than enough pixel data for 2 bits, so the depth
  // itself is what rules the image out.
  odd_depth.BitsPerPixel = 2;
  TsgBitmap truncated = Indexed(8, {0}, 10, 10);
  // Ten rows of ten 8-bit pixels need at least 100 bytes, so half the rows would be read past the
  // end of the buffer.
  truncated.Pixels.resize(50);
  TsgBitmap no_palette = Indexed(8, {}, 10, 10);
  auto drawing = OneLayout([&](TsgOutputHooks& hooks, const TRect&) {
    for (const TsgBitmap* b : {&tiny, &odd_depth, &truncated, &no_palette}) {
      hooks.OnDrawImage(TRect{0, 0, 10, 10}, *b);
    }
  });
  FakeImage image(drawing);
  TsgPDFExport exporter(image);
  exporter.ApplyParams(A4Landscape());
  const std::string pdf = Export(exporter);
  // Image dictionaries are stored uncompressed, so a plain search of the file finds them.
  EXPECT_EQ(pdf.find("/Subtype /Image"), std::string::npos);
  EXPECT_EQ(pdf.find(" Do"), std::string::npos);
  testing::ExpectSoundPdf(pdf);
}

TEST(PdfExport, LargeImagesRoundTrip) {
  // Several pages and images: offsets must stay right after long binary lines.
  TsgBitmap big;
  big.Width = 300;
  big.Height = 200;
  big.BitsPerPixel = 32;
  big.Stride = 1200;
  big.Pixels.resize(big.Stride * 200);
  // Scatters the byte values so that the image is not one long run that compresses to almost
  // nothing; the objects after it then lie at large offsets.
  for (std::size_t i = 0; i < big.Pixels.size(); ++i) {
    big.Pixels[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 24);
  }
  auto draw = [&](TsgOutputHooks& hooks, const TRect& r) {
    hooks.OnDrawImage(r, big);
    const TPoint diag[] = {{r.Left, r.Top}, {r.Right, r.Bottom}};
    hooks.OnPolyline(diag);
  };
  auto drawing = std::make_shared<FakeDrawing>();
  for (int i = 0; i < 3; ++i) {
    drawing->Layouts.push_back({"L" + std::to_string(i), Box(0, 0, 30, 20), std::nullopt, 1, draw});
  }
  FakeImage image(drawing);
  TsgPDFExport exporter(image);
  exporter.ApplyParams(A4Landscape());
  const std::string pdf = Export(exporter);
  // Three pages take 4 to 9 in pairs, so the page objects are 4, 6 and 8 and the shared resources
  // are 10. Drawing the same bitmap on three pages gives three image objects, 11 to 13.
  EXPECT_NE(pdf.find("[4 0 R 6 0 R 8 0 R]"), std::string::npos);
  EXPECT_NE(pdf.find("/Resources 10 0 R"), std::string::npos);
  EXPECT_NE(pdf.find(" /Im13 13 0 R"), std::string::npos);
  testing::ExpectSoundPdf(pdf);
}

TEST(PdfExport, BadSettingsAreRefusedBeforeAnythingIsWritten) {
  FakeImage image(OneLayout(nullptr));
  // NaN needs its own case: comparing it with zero is false in both directions, so a test for
  // "zero or less" alone would let it through.
  for (double quality : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
    TsgPDFExport exporter(image);
    TsgExportParams params = A4Landscape();
    params.Quality = quality;
    exporter.ApplyParams(params);
    std::ostringstream out;
    // ApplyParams takes the bad value without complaint; the refusal comes on saving, before the
    // first byte, so the caller's stream stays empty.
    EXPECT_THROW(exporter.SaveToStream(out), EsgExportError);
    EXPECT_TRUE(out.str().empty());
  }
  TsgPDFExport exporter(image);
  TsgExportParams params = A4Landscape();
  // The layout brings no paper of its own, so this width is the one used for the page, and zero
  // leaves nothing to place the drawing on.
  params.PageWidth = 0;
  exporter.ApplyParams(params);
  std::ostringstream out;
  EXPECT_THROW(exporter.SaveToStream(out), EsgExportError);
}

}  // namespace
}  // namespace plotwright
