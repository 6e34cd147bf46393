#include "batch/drawing_converter.h"

#include <string>
#include <system_error>
#include <utility>

#include "batch/batch_error.h"

// The drawing images come with the rendering library; without them every
// drawing fails with a clear message.
#if defined(PLOTWRIGHT_BATCH_WITH_RENDER) && __has_include("render/drawing_export.h")
#define PLOTWRIGHT_BATCH_HAS_IMAGES 1
#include "render/drawing_export.h"
#else
#define PLOTWRIGHT_BATCH_HAS_IMAGES 0
#endif

namespace plotwright {

DrawingKind DrawingKindOf(const std::filesystem::path& path) {
  // ASCII case folding only: the test is on the four bytes ".dwg".
  const std::string ext = path.extension().string();
  if (ext.size() != 4 || ext[0] != '.') return DrawingKind::Dxf;
  static constexpr char kDwg[] = "dwg";
  for (int i = 0; i < 3; ++i) {
    char c = ext[static_cast<std::size_t>(i) + 1];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kDwg[i]) return DrawingKind::Dxf;
  }
  return DrawingKind::Dwg;
}

namespace {

void RequireFile(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    throw EBatchError("file not found: " + path.string());
  }
}

#if PLOTWRIGHT_BATCH_HAS_IMAGES

// A drawing held by its image, exported through the PDF writer.
class ImageDrawing final : public LoadedDrawing {
 public:
  explicit ImageDrawing(std::unique_ptr<TsgCADImage> image) : image_(std::move(image)) {}

  void ExportPdf(const std::filesystem::path& pdfPath, const TsgExportParams& params) override {
    ExportImageToPdf(*image_, pdfPath.string(), params);
  }
  std::vector<std::string> Warnings() const override { return image_->LoadWarnings(); }

 private:
  std::unique_ptr<TsgCADImage> image_;
};

class ImageDrawingConverter final : public DrawingConverter {
 public:
  std::unique_ptr<LoadedDrawing> Load(const std::filesystem::path& path,
                                      DrawingKind /*kind*/) override {
    RequireFile(path);
    // The reader follows the file's content, not its name: a DWG file named
    // ".dxf" is still read as DWG.
    return std::make_unique<ImageDrawing>(LoadDrawing(path.string()));
  }
};

#else

// Stands in while the drawing images are not built: every file fails with a
// message that says so.
class ImageDrawingConverter final : public DrawingConverter {
 public:
  std::unique_ptr<LoadedDrawing> Load(const std::filesystem::path& path,
                                      DrawingKind /*kind*/) override {
    RequireFile(path);
    throw EBatchError("no reader for this format yet");
  }
};

#endif

}  // namespace

std::unique_ptr<DrawingConverter> MakeDrawingConverter() {
  return std::make_unique<ImageDrawingConverter>();
}

}  // namespace plotwright
