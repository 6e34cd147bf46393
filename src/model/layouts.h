// Layouts: the model layout (index 0) and the paper layouts. Each layout has
// a block holding its entities; child operations are the block's.
#pragma once

#include <memory>
#include <string>

#include "kernel/lists.h"
#include "model/groups.h"
#include "model/plot_settings.h"

namespace plotwright {

class TsgDXFBlock;

// Saved view of a layout (created on first use).
struct TsgView {
  bool Flag = false;
  TFMatrix Matrix = IdentityMatrix;
  TsgIntegerList List;
};

class TsgDXFLayout : public TsgDXFDictionaryItem {
 public:
  TsgDXFLayout();
  ~TsgDXFLayout() override;
  const char* ClassName() const override { return "TsgDXFLayout"; }

  // The layout's block, created on demand in BLOCKS under BlockName().
  TsgDXFBlock* Block();
  TsgDXFBlock* PaperSpaceBlock() const { return block_; }
  // Links the layout and the block both ways (nullptr detaches).
  void SetPaperSpaceBlock(TsgDXFBlock* block);

  int Count() const override;
  TsgDXFEntity* Item(int index) const override;
  using TsgDXFEntity::Add;
  int Add(TsgEntityPtr& child) override;
  TsgEntityPtr Extract(int index) override;
  int IndexOf(const TsgDXFEntity* child) const override;
  bool Insert(int index, TsgEntityPtr& child) override;
  void ClearChildren(bool free = true) override;
  TsgEntityPtr PutItem(int index, TsgEntityPtr& child) override;

  // Position in the database's layout list, -1 when not listed.
  int IndexInList() const;
  std::string BlockName() const;
  static std::string BlockNameOfIndex(int index);
  // 0 "*MODEL_SPACE", 1 "*PAPER_SPACE", k + 2 for "*PAPER_SPACE" k; a
  // leading "$" counts as "*"; -1 otherwise.
  static int IndexOfBlockName(std::string_view name);

  TFRect GetBox() const override { return box_; }
  void SetBox(const TFRect& box) { box_ = box; }
  // The block has no entities.
  bool IsEmpty() const;
  void Prepare(TsgDXFConverter* converter) override;

  // Plot settings owned by the layout.
  TsgDXFPlotSettings& PlotSettings() { return *plotSettings_; }
  const TsgDXFPlotSettings& PlotSettings() const { return *plotSettings_; }
  TsgView& View();
  bool HasView() const { return view_ != nullptr; }

  std::int32_t Value1 = 1;
  TFMatrix LayoutMatrix = IdentityMatrix;
  TFPoint UCSOrigin{0, 0, 0};
  TFPoint UCSXDir{1, 0, 0};
  TFPoint UCSYDir{0, 1, 0};

 private:
  TFRect box_ = EmptyBox;
  TsgDXFBlock* block_ = nullptr;
  std::unique_ptr<TsgDXFPlotSettings> plotSettings_;
  std::unique_ptr<TsgView> view_;
};

}  // namespace plotwright
