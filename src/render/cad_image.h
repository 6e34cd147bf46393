// The drawing image: owns one loaded drawing (through a shared, reference
// counted database) and turns a layout of it into device-space primitives
// handed to the output hooks. The readers fill the database through the
// image classes of dxf_image.h and dwg_image.h; the exporter draws layouts
// through the TsgExportSource interface.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kernel/errors.h"
#include "kernel/geometry_types.h"
#include "model/colors.h"
#include "model/converter.h"
#include "platform/region.h"
#include "render/export_source.h"

namespace plotwright {

class TsgDXFEntity;
class TsgDXFLayer;
class TsgDXFLayout;
class TsgDXFInsert;
class TsgLines;
class TsgPlotStyleTable;
struct TsgPlotStyle;
struct TsgCADIterate;

// Failures of a drawing image: files that cannot be read, formats without a
// reader.
class EsgImageError : public EsgError {
 public:
  using EsgError::EsgError;
};

// What the image draws for a filled area (solid fills, gradients, hatches,
// multi-polygons): closed rings in the object's plane, the object-to-world
// matrix, the fill colour and how the inside is painted.
struct TsgFillData {
  enum class Mode : std::uint8_t {
    Solid,    // the rings are filled with FillColor
    Pattern,  // PatternSegments (pairs of points, object coordinates) are stroked
    None,     // nothing is drawn
  };
  Mode FillMode = Mode::Solid;
  std::vector<std::vector<TFPoint>> Rings;
  TFMatrix Matrix = IdentityMatrix;
  TsgColorValue FillColor = ByLayerColor;
  std::vector<TFPoint> PatternSegments;
};

class TsgCADPolyPolygon;
// How the drawing model's fill classes are drawn: the mode, the fill colour
// (gradients: their first colour, grey in draw mode 2) and the object-to-world
// matrix.
TsgFillData::Mode DescribeModelFill(const TsgCADPolyPolygon& fill, std::uint8_t drawMode,
                                    TsgColorValue& colour, TFMatrix& matrix);

class TsgCADImage : public TsgExportSource {
 public:
  TsgCADImage();
  // An image on an existing database (shared: its count is raised).
  explicit TsgCADImage(TsgConverterRef converter);
  ~TsgCADImage() override;
  TsgCADImage(const TsgCADImage&) = delete;
  TsgCADImage& operator=(const TsgCADImage&) = delete;

  // --- loading --------------------------------------------------------------
  // Reads a drawing file: the database learns the file's bare name and gets
  // the file's folder at the front of its search paths (external references,
  // fonts and images are found there; the process's current directory is
  // never changed). Reader errors propagate after the database's loading
  // state is reset.
  void LoadFromFile(const std::string& name);
  // Reads a drawing held in memory. The base image has no reader.
  virtual void LoadFromStream(std::span<const std::uint8_t> data);
  const std::string& FileName() const { return file_name_; }
  // Warnings of the last load (the drawing loaded, with something left out).
  const std::vector<std::string>& LoadWarnings() const { return load_warnings_; }

  TsgDXFConverter& Converter() const { return *converter_; }
  const TsgConverterRef& ConverterRef() const { return converter_; }

  // --- layouts --------------------------------------------------------------
  TsgDXFLayout* CurrentLayout() const { return current_layout_; }
  // Makes a layout current and recomputes DrawBox.
  void SetCurrentLayout(TsgDXFLayout* layout);
  // Extents of what the current layout draws: its box, less what lies only on
  // layers that are not drawn (off, frozen, or not plotting unless every
  // layer is asked for), inside blocks too.
  const TFRect& LayoutExtents() const { return layout_extents_; }

  // --- drawing --------------------------------------------------------------
  const TFMatrix& DrawMatrix() const { return draw_matrix_; }
  // Recomputes DrawBox for the current layout (after settings changed).
  void UpdateDrawBox();

  // --- TsgExportSource --------------------------------------------------------
  std::unique_ptr<TsgExportSource> CreateExportCopy() const override;
  int LayoutCount() const override;
  std::string LayoutName(int index) const override;
  int CurrentLayoutIndex() const override;
  void SetCurrentLayout(int index) override;
  std::optional<TsgLayoutPaper> LayoutPaper(int index) const override;
  std::uint32_t CountEntities(int index) const override;
  TFRect DrawBox() const override { return draw_box_; }
  void DrawLayout(const TRect& device) override;
  void SetBorderRatio(double ratio) override;
  void SetBorderMode(std::uint8_t mode) override;
  void SetNoBorder(bool value) override;
  void SetUsePlotSettings(bool value) override;
  void SetPlotAllLayers(bool value) override;

  // The colour an entity is drawn in (before special codes are replaced).
  TsgColorValue EntityColor(const TsgDXFEntity& entity, const TsgDXFInsert* insert) const;
  // The colour value sent to the hooks for a resolved colour: special codes
  // become DefaultColor.
  std::uint32_t OutputColor(TsgColorValue colour) const;
  // Stroke width in output units for an entity's effective line weight.
  double LineWidthFor(const TsgDXFEntity& entity, const TsgDXFInsert* insert) const;
  // A resolved colour through the plot-style table in use (unchanged without
  // one); the entity, when given, tells its colour index.
  TsgColorValue PlotStyledColor(TsgColorValue colour, const TsgDXFEntity* entity,
                                const TsgDXFInsert* insert) const;
  // The plot-style table of the current layout, null when none applies.
  const TsgPlotStyleTable* ActivePlotStyle() const;
  void SetPlotStyleTable(std::shared_ptr<const TsgPlotStyleTable> table) override;
  void SetPlotStyleAuto(bool value) override;

 protected:
  // A new image of the same class on the same database (export copies).
  virtual std::unique_ptr<TsgCADImage> CreateSameClass() const;
  // Reads a file's bytes that the image may keep or consume (LoadFromFile
  // hands them over, so a reader that needs its own buffer takes this one
  // instead of copying). The base reads them through LoadFromStream.
  virtual void LoadFromFileBytes(std::vector<char> bytes);
  // After a reader has filled the database: the current layout is set (the
  // one already current, else model space).
  void FinishLoad();
  void AddWarning(std::string warning) { load_warnings_.push_back(std::move(warning)); }
  // Fill geometry of an entity of a fill kind; false when the entity carries
  // none the image knows how to draw.
  virtual bool GetFillData(const TsgDXFEntity& entity, TsgFillData& fill) const;

 private:
  class Painter;
  friend class Painter;

  TsgConverterRef converter_;
  TsgDXFLayout* current_layout_ = nullptr;
  std::string file_name_;
  std::vector<std::string> load_warnings_;
  TFRect layout_extents_ = EmptyBox;
  void UpdateLayoutExtents();
  TFRect draw_box_ = MakeZeroBox();
  TFMatrix draw_matrix_ = IdentityMatrix;
  // The table the current layout names (with PlotStyleAuto), and the tables
  // already read, by the name the layouts give.
  std::shared_ptr<const TsgPlotStyleTable> layout_style_;
  std::vector<std::pair<std::string, std::shared_ptr<const TsgPlotStyleTable>>> style_cache_;
  void UpdateLayoutStyle();

  static TFRect MakeZeroBox() { return TFRect{{0, 0, 0}, {0, 0, 0}}; }
};

// The layer an entity is judged and coloured by: its own layer, or for an
// entity on layer "0" (or without layer) inside an insert, the effective
// layer of that insert (its own when not "0", else its parent's).
const TsgDXFLayer* ResolvedLayer(const TsgDXFEntity& entity, const TsgDXFInsert* insert);

}  // namespace plotwright
