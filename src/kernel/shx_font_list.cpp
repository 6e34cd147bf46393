#include "kernel/shx_font_list.h"

namespace plotwright {

TsgSHXFontList::TsgSHXFontList(std::string_view, std::string_view) {}
TsgSHXFontList::~TsgSHXFontList() = default;
TsgSHXFont* TsgSHXFontList::FindFont(std::string_view) { return nullptr; }
TsgSHXFont* TsgSHXFontList::FindFont(std::string_view, bool& isUnifont) {
  isUnifont = false;
  return nullptr;
}
TsgSHXFont* TsgSHXFontList::DefaultFont() { return nullptr; }
TsgTextStyle* TsgSHXFontList::AddTextStyle(std::string_view, std::string_view, std::string_view,
                                           double, double, bool, bool, bool) {
  styles_.push_back(std::make_unique<TsgTextStyle>());
  return styles_.back().get();
}
TsgTextStyle* TsgSHXFontList::FindTextStyle(std::string_view) const { return nullptr; }
TsgSHXFont* TsgSHXFontList::ShapeLibrary(std::string_view) { return nullptr; }
bool TsgSHXFontList::FindShape(std::string_view, TsgSHXFont*&, std::uint16_t&) const {
  return false;
}
bool TsgSHXFontList::ShapePoints(TsgSHXFont*, std::uint16_t, TsgSHXPenPoints&, double*, double*) {
  return false;
}
bool TsgSHXFontList::ShapePoints(TsgSHXFont*, std::string_view, TsgSHXPenPoints&, double*,
                                 double*) {
  return false;
}
TsgSHXTextEnd TsgSHXFontList::TextPoints(TsgSHXFont*, TsgSHXFont*, std::string_view, bool,
                                         std::uint8_t, TsgSHXPenPoints&) {
  return {};
}
TsgSHXTextEnd TsgSHXFontList::TextPoints(TsgSHXFont*, TsgSHXFont*, std::u16string_view, bool,
                                         std::uint8_t, TsgSHXPenPoints&) {
  return {};
}
TsgSHXTextMetrics TsgSHXFontList::MeasureText(TsgSHXFont*, TsgSHXFont*, std::string_view, bool,
                                              std::uint8_t) {
  return {};
}
TsgSHXTextMetrics TsgSHXFontList::MeasureText(TsgSHXFont*, TsgSHXFont*, std::u16string_view, bool,
                                              std::uint8_t) {
  return {};
}
const TsgSHXPenPoints* TsgSHXFontList::GlyphPoints(TsgSHXFont*, std::uint32_t, bool) {
  return nullptr;
}

}  // namespace plotwright
