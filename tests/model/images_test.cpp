/*
 * Checks how raster images and wipeouts derive their outline, box, picture and output bitmap. The
 * tests fill in plain fields and clip points, then call Prepare, which does the deriving, so
 * results are read after it and it is called again when the input changes. A definition finds and
 * loads the picture file through the converter's search folders, and the images linked to it read
 * the picture from there. Definition and image know each other, so either may be freed first.
 * Where no file has to be found, Prepare runs without a converter.
 */
#include "model/images.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "model/converter.h"

namespace plotwright {
namespace {

namespace fs = std::filesystem;

void ExpectPoint(const TFPoint& p, double x, double y) {
  EXPECT_NEAR(p.x, x, 1e-9);
  EXPECT_NEAR(p.y, y, 1e-9);
}

// An 8 x 6, 24-bit Windows bitmap (written by hand: no library needed).
void WriteBmp(const fs::path& path) {
  // Eight pixels of 3 bytes make 24 bytes, already a multiple of 4 as bitmap rows require, so no
  // padding is needed.
  const int w = 8, h = 6, stride = 24;
  std::vector<unsigned char> b(54 + stride * h, 0);
  // Writes the low byte first whatever the byte order of the machine, as the format demands.
  auto put32 = [&b](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, static_cast<std::uint32_t>(b.size()));
  // The pixels start after the 14-byte file header and the 40-byte info header.
  put32(10, 54);
  put32(14, 40);
  put32(18, w);
  put32(22, h);
  b[26] = 1;
  b[28] = 24;
  for (std::size_t i = 54; i < b.size(); ++i) b[i] = 0x80;
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

class TempFolder {
 public:
  // The process id keeps test programs running at the same time out of each other's folder.
  TempFolder()
      : path_(fs::temp_directory_path() / ("plotwright_images_" + std::to_string(::getpid()))) {
    fs::create_directories(path_);
  }
  ~TempFolder() {
    // The error-code form is used because a throw from a destructor would end the program.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

TEST(Images, ClipBoundaryMapsThroughPixelCentres) {
  // An image of 10 x 5 pixels, each pixel 2 units wide and 3 high, at (100, 50).
  TsgCADWipeout w;
  w.SetPoint(TFPoint{100, 50, 0});
  w.UVector = TFPoint{2, 0, 0};
  w.VVector = TFPoint{0, 3, 0};
  w.Size = TFPoint{10, 5, 1};
  w.AddClipPoint(0, 0);
  w.AddClipPoint(10, 5);
  w.Prepare(nullptr);
  ASSERT_EQ(w.Points().Count(), 4);
  // Two clip points expand to four corners, starting at the upper left. A pixel (x, y) maps to (x
  // + 0.5, 4.5 - y): (0, 0) gives (0.5, 4.5) and (10, 5) gives (10.5, -0.5). The half pixel is
  // there because whole numbers denote pixel centres.
  const double expected[4][2] = {{0.5, 4.5}, {10.5, 4.5}, {10.5, -0.5}, {0.5, -0.5}};
  for (int i = 0; i < 4; ++i) {
    const TFPoint p = w.PixelToWorld(expected[i][0], expected[i][1]);
    ExpectPoint(w.Points()[i], p.x, p.y);
  }
  EXPECT_TRUE(w.HasClipBoundary());

  // The rectangle (-0.5, -0.5)-(9.5, 4.5) is the whole image: its corners.
  w.ClearClipPoints();
  w.AddClipPoint(-0.5, -0.5);
  w.AddClipPoint(9.5, 4.5);
  w.Prepare(nullptr);
  ASSERT_EQ(w.Points().Count(), 4);
  ExpectPoint(w.Points()[0], 100, 65);  // upper left: y is downwards in pixels
  ExpectPoint(w.Points()[1], 120, 65);
  ExpectPoint(w.Points()[2], 120, 50);
  ExpectPoint(w.Points()[3], 100, 50);
  // A rectangle covering the whole image cuts nothing off, so it does not count as a clip,
  // although the outline is still built.
  EXPECT_FALSE(w.HasClipBoundary());
  EXPECT_DOUBLE_EQ(w.Width(), 20.0);
  EXPECT_DOUBLE_EQ(w.Height(), 15.0);

  // A polygon maps every point; a rectangle needs two.
  w.ClipType = 2;
  // The two earlier points are still in the list, so the polygon has three.
  w.AddClipPoint(4.5, 2);
  w.Prepare(nullptr);
  EXPECT_EQ(w.Points().Count(), 3);
  w.ClipType = 1;
  w.ClearClipPoints();
  w.AddClipPoint(1, 1);
  w.Prepare(nullptr);
  EXPECT_EQ(w.Points().Count(), 0);
  // An empty box may be marked by an infinite edge or by left lying beyond right; both are
  // accepted.
  EXPECT_TRUE(std::isinf(w.GetBox().Left()) || w.GetBox().Left() > w.GetBox().Right());
}

TEST(Images, WipeoutIsAlwaysClosedAndKeepsItsDisplayFlags) {
  TsgCADWipeout w;
  EXPECT_EQ(w.Flags(), 7u);
  // The request to open the outline is ignored, and the flags stay at 7.
  w.SetClosed(false);
  EXPECT_TRUE(w.Closed());
  EXPECT_EQ(w.Flags(), 7u);
  TsgDXFImageEnt image;
  EXPECT_EQ(image.Flags(), 3u);
  image.SetTransparent(true);
  // Transparency adds 8 to the default 3.
  EXPECT_EQ(image.Flags(), 11u);
  EXPECT_EQ(image.Kind(), ceImageEnt);
  EXPECT_EQ(w.Kind(), ceWipeout);
}

TEST(Images, DefinitionLoadsItsPictureBesideTheDrawing) {
  TempFolder folder;
  WriteBmp(folder.Path() / "logo.bmp");
  TsgDXFConverter db;
  db.SearchPaths.push_back(folder.Path().string());

  // A Windows path from another machine: found by its name, in any letter case.
  auto def = std::make_unique<TsgDXFImageDef>();
  def->FileName = "C:\\Pictures\\LOGO.BMP";
  EXPECT_EQ(def->DefaultName(), "LOGO");
  def->Prepare(&db);
  ASSERT_NE(def->Picture(), nullptr);
  EXPECT_EQ(def->Picture()->Width, 8);

  auto image = std::make_unique<TsgDXFImageEnt>();
  image->Size = TFPoint{8, 6, 1};
  image->AddClipPoint(-0.5, -0.5);
  image->AddClipPoint(7.5, 5.5);
  // Linking also enters the image in the definition's list, which is how the definition can reach
  // it later.
  image->SetImageDef(def.get());
  image->Prepare(&db);
  ASSERT_NE(image->Picture(), nullptr);
  ASSERT_NE(image->OutputBitmap(), nullptr);
  EXPECT_EQ(image->DefaultName(), "ImageEnt 8 x 6");
  EXPECT_FALSE(image->IsMonochrome());
  ASSERT_EQ(def->Images().size(), 1u);

  // An image freed first leaves the definition's list; a definition freed
  // first tells its images.
  auto second = std::make_unique<TsgDXFImageEnt>();
  second->SetImageDef(def.get());
  second.reset();
  EXPECT_EQ(def->Images().size(), 1u);
  def.reset();
  EXPECT_EQ(image->ImageDef(), nullptr);
  EXPECT_EQ(image->Picture(), nullptr);
}

TEST(Images, MissingOrBrokenFileKeepsOutlineAndBox) {
  TempFolder folder;
  std::ofstream(folder.Path() / "broken.png") << "not a picture";
  TsgDXFConverter db;
  db.SearchPaths.push_back(folder.Path().string());
  // A file that cannot be found and one that cannot be decoded end alike: no picture and no
  // exception, while the outline still comes from point, size and clip.
  for (const char* name : {"missing.png", "broken.png", "\\\\server\\share\\missing.jpg", ""}) {
    TsgDXFImageDef def;
    def.FileName = name;
    def.Prepare(&db);
    EXPECT_EQ(def.Picture(), nullptr) << name;
    TsgDXFImageEnt image;
    image.SetPoint(TFPoint{10, 10, 0});
    image.Size = TFPoint{100, 50, 1};
    image.AddClipPoint(-0.5, -0.5);
    image.AddClipPoint(99.5, 49.5);
    image.SetImageDef(&def);
    image.Prepare(&db);
    EXPECT_EQ(image.Picture(), nullptr);
    EXPECT_EQ(image.OutputBitmap(), nullptr);
    EXPECT_EQ(image.Points().Count(), 4);
    EXPECT_DOUBLE_EQ(image.GetBox().Left(), 10);
    // The 100 x 50 pixels are one unit each by default, so the box runs from 10 to 110 and up to
    // 60.
    EXPECT_DOUBLE_EQ(image.GetBox().Right(), 110);
    EXPECT_DOUBLE_EQ(image.GetBox().Top(), 60);
  }
}

TEST(Images, ImageDefinitionLinkResolvesThroughTheDictionary) {
  TsgDXFConverter db;
  auto def = std::make_unique<TsgDXFImageDef>();
  def->SetHandle(0x2A);
  TsgDXFImageDef* raw = def.get();
  db.SectionByKind(skImageDefs)->Add(TsgEntityPtr(std::move(def)));
  TsgDXFImageEnt image;
  // The link holds just a handle until ResolveReferences looks it up; then the pointer is set and
  // the link is dropped.
  image.SetImageDefLink(TsgLinkObject::ByHandle(0x2A));
  EXPECT_EQ(image.ImageDef(), nullptr);
  image.ResolveReferences(&db);
  EXPECT_EQ(image.ImageDef(), raw);
  EXPECT_EQ(image.ImageDefLink(), nullptr);
  image.SetImageDef(nullptr);
}

TEST(Images, FrameSettingsOfTheDrawing) {
  TsgDXFConverter db;
  EXPECT_EQ(ImageFrame(db), 1);
  EXPECT_FALSE(WipeoutFrameHidden(db));
  auto raster = std::make_unique<TsgCADRasterVariables>();
  raster->SetName("RASTERVARIABLES");
  raster->DisplayFrame = 0;
  db.SectionByKind(skObjects)->Add(TsgEntityPtr(std::move(raster)));
  auto wipe = std::make_unique<TsgCADWipeoutVariables>();
  wipe->SetName("WIPEOUTVARIABLES");
  TsgCADWipeoutVariables* w = wipe.get();
  db.SectionByKind(skObjects)->Add(TsgEntityPtr(std::move(wipe)));
  EXPECT_EQ(ImageFrame(db), 0);
  EXPECT_FALSE(WipeoutFrameHidden(db));
  // The change is made after the object was added and shows at once, so the setting is read from
  // the object at the time of the call.
  w->DisplayFrame = 0;
  EXPECT_TRUE(WipeoutFrameHidden(db));
}

TEST(Images, BrightnessContrastAndFadeChangeTheOutput) {
  TsgBitmap grey;
  grey.Width = grey.Height = 6;
  grey.BitsPerPixel = 8;
  grey.Stride = 6;
  grey.Pixels.assign(36, 1);
  grey.Palette = {0x000000, 0x404040};
  // 50, 50 and 0 are the neutral values and must leave the palette untouched.
  const TsgBitmap same = AdjustPicture(grey, 50, 50, 0);
  EXPECT_EQ(same.Palette, grey.Palette);
  EXPECT_EQ(AdjustPicture(grey, 50, 50, 100).Palette,
            (std::vector<std::uint32_t>{0xFFFFFF, 0xFFFFFF}));
  // No contrast: every colour becomes the middle grey.
  const TsgBitmap flat = AdjustPicture(grey, 50, 0, 0);
  EXPECT_EQ(flat.Palette[0], flat.Palette[1]);
  // Full brightness adds 128 to a channel here: 0x40 + 0x80 = 0xC0.
  EXPECT_EQ(AdjustPicture(grey, 100, 50, 0).Palette[1], 0xC0C0C0u);

  // The image's output copy carries the adjustment; the shared picture does not.
  TsgDXFImageEnt image;
  image.SetGraphic(std::make_shared<const TsgBitmap>(grey));
  image.Fade = 100;
  image.Prepare(nullptr);
  ASSERT_NE(image.OutputBitmap(), nullptr);
  EXPECT_EQ(image.OutputBitmap()->Palette[0], 0xFFFFFFu);
  EXPECT_EQ(image.Picture()->Palette[0], 0x000000u);
}

}  // namespace
}  // namespace plotwright
