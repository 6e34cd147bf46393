#include "render/cad_image.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "kernel/file_bytes.h"
#include "kernel/font_search.h"
#include "kernel/geometry.h"
#include "model/blocks.h"
#include "model/converter.h"
#include "model/hatches.h"
#include "model/inserts.h"
#include "model/layouts.h"
#include "model/plot_settings.h"
#include "model/tables.h"
#include "model/xref_layers.h"
#include "render/draw_painter.h"
#include "render/plot_style.h"

namespace plotwright {

namespace {

bool IsLayerZero(const TsgDXFLayer* layer) { return layer && layer->Name() == "0"; }

// Files larger than this are refused before any memory is taken for them.
constexpr std::uintmax_t kMaxDrawingFileSize = std::uintmax_t{4} << 30;

// Readers add a few bytes of end padding to the buffer they are given.
constexpr std::size_t kReadPaddingRoom = 16;

std::vector<char> ReadWholeFile(const std::string& name) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path path(name);
  if (!fs::is_regular_file(path, ec))
    throw EsgImageError("Cannot open the drawing file \"" + name + "\": no such file");
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) throw EsgImageError("Cannot read the drawing file \"" + name + "\": " + ec.message());
  if (size > kMaxDrawingFileSize)
    throw EsgImageError("The drawing file \"" + name + "\" is too large");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EsgImageError("Cannot open the drawing file \"" + name + "\"");
  std::vector<char> data;
  if (!ReadStreamBytes(in, static_cast<std::size_t>(size), kReadPaddingRoom, data))
    throw EsgImageError("Cannot read the drawing file \"" + name + "\"");
  return data;
}

// The database's view rotation without the screen mirror it carries for
// y-down devices.
TFMatrix ModelViewRotation(const TsgDXFConverter& converter) {
  if (converter.YUpDevice()) return converter.ViewMatrix();
  return FMatMul(converter.ViewMatrix(), ScaleMatrix(1.0, -1.0, 1.0));
}

bool IsIdentity(const TFMatrix& m) { return m == IdentityMatrix; }

}  // namespace

const TsgDXFLayer* ResolvedLayer(const TsgDXFEntity& entity, const TsgDXFInsert* insert) {
  const TsgDXFLayer* layer = XrefDependentLayer(entity, entity.Layer(), insert);
  if (insert && (!layer || IsLayerZero(layer))) {
    // The insert chain is set by the traversal; the guard keeps a corrupt
    // chain finite.
    int guard = 0;
    for (const TsgDXFInsert* i = insert; i && guard < 100000; i = i->ParentInsert(), ++guard) {
      const TsgDXFLayer* l = i->Layer();
      if (l && !IsLayerZero(l)) return l;
    }
  }
  return layer;
}

TsgCADImage::TsgCADImage()
    : converter_(TsgConverterRef::Adopt(new TsgDXFConverter(TsgConverterParams{}))) {}

TsgCADImage::TsgCADImage(TsgConverterRef converter) : converter_(std::move(converter)) {
  if (!converter_) converter_ = TsgConverterRef::Adopt(new TsgDXFConverter(TsgConverterParams{}));
}

TsgCADImage::~TsgCADImage() = default;

void TsgCADImage::LoadFromFile(const std::string& name) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path full = fs::absolute(fs::path(name), ec);
  if (ec) full = fs::path(name);
  std::vector<char> data = ReadWholeFile(full.string());
  file_name_ = full.string();
  TsgDXFConverter& c = *converter_;
  c.FileName = full.filename().string();
  // References inside the drawing are resolved against its own folder first.
  const std::string folder = full.parent_path().string();
  auto& paths = c.SearchPaths;
  paths.erase(std::remove(paths.begin(), paths.end(), folder), paths.end());
  paths.insert(paths.begin(), folder);
  try {
    // The bytes go to the reader, which frees them once the drawing is read.
    LoadFromFileBytes(std::move(data));
  } catch (...) {
    c.SetLoadState(TsgLoadState::Normal);
    throw;
  }
}

