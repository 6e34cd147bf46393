/*
 * Generates DXF drawings as text in memory and writes them to disk. A drawing is a header with its
 * layer table, a run of entities and a footer, all appended to one DxfText whose string is moved
 * out at the end. One seeded Random is passed by reference through the entity writers, so each
 * coordinate depends on the draws before it: adding, dropping or reordering a draw changes
 * everything that follows. The handle numbers given to entities are not written; they only pick
 * the layer and which polylines are closed.
 */
#include "speed_drawings.h"

#include <charconv>
#include <fstream>
#include <stdexcept>

namespace plotwright::bench {

namespace {

// Deterministic coordinates: the same drawing on every machine and run.
class Random {
 public:
  // The multiplication, modulo 2^32, spreads neighbouring seeds such as 100 and 101 far apart, and
  // the added 1 makes seed 0 start from state 1.
  explicit Random(unsigned seed) : state_(seed * 2654435761u + 1u) {}
  // Advances the state first, then scales its upper 24 bits to a value from 0 up to but not
  // including range.
  double Next(double range) {
    state_ = state_ * 1664525u + 1013904223u;
    return range * static_cast<double>(state_ >> 8) / static_cast<double>(1u << 24);
  }

 private:
  unsigned state_;
};

// Writes groups the way CAD programs do: the code right-aligned in three
// columns, values on their own line, CR LF line ends.
class DxfText {
 public:
  explicit DxfText(std::size_t reserve) { text_.reserve(reserve); }

  // Code 8 becomes two spaces and "8", while 100 fills the three columns and gets no padding.
  // to_chars writes no terminator, so res.ptr marks the end of the digits here and in the writers
  // below.
  void Code(int code) {
    char buf[8];
    const auto res = std::to_chars(buf, buf + sizeof(buf), code);
    const auto width = static_cast<std::size_t>(res.ptr - buf);
    if (width < 3) text_.append(3 - width, ' ');
    text_.append(buf, res.ptr);
    text_.append("\r\n");
  }
  void Str(int code, std::string_view value) {
    Code(code);
    text_.append(value);
    text_.append("\r\n");
  }
  void Int(int code, long long value) {
    Code(code);
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof(buf), value);
    text_.append(buf, res.ptr);
    text_.append("\r\n");
  }
  // Fixed notation with three decimals, so 12.5 is written as 12.500. to_chars ignores the locale,
  // which keeps the decimal separator a point on each machine.
  void Real(int code, double value) {
    Code(code);
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof(buf), value, std::chars_format::fixed, 3);
    text_.append(buf, res.ptr);
    text_.append("\r\n");
  }
  void Handle(int code, unsigned long long value) {
    Code(code);
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof(buf), value, 16);
    // to_chars gives lower-case hex digits; they are raised here, so 26 is written as 1A.
    for (char* c = buf; c != res.ptr; ++c)
      if (*c >= 'a' && *c <= 'f') *c = static_cast<char>(*c - 'a' + 'A');
    text_.append(buf, res.ptr);
    text_.append("\r\n");
  }
  // Common entity data, kept as lean as the files of many programs are: the
  // type and the layer (handles are given by the reader).
  void Entity(std::string_view type, std::string_view layer) {
    Str(0, type);
    Str(8, layer);
  }
  // Moves the text out, so this must be the last call on the object.
  std::string Take() { return std::move(text_); }

 private:
  std::string text_;
};

constexpr const char* kLayers[] = {"0",    "WALLS", "DOORS",  "WINDOWS", "FURNITURE",
                                   "TEXT", "DIMS",  "HIDDEN", "CENTER",  "GRID"};
// Derived from the array, so a layer added there also reaches the table count, the table records
// and the layer choice of the entities.
constexpr std::size_t kLayerCount = sizeof(kLayers) / sizeof(kLayers[0]);

