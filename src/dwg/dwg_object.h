// Reader objects: one short-lived TdwgObject per decoded DWG object. It
// creates the drawing-model object, fills it from the bit stream, resolves
// its references by handle, hands it to its container and is then freed;
// the model object stays in the reader's handle map.
//
// The type table maps a type number (after class mapping) to a factory of
// reader objects. Each family registers its readers in its own file
// (dwg_simple_entities.cpp, dwg_tables.cpp, dwg_nongraphical.cpp,
// dwg_complex_entities.cpp); see TdwgTypeTable below.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dwg/bit_stream.h"
#include "model/entity.h"

namespace plotwright {

class TdwgReader;
class TsgCADExtendedData;
class TsgDXFMText;

class TdwgObject {
 public:
  explicit TdwgObject(TdwgReader& reader);
  virtual ~TdwgObject();
  TdwgObject(const TdwgObject&) = delete;
  TdwgObject& operator=(const TdwgObject&) = delete;

  TdwgReader& R;
  // The object's own bytes (reads stop at its end).
  TdwgBitStream S;
  const FileVersion V;

  // --- the model object -----------------------------------------------------
  // Owned until placed; Model stays valid while the object lives.
  TsgEntityPtr Owned;
  TsgDXFEntity* Model = nullptr;
  void Own(TsgEntityPtr object) {
    Model = object.get();
    Owned = std::move(object);
  }
  // Puts object in place of the model object read so far (before linking):
  // it takes the handle, and the map points at it.
  void ReplaceModel(TsgEntityPtr object);

  // --- identity and references ----------------------------------------------
  int Type = 0;
  int Index = -1;  // object-map index
  std::uint64_t Handle = 0;
  std::uint64_t OwnerHandle = 0;
  std::int32_t ReactorCount = 0;
  std::vector<std::uint64_t> Reactors;
  bool HasXDict = true;
  std::uint64_t XDict = 0;
  // Owned objects: a list (dictionaries, controls, release 2004 on) or the
  // first and last of a linked chain (release 2000 and before).
  std::vector<std::uint64_t> OwnedHandles;
  std::uint64_t FirstOwned = 0;
  std::uint64_t LastOwned = 0;
  std::uint64_t NextEntity = 0;
  TsgDXFEntity* OwnerModel = nullptr;

  // --- cursors ----------------------------------------------------------------
  TdwgCursor C = 0;         // data stream
  TdwgCursor ObjStart = 0;  // first bit after the size
  TdwgCursor ObjEnd = 0;    // first bit after the object
  TdwgCursor StrC = 0;      // string stream (release 2007 on)
  bool HasStrings = false;
  TdwgCursor HdlC = 0;  // handle stream (release 2007 on)
  std::uint64_t DataBits = 0;

  // --- values on the data stream ----------------------------------------------
  int B() { return S.ReadB(C); }
  int BB() { return S.ReadBB(C); }
  std::uint8_t RC() { return S.ReadRC(C); }
  std::int16_t RS() { return S.ReadRS(C); }
  std::int32_t RL() { return S.ReadRL(C); }
  double RD() { return S.ReadRD(C); }
  std::int32_t BS() { return S.ReadBS(C); }
  std::int32_t BL() { return S.ReadBL(C); }
  double BD() { return S.ReadBD(C); }
  double DD(double def) { return S.ReadDD(C, def); }
  TFPoint P2RD(double z = 0.0) { return S.Read2RD(C, z); }
  TFPoint P3RD() { return S.Read3RD(C); }
  TFPoint P2BD() { return S.Read2BD(C); }
  TFPoint P3BD() { return S.Read3BD(C); }
  double BT() { return S.ReadBT(C); }
  TFPoint BE() { return S.ReadBE(C); }
  void Skip(std::initializer_list<TdwgField> fields) { S.SkipFields(C, fields); }
  // Object text: TV on the data stream before release 2007, TU on the
  // string stream after (converted to the single-byte code page).
  std::string Text();
  // Table-entry and object colour (BS index; the release 2004 forms).
  TsgColorCAD Color();
  // The release 2004 colour with its optional names.
  TsgColorCAD CMC();
  // Next handle of the handle stream (relative to this object's handle).
  TdwgHandleRef H();
  std::uint64_t HV() { return H().Handle; }
  // Puts the data cursor at the handle stream (releases before 2007, where
  // handles follow the data at the size the object announced).
  void BeginHandles();
  // Handles are left in the handle stream.
  bool HandlesLeft() const;

  // --- decoding protocol ------------------------------------------------------
  virtual bool IsEntity() const { return false; }
  // Called once Handle is known, before the model object is registered
  // (a reader may swap its model object for one the reader keeps).
  virtual void BeforeRead() {}
  // Type-specific decoding, after the own handle and the extended data.
  virtual void ReadData();
  // Non-entity objects: the fields after the common data, and the handles
  // after owner, reactors and extended dictionary.
  virtual void ReadFields() {}
  virtual void ReadOwnHandles() {}
  void ReadObjectCommon();
  void ReadCommonHandles();
  void ReadExtendedData();
  virtual bool WantsExtendedData() const { return false; }
  virtual void AddExtendedData(TsgCADExtendedData&) {}

