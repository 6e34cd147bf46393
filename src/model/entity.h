// Base of every drawing object: graphical entities, table records, blocks,
// layouts, dictionaries and the section containers. The base answers every
// common operation with a neutral default; the branches below add handle,
// name, layer, colour, line type, line-type scale, line weight, visibility,
// extrusion and thickness.
//
// Ownership: an object is owned by exactly one container (std::unique_ptr in
// the container's child list). Layer and line-type references are counted
// (TsgTableItem); all other references between objects are plain pointers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "kernel/geometry_types.h"
#include "model/colors.h"

namespace plotwright {

class TsgDXFConverter;
class TsgDXFEntity;
class TsgDXFGroup;
class TsgDXFLayer;
class TsgDXFLineType;
class TsgDXFInsert;
class TsgLines;
class TsgCADExtendedData;
struct TsgCADIterate;

// Entity kind codes answered by Kind(); 0 for non-graphical and abstract classes.
enum TsgCADEntityKind : std::uint8_t {
  ceEntity = 0,
  cePoint = 1,
  ceLine = 2,
  ceSolid = 3,
  ceTrace = 4,
  ceCircle = 5,
  ceArc = 6,
  ceEllipse = 7,
  cePolyline = 8,
  ceLWPolyline = 9,
  ceSpline = 10,
  ceHelix = 11,
  ceLeader = 12,
  ceInsert = 13,
  ceDimension = 14,
  ceTolerance = 15,
  ceMText = 16,
  ceShape = 17,
  ceText = 18,
  ceAttdef = 19,
  ceAttrib = 20,
  ce3dFace = 21,
  ceImageEnt = 22,
  ceViewport = 23,
  ceRegion = 24,
  ceBody = 25,
  ce3dSolid = 26,
  ceOle2Frame = 29,
  cePolyPolygon = 30,
  ceGradientPolygon = 31,
  ceCurvePolygon = 32,
  ceHatch = 33,
  ceAcadTable = 34,
  ceFlatPoly = 35,
  ceFlatHatch = 36,
  ceXRef = 37,
  ceProxy = 38,
  ceWipeout = 40,
  ceMLine = 41,
  ceMPolygon = 42,
  ceSurface = 43,
  ceSeqend = 44,
  ceFlatPoly3D = 49,
  ceRay = 50,
  ceXLine = 51,
};

// Line-weight codes (millimetres otherwise).
inline constexpr double fLineWeightByLayer = -1.0;
inline constexpr double fLineWeightByBlock = -2.0;
inline constexpr double fLineWeightDefault = -3.0;

// Child-list change notifications.
enum TsgNotifyAction : int { naAdded = 0, naRemoved = 1, naExtracted = 2 };

// Flags of drawable entities.
inline constexpr std::uint32_t kEntityInvisibleFlag = 0x80;  // bit 7
// Object flags of tables: items are reference counted.
inline constexpr std::uint8_t kObjectFlagCountedItems = 0x04;  // bit 2

// Which curve resolution an object's geometry depends on; the database
// re-prepares such objects when its PartsInCircle / PartsInSpline change.
enum TsgCurveResolutionUse : std::uint8_t {
  cruNone = 0,
  cruCircle = 1,  // arcs, circles, ellipses, bulges
  cruSpline = 2,  // spline spans
};

// Name, reference count and ownership state of a named record (dictionary
// items, layouts, table records). The owner itself is the object's Owner().
struct TsgNamedItem {
  std::string Name;
  std::int32_t RefCount = 0;
  // Set when the record left its container while still referenced: the last
  // reference to go away frees it.
  bool OwnedByReferences = false;
};

// Placeholder for a reference a reader could not resolve yet; replaced by the
// record in the link pass (ResolveReferences).
class TsgLinkObject {
 public:
  enum LinkKind : std::uint8_t { lkName = 0, lkHandle = 1, lkIndex = 2 };

  static TsgLinkObject ByName(std::string name);
  static TsgLinkObject ByHandle(std::uint64_t handle);
  static TsgLinkObject ByIndex(std::int32_t index);

  LinkKind Kind = lkName;
  std::string Name;
  std::uint64_t Handle = 0;
  std::int32_t Index = -1;

