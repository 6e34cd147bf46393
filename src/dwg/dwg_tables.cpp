// Readers of the symbol tables: the control objects and their entries
// (layers, line types, text styles, application ids, view records,
// dimension styles, block records).
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "dwg/dwg_object.h"
#include "dwg/dwg_reader.h"
#include "dxf/dxf_records.h"
#include "model/blocks.h"
#include "model/converter.h"
#include "model/dim_styles.h"
#include "model/extended_data.h"
#include "model/layouts.h"
#include "model/line_patterns.h"
#include "model/styles.h"
#include "model/tables.h"
#include "model/vport_table.h"

namespace plotwright {

namespace {

// --- control objects --------------------------------------------------------

class TdwgCustomControl : public TdwgObject {
 public:
  // The table object is made here, before anything is read, so Model and Owned are set for the
  // later steps. Block records get their own class and a converter, and name is then not used;
  // other kinds share a plain table told apart by its name.
  TdwgCustomControl(TdwgReader& reader, const char* name, int kind)
      : TdwgObject(reader), kind_(kind) {
    TsgEntityPtr table;
    if (kind == skBlockRecords) {
      auto records = std::make_unique<TsgDXFBlockRecords>();
      records->SetConverter(&reader.Conv);
      table = std::move(records);
    } else {
      table = std::make_unique<TsgDXFTable>();
      table->SetName(name);
    }
    Own(std::move(table));
  }
  const char* ReaderName() const override { return "TdwgCustomControl"; }
  void ReadFields() override { count_ = BL(); }
  // All count_ handles are consumed, since the extra handles follow them directly in the stream.
  // Those with a code other than 2 are dropped but still count as one of the count_; a count of
  // zero or less reads none and goes straight to the extra handles.
  void ReadOwnHandles() override {
    for (std::int32_t i = 0; i < count_; ++i) {
      const TdwgHandleRef h = H();
      if (h.Code == 2) OwnedHandles.push_back(h.Handle);
    }
    ReadExtraHandles();
  }
  // The table goes into TABLES before its entries load, so that they find
  // the cached table of their kind.
  void Link() override {
    // AfterEntries comes last because it works on the finished table: the text style control names
    // its nameless entries there.
    PlaceTable();
    LoadChildrenListed();
    AfterEntries();
  }
  TsgDXFEntity* OwnerContainer() override { return R.Conv.SectionByKind(skTables); }

 protected:
  virtual void ReadExtraHandles() {}
  virtual void AfterEntries() {}
  // Puts the new table under TABLES in place of a table of the same kind that is already cached.
  // The old one is extracted from its owner before it is disposed of, so the owner keeps no
  // pointer to it, and the test against Model stops the table from disposing of itself. A kind of
  // -1 has no cached table, so the lookup is skipped. Without a TABLES section, Owned stays with
  // this reader.
  void PlaceTable() {
    TsgDXFEntity* tables = R.Conv.SectionByKind(skTables);
    if (tables == nullptr || !Owned) return;
    if (kind_ >= 0) {
      if (TsgDXFEntity* existing = R.Conv.SectionByKind(kind_); existing && existing != Model) {
        if (TsgDXFEntity* owner = existing->Owner()) {
          const int at = owner->IndexOf(existing);
          if (at >= 0) DisposeEntity(owner->Extract(at));
        }
      }
    }
    tables->Add(Owned);
  }
  std::int32_t count_ = 0;
  int kind_;
};

// Serves the controls that have no handles after their entries. NameOf is static because its
// result is an argument of the base constructor, when this object is not yet built. Kind -1 falls
// to the default case and gives APPID.
template <int Kind>
class TdwgControlOf : public TdwgCustomControl {
 public:
  explicit TdwgControlOf(TdwgReader& reader) : TdwgCustomControl(reader, NameOf(), Kind) {}
  static const char* NameOf() {
    switch (Kind) {
      case skLayers:
        return "LAYER";
      case skStyles:
        return "STYLE";
      case skVPorts:
        return "VPORT";
      case skDimStyles:
        return "DIMSTYLE";
      case skLTypes:
        return "LTYPE";
      default:
        return "APPID";
    }
  }
};

class TdwgBlockControl : public TdwgCustomControl {
 public:
  explicit TdwgBlockControl(TdwgReader& reader)
      : TdwgCustomControl(reader, "BLOCK_RECORD", skBlockRecords) {}
  const char* ReaderName() const override { return "TdwgBlockControl"; }

