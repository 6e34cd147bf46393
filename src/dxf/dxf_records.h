// Reader objects of the DXF loader: one small reader per DXF object being read.
// A reader reads its own groups, commits them to its model object, then reads
// its children up to its terminator. Readers exist only while their object is
// read; the model objects they fill belong to the drawing database.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dxf/dxf_tokenizer.h"
#include "model/entity.h"
#include "model/inserts.h"

namespace plotwright {

class TsgDXFConverter;
class TsgDXFBlock;
class TsgDXFStyle;
class TsgDXFVport;
class TsgDXFLayer;
class TsgDXFLineType;

// What kind of reader an object has; terminators are recognised by it.
enum class TdxfReaderClass : std::uint8_t {
  Object,
  Entity,
  Seqend,    // SEQEND, EOF
  EndSec,    // ENDSEC
  EndTab,    // ENDTAB
  EndBlock,  // ENDBLK
  Main,
  Section,
  Table,
  TableEntry,
  Block,
  Graphic,     // an entity that may live in a block or a layout
  NonGraphic,  // an object of the OBJECTS section
};

// A reference found by a lookup: the object itself, or a link the database
// resolves later.
struct TdxfRef {
  TsgDXFEntity* Object = nullptr;
  std::optional<TsgLinkObject> Link;
  bool Empty() const { return Object == nullptr && !Link; }
};

// A name key that ignores letter case.
std::string DxfNameKey(std::string_view name);
std::string_view DxfTrim(std::string_view text);
std::string DxfUpper(std::string_view text);

class TdxfLoader;

class TdxfObject {
 public:
  explicit TdxfObject(TdxfReaderClass cls = TdxfReaderClass::Object) : Class(cls) {}
  virtual ~TdxfObject();
  TdxfObject(const TdxfObject&) = delete;
  TdxfObject& operator=(const TdxfObject&) = delete;

  // Readers live only while their object is read, one after another: their
  // memory is recycled through per-thread free lists instead of the heap.
  static void* operator new(std::size_t size);
  static void operator delete(void* block, std::size_t size) noexcept;

  void Load(TdxfLoader& loader);
  virtual void ReadProperties(TdxfLoader& loader);
  virtual void ReadGroup(TdxfLoader& loader);
  virtual void Commit(TdxfLoader& loader);
  virtual void ReadChildren(TdxfLoader& loader);
  virtual std::unique_ptr<TdxfObject> CreateChild(TdxfLoader& loader, std::string_view name);
  // Takes the child's model object; false when nothing took it (it is freed).
  virtual bool AddChild(TdxfLoader& loader, TdxfObject& child);
  virtual TdxfReaderClass Terminator() const { return TdxfReaderClass::Seqend; }
  // Whether the class of a child's record may go below this object.
  virtual bool Accepts(const TdxfObject& child) const;

  // Sets a freshly created model object, owned by this reader until added.
  void Own(TsgEntityPtr object) {
    Owned = std::move(object);
    Model = Owned.get();
  }
  // The model object as T, or nullptr.
  template <typename T>
  T* As() const {
    return dynamic_cast<T*>(Model);
  }
  const std::string& Str(int code) const { return strings_[static_cast<size_t>(code)]; }

  TdxfReaderClass Class;
  // Class of the record (Graphic, NonGraphic, TableEntry, ...) for Accepts.
  TdxfReaderClass RecordClass = TdxfReaderClass::Object;
  std::string DxfName;
  TsgDXFEntity* Model = nullptr;
  TsgEntityPtr Owned;
  std::uint64_t Handle = 0;
  bool HasChildren = false;
  bool PaperSpace = false;
  bool SkipAdd = false;
  bool InGroup = false;
  std::vector<std::uint64_t> Owners;
  std::vector<std::uint64_t> Reactors;
  std::vector<std::uint64_t> SoftPointers;
  std::vector<std::uint64_t> SoftOwners;
  std::vector<std::uint64_t> HardOwners;
  std::vector<std::uint64_t> HardOwnersInGroup;
  TdxfObject* Parent = nullptr;