  // The referenced object among the children of table (FindByName, a handle
  // search of the direct children, or the child index); nullptr when absent.
  TsgDXFEntity* Resolve(const TsgDXFEntity* table) const;
};

// A counted reference to a table record, or an unresolved link. Assigning a
// record increments its count; replacing or clearing decrements the old one,
// and a record that left its table still referenced is freed by its last
// reference. Links are not counted.
class TsgTableItem {
 public:
  TsgTableItem() = default;
  ~TsgTableItem() { Clear(); }
  TsgTableItem(const TsgTableItem&) = delete;
  TsgTableItem& operator=(const TsgTableItem&) = delete;

  TsgDXFEntity* Get() const {
    return (bits_ & kLinkBit) ? nullptr : reinterpret_cast<TsgDXFEntity*>(bits_);
  }
  const TsgLinkObject* Link() const {
    return (bits_ & kLinkBit) ? reinterpret_cast<const TsgLinkObject*>(bits_ & ~kTagMask) : nullptr;
  }
  bool HasLink() const { return (bits_ & kLinkBit) != 0; }
  void Set(TsgDXFEntity* item);
  void SetLink(TsgLinkObject link);
  // Replaces a link by the object it names in table; true when resolved.
  // Without a link nothing happens (false).
  bool ResolveLink(const TsgDXFEntity* table);
  void Clear();

 private:
  // One word per reference (every entity carries two): the record, or a
  // tagged link. Links to the names nearly every entity uses (BYLAYER, layer
  // "0", ...) point at shared constant links instead of one heap copy each.
  static constexpr std::uintptr_t kLinkBit = 1;
  static constexpr std::uintptr_t kSharedBit = 2;
  static constexpr std::uintptr_t kTagMask = 3;
  // Releases the stored link (not the record) and leaves the item empty.
  void DropLink();
  std::uintptr_t bits_ = 0;
};

using TsgEntityPtr = std::unique_ptr<TsgDXFEntity>;
using TsgBoxPointProc = std::function<void(const TFPoint&)>;

class TsgObject {
 public:
  TsgObject() = default;
  virtual ~TsgObject() = default;
  TsgObject(const TsgObject&) = delete;
  TsgObject& operator=(const TsgObject&) = delete;
};

class TsgListObject : public TsgObject {};

class TsgDXFEntity : public TsgListObject {
 public:
  TsgDXFEntity() = default;
  ~TsgDXFEntity() override = default;

  // Class name as the drawing system spells it ("TsgDXFLine"); DefaultName
  // is derived from it.
  virtual const char* ClassName() const { return "TsgDXFEntity"; }