 protected:
  // A zero handle leaves the value already in R.HH, so a record known from there is not lost.
  void ReadExtraHandles() override {
    const std::uint64_t model = HV();
    const std::uint64_t paper = HV();
    if (model != 0) R.HH.ModelBlockRecord = model;
    if (paper != 0) R.HH.PaperBlockRecord = paper;
    // The index within the control's own list becomes the number that TdwgBlockRecord::ReadFields
    // appends to some names. It has to be taken before the layout blocks are appended below, which
    // therefore get no number unless they were listed. For a handle listed twice, emplace keeps
    // the first index.
    for (std::size_t i = 0; i < OwnedHandles.size(); ++i)
      R.BlockRecordPositions.emplace(OwnedHandles[i], static_cast<int>(i));
    // The two layout blocks are loaded with the others.
    for (std::uint64_t h : {R.HH.ModelBlockRecord, R.HH.PaperBlockRecord}) {
      // A layout block that the control does list is not added again, so it is not queued for
      // loading twice.
      if (h != 0 && std::find(OwnedHandles.begin(), OwnedHandles.end(), h) == OwnedHandles.end())
        OwnedHandles.push_back(h);
    }
  }
};

class TdwgLTControl : public TdwgCustomControl {
 public:
  explicit TdwgLTControl(TdwgReader& reader) : TdwgCustomControl(reader, "LTYPE", skLTypes) {}
  const char* ReaderName() const override { return "TdwgLTControl"; }

 protected:
  void ReadExtraHandles() override {
    // The order is copied before the appends below, so it holds just the entries the control
    // lists.
    R.LineTypeOrder = OwnedHandles;
    const std::uint64_t byBlock = HV();
    const std::uint64_t byLayer = HV();
    // These line types are loaded with the table even when the control does not list them; null
    // handles and those already present are left out.
    for (std::uint64_t h : {R.HH.Continuous, byBlock, byLayer}) {
      if (h != 0 && std::find(OwnedHandles.begin(), OwnedHandles.end(), h) == OwnedHandles.end())
        OwnedHandles.push_back(h);
    }
  }
};

class TdwgDimStyleControl : public TdwgCustomControl {
 public:
  explicit TdwgDimStyleControl(TdwgReader& reader)
      : TdwgCustomControl(reader, "DIMSTYLE", skDimStyles) {}
  const char* ReaderName() const override { return "TdwgDimStyleControl"; }
  // From release 2004 on the base's plain count works. Before that, reactors are mixed in with the
  // entries, so only code 2 moves the count: with count_ 2 and the codes 2, 4, 2, three handles
  // are read, giving two entries and one reactor. The handle that ends the loop by its code 3 or 5
  // has been consumed and is not kept.
  void ReadOwnHandles() override {
    if (V >= acR2004) {
      TdwgCustomControl::ReadOwnHandles();
      return;
    }
    // Entries (code 2) and reactors (code 4) up to the first code 3 or 5.
    std::int32_t found = 0;
    while (found < count_) {
      const TdwgHandleRef h = H();
      if (h.Code == 2) {
        OwnedHandles.push_back(h.Handle);
        ++found;
      } else if (h.Code == 4) {
        Reactors.push_back(h.Handle);
      } else if (h.Code == 3 || h.Code == 5) {
        break;
      }
    }
  }
};

class TdwgStyleControl : public TdwgCustomControl {
 public:
  explicit TdwgStyleControl(TdwgReader& reader) : TdwgCustomControl(reader, "STYLE", skStyles) {}
  const char* ReaderName() const override { return "TdwgStyleControl"; }

