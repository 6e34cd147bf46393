// Release 2018 attributes carry an attribute type after their version byte:
// the single-line ones of the 2018 sample drawing read with the tags and
// flags of its DXF twin.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>

#include "dwg/dwg_converter.h"
#include "dxf/dxf_loader.h"
#include "model/converter.h"
#include "model/inserts.h"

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

}  // namespace
}  // namespace plotwright
