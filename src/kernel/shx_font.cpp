/*
 * Reads compiled shape fonts from disk or memory and turns the byte code of their glyphs into pen
 * points. Loading resets the font, picks a parser by the file's signature and fills a record table
 * of offsets and lengths into the raw bytes; no byte code runs yet. Glyph looks up a record, runs
 * the interpreter over its definition once per writing direction, measures the result and keeps it
 * in the record. The interpreter calls back into the font to fetch subshapes, so the record table
 * must not change while it runs.
 */
#include "kernel/shx_font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

namespace plotwright {

namespace {

constexpr std::string_view kShapes10 = "AutoCAD-86 shapes 1.0";
constexpr std::string_view kShapes11 = "AutoCAD-86 shapes 1.1";
constexpr std::string_view kBigFont = "AutoCAD-86 bigfont 1.0";
constexpr std::string_view kUnifont = "AutoCAD-86 unifont 1.0";

// Bounds that keep a hostile definition from running away: subshape nesting,
// commands executed and points produced per glyph, and points cached per
// font. Real glyphs stay far below them (a few hundred points).
constexpr int kMaxDepth = 16;
// The depth limit alone does not bound the work: a chain of shapes that each call the next one
// twice doubles the work at every level, so the commands are counted across the whole glyph.
constexpr long kMaxCommands = 1L << 18;
constexpr std::size_t kMaxPoints = 1u << 14;
constexpr std::size_t kMaxCachedPoints = 1u << 22;

// Unit vectors of the 16 vector directions.
constexpr double kDirX[16] = {1, 1, 1, 0.5, 0, -0.5, -1, -1, -1, -1, -1, -0.5, 0, 0.5, 1, 1};
// The longer axis moves a full unit, so diagonal entries are longer than 1. Byte 0x32 has length 3
// and direction 2 and moves by (3, 3); byte 0x31 moves by (3, 1.5).
constexpr double kDirY[16] = {0, 0.5, 1, 1, 1, 1, 1, 0.5, 0, -0.5, -1, -1, -1, -1, -1, -0.5};

// Little-endian: bytes 0x34 0x12 give 0x1234. There is no bounds check, so callers must know that
// pos + 1 lies inside the data.
std::uint16_t U16(std::span<const std::uint8_t> d, std::size_t pos) {
  return static_cast<std::uint16_t>(d[pos] | (d[pos + 1] << 8));
}

// Each byte is widened before the shift, since shifting a promoted int by 24 could reach its sign
// bit. Callers check that four bytes are there.
std::uint32_t U32(std::span<const std::uint8_t> d, std::size_t pos) {
  return static_cast<std::uint32_t>(d[pos]) | (static_cast<std::uint32_t>(d[pos + 1]) << 8) |
         (static_cast<std::uint32_t>(d[pos + 2]) << 16) |
         (static_cast<std::uint32_t>(d[pos + 3]) << 24);
}

// The size test comes first so that memcmp does not read past a file shorter than the signature.
bool StartsWith(std::span<const std::uint8_t> d, std::string_view sig) {
  return d.size() >= sig.size() && std::memcmp(d.data(), sig.data(), sig.size()) == 0;
}

// Length of the leading zero-terminated name of a definition (without the
// terminator); the whole definition when it has no terminator.
std::size_t NameLength(std::span<const std::uint8_t> def) {
  auto it = std::find(def.begin(), def.end(), std::uint8_t{0});
  return static_cast<std::size_t>(it - def.begin());
}

// Folds ASCII letters only, without the locale, so bytes above 127 stay as they are.
// FindShapeByName folds its argument in the same way, which makes the two comparable.
std::string UpperName(std::span<const std::uint8_t> def) {
  std::string s(reinterpret_cast<const char*>(def.data()), NameLength(def));
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return s;
}

// The octant may be negative or above 7, because the functions are periodic: OctantArc passes -2
// for a clockwise arc of three octants from octant 1.
double OctantCos(int octant) { return std::cos(octant * std::numbers::pi / 4.0); }
double OctantSin(int octant) { return std::sin(octant * std::numbers::pi / 4.0); }

}  // namespace

// Executes shape byte code into pen points (font units).
class TsgSHXInterpreter {
 public:
  TsgSHXInterpreter(const TsgSHXFont& font, bool vertical, TsgSHXPenPoints& out)
      : font_(font), vertical_(vertical), out_(out) {}

