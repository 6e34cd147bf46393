// The drawing database: sections, symbol tables, dictionaries, blocks and
// layouts of one drawing, its header variables, the handle counter, the
// curve-resolution settings and the loading protocol that turns freshly read
// objects into objects with computed geometry.
//
// Readers call BeginLoad, add objects (LoadEntity), call EndLoad, then run
// ResolveReferences, LoadAll and SortDrawOrder in that order.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/blocks.h"
#include "model/entity.h"
#include "model/groups.h"
#include "model/header_vars.h"
#include "model/layouts.h"
#include "model/tables.h"

namespace plotwright {

class TsgDXFStyle;
class TsgDXFDimensionStyle;
class TsgDXFVport;
class TsgSHXFontList;

enum TsgSectionKind : int {
  skTables = 0,
  skBlocks = 1,
  skEntities = 2,  // never a container of its own: the model-space block
  skLTypes = 3,
  skLayers = 4,
  skStyles = 5,
  skDimStyles = 6,
  skBlockRecords = 7,
  skVPorts = 8,
  skMLineStyles = 9,
  skImageDefs = 10,
  skLayouts = 11,
  skTableStyles = 12,
  skObjects = 13,
};
inline constexpr int kSectionKindCount = 14;

// DXF name of a section kind ("TABLES", "LTYPE", ...); "" outside 0..13.
std::string_view SectionKindName(int kind);

enum class TsgLoadState : std::uint8_t {
  Normal = 0,
  Loading = 1,
  NoReprepare = 2,  // segment-count changes do not re-prepare objects
  Clearing = 3,
  Destroying = 4,
};

struct TsgConverterParams {
  // Create the pending-handle list at once.
  bool CreatePendingList = false;
  // Stored, not interpreted by the database.
  std::string Text;
};

class TsgDXFConverter {
 public:
  explicit TsgDXFConverter(const TsgConverterParams& params = {});
  ~TsgDXFConverter();
  TsgDXFConverter(const TsgDXFConverter&) = delete;
  TsgDXFConverter& operator=(const TsgDXFConverter&) = delete;

  // --- lifetime -------------------------------------------------------------
  // Reference counting for drawing images that share the database. The count
  // starts at 1; Release frees the database (which must then have been
  // created with new) when the count reaches 0 and answers true. A database
  // released to 0 while loading ends its load first.
  int AddRef() { return ++refCount_; }
  bool Release();
  int RefCount() const { return refCount_; }
  // Frees every object and returns to an empty drawing with the two layouts.
  // The header and MaxHandle keep their values.
  void Clear();

  // --- state ----------------------------------------------------------------
  std::uint64_t MaxHandle() const { return maxHandle_; }
  void SetMaxHandle(std::uint64_t handle) { maxHandle_ = handle; }
  std::int32_t LoadedCount() const { return loadedCount_; }
  TsgLoadState LoadState() const { return loadState_; }
  void SetLoadState(TsgLoadState state) { loadState_ = state; }
  TsgHeadVarStruct& Header() { return header_; }
  const TsgHeadVarStruct& Header() const { return header_; }
  const TFRect& HeaderExtents() const { return headerExtents_; }
  void SetHeaderExtents(const TFRect& box) { headerExtents_ = box; }
  const TFMatrix& ViewMatrix() const { return viewMatrix_; }
  const TsgConverterParams& Params() const { return params_; }
  bool HasPendingList() const { return pendingEnabled_; }
  // Creates the pending-handle list (objects arriving without handles while
  // loading are numbered after the file's largest handle at EndLoad).
  void CreatePendingList();

  // --- sections and lookups -----------------------------------------------
  TsgDXFSection* SectionRoot() const { return root_.get(); }
  // Cached container of a kind; kind 2 answers the model-space block.
  TsgDXFEntity* SectionByKind(int kind) const;
  TsgDXFEntity* FieldList() const { return fieldList_; }
  TsgDXFEntity* SortEntsDictionary() const { return sortEnts_; }
  // Get-or-create: the container of kind (created and loaded when missing),
  // then the item named name in it (created, named, added, loaded).
  TsgDXFEntity* TableItemByName(std::string_view name, int kind);
  TsgDXFLayer* LayerByName(std::string_view name);
  TsgDXFDimensionStyle* DimStyleByName(std::string_view name);
  // Upper-cases the name; an empty name means "STANDARD".
  TsgDXFStyle* TextStyleByName(std::string_view name);
  // Find only: nullptr when the LTYPE table or the item is missing.
  TsgDXFLineType* LineTypeByName(std::string_view name) const;
  // Find only, in the LAYER table.
  TsgDXFLayer* FindLayer(std::string_view name) const;

