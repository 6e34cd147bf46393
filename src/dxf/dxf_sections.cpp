// Readers of the file level: the main reader, the sections and the
// terminators.
#include <algorithm>
#include <array>

#include "dxf/dxf_records.h"
#include "kernel/codepage.h"
#include "model/blocks.h"
#include "model/converter.h"
#include "model/groups.h"
#include "model/header_vars.h"

namespace plotwright {

namespace {

// A name's position is its arrow kind, as DxfArrowKind returns it, so the order must not change:
// _DOT is 3, _USERARROW 19 and _NONE 20.
constexpr std::array<std::string_view, 21> kArrowNames = {
    "_CLOSEDFILLED", "_CLOSEDBLANK", "_CLOSED",   "_DOT",       "_ARCHTICK",   "_OBLIQUE",
    "_OPEN",         "_ORIGIN",      "_ORIGIN2",  "_OPEN90",    "_OPEN30",     "_DOTSMALL",
    "_DOTBLANK",     "_SMALL",       "_BOXBLANK", "_BOXFILLED", "_DATUMBLANK", "_DATUMFILLED",
    "_INTEGRAL",     "_USERARROW",   "_NONE"};

// A terminator: reads its own groups and nothing else.
class TdxfTerminator : public TdxfObject {
 public:
  // The class is what counts: ReadChildren compares it with the parent's Terminator(). No model
  // object is created, so there is nothing to add.
  explicit TdxfTerminator(TdxfReaderClass cls) : TdxfObject(cls) {}
};

// Base of the sections under the main reader.
class TdxfSectionReader : public TdxfEntity {
 public:
  // A section takes children without needing a group 66, so HasChildren is set here. RecordClass
  // is what TdxfMain::Accepts tests.
  TdxfSectionReader() : TdxfEntity(TdxfReaderClass::Section) {
    RecordClass = TdxfReaderClass::Section;
    HasChildren = true;
  }
  TdxfReaderClass Terminator() const override { return TdxfReaderClass::EndSec; }
  // Bypasses TdxfEntity::Commit: a section has no layer or colour to apply, and CommitCommon would
  // clear HasChildren for the ENTITIES section, whose Model is null, so its entities would no
  // longer be read below it.
  void Commit(TdxfLoader& loader) override { TdxfObject::Commit(loader); }
  // Uses a container the database already has instead of an own object.
  void Use(TsgDXFEntity* container) {
    // With Owned empty and SkipAdd set, the parent does not try to add the container a second
    // time. The container still belongs to the database.
    Owned.reset();
    Model = container;
    SkipAdd = true;
  }
};

// CLASSES, THUMBNAILIMAGE: kept as an empty section; the content is dropped.
class TdxfCustomSection : public TdxfSectionReader {
 public:
  explicit TdxfCustomSection(std::string_view name) {
    auto section = std::make_unique<TsgDXFSection>();
    section->SetName(std::string(name));
    Own(std::move(section));
  }
  // ReadChildren still reads on to ENDSEC; the children's model objects are freed with their
  // readers.
  bool Accepts(const TdxfObject&) const override { return false; }
};

// hvNone is the state before the first group 9 and after an unknown variable name; value groups
// are then not applied.
enum HeaderVar {
  hvNone = -1,
  hvHandSeed,
  hvAcadVer,
  hvDwgCodePage,
  hvMeasurement,
  hvInsUnits,
  hvPdMode,
  hvPdSize,
  hvTileMode,
  hvLtScale,
  hvCeColor,
  hvCLayer,
  hvCeLType,
  hvCeLtScale,
  hvCeLWeight,
  hvTextSize,
  hvTextStyle,
  hvFilletRad,
  hvExtMin,
  hvExtMax,
  hvInsBase,
  hvUcsOrg,
  hvUcsXDir,
  hvUcsYDir,
  hvAttMode,
  hvDimStyle,
  hvDimTxSty,
  hvDimAlt,
  hvDimAltF,
  hvDimExe,
  hvDimExo,
  hvDimGap,
  hvDimLFac,
  hvDimAsz,
  hvDimScale,
  hvDimTxt,
  hvDimAPost,
  hvDimPost,
  hvDimClrD,
  hvDimClrE,
  hvDimClrT,
  hvDimDec,
  hvDimTad,
  hvDimTix,
  hvDimTih,
  hvDimToh,
  hvDimSE1,
  hvDimSE2,
  hvDimSD1,
  hvDimSD2,
  hvDimSah,
  hvDimLwD,
  hvDimLwE,
  hvDimBlk,
  hvDimBlk1,
  hvDimBlk2,
  hvDimLdrBlk,
};

// Ties a variable name to the group code that carries its value. Code 10 stands for a point and
// covers groups 20 and 30 as well.
struct HeaderVarEntry {
  std::string_view name;
  HeaderVar var;
  int code;
};

// Names are in upper case because FindHeaderVar compares them exactly. A new variable needs an
// enumerator, an entry here and a case in TdxfHeader::Apply; without the case its value is
// dropped.
constexpr HeaderVarEntry kHeaderVars[] = {
    {"$ACADVER", hvAcadVer, 1},      {"$ATTMODE", hvAttMode, 70},
    {"$CECOLOR", hvCeColor, 62},     {"$CELTSCALE", hvCeLtScale, 40},
    {"$CELTYPE", hvCeLType, 6},      {"$CELWEIGHT", hvCeLWeight, 370},
    {"$CLAYER", hvCLayer, 8},        {"$DIMALT", hvDimAlt, 70},
    {"$DIMALTF", hvDimAltF, 40},     {"$DIMAPOST", hvDimAPost, 1},
    {"$DIMASZ", hvDimAsz, 40},       {"$DIMBLK", hvDimBlk, 1},
    {"$DIMBLK1", hvDimBlk1, 1},      {"$DIMBLK2", hvDimBlk2, 1},
    {"$DIMCLRD", hvDimClrD, 70},     {"$DIMCLRE", hvDimClrE, 70},
    {"$DIMCLRT", hvDimClrT, 70},     {"$DIMDEC", hvDimDec, 70},
    {"$DIMEXE", hvDimExe, 40},       {"$DIMEXO", hvDimExo, 40},
    {"$DIMGAP", hvDimGap, 40},       {"$DIMLDRBLK", hvDimLdrBlk, 1},
    {"$DIMLFAC", hvDimLFac, 40},     {"$DIMLWD", hvDimLwD, 70},
    {"$DIMLWE", hvDimLwE, 70},       {"$DIMPOST", hvDimPost, 1},
    {"$DIMSAH", hvDimSah, 70},       {"$DIMSCALE", hvDimScale, 40},
    {"$DIMSD1", hvDimSD1, 70},       {"$DIMSD2", hvDimSD2, 70},
    {"$DIMSE1", hvDimSE1, 70},       {"$DIMSE2", hvDimSE2, 70},
    {"$DIMSTYLE", hvDimStyle, 2},    {"$DIMTAD", hvDimTad, 70},
    {"$DIMTIH", hvDimTih, 70},       {"$DIMTIX", hvDimTix, 70},
    {"$DIMTOH", hvDimToh, 70},       {"$DIMTXSTY", hvDimTxSty, 7},
    {"$DIMTXT", hvDimTxt, 40},       {"$DWGCODEPAGE", hvDwgCodePage, 3},
    {"$EXTMAX", hvExtMax, 10},       {"$EXTMIN", hvExtMin, 10},
    {"$FILLETRAD", hvFilletRad, 40}, {"$HANDSEED", hvHandSeed, 5},
    {"$INSBASE", hvInsBase, 10},     {"$INSUNITS", hvInsUnits, 70},
    {"$LTSCALE", hvLtScale, 40},     {"$MEASUREMENT", hvMeasurement, 70},
    {"$PDMODE", hvPdMode, 70},       {"$PDSIZE", hvPdSize, 40},
    {"$TEXTSIZE", hvTextSize, 40},   {"$TEXTSTYLE", hvTextStyle, 7},
    {"$TILEMODE", hvTileMode, 70},   {"$UCSORG", hvUcsOrg, 10},
    {"$UCSXDIR", hvUcsXDir, 10},     {"$UCSYDIR", hvUcsYDir, 10},
};

// Returns a pointer into the static table, or null for a variable that is not read.
const HeaderVarEntry* FindHeaderVar(std::string_view upperName) {
  for (const HeaderVarEntry& e : kHeaderVars) {
    if (e.name == upperName) return &e;
  }
  return nullptr;
}

// The file-format generation of a $ACADVER value; false leaves it unchanged.
bool AcadVersion(std::string_view text, FileVersion& version) {
  text = DxfTrim(text);
  // AC1015 has the digits 15 and gives acR2000. Digits that are not in the map return false, and
  // version keeps its value.
  if (text.size() == 6 && text.substr(0, 4) == "AC10") {
    const std::string_view d = text.substr(4);
    struct Map {
      std::string_view digits;
      FileVersion v;
    } static constexpr kMap[] = {
        {"01", acR09},
        {"02", acR09},
        {"03", acR09},
        {"04", acR09},
        {"06", acR10},
        {"09", acR12},
        {"12", acR13},
        {"13", acR14},
        {"14", acR14},
        {"15", acR2000},
        {"18", acR2004},
        {"21", acR2007},
        {"24", acR2010},
        {"27", acR2013},
        // Newer files are read like the newest generation known here rather
        // than like the oldest.
        {"32", acR2013},
    };
    for (const Map& m : kMap) {
      if (m.digits == d) {
        version = m.v;
        return true;
      }
    }
    return false;
  }
  // Names from before the AC10 series; all three are read as acR09.
  if (text == "AC2.10" || text == "AC2.21" || text == "AC2.22") {
    version = acR09;
    return true;
  }
  return false;
}

// Works as a small state machine: group 9 selects a variable, and matching value groups go to
// Apply until the next group 9. Values collect in header_, a copy of the converter's header taken
// at construction, so variables the file leaves out keep their earlier values.
class TdxfHeader : public TdxfSectionReader {
 public:
  explicit TdxfHeader(TdxfLoader& loader) : header_(loader.Conv.Header()) {
    auto section = std::make_unique<TsgDXFSection>();
    section->SetName("HEADER");
    Own(std::move(section));
  }
  bool Accepts(const TdxfObject&) const override { return false; }