  // Interprets one definition (name included); false when the glyph fails.
  bool Build(std::span<const std::uint8_t> def) {
    // The starting move gives the first real segment a previous point, which ComputeBox and the
    // bulge convention rely on.
    Emit(0.0, 0.0, 0.0, false);
    return Run(def, 0) && !failed_;
  }

  // The pen position and scale are shared by nested subshapes and read by Glyph after Build:
  // having started at (0, 0), the final position is the advance.
  double x = 0.0;
  double y = 0.0;
  double scale = 1.0;

 private:
  struct Reader {
    std::span<const std::uint8_t> code;
    std::size_t pos = 0;
    // U8 and S8 do not check the end, so a command must ask Has for its operand bytes before it
    // reads them.
    bool Has(std::size_t n) const { return pos + n <= code.size(); }
    std::uint8_t U8() { return code[pos++]; }
    int S8() { return static_cast<std::int8_t>(code[pos++]); }
  };

  // At the point limit the glyph is marked as failed instead of being cut short; Run sees the flag
  // and Build then rejects the whole glyph.
  void Emit(double px, double py, double bulge, bool pen) {
    if (out_.size() >= kMaxPoints) {
      failed_ = true;
      return;
    }
    out_.push_back(TsgSHXPenPoint{px, py, bulge, static_cast<std::uint8_t>(pen ? 1 : 0)});
  }

  // Takes unscaled offsets. The bulge is not scaled, because it depends on the arc's angle and not
  // on its size.
  void MoveBy(double dx, double dy, double bulge) {
    x += dx * scale;
    y += dy * scale;
    Emit(x, y, bulge, pen_);
  }

  // Both halves of a full circle through the diametrically opposite point;
  // the pen ends where it started.
  void FullCircle(double cx, double cy, double radius, double startAngle, bool clockwise) {
    // One bulge cannot describe a closed circle, since start and end coincide and leave no chord.
    // Two halves of 180 degrees each have a bulge of size tan(45°) = 1.
    double mid = startAngle + (clockwise ? -std::numbers::pi : std::numbers::pi);
    double bulge = clockwise ? 1.0 : -1.0;
    double sx = x;
    double sy = y;
    Emit(cx + radius * std::cos(mid), cy + radius * std::sin(mid), bulge, pen_);
    Emit(sx, sy, bulge, pen_);
    // Restores the saved start exactly, so rounding in the sines does not creep into later
    // strokes.
    x = sx;
    y = sy;
  }

