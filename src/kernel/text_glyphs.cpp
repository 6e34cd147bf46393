#include "kernel/text_glyphs.h"

#include "kernel/glyph_adapter.h"

namespace plotwright {

TsgTextGlyph::TsgTextGlyph(std::string face, TsgGlyphStyle style, std::uint8_t charset)
    : face_(std::move(face)), style_(style), charset_(charset) {}
TsgTextGlyph::~TsgTextGlyph() = default;
std::string TsgTextGlyph::Key() const { return face_ + std::to_string(style_); }
const TsgGlyph* TsgTextGlyph::Glyph(char32_t) const { return nullptr; }
std::size_t TsgTextGlyph::ExtractedCount() const { return 0; }

TsgContainerOfTextGlyphs& TsgContainerOfTextGlyphs::Instance() {
  static TsgContainerOfTextGlyphs cache;
  return cache;
}
TsgContainerOfTextGlyphs::TsgContainerOfTextGlyphs() = default;
TsgContainerOfTextGlyphs::~TsgContainerOfTextGlyphs() = default;
TsgTextGlyph* TsgContainerOfTextGlyphs::GlyphFont(std::string_view face, TsgGlyphStyle style,
                                                  std::uint8_t charset) {
  std::lock_guard guard(lock_);
  fonts_.push_back(std::make_unique<TsgTextGlyph>(std::string(face), style, charset));
  return fonts_.back().get();
}
int TsgContainerOfTextGlyphs::FindGlyphFont(std::string_view, TsgGlyphStyle) const { return -1; }
TsgTextGlyph* TsgContainerOfTextGlyphs::At(int index) const { return fonts_[index].get(); }
int TsgContainerOfTextGlyphs::Count() const { return static_cast<int>(fonts_.size()); }
void TsgContainerOfTextGlyphs::AddUser() {}
void TsgContainerOfTextGlyphs::RemoveUser() {}
int TsgContainerOfTextGlyphs::UserCount() const { return 0; }

TsgTextGlyph* GlyphFont(std::string_view face, TsgGlyphStyle style, std::uint8_t charset) {
  return TsgContainerOfTextGlyphs::Instance().GlyphFont(face, style, charset);
}
int FindGlyphFont(std::string_view face, TsgGlyphStyle style) {
  return TsgContainerOfTextGlyphs::Instance().FindGlyphFont(face, style);
}
void PrepareGlyphs(TsgTextGlyph&, std::string_view) {}
void PrepareGlyphs(TsgTextGlyph&, std::u16string_view) {}
int TextOutlines(TsgTextGlyph&, std::string_view, const TFMatrix&, int, double, TsgPolylines&) {
  return 0;
}
int TextOutlines(TsgTextGlyph&, std::u16string_view, const TFMatrix&, int, double,
                 TsgPolylines&) {
  return 0;
}
TsgTextBoxInfo TextBox(TsgTextGlyph&, std::string_view, const TFMatrix&) { return {}; }
TsgTextBoxInfo TextBox(TsgTextGlyph&, std::u16string_view, const TFMatrix&) { return {}; }
void DrawTextOutlines(TsgTextGlyph&, TsgGlyphDeviceContext*, const TFMatrix&, int,
                      std::string_view) {}
void DrawTextOutlines(TsgTextGlyph&, TsgGlyphDeviceContext*, const TFMatrix&, int,
                      std::u16string_view) {}
bool GlyphExists(TsgTextGlyph&, char32_t) { return false; }
double FaceAverageWidthRatio(std::string_view, TsgFaceStyle) { return 0.5; }

}  // namespace plotwright