// Leaves the ENTITIES section open: the entity writers append straight after it, and Footer closes
// it.
void Header(DxfText& dxf, double width, double height) {
  dxf.Str(0, "SECTION");
  dxf.Str(2, "HEADER");
  dxf.Str(9, "$ACADVER");
  dxf.Str(1, "AC1015");
  dxf.Str(9, "$EXTMIN");
  dxf.Real(10, 0.0);
  dxf.Real(20, 0.0);
  dxf.Real(30, 0.0);
  dxf.Str(9, "$EXTMAX");
  dxf.Real(10, width);
  dxf.Real(20, height);
  dxf.Real(30, 0.0);
  dxf.Str(0, "ENDSEC");
  dxf.Str(0, "SECTION");
  dxf.Str(2, "TABLES");
  dxf.Str(0, "TABLE");
  dxf.Str(2, "LAYER");
  dxf.Handle(5, 2);
  dxf.Int(70, static_cast<long long>(kLayerCount));
  for (std::size_t i = 0; i < kLayerCount; ++i) {
    dxf.Str(0, "LAYER");
    // The ten records get handles 10 to 19 in hex, clear of the table's own 2.
    dxf.Handle(5, 0x10 + i);
    dxf.Str(100, "AcDbSymbolTableRecord");
    dxf.Str(100, "AcDbLayerTableRecord");
    dxf.Str(2, kLayers[i]);
    dxf.Int(70, 0);
    // Colours run from 1 to 7 and start over, so the eighth layer has colour 1 again.
    dxf.Int(62, static_cast<long long>(i % 7 + 1));
    dxf.Str(6, "CONTINUOUS");
  }
  dxf.Str(0, "ENDTAB");
  dxf.Str(0, "ENDSEC");
  dxf.Str(0, "SECTION");
  dxf.Str(2, "ENTITIES");
}

void Footer(DxfText& dxf) {
  dxf.Str(0, "ENDSEC");
  dxf.Str(0, "EOF");
}

void Line(DxfText& dxf, Random& rnd, unsigned long long handle, double width, double height) {
  const double x = rnd.Next(width), y = rnd.Next(height);
  dxf.Entity("LINE", kLayers[handle % kLayerCount]);
  dxf.Real(10, x);
  dxf.Real(20, y);
  // The end point lies from 30 below to just under 30 above the start on each axis, so a line near
  // the edge can reach slightly past the extents given in the header.
  dxf.Real(11, x + rnd.Next(60.0) - 30.0);
  dxf.Real(21, y + rnd.Next(60.0) - 30.0);
}

void Circle(DxfText& dxf, Random& rnd, unsigned long long handle, double width, double height,
            bool arc) {
  dxf.Entity(arc ? "ARC" : "CIRCLE", kLayers[handle % kLayerCount]);
  dxf.Real(10, rnd.Next(width));
  dxf.Real(20, rnd.Next(height));
  dxf.Real(40, 0.5 + rnd.Next(25.0));
  // An arc is a circle with two angles added, and so it uses two more draws.
  if (arc) {
    dxf.Real(50, rnd.Next(360.0));
    dxf.Real(51, rnd.Next(360.0));
  }
}

void Text(DxfText& dxf, Random& rnd, double width, double height, std::size_t index) {
  dxf.Entity("TEXT", "TEXT");
  dxf.Real(10, rnd.Next(width));
  dxf.Real(20, rnd.Next(height));
  dxf.Real(40, 2.5 + rnd.Next(5.0));
  std::string value = "Room ";
  value += std::to_string(index);
  value += " - area 12.5 m2";
  dxf.Str(1, value);
  // Texts 0, 4, 8 and so on are rotated. The others write no angle and make no draw for one.
  if (index % 4 == 0) dxf.Real(50, rnd.Next(360.0));
}

void Polyline(DxfText& dxf, Random& rnd, unsigned long long handle, double width, double height,
              std::size_t vertices) {
  dxf.Entity("LWPOLYLINE", kLayers[handle % kLayerCount]);
  // The count comes before the vertices and must equal the number of coordinate pairs written by
  // the loop.
  dxf.Int(90, static_cast<long long>(vertices));
  dxf.Int(70, handle % 3 == 0 ? 1 : 0);
  double x = rnd.Next(width), y = rnd.Next(height);
  for (std::size_t v = 0; v < vertices; ++v) {
    dxf.Real(10, x);
    dxf.Real(20, y);
    // A bulge belongs to the vertex written just before it. With 40 vertices it falls on 5, 15, 25
    // and 35; 0.4 is the tangent of a quarter of the arc's angle, so the arc spans about 87
    // degrees.
    if (v % 10 == 5) dxf.Real(42, 0.4);
    // A random walk: each vertex lies less than about 4 units from the previous one on either
    // axis, which keeps the shape small and connected.
    x += rnd.Next(8.0) - 4.0;
    y += rnd.Next(8.0) - 4.0;
  }
}

}  // namespace

