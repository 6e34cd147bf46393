// Hatches and the other fill kinds.
#include "render/draw_painter.h"

namespace plotwright {

void TsgCADImage::Painter::DrawHatch(const TsgDXFEntity& entity, std::uint32_t colour) {
  DrawFill(entity, colour);
}

}  // namespace plotwright
