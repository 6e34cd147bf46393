// Raster images and wipeouts from the drawing to the PDF page.
#include <gtest/gtest.h>
#include <png.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

#include "drawing_fixture.h"
#include "fake_image.h"
#include "model/curves.h"
#include "model/images.h"
#include "pdf_check.h"
#include "render/drawing_export.h"
#include "render/pdf_export.h"

namespace plotwright {
namespace {

namespace fs = std::filesystem;
using testing::FakeDrawing;
using testing::FakeImage;

// --- helpers -------------------------------------------------------------------------

TsgBitmap Rgb(int width, int height) {
  // Every byte is 0x40, a flat grey. The buffer is sized by Stride rather than Width * 3, so
  // padding at the end of a row, if MinStride adds it, is backed by memory.
  TsgBitmap b;
  b.Width = width;
  b.Height = height;
  b.BitsPerPixel = 24;
  b.Stride = TsgBitmap::MinStride(width, 24);
  b.Pixels.assign(b.Stride * static_cast<std::size_t>(height), 0x40);
  return b;
}

// Splits at CRLF and drops the separators. Text that ends in CRLF gives a last empty string, and
// empty text gives one empty string, so callers match on line content and don't rely on the number
// of lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    // When no separator was left, end is text.size(), so this puts start past the size and ends
    // the loop.
    start = end + 2;
  }
  return out;
}

// Picks out the lines that set a transformation matrix. The leading space in the suffix keeps a
// longer word that merely ends in "cm" from matching.
std::vector<std::string> CmLines(const std::string& content) {
  std::vector<std::string> out;
  for (const std::string& l : Lines(content))
    if (l.ends_with(" cm")) out.push_back(l);
  return out;
}

std::vector<double> Numbers(const std::string& line) {
  std::vector<double> v;
  std::istringstream in(line);
  std::string word;
  while (in >> word) {
    double d = 0;
    const auto r = std::from_chars(word.data(), word.data() + word.size(), d);
    // A word counts when from_chars consumes all of it, so the operator name drops out: "10.00 0 0
    // 7.50 1.00 2.00 cm" gives six numbers.
    if (r.ec == std::errc() && r.ptr == word.data() + word.size()) v.push_back(d);
  }
  return v;
}

// The PDF of one A4 landscape page whose drawing sends the given primitives.
std::string ExportOnePage(std::function<void(TsgOutputHooks&, const TRect&)> draw) {
  // The whole export runs in memory. The callback draws in the drawing's own units, and the tests
  // below expect 0.025 point on the page for each of them.
  auto drawing = std::make_shared<FakeDrawing>();
  testing::FakeLayout layout;
  layout.Name = "Model";
  layout.Draw = std::move(draw);
  drawing->Layouts.push_back(layout);
  FakeImage image(drawing);
  TsgPDFExport exporter(image);
  TsgExportParams params;
  params.PageWidth = 297;
  params.PageHeight = 210;
  exporter.ApplyParams(params);
  std::ostringstream out;
  exporter.SaveToStream(out);
  return out.str();
}

// Hooks that also record the raster calls.
class ImageHooks : public testing::RecordingHooks {
 public:
  // The corners are copied because the span is valid just during the call. The bitmap is borrowed,
  // so it must outlive the record if a test looks at it afterwards.
  struct Call {
    std::vector<TPoint> Corners;
    const TsgBitmap* Bitmap;
  };
  std::vector<Call> Images;
  void OnDrawImagePoints(std::span<const TPoint> corners, const TsgBitmap& bitmap) override {
    Images.push_back({{corners.begin(), corners.end()}, &bitmap});
    // The call also goes into the shared event list, which lets a test check its order against
    // clips, strokes and saved states.
    Events.push_back({"image", {corners.begin(), corners.end()}, {}, {}, 0, {}, 0});
  }
};

// --- placement on the page -----------------------------------------------------------

