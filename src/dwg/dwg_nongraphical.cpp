// Readers of the non-graphical objects: dictionaries and their variables,
// colour objects, image definitions, multiline styles, draw-order tables,
// raster and wipeout variables, plot settings, table styles and layouts.
#include <memory>
#include <string>
#include <vector>

#include "dwg/dwg_object.h"
#include "dwg/dwg_reader.h"
#include "model/blocks.h"
#include "model/converter.h"
#include "model/images.h"
#include "model/layouts.h"
#include "model/mlines.h"
#include "model/object_items.h"
#include "model/plot_settings.h"
#include "model/tables.h"

namespace plotwright {

namespace {

// The OBJECTS child of a name, created when there is none.
TsgDXFEntity* ObjectsChild(TsgDXFConverter& conv, const char* name) {
  // Null means that there is no OBJECTS section or that it refused the new dictionary; the callers
  // pass it on as the container, so they must reckon with it.
  TsgDXFEntity* objects = conv.SectionByKind(skObjects);
  if (objects == nullptr) return nullptr;
  if (TsgDXFEntity* found = objects->FindByName(name)) return found;
  TsgEntityPtr dict = std::make_unique<TsgDXFDictionary>();
  dict->SetName(name);
  TsgDXFEntity* raw = dict.get();
  // Add empties dict when it takes the child, so a dict that is still set afterwards means a
  // refusal. The raw pointer has to be fetched before the call for the same reason.
  objects->Add(dict);
  return dict ? nullptr : raw;
}

// Base of the readers whose model type is known beforehand. The constructor creates the T and
// Obj() casts back to it unchecked, so Model may only ever be replaced by another T.
template <typename T>
class TdwgObjectOf : public TdwgObject {
 public:
  explicit TdwgObjectOf(TdwgReader& reader) : TdwgObject(reader) { Own(std::make_unique<T>()); }
  T* Obj() const { return static_cast<T*>(Model); }
  // The owner when it is a container, else the fallback.
  TsgDXFEntity* OwnerOr(TsgDXFEntity* fallback) const {
    if (OwnerModel != nullptr && OwnerModel->IsContainer()) return OwnerModel;
    return fallback;
  }
};

// Reads a dictionary as two parallel lists: names from the data and handles from the handle
// stream, paired by position. The dictionary with handle NamedObjDict also tells the reader which
// handles belong to the layouts, multiline styles, images and variables, and later dictionaries
// recognise themselves by those handles.
class TdwgDictionary : public TdwgObjectOf<TsgDXFDictionary> {
 public:
  using TdwgObjectOf::TdwgObjectOf;
  const char* ReaderName() const override { return "TdwgDictionary"; }
  void ReadFields() override {
    const std::int32_t n = BL();
    if (V == acR14) RC();
    if (V >= acR2000) {
      const int cloning = BS();
      RC();
      if (cloning == 0x100) RC();
    }
    // A count larger than the data is not checked beforehand; nothing is reserved for it, so
    // names_ grows only as texts are really read. A negative count reads nothing here or in
    // ReadOwnHandles.
    for (std::int32_t i = 0; i < n; ++i) names_.push_back(Text());
    count_ = n;
  }
  void ReadOwnHandles() override {
    for (std::int32_t i = 0; i < count_; ++i) OwnedHandles.push_back(HV());
    // This has to run before the dictionaries it points to are read, since they compare their own
    // handle with the values stored here. LayoutsDict is filled only while it is still 0, whereas
    // the other three are overwritten by the entry found.
    if (Handle == R.HH.NamedObjDict) {
      for (std::size_t i = 0; i < names_.size() && i < OwnedHandles.size(); ++i) {
        const std::string& name = names_[i];
        if (name == "ACAD_LAYOUT" && R.HH.LayoutsDict == 0) R.HH.LayoutsDict = OwnedHandles[i];
        if (name == "ACAD_MLINESTYLE") R.HH.MLineStyleDict = OwnedHandles[i];
        if (name == "ACAD_IMAGE_DICT") R.ImageDictHandle = OwnedHandles[i];
        if (name == "AcDbVariableDictionary") R.VariableDictHandle = OwnedHandles[i];
      }
    }
    // The name follows from the handle, not from the record, which holds only the names of the
    // entries. A dictionary that matches none of the four handles stays "DICTIONARY" unless a
    // parent renames it in ChildLoaded.
    const char* name = "DICTIONARY";
    if (Handle == R.HH.LayoutsDict) name = "ACAD_LAYOUT";
    if (Handle == R.HH.MLineStyleDict) name = "ACAD_MLINESTYLE";
    if (Handle == R.ImageDictHandle) name = "ACAD_IMAGE_DICT";
    if (Handle == R.VariableDictHandle) name = "AcDbVariableDictionary";
    Obj()->SetName(name);
  }
  // The position i is the index into OwnedHandles and so also into names_; the linked walk passes
  // -1, which is turned away. A child owned by something else keeps its name, and so do the
  // children of the layouts dictionary, because TdwgLayout takes the name from its own record.
  void ChildLoaded(int i, TsgDXFEntity* child) override {
    if (i < 0 || static_cast<std::size_t>(i) >= names_.size()) return;
    if (child->Owner() != Model || Handle == R.HH.LayoutsDict) return;
    child->SetName(names_[static_cast<std::size_t>(i)]);
  }
  void Link() override {
    ResolveOwner();
    // Entries are named before they are placed, so the name index agrees.
    LoadChildrenListed();
    // ChildLoaded renames children that already have this dictionary as owner, so the index by
    // name is rebuilt once, after the last rename.
    Obj()->RebuildIndex();
  }
  // Only an owner that is a TsgDXFTable keeps the dictionary under itself, and not even then if it
  // is the layouts dictionary or the layer table. Dictionaries hanging on a block record, a layout
  // or a layer go to OBJECTS instead.
  TsgDXFEntity* OwnerContainer() override {
    TsgDXFEntity* objects = R.Conv.SectionByKind(skObjects);
    TsgDXFEntity* owner = OwnerModel;
    if (owner == nullptr) return objects;
    if (dynamic_cast<TsgDXFBlockRecord*>(owner) || dynamic_cast<TsgDXFLayout*>(owner) ||
        dynamic_cast<TsgDXFLayer*>(owner))
      return objects;
    if (OwnerHandle == R.HH.LayoutsDict || OwnerHandle == R.HH.LayerControl) return objects;
    if (dynamic_cast<TsgDXFTable*>(owner) == nullptr) return objects;
    return owner;
  }