std::string LinesDrawing(std::size_t lines, unsigned seed) {
  constexpr double kWidth = 10000.0, kHeight = 7000.0;
  // Line writes at most 91 bytes and the header fits well within 4096, so the text is built
  // without reallocating.
  DxfText dxf(lines * 190 + 4096);
  Random rnd(seed);
  Header(dxf, kWidth, kHeight);
  // Handles count up from 0x100 = 256, so the first line falls on layer 256 % 10 = 6, DIMS, and
  // the next ones cycle through the ten layers.
  for (std::size_t i = 0; i < lines; ++i) Line(dxf, rnd, 0x100 + i, kWidth, kHeight);
  Footer(dxf);
  return dxf.Take();
}

std::string MixedDrawing(const MixedCounts& counts, unsigned seed) {
  constexpr double kWidth = 10000.0, kHeight = 7000.0;
  // Only a size hint: arcs, circles and texts are left out of the sum, and the string grows by
  // itself if it falls short.
  DxfText dxf(counts.Lines * 190 + counts.Polylines * counts.VerticesPerPolyline * 30 + 4096);
  Random rnd(seed);
  Header(dxf, kWidth, kHeight);
  unsigned long long handle = 0x100;
  // Interleaved, as a real drawing's entity order is.
  const std::size_t total =
      counts.Lines + counts.Arcs + counts.Circles + counts.Texts + counts.Polylines;
  std::size_t lines = 0, arcs = 0, circles = 0, texts = 0, polylines = 0;
  for (std::size_t i = 0; i < total; ++i) {
    // Pick the kind furthest behind its share.
    const double at = static_cast<double>(i + 1) / static_cast<double>(total);
    // The score is the share due by now minus the number written. With 500 lines and 100 arcs
    // among 740 entities, lines score 0.68, 0.35 and 0.03 in the first three steps; arcs reach
    // 0.41 in the third, so the order starts line, line, arc.
    auto behind = [at](std::size_t done, std::size_t want) {
      // The scores of the wanted kinds add up to 1 in each step, so the best one is above zero and
      // a kind with no entities, at -1, is never picked. A positive score also means the kind is
      // short of its count, so the totals come out exact.
      return want == 0 ? -1.0 : at * static_cast<double>(want) - static_cast<double>(done);
    };
    const double scores[] = {behind(lines, counts.Lines), behind(arcs, counts.Arcs),
                             behind(circles, counts.Circles), behind(texts, counts.Texts),
                             behind(polylines, counts.Polylines)};
    int kind = 0;
    for (int k = 1; k < 5; ++k)
      if (scores[k] > scores[kind]) kind = k;
    switch (kind) {
      case 0:
        Line(dxf, rnd, handle++, kWidth, kHeight);
        ++lines;
        break;
      case 1:
        Circle(dxf, rnd, handle++, kWidth, kHeight, true);
        ++arcs;
        break;
      case 2:
        Circle(dxf, rnd, handle++, kWidth, kHeight, false);
        ++circles;
        break;
      case 3:
        Text(dxf, rnd, kWidth, kHeight, texts);
        // Text takes no handle, yet the number still advances, so the layers of later entities
        // depend on all kinds before them.
        ++handle;
        ++texts;
        break;
      default:
        Polyline(dxf, rnd, handle++, kWidth, kHeight, counts.VerticesPerPolyline);
        ++polylines;
        break;
    }
  }
  Footer(dxf);
  return dxf.Take();
}

void WriteDrawing(const std::filesystem::path& path, const std::string& text) {
  // Binary mode keeps the CR LF pairs as they are on platforms that translate line ends.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closed before the test so that a failure in the final flush is noticed as well; a failed open
  // or write leaves the stream in the same failed state.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void WriteSmallDrawings(const std::filesystem::path& folder, std::size_t count) {
  std::filesystem::create_directories(folder);
  MixedCounts small;
  // Each small drawing holds 740 entities, the polylines contributing 400 vertices.
  small.Lines = 500;
  small.Arcs = 100;
  small.Circles = 100;
  small.Texts = 30;
  small.Polylines = 10;
  small.VerticesPerPolyline = 40;
  for (std::size_t i = 0; i < count; ++i) {
    char name[32];
    // Zero-padded to three digits, so up to 1000 files sort by name in the order they were
    // written.
    std::snprintf(name, sizeof(name), "small_%03zu.dxf", i);
    // Each file has its own seed, from 100 up, so the drawings differ from one another but come
    // out the same on each run.
    WriteDrawing(folder / name, MixedDrawing(small, static_cast<unsigned>(100 + i)));
  }
}

}  // namespace plotwright::bench
