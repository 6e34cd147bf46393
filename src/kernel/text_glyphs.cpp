/*
 * Turns the characters of installed fonts into closed contours of points at a common font height,
 * keeps them per face and style, and lays strings out from them as polylines, boxes or device
 * polygons. A layout call locks the glyph set, decodes the string into code points in a per-thread
 * buffer, builds the glyphs that are absent and then walks the codes, adding up advances as the
 * pen. Building goes through one FreeType engine shared by the process, which opens faces and
 * flattens their curves. Locks nest in one order: cache, glyph set, engine; none is recursive, so
 * code that holds one must not take it again.
 */
#include "kernel/text_glyphs.h"

#include <ft2build.h>

#include "kernel/face_metrics.h"
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "kernel/codepage.h"
#include "kernel/codepage_tables.h"
#include "kernel/curve_generator.h"
#include "kernel/geometry.h"
#include "kernel/glyph_adapter.h"

namespace plotwright {

// A font file opened by FreeType, with the figures the engine needs from it.
struct TsgLoadedFace {
  // Closed by the engine's destructor, not by this struct. The two charmaps below point into the
  // face and live as long as it does.
  FT_Face face = nullptr;
  FT_CharMap unicode = nullptr;
  FT_CharMap symbol = nullptr;
  double unitScale = 1.0;  // font units -> units of a font selected at height 5472
  double ascent = 0.0;     // outline ascent and descent, absolute, scaled
  double descent = 0.0;
  double textAscent = 0.0;  // Windows text-metric ascent, scaled
  double averageWidth = 0.0;
  // Stays all zero when the face has no usable OS/2 table; ComputeHeightScale then takes its
  // default reference letter.
  unsigned char panose[10] = {};
  // What the file itself provides. Extract synthesises a style only when it is requested and the
  // flag here is false, so a bold file is not thickened twice.
  bool bold = false;
  bool italic = false;
};

namespace {

// Added to x as a share of y: a point 1000 units above the baseline moves 200 units to the right,
// and the baseline itself stays put.
constexpr double kObliqueShear = 0.2;  // slant of synthesised italics

// ---------------------------------------------------------------------------
// FreeType: one library for the process, faces kept open once read. Every
// FreeType call happens under the engine's lock.

class GlyphEngine {
 public:
  // Built on the first call and kept until the process ends. No entry of faces_ is dropped before
  // the destructor, so glyph sets may hold plain TsgLoadedFace pointers across calls.
  static GlyphEngine& Instance() {
    static GlyphEngine engine;
    return engine;
  }

  GlyphEngine() {
    // Without a library Open returns nullptr for each location, and the glyph sets carry on
    // without a face.
    if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
    generator_.SetFlatnessLevel(4);
  }
  GlyphEngine(const GlyphEngine&) = delete;
  GlyphEngine& operator=(const GlyphEngine&) = delete;
  ~GlyphEngine() {
    // Faces go before the library: FT_Done_FreeType destroys the faces still open in it, and
    // closing one afterwards would touch freed memory.
    for (auto& entry : faces_) {
      if (entry.second && entry.second->face != nullptr) FT_Done_Face(entry.second->face);
    }
    faces_.clear();
    if (library_ != nullptr) FT_Done_FreeType(library_);
  }

  std::mutex& Lock() { return lock_; }

  // The face of a location, opened on first use; nullptr when FreeType refuses
  // the file (remembered, so a bad file is tried once).
  TsgLoadedFace* Open(const TsgFaceLocation& location) {
    if (location.Path.empty() || library_ == nullptr) return nullptr;
    // The index is part of the key because one collection file can hold several faces.
    auto key = std::make_pair(location.Path, location.Index);
    auto it = faces_.find(key);
    if (it != faces_.end()) return it->second.get();
    std::unique_ptr<TsgLoadedFace> loaded;
    FT_Face face = nullptr;
    if (FT_New_Face(library_, location.Path.c_str(), location.Index, &face) == 0) {
      // A bitmap-only face has no outlines to extract, so it is closed again and remembered as
      // refused, just like a file that does not open.
      if (FT_IS_SCALABLE(face) && face->num_glyphs > 0) {
        loaded = std::make_unique<TsgLoadedFace>();
        loaded->face = face;
        Describe(*loaded);
      } else {
        FT_Done_Face(face);
      }
    }
    // The pointer is taken before the move, which leaves loaded empty. A null entry is stored as
    // well, and the find above then answers nullptr without going back to the disk.
    TsgLoadedFace* result = loaded.get();
    faces_.emplace(std::move(key), std::move(loaded));
    return result;
  }

  // Glyph index of a Unicode code point; 0 (the default glyph) when missing.
  FT_UInt CharIndex(TsgLoadedFace& f, char32_t code) {
    // Selecting a charmap changes the shared face, so the caller must hold the engine's lock. The
    // Unicode map is asked first and the symbol map only when that gives 0.
    FT_UInt index = 0;
    if (f.unicode != nullptr) {
      FT_Set_Charmap(f.face, f.unicode);
      index = FT_Get_Char_Index(f.face, code);
    }
    // Symbol fonts map their characters at 0xF000 + code.
    if (index == 0 && f.symbol != nullptr) {
      FT_Set_Charmap(f.face, f.symbol);
      // Code 0x41 is looked up as 0xF041 first and then as plain 0x41. Codes from 0x100 up skip
      // the shifted try, since the shift is meant for single bytes.
      if (code < 0x100) index = FT_Get_Char_Index(f.face, 0xF000 + code);
      if (index == 0) index = FT_Get_Char_Index(f.face, code);
    }
    if (index == 0 && f.unicode == nullptr && f.symbol == nullptr && f.face->charmap != nullptr) {
      index = FT_Get_Char_Index(f.face, code);
    }
    return index;
  }

  // Outline of one glyph in units of height 5472: closed contours, box and
  // advance. Bold or italic that the face lacks is synthesised.
  bool Extract(TsgLoadedFace& f, FT_UInt index, TsgGlyphStyle style, TsgGlyph& glyph);

