// Readers of the TABLES section entries and of blocks.
#include <cmath>
#include <cstdio>
#include <numbers>

#include "dxf/dxf_records.h"
#include "model/blocks.h"
#include "model/converter.h"
#include "model/dim_styles.h"
#include "model/groups.h"
#include "model/styles.h"
#include "model/tables.h"
#include "model/vport_table.h"

namespace plotwright {

namespace {

// Turns the records of a DXF TABLES section, and the BLOCK records, into model objects. Each
// reader creates its empty model object in its constructor, gathers groups in ReadGroup and moves
// the values into the model in Commit. A table has to be committed before its records are read,
// because Commit fixes the name and kind by which records are accepted and registered, and puts
// the table in the drawing so that later records can refer to earlier ones. Block records create
// the actual blocks, which the BLOCK reader later looks up and fills. The two functions at the end
// hand these readers to the rest of the loader.
constexpr double kRadToDeg = 180.0 / std::numbers::pi;

// Adapts a default-constructible reader to the factory signature of the record table; both
// arguments are ignored.
template <typename Reader>
std::unique_ptr<TdxfObject> Make(TdxfLoader&, std::string_view) {
  return std::make_unique<Reader>();
}

// Section kind under which the database caches a table of this name.
int TableKind(std::string_view name) {
  // The comparison is exact, so the caller must pass a trimmed, upper-case name, as
  // TdxfTable::Commit does. Any other table gets -1, which matches none of the kinds used here.
  if (name == "LTYPE") return skLTypes;
  if (name == "LAYER") return skLayers;
  if (name == "STYLE") return skStyles;
  if (name == "DIMSTYLE") return skDimStyles;
  if (name == "BLOCK_RECORD") return skBlockRecords;
  if (name == "VPORT") return skVPorts;
  return -1;
}

// Base of table entries: a named record with a handle.
class TdxfTableEntry : public TdxfEntity {
 public:
  // RecordClass is what TdxfTable::Accepts tests, so a reader that does not derive from this class
  // cannot become a record of a named table.
  TdxfTableEntry() { RecordClass = TdxfReaderClass::TableEntry; }
  std::string EntryName() const { return std::string(DxfTrim(Str(2))); }
  // Calls the TdxfObject version directly, so any Commit of the direct base TdxfEntity is bypassed
  // for table records.
  void Commit(TdxfLoader& loader) override { TdxfObject::Commit(loader); }
};

// A TABLE: its entries are its children, up to ENDTAB.
class TdxfTable : public TdxfObject {
 public:
  // With section true the reader stands for a generic section that collects plain objects; with
  // false it is a named table. The flag also decides the model type, the duplicate check and
  // whether a kind is assigned.
  explicit TdxfTable(bool section) : TdxfObject(TdxfReaderClass::Table), section_(section) {
    HasChildren = true;
    if (section) {
      Own(std::make_unique<TsgDXFSection>());
    } else {
      Own(std::make_unique<TsgDXFTable>());
    }
  }
  TdxfReaderClass Terminator() const override { return TdxfReaderClass::EndTab; }

  // Settles the name and model first, then the kind, and only then offers the table to the parent.
  // Ownership moves to the drawing here, before any child has been read, while Model keeps
  // pointing at the table.
  void Commit(TdxfLoader& loader) override {
    name_ = DxfUpper(DxfTrim(Str(2)));
    // The generic table made by the constructor is replaced before it is handed over, so nothing
    // can still hold the old model.
    if (!section_ && name_ == "BLOCK_RECORD") {
      // The block records are a view of the BLOCKS section.
      auto records = std::make_unique<TsgDXFBlockRecords>();
      records->SetConverter(&loader.Conv);
      Own(std::move(records));
    } else if (!name_.empty()) {
      Model->SetName(name_);
    }
    TdxfObject::Commit(loader);
    kind_ = section_ ? -1 : TableKind(name_);
    // In the drawing at once, so that its records are found while the
    // following ones are read.
    if (Parent != nullptr && Parent->Model != nullptr && Owned && Parent->Accepts(*this)) {
      TsgEntityPtr table = std::move(Owned);
      Parent->Model->Add(table);
      // Add takes the pointer by reference: if it is still set afterwards, the parent refused the
      // table and ownership comes back to the reader. Otherwise SkipAdd records that the table
      // already sits in the drawing, and AddChild and ReadChildren use it as that sign.
      if (table) {
        Owned = std::move(table);
      } else {
        SkipAdd = true;
      }
    }
  }

