// The drawing image of DWG files. This program has no DWG reader yet: an empty
// file loads as an empty drawing, anything else is refused with a clear error.
#pragma once

#include <memory>

#include "render/cad_image.h"

namespace plotwright {

class TsgDWGImage : public TsgCADImage {
 public:
  TsgDWGImage() = default;
  explicit TsgDWGImage(TsgConverterRef converter) : TsgCADImage(std::move(converter)) {}

  void LoadFromStream(std::span<const std::uint8_t> data) override;

 protected:
  std::unique_ptr<TsgCADImage> CreateSameClass() const override;
};

}  // namespace plotwright
