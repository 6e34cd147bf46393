// Readers of text, attributes, shapes and multi-line text.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <string>

#include "dxf/dxf_graphic.h"
#include "dxf/dxf_records.h"
#include "model/blocks.h"
#include "model/mtext.h"
#include "model/styles.h"
#include "model/texts.h"

namespace plotwright {

namespace {

// A caret followed by a blank keeps the caret and loses the blank.
std::string CaretBlanks(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    out.push_back(s[i]);
    if (s[i] == '^' && i + 1 < s.size() && s[i + 1] == ' ') ++i;
  }
  return out;
}

void CommitStyle(TdxfLoader& loader, const std::string& name, TsgDXFText& text) {
  TdxfRef style = loader.TextStyleByName(DxfTrim(name));
  if (auto* s = dynamic_cast<TsgDXFStyle*>(style.Object))
    text.SetStyle(s);
  else if (style.Link)
    text.SetStyleLink(*style.Link);
}

template <typename T>
class TdxfTextOf : public TdxfGraphic<T> {
 public:
  TdxfTextOf() {
    this->D(41) = 1.0;
    this->Points[1] = UnsetPoint;
  }
  void Commit(TdxfLoader& loader) override {
    TdxfEntity::Commit(loader);
    T* t = this->Obj();
    CommitStyle(loader, this->Str(7), *t);
    t->SetPoint(this->Points[0]);
    if (this->WasRead(11) || this->WasRead(21)) t->SetPoint2(this->Points[1]);
    t->SetHeight(this->D(40));
    t->SetWidthFactor(this->D(41));
    t->SetRotation(this->D(50));
    t->SetObliqueAngle(this->D(51));
    t->SetGenFlags(static_cast<std::uint32_t>(this->I(71)));
    t->SetHAlign(static_cast<std::uint8_t>(std::clamp(this->I(72), 0, 5)));
    t->SetVAlign(static_cast<std::uint8_t>(std::clamp(this->I(VAlignCode()), 0, 3)));
    t->SetExtrusion(this->Extrusion);
    t->SetLineWeight(this->LineWeight > 0 ? this->LineWeight / 100.0
                                          : static_cast<double>(this->LineWeight));
    CommitText(*t);
  }

 protected:
  virtual int VAlignCode() const { return 73; }
  virtual void CommitText(T& t) { t.SetText(CaretBlanks(this->Str(1))); }
};

using TdxfText = TdxfTextOf<TsgDXFText>;

// Attributes and their definitions. A multi-line one appends an embedded
// object (group 101) holding the multi-line text its value is laid out in,
// with codes of its own; taken as the attribute's, its attachment and
// direction would read as a degenerate fit alignment.
template <typename T>
class TdxfAttribOf : public TdxfTextOf<T> {
 public:
  void ReadGroup(TdxfLoader& loader) override {
    TdxfReader& r = loader.R;
    const int code = r.Code();
    if (code == 101) {
      form_ = std::make_unique<TsgDXFMText>();
      return;
    }
    if (form_ && code < 1000) {
      ReadEmbedded(r);
      return;
    }
    TdxfTextOf<T>::ReadGroup(loader);
  }

 protected:
  int VAlignCode() const override { return 74; }
  void CommitText(T& a) override {
    a.SetAttribFlags(static_cast<std::uint32_t>(this->I(70)));
    a.SetTag(DxfTrim(this->Str(2)));
    if (!form_) {
      a.SetValue(CaretBlanks(this->Str(1)));
      return;
    }
    form_->SetPoint(formPoint_);
    form_->SetTextValue(formChunks_ + formText_);
    a.SetValue(form_->TextValue());
    a.SetMultiLineForm(std::move(form_));
  }

 private:
  void ReadEmbedded(TdxfReader& r) {
    TsgDXFMText& m = *form_;
    switch (r.Code()) {
      case 10:
        formPoint_.x = r.FloatValue();
        break;
      case 20:
        formPoint_.y = r.FloatValue();
        break;
      case 30:
        formPoint_.z = r.FloatValue();
        break;
      case 40:
        m.SetHeight(r.FloatValue());
        break;
      case 41:
        m.SetRectWidth(r.FloatValue());
        break;
      case 46: {
        const double h = r.FloatValue();
        if (std::isfinite(h) && h > 0) m.SetDefinedHeight(h);
        break;
      }
      case 71: {
        const int attachment = r.IntValue();
        m.SetAttachmentPoint(
            static_cast<std::uint8_t>(attachment >= 1 && attachment <= 9 ? attachment : 1));
        break;
      }
      case 73:
        m.SetLineSpacingStyle(static_cast<std::uint8_t>(std::clamp(r.IntValue(), 0, 255)));
        break;
      case 44:
        m.SetLineSpacingFactor(r.FloatValue());
        break;
      case 3:  // continuation chunks come first; group 1 ends the text
        formChunks_.append(r.StringValue());
        break;
      case 1:
        formText_ = r.StringValue();
        break;
      default:
        break;
    }
  }

