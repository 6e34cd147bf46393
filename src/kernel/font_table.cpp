#include "kernel/font_table.h"

namespace plotwright {

struct TsgTableFonts::Impl {};

TsgTableFonts& TsgTableFonts::Instance() {
  static TsgTableFonts table;
  return table;
}
TsgTableFonts::TsgTableFonts() = default;
TsgTableFonts::~TsgTableFonts() = default;
void TsgTableFonts::EnsureLoaded() {}
std::string TsgTableFonts::FaceByFileName(std::string_view) { return {}; }
std::string TsgTableFonts::FileByFaceName(std::string_view) { return {}; }
TsgFontFileType TsgTableFonts::TypeByFaceName(std::string_view) { return fftOther; }
TsgFaceLocation TsgTableFonts::LocateFace(std::string_view, TsgFaceStyle) { return {}; }
TsgFaceLocation TsgTableFonts::LocateFallback(char32_t, TsgFaceStyle) { return {}; }
void TsgTableFonts::RegisterFont(std::string_view, std::string_view, int) {}
void TsgTableFonts::UnregisterFont(std::string_view) {}
int TsgTableFonts::Count() { return 0; }
TsgFontEntry TsgTableFonts::Entry(int) { return {}; }
int TsgTableFonts::InstalledFaceKind(std::string_view) { return -1; }
std::string FaceByFileName(std::string_view f) { return TsgTableFonts::Instance().FaceByFileName(f); }
std::string FileByFaceName(std::string_view f) { return TsgTableFonts::Instance().FileByFaceName(f); }
TsgFontFileType TypeByFaceName(std::string_view f) { return TsgTableFonts::Instance().TypeByFaceName(f); }
int InstalledFaceKind(std::string_view f) { return TsgTableFonts::Instance().InstalledFaceKind(f); }
TsgFontFileType FontFileTypeByName(std::string_view) { return fftOther; }
std::string SplitFaceStyle(std::string_view f, TsgFaceStyle&) { return std::string(f); }

}  // namespace plotwright