void TsgCADImage::LoadFromFileBytes(std::vector<char> bytes) {
  LoadFromStream(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                               bytes.size()));
}

void TsgCADImage::LoadFromStream(std::span<const std::uint8_t> /*data*/) {
  throw EsgImageError("This drawing image has no reader");
}

void TsgCADImage::FinishLoad() {
  TsgDXFConverter& c = *converter_;
  TsgDXFLayout* layout = current_layout_;
  bool listed = false;
  for (int i = 0; layout && i < c.LayoutCount(); ++i) listed = listed || c.LayoutAt(i) == layout;
  if (!listed) layout = c.LayoutAt(0);
  SetCurrentLayout(layout);
}

std::unique_ptr<TsgCADImage> TsgCADImage::CreateSameClass() const {
  return std::make_unique<TsgCADImage>(converter_);
}

std::unique_ptr<TsgExportSource> TsgCADImage::CreateExportCopy() const {
  std::unique_ptr<TsgCADImage> copy = CreateSameClass();
  // Settings, hooks excepted: the export plugs its own.
  copy->TsgExportSource::operator=(*this);
  copy->SetOutputHooks(nullptr);
  copy->file_name_ = file_name_;
  copy->SetCurrentLayout(current_layout_);
  return copy;
}

// --- layouts ----------------------------------------------------------------

int TsgCADImage::LayoutCount() const { return converter_->LayoutCount(); }

std::string TsgCADImage::LayoutName(int index) const {
  const TsgDXFLayout* layout = converter_->LayoutAt(index);
  return layout ? layout->Name() : std::string();
}

int TsgCADImage::CurrentLayoutIndex() const {
  if (!current_layout_) return -1;
  for (int i = 0; i < converter_->LayoutCount(); ++i)
    if (converter_->LayoutAt(i) == current_layout_) return i;
  return -1;
}

void TsgCADImage::SetCurrentLayout(int index) { SetCurrentLayout(converter_->LayoutAt(index)); }

void TsgCADImage::SetCurrentLayout(TsgDXFLayout* layout) {
  current_layout_ = layout;
  UpdateLayoutExtents();
  UpdateDrawBox();
  UpdateLayoutStyle();
}

void TsgCADImage::SetPlotStyleTable(std::shared_ptr<const TsgPlotStyleTable> table) {
  TsgExportSource::SetPlotStyleTable(std::move(table));
}

void TsgCADImage::SetPlotStyleAuto(bool value) {
  TsgExportSource::SetPlotStyleAuto(value);
  UpdateLayoutStyle();
}

void TsgCADImage::UpdateLayoutStyle() {
  layout_style_.reset();
  if (!PlotStyleAuto() || !current_layout_) return;
  const std::string& named = current_layout_->PlotSettings().Data().StyleSheet;
  const std::string name(FileNamePart(ToUnixPath(named)));
  if (name.empty()) return;
  for (const auto& [key, table] : style_cache_) {
    if (key == name) {
      layout_style_ = table;
      return;
    }
  }
  // Beside the drawing first, then on the font search path; the usual
  // tables are built in when no file of theirs is found.
  std::vector<std::string> folders;
  if (!file_name_.empty())
    folders.push_back(std::filesystem::path(file_name_).parent_path().string());
  for (const std::string& f : SystemFontFolders()) folders.push_back(f);
  std::shared_ptr<const TsgPlotStyleTable> table;
  for (const std::string& folder : folders) {
    const std::string path = FindFileInFolder(folder, name);
    if (!path.empty()) {
      table = TsgPlotStyleTable::LoadFromFile(path);
      break;
    }
  }
  if (!table) table = TsgPlotStyleTable::BuiltIn(name);
  style_cache_.emplace_back(name, table);
  layout_style_ = table;
}

const TsgPlotStyleTable* TsgCADImage::ActivePlotStyle() const {
  if (PlotStyleAuto()) return layout_style_.get();
  return PlotStyleTable().get();
}

