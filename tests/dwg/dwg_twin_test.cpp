// A DWG drawing and the DXF the same program saved of it load into the same
// model space: the same entities per class (for the classes the DWG reader
// decodes) and the same extents.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dwg/dwg_converter.h"
#include "dxf/dxf_loader.h"
#include "kernel/geometry.h"
#include "model/blocks.h"
#include "model/converter.h"
#include "model/inserts.h"
#include "model/layouts.h"
#include "model/viewports.h"

namespace fs = std::filesystem;

namespace plotwright {
namespace {

// Classes whose DWG reader exists. The complex entities join this list as
// their readers arrive.
const std::set<std::string>& ComparedClasses() {
  static const std::set<std::string> classes = {
      "TsgDXFLine",       "TsgDXFArc",       "TsgDXFCircle",       "TsgDXFEllipse",
      "TsgDXFPoint",      "TsgDXFSolid",     "TsgDXFTrace",        "TsgDXF3dFace",
      "TsgDXFText",       "TsgDXFAttdef",    "TsgDXFInsert",       "TsgCADMInsert",
      "TsgCADClipInsert", "TsgDXFPolyline",  "TsgDXFLWPolyline",   "TsgDXFSpline",
      "TsgDXFShape",      "TsgCADHatch",     "TsgCADCurvePolygon", "TsgCADMPolygon",
      "TsgDXFDimension",  "TsgDXFMText",     "TsgDXFTolerance",    "TsgDXFLeader",
      "TsgCADMLine",      "TsgDXFViewport",  "TsgDXFImageEnt",     "TsgDXFRay",
      "TsgDXFXLine",      "TsgCADWipeout",   "TsgDXFRegion",       "TsgDXF3dSolid",
      "TsgDXFBody",       "TsgDXFOle2Frame", "TsgCADMLeader",
  };
  return classes;
}

struct Census {
  std::map<std::string, int> Counts;
  TFRect Box = EmptyBox;
  // The world clip boundary of each clipped insert, by handle.
  std::map<std::uint64_t, std::vector<TFPoint>> Clips;
};

Census ModelCensus(TsgDXFConverter& conv) {
  Census census;
  TsgDXFBlock* model = conv.LayoutCount() > 0 ? conv.LayoutAt(0)->PaperSpaceBlock() : nullptr;
  if (model == nullptr) return census;
  for (int i = 0; i < model->Count(); ++i) {
    TsgDXFEntity* e = model->Item(i);
    // Both readers make every insert with an extension dictionary a
    // clippable insert.
    const std::string name = e->ClassName();
    if (!ComparedClasses().count(name)) continue;
    ++census.Counts[name];
    if (auto* clip = dynamic_cast<TsgCADClipInsert*>(e)) {
      std::vector<TFPoint> boundary = clip->WorldClipBoundary();
      if (!boundary.empty()) census.Clips[e->Handle()] = std::move(boundary);
    }
    const TFRect b = e->GetBox();
    if (IsBadBox(b)) continue;
    UnionBox(census.Box, b);
  }
  return census;
}

struct Twin {
  const char* Dwg;
  const char* Dxf;
  // Entities the DWG reader still steps over: the DXF twin saved them as
  // inserts (an ACAD_TABLE and a proxy entity in the release 13 and 14
  // drawings). Remove an entry when the reader of those objects arrives.
  std::map<std::string, int> Missing;
  // Entities the DWG reader decodes that the DXF twin does not have as such
  // (the release 13 and 14 DXF files keep the arc dimension, and release 14
  // the multileader, as proxies).
  std::map<std::string, int> Extra = {};
};

// A layout's overall paper viewport shows nothing of model space: only the
// viewports that do fill a layout.
bool FillsLayout(TsgDXFEntity* e) {
  if (!ComparedClasses().count(e->ClassName())) return false;
  auto* vp = dynamic_cast<TsgDXFViewport*>(e);
  return vp == nullptr || vp->IsVisible();
}

// Layouts whose block holds compared entities, by name.
std::set<std::string> FilledLayouts(TsgDXFConverter& conv) {
  std::set<std::string> names;
  for (int l = 1; l < conv.LayoutCount(); ++l) {
    TsgDXFBlock* block = conv.LayoutAt(l)->PaperSpaceBlock();
    if (block == nullptr) continue;
    for (int i = 0; i < block->Count(); ++i) {
      if (FillsLayout(block->Item(i))) {
        names.insert(conv.LayoutAt(l)->Name());
        break;
      }
    }
  }
  return names;
}

TEST(DwgTwins, ModelSpaceMatchesTheDxfTwin) {
  const fs::path corpus(PLOTWRIGHT_CORPUS_DIR);
  if (!fs::is_directory(corpus / "dwg")) GTEST_SKIP() << "no corpus at " << corpus;
  const Twin kTwins[] = {
      {"dwg/AC1012/example_r13.dwg",
       "dxf/example_r13.dxf",
       {{"TsgDXFInsert", 2}},
       {{"TsgDXFDimension", 1}}},
      {"dwg/AC1014/example_r14.dwg",
       "dxf/example_r14.dxf",
       {{"TsgDXFInsert", 2}},
       {{"TsgDXFDimension", 1}, {"TsgCADMLeader", 1}}},
      {"dwg/AC1015/example_2000.dwg", "dxf/example_2000.dxf", {}},
      {"dwg/AC1015/sample_AC1015.dwg", "dxf/sample_AC1015_ascii.dxf", {}},
      {"dwg/AC1018/example_2004.dwg", "dxf/example_2004.dxf", {}},
      {"dwg/AC1021/example_2007.dwg", "dxf/example_2007.dxf", {}},
      {"dwg/AC1021/sample_AC1021.dwg", "dxf/sample_AC1021_ascii.dxf", {}},
      {"dwg/AC1024/example_2010.dwg", "dxf/example_2010.dxf", {}},
      {"dwg/AC1024/sample_AC1024.dwg", "dxf/sample_AC1024_ascii.dxf", {}},
      {"dwg/AC1027/example_2013.dwg", "dxf/example_2013.dxf", {}},
      {"dwg/AC1032/example_2018.dwg", "dxf/example_2018.dxf", {}},
      {"dwg/AC1032/sample_AC1032.dwg", "dxf/sample_AC1032_ascii.dxf", {}},
  };
  for (const Twin& twin : kTwins) {
    SCOPED_TRACE(twin.Dwg);
    TsgDWGConverter dwg;
    ASSERT_NO_THROW(LoadDwgFromFile(dwg, (corpus / twin.Dwg).string()));
    TsgDXFConverter dxf;
    ASSERT_NO_THROW(LoadDxfFromFile(dxf, (corpus / twin.Dxf).string()));
    const Census a = ModelCensus(dwg);
    const Census b = ModelCensus(dxf);
    std::map<std::string, int> expected = b.Counts;
    for (const auto& [name, count] : twin.Missing) expected[name] -= count;
    for (const auto& [name, count] : twin.Extra) expected[name] += count;
    EXPECT_EQ(a.Counts, expected);
    const double tolerance = 1e-6 * std::max(1.0, std::max(b.Box.BottomRight.x - b.Box.TopLeft.x,
                                                           b.Box.TopLeft.y - b.Box.BottomRight.y));
    EXPECT_NEAR(a.Box.TopLeft.x, b.Box.TopLeft.x, tolerance);
    EXPECT_NEAR(a.Box.TopLeft.y, b.Box.TopLeft.y, tolerance);
    EXPECT_NEAR(a.Box.BottomRight.x, b.Box.BottomRight.x, tolerance);
    EXPECT_NEAR(a.Box.BottomRight.y, b.Box.BottomRight.y, tolerance);
    EXPECT_EQ(FilledLayouts(dwg), FilledLayouts(dxf));
    ASSERT_EQ(a.Clips.size(), b.Clips.size());
    for (const auto& [handle, boundary] : b.Clips) {
      SCOPED_TRACE(handle);
      ASSERT_TRUE(a.Clips.count(handle));
      const std::vector<TFPoint>& mine = a.Clips.at(handle);
      ASSERT_EQ(mine.size(), boundary.size());
      for (std::size_t i = 0; i < mine.size(); ++i) {
        EXPECT_NEAR(mine[i].x, boundary[i].x, tolerance);
        EXPECT_NEAR(mine[i].y, boundary[i].y, tolerance);
      }
    }
  }
}

}  // namespace
}  // namespace plotwright