 private:
  std::vector<std::string> names_;
  std::int32_t count_ = 0;
};

class TdwgDictionaryVar : public TdwgObjectOf<TsgDXFDictionaryItem> {
 public:
  using TdwgObjectOf::TdwgObjectOf;
  const char* ReaderName() const override { return "TdwgDictionaryVar"; }
  void ReadFields() override {
    RC();
    Text();
  }
  // No fallback is given: without a container as owner the result is null, unlike the readers
  // below that fall back to a section.
  TsgDXFEntity* OwnerContainer() override { return OwnerOr(nullptr); }
};

// Holds a colour that entities refer to by handle: TdwgEntity::Link looks up ColorHandle and takes
// the colour of this pen-table item in place of the entity's own.
class TdwgDbColor : public TdwgObjectOf<TsgDXFPenTableItem> {
 public:
  using TdwgObjectOf::TdwgObjectOf;
  const char* ReaderName() const override { return "TdwgDbColor"; }
  void ReadFields() override { Obj()->SetColor(Color()); }
  TsgDXFEntity* OwnerContainer() override { return OwnerOr(R.Conv.SectionByKind(skObjects)); }
};

class TdwgImageDef : public TdwgObjectOf<TsgDXFImageDef> {
 public:
  using TdwgObjectOf::TdwgObjectOf;
  const char* ReaderName() const override { return "TdwgImageDef"; }
  void ReadFields() override {
    const std::int32_t version = BL();
    // Type numbers from 500 on denote classes in a DWG file. A first value that maps to 55, the
    // type this reader is registered for, is therefore a class number and not a version, and marks
    // the tagged form.
    if (version >= 500 && R.MapClassType(version) == 55) {
      // Stored in the form of its class: group codes and values.
      S.Skip(C, 103);
      // A BS takes at least two bits, hence the bound. Each known code must consume exactly its
      // own value, or the next code is read from the wrong place.
      while (C + 2 <= ObjEnd) {
        const int code = BS();
        if (code == 1) {
          Obj()->FileName = Text();
        } else if (code == 10 || code == 11) {
          P3BD();
        } else if (code == 90) {
          BL();
        } else if (code == 100) {
          Text();
          Text();
        } else if (code == 280 || code == 281) {
          BS();
        } else {
          // The length of an unknown code's value is not known, so reading ends here; a file name
          // found before it is kept.
          break;
        }
      }
      return;
    }
    P2RD();
    Obj()->FileName = Text();
    B();
    RC();
    P2RD();
  }
  TsgDXFEntity* OwnerContainer() override { return OwnerOr(R.Conv.SectionByKind(skImageDefs)); }
};

// Reads a multiline style in two steps: ReadFields collects the elements with their line types as
// plain indexes, and Link turns these into line type objects, which may have to be loaded first.
class TdwgMLStyle : public TdwgObjectOf<TsgMLineStyle> {
 public:
  using TdwgObjectOf::TdwgObjectOf;
  const char* ReaderName() const override { return "TdwgMLStyle"; }
  void ReadFields() override {
    TsgMLineStyle* style = Obj();
    const std::string name = Text();
    Text();
    const auto flags = static_cast<std::uint32_t>(BS());
    // The file's flag pairs are exchanged against the model's.
    auto swap = [](std::uint32_t v, std::uint32_t a, std::uint32_t b) {
      // Both bits are tested before either is cleared, so one bit moves to the other's place and a
      // pair that is both set or both clear stays as it is. Flags 33 (1 + 32) become 66 (2 + 64).
      const bool hasA = (v & a) != 0, hasB = (v & b) != 0;
      v &= ~(a | b);
      if (hasA) v |= b;
      if (hasB) v |= a;
      return v;
    };
    style->SetFlags(swap(swap(swap(flags, 1, 2), 32, 64), 512, 1024));
    style->SetColor(Color());
    // The file holds radians, the model takes degrees.
    style->SetStartAngle(BD() * kDwgRadToDeg);
    style->SetEndAngle(BD() * kDwgRadToDeg);
    // The count is a single byte, so there are at most 255 elements.
    const int lines = RC();
    for (int i = 0; i < lines; ++i) {
      Element e;
      e.Offset = BD();
      e.Color = Color();
      e.LineType = BS();
      elements_.push_back(e);
    }
    if (!name.empty()) name_ = name;
  }
  void Link() override {
    TdwgObject::Link();
    TsgMLineStyle* style = Obj();
    if (!name_.empty()) style->SetName(name_);
    for (const Element& e : elements_) {
      TsgDXFLineType* lineType = nullptr;
      // The cast to 16 unsigned bits rules out a negative index. Two values stand for BYBLOCK and
      // BYLAYER; any other is a position in LineTypeOrder, so 3 means the fourth handle there.
      // Past the end of that list lineType stays null and the element is still added, which keeps
      // the number of lines right.
      const int index = static_cast<std::uint16_t>(e.LineType);
      if (index == 32766) {
        lineType = R.Conv.LineTypeByName("BYBLOCK");
      } else if (index == 32767) {
        lineType = R.Conv.LineTypeByName("BYLAYER");
      } else if (static_cast<std::size_t>(index) < R.LineTypeOrder.size()) {
        lineType = dynamic_cast<TsgDXFLineType*>(
            R.ObjectByHandle(R.LineTypeOrder[static_cast<std::size_t>(index)]));
      }
      style->AddEntry(e.Color, lineType, e.Offset);
    }
  }
  TsgDXFEntity* OwnerContainer() override { return OwnerOr(R.Conv.SectionByKind(skMLineStyles)); }