std::optional<TsgLayoutPaper> TsgCADImage::LayoutPaper(int index) const {
  const TsgDXFLayout* layout = converter_->LayoutAt(index);
  if (!layout) return std::nullopt;
  const TsgPlotSettingsData& data = layout->PlotSettings().Data();
  const double w = data.PaperSize[0], h = data.PaperSize[1];
  // Settings that name no paper size are no paper.
  if (!(w > 0.0) || !(h > 0.0) || !std::isfinite(w) || !std::isfinite(h)) return std::nullopt;
  TsgLayoutPaper paper{w, h, static_cast<std::uint8_t>(data.PlotRotation & 3)};
  // Margins turned with the paper (left, bottom, right, top as plotted);
  // margins that leave no printable area are dropped.
  const int r = data.PlotRotation & 3;
  double m[4];
  for (int i = 0; i < 4; ++i) {
    const double v = data.Margins[static_cast<std::size_t>((i + r) % 4)];
    m[i] = std::isfinite(v) && v > 0.0 ? v : 0.0;
  }
  const bool turned = (r & 1) != 0;
  const double pw = turned ? h : w, ph = turned ? w : h;
  if (m[0] + m[2] < pw && m[1] + m[3] < ph) {
    paper.MarginLeft = m[0];
    paper.MarginBottom = m[1];
    paper.MarginRight = m[2];
    paper.MarginTop = m[3];
  }
  return paper;
}

void TsgCADImage::UpdateDrawBox() {
  TFRect box = current_layout_ ? layout_extents_ : EmptyBox;
  // With the layout's plot settings the plot area is the page: no border.
  bool plot_area = false;
  if (current_layout_ && UsePlotSettings() && LayoutPaper(CurrentLayoutIndex())) {
    const TsgDXFPlotSettings& settings = current_layout_->PlotSettings();
    const TsgPlotSettingsData& data = settings.Data();
    const bool model = converter_->LayoutAt(0) == current_layout_;
    const auto& w = data.PlotWindow;
    if (!model) {
      // A paper layout plots the printable part of its sheet at its scale,
      // whatever lies outside it.
      // Layout coordinates put the printable area's lower left corner at the
      // plot origin, the paper's corner one margin further out.
      const std::optional<TsgLayoutPaper> paper = LayoutPaper(CurrentLayoutIndex());
      const double s = settings.PlotScale();
      const bool turned = (data.PlotRotation & 1) != 0;
      const double pw = turned ? paper->Height : paper->Width;
      const double ph = turned ? paper->Width : paper->Height;
      double ox = data.PlotOrigin[0], oy = data.PlotOrigin[1];
      if (turned) std::swap(ox, oy);
      if (!std::isfinite(ox) || !std::isfinite(oy)) ox = oy = 0.0;
      const double left = -ox * s, bottom = -oy * s;
      const double right = left + (pw - paper->MarginLeft - paper->MarginRight) * s;
      const double top = bottom + (ph - paper->MarginBottom - paper->MarginTop) * s;
      if (std::isfinite(right) && std::isfinite(top) && right > left && top > bottom) {
        box = MakeFRect(left, top, 0.0, right, bottom, 0.0);
        plot_area = true;
      }
    } else if (data.PlotType == 4 && w[2] != w[0] && w[3] != w[1]) {
      // Model space plotted through a window: that window, fitted to the paper.
      box = MakeFRect(std::min(w[0], w[2]), std::max(w[1], w[3]), 0.0, std::max(w[0], w[2]),
                      std::min(w[1], w[3]), 0.0);
      plot_area = true;
    } else {
      plot_area = true;  // the extents, fitted to the paper
    }
  }
  if (IsBadBox(box) || !std::isfinite(box.Left()) || !std::isfinite(box.Right()) ||
      !std::isfinite(box.Top()) || !std::isfinite(box.Bottom())) {
    // An empty layout is a point at the origin.
    box = MakeZeroBox();
  }
  if (current_layout_ && converter_->LayoutAt(0) == current_layout_) {
    const TFMatrix view = ModelViewRotation(*converter_);
    if (!IsIdentity(view)) box = TransformBox(box, view);
  }
  if (!NoBorder() && !plot_area) {
    double ratio = BorderRatio();
    if (!(ratio >= 0.0) || !std::isfinite(ratio)) ratio = 1.0;
    double dx = ratio, dy = ratio;
    if (BorderMode() == 1) {
      dx = ratio * (box.Right() - box.Left());
      dy = ratio * (box.Top() - box.Bottom());
    }
    InflateBox(box, dx, dy, 0.0);
  }
  draw_box_ = box;
}

