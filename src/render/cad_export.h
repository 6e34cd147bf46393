// The export framework: TsgCADExport handles files, streams and progress;
// TsgSimpleExport binds a drawing image, selects the layouts to export, places
// each on a page and forwards every primitive the image draws to a virtual
// operation that a format writer overrides.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "kernel/geometry_types.h"
#include "platform/bitmap.h"
#include "platform/device_types.h"
#include "render/export_params.h"
#include "render/export_source.h"
#include "render/output_hooks.h"
#include "render/render_errors.h"

namespace plotwright {

// Which layouts an export writes, one page each, in layout order.
enum class TsgLayoutExportMode : std::uint8_t {
  Model = 0,           // model space only
  AllLayouts = 1,      // every paper-space layout
  LayoutByName = 2,    // the layouts named LayoutNameExportMode, ignoring case
  AllPaperSpaces = 3,  // every layout, model first
  CurrentLayout = 4,   // the image's current layout
};

// Stages reported through OnProgress.
enum class TsgProgressStage : std::uint8_t { Starting = 0, Running = 1, Ending = 2 };

class TsgCADExport {
 public:
  using ProgressEvent =
      std::function<void(TsgCADExport& sender, TsgProgressStage stage, int percent)>;

  virtual ~TsgCADExport() = default;
  TsgCADExport(const TsgCADExport&) = delete;
  TsgCADExport& operator=(const TsgCADExport&) = delete;

  ProgressEvent OnProgress;

  virtual void ApplyParams(const TsgExportParams& params) = 0;
  // BeforeExport, SaveToStreamCustom, AfterExport (also when the export fails).
  void SaveToStream(std::ostream& stream);
  // Writes the file under a temporary name in the target's folder and renames it
  // over the target only when complete, so a failed export leaves an earlier
  // file of that name untouched and no partial file behind.
  void SaveToFile(const std::string& file_name);

 protected:
  TsgCADExport() = default;
  virtual void SaveToStreamCustom(std::ostream& stream) = 0;
  virtual void BeforeExport(std::ostream& /*stream*/) {}
  virtual void AfterExport(std::ostream& /*stream*/) {}
  virtual void DoProgress(TsgProgressStage stage, int percent);
};

class TsgSimpleExport : public TsgCADExport {
 public:
  // Works on its own copy of the image: the given image is not changed.
  explicit TsgSimpleExport(const TsgExportSource& image);
  ~TsgSimpleExport() override;

  void ApplyParams(const TsgExportParams& params) override;

  TsgExportSource& Image() { return *image_; }
  const TsgExportSource& Image() const { return *image_; }

  TsgLayoutExportMode LayoutExportMode() const { return layout_export_mode_; }
  void SetLayoutExportMode(std::uint8_t mode) {
    layout_export_mode_ = static_cast<TsgLayoutExportMode>(mode);
  }
  const std::string& LayoutNameExportMode() const { return layout_name_export_mode_; }
  void SetLayoutNameExportMode(std::string name) { layout_name_export_mode_ = std::move(name); }
  bool UsePlotSettings() const { return use_plot_settings_; }
  void SetUsePlotSettings(bool value) { use_plot_settings_ = value; }
  double UnitsPerMM() const { return units_per_mm_; }
  std::int32_t TargetSize() const { return target_size_; }
  std::uint32_t EntityCount() const { return entity_count_; }
  double PenWidth() const { return pen_width_; }

  // The layouts the export writes, in page order (indices into the image's
  // layouts).
  std::vector<int> SelectedLayouts() const;
  // The pages the export writes: the selected layouts, or when none is
  // selected one blank page (index -1), so that no export writes a document
  // without a page. A layout name that matches no layout is an error:
  // EsgExportError "no layout named "NAME"".
  std::vector<int> PagesToExport() const;