  // --- placing ------------------------------------------------------------------
  // Resolves the owner and loads the owned objects.
  virtual void Link();
  virtual void ResolveOwner();
  virtual void LoadChildren();
  void LoadChildrenLinked();
  void LoadChildrenListed();
  // Called for each child loaded through this object (i: its position in
  // the owned list, -1 for linked children).
  virtual void ChildLoaded(int /*i*/, TsgDXFEntity* /*child*/) {}
  // The container the model object goes into; nullptr when there is none.
  virtual TsgDXFEntity* OwnerContainer() { return OwnerModel; }
  // Adds the owned model object to container; false when refused.
  virtual bool AddToOwner(TsgDXFEntity* container);
  // The class and handle a failure is reported with.
  virtual const char* ReaderName() const { return "TdwgObject"; }

 protected:
  void ConvertCursorError();
};

// Common data of every entity (layer, line type, colour, owner) and the
// entity handles.
class TdwgEntity : public TdwgObject {
 public:
  using TdwgObject::TdwgObject;
  bool IsEntity() const override { return true; }
  void ReadData() override;
  // Type-specific fields and handles.
  virtual void ReadEntityData() {}
  virtual void ReadEntityHandles() {}
  void ResolveOwner() override;
  void Link() override;
  const char* ReaderName() const override { return "TdwgEntity"; }

  int EntityMode = 0;
  bool ByLayerLType = false;  // releases 13 and 14
  bool NoLinks = true;
  std::int32_t ColorFlags = 0;
  TsgColorCAD ColorValue = TsgColorCAD::FromIndex(clByLayer);
  double LTypeScale = 1.0;
  int LTypeFlags = 0;
  int PlotStyleFlags = 0;
  int MaterialFlags = 0;
  bool Visible = true;
  double LineWeight = -1.0;
  std::uint64_t LayerHandle = 0;
  std::uint64_t LTypeHandle = 0;
  bool HasLTypeHandle = false;
  std::uint64_t ColorHandle = 0;
  // The preview (proxy graphics of entities that carry them): first bit and
  // size in bytes; 0 bytes when there is none.
  TdwgCursor PreviewStart = 0;
  std::uint64_t PreviewBytes = 0;
};

// An entity reader whose model object is a T.
template <typename T>
class TdwgEntityOf : public TdwgEntity {
 public:
  explicit TdwgEntityOf(TdwgReader& reader) : TdwgEntity(reader) { Own(std::make_unique<T>()); }
  T* Obj() const { return static_cast<T*>(Model); }
};

// An entity whose reader arrives later: its common data is read (so chains
// of entities go on through it), its own data is stepped over by its size,
// and no model object is created.
class TdwgSkippedEntity : public TdwgEntity {
 public:
  using TdwgEntity::TdwgEntity;
  void ReadEntityData() override;
  const char* ReaderName() const override { return "TdwgSkippedEntity"; }
};

// --- the type table -----------------------------------------------------------

using TdwgFactory = std::unique_ptr<TdwgObject> (*)(TdwgReader&);

template <typename T>
std::unique_ptr<TdwgObject> MakeDwgReader(TdwgReader& reader) {
  return std::make_unique<T>(reader);
}

// Type numbers 0..kDwgTypeCount-1: the fixed types of the format and the
// internal codes of known classes (54 IMAGE, 55 IMAGEDEF, 58 SORTENTSTABLE,
// 77 LWPOLYLINE, 78 HATCH, 82 LAYOUT, 83 proxy, 84..97, see dwg_reader.cpp).
inline constexpr int kDwgTypeCount = 100;

// How to add a reader: write the TdwgEntity (or TdwgObject) subclass in the
// family's file and register it in that file's Add...Readers function with
// one line, for example
//     table.Add(44, &MakeDwgReader<TdwgMText>);
// A later Add for the same type replaces an earlier one, so a family that
// arrives later takes over types that were only stepped over until then.
struct TdwgTypeTable {
  std::array<TdwgFactory, kDwgTypeCount> Factories{};
  void Add(int type, TdwgFactory factory) {
    if (type >= 0 && type < kDwgTypeCount) Factories[static_cast<std::size_t>(type)] = factory;
  }
  TdwgFactory Find(int type) const {
    return type >= 0 && type < kDwgTypeCount ? Factories[static_cast<std::size_t>(type)] : nullptr;
  }
};

// The table, built once (thread-safe) from the families below.
const TdwgTypeTable& DwgTypeTable();

void AddDwgSimpleEntityReaders(TdwgTypeTable& table);
void AddDwgTableReaders(TdwgTypeTable& table);
void AddDwgNonGraphicalReaders(TdwgTypeTable& table);
// Dimensions, hatches, multi-line text, leaders, tolerances, multilines,
// viewports, images, wipeouts, OLE frames, ACIS bodies, proxies, tables.
void AddDwgComplexEntityReaders(TdwgTypeTable& table);

// The fields of a multi-line text, shared by MTEXT and the text embedded in
// a release 2018 multi-line attribute. True when the release 2018 frame
// data was there: its application handle follows the text style's.
bool ReadDwgMText(TdwgObject& o, TsgDXFMText& m);

inline constexpr double kDwgRadToDeg = 57.29577951308232;

}  // namespace plotwright