 protected:
  // Styles without a name (shape files) become SHAPE0, SHAPE1, ...
  void AfterEntries() override {
    int next = 0;
    for (int i = 0; i < Model->Count(); ++i) {
      TsgDXFEntity* style = Model->Item(i);
      if (!style->Name().empty()) continue;
      std::string name;
      // The counter only grows, so names given in this loop cannot collide with each other, and
      // the lookup passes over names the drawing already uses. If a style is already called
      // SHAPE0, the first nameless one becomes SHAPE1 and the next SHAPE2.
      do {
        name = "SHAPE" + std::to_string(next++);
      } while (Model->FindByName(name) != nullptr);
      style->SetName(name);
    }
    // The names were changed on entries already in the table, so its index has to be built anew
    // for lookups by name.
    if (auto* table = dynamic_cast<TsgDXFTable*>(Model)) table->RebuildIndex();
  }
};

// --- table entries ----------------------------------------------------------

class TdwgTableItem : public TdwgObject {
 public:
  using TdwgObject::TdwgObject;
  // The order follows the stored layout: common data, name, flags, the entry's own fields, then
  // the handles. Name and flags come before ReadFields because the overrides use them. The name
  // reaches the model only at the end, since ReadFields may change it, as TdwgBlockRecord does
  // when it numbers a block.
  void ReadData() override {
    ReadObjectCommon();
    name_ = Text();
    if (V < acR2007) {
      const int b64 = B();
      BS();
      const int xdep = B();
      // Two single bits are moved to bits 6 and 4, so that callers see one flag word whatever the
      // release: both set give 64 + 16 = 80.
      entryFlags_ = (b64 << 6) | (xdep << 4);
    } else {
      entryFlags_ = static_cast<std::uint32_t>(BS());
    }
    ReadFields();
    BeginHandles();
    ReadCommonHandles();
    HV();  // external-reference block
    ReadOwnHandles();
    if (Model != nullptr) Model->SetName(name_);
  }
  // Add takes the object by emptying Owned, so an empty Owned afterwards means the container
  // accepted it. If it is still held, the result is false and this reader keeps ownership.
  bool AddToOwner(TsgDXFEntity* container) override {
    if (!Owned) return false;
    container->Add(Owned);
    return !Owned;
  }
  TsgDXFEntity* OwnerContainer() override {
    if (OwnerModel != nullptr && OwnerModel->IsContainer()) return OwnerModel;
    return R.Conv.SectionByKind(Kind());
  }
  virtual int Kind() const = 0;

 protected:
  std::string name_;
  std::uint32_t entryFlags_ = 0;
};

// Own makes Model a T, and the static_cast in Obj relies on Model never being replaced by another
// class. TdwgBlockRecord swaps its Model, so it derives from TdwgTableItem directly.
template <typename T>
class TdwgTableItemOf : public TdwgTableItem {
 public:
  explicit TdwgTableItemOf(TdwgReader& reader) : TdwgTableItem(reader) {
    Own(std::make_unique<T>());
  }
  T* Obj() const { return static_cast<T*>(Model); }
};

class TdwgLayer : public TdwgTableItemOf<TsgDXFLayer> {
 public:
  using TdwgTableItemOf::TdwgTableItemOf;
  const char* ReaderName() const override { return "TdwgLayer"; }
  int Kind() const override { return skLayers; }
  void ReadFields() override {
    TsgDXFLayer* layer = Obj();
    std::uint32_t flags = entryFlags_;
    bool on = true;
    bool plot = true;
    double weight = fLineWeightDefault;
    if (V < acR2000) {
      if (B()) flags |= kLayerFrozen;
      on = B() == 0;
      if (B()) flags |= kLayerFrozenByNewViewPort;
      if (B()) flags |= kLayerLocked;
    } else {
      // One packed value replaces the separate bits: bits 0 to 3 are states, bit 4 is plotting and
      // bits 5 to 9 are a line weight index from 0 to 31. For example 50 = 32 + 16 + 2 is a layer
      // that is off, plots and has weight index 1. Bit 1 is inverted: set means off.
      const int v = BS();
      if (v & 1) flags |= kLayerFrozen;
      on = (v & 2) == 0;
      if (v & 4) flags |= kLayerFrozenByNewViewPort;
      if (v & 8) flags |= kLayerLocked;
      plot = (v & 16) != 0;
      weight = DwgLineWeight((v >> 5) & 0x1F);
    }
    TsgColorCAD color = Color();
    // A negative index is the older form of "off".
    if (color.IsIndex() && color.Value < 0) {
      on = false;
      // The sign is removed once it has been used, so the model holds a plain index: -7 turns the
      // layer off and leaves color 7, even if the flags above said it was on.
      color.Value = -color.Value;
    }
    layer->SetFlags(flags);
    layer->SetColor(color);
    layer->SetVisible(on);
    layer->SetPlotFlag(plot);
    layer->SetLineWeight(weight);
  }
  // The handles have no labels, so those of no use here must still be read, each in its release,
  // for the last one to be the line type.
  void ReadOwnHandles() override {
    if (V >= acR2000) HV();
    if (V >= acR2007) HV();
    lineType_ = HV();
  }
  // The line type is looked up here and not while reading, because it is another object of the
  // drawing. If the handle does not lead to a line type, the layer keeps the one it had.
  void Link() override {
    TdwgObject::Link();
    if (auto* lt = dynamic_cast<TsgDXFLineType*>(R.ObjectByHandle(lineType_)))
      Obj()->SetLineType(lt);
  }

