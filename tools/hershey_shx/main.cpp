// hershey_shx: compiles the Hershey Roman Simplex glyphs (a .jhf file of
// the hershey-fonts-data package) into a shapes-format SHX font, the default
// text font of Plotwright.
//
//   hershey_shx <rowmans.jhf> <simplex.shx>
//
// The .jhf file holds one glyph per record for the characters 32..126 in
// order: a 5-digit number, a 3-digit vertex count, then the vertices as pairs
// of letters, each coordinate being the letter minus 'R' (y grows downward);
// the first pair is the left and right edge; " R" lifts the pen. Capitals
// run from y = -12 to the baseline y = 9, descenders reach y = 16, so the font
// is written 1:1 with above 21 and below 7.
//
// Besides ASCII it adds the degree sign (0xB0), plus-minus (0xB1) and the
// slashed O of the diameter sign (0xD8, 0xF8).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kBaseline = 9;
constexpr int kAbove = 21;
constexpr int kBelow = 7;

struct Point {
  int x;
  int y;
};

// A glyph in SHX orientation: origin at the left edge on the baseline, y up.
struct Glyph {
  int number = 0;
  int advance = 0;
  std::vector<std::vector<Point>> strokes;
};

std::optional<std::vector<Glyph>> ReadJhf(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::vector<Glyph> glyphs;
  std::string line;
  int code = 32;
  while (std::getline(in, line)) {
    if (line.size() < 8) continue;
    int count = std::atoi(line.substr(5, 3).c_str());
    std::string data = line.substr(8);
    // Long records continue on the following lines.
    while (static_cast<int>(data.size()) < 2 * count) {
      std::string more;
      if (!std::getline(in, more)) return std::nullopt;
      data += more;
    }
    if (count < 1) return std::nullopt;
    int left = data[0] - 'R';
    int right = data[1] - 'R';
    Glyph g;
    g.number = code++;
    g.advance = right - left;
    std::vector<Point> stroke;
    for (int i = 1; i < count; ++i) {
      char cx = data[2 * i];
      char cy = data[2 * i + 1];
      if (cx == ' ' && cy == 'R') {
        if (!stroke.empty()) g.strokes.push_back(std::move(stroke));
        stroke.clear();
        continue;
      }
      stroke.push_back(Point{(cx - 'R') - left, kBaseline - (cy - 'R')});
    }
    if (!stroke.empty()) g.strokes.push_back(std::move(stroke));
    glyphs.push_back(std::move(g));
  }
  return glyphs;
}

class ShapeWriter {
 public:
  // Relative move with the pen as it is; splits moves longer than a byte.
  void Move(int dx, int dy) {
    while (dx != 0 || dy != 0) {
      int sx = std::clamp(dx, -127, 127);
      int sy = std::clamp(dy, -127, 127);
      Byte(8);
      Byte(sx);
      Byte(sy);
      dx -= sx;
      dy -= sy;
    }
  }
  void Byte(int b) { bytes.push_back(static_cast<std::uint8_t>(b & 0xFF)); }

  std::vector<std::uint8_t> bytes;
};

// Strokes as pen-up moves and code-9 vector lists, ending at the advance.
std::vector<std::uint8_t> Compile(const Glyph& g, const std::vector<std::uint8_t>& extra = {}) {
  ShapeWriter w;
  w.Byte(0);  // empty name
  w.Byte(2);
  Point pen{0, 0};
  for (const auto& stroke : g.strokes) {
    w.Move(stroke[0].x - pen.x, stroke[0].y - pen.y);
    pen = stroke[0];
    w.Byte(1);
    bool open = false;
    for (std::size_t i = 1; i < stroke.size(); ++i) {
      int dx = stroke[i].x - pen.x;
      int dy = stroke[i].y - pen.y;
      if (dx == 0 && dy == 0) continue;  // (0, 0) would end the list
      if (!open) {
        w.Byte(9);
        open = true;
      }
      w.Byte(dx);
      w.Byte(dy);
      pen = stroke[i];
    }
    if (open) {
      w.Byte(0);
      w.Byte(0);
    }
    w.Byte(2);
  }
  // Hand-made parts (arcs) start from the pen here and return to it.
  w.bytes.insert(w.bytes.end(), extra.begin(), extra.end());
  w.Move(g.advance - pen.x, 0 - pen.y);
  w.Byte(0);
  return w.bytes;
}

