// Single-line text, attribute definitions, attributes and shapes. Preparing a
// text decodes its special codes, chooses an SHX or TrueType font, measures
// the string, applies the alignment and computes the matrix that places the
// font's units in the world and the box the renderer culls with.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/entity.h"
#include "model/inserts.h"

namespace plotwright {

class TsgDXFMText;
class TsgDXFStyle;
class TsgSHXFont;
class TsgTextGlyph;

// Horizontal alignment (HAlign).
enum TsgTextHAlign : std::uint8_t {
  thaLeft = 0,
  thaCenter = 1,
  thaRight = 2,
  thaAligned = 3,
  thaMiddle = 4,
  thaFit = 5,
};
// Vertical alignment (VAlign); multi-line text runs also use 4 and 5.
enum TsgTextVAlign : std::uint8_t {
  tvaBaseline = 0,
  tvaBottom = 1,
  tvaMiddle = 2,
  tvaTop = 3,
};

// Text flags.
inline constexpr std::uint8_t kTextTrueType = 0x01;     // drawn with a TrueType face
inline constexpr std::uint8_t kTextOwnFont = 0x02;      // font set on the text itself
inline constexpr std::uint8_t kTextNoStyleFont = 0x08;  // the style's font is not applied
// Generation flags (text and style).
inline constexpr std::uint32_t kTextBackward = 0x02;
inline constexpr std::uint32_t kTextUpsideDown = 0x04;
// TrueType face style bits.
inline constexpr std::uint8_t kFontBold = 0x01;
inline constexpr std::uint8_t kFontItalic = 0x02;
inline constexpr std::uint8_t kFontUnderline = 0x04;
inline constexpr std::uint8_t kFontStrikeOut = 0x08;

// The process-wide list of (name, value) pairs replaced in every stored text
// before the special codes. Empty by default.
using TsgTextReplacements = std::vector<std::pair<std::string, std::string>>;
void SetGlobalTextReplacements(TsgTextReplacements list);
TsgTextReplacements GlobalTextReplacements();

// The replacements of storing: the global list, then "%%d" -> degree sign
// (0xB0), "%%p" -> plus-minus (0xB1), "%%c" -> "\U+2205" (any case).
std::string ApplyStoringCodes(std::string_view text);

// Decodes drawing text bytes in a code page into wide text, resolving "\U+",
// "\M+" and "%%nnn"; with shxBigFont the "\M+" bytes stay one combined code.
std::u16string DecodeSpecialCodes(std::string_view text, int codePage, bool shxBigFont);

// Measuring results a multi-line text keeps for its runs.
struct TsgTextRunMetrics {
  // Non-zero: the run is measured as that many "." and holds that many spaces
  // (tab runs).
  std::int32_t Placeholders = 0;
};

// The font description a text owns (TrueType face and style bits).
struct TsgTextFont {
  std::string FaceName = "Arial";
  std::uint8_t Style = 0;  // kFontBold | kFontItalic | kFontUnderline | kFontStrikeOut
};

class TsgDXFText : public TsgDXFCustomVertex {
 public:
  TsgDXFText();
  ~TsgDXFText() override;
  const char* ClassName() const override { return "TsgDXFText"; }
  TsgCADEntityKind Kind() const override { return ceText; }