  int LayoutCount() const;
  // nullptr outside 0..LayoutCount()-1.
  TsgDXFLayout* LayoutAt(int index) const;
  TsgDXFBlock* ModelSpaceBlock() const;
  // The VPORT record "*ACTIVE", created on first use.
  TsgDXFVport* ActiveVPort();
  // Makes a view-table record the active one (nullptr: none) and recomputes
  // ViewMatrix.
  void SetActiveVPort(TsgDXFVport* vport);
  // Computed once: the header's TileMode is 0 and there are at least two
  // layouts (the drawing opens on paper space).
  bool DefaultLayoutIsPaper();
  // True when the device the drawing is shown on has y growing upward
  // (ViewMatrix is then not mirrored).
  bool YUpDevice() const { return yUpDevice_; }
  void SetYUpDevice(bool yUp);

  // --- loading protocol ---------------------------------------------------
  void BeginLoad(const void* sourceEnd = nullptr);
  void EndLoad(const void* sourceEnd = nullptr);
  // Handle, binding, Prepare, LoadedCount.
  void LoadEntity(TsgDXFEntity* object);
  void AssignHandle(TsgDXFEntity* object);
  void AssignPendingHandles();
  void EnsureDefaultTables();
  void EnsureSectionLinks();
  void ResolveReferences();
  void LoadAll();
  void SortDrawOrder();
  // Frees the empty paper layouts from index 2 on, and layout 1 when
  // alsoFirst is set (layout 0 always stays).
  void PurgeLayouts(bool alsoFirst);
  // Prepares a block through OnLoadBlock when set, else through LoadEntity.
  void LoadBlock(TsgDXFBlock* block);

  // Binds the layout to the database and appends it to LAYOUTS.
  TsgDXFLayout* AddLayout(std::unique_ptr<TsgDXFLayout> layout);

  // --- curve resolution ---------------------------------------------------
  int PartsInCircle() const { return partsInCircle_; }
  int PartsInSpline() const { return partsInSpline_; }
  void SetPartsInCircle(int parts);
  void SetPartsInSpline(int parts);

  // --- external references ------------------------------------------------
  // The database that inserts this one as an external reference.
  TsgDXFConverter* Parent() const { return parent_; }
  void SetParent(TsgDXFConverter* parent) { parent_ = parent; }
  // The outermost database of the xref chain.
  TsgDXFConverter* TopConverter();
  TsgDXFEntity* XrefOwner() const { return xrefOwner_; }
  void SetXrefOwner(TsgDXFEntity* xref) { xrefOwner_ = xref; }
  // Bare name of the drawing file, and the folders searched for the files it
  // refers to.
  std::string FileName;
  std::vector<std::string> SearchPaths;

  // --- source memory ------------------------------------------------------
  // The whole input file, for readers that ask for it; released on Clear.
  std::vector<std::uint8_t> Source;
  std::size_t SourcePosition = 0;

  // --- SHX fonts ------------------------------------------------------------
  // Search path of SHX fonts: system folders and the configured path joined
  // with ";", ";;" collapsed, no leading ";" and a trailing ";".
  static std::string BuildFontSearchPath(const std::vector<std::string>& systemFolders,
                                         std::string_view configured);
  const std::string& ShxSearchPath() const { return shxSearchPath_; }
  // A new path takes effect with a fresh font list.
  void SetShxSearchPath(std::string path);
  const std::string& ShxDefaultFont() const { return shxDefaultFont_; }
  // The drawing's SHX font list, created on first use with the search path
  // and the default font "simplex.shx".
  TsgSHXFontList& ShxFonts();
  // Texts whose style names an SHX font are drawn with it (otherwise every
  // text goes through the TrueType path).
  bool UseSHXFonts = true;

  // --- traversal ----------------------------------------------------------
  // Matrix of the current traversal level (inserts and viewports compose it).
  TFMatrix CurrentMatrix = IdentityMatrix;
  TsgCADIterate* IterateParams = nullptr;