  // Runs one definition from behind its name. Position, scale, pen state, stack and command count
  // are members, so what a subshape changes carries over to its caller; only the reader is local.
  // A definition that ends in the middle of an operand list is accepted with the points made so
  // far, while a bad subshape or an exceeded limit fails the glyph.
  bool Run(std::span<const std::uint8_t> def, int depth) {
    Reader r{def, std::min(NameLength(def) + 1, def.size())};
    while (r.Has(1) && !failed_) {
      if (++commands_ > kMaxCommands) return false;
      std::uint8_t cmd = r.U8();
      // With exec false a command is still decoded so that its operands are consumed; otherwise
      // they would be read as commands. This is how horizontal text skips what follows a 14.
      bool exec = true;
      // 14: the next command belongs to vertical text only.
      while (cmd == 14) {
        if (!r.Has(1)) return true;
        if (!vertical_) exec = false;
        cmd = r.U8();
      }
      // A non-zero high nibble marks a vector: the high nibble is the length and the low nibble
      // the direction, so 0x24 moves 2 units straight up.
      if (cmd >= 0x10) {
        if (exec) {
          int len = cmd >> 4;
          int dir = cmd & 0x0F;
          MoveBy(len * kDirX[dir], len * kDirY[dir], 0.0);
        }
        continue;
      }
      switch (cmd) {
        case 0:
          // Ends this definition only; a subshape's caller goes on with its own reader. A 0 that
          // is skipped after 14 does not end horizontal text.
          if (exec) return true;
          break;
        case 1:
          if (exec) pen_ = true;
          break;
        case 2:
          if (exec) pen_ = false;
          break;
        case 3: {
          if (!r.Has(1)) return true;
          int n = r.U8();
          // A divisor of 0 is ignored, which keeps the scale finite.
          if (exec && n != 0) scale /= n;
          break;
        }
        case 4: {
          if (!r.Has(1)) return true;
          int n = r.U8();
          if (exec) scale *= n;
          break;
        }
        case 5:
          // A fifth push is ignored: the stack holds four positions.
          if (exec && sp_ < 4) {
            stack_[sp_][0] = x;
            stack_[sp_][1] = y;
            ++sp_;
          }
          break;
        case 6:
          if (exec && sp_ > 0) {
            --sp_;
            x = stack_[sp_][0];
            y = stack_[sp_][1];
            // Jumps back without drawing. pen_ itself is unchanged, so the next move draws if the
            // pen was down before the pop. A pop from an empty stack does nothing.
            Emit(x, y, 0.0, false);
          }
          break;
        case 7:
          if (!Subshape(r, exec, depth)) return false;
          break;
        case 8: {
          if (!r.Has(2)) return true;
          int dx = r.S8();
          int dy = r.S8();
          if (exec) MoveBy(dx, dy, 0.0);
          break;
        }
        case 9:
          while (r.Has(2)) {
            int dx = r.S8();
            int dy = r.S8();
            // The pair (0, 0) ends the list and leaves just the inner loop; the definition
            // continues with the next command.
            if (dx == 0 && dy == 0) break;
            if (exec) MoveBy(dx, dy, 0.0);
            if (failed_) return false;
          }
          break;
        case 10: {
          if (!r.Has(2)) return true;
          int radius = r.U8();
          int arcFlags = r.U8();
          if (exec) OctantArc(radius, arcFlags);
          break;
        }
        case 11: {
          if (!r.Has(5)) return true;
          int startOffset = r.U8();
          int endOffset = r.U8();
          int high = r.U8();
          int low = r.U8();
          int arcFlags = r.U8();
          if (exec) FractionalArc(startOffset, endOffset, high * 256 + low, arcFlags);
          break;
        }
        case 12: {
          if (!r.Has(3)) return true;
          int dx = r.S8();
          int dy = r.S8();
          int b = r.S8();
          // 127 stands for a bulge of 1, a half circle; 0 gives a straight line, and negative
          // values turn clockwise.
          if (exec) MoveBy(dx, dy, b / 127.0);
          break;
        }
        case 13:
          while (r.Has(2)) {
            int dx = r.S8();
            int dy = r.S8();
            // The end pair has no bulge byte after it, so it must be tested before the third byte
            // is read.
            if (dx == 0 && dy == 0) break;
            if (!r.Has(1)) return true;
            int b = r.S8();
            if (exec) MoveBy(dx, dy, b / 127.0);
            if (failed_) return false;
          }
          break;
        default:  // 15: no operation
          break;
      }
    }
    return !failed_;
  }

