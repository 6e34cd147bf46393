// Conversion of one drawing file into a PDF: the image class by extension,
// the load, a PDF export with the run's settings, the save. The batch run and
// the command line convert every file through here.
#pragma once

#include <memory>
#include <string>

#include "render/cad_image.h"
#include "render/export_params.h"

namespace plotwright {

// Registers the readers with the model's loader table, so that external
// references of drawings find them: ".dxf" runs the DXF reader, ".dwg" the
// DWG reader. Idempotent.
void RegisterDrawingLoaders();

// The drawing image for a file name: ".dwg" in any letter case reads DWG,
// every other name is read as DXF.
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