 private:
  std::uint64_t lineType_ = 0;
};

class TdwgLType : public TdwgTableItemOf<TsgDXFLineType> {
 public:
  using TdwgTableItemOf::TdwgTableItemOf;
  const char* ReaderName() const override { return "TdwgLType"; }
  int Kind() const override { return skLTypes; }
  void ReadFields() override {
    Text();
    Skip({dfBD, dfRC});
    const int n = RC();
    for (int i = 0; i < n; ++i) {
      TsgLTypeElement e;
      e.Dash = BD();
      // The cast keeps numbers with the top bit set from turning negative: -1 becomes 65535.
      e.ShapeNumber = static_cast<std::uint16_t>(BS());
      e.XOffset = RD();
      e.YOffset = RD();
      e.Scale = BD();
      e.Rotation = BD() * kDwgRadToDeg;
      e.Flags = static_cast<std::uint8_t>(BS());
      elements_.push_back(std::move(e));
    }
    // The text area: texts of text elements begin at its start. From release
    // 2007 on it holds UTF-16 text, 512 bytes, and is stored only when a dash
    // carries text (reading it regardless runs past the object).
    bool hasText = false;
    for (const TsgLTypeElement& e : elements_) hasText |= (e.Flags & 2) != 0;
    std::string area(V < acR2007 ? 256 : (hasText ? 512 : 0), '\0');
    if (!area.empty()) S.ReadBytes(C, area.data(), area.size());
    std::string text;
    if (V < acR2007) {
      // Going through c_str cuts the text at its first zero byte. An area with no zero is still
      // bounded, because std::string ends with one of its own.
      text.assign(area.c_str());
    } else {
      std::u16string wide;
      for (std::size_t i = 0; i + 1 < area.size(); i += 2) {
        // Low byte first: the bytes 41 and 00 (hex) make 0x0041. Each byte goes through uint8_t
        // first, since a signed char above 0x7F would be sign-extended and spoil the high byte.
        const auto ch = static_cast<char16_t>(static_cast<std::uint8_t>(area[i]) |
                                              (static_cast<std::uint8_t>(area[i + 1]) << 8));
        if (ch == 0) break;
        wide.push_back(ch);
      }
      text = R.ToAnsi(wide);
    }
    for (TsgLTypeElement& e : elements_) {
      if (e.Flags & 2) {
        e.Text = text;
        e.ShapeNumber = 0;
      }
    }
    Obj()->SetFlags(entryFlags_);
  }
  // There is one handle for each element, also for plain dashes, so styles_[i] belongs to
  // elements_[i]; Link pairs them by that index.
  void ReadOwnHandles() override {
    for (std::size_t i = 0; i < elements_.size(); ++i) styles_.push_back(HV());
  }
  // Styles are resolved before the elements move into the line type, as the moved-from copies are
  // of no further use. An element whose handle gives no text style keeps an empty Style. Clearing
  // the list at the end means nothing is added twice.
  void Link() override {
    TdwgObject::Link();
    for (std::size_t i = 0; i < elements_.size(); ++i) {
      TsgLTypeElement& e = elements_[i];
      if (i < styles_.size()) {
        if (auto* style = dynamic_cast<TsgDXFStyle*>(R.ObjectByHandle(styles_[i]))) {
          e.Style = std::make_shared<TsgTableItem>();
          e.Style->Set(style);
        }
      }
      Obj()->Lines().AddElement(std::move(e));
    }
    elements_.clear();
  }

