// Layers of the drawings of a combined PDF: every drawing keeps its groups,
// groups of the same name become one.
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <set>
#include <string>
#include <vector>

#include "batch/batch_run.h"
#include "batch_test_support.h"
#include "render/drawing_export.h"

namespace plotwright {
namespace {

// Builds a minimal DXF as alternating group-code and value lines. Each name is used twice, once in
// the layer table and once on a line entity, so both layers are defined and have something drawn
// on them.
std::string LayerDxf(const std::string& first, const std::string& second) {
  // Layers are defined in the table; a name the table lacks plots on "0".
  return "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n2\n0\nLAYER\n2\n" + first +
         "\n70\n0\n62\n1\n6\nCONTINUOUS\n0\nLAYER\n2\n" + second +
         "\n70\n0\n62\n3\n6\nCONTINUOUS\n0\nENDTAB\n0\nENDSEC\n"
         "0\nSECTION\n2\nENTITIES\n"
         "0\nLINE\n8\n" +
         first +
         "\n62\n1\n10\n0\n20\n0\n11\n100\n21\n0\n"
         "0\nLINE\n8\n" +
         second +
         "\n62\n3\n10\n0\n20\n10\n11\n100\n21\n50\n"
         "0\nENDSEC\n0\nEOF\n";
}

TEST(CombinedLayers, EveryDrawingKeepsItsGroupsAndNamesMerge) {
  testing::ScratchDir dir;
  TsgExportParams params;
  params.LayoutExportMode = 0;
  params.PdfLayers = true;
  std::vector<std::filesystem::path> pdfs;
  // "Notes" is in both drawings, second in one and first in the other. Four layer uses must
  // therefore merge into three groups.
  const std::pair<const char*, const char*> layers[] = {{"Walls", "Notes"}, {"Notes", "Extra"}};
  for (int i = 0; i < 2; ++i) {
    const auto dxf = dir / ("d" + std::to_string(i) + ".dxf");
    testing::WriteText(dxf, LayerDxf(layers[i].first, layers[i].second));
    pdfs.push_back(dir / ("d" + std::to_string(i) + ".pdf"));
    ExportDrawingToPdf(dxf.string(), pdfs.back().string(), params);
  }
  const auto combined = dir / "all.pdf";
  CombinePdfs(pdfs, combined, params);
  // The tool is looked up on the PATH and is required here: if it is missing, the shell returns a
  // non-zero status and the test ends.
  ASSERT_EQ(std::system(("qpdf --check '" + combined.string() + "' >/dev/null 2>&1").c_str()), 0);

  QPDF pdf;
  pdf.processFile(combined.c_str());
  QPDFObjectHandle ocgs = pdf.getRoot().getKey("/OCProperties").getKey("/OCGs");
  ASSERT_TRUE(ocgs.isArray());
  std::vector<std::string> names;
  // Holds object identities, not names, so a page that points to a separate copy of "Notes" is
  // caught.
  std::set<QPDFObjGen> listed;
  for (int i = 0; i < ocgs.getArrayNItems(); ++i) {
    names.push_back(ocgs.getArrayItem(i).getKey("/Name").getUTF8Value());
    listed.insert(ocgs.getArrayItem(i).getObjGen());
  }
  // Groups are listed in order of first appearance, and the second "Notes" adds no entry.
  EXPECT_EQ(names, (std::vector<std::string>{"Walls", "Notes", "Extra"}));
  // Every page's groups are the listed ones.
  auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
  ASSERT_EQ(pages.size(), 2u);
  for (auto& page : pages) {
    QPDFObjectHandle properties = page.getObjectHandle().getKey("/Resources").getKey("/Properties");
    ASSERT_TRUE(properties.isDictionary());
    // Each page keeps just its own two layers: Walls and Notes on the first, Notes and Extra on
    // the second.
    EXPECT_EQ(properties.getKeys().size(), 2u);
    for (const std::string& key : properties.getKeys())
      EXPECT_EQ(listed.count(properties.getKey(key).getObjGen()), 1u) << key;
  }
}

}  // namespace
}  // namespace plotwright
