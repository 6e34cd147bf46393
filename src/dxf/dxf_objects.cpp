// Readers of the OBJECTS section.
#include "dxf/dxf_records.h"
#include "model/blocks.h"
#include "model/converter.h"
#include "model/groups.h"
#include "model/layouts.h"
#include "model/mlines.h"
#include "model/object_items.h"
#include "model/plot_settings.h"
#include "model/tables.h"
#include "model/vport_table.h"

namespace plotwright {

namespace {

// Turns the records of the OBJECTS section into model objects, or into handle-keyed tables in the
// loader that are followed after the load. AddDxfObjectReaders pairs record names with factories;
// a reader then takes its groups one at a time in ReadGroup and finishes its result in Commit.
// Many codes mean different things by subclass or by position, so several readers keep state from
// one group to the next. Dictionaries, spatial filters and XRECORDs leave the links from an insert
// to its clip boundary in the loader, while a layout holds its block until BindDxfLayout is
// called.
template <typename Reader>
std::unique_ptr<TdxfObject> Make(TdxfLoader&, std::string_view) {
  return std::make_unique<Reader>();
}

// A group of the plot settings subclass into a record; false when the code is
// not one of them.
bool ReadPlotSettingsGroup(TdxfReader& r, TsgPlotSettingsData& d) {
  auto text = [&r] { return std::string(DxfTrim(r.StringValue())); };
  // Narrows to the signed 16 bits of the model fields, so 65535 would be stored as -1.
  auto i16 = [&r] { return static_cast<std::int16_t>(r.IntValue()); };
  switch (r.Code()) {
    case 1:
      d.PageSetupName = text();
      return true;
    case 2:
      d.PlotDeviceName = text();
      return true;
    case 4:
      d.PaperSizeName = text();
      return true;
    case 6:
      d.PlotViewName = text();
      return true;
    case 7:
      d.StyleSheet = text();
      return true;
    case 40:
      d.Margins[0] = r.FloatValue();
      return true;
    case 41:
      d.Margins[1] = r.FloatValue();
      return true;
    case 42:
      d.Margins[2] = r.FloatValue();
      return true;
    case 43:
      d.Margins[3] = r.FloatValue();
      return true;
    case 44:
      d.PaperSize[0] = r.FloatValue();
      return true;
    case 45:
      d.PaperSize[1] = r.FloatValue();
      return true;
    case 46:
      d.PlotOrigin[0] = r.FloatValue();
      return true;
    case 47:
      d.PlotOrigin[1] = r.FloatValue();
      return true;
    case 48:
      // The window is split over two code ranges: 48 and 49 fill the first two values, 140 and 141
      // the last two.
      d.PlotWindow[0] = r.FloatValue();
      return true;
    case 49:
      d.PlotWindow[1] = r.FloatValue();
      return true;
    case 140:
      d.PlotWindow[2] = r.FloatValue();
      return true;
    case 141:
      d.PlotWindow[3] = r.FloatValue();
      return true;
    case 142:
      d.ScaleNumerator = r.FloatValue();
      return true;
    case 143:
      d.ScaleDenominator = r.FloatValue();
      return true;
    case 147:
      d.ScaleFactor = r.FloatValue();
      return true;
    case 148:
      d.PaperImageOrigin[0] = r.FloatValue();
      return true;
    case 149:
      d.PaperImageOrigin[1] = r.FloatValue();
      return true;
    case 70:
      // Unsigned, so that the top bit stays a flag and does not become a sign.
      d.PlotLayoutFlags = static_cast<std::uint16_t>(r.IntValue());
      return true;
    case 72:
      d.PaperUnits = static_cast<std::uint8_t>(r.IntValue());
      return true;
    case 73:
      // The mask keeps the rotation within 0 to 3; a stray 5 becomes 1.
      d.PlotRotation = static_cast<std::uint8_t>(r.IntValue() & 3);
      return true;
    case 74:
      d.PlotType = i16();
      return true;
    case 75:
      d.StandardScaleType = i16();
      return true;
    case 76:
      d.ShadePlotMode = i16();
      return true;
    case 77:
      d.ShadePlotResolution = i16();
      return true;
    case 78:
      d.ShadePlotDpi = i16();
      return true;
    default:
      // Nothing was stored, so the caller decides what becomes of the group: TdxfLayout drops most
      // of them, TdxfPlotSettings hands them to the base reader.
      return false;
  }
}

// Base of the non-graphical objects: model object of type T.
template <typename T>
class TdxfNonGraphic : public TdxfEntity {
 public:
  // The model object exists from the start, so ReadGroup can already store into Obj() before
  // Commit runs.
  TdxfNonGraphic() {
    RecordClass = TdxfReaderClass::NonGraphic;
    Own(std::make_unique<T>());
  }
  // The cast is unchecked; it holds as long as Model is the T handed over in the constructor.
  T* Obj() const { return static_cast<T*>(Model); }
  // Names TdxfObject directly, so any Commit that TdxfEntity has of its own is bypassed.
  void Commit(TdxfLoader& loader) override { TdxfObject::Commit(loader); }