void TsgCADImage::SetBorderRatio(double ratio) {
  TsgExportSource::SetBorderRatio(ratio);
  UpdateDrawBox();
}

void TsgCADImage::SetBorderMode(std::uint8_t mode) {
  TsgExportSource::SetBorderMode(mode);
  UpdateDrawBox();
}

void TsgCADImage::SetNoBorder(bool value) {
  TsgExportSource::SetNoBorder(value);
  UpdateDrawBox();
}

void TsgCADImage::SetPlotAllLayers(bool value) {
  TsgExportSource::SetPlotAllLayers(value);
  UpdateLayoutExtents();
  UpdateDrawBox();
}

void TsgCADImage::SetUsePlotSettings(bool value) {
  TsgExportSource::SetUsePlotSettings(value);
  UpdateDrawBox();
}

std::uint32_t TsgCADImage::CountEntities(int index) const {
  const TsgDXFLayout* layout = converter_->LayoutAt(index);
  if (!layout || !layout->PaperSpaceBlock()) return 0;
  // Blocks are counted once per insert, as deep as inserts go; the stack of
  // blocks being counted breaks cycles.
  std::vector<const TsgDXFBlock*> path;
  std::uint64_t total = 0;
  struct Counter {
    std::vector<const TsgDXFBlock*>& path;
    std::uint64_t& total;
    void Walk(const TsgDXFBlock* block) {
      if (!block || path.size() >= 64) return;
      if (std::find(path.begin(), path.end(), block) != path.end()) return;
      path.push_back(block);
      for (const TsgEntityPtr& child : block->Children()) {
        if (!child) continue;
        if (total >= std::numeric_limits<std::uint32_t>::max()) break;
        ++total;
        if (const auto* insert = dynamic_cast<const TsgDXFInsert*>(child.get()))
          Walk(insert->Block());
      }
      path.pop_back();
    }
  } counter{path, total};
  counter.Walk(layout->PaperSpaceBlock());
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(total, 0xFFFFFFFFu));
}

// --- colours and widths ----------------------------------------------------

TsgColorValue TsgCADImage::EntityColor(const TsgDXFEntity& entity,
                                       const TsgDXFInsert* insert) const {
  if (DrawMode() == 1) return static_cast<TsgColorValue>(DefaultColor() & 0xFFFFFF);
  TsgColorValue c = ResolveColor(&entity, insert);
  if (ColorOverride() == 0 && c >= 0 && c <= 0xFFFFFF &&
      static_cast<std::uint32_t>(c) == (BackgroundColor() & 0xFFFFFF)) {
    // The greys 250..255 vanish on a page of their own colour: shown as the
    // shadow grey instead.
    for (int index = 250; index <= 255; ++index) {
      if (PaletteRGB(index) == static_cast<std::uint32_t>(c)) return ShadowColor();
    }
  }
  return PlotStyledColor(c, &entity, insert);
}

