#include "dwg/legacy/tdwg11_reader.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "model/blocks.h"
#include "model/converter.h"
#include "model/layouts.h"
#include "model/polylines.h"
#include "model/vport_table.h"

namespace plotwright {

namespace {

// Header offsets.
constexpr std::uint64_t kHeaderSize = 0x54;
constexpr std::uint64_t kEntitiesBegin = 0x14;
constexpr std::uint64_t kBlocksBegin = 0x1C;
constexpr std::uint64_t kBlocksEnd = 0x24;
constexpr std::uint64_t kBlockTable = 0x2C;
constexpr std::uint64_t kLayerTable = 0x36;
constexpr std::uint64_t kStyleTable = 0x40;
constexpr std::uint64_t kLineTypeTable = 0x4A;
constexpr std::uint64_t kViewTable = 0x54;
constexpr std::uint64_t kUcsTable = 0x3EF;
constexpr std::uint64_t kVportTable = 0x500;
constexpr std::uint64_t kAppIdTable = 0x512;
constexpr std::uint64_t kDimStyleTable = 0x522;
// Inline files: the entity list follows the header variables.
constexpr std::uint64_t kInlineEntities = 0x202;
constexpr std::uint64_t kInlineEnd = 0x24;
// Block-record offsets carry the blocks-section mark in their top bits.
constexpr std::uint32_t kOffsetMask = 0x3FFFFFFF;

TdwgLegacyTable ReadTable(TdwgLegacyCursor& c) {
  TdwgLegacyTable t;
  t.Size = c.Word();
  t.Count = c.Word();
  c.Skip(2);
  t.Offset = c.Long();
  return t;
}

}  // namespace

Tdwg11Reader::Tdwg11Reader(TdwgLoadContext& ctx, TdwgLegacyLayout layout)
    : ctx_(ctx), conv_(ctx.Database), file_(ctx.File), version_(ctx.Version), layout_(layout) {}

Tdwg11Reader::~Tdwg11Reader() = default;

void Tdwg11Reader::ReadHeader() {
  const std::uint64_t size = file_.size();
  if (size < kHeaderSize) throw EReadError("DWG file header is corrupted");
  TdwgLegacyCursor c(file_, 0, size);
  if (layout_ == TdwgLegacyLayout::Inline) {
    c.Seek(kInlineEnd);
    entitiesBegin_ = kInlineEntities;
    entitiesEnd_ = std::min<std::uint64_t>(c.Long(), size);
    inlineCount_ = c.Word();
    if (entitiesEnd_ < entitiesBegin_) entitiesEnd_ = entitiesBegin_;
    totalBytes_ = entitiesEnd_ - entitiesBegin_;
    ReadInlineHeaderVariables();
    return;
  }
  c.Seek(kEntitiesBegin);
  entitiesBegin_ = c.Long();
  entitiesEnd_ = c.Long();
  c.Seek(kBlocksBegin);
  blocksBegin_ = c.Long();
  const std::uint32_t blocksSize = c.Long() & kOffsetMask;
  c.Seek(kBlocksEnd);
  blocksEnd_ = c.Long();
  // The same field starts the section of records moved out of place.
  extraBegin_ = blocksEnd_;
  const std::uint32_t extraSize = c.Long() & kOffsetMask;
  // The size field is exact; the end field may include a trailing sentinel.
  if (blocksSize != 0 && blocksBegin_ + blocksSize <= size) {
    blocksEnd_ = blocksBegin_ + blocksSize;
  } else if (blocksEnd_ == 0 || blocksEnd_ > size) {
    blocksEnd_ = size;
  }
  // A section outside the file is empty; the rest of the drawing is read.
  entitiesBegin_ = std::min(entitiesBegin_, size);
  blocksBegin_ = std::min(blocksBegin_, size);
  entitiesEnd_ = std::clamp<std::uint64_t>(entitiesEnd_, entitiesBegin_, size);
  blocksEnd_ = std::max(blocksEnd_, blocksBegin_);
  extraBegin_ = std::min(extraBegin_, size);
  extraEnd_ = std::min<std::uint64_t>(extraBegin_ + extraSize, size);
  c.Seek(kBlockTable);
  blockTable_ = ReadTable(c);
  c.Seek(kLayerTable);
  layerTable_ = ReadTable(c);
  c.Seek(kStyleTable);
  styleTable_ = ReadTable(c);
  c.Seek(kLineTypeTable);
  lineTypeTable_ = ReadTable(c);
  if (size >= kViewTable + 10) {
    c.Seek(kViewTable);
    viewTable_ = ReadTable(c);
  }
  if (version_ >= acR10 && size >= kVportTable + 10) {
    c.Seek(kUcsTable);
    ucsTable_ = ReadTable(c);
    c.Seek(kVportTable);
    vportTable_ = ReadTable(c);
  }
  if (version_ >= acR12 && size >= kDimStyleTable + 10) {
    c.Seek(kAppIdTable);
    appIdTable_ = ReadTable(c);
    c.Seek(kDimStyleTable);
    dimStyleTable_ = ReadTable(c);
  }
  totalBytes_ = (entitiesEnd_ - entitiesBegin_) + (blocksEnd_ - blocksBegin_);
  // The header variables end where the entities begin.
  c.Seek(kEntitiesBegin);
  ReadHeaderVariables(c.Long());
}

void Tdwg11Reader::ReportProgress(std::uint64_t done) {
  const std::uint64_t total = std::max<std::uint64_t>(totalBytes_, 1);
  const auto scale = [](std::uint64_t v) {
    return static_cast<int>(std::min<std::uint64_t>(v, 0x7FFFFFFF));
  };
  ctx_.ReportProgress(1, scale(std::min(done, total)), scale(total));
}

TsgDXFBlock* Tdwg11Reader::LayoutBlock(int index) {
  if (index < 0) index = 0;
  // Release 12 and earlier have one paper space: every paper index is it.
  if (index > 1) index = 1;
  while (static_cast<int>(layoutBlocks_.size()) <= index) {
    const int next = static_cast<int>(layoutBlocks_.size());
    TsgDXFLayout* layout = conv_.LayoutAt(next);
    if (layout == nullptr) {
      auto created = std::make_unique<TsgDXFLayout>();
      created->SetName("Layout" + std::to_string(next));
      layout = conv_.AddLayout(std::move(created));
    }
    TsgDXFBlock* block = layout ? layout->Block() : nullptr;
    if (block == nullptr) return layoutBlocks_.empty() ? nullptr : layoutBlocks_.front();
    layoutBlocks_.push_back(block);
  }
  return layoutBlocks_[static_cast<std::size_t>(index)];
}

void Tdwg11Reader::ReadContents() {
  conv_.EnsureSectionLinks();
  ctx_.ReportProgress(0, 0, static_cast<int>(std::min<std::uint64_t>(totalBytes_, 0x7FFFFFFF)));
  LayoutBlock(1);
  if (layout_ == TdwgLegacyLayout::Inline) {
    current_ = LayoutBlock(0);
    ReadInlineEntities();
  } else {
    ReadBlockRecords();
    ReadLineTypes();
    ReadLayers();
    ReadStyles();
    ReadViewportRecords();
    ReadAppIds();
    ReadDimStyles();
    ResolveHeaderReferences();
    if (!ctx_.Stopped()) ReadSection(blocksBegin_, blocksEnd_, true);
    if (!ctx_.Stopped()) ReadSection(entitiesBegin_, entitiesEnd_, false);
  }
  FinishLayouts();
  if (failedRecords_ > 0) {
    ctx_.Warnings.push_back(std::to_string(failedRecords_) +
                            (failedRecords_ == 1 ? " record could not be read and was left out"
                                                 : " records could not be read and were left out"));
  }
  ctx_.ReportProgress(2, static_cast<int>(std::min<std::uint64_t>(totalBytes_, 0x7FFFFFFF)),
                      static_cast<int>(std::min<std::uint64_t>(totalBytes_, 0x7FFFFFFF)));
}

void Tdwg11Reader::ReadSection(std::uint64_t begin, std::uint64_t end, bool blocks) {
  inBlocks_ = blocks;
  current_ = blocks ? nullptr : LayoutBlock(0);
  // Jump records may lead anywhere, back included: the bytes read in all are
  // bounded by the section and the moved records together.
  std::uint64_t budget = (end - begin) + (extraEnd_ - extraBegin_);
  // A jump to an address already jumped to would repeat records.
  std::unordered_set<std::uint32_t> jumpedTo;
  TdwgLegacyCursor c(file_, begin, end);
  while (!c.AtEnd()) {
    if (ctx_.Stopped()) break;
    const std::uint64_t start = c.Position();
    jumpPending_ = false;
    ReadRecord(c, begin, blocks);
    // Every record moves the cursor on (ReadRecord guarantees it).
    if (c.Position() <= start) break;
    const std::uint64_t used = c.Position() - start;
    if (used > budget) break;
    budget -= used;
    doneBytes_ += used;
    ReportProgress(doneBytes_);
    if (jumpPending_) {
      if (!jumpedTo.insert(jumpAddress_).second) break;
      std::uint64_t windowBegin = 0, windowEnd = 0, target = 0;
      if (!JumpWindow(jumpAddress_, blocks, windowBegin, windowEnd, target)) break;
      c = TdwgLegacyCursor(file_, windowBegin, windowEnd);
      c.Seek(target);
    }
  }
  EndSequences();
  while (!repeats_.empty()) EndRepeat(1, 1, 0.0, 0.0);
  current_ = nullptr;
  inBlocks_ = false;
}

bool Tdwg11Reader::JumpWindow(std::uint32_t address, bool blocks, std::uint64_t& begin,
                              std::uint64_t& end, std::uint64_t& target) const {
  const std::uint64_t offset = address & kOffsetMask;
  if (address & 0x80000000u) {
    begin = extraBegin_;
    end = extraEnd_;
    target = extraBegin_ + offset;
  } else if (address & 0x40000000u) {
    begin = blocksBegin_;
    end = blocksEnd_;
    target = blocksBegin_ + offset;
  } else {
    // A plain address is one of the section being read.
    begin = blocks ? blocksBegin_ : entitiesBegin_;
    end = blocks ? blocksEnd_ : entitiesEnd_;
    target = offset;
  }
  return target >= begin && target < end;
}

void Tdwg11Reader::ReadInlineEntities() {
  TdwgLegacyCursor c(file_, entitiesBegin_, entitiesEnd_);
  // The header's count bounds the list as well as its end address.
  std::uint32_t left = inlineCount_ == 0 ? 0xFFFFFFFFu : inlineCount_;
  while (!c.AtEnd() && left-- > 0) {
    if (ctx_.Stopped()) break;
    const std::uint64_t start = c.Position();
    bool goOn = false;
    try {
      goOn = ReadInlineRecord(c);
    } catch (const EReadError&) {
      ++failedRecords_;
      goOn = false;
    }
    // Without record lengths an unknown record ends the list.
    if (!goOn || c.Position() <= start) break;
    doneBytes_ += c.Position() - start;
    ReportProgress(doneBytes_);
  }
  EndSequences();
  while (!repeats_.empty()) EndRepeat(1, 1, 0.0, 0.0);
}

void Tdwg11Reader::FinishLayouts() {
  // Every layout block has its layout (LayoutBlock made them in order); the
  // model layout stays first.
  if (activeVport_ != nullptr) conv_.SetActiveVPort(activeVport_);
}

}  // namespace plotwright