  // --- virtual operations -------------------------------------------------
  virtual void IndexName(TsgDXFEntity* child);
  virtual void UnindexName(TsgDXFEntity* child);
  virtual bool BeginExtendedData(TsgCADExtendedData& list);
  virtual void EndExtendedData(TsgCADExtendedData& list);
  virtual bool IsDrawable() const { return false; }
  virtual bool NeedsHandle() const { return false; }
  // True for classes that keep a handle of their own (SetHandle has effect).
  virtual bool StoresHandle() const { return false; }
  virtual TFRect GetBox() const { return EmptyBox; }
  virtual TsgColorCAD GetColor() const { return TsgColorCAD::FromIndex(clByLayer); }
  virtual bool IsContainer() const { return false; }
  virtual TsgDXFConverter* Converter() const;
  virtual int Count() const { return 0; }
  virtual TsgDXFEntity* Item(int index) const;
  virtual TsgCADEntityKind Kind() const { return ceEntity; }
  virtual TFPoint GetExtrusion() const { return UnitZ; }
  // Group of sub-objects the object collects (created on request).
  virtual TsgDXFGroup* OwnedGroup() const { return nullptr; }
  virtual TsgDXFGroup* CreateOwnedGroup() { return nullptr; }
  virtual void FreeOwnedGroup() {}
  virtual std::uint8_t ObjectFlags() const { return 0; }
  virtual std::uint64_t Handle() const { return 0; }
  // The dash pattern in effect; nullptr means solid.
  virtual const TsgLines* Pattern() const;
  virtual TsgDXFLayer* Layer() const { return nullptr; }
  virtual TsgDXFLineType* LineType() const { return nullptr; }
  virtual int LineCap() const { return 0; }
  virtual int LineJoin() const { return 0; }
  virtual double LineTypeScale() const { return 1.0; }
  virtual double LineWeight() const { return fLineWeightByLayer; }
  virtual std::string Name() const { return DefaultName(); }
  virtual TsgDXFEntity* Owner() const { return owner_; }
  virtual std::uint32_t Flags() const { return 0; }
  virtual bool IsVisible() const;
  virtual bool Visible() const { return true; }
  virtual void RegisterHandle(TsgDXFConverter& converter);
  // Traversal: calls the entry and exit procedures of params for this object;
  // containers walk their children, inserts and viewports descend.
  virtual void Iterate(TsgDXFConverter* converter, TsgCADIterate& params);
  virtual bool IsInClip(const TsgCADIterate& params) const;
  // Releases owned data and references; also run on destruction.
  virtual void ClearData() {}
  // Computes derived geometry (point lists, boxes, matrices).
  virtual void Prepare(TsgDXFConverter* converter);
  // Replaces link placeholders by the records they name.
  virtual void ResolveReferences(TsgDXFConverter* converter);
  virtual void Notify(TsgDXFEntity* child, TsgNotifyAction action);
  virtual void SetColor(const TsgColorCAD& color);
  virtual void SetConverter(TsgDXFConverter* converter);
  virtual void SetExtrusion(const TFPoint& v);
  // Replaces the child at index and returns the previous one; on refusal
  // (nullptr returned) the caller keeps child.
  virtual TsgEntityPtr PutItem(int index, TsgEntityPtr& child);
  virtual void SetObjectFlags(std::uint8_t flags);
  virtual void SetHandle(std::uint64_t handle);
  virtual void SetLayer(TsgDXFLayer* layer);
  virtual void SetLineCap(int cap);
  virtual void SetLineJoin(int join);
  virtual void SetLineType(TsgDXFLineType* lineType);
  virtual void SetLineTypeScale(double scale);
  virtual void SetLineWeight(double weight);
  virtual void SetName(const std::string& name);
  virtual void SetOwner(TsgDXFEntity* owner) { owner_ = owner; }
  virtual void SetFlags(std::uint32_t flags);
  virtual void SetOn(bool on);
  virtual void SetVisible(bool visible);
  virtual void Assign(const TsgDXFEntity& source);
  // Child list. Insert and Add take the child only when they accept it: on
  // refusal the caller keeps it (child stays non-null).
  virtual void ClearChildren(bool free = true);
  virtual int Add(TsgEntityPtr& child);
  virtual TsgEntityPtr Extract(int index);
  virtual void Exchange(int i, int j);
  virtual int IndexOf(const TsgDXFEntity* child) const;
  virtual int IndexOfName(std::string_view name) const;
  virtual bool Insert(int index, TsgEntityPtr& child);
  virtual TsgDXFEntity* FindByName(std::string_view name) const;
  virtual std::string DefaultName() const;
  virtual bool WriteOverrides(TsgCADExtendedData& list) const;
  virtual void EnumBoxPoints(bool allCorners, const TsgBoxPointProc& callback) const;
  virtual bool IsSolidPattern() const;
  virtual void SetDefaultLineWeight(int hundredths);

  // --- hooks of this implementation ---------------------------------------
  // Name holder of records that are named and counted; nullptr otherwise.
  virtual TsgNamedItem* NameHolder() { return nullptr; }
  const TsgNamedItem* NameHolder() const { return const_cast<TsgDXFEntity*>(this)->NameHolder(); }
  // Curve resolution the object's geometry depends on (TsgCurveResolutionUse bits).
  virtual std::uint8_t CurveResolutionUse() const { return cruNone; }
  // The database this very object is bound to (not its owners'); Converter()
  // walks up the owners to the first bound one.
  virtual TsgDXFConverter* BoundConverter() const { return nullptr; }
  // Database of an external drawing this object draws (xref objects).
  virtual TsgDXFConverter* XrefConverter() const { return nullptr; }

  // --- non-virtual ----------------------------------------------------------
  TsgColorValue ColorValue() const { return ColorCADToValue(GetColor()); }
  void SetColorValue(TsgColorValue value) { SetColor(ColorValueToCAD(value)); }
  // Convenience for rvalue children: the child is freed when refused.
  int Add(TsgEntityPtr&& child) {
    TsgEntityPtr c = std::move(child);
    return Add(c);
  }
  // First child (searching from the last) with the handle; with recursive,
  // children that did not match are searched too.
  TsgDXFEntity* FindByHandle(std::uint64_t handle, bool recursive = false) const;

 protected:
  // The drawing system's rule for a name derived from a class name.
  static std::string DefaultNameOf(std::string_view className);