  // --- events ---------------------------------------------------------------
  std::function<void(TsgDXFEntity*)> OnEntityCreated;
  std::function<void(TsgDXFLayout*)> OnLayoutAdded;
  std::function<void(TsgDXFLayout*)> OnLayoutRemoved;
  std::function<void(std::string_view text, bool unicodeWanted, std::string& faceName)>
      OnFontSubstitute;
  std::function<void(TsgDXFBlock*)> OnLoadBlock;
  // Sets faceName to "Arial Unicode MS" or "Arial", then asks the handler.
  void FontSubstitute(std::string_view text, bool unicodeWanted, std::string& faceName);
  void EntityCreated(TsgDXFEntity* entity) {
    if (OnEntityCreated) OnEntityCreated(entity);
  }

  // --- hooks used by the containers ---------------------------------------
  void SectionChanged(TsgSectionHook hook, TsgDXFGroup* container, TsgDXFEntity* child,
                      TsgNotifyAction action);
  // Removes an object from the pending-handle list (object destroyed or
  // bound to another database).
  void UnregisterPending(TsgDXFEntity* object);

 private:
  void CreateSections();
  void CreateLayoutDictionary();
  TsgDXFEntity* CreateContainer(int kind, bool load = true);
  static TsgEntityPtr CreateItem(int kind);
  void NextHandle(TsgDXFEntity* object);
  void RaiseMaxHandle(std::uint64_t handle);
  void ZeroHandles(TsgDXFEntity* object);
  void ResolveRecursive(TsgDXFEntity* object);
  void ResolveItems(TsgDXFEntity* table);
  void LoadRecursive(TsgDXFEntity* object);
  void SortTableByHandle(TsgDXFEntity* table);
  void ApplySortTable(TsgDXFEntity* block, const std::vector<std::uint64_t>& handles,
                      const std::vector<std::uint64_t>& sortHandles);
  void SortByElevation(TsgDXFBlock* block);
  void ReprepareCurves(std::uint8_t use);
  void ClearPendingList();
  void RecomputeViewMatrix();
  static bool* PendingFlagOf(TsgDXFEntity* object);

  std::uint64_t maxHandle_ = 0;
  std::int32_t loadedCount_ = 0;
  std::array<TsgDXFEntity*, kSectionKindCount> sections_{};
  std::unique_ptr<TsgDXFSection> root_;
  // Containers that are cached but currently detached from their parent
  // (Clear detaches TABLES, BLOCKS, OBJECTS and LAYOUTS) are owned here.
  std::vector<TsgEntityPtr> detached_;
  TsgDXFEntity* fieldList_ = nullptr;
  TsgDXFEntity* sortEnts_ = nullptr;
  TsgHeadVarStruct header_;
  TsgLoadState loadState_ = TsgLoadState::Normal;
  std::int32_t refCount_ = 1;
  std::int32_t partsInCircle_ = 48;
  std::int32_t partsInSpline_ = 24;
  TFRect headerExtents_ = EmptyBox;
  TFMatrix viewMatrix_ = IdentityMatrix;
  bool pendingEnabled_ = false;
  std::vector<TsgDXFEntity*> pending_;
  const void* sourceEnd_ = nullptr;
  TsgConverterParams params_;
  std::string shxSearchPath_;
  std::string shxDefaultFont_ = "simplex.shx";
  std::unique_ptr<TsgSHXFontList> shxFonts_;
  TsgDXFConverter* parent_ = nullptr;
  TsgDXFEntity* xrefOwner_ = nullptr;
  TsgDXFVport* activeVPort_ = nullptr;
  bool yUpDevice_ = false;
  std::int8_t defaultLayoutIsPaper_ = -1;  // -1: not computed yet
};

// Shared handle of a reference-counted database (AddRef on copy, Release on
// destruction).
class TsgConverterRef {
 public:
  TsgConverterRef() = default;
  // Adopts a database created with new (its initial count of 1).
  static TsgConverterRef Adopt(TsgDXFConverter* converter) { return TsgConverterRef(converter); }
  TsgConverterRef(const TsgConverterRef& other) : p_(other.p_) {
    if (p_) p_->AddRef();
  }
  TsgConverterRef(TsgConverterRef&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
  TsgConverterRef& operator=(TsgConverterRef other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~TsgConverterRef() {
    if (p_) p_->Release();
  }
  TsgDXFConverter* get() const { return p_; }
  TsgDXFConverter* operator->() const { return p_; }
  TsgDXFConverter& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  explicit TsgConverterRef(TsgDXFConverter* p) : p_(p) {}
  TsgDXFConverter* p_ = nullptr;
};

}  // namespace plotwright
