/*
 * Turns font settings into the logical font record. TmvFont derives width, direction and weight
 * from its style flags; TmvExtFont starts from that result and replaces a field only where its own
 * stored value is non-zero. Angles are stored signed and made non-negative only when the record is
 * built.
 */
#include "kernel/mv_font.h"

#include <cmath>

#include "kernel/text_glyphs.h"

namespace plotwright {

namespace {

constexpr std::size_t kMaxFaceName = 30;

// The remainder keeps the sign, so -3700 becomes -100 and the result fits 16 bits.
std::int16_t ReduceAngle(std::int32_t value) {
  if (value >= 3600 || value <= -3600) value %= 3600;
  return static_cast<std::int16_t>(value);
}

std::int32_t PositiveAngle(std::int32_t value) { return value < 0 ? value + 3600 : value; }

}  // namespace

void TmvFont::SetStyle(TmvFontStyles style) {
  if (style.Has(fmUpward) && style.Has(fmDownward)) {
    const bool wasUp = style_.Has(fmUpward);
    const bool wasDown = style_.Has(fmDownward);
    if (wasUp && !wasDown) {
      style.Exclude(fmUpward);
    } else if (wasDown && !wasUp) {
      style.Exclude(fmDownward);
    } else {
      style.Exclude(fmUpward);
      style.Exclude(fmDownward);
    }
  }
  style_ = style;
}

TsgLogFont TmvFont::LogicalFont() const {
  TsgLogFont font;
  font.Height = height_;
  if (style_.Has(fmCondensed)) {
    double ratio = average_width_ratio_;
    if (ratio <= 0.0) {
      TsgFaceStyle faceStyle = 0;
      if (style_.Has(fmBold)) faceStyle |= kFaceBold;
      if (style_.Has(fmItalic)) faceStyle |= kFaceItalic;
      ratio = FaceAverageWidthRatio(name_, faceStyle);
    }
    // Two thirds of the average width: ratio 0.45 at height -20 gives 6. The absolute value keeps
    // the width positive for negative heights.
    font.Width = static_cast<std::int32_t>(std::lround(2.0 / 3.0 * ratio * std::abs(height_)));
  }
  if (style_.Has(fmUpward)) {
    font.Escapement = font.Orientation = 900;
  } else if (style_.Has(fmDownward)) {
    font.Escapement = font.Orientation = 2700;
  }
  font.Weight = style_.Has(fmBold) ? 700 : 400;
  font.Italic = style_.Has(fmItalic);
  font.Underline = style_.Has(fmUnderline);
  font.StrikeOut = style_.Has(fmStrikeOut);
  font.CharSet = charset_;
  font.PitchAndFamily = pitch_;
  font.FaceName = name_.substr(0, kMaxFaceName);
  return font;
}

void TmvExtFont::SetName(std::string_view name) {
  TmvFont::SetName(name.substr(0, kMaxNameLength));
}

void TmvExtFont::SetEscapement(std::int32_t value) {
  const std::int16_t reduced = ReduceAngle(value);
  // Must run before escapement_ changes, since it compares the old angles. From 0 and 0, setting
  // 900 turns both; with orientation 100 only the escapement moves.
  if (escapement_ == orientation_) orientation_ = reduced;
  escapement_ = reduced;
}

void TmvExtFont::SetOrientation(std::int32_t value) { orientation_ = ReduceAngle(value); }

TsgLogFont TmvExtFont::LogicalFont() const {
  TsgLogFont font = TmvFont::LogicalFont();
  if (width_ != 0) font.Width = width_;
  if (weight_ != 0) font.Weight = weight_;
  // A stored 0 leaves the 900 or 2700 of fmUpward or fmDownward in force; -900 becomes 2700.
  if (escapement_ != 0) font.Escapement = PositiveAngle(escapement_);
  if (orientation_ != 0) font.Orientation = PositiveAngle(orientation_);
  return font;
}

}  // namespace plotwright
