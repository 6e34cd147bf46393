// Font descriptions with direction, width and weight (TmvFont, TmvExtFont),
// and the logical font record they compute for a font engine: height, width,
// escapement and orientation in tenths of a degree, weight, style flags,
// character set, pitch and face name.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace plotwright {

enum TmvFontStyle : std::uint8_t {
  fmBold = 0,
  fmItalic,
  fmUnderline,
  fmStrikeOut,
  fmCondensed,
  fmUpward,
  fmDownward,
};

// A set of TmvFontStyle values, bit (1 << style).
class TmvFontStyles {
 public:
  constexpr TmvFontStyles() = default;
  constexpr TmvFontStyles(std::initializer_list<TmvFontStyle> styles) {
    for (TmvFontStyle s : styles) bits_ |= Bit(s);
  }
  constexpr bool Has(TmvFontStyle s) const { return (bits_ & Bit(s)) != 0; }
  constexpr void Include(TmvFontStyle s) { bits_ |= Bit(s); }
  constexpr void Exclude(TmvFontStyle s) { bits_ &= static_cast<std::uint8_t>(~Bit(s)); }
  constexpr std::uint8_t Bits() const { return bits_; }
  friend constexpr bool operator==(TmvFontStyles, TmvFontStyles) = default;

 private:
  static constexpr std::uint8_t Bit(TmvFontStyle s) { return static_cast<std::uint8_t>(1u << s); }
  std::uint8_t bits_ = 0;
};

// The logical font a font engine is asked for.
struct TsgLogFont {
  std::int32_t Height = 0;
  std::int32_t Width = 0;
  std::int32_t Escapement = 0;   // tenths of a degree, 0..3599
  std::int32_t Orientation = 0;  // tenths of a degree, 0..3599
  std::int32_t Weight = 400;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
  std::uint8_t CharSet = 1;
  std::uint8_t PitchAndFamily = 0;
  std::string FaceName;  // at most 30 characters
};

class TmvFont {
 public:
  TmvFont() = default;
  virtual ~TmvFont() = default;

  const std::string& Name() const { return name_; }
  virtual void SetName(std::string_view name) { name_ = std::string(name); }
  std::int32_t Height() const { return height_; }
  void SetHeight(std::int32_t height) { height_ = height; }
  std::uint8_t Charset() const { return charset_; }
  void SetCharset(std::uint8_t charset) { charset_ = charset; }
  std::uint8_t Pitch() const { return pitch_; }
  void SetPitch(std::uint8_t pitch) { pitch_ = pitch; }
  // Average character width of the face per unit of height (from its metrics);
  // used for fmCondensed. 0 lets the logical font look it up from the face.
  double AverageWidthRatio() const { return average_width_ratio_; }
  void SetAverageWidthRatio(double ratio) { average_width_ratio_ = ratio; }

  TmvFontStyles Style() const { return style_; }
  // Upward and downward exclude each other: a style holding both keeps the one
  // that was not set before; when neither was, both are dropped.
  void SetStyle(TmvFontStyles style);

  // The logical font of the current settings.
  virtual TsgLogFont LogicalFont() const;

 protected:
  std::string name_ = "Arial";
  std::int32_t height_ = 0;
  std::uint8_t charset_ = 1;
  std::uint8_t pitch_ = 0;
  double average_width_ratio_ = 0.0;
  TmvFontStyles style_;
};

// TmvFont with explicit width, weight, escapement and orientation, kept with
// the name (which is therefore cut to 22 characters).
class TmvExtFont : public TmvFont {
 public:
  static constexpr std::size_t kMaxNameLength = 22;

  void SetName(std::string_view name) override;

  std::int16_t Width() const { return width_; }
  void SetWidth(std::int16_t value) { width_ = value; }
  std::int16_t Weight() const { return weight_; }
  void SetWeight(std::int16_t value) { weight_ = value; }
  // Tenths of a degree; magnitudes of 3600 and more are reduced modulo 3600.
  // Setting the escapement also sets the orientation when both were equal.
  std::int16_t Escapement() const { return escapement_; }
  void SetEscapement(std::int32_t value);
  std::int16_t Orientation() const { return orientation_; }
  void SetOrientation(std::int32_t value);

  // Non-zero stored values replace the computed ones (an explicit width cancels
  // fmCondensed); negative angles get +3600.
  TsgLogFont LogicalFont() const override;

 private:
  std::int16_t width_ = 0;
  std::int16_t weight_ = 0;
  std::int16_t escapement_ = 0;
  std::int16_t orientation_ = 0;
};

}  // namespace plotwright