  // Primitive operations; the base drops them. Public so that the glyph adapter
  // and tests can drive a writer directly.
  virtual void ClipRects(std::span<const TRect> /*rects*/) {}
  virtual void FillRects(std::span<const TRect> /*rects*/) {}
  virtual void DrawImage(const TRect& /*rect*/, const TsgBitmap& /*bitmap*/) {}
  // The bounding rectangle of the corners, then DrawImage.
  virtual void DrawImagePoints(std::span<const TPoint> corners, const TsgBitmap& bitmap);
  virtual void Pixel(TPoint /*point*/, std::uint32_t /*colour*/) {}
  virtual void Polygon(std::span<const TPoint> /*points*/) {}
  virtual void Polyline(std::span<const TPoint> /*points*/) {}
  virtual void PolyPolygon(std::span<const TPoint> /*points*/,
                           std::span<const std::int32_t> /*counts*/) {}
  virtual void PolyPolyline(std::span<const TPoint> /*points*/,
                            std::span<const std::int32_t> /*counts*/) {}
  // Fill rule of the next PolyPolygon calls: 1 even-odd (the default), 2 non-zero
  // winding (glyph outlines).
  virtual void SetPolyFillMode(int /*mode*/) {}
  virtual void RestoreState() {}
  virtual void SaveState() {}
  // Pen colours are sent only when they change; brush and font colours always.
  virtual void SetColor(std::uint32_t colour, TsgColorTarget kind);
  virtual void SetMiterLimit(double /*limit*/) {}
  virtual void SetPenStyle(std::uint32_t /*flags*/) {}
  virtual void SetFont(const TsgFontInfo& /*font*/) {}
  virtual void SetPenWidth(double width) { pen_width_ = width; }
  virtual void TextRun(const TsgTextRun& /*run*/) {}
  virtual void SetLayer(std::string_view /*name*/, int /*order*/) {}
  std::uint32_t FillColor() const { return fill_color_; }
  std::uint32_t PenColor() const { return pen_color_; }
  // Millimetres per output width unit, handed to the image.
  virtual double UnitSize() const { return 1.0; }
  virtual bool YAxisUp() const { return false; }

 protected:
  // The export loop: one ExportLayout per selected layout.
  void SaveToStreamCustom(std::ostream& stream) override;
  void RunExportLoop();

  virtual void ExportLayout(int page, int layout);
  virtual void CountEntity() {}
  // Counts one drawn entity and reports progress every progress step.
  virtual void ProgressStep();
  virtual TFRect GetDrawBox() const { return image_->DrawBox(); }
  // Device rectangle of the page's drawing: origin (0, 0), the larger side
  // TargetSize millimetres (when set) in output units.
  virtual TRect ComputeOutputRect();
  virtual void BeginPage(int /*page*/) {}
  virtual void EndPage(int /*page*/) {}
  virtual void SetFillColor(std::uint32_t /*rgb*/) {}
  virtual void SetStrokeColor(std::uint32_t /*rgb*/) {}
  virtual bool IsTooLarge(const TsgBitmap& /*bitmap*/) const { return false; }

  void SetUnitsPerMM(double value) { units_per_mm_ = value; }
  void SetTargetSize(std::int32_t value) { target_size_ = value; }

 private:
  class HookBridge;

  std::unique_ptr<TsgExportSource> image_;
  std::unique_ptr<HookBridge> hooks_;
  static constexpr std::uint32_t kUnsentColor = 0x1FFFFFFF;
  std::uint32_t pen_color_ = kUnsentColor;
  std::uint32_t entity_count_ = 0;
  std::uint32_t progress_counter_ = 0;
  std::uint32_t progress_step_ = 0;
  std::uint32_t progress_position_ = 0;
  std::uint32_t fill_color_ = kUnsentColor;
  TsgLayoutExportMode layout_export_mode_ = TsgLayoutExportMode::CurrentLayout;
  std::string layout_name_export_mode_;
  double units_per_mm_ = 1.0;
  std::int32_t target_size_ = 0;
  double pen_width_ = 0.0;
  bool use_plot_settings_ = false;
};

}  // namespace plotwright
