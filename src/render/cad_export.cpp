/*
 * Runs a drawing export, from the target file down to single drawing calls. SaveToFile fills a
 * temporary file and renames it over the target at the end; the bytes come from SaveToStream,
 * which brackets SaveToStreamCustom with BeforeExport and AfterExport. In TsgSimpleExport that
 * step picks the layouts and has the image draw each selected one, and the image's output calls
 * come back through HookBridge to the exporter's own methods. Image settings and the shared
 * adapter are changed for the run and put back by scope guards.
 */
#include "render/cad_export.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <limits>
#include <streambuf>
#include <system_error>

#include "render/export_adapter.h"
#include "render/plot_style.h"

namespace plotwright {

namespace {

// An output buffer over a POSIX file descriptor; write errors set badbit.
class FdStreamBuf : public std::streambuf {
 public:
  explicit FdStreamBuf(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof(buffer_)); }
  int Error() const { return error_; }

 protected:
  // Runs when the buffer is full: it is written out first, which frees the room for `ch`. An eof
  // `ch` asks for the writing alone, and not_eof then turns it into a value that still means
  // success.
  int_type overflow(int_type ch) override {
    if (!Drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(ch);
      pbump(1);
    }
    return traits_type::not_eof(ch);
  }
  int sync() override { return Drain() ? 0 : -1; }

