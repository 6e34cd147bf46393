#include "render/dwg_image.h"

#include "dwg/dwg_converter.h"
#include "render/drawing_export.h"

namespace plotwright {

TsgDWGImage::TsgDWGImage() : TsgCADImage(TsgConverterRef::Adopt(new TsgDWGConverter())) {}

void TsgDWGImage::LoadFromStream(std::span<const std::uint8_t> data) {
  // External references of the drawing are read while it loads.
  RegisterDrawingLoaders();
  // An empty stream holds an empty drawing: model space becomes current.
  TdwgLoadResult result = LoadDwgFromMemory(Converter(), data, {}, &stop_);
  for (std::string& w : result.Warnings) AddWarning(std::move(w));
  isolines_ = result.IsolinesFlag;
  FinishLoad();
}

std::unique_ptr<TsgCADImage> TsgDWGImage::CreateSameClass() const {
  return std::make_unique<TsgDWGImage>(ConverterRef());
}

}  // namespace plotwright
