// Feeds bytes straight to the proxy-graphics interpreter, then gives what it
// made to a proxy and prepares it: every input must end in entities or a
// clear outcome, never in a crash, a hang or a leak. The first byte picks
// the release the texts are read for.
#include "dxf/proxy_graphics.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "model/converter.h"
#include "model/proxy.h"

using namespace plotwright;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static TsgDXFConverter* converter = [] {
    auto* c = new TsgDXFConverter();
    c->TableItemByName("BYBLOCK", skLTypes);
    c->TableItemByName("BYLAYER", skLTypes);
    c->TableItemByName("CONTINUOUS", skLTypes);
    c->LayerByName("0");
    return c;
  }();
  TDXFProxyReader reader(std::span<const std::uint8_t>(data + 1, size - 1));
  TProxyGraphicsContext context;
  context.Database = converter;
  context.Version = (data[0] & 1) ? acR2013 : acR2000;
  TProxyGraphicsOutput output;
  InterpretProxyGraphics(reader, context, output);
  TsgDXFProxy proxy;
  AttachProxyEntities(proxy, *converter, output, TProxyAttachRules{});
  for (int i = 0; i < proxy.Count(); ++i) proxy.Item(i)->Prepare(converter);
  proxy.Prepare(converter);
  return 0;
}