  // --- stored values --------------------------------------------------------
  const std::string& Text() const { return text_; }
  // Stores s after the storing replacements; forgets the decoded text.
  virtual void SetText(std::string_view s);
  TsgDXFStyle* Style() const;
  // Binds a style (counted) and takes its font unless the text has its own.
  void SetStyle(TsgDXFStyle* style);
  void SetStyleLink(TsgLinkObject link);
  const TsgTableItem& StyleItem() const { return style_; }
  double Height() const { return height_; }
  void SetHeight(double h) { height_ = h; }
  const TFPoint& Point2() const { return point2_; }
  void SetPoint2(const TFPoint& p) { point2_ = p; }
  bool IsSecondPointSet() const;
  std::uint8_t HAlign() const { return hAlign_; }
  void SetHAlign(std::uint8_t a) { hAlign_ = a; }
  std::uint8_t VAlign() const { return vAlign_; }
  void SetVAlign(std::uint8_t a) { vAlign_ = a; }
  double Rotation() const { return rotation_; }
  void SetRotation(double degrees) { rotation_ = degrees; }
  double WidthFactor() const { return widthFactor_; }
  void SetWidthFactor(double w) { widthFactor_ = w; }
  double ObliqueAngle() const { return obliqueAngle_; }
  // Stores a - 180 * floor(a / 180); a result of exactly 90 is stored as 0.
  void SetObliqueAngle(double degrees);
  std::uint32_t GenFlags() const { return genFlags_; }
  void SetGenFlags(std::uint32_t f) { genFlags_ = static_cast<std::uint8_t>(f); }
  TFPoint GetExtrusion() const override { return extrusion_; }
  // (0,0,0) stores (0,0,1).
  void SetExtrusion(const TFPoint& v) override;
  double LineWeight() const override { return lineWeight_; }
  void SetLineWeight(double weight) override { lineWeight_ = weight; }
  std::uint8_t TextFlags() const { return textFlags_; }
  void SetTextFlags(std::uint8_t f) { textFlags_ = f; }
  // SHX file name without extension, or the TrueType face.
  const std::string& FontName() const { return fontName_; }
  // Sets the font on the text itself (it then ignores the style's font).
  void SetFontName(const std::string& name);
  const TsgTextFont& Font() const { return font_; }
  void SetFontStyle(std::uint8_t style) { font_.Style = style; }
  std::int32_t Background1() const { return background_[0]; }
  std::int32_t Background2() const { return background_[1]; }
  void SetBackground(std::int32_t a, std::int32_t b) { background_ = {a, b}; }
  TsgTextRunMetrics* RunMetrics() const { return runMetrics_.get(); }
  void SetPlaceholders(std::int32_t count);

  // --- computed by Prepare --------------------------------------------------
  TFRect GetBox() const override { return box_; }
  const TFRect& Box() const { return box_; }
  const TFPoint& Insertion() const { return insertion_; }
  // Font units (y up) to world.
  const TFMatrix& TextMatrix() const { return matrix_; }
  const std::u16string& WideText() const { return wide_; }
  // Underline/overline codes: the renderer draws this multi-line text in
  // place of the text.
  TsgDXFMText* InnerMText() const { return inner_.get(); }
  // The SHX fonts of an SHX-drawn text (nullptr otherwise).
  TsgSHXFont* ShxFont() const { return shxFont_; }
  TsgSHXFont* ShxBigFont() const { return shxBigFont_; }
  // The glyph set of a TrueType-drawn text (nullptr otherwise).
  TsgTextGlyph* GlyphFont() const { return glyphFont_; }
  bool IsTrueTypeDrawn() const { return glyphFont_ != nullptr; }
  // Measured width at width factor 1, in drawing units.
  double MeasuredWidth() const { return measuredWidth_; }
  // Depth below the baseline of the measured font at this height (>= 0).
  double Descent() const { return descent_; }
  // Underline/overline flags for the SHX drawing (4, 8), set by runs.
  std::uint8_t LineFlags() const { return lineFlags_; }
  void SetLineFlags(std::uint8_t f) { lineFlags_ = f; }

  void Prepare(TsgDXFConverter* converter) override;
  void ResolveReferences(TsgDXFConverter* converter) override;
  void ClearData() override;
  void Assign(const TsgDXFEntity& source) override;

 protected:
  // The string shown: the text, or the value of an attribute.
  virtual const std::string& DisplayText() const { return text_; }
  // The multi-line text a multi-line attribute lays its value out in.
  virtual const TsgDXFMText* MultiLineForm() const { return nullptr; }
  // Font choice from the style (steps 1 and 2).
  void TakeStyleFont(TsgDXFStyle* style);
  bool PrepareShx(TsgDXFConverter* converter, TsgDXFStyle* style);
  bool PrepareTrueType(TsgDXFConverter* converter, TsgDXFStyle* style);
  // Alignment arithmetic with the measured box and advance (font units) and
  // the scale from font units to drawing units; sets matrix, insertion, box.
  void Align(const TFRect& fontBox, double advance, double scale, bool trueType);
  bool PrepareInnerMText(TsgDXFConverter* converter);
  int CodePage(const TsgDXFConverter* converter) const;

  std::string text_;
  TsgTableItem style_;
  double height_ = 0.0;
  TFPoint point2_ = UnsetPoint;
  double rotation_ = 0.0;
  double widthFactor_ = 1.0;
  double obliqueAngle_ = 0.0;
  TFPoint extrusion_{0, 0, 1};
  double lineWeight_ = fLineWeightByLayer;
  std::uint8_t hAlign_ = 0;
  std::uint8_t vAlign_ = 0;
  std::uint8_t genFlags_ = 0;
  std::uint8_t textFlags_ = 0;
  std::uint8_t lineFlags_ = 0;
  std::string fontName_;
  TsgTextFont font_;
  std::array<std::int32_t, 2> background_{0, 0};
  std::unique_ptr<TsgTextRunMetrics> runMetrics_;

