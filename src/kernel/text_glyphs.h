// TrueType text as outlines. The process-wide glyph cache keeps, per face and
// style, the outlines of every character asked for so far, flattened once into
// closed contours in font units: the font is selected at height 5472 (y up,
// advances are the horizontal cell advances). Strings are laid out with the
// advances; a text of height h uses font units times h * HeightScale() / 5472.
//
// Strings: byte strings (std::string_view) hold text in the code page of the
// glyph set's character set (ANSI and DEFAULT: the process code page, see
// SystemAnsiCodePage); wide strings (std::u16string_view) are UTF-16.
// Glyphs are cached by Unicode code point.
//
// Characters the face lacks are drawn from a fallback face that has them, so
// no character vanishes; GlyphExists() tells which characters the face itself
// lacks.
//
// Thread safety: the cache is locked for lookups and insertions; each glyph set
// is locked while its glyphs are built or laid out, so several threads may use
// the engine at once. Glyph sets live until the cache is emptied (RemoveUser
// dropping the user count to zero); holders of TsgTextGlyph pointers who need
// them beyond that hold a user (AddUser/RemoveUser or TsgGlyphCacheUser).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/font_table.h"
#include "kernel/geometry_types.h"

namespace plotwright {

class TsgGDIAdapter;
class TsgGlyphDeviceContext;
struct TsgLoadedFace;

// Height the outlines are taken at: font units of every glyph.
inline constexpr double kGlyphFontHeight = 5472.0;

// Style bits of a glyph set: the TsgFaceStyle bits (bold 1, italic 2,
// underline 4, strike-out 8).
using TsgGlyphStyle = TsgFaceStyle;

// Layout flags of TextOutlines / DrawTextOutlines.
inline constexpr int kTextUnderline = 4;  // a line along the bottom of "y"
inline constexpr int kTextStrikeOut = 8;  // a line halfway between "Q" top and "y" bottom

// Character sets (the Windows numbers drawings carry with face names).
inline constexpr std::uint8_t kAnsiCharset = 0;
inline constexpr std::uint8_t kDefaultCharset = 1;
inline constexpr std::uint8_t kSymbolCharset = 2;

// A point of a glyph contour, in font units.
struct TsgGlyphPoint {
  float X = 0.0f;
  float Y = 0.0f;
};

// Polylines handed out by TextOutlines, stored flat: polyline i is
// Points[Start(i) .. Ends[i]). Reused between calls by the caller.
struct TsgPolylines {
  std::vector<TFPoint> Points;
  std::vector<std::size_t> Ends;  // one past the last point of each polyline

  std::size_t Count() const { return Ends.size(); }
  std::size_t Start(std::size_t i) const { return i == 0 ? 0 : Ends[i - 1]; }
  std::span<const TFPoint> Polyline(std::size_t i) const {
    return {Points.data() + Start(i), Ends[i] - Start(i)};
  }
  void Clear() {
    Points.clear();
    Ends.clear();
  }
  // Closes the polyline made of the points added since the previous one; an
  // empty one is not recorded.
  void EndPolyline() {
    if (Points.size() > (Ends.empty() ? 0 : Ends.back())) Ends.push_back(Points.size());
  }
};

// One character: closed contours (the first point repeated at the end) and the
// box of all contour points; x start 0 and x end the cell advance.
class TsgGlyph {
 public:
  TsgGlyph();
  TsgGlyph(const TsgGlyph&) = delete;
  TsgGlyph& operator=(const TsgGlyph&) = delete;
  ~TsgGlyph();

  std::span<const TsgGlyphPoint> Points() const { return points_; }
  // Point count of each contour, in order.
  std::span<const std::int32_t> Counts() const { return counts_; }
  std::size_t ContourCount() const { return counts_.size(); }

  // Box of the outline (left, top, right, bottom); +-1e20 while empty.
  float Left() const { return left_; }
  float Top() const { return top_; }
  float Right() const { return right_; }
  float Bottom() const { return bottom_; }
  bool HasOutline() const { return !counts_.empty(); }
  float Start() const { return start_; }
  float End() const { return end_; }
  float Advance() const { return end_ - start_; }
  // The face itself lacks the character; the outline comes from a fallback face.
  bool FromFallback() const { return from_fallback_; }