  bool Accepts(const TdxfObject& child) const override {
    // A generic section collects objects, never containers: a table or a
    // block below it could make the drawing contain itself.
    if (section_) {
      return child.RecordClass == TdxfReaderClass::Graphic ||
             child.RecordClass == TdxfReaderClass::NonGraphic;
    }
    // Both tests are needed: a LAYER record inside an LTYPE table is a table entry but has the
    // wrong name. name_ was upper-cased in Commit, so the record name has to match in that form.
    return child.RecordClass == TdxfReaderClass::TableEntry && child.DxfName == name_;
  }

  // Returns false when the record has no model, repeats a name or is refused by the base class; in
  // these cases its handle is not registered.
  bool AddChild(TdxfLoader& loader, TdxfObject& child) override {
    if (child.Model == nullptr || Model == nullptr) return false;
    // The first record of a name wins.
    const std::string name = child.Model->Name();
    // The lookup must come before the base class adds the child, or the record would find itself
    // and count as a duplicate. Generic sections skip it, so equal names may occur there.
    if (!section_ && Model->FindByName(name) != nullptr) return false;
    if (!TdxfObject::AddChild(loader, child)) return false;
    // Only records of a table that is part of the drawing can be looked up:
    // a table the drawing refused is freed with its records.
    if (!SkipAdd) return true;
    // From here on, loader.ByHandle can resolve the record for later ones, for example a text
    // style named by a line type or a dimension style.
    loader.RegisterHandle(kind_, child.Handle, child.Model);
    if (kind_ == skBlockRecords) {
      if (auto* record = dynamic_cast<TsgDXFBlockRecord*>(child.Model)) {
        loader.OfferLayoutBlock(record->Block());
      }
    }
    return true;
  }

  // The font index is built after the children are read because it walks the finished style table.
  // One style can be entered twice, once by its font file and once by its face name.
  void ReadChildren(TdxfLoader& loader) override {
    TdxfObject::ReadChildren(loader);
    if (kind_ == skStyles && Model != nullptr && SkipAdd) {
      // Fonts by file and face name, for the text of proxy graphics.
      for (int i = 0; i < Model->Count(); ++i) {
        auto* style = dynamic_cast<TsgDXFStyle*>(Model->Item(i));
        if (style == nullptr) continue;
        for (const std::string* font : {&style->PrimaryFont, &style->FontName}) {
          if (!font->empty()) loader.StyleFonts.emplace(DxfNameKey(*font), style);
        }
      }
    }
  }