 private:
  bool Drain() {
    const char* p = pbase();
    std::size_t left = static_cast<std::size_t>(pptr() - pbase());
    // write may take only part of the data: if 40000 of 65536 bytes go out, the next turn offers
    // the other 25536.
    while (left > 0) {
      const ssize_t n = ::write(fd_, p, left);
      if (n < 0) {
        if (errno == EINTR) continue;
        error_ = errno;
        return false;
      }
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    setp(buffer_, buffer_ + sizeof(buffer_));
    return true;
  }

  int fd_;
  int error_ = 0;
  char buffer_[1 << 16];
};

std::string ErrnoText(int err) { return std::system_category().message(err); }

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) {
      return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::int32_t ClampToInt32(double v) {
  // Converting a double outside the target range is undefined in C++, so both ends are cut first:
  // 3e9 becomes 2147483647. The negated test also catches NaN, which compares false and ends up as
  // the minimum.
  if (!(v > std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  if (!(v < std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(v);
}

}  // namespace

// --- TsgCADExport -----------------------------------------------------------

void TsgCADExport::DoProgress(TsgProgressStage stage, int percent) {
  if (OnProgress) OnProgress(*this, stage, percent);
}

void TsgCADExport::SaveToStream(std::ostream& stream) {
  // BeforeExport stands outside the try block, so AfterExport runs only for an export whose
  // BeforeExport returned, and then on failure too.
  BeforeExport(stream);
  try {
    SaveToStreamCustom(stream);
  } catch (...) {
    AfterExport(stream);
    throw;
  }
  AfterExport(stream);
}

void TsgCADExport::SaveToFile(const std::string& file_name) {
  namespace fs = std::filesystem;
  const fs::path target(file_name);
  if (target.filename().empty()) throw EsgExportError("No file name given for the export");
  const fs::path folder = target.parent_path();
  // The process id separates running programs and the counter separates calls within one, so a
  // name looks like .plan.pdf.4711.0.tmp.
  static std::atomic<unsigned> counter{0};

  fs::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    std::string name = ".";
    name += target.filename().string();
    name += '.';
    name += std::to_string(::getpid());
    name += '.';
    name += std::to_string(counter.fetch_add(1));
    name += ".tmp";
    temp = folder / name;
    // O_EXCL makes open fail on an existing file instead of writing into it, and the loop then
    // tries the next number, up to 100 times. The file lies in the target's folder because rename
    // does not work across file systems.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) {
      throw EsgExportError("Cannot create \"" + file_name + "\": " + ErrnoText(errno));
    }
  }
  if (fd < 0) throw EsgExportError("Cannot create a temporary file beside \"" + file_name + "\"");

  try {
    FdStreamBuf buffer(fd);
    std::ostream out(&buffer);
    SaveToStream(out);
    out.flush();
    if (!out) {
      throw EsgExportError("Cannot write \"" + file_name + "\": " + ErrnoText(buffer.Error()));
    }
    // The data is forced to disk before the rename, so that the target's name does not come to
    // stand for contents not yet written.
    if (::fsync(fd) != 0) {
      throw EsgExportError("Cannot write \"" + file_name + "\": " + ErrnoText(errno));
    }
    const int closed = ::close(fd);
    // Cleared before the result is checked, so the handler below does not close the same number
    // again, which another thread may have been given meanwhile.
    fd = -1;
    if (closed != 0) {
      throw EsgExportError("Cannot write \"" + file_name + "\": " + ErrnoText(errno));
    }
    // rename replaces the target in one step: other readers find the old file or the complete new
    // one.
    if (::rename(temp.c_str(), target.c_str()) != 0) {
      throw EsgExportError("Cannot replace \"" + file_name + "\": " + ErrnoText(errno));
    }
  } catch (...) {
    // A failure in drawing, writing or renaming ends here: the temporary file is removed and the
    // old target stays as it was.
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }
}

// --- TsgSimpleExport ------------------------------------------------------------

class TsgSimpleExport::HookBridge : public TsgOutputHooks {
 public:
  explicit HookBridge(TsgSimpleExport& owner) : owner_(owner) {}
  void OnPixel(TPoint point, std::uint32_t colour) override { owner_.Pixel(point, colour); }
  void OnPolyline(std::span<const TPoint> points) override { owner_.Polyline(points); }
  void OnPolygon(std::span<const TPoint> points) override { owner_.Polygon(points); }
  void OnPolyPolyline(std::span<const TPoint> points,
                      std::span<const std::int32_t> counts) override {
    owner_.PolyPolyline(points, counts);
  }
  void OnPolyPolygon(std::span<const TPoint> points,
                     std::span<const std::int32_t> counts) override {
    owner_.PolyPolygon(points, counts);
  }
  void OnSetPolyFillMode(int mode) override { owner_.SetPolyFillMode(mode); }
  void OnFillRects(std::span<const TRect> rects) override { owner_.FillRects(rects); }
  void OnClipRects(std::span<const TRect> rects) override { owner_.ClipRects(rects); }
  void OnDrawImage(const TRect& rect, const TsgBitmap& bitmap) override {
    owner_.DrawImage(rect, bitmap);
  }
  void OnDrawImagePoints(std::span<const TPoint> corners, const TsgBitmap& bitmap) override {
    owner_.DrawImagePoints(corners, bitmap);
  }
  void OnSaveState() override { owner_.SaveState(); }
  void OnRestoreState() override { owner_.RestoreState(); }
  void OnSetColor(std::uint32_t colour, TsgColorTarget kind) override {
    owner_.SetColor(colour, kind);
  }
  void OnSetPenWidth(double width) override { owner_.SetPenWidth(width); }
  void OnSetFont(const TsgFontInfo& font) override { owner_.SetFont(font); }
  void OnSetMiterLimit(double limit) override { owner_.SetMiterLimit(limit); }
  void OnSetPenStyle(std::uint32_t flags) override { owner_.SetPenStyle(flags); }
  void OnProgress() override { owner_.ProgressStep(); }
  void OnTextRun(const TsgTextRun& run) override { owner_.TextRun(run); }
  void OnSetLayer(std::string_view name, int order) override { owner_.SetLayer(name, order); }

 private:
  TsgSimpleExport& owner_;
};

TsgSimpleExport::TsgSimpleExport(const TsgExportSource& image)
    : image_(image.CreateExportCopy()), hooks_(std::make_unique<HookBridge>(*this)) {
  if (!image_) throw EsgExportError("The drawing image cannot be exported");
  image_->SetOutputHooks(hooks_.get());
  image_->SetTextMode(3);
  image_->SetUnitSize(UnitSize());
  image_->SetBackgroundColor(0xFFFFFF);
  image_->SetDefaultColor(0x000000);
  image_->SetLineWeightScale(1.0);
  image_->SetBorderMode(1);
  image_->SetShowLineWeight(true);
  image_->SetDefaultLineWidth(kDefaultExportParams.DefaultLineWidth);
}

TsgSimpleExport::~TsgSimpleExport() {
  // The hooks die with this object, so the image must drop its pointer to them first.
  if (image_) image_->SetOutputHooks(nullptr);
}

void TsgSimpleExport::ApplyParams(const TsgExportParams& params) {
  image_->SetBackgroundColor(params.BackgroundColor);
  image_->SetDefaultColor(params.DefaultColor);
  image_->SetDefaultLineWidth(params.DefaultLineWidth);
  image_->SetLineWeightScale(params.LineWeightScale);
  image_->SetShowLineWeight(params.ShowLineWeight);
  image_->SetDrawMode(static_cast<std::uint8_t>(params.DrawMode & 0xFF));
  image_->SetPlotAllLayers(params.AllLayers);
  SetLayoutExportMode(static_cast<std::uint8_t>(params.LayoutExportMode & 0xFF));
  layout_name_export_mode_ = params.LayoutNameExportMode;
  // Both plot style settings are reset first, so a table from an earlier call does not outlive
  // parameters that name none.
  image_->SetPlotStyleAuto(false);
  image_->SetPlotStyleTable(nullptr);
  if (params.PlotStyleTable == "auto")
    image_->SetPlotStyleAuto(true);
  else if (!params.PlotStyleTable.empty())
    image_->SetPlotStyleTable(TsgPlotStyleTable::LoadFromFile(params.PlotStyleTable));
}

std::vector<int> TsgSimpleExport::SelectedLayouts() const {
  std::vector<int> result;
  const int count = image_->LayoutCount();
  // Index 0 is the model. With three layouts, Model gives 0, AllLayouts gives 1 and 2, and
  // AllPaperSpaces gives 0, 1 and 2.
  switch (layout_export_mode_) {
    case TsgLayoutExportMode::Model:
      if (count > 0) result.push_back(0);
      break;
    case TsgLayoutExportMode::AllLayouts:
      for (int i = 1; i < count; ++i) result.push_back(i);
      break;
    case TsgLayoutExportMode::LayoutByName:
      for (int i = 0; i < count; ++i) {
        if (EqualIgnoringCase(image_->LayoutName(i), layout_name_export_mode_)) result.push_back(i);
      }
      break;
    case TsgLayoutExportMode::AllPaperSpaces:
      for (int i = 0; i < count; ++i) result.push_back(i);
      break;
    case TsgLayoutExportMode::CurrentLayout: {
      const int current = image_->CurrentLayoutIndex();
      if (current >= 0 && current < count) result.push_back(current);
      break;
    }
    default:
      break;
  }
  return result;
}

std::vector<int> TsgSimpleExport::PagesToExport() const {
  std::vector<int> pages = SelectedLayouts();
  if (!pages.empty()) return pages;
  if (layout_export_mode_ == TsgLayoutExportMode::LayoutByName)
    throw EsgExportError("no layout named \"" + layout_name_export_mode_ + "\"");
  // ExportLayout takes -1 as a blank page, so in modes other than LayoutByName the list is never
  // empty.
  pages.push_back(-1);
  return pages;
}

void TsgSimpleExport::SaveToStreamCustom(std::ostream& /*stream*/) { RunExportLoop(); }

void TsgSimpleExport::RunExportLoop() {
  // The image's export settings are put back however the export ends.
  struct Restore {
    TsgExportSource& image;
    std::uint8_t color_override;
    bool use_plot_settings;
    ~Restore() {
      image.SetColorOverride(color_override);
      image.SetUsePlotSettings(use_plot_settings);
      image.SetExportMode(false);
    }
  } restore{*image_, image_->ColorOverride(), image_->UsePlotSettings()};
  image_->SetColorOverride(1);
  image_->SetUsePlotSettings(use_plot_settings_);
  image_->PrepareIteration();
  // Glyph outlines drawn during the export reach this exporter.
  struct AdapterScope {
    TsgSimpleExport* previous;
    explicit AdapterScope(TsgSimpleExport* current)
        : previous(TsgExportAdapter::Instance().Export()) {
      TsgExportAdapter::Instance().SetExport(current);
    }
    ~AdapterScope() { TsgExportAdapter::Instance().SetExport(previous); }
  };

  // An unmatched layout name throws here, before the adapter is switched or progress is reported,
  // and the guard still restores the image.
  const std::vector<int> layouts = PagesToExport();
  if (entity_count_ == 0) {
    std::uint64_t total = 0;
    for (int layout : layouts)
      if (layout >= 0) total += image_->CountEntities(layout);
    entity_count_ = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(total, std::numeric_limits<std::uint32_t>::max()));
  }
  const AdapterScope adapter(this);
  progress_counter_ = 0;
  progress_position_ = 0;
  // Progress is reported in steps of 5 percent: 1000 entities give a step of 50. Below 20 entities
  // the step is 0 and every call of ProgressStep reports.
  progress_step_ = static_cast<std::uint32_t>(static_cast<std::uint64_t>(entity_count_) * 5 / 100);
  DoProgress(TsgProgressStage::Starting, 0);
  for (std::size_t k = 0; k < layouts.size(); ++k) {
    // The page number is the position in the list, not the layout index: layouts 2 and 4 become
    // pages 0 and 1.
    ExportLayout(static_cast<int>(k), layouts[k]);
  }
  DoProgress(TsgProgressStage::Ending, 100);
}

void TsgSimpleExport::ExportLayout(int page, int layout) {
  // The first colours of every page are always written.
  pen_color_ = kUnsentColor;
  fill_color_ = kUnsentColor;
  if (layout < 0) {
    // The blank page of an export with nothing selected: placed like any
    // page, nothing drawn.
    BeginPage(page);
    ComputeOutputRect();
    EndPage(page);
    return;
  }
  image_->SetCurrentLayout(layout);
  BeginPage(page);
  image_->SetExportMode(true);
  try {
    const TRect rect = ComputeOutputRect();
    image_->DrawLayout(rect);
  } catch (...) {
    image_->SetExportMode(false);
    throw;
  }
  image_->SetExportMode(false);
  EndPage(page);
}

void TsgSimpleExport::ProgressStep() {
  ++progress_counter_;
  // With 1000 entities this lets calls 50, 100, 150 and so on through, reported as 5, 10 and 15
  // percent.
  if (progress_counter_ - progress_position_ < progress_step_) return;
  progress_position_ = progress_counter_;
  int percent = 0;
  if (entity_count_ > 0) {
    percent = static_cast<int>(std::min<std::uint64_t>(
        100, static_cast<std::uint64_t>(progress_counter_) * 100 / entity_count_));
  }
  DoProgress(TsgProgressStage::Running, percent);
}

void TsgSimpleExport::SetColor(std::uint32_t colour, TsgColorTarget kind) {
  switch (kind) {
    case TsgColorTarget::kPen:
      // A repeated pen colour is dropped, which relies on ExportLayout resetting pen_color_ for
      // each page. Brush and font share one fill colour and are passed on each time.
      if (colour != pen_color_) {
        pen_color_ = colour;
        SetStrokeColor(colour);
      }
      break;
    case TsgColorTarget::kBrush:
    case TsgColorTarget::kFont:
      fill_color_ = colour;
      SetFillColor(colour);
      break;
    case TsgColorTarget::kBackgroundBrush:
      break;
  }
}

void TsgSimpleExport::DrawImagePoints(std::span<const TPoint> corners, const TsgBitmap& bitmap) {
  if (corners.empty()) return;
  // Only the smallest upright rectangle around the corners is passed on: (2, 0), (4, 2), (2, 4),
  // (0, 2) become 0, 0, 4, 4. Starting from a real corner keeps the origin from being pulled into
  // it.
  TRect rect{corners[0].X, corners[0].Y, corners[0].X, corners[0].Y};
  for (const TPoint& p : corners) {
    rect.Left = std::min(rect.Left, p.X);
    rect.Right = std::max(rect.Right, p.X);
    rect.Top = std::min(rect.Top, p.Y);
    rect.Bottom = std::max(rect.Bottom, p.Y);
  }
  DrawImage(rect, bitmap);
}

TRect TsgSimpleExport::ComputeOutputRect() {
  const TFRect box = GetDrawBox();
  double w = box.Right() - box.Left();
  double h = std::fabs(box.Top() - box.Bottom());
  // An empty or broken box has no size.
  if (!std::isfinite(w) || w < 0) w = 0;
  // fabs above hides a box turned upside down, so the order of Top and Bottom is checked here.
  if (!std::isfinite(h) || box.Top() < box.Bottom()) h = 0;
  const double m = w >= h ? w : h;
  // The longer side is scaled to target_size_, then to output units: a 400 x 200 box with
  // target_size_ 100 and units_per_mm_ 10 gives c = 0.25 * 10 = 2.5 and a rectangle of 1000 x 500.
  // A box of no size keeps the factor 1, which avoids dividing by zero.
  double c = (target_size_ > 0 && m != 0) ? target_size_ / m : 1.0;
  c *= units_per_mm_;
  return TRect{0, 0, ClampToInt32(std::floor(c * w)), ClampToInt32(std::floor(c * h))};
}

}  // namespace plotwright
