// DWG proxy entities draw the proxy graphics of their preview, which need
// not start on a byte boundary; graphics cut short keep what was whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "../dxf/proxy_fixture.h"
#include "dwg/dwg_load_context.h"
#include "dwg/dwg_object.h"
#include "dwg/dwg_reader.h"
#include "model/converter.h"
#include "model/curves.h"
#include "model/proxy.h"

namespace plotwright {
namespace {

using proxytest::Data;
using proxytest::Graphics;

// The proxy reader over data whose preview starts `shift` bits in.
struct ProxyRun {
  TsgDXFConverter conv;
  std::vector<std::uint8_t> image = std::vector<std::uint8_t>(64, 0);
  TdwgLoadContext ctx{conv, image, acR2000, {}, nullptr, {}};
  TdwgReader reader{ctx, image, -1};
  std::unique_ptr<TdwgObject> object;
  std::vector<std::uint8_t> data;

  TsgDXFProxy* Run(const proxytest::Bytes& graphics, int shift, std::size_t given) {
    data.assign(graphics.size() + 2, 0);
    for (std::size_t i = 0; i < given && i < graphics.size(); ++i) {
      data[i] |= static_cast<std::uint8_t>(graphics[i] >> shift);
      data[i + 1] |= static_cast<std::uint8_t>(graphics[i] << (8 - shift));
    }
    object = DwgTypeTable().Find(83)(reader);
    auto& entity = static_cast<TdwgEntity&>(*object);
    entity.S = TdwgBitStream(data, acR2000);
    entity.ObjEnd = std::uint64_t{data.size()} * 8;
    entity.PreviewStart = static_cast<TdwgCursor>(shift);
    entity.PreviewBytes = graphics.size();
    entity.ReadEntityData();
    entity.Link();
    return dynamic_cast<TsgDXFProxy*>(entity.Model);
  }
};

TEST(DwgProxyReader, DrawsTheGraphicsOfAnUnalignedPreview) {
  const proxytest::Bytes graphics = Graphics().Prim(6, Data{}.I(2).P(1, 2, 3).P(4, 5, 6)).Build();
  ProxyRun run;
  TsgDXFProxy* proxy = run.Run(graphics, 3, graphics.size());
  ASSERT_NE(proxy, nullptr);
  ASSERT_EQ(proxy->Count(), 1);
  auto* line = dynamic_cast<TsgDXFLine*>(proxy->Item(0));
  ASSERT_NE(line, nullptr);
  EXPECT_DOUBLE_EQ(line->Point1().y, 5.0);
}

TEST(DwgProxyReader, GraphicsCutShortKeepTheWholePrimitives) {
  // Two lines announced; the second is cut off by zeros where its bytes
  // should be: the first is drawn, nothing is read past the preview.
  const proxytest::Bytes graphics = Graphics()
                                        .Prim(6, Data{}.I(2).P(0, 0, 0).P(1, 0, 0))
                                        .Prim(6, Data{}.I(1000000).P(0, 0, 0))
                                        .Build();
  ProxyRun run;
  TsgDXFProxy* proxy = run.Run(graphics, 5, graphics.size());
  ASSERT_NE(proxy, nullptr);
  EXPECT_GE(proxy->Count(), 1);
  EXPECT_NE(dynamic_cast<TsgDXFLine*>(proxy->Item(0)), nullptr);
}

}  // namespace
}  // namespace plotwright