TEST(ImageOutput, UprightImageKeepsThePlainRectanglePlacement) {
  const TsgBitmap picture = Rgb(8, 6);
  const std::string by_rect = ExportOnePage([&](TsgOutputHooks& hooks, const TRect&) {
    hooks.OnDrawImage(TRect{40, 80, 440, 380}, picture);
  });
  const std::string by_corners = ExportOnePage([&](TsgOutputHooks& hooks, const TRect&) {
    // Corner order throughout is origin, end of the x side, end of the y side, opposite corner. It
    // is not a walk around the outline: swapping the last two would describe a different image.
    const TPoint corners[] = {{40, 80}, {440, 80}, {40, 380}, {440, 380}};
    hooks.OnDrawImagePoints(corners, picture);
  });
  const auto streams = testing::Streams(by_corners);
  ASSERT_EQ(streams.size(), 2u);
  // The sides are 400 x 300 units, which at 0.025 give 10.00 x 7.50 points, and the origin (40,
  // 80) gives 1.00 and 2.00. Stream 0 is the page content; the picture is the second stream.
  EXPECT_EQ(CmLines(streams[0]), std::vector<std::string>{"10.00 0 0 7.50 1.00 2.00 cm"});
  // Compares the complete files, so anything that varied from one export to the next would fail
  // here too.
  EXPECT_EQ(by_rect, by_corners);
  testing::ExpectSoundPdf(by_corners);
}

TEST(ImageOutput, RotatedAndMirroredImagesMapTheUnitSquareOntoTheirCorners) {
  const TsgBitmap picture = Rgb(8, 6);
  const double a = std::numbers::pi / 6;  // 30 degrees
  const TPoint o{2000, 1000};
  auto at = [&](double u, double v) {
    // TPoint holds integers, so the rotated corners are rounded: at(800, 0) is 2692.8, 1400 and
    // becomes (2693, 1400). The expected values below start from these rounded corners.
    return TPoint{static_cast<std::int32_t>(std::lround(o.X + u * std::cos(a) - v * std::sin(a))),
                  static_cast<std::int32_t>(std::lround(o.Y + u * std::sin(a) + v * std::cos(a)))};
  };
  const std::vector<std::vector<TPoint>> cases = {
      {at(0, 0), at(800, 0), at(0, 600), at(800, 600)},      // rotated 30 degrees
      {{1200, 400}, {400, 400}, {1200, 1000}, {400, 1000}},  // mirrored in x
      {{400, 400}, {1200, 400}, {700, 1000}, {1500, 1000}},  // skewed
      {{1200, 1000}, {400, 1000}, {1200, 400}, {400, 400}},  // upside down
  };
  for (const auto& corners : cases) {
    const std::string pdf = ExportOnePage(
        [&](TsgOutputHooks& hooks, const TRect&) { hooks.OnDrawImagePoints(corners, picture); });
    testing::ExpectSoundPdf(pdf);
    const auto streams = testing::Streams(pdf);
    ASSERT_EQ(streams.size(), 2u);
    const auto cm = CmLines(streams[0]);
    // One matrix has to do the whole placement. If it were split over several cm lines, the
    // mapping below would have to multiply them first.
    ASSERT_EQ(cm.size(), 1u);
    const std::vector<double> m = Numbers(cm[0]);
    ASSERT_EQ(m.size(), 6u) << cm[0];
    // (u, v) of the unit square -> (a u + c v + e, b u + d v + f), in points.
    auto map = [&m](double u, double v) {
      // For the image mirrored in x the matrix should be near -20 0 0 15 30 10. Then (1, 0) maps
      // to x = -20 + 30 = 10, which is corner 400 * 0.025.
      return std::pair{m[0] * u + m[2] * v + m[4], m[1] * u + m[3] * v + m[5]};
    };
    // Same order as the corner lists above, so index i pairs each unit corner with its target.
    const std::pair<double, double> unit[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
      const auto [x, y] = map(unit[i].first, unit[i].second);
      EXPECT_NEAR(x, corners[static_cast<std::size_t>(i)].X * 0.025, 0.011) << cm[0];
      EXPECT_NEAR(y, corners[static_cast<std::size_t>(i)].Y * 0.025, 0.011) << cm[0];
    }
  }
}