  void ReadGroup(TdxfLoader& loader) override {
    TdxfReader& r = loader.R;
    const int code = r.Code();
    if (code == 9) {
      const HeaderVarEntry* e = FindHeaderVar(DxfUpper(DxfTrim(r.StringValue())));
      var_ = e != nullptr ? e->var : hvNone;
      code_ = e != nullptr ? e->code : -1;
      // Clears the point so that a variable given only by groups 10 and 20 gets z 0 and not the z
      // of the previous point.
      Points[0] = TFPoint{0, 0, 0};
      return;
    }
    // Group 5 goes no further: the base class would store it as the section's own handle, and
    // Commit would then apply it. The seed goes straight to the converter and not through header_.
    if (code == 5) {
      if (var_ == hvHandSeed) loader.Conv.SetMaxHandle(r.HandleValue());
      return;
    }
    // The base class runs first because it stores the coordinate in Points[0], from which Apply
    // copies.
    TdxfEntity::ReadGroup(loader);
    if (var_ == hvNone) return;
    // A point is applied again for each coordinate. $EXTMIN with 10=1, 20=2 and 30=3 sets (1,0,0),
    // then (1,2,0), then (1,2,3), so the last group leaves it complete.
    if (code_ == 10 && (code == 10 || code == 20 || code == 30)) {
      Apply(loader, code);
    } else if (code == code_) {
      Apply(loader, code);
    }
  }