 private:
  bool section_;
  std::string name_;
  int kind_ = -1;
};

class TdxfLayer : public TdxfTableEntry {
 public:
  TdxfLayer() {
    Own(std::make_unique<TsgDXFLayer>());
    // Value kept by a layer that brings no line weight of its own; being negative, it passes
    // through Commit unscaled.
    LineWeight = -3;
  }
  void ReadGroup(TdxfLoader& loader) override {
    TdxfEntity::ReadGroup(loader);
    if (loader.R.Code() == 290) plot_ = loader.R.IntValue() != 0;
  }
  void Commit(TdxfLoader& loader) override {
    TdxfTableEntry::Commit(loader);
    auto* layer = static_cast<TsgDXFLayer*>(Model);
    layer->SetName(EntryName());
    layer->SetFlags(static_cast<std::uint32_t>(I(70)));
    const int color = I(62);
    if (TrueColor) {
      const std::uint32_t v = *TrueColor;
      // Swaps the first and third byte, since the file has red in the high byte and FromRGB is
      // given it in the low one: 0xFF8000 becomes 0x0080FF. The true colour takes precedence over
      // the index, but group 62 still decides visibility below.
      layer->SetColor(TsgColorCAD::FromRGB(((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF)));
    } else {
      layer->SetColor(TsgColorCAD::FromIndex(color));
    }
    // A negative colour number marks a layer that is switched off.
    layer->SetVisible(color >= 0);
    if (!DxfTrim(Str(6)).empty()) {
      TdxfRef lineType = loader.LineTypeByName(Str(6));
      // A name that resolves to an object is set directly, otherwise the link is stored. If there
      // is neither, the layer keeps the line type it was constructed with.
      if (auto* lt = dynamic_cast<TsgDXFLineType*>(lineType.Object)) {
        layer->SetLineType(lt);
      } else if (lineType.Link) {
        layer->SetLineTypeLink(*lineType.Link);
      }
    }
    // Positive weights are hundredths, so 25 becomes 0.25; zero and negative values are codes and
    // must not be divided.
    layer->SetLineWeight(LineWeight > 0 ? LineWeight / 100.0 : static_cast<double>(LineWeight));
    layer->SetPlotFlag(plot_);
  }

 private:
  bool plot_ = true;
};

// Collects the dash elements while reading and moves them into the model in Commit. The order of
// groups matters: 49 opens an element, and the groups after it describe that element until the
// next 49. With 49 = 0.5, 49 = -0.25, 74 = 2, the flags go to the second element.
class TdxfLType : public TdxfTableEntry {
 public:
  TdxfLType() { Own(std::make_unique<TsgDXFLineType>()); }
  void ReadGroup(TdxfLoader& loader) override {
    TdxfEntity::ReadGroup(loader);
    TdxfReader& r = loader.R;
    const int code = r.Code();
    if (code == 49) {
      elements_.emplace_back();
      elements_.back().Dash = r.FloatValue();
      return;
    }
    // Filters out unrelated groups such as the name or flags, which would otherwise create an
    // empty element in the step below.
    if (code != 74 && code != 75 && code != 340 && code != 46 && code != 50 && code != 44 &&
        code != 45 && code != 9) {
      return;
    }
    // A detail group that comes before the first 49 gets an element of its own, so back() is never
    // called on an empty vector.
    if (elements_.empty()) elements_.emplace_back();
    TsgLTypeElement& e = elements_.back();
    switch (code) {
      case 74:
        e.Flags = static_cast<std::uint8_t>(r.IntValue());
        break;
      case 75:
        e.ShapeNumber = static_cast<std::uint16_t>(r.IntValue());
        break;
      case 340: {
        TdxfRef style = loader.ByHandle(skStyles, r.HandleValue());
        // A reference that is not empty has either an object or a link, which is why the link can
        // be dereferenced without a further test. An empty one leaves the element without a style.
        if (!style.Empty()) {
          e.Style = std::make_shared<TsgTableItem>();
          if (style.Object != nullptr) {
            e.Style->Set(style.Object);
          } else {
            e.Style->SetLink(*style.Link);
          }
        }
        break;
      }
      case 46:
        e.Scale = r.FloatValue();
        break;
      case 50:
        // The file value is in radians and the element holds degrees: 1.5708 becomes about 90.
        e.Rotation = r.FloatValue() * kRadToDeg;
        break;
      case 44:
        e.XOffset = r.FloatValue();
        break;
      case 45:
        e.YOffset = r.FloatValue();
        break;
      case 9:
        e.Text.assign(r.StringValue());
        break;
      default:
        break;
    }
  }
  void Commit(TdxfLoader& loader) override {
    TdxfTableEntry::Commit(loader);
    auto* lt = static_cast<TsgDXFLineType*>(Model);
    lt->SetName(EntryName());
    lt->SetFlags(static_cast<std::uint32_t>(I(70)));
    for (TsgLTypeElement& e : elements_) lt->Lines().AddElement(std::move(e));
    elements_.clear();
  }

