// Dimension style record of the DIMSTYLE table: the dimension variables, the
// text style and the four arrow blocks; and the per-object overrides of a
// style (TsgDXFDimensionProperties) that dimensions, leaders and tolerances
// carry.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "model/entity.h"
#include "model/header_vars.h"

namespace plotwright {

class TsgDXFStyle;
class TsgDXFBlock;
class TsgDXFInsert;
class TsgCADExtendedData;

// Numbers of the dimension variables: the bit of each in OverrideFlags.
enum TsgDimVar : int {
  dvDimAsz = 0,
  dvDimBlk = 1,
  dvDimBlk1 = 2,
  dvDimBlk2 = 3,
  dvDimRBlk = 4,
  dvDimSD1 = 5,
  dvDimSD2 = 6,
  dvDimSE1 = 7,
  dvDimSE2 = 8,
  dvDimClrD = 9,
  dvDimClrE = 10,
  dvDimClrT = 11,
  dvDimLwD = 12,
  dvDimLwE = 13,
  dvDimTix = 14,
  dvDimLFac = 15,
  dvDimDec = 16,
  dvDimTxt = 17,
  dvDimTad = 18,
  dvDimCen = 19,
  dvDimTxSty = 20,
  dvDimGap = 21,
  dvDimExe = 22,
  dvDimExo = 23,
  dvDimTih = 24,
  dvDimToh = 25,
  dvDimScale = 26,
  dvDimSah = 29,
};

// DXF group code of a variable number (0 for numbers without one), and the
// number of a group code (-1 when no variable has it).
int DimVarCode(int number);
int DimVarOfCode(int code);

// Arrow kinds: 0 "_CLOSEDFILLED" ... 18 "_INTEGRAL", 19 "_USERARROW", 20 "_NONE".
inline constexpr int kArrowKindCount = 21;
inline constexpr int kArrowUser = 19;
inline constexpr int kArrowNone = 20;
inline constexpr std::uint8_t kArrowUnset = 255;
// Table name of a kind ("" outside 0..20).
std::string_view ArrowKindName(int kind);
// Kind of a block name: upper-cased, "_" prefixed when missing; a name outside
// the table gives 19, an empty name defaultKind.
int ArrowKindOfName(std::string_view name, int defaultKind = 0);

class TsgDXFDimensionStyle : public TsgDXFPenTableItem {
 public:
  TsgDXFDimensionStyle();
  ~TsgDXFDimensionStyle() override;
  const char* ClassName() const override { return "TsgDXFDimensionStyle"; }

  // --- where a variable is read from and written to -------------------------
  // A style answers itself; overrides answer themselves or their parent.
  virtual TsgDXFDimensionStyle* ValueSource(int number, bool forWrite);
  const TsgDXFDimensionStyle* ValueSource(int number) const {
    return const_cast<TsgDXFDimensionStyle*>(this)->ValueSource(number, false);
  }
  virtual TsgDXFDimensionStyle* ParentStyle() const { return nullptr; }
  virtual std::uint32_t OverrideFlags() const { return 0; }
  virtual void SetParentStyle(TsgDXFDimensionStyle*) {}

