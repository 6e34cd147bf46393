// Text, attributes and shapes.
#include "render/draw_painter.h"

namespace plotwright {

void TsgCADImage::Painter::DrawText(const TsgDXFEntity& entity, std::uint32_t colour) {
  (void)entity;
  (void)colour;
}

}  // namespace plotwright