namespace {

// The colour index an entity is drawn with, when its colour (or the layer's
// or insert's it defers to) is one; 0 otherwise.
int DrawnColorIndex(const TsgDXFEntity& entity, const TsgDXFInsert* insert) {
  TsgColorCAD c = entity.GetColor();
  const TsgDXFInsert* through = insert;
  for (int guard = 0; guard < 64 && c.Kind == TsgColorKind::Index; ++guard) {
    if (c.Value >= 1 && c.Value <= 255) return c.Value;
    if (c.Value == clByLayer) {
      const TsgDXFLayer* layer = ResolvedLayer(entity, through);
      if (!layer) return 0;
      const TsgColorCAD l = layer->GetColor();
      if (l.Kind != TsgColorKind::Index) return 0;
      return std::abs(l.Value) >= 1 && std::abs(l.Value) <= 255 ? std::abs(l.Value) : 0;
    }
    if (c.Value != clByBlock || !through) return 0;
    c = through->GetColor();
    if (c.Kind == TsgColorKind::Index && c.Value == clByLayer) {
      const TsgDXFLayer* layer = ResolvedLayer(*through, through->ParentInsert());
      if (!layer) return 0;
      c = layer->GetColor();
      if (c.Kind == TsgColorKind::Index) c.Value = std::abs(c.Value);
      if (c.Kind == TsgColorKind::Index && (c.Value < 1 || c.Value > 255)) return 0;
      continue;
    }
    through = through->ParentInsert();
  }
  return 0;
}

}  // namespace

TsgColorValue TsgCADImage::PlotStyledColor(TsgColorValue colour, const TsgDXFEntity* entity,
                                           const TsgDXFInsert* insert) const {
  const TsgPlotStyleTable* table = ActivePlotStyle();
  if (!table) return colour;
  const bool special = colour < 0 || colour > 0xFFFFFF;
  const std::uint32_t rgb =
      special ? (DefaultColor() & 0xFFFFFF) : static_cast<std::uint32_t>(colour);
  // The foreground colour plots as colour 7.
  int index = special ? 7 : 0;
  if (!special && entity) index = DrawnColorIndex(*entity, insert);
  const TsgPlotStyle* style = table->StyleForColor(rgb, index);
  if (!style || (style->UseObjectColor && !style->Grayscale && style->Screen >= 100)) return colour;
  return static_cast<TsgColorValue>(TsgPlotStyleTable::ApplyColor(*style, rgb));
}

std::uint32_t TsgCADImage::OutputColor(TsgColorValue colour) const {
  if (colour < 0 || colour > 0xFFFFFF) return DefaultColor() & 0xFFFFFF;
  return static_cast<std::uint32_t>(colour);
}

double TsgCADImage::LineWidthFor(const TsgDXFEntity& entity, const TsgDXFInsert* insert) const {
  if (!ShowLineWeight()) return 0.0;
  // Effective weight: by layer and by block resolved through the layer the
  // entity is drawn on and the inserts it is drawn through.
  double w = entity.LineWeight();
  const TsgDXFInsert* through = insert;
  for (int guard = 0; guard < 1000; ++guard) {
    if (w == fLineWeightByLayer) {
      const TsgDXFLayer* layer = ResolvedLayer(entity, through);
      w = layer ? layer->LineWeight() : fLineWeightDefault;
      if (w == fLineWeightByLayer || w == fLineWeightByBlock) w = fLineWeightDefault;
      break;
    }
    if (w == fLineWeightByBlock) {
      if (!through) {
        w = fLineWeightDefault;
        break;
      }
      w = through->LineWeight();
      if (w == fLineWeightByLayer) {
        const TsgDXFLayer* layer = ResolvedLayer(*through, through->ParentInsert());
        w = layer ? layer->LineWeight() : fLineWeightDefault;
        if (w == fLineWeightByLayer || w == fLineWeightByBlock) w = fLineWeightDefault;
        break;
      }
      through = through->ParentInsert();
      continue;
    }
    break;
  }
  if (const TsgPlotStyleTable* table = ActivePlotStyle()) {
    // The plot style's weight replaces the object's unless it keeps it.
    const TsgColorValue c = ResolveColor(&entity, insert);
    const bool special = c < 0 || c > 0xFFFFFF;
    const std::uint32_t rgb = special ? (DefaultColor() & 0xFFFFFF) : static_cast<std::uint32_t>(c);
    const TsgPlotStyle* style =
        table->StyleForColor(rgb, special ? 7 : DrawnColorIndex(entity, insert));
    if (style && style->LineWeight >= 0 && std::isfinite(style->LineWeight)) {
      // The table says how wide this pen plots: at its true width, whatever
      // scale the drawing's own weights get.
      const double unit = (UnitSize() == 0.0 || !std::isfinite(UnitSize())) ? 1.0 : UnitSize();
      return std::min(style->LineWeight, 8.875) / unit;
    }
  }
  if (!std::isfinite(w)) w = 0.0;
  const double unit = (UnitSize() == 0.0 || !std::isfinite(UnitSize())) ? 1.0 : UnitSize();
  double q = std::min(w, 8.875) / unit;
  if (!(q > 0.0)) q = DefaultLineWidth() / unit;
  const double width = LineWeightScale() * q;
  return std::isfinite(width) && width > 0.0 ? width : 0.0;
}

