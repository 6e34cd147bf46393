// The seam between the batch run and the rendering subsystem: read one drawing,
// then write it as a PDF. The batch run drives it; tests plug in a fake.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "render/export_params.h"

namespace plotwright {

// Which reader a file's name suggests: ".dwg" in any letter case is a DWG
// drawing, every other name DXF. The drawing converter itself reads the file's
// first bytes and follows its content.
enum class DrawingKind { Dwg, Dxf };

DrawingKind DrawingKindOf(const std::filesystem::path& path);

// A drawing read completely into memory, ready to be exported.
class LoadedDrawing {
 public:
  virtual ~LoadedDrawing() = default;
  // Writes the selected layouts, one page each, to pdfPath (overwriting it).
  // Throws (a std::exception with a clear message) when the export fails.
  virtual void ExportPdf(const std::filesystem::path& pdfPath, const TsgExportParams& params) = 0;
  // What the load left out, one line each ("3 objects could not be read
  // ..."): the drawing converts, and the file's result carries these.
  virtual std::vector<std::string> Warnings() const { return {}; }
};

class DrawingConverter {
 public:
  virtual ~DrawingConverter() = default;
  // Reads the drawing at path with the reader of kind. Throws (a std::exception
  // with a clear message) when the file cannot be read. Never returns null.
  virtual std::unique_ptr<LoadedDrawing> Load(const std::filesystem::path& path,
                                              DrawingKind kind) = 0;
};

// The converter backed by the drawing readers and the PDF exporter.
std::unique_ptr<DrawingConverter> MakeDrawingConverter();

}  // namespace plotwright