 private:
  TsgDXFEntity* owner_ = nullptr;
};

// Effective colour integer of entity drawn through insert (the innermost
// insert, nullptr at top level).
TsgColorValue ResolveColor(const TsgDXFEntity* entity, const TsgDXFInsert* insert);

// Drops an object that left its container: a table record that is still
// referenced is handed over to its references (the last one frees it);
// anything else is freed now.
void DisposeEntity(TsgEntityPtr object);

// Light named objects: dictionary items, layouts, view-table records, xrefs,
// plot settings.
class TsgDXFOwneredItem : public TsgDXFEntity {
 public:
  const char* ClassName() const override { return "TsgDXFOwneredItem"; }
  bool StoresHandle() const override { return true; }
  std::uint64_t Handle() const override { return handle_; }
  void SetHandle(std::uint64_t handle) override { handle_ = handle; }
  std::string Name() const override;
  void SetName(const std::string& name) override;
  TsgNamedItem* NameHolder() override { return &named_; }
  void SetConverter(TsgDXFConverter* converter) override;
  TsgDXFConverter* BoundConverter() const override { return converter_; }
  void Assign(const TsgDXFEntity& source) override;
  ~TsgDXFOwneredItem() override;

 protected:
  std::uint64_t handle_ = 0;
  TsgNamedItem named_;
  TsgDXFConverter* converter_ = nullptr;
  friend class TsgDXFConverter;
  bool pending_ = false;  // in the database's pending-handle list
};

class TsgDXFObjectEntity : public TsgDXFEntity {
 public:
  TsgDXFObjectEntity();
  ~TsgDXFObjectEntity() override;
  const char* ClassName() const override { return "TsgDXFObjectEntity"; }

  bool NeedsHandle() const override { return true; }
  bool StoresHandle() const override { return true; }
  TsgDXFConverter* BoundConverter() const override { return converter_; }
  void SetConverter(TsgDXFConverter* converter) override;
  TsgDXFGroup* OwnedGroup() const override;
  TsgDXFGroup* CreateOwnedGroup() override;
  void FreeOwnedGroup() override;
  std::uint64_t Handle() const override { return handle_; }
  void SetHandle(std::uint64_t handle) override { handle_ = handle; }
  TsgDXFLayer* Layer() const override;
  void SetLayer(TsgDXFLayer* layer) override;
  void SetLayerLink(TsgLinkObject link) { layer_.SetLink(std::move(link)); }
  const TsgTableItem& LayerItem() const { return layer_; }
  std::uint8_t ObjectFlags() const override { return objectFlags_; }
  void SetObjectFlags(std::uint8_t flags) override { objectFlags_ = flags; }
  std::uint32_t Flags() const override { return flags_; }
  void SetFlags(std::uint32_t flags) override { flags_ = flags; }
  bool Visible() const override { return (flags_ & kEntityInvisibleFlag) == 0; }
  void SetVisible(bool visible) override;
  int LineCap() const override { return (penStyle_ >> 8) & 0xF; }
  int LineJoin() const override { return (penStyle_ >> 12) & 0xF; }
  void SetLineCap(int cap) override;
  void SetLineJoin(int join) override;
  std::uint16_t PenStyle() const { return penStyle_; }
  void ResolveReferences(TsgDXFConverter* converter) override;
  void ClearData() override;
  void Assign(const TsgDXFEntity& source) override;

 protected:
  friend class TsgDXFConverter;
  // Values that most entities leave at their defaults (owned group, colour
  // book, line-type scale, line weight), allocated when one is first set.
  struct Extras;
  Extras& EnsureExtras();

  TsgDXFConverter* converter_ = nullptr;
  std::unique_ptr<Extras> extras_;
  std::uint64_t handle_ = 0;
  TsgTableItem layer_;
  std::uint32_t flags_ = 0;
  std::uint16_t penStyle_ = 0;
  std::uint8_t objectFlags_ = 0;
  bool pending_ = false;  // in the database's pending-handle list
};

class TsgDXFObjectEntityColor : public TsgDXFObjectEntity {
 public:
  const char* ClassName() const override { return "TsgDXFObjectEntityColor"; }
  TsgColorCAD GetColor() const override;
  void SetColor(const TsgColorCAD& color) override;
  void Assign(const TsgDXFEntity& source) override;

