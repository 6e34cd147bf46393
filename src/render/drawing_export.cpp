#include "render/drawing_export.h"

#include <filesystem>
#include <mutex>

#include "dwg/dwg_converter.h"
#include "dxf/dxf_loader.h"
#include "model/xref.h"
#include "render/dwg_image.h"
#include "render/dxf_image.h"
#include "render/pdf_export.h"

namespace plotwright {

namespace {

bool HasDwgExtension(const std::string& fileName) {
  const std::string ext = std::filesystem::path(fileName).extension().string();
  if (ext.size() != 4 || ext[0] != '.') return false;
  static constexpr char kDwg[] = "dwg";
  for (std::size_t i = 0; i < 3; ++i) {
    char c = ext[i + 1];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kDwg[i]) return false;
  }
  return true;
}

}  // namespace

void RegisterDrawingLoaders() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterDrawingLoader(".dxf", [](TsgDXFConverter& target, const std::string& path) {
      LoadDxfFromFile(target, path);
    });
    RegisterDrawingLoader(".dwg", [](TsgDXFConverter& target, const std::string& path) {
      LoadDwgFromFile(target, path);
    });
  });
}

std::unique_ptr<TsgCADImage> CreateDrawingImage(const std::string& fileName) {
  if (HasDwgExtension(fileName)) return std::make_unique<TsgDWGImage>();
  return std::make_unique<TsgCADdxfImage>();
}

std::unique_ptr<TsgCADImage> LoadDrawing(const std::string& fileName) {
  RegisterDrawingLoaders();
  std::unique_ptr<TsgCADImage> image = CreateDrawingImage(fileName);
  image->LoadFromFile(fileName);
  return image;
}

void ExportImageToPdf(const TsgCADImage& image, const std::string& outputPdf,
                      const TsgExportParams& params) {
  TsgPDFExport exporter(image);
  exporter.ApplyParams(params);
  exporter.SaveToFile(outputPdf);
}

void ExportDrawingToPdf(const std::string& input, const std::string& outputPdf,
                        const TsgExportParams& params) {
  const std::unique_ptr<TsgCADImage> image = LoadDrawing(input);
  ExportImageToPdf(*image, outputPdf, params);
}

}  // namespace plotwright