  // Decodes the number of the called shape in the form the font kind uses, then runs it at the
  // next depth. Shapes fonts use one byte; the others use two, high byte first, unlike the
  // little-endian directory.
  bool Subshape(Reader& r, bool exec, int depth) {
    std::uint32_t number = 0;
    bool placed = false;
    double ox = 0.0;
    double oy = 0.0;
    if (font_.Kind() == shxShapes) {
      if (!r.Has(1)) return true;
      number = r.U8();
    } else {
      if (!r.Has(2)) return true;
      if (font_.IsExtendedBigFont() && r.code[r.pos] == 0) {
        // 0, number (high first), origin x, origin y, width, height.
        if (!r.Has(7)) return true;
        r.pos++;
        number = (static_cast<std::uint32_t>(r.code[r.pos]) << 8) | r.code[r.pos + 1];
        ox = r.code[r.pos + 2];
        oy = r.code[r.pos + 3];
        // One byte was skipped above and six are skipped here: two for the number, two for the
        // origin, and the width and height, which are not used.
        r.pos += 6;
        placed = true;
      } else {
        number = (static_cast<std::uint32_t>(r.code[r.pos]) << 8) | r.code[r.pos + 1];
        r.pos += 2;
      }
    }
    // Comes after the operands are read, so a skipped call leaves the reader at the next command.
    if (!exec) return true;
    const TsgSHXRecord* rec = font_.FindRecord(number);
    // A shape that calls itself, directly or through others, ends here once the nesting passes
    // kMaxDepth, and the failure passes up to Build.
    if (!rec || depth + 1 > kMaxDepth) return false;
    std::span<const std::uint8_t> def = font_.Definition(*rec);
    if (def.empty()) return false;
    if (placed) {
      // The origin is absolute in the glyph, not relative to the pen, and the move to it is made
      // with the pen up.
      x = ox * scale;
      y = oy * scale;
      Emit(x, y, 0.0, false);
    }
    return Run(def, depth + 1);
  }

  // The pen stands on the circle at the starting octant, so the centre is found by stepping back
  // along that radius. With the pen at (0, 0), radius 10 and flags 0x02, the centre is (-10, 0)
  // and the arc runs counter-clockwise over two octants to (-10, 10).
  void OctantArc(int r, int arcFlags) {
    bool clockwise = (arcFlags & 0x80) != 0;
    int octant = (arcFlags >> 4) & 7;
    int count = arcFlags & 0x0F;
    double radius = r * scale;
    double cx = x - radius * OctantCos(octant);
    double cy = y - radius * OctantSin(octant);
    // Counts 0 and 8 both mean a whole circle. Higher counts lose their eights below, so 9 acts as
    // 1.
    if (count % 8 == 0) {
      FullCircle(cx, cy, radius, octant * std::numbers::pi / 4.0, clockwise);
      return;
    }
    count &= 7;
    int end = clockwise ? octant - count : octant + count;
    // A quarter of count * 45 degrees is count * pi / 16; two octants give tan(22.5°), about
    // 0.414.
    double bulge = std::tan(count * std::numbers::pi / 16.0);
    x = cx + radius * OctantCos(end);
    y = cy + radius * OctantSin(end);
    Emit(x, y, clockwise ? -bulge : bulge, pen_);
  }

  // An arc whose ends may lie between octants. Offsets a and b are 256ths of 45 degrees, rounded
  // up to whole degrees: 128 gives 23 and 64 gives 12. With octant 1, count 2 and
  // counter-clockwise direction the arc runs from 45 + 23 = 68 to 45 + 45 + 12 = 102 degrees.
  void FractionalArc(int a, int b, int r, int arcFlags) {
    bool clockwise = (arcFlags & 0x80) != 0;
    int octant = (arcFlags >> 4) & 7;
    int count = arcFlags & 0x0F;
    if (count == 0 || count > 8) count = 8;
    double radius = r * scale;
    double startOffset = std::ceil(a * 45.0 / 256.0);
    // An end offset of 0 means that the last octant is covered completely, not that it is empty.
    double endPart = b == 0 ? 45.0 : std::ceil(b * 45.0 / 256.0);
    double sweep = 45.0 * (count - 1) + endPart;
    double startDeg = 45.0 * octant + (clockwise ? -startOffset : startOffset);
    double endDeg = 45.0 * octant + (clockwise ? -sweep : sweep);
    double start = startDeg * std::numbers::pi / 180.0;
    double end = endDeg * std::numbers::pi / 180.0;
    if (std::fabs(endDeg - startDeg) >= 360.0 - 1e-9) {
      // A whole turn: a single bulge would be infinite.
      double cx = x - radius * std::cos(start);
      double cy = y - radius * std::sin(start);
      FullCircle(cx, cy, radius, start, clockwise);
      return;
    }
    // The centre cancels out: the end is the start plus the difference of the two radius vectors.
    x += radius * (std::cos(end) - std::cos(start));
    y += radius * (std::sin(end) - std::sin(start));
    // The signed angle gives the bulge its direction; the 34 degrees of the example above give
    // tan(8.5°), about 0.149.
    Emit(x, y, std::tan((end - start) / 4.0), pen_);
  }