  // Exact height of a glyph's outline (its black box), scaled; 0 when empty.
  double BlackBoxHeight(TsgLoadedFace& f, FT_UInt index) {
    // Loading anew replaces what the glyph slot held, so the height is that of the face's own
    // outline even if Extract thickened the same glyph a moment ago. Without scaling the numbers
    // are font units, which unitScale converts at the end.
    if (FT_Load_Glyph(f.face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) != 0) return 0.0;
    if (f.face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return 0.0;
    FT_BBox box;
    if (FT_Outline_Get_BBox(&f.face->glyph->outline, &box) != 0) return 0.0;
    return static_cast<double>(box.yMax - box.yMin) * f.unitScale;
  }

 private:
  // Fills a freshly opened face once. The first charmap of each encoding wins, and the order of
  // the cell fallbacks below decides the scale by which all other figures and outlines are
  // multiplied.
  static void Describe(TsgLoadedFace& f) {
    FT_Face face = f.face;
    for (int i = 0; i < face->num_charmaps; ++i) {
      FT_CharMap map = face->charmaps[i];
      if (map->encoding == FT_ENCODING_UNICODE && f.unicode == nullptr) f.unicode = map;
      if (map->encoding == FT_ENCODING_MS_SYMBOL && f.symbol == nullptr) f.symbol = map;
    }
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // Windows selects a font by its cell height: win ascent + win descent.
    double cell = 0.0;
    // FreeType marks an OS/2 table that the file does not have with version 0xFFFF, so a non-null
    // pointer alone is not enough.
    if (os2 != nullptr && os2->version != 0xFFFF) {
      cell = static_cast<double>(os2->usWinAscent) + static_cast<double>(os2->usWinDescent);
    }
    // The descender is normally negative, so subtracting it adds the depth: ascender 1900 and
    // descender -500 give a cell of 2400 and a scale of 5472 / 2400 = 2.28.
    if (cell <= 0.0) cell = static_cast<double>(face->ascender) - face->descender;
    // Last resort for a face with no usable heights. If the em size is zero too, the scale becomes
    // 1, which avoids a division by zero.
    if (cell <= 0.0) cell = face->units_per_EM;
    f.unitScale = cell > 0.0 ? kGlyphFontHeight / cell : 1.0;
    if (os2 != nullptr && os2->version != 0xFFFF) {
      // The sign is dropped because the descent is usually stored as a negative number, while the
      // fields hold distances from the baseline.
      f.ascent = std::fabs(static_cast<double>(os2->sTypoAscender)) * f.unitScale;
      f.descent = std::fabs(static_cast<double>(os2->sTypoDescender)) * f.unitScale;
      f.textAscent = static_cast<double>(os2->usWinAscent) * f.unitScale;
      f.averageWidth = static_cast<double>(os2->xAvgCharWidth) * f.unitScale;
      std::copy(std::begin(os2->panose), std::end(os2->panose), std::begin(f.panose));
    }
    // Reached when the OS/2 table is absent or holds zeros for both values; one non-zero value is
    // enough to keep the pair.
    if (f.ascent <= 0.0 && f.descent <= 0.0) {
      f.ascent = std::fabs(static_cast<double>(face->ascender)) * f.unitScale;
      f.descent = std::fabs(static_cast<double>(face->descender)) * f.unitScale;
    }
    if (f.textAscent <= 0.0) f.textAscent = f.ascent;
    f.bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    f.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
  }

  FT_Library library_ = nullptr;
  // Values are held by pointer, so a TsgLoadedFace does not move when other faces are added. A
  // null value stands for a file that was tried and refused.
  std::map<std::pair<std::string, int>, std::unique_ptr<TsgLoadedFace>> faces_;
  // One generator serves all extractions. Its sink is set for the length of one Extract, which is
  // one more reason to hold the lock there.
  TsgGeneratorShapeEdge generator_;
  std::mutex lock_;

  friend struct OutlineSink;
};

// Collects the points of FT_Outline_Decompose into a glyph.
struct OutlineSink {
  // This and the two pointers below refer to objects of the running Extract and are not owned.
  std::vector<TsgGlyphPoint>* points = nullptr;
  std::vector<std::int32_t>* counts = nullptr;
  TsgGeneratorShapeEdge* generator = nullptr;
  double scale = 1.0;
  double shear = 0.0;
  // Index in points of the first point of the current contour; Close counts from here and cuts
  // back to here.
  std::size_t contourStart = 0;
  bool open = false;
  // The pen position in double precision, from which the next curve starts; the stored points are
  // rounded to float.
  TFPoint last;

  // The slant is applied before the scale, both in font units. With shear 0.2 and scale 2 the
  // point (100, 500) becomes ((100 + 100) * 2, 1000) = (400, 1000).
  TFPoint Map(const FT_Vector* v) const {
    const double x = static_cast<double>(v->x);
    const double y = static_cast<double>(v->y);
    return TFPoint{(x + shear * y) * scale, y * scale, 0.0};
  }
  void Add(const TFPoint& p) {
    points->push_back(TsgGlyphPoint{static_cast<float>(p.x), static_cast<float>(p.y)});
    last = p;
  }
  // The contour is closed by its first point; a contour of fewer than three
  // points encloses nothing and is dropped.
  void Close() {
    // Runs from MoveTo for the contour before and from Extract for the last one. The open flag
    // makes it harmless on the first MoveTo, when nothing has been collected yet.
    if (!open) return;
    open = false;
    const std::size_t n = points->size() - contourStart;
    if (n < 3) {
      points->resize(contourStart);
      return;
    }
    // The repeated point is part of the count: three collected points are stored as four with a
    // count of 4. Readers step through points by these counts, so the counts must add up to the
    // number of points.
    const TsgGlyphPoint first = (*points)[contourStart];
    points->push_back(first);
    counts->push_back(static_cast<std::int32_t>(n + 1));
  }

  // This and the other static callbacks get the sink back through user. They return 0 because any
  // other value makes FreeType stop the decomposition.
  static int MoveTo(const FT_Vector* to, void* user) {
    auto* self = static_cast<OutlineSink*>(user);
    self->Close();
    self->contourStart = self->points->size();
    self->open = true;
    self->Add(self->Map(to));
    return 0;
  }
  static int LineTo(const FT_Vector* to, void* user) {
    auto* self = static_cast<OutlineSink*>(user);
    self->Add(self->Map(to));
    return 0;
  }
  static void OnCurvePoint(void* user, const TFPoint& p) {
    static_cast<OutlineSink*>(user)->Add(p);
  }
  static int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* self = static_cast<OutlineSink*>(user);
    // The generator hands the points it finds to OnCurvePoint, which moves last along; the exact
    // end is added here so that rounding in the subdivision cannot shift the joint to the next
    // segment.
    const TFPoint end = self->Map(to);
    self->generator->QuadraticBezier(self->last, self->Map(control), end);
    self->Add(end);
    return 0;
  }
  // Cubic segments (CFF outlines): halved until both control points lie within
  // the flatness distance of the chord, as the quadratic case does.
  void Cubic(const TFPoint& p0, const TFPoint& p1, const TFPoint& p2, const TFPoint& p3,
             int depth) {
    const double dx = p3.x - p0.x;
    const double dy = p3.y - p0.y;
    const double chord2 = dx * dx + dy * dy;
    // The cross product is the control point's distance from the chord times the chord's length.
    // Comparing squares avoids a root and a division: chord (10, 0) with a control point 3 above
    // gives 30, and 900 <= limit * 100 holds from a squared limit of 9 up.
    const double d1 = std::fabs((p1.x - p0.x) * dy - (p1.y - p0.y) * dx);
    const double d2 = std::fabs((p2.x - p0.x) * dy - (p2.y - p0.y) * dx);
    const double limit2 = generator->DistanceLimit();
    bool flat;
    // When start and end coincide the cross products vanish, and a loop would pass for flat. The
    // offsets of the control points from the start are tested instead.
    if (chord2 <= 1e-30) {
      flat = std::fabs(p1.x - p0.x) + std::fabs(p1.y - p0.y) + std::fabs(p2.x - p0.x) +
                 std::fabs(p2.y - p0.y) <=
             generator->ChordLimit();
    } else {
      const double d = std::max(d1, d2);
      flat = d * d <= limit2 * chord2;
    }
    // The depth cap ends the recursion for curves that do not get flat, such as ones with extreme
    // coordinates. A flat piece adds its start; its end is the start of the next piece or the
    // point CubicTo adds. At depth 0 the start is already in the list.
    if (flat || depth >= TsgGeneratorShapeEdge::kMaxDepth) {
      if (depth > 0) Add(p0);
      return;
    }
    // Repeated midpoints split the curve at its middle: m lies on the curve and ends one half and
    // begins the other. The first half must be handled first, as points are appended in the order
    // of the calls.
    const TFPoint p01 = MiddleFPoint2D(p0, p1);
    const TFPoint p12 = MiddleFPoint2D(p1, p2);
    const TFPoint p23 = MiddleFPoint2D(p2, p3);
    const TFPoint a = MiddleFPoint2D(p01, p12);
    const TFPoint b = MiddleFPoint2D(p12, p23);
    const TFPoint m = MiddleFPoint2D(a, b);
    Cubic(p0, p01, a, m, depth + 1);
    Cubic(m, b, p23, p3, depth + 1);
  }
  static int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* self = static_cast<OutlineSink*>(user);
    const TFPoint end = self->Map(to);
    self->Cubic(self->last, self->Map(c1), self->Map(c2), end, 0);
    self->Add(end);
    return 0;
  }
};

}  // namespace

