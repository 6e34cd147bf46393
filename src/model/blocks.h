// Blocks and their records. A block owns its record; the record answers its
// name and child operations from the block. The BLOCK_RECORD table is a view
// of the BLOCKS section.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/groups.h"
#include "model/viewports.h"

namespace plotwright {

class TsgDXFBlockRecord;
class TsgDXFInsert;
class TsgDXFLayout;

// Block flags.
inline constexpr std::uint32_t kBlockAnonymous = 0x01;
inline constexpr std::uint32_t kBlockNonConstAttribs = 0x02;
inline constexpr std::uint32_t kBlockXref = 0x04;
inline constexpr std::uint32_t kBlockOverlay = 0x08;
inline constexpr std::uint32_t kBlockXrefResolved = 0x20;
// Object flag: the block has been prepared.
inline constexpr std::uint8_t kBlockLoadedMark = 0x01;

class TsgDXFBlock : public TsgDXFGroupName {
 public:
  TsgDXFBlock();
  ~TsgDXFBlock() override;
  const char* ClassName() const override { return "TsgDXFBlock"; }

  TsgDXFBlockRecord* BlockRecord() const { return record_.get(); }
  const TFPoint& BasePoint() const { return basePoint_; }
  void SetBasePoint(const TFPoint& p) { basePoint_ = p; }
  const std::string& XrefPath() const { return xrefPath_; }
  void SetXrefPath(const std::string& path) { xrefPath_ = path; }
  TsgDXFLayout* Layout() const { return layout_; }
  void SetLayout(TsgDXFLayout* layout) { layout_ = layout; }
  TsgDXFEntity* XrefObject() const { return xref_; }
  void SetXrefObject(TsgDXFEntity* xref) { xref_ = xref; }
  // Inserts currently referencing the block.
  std::vector<TsgDXFInsert*>& ReferencingInserts() { return inserts_; }

  bool IsLoaded() const { return (objectFlags_ & kBlockLoadedMark) != 0; }
  void SetLoaded(bool loaded);
  bool IsXref() const { return (flags_ & (kBlockXref | kBlockXrefResolved)) != 0; }
  bool IsAnonymous() const;
  bool IsTableBlock() const;
  // Blocks are never hidden through the entity flag bit.
  bool Visible() const override { return true; }

  void SetConverter(TsgDXFConverter* converter) override;
  void SetHandle(std::uint64_t handle) override { handle_ = handle; }
  // Xref step, attribute-definition flag, box of the shown children.
  void Prepare(TsgDXFConverter* converter) override;
  // Tracks attribute definitions (flag bit 1), viewport numbers and the xref
  // object as children come and go.
  void Notify(TsgDXFEntity* child, TsgNotifyAction action) override;
  void Assign(const TsgDXFEntity& source) override;
  // Forgets the viewport numbering (the draw order changed).
  void ResetViewportNumbering() { viewportNumbering_.Reset(); }

 protected:
  // A loaded block accepts new children only when it belongs to a layout.
  bool AcceptsChild(const TsgDXFEntity& child) const override;

 private:
  std::unique_ptr<TsgDXFBlockRecord> record_;
  TFPoint basePoint_{0, 0, 0};
  std::vector<TsgDXFInsert*> inserts_;
  TsgDXFEntity* xref_ = nullptr;
  std::string xrefPath_;
  TsgDXFLayout* layout_ = nullptr;
  bool preparing_ = false;
  TsgViewportNumbering viewportNumbering_;
};

class TsgDXFBlockRecord : public TsgDXFObjectEntity {
 public:
  explicit TsgDXFBlockRecord(TsgDXFBlock* block) : block_(block) {}
  const char* ClassName() const override { return "TsgDXFBlockRecord"; }

  TsgDXFBlock* Block() const { return block_; }
  std::string Name() const override { return block_->Name(); }
  void SetName(const std::string& name) override { block_->SetName(name); }
  TsgDXFEntity* Owner() const override;
  int Count() const override { return block_->Count(); }
  TsgDXFEntity* Item(int index) const override { return block_->Item(index); }
  using TsgDXFEntity::Add;
  int Add(TsgEntityPtr& child) override { return block_->Add(child); }
  TsgEntityPtr Extract(int index) override { return block_->Extract(index); }
  void Exchange(int i, int j) override { block_->Exchange(i, j); }
  int IndexOf(const TsgDXFEntity* child) const override { return block_->IndexOf(child); }
  int IndexOfName(std::string_view name) const override { return block_->IndexOfName(name); }
  bool Insert(int index, TsgEntityPtr& child) override { return block_->Insert(index, child); }

 private:
  TsgDXFBlock* block_;
};

// The BLOCK_RECORD table: a view of the BLOCKS section. Count is the number
// of blocks, Item(i) the record of block i. Add accepts a block (or a record's
// block) and moves it into BLOCKS; Extract(i) takes block i out of BLOCKS and
// hands the block, which owns the record, to the caller.
class TsgDXFBlockRecords : public TsgDXFTable {
 public:
  TsgDXFBlockRecords();
  const char* ClassName() const override { return "TsgDXFBlockRecords"; }
  std::string Name() const override { return "BLOCK_RECORD"; }
  void SetName(const std::string&) override {}

  int Count() const override;
  TsgDXFEntity* Item(int index) const override;
  using TsgDXFEntity::Add;
  int Add(TsgEntityPtr& child) override;
  bool Insert(int index, TsgEntityPtr& child) override;
  TsgEntityPtr Extract(int index) override;
  int IndexOf(const TsgDXFEntity* child) const override;
  TsgDXFEntity* FindByName(std::string_view name) const override;
  void ClearChildren(bool free = true) override;
  void Prepare(TsgDXFConverter* converter) override;
  void Iterate(TsgDXFConverter*, TsgCADIterate&) override {}

 private:
  TsgDXFEntity* Blocks() const;
};

}  // namespace plotwright