 private:
  std::vector<TsgLTypeElement> elements_;
  std::vector<std::uint64_t> styles_;
};

class TdwgStyle : public TdwgTableItemOf<TsgDXFStyle> {
 public:
  using TdwgTableItemOf::TdwgTableItemOf;
  const char* ReaderName() const override { return "TdwgStyle"; }
  int Kind() const override { return skStyles; }
  bool WantsExtendedData() const override { return true; }
  // The results wait in members until ReadFields copies them to the style, so the extended data
  // has to arrive before that. Two bits of the 1071 value are repacked into bits 0 and 1:
  // 0x3000000 gives 3, 0x1000000 gives 2. If a code is repeated, the last item counts.
  void AddExtendedData(TsgCADExtendedData& data) override {
    for (int i = 0; i < data.Count(); ++i) {
      const TsgExtDataItem& item = data.Item(i);
      if (item.Code == 1071) {
        const auto v = static_cast<std::uint32_t>(item.Int);
        std::uint8_t style = 0;
        if (v & 0x2000000u) style |= 1;
        if (v & 0x1000000u) style |= 2;
        fontStyle_ = style;
      } else if (item.Code == 1000) {
        faceName_ = item.Bytes;
      }
    }
  }
  void ReadFields() override {
    TsgDXFStyle* s = Obj();
    std::uint32_t flags = entryFlags_;
    if (B()) flags |= TsgDXFStyle::kVertical;
    if (B()) flags |= TsgDXFStyle::kShapeFile;
    s->FixedHeight = static_cast<float>(BD());
    s->WidthFactor = static_cast<float>(BD());
    s->ObliqueAngle = static_cast<float>(BD() * kDwgRadToDeg);
    s->TextGenFlags = RC();
    s->LastHeightUsed = static_cast<float>(BD());
    const std::string font = Text();
    // A style stored without a font falls back to simplex.shx, so PrimaryFont is not left empty.
    s->PrimaryFont = font.empty() ? std::string("simplex.shx") : font;
    s->BigFont = Text();
    s->SetFlags(flags);
    s->FontName = faceName_;
    s->FontStyle = fontStyle_;
  }

