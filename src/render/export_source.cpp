/*
 * Derives the shadow grey from a background colour and keeps the two in step whenever the
 * background is set.
 */
#include "render/export_source.h"

#include <cmath>

namespace plotwright {

std::uint32_t ShadowColorOf(std::uint32_t background) {
  const std::uint32_t rgb = background & 0xFFFFFF;
  if (rgb == 0) return 0xFFFFFF;  // a black page gets white, not black-on-black
  const double r = rgb & 0xFF;
  const double g = (rgb >> 8) & 0xFF;
  const double b = (rgb >> 16) & 0xFF;
  // The weights add up to 1, so white gives 0.7 * 255 = 178.5, which rounds to the even 178 (0xB2)
  // in all three channels.
  const double level = 0.7 * (0.2126 * r + 0.7152 * g + 0.0722 * b);
  // Nearest integer, halves to even.
  double grey = std::floor(level);
  const double frac = level - grey;
  if (frac > 0.5 || (frac == 0.5 && std::fmod(grey, 2.0) != 0.0)) grey += 1.0;
  const auto v = static_cast<std::uint32_t>(std::fmin(grey, 255.0));
  return v | (v << 8) | (v << 16);
}

void TsgExportSource::SetBackgroundColor(std::uint32_t colour) {
  background_color_ = colour;
  shadow_color_ = ShadowColorOf(colour);
}

}  // namespace plotwright