 private:
  friend class TsgGlyphBuilder;
  friend class TsgGlyphLayout;
  struct Reduced;
  // Coarser copies of the outline for output at low resolution, level k
  // within 2^k font units of the outline; built on first use, under the lock
  // of the glyph set.
  static constexpr int kReducedLevels = 14;
  mutable std::unique_ptr<Reduced> reduced_[kReducedLevels];
  std::vector<TsgGlyphPoint> points_;
  std::vector<std::int32_t> counts_;
  float left_ = 1e20f;
  float top_ = -1e20f;
  float right_ = -1e20f;
  float bottom_ = 1e20f;
  float start_ = 0.0f;
  float end_ = 0.0f;
  bool from_fallback_ = false;
};

// The glyphs of one face and style.
class TsgTextGlyph {
 public:
  TsgTextGlyph(std::string face, TsgGlyphStyle style, std::uint8_t charset);
  TsgTextGlyph(const TsgTextGlyph&) = delete;
  TsgTextGlyph& operator=(const TsgTextGlyph&) = delete;
  ~TsgTextGlyph();

  const std::string& FaceName() const { return face_; }
  TsgGlyphStyle Style() const { return style_; }
  std::uint8_t Charset() const { return charset_; }
  // The cache key: face name followed by the decimal style number (and by
  // "@" and the character set for sets other than ANSI and DEFAULT).
  std::string Key() const;

  // Absolute outline ascent and descent in font units.
  double Ascent() const { return ascent_; }
  double Descent() const { return descent_; }
  // 5472 / height of the reference character; 0 until computed.
  double HeightScale() const { return height_scale_; }
  // Font units -> drawing units factor for a text of the given height.
  double UnitsScale(double textHeight) const {
    return textHeight * height_scale_ / kGlyphFontHeight;
  }

  // The file the outlines come from and the family actually drawn ("Liberation
  // Sans" for "Arial"; Exact false when the face is not installed). When the
  // face's file cannot be read, the system's default face stands in (Exact
  // false, GlyphExists false for every character); empty Path only when no
  // font can be read at all.
  const TsgFaceLocation& Location() const { return location_; }

  // The glyph of a code point when it has been built, else nullptr.
  const TsgGlyph* Glyph(char32_t code) const;
  // Number of glyphs extracted from the font files for this set so far.
  std::size_t ExtractedCount() const;

 private:
  friend class TsgGlyphBuilder;
  friend class TsgGlyphLayout;
  friend class TsgContainerOfTextGlyphs;
  const TsgGlyph* GlyphLocked(char32_t code) const;
  TsgGlyph& NewSlot(char32_t code);

  std::string face_;
  TsgGlyphStyle style_ = 0;
  std::uint8_t charset_ = kDefaultCharset;
  TsgFaceLocation location_;
  bool located_ = false;
  // The face the outlines come from (owned by the engine), and whether it
  // stands in for a face that could not be read.
  TsgLoadedFace* primary_ = nullptr;
  bool substituted_ = false;
  // Fallback faces used so far, asked first for the next missing character.
  std::vector<TsgLoadedFace*> fallbacks_;
  double ascent_ = 0.0;
  double descent_ = 0.0;
  double height_scale_ = 0.0;
  // Codes 0-255 directly; others by code.
  std::unique_ptr<TsgGlyph> slots_[256];
  std::map<char32_t, std::unique_ptr<TsgGlyph>> others_;
  std::size_t extracted_ = 0;
  mutable std::mutex lock_;
};

// The process-wide glyph cache.
class TsgContainerOfTextGlyphs {
 public:
  static TsgContainerOfTextGlyphs& Instance();

  TsgContainerOfTextGlyphs();
  TsgContainerOfTextGlyphs(const TsgContainerOfTextGlyphs&) = delete;
  TsgContainerOfTextGlyphs& operator=(const TsgContainerOfTextGlyphs&) = delete;
  ~TsgContainerOfTextGlyphs();

  // The glyph set of a face and style (underline and strike-out bits are part of
  // the key); created, registered and prepared ("Q", "y", height scale) when new.
  // Face names may carry " Bold"/" Italic" suffixes. A character set other than
  // ANSI (0) and DEFAULT (1) gets a set of its own, since it reads byte strings
  // in another code page. Never nullptr.
  TsgTextGlyph* GlyphFont(std::string_view face, TsgGlyphStyle style,
                          std::uint8_t charset = kDefaultCharset);
  // Index of a cached face and style (ANSI/DEFAULT set), -1 when absent.
  int FindGlyphFont(std::string_view face, TsgGlyphStyle style) const;
  TsgTextGlyph* At(int index) const;
  int Count() const;