 protected:
  // The subclass marker (group 100) last read.
  std::string subclass_;
  // Returns true when the group was a marker and is used up. The name stays in force until the
  // next 100, so a reader can give one code different meanings in different parts of a record.
  bool ReadSubclass(TdxfReader& r) {
    if (r.Code() != 100) return false;
    subclass_.assign(DxfTrim(r.StringValue()));
    return true;
  }
};

// Entries arrive as pairs, a name in group 3 and then a handle in 350 or 360. They are gathered
// while reading and become items in Commit.
class TdxfDictionary : public TdxfNonGraphic<TsgDXFDictionary> {
 public:
  void ReadGroup(TdxfLoader& loader) override {
    TdxfReader& r = loader.R;
    const int code = r.Code();
    if (code == 3) {
      // A second 3 before any handle replaces the waiting name.
      pending_.assign(r.StringValue());
      hasPending_ = true;
      return;
    }
    // A 360 is an entry only outside a group in braces, as InGroup tells; a 350 is one in both
    // places. Without a waiting name neither makes an entry.
    if ((code == 350 || (code == 360 && !InGroup)) && hasPending_) {
      (code == 350 ? soft_ : hard_).push_back({pending_, r.HandleValue()});
      // One name serves one handle: 3 "A", 350 1F, 350 20 gives the single entry A with 1F.
      hasPending_ = false;
    }
    TdxfEntity::ReadGroup(loader);
  }
  void Commit(TdxfLoader& loader) override {
    TdxfNonGraphic::Commit(loader);
    TsgDXFDictionary* dict = Obj();
    dict->SetName("DICTIONARY");
    // Soft entries go in before hard ones, so the item order can differ from the file: A by 360
    // followed by B by 350 is stored as B, A.
    for (const auto* list : {&soft_, &hard_}) {
      for (const auto& [name, handle] : *list) {
        // The links from an insert to its clip boundary.
        if (Handle != 0 && name == "ACAD_FILTER") loader.FilterDictionaries[Handle] = handle;
        // The key is this dictionary's own handle, so one without a handle is left out.
        // ClipInserts walks the first two maps and InvertedIfKept the third.
        if (Handle != 0 && name == "SPATIAL") loader.SpatialEntries[Handle] = handle;
        if (Handle != 0 && name == "ACAD_XREC_ROUNDTRIP") loader.RoundTripEntries[Handle] = handle;
        // The item carries only the name and the handle; NormaliseObjects later puts the object
        // itself in its place where it finds one.
        auto item = std::make_unique<TsgDXFDictionaryItem>();
        item->SetName(name);
        item->SetHandle(handle);
        item->SetOwner(dict);
        dict->Add(TsgEntityPtr(std::move(item)));
      }
    }
  }