// --- drawing ----------------------------------------------------------------------------

// An image of w x h pixels at origin, pixel vectors u and v, whole-image clip.
std::unique_ptr<TsgDXFImageEnt> MakeImage(TFPoint origin, TFPoint u, TFPoint v, int w, int h) {
  auto image = std::make_unique<TsgDXFImageEnt>();
  image->SetPoint(origin);
  image->UVector = u;
  image->VVector = v;
  image->Size = TFPoint{static_cast<double>(w), static_cast<double>(h), 1};
  // Clip points are in pixel coordinates with whole numbers at pixel centres, hence the half-pixel
  // margin: for w = 40 the range -0.5 to 39.5 is exactly 40 wide. Two points stand for opposite
  // corners of a rectangle.
  image->AddClipPoint(-0.5, -0.5);
  image->AddClipPoint(w - 0.5, h - 0.5);
  return image;
}

TEST(ImageDrawing, WipeoutCoversWhatWasDrawnBeforeIt) {
  // Both runs must give the same line and mask; hiding frames may remove just the final stroke.
  for (bool hide_frames : {false, true}) {
    testing::DrawingBuilder builder;
    auto line = std::make_unique<TsgDXFLine>();
    line->SetPoint(TFPoint{0, 50, 0});
    line->SetPoint1(TFPoint{100, 50, 0});
    builder.AddModel(std::move(line));
    auto wipeout = std::make_unique<TsgCADWipeout>();
    wipeout->SetPoint(TFPoint{25, 25, 0});
    wipeout->Size = TFPoint{50, 50, 1};
    wipeout->AddClipPoint(-0.5, -0.5);
    wipeout->AddClipPoint(49.5, 49.5);
    builder.AddModel(std::move(wipeout));
    if (hide_frames) {
      // The frame setting is an object in the objects section, not a property of the wipeout, and
      // it is added before Finish like the entities.
      auto vars = std::make_unique<TsgCADWipeoutVariables>();
      vars->SetName("WIPEOUTVARIABLES");
      vars->DisplayFrame = 0;
      builder.Add(builder.db.SectionByKind(skObjects), std::move(vars));
    }
    builder.Finish();
    // An unusual background colour makes the mask recognisable: its brush must match this value,
    // which a default black or white fill would not.
    builder.image.SetBackgroundColor(0x204060);
    const auto hooks = builder.Draw(TRect{0, 0, 1000, 1000});

    const auto drawn = hooks.Drawn();
    // Stops the test here if something is missing, since the next lines index the first two
    // entries.
    ASSERT_GE(drawn.size(), 2u);
    EXPECT_EQ(drawn[0]->Kind, "polyline");   // the line first
    EXPECT_EQ(drawn[1]->Kind, "fillrects");  // then the mask over it
    EXPECT_EQ(hooks.BrushAt(drawn[1]), 0x204060u);
    // The mask covers the middle of the line.
    const TPoint mid =
        drawn[0]->Points[0].X < drawn[0]->Points[1].X
            ? TPoint{(drawn[0]->Points[0].X + drawn[0]->Points[1].X) / 2, drawn[0]->Points[0].Y}
            : drawn[0]->Points[0];
    // The mask may arrive as several rectangles, so one that contains the point is enough. Right
    // and Bottom count as outside.
    bool covered = false;
    for (const TRect& r : drawn[1]->Rects)
      covered |= mid.X >= r.Left && mid.X < r.Right && mid.Y >= r.Top && mid.Y < r.Bottom;
    EXPECT_TRUE(covered);
    // Its frame is stroked unless the drawing hides wipeout frames.
    EXPECT_EQ(drawn.size(), hide_frames ? 2u : 3u);
    if (!hide_frames) {
      EXPECT_EQ(drawn[2]->Kind, "polyline");
    }
  }
}

