// Containers of the drawing database: ordered child lists with change
// notification and a cached box; named tables with a case-insensitive name
// index; sections and dictionaries.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/entity.h"

namespace plotwright {

// Case-insensitive key of a name in the single-byte code page: ASCII and the
// accented letters of code page 1252 fold to upper case.
std::string FoldNameKey(std::string_view name);
bool SameNames(std::string_view a, std::string_view b) noexcept;

// Hash and equality of names ignoring case, usable with string_view keys so
// lookups do not allocate.
struct TsgNameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const noexcept;
};
struct TsgNameEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept { return SameNames(a, b); }
};

// Which database hook a container reports its child changes to.
enum class TsgSectionHook : std::uint8_t { None, Root, Tables, Objects, Layouts };

class TsgDXFGroup : public TsgDXFObjectEntity {
 public:
  TsgDXFGroup() = default;
  ~TsgDXFGroup() override;
  const char* ClassName() const override { return "TsgDXFGroup"; }

  bool IsContainer() const override { return true; }
  int Count() const override { return static_cast<int>(children_.size()); }
  TsgDXFEntity* Item(int index) const override;
  TFRect GetBox() const override { return box_; }
  void SetBox(const TFRect& box) { box_ = box; }
  // The box becomes the union of the boxes of the children whose Visible is true.
  void Prepare(TsgDXFConverter* converter) override;
  void Iterate(TsgDXFConverter* converter, TsgCADIterate& params) override;
  void Notify(TsgDXFEntity* child, TsgNotifyAction action) override;

  void ClearChildren(bool free = true) override;
  using TsgDXFEntity::Add;
  int Add(TsgEntityPtr& child) override;
  TsgEntityPtr Extract(int index) override;
  void Exchange(int i, int j) override;
  int IndexOf(const TsgDXFEntity* child) const override;
  int IndexOfName(std::string_view name) const override;
  bool Insert(int index, TsgEntityPtr& child) override;
  TsgDXFEntity* FindByName(std::string_view name) const override;
  TsgEntityPtr PutItem(int index, TsgEntityPtr& child) override;

  // Reorders the children by a permutation: order[k] is the old index of the
  // child that goes to position k. No notifications (the set is unchanged).
  void Reorder(const std::vector<int>& order);
  // Direct access for traversal code that must not allocate.
  const std::vector<TsgEntityPtr>& Children() const { return children_; }

  // Database hook this container reports child changes to.
  void SetSectionHook(TsgSectionHook hook, TsgDXFConverter* converter) {
    hook_ = hook;
    hookConverter_ = converter;
  }
  TsgSectionHook SectionHook() const { return hook_; }

 protected:
  // Whether Insert accepts the child (kind 44 is never accepted).
  virtual bool AcceptsChild(const TsgDXFEntity& child) const;

  std::vector<TsgEntityPtr> children_;
  TFRect box_ = EmptyBox;
  TsgSectionHook hook_ = TsgSectionHook::None;
  TsgDXFConverter* hookConverter_ = nullptr;
};

// A group with a name.
class TsgDXFGroupName : public TsgDXFGroup {
 public:
  const char* ClassName() const override { return "TsgDXFGroupName"; }
  std::string Name() const override;
  void SetName(const std::string& name) override;
  TsgNamedItem* NameHolder() override { return &named_; }
  void Assign(const TsgDXFEntity& source) override;

 protected:
  TsgNamedItem named_;
};

// A named container whose children are found by name through an index: a
// case-insensitive multi-map of names that accepts duplicates; a lookup
// answers the earliest indexed of equal names.
class TsgDXFTable : public TsgDXFGroupName {
 public:
  const char* ClassName() const override { return "TsgDXFTable"; }
  void IndexName(TsgDXFEntity* child) override;
  void UnindexName(TsgDXFEntity* child) override;
  TsgDXFEntity* FindByName(std::string_view name) const override;
  void ClearChildren(bool free = true) override;
  // Rebuilds the index from the children.
  void RebuildIndex();
  int IndexedCount() const { return indexedCount_; }
  void ResolveReferences(TsgDXFConverter* converter) override;

 protected:
  mutable std::unordered_map<std::string, std::vector<TsgDXFEntity*>, TsgNameHash, TsgNameEqual>
      index_;
  int indexedCount_ = 0;
};

class TsgDXFSection : public TsgDXFTable {
 public:
  const char* ClassName() const override { return "TsgDXFSection"; }
};

class TsgDXFSectionTables : public TsgDXFSection {
 public:
  const char* ClassName() const override { return "TsgDXFSectionTables"; }
};

class TsgDXFSectionBlocks : public TsgDXFSection {
 public:
  const char* ClassName() const override { return "TsgDXFSectionBlocks"; }
};

class TsgDXFSectionObjects : public TsgDXFSection {
 public:
  const char* ClassName() const override { return "TsgDXFSectionObjects"; }
};

class TsgDXFDictionary : public TsgDXFTable {
 public:
  const char* ClassName() const override { return "TsgDXFDictionary"; }
};

class TsgDXFDictionaryItem : public TsgDXFOwneredItem {
 public:
  const char* ClassName() const override { return "TsgDXFDictionaryItem"; }
};

// Draw-order table of one block (an item of the SORTENTS dictionary): two
// parallel lists, entity handles and the sort handles they take.
class TsgDXFSortEntsTable : public TsgDXFObjectEntity {
 public:
  const char* ClassName() const override { return "TsgDXFSortEntsTable"; }
  // The block (or its block record) whose entities the table orders.
  TsgDXFEntity* BlockRecord() const { return block_; }
  void SetBlockRecord(TsgDXFEntity* block) { block_ = block; }
  // Handle of the block record, kept until the reader links it.
  std::uint64_t BlockRecordHandle = 0;
  std::vector<std::uint64_t> Handles;
  std::vector<std::uint64_t> SortHandles;

 private:
  TsgDXFEntity* block_ = nullptr;
};

}  // namespace plotwright
