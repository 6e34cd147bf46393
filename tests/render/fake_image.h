// A drawing image for export tests: layouts with fixed boxes whose drawing is a
// script of primitives sent through the output hooks.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "render/export_source.h"

namespace plotwright::testing {

// Replaces a real drawing in export tests with scripted layouts. A FakeImage owns only its current
// index and box; the layouts and the log of what was drawn sit in a FakeDrawing behind a shared
// pointer, so whatever an export copy draws shows up in the object the test holds. DrawLayout logs
// the state first and then runs the current layout's script on the output hooks.
struct FakeLayout {
  std::string Name;
  // Left top and right bottom corners, with y growing upwards: a square of 100 by 100.
  TFRect Box{{0, 100, 0}, {100, 0, 0}};
  std::optional<TsgLayoutPaper> Paper;
  std::uint32_t Entities = 1;
  // May stay empty: the layout is then logged as drawn but sends nothing.
  std::function<void(TsgOutputHooks&, const TRect&)> Draw;
};

// What the drawing saw; shared by an image and its export copies.
struct FakeDrawing {
  std::vector<FakeLayout> Layouts;
  // This vector and those below gain one element per logged drawing, so equal indexes describe the
  // same DrawLayout call.
  std::vector<int> DrawnLayouts;
  std::vector<TRect> DrawnRects;
  std::vector<std::uint8_t> ColorOverrideWhileDrawing;
  std::vector<bool> ExportModeWhileDrawing;
  std::vector<bool> UsePlotSettingsWhileDrawing;
  std::vector<double> UnitSizeWhileDrawing;
  bool ThrowWhileDrawing = false;
};

class FakeImage : public TsgExportSource {
 public:
  explicit FakeImage(std::shared_ptr<FakeDrawing> drawing, int current = 0)
      : drawing_(std::move(drawing)), current_(current) {
    // An index outside the layouts, such as -1, leaves the box empty, which lets a test start with
    // no current layout.
    if (current_ >= 0 && current_ < LayoutCount()) draw_box_ = drawing_->Layouts[current_].Box;
  }

  std::unique_ptr<TsgExportSource> CreateExportCopy() const override {
    // The copy shares drawing_ but has its own current_ and draw_box_, so a layout change in the
    // copy does not reach the source.
    return std::make_unique<FakeImage>(*this);
  }
  int LayoutCount() const override { return static_cast<int>(drawing_->Layouts.size()); }
  std::string LayoutName(int index) const override { return drawing_->Layouts.at(index).Name; }
  int CurrentLayoutIndex() const override { return current_; }
  void SetCurrentLayout(int index) override {
    current_ = index;
    draw_box_ = drawing_->Layouts.at(index).Box;
  }
  std::optional<TsgLayoutPaper> LayoutPaper(int index) const override {
    return drawing_->Layouts.at(index).Paper;
  }
  std::uint32_t CountEntities(int index) const override {
    return drawing_->Layouts.at(index).Entities;
  }
  TFRect DrawBox() const override { return draw_box_; }
  void DrawLayout(const TRect& device) override {
    if (current_ < 0) return;
    drawing_->DrawnLayouts.push_back(current_);
    drawing_->DrawnRects.push_back(device);
    drawing_->ColorOverrideWhileDrawing.push_back(ColorOverride());
    drawing_->ExportModeWhileDrawing.push_back(ExportMode());
    drawing_->UsePlotSettingsWhileDrawing.push_back(UsePlotSettings());
    drawing_->UnitSizeWhileDrawing.push_back(UnitSize());
    // Thrown after the log entries and before the script, so a test can see which layout failed
    // while no primitive of it was sent.
    if (drawing_->ThrowWhileDrawing) throw std::runtime_error("drawing failed");
    const FakeLayout& layout = drawing_->Layouts.at(current_);
    if (layout.Draw && OutputHooks() != nullptr) layout.Draw(*OutputHooks(), device);
  }

 private:
  std::shared_ptr<FakeDrawing> drawing_;
  int current_ = 0;
  TFRect draw_box_{};
};

inline TFRect Box(double left, double bottom, double right, double top) {
  return TFRect{{left, top, 0}, {right, bottom, 0}};
}

}  // namespace plotwright::testing
