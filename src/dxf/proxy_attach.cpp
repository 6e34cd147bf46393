// Applying the recorded sub-entity properties of proxy graphics and handing
// the entities to their proxy (shared by the DXF and DWG readers).
#include <string>

#include "dxf/proxy_graphics.h"
#include "model/converter.h"
#include "model/proxy.h"
#include "model/tables.h"
#include "model/texts.h"

namespace plotwright {

namespace {

// The record at index of a table, or nullptr outside it.
template <typename T>
T* TableRecord(const TsgDXFEntity* table, std::int64_t index) {
  if (!table || index < 0 || index >= table->Count()) return nullptr;
  return dynamic_cast<T*>(table->Item(static_cast<int>(index)));
}

void TakeProxyLayer(TsgDXFEntity& entity, const TsgDXFProxy& proxy) {
  if (TsgDXFLayer* layer = proxy.Layer()) {
    entity.SetLayer(layer);
  } else if (const TsgLinkObject* link = proxy.LayerItem().Link()) {
    if (auto* o = dynamic_cast<TsgDXFObjectEntity*>(&entity)) o->SetLayerLink(*link);
  }
}

void TakeProxyLineType(TsgDXFEntity& entity, const TsgDXFProxy& proxy) {
  if (TsgDXFLineType* lineType = proxy.LineType()) {
    entity.SetLineType(lineType);
  } else if (const TsgLinkObject* link = proxy.LineTypeItem().Link()) {
    if (auto* o = dynamic_cast<TsgDXFObjectEntityLineType*>(&entity)) o->SetLineTypeLink(*link);
  }
}

TsgDXFStyle* StyleForText(const TsgDXFText& text, const std::string& fontFile,
                          const TProxyAttachRules& rules) {
  if (!rules.StyleByFont) return nullptr;
  for (const std::string* name : {&fontFile, &text.FontName()}) {
    if (name->empty()) continue;
    if (TsgDXFStyle* style = rules.StyleByFont(*name)) return style;
    const std::size_t dot = name->rfind('.');
    if (dot != std::string::npos && dot > 0)
      if (TsgDXFStyle* style = rules.StyleByFont(std::string_view(*name).substr(0, dot)))
        return style;
  }
  return nullptr;
}

}  // namespace

void AttachProxyEntities(TsgDXFProxy& proxy, TsgDXFConverter& database,
                         TProxyGraphicsOutput& output, const TProxyAttachRules& rules) {
  const TsgDXFEntity* layers = database.SectionByKind(skLayers);
  const TsgDXFEntity* lineTypes = database.SectionByKind(skLTypes);
  const TsgColorCAD proxyColor = proxy.GetColor();
  const std::size_t count = std::min(output.Entities.size(), output.Properties.size());
  for (std::size_t i = 0; i < count; ++i) {
    TsgEntityPtr& entity = output.Entities[i];
    if (!entity) continue;
    const TProxySubEntityProperties& p = output.Properties[i];
    entity->SetLineTypeScale(proxy.LineTypeScale());
    if (rules.TakeLineWeight) entity->SetLineWeight(proxy.LineWeight());
    if (rules.TakeVisibility) entity->SetVisible(proxy.Visible());
    // Index colours run to 256 (by layer); anything else is no colour of its own.
    if (p.ColorIndex > 0 && p.ColorIndex <= 256)
      entity->SetColor(TsgColorCAD::FromIndex(p.ColorIndex));
    else
      entity->SetColor(proxyColor);

    if (auto* layer = TableRecord<TsgDXFLayer>(layers, p.LayerIndex))
      entity->SetLayer(layer);
    else
      TakeProxyLayer(*entity, proxy);

    // The LTYPE table opens with BYBLOCK and BYLAYER, so index + 2 is the
    // record; the two special ones are found by name whatever the order.
    TsgDXFLineType* lineType = nullptr;
    if (p.LineTypeIndex == -2)
      lineType = database.LineTypeByName("BYBLOCK");
    else if (p.LineTypeIndex == -1)
      lineType = database.LineTypeByName("BYLAYER");
    else
      lineType =
          TableRecord<TsgDXFLineType>(lineTypes, static_cast<std::int64_t>(p.LineTypeIndex) + 2);
    if (lineType)
      entity->SetLineType(lineType);
    else
      TakeProxyLineType(*entity, proxy);

    if (auto* text = dynamic_cast<TsgDXFText*>(entity.get()))
      if (TsgDXFStyle* style = StyleForText(*text, p.FontFile, rules)) text->SetStyle(style);

    TsgEntityPtr child = std::move(entity);
    proxy.Add(child);
  }
  output.Entities.clear();
  output.Properties.clear();
}

}  // namespace plotwright