  const TsgSHXFont& font_;
  bool vertical_;
  TsgSHXPenPoints& out_;
  // The pen starts down, so a definition can draw without an opening code 1.
  bool pen_ = true;
  bool failed_ = false;
  long commands_ = 0;
  double stack_[4][2] = {};
  int sp_ = 0;
};

namespace {

void ExpandGlyphBox(TsgSHXGlyph& g, double px, double py) {
  g.MinX = std::min(g.MinX, px);
  g.MaxX = std::max(g.MaxX, px);
  g.MinY = std::min(g.MinY, py);
  g.MaxY = std::max(g.MaxY, py);
}

// Box of the pen-down segments; arcs contribute points along the arc.
void ComputeBox(TsgSHXGlyph& g) {
  // Starts with an inverted box so that the first point sets all four sides; if nothing is drawn
  // it stays inverted and is set to 0 at the end.
  g.MinX = g.MinY = 100000.0;
  g.MaxX = g.MaxY = -100000.0;
  const auto& pts = g.Points;
  for (std::size_t i = 1; i < pts.size(); ++i) {
    if (!pts[i].PenDown) continue;
    const auto& p1 = pts[i - 1];
    const auto& p2 = pts[i];
    ExpandGlyphBox(g, p1.x, p1.y);
    ExpandGlyphBox(g, p2.x, p2.y);
    double b = p2.Bulge;
    if (b == 0.0 || !std::isfinite(b)) continue;
    double dx = p2.x - p1.x;
    double dy = p2.y - p1.y;
    if (dx == 0.0 && dy == 0.0) continue;
    // Finds the arc's centre from chord and bulge: it lies on the perpendicular through the
    // chord's middle, k chord lengths away. From (0, 0) to (2, 0) with bulge 0.5, k is 0.375 and
    // the centre is (1, 0.75); with bulge 1, k is 0 and the centre is the middle of the chord.
    double k = (1.0 - b * b) / (4.0 * b);
    double cx = (p1.x + p2.x) / 2.0 - dy * k;
    double cy = (p1.y + p2.y) / 2.0 + dx * k;
    double theta = 4.0 * std::atan(b);
    // A bulge of 0.5 is about 106 degrees; wider arcs get more samples. The end points are already
    // in the box, so the loop visits inner points only.
    int steps = std::fabs(b) >= 0.5 ? 16 : 6;
    double rx = p1.x - cx;
    double ry = p1.y - cy;
    for (int s = 1; s < steps; ++s) {
      double a = theta * s / steps;
      double c = std::cos(a);
      double sn = std::sin(a);
      ExpandGlyphBox(g, cx + rx * c - ry * sn, cy + rx * sn + ry * c);
    }
  }
  if (g.MinX > g.MaxX || g.MinY > g.MaxY) g.MinX = g.MaxX = g.MinY = g.MaxY = 0.0;
}

}  // namespace

TsgSHXFont::TsgSHXFont(std::string fileName) : fileName_(std::move(fileName)) { Reset(); }

TsgSHXFont::~TsgSHXFont() = default;

// Clears all but the file name. It also frees the built glyphs, so pointers returned by Glyph or
// FindRecord end here. The constructor needs it too, because index_ has no initializer of its own.
void TsgSHXFont::Reset() {
  data_.clear();
  kind_ = shxNotLoaded;
  shapeFile_ = false;
  above_ = below_ = 0.0;
  modes_ = encoding_ = type_ = 0;
  extended_ = false;
  extHeight_ = extWidth_ = 0;
  escapeRanges_.clear();
  records_.clear();
  cachedPoints_ = 0;
  std::fill(std::begin(index_), std::end(index_), kNoRecord);
  wideIndex_.clear();
}

bool TsgSHXFont::Load() {
  Reset();
  std::FILE* f = std::fopen(fileName_.c_str(), "rb");
  if (!f) return false;
  std::vector<std::uint8_t> bytes;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  // A failed seek becomes size -1 and is caught with ftell's own error value, so every failure
  // reaches the single fclose below.
  long size = ok ? std::ftell(f) : -1;
  ok = ok && size >= 0 && static_cast<unsigned long>(size) <= kMaxFileSize &&
       std::fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    bytes.resize(static_cast<std::size_t>(size));
    ok = bytes.empty() || std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
  }
  std::fclose(f);
  if (!ok) return false;
  data_ = std::move(bytes);
  if (!Parse()) {
    // A parser may stop after filling part of the tables, so they are cleared to bring the font
    // back to shxNotLoaded.
    Reset();
    return false;
  }
  return true;
}