 protected:
  // Groups 1..9 as read (index = group code; 5 is unused).
  std::array<std::string, 10> strings_;
};

// Base of entity-like readers: a store of the common group codes.
class TdxfEntity : public TdxfObject {
 public:
  explicit TdxfEntity(TdxfReaderClass cls = TdxfReaderClass::Entity);
  void ReadGroup(TdxfLoader& loader) override;
  // Common properties: handle, layer, line type and scale, visibility, colour,
  // line weight.
  void Commit(TdxfLoader& loader) override;

  std::array<TFPoint, 8> Points{};
  std::array<double, 22> Doubles{};     // groups 38..59
  std::array<std::int32_t, 20> Ints{};  // groups 60..79
  TFPoint Extrusion{0, 0, 1};
  std::int32_t LineWeight = -1;
  std::optional<std::uint32_t> TrueColor;
  // Which slot groups were read: bit per code 10..79 (point codes by x).
  std::array<bool, 80> Read{};
  double& D(int code) { return Doubles[static_cast<size_t>(code - 38)]; }
  double D(int code) const { return Doubles[static_cast<size_t>(code - 38)]; }
  std::int32_t& I(int code) { return Ints[static_cast<size_t>(code - 60)]; }
  std::int32_t I(int code) const { return Ints[static_cast<size_t>(code - 60)]; }
  bool WasRead(int code) const { return code >= 0 && code < 80 && Read[static_cast<size_t>(code)]; }

 protected:
  // Applies the common properties to the model object (no handle).
  void CommitCommon(TdxfLoader& loader);
};

// Lookups, lists and state of one load.
class TdxfLoader {
 public:
  TdxfLoader(TdxfReader& reader, TsgDXFConverter& converter);
  ~TdxfLoader();

  TdxfReader& R;
  TsgDXFConverter& Conv;
  // Nesting of readers, to refuse absurdly deep input.
  int Depth = 0;
  static constexpr int kMaxDepth = 64;

  // Look-ups by name (a link when the table has no such record yet).
  TdxfRef LayerByName(std::string_view name);
  TdxfRef LineTypeByName(std::string_view name);
  TdxfRef TextStyleByName(std::string_view name);
  TdxfRef DimStyleByName(std::string_view name);
  TdxfRef BlockRecordByName(std::string_view name);
  // Forgets the remembered answers of the name look-ups (after the tables
  // were reordered or pruned).
  void ForgetNameLookups();
  // Look-ups by handle among the records of a table kind (0 gives nothing).
  TdxfRef ByHandle(int kind, std::uint64_t handle);
  TsgDXFEntity* FindHandle(int kind, std::uint64_t handle) const;
  void RegisterHandle(int kind, std::uint64_t handle, TsgDXFEntity* object);

  // Layout blocks in layout order (model space first).
  std::vector<TsgDXFBlock*> LayoutBlocks;
  void OfferLayoutBlock(TsgDXFBlock* block);
  // Font file and face names of text styles (first style wins).
  std::map<std::string, TsgDXFStyle*> StyleFonts;
  TsgDXFVport* ChosenVport = nullptr;
  bool ObjectsRead = false;
  // Dimension style names asked for before they existed.
  std::set<std::string> DimStylePlaceholders;
  // Clip boundaries of inserts: insert handle -> its extension dictionary,
  // dictionary -> its "ACAD_FILTER" entry, filter dictionary -> its
  // "SPATIAL" entry, and the spatial filters read, by handle.
  std::unordered_map<std::uint64_t, std::uint64_t> InsertDictionaries;
  std::unordered_map<std::uint64_t, std::uint64_t> FilterDictionaries;
  std::unordered_map<std::uint64_t, std::uint64_t> SpatialEntries;
  std::unordered_map<std::uint64_t, TsgSpatialFilter> SpatialFilters;
  // Inverted clips, which the filter's own fields cannot express: filter ->
  // its extension dictionary, dictionary -> its "ACAD_XREC_ROUNDTRIP" entry,
  // and the boundaries that record keeps, by handle.
  std::unordered_map<std::uint64_t, std::uint64_t> FilterExtensionDictionaries;
  std::unordered_map<std::uint64_t, std::uint64_t> RoundTripEntries;
  std::unordered_map<std::uint64_t, TsgInvertedClipRecord> InvertedClips;
  // Binary solid-model data of the ACDSDATA section, by the owning entity.
  std::unordered_map<std::uint64_t, std::vector<std::uint8_t>> ModellerData;

