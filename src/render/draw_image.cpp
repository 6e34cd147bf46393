// Raster images and wipeouts.
#include "render/draw_painter.h"

namespace plotwright {

void TsgCADImage::Painter::DrawImage(const TsgDXFEntity& entity, std::uint32_t colour) {
  (void)entity;
  (void)colour;
}

}  // namespace plotwright