const Glyph* FindGlyph(const std::vector<Glyph>& glyphs, int number) {
  for (const auto& g : glyphs) {
    if (g.number == number) return &g;
  }
  return nullptr;
}

// A letter with a slash through it, corner to corner past its box.
Glyph Slashed(const Glyph& base, int number) {
  Glyph g = base;
  g.number = number;
  int minX = 1000, maxX = -1000, minY = 1000, maxY = -1000;
  for (const auto& s : base.strokes) {
    for (const auto& p : s) {
      minX = std::min(minX, p.x);
      maxX = std::max(maxX, p.x);
      minY = std::min(minY, p.y);
      maxY = std::max(maxY, p.y);
    }
  }
  g.strokes.push_back({Point{minX - 1, minY - 2}, Point{maxX + 1, maxY + 2}});
  return g;
}

void PutU16(std::vector<std::uint8_t>& out, int v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: hershey_shx <rowmans.jhf> <out.shx>\n";
    return 2;
  }
  auto glyphs = ReadJhf(argv[1]);
  if (!glyphs || glyphs->size() < 95) {
    std::cerr << "hershey_shx: cannot read the glyphs of " << argv[1] << "\n";
    return 1;
  }
  std::vector<std::pair<int, std::vector<std::uint8_t>>> shapes;

  std::vector<std::uint8_t> info;
  for (char c : std::string("Plotwright simplex (Hershey Roman Simplex)")) {
    info.push_back(static_cast<std::uint8_t>(c));
  }
  info.push_back(0);
  info.push_back(kAbove);
  info.push_back(kBelow);
  info.push_back(0);  // modes: horizontal only
  info.push_back(0);
  shapes.emplace_back(0, std::move(info));

  for (const auto& g : *glyphs) {
    if (g.number > 126) break;
    shapes.emplace_back(g.number, Compile(g));
  }

  // Degree sign: a circle of radius 4 under the cap line, drawn as an octant
  // arc (full circle) from its rightmost point.
  {
    Glyph g;
    g.number = 0xB0;
    g.advance = 14;
    std::vector<std::uint8_t> arc = {8, 11, 17, 1, 10, 4, 0x00, 2, 8, 256 - 11, 256 - 17};
    shapes.emplace_back(0xB0, Compile(g, arc));
  }
  // Plus-minus: a raised plus over a bar.
  {
    Glyph g;
    g.number = 0xB1;
    g.advance = 26;
    g.strokes = {{{13, 20}, {13, 6}}, {{4, 13}, {22, 13}}, {{4, 1}, {22, 1}}};
    shapes.emplace_back(0xB1, Compile(g));
  }
  if (const Glyph* o = FindGlyph(*glyphs, 'O'))
    shapes.emplace_back(0xD8, Compile(Slashed(*o, 0xD8)));
  if (const Glyph* o = FindGlyph(*glyphs, 'o'))
    shapes.emplace_back(0xF8, Compile(Slashed(*o, 0xF8)));

  std::vector<std::uint8_t> out;
  const std::string signature = "AutoCAD-86 shapes 1.0\r\n\x1A";
  out.insert(out.end(), signature.begin(), signature.end());
  PutU16(out, shapes.front().first);
  PutU16(out, shapes.back().first);
  PutU16(out, static_cast<int>(shapes.size()));
  for (const auto& [number, def] : shapes) {
    PutU16(out, number);
    PutU16(out, static_cast<int>(def.size()));
  }
  for (const auto& s : shapes) out.insert(out.end(), s.second.begin(), s.second.end());

  std::string tmp = std::string(argv[2]) + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary);
    f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    if (!f) {
      std::cerr << "hershey_shx: cannot write " << tmp << "\n";
      return 1;
    }
  }
  if (std::rename(tmp.c_str(), argv[2]) != 0) {
    std::cerr << "hershey_shx: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