 private:
  std::string pending_;
  // A flag and not a test for an empty string, so that an entry with an empty name still counts.
  bool hasPending_ = false;
  std::vector<std::pair<std::string, std::uint64_t>> soft_, hard_;
};

// The record reuses codes in its two parts: a 1 is the page setup name under AcDbPlotSettings and
// the layout name elsewhere. The last subclass marker tells them apart.
class TdxfLayout : public TdxfNonGraphic<TsgDXFLayout> {
 public:
  void ReadGroup(TdxfLoader& loader) override {
    TdxfReader& r = loader.R;
    if (ReadSubclass(r)) return;
    if (subclass_ == "AcDbPlotSettings") {
      // Plot settings: kept out of the layout's own groups.
      if (ReadPlotSettingsGroup(r, Obj()->PlotSettings().Data())) return;
      // Only these three codes go on to the base reader from this part; other unknown ones are
      // dropped, so they cannot pass for properties of the layout.
      if (r.Code() == 330 || r.Code() == 5 || r.Code() == 102) TdxfEntity::ReadGroup(loader);
      return;
    }
    TdxfEntity::ReadGroup(loader);
  }
  void Commit(TdxfLoader& loader) override {
    TdxfNonGraphic::Commit(loader);
    TsgDXFLayout* layout = Obj();
    const std::string name(DxfTrim(Str(1)));
    if (!name.empty()) layout->SetName(name);
    // Points is indexed by code minus 10, as 16 with 6 and 17 with 7 show, so index 3 is group 13.
    layout->UCSOrigin = Points[3];
    // The axes are set only when the file gave them; otherwise the layout keeps those it was built
    // with.
    if (WasRead(16)) layout->UCSXDir = Points[6];
    if (WasRead(17)) layout->UCSYDir = Points[7];
    // The block record is the owner that names one.
    for (auto it = Owners.rbegin(); it != Owners.rend(); ++it) {
      // Searched from the last owner to the first. A handle that is not a block record gives null
      // here and is passed over, so the block records must be loaded by now.
      auto* record = dynamic_cast<TsgDXFBlockRecord*>(loader.FindHandle(skBlockRecords, *it));
      if (record == nullptr) continue;
      block_ = record->Block();
      break;
    }
    if (block_ != nullptr && !SoftPointers.empty()) {
      std::string n = DxfUpper(block_->Name());
      // Both spellings are accepted: "$Model_Space" becomes "*MODEL_SPACE" before the comparison.
      if (!n.empty() && n.front() == '$') n.front() = '*';
      if (n == "*MODEL_SPACE") {
        if (auto* vp =
                dynamic_cast<TsgDXFVport*>(loader.FindHandle(skVPorts, SoftPointers.front()))) {
          // Defaults prefers this viewport to the one named "*ACTIVE". With several model layouts
          // the last one committed wins.
          loader.ChosenVport = vp;
        }
      }
    }
  }
  bool AddChild(TdxfLoader&, TdxfObject&) override { return false; }
  // Bound once it lives in OBJECTS (a refused layout must not stay bound).
  TsgDXFBlock* block_ = nullptr;
};

// SPATIAL_FILTER: the clip boundary of an insert, kept by handle until the
// inserts are given their boundaries after the load.
class TdxfSpatialFilter : public TdxfEntity {
 public:
  // No model object is created here; the result goes into loader.SpatialFilters.
  TdxfSpatialFilter() : TdxfEntity(TdxfReaderClass::Object) {
    RecordClass = TdxfReaderClass::NonGraphic;
  }
  void ReadGroup(TdxfLoader& loader) override {
    TdxfReader& r = loader.R;
    switch (r.Code()) {
      case 10:
        // Every point takes groups of the file; the cap keeps an absurd
        // boundary from growing without end.
        if (filter_.Boundary.size() < kMaxPoints) filter_.Boundary.push_back({r.FloatValue(), 0});
        return;
      case 20:
        // A 20 completes the point that the last 10 began, and one that comes before any 10 is
        // ignored.
        if (!filter_.Boundary.empty()) filter_.Boundary.back().y = r.FloatValue();
        return;
      case 210:
        filter_.Normal.x = r.FloatValue();
        return;
      case 220:
        filter_.Normal.y = r.FloatValue();
        return;
      case 230:
        filter_.Normal.z = r.FloatValue();
        return;
      case 11:
        filter_.Origin.x = r.FloatValue();
        return;
      case 21:
        filter_.Origin.y = r.FloatValue();
        return;
      case 31:
        filter_.Origin.z = r.FloatValue();
        return;
      case 72:
        // Must come before the first 40, since it decides whether that value is a distance or the
        // start of a matrix.
        front_ = r.IntValue() != 0;
        return;
      case 40:
        // The front distance comes first when there is one; then the two
        // matrices of twelve values, three rows of four.
        if (front_) {
          // Clearing the flag skips exactly one value: with 72 set and 25 groups of code 40, the
          // first is passed over and the other 24 fill matrix_.
          front_ = false;
        } else if (matrix_count_ < 24) {
          matrix_[matrix_count_++] = r.FloatValue();
        }
        return;
      default:
        TdxfEntity::ReadGroup(loader);
        return;
    }
  }
  void Commit(TdxfLoader& loader) override {
    // Without a handle no dictionary entry could lead to the filter.
    if (Handle == 0) return;
    // Only the first matrix is used, and only when all twelve values came; otherwise InverseInsert
    // stays as it was.
    if (matrix_count_ >= 12) {
      const double* m = matrix_.data();
      TFMatrix inverse = IdentityMatrix;
      // The file stores rows and TFMatrix takes axes, so each axis is a column: indexes 0, 4, 8
      // give the X axis, and the fourth column, 3, 7, 11, the offset.
      inverse.XAxis = TFPoint{m[0], m[4], m[8]};
      inverse.YAxis = TFPoint{m[1], m[5], m[9]};
      inverse.ZAxis = TFPoint{m[2], m[6], m[10]};
      inverse.Offset = TFPoint{m[3], m[7], m[11]};
      filter_.InverseInsert = inverse;
    }
    if (!HardOwnersInGroup.empty())
      loader.FilterExtensionDictionaries[Handle] = HardOwnersInGroup.front();
    // The filter is moved out, so this must stay the last use of filter_.
    loader.SpatialFilters[Handle] = std::move(filter_);
  }