 private:
  struct Element {
    double Offset = 0;
    TsgColorCAD Color;
    int LineType = 0;
  };
  std::vector<Element> elements_;
  std::string name_;
};

// Keeps two parallel lists, entity handles and sort handles, in which equal positions belong
// together.
class TdwgSortEntsTable : public TdwgObjectOf<TsgDXFSortEntsTable> {
 public:
  using TdwgObjectOf::TdwgObjectOf;
  const char* ReaderName() const override { return "TdwgSortEntsTable"; }
  void ReadFields() override {
    // From release 2007 H() reads through HdlC, so the sort handles are taken from C directly.
    count_ = BL();
    // The sort handles sit in the data stream in every release; the
    // entities they order follow the block record in the handle stream.
    for (std::int32_t i = 0; i < count_; ++i)
      Obj()->SortHandles.push_back(S.ReadHandle(C, Handle).Handle);
  }
  void ReadOwnHandles() override {
    TsgDXFSortEntsTable* t = Obj();
    block_ = HV();
    for (std::int32_t i = 0; i < count_; ++i) t->Handles.push_back(HV());
    // Both lists are cut to the shorter one, so that code walking one of them can index the other.
    const std::size_t n = std::min(t->Handles.size(), t->SortHandles.size());
    t->Handles.resize(n);
    t->SortHandles.resize(n);
  }
  void Link() override {
    TdwgObject::Link();
    TsgDXFSortEntsTable* t = Obj();
    // The raw handle is stored even when no block record can be found for it; SetBlockRecord is
    // called only for a real one.
    t->BlockRecordHandle = block_;
    if (auto* record = dynamic_cast<TsgDXFBlockRecord*>(R.ObjectByHandle(block_)))
      t->SetBlockRecord(record);
  }
  TsgDXFEntity* OwnerContainer() override { return ObjectsChild(R.Conv, "SORTENTS"); }

