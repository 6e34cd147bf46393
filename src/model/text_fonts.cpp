/*
 * Measures strings and single shapes with either SHX or TrueType fonts and turns drawing bytes
 * into wide text on the way. Each measuring function finds its font, fixes the exact string to be
 * drawn, then fills a result with box, advance and heights in font units, which the caller scales.
 * A false result may leave the output half filled, so callers must use it only after true. The SHX
 * path calls DecodeSpecialCodes, which in turn calls back into DecodeDrawingBytes here for runs of
 * ordinary bytes.
 */
#include "model/text_fonts.h"

#include <algorithm>
#include <cmath>

#include "kernel/codepage.h"
#include "kernel/font_table.h"
#include "kernel/shx_font_list.h"
#include "kernel/text_glyphs.h"
#include "model/converter.h"
#include "model/texts.h"

namespace plotwright {

namespace {

constexpr char16_t kDiameter = 0x2205;
constexpr char16_t kLatinOSlash = 216;

// Big-font text: the bytes stay codes (a lead byte of the big font joined
// with its trail byte); escapes give their code.
std::u16string BigFontCodes(std::string_view text, TsgSHXFont* bigFont) {
  // Page -1 widens each byte unchanged, because the pairing below needs the original lead and
  // trail bytes.
  std::u16string raw = DecodeSpecialCodes(text, -1, true);  // bytes as they are
  std::u16string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char16_t c = raw[i];
    // Codes of 0x100 and above came from escapes and are already complete, so they never pair. If
    // 0x88 is a lead byte, 0x88 0x9F joins to 0x889F; a lead byte at the end stays single.
    if (c < 0x100 && i + 1 < raw.size() && raw[i + 1] < 0x100 &&
        bigFont->IsLeadByte(static_cast<std::uint8_t>(c))) {
      out.push_back(static_cast<char16_t>((c << 8) | raw[i + 1]));
      ++i;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

bool ShxCanDraw(TsgSHXFont* font, char16_t c) {
  // ASCII is accepted without a lookup, so a gap in that range does not send the whole text to
  // TrueType.
  if (c < 0x80) return true;
  if (font->HasGlyph(c)) return true;
  return c == kDiameter && font->HasGlyph(kLatinOSlash);
}

TFRect MetricsBox(const TsgSHXTextMetrics& m) {
  if (!m.HasBox()) return EmptyBox;
  return TFRect{{m.MinX, m.MaxY, 0.0}, {m.MaxX, m.MinY, 0.0}};
}

std::string LowerExt(std::string_view name) {
  const std::size_t slash = name.find_last_of("\\/");
  const std::size_t dot = name.rfind('.');
  // A dot before the last slash belongs to a folder: "a.b/txt" has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  std::string ext(name.substr(dot));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

// Plain ASCII gives false as well, since it needs no UTF-8 decoding. Lead bytes 0xC0 and 0xC1 are
// refused as overlong forms.
bool ValidUtf8WithHighBytes(std::string_view s) {
  bool high = false;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    high = true;
    int n = 0;
    if ((c & 0xE0) == 0xC0 && c >= 0xC2)
      n = 1;
    else if ((c & 0xF0) == 0xE0)
      n = 2;
    else if ((c & 0xF8) == 0xF0 && c <= 0xF4)
      n = 3;
    else
      return false;
    // The last byte of the sequence is at i + n and must exist: a two-byte lead at index 3 of a
    // 4-byte string fails.
    if (i + static_cast<std::size_t>(n) >= s.size()) return false;
    for (int k = 1; k <= n; ++k)
      if ((static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0xC0) != 0x80) return false;
    i += static_cast<std::size_t>(n) + 1;
  }
  return high;
}

}  // namespace

bool MeasureShxText(TsgDXFConverter* converter, const std::string& fontFile,
                    const std::string& bigFontFile, std::string_view text, int codePage,
                    TsgShxMeasure& out) {
  if (!converter) return false;
  TsgSHXFontList& list = converter->ShxFonts();
  TsgSHXFont* font = list.FindFont(fontFile);
  TsgSHXFont* big = nullptr;
  if (!bigFontFile.empty()) {
    big = list.FindFont(bigFontFile);
    // A file that is not a big font counts as none, so the text is decoded by code page and
    // checked glyph by glyph.
    if (big && !big->IsBigFont()) big = nullptr;
  }
  if (!font || !font->IsLoaded()) return false;
  out.Font = font;
  if (big) {
    out.Wide = BigFontCodes(text, big);
  } else {
    out.Wide = DecodeSpecialCodes(text, codePage, false);
    // Characters the SHX font lacks would come out as "?": such text is
    // drawn with a TrueType face instead, so that it stays readable.
    for (char16_t c : out.Wide)
      if (!ShxCanDraw(font, c)) return false;
  }
  const TsgSHXTextMetrics m = TsgSHXFontList::MeasureText(font, big, out.Wide, false, 0);
  out.Box = MetricsBox(m);
  out.Advance = m.AdvanceX;
  out.Above = font->Above();
  out.Below = font->Below();
  // Heights follow the big font only if it was really used and has a height; otherwise the main
  // font sets the scale.
  if (m.BigFontUsed && big && big->Above() > 0) {
    out.BigFont = big;
    out.Above = big->Above();
    out.Below = big->Below();
  } else if (big) {
    out.BigFont = big;
  }
  if (!(out.Above > 0)) out.Above = font->IsExtendedBigFont() ? font->ExtendedHeight() : 0.0;
  return true;
}

std::uint32_t ShxShapeCode(TsgSHXFont* font, const std::string& name, std::int32_t number) {
  if (!font) return 0;
  // The name wins; the number is used only when the name finds nothing, and must be 1 to 65535
  // with a glyph in this font.
  if (!name.empty())
    if (std::uint16_t n = font->FindShapeByName(name)) return n;
  return number > 0 && number <= 0xFFFF && font->HasGlyph(static_cast<std::uint32_t>(number))
             ? static_cast<std::uint32_t>(number)
             : 0;
}

bool MeasureShxShape(TsgDXFConverter* converter, const std::string& fontFile,
                     const std::string& name, std::int32_t number, TsgShxMeasure& out) {
  if (!converter) return false;
  TsgSHXFontList& list = converter->ShxFonts();
  TsgSHXFont* font = fontFile.empty() ? nullptr : list.ShapeLibrary(fontFile);
  std::uint32_t code = ShxShapeCode(font, name, number);
  // Only a name is searched for in the other fonts, as a number has meaning only within its own
  // file.
  if (code == 0 && !name.empty()) {
    std::uint16_t n = 0;
    TsgSHXFont* found = nullptr;
    if (list.FindShape(name, found, n)) {
      font = found;
      code = n;
    }
  }
  if (!font || code == 0) return false;
  const TsgSHXGlyph* g = font->Glyph(code, false);
  if (!g) return false;
  out.Font = font;
  out.Wide.assign(1, static_cast<char16_t>(code));
  out.Advance = g->AdvanceX;
  // Shapes are drawn at their own size: a shape's height is in shape units.
  out.Above = font->Above() > 0 ? font->Above() : 1.0;
  out.Below = font->Below();
  // One non-zero extent is enough, so a flat horizontal line still gets a box.
  if (g->MinX < g->MaxX || g->MinY < g->MaxY)
    out.Box = TFRect{{g->MinX, g->MaxY, 0.0}, {g->MaxX, g->MinY, 0.0}};
  return true;
}

bool MeasureGlyphText(const std::string& face, std::uint8_t style, std::u16string& wide,
                      TsgGlyphMeasure& out) {
  TsgTextGlyph* font = GlyphFont(face, style & (kFaceBold | kFaceItalic));
  if (!font) return false;
  PrepareGlyphs(*font, std::u16string_view(wide));
  // The caller's string itself is changed, so what is drawn later matches what was measured; the
  // new letter then needs its glyph prepared too.
  if (wide.find(kDiameter) != std::u16string::npos && !GlyphExists(*font, kDiameter)) {
    std::replace(wide.begin(), wide.end(), kDiameter, kLatinOSlash);
    PrepareGlyphs(*font, std::u16string_view(wide));
  }
  const TsgTextBoxInfo info = TextBox(*font, std::u16string_view(wide), IdentityMatrix);
  out.Font = font;
  out.Box = info.Box;
  out.Advance = info.Advance;
  out.HeightRatio = font->HeightScale() > 0 ? font->HeightScale() : 1.0;
  out.Descent = std::fabs(font->Descent());
  return true;
}

// The style bits are written back only on success, so a failed lookup leaves the caller's style as
// it was.
std::string ResolveFaceName(const std::string& faceOrFile, std::uint8_t& style) {
  if (faceOrFile.empty()) return {};
  const std::string ext = LowerExt(faceOrFile);
  if (!ext.empty()) {
    if (ext == ".shx") return {};
    std::string face = FaceByFileName(faceOrFile);
    if (face.empty()) return {};
    TsgFaceStyle s = style;
    std::string family = SplitFaceStyle(face, s);
    style = s;
    return family;
  }
  TsgFaceStyle s = style;
  std::string family = SplitFaceStyle(faceOrFile, s);
  if (InstalledFaceKind(family) == -1 && InstalledFaceKind(faceOrFile) == -1) return {};
  style = s;
  return family;
}

bool GlyphFontHasChar(TsgTextGlyph* font, char16_t code) {
  return font && GlyphExists(*font, code);
}

int TextFaceKind(const std::string& face) { return face.empty() ? -1 : InstalledFaceKind(face); }

int TextCodePage(const TsgDXFConverter* converter) {
  if (!converter) return 0;
  // Drawings of release 2007 and later keep their text in UTF-8.
  if (converter->Header().ACADVer >= acR2007) return 65001;
  return converter->Header().CodePage;
}

bool TextIsUtf8(std::string_view bytes) { return ValidUtf8WithHighBytes(bytes); }

std::u16string DecodeDrawingBytes(std::string_view bytes, int codePage) {
  if (codePage < 0) {
    // Going through unsigned char keeps high bytes from being sign-extended: 0xE9 becomes 0x00E9,
    // not 0xFFE9.
    std::u16string raw(bytes.size(), u'\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
      raw[i] = static_cast<unsigned char>(bytes[i]);
    return raw;
  }
  if (codePage == 65001 && !ValidUtf8WithHighBytes(bytes)) codePage = 0;
  return DecodeText(bytes, codePage);
}

}  // namespace plotwright