bool TsgCADImage::GetFillData(const TsgDXFEntity& entity, TsgFillData& fill) const {
  const auto* polygon = dynamic_cast<const TsgCADPolyPolygon*>(&entity);
  if (polygon == nullptr) return false;
  fill.FillMode = DescribeModelFill(*polygon, DrawMode(), fill.FillColor, fill.Matrix);
  fill.Rings.clear();
  for (const TF2DPointList& ring : polygon->Rings()) {
    std::vector<TFPoint>& out = fill.Rings.emplace_back();
    out.reserve(ring.size());
    for (const TF2DPoint& p : ring) out.push_back(TFPoint{p.x, p.y, 0});
  }
  fill.PatternSegments.clear();
  if (const auto* hatch = dynamic_cast<const TsgCADHatch*>(polygon))
    fill.PatternSegments.assign(hatch->PatternSegments().begin(), hatch->PatternSegments().end());
  return true;
}

// --- drawing -----------------------------------------------------------------

void TsgCADImage::DrawLayout(const TRect& device) {
  if (!current_layout_) return;
  TsgOutputHooks null_hooks;
  TsgOutputHooks& hooks = OutputHooks() ? *OutputHooks() : null_hooks;

  // Draw matrix: the layout's view, then the scale that maps DrawBox onto the
  // device rectangle, then the shift that centres it.
  const double w = std::max(1.0, static_cast<double>(device.Right) - device.Left);
  const double h = std::max(1.0, static_cast<double>(device.Bottom) - device.Top);
  const TFRect& box = draw_box_;
  const double bw = box.Right() - box.Left();
  const double bh = box.Top() - box.Bottom();
  double sx = (bw > 0.0 && std::isfinite(bw)) ? w / bw : 1.0;
  double sy = (bh > 0.0 && std::isfinite(bh)) ? h / bh : 1.0;
  if (!std::isfinite(sx) || sx == 0.0) sx = 1.0;
  if (!std::isfinite(sy) || sy == 0.0) sy = 1.0;
  // Device y grows upward during an export (as on a PDF page), downward on
  // screen.
  if (!ExportMode()) sy = -sy;
  TFMatrix view = IdentityMatrix;
  if (converter_->LayoutAt(0) == current_layout_) view = ModelViewRotation(*converter_);
  TFMatrix m = FMatMul(view, ScaleMatrix(sx, sy, std::min(std::fabs(sx), std::fabs(sy))));
  const double cx = (box.Left() + box.Right()) / 2.0;
  const double cy = (box.Top() + box.Bottom()) / 2.0;
  const double dcx = (static_cast<double>(device.Left) + device.Right) / 2.0;
  const double dcy = (static_cast<double>(device.Top) + device.Bottom) / 2.0;
  m.Offset = AddFPoint(m.Offset, TFPoint{dcx - cx * sx, dcy - cy * sy, 0.0});
  draw_matrix_ = m;

  Painter painter(*this, hooks);
  painter.Draw(*current_layout_, device);
}

}  // namespace plotwright
