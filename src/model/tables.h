// Layer and line-type records of the LAYER and LTYPE tables.
#pragma once

#include <memory>
#include <string>

#include "model/entity.h"
#include "model/line_patterns.h"

namespace plotwright {

// Layer flags.
inline constexpr std::uint32_t kLayerFrozen = 0x01;
inline constexpr std::uint32_t kLayerFrozenByNewViewPort = 0x02;
inline constexpr std::uint32_t kLayerLocked = 0x04;
inline constexpr std::uint32_t kLayerXrefLink = 0x10;
inline constexpr std::uint32_t kLayerXrefResolved = 0x20;  // set together with XrefLink

class TsgDXFLayer : public TsgDXFPenTableItem {
 public:
  TsgDXFLayer();
  ~TsgDXFLayer() override;
  const char* ClassName() const override { return "TsgDXFLayer"; }

  TsgDXFLineType* LineType() const override;
  void SetLineType(TsgDXFLineType* lineType) override;
  void SetLineTypeLink(TsgLinkObject link) { lineType_.SetLink(std::move(link)); }
  const TsgTableItem& LineTypeItem() const { return lineType_; }
  double LineWeight() const override { return lineWeight_; }
  void SetLineWeight(double weight) override { lineWeight_ = weight; }
  bool PlotFlag() const { return plot_ != 0; }
  void SetPlotFlag(bool plot) { plot_ = plot ? 1 : 0; }
  // The layer is on.
  bool Visible() const override { return visible_ != 0; }
  void SetVisible(bool on) override { visible_ = on ? 1 : 0; }
  void SetOn(bool on) override { SetVisible(on); }
  bool IsVisible() const override { return Visible(); }
  bool Frozen() const { return (flags_ & kLayerFrozen) != 0; }
  void SetFrozen(bool frozen);
  bool FrozenByNewViewPort() const { return (flags_ & kLayerFrozenByNewViewPort) != 0; }
  void SetFrozenByNewViewPort(bool frozen);
  bool Locked() const { return (flags_ & kLayerLocked) != 0; }
  void SetLocked(bool locked);
  bool XrefLink() const { return (flags_ & kLayerXrefLink) != 0; }
  void SetXrefLink(bool link);
  // Frozen inside the viewport being drawn (set and cleared by the viewport).
  bool FrozenInViewport() const { return frozenInViewport_; }
  void SetFrozenInViewport(bool frozen) { frozenInViewport_ = frozen; }
  // The plot flag is set and the name is not "DEFPOINTS".
  bool IsPlotting() const;
  void SetName(const std::string& name) override;
  // The pattern of the layer's line type; nullptr (solid) without one.
  const TsgLines* Pattern() const override;

  void Prepare(TsgDXFConverter* converter) override;
  void ResolveReferences(TsgDXFConverter* converter) override;
  void ClearData() override;
  void Assign(const TsgDXFEntity& source) override;

 private:
  TsgTableItem lineType_;
  double lineWeight_ = fLineWeightDefault;
  std::uint8_t plot_ = 1;
  std::uint8_t visible_ = 1;
  bool frozenInViewport_ = false;
};

class TsgDXFLineType : public TsgDXFPenTableItem {
 public:
  TsgDXFLineType();
  ~TsgDXFLineType() override;
  const char* ClassName() const override { return "TsgDXFLineType"; }

  // "BYLAYER", "CONTINUOUS" and "BYBLOCK" are stored in that spelling
  // whatever case they arrive in.
  void SetName(const std::string& name) override;
  // Also scales the pattern.
  void SetLineTypeScale(double scale) override;
  TsgLines& Lines() { return *lines_; }
  const TsgLines& Lines() const { return *lines_; }
  const TsgLines* Pattern() const override { return lines_.get(); }
  bool IsByLayer() const;
  bool IsByBlock() const;
  bool IsContinuousName() const;

  void Prepare(TsgDXFConverter* converter) override;
  void ResolveReferences(TsgDXFConverter* converter) override;
  void Assign(const TsgDXFEntity& source) override;

 private:
  std::unique_ptr<TsgLines> lines_;
};

}  // namespace plotwright