bool TsgSHXFont::LoadFromMemory(std::span<const std::uint8_t> bytes) {
  Reset();
  if (bytes.size() > kMaxFileSize) return false;
  data_.assign(bytes.begin(), bytes.end());
  if (!Parse()) {
    Reset();
    return false;
  }
  return true;
}

bool TsgSHXFont::Parse() {
  std::span<const std::uint8_t> head(data_.data(), std::min<std::size_t>(data_.size(), 129));
  if (StartsWith(head, kShapes11) || StartsWith(head, kShapes10)) {
    kind_ = shxShapes;
    return ParseShapes();
  }
  if (StartsWith(head, kBigFont)) {
    kind_ = shxBigFont;
    return ParseBigFont();
  }
  if (StartsWith(head, kUnifont)) {
    kind_ = shxUnifont;
    return ParseUnifont();
  }
  // Not a font: loads, but holds nothing to draw.
  kind_ = shxShapes;
  return true;
}

// Offsets from a directory may point past the file; they are checked here, on use, and give an
// empty span. Callers treat that as no definition.
std::span<const std::uint8_t> TsgSHXFont::Definition(const TsgSHXRecord& rec) const {
  std::size_t begin = rec.Offset;
  std::size_t end = begin + rec.Length;
  if (rec.Length == 0 || end > data_.size()) return {};
  return std::span<const std::uint8_t>(data_.data() + begin, rec.Length);
}

void TsgSHXFont::ReadInfo(const TsgSHXRecord& rec, bool unifont) {
  auto def = Definition(rec);
  std::size_t p = NameLength(def) + 1;
  // A short or unterminated information record reads as zeros instead of failing the load.
  auto at = [&](std::size_t i) -> std::uint8_t { return p + i < def.size() ? def[p + i] : 0; };
  above_ = at(0);
  below_ = at(1);
  modes_ = at(2);
  if (unifont) {
    encoding_ = at(3);
    type_ = at(4);
  }
}

// The directory holds numbers and lengths but no offsets; definitions follow it back to back, so
// offsets are running sums. With two entries of lengths 10 and 7 the definitions start at 38 and
// 48.
bool TsgSHXFont::ParseShapes() {
  std::span<const std::uint8_t> d(data_);
  if (d.size() < 30) return false;
  std::size_t n = U16(d, 28);
  // A count larger than the file: keep the entries that are there.
  n = std::min(n, (d.size() - 30) / 4);
  records_.resize(n);
  std::size_t offset = 30 + 4 * n;
  const TsgSHXRecord* info = nullptr;
  for (std::size_t i = 0; i < n; ++i) {
    auto& rec = records_[i];
    rec.Number = U16(d, 30 + 4 * i);
    rec.Length = U16(d, 32 + 4 * i);
    // 65535 definitions of full length can pass 32 bits; the clamp keeps such an offset beyond the
    // file, where Definition rejects it, instead of wrapping to a valid place.
    rec.Offset = static_cast<std::uint32_t>(std::min<std::size_t>(offset, 0xFFFFFFFFu));
    offset += rec.Length;
    if (rec.Number == 0) {
      if (!info) info = &rec;
    } else if (rec.Number < 256) {
      // The first of several equal numbers wins. The index is at most 65534, so it cannot be
      // mistaken for kNoRecord.
      if (index_[rec.Number] == kNoRecord) index_[rec.Number] = static_cast<std::uint16_t>(i);
    } else {
      wideIndex_.push_back(static_cast<std::uint32_t>(i));
    }
  }
  // A stable sort keeps equal numbers in file order, so lower_bound also finds the first one.
  std::stable_sort(wideIndex_.begin(), wideIndex_.end(), [&](std::uint32_t a, std::uint32_t b) {
    return records_[a].Number < records_[b].Number;
  });
  if (info) {
    ReadInfo(*info, false);
  } else {
    shapeFile_ = true;
    for (auto& rec : records_) rec.Name = UpperName(Definition(rec));
  }
  return true;
}

