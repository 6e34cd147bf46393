// Raster images and wipeouts.
#include "model/converter.h"
#include "model/images.h"
#include "render/draw_painter.h"

namespace plotwright {

void TsgCADImage::Painter::DrawImage(const TsgDXFEntity& entity, std::uint32_t /*colour*/) {
  const auto* wipeout = dynamic_cast<const TsgCADWipeout*>(&entity);
  if (wipeout == nullptr) return;
  const TFPointList& outline = wipeout->Points();
  const std::span<const TFPoint> ring(outline.data(), static_cast<std::size_t>(outline.Count()));
  // Frames follow the line weight like every other stroke.
  SetWidth(image_.LineWidthFor(entity, params_.Insert));

  auto outline_area = [&]() {
    pts_.clear();
    AppendDevice(ring);
    const TRegionRect b = ClipBounds();
    // One unit of slack so that the edge cells the frame runs through are in.
    return TsgRegion::FromPolygon(pts_,
                                  TRegionRect{b.Left - 1, b.Top - 1, b.Right + 1, b.Bottom + 1});
  };

  const auto* image = dynamic_cast<const TsgDXFImageEnt*>(wipeout);
  if (image == nullptr) {
    // The area covers whatever was drawn before it with the page's colour.
    if (ring.size() >= 3) {
      const TsgRegion area = outline_area();
      if (!area.IsEmpty()) {
        std::vector<TRect> rects;
        rects.reserve(area.Rects().size());
        for (const TRegionRect& r : area.Rects())
          rects.push_back(TRect{r.Left, r.Top, r.Right, r.Bottom});
        SetBrush(image_.BackgroundColor() & 0xFFFFFF);
        hooks_.OnFillRects(rects);
      }
    }
    if (!WipeoutFrameHidden(Current())) Polyline(ring, true);
    return;
  }

  const TsgBitmap* bitmap = image->OutputBitmap();
  if (bitmap != nullptr && (image->Flags() & kImageShow) != 0) {
    // A clip boundary smaller than the picture shows only its inside.
    const bool clipped = image->ClippingOn != 0 && (image->Flags() & kImageUseClip) != 0 &&
                         image->HasClipBoundary() && ring.size() >= 3;
    bool visible = true;
    if (clipped) {
      TsgRegion area = outline_area();
      if (image->ClipInverted) {
        const TRegionRect b = ClipBounds();
        area = TsgRegion::FromRect(TRegionRect{b.Left - 1, b.Top - 1, b.Right + 1, b.Bottom + 1})
                   .Subtract(area);
      }
      visible = !area.IsEmpty();
      if (visible) {
        SaveState();
        ClipTo(area);
      }
    }
    if (visible) {
      const auto corners = image->Corners();
      const TPoint device[4] = {ToDevice(corners[0]), ToDevice(corners[1]), ToDevice(corners[2]),
                                ToDevice(corners[3])};
      hooks_.OnDrawImagePoints(device, *bitmap);
      if (clipped) RestoreState();
    }
  }
  if (ImageFrame(Current()) != 0) Polyline(ring, true);
}

}  // namespace plotwright
