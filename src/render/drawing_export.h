// Conversion of one drawing file into a PDF: the image class by extension,
// the load, a PDF export with the run's settings, the save. The batch run and
// the command line convert every file through here.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "render/cad_image.h"
#include "render/export_params.h"

namespace plotwright {

// Registers the readers with the model's loader table, so that external
// references of drawings find them: ".dxf" runs the DXF reader, ".dwg" the
// DWG reader. Idempotent.
void RegisterDrawingLoaders();

// What a drawing file holds, judged by its first bytes, whatever its name.
enum class TsgDrawingContent : std::uint8_t { Dwg, BinaryDxf, TextDxf, Unknown };

// DWG: a version tag "AC1..." or "AC2..."; binary DXF: its sentinel; text
// DXF: a first line that is a group code followed by a value line.
TsgDrawingContent DrawingContentOf(std::span<const std::uint8_t> head);

// The drawing image for a file, chosen by its content. A file that cannot be
// opened falls back to its name (".dwg" in any case reads DWG, anything else
// DXF), so that the load reports the file's own error. Throws EsgImageError
// "not a DXF or DWG file" for any other content.
std::unique_ptr<TsgCADImage> CreateDrawingImage(const std::string& fileName);

// Creates the image for the file and loads it. Reader errors propagate.
std::unique_ptr<TsgCADImage> LoadDrawing(const std::string& fileName);

// Writes the image's selected layouts, one page each, to outputPdf (replaced
// only when the new file is complete).
void ExportImageToPdf(const TsgCADImage& image, const std::string& outputPdf,
                      const TsgExportParams& params);

// LoadDrawing, then ExportImageToPdf. Failures propagate as exceptions with
// a message that says what went wrong.
void ExportDrawingToPdf(const std::string& input, const std::string& outputPdf,
                        const TsgExportParams& params);

}  // namespace plotwright