 private:
  std::vector<TsgLTypeElement> elements_;
};

class TdxfStyle : public TdxfTableEntry {
 public:
  TdxfStyle() {
    Own(std::make_unique<TsgDXFStyle>());
    // Defaults for records that omit these groups: a width factor of 1, since 0 would collapse the
    // text, and a last used height of 2.5.
    D(41) = 1.0;
    D(42) = 2.5;
  }
  void ReadGroup(TdxfLoader& loader) override {
    TdxfEntity::ReadGroup(loader);
    TdxfReader& r = loader.R;
    // Face name and font flags arrive as extended data, so they are caught here by group code
    // instead of through the numbered slots. If such a group repeats, the last one wins.
    if (r.Code() == 1000) {
      faceName_.assign(DxfTrim(r.StringValue()));
    } else if (r.Code() == 1071) {
      fontFlags_ = static_cast<std::uint32_t>(r.IntValue());
    }
  }
  void Commit(TdxfLoader& loader) override {
    TdxfTableEntry::Commit(loader);
    auto* style = static_cast<TsgDXFStyle*>(Model);
    std::string name = EntryName();
    // A style without a name is stored as STANDARD; the duplicate check of the table then applies
    // to it under that name.
    style->SetName(name.empty() ? std::string("STANDARD") : name);
    style->SetFlags(static_cast<std::uint32_t>(I(70)));
    style->FixedHeight = static_cast<float>(D(40));
    style->WidthFactor = static_cast<float>(D(41));
    style->LastHeightUsed = static_cast<float>(D(42));
    style->ObliqueAngle = static_cast<float>(D(50));
    style->TextGenFlags = static_cast<std::uint32_t>(I(71));
    std::string font(DxfTrim(Str(3)));
    style->PrimaryFont = font.empty() ? std::string("simplex.shx") : font;
    style->BigFont.assign(DxfTrim(Str(4)));
    style->FontName = faceName_;
    std::uint8_t fontStyle = 0;
    // The two bits add up, so a font that is both bold and italic gets 3.
    if ((fontFlags_ & 0x2000000u) != 0) fontStyle |= 1;  // bold
    if ((fontFlags_ & 0x1000000u) != 0) fontStyle |= 2;  // italic
    style->FontStyle = fontStyle;
  }