TEST(ImageDrawing, ImageCornersGoToTheHooksThroughTheDrawMatrix) {
  testing::DrawingBuilder<> builder;
  const double c = std::cos(std::numbers::pi / 6), s = std::sin(std::numbers::pi / 6);
  auto image = MakeImage(TFPoint{10, 20, 0}, TFPoint{c, s, 0}, TFPoint{-s, c, 0}, 40, 30);
  image->SetGraphic(std::make_shared<const TsgBitmap>(Rgb(40, 30)));
  // The builder takes ownership; the raw pointer stays usable for reading the corners after
  // drawing because the builder lives to the end of the test.
  TsgDXFImageEnt* raw = builder.AddModel(std::move(image));
  // A line far away so the drawing box is not the image alone.
  auto line = std::make_unique<TsgDXFLine>();
  line->SetPoint(TFPoint{-50, -50, 0});
  line->SetPoint1(TFPoint{100, 100, 0});
  builder.AddModel(std::move(line));
  builder.Finish();

  ImageHooks hooks;
  builder.image.SetOutputHooks(&hooks);
  builder.image.SetExportMode(true);
  builder.image.DrawLayout(TRect{0, 0, 3000, 3000});
  // The hooks object is declared after the builder and so is destroyed first. Detaching it keeps
  // the image from holding a dangling pointer.
  builder.image.SetOutputHooks(nullptr);

  ASSERT_EQ(hooks.Images.size(), 1u);
  const auto corners = raw->Corners();
  // Read after DrawLayout, so that it is the matrix that call drew with.
  const TFMatrix& m = builder.image.DrawMatrix();
  for (int i = 0; i < 4; ++i) {
    const TFPoint& p = corners[static_cast<std::size_t>(i)];
    // The z terms are left out because the image lies at z = 0.
    const double x = p.x * m.XAxis.x + p.y * m.YAxis.x + m.Offset.x;
    const double y = p.x * m.XAxis.y + p.y * m.YAxis.y + m.Offset.y;
    // Hook corners are whole numbers, so rounding alone can move them by 0.5; the extra 0.01
    // absorbs floating-point noise.
    EXPECT_NEAR(hooks.Images[0].Corners[static_cast<std::size_t>(i)].X, x, 0.51);
    EXPECT_NEAR(hooks.Images[0].Corners[static_cast<std::size_t>(i)].Y, y, 0.51);
  }
  EXPECT_EQ(hooks.Images[0].Bitmap->Width, 40);
  // The frame follows the picture.
  const auto drawn = hooks.Drawn();
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn.back()->Kind, "polyline");
}

TEST(ImageDrawing, ClipBoundaryClipsThePicture) {
  testing::DrawingBuilder<> builder;
  auto image = MakeImage(TFPoint{0, 0, 0}, TFPoint{1, 0, 0}, TFPoint{0, 1, 0}, 40, 30);
  // MakeImage has already added the two rectangle points. Without clearing them the triangle would
  // become a boundary of five points.
  image->ClearClipPoints();
  image->ClipType = 2;
  for (auto [x, y] : {std::pair{0.0, 0.0}, {39.0, 0.0}, {0.0, 29.0}}) image->AddClipPoint(x, y);
  image->ClippingOn = 1;
  image->SetFlags(kImageShow | kImageUseClip);
  image->SetGraphic(std::make_shared<const TsgBitmap>(Rgb(40, 30)));
  builder.AddModel(std::move(image));
  builder.Finish();
  ImageHooks hooks;
  builder.image.SetOutputHooks(&hooks);
  builder.image.SetExportMode(true);
  builder.image.DrawLayout(TRect{0, 0, 400, 300});
  std::vector<std::string> kinds;
  // Colour and width changes are dropped so that the comparison covers the drawing order alone.
  for (const auto& e : hooks.Events)
    if (e.Kind != "color" && e.Kind != "width") kinds.push_back(e.Kind);
  // The clip is set between save and restore, so it ends with the picture, and the frame is
  // stroked afterwards without being cut by it.
  EXPECT_EQ(kinds, (std::vector<std::string>{"save", "cliprects", "image", "restore", "polyline"}));
}