  TFRect box_ = EmptyBox;
  TFPoint insertion_{0, 0, 0};
  TFMatrix matrix_ = IdentityMatrix;
  std::u16string wide_;
  std::unique_ptr<TsgDXFMText> inner_;
  TsgSHXFont* shxFont_ = nullptr;
  TsgSHXFont* shxBigFont_ = nullptr;
  TsgTextGlyph* glyphFont_ = nullptr;
  double measuredWidth_ = 0.0;
  double descent_ = 0.0;
};

// Attribute definition: Tag and default Value; the displayed text is the tag
// until an insert shows it with its value.
class TsgDXFAttdef : public TsgDXFText, public TsgAttributeAccess {
 public:
  TsgDXFAttdef();
  ~TsgDXFAttdef() override;
  const char* ClassName() const override { return "TsgDXFAttdef"; }
  TsgCADEntityKind Kind() const override { return ceAttdef; }

  const std::string& Tag() const { return tag_; }
  const std::string& Value() const { return value_; }
  std::uint32_t AttribFlagsValue() const { return attribFlags_; }
  void SetAttribFlags(std::uint32_t f) { attribFlags_ = f; }
  // Definition: the displayed text becomes s and the tag the stored result.
  virtual void SetTag(std::string_view s);
  // Definition: Value only.
  virtual void SetValue(std::string_view s);
  // Suppresses exactly one draw.
  bool SuppressedOnce() const { return suppressOnce_; }

  // TsgAttributeAccess
  std::string AttribTag() const override { return tag_; }
  std::string AttribValue() const override { return value_; }
  std::uint32_t AttribFlags() const override { return attribFlags_; }
  TFPoint AttribPoint() const override { return Point(); }
  void SetAttribPoint(const TFPoint& p) override { SetPoint(p); }
  bool HasAttribPoint2() const override { return IsSecondPointSet(); }
  TFPoint AttribPoint2() const override { return Point2(); }
  void SetAttribPoint2(const TFPoint& p) override { SetPoint2(p); }
  double AttribRotation() const override { return Rotation(); }
  void SetAttribRotation(double degrees) override { SetRotation(degrees); }
  double AttribHeight() const override { return Height(); }
  void SetAttribHeight(double h) override { SetHeight(h); }
  double AttribWidthFactor() const override { return WidthFactor(); }
  void SetAttribWidthFactor(double w) override { SetWidthFactor(w); }
  void SetMatchedOnce(bool matched) override { suppressOnce_ = matched; }

  void Iterate(TsgDXFConverter* converter, TsgCADIterate& params) override;
  void Assign(const TsgDXFEntity& source) override;

  // Multi-line attributes: the displayed text is laid out in form, which
  // moves with the attribute's point from where it is now.
  const TsgDXFMText* MultiLineForm() const override { return multiLine_.get(); }
  void SetMultiLineForm(std::unique_ptr<TsgDXFMText> form);
  const TFPoint& MultiLineOrigin() const { return multiLineOrigin_; }

 protected:
  std::string tag_;
  std::string value_;
  std::uint32_t attribFlags_ = 0;
  bool suppressOnce_ = false;
  std::unique_ptr<TsgDXFMText> multiLine_;
  TFPoint multiLineOrigin_{0, 0, 0};
};

// Attribute of an insert: the displayed text is the value.
class TsgDXFAttrib : public TsgDXFAttdef {
 public:
  const char* ClassName() const override { return "TsgDXFAttrib"; }
  TsgCADEntityKind Kind() const override { return ceAttrib; }
  // Attribute: the tag only.
  void SetTag(std::string_view s) override;
  // Attribute: the displayed text and Value become the stored result.
  void SetValue(std::string_view s) override;
  void Iterate(TsgDXFConverter* converter, TsgCADIterate& params) override;
};

// A named shape of the style's SHX shape file.
class TsgDXFShape : public TsgDXFText {
 public:
  const char* ClassName() const override { return "TsgDXFShape"; }
  TsgCADEntityKind Kind() const override { return ceShape; }
  const std::string& ShapeName() const { return shapeName_; }
  void SetShapeName(const std::string& name) { shapeName_ = name; }
  std::int32_t ShapeNumber() const { return shapeNumber_; }
  void SetShapeNumber(std::int32_t n) { shapeNumber_ = n; }
  void Prepare(TsgDXFConverter* converter) override;
  void Assign(const TsgDXFEntity& source) override;

 private:
  std::string shapeName_;
  std::int32_t shapeNumber_ = 0;
};

}  // namespace plotwright