 private:
  static constexpr std::size_t kMaxPoints = 1u << 20;
  TsgSpatialFilter filter_;
  std::array<double, 24> matrix_{};
  int matrix_count_ = 0;
  bool front_ = false;
};

class TdxfImageDef : public TdxfNonGraphic<TsgDXFImageDef> {
 public:
  void Commit(TdxfLoader& loader) override {
    TdxfNonGraphic::Commit(loader);
    Obj()->FileName = Str(1);
  }
};

// Inside its own subclass a 5 is a sort handle and not the handle of the record. Before that
// marker it goes to the base reader as usual.
class TdxfSortEntsTable : public TdxfNonGraphic<TsgDXFSortEntsTable> {
 public:
  void ReadGroup(TdxfLoader& loader) override {
    TdxfReader& r = loader.R;
    if (ReadSubclass(r)) return;
    if (subclass_ == "AcDbSortentsTable") {
      if (r.Code() == 331) {
        Obj()->Handles.push_back(r.HandleValue());
        return;
      }
      if (r.Code() == 5) {
        Obj()->SortHandles.push_back(r.HandleValue());
        return;
      }
    }
    TdxfEntity::ReadGroup(loader);
  }
  void Commit(TdxfLoader& loader) override {
    TdxfNonGraphic::Commit(loader);
    TsgDXFSortEntsTable* table = Obj();
    // Both lists are parallel; a stray entry without its partner is dropped.
    const size_t n = std::min(table->Handles.size(), table->SortHandles.size());
    table->Handles.resize(n);
    table->SortHandles.resize(n);
    for (std::uint64_t owner : Owners) {
      // The first owner that resolves to a block record is taken.
      if (TsgDXFEntity* record = loader.FindHandle(skBlockRecords, owner)) {
        table->BlockRecordHandle = owner;
        table->SetBlockRecord(record);
        break;
      }
    }
    // No owner was found among the block records, so the last handle is kept unresolved.
    if (table->BlockRecord() == nullptr && !Owners.empty())
      table->BlockRecordHandle = Owners.back();
  }
};

// The fill colour comes before group 71; each element starts with its offset
// (49) followed by its own colour and line type.
class TdxfMLStyle : public TdxfNonGraphic<TsgMLineStyle> {
 public:
  void ReadGroup(TdxfLoader& loader) override {
    TdxfReader& r = loader.R;
    switch (r.Code()) {
      case 49:
        // A new offset ends the element before it; the last element has no successor and is closed
        // in Commit.
        CloseElement(loader);
        element_ = true;
        offset_ = r.FloatValue();
        // Reset for every element, so that one without its own colour or line type does not
        // inherit those of its predecessor.
        color_ = TsgColorCAD::FromIndex(clByLayer);
        lineType_.clear();
        return;
      case 62:
        color_ = TsgColorCAD::FromIndex(r.IntValue());
        return;
      case 420: {
        // Files store 0x00RRGGBB; colours are kept with red in the low byte.
        const auto v = static_cast<std::uint32_t>(r.IntValue());
        // Swaps the outer bytes: 0x00FF8000, red FF and green 80, becomes 0x000080FF.
        color_ = TsgColorCAD::FromRGB(((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF));
        return;
      }
      case 6:
        lineType_.assign(r.StringValue());
        return;
      case 71:
        // Takes whatever colour is pending, which is the fill colour as long as no element has
        // begun.
        Obj()->SetColor(color_);
        return;
      default:
        TdxfEntity::ReadGroup(loader);
        return;
    }
  }
  void Commit(TdxfLoader& loader) override {
    // Adds the last element before the style is committed.
    CloseElement(loader);
    TdxfNonGraphic::Commit(loader);
    TsgMLineStyle* style = Obj();
    const std::string name(DxfTrim(Str(2)));
    if (!name.empty()) style->SetName(name);
    style->SetFlags(static_cast<std::uint32_t>(I(70)));
    if (WasRead(51)) style->SetStartAngle(D(51));
    if (WasRead(52)) style->SetEndAngle(D(52));
  }

 private:
  void CloseElement(TdxfLoader& loader) {
    // Makes the call harmless before the first 49 and for a style without elements.
    if (!element_) return;
    element_ = false;
    TdxfRef lt = loader.LineTypeByName(lineType_);
    TsgMLineEntry* entry =
        Obj()->AddEntry(color_, dynamic_cast<TsgDXFLineType*>(lt.Object), offset_);
    // When the line type is not resolved to an object, the link is stored in its place if there is
    // one.
    if (entry && !entry->LineType() && lt.Link) entry->SetLineTypeLink(*lt.Link);
  }

  bool element_ = false;
  double offset_ = 0.0;
  TsgColorCAD color_ = TsgColorCAD::FromIndex(clByLayer);
  std::string lineType_;
};

// XRECORD: only the inverted clip kept beside a spatial filter is of use.
// Its data are two point lists, each after a 102 marker: the boundary whose
// outside shows, then the filter's boundary as written with it.
class TdxfXRecord : public TdxfEntity {
 public:
  TdxfXRecord() : TdxfEntity(TdxfReaderClass::Object) { RecordClass = TdxfReaderClass::NonGraphic; }
  void ReadGroup(TdxfLoader& loader) override {
    TdxfReader& r = loader.R;
    switch (r.Code()) {
      case 102: {
        const std::string_view marker = DxfTrim(r.StringValue());
        if (marker == "ACAD_INVERTEDCLIP_ROUNDTRIP") {
          // Points into clip_, so clip_ must not be moved while groups are still being read.
          list_ = &clip_.Boundary;
          hasClip_ = true;
          return;
        }
        if (marker == "ACAD_INVERTEDCLIP_ROUNDTRIP_COMPARE") {
          list_ = &clip_.Compare;
          return;
        }
        // Any other marker ends the current list; points that follow it are ignored.
        list_ = nullptr;
        TdxfEntity::ReadGroup(loader);
        return;
      }
      case 10:
        if (list_ != nullptr && list_->size() < kMaxPoints) list_->push_back({r.FloatValue(), 0});
        return;
      case 20:
        if (list_ != nullptr && !list_->empty()) list_->back().y = r.FloatValue();
        return;
      // The handle is needed in Commit as the key of the clip.
      case 5:
      case 330:
      case 360:
        TdxfEntity::ReadGroup(loader);
        return;
      default:
        // Other data of the record are values, not properties of it.
        return;
    }
  }
  void Commit(TdxfLoader& loader) override {
    // A record that has only the compare list is not stored, as hasClip_ is set by the first
    // marker alone.
    if (Handle != 0 && hasClip_) loader.InvertedClips[Handle] = std::move(clip_);
  }