  void Commit(TdxfLoader& loader) override {
    TdxfSectionReader::Commit(loader);
    // Replaces the whole header once the section's groups are read; a change made to the
    // converter's header in between would be lost.
    loader.Conv.Header() = header_;
  }

 private:
  // Converts the current group to the type of the selected field. ReadGroup calls it only when the
  // group code fits the variable, so each case can read the value in the form it expects.
  void Apply(TdxfLoader& loader, int code) {
    TdxfReader& r = loader.R;
    TsgHeadVarStruct& h = header_;
    TsgDimStyle& d = h.DimProps;
    auto text = [&] { return std::string(r.StringValue()); };
    // The same rule as for entities: 35 becomes 0.35, while zero and negative markers such as -1
    // pass unchanged.
    auto weight = [&] {
      const int v = r.IntValue();
      return v > 0 ? v / 100.0 : static_cast<double>(v);
    };
    (void)code;
    switch (var_) {
      case hvAcadVer:
        // The result can be ignored because an unknown version leaves the header's value as it
        // was.
        AcadVersion(r.StringValue(), h.ACADVer);
        break;
      case hvDwgCodePage:
        h.CodePage = CodePageByName(r.StringValue());
        break;
      case hvMeasurement:
        h.Measurement = r.IntValue() != 0 ? 1 : 0;
        break;
      case hvInsUnits:
        h.InsUnits = r.IntValue();
        break;
      case hvPdMode:
        h.PDMODE = r.IntValue();
        break;
      case hvPdSize:
        h.PDSIZE = r.FloatValue();
        break;
      case hvTileMode:
        h.TileMode = r.IntValue();
        break;
      case hvLtScale: {
        const double v = r.FloatValue();
        // A scale of 0 would shrink dash patterns to nothing, so it is read as 1.
        h.LTScale = v == 0.0 ? 1.0 : v;
        break;
      }
      case hvCeColor:
        h.CEColor = TsgColorCAD::FromIndex(r.IntValue());
        break;
      case hvCLayer:
        h.CLayer = text();
        break;
      case hvCeLType:
        h.CELType = text();
        break;
      case hvCeLtScale:
        h.CELTScale = r.FloatValue();
        break;
      case hvCeLWeight:
        h.CELWeight = weight();
        break;
      case hvTextSize:
        h.TextSize = r.FloatValue();
        break;
      case hvTextStyle:
        h.TextStyle = text();
        break;
      case hvFilletRad:
        h.FILLETRAD = r.FloatValue();
        break;
      case hvExtMin:
        h.EXTMIN = Points[0];
        break;
      case hvExtMax:
        h.ExtMax = Points[0];
        break;
      case hvInsBase:
        h.InsBase = Points[0];
        break;
      case hvUcsOrg:
        h.UCSORG = Points[0];
        break;
      case hvUcsXDir:
        h.UCSXDir = Points[0];
        break;
      case hvUcsYDir:
        h.UCSYDir = Points[0];
        break;
      case hvAttMode: {
        const int v = r.IntValue();
        // Keeps 0 and 1; anything else, such as 3 or -1, becomes 2.
        h.AttributeMode = (v == 0 || v == 1) ? v : 2;
        break;
      }
      case hvDimStyle:
        // Trimmed here, unlike the names taken through text(), which keep surrounding blanks.
        h.DimStyle.assign(DxfTrim(r.StringValue()));
        break;
      case hvDimTxSty:
        h.DIMTXSTY = text();
        break;
      case hvDimAlt:
        // Any non-zero value switches this on, whereas the flags below that compare with 1 read a
        // 2 as off.
        d.DimAlt = r.IntValue() != 0;
        break;
      case hvDimAltF:
        d.DimAltF = r.FloatValue();
        break;
      case hvDimExe:
        d.DimExe = r.FloatValue();
        break;
      case hvDimExo:
        d.DimExo = r.FloatValue();
        break;
      case hvDimGap:
        d.DimGap = r.FloatValue();
        break;
      case hvDimLFac:
        d.DimLFac = r.FloatValue();
        break;
      case hvDimAsz:
        d.DimAsz = r.FloatValue();
        break;
      case hvDimScale:
        d.DimScale = r.FloatValue();
        break;
      case hvDimTxt:
        d.DimTxt = r.FloatValue();
        break;
      case hvDimAPost:
        d.DimAPost = text();
        break;
      case hvDimPost:
        d.DimPost = text();
        break;
      case hvDimClrD:
        d.DimClrD = TsgColorCAD::FromIndex(r.IntValue());
        break;
      case hvDimClrE:
        d.DimClrE = TsgColorCAD::FromIndex(r.IntValue());
        break;
      case hvDimClrT:
        d.DimClrT = TsgColorCAD::FromIndex(r.IntValue());
        break;
      case hvDimDec:
        d.DimDec = r.IntValue();
        break;
      case hvDimTad:
        d.DimTad = r.IntValue();
        break;
      case hvDimTix:
        d.DimTix = r.IntValue();
        break;
      case hvDimTih:
        d.DimTih = r.IntValue() == 1;
        break;
      case hvDimToh:
        d.DimToh = r.IntValue() == 1;
        break;
      case hvDimSE1:
        d.DimSE1 = r.IntValue() == 1;
        break;
      case hvDimSE2:
        d.DimSE2 = r.IntValue() == 1;
        break;
      case hvDimSD1:
        d.DimSD1 = r.IntValue() == 1;
        break;
      case hvDimSD2:
        d.DimSD2 = r.IntValue() == 1;
        break;
      case hvDimSah:
        d.DimSah = r.IntValue() == 1;
        break;
      case hvDimLwD:
        d.DimLwD = weight();
        break;
      case hvDimLwE:
        d.DimLwE = weight();
        break;
      case hvDimBlk:
        // Slots 0 to 3 hold the arrows of $DIMBLK, $DIMBLK1, $DIMBLK2 and $DIMLDRBLK. DxfArrowKind
        // returns 0 to 20, so the value fits a byte.
        d.ArrowKinds[0] = static_cast<std::uint8_t>(DxfArrowKind(r.StringValue()));
        break;
      case hvDimBlk1:
        d.ArrowKinds[1] = static_cast<std::uint8_t>(DxfArrowKind(r.StringValue()));
        break;
      case hvDimBlk2:
        d.ArrowKinds[2] = static_cast<std::uint8_t>(DxfArrowKind(r.StringValue()));
        break;
      case hvDimLdrBlk:
        d.ArrowKinds[3] = static_cast<std::uint8_t>(DxfArrowKind(r.StringValue()));
        break;
      // hvHandSeed does not get here because ReadGroup handles group 5 itself, and hvNone is
      // stopped there too.
      default:
        break;
    }
  }

