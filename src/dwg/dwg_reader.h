// TdwgReader: the shared reader of every bit-coded release (13 on). It takes
// a flat image laid out like a release 2000 file (the file itself for
// releases 13 to 2000, a rebuilt image for the paged containers), reads the
// section locators, the header variables, the classes and the object map,
// and loads the objects into the database in the documented order.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "dwg/bit_stream.h"
#include "dwg/dwg_load_context.h"
#include "kernel/objects_map.h"
#include "model/groups.h"
#include "model/inserts.h"

namespace plotwright {

class TsgDXFBlock;
class TsgDXFEntity;
class TsgDXFSortEntsTable;
class TdwgObject;
class TsgSegmentedFile;

// Known DXF class names -> internal type codes. Built once per process.
int DwgKnownClassCode(std::string_view upperDxfName);

// Handles named by the header variables.
struct TdwgHeaderHandles {
  std::uint64_t CLayer = 0, TextStyle = 0, LType = 0, DimStyle = 0, MLineStyle = 0;
  std::uint64_t DimTxSty = 0, DimLdrBlk = 0, DimBlk = 0, DimBlk1 = 0, DimBlk2 = 0;
  std::uint64_t BlockControl = 0, LayerControl = 0, StyleControl = 0, LTypeControl = 0;
  std::uint64_t VPortControl = 0, AppIdControl = 0, DimStyleControl = 0;
  std::uint64_t MLineStyleDict = 0, NamedObjDict = 0, LayoutsDict = 0;
  std::uint64_t PaperBlockRecord = 0, ModelBlockRecord = 0;
  std::uint64_t ByLayer = 0, ByBlock = 0, Continuous = 0;
};

class TdwgReader {
 public:
  // image: the flat release 2000 layout; locatorCount < 0 means "read the
  // count from the image" (releases 13 to 2000).
  TdwgReader(TdwgLoadContext& ctx, std::span<const std::uint8_t> image, int locatorCount);
  ~TdwgReader();
  TdwgReader(const TdwgReader&) = delete;
  TdwgReader& operator=(const TdwgReader&) = delete;

  // Container (section locators, header variables, classes, object map),
  // then the objects and the bookkeeping after them (load steps B1 to B10).
  void Read();
  // Maintenance release and code page from the fixed header of the file as
  // stored (for rebuilt images the image's own header holds neither).
  void SetFileHeader(std::span<const std::uint8_t> file);
  // Isolines count of the header (the image's flag).
  int Isolines() const { return isolines_; }
  int ObjectCount() const { return map_.Count(); }
  int FailedCount() const { return failedCount_; }
  std::uint64_t FirstFailedHandle() const { return firstFailedHandle_; }

  // --- services for the reader objects -------------------------------------
  TdwgLoadContext& Ctx;
  TsgDXFConverter& Conv;
  TdwgBitStream S;
  FileVersion V;
  int MaintenanceRelease = 0;
  TdwgHeaderHandles HH;
  std::uint64_t AcadAppHandle = 0;
  std::uint64_t ActiveVPortHandle = 0;
  std::uint64_t ImageDictHandle = 0, VariableDictHandle = 0;
  // Position of each block record in the block control's list (anonymous
  // blocks are numbered by it).
  std::unordered_map<std::uint64_t, int> BlockRecordPositions;
  // Line types in the order of the LTYPE control (multiline styles refer to
  // them by position).
  std::vector<std::uint64_t> LineTypeOrder;
  // The internal type code of a class number (unchanged when unknown).
  int MapClassType(int type) const { return MapType(type); }
  // Model-space and paper-space blocks: created at start, keep their
  // identity whatever the file's records hold.
  TsgDXFBlock* ModelBlock = nullptr;
  TsgDXFBlock* PaperBlock = nullptr;
  // Takes the model/paper block out of the reader's keeping (nullptr when it
  // was already taken).
  TsgEntityPtr TakeWorkingBlock(TsgDXFBlock* block);