 private:
  std::string faceName_;
  std::uint32_t fontFlags_ = 0;
};

// Keeps the groups as code and value pairs instead of writing them at once, because Commit may
// first load the header defaults, which would overwrite them. Only groups present in the record
// are replayed, so the others keep their defaults.
class TdxfDimStyle : public TdxfTableEntry {
 public:
  TdxfDimStyle() { Own(std::make_unique<TsgDXFDimensionStyle>()); }
  void ReadGroup(TdxfLoader& loader) override {
    TdxfReader& r = loader.R;
    const int code = r.Code();
    // Returns before the base class sees the group, as group 5 does below, so that the handle
    // comes from 105 alone.
    if (code == 105) {
      Handle = r.HandleValue();
      return;
    }
    if (code == 5) return;  // the handle of a dimension style is group 105
    TdxfEntity::ReadGroup(loader);
    switch (code) {
      case 40:
      case 41:
      case 42:
      case 44:
      case 140:
      case 141:
      case 144:
      case 147:
        doubles_.push_back({code, r.FloatValue()});
        break;
      case 73:
      case 74:
      case 75:
      case 76:
      case 173:
      case 281:
      case 282:
      case 77:
      case 174:
      case 271:
      case 176:
      case 177:
      case 178:
      case 371:
      case 372:
        ints_.push_back({code, r.IntValue()});
        break;
      case 340:
        textStyle_ = r.HandleValue();
        break;
      case 341:
      case 342:
      case 343:
      case 344:
        // Maps the codes to array positions: 342, 343 and 344 go to 0, 1 and 2, and 341 goes to 3.
        // Commit reads position n as arrow slot n + 1, so 341 ends up in slot 4.
        arrows_[code == 341 ? 3 : code - 342] = r.HandleValue();
        break;
      default:
        break;
    }
  }
  void Commit(TdxfLoader& loader) override {
    TdxfTableEntry::Commit(loader);
    auto* ds = static_cast<TsgDXFDimensionStyle*>(Model);
    const std::string name = EntryName();
    ds->SetName(name);
    const TsgHeadVarStruct& header = loader.Conv.Header();
    // The style that the header names as current starts from the header variables and the header
    // text style. This has to happen before the loops below, so that the record's own values win.
    if (!name.empty() && SameNames(name, header.DimStyle)) {
      ds->SetHeaderDefaults(&header);
      ApplyTextStyle(*ds, loader.TextStyleByName(header.DIMTXSTY));
    }
    TsgDimStyle& v = ds->Vars();
    // Replayed in file order, so a repeated group leaves its last value.
    for (const auto& [code, value] : doubles_) {
      switch (code) {
        case 40:
          v.DimScale = value;
          break;
        case 41:
          v.DimAsz = value;
          break;
        case 42:
          v.DimExo = value;
          break;
        case 44:
          v.DimExe = value;
          break;
        case 140:
          v.DimTxt = value;
          break;
        case 141:
          v.DimCen = value;
          break;
        case 144:
          v.DimLFac = value;
          break;
        case 147:
          v.DimGap = value;
          break;
        default:
          break;
      }
    }
    for (const auto& [code, value] : ints_) {
      // Switches are true only for exactly 1; 0 and any other number read as false.
      const bool one = value == 1;
      // Same scaling as for layers: 50 becomes 0.5, while -2 stays -2. Only groups 371 and 372 use
      // it.
      const double weight = value > 0 ? value / 100.0 : static_cast<double>(value);
      switch (code) {
        case 73:
          v.DimTih = one;
          break;
        case 74:
          v.DimToh = one;
          break;
        case 75:
          v.DimSE1 = one;
          break;
        case 76:
          v.DimSE2 = one;
          break;
        case 173:
          v.DimSah = one;
          break;
        case 281:
          v.DimSD1 = one;
          break;
        case 282:
          v.DimSD2 = one;
          break;
        case 77:
          v.DimTad = value;
          break;
        case 174:
          v.DimTix = value;
          break;
        case 271:
          v.DimDec = value;
          break;
        case 176:
          v.DimClrD = TsgColorCAD::FromIndex(value);
          break;
        case 177:
          v.DimClrE = TsgColorCAD::FromIndex(value);
          break;
        case 178:
          v.DimClrT = TsgColorCAD::FromIndex(value);
          break;
        case 371:
          v.DimLwD = weight;
          break;
        case 372:
          v.DimLwE = weight;
          break;
        default:
          break;
      }
    }
    // Runs after the header step, so a text style given by handle replaces the one from the
    // header. If the handle resolves to nothing, ApplyTextStyle changes nothing.
    if (textStyle_ != 0) ApplyTextStyle(*ds, loader.ByHandle(skStyles, textStyle_));
    // Arrow blocks by handle; a slot the record does not name has no block.
    for (int slot = 1; slot <= 4; ++slot) {
      const std::uint64_t h = arrows_[static_cast<std::size_t>(slot - 1)];
      // Handle 0 means the record gave none, so no lookup is made and the empty reference clears
      // the slot. The slot is also cleared when a lookup finds neither object nor link.
      const TdxfRef ref = h != 0 ? loader.ByHandle(skBlockRecords, h) : TdxfRef{};
      if (ref.Object)
        ds->SetArrowBlock(slot, ref.Object);
      else if (ref.Link)
        ds->SetArrowBlockLink(slot, *ref.Link);
      else
        ds->SetArrowBlock(slot, nullptr);
    }
  }