  // --- variables through ValueSource ----------------------------------------
  double DimAsz() const { return ValueSource(dvDimAsz)->vars_.DimAsz; }
  void SetDimAsz(double v) { ValueSource(dvDimAsz, true)->vars_.DimAsz = v; }
  bool DimSD1() const { return ValueSource(dvDimSD1)->vars_.DimSD1; }
  void SetDimSD1(bool v) { ValueSource(dvDimSD1, true)->vars_.DimSD1 = v; }
  bool DimSD2() const { return ValueSource(dvDimSD2)->vars_.DimSD2; }
  void SetDimSD2(bool v) { ValueSource(dvDimSD2, true)->vars_.DimSD2 = v; }
  bool DimSE1() const { return ValueSource(dvDimSE1)->vars_.DimSE1; }
  void SetDimSE1(bool v) { ValueSource(dvDimSE1, true)->vars_.DimSE1 = v; }
  bool DimSE2() const { return ValueSource(dvDimSE2)->vars_.DimSE2; }
  void SetDimSE2(bool v) { ValueSource(dvDimSE2, true)->vars_.DimSE2 = v; }
  TsgColorCAD DimClrD() const { return ValueSource(dvDimClrD)->vars_.DimClrD; }
  void SetDimClrD(const TsgColorCAD& v) { ValueSource(dvDimClrD, true)->vars_.DimClrD = v; }
  TsgColorCAD DimClrE() const { return ValueSource(dvDimClrE)->vars_.DimClrE; }
  void SetDimClrE(const TsgColorCAD& v) { ValueSource(dvDimClrE, true)->vars_.DimClrE = v; }
  TsgColorCAD DimClrT() const { return ValueSource(dvDimClrT)->vars_.DimClrT; }
  void SetDimClrT(const TsgColorCAD& v) { ValueSource(dvDimClrT, true)->vars_.DimClrT = v; }
  double DimLwD() const { return ValueSource(dvDimLwD)->vars_.DimLwD; }
  void SetDimLwD(double v) { ValueSource(dvDimLwD, true)->vars_.DimLwD = v; }
  double DimLwE() const { return ValueSource(dvDimLwE)->vars_.DimLwE; }
  void SetDimLwE(double v) { ValueSource(dvDimLwE, true)->vars_.DimLwE = v; }
  std::int32_t DimTix() const { return ValueSource(dvDimTix)->vars_.DimTix; }
  void SetDimTix(std::int32_t v) { ValueSource(dvDimTix, true)->vars_.DimTix = v; }
  double DimLFac() const { return ValueSource(dvDimLFac)->vars_.DimLFac; }
  void SetDimLFac(double v) { ValueSource(dvDimLFac, true)->vars_.DimLFac = v; }
  std::int32_t DimDec() const { return ValueSource(dvDimDec)->vars_.DimDec; }
  void SetDimDec(std::int32_t v) { ValueSource(dvDimDec, true)->vars_.DimDec = v; }
  double DimTxt() const { return ValueSource(dvDimTxt)->vars_.DimTxt; }
  void SetDimTxt(double v) { ValueSource(dvDimTxt, true)->vars_.DimTxt = v; }
  std::int32_t DimTad() const { return ValueSource(dvDimTad)->vars_.DimTad; }
  void SetDimTad(std::int32_t v) { ValueSource(dvDimTad, true)->vars_.DimTad = v; }
  double DimCen() const { return ValueSource(dvDimCen)->vars_.DimCen; }
  void SetDimCen(double v) { ValueSource(dvDimCen, true)->vars_.DimCen = v; }
  double DimGap() const { return ValueSource(dvDimGap)->vars_.DimGap; }
  void SetDimGap(double v) { ValueSource(dvDimGap, true)->vars_.DimGap = v; }
  double DimExe() const { return ValueSource(dvDimExe)->vars_.DimExe; }
  void SetDimExe(double v) { ValueSource(dvDimExe, true)->vars_.DimExe = v; }
  double DimExo() const { return ValueSource(dvDimExo)->vars_.DimExo; }
  void SetDimExo(double v) { ValueSource(dvDimExo, true)->vars_.DimExo = v; }
  bool DimTih() const { return ValueSource(dvDimTih)->vars_.DimTih; }
  void SetDimTih(bool v) { ValueSource(dvDimTih, true)->vars_.DimTih = v; }
  bool DimToh() const { return ValueSource(dvDimToh)->vars_.DimToh; }
  void SetDimToh(bool v) { ValueSource(dvDimToh, true)->vars_.DimToh = v; }
  double DimScale() const { return ValueSource(dvDimScale)->vars_.DimScale; }
  void SetDimScale(double v) { ValueSource(dvDimScale, true)->vars_.DimScale = v; }
  bool DimSah() const { return ValueSource(dvDimSah)->vars_.DimSah; }
  void SetDimSah(bool v) { ValueSource(dvDimSah, true)->vars_.DimSah = v; }
  // 0 text inside horizontal, 2 outside horizontal, 1 aligned.
  int TextAlignMode() const { return DimTih() ? 0 : (DimToh() ? 2 : 1); }

  TsgDXFStyle* DimTxSty() const;
  void SetDimTxSty(TsgDXFStyle* style);
  void SetDimTxStyLink(TsgLinkObject link);
  const TsgTableItem& DimTxStyItem() const { return ValueSource(dvDimTxSty)->textStyle_; }

  // --- arrows (slots 1 common, 2 first, 3 second, 4 leader) -------------------
  // Slots 2..4 answer the slot-1 block when they have none.
  TsgDXFBlock* ArrowBlock(int slot) const;
  // The slot's own block (no fallback), nullptr outside 1..4.
  TsgDXFBlock* OwnArrowBlock(int slot) const;
  // Slot 1 answers 0 for unset; slots 2..4 the resolved slot-1 kind.
  int ArrowKind(int slot) const;
  // Accepts a block or a block record (nullptr clears); the kind follows the
  // block's name.
  void SetArrowBlock(int slot, TsgDXFEntity* blockOrRecord);
  // An unresolved block reference (by handle); the kind becomes 19.
  void SetArrowBlockLink(int slot, TsgLinkObject link);
  // Stores the kind; for a table kind other than 19 the block of that name
  // (created with its built-in geometry when missing) becomes the slot's block.
  void SetArrowKind(int slot, int kind);

