// The drawing image of DXF files (text and binary).
#pragma once

#include <memory>

#include "render/cad_image.h"

namespace plotwright {

class TsgCADdxfImage : public TsgCADImage {
 public:
  TsgCADdxfImage() = default;
  explicit TsgCADdxfImage(TsgConverterRef converter) : TsgCADImage(std::move(converter)) {}

  // Runs the DXF reader on the bytes, then finishes the load.
  void LoadFromStream(std::span<const std::uint8_t> data) override;

 protected:
  std::unique_ptr<TsgCADImage> CreateSameClass() const override;
  // The reader takes the file's bytes as its buffer.
  void LoadFromFileBytes(std::vector<char> bytes) override;
};

}  // namespace plotwright
