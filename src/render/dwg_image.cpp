#include "render/dwg_image.h"

namespace plotwright {

void TsgDWGImage::LoadFromStream(std::span<const std::uint8_t> data) {
  // An empty stream holds an empty drawing: model space becomes current.
  if (!data.empty()) throw EsgImageError("DWG files are not supported yet");
  FinishLoad();
}

std::unique_ptr<TsgCADImage> TsgDWGImage::CreateSameClass() const {
  return std::make_unique<TsgDWGImage>(ConverterRef());
}

}  // namespace plotwright
