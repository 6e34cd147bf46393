// Release 2018 attributes carry an attribute type after their version byte:
// the attributes of the 2018 sample drawing read with the tags and flags of
// its DXF twin, and its multi-line ones lay their values out in the same
// multi-line text as the twin's.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dwg/dwg_converter.h"
#include "dxf/dxf_loader.h"
#include "model/blocks.h"
#include "model/converter.h"
#include "model/inserts.h"
#include "model/layouts.h"
#include "model/leaders.h"
#include "model/mtext.h"
#include "model/texts.h"

namespace fs = std::filesystem;

namespace plotwright {
namespace {

using TAttributeSet = std::multiset<std::pair<std::string, std::uint32_t>>;

void CollectAttributes(TsgDXFEntity* entity, int depth, TAttributeSet& out) {
  if (auto* attribute = dynamic_cast<TsgAttributeAccess*>(entity)) {
    out.insert({attribute->AttribTag(), attribute->AttribFlags()});
  }
  if (depth > 3) return;
  for (int i = 0; i < entity->Count(); ++i) CollectAttributes(entity->Item(i), depth + 1, out);
}

TAttributeSet Attributes(TsgDXFConverter& conv) {
  TAttributeSet set;
  if (TsgDXFEntity* blocks = conv.SectionByKind(skBlocks)) CollectAttributes(blocks, 0, set);
  return set;
}

TEST(Release2018, AttributesReadWithTheirTwinsFlags) {
  const fs::path corpus(PLOTWRIGHT_CORPUS_DIR);
  if (!fs::is_directory(corpus / "dwg")) GTEST_SKIP() << "no corpus at " << corpus;
  TsgDWGConverter dwg;
  ASSERT_NO_THROW(LoadDwgFromFile(dwg, (corpus / "dwg/AC1032/sample_AC1032.dwg").string()));
  TsgDXFConverter dxf;
  ASSERT_NO_THROW(LoadDxfFromFile(dxf, (corpus / "dxf/sample_AC1032_ascii.dxf").string()));
  const TAttributeSet read = Attributes(dwg);
  const TAttributeSet twin = Attributes(dxf);
  ASSERT_GE(read.size(), 7u);
  for (const auto& attribute : read) {
    EXPECT_TRUE(twin.count(attribute)) << attribute.first << " flags " << attribute.second;
  }
}

// The multi-line attributes of model space (inside inserts), by handle.
std::map<std::uint64_t, TsgDXFAttrib*> MultiLineAttributes(TsgDXFConverter& conv) {
  std::map<std::uint64_t, TsgDXFAttrib*> out;
  TsgDXFBlock* model = conv.LayoutAt(0)->PaperSpaceBlock();
  for (int i = 0; i < model->Count(); ++i) {
    TsgDXFEntity* e = model->Item(i);
    if (e->Kind() != ceInsert) continue;
    for (int k = 0; k < e->Count(); ++k) {
      auto* a = dynamic_cast<TsgDXFAttrib*>(e->Item(k));
      if (a != nullptr && a->MultiLineForm() != nullptr) out[a->Handle()] = a;
    }
  }
  return out;
}

TEST(Release2018, MultiLineAttributesLayOutLikeTheirTwins) {
  const fs::path corpus(PLOTWRIGHT_CORPUS_DIR);
  if (!fs::is_directory(corpus / "dwg")) GTEST_SKIP() << "no corpus at " << corpus;
  TsgDWGConverter dwg;
  TdwgLoadResult result;
  ASSERT_NO_THROW(result =
                      LoadDwgFromFile(dwg, (corpus / "dwg/AC1032/sample_AC1032.dwg").string()));
  EXPECT_EQ(result.FailedCount, 0) << (result.Warnings.empty() ? "" : result.Warnings.front());
  TsgDXFConverter dxf;
  ASSERT_NO_THROW(LoadDxfFromFile(dxf, (corpus / "dxf/sample_AC1032_ascii.dxf").string()));
  const auto read = MultiLineAttributes(dwg);
  const auto twin = MultiLineAttributes(dxf);
  ASSERT_EQ(read.size(), 1u);
  ASSERT_EQ(twin.size(), 1u);
  const TsgDXFAttrib& a = *read.begin()->second;
  const TsgDXFAttrib& b = *twin.begin()->second;
  EXPECT_EQ(a.Handle(), b.Handle());
  EXPECT_EQ(a.AttribValue(), "my multi line text for the attrrib");
  EXPECT_EQ(a.AttribValue(), b.AttribValue());
  const TsgDXFMText& fa = *a.MultiLineForm();
  const TsgDXFMText& fb = *b.MultiLineForm();
  EXPECT_EQ(fa.AttachmentPoint(), fb.AttachmentPoint());
  EXPECT_DOUBLE_EQ(fa.Height(), fb.Height());
  EXPECT_NEAR(fa.Point().x, fb.Point().x, 1e-9);
  EXPECT_NEAR(fa.Point().y, fb.Point().y, 1e-9);
  // Drawn as multi-line text, not as a single line of zero width.
  ASSERT_NE(a.InnerMText(), nullptr);
  const TFRect box = a.GetBox();
  const TFRect twinBox = b.GetBox();
  EXPECT_GT(box.BottomRight.x - box.TopLeft.x, 10 * fa.Height());
  EXPECT_NEAR(box.TopLeft.x, twinBox.TopLeft.x, 1e-6);
  EXPECT_NEAR(box.BottomRight.x, twinBox.BottomRight.x, 1e-6);
  EXPECT_NEAR(box.TopLeft.y, twinBox.TopLeft.y, 1e-6);
  EXPECT_NEAR(box.BottomRight.y, twinBox.BottomRight.y, 1e-6);
}

// Model space in drawing order, by handle: the sort table of release 2007 and
// later keeps its sort handles in the data stream, as earlier releases do.
std::vector<std::uint64_t> DrawOrder(TsgDXFConverter& conv) {
  std::vector<std::uint64_t> order;
  TsgDXFBlock* model = conv.LayoutAt(0)->PaperSpaceBlock();
  for (int i = 0; i < model->Count(); ++i) order.push_back(model->Item(i)->Handle());
  return order;
}

TEST(Release2018, DrawOrderFollowsTheSortTableLikeTheTwin) {
  const fs::path corpus(PLOTWRIGHT_CORPUS_DIR);
  if (!fs::is_directory(corpus / "dwg")) GTEST_SKIP() << "no corpus at " << corpus;
  for (const char* release : {"AC1018", "AC1021", "AC1032"}) {
    SCOPED_TRACE(release);
    const std::string name = std::string("sample_") + release;
    TsgDWGConverter dwg;
    ASSERT_NO_THROW(LoadDwgFromFile(dwg, (corpus / "dwg" / release / (name + ".dwg")).string()));
    TsgDXFConverter dxf;
    ASSERT_NO_THROW(LoadDxfFromFile(dxf, (corpus / "dxf" / (name + "_ascii.dxf")).string()));
    std::vector<std::uint64_t> read = DrawOrder(dwg);
    // The PDF underlay, which the DXF reader does not keep.
    std::erase(read, std::uint64_t{0xD07});
    EXPECT_EQ(read, DrawOrder(dxf));
  }
}

// From release 2010 a leader's hook runs under its text by the width its
// multi-line text annotation recorded, as the twin's stored text width says.
TEST(Release2018, LeaderHooksSpanTheirTextLikeTheTwin) {
  const fs::path corpus(PLOTWRIGHT_CORPUS_DIR);
  if (!fs::is_directory(corpus / "dwg")) GTEST_SKIP() << "no corpus at " << corpus;
  for (const char* release : {"AC1018", "AC1024", "AC1032"}) {
    SCOPED_TRACE(release);
    const std::string name = std::string("sample_") + release;
    TsgDWGConverter dwg;
    ASSERT_NO_THROW(LoadDwgFromFile(dwg, (corpus / "dwg" / release / (name + ".dwg")).string()));
    TsgDXFConverter dxf;
    ASSERT_NO_THROW(LoadDxfFromFile(dxf, (corpus / "dxf" / (name + "_ascii.dxf")).string()));
    int leaders = 0;
    TsgDXFBlock* model = dwg.LayoutAt(0)->PaperSpaceBlock();
    TsgDXFBlock* twinModel = dxf.LayoutAt(0)->PaperSpaceBlock();
    for (int i = 0; i < model->Count(); ++i) {
      TsgDXFEntity* e = model->Item(i);
      if (e->Kind() != ceLeader) continue;
      for (int k = 0; k < twinModel->Count(); ++k) {
        TsgDXFEntity* t = twinModel->Item(k);
        if (t->Handle() != e->Handle()) continue;
        ++leaders;
        EXPECT_NEAR(e->GetBox().TopLeft.x, t->GetBox().TopLeft.x, 1e-6);
        EXPECT_NEAR(e->GetBox().BottomRight.x, t->GetBox().BottomRight.x, 1e-6);
        // The landing before the hook, which the file leaves to the reader.
        const TFPointList& path = static_cast<TsgDXFLeader*>(e)->ControlPoints();
        const TFPointList& twinPath = static_cast<TsgDXFLeader*>(t)->ControlPoints();
        ASSERT_EQ(path.Count(), twinPath.Count());
        for (int p = 0; p < path.Count(); ++p) EXPECT_NEAR(path[p].x, twinPath[p].x, 1e-6);
      }
    }
    EXPECT_GE(leaders, 1);
  }
}

}  // namespace
}  // namespace plotwright
