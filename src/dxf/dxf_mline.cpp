// Readers of multilines.
#include "dxf/dxf_graphic.h"
#include "dxf/dxf_records.h"
#include "model/converter.h"
#include "model/mlines.h"

namespace plotwright {

namespace {

// MLINE: the path vertices with their element parameters. Each 11 starts a
// vertex, 74 starts the parameter list of the next element and 41 appends to
// it; the area-fill parameters (75, 42) are not used.
class TdxfMLine : public TdxfGraphic<TsgCADMLine> {
 public:
  void ReadGroup(TdxfLoader& loader) override {
    TdxfReader& r = loader.R;
    const int code = r.Code();
    switch (code) {
      case 11:
        vertex_ = Obj()->AddVertex({r.FloatValue(), 0, 0}, {1, 0, 0}, {0, 1, 0});
        return;
      case 21:
      case 31:
      case 12:
      case 22:
      case 32:
      case 13:
      case 23:
      case 33:
        if (vertex_) SetComponent(code, r.FloatValue());
        return;
      case 74:
        if (vertex_) vertex_->AddElement();
        return;
      case 41:
        if (vertex_) vertex_->AddParameter(r.FloatValue());
        return;
      default:
        TdxfEntity::ReadGroup(loader);
        return;
    }
  }

  void Commit(TdxfLoader& loader) override {
    TdxfEntity::Commit(loader);
    TsgCADMLine* m = Obj();
    m->SetStartPoint(Points[0]);
    m->SetMLineScale(WasRead(40) ? D(40) : 1.0);
    m->SetJustify(static_cast<std::uint8_t>(I(70)));
    m->SetFlags(static_cast<std::uint32_t>(I(71)));
    m->SetExtrusion(Extrusion);
    // The style goes by its name (group 340 is not needed for it).
    std::string_view name = DxfTrim(Str(2));
    if (name.empty()) name = "STANDARD";
    TsgDXFEntity* styles = loader.Conv.SectionByKind(skMLineStyles);
    auto* style = styles && styles->Count() > 0
                      ? dynamic_cast<TsgMLineStyle*>(styles->FindByName(name))
                      : nullptr;
    if (style)
      m->SetStyle(style);
    else
      m->SetStyleLink(TsgLinkObject::ByName(std::string(name)));
  }

 private:
  void SetComponent(int code, double value) {
    const int slot = code % 10;  // 1 point, 2 direction, 3 miter
    const int axis = code / 10;  // 1 x, 2 y, 3 z
    TFPoint p = slot == 1 ? vertex_->Point() : slot == 2 ? vertex_->Direction() : vertex_->Miter();
    (axis == 1 ? p.x : axis == 2 ? p.y : p.z) = value;
    if (slot == 1)
      vertex_->SetPoint(p);
    else if (slot == 2)
      vertex_->SetDirection(p);
    else
      vertex_->SetMiter(p);
  }

  TsgMVertex* vertex_ = nullptr;
};

}  // namespace

void AddDxfMLineReaders(std::vector<TdxfRecordEntry>& table) {
  table.push_back({"MLINE", &MakeDxfReader<TdxfMLine>});
}

}  // namespace plotwright
