// What an exporter needs of a drawing image: its layouts, making one current,
// the box of the current layout, drawing it into a device rectangle through the
// output hooks, and the drawing settings the exporter adjusts. The drawing image
// implements it; tests implement it with images that emit known primitives.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kernel/geometry_types.h"
#include "render/output_hooks.h"

namespace plotwright {

class TsgPlotStyleTable;

// Paper of a layout's plot settings, millimetres, as stored (not yet rotated).
struct TsgLayoutPaper {
  double Width = 0.0;
  double Height = 0.0;
  // 0, 1 = 90 degrees, 2 = 180 degrees, 3 = 270 degrees.
  std::uint8_t Rotation = 0;
  // Unprintable edges of the paper as plotted (after the rotation), mm.
  double MarginLeft = 0.0;
  double MarginBottom = 0.0;
  double MarginRight = 0.0;
  double MarginTop = 0.0;
};

class TsgExportSource {
 public:
  virtual ~TsgExportSource() = default;

  // A working image for one export: it sees the same drawing and starts with a
  // copy of this image's settings, so the export never changes this image.
  virtual std::unique_ptr<TsgExportSource> CreateExportCopy() const = 0;

  // Layouts in drawing order; index 0 is model space.
  virtual int LayoutCount() const = 0;
  virtual std::string LayoutName(int index) const = 0;
  // The current layout, -1 when there is none.
  virtual int CurrentLayoutIndex() const = 0;
  // Makes a layout current and recomputes DrawBox.
  virtual void SetCurrentLayout(int index) = 0;
  // Paper of the layout's plot settings, when it has any.
  virtual std::optional<TsgLayoutPaper> LayoutPaper(int index) const = 0;
  // Entities the layout holds, counting those inside inserts with a block.
  virtual std::uint32_t CountEntities(int index) const = 0;
  // Makes sure the drawing is ready for iteration (parameters in place).
  virtual void PrepareIteration() {}
  // Extents of the current layout plus the border.
  virtual TFRect DrawBox() const = 0;
  // Draws the current layout into a device rectangle through the hooks;
  // nothing happens without a current layout.
  virtual void DrawLayout(const TRect& device) = 0;

  void SetOutputHooks(TsgOutputHooks* hooks) { hooks_ = hooks; }
  TsgOutputHooks* OutputHooks() const { return hooks_; }

  // Settings. Colours are 0x00BBGGRR.
  std::uint32_t BackgroundColor() const { return background_color_; }
  // Also derives ShadowColor: the grey of 0.7 times the background's luminance.
  virtual void SetBackgroundColor(std::uint32_t colour);
  std::uint32_t ShadowColor() const { return shadow_color_; }
  std::uint32_t DefaultColor() const { return default_color_; }
  virtual void SetDefaultColor(std::uint32_t colour) { default_color_ = colour; }
  // 0 colour, 1 black and white, 2 grey.
  std::uint8_t DrawMode() const { return draw_mode_; }
  virtual void SetDrawMode(std::uint8_t mode) { draw_mode_ = mode; }
  // 1 while an export runs.
  std::uint8_t ColorOverride() const { return color_override_; }
  virtual void SetColorOverride(std::uint8_t value) { color_override_ = value; }
  double BorderRatio() const { return border_ratio_; }
  virtual void SetBorderRatio(double ratio) { border_ratio_ = ratio; }
  // 0: BorderRatio is a distance; 1: a fraction of the extents.
  std::uint8_t BorderMode() const { return border_mode_; }
  virtual void SetBorderMode(std::uint8_t mode) { border_mode_ = mode; }
  bool NoBorder() const { return no_border_; }
  virtual void SetNoBorder(bool value) { no_border_ = value; }
  bool ShowLineWeight() const { return show_line_weight_; }
  virtual void SetShowLineWeight(bool value) { show_line_weight_ = value; }
  double LineWeightScale() const { return line_weight_scale_; }
  virtual void SetLineWeightScale(double value) { line_weight_scale_ = value; }
  double DefaultLineWidth() const { return default_line_width_; }
  virtual void SetDefaultLineWidth(double value) { default_line_width_ = value; }
  // Millimetres per output width unit; 0 counts as 1.
  double UnitSize() const { return unit_size_; }
  virtual void SetUnitSize(double value) { unit_size_ = value; }
  // Draw layers that do not plot (plot flag off, DEFPOINTS) as well.
  bool PlotAllLayers() const { return plot_all_layers_; }
  virtual void SetPlotAllLayers(bool value) { plot_all_layers_ = value; }
  bool UsePlotSettings() const { return use_plot_settings_; }
  virtual void SetUsePlotSettings(bool value) { use_plot_settings_ = value; }
  bool ExportMode() const { return export_mode_; }
  virtual void SetExportMode(bool value) { export_mode_ = value; }
  // The plot-style table colours and widths go through (null: none).
  const std::shared_ptr<const TsgPlotStyleTable>& PlotStyleTable() const { return plot_style_; }
  virtual void SetPlotStyleTable(std::shared_ptr<const TsgPlotStyleTable> table) {
    plot_style_ = std::move(table);
  }
  // Each layout uses the table its plot settings name (found beside the
  // drawing or on the font search path) instead.
  bool PlotStyleAuto() const { return plot_style_auto_; }
  virtual void SetPlotStyleAuto(bool value) { plot_style_auto_ = value; }
  // Texts are also handed over as characters (OnTextRun).
  bool SearchableText() const { return searchable_text_; }
  void SetSearchableText(bool value) { searchable_text_ = value; }
  // The layer of every drawn entity is sent ahead of it (OnSetLayer).
  bool LayerMarks() const { return layer_marks_; }
  void SetLayerMarks(bool value) { layer_marks_ = value; }
  // 3: TrueType text is always drawn as glyph outlines.
  std::uint8_t TextMode() const { return text_mode_; }
  virtual void SetTextMode(std::uint8_t mode) { text_mode_ = mode; }

 protected:
  TsgExportSource() = default;
  TsgExportSource(const TsgExportSource&) = default;
  TsgExportSource& operator=(const TsgExportSource&) = default;

 private:
  TsgOutputHooks* hooks_ = nullptr;
  std::uint32_t background_color_ = 0xFFFFFF;
  std::uint32_t shadow_color_ = 0xB2B2B2;
  std::uint32_t default_color_ = 0x000000;
  std::uint8_t draw_mode_ = 0;
  std::uint8_t color_override_ = 0;
  double border_ratio_ = 0.125;
  std::uint8_t border_mode_ = 0;
  bool no_border_ = false;
  bool show_line_weight_ = true;
  double line_weight_scale_ = 0.0;
  double default_line_width_ = 0.0;
  double unit_size_ = 0.0;
  bool use_plot_settings_ = false;
  bool plot_all_layers_ = false;
  bool export_mode_ = false;
  std::uint8_t text_mode_ = 0;
  bool searchable_text_ = false;
  bool layer_marks_ = false;
  std::shared_ptr<const TsgPlotStyleTable> plot_style_;
  bool plot_style_auto_ = false;
};

// The grey derived from a background colour (0x00BBGGRR).
std::uint32_t ShadowColorOf(std::uint32_t background);

}  // namespace plotwright
