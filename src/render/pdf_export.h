// The PDF writer: one page per exported layout in a PDF 1.4 file, with deflated
// content streams, embedded bitmaps and a document information dictionary. The
// file is assembled in three line lists and written at the end, so every
// cross-reference offset follows from the line lengths.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "render/cad_export.h"
#include "render/pdf_strings.h"

namespace plotwright {

class TsgPDFExport : public TsgSimpleExport {
 public:
  explicit TsgPDFExport(const TsgExportSource& image);

  void ApplyParams(const TsgExportParams& params) override;

  double Quality() const { return quality_; }
  void SetQuality(double value) { quality_ = value; }
  double PageWidth() const { return page_width_; }
  double PageHeight() const { return page_height_; }
  void SetPageSize(double width, double height) {
    page_width_ = width;
    page_height_ = height;
  }
  void SetMargins(double left, double top, double right, double bottom) {
    margin_left_ = left;
    margin_top_ = top;
    margin_right_ = right;
    margin_bottom_ = bottom;
  }
  // Page content from this size on is written as several streams, compressed
  // on a second thread while the page is drawn.
  void SetContentPieceSize(std::size_t bytes) { content_piece_size_ = bytes; }
  // Compressed data past this size in total is held in a temporary file in
  // folder (empty: the system's temporary folder) until the file is written.
  void SetSpill(std::size_t threshold, std::filesystem::path folder = {}) {
    spill_ = std::make_shared<TpdfSpill>(threshold, std::move(folder));
  }
  // Information entries, UTF-8.
  std::string Title = "Layout";
  std::string Author = "Plotwright";
  std::string Creator = "Plotwright";
  std::string Producer = "Plotwright";
  std::string Subject;
  std::string Keywords;

  // A dot of the current pen: a round-capped zero-length stroke, or for a
  // hairline pen a filled square of one device unit (every viewer paints a
  // fill that touches a pixel).
  void Pixel(TPoint point, std::uint32_t colour) override;
  void Polyline(std::span<const TPoint> points) override;
  void Polygon(std::span<const TPoint> points) override;
  void PolyPolyline(std::span<const TPoint> points, std::span<const std::int32_t> counts) override;
  void SetPolyFillMode(int mode) override { winding_fill_ = mode == 2; }
  void PolyPolygon(std::span<const TPoint> points, std::span<const std::int32_t> counts) override;
  void FillRects(std::span<const TRect> rects) override;
  void ClipRects(std::span<const TRect> rects) override;
  void SaveState() override;
  void RestoreState() override;
  void DrawImage(const TRect& rect, const TsgBitmap& bitmap) override;
  // The image mapped onto the parallelogram of its corners.
  void DrawImagePoints(std::span<const TPoint> corners, const TsgBitmap& bitmap) override;
  // Searchable text: the characters as invisible text over the drawn ones.
  void TextRun(const TsgTextRun& run) override;
  // Layers: what follows is marked as content of the layer's group.
  void SetLayer(std::string_view name, int order) override;
  double UnitSize() const override { return 25.4 / 72.0; }
  bool YAxisUp() const override { return true; }

 protected:
  void SaveToStreamCustom(std::ostream& stream) override;
  void BeginPage(int page) override;
  void EndPage(int page) override;
  TRect ComputeOutputRect() override;
  void SetFillColor(std::uint32_t rgb) override;
  void SetStrokeColor(std::uint32_t rgb) override;

 private:
  // Writes the width when it changed and the path's m/l lines; false when the
  // path has no point (nothing written).
  bool WritePath(std::span<const TPoint> points);
  // "x y m" (op 'm') or "x y l" in page units.
  void WritePointLine(TPoint point, char op);
  // After a stroke or fill: a positive width is reset to 0.
  void ResetLineWidth();
  void WriteColor(std::uint32_t rgb, const char* op);
  void WriteRect(const TRect& rect);
  // The dot at point in the current colours, its state kept to itself.
  void WriteDot(TPoint point, const std::uint32_t* colour);
  void WriteOp(const char* op);
  void WriteImageData(const TsgBitmap& bitmap, int bits_per_component);
  // The image object and its resource entry; its number, or -1 when the
  // bitmap is not written (too small, unsupported depth, no palette).
  long long WriteImageObject(const TsgBitmap& bitmap);
  // "q", the placement matrix line, "/Im<n> Do", "Q".
  void PlaceImage(long long number, const std::string& matrix);
  // Marked content of the layer in effect, opened before painting and closed
  // before a change of graphics state (q, Q) and at the end of the page.
  void OpenLayerMark();
  void CloseLayerMark();
  // After the pages: the font and layer objects, their resource entries and
  // the catalog's optional-content properties. Returns the next free object
  // number.
  long long WriteTextAndLayerObjects();
  // Fit of the page placement: the larger side of the drawing gets s mm.
  TRect Fit(double size_mm);
  // Placement on the paper of a layout's own plot settings.
  TRect PlotPaperRect(const TsgLayoutPaper& paper);

  // Empties the line lists and closes the temporary file of their data.
  void ReleaseLines();

  TpdfStrings page_lines_;
  TpdfStrings resource_lines_;
  TpdfStrings image_lines_;
  TFlate nibbles_;
  std::shared_ptr<TpdfSpill> spill_;
  int image_count_ = 0;
  int page_count_ = 0;
  std::size_t contents_line_ = 0;  // "/Contents" line of the open page object
  double quality_ = 0.025;
  TFixed2Scale point_scale_{0.025};
  std::size_t content_piece_size_ = TpdfStrings::kPieceSize;
  // Non-zero winding instead of even-odd for the next poly-polygons.
  bool winding_fill_ = false;
  // The layout's own paper when the page follows its plot settings.
  std::optional<TsgLayoutPaper> plot_paper_;
  double paper_width_ = 210.0;
  double paper_height_ = 297.0;
  double page_width_ = 210.0;
  double page_height_ = 297.0;
  double margin_left_ = 5.0;
  double margin_top_ = 5.0;
  double margin_right_ = 5.0;
  double margin_bottom_ = 5.0;
  double current_line_width_ = -1.0;
  int save_depth_ = 0;  // open "q" of the current page

  // Layers seen, in order of first use; a group's resource name is "/oc" and
  // its position here.
  struct LayerGroup {
    std::string Name;
    int Order = 0;
  };
  std::vector<LayerGroup> layer_groups_;
  std::unordered_map<std::string, int> layer_group_index_;
  bool searchable_text_ = false;
  bool pdf_layers_ = false;
  int wanted_layer_ = -1;  // group of the primitives that follow (-1: none)
  int open_layer_ = -1;    // group whose marked content is open
  // Fonts the invisible text used: /F1 code page 1252, /F2 Unicode.
  bool used_text_font_[2] = {false, false};
};

}  // namespace plotwright