  TsgHeadVarStruct header_;
  HeaderVar var_ = hvNone;
  // The group code expected for var_; -1 stands for an unknown variable.
  int code_ = -1;
};

// Makes sure the BLOCK_RECORD table exists.
void EnsureBlockRecords(TdxfLoader& loader) {
  // Does nothing when the table exists, so both BLOCKS and ENTITIES can ask for it. Without a
  // TABLES container there is nowhere to put one, and the callers go on without it.
  if (loader.Conv.SectionByKind(skBlockRecords) != nullptr) return;
  TsgDXFEntity* tables = loader.Conv.SectionByKind(skTables);
  if (tables == nullptr) return;
  auto records = std::make_unique<TsgDXFBlockRecords>();
  records->SetConverter(&loader.Conv);
  TsgEntityPtr table = std::move(records);
  // If Add refuses the table, this pointer still owns it and frees it on return.
  tables->Add(table);
}

class TdxfTables : public TdxfSectionReader {
 public:
  // Fills the container the database already has, so a second TABLES section or a stray TABLE adds
  // to the same one.
  explicit TdxfTables(TdxfLoader& loader) { Use(loader.Conv.SectionByKind(skTables)); }
  bool Accepts(const TdxfObject& child) const override {
    // Tests Class and not RecordClass, which the BLOCKS, ENTITIES and OBJECTS sections use.
    return child.Class == TdxfReaderClass::Table;
  }
};

class TdxfBlocks : public TdxfSectionReader {
 public:
  explicit TdxfBlocks(TdxfLoader& loader) {
    // Runs before the first block is read, so that the table is already in place by then.
    EnsureBlockRecords(loader);
    Use(loader.Conv.SectionByKind(skBlocks));
  }
  bool Accepts(const TdxfObject& child) const override {
    return child.RecordClass == TdxfReaderClass::Block;
  }
  bool AddChild(TdxfLoader& loader, TdxfObject& child) override {
    // A child marked SkipAdd is not added again but still counts as added, so its block is offered
    // as a layout block too.
    const bool added = child.SkipAdd || TdxfObject::AddChild(loader, child);
    // child.Model still points to the block after ownership has moved. The cast gives null for
    // other objects, which OfferLayoutBlock ignores, as it does blocks whose names are not layout
    // names.
    if (added) loader.OfferLayoutBlock(dynamic_cast<TsgDXFBlock*>(child.Model));
    return added;
  }
};

// The layout block named `name`, created in BLOCKS when missing.
TsgDXFBlock* MakeLayoutBlock(TdxfLoader& loader, std::string_view name) {
  TsgDXFEntity* blocks = loader.Conv.SectionByKind(skBlocks);
  if (blocks == nullptr) return nullptr;
  // An existing block record wins, so no second block of that name is made. Callers test the
  // result for null.
  if (auto* record = dynamic_cast<TsgDXFBlockRecord*>(
          loader.Conv.SectionByKind(skBlockRecords) != nullptr
              ? loader.Conv.SectionByKind(skBlockRecords)->FindByName(name)
              : nullptr)) {
    return record->Block();
  }
  auto block = std::make_unique<TsgDXFBlock>();
  block->SetName(std::string(name));
  // Kept as a plain pointer because Add empties the owning one when it accepts the block.
  TsgDXFBlock* result = block.get();
  TsgEntityPtr object = std::move(block);
  blocks->Add(object);
  // A pointer still set after Add means the block was refused: it is freed here and the caller
  // gets null.
  return object ? nullptr : result;
}

class TdxfEntities : public TdxfSectionReader {
 public:
  // Prepares LayoutBlocks before the first entity arrives: AddChild picks by index, so index 0 has
  // to be model space and index 1 a paper space. An empty list becomes [*MODEL_SPACE,
  // *PAPER_SPACE] when both blocks can be made.
  explicit TdxfEntities(TdxfLoader& loader) {
    EnsureBlockRecords(loader);
    auto& list = loader.LayoutBlocks;
    auto isModel = [](TsgDXFBlock* b) {
      std::string n = DxfUpper(b->Name());
      if (!n.empty() && n.front() == '$') n.front() = '*';
      return n == "*MODEL_SPACE";
    };
    // Model space first, then at least one paper space.
    if (list.empty() || !isModel(list.front())) {
      if (TsgDXFBlock* model = MakeLayoutBlock(loader, "*MODEL_SPACE")) {
        // The block may already stand further back in the list; removing it first keeps it from
        // being listed twice.
        list.erase(std::remove(list.begin(), list.end(), model), list.end());
        list.insert(list.begin(), model);
      }
    }
    if (list.size() < 2) {
      if (TsgDXFBlock* paper = MakeLayoutBlock(loader, "*PAPER_SPACE"))
        loader.OfferLayoutBlock(paper);
    }
    Owned.reset();
    // This section has no container of its own: its entities go into the layout blocks and not
    // below Model.
    Model = nullptr;
    SkipAdd = true;
  }
  bool Accepts(const TdxfObject& child) const override {
    return child.RecordClass == TdxfReaderClass::Graphic;
  }
  bool AddChild(TdxfLoader& loader, TdxfObject& child) override {
    auto& list = loader.LayoutBlocks;
    // A non-zero group 67 sends the entity to the block at index 1, whichever paper space that is;
    // the rest go to model space.
    const size_t index = child.PaperSpace ? 1 : 0;
    // An entity whose layout block is missing stays with its reader and is freed with it.
    if (index >= list.size() || !child.Owned) return false;
    TsgEntityPtr object = std::move(child.Owned);
    list[index]->Add(object);
    if (object) {
      child.Owned = std::move(object);
      return false;
    }
    return true;
  }
};

class TdxfObjects : public TdxfSectionReader {
 public:
  explicit TdxfObjects(TdxfLoader& loader) {
    Use(loader.Conv.SectionByKind(skObjects));
    // Set on construction, so an empty OBJECTS section counts as read too.
    loader.ObjectsRead = true;
  }
  bool Accepts(const TdxfObject& child) const override {
    return child.RecordClass == TdxfReaderClass::NonGraphic;
  }
  bool AddChild(TdxfLoader& loader, TdxfObject& child) override {
    // A refused object is not bound to a block, since its reader is about to free it.
    if (!TdxfObject::AddChild(loader, child)) return false;
    BindDxfLayout(child);
    return true;
  }
};

// Expects the name trimmed and in upper case, as TdxfMain passes it. Null means the section is
// unknown.
std::unique_ptr<TdxfObject> CreateSection(TdxfLoader& loader, std::string_view upper) {
  if (upper == "HEADER") return std::make_unique<TdxfHeader>(loader);
  if (upper == "TABLES") return std::make_unique<TdxfTables>(loader);
  if (upper == "BLOCKS") return std::make_unique<TdxfBlocks>(loader);
  if (upper == "ENTITIES") return std::make_unique<TdxfEntities>(loader);
  if (upper == "OBJECTS") return std::make_unique<TdxfObjects>(loader);
  if (upper == "ACDSDATA") return CreateDxfModellerDataSection();
  if (upper == "CLASSES" || upper == "THUMBNAILIMAGE") {
    return std::make_unique<TdxfCustomSection>(upper);
  }
  return nullptr;
}

// The file: sections, or bare objects in files that have none.
class TdxfMain : public TdxfEntity {
 public:
  explicit TdxfMain(TdxfLoader& loader) : TdxfEntity(TdxfReaderClass::Main) {
    // Borrowed from the converter: Owned stays empty, so this reader does not free the root.
    Model = loader.Conv.SectionRoot();
    HasChildren = true;
  }
  // Has to do nothing: the inherited version would give the root a layer, colour and line type
  // made from the defaults.
  void Commit(TdxfLoader&) override {}
  bool Accepts(const TdxfObject& child) const override {
    return child.RecordClass == TdxfReaderClass::Section;
  }