 private:
  // Accepts only a real text style as the object; with neither a style nor a link, the dimension
  // style keeps what it had.
  static void ApplyTextStyle(TsgDXFDimensionStyle& ds, const TdxfRef& ref) {
    if (auto* style = dynamic_cast<TsgDXFStyle*>(ref.Object)) {
      ds.SetDimTxSty(style);
    } else if (ref.Link) {
      ds.SetDimTxStyLink(*ref.Link);
    }
  }
  std::vector<std::pair<int, double>> doubles_;
  std::vector<std::pair<int, int>> ints_;
  std::uint64_t textStyle_ = 0;
  std::array<std::uint64_t, 4> arrows_{};
};

class TdxfVport : public TdxfTableEntry {
 public:
  TdxfVport() {
    Own(std::make_unique<TsgDXFVport>());
    // Starting values for omitted groups: a view direction along +Z, because a zero vector would
    // give no direction, and an aspect ratio of 1.
    Points[6] = TFPoint{0, 0, 1};
    D(41) = 1.0;
  }
  void ReadGroup(TdxfLoader& loader) override {
    TdxfEntity::ReadGroup(loader);
    TdxfReader& r = loader.R;
    const int code = r.Code();
    // The tens digit selects the coordinate and the last digit the vector: 121 gives axis 1 and
    // which 1, the y of the x-axis. Codes such as 115 fall in the range but have a last digit
    // above 2 and are skipped.
    if (code >= 110 && code <= 132) {
      const int axis = (code - 110) / 10;  // x, y, z
      const int which = code % 10;         // origin, x-axis, y-axis
      if (axis <= 2 && which <= 2) {
        TFPoint& p = which == 0 ? origin_ : which == 1 ? xAxis_ : yAxis_;
        (axis == 0 ? p.x : axis == 1 ? p.y : p.z) = r.FloatValue();
      }
    }
  }
  void Commit(TdxfLoader& loader) override {
    TdxfTableEntry::Commit(loader);
    auto* vp = static_cast<TsgDXFVport*>(Model);
    vp->SetName(EntryName());
    vp->ViewCenterPoint = Points[2];
    vp->SetViewDirection(Points[6]);
    vp->ViewTarget = Points[7];
    vp->ViewHeight = D(40);
    vp->ViewAspectRatio = D(41);
    vp->ViewTwistAngle = D(51);
    // Copied only when the group was present, so that a missing one does not overwrite the model's
    // own value.
    if (WasRead(72)) vp->CircleZoomPercent = I(72);
    vp->UCSVP = I(65) == 1 ? 1 : 0;
    vp->UCSOrigin = origin_;
    vp->UCSXDir = xAxis_;
    vp->UCSYDir = yAxis_;
  }

 private:
  TFPoint origin_{0, 0, 0};
  TFPoint xAxis_{1, 0, 0};
  TFPoint yAxis_{0, 1, 0};
};

// Creates a whole block and works on the record inside it. Owned holds the block while Model
// points at its record, so the two differ here, and the record lives only as long as the block.
class TdxfBlockRecord : public TdxfTableEntry {
 public:
  TdxfBlockRecord() {
    auto block = std::make_unique<TsgDXFBlock>();
    TsgDXFBlockRecord* record = block->BlockRecord();
    Owned = std::move(block);
    Model = record;
  }
  void Commit(TdxfLoader& loader) override {
    TdxfTableEntry::Commit(loader);
    auto* record = static_cast<TsgDXFBlockRecord*>(Model);
    TsgDXFBlock* block = record->Block();
    std::string name = EntryName();
    // An unnamed record gets a name made from the low 32 bits of its handle in hexadecimal: handle
    // 0x1F gives *U$1F. At most 8 digits follow the prefix, so the buffer is large enough.
    if (name.empty()) {
      char text[24];
      std::snprintf(text, sizeof(text), "*U$%X", static_cast<unsigned>(Handle & 0xFFFFFFFFu));
      // A bare two-character name such as *U is shared by many anonymous blocks, so the current
      // number of blocks is appended: with 7 blocks present it becomes *U7. Without a BLOCKS
      // section, 0 is appended.
      name = text;
    } else if (name.size() == 2 && name.front() == '*') {
      TsgDXFEntity* blocks = loader.Conv.SectionByKind(skBlocks);
      name += std::to_string(blocks != nullptr ? blocks->Count() : 0);
    }
    block->SetName(name);
    block->SetFlags(static_cast<std::uint32_t>(I(70)));
  }
};

// A BLOCK of the BLOCKS section: its entities follow up to ENDBLK.
class TdxfBlock : public TdxfEntity {
 public:
  TdxfBlock() : TdxfEntity(TdxfReaderClass::Block) {
    RecordClass = TdxfReaderClass::Block;
    HasChildren = true;
    Own(std::make_unique<TsgDXFBlock>());
  }
  TdxfReaderClass Terminator() const override { return TdxfReaderClass::EndBlock; }