// Reads the escape ranges, then directory entries of eight bytes that carry their own offsets. The
// directory's length is not taken from a count: it ends where the first definition begins.
bool TsgSHXFont::ParseBigFont() {
  std::span<const std::uint8_t> d(data_);
  if (d.size() < 31) return false;
  std::size_t ranges = U16(d, 29);
  std::size_t pos = 31;
  if (pos + 4 * ranges > d.size()) return false;
  for (std::size_t i = 0; i < ranges; ++i, pos += 4) {
    escapeRanges_.emplace_back(U16(d, pos), U16(d, pos + 2));
  }
  std::size_t directoryEnd = d.size();
  bool first = true;
  // Numbers are 16-bit: a directory longer than that is lying about its end.
  std::size_t entries = 0;
  while (pos + 8 <= d.size() && pos < directoryEnd && entries++ <= 0xFFFF) {
    TsgSHXRecord rec;
    rec.Number = U16(d, pos);
    rec.Length = U16(d, pos + 2);
    rec.Offset = U32(d, pos + 4);
    pos += 8;
    if (first) {
      first = false;
      // The first definition follows the directory.
      directoryEnd = std::min<std::size_t>(rec.Offset, d.size());
      auto def = Definition(rec);
      std::size_t nameLen = NameLength(def);
      // The length tells the two forms apart: the name's terminator and five bytes make nameLen +
      // 6, which also keeps the reads below in bounds.
      if (!def.empty() && rec.Length == nameLen + 6) {
        // Extended big font: name, height, 0, modes, width, 0.
        extended_ = true;
        extHeight_ = def[nameLen + 1];
        modes_ = def[nameLen + 3];
        extWidth_ = def[nameLen + 4];
        above_ = extHeight_;
      } else {
        ReadInfo(rec, false);
      }
      records_.push_back(std::move(rec));
      continue;
    }
    if (rec.Number == 0) continue;  // unused slot
    records_.push_back(std::move(rec));
  }
  // Without a single entry there is no font information, so the load fails.
  if (first) return false;
  std::stable_sort(
      records_.begin(), records_.end(),
      [](const TsgSHXRecord& a, const TsgSHXRecord& b) { return a.Number < b.Number; });
  return true;
}

bool TsgSHXFont::ParseUnifont() {
  std::span<const std::uint8_t> d(data_);
  if (d.size() < 31) return false;
  std::size_t count = U16(d, 25);
  TsgSHXRecord info;
  info.Number = U16(d, 27);
  info.Length = U16(d, 29);
  info.Offset = 31;
  std::size_t pos = 31 + info.Length;
  if (pos > d.size()) return false;
  ReadInfo(info, true);
  records_.push_back(std::move(info));
  // Every further shape: number, length, definition. A count larger than
  // the file, or a definition running past its end, ends the directory.
  for (std::size_t i = 1; i < count && pos + 4 <= d.size(); ++i) {
    TsgSHXRecord rec;
    rec.Number = U16(d, pos);
    rec.Length = U16(d, pos + 2);
    rec.Offset = static_cast<std::uint32_t>(pos + 4);
    pos += 4 + rec.Length;
    if (pos > d.size()) break;
    records_.push_back(std::move(rec));
  }
  std::stable_sort(
      records_.begin(), records_.end(),
      [](const TsgSHXRecord& a, const TsgSHXRecord& b) { return a.Number < b.Number; });
  return true;
}