// Fills the private parts of glyphs and glyph sets.
class TsgGlyphBuilder {
 public:
  // Replaces all of a glyph's outline data at once, also with empty vectors after a failed load,
  // so the points, counts and box cannot disagree.
  static void SetOutline(TsgGlyph& glyph, std::vector<TsgGlyphPoint>&& points,
                         std::vector<std::int32_t>&& counts, float advance) {
    glyph.points_ = std::move(points);
    glyph.counts_ = std::move(counts);
    // Reduced outlines were computed from the old points and would otherwise still be served for
    // the new ones.
    for (auto& reduced : glyph.reduced_) reduced.reset();
    // The box starts inside out so that the first point sets all four sides. A glyph without
    // points, such as a space, keeps these values, which is why callers ask HasOutline before they
    // use the box.
    glyph.left_ = 1e20f;
    glyph.top_ = -1e20f;
    glyph.right_ = -1e20f;
    glyph.bottom_ = 1e20f;
    for (const TsgGlyphPoint& p : glyph.points_) {
      glyph.left_ = std::min(glyph.left_, p.X);
      glyph.right_ = std::max(glyph.right_, p.X);
      glyph.bottom_ = std::min(glyph.bottom_, p.Y);
      glyph.top_ = std::max(glyph.top_, p.Y);
    }
    glyph.start_ = 0.0f;
    glyph.end_ = advance;
  }
  static void SetFallback(TsgGlyph& glyph, bool value) { glyph.from_fallback_ = value; }

  static void EnsureFace(TsgTextGlyph& font);
  static const TsgGlyph* Build(TsgTextGlyph& font, char32_t code);
  static void ComputeHeightScale(TsgTextGlyph& font);
  static void PrepareCodes(TsgTextGlyph& font, std::u32string_view codes);
  static std::u32string_view Codes(const TsgTextGlyph& font, std::string_view text);
  static std::u32string_view Codes(std::u16string_view text);
};

bool GlyphEngine::Extract(TsgLoadedFace& f, FT_UInt index, TsgGlyphStyle style, TsgGlyph& glyph) {
  std::vector<TsgGlyphPoint> points;
  std::vector<std::int32_t> counts;
  float advance = 0.0f;
  // Loaded unscaled and unhinted, so the contours stay in the font's own units and do not depend
  // on a pixel size. A space loads well too: it yields no points but still has an advance. A
  // failed load leaves an empty glyph with advance 0.
  const bool ok =
      FT_Load_Glyph(f.face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) == 0;
  if (ok) {
    FT_GlyphSlot slot = f.face->glyph;
    double advanceUnits = static_cast<double>(slot->metrics.horiAdvance);
    const bool embolden = (style & kFaceBold) != 0 && !f.bold;
    const bool oblique = (style & kFaceItalic) != 0 && !f.italic;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_points > 0) {
      if (embolden) {
        // An em of 2048 gives a strength of 64 units. The lower bound of 1 matters for an em below
        // 32, where the integer division yields 0.
        const FT_Pos strength = std::max<FT_Pos>(1, f.face->units_per_EM / 32);
        FT_Outline_Embolden(&slot->outline, strength);
      }
      OutlineSink sink;
      sink.points = &points;
      sink.counts = &counts;
      sink.generator = &generator_;
      sink.scale = f.unitScale;
      sink.shear = oblique ? kObliqueShear : 0.0;
      points.reserve(static_cast<std::size_t>(slot->outline.n_points) * 4);
      // The sink is a local object while the generator outlives it, so the callback is removed
      // again below; leaving it set would keep a dangling pointer.
      generator_.SetCallbackSink(&sink, &OutlineSink::OnCurvePoint);
      FT_Outline_Funcs funcs{};
      funcs.move_to = &OutlineSink::MoveTo;
      funcs.line_to = &OutlineSink::LineTo;
      funcs.conic_to = &OutlineSink::ConicTo;
      funcs.cubic_to = &OutlineSink::CubicTo;
      funcs.shift = 0;
      funcs.delta = 0;
      if (FT_Outline_Decompose(&slot->outline, &funcs, &sink) == 0) {
        // FreeType reports where a contour begins but not where it ends, so the last one has to be
        // closed by hand.
        sink.Close();
      } else {
        // A decomposition that stopped halfway would leave points without counts, so the outline
        // is dropped whole. The advance is still set below and the text keeps its spacing.
        points.clear();
        counts.clear();
      }
      generator_.SetCallbackSink(nullptr, nullptr);
    }
    // The advance grows by the strength used for the outline, so thickened letters do not run into
    // each other.
    if (embolden) advanceUnits += std::max<double>(1.0, f.face->units_per_EM / 32);
    advance = static_cast<float>(advanceUnits * f.unitScale);
  }
  TsgGlyphBuilder::SetOutline(glyph, std::move(points), std::move(counts), advance);
  return ok;
}

namespace {

// The code page that byte strings of a character set are written in.
int CodePageOfCharset(std::uint8_t charset) {
  // The cases are the Windows character set numbers with their code pages, for example 128 with
  // 932 for Japanese and 204 with 1251 for Cyrillic. A number without a case takes the ANSI page
  // of the system, so such text may decode differently on another machine.
  switch (charset) {
    case 77:
      return 10000;
    case 128:
      return 932;
    case 129:
      return 949;
    case 130:
      return 1361;
    case 134:
      return 936;
    case 136:
      return 950;
    case 161:
      return 1253;
    case 162:
      return 1254;
    case 163:
      return 1258;
    case 177:
      return 1255;
    case 178:
      return 1256;
    case 186:
      return 1257;
    case 204:
      return 1251;
    case 222:
      return 874;
    case 238:
      return 1250;
    case 255:
      return 437;
    default:
      return SystemAnsiCodePage();
  }
}

std::u32string& CodeBuffer() {
  // Reused to save an allocation per string. The views that Codes returns point into it, so a view
  // is valid until the next Codes call on the same thread and must not be stored.
  thread_local std::u32string buffer;
  return buffer;
}

void AppendUtf16(std::u16string_view text, std::u32string& out) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    // A surrogate pair gives one code point: D83D DE00 becomes 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600. A half without its partner becomes U+FFFD, so broken text still yields one
    // character per bad unit.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      out.push_back(0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00));
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      out.push_back(0xFFFD);
    } else {
      out.push_back(c);
    }
  }
}