 private:
  std::int32_t count_ = 0;
  std::uint64_t block_ = 0;
};

class TdwgRasterVariables : public TdwgObjectOf<TsgCADRasterVariables> {
 public:
  using TdwgObjectOf::TdwgObjectOf;
  const char* ReaderName() const override { return "TdwgRasterVariables"; }
  void ReadFields() override {
    TsgCADRasterVariables* v = Obj();
    BL();
    // Any nonzero value counts as on, so the model holds only 0 or 1 for these two fields.
    v->DisplayFrame = static_cast<std::uint8_t>(BS() != 0 ? 1 : 0);
    v->DisplayQuality = static_cast<std::uint8_t>(BS() != 0 ? 1 : 0);
    v->Units = static_cast<std::uint8_t>(BS());
  }
  TsgDXFEntity* OwnerContainer() override { return OwnerOr(R.Conv.SectionByKind(skObjects)); }
};

class TdwgWipeoutVar : public TdwgObjectOf<TsgCADWipeoutVariables> {
 public:
  using TdwgObjectOf::TdwgObjectOf;
  const char* ReaderName() const override { return "TdwgWipeoutVar"; }
  void ReadFields() override { Obj()->DisplayFrame = static_cast<std::uint8_t>(BL() != 0 ? 1 : 0); }
  TsgDXFEntity* OwnerContainer() override { return OwnerOr(R.Conv.SectionByKind(skObjects)); }
};

// The plot-settings fields shared by PLOTSETTINGS and LAYOUT.
void ReadPlotSettings(TdwgObject& o, TsgPlotSettingsData& d) {
  // The fields have no tags, so each read must stay in this order and with this type; one left out
  // would shift all that follow, including the layout's own fields after the call.
  d.PageSetupName = o.Text();
  d.PlotDeviceName = o.Text();
  d.PlotLayoutFlags = static_cast<std::uint16_t>(o.BS());
  for (double& m : d.Margins) m = o.BD();
  d.PaperSize[0] = o.BD();
  d.PaperSize[1] = o.BD();
  d.PaperSizeName = o.Text();
  const TFPoint origin = o.P2BD();
  d.PlotOrigin = {origin.x, origin.y};
  d.PaperUnits = static_cast<std::uint8_t>(o.BS());
  const int rotation = o.BS();
  // Only 0 to 3 are accepted; a value such as 4 or -1 becomes 0.
  d.PlotRotation = static_cast<std::uint8_t>(rotation >= 0 && rotation <= 3 ? rotation : 0);
  d.PlotType = static_cast<std::int16_t>(o.BS());
  const TFPoint lower = o.P2BD();
  const TFPoint upper = o.P2BD();
  d.PlotWindow = {lower.x, lower.y, upper.x, upper.y};
  // From release 2004 the plot view is a handle (read with the handles).
  if (o.V < acR2004) d.PlotViewName = o.Text();
  d.ScaleNumerator = o.BD();
  d.ScaleDenominator = o.BD();
  d.StyleSheet = o.Text();
  d.StandardScaleType = static_cast<std::int16_t>(o.BS());
  d.ScaleFactor = o.BD();
  const TFPoint image = o.P2BD();
  d.PaperImageOrigin = {image.x, image.y};
  // Earlier releases have no such fields, and the three members keep the values they had in d.
  if (o.V >= acR2004) {
    d.ShadePlotMode = static_cast<std::int16_t>(o.BS());
    d.ShadePlotResolution = static_cast<std::int16_t>(o.BS());
    d.ShadePlotDpi = static_cast<std::int16_t>(o.BS());
  }
}

class TdwgPlotSettings : public TdwgObjectOf<TsgDXFPlotSettings> {
 public:
  using TdwgObjectOf::TdwgObjectOf;
  const char* ReaderName() const override { return "TdwgPlotSettings"; }
  void ReadFields() override {
    ReadPlotSettings(*this, Obj()->Data());
    // An empty page setup name leaves the object's name untouched.
    if (!Obj()->Data().PageSetupName.empty()) Obj()->SetName(Obj()->Data().PageSetupName);
  }
  TsgDXFEntity* OwnerContainer() override { return OwnerOr(ObjectsChild(R.Conv, "PLOTSETTINGS")); }
};

class TdwgAcadTableStyle : public TdwgObjectOf<TsgDXFAcadTableStyle> {
 public:
  using TdwgObjectOf::TdwgObjectOf;
  const char* ReaderName() const override { return "TdwgAcadTableStyle"; }
  // The model keeps only the style's name (its dictionary entry); the
  // handles are found by the announced size.
  TsgDXFEntity* OwnerContainer() override { return OwnerOr(ObjectsChild(R.Conv, "TABLESTYLES")); }
};

class TdwgLayout : public TdwgObjectOf<TsgDXFLayout> {
 public:
  using TdwgObjectOf::TdwgObjectOf;
  const char* ReaderName() const override { return "TdwgLayout"; }
  void ReadFields() override {
    TsgDXFLayout* layout = Obj();
    // A layout record begins with a full set of plot settings, and the layout's own name follows
    // them.
    ReadPlotSettings(*this, layout->PlotSettings().Data());
    const std::string name = Text();
    Skip({dfBS, dfBS});
    layout->UCSOrigin = P3BD();
    Skip({df2RD, df2RD, df3BD});
    layout->UCSXDir = P3BD();
    layout->UCSYDir = P3BD();
    Skip({dfBD, dfBS, df3BD, df3BD});
    if (V >= acR2004) viewports_ = BL();
    if (!name.empty()) layout->SetName(name);
  }
  void ReadOwnHandles() override {
    // The handles before the block record depend on the release: none before 2004, one from 2004,
    // two from 2007. Each must be stepped over or blockRecord_ gets the wrong handle.
    if (V >= acR2004) HV();
    if (V >= acR2007) HV();
    blockRecord_ = HV();
  }
  void Link() override {
    TdwgObject::Link();
    TsgDXFBlock* block = nullptr;
    // The model and paper blocks are recognised by the handles in the header and taken from the
    // reader directly; only other layouts need their block record looked up.
    if (blockRecord_ == R.HH.ModelBlockRecord) {
      block = R.ModelBlock;
    } else if (blockRecord_ == R.HH.PaperBlockRecord) {
      block = R.PaperBlock;
    } else if (auto* record = dynamic_cast<TsgDXFBlockRecord*>(R.ObjectByHandle(blockRecord_))) {
      block = record->Block();
    }
    // The first layout to claim a block keeps it. A later one naming the same block, or one whose
    // block is not found, is left without.
    if (block != nullptr && block->Layout() == nullptr) Obj()->SetPaperSpaceBlock(block);
  }
  TsgDXFEntity* OwnerContainer() override { return OwnerOr(nullptr); }