  TsgDimStyle& Vars() { return vars_; }
  const TsgDimStyle& Vars() const { return vars_; }
  // Copies the header's dimension variables (the built-in ones without a
  // header) and clears the text style.
  void SetHeaderDefaults(const TsgHeadVarStruct* header);

  // Gives every arrow slot without a block the block of its kind.
  void Prepare(TsgDXFConverter* converter) override;
  void ResolveReferences(TsgDXFConverter* converter) override;
  void ClearData() override;
  void Assign(const TsgDXFEntity& source) override;

 protected:
  // A reference to a block that forgets it when the block goes away (the
  // block's list of referencing inserts carries the notice).
  struct ArrowSlot {
    std::unique_ptr<TsgDXFInsert> ref;
    std::unique_ptr<TsgLinkObject> link;
  };
  TsgDXFBlock* SlotBlock(int index) const;
  void SetSlotBlock(int index, TsgDXFBlock* block);

  std::array<ArrowSlot, 4> arrows_;
  TsgTableItem textStyle_;
  TsgDimStyle vars_;
};

// The overrides of one dimension, leader or tolerance: a style whose values
// answer for the variables whose override bit is set, the parent style for
// the others.
class TsgDXFDimensionProperties : public TsgDXFDimensionStyle {
 public:
  const char* ClassName() const override { return "TsgDXFDimensionProperties"; }
  TsgDXFDimensionStyle* ValueSource(int number, bool forWrite) override;
  using TsgDXFDimensionStyle::ValueSource;
  TsgDXFDimensionStyle* ParentStyle() const override;
  std::uint32_t OverrideFlags() const override { return overrideFlags_; }
  void SetOverrideFlags(std::uint32_t flags) { overrideFlags_ = flags; }
  // Drops every override; with a style, copies its values and follows it.
  void SetParentStyle(TsgDXFDimensionStyle* style) override;
  void SetParentLink(TsgLinkObject link);
  // Follows style for the variables not overridden, keeping the overrides.
  void AdoptParent(TsgDXFDimensionStyle* style);
  const TsgTableItem& ParentItem() const { return parent_; }
  bool IsOverridden(int number) const {
    return number >= 0 && number < 32 && (overrideFlags_ >> number) & 1u;
  }
  void Prepare(TsgDXFConverter* converter) override;
  void ResolveReferences(TsgDXFConverter* converter) override;
  void ClearData() override;

  // Appends the "ACAD" "DSTYLE" frame of the overridden variables; false
  // when nothing is overridden.
  bool WriteOverrideData(TsgCADExtendedData& list) const;

 private:
  TsgTableItem parent_;
  std::uint32_t overrideFlags_ = 0;
};

// One dimension-variable override as the "ACAD" extended data of a
// dimension, leader or tolerance keeps it: a 1070 item naming the variable's
// group code, then the item with its value.
struct TsgDimVarOverride {
  int Code = 0;
  int ValueCode = 0;  // 1070, 1040 or 1005
  double Number = 0.0;
  std::int32_t Integer = 0;
  std::uint64_t Handle = 0;
};

// The objects an override names by handle, resolved the way each reader
// finds its references.
class TsgDimOverrideLinks {
 public:
  virtual ~TsgDimOverrideLinks() = default;
  // Group 340: the text style.
  virtual void SetTextStyle(TsgDXFDimensionProperties& p, std::uint64_t handle) = 0;
  // Groups 342, 343, 344 (slots 1, 2, 3: DIMBLK, DIMBLK1, DIMBLK2) and 341
  // (slot 4, DIMLDRBLK): a block record, never handle 0.
  virtual void SetArrowBlock(TsgDXFDimensionProperties& p, int slot, std::uint64_t handle) = 0;
};

// Sets the dimension variable an override names; codes of no variable are
// ignored. A zero arrow-block handle means the closed filled arrow.
void ApplyDimVarOverride(TsgDXFDimensionProperties& p, const TsgDimVarOverride& o,
                         TsgDimOverrideLinks& links);

// The style an annotation entity (dimension, leader) refers to and its
// optional overrides: both entity kinds bind them the same way.
struct TsgDimStyleUse {
  TsgTableItem& Item;
  std::unique_ptr<TsgDXFDimensionProperties>& Overrides;

  TsgDXFDimensionStyle* Style() const;
  // An override set is never taken as a style of its own.
  void SetStyle(TsgDXFDimensionStyle* style);
  void SetLink(TsgLinkObject link);
  // The overrides, created on first use over the current style.
  TsgDXFDimensionProperties& Properties(TsgDXFConverter* converter);
};

}  // namespace plotwright
