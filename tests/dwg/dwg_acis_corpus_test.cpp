// Solid-model entities of the sample drawings: every release of the DWG gives
// the same wireframes as the DXF the same program saved, whether the data
// is text (releases 2000 to 2010) or binary in the data store (2013, 2018).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "dwg/dwg_converter.h"
#include "dxf/dxf_loader.h"
#include "kernel/geometry.h"
#include "model/acis.h"
#include "model/blocks.h"
#include "model/converter.h"
#include "model/layouts.h"

namespace fs = std::filesystem;

namespace plotwright {
namespace {

// Checks that the solids read from a DWG match those of the DXF with the same sample name, release
// by release. Both files are loaded into converters of their own, and the solids of each are
// reduced to a map from handle to class, wire count and box. The maps are then compared handle by
// handle, so the order of the entities in their block does not matter.
struct Solid {
  std::string Class;
  int Wires = 0;
  TFRect Box = EmptyBox;
};

std::map<std::uint64_t, Solid> Solids(TsgDXFConverter& conv) {
  std::map<std::uint64_t, Solid> solids;
  // Only the block of layout 0 is searched. Without a layout the map stays empty, and the test
  // then fails on its count of three.
  TsgDXFBlock* model = conv.LayoutCount() > 0 ? conv.LayoutAt(0)->PaperSpaceBlock() : nullptr;
  if (model == nullptr) return solids;
  for (int i = 0; i < model->Count(); ++i) {
    auto* e = dynamic_cast<TsgDXFACISEntity*>(model->Item(i));
    if (e == nullptr) continue;
    solids[e->Handle()] = Solid{e->ClassName(), e->Count(), e->GetBox()};
  }
  return solids;
}

TEST(DwgAcisCorpus, SolidsDrawTheSameWiresAsTheDxfTwin) {
  const fs::path corpus(PLOTWRIGHT_CORPUS_DIR);
  if (!fs::is_directory(corpus / "dwg")) GTEST_SKIP() << "no corpus at " << corpus;
  const char* kReleases[] = {"AC1015", "AC1018", "AC1021", "AC1024", "AC1027", "AC1032"};
  for (const char* release : kReleases) {
    SCOPED_TRACE(release);
    const std::string name = std::string("sample_") + release;
    TsgDWGConverter dwg;
    ASSERT_NO_THROW(LoadDwgFromFile(dwg, (corpus / "dwg" / release / (name + ".dwg")).string()));
    TsgDXFConverter dxf;
    ASSERT_NO_THROW(LoadDxfFromFile(dxf, (corpus / "dxf" / (name + "_ascii.dxf")).string()));
    const auto a = Solids(dwg);
    const auto b = Solids(dxf);
    // Two boxes and a region (a pentagon).
    ASSERT_EQ(a.size(), 3u);
    // Equal sizes, together with the lookup of each handle below, prove that both maps hold the
    // same handles.
    ASSERT_EQ(b.size(), a.size());
    for (const auto& [handle, solid] : a) {
      SCOPED_TRACE(handle);
      ASSERT_TRUE(b.count(handle));
      const Solid& twin = b.at(handle);
      EXPECT_EQ(solid.Class, twin.Class);
      // Without this, two solids that both came out without wires would agree as 0 == 0.
      EXPECT_GT(solid.Wires, 0);
      EXPECT_EQ(solid.Wires, twin.Wires);
      EXPECT_NEAR(solid.Box.TopLeft.x, twin.Box.TopLeft.x, 1e-9);
      EXPECT_NEAR(solid.Box.TopLeft.y, twin.Box.TopLeft.y, 1e-9);
      EXPECT_NEAR(solid.Box.BottomRight.x, twin.Box.BottomRight.x, 1e-9);
      EXPECT_NEAR(solid.Box.BottomRight.y, twin.Box.BottomRight.y, 1e-9);
    }
  }
}

}  // namespace
}  // namespace plotwright
