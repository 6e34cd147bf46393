/*
 * Turns the stored text of text entities, attributes and shapes into what drawing needs: a decoded
 * string, a font, a matrix and a box. SetText converts some codes at once and leaves the rest for
 * DecodeSpecialCodes, which runs when the font is known. Prepare settles style and font, hands
 * underlined or multi-line text to an inner entity, and otherwise tries SHX before TrueType; both
 * end in Align, which places the text. Links should be resolved before Prepare, because it falls
 * back to the standard style and layer "0" only when no link is pending. The replacement list is
 * shared by the whole process and guarded by a lock.
 */
#include "model/texts.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "kernel/codepage.h"
#include "kernel/geometry.h"
#include "model/converter.h"
#include "model/mtext.h"
#include "model/styles.h"
#include "model/tables.h"
#include "model/text_fonts.h"

namespace plotwright {

// ---------------------------------------------------------------------------
// Special codes

namespace {

// The lock guards the list; the atomic flag lets ApplyStoringCodes skip the lock in the usual case
// of an empty list.
std::mutex gReplacementsLock;
TsgTextReplacements gReplacements;
std::atomic<bool> gHaveReplacements{false};

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Value of n hexadecimal digits at s[at], or -1.
int HexValue(std::string_view s, std::size_t at, int n) {
  if (at + static_cast<std::size_t>(n) > s.size()) return -1;
  int v = 0;
  for (int i = 0; i < n; ++i) {
    const int d = HexDigit(s[at + static_cast<std::size_t>(i)]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
  // An empty search string matches at every position, so the loop would not end.
  if (from.empty()) return;
  std::size_t pos = 0;
  while ((pos = s.find(from, pos)) != std::string::npos) {
    s.replace(pos, from.size(), to);
    // Continues behind the inserted text, so replacing "a" by "aa" ends and does not replace its
    // own output.
    pos += to.size();
  }
}

bool IsUnitZ(const TFPoint& v) { return SameFPoints(v, UnitZ, Accuracy); }

std::string UpperAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

// Extension of a file name with its dot, lower case ("" when none).
std::string LowerExtension(std::string_view name) {
  const std::size_t slash = name.find_last_of("\\/");
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  std::string ext(name.substr(dot));
  for (char& c : ext) c = LowerAscii(c);
  return ext;
}

std::string WithoutExtension(std::string_view name) {
  const std::string ext = LowerExtension(name);
  return std::string(name.substr(0, name.size() - ext.size()));
}

}  // namespace

void SetGlobalTextReplacements(TsgTextReplacements list) {
  std::lock_guard<std::mutex> lock(gReplacementsLock);
  gReplacements = std::move(list);
  // Stored while the lock is held, so two concurrent setters cannot leave the flag disagreeing
  // with the list.
  gHaveReplacements.store(!gReplacements.empty(), std::memory_order_release);
}

TsgTextReplacements GlobalTextReplacements() {
  std::lock_guard<std::mutex> lock(gReplacementsLock);
  return gReplacements;
}

// Replacements run first, so a "%%d" inside a replacement value is converted too. The diameter
// sign does not fit in one byte and is stored as an escape that DecodeSpecialCodes reads later.
std::string ApplyStoringCodes(std::string_view text) {
  std::string s(text);
  if (gHaveReplacements.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(gReplacementsLock);
    for (const auto& [name, value] : gReplacements) ReplaceAll(s, name, value);
  }
  if (s.find("%%") == std::string::npos) return s;
  std::string out;
  out.reserve(s.size() + 8);
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Codes other than d, p and c stay in the text: "%%u" and "%%o" are handled by
    // PrepareInnerMText, numeric codes by DecodeSpecialCodes.
    if (s[i] == '%' && i + 2 < s.size() && s[i + 1] == '%') {
      const char c = LowerAscii(s[i + 2]);
      if (c == 'd') {
        out.push_back(static_cast<char>(0xB0));
        i += 2;
        continue;
      }
      if (c == 'p') {
        out.push_back(static_cast<char>(0xB1));
        i += 2;
        continue;
      }
      if (c == 'c') {
        out += "\\U+2205";
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

std::u16string DecodeSpecialCodes(std::string_view text, int codePage, bool shxBigFont) {
  std::u16string out;
  out.reserve(text.size());
  std::string plain;
  // Ordinary bytes are gathered and decoded as one run, since a character may take several bytes.
  // The run must be flushed before a finished character is appended, or the order of the text
  // would change.
  auto flush = [&] {
    if (plain.empty()) return;
    out += DecodeDrawingBytes(plain, codePage);
    plain.clear();
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\\' && i + 2 < text.size() && text[i + 2] == '+') {
      const char k = LowerAscii(text[i + 1]);
      if (k == 'u') {
        const int v = HexValue(text, i + 3, 4);
        if (v >= 0) {
          flush();
          out.push_back(static_cast<char16_t>(v));
          // The escape is seven characters long, as in "\U+00B0". If its four digits are not all
          // hexadecimal, the backslash falls through and is kept as ordinary text.
          i += 7;
          continue;
        }
      } else if (k == 'm' && i + 3 < text.size()) {
        // In "\M+1889F" the digit is 1, the lead byte 0x88 and the trail byte 0x9F. A big font
        // takes the joined code 0x889F directly; otherwise the digit and both bytes are decoded to
        // a character.
        const int digit = text[i + 3] - '0';
        const int lead = HexValue(text, i + 4, 2);
        const int trail = HexValue(text, i + 6, 2);
        if (digit >= 0 && digit <= 9 && lead >= 0 && trail >= 0) {
          flush();
          if (shxBigFont) {
            out.push_back(static_cast<char16_t>((lead << 8) | trail));
          } else {
            const char16_t ch = DecodeBigFontChar(digit, static_cast<unsigned char>(lead),
                                                  static_cast<unsigned char>(trail));
            if (ch != 0) out.push_back(ch);
          }
          // All eight characters are consumed even if decoding gave 0, so an undecodable character
          // vanishes instead of showing its escape.
          i += 8;
          continue;
        }
      }
    } else if (c == '%' && i + 1 < text.size() && text[i + 1] == '%') {
      // Takes at most three digits: "%%0651" is code 65 followed by the character "1". Without
      // digits only the two percent signs are dropped, so "%%%" leaves one "%". Code 0 adds
      // nothing.
      std::size_t j = i + 2;
      int value = 0, digits = 0;
      while (j < text.size() && digits < 3 && text[j] >= '0' && text[j] <= '9') {
        value = value * 10 + (text[j] - '0');
        ++j;
        ++digits;
      }
      if (digits > 0) {
        // The standard fonts keep the degree, plus-minus and diameter signs
        // at 127 to 129; old drawings write them by these codes.
        if (value >= 127 && value <= 129) {
          flush();
          out.push_back(value == 127 ? u'\u00B0' : (value == 128 ? u'\u00B1' : u'\u2205'));
        } else if (value < 256 && value > 0) {
          // Other codes of one byte are characters of the drawing's code page.
          plain.push_back(static_cast<char>(value));
        } else if (value > 0) {
          flush();
          out.push_back(static_cast<char16_t>(value));
        }
      }
      i = j;
      continue;
    }
    plain.push_back(c);
    ++i;
  }
  flush();
  return out;
}

// ---------------------------------------------------------------------------
// TsgDXFText

TsgDXFText::TsgDXFText() = default;
TsgDXFText::~TsgDXFText() = default;

void TsgDXFText::SetText(std::string_view s) {
  text_ = ApplyStoringCodes(s);
  // The decoded string belongs to the old text; Prepare fills it again.
  wide_.clear();
}

TsgDXFStyle* TsgDXFText::Style() const { return dynamic_cast<TsgDXFStyle*>(style_.Get()); }

void TsgDXFText::SetStyle(TsgDXFStyle* style) {
  style_.Set(style);
  if (style) TakeStyleFont(style);
}

void TsgDXFText::SetStyleLink(TsgLinkObject link) { style_.SetLink(std::move(link)); }

// Only x and y are compared, so a point that differs from the unset mark in z alone still counts
// as unset.
bool TsgDXFText::IsSecondPointSet() const {
  return !(point2_.x == UnsetPoint.x && point2_.y == UnsetPoint.y);
}

void TsgDXFText::SetObliqueAngle(double a) {
  if (!std::isfinite(a)) {
    obliqueAngle_ = 0.0;
    return;
  }
  // Brings the angle into 0 to below 180, which keeps its tangent: -15 becomes 165. At 90 the
  // slant would be infinite, so it is dropped.
  double v = a - 180.0 * std::floor(a / 180.0);
  if (v == 90.0) v = 0.0;
  obliqueAngle_ = v;
}

void TsgDXFText::SetExtrusion(const TFPoint& v) {
  // A zero vector has no direction to build a coordinate system from, so the Z axis replaces it.
  extrusion_ = (v.x == 0.0 && v.y == 0.0 && v.z == 0.0) ? UnitZ : v;
}

void TsgDXFText::SetFontName(const std::string& name) {
  fontName_ = name;
  // Keeps TakeStyleFont from overwriting this name on its later calls; Prepare then decides
  // between TrueType and SHX by the installed faces.
  textFlags_ |= kTextOwnFont;
}

void TsgDXFText::SetPlaceholders(std::int32_t count) {
  if (count <= 0) {
    runMetrics_.reset();
    return;
  }
  if (!runMetrics_) runMetrics_ = std::make_unique<TsgTextRunMetrics>();
  runMetrics_->Placeholders = count;
}

// Runs on setting the style, on resolving its link and again in Prepare, so it must be repeatable.
// Slant and width are taken only while they hold their defaults 0 and 1; a value set on the text
// stays.
void TsgDXFText::TakeStyleFont(TsgDXFStyle* style) {
  if (!style) return;
  if (!(textFlags_ & (kTextOwnFont | kTextNoStyleFont))) {
    if (!style->FontName.empty()) {
      fontName_ = style->FontName;
      textFlags_ |= kTextTrueType;
    } else {
      // A bare name or an .shx file means SHX and is kept without extension, so "txt.shx" becomes
      // "txt"; "arial.ttf" stays whole and selects TrueType.
      const std::string ext = LowerExtension(style->PrimaryFont);
      if (ext.empty() || ext == ".shx") {
        fontName_ = WithoutExtension(style->PrimaryFont);
        textFlags_ &= static_cast<std::uint8_t>(~kTextTrueType);
      } else {
        fontName_ = style->PrimaryFont;
        textFlags_ |= kTextTrueType;
      }
    }
    font_.Style = style->FontStyle;
    // With a big font the name is left empty, which makes PrepareShx open the style's primary file
    // under its stored name.
    if (!style->BigFont.empty()) fontName_.clear();
  }
  if (obliqueAngle_ == 0.0) obliqueAngle_ = style->ObliqueAngle;
  if (widthFactor_ == 1.0) widthFactor_ = style->WidthFactor;
}

int TsgDXFText::CodePage(const TsgDXFConverter* converter) const { return TextCodePage(converter); }

void TsgDXFText::ResolveReferences(TsgDXFConverter* converter) {
  TsgDXFCustomVertex::ResolveReferences(converter);
  if (style_.HasLink() && converter) {
    if (style_.ResolveLink(converter->SectionByKind(skStyles))) {
      if (TsgDXFStyle* s = Style()) TakeStyleFont(s);
    } else {
      // An unresolvable link is dropped, since a pending one would keep Prepare from choosing the
      // standard style.
      style_.Clear();
    }
  }
}

void TsgDXFText::ClearData() {
  inner_.reset();
  style_.Clear();
  TsgDXFCustomVertex::ClearData();
}

// Style and fonts are shared with the source by pointer, while the run metrics are copied. The
// inner text is not copied, because Prepare builds it.
void TsgDXFText::Assign(const TsgDXFEntity& source) {
  TsgDXFCustomVertex::Assign(source);
  auto* s = dynamic_cast<const TsgDXFText*>(&source);
  if (!s) return;
  text_ = s->text_;
  style_.Set(s->style_.Get());
  height_ = s->height_;
  point2_ = s->point2_;
  rotation_ = s->rotation_;
  widthFactor_ = s->widthFactor_;
  obliqueAngle_ = s->obliqueAngle_;
  extrusion_ = s->extrusion_;
  lineWeight_ = s->lineWeight_;
  hAlign_ = s->hAlign_;
  vAlign_ = s->vAlign_;
  genFlags_ = s->genFlags_;
  textFlags_ = s->textFlags_;
  lineFlags_ = s->lineFlags_;
  fontName_ = s->fontName_;
  font_ = s->font_;
  background_ = s->background_;
  if (s->runMetrics_) runMetrics_ = std::make_unique<TsgTextRunMetrics>(*s->runMetrics_);
  box_ = s->box_;
  insertion_ = s->insertion_;
  matrix_ = s->matrix_;
  wide_ = s->wide_;
  shxFont_ = s->shxFont_;
  shxBigFont_ = s->shxBigFont_;
  glyphFont_ = s->glyphFont_;
  measuredWidth_ = s->measuredWidth_;
  descent_ = s->descent_;
}

// Returns true when the inner text takes over; Prepare then stops, leaving this object's fonts
// null and only its box set. The inner entity is reused across calls.
bool TsgDXFText::PrepareInnerMText(TsgDXFConverter* converter) {
  const std::string& shown = DisplayText();
  if (const TsgDXFMText* form = MultiLineForm()) {
    if (!inner_) inner_ = std::make_unique<TsgDXFMText>();
    TsgDXFMText& m = *inner_;
    m.Assign(*form);
    m.SetOwner(this);
    m.SetStyle(Style());
    m.SetColor(GetColor());
    m.SetLayer(Layer());
    // Moves the form by as much as the attribute has moved since the form was attached: form at
    // (10,5), origin (2,1) and point now (4,1) give (12,5).
    if (auto* a = dynamic_cast<const TsgDXFAttdef*>(this))
      m.SetPoint(AddFPoint(form->Point(), SubFPoint(point_, a->MultiLineOrigin())));
    // Comes after Assign, which would otherwise put the form's own string back.
    m.SetTextValue(shown);
    m.Prepare(converter);
    box_ = m.GetBox();
    return true;
  }
  const std::string upper = UpperAscii(shown);
  if (upper.find("%%U") == std::string::npos && upper.find("%%O") == std::string::npos) {
    // Drops an inner text left from an earlier Prepare, when the text still had such codes.
    inner_.reset();
    return false;
  }
  // "%%u" and "%%o" toggle underline and overline.
  std::string value;
  value.reserve(shown.size() + 8);
  // Each code flips its own state, so "%%uAB%%u" becomes "\LAB\l". Underline and overline are
  // independent and may overlap.
  bool under = false, over = false;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] == '%' && i + 2 < shown.size() && shown[i + 1] == '%') {
      const char c = LowerAscii(shown[i + 2]);
      if (c == 'u') {
        value += under ? "\\l" : "\\L";
        under = !under;
        i += 2;
        continue;
      }
      if (c == 'o') {
        value += over ? "\\o" : "\\O";
        over = !over;
        i += 2;
        continue;
      }
    }
    value.push_back(shown[i]);
  }
  if (!inner_) inner_ = std::make_unique<TsgDXFMText>();
  TsgDXFMText& m = *inner_;
  m.SetOwner(this);
  m.SetStyle(Style());
  TsgDXFStyle* style = Style();
  if (!style || std::fabs(style->WidthFactor - widthFactor_) > 1e-9) m.SetWidthFactor(widthFactor_);
  // The block of the inner text sits where the text's alignment puts it.
  const bool useSecond = (hAlign_ != 0 || vAlign_ != 0) && IsSecondPointSet();
  const TFPoint base = useSecond ? point2_ : point_;
  m.SetPoint(IsUnitZ(extrusion_) ? base : OCSToWCS(base, extrusion_));
  m.SetExtrusion(extrusion_);
  m.SetRotation(rotation_);
  m.SetColor(GetColor());
  m.SetLayer(Layer());
  m.SetHeight(height_);
  m.SetBackground(background_[0], background_[1]);
  // The attachment point counts 1 to 9 by rows from the top left. Centred baseline text has column
  // 2 and row 3, giving (3 - 1) * 3 + 2 = 8. Aligned and fitted text stays in column 1.
  int column = 1;
  if (hAlign_ == thaCenter || hAlign_ == thaMiddle)
    column = 2;
  else if (hAlign_ == thaRight)
    column = 3;
  int row = 3;
  if (hAlign_ == thaMiddle || vAlign_ == tvaMiddle)
    row = 2;
  else if (vAlign_ == tvaTop)
    row = 1;
  m.SetAttachmentPoint(static_cast<std::uint8_t>((row - 1) * 3 + column));
  m.SetTextValue(value);
  m.Prepare(converter);
  box_ = m.GetBox();
  return true;
}

void TsgDXFText::Prepare(TsgDXFConverter* converter) {
  TsgDXFCustomVertex::Prepare(converter);
  // Results are cleared first, so a return below or a failed measurement cannot leave fonts or
  // sizes from an earlier run.
  box_ = EmptyBox;
  shxFont_ = shxBigFont_ = nullptr;
  glyphFont_ = nullptr;
  measuredWidth_ = 0.0;
  descent_ = 0.0;
  // 1. A text without style gets "STANDARD".
  if (!Style() && converter && !style_.HasLink()) SetStyle(converter->TextStyleByName("STANDARD"));
  TsgDXFStyle* style = Style();
  // 2. Font from the style, unless set on the text: then the installed faces
  // decide whether it is a TrueType face.
  if (style) TakeStyleFont(style);
  if (textFlags_ & kTextOwnFont) {
    // Only kind 1 is TrueType. A bitmap face (0) or an unknown name (-1) is tried as an SHX file
    // first.
    if (TextFaceKind(fontName_) == 1)
      textFlags_ |= kTextTrueType;
    else
      textFlags_ &= static_cast<std::uint8_t>(~kTextTrueType);
  }
  // 3. Underline and overline codes: drawn as multi-line text.
  if (PrepareInnerMText(converter)) return;
  // 4. Alignment without the second point is left/baseline.
  if (!IsSecondPointSet()) {
    // The alignment refers to the second point; if it were kept, Align would centre or shift the
    // text about the first point.
    hAlign_ = 0;
    vAlign_ = 0;
  }
  if (!Layer() && converter && !layer_.HasLink()) SetLayer(converter->LayerByName("0"));
  // 5./6. SHX first, TrueType when that gives nothing.
  bool done = false;
  const bool shxEnabled = !converter || converter->UseSHXFonts;
  if (style && !(textFlags_ & kTextTrueType) && shxEnabled) done = PrepareShx(converter, style);
  if (!done) PrepareTrueType(converter, style);
}

bool TsgDXFText::PrepareShx(TsgDXFConverter* converter, TsgDXFStyle* style) {
  // The extension that TakeStyleFont removed is put back. A false return sends Prepare on to
  // TrueType.
  std::string file = fontName_.empty() ? style->PrimaryFont : fontName_ + ".shx";
  const bool hasBig = !style->BigFont.empty();
  if (fontName_.empty() && !hasBig) file = style->PrimaryFont;
  TsgShxMeasure m;
  if (!MeasureShxText(converter, file, style->BigFont, DisplayText(), CodePage(converter), m))
    return false;
  wide_ = std::move(m.Wide);
  shxFont_ = m.Font;
  shxBigFont_ = m.BigFont;
  const double above = m.Above > 0 ? m.Above : 1.0;
  // Capitals come out at the text height: height 2.5 with 10 units above the baseline gives scale
  // 0.25, and 4 units below give a descent of 1.
  const double scale = height_ / above;
  descent_ = height_ * (m.Below > 0 ? m.Below : 0.0) / above;
  Align(m.Box, m.Advance, scale, false);
  return true;
}

bool TsgDXFText::PrepareTrueType(TsgDXFConverter* converter, TsgDXFStyle* style) {
  // The face: the text's font name or the style's font file, through the
  // installed fonts; a substitute when neither resolves.
  std::string face = fontName_;
  std::uint8_t faceStyle = font_.Style & (kFontBold | kFontItalic);
  if (face.empty() && style) face = style->FontName.empty() ? style->PrimaryFont : style->FontName;
  face = ResolveFaceName(face, faceStyle);
  const int codePage = CodePage(converter);
  wide_ = DecodeSpecialCodes(DisplayText(), codePage, false);
  // Tells the substitution whether a big-font style really holds characters beyond one byte.
  const bool unicode = std::any_of(wide_.begin(), wide_.end(), [](char16_t c) { return c > 0xFF; });
  if (face.empty()) {
    std::string substitute;
    if (converter)
      converter->FontSubstitute(DisplayText(), style && !style->BigFont.empty() && unicode,
                                substitute);
    else
      substitute = "Arial";
    face = substitute;
  }
  TsgGlyphMeasure m;
  // May change the decoded string, as a missing diameter sign is replaced in it.
  if (!MeasureGlyphText(face, faceStyle, wide_, m)) return false;
  glyphFont_ = m.Font;
  textFlags_ |= kTextTrueType;
  // The ratio makes the reference glyph as high as the text: a glyph of 3648 units has ratio 1.5,
  // and at height 2 it measures 3648 * 2 * 1.5 / 5472 = 2.
  const double scale = height_ * m.HeightRatio / 5472.0;
  descent_ = m.Descent * scale;
  Align(m.Box, m.Advance, scale, true);
  return true;
}

// Works out insertion point, matrix and box from the measured font box. For aligned and fitted
// text it also rewrites height, width factor or rotation, so those fields may differ from the
// stored values afterwards.
void TsgDXFText::Align(const TFRect& fontBox, double advance, double scale, bool trueType) {
  if (!std::isfinite(scale)) scale = 0.0;
  double w = advance * scale;
  measuredWidth_ = w;
  const bool useSecond = (hAlign_ != 0 || vAlign_ != 0) && IsSecondPointSet();
  TFPoint base = useSecond ? point2_ : point_;
  double wf = widthFactor_;
  if ((hAlign_ == thaAligned || hAlign_ == thaFit) && w > 0 && IsSecondPointSet()) {
    // The text runs from the first point to the second.
    base = point_;
    const double d = Distance2D(point2_, point_);
    // With a measured width of 20 and points 30 apart the factor is 1.5: aligned text grows from
    // height 2 to 3 with normal width, while fitted text keeps its height and gets width factor
    // 1.5.
    const double g = d / w;
    if (hAlign_ == thaAligned) {
      height_ *= g;
      scale *= g;
      w *= g;
      measuredWidth_ = w;
      wf = 1.0;
    } else {
      wf = g;
    }
    // Coinciding points give no direction, so the stored rotation stays.
    if (d > 0 && vAlign_ == 0)
      rotation_ = Degrees(std::atan2(point2_.y - point_.y, point2_.x - point_.x));
    widthFactor_ = wf;
  }
  const std::uint32_t styleGen = Style() ? Style()->TextGenFlags : 0;
  const std::uint32_t gen = genFlags_ | styleGen;
  bool backward = (gen & kTextBackward) != 0;
  bool upside = (gen & kTextUpsideDown) != 0;
  double rotation = rotation_;
  // Mirroring in both directions equals a half turn, so TrueType text is rotated instead; SHX text
  // keeps its two mirrorings.
  if (backward && upside && trueType) {
    rotation += 180.0;
    backward = upside = false;
  }
  // The offset is measured along the text before rotation. Right-aligned text of width 10 and
  // width factor 0.8 starts 8 units before the base point; a mirrored one runs the other way, so
  // the sign flips.
  double dx = 0.0;
  if (hAlign_ == thaCenter || hAlign_ == thaMiddle)
    dx = -w * wf / 2.0;
  else if (hAlign_ == thaRight)
    dx = -w * wf;
  if (backward) dx = -dx;
  const double h = height_;
  double dy = 0.0;
  switch (vAlign_) {
    case tvaBottom:
      dy = h / 3.0;
      break;
    case tvaMiddle:
      dy = -h / 2.0;
      break;
    case tvaTop:
      dy = -h;
      break;
    default:
      break;
  }
  // This horizontal mode centres in both directions and therefore overrides the vertical setting.
  if (hAlign_ == thaMiddle) dy = -h / 2.0;
  if (upside) dy = -dy;
  const double r = Radians(rotation);
  const double c = std::cos(r), s = std::sin(r);
  // The offset is turned with the text in its own plane first; only the finished point is
  // converted to world coordinates.
  TFPoint p{base.x + dx * c - dy * s, base.y + dx * s + dy * c, base.z};
  insertion_ = IsUnitZ(extrusion_) ? p : OCSToWCS(p, extrusion_);

  // The order matters: slant, mirroring, size, then rotation and extrusion, and last the insertion
  // point, which is already in world coordinates and must not be rotated again.
  TFMatrix m = IdentityMatrix;
  if (obliqueAngle_ != 0.0 && wf != 0.0) {
    const double t = std::tan(Radians(obliqueAngle_));
    // The width factor is divided out because the later scaling multiplies it in again: tangent
    // 0.25 at width 0.5 is stored as 0.5, so narrow text keeps its slant. Nearly flat slants are
    // ignored.
    if (std::isfinite(t) && std::fabs(t) < 1e6) m.YAxis.x = t / wf;
  }
  if (backward) m = FMatMul(m, ScaleMatrix(-1.0, 1.0, 1.0));
  if (upside) m = FMatMul(m, ScaleMatrix(1.0, -1.0, 1.0));
  m = FMatMul(m, ScaleMatrix(scale * wf, scale, 1.0));
  m = FMatMul(m, ExtrusionRotationMatrix(extrusion_, rotation));
  m.Offset = AddFPoint(m.Offset, insertion_);
  matrix_ = m;
  if (IsBadBox(fontBox))
    box_ = EmptyBox;
  else
    box_ = TransformBox(fontBox, matrix_);
}

// ---------------------------------------------------------------------------
// Attributes

void TsgDXFAttdef::SetTag(std::string_view s) {
  // The tag becomes the displayed text as well, and tag_ keeps it after code conversion; the value
  // is stored as it came.
  SetText(s);
  tag_ = text_;
}

void TsgDXFAttdef::SetValue(std::string_view s) { value_.assign(s); }

TsgDXFAttdef::TsgDXFAttdef() = default;
TsgDXFAttdef::~TsgDXFAttdef() = default;

void TsgDXFAttdef::SetMultiLineForm(std::unique_ptr<TsgDXFMText> form) {
  multiLine_ = std::move(form);
  // Remembers where the text stood at this moment, so the point must be set before the form; later
  // moves are measured from here.
  multiLineOrigin_ = point_;
}

void TsgDXFAttdef::Assign(const TsgDXFEntity& source) {
  TsgDXFText::Assign(source);
  if (auto* a = dynamic_cast<const TsgDXFAttdef*>(&source)) {
    tag_ = a->tag_;
    value_ = a->value_;
    attribFlags_ = a->attribFlags_;
    // The form is owned, so each copy gets its own; a source without one clears the old form here.
    multiLine_.reset();
    if (a->multiLine_) {
      multiLine_ = std::make_unique<TsgDXFMText>();
      multiLine_->Assign(*a->multiLine_);
    }
    multiLineOrigin_ = a->multiLineOrigin_;
  }
}

void TsgDXFAttdef::Iterate(TsgDXFConverter* converter, TsgCADIterate& params) {
  // The mark is used up by the one pass it skips, so the next pass draws normally.
  if (suppressOnce_) {
    suppressOnce_ = false;
    return;
  }
  if (attribFlags_ & kAttribInvisible) return;
  if (params.Insert) {
    // Ordinary definitions are shown by the insert's attributes.
    if (attribFlags_ == 0 || (attribFlags_ & kAttribVerify)) return;
    // Inside an insert the value is shown instead of the tag. Font, matrix and box belong to the
    // old string, so Prepare must run again; later passes find both equal and skip it.
    if (text_ != value_) {
      text_ = value_;
      wide_.clear();
      Prepare(converter);
    }
  }
  TsgDXFText::Iterate(converter, params);
}

void TsgDXFAttrib::SetTag(std::string_view s) { tag_.assign(s); }

// Unlike the definition, an attribute displays its value, and value_ keeps the converted form.
void TsgDXFAttrib::SetValue(std::string_view s) {
  SetText(s);
  value_ = text_;
}

void TsgDXFAttrib::Iterate(TsgDXFConverter* converter, TsgCADIterate& params) {
  if (attribFlags_ & kAttribInvisible) return;
  TsgDXFText::Iterate(converter, params);
}

// ---------------------------------------------------------------------------
// Shape

void TsgDXFShape::Prepare(TsgDXFConverter* converter) {
  TsgDXFCustomVertex::Prepare(converter);
  box_ = EmptyBox;
  shxFont_ = shxBigFont_ = nullptr;
  glyphFont_ = nullptr;
  if (!Style() && converter && !style_.HasLink()) SetStyle(converter->TextStyleByName("STANDARD"));
  if (!Layer() && converter && !layer_.HasLink()) SetLayer(converter->LayerByName("0"));
  TsgDXFStyle* style = Style();
  if (!style) return;
  fontName_ = UpperAscii(style->PrimaryFont);
  // A shape is placed by its first point, so any alignment is cleared before Align reads it.
  hAlign_ = vAlign_ = 0;
  TsgShxMeasure m;
  // If no font has the shape, the box stays empty and the font null.
  if (!MeasureShxShape(converter, fontName_, shapeName_, shapeNumber_, m)) return;
  shxFont_ = m.Font;
  const double above = m.Above > 0 ? m.Above : 1.0;
  // The height spans the font's units above the baseline, or one unit if it gives none: height 3
  // then means scale 3.
  const double scale = height_ / above;
  Align(m.Box, m.Advance, scale, false);
}

void TsgDXFShape::Assign(const TsgDXFEntity& source) {
  TsgDXFText::Assign(source);
  if (auto* s = dynamic_cast<const TsgDXFShape*>(&source)) {
    shapeName_ = s->shapeName_;
    shapeNumber_ = s->shapeNumber_;
  }
}

}  // namespace plotwright