// --- files ------------------------------------------------------------------------------

class ImageFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep test processes running in parallel from deleting each
    // other's files.
    dir_ = fs::temp_directory_path() /
           ("plotwright-image-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  void WriteBytes(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    // Binary mode keeps bytes equal to a newline unchanged. The temporary stream closes at the end
    // of the statement, so the file is complete before a conversion reads it.
    std::ofstream(dir_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  // A drawing with a line and one image of 64 x 48 pixels rotated by angle,
  // naming its picture by a Windows path.
  fs::path WriteDrawing(const std::string& picture, double degrees) {
    const double a = degrees * std::numbers::pi / 180;
    // 64 x 48 pixels thus become 32 x 24 drawing units.
    const double s = 0.5;  // drawing units per pixel
    std::ostringstream d;
    // DXF alternates a group code line with a value line, so a missing line shifts everything
    // after it. The handles must agree: the image points at definition 200, which is also listed
    // in dictionary 1F0, itself an entry of dictionary C.
    d << "0\nSECTION\n2\nENTITIES\n"
      << "0\nLINE\n5\n50\n8\n0\n10\n0.0\n20\n0.0\n11\n60.0\n21\n40.0\n"
      << "0\nIMAGE\n5\n100\n8\n0\n10\n10.0\n20\n5.0\n30\n0.0\n"
      << "11\n"
      << s * std::cos(a) << "\n21\n"
      << s * std::sin(a) << "\n31\n0.0\n"
      << "12\n"
      << -s * std::sin(a) << "\n22\n"
      << s * std::cos(a) << "\n32\n0.0\n"
      << "13\n64.0\n23\n48.0\n340\n200\n70\n7\n280\n0\n71\n1\n91\n2\n"
      << "14\n-0.5\n24\n-0.5\n14\n63.5\n24\n47.5\n"
      << "0\nENDSEC\n0\nSECTION\n2\nOBJECTS\n"
      << "0\nDICTIONARY\n5\nC\n3\nACAD_IMAGE_DICT\n350\n1F0\n"
      << "0\nDICTIONARY\n5\n1F0\n330\nC\n3\npic\n350\n200\n"
      << "0\nIMAGEDEF\n5\n200\n330\n1F0\n1\n"
      << picture << "\n10\n64.0\n20\n48.0\n"
      << "0\nENDSEC\n0\nEOF\n";
    // The name is fixed, as is the PDF's, so each round of a loop overwrites the files of the
    // previous one.
    const fs::path p = dir_ / "drawing.dxf";
    std::ofstream(p, std::ios::binary) << d.str();
    return p;
  }
  std::string Convert(const fs::path& dxf) {
    const fs::path pdf = dir_ / "drawing.pdf";
    TsgExportParams params;
    params.LayoutExportMode = 0;
    ExportDrawingToPdf(dxf.string(), pdf.string(), params);
    const std::string bytes = testing::ReadFile(pdf);
    testing::ExpectSoundPdf(bytes);
    return bytes;
  }
  fs::path dir_;
};

std::vector<std::uint8_t> Png(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
  // The cast wraps at 256, giving a repeating but varied pattern: byte 37 is 259 and becomes 3.
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 7);
  // libpng's simplified interface requires the structure to be zeroed before the version is set.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // With no buffer this call just reports the size needed; the second call writes. The row stride
  // of 0 means tightly packed rows, which matches the w * h * 3 buffer.
  png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr);
  std::vector<std::uint8_t> out(size);
  png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), 0, nullptr);
  out.resize(size);
  return out;
}

