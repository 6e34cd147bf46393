// Drawings whose MESH and ACAD_PROXY_ENTITY records carry proxy graphics:
// the graphics reach the PDF page in their recorded colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "../dxf/proxy_fixture.h"
#include "pdf_check.h"
#include "render/dxf_image.h"
#include "render/pdf_export.h"

namespace plotwright {
namespace {

// The PDF of the drawing's model layout on an A4 landscape page.
std::string PdfOf(const std::string& dxf) {
  TsgCADdxfImage image;
  image.LoadFromStream(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(dxf.data()), dxf.size()));
  TsgPDFExport exporter(image);
  TsgExportParams params;
  params.PageWidth = 297.0;
  params.PageHeight = 210.0;
  exporter.ApplyParams(params);
  std::ostringstream out;
  exporter.SaveToStream(out);
  return out.str();
}

std::vector<std::string> PageLines(const std::string& pdf) {
  const auto streams = testing::Streams(pdf);
  return streams.empty() ? std::vector<std::string>{} : testing::Lines(streams[0]);
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(ProxyDrawing, MeshRecordIsDrawnInItsRecordedColours) {
  const std::string pdf = PdfOf(proxytest::MeshDrawing());
  testing::ExpectSoundPdf(pdf);
  const auto lines = PageLines(pdf);
  EXPECT_TRUE(Has(lines, "1.00 0.00 0.00 RG")) << "the red cube is missing";
  EXPECT_TRUE(Has(lines, "0.00 0.00 1.00 RG")) << "the blue diagonal is missing";
}

TEST(ProxyDrawing, ProxyEntityIsDrawnWithItsFill) {
  const std::string pdf = PdfOf(proxytest::ProxyDrawing());
  testing::ExpectSoundPdf(pdf);
  const auto lines = PageLines(pdf);
  // Everything is green: the layer's colour, and the fill's own colour 3.
  EXPECT_TRUE(Has(lines, "0.00 1.00 0.00 RG"));
  EXPECT_TRUE(Has(lines, "0.00 1.00 0.00 rg")) << "the filled triangle is missing";
  // The same drawing without graphics draws nothing in green.
  std::string bare = proxytest::Head() +
                     "0\nSECTION\n2\nENTITIES\n0\nACAD_PROXY_ENTITY\n8\nWALLS\n0\nENDSEC\n0\nEOF\n";
  const auto bareLines = PageLines(PdfOf(bare));
  EXPECT_FALSE(Has(bareLines, "0.00 1.00 0.00 RG"));
}

}  // namespace
}  // namespace plotwright