 private:
  std::string faceName_;
  std::uint8_t fontStyle_ = 0;
};

class TdwgAppID : public TdwgTableItemOf<TsgDXFPenTableItem> {
 public:
  using TdwgTableItemOf::TdwgTableItemOf;
  const char* ReaderName() const override { return "TdwgAppID"; }
  int Kind() const override { return -1; }
  void ReadFields() override {
    RC();
    // The first application named exactly ACAD is remembered; later ones do not replace it.
    if (name_ == "ACAD" && R.AcadAppHandle == 0) R.AcadAppHandle = Handle;
  }
  // There is no cached table to fall back on for kind -1, so an entry whose owner is not a
  // container gets none.
  TsgDXFEntity* OwnerContainer() override {
    if (OwnerModel != nullptr && OwnerModel->IsContainer()) return OwnerModel;
    return nullptr;
  }
};

class TdwgVPort : public TdwgTableItemOf<TsgDXFVport> {
 public:
  using TdwgTableItemOf::TdwgTableItemOf;
  const char* ReaderName() const override { return "TdwgVPort"; }
  int Kind() const override { return skVPorts; }
  void ReadFields() override {
    TsgDXFVport* vp = Obj();
    const double height = BD();
    const double width = BD();
    vp->ViewHeight = height;
    // A height of zero leaves the ratio at its earlier value and avoids the division; 10 high and
    // 15 wide gives 1.5.
    if (height != 0.0) vp->ViewAspectRatio = width / height;
    vp->ViewCenterPoint = P2RD();
    vp->ViewTarget = P3BD();
    vp->SetViewDirection(P3BD());
    vp->ViewTwistAngle = BD() * kDwgRadToDeg;
    // Fields that are not kept are still read by their exact types. Many are single bits or of
    // variable length, so one wrong or missing type here would shift everything after it.
    Skip({dfBD, dfBD, dfBD, dfB, dfB, dfB, dfB});
    if (V >= acR2000) Skip({dfRC});
    if (V >= acR2007) {
      Skip({dfB, dfRC, dfBD, dfBD});
      Color();
    }
    Skip({df2RD, df2RD, dfB});
    vp->CircleZoomPercent = BS();
    Skip({dfB, dfB, dfB, dfB, df2RD, dfB, dfB, dfBS, dfBD, df2RD, df2RD});
    if (V >= acR2000) {
      Skip({dfB});
      vp->UCSVP = static_cast<std::uint8_t>(B());
      vp->UCSOrigin = P3BD();
      vp->UCSXDir = P3BD();
      vp->UCSYDir = P3BD();
      Skip({dfBD, dfBS});
    }
    if (V >= acR2007) Skip({dfBS, dfBS});
    // The active view may be split into several records of this name; the first one read is kept.
    if (R.ActiveVPortHandle == 0 && SameNames(name_, "*ACTIVE")) R.ActiveVPortHandle = Handle;
  }
};

class TdwgDimStyle : public TdwgTableItemOf<TsgDXFDimensionStyle> {
 public:
  using TdwgTableItemOf::TdwgTableItemOf;
  const char* ReaderName() const override { return "TdwgDimStyle"; }
  int Kind() const override { return skDimStyles; }
  void ReadFields() override {
    TsgDXFDimensionStyle* ds = Obj();
    // The header's values go in before the fields are read, so that what the entry stores
    // overrides them and what it does not store keeps the header's value. The arrow kinds below
    // depend on this order.
    if (Handle == R.HH.DimStyle) ds->SetHeaderDefaults(&R.Conv.Header());
    TsgDimStyle& d = ds->Vars();
    // These two runs of doubles are the same in both layouts but stand at different places, so
    // each branch calls them where its layout has them. They move the cursor and must run once
    // each, in order.
    auto a1 = [&] {
      d.DimScale = BD();
      d.DimAsz = BD();
      d.DimExo = BD();
      BD();
      d.DimExe = BD();
      Skip({dfBD, dfBD, dfBD, dfBD});
    };
    auto a2 = [&] {
      d.DimTxt = BD();
      d.DimCen = BD();
      Skip({dfBD, dfBD});
      d.DimLFac = BD();
      Skip({dfBD, dfBD});
      d.DimGap = BD();
    };
    if (V < acR2000) {
      Skip({dfB, dfB});
      d.DimTih = B() != 0;
      d.DimToh = B() != 0;
      d.DimSE1 = B() != 0;
      d.DimSE2 = B() != 0;
      d.DimAlt = B() != 0;
      B();
      d.DimSah = B() != 0;
      d.DimTix = B();
      Skip({dfB, dfRC, dfRC});
      d.DimSD1 = B() != 0;
      d.DimSD2 = B() != 0;
      Skip({dfRC, dfRC, dfRC, dfB, dfRC, dfRC, dfRC});
      d.DimTad = RC();
      Skip({dfBS, dfBS});
      d.DimDec = BS();
      Skip({dfBS, dfBS, dfBS});
      a1();
      a2();
      d.DimPost = Text();
      d.DimAPost = Text();
      const bool current = Handle == R.HH.DimStyle;
      // No name normally means kind 255. For the header's current style, a kind already set from
      // the header survives an empty name; a stored name always replaces it.
      for (int slot = 0; slot < 3; ++slot) {
        arrowNames_[slot] = Text();
        int kind = arrowNames_[slot].empty() ? 255 : DxfArrowKind(arrowNames_[slot]);
        if (arrowNames_[slot].empty() && current && d.ArrowKinds[slot] != 255)
          kind = d.ArrowKinds[slot];
        d.ArrowKinds[slot] = static_cast<std::uint8_t>(kind);
      }
      d.DimClrD = Color();
      d.DimClrE = Color();
      d.DimClrT = Color();
    } else {
      d.DimPost = Text();
      d.DimAPost = Text();
      a1();
      if (V >= acR2007) {
        Skip({dfBD, dfBD, dfBS});
        Color();
      }
      Skip({dfB, dfB});
      d.DimTih = B() != 0;
      d.DimToh = B() != 0;
      d.DimSE1 = B() != 0;
      d.DimSE2 = B() != 0;
      d.DimTad = BS();
      Skip({dfBS, dfBS});
      if (V >= acR2007) Skip({dfBS});
      a2();
      Skip({dfBD, dfB, dfBS, dfB});
      d.DimSah = B() != 0;
      d.DimTix = B();
      B();
      d.DimClrD = Color();
      d.DimClrE = Color();
      d.DimClrT = Color();
      BS();
      d.DimDec = BS();
      for (int i = 0; i < 9; ++i) BS();
      d.DimSD1 = B() != 0;
      d.DimSD2 = B() != 0;
      Skip({dfBS, dfBS, dfBS, dfBS, dfB, dfBS});
      if (V >= acR2007) B();
      const int lwd = BS();
      const int lwe = BS();
      // Positive weights are in hundredths, so 25 becomes 0.25. Zero and negative values are
      // special codes and pass unscaled: -2 stays -2.
      d.DimLwD = lwd > 0 ? lwd * 0.01 : lwd;
      d.DimLwE = lwe > 0 ? lwe * 0.01 : lwe;
    }
    if (B()) ds->SetFlags(ds->Flags() | 1);
    ds->SetFlags(ds->Flags() | entryFlags_);
  }
  void ReadOwnHandles() override {
    textStyle_ = HV();
    if (V >= acR2000) {
      // The first arrow handle belongs to the last slot; the other three then follow in slot
      // order. Link passes slot + 1 to SetArrowBlock, so this one becomes arrow 4.
      arrows_[3] = HV();
      arrows_[0] = HV();
      arrows_[1] = HV();
      arrows_[2] = HV();
    }
  }
  void Link() override {
    TdwgObject::Link();
    TsgDXFDimensionStyle* ds = Obj();
    // The text style is sought in three steps: the entry's own handle, the header's handle if that
    // is zero, and the style named by DIMTXSTY if neither leads to a text style.
    auto* style =
        dynamic_cast<TsgDXFStyle*>(R.ObjectByHandle(textStyle_ != 0 ? textStyle_ : R.HH.TextStyle));
    if (style == nullptr) style = R.Conv.TextStyleByName(R.Conv.Header().DIMTXSTY);
    if (style != nullptr) ds->SetDimTxSty(style);
    for (int slot = 0; slot < 4; ++slot) {
      TsgDXFEntity* block = nullptr;
      // From release 2000 on arrows are handles of block records; before that they are names
      // looked up among the blocks, and only slots 0 to 2 have one. A block that is not found
      // leaves the arrow as ReadFields set it.
      if (V >= acR2000) {
        block = dynamic_cast<TsgDXFBlockRecord*>(R.ObjectByHandle(arrows_[slot]));
      } else if (slot < 3 && !arrowNames_[slot].empty()) {
        if (TsgDXFEntity* blocks = R.Conv.SectionByKind(skBlocks))
          block = blocks->FindByName(arrowNames_[slot]);
      }
      if (block != nullptr) ds->SetArrowBlock(slot + 1, block);
    }
  }