  std::unique_ptr<TsgDXFMText> form_;
  TFPoint formPoint_{0, 0, 0};
  std::string formChunks_;
  std::string formText_;
};

using TdxfAttdef = TdxfAttribOf<TsgDXFAttdef>;
using TdxfAttrib = TdxfAttribOf<TsgDXFAttrib>;

class TdxfShape : public TdxfGraphic<TsgDXFShape> {
 public:
  TdxfShape() { D(41) = 1.0; }
  void Commit(TdxfLoader& loader) override {
    TdxfEntity::Commit(loader);
    TsgDXFShape* s = Obj();
    s->SetShapeName(std::string(DxfTrim(Str(2))));
    s->SetPoint(Points[0]);
    s->SetHeight(D(40));
    s->SetWidthFactor(D(41));
    s->SetRotation(D(50));
    s->SetObliqueAngle(D(51));
    s->SetExtrusion(Extrusion);
  }
};

class TdxfMText : public TdxfGraphic<TsgDXFMText> {
 public:
  TdxfMText() {
    D(44) = 1.0;
    I(73) = 1;
    I(71) = 1;
    Points[1] = UnsetPoint;
  }
  void ReadGroup(TdxfLoader& loader) override {
    TdxfReader& r = loader.R;
    const int code = r.Code();
    // Newer files append an embedded object (group 101) that repeats the
    // insertion point and carries the column data with codes of their own;
    // taken as the entity's own, its direction vector (1,0,0) would move the
    // text to the origin. Extended data after it still belongs to the entity.
    if (code == 101) {
      embedded_ = true;
      return;
    }
    if (embedded_ && code < 1000) {
      ReadEmbedded(r);
      return;
    }
    switch (code) {
      case 3:  // continuation chunks come first, in file order; group 1 ends the text
        chunks_.append(r.StringValue());
        return;
      case 90:
        backgroundFlags_ = static_cast<std::uint32_t>(r.IntValue());
        return;
      case 63:
        backgroundColor_ = TsgColorCAD::FromIndex(std::clamp(r.IntValue(), 0, 256));
        return;
      case 421: {
        // Files store 0x00RRGGBB; colours are kept with red in the low byte.
        const auto v = static_cast<std::uint32_t>(r.IntValue());
        backgroundColor_ =
            TsgColorCAD::FromRGB(((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF));
        return;
      }
      case 45:
        backgroundScale_ = r.FloatValue();
        return;
      case 46:
        definedHeight_ = r.FloatValue();
        return;
      // Column groups of the record itself; its further columns are records
      // of their own. A 50 after the column type is a column height.
      case 75:
        ownColumns_ = true;
        columns_.Type = static_cast<std::uint8_t>(std::clamp(r.IntValue(), 0, 2));
        return;
      case 76:
        columns_.Count = std::clamp(r.IntValue(), 0, 0xFFFF);
        return;
      case 78:
        columns_.FlowReversed = r.IntValue() != 0;
        return;
      case 79:
        columns_.AutoHeight = r.IntValue() != 0;
        return;
      // 48 is the entity's line-type scale until the column type came.
      case 48:
        if (!ownColumns_) break;
        columns_.Width = r.FloatValue();
        return;
      case 49:
        if (!ownColumns_) break;
        columns_.Gutter = r.FloatValue();
        return;
      case 50:
        if (!ownColumns_) break;
        AddHeight(r.FloatValue());
        return;
      default:
        break;
    }
    TdxfEntity::ReadGroup(loader);
  }
  void Commit(TdxfLoader& loader) override {
    TdxfEntity::Commit(loader);
    TsgDXFMText* m = Obj();
    TdxfRef style = loader.TextStyleByName(DxfTrim(Str(7)));
    if (auto* s = dynamic_cast<TsgDXFStyle*>(style.Object))
      m->SetStyle(s);
    else if (style.Link)
      m->SetStyleLink(*style.Link);
    m->SetTextValue(chunks_ + Str(1));
    m->SetPoint(Points[0]);
    if (WasRead(11) || WasRead(21)) m->SetXDirection(Points[1]);
    m->SetHeight(D(40));
    m->SetRectWidth(D(41));
    m->SetLineSpacingFactor(D(44));
    m->SetRotation(D(50));
    const int attachment = I(71);
    m->SetAttachmentPoint(
        static_cast<std::uint8_t>(attachment >= 1 && attachment <= 9 ? attachment : 1));
    m->SetLineSpacingStyle(static_cast<std::uint8_t>(std::clamp(I(73), 0, 255)));
    m->SetExtrusion(Extrusion);
    m->SetLineWeight(LineWeight > 0 ? LineWeight / 100.0 : static_cast<double>(LineWeight));
    m->SetBackgroundFlags(backgroundFlags_);
    m->SetBackgroundColor(backgroundColor_);
    if (std::isfinite(backgroundScale_) && backgroundScale_ > 0 && backgroundScale_ < 100)
      m->SetBackgroundScale(backgroundScale_);
    const double defined = std::max(definedHeight_, embeddedHeight_);
    if (std::isfinite(defined) && defined > 0) m->SetDefinedHeight(defined);
    if (columns_.Type != 0 && std::isfinite(columns_.Width) && columns_.Width > 0 &&
        std::isfinite(columns_.Gutter)) {
      columns_.Linked = ownColumns_ && !embeddedColumns_;
      m->SetColumns(columns_);
    }
    // Texts of table cells are read inside the table's anonymous block.
    if (Parent && Parent->Model) {
      if (auto* block = dynamic_cast<TsgDXFBlock*>(Parent->Model)) {
        const std::string name = block->Name();
        if (block->IsAnonymous() && name.size() >= 3 &&
            std::toupper(static_cast<unsigned char>(name[1])) == 'T' &&
            (std::isdigit(static_cast<unsigned char>(name[2])) || name.rfind("*TsgTbl", 0) == 0))
          m->SetTableCell(true);
      }
    }
  }

 private:
  // Groups of the embedded object: 41 the defined height, 71 the column
  // type, 72 the column count, 44 the column width, 45 the gutter, 73 auto
  // height, 74 flow reversed, 46 the column heights.
  void ReadEmbedded(TdxfReader& r) {
    switch (r.Code()) {
      case 41:
        embeddedHeight_ = r.FloatValue();
        break;
      case 71:
        embeddedColumns_ = true;
        columns_.Type = static_cast<std::uint8_t>(std::clamp(r.IntValue(), 0, 2));
        break;
      case 72:
        columns_.Count = std::clamp(r.IntValue(), 0, 0xFFFF);
        break;
      case 44:
        columns_.Width = r.FloatValue();
        break;
      case 45:
        columns_.Gutter = r.FloatValue();
        break;
      case 73:
        columns_.AutoHeight = r.IntValue() != 0;
        break;
      case 74:
        columns_.FlowReversed = r.IntValue() != 0;
        break;
      case 46:
        AddHeight(r.FloatValue());
        break;
      default:
        break;
    }
  }
  void AddHeight(double h) {
    // No more heights than a file could have columns.
    if (columns_.Heights.size() < 0xFFFF) columns_.Heights.push_back(std::isfinite(h) ? h : 0.0);
  }

  std::string chunks_;
  bool embedded_ = false;
  std::uint32_t backgroundFlags_ = 0;
  TsgColorCAD backgroundColor_ = TsgColorCAD::FromIndex(clByLayer);
  double backgroundScale_ = 1.5;
  double definedHeight_ = 0.0;
  double embeddedHeight_ = 0.0;
  TsgMTextColumns columns_;
  bool ownColumns_ = false;
  bool embeddedColumns_ = false;
};

}  // namespace

void AddDxfTextReaders(std::vector<TdxfRecordEntry>& table) {
  table.push_back({"TEXT", &MakeDxfReader<TdxfText>});
  table.push_back({"ATTDEF", &MakeDxfReader<TdxfAttdef>});
  table.push_back({"ATTRIB", &MakeDxfReader<TdxfAttrib>});
  table.push_back({"SHAPE", &MakeDxfReader<TdxfShape>});
  table.push_back({"MTEXT", &MakeDxfReader<TdxfMText>});
}

}  // namespace plotwright