  // Replaces the inherited loop because a file holds many sections: an ENDSEC must not end the
  // loop, only SEQEND, EOF or the end of the input. The first pass starts on the group 0 where
  // ReadProperties stopped.
  void ReadChildren(TdxfLoader& loader) override {
    TdxfReader& r = loader.R;
    while (!r.IsEOF()) {
      const std::string_view value = DxfTrim(r.StringValue());
      if (r.Code() == 0 && value == "SECTION") {
        // Moves to the section name, expected in group 2 right after SECTION. Without it the loop
        // goes on from the group that is now current.
        r.Next();
        if (r.Code() == 2 && !r.IsEOF()) {
          const std::string upper = DxfUpper(DxfTrim(r.StringValue()));
          std::unique_ptr<TdxfObject> section = CreateSection(loader, upper);
          if (!section) {
            // An unknown section: read past it like an unknown object.
            section = std::make_unique<TdxfEntity>();
          }
          LoadChild(loader, std::move(section));
        }
        continue;
      }
      if (r.Code() == 0 && value == "TABLE") {
        // A table outside a TABLES section (some release 12 writers emit
        // one): it joins the TABLES section, and the records after its ENDTAB
        // are read here again. Reading on as a section would take the rest of
        // the file for its content.
        TdxfTables tables(loader);
        tables.Parent = this;
        std::unique_ptr<TdxfObject> table = tables.CreateChild(loader, value);
        // The parent is a local object. table is declared after it and so is destroyed first,
        // which keeps this pointer valid for the reader's whole life.
        table->Parent = &tables;
        ++loader.Depth;
        table->Load(loader);
        --loader.Depth;
        // Does the adding that ReadChildren would do, because tables itself is not loaded here.
        if (table->Owned && tables.Accepts(*table)) tables.AddChild(loader, *table);
        continue;
      }
      // Anything else: objects by name up to SEQEND or EOF.
      std::unique_ptr<TdxfObject> child = CreateChild(loader, value);
      // Taken before the move, after which child is empty.
      const bool end = child->Class == TdxfReaderClass::Seqend;
      LoadChild(loader, std::move(child));
      if (end) break;
    }
  }