 private:
  std::uint64_t textStyle_ = 0;
  std::uint64_t arrows_[4] = {0, 0, 0, 0};
  std::string arrowNames_[3];
};

class TdwgBlockRecord : public TdwgTableItem {
 public:
  // Owned holds the block while Model is the record inside it, so the two are not the same object
  // here. Both raw pointers are taken before block is moved away.
  explicit TdwgBlockRecord(TdwgReader& reader) : TdwgTableItem(reader) {
    auto block = std::make_unique<TsgDXFBlock>();
    block_ = block.get();
    Model = block->BlockRecord();
    Owned = std::move(block);
  }
  const char* ReaderName() const override { return "TdwgBlockRecord"; }
  int Kind() const override { return skBlockRecords; }
  // The model-space and paper-space records keep the reader's blocks.
  void BeforeRead() override {
    TsgDXFBlock* working = nullptr;
    if (Handle == R.HH.ModelBlockRecord) working = R.ModelBlock;
    if (Handle == R.HH.PaperBlockRecord) working = R.PaperBlock;
    if (working == nullptr) return;
    // Destroying the block made in the constructor leaves block_ and Model dangling until the next
    // two lines point them at the reader's block. Owned stays empty from here on, and working_
    // tells AddToOwner to get the block from the reader.
    Owned.reset();
    block_ = working;
    Model = working->BlockRecord();
    working_ = true;
  }
  void ReadFields() override {
    std::uint32_t flags = 0;
    if (B()) flags |= kBlockAnonymous;
    if (B()) flags |= kBlockNonConstAttribs;
    if (B()) flags |= kBlockXref;
    if (B()) flags |= kBlockOverlay;
    if (V >= acR2000) B();
    const bool xref = (flags & (kBlockXref | kBlockOverlay)) != 0;
    // External references store no count, so ownedCount_ stays 0 for them and ReadOwnHandles reads
    // no owned handles.
    if (V >= acR2004 && !xref) ownedCount_ = BL();
    block_->SetBasePoint(P3BD());
    block_->SetXrefPath(Text());
    // The insert count is stored as a run of nonzero bytes ended by a zero: 1, 1, 1, 0 gives 3.
    // ReadOwnHandles has to pass over that many handles.
    if (V >= acR2000) {
      while (RC() != 0) ++inserts_;
      Text();
      const auto preview = static_cast<std::uint32_t>(BL());
      // The size is widened to 64 bits before it is turned into bits; in 32 bits, 0x20000000 bytes
      // times 8 would wrap to 0 and skip nothing.
      S.Skip(C, std::uint64_t{preview} * 8);
    }
    if (V >= acR2007) Skip({dfBS, dfB, dfRC});
    // Anonymous blocks and extra paper spaces are numbered by position.
    std::string name = name_;
    const auto pos = R.BlockRecordPositions.find(Handle);
    const std::string position =
        pos != R.BlockRecordPositions.end() ? std::to_string(pos->second) : std::string();
    const std::string upper = DxfUpper(name);
    // A block *D at position 12 becomes *D12, which keeps such blocks apart in the table. A record
    // its control does not list has an empty position and keeps its name. The flag is set here as
    // well, for blocks known as anonymous only by their name.
    if ((flags & kBlockAnonymous) != 0 || upper == "*D" || upper == "*E") {
      name += position;
      flags |= kBlockAnonymous;
    } else if (TsgDXFLayout::IndexOfBlockName(name) == 1 && Handle != R.HH.PaperBlockRecord) {
      name += position;
    }
    name_ = name;
    xref_ = xref;
    block_->SetFlags(flags | entryFlags_);
  }
  // The layout depends on what ReadFields found: counted handles from release 2004 on, or the
  // first and last of a chain before it, which external references do not have.
  void ReadOwnHandles() override {
    blockEntity_ = HV();
    if (V >= acR2004) {
      for (std::int32_t i = 0; i < ownedCount_; ++i) OwnedHandles.push_back(HV());
    } else if (!xref_) {
      FirstOwned = HV();
      LastOwned = HV();
    }
    HV();  // end of block
    if (V >= acR2000) {
      for (int i = 0; i < inserts_; ++i) HV();
      HV();  // layout
    }
  }
  void Link() override {
    TdwgObject::Link();
    R.ObjectByHandle(blockEntity_);
  }
  TsgDXFEntity* OwnerContainer() override {
    TsgDXFEntity* records = R.Conv.SectionByKind(skBlockRecords);
    return records != nullptr ? records : R.Conv.SectionByKind(skBlocks);
  }
  // The reader hands over a working block once; getting nothing means it is already in place,
  // which counts as success. If the container refuses it, it goes to Bury instead of being
  // destroyed on return, and the result is false.
  bool AddToOwner(TsgDXFEntity* container) override {
    if (working_) {
      TsgEntityPtr owned = R.TakeWorkingBlock(block_);
      if (!owned) return true;  // placed already
      container->Add(owned);
      if (owned) {
        R.Bury(std::move(owned));
        return false;
      }
      return true;
    }
    if (!Owned) return false;
    container->Add(Owned);
    return !Owned;
  }

