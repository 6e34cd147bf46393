// The installed TrueType fonts: face names and the files that hold them.
// Drawings name fonts by Windows file name ("arial.ttf", "ARIALBD.TTF",
// "simsun.ttc") or by face name ("Arial"); fontconfig knows what this machine
// has. The table is filled on first use and kept for the life of the process.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace plotwright {

// Type of a font file, by its extension.
enum TsgFontFileType : std::uint8_t {
  fftOther = 0,
  fftTTF = 1,
  fftTTC = 2,
  fftFON = 3,
  fftSHX = 4,
};

// Face style bits shared with the glyph cache.
using TsgFaceStyle = std::uint8_t;
inline constexpr TsgFaceStyle kFaceBold = 1;
inline constexpr TsgFaceStyle kFaceItalic = 2;
inline constexpr TsgFaceStyle kFaceUnderline = 4;
inline constexpr TsgFaceStyle kFaceStrikeOut = 8;

// One installed face: "Liberation Sans Bold" in "LiberationSans-Bold.ttf".
struct TsgFontEntry {
  std::string Face;      // family name, with " Bold" and " Italic" appended as applicable
  std::string FileName;  // file name without folder
  std::string Path;      // full path on this machine
  int Index = 0;         // face index inside a collection file
  TsgFontFileType Type = fftOther;
};

// Where the glyph engine finds the outlines of a face and style.
struct TsgFaceLocation {
  std::string Path;    // empty when nothing could be found
  int Index = 0;       // face index inside a collection
  std::string Family;  // the family that will actually be drawn
  bool Exact = false;  // the family (or a metric-compatible alias) matched the request
};

// Note: LocateFace answers with the file of the nearest weight and slant; a
// family without a bold or italic face gets its regular file, which the glyph
// engine then emboldens or slants itself.

class TsgTableFonts {
 public:
  // The table of the process, filled from fontconfig on first lookup.
  static TsgTableFonts& Instance();

  TsgTableFonts();
  TsgTableFonts(const TsgTableFonts&) = delete;
  TsgTableFonts& operator=(const TsgTableFonts&) = delete;
  ~TsgTableFonts();

  // Face name (with " Bold"/" Italic") for a font file name as a drawing stores
  // it, with or without a Windows or Unix folder, any letter case:
  // "C:\\WINDOWS\\FONTS\\ARIALBD.TTF" -> "Arial Bold". Installed files first, then
  // the well-known Windows file names; "" when the name is not known.
  std::string FaceByFileName(std::string_view fileName);
  // File name (without folder) of an installed face; "" when none.
  std::string FileByFaceName(std::string_view face);
  // Type of the file holding a face; fftOther when unknown.
  TsgFontFileType TypeByFaceName(std::string_view face);

  // Outline file for a face name (style suffixes allowed) and style bits:
  // fontconfig matching with weight and slant, after the faces registered here.
  TsgFaceLocation LocateFace(std::string_view face, TsgFaceStyle style);
  // A face file that has a glyph for the code point, in the given style, for
  // characters the requested face lacks; empty Path when no installed font has it.
  TsgFaceLocation LocateFallback(char32_t code, TsgFaceStyle style);

  // Registers a font file under a face name; it takes precedence over the
  // installed fonts (fonts shipped beside drawings, tests).
  void RegisterFont(std::string_view face, std::string_view path, int index = 0);
  void UnregisterFont(std::string_view face);

  int Count();
  TsgFontEntry Entry(int index);

  // 1: an installed scalable (TrueType/OpenType) face has this name (or is a
  // metric-compatible alias of it, as Liberation Sans is for "Arial"); 0: the
  // name is a bitmap font; -1: no installed face has the name.
  int InstalledFaceKind(std::string_view face);

 private:
  struct Impl;
  void EnsureLoaded();
  std::mutex lock_;
  std::unique_ptr<Impl> impl_;  // created on first use
};

// Shorthands for the table of the process.
std::string FaceByFileName(std::string_view fileName);
std::string FileByFaceName(std::string_view face);
TsgFontFileType TypeByFaceName(std::string_view face);
int InstalledFaceKind(std::string_view face);

// The type of a file by its extension: ".ttf" 1, ".ttc" 2, ".fon" 3, ".shx" 4,
// anything else 0 (any letter case).
TsgFontFileType FontFileTypeByName(std::string_view fileName);

// "Arial Bold Italic" -> "Arial" with kFaceBold | kFaceItalic added to style;
// a name without such suffixes is returned as it is.
std::string SplitFaceStyle(std::string_view faceWithStyle, TsgFaceStyle& style);

}  // namespace plotwright