 private:
  std::uint64_t blockRecord_ = 0;
  int viewports_ = 0;
};

}  // namespace

void AddDwgSpatialFilterReaders(TdwgTypeTable& table);

// Ties each type number to the factory of its reader; DwgTypeTable calls this while it builds the
// shared table.
void AddDwgNonGraphicalReaders(TdwgTypeTable& table) {
  table.Add(42, &MakeDwgReader<TdwgDictionary>);
  // TdwgImageDef::ReadFields compares with the same 55, so the two must change together.
  table.Add(55, &MakeDwgReader<TdwgImageDef>);
  table.Add(58, &MakeDwgReader<TdwgSortEntsTable>);
  table.Add(73, &MakeDwgReader<TdwgMLStyle>);
  table.Add(82, &MakeDwgReader<TdwgLayout>);
  table.Add(86, &MakeDwgReader<TdwgWipeoutVar>);
  table.Add(89, &MakeDwgReader<TdwgDbColor>);
  table.Add(90, &MakeDwgReader<TdwgAcadTableStyle>);
  table.Add(91, &MakeDwgReader<TdwgRasterVariables>);
  table.Add(92, &MakeDwgReader<TdwgPlotSettings>);
  table.Add(93, &MakeDwgReader<TdwgDictionaryVar>);
  AddDwgSpatialFilterReaders(table);
}

}  // namespace plotwright