TEST_F(ImageFileTest, PictureBesideTheDrawingIsEmbeddedOnItsCorners) {
  WriteBytes("pic.png", Png(64, 48));
  for (double degrees : {0.0, 30.0}) {
    // The drawing names a folder that doesn't exist here and spells the file in capitals. The
    // picture is found if the search falls back to the drawing's folder and ignores case.
    const std::string pdf = Convert(WriteDrawing("C:\\Project\\Images\\PIC.PNG", degrees));
    EXPECT_NE(pdf.find("<< /Type /XObject /Subtype /Image /Width 64 /Height 48"),
              std::string::npos);
    const auto streams = testing::Streams(pdf);
    ASSERT_EQ(streams.size(), 2u);
    const auto cm = CmLines(streams[0]);
    ASSERT_EQ(cm.size(), 1u);
    const std::vector<double> m = Numbers(cm[0]);
    ASSERT_EQ(m.size(), 6u) << cm[0];
    if (degrees == 0) {
      EXPECT_NE(cm[0].find(" 0 0 "), std::string::npos) << cm[0];  // the upright form
      // The scale that fits the drawing to the page isn't known here, so the test checks the ratio
      // of the sides, 64 / 48 = 1.333, where the scale cancels out.
      EXPECT_NEAR(m[0] / m[3], 64.0 / 48.0, 0.01);
    } else {
      // The image's x axis runs at 30 degrees, its y axis at 120.
      EXPECT_NEAR(std::atan2(m[1], m[0]) * 180 / std::numbers::pi, 30.0, 0.2);
      EXPECT_NEAR(std::atan2(m[3], m[2]) * 180 / std::numbers::pi, 120.0, 0.2);
      // Once rotated, a side's length is spread over two matrix entries, so hypot recovers it
      // before taking the ratio.
      EXPECT_NEAR(std::hypot(m[0], m[1]) / std::hypot(m[2], m[3]), 64.0 / 48.0, 0.01);
    }
  }
}

TEST_F(ImageFileTest, MissingOrHostilePictureLeavesTheFrame) {
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
  // Empty bytes mean that no file is written, so the drawing refers to a picture that isn't there.
  files.push_back({"missing.png", {}});
  std::vector<std::uint8_t> png = Png(64, 48);
  png.resize(png.size() / 2);
  files.push_back({"cut.png", png});
  files.push_back({"junk.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 2}});
  files.push_back({"huge.tif", {'I', 'I', 42, 0, 8, 0, 0, 0, 2,    0,           //
                                0,   1,   4,  0, 1, 0, 0, 0, 0xA0, 0x86, 1, 0,  // width 100000
                                1,   1,   4,  0, 1, 0, 0, 0, 0xA0, 0x86, 1, 0,  // height 100000
                                0,   0,   0,  0}});
  // The header announces 100000 * 100000 * 3 bytes, about 30 GB, in a file of 60 bytes. The
  // picture has to be rejected without needing that much memory.
  std::vector<std::uint8_t> bmp(60, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  bmp[10] = 54;
  bmp[14] = 40;
  bmp[18] = 0xA0;  // 100000 x 100000 x 24 bits, and no pixels
  bmp[19] = 0x86;
  bmp[20] = 1;
  bmp[22] = 0xA0;
  bmp[23] = 0x86;
  bmp[24] = 1;
  bmp[26] = 1;
  bmp[28] = 24;
  files.push_back({"huge.bmp", bmp});
  for (const auto& [name, bytes] : files) {
    if (!bytes.empty()) WriteBytes(name, bytes);
    // Convert also checks that the PDF is well formed, so a bad picture must neither stop the
    // export nor damage the file.
    const std::string pdf = Convert(WriteDrawing(name, 30.0));
    EXPECT_EQ(pdf.find("/Subtype /Image"), std::string::npos) << name;
    const auto streams = testing::Streams(pdf);
    // A single stream means that just the page content was written, with no leftover image data.
    ASSERT_EQ(streams.size(), 1u) << name;
    // The line and the image's frame: two strokes.
    std::size_t strokes = 0;
    // The comparison adds 1 for each line that is exactly the stroke operator, so an S inside a
    // longer line doesn't count.
    for (const std::string& l : Lines(streams[0])) strokes += l == "S";
    EXPECT_EQ(strokes, 2u) << name;
  }
}

}  // namespace
}  // namespace plotwright