 private:
  TsgDXFBlock* block_ = nullptr;
  bool working_ = false;
  bool xref_ = false;
  std::int32_t ownedCount_ = 0;
  int inserts_ = 0;
  std::uint64_t blockEntity_ = 0;
};

}  // namespace

// Each control is registered with an even type number and its entries with the next odd one, such
// as 50 and 51 for layers. These are the fixed object types of the DWG format, so they must not be
// renumbered.
void AddDwgTableReaders(TdwgTypeTable& table) {
  table.Add(48, &MakeDwgReader<TdwgBlockControl>);
  table.Add(49, &MakeDwgReader<TdwgBlockRecord>);
  table.Add(50, &MakeDwgReader<TdwgControlOf<skLayers>>);
  table.Add(51, &MakeDwgReader<TdwgLayer>);
  table.Add(52, &MakeDwgReader<TdwgStyleControl>);
  table.Add(53, &MakeDwgReader<TdwgStyle>);
  table.Add(56, &MakeDwgReader<TdwgLTControl>);
  table.Add(57, &MakeDwgReader<TdwgLType>);
  table.Add(64, &MakeDwgReader<TdwgControlOf<skVPorts>>);
  table.Add(65, &MakeDwgReader<TdwgVPort>);
  table.Add(66, &MakeDwgReader<TdwgControlOf<-1>>);
  table.Add(67, &MakeDwgReader<TdwgAppID>);
  table.Add(68, &MakeDwgReader<TdwgDimStyleControl>);
  table.Add(69, &MakeDwgReader<TdwgDimStyle>);
}

}  // namespace plotwright