 private:
  static constexpr std::size_t kMaxPoints = 1u << 20;
  TsgInvertedClipRecord clip_;
  std::vector<TF2DPoint>* list_ = nullptr;
  bool hasClip_ = false;
};

// Unlike in a layout, groups that are unknown to the plot settings part still reach the base
// reader.
class TdxfPlotSettings : public TdxfNonGraphic<TsgDXFPlotSettings> {
 public:
  void ReadGroup(TdxfLoader& loader) override {
    TdxfReader& r = loader.R;
    if (ReadSubclass(r)) return;
    if (subclass_ == "AcDbPlotSettings" && ReadPlotSettingsGroup(r, Obj()->Data())) return;
    TdxfEntity::ReadGroup(loader);
  }
  void Commit(TdxfLoader& loader) override {
    TdxfNonGraphic::Commit(loader);
    const std::string& name = Obj()->Data().PageSetupName;
    // The page setup name also serves as the name of the object; an empty one leaves the name
    // alone.
    if (!name.empty()) Obj()->SetName(name);
  }
};

// Adds no groups of its own; the distinct type is what lets NormaliseObjects tell table styles
// from other objects.
class TdxfAcadTableStyle : public TdxfNonGraphic<TsgDXFAcadTableStyle> {};

}  // namespace

// Binds a layout to its block once the layout is in OBJECTS.
void BindDxfLayout(TdxfObject& reader) {
  // Any reader may be passed in; those of other records are left untouched.
  auto* layoutReader = dynamic_cast<TdxfLayout*>(&reader);
  if (layoutReader == nullptr || layoutReader->block_ == nullptr) return;
  if (auto* layout = dynamic_cast<TsgDXFLayout*>(reader.Model)) {
    layout->SetPaperSpaceBlock(layoutReader->block_);
  }
}

// Make ignores its arguments and builds a new reader on each call, so no state carries over from
// one record to the next.
void AddDxfObjectReaders(std::vector<TdxfRecordEntry>& table) {
  table.push_back({"DICTIONARY", &Make<TdxfDictionary>});
  table.push_back({"LAYOUT", &Make<TdxfLayout>});
  table.push_back({"IMAGEDEF", &Make<TdxfImageDef>});
  table.push_back({"SPATIAL_FILTER", &Make<TdxfSpatialFilter>});
  table.push_back({"XRECORD", &Make<TdxfXRecord>});
  table.push_back({"SORTENTSTABLE", &Make<TdxfSortEntsTable>});
  table.push_back({"MLINESTYLE", &Make<TdxfMLStyle>});
  table.push_back({"TABLESTYLE", &Make<TdxfAcadTableStyle>});
  table.push_back({"PLOTSETTINGS", &Make<TdxfPlotSettings>});
}

}  // namespace plotwright