// Both ends of a range belong to it. A font without ranges has no lead bytes.
bool TsgSHXFont::IsLeadByte(std::uint8_t lead) const {
  for (const auto& [first, last] : escapeRanges_) {
    if (lead >= first && lead <= last) return true;
  }
  return false;
}

const TsgSHXRecord* TsgSHXFont::FindRecord(std::uint32_t code) const {
  // Shares one lookup between the const and the mutable path; MutableRecord itself changes
  // nothing.
  return const_cast<TsgSHXFont*>(this)->MutableRecord(code);
}

// Shapes files keep their records in file order and go through the two indexes; the other kinds
// have sorted records and are searched directly. The pointer is valid until the next load.
TsgSHXRecord* TsgSHXFont::MutableRecord(std::uint32_t code) {
  if (code == 0 || code > 0xFFFF || kind_ == shxNotLoaded) return nullptr;
  if (kind_ == shxShapes) {
    if (code < 256) {
      std::uint16_t i = index_[code];
      return i == kNoRecord ? nullptr : &records_[i];
    }
    auto it = std::lower_bound(
        wideIndex_.begin(), wideIndex_.end(), code,
        [&](std::uint32_t idx, std::uint32_t c) { return records_[idx].Number < c; });
    return (it != wideIndex_.end() && records_[*it].Number == code) ? &records_[*it] : nullptr;
  }
  auto it = std::lower_bound(records_.begin(), records_.end(), code,
                             [](const TsgSHXRecord& r, std::uint32_t c) { return r.Number < c; });
  return (it != records_.end() && it->Number == code) ? &*it : nullptr;
}

std::uint16_t TsgSHXFont::FindShapeByName(std::string_view name) const {
  if (name.empty()) return 0;
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  for (const auto& rec : records_) {
    if (rec.Number == 0) continue;
    if (!rec.Name.empty()) {
      // Names are stored for shape libraries only; for other fonts they are read from the
      // definition at each search. The first match in record order wins.
      if (rec.Name == upper) return rec.Number;
    } else if (!shapeFile_ && UpperName(Definition(rec)) == upper) {
      return rec.Number;
    }
  }
  return 0;
}

const TsgSHXGlyph* TsgSHXFont::Glyph(std::uint32_t code, bool vertical) {
  TsgSHXRecord* rec = MutableRecord(code);
  if (!rec) return nullptr;
  std::uint8_t& state = vertical ? rec->VerticalState : rec->HorizontalState;
  auto& slot = vertical ? rec->Vertical : rec->Horizontal;
  if (state == 1) return slot.get();
  if (state == 2) return nullptr;
  // Marked as failed before the attempt, so each early return below leaves it so and a broken
  // glyph is not interpreted again.
  state = 2;
  auto def = Definition(*rec);
  if (def.empty()) return nullptr;
  auto glyph = std::make_unique<TsgSHXGlyph>();
  TsgSHXInterpreter interp(*this, vertical, glyph->Points);
  if (!interp.Build(def)) return nullptr;
  // Once the font's cache is full, further glyphs count as not drawable; those already built
  // remain usable.
  if (cachedPoints_ + glyph->Points.size() > kMaxCachedPoints) return nullptr;
  cachedPoints_ += glyph->Points.size();
  glyph->AdvanceX = interp.x;
  glyph->AdvanceY = interp.y;
  glyph->ScaleFactor = interp.scale;
  ComputeBox(*glyph);
  glyph->Points.shrink_to_fit();
  // The glyph is stored before the state says it is built, and its address stays fixed while the
  // record owns it.
  slot = std::move(glyph);
  state = 1;
  return slot.get();
}

}  // namespace plotwright