 private:
  // Loads one child the way a pass of TdxfObject::ReadChildren does. The root accepts only
  // sections, so the model object of a bare record is freed when child goes out of scope.
  void LoadChild(TdxfLoader& loader, std::unique_ptr<TdxfObject> child) {
    child->Parent = this;
    ++loader.Depth;
    child->Load(loader);
    --loader.Depth;
    if (child->Owned && Accepts(*child)) AddChild(loader, *child);
  }
};

}  // namespace

int DxfArrowKind(std::string_view name) {
  std::string upper = DxfUpper(DxfTrim(name));
  // No name means the first entry, the closed filled arrow.
  if (upper.empty()) return 0;
  // Names without the underscore are accepted: Dot becomes _DOT, which is kind 3.
  if (upper.front() != '_') upper.insert(upper.begin(), '_');
  for (size_t i = 0; i < kArrowNames.size(); ++i) {
    if (kArrowNames[i] == upper) return static_cast<int>(i);
  }
  // Not a built-in name, so it counts as a user's block, the position of _USERARROW.
  return 19;
}

std::unique_ptr<TdxfObject> CreateDxfMainReader(TdxfLoader& loader) {
  return std::make_unique<TdxfMain>(loader);
}

void AddDxfSectionReaders(std::vector<TdxfRecordEntry>& table) {
  // A lambda without captures converts to the plain function pointer that TdxfRecordEntry holds;
  // one with captures would not compile here.
  auto seqend = [](TdxfLoader&, std::string_view) -> std::unique_ptr<TdxfObject> {
    return std::make_unique<TdxfTerminator>(TdxfReaderClass::Seqend);
  };
  table.push_back({"SEQEND", seqend});
  // EOF shares the class of SEQEND, so it ends the loop in TdxfMain and also a child list that
  // lacks its SEQEND.
  table.push_back({"EOF", seqend});
  table.push_back({"ENDSEC", [](TdxfLoader&, std::string_view) -> std::unique_ptr<TdxfObject> {
                     return std::make_unique<TdxfTerminator>(TdxfReaderClass::EndSec);
                   }});
  table.push_back({"ENDTAB", [](TdxfLoader&, std::string_view) -> std::unique_ptr<TdxfObject> {
                     return std::make_unique<TdxfTerminator>(TdxfReaderClass::EndTab);
                   }});
  table.push_back({"ENDBLK", [](TdxfLoader&, std::string_view) -> std::unique_ptr<TdxfObject> {
                     return std::make_unique<TdxfTerminator>(TdxfReaderClass::EndBlock);
                   }});
  // TdxfMain handles SECTION itself; this entry serves a SECTION record that another reader meets
  // among its children.
  table.push_back({"SECTION", [](TdxfLoader&, std::string_view) -> std::unique_ptr<TdxfObject> {
                     return CreateDxfTableReader(true);
                   }});
}

}  // namespace plotwright
