// TrueType text drawn by the glyph engine during an export lands in the PDF as
// filled outlines, by the non-zero winding rule that glyph outlines need.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "fake_image.h"
#include "kernel/geometry.h"
#include "kernel/glyph_adapter.h"
#include "kernel/text_glyphs.h"
#include "pdf_check.h"
#include "render/export_adapter.h"
#include "render/pdf_export.h"

namespace plotwright {
namespace {

using testing::Box;
using testing::FakeDrawing;
using testing::FakeImage;

TEST(TrueTypeExport, GlyphOutlinesAreFilledByTheWindingRule) {
  if (!TsgTableFonts::Instance().LocateFace("Liberation Sans", 0).Exact) {
    GTEST_SKIP() << "fonts-liberation2 is not installed";
  }
  TsgTextGlyph* font = GlyphFont("Liberation Sans", 0);
  auto drawing = std::make_shared<FakeDrawing>();
  TsgGDIAdapter* during = nullptr;
  drawing->Layouts.push_back(
      {"Model", Box(0, 0, 100, 50), std::nullopt, 1, [&](TsgOutputHooks& hooks, const TRect& r) {
         during = &CurrentGlyphAdapter();
         hooks.OnSetColor(0x0000FF, TsgColorTarget::kBrush);
         // Two glyphs with contours ("8" with its two counters, "Ø") and a space.
         const double height = std::abs(r.Bottom - r.Top) / 4.0;
         const TFMatrix m =
             MatrixTranslate(ScaleMatrix(font->UnitsScale(height)), TFPoint{10.0, 10.0, 0.0});
         DrawTextOutlines(*font, nullptr, m, kTextUnderline, std::u16string_view(u"8 Ø"));
         // The renderer's own poly-polygons keep the writer's even-odd rule.
         const TPoint ring[] = {{0, 0}, {40, 0}, {0, 40}};
         const std::int32_t counts[] = {3};
         hooks.OnPolyPolygon(ring, counts);
       }});
  FakeImage image(drawing);
  TsgPDFExport exporter(image);
  exporter.ApplyParams(TsgExportParams{});
  std::ostringstream out;
  exporter.SaveToStream(out);
  EXPECT_EQ(during, &TsgExportAdapter::Instance());
  EXPECT_EQ(&CurrentGlyphAdapter(), &DefaultGlyphAdapter()) << "restored after the export";

  const std::string pdf = out.str();
  testing::ExpectSoundPdf(pdf);
  const auto lines = testing::Lines(testing::Streams(pdf)[0]);
  const auto count = [&](const char* op) { return std::count(lines.begin(), lines.end(), op); };
  EXPECT_EQ(count("f"), 2) << "one winding fill per glyph with contours";
  EXPECT_EQ(count("f*"), 1) << "the renderer's own poly-polygon";
  EXPECT_GE(count("h"), 3u + 1u) << "8 has three rings";
  EXPECT_EQ(count("S"), 1) << "the underline";
}

}  // namespace
}  // namespace plotwright
