/*
 * Turns a drawing file into a PDF in two stages: the first bytes of the file pick the image class,
 * then that image loads the whole file by name and an exporter built on it writes the output. The
 * loader table is filled before any load starts, because external references are resolved through
 * it. Nothing is kept between calls except the flag that guards this registration. Exceptions are
 * not caught here and reach the caller.
 */
#include "render/drawing_export.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string_view>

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
  // The length test keeps the indexing below in range and turns away longer extensions such as
  // ".dwgx".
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
  // Every load comes through here, possibly on several threads: one call registers while the
  // others wait for it to finish.
  std::call_once(once, [] {
    RegisterDrawingLoader(".dxf", [](TsgDXFConverter& target, const std::string& path) {
      LoadDxfFromFile(target, path);
    });
    RegisterDrawingLoader(".dwg", [](TsgDXFConverter& target, const std::string& path) {
      LoadDwgFromFile(target, path);
    });
  });
}

TsgDrawingContent DrawingContentOf(std::span<const std::uint8_t> head) {
  auto starts = [&](std::string_view text) {
    // The size test comes first because std::equal would otherwise read past the end of a short
    // head.
    return head.size() >= text.size() &&
           std::equal(text.begin(), text.end(), head.begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
  };
  if (starts("AC1") || starts("AC2")) return TsgDrawingContent::Dwg;
  if (starts("AutoCAD Binary DXF")) return TsgDrawingContent::BinaryDxf;
  // Text: an optional byte-order mark and blanks, a group code, a line end
  // and a value line after it.
  std::size_t i = starts("\xEF\xBB\xBF") ? 3 : 0;
  while (i < head.size() &&
         (head[i] == ' ' || head[i] == '\t' || head[i] == '\r' || head[i] == '\n'))
    ++i;
  // The sign is skipped, not applied, so the limit below tests the magnitude: "-5" counts as 5.
  if (i < head.size() && (head[i] == '-' || head[i] == '+')) ++i;
  std::size_t digits = 0;
  long code = 0;
  // Six digits at most keep code within a long; a seventh digit is left in place and fails the
  // line-end test.
  while (i < head.size() && head[i] >= '0' && head[i] <= '9' && digits < 6) {
    code = code * 10 + (head[i] - '0');
    ++i;
    ++digits;
  }
  if (digits == 0 || code > 1071) return TsgDrawingContent::Unknown;
  while (i < head.size() && (head[i] == ' ' || head[i] == '\t' || head[i] == '\r')) ++i;
  // For "  0\r\nSECTION" the blanks, the 0 and the \r are consumed, i stands on \n and a byte
  // follows, so it is text DXF. A number with nothing after its line end is not.
  if (i >= head.size() || head[i] != '\n' || i + 1 >= head.size())
    return TsgDrawingContent::Unknown;
  return TsgDrawingContent::TextDxf;
}

std::unique_ptr<TsgCADImage> CreateDrawingImage(const std::string& fileName) {
  std::ifstream in(std::filesystem::path(fileName), std::ios::binary);
  if (!in) {
    if (HasDwgExtension(fileName)) return std::make_unique<TsgDWGImage>();
    return std::make_unique<TsgCADdxfImage>();
  }
  std::array<std::uint8_t, 64> head{};
  in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
  // A file shorter than the buffer is judged by the bytes really read, without the zero padding.
  const auto size = static_cast<std::size_t>(std::max<std::streamsize>(0, in.gcount()));
  switch (DrawingContentOf(std::span<const std::uint8_t>(head.data(), size))) {
    case TsgDrawingContent::Dwg:
      return std::make_unique<TsgDWGImage>();
    case TsgDrawingContent::BinaryDxf:
    case TsgDrawingContent::TextDxf:
      return std::make_unique<TsgCADdxfImage>();
    case TsgDrawingContent::Unknown:
      break;
  }
  throw EsgImageError("not a DXF or DWG file");
}

std::unique_ptr<TsgCADImage> LoadDrawing(const std::string& fileName) {
  RegisterDrawingLoaders();
  std::unique_ptr<TsgCADImage> image = CreateDrawingImage(fileName);
  // The file is opened again here from its start; the bytes read for detection are not passed on.
  image->LoadFromFile(fileName);
  return image;
}

void ExportImageToPdf(const TsgCADImage& image, const std::string& outputPdf,
                      const TsgExportParams& params) {
  TsgPDFExport exporter(image);
  // Settings must be in place before SaveToFile, which produces the output.
  exporter.ApplyParams(params);
  exporter.SaveToFile(outputPdf);
}

void ExportDrawingToPdf(const std::string& input, const std::string& outputPdf,
                        const TsgExportParams& params) {
  const std::unique_ptr<TsgCADImage> image = LoadDrawing(input);
  ExportImageToPdf(*image, outputPdf, params);
}

}  // namespace plotwright
