// Readers of proxy entities: objects of applications this system does not
// know. Their own data is stepped over by its size; what they look like comes
// from the proxy graphics stored as their preview, which the proxy-graphics
// interpreter shared with the DXF reader turns into ordinary entities.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "dwg/dwg_object.h"
#include "dwg/dwg_reader.h"
#include "dxf/proxy_graphics.h"
#include "model/converter.h"
#include "model/proxy.h"
#include "model/styles.h"
#include "model/tables.h"

namespace plotwright {

namespace {

// The text style whose font file is fontFile (any case), or nullptr.
TsgDXFStyle* StyleOfFont(TsgDXFConverter& database, std::string_view fontFile) {
  TsgDXFEntity* styles = database.SectionByKind(skStyles);
  if (styles == nullptr) return nullptr;
  auto same = [](std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
      if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
  };
  for (int i = 0; i < styles->Count(); ++i) {
    auto* style = dynamic_cast<TsgDXFStyle*>(styles->Item(i));
    if (style != nullptr && same(style->PrimaryFont, fontFile)) return style;
  }
  return nullptr;
}

template <typename T>
class TdwgProxyOf : public TdwgEntity {
 public:
  explicit TdwgProxyOf(TdwgReader& reader) : TdwgEntity(reader) { Own(std::make_unique<T>()); }
  const char* ReaderName() const override { return "TdwgProxy"; }

  void ReadEntityData() override {
    // The handles follow the data at its announced size (or in their own
    // stream from release 2007), so nothing of the data is read here.
    if (PreviewBytes == 0) return;
    // The preview need not start on a byte: it is copied out once.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(PreviewBytes));
    TdwgCursor at = PreviewStart;
    S.ReadBytes(at, bytes.data(), bytes.size());
    TDXFProxyReader reader(bytes);
    TProxyGraphicsContext context;
    context.Database = &R.Conv;
    context.Version = V;
    InterpretProxyGraphics(reader, context, output_);
  }

  void Link() override {
    TdwgEntity::Link();
    if (output_.Entities.empty()) return;
    TProxyAttachRules rules;
    rules.TakeVisibility = true;
    TsgDXFConverter& database = R.Conv;
    rules.StyleByFont = [&database](std::string_view font) { return StyleOfFont(database, font); };
    AttachProxyEntities(*static_cast<TsgDXFProxy*>(Model), database, output_, rules);
  }

 private:
  TProxyGraphicsOutput output_;
};

}  // namespace

void AddDwgBodyAndProxyReaders(TdwgTypeTable& table) {
  table.Add(83, &MakeDwgReader<TdwgProxyOf<TsgDXFProxy>>);
  table.Add(88, &MakeDwgReader<TdwgProxyOf<TsgDXFSurface>>);
}

}  // namespace plotwright