 protected:
  // The colour's kind and value; its book name, when it has one, is kept
  // with the extras.
  std::int32_t colorValue_ = clByLayer;
  TsgColorKind colorKind_ = TsgColorKind::Index;
  // Spare bits in the padding after the colour, for descendants.
  std::uint8_t stateBits_ = 0;
  static constexpr std::uint8_t kPointInWorldBit = 0x01;
};

class TsgDXFPenEntity : public TsgDXFObjectEntityColor {
 public:
  const char* ClassName() const override { return "TsgDXFPenEntity"; }
  double LineTypeScale() const override;
  void SetLineTypeScale(double scale) override;
};

// Table records (layers, line types, text and dimension styles): named and
// reference counted.
class TsgDXFPenTableItem : public TsgDXFPenEntity {
 public:
  const char* ClassName() const override { return "TsgDXFPenTableItem"; }
  std::string Name() const override;
  void SetName(const std::string& name) override;
  TsgNamedItem* NameHolder() override { return &named_; }
  void Assign(const TsgDXFEntity& source) override;

 protected:
  TsgNamedItem named_;
};

class TsgDXFObjectEntityLineType : public TsgDXFPenEntity {
 public:
  const char* ClassName() const override { return "TsgDXFObjectEntityLineType"; }
  TsgDXFLineType* LineType() const override;
  void SetLineType(TsgDXFLineType* lineType) override;
  void SetLineTypeLink(TsgLinkObject link) { lineType_.SetLink(std::move(link)); }
  const TsgTableItem& LineTypeItem() const { return lineType_; }
  const TsgLines* Pattern() const override;
  void Prepare(TsgDXFConverter* converter) override;
  void ResolveReferences(TsgDXFConverter* converter) override;
  void ClearData() override;
  void Assign(const TsgDXFEntity& source) override;

 protected:
  // A missing line type becomes "BYLAYER" (found, never created).
  void PrepareLineType(TsgDXFConverter* converter);
  TsgTableItem lineType_;
};

class TsgDXFCustomVertex : public TsgDXFObjectEntityLineType {
 public:
  const char* ClassName() const override { return "TsgDXFCustomVertex"; }
  bool IsDrawable() const override { return true; }
  const TFPoint& Point() const { return point_; }
  virtual void SetPoint(const TFPoint& p) { point_ = p; }
  void Assign(const TsgDXFEntity& source) override;

 protected:
  TFPoint point_{0, 0, 0};
};

class TsgDXFPenLine : public TsgDXFCustomVertex {
 public:
  const char* ClassName() const override { return "TsgDXFPenLine"; }
  double LineWeight() const override;
  void SetLineWeight(double weight) override;
  double Thickness() const { return thickness_; }
  void SetThickness(double t) { thickness_ = t; }
  TFPoint GetExtrusion() const override { return extrusion_ ? *extrusion_ : UnitZ; }
  // A vector equal to (0,0,1) within 1e-9 per coordinate removes the stored one.
  void SetExtrusion(const TFPoint& v) override;
  bool HasExtrusion() const { return extrusion_ != nullptr; }
  // Converts Point from object to world coordinates when an extrusion is
  // stored (once: preparing again does not convert the point a second time).
  void Prepare(TsgDXFConverter* converter) override;
  void SetPoint(const TFPoint& p) override;
  void Assign(const TsgDXFEntity& source) override;

 protected:
  double thickness_ = 0.0;
  std::unique_ptr<TFPoint> extrusion_;
};

// State of one traversal (the renderer fills it): the current matrix, the
// insert being drawn through, the by-block colour and pattern, and the entry
// and exit procedures. The entry procedure answers whether to descend into
// inserts, dimensions, multi-line text and viewports.
struct TsgCADIterate {
  TFMatrix Matrix = IdentityMatrix;
  TFMatrix SecondaryMatrix = IdentityMatrix;
  const TsgDXFInsert* Insert = nullptr;
  TsgColorValue ByBlockColor = ByLayerColor;
  const TsgLines* ByBlockPattern = nullptr;  // nullptr: solid
  std::function<bool(TsgDXFEntity&)> OnEnter;
  std::function<void(TsgDXFEntity&)> OnLeave;
  // Descend into inserts without asking the entry procedure.
  bool ExpandInserts = false;
  // Clip box in device coordinates, when clipping is active.
  bool ClipActive = false;
  TFRect ClipBox = EmptyBox;
  void* UserData = nullptr;
};

}  // namespace plotwright
