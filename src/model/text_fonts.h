// The bridge between the text entities and the two font engines: SHX fonts
// of the drawing's font list and the process-wide TrueType glyph cache.
// Measures strings in font units (y up) and hands the renderer the font
// objects it draws with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kernel/geometry_types.h"

namespace plotwright {

class TsgDXFConverter;
class TsgSHXFont;
class TsgTextGlyph;

struct TsgShxMeasure {
  std::u16string Wide;  // the decoded string that was measured
  TsgSHXFont* Font = nullptr;
  TsgSHXFont* BigFont = nullptr;  // set when big-font characters were used
  TFRect Box = EmptyBox;          // font units
  double Advance = 0.0;           // font units
  double Above = 0.0;             // height of capitals in font units
  double Below = 0.0;
};

// Measures text (drawing bytes with special codes) with the SHX font file and
// optional big-font file of the drawing's font list. False when the list does
// not know the font (and there is no big font).
bool MeasureShxText(TsgDXFConverter* converter, const std::string& fontFile,
                    const std::string& bigFontFile, std::string_view text, int codePage,
                    TsgShxMeasure& out);
// Measures the shape named name (or numbered number) of an SHX shape file.
bool MeasureShxShape(TsgDXFConverter* converter, const std::string& fontFile,
                     const std::string& name, std::int32_t number, TsgShxMeasure& out);
// Shape number of a shape name in a shape file (0 when unknown).
std::uint32_t ShxShapeCode(TsgSHXFont* font, const std::string& name, std::int32_t number);

struct TsgGlyphMeasure {
  TsgTextGlyph* Font = nullptr;
  TFRect Box = EmptyBox;     // font units (the face at 5472)
  double Advance = 0.0;      // font units
  double HeightRatio = 1.0;  // 5472 / height of the reference glyph
  double Descent = 0.0;      // depth of "y"-like glyphs below the baseline, font units
};

// Measures wide text with a TrueType face and style bits (bold 1, italic 2);
// a diameter sign the face lacks becomes "Ø" in wide.
bool MeasureGlyphText(const std::string& face, std::uint8_t style, std::u16string& wide,
                      TsgGlyphMeasure& out);
// The installed face of a face name or font file name ("arial.ttf"); style
// bits of the name are added to style. "" when nothing resolves.
std::string ResolveFaceName(const std::string& faceOrFile, std::uint8_t& style);
// True when the face has a glyph for the code.
bool GlyphFontHasChar(TsgTextGlyph* font, char16_t code);

// 1 for an installed TrueType face of that name, 0 a bitmap face, -1 none.
int TextFaceKind(const std::string& face);

// The code page drawing text of this database is decoded with (65001: UTF-8
// where the bytes are UTF-8, the system code page otherwise).
int TextCodePage(const TsgDXFConverter* converter);
// Bytes of drawing text as wide text; codePage -1 keeps each byte as a code.
std::u16string DecodeDrawingBytes(std::string_view bytes, int codePage);

}  // namespace plotwright
