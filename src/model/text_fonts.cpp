#include "model/text_fonts.h"

#include "model/converter.h"

namespace plotwright {

bool MeasureShxText(TsgDXFConverter*, const std::string&, const std::string&, std::string_view,
                    int, TsgShxMeasure&) {
  return false;
}

bool MeasureShxShape(TsgDXFConverter*, const std::string&, const std::string&, std::int32_t,
                     TsgShxMeasure&) {
  return false;
}

std::uint32_t ShxShapeCode(TsgSHXFont*, const std::string&, std::int32_t) { return 0; }

bool MeasureGlyphText(const std::string&, std::uint8_t, const std::u16string&, TsgGlyphMeasure&) {
  return false;
}

std::string ResolveFaceName(const std::string& faceOrFile, std::uint8_t&) { return faceOrFile; }

bool GlyphFontHasChar(TsgTextGlyph*, char16_t) { return false; }

int TextFaceKind(const std::string&) { return -1; }

int TextCodePage(const TsgDXFConverter* converter) {
  return converter ? converter->Header().CodePage : 0;
}

}  // namespace plotwright