  // The model object of a handle, decoded on first use; nullptr when the
  // handle is not in the map or could not be created.
  TsgDXFEntity* ObjectByHandle(std::uint64_t handle);
  TsgDXFEntity* ObjectByIndex(int index);
  int IndexOfHandle(std::uint64_t handle) const { return map_.IndexOfHandle(handle); }
  bool IsLoaded(int index) const { return map_.IsLoaded(index); }
  // Next map index after index that is not loaded yet; -1 when none.
  int NextUnloaded(int index) const;
  std::uint64_t HandleAt(int index) const { return map_.Entry(index).Handle(); }
  // Byte offset of the object's record in the image, as the object map gives it.
  std::uint32_t OffsetAt(int index) const { return map_.Entry(index).Value1; }
  // Decodes, links and places the object of index (once); answers the model
  // object left in the map. createdReader receives the reader object when
  // the caller needs it (block entities of block records).
  // objectPass: the top-level pass over the map (releases 13 and 14 drop
  // block entities met there; their block records load them).
  // next receives the next-entity handle of a chained entity.
  TsgDXFEntity* LoadObject(int index, bool objectPass, std::uint64_t* next = nullptr);
  // The object of a handle when it was loaded already (never decodes).
  TsgDXFEntity* ObjectByHandleLoaded(std::uint64_t handle) const;
  // Puts a model object made outside the file's object map under handle, as
  // if it had been loaded: references to the handle resolve to it.
  void AddLoadedObject(std::uint64_t handle, TsgDXFEntity* object);
  bool StopLoading() const { return Ctx.Stopped(); }
  // Keeps a refused or failed model object until the load ends (others may
  // still point at it while loading).
  void Bury(TsgEntityPtr object);
  // Points the map entry of index at the model object a reader put in place
  // of the one it started with.
  void RebindObject(int index, TsgDXFEntity* object) { map_.SetObject(index, object); }
  // Insert clips: the spatial filters by handle, and the inserts with an
  // extension dictionary (where a filter may be found once every object is
  // loaded).
  std::unordered_map<std::uint64_t, TsgSpatialFilter> SpatialFilters;
  // The extension dictionary of each filter, and the inverted clips kept in
  // XRECORDs by the dictionary that owns them.
  std::unordered_map<std::uint64_t, std::uint64_t> FilterExtensionDictionaries;
  std::unordered_map<std::uint64_t, TsgInvertedClipRecord> InvertedClips;
  // The filter of a handle as it clips: inverted when its extension
  // dictionary keeps an inverted clip that still matches it.
  TsgSpatialFilter ClipFilter(std::uint64_t filterHandle, const TsgSpatialFilter& filter) const;
  std::vector<std::pair<TsgCADClipInsert*, std::uint64_t>> ClippableInserts;
  std::string ToAnsi(const std::u16string& text) const;
  int CodePage() const { return codePage_; }
  // The data store of release 2013 files (section 6); nullptr when the file
  // has none or it could not be read.
  std::unique_ptr<TsgSegmentedFile> DataStore;

 private:
  void ReadLocators();
  void ReadSection(int number, std::uint32_t seeker, std::uint32_t size);
  void ReadHeaderVariables(std::uint32_t seeker, std::uint32_t size);
  void ReadClasses(std::uint32_t seeker, std::uint32_t size);
  void ReadObjectMap(std::uint32_t seeker, std::uint32_t size);
  void ReadObjects();
  void ResetLayouts();
  void BringDictionaries();
  void FinishLayouts();
  void ChooseActiveVPort();
  void ResolveHeaderNames();
  void ClipInserts();
  void PlaceWorkingBlocks();
  int MapType(int type) const;
  int RetypeByClassName(const TdwgBitStream& s, TdwgCursor objStart, std::uint32_t size, int type);
  std::unique_ptr<TdwgObject> Decode(int index);
  void Place(TdwgObject& object, bool objectPass);
  void RecordFailure(std::uint64_t handle);
  static std::uint32_t le32(std::uint32_t v);

  std::span<const std::uint8_t> image_;
  int locatorCount_;
  int codePage_ = 0;
  int isolines_ = 0;
  std::uint64_t objectsBase_ = 0;
  std::vector<int> classCodes_;                            // class number - 500 -> type code
  std::map<std::string, int, std::less<>> appClassNames_;  // upper-cased
  TsgObjectsMap map_;
  std::vector<std::uint8_t> placed_;
  TsgEntityPtr modelOwned_, paperOwned_;
  std::vector<TsgEntityPtr> graveyard_;
  TsgDXFEntity* namedObjDict_ = nullptr;
  int failedCount_ = 0;
  std::uint64_t firstFailedHandle_ = 0;
  int depth_ = 0;
  int loadedCount_ = 0;
  mutable bool ansiReady_ = false;
  mutable std::unordered_map<char16_t, char> ansiMap_;
};

}  // namespace plotwright