  // Users keep the cache alive; when the count drops to zero it is emptied.
  void AddUser();
  void RemoveUser();
  int UserCount() const;

 private:
  int FindLocked(const std::string& key) const;
  // Sorted by key; duplicates never arise since creation happens under the lock.
  std::vector<std::unique_ptr<TsgTextGlyph>> fonts_;
  int users_ = 0;
  mutable std::mutex lock_;
};

// Holds a user of the glyph cache for its lifetime.
class TsgGlyphCacheUser {
 public:
  TsgGlyphCacheUser() { TsgContainerOfTextGlyphs::Instance().AddUser(); }
  ~TsgGlyphCacheUser() { TsgContainerOfTextGlyphs::Instance().RemoveUser(); }
  TsgGlyphCacheUser(const TsgGlyphCacheUser&) = delete;
  TsgGlyphCacheUser& operator=(const TsgGlyphCacheUser&) = delete;
};

// The cache of the process: GlyphFont, FindGlyphFont.
TsgTextGlyph* GlyphFont(std::string_view face, TsgGlyphStyle style,
                        std::uint8_t charset = kDefaultCharset);
int FindGlyphFont(std::string_view face, TsgGlyphStyle style);

// Builds the glyphs of every character of the string that are not cached yet
// ("Q" and "y" first) and the height scale when not yet positive.
void PrepareGlyphs(TsgTextGlyph& font, std::string_view text);
void PrepareGlyphs(TsgTextGlyph& font, std::u16string_view text);

// Appends one polyline per glyph contour of the laid-out string, transformed by
// matrix, plus the underline/strike-out lines of flags. With tolerance > 0 a
// point within tolerance (in x and in y) of the previous kept point of its
// contour is dropped. Glyphs missing from the cache are built first. Returns
// the number of polylines appended.
int TextOutlines(TsgTextGlyph& font, std::string_view text, const TFMatrix& matrix, int flags,
                 double tolerance, TsgPolylines& polylines);
int TextOutlines(TsgTextGlyph& font, std::u16string_view text, const TFMatrix& matrix, int flags,
                 double tolerance, TsgPolylines& polylines);
// TextOutlines for output at a given resolution: each contour is first reduced
// to the points that keep it within tolerance (measured after the matrix) of
// the full outline, so that small text does not carry the thousands of points
// its outlines have at font size; then the tolerance test of TextOutlines
// applies. A tolerance of 0 gives what TextOutlines gives.
int TextOutlinesForOutput(TsgTextGlyph& font, std::u16string_view text, const TFMatrix& matrix,
                          int flags, double tolerance, TsgPolylines& polylines);

// The box of the string's glyph boxes laid out by advances, transformed with
// matrix, and the lengths of the font's ascent and descent under the matrix.
struct TsgTextBoxInfo {
  TFRect Box = EmptyBox;
  double Ascent = 0.0;
  double Descent = 0.0;
  double Advance = 0.0;  // pen end in font units (untransformed)
};
TsgTextBoxInfo TextBox(TsgTextGlyph& font, std::string_view text, const TFMatrix& matrix);
TsgTextBoxInfo TextBox(TsgTextGlyph& font, std::u16string_view text, const TFMatrix& matrix);

// Draws the string's glyphs as filled polygons (winding fill) through the
// current glyph adapter bound to dc (nullptr keeps the adapter's own): one
// PolyPolygon per glyph, points transformed by matrix and rounded to device
// integers; underline/strike-out lines as two-point Polylines.
void DrawTextOutlines(TsgTextGlyph& font, TsgGlyphDeviceContext* dc, const TFMatrix& matrix,
                      int flags, std::string_view text);
void DrawTextOutlines(TsgTextGlyph& font, TsgGlyphDeviceContext* dc, const TFMatrix& matrix,
                      int flags, std::u16string_view text);

// True when the face itself has an outline for the Unicode code point (not its
// default ".notdef" glyph).
bool GlyphExists(TsgTextGlyph& font, char32_t code);

// Average character width of a face per unit of font height (its OS/2 average
// width over the em size), 0.5 when the face cannot be read.
double FaceAverageWidthRatio(std::string_view face, TsgFaceStyle style);

}  // namespace plotwright