std::int32_t ToDevice(double v) {
  // NaN fails the comparison with itself and maps to 0. Large values are clamped before rounding,
  // because converting a number outside the range of the target type has no defined result.
  if (!(v == v)) return 0;
  constexpr double kMax = static_cast<double>(std::numeric_limits<std::int32_t>::max());
  constexpr double kMin = static_cast<double>(std::numeric_limits<std::int32_t>::min());
  if (v >= kMax) return std::numeric_limits<std::int32_t>::max();
  if (v <= kMin) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(std::llround(v));
}

// Face name and decimal style; a character set other than ANSI or DEFAULT
// decodes byte strings differently, so it gets a glyph set of its own.
std::string CacheKey(std::string_view face, TsgGlyphStyle style, std::uint8_t charset) {
  // Face "Arial" with style 1 and charset 204 gives "Arial1@204"; with the ANSI charset it gives
  // "Arial1". Lookups ignore ASCII case, so the spelling of the face name does not split the
  // cache.
  std::string key(face);
  key += std::to_string(static_cast<unsigned>(style));
  if (charset != kAnsiCharset && charset != kDefaultCharset) {
    key += '@';
    key += std::to_string(static_cast<unsigned>(charset));
  }
  return key;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Orders keys for the binary search in the cache, independent of the locale. Bytes are compared
// unsigned so that non-ASCII names have a fixed order, and a key that is the beginning of another
// sorts before it.
int CompareNoCase(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(LowerAscii(a[i]));
    const auto y = static_cast<unsigned char>(LowerAscii(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

std::u32string_view TsgGlyphBuilder::Codes(const TsgTextGlyph& font, std::string_view text) {
  std::u32string& out = CodeBuffer();
  out.clear();
  // Bytes of a symbol font are glyph codes rather than letters, so no code page is applied;
  // CharIndex later tries them at 0xF000 as well.
  if (font.charset_ == kSymbolCharset) {
    for (char c : text) out.push_back(static_cast<unsigned char>(c));
    return out;
  }
  const int codePage = CodePageOfCharset(font.charset_);
  if (const char16_t* table = SingleByteCodePageTable(codePage)) {
    for (char c : text) {
      const auto b = static_cast<unsigned char>(c);
      // The table covers the upper half only: byte 0x80 reads entry 0 and byte 0xFF entry 127. An
      // entry of 0 marks a byte the page does not define, and that byte keeps its own value.
      const char16_t mapped = b < 0x80 ? b : table[b - 0x80];
      out.push_back(mapped != 0 || b == 0 ? mapped : b);
    }
    return out;
  }
  // Pages without a table, such as the double-byte ones, are converted as a whole, because there a
  // character can span two bytes.
  const std::u16string wide = DecodeText(text, codePage);
  if (wide.empty() && !text.empty()) {
    // A code page this system cannot convert: bytes as Latin-1.
    for (char c : text) out.push_back(static_cast<unsigned char>(c));
    return out;
  }
  AppendUtf16(wide, out);
  return out;
}

std::u32string_view TsgGlyphBuilder::Codes(std::u16string_view text) {
  std::u32string& out = CodeBuffer();
  out.clear();
  AppendUtf16(text, out);
  return out;
}

void TsgGlyphBuilder::EnsureFace(TsgTextGlyph& font) {
  if (font.located_) return;
  // Set before the search, so a face that cannot be found is not looked for again with each
  // character. The caller holds the glyph set's lock.
  font.located_ = true;
  TsgTableFonts& table = TsgTableFonts::Instance();
  GlyphEngine& engine = GlyphEngine::Instance();
  font.location_ = table.LocateFace(font.face_, font.style_);
  {
    // The block ends the guard before the second attempt below locks the same mutex; it also keeps
    // the face search outside the engine's lock.
    std::lock_guard guard(engine.Lock());
    font.primary_ = engine.Open(font.location_);
  }
  if (font.primary_ == nullptr) {
    // The face's file is unreadable (or there is none): the default face of
    // the system draws instead, and every character counts as missing.
    font.substituted_ = true;
    font.location_ = table.LocateFace("sans-serif", font.style_);
    font.location_.Exact = false;
    std::lock_guard guard(engine.Lock());
    font.primary_ = engine.Open(font.location_);
    if (font.primary_ == nullptr) font.location_ = TsgFaceLocation{};
  }
  if (font.primary_ != nullptr) {
    font.ascent_ = font.primary_->ascent;
    font.descent_ = font.primary_->descent;
  }
}

const TsgGlyph* TsgGlyphBuilder::Build(TsgTextGlyph& font, char32_t code) {
  // A character is worked out once per glyph set, and one that no face holds is remembered too.
  // The caller holds the glyph set's lock; the engine's lock is taken here.
  if (const TsgGlyph* existing = font.GlyphLocked(code)) return existing;
  EnsureFace(font);
  GlyphEngine& engine = GlyphEngine::Instance();
  // The slot exists before any face is asked, so whatever happens below the code has a glyph. The
  // reference stays valid when further glyphs are added, since the slots hold pointers.
  TsgGlyph& glyph = font.NewSlot(code);
  ++font.extracted_;
  // A substituted face is skipped here, so that its glyphs get the fallback mark further down even
  // when it holds the character.
  if (font.primary_ != nullptr && !font.substituted_) {
    std::lock_guard guard(engine.Lock());
    // Index 0 is the default glyph and counts as missing; taking it here would hide the faces that
    // do have the character.
    const FT_UInt index = engine.CharIndex(*font.primary_, code);
    if (index != 0 && engine.Extract(*font.primary_, index, font.style_, glyph)) return &glyph;
  }
  // The face lacks the character: a face that has it draws it. Faces that
  // stood in before are asked first; fontconfig's search is much slower.
  {
    std::lock_guard guard(engine.Lock());
    for (TsgLoadedFace* face : font.fallbacks_) {
      const FT_UInt index = engine.CharIndex(*face, code);
      if (index != 0 && engine.Extract(*face, index, font.style_, glyph)) {
        SetFallback(glyph, true);
        return &glyph;
      }
    }
  }
  // Searched with the engine's lock released, so a slow search does not hold up other threads that
  // are extracting glyphs.
  const TsgFaceLocation fallback = TsgTableFonts::Instance().LocateFallback(code, font.style_);
  std::lock_guard guard(engine.Lock());
  if (TsgLoadedFace* face = engine.Open(fallback)) {
    const FT_UInt index = engine.CharIndex(*face, code);
    if (index != 0 && engine.Extract(*face, index, font.style_, glyph)) {
      SetFallback(glyph, true);
      // Remembers the face for the next missing character, each face once. The set's own face is
      // left out unless it is a substitute, because it was already asked at the top.
      if ((face != font.primary_ || font.substituted_) &&
          std::find(font.fallbacks_.begin(), font.fallbacks_.end(), face) ==
              font.fallbacks_.end()) {
        font.fallbacks_.push_back(face);
      }
      return &glyph;
    }
  }
  // No installed face has it: the face's default glyph shows where it was.
  if (font.primary_ != nullptr) {
    // The lookup is repeated because a substituted face has not been asked directly; where it
    // lacks the character the index is 0, which draws the default glyph. With no face at all the
    // new glyph stays as it was constructed.
    engine.Extract(*font.primary_, engine.CharIndex(*font.primary_, code), font.style_, glyph);
  }
  SetFallback(glyph, true);
  return &glyph;
}

void TsgGlyphBuilder::ComputeHeightScale(TsgTextGlyph& font) {
  // Zero or less means not yet computed. The result is positive because the height is bounded
  // below, so the work is done once per glyph set.
  if (font.height_scale_ > 0.0) return;
  EnsureFace(font);
  char32_t reference = U'W';
  bool useAscent = false;
  if (font.primary_ != nullptr) {
    const unsigned char* panose = font.primary_->panose;
    const unsigned char armStyle = panose[6];
    // Picks the letter whose height stands for the face from its PANOSE bytes. For instance 2 in
    // the first byte with 1 in the last selects "Q", while any other last byte selects "W".
    switch (panose[0]) {
      case 2:
        reference = panose[9] == 1 ? U'Q' : U'W';
        break;
      case 3:
        reference = armStyle == 6 ? U'H' : U'W';
        break;
      case 4:
        reference = armStyle == 7 ? U'X' : U'h';
        break;
      case 5:
        if (armStyle == 1) {
          useAscent = true;
        } else {
          reference = U'h';
        }
        break;
      default:
        reference = U'W';
        break;
    }
  }
  double height = 0.0;
  if (useAscent) {
    // primary_ cannot be null here, as useAscent is set only inside the check for it.
    height = font.primary_->textAscent;
  } else {
    const TsgGlyph* glyph = Build(font, reference);
    // The exact outline is measured only if the face drew the letter itself. For a glyph from
    // another face, or a measurement of 0, the box of the flattened contours is used below.
    if (font.primary_ != nullptr && glyph != nullptr && !glyph->FromFallback()) {
      GlyphEngine& engine = GlyphEngine::Instance();
      std::lock_guard guard(engine.Lock());
      const FT_UInt index = engine.CharIndex(*font.primary_, reference);
      if (index != 0) height = engine.BlackBoxHeight(*font.primary_, index);
    }
    if (height == 0.0 && glyph != nullptr && glyph->HasOutline()) {
      height = static_cast<double>(glyph->Top()) - glyph->Bottom();
    }
  }
  // A face standing in for a named Windows face (Liberation Sans for
  // "Arial") shares its advances and cell but not its capitals: text keeps
  // the named face's size when scaled by the named face's capital height.
  if (font.primary_ != nullptr && !font.substituted_ && font.location_.Exact) {
    const TsgNamedFaceMetrics* named = NamedFaceMetrics(font.face_);
    // The named face itself, when installed, is measured as it is.
    if (named != nullptr && named->Cell > 0 && NamedFaceMetrics(font.location_.Family) != named) {
      height = named->CapHeight * kGlyphFontHeight / named->Cell;
    }
  }
  // Written as a negation so that NaN is caught along with zero and negative heights. A height of
  // 3648 leads to a factor of 5472 / 3648 = 1.5.
  if (!(height >= 1e-6)) height = 1e-6;
  font.height_scale_ = kGlyphFontHeight / height;
}

void TsgGlyphBuilder::PrepareCodes(TsgTextGlyph& font, std::u32string_view codes) {
  // "Q" and "y" are built whatever the text, since Lines places the underline and strike-out by
  // them. Afterwards each code of the text has a glyph, which lets the layout loops read with
  // GlyphLocked. The caller must hold the glyph set's lock.
  Build(font, U'Q');
  Build(font, U'y');
  for (char32_t code : codes) Build(font, code);
  ComputeHeightScale(font);
}

// ---------------------------------------------------------------------------
// TsgGlyph

struct TsgGlyph::Reduced {
  // Laid out like the full outline: contours one after another, with the closing point included in
  // each count.
  std::vector<TsgGlyphPoint> points;
  std::vector<std::int32_t> counts;
};

// Defined here and not in the header because destroying the reduced outlines needs the complete
// Reduced type above.
TsgGlyph::TsgGlyph() = default;
TsgGlyph::~TsgGlyph() = default;

namespace {

// Squared distance of p from the segment a-b (from a when the segment is a
// point, as for the closing point of a ring).
double SegmentDistance2(const TsgGlyphPoint& p, const TsgGlyphPoint& a, const TsgGlyphPoint& b) {
  const double dx = static_cast<double>(b.X) - a.X;
  const double dy = static_cast<double>(b.Y) - a.Y;
  double px = static_cast<double>(p.X) - a.X;
  double py = static_cast<double>(p.Y) - a.Y;
  const double length2 = dx * dx + dy * dy;
  if (length2 > 0.0) {
    // Clamping keeps the nearest point on the segment instead of its extension. For a (0, 0), b
    // (10, 0) and p (13, 4), t is 1.3 and becomes 1, which leaves (3, 4) and a squared distance of
    // 25.
    const double t = std::clamp((px * dx + py * dy) / length2, 0.0, 1.0);
    px -= t * dx;
    py -= t * dy;
  }
  return px * px + py * py;
}

// Appends to out the points of a contour that keep it within tolerance of the
// original (Douglas-Peucker). The contour is cut into pieces of bounded length
// first, so that the work stays linear in the number of points whatever the
// shape. The first and last points are always kept.
void ReduceContour(std::span<const TsgGlyphPoint> in, double tolerance,
                   std::vector<TsgGlyphPoint>& out) {
  constexpr std::size_t kPiece = 512;
  const std::size_t n = in.size();
  if (n <= 2) {
    out.insert(out.end(), in.begin(), in.end());
    return;
  }
  const double limit2 = tolerance * tolerance;
  // Work buffers kept per thread to save allocations. The stack of pending ranges replaces
  // recursion, so a long contour cannot exhaust the call stack.
  thread_local std::vector<std::uint8_t> keep;
  thread_local std::vector<std::pair<std::size_t, std::size_t>> pending;
  keep.assign(n, 0);
  for (std::size_t start = 0; start + 1 < n;) {
    // Neighbouring pieces share their boundary point, which is kept: 1000 points are cut at
    // indexes 0, 512 and 999.
    const std::size_t end = std::min(start + kPiece, n - 1);
    keep[start] = keep[end] = 1;
    pending.clear();
    pending.emplace_back(start, end);
    while (!pending.empty()) {
      const auto [a, b] = pending.back();
      pending.pop_back();
      if (b - a < 2) continue;
      double farthest = -1.0;
      std::size_t at = a;
      for (std::size_t i = a + 1; i < b; ++i) {
        const double d = SegmentDistance2(in[i], in[a], in[b]);
        if (d > farthest) {
          farthest = d;
          at = i;
        }
      }
      // A point exactly at the tolerance may go. With tolerance 1, the middle one of (0, 0), (5,
      // 0.5), (10, 0) has a squared distance of 0.25 and is dropped; otherwise the farthest point
      // is kept and both sides are examined again.
      if (farthest > limit2) {
        keep[at] = 1;
        pending.emplace_back(a, at);
        pending.emplace_back(at, b);
      }
    }
    start = end;
  }
  for (std::size_t i = 0; i < n; ++i)
    if (keep[i]) out.push_back(in[i]);
}

// The largest factor by which the matrix stretches a vector of the xy plane.
double LargestStretch(const TFMatrix& matrix) {
  // Transforms the unit vectors without the translation and solves for the larger singular value.
  // Stretching x by 3 and y by 1 gives xx 9, yy 1, a sum of 10 and a root of 8, so the result is
  // sqrt(18 / 2) = 3. The bounds at 0 below absorb rounding that would put a negative number under
  // the root.
  const TFPoint x = TransformVector(TFPoint{1.0, 0.0, 0.0}, matrix);
  const TFPoint y = TransformVector(TFPoint{0.0, 1.0, 0.0}, matrix);
  // Singular values of the 2x2 (3x2) map: the larger root of
  // s^4 - (|x|^2 + |y|^2) s^2 + |x cross y|^2 = 0.
  const double xx = x.x * x.x + x.y * x.y + x.z * x.z;
  const double yy = y.x * y.x + y.y * y.y + y.z * y.z;
  const double xy = x.x * y.x + x.y * y.y + x.z * y.z;
  const double sum = xx + yy;
  const double det2 = std::max(0.0, xx * yy - xy * xy);
  const double root = std::sqrt(std::max(0.0, sum * sum - 4.0 * det2));
  return std::sqrt((sum + root) / 2.0);
}

}  // namespace

// ---------------------------------------------------------------------------
// TsgTextGlyph

TsgTextGlyph::TsgTextGlyph(std::string face, TsgGlyphStyle style, std::uint8_t charset)
    : face_(std::move(face)), style_(style), charset_(charset) {}

TsgTextGlyph::~TsgTextGlyph() = default;

std::string TsgTextGlyph::Key() const { return CacheKey(face_, style_, charset_); }

const TsgGlyph* TsgTextGlyph::GlyphLocked(char32_t code) const {
  // Reads without building and returns nullptr for a code not yet built; the caller holds lock_.
  // Codes below 256 are indexed directly and the rest go through the map.
  if (code < 256) return slots_[code].get();
  auto it = others_.find(code);
  return it == others_.end() ? nullptr : it->second.get();
}

TsgGlyph& TsgTextGlyph::NewSlot(char32_t code) {
  std::unique_ptr<TsgGlyph>& slot = code < 256 ? slots_[code] : others_[code];
  // Would destroy a glyph already stored under the code, and pointers to it with it; Build calls
  // this only after finding none.
  slot = std::make_unique<TsgGlyph>();
  return *slot;
}

const TsgGlyph* TsgTextGlyph::Glyph(char32_t code) const {
  // The lock covers the lookup, not the use of the result. The glyph remains valid while the set
  // itself exists.
  std::lock_guard guard(lock_);
  return GlyphLocked(code);
}

std::size_t TsgTextGlyph::ExtractedCount() const {
  std::lock_guard guard(lock_);
  return extracted_;
}

// ---------------------------------------------------------------------------
// The cache

TsgContainerOfTextGlyphs& TsgContainerOfTextGlyphs::Instance() {
  static TsgContainerOfTextGlyphs cache;
  return cache;
}

TsgContainerOfTextGlyphs::TsgContainerOfTextGlyphs() = default;
TsgContainerOfTextGlyphs::~TsgContainerOfTextGlyphs() = default;

int TsgContainerOfTextGlyphs::FindLocked(const std::string& key) const {
  // Relies on fonts_ being sorted by the same comparison. The returned index is good only while
  // the caller holds the cache's lock, since an insertion shifts later entries and RemoveUser can
  // empty the list.
  auto it = std::lower_bound(fonts_.begin(), fonts_.end(), key,
                             [](const std::unique_ptr<TsgTextGlyph>& f, const std::string& k) {
                               return CompareNoCase(f->Key(), k) < 0;
                             });
  if (it != fonts_.end() && CompareNoCase((*it)->Key(), key) == 0) {
    return static_cast<int>(it - fonts_.begin());
  }
  return -1;
}

TsgTextGlyph* TsgContainerOfTextGlyphs::GlyphFont(std::string_view face, TsgGlyphStyle style,
                                                  std::uint8_t charset) {
  const std::string family = SplitFaceStyle(face, style);
  const std::string key = CacheKey(family, style, charset);
  // Held through the preparation of a new set, so two threads asking for the same face cannot both
  // insert one. The price is that other lookups wait meanwhile.
  std::lock_guard guard(lock_);
  const int found = FindLocked(key);
  if (found >= 0) return fonts_[static_cast<std::size_t>(found)].get();
  auto font = std::make_unique<TsgTextGlyph>(family, style, charset);
  {
    // No other thread can see the set yet, but Build and PrepareCodes are written to run under
    // this lock. Preparing with no codes still builds the reference letters and the height scale.
    std::lock_guard fontGuard(font->lock_);
    TsgGlyphBuilder::PrepareCodes(*font, {});
  }
  auto it = std::lower_bound(fonts_.begin(), fonts_.end(), key,
                             [](const std::unique_ptr<TsgTextGlyph>& f, const std::string& k) {
                               return CompareNoCase(f->Key(), k) < 0;
                             });
  // Inserting at the lower bound keeps the order that FindLocked depends on. Indexes of later sets
  // change, while pointers handed out earlier stay valid because the list holds pointers.
  return fonts_.insert(it, std::move(font))->get();
}

int TsgContainerOfTextGlyphs::FindGlyphFont(std::string_view face, TsgGlyphStyle style) const {
  const std::string family = SplitFaceStyle(face, style);
  std::lock_guard guard(lock_);
  // Looks among the sets without a charset suffix only; one created for another charset is not
  // found this way.
  return FindLocked(CacheKey(family, style, kDefaultCharset));
}

TsgTextGlyph* TsgContainerOfTextGlyphs::At(int index) const {
  std::lock_guard guard(lock_);
  if (index < 0 || static_cast<std::size_t>(index) >= fonts_.size()) return nullptr;
  return fonts_[static_cast<std::size_t>(index)].get();
}

int TsgContainerOfTextGlyphs::Count() const {
  std::lock_guard guard(lock_);
  return static_cast<int>(fonts_.size());
}

void TsgContainerOfTextGlyphs::AddUser() {
  std::lock_guard guard(lock_);
  ++users_;
}

void TsgContainerOfTextGlyphs::RemoveUser() {
  std::lock_guard guard(lock_);
  if (users_ <= 0) return;
  // The last user takes all glyph sets along, so pointers from GlyphFont or At must not be used
  // after that. The faces stay open in the engine, which makes a later rebuild cheaper. Surplus
  // calls are ignored above and the count does not go negative.
  if (--users_ == 0) fonts_.clear();
}

int TsgContainerOfTextGlyphs::UserCount() const {
  std::lock_guard guard(lock_);
  return users_;
}

TsgTextGlyph* GlyphFont(std::string_view face, TsgGlyphStyle style, std::uint8_t charset) {
  return TsgContainerOfTextGlyphs::Instance().GlyphFont(face, style, charset);
}

int FindGlyphFont(std::string_view face, TsgGlyphStyle style) {
  return TsgContainerOfTextGlyphs::Instance().FindGlyphFont(face, style);
}

// ---------------------------------------------------------------------------
// Layout

namespace {

struct LayoutLines {
  double underline = 0.0;  // bottom of "y"
  double strike = 0.0;     // halfway between the top of "Q" and the bottom of "y"
};

}  // namespace

class TsgGlyphLayout {
 public:
  static std::mutex& Lock(TsgTextGlyph& font) { return font.lock_; }

  static LayoutLines Lines(TsgTextGlyph& font) {
    // Both glyphs exist after PrepareCodes, so these calls normally just look them up. A "Q" top
    // of 4000 and a "y" bottom of -1100 give an underline at -1100 and a strike-out at 1450; a
    // letter without an outline counts as 0.
    const TsgGlyph* y = TsgGlyphBuilder::Build(font, U'y');
    const TsgGlyph* q = TsgGlyphBuilder::Build(font, U'Q');
    LayoutLines lines;
    const double bottom = y->HasOutline() ? y->Bottom() : 0.0;
    const double top = q->HasOutline() ? q->Top() : 0.0;
    lines.underline = bottom;
    lines.strike = (top + bottom) / 2.0;
    return lines;
  }

  static void AddLine(double y, double penEnd, const TFMatrix& matrix, TsgPolylines& out) {
    // Both ends are transformed separately, so the line follows text that is rotated or slanted by
    // the matrix.
    out.Points.push_back(TransformPoint(TFPoint{0.0, y, 0.0}, matrix));
    out.Points.push_back(TransformPoint(TFPoint{penEnd, y, 0.0}, matrix));
    out.Ends.push_back(out.Points.size());
  }

  // The reduction level for output at tolerance under matrix: the coarsest
  // level 2^k font units whose error stays within the tolerance, -1 for the
  // full outline.
  static int ReducedLevel(const TFMatrix& matrix, double tolerance) {
    // Tolerance 0.5 under a stretch of 0.1 allows 5 font units; log2 of that is about 2.3, giving
    // level 2 if so many levels exist, with an error of 4 * 0.1 = 0.4. The negated tests also send
    // NaN to the full outline.
    if (!(tolerance > 0.0)) return -1;
    const double stretch = LargestStretch(matrix);
    if (!(stretch > 0.0) || !std::isfinite(stretch)) return -1;
    const double fontTolerance = tolerance / stretch;
    if (!(fontTolerance >= 1.0)) return -1;
    // Handled apart because converting an infinite logarithm to int has no defined result.
    if (!std::isfinite(fontTolerance)) return TsgGlyph::kReducedLevels - 1;
    return std::min(static_cast<int>(std::floor(std::log2(fontTolerance))),
                    TsgGlyph::kReducedLevels - 1);
  }

  // The glyph's outline at a reduction level, built on first use.
  static void OutlineAt(const TsgGlyph& glyph, int level, std::span<const TsgGlyphPoint>& points,
                        std::span<const std::int32_t>& counts) {
    if (level < 0 || !glyph.HasOutline()) {
      points = glyph.Points();
      counts = glyph.Counts();
      return;
    }
    // Fills a cache inside a const glyph, so the glyph set's lock must be held. The spans returned
    // refer to storage of the glyph and stay valid after the call.
    std::unique_ptr<TsgGlyph::Reduced>& slot = glyph.reduced_[level];
    if (!slot) {
      auto reduced = std::make_unique<TsgGlyph::Reduced>();
      // Level 3 means 2^3 = 8 font units. Because levels are powers of two, similar scales share
      // one reduced outline instead of each computing its own.
      const double tolerance = std::ldexp(1.0, level);
      std::size_t at = 0;
      for (const std::int32_t count : glyph.counts_) {
        const std::size_t n = static_cast<std::size_t>(std::max(count, 0));
        const std::size_t before = reduced->points.size();
        ReduceContour(std::span<const TsgGlyphPoint>(glyph.points_).subspan(at, n), tolerance,
                      reduced->points);
        reduced->counts.push_back(static_cast<std::int32_t>(reduced->points.size() - before));
        at += n;
      }
      reduced->points.shrink_to_fit();
      slot = std::move(reduced);
    }
    points = slot->points;
    counts = slot->counts;
  }

  static int Outlines(TsgTextGlyph& font, std::u32string_view codes, const TFMatrix& matrix,
                      int flags, double tolerance, bool reduce, TsgPolylines& out) {
    // Must come before the loop, which reads glyphs without building them and would otherwise
    // leave characters out.
    TsgGlyphBuilder::PrepareCodes(font, codes);
    const std::size_t before = out.Count();
    double pen = 0.0;
    const bool thin = tolerance > 0.0;
    const int level = reduce ? ReducedLevel(matrix, tolerance) : -1;
    for (char32_t code : codes) {
      const TsgGlyph* glyph = font.GlyphLocked(code);
      if (glyph == nullptr) continue;
      std::span<const TsgGlyphPoint> points;
      std::span<const std::int32_t> counts;
      OutlineAt(*glyph, level, points, counts);
      std::size_t at = 0;
      for (const std::int32_t count : counts) {
        TFPoint kept;
        bool any = false;
        for (std::int32_t k = 0; k < count; ++k, ++at) {
          const TsgGlyphPoint& g = points[at];
          // The pen is added in font units before the matrix is applied, so spacing turns and
          // scales together with the letters.
          const TFPoint p = TransformPoint(TFPoint{g.X + pen, g.Y, 0.0}, matrix);
          // The distance is taken from the last point kept, not the last one seen, so many tiny
          // steps add up until they exceed the tolerance. Kept starts afresh for each contour,
          // whose first point therefore stays.
          if (thin && any && std::fabs(p.x - kept.x) <= tolerance &&
              std::fabs(p.y - kept.y) <= tolerance) {
            continue;
          }
          out.Points.push_back(p);
          kept = p;
          any = true;
        }
        out.EndPolyline();
      }
      pen += glyph->Advance();
    }
    // Drawn after the loop because the line length is the final pen position. The two lines count
    // as polylines in the return value.
    if (flags & (kTextUnderline | kTextStrikeOut)) {
      const LayoutLines lines = Lines(font);
      if (flags & kTextUnderline) AddLine(lines.underline, pen, matrix, out);
      if (flags & kTextStrikeOut) AddLine(lines.strike, pen, matrix, out);
    }
    return static_cast<int>(out.Count() - before);
  }

  static TsgTextBoxInfo Box(TsgTextGlyph& font, std::u32string_view codes, const TFMatrix& matrix) {
    TsgGlyphBuilder::PrepareCodes(font, codes);
    TsgTextBoxInfo info;
    TFRect box = EmptyBox;
    double pen = 0.0;
    for (char32_t code : codes) {
      const TsgGlyph* glyph = font.GlyphLocked(code);
      if (glyph == nullptr) continue;
      // An empty glyph has an inside-out box with values around 1e20, which would spoil the total;
      // it still moves the pen below.
      if (glyph->HasOutline()) {
        ExpandBox2D(box, TFPoint{glyph->Left() + pen, glyph->Bottom(), 0.0});
        ExpandBox2D(box, TFPoint{glyph->Right() + pen, glyph->Top(), 0.0});
      }
      pen += glyph->Advance();
    }
    box.TopLeft.z = box.BottomRight.z = 0.0;
    // Text without any outline, such as spaces, leaves the box unset, and transforming the start
    // values would yield a meaningless huge box.
    if (!IsBadBox(box)) {
      info.Box = TransformBox(box, matrix);
    }
    // Transformed as a vector, so the matrix's translation does not enter, and measured by length,
    // so rotation does not change it. The advance below, in contrast, stays in font units.
    info.Ascent = Length(TransformVector(TFPoint{0.0, font.ascent_, 0.0}, matrix));
    info.Descent = Length(TransformVector(TFPoint{0.0, font.descent_, 0.0}, matrix));
    info.Advance = pen;
    return info;
  }

  static void Draw(TsgTextGlyph& font, TsgGlyphDeviceContext* dc, const TFMatrix& matrix, int flags,
                   std::u32string_view codes) {
    TsgGlyphBuilder::PrepareCodes(font, codes);
    TsgGDIAdapter& adapter = CurrentGlyphAdapter();
    // With a null context the adapter goes on drawing to whatever it was set to before.
    if (dc != nullptr) adapter.SetDC(dc);
    // Nonzero winding fills contours that overlap in the same direction, while inner contours
    // running the other way stay open as holes.
    adapter.SetPolyFillMode(kWindingFill);
    thread_local std::vector<TPoint> device;
    double pen = 0.0;
    for (char32_t code : codes) {
      const TsgGlyph* glyph = font.GlyphLocked(code);
      if (glyph == nullptr) continue;
      if (glyph->HasOutline()) {
        device.clear();
        for (const TsgGlyphPoint& g : glyph->Points()) {
          const TFPoint p = TransformPoint(TFPoint{g.X + pen, g.Y, 0.0}, matrix);
          device.push_back(TPoint{ToDevice(p.x), ToDevice(p.y)});
        }
        // All contours of a glyph go out in one call; sent one by one, the inside of an "O" would
        // be filled instead of cut out. The full outline is used here, without reduction.
        adapter.PolyPolygon(device, glyph->Counts());
      }
      pen += glyph->Advance();
    }
    if (flags & (kTextUnderline | kTextStrikeOut)) {
      const LayoutLines lines = Lines(font);
      auto line = [&](double y) {
        const TFPoint a = TransformPoint(TFPoint{0.0, y, 0.0}, matrix);
        const TFPoint b = TransformPoint(TFPoint{pen, y, 0.0}, matrix);
        const TPoint ends[2] = {{ToDevice(a.x), ToDevice(a.y)}, {ToDevice(b.x), ToDevice(b.y)}};
        adapter.Polyline(ends);
      };
      if (flags & kTextUnderline) line(lines.underline);
      if (flags & kTextStrikeOut) line(lines.strike);
    }
  }

  static bool Exists(TsgTextGlyph& font, char32_t code) {
    // Locates the face if needed but builds no glyph. With a substitute the answer is false for
    // any character, since the requested face itself is not there.
    TsgGlyphBuilder::EnsureFace(font);
    if (font.primary_ == nullptr || font.substituted_) return false;
    GlyphEngine& engine = GlyphEngine::Instance();
    std::lock_guard guard(engine.Lock());
    return engine.CharIndex(*font.primary_, code) != 0;
  }

  static double Length(const TFPoint& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
};

void PrepareGlyphs(TsgTextGlyph& font, std::string_view text) {
  // Building ahead is optional, as the layout functions prepare their own codes; it moves the slow
  // font work to a time of the caller's choosing.
  std::lock_guard guard(TsgGlyphLayout::Lock(font));
  TsgGlyphBuilder::PrepareCodes(font, TsgGlyphBuilder::Codes(font, text));
}

void PrepareGlyphs(TsgTextGlyph& font, std::u16string_view text) {
  std::lock_guard guard(TsgGlyphLayout::Lock(font));
  TsgGlyphBuilder::PrepareCodes(font, TsgGlyphBuilder::Codes(text));
}

int TextOutlines(TsgTextGlyph& font, std::string_view text, const TFMatrix& matrix, int flags,
                 double tolerance, TsgPolylines& polylines) {
  // The lock is held for the whole layout because reduced outlines and new glyphs are written into
  // the set. Functions of TsgGlyphLayout must not call these outer functions with the same set, or
  // the thread would wait for itself.
  std::lock_guard guard(TsgGlyphLayout::Lock(font));
  return TsgGlyphLayout::Outlines(font, TsgGlyphBuilder::Codes(font, text), matrix, flags,
                                  tolerance, false, polylines);
}

int TextOutlines(TsgTextGlyph& font, std::u16string_view text, const TFMatrix& matrix, int flags,
                 double tolerance, TsgPolylines& polylines) {
  std::lock_guard guard(TsgGlyphLayout::Lock(font));
  return TsgGlyphLayout::Outlines(font, TsgGlyphBuilder::Codes(text), matrix, flags, tolerance,
                                  false, polylines);
}

int TextOutlinesForOutput(TsgTextGlyph& font, std::u16string_view text, const TFMatrix& matrix,
                          int flags, double tolerance, TsgPolylines& polylines) {
  // Differs from TextOutlines by the true argument: curves are first simplified in font units to
  // suit the matrix, then thinned. The reduced contours are cached, so repeated text at a similar
  // scale has fewer points to transform.
  std::lock_guard guard(TsgGlyphLayout::Lock(font));
  return TsgGlyphLayout::Outlines(font, TsgGlyphBuilder::Codes(text), matrix, flags, tolerance,
                                  true, polylines);
}

TsgTextBoxInfo TextBox(TsgTextGlyph& font, std::string_view text, const TFMatrix& matrix) {
  std::lock_guard guard(TsgGlyphLayout::Lock(font));
  return TsgGlyphLayout::Box(font, TsgGlyphBuilder::Codes(font, text), matrix);
}

TsgTextBoxInfo TextBox(TsgTextGlyph& font, std::u16string_view text, const TFMatrix& matrix) {
  std::lock_guard guard(TsgGlyphLayout::Lock(font));
  return TsgGlyphLayout::Box(font, TsgGlyphBuilder::Codes(text), matrix);
}

void DrawTextOutlines(TsgTextGlyph& font, TsgGlyphDeviceContext* dc, const TFMatrix& matrix,
                      int flags, std::string_view text) {
  // Stays locked while the adapter draws, so an adapter must not come back to the same glyph set
  // from its drawing calls.
  std::lock_guard guard(TsgGlyphLayout::Lock(font));
  TsgGlyphLayout::Draw(font, dc, matrix, flags, TsgGlyphBuilder::Codes(font, text));
}

void DrawTextOutlines(TsgTextGlyph& font, TsgGlyphDeviceContext* dc, const TFMatrix& matrix,
                      int flags, std::u16string_view text) {
  std::lock_guard guard(TsgGlyphLayout::Lock(font));
  TsgGlyphLayout::Draw(font, dc, matrix, flags, TsgGlyphBuilder::Codes(text));
}

bool GlyphExists(TsgTextGlyph& font, char32_t code) {
  std::lock_guard guard(TsgGlyphLayout::Lock(font));
  return TsgGlyphLayout::Exists(font, code);
}

double FaceAverageWidthRatio(std::string_view face, TsgFaceStyle style) {
  const TsgFaceLocation location = TsgTableFonts::Instance().LocateFace(face, style);
  GlyphEngine& engine = GlyphEngine::Instance();
  std::lock_guard guard(engine.Lock());
  const TsgLoadedFace* loaded = engine.Open(location);
  // Half the height stands in when the face cannot be opened or states no average width, so
  // callers receive a positive ratio.
  if (loaded == nullptr || loaded->averageWidth <= 0.0) return 0.5;
  // The common scale cancels out: an average width of 904 units in a cell of 2260 gives 904 / 2260
  // = 0.4.
  return loaded->averageWidth / kGlyphFontHeight;
}

}  // namespace plotwright