  // Looks for a block made by a block record, first by name and then by the first owner handle. If
  // one is found, this reader fills it instead of its own, so references already made to it stay
  // valid.
  void Commit(TdxfLoader& loader) override {
    const std::string name(DxfTrim(Str(2)));
    TsgDXFBlock* adopted = nullptr;
    TdxfRef byName = loader.BlockRecordByName(name);
    if (auto* record = dynamic_cast<TsgDXFBlockRecord*>(byName.Object)) {
      adopted = record->Block();
    } else if (!Owners.empty() && Owners.front() != 0) {
      if (auto* record =
              dynamic_cast<TsgDXFBlockRecord*>(loader.FindHandle(skBlockRecords, Owners.front()))) {
        adopted = record->Block();
      }
    }
    if (adopted != nullptr) {
      // The block record read in TABLES already made this block.
      DisposeEntity(std::move(Owned));
      Model = adopted;
      SkipAdd = true;
    } else {
      Model->SetName(name);
    }
    // Taken only now, because the adoption above may have changed Model. The flags set below
    // replace those from the block record.
    auto* block = static_cast<TsgDXFBlock*>(Model);
    TdxfObject::Commit(loader);
    block->SetBasePoint(Points[0]);
    block->SetXrefPath(std::string(DxfTrim(Str(1))));
    block->SetFlags(static_cast<std::uint32_t>(I(70)));
    HasChildren = true;
  }

  // Only graphic entities may go into a block, so a nested BLOCK or TABLE record is refused.
  bool Accepts(const TdxfObject& child) const override {
    return child.RecordClass == TdxfReaderClass::Graphic;
  }
};

}  // namespace

// Passing true gives the generic collecting section, false a named table like the one registered
// for TABLE below.
std::unique_ptr<TdxfObject> CreateDxfTableReader(bool section) {
  return std::make_unique<TdxfTable>(section);
}

void AddDxfTableReaders(std::vector<TdxfRecordEntry>& table) {
  // Needs a lambda because TdxfTable takes a constructor argument, which Make cannot supply.
  table.push_back({"TABLE", [](TdxfLoader&, std::string_view) {
                     return std::unique_ptr<TdxfObject>(std::make_unique<TdxfTable>(false));
                   }});
  // For table records this key must equal the name of the table that holds them, as
  // TdxfTable::Accepts compares the two.
  table.push_back({"LAYER", &Make<TdxfLayer>});
  table.push_back({"LTYPE", &Make<TdxfLType>});
  table.push_back({"STYLE", &Make<TdxfStyle>});
  table.push_back({"DIMSTYLE", &Make<TdxfDimStyle>});
  table.push_back({"VPORT", &Make<TdxfVport>});
  table.push_back({"BLOCK_RECORD", &Make<TdxfBlockRecord>});
  table.push_back({"BLOCK", &Make<TdxfBlock>});
}

}  // namespace plotwright