 private:
  TdxfRef ByName(int kind, std::string_view name, std::string_view fallback);
  // Records found by name, remembered per table kind in a few slots chosen
  // by the name's bytes: entities name the same layers and line types over
  // and over. An answer holds while its table has as many records as when it
  // was found (records are only added while reading).
  struct NameLookup {
    const TsgDXFEntity* Table = nullptr;
    int Count = -1;
    std::string Name;
    TsgDXFEntity* Found = nullptr;
  };
  static constexpr int kNameLookupKinds = 16;
  static constexpr std::size_t kNameLookupSlots = 32;
  std::vector<NameLookup> nameLookups_;
  std::unordered_map<std::uint64_t, TsgDXFEntity*> handles_[16];
};

// Creates the reader of a DXF object name, with its model object; unknown
// names get a reader that reads past the object.
std::unique_ptr<TdxfObject> CreateDxfRecordReader(TdxfLoader& loader, std::string_view name);

// A TABLE reader; with `section` a generic section that collects every object
// up to ENDTAB (dxf_tables.cpp).
std::unique_ptr<TdxfObject> CreateDxfTableReader(bool section);
// Arrow kind of a dimension arrow block name (0.."_NONE" 20, 19 user block).
int DxfArrowKind(std::string_view name);
// Binds a LAYOUT reader's layout to its block (after it joined OBJECTS).
void BindDxfLayout(TdxfObject& reader);
// Readers of the sections (dxf_sections.cpp).
std::unique_ptr<TdxfObject> CreateDxfMainReader(TdxfLoader& loader);
// Puts BYBLOCK, BYLAYER, CONTINUOUS first in LTYPE and layer "0" first in
// LAYER (dxf_postload.cpp).
void OrderDxfDefaultRecords(TdxfLoader& loader);
// Runs the steps after the sections were read (dxf_postload.cpp).
void RunDxfPostLoad(TdxfLoader& loader);
// The ACDSDATA section, and the step that hands its solid-model data to the
// entities it belongs to (dxf_acis_ole.cpp).
std::unique_ptr<TdxfObject> CreateDxfModellerDataSection();
void AttachDxfModellerData(TdxfLoader& loader);

// Record reader factories by family (each file registers its own).
using TdxfReaderFactory = std::unique_ptr<TdxfObject> (*)(TdxfLoader& loader,
                                                          std::string_view name);
struct TdxfRecordEntry {
  const char* Name;
  TdxfReaderFactory Create;
};
void AddDxfEntityReaders(std::vector<TdxfRecordEntry>& table);
void AddDxfTableReaders(std::vector<TdxfRecordEntry>& table);
void AddDxfObjectReaders(std::vector<TdxfRecordEntry>& table);
void AddDxfSectionReaders(std::vector<TdxfRecordEntry>& table);
void AddDxfTextReaders(std::vector<TdxfRecordEntry>& table);
void AddDxfHatchReaders(std::vector<TdxfRecordEntry>& table);
void AddDxfDimensionReaders(std::vector<TdxfRecordEntry>& table);
void AddDxfImageReaders(std::vector<TdxfRecordEntry>& table);
void AddDxfMLineReaders(std::vector<TdxfRecordEntry>& table);
void AddDxfProxyReaders(std::vector<TdxfRecordEntry>& table);

}  // namespace plotwright
