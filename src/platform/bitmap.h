// The program's own bitmap: what picture loaders produce for raster image
// entities and what exporters embed. Pixels are kept in the byte layout of a
// device-independent bitmap, rows from the top:
//   1, 4, 8 bits  palette indices, packed from the high bits of each byte
//   15 bits       little-endian 16-bit words, 0RRRRRGGGGGBBBBB
//   16 bits       little-endian 16-bit words, RRRRRGGGGGGBBBBB
//   24 bits       B, G, R bytes
//   32 bits       B, G, R, A bytes
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace plotwright {

struct TsgBitmap {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::int32_t BitsPerPixel = 24;
  // Colours of an indexed bitmap, 0x00BBGGRR.
  std::vector<std::uint32_t> Palette;
  // Bytes from one row to the next (at least MinStride).
  std::size_t Stride = 0;
  std::vector<std::uint8_t> Pixels;
  bool Transparent = false;
  std::uint32_t TransparentColor = 0xFFFFFF;

  bool IsIndexed() const { return BitsPerPixel == 1 || BitsPerPixel == 4 || BitsPerPixel == 8; }

  // Bytes one row needs at a given width and depth (0 for an unknown depth).
  static std::size_t MinStride(std::int32_t width, std::int32_t bits_per_pixel) {
    if (width <= 0) return 0;
    const auto w = static_cast<std::size_t>(width);
    switch (bits_per_pixel) {
      case 1:
        return (w + 7) / 8;
      case 4:
        return (w + 1) / 2;
      case 8:
        return w;
      case 15:
      case 16:
        return 2 * w;
      case 24:
        return 3 * w;
      case 32:
        return 4 * w;
      default:
        return 0;
    }
  }

  // Sizes agree with the pixel buffer: positive dimensions, a known depth, a
  // stride wide enough for one row, and every row present.
  bool IsConsistent() const {
    if (Width <= 0 || Height <= 0) return false;
    const std::size_t min_stride = MinStride(Width, BitsPerPixel);
    if (min_stride == 0 || Stride < min_stride) return false;
    const auto h = static_cast<std::size_t>(Height);
    if (Stride > std::numeric_limits<std::size_t>::max() / h) return false;
    return Pixels.size() >= Stride * h;
  }

  const std::uint8_t* Row(std::int32_t y) const {
    return Pixels.data() + static_cast<std::size_t>(y) * Stride;
  }
};

}  // namespace plotwright
