/*
 * Both ways of loading follow one order: register the loaders, let the DXF reader fill the image's
 * converter, then finish the load; a same-class image shares the converter reference instead of
 * reading again.
 */
#include "render/dxf_image.h"

#include <vector>

#include "dxf/dxf_loader.h"
#include "render/drawing_export.h"

namespace plotwright {

void TsgCADdxfImage::LoadFromStream(std::span<const std::uint8_t> data) {
  // External references of the drawing are read while it loads.
  RegisterDrawingLoaders();
  LoadDxfFromMemory(Converter(), data);
  FinishLoad();
}

void TsgCADdxfImage::LoadFromFileBytes(std::vector<char> bytes) {
  RegisterDrawingLoaders();
  LoadDxfFromMemory(Converter(), std::move(bytes));
  FinishLoad();
}

std::unique_ptr<TsgCADImage> TsgCADdxfImage::CreateSameClass() const {
  return std::make_unique<TsgCADdxfImage>(ConverterRef());
}

}  // namespace plotwright
