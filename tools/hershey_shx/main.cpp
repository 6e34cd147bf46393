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
// Besides ASCII it adds the degree sign (0xB0), plus-minus (0xB1), the
// Latin-1 letters with diacritics (0xC0-0xFF, built from the base letters),
// the slashed O of the diameter sign (0xD8, 0xF8), multiplication and
// division signs (0xD7, 0xF7).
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

enum Accent { kGrave, kAcute, kCircumflex, kTilde, kDiaeresis, kRing, kCedilla };

// Strokes of a diacritic over (or, for the cedilla, under) a letter whose
// body is `top` units high, centred on x = cx.
std::vector<std::vector<Point>> AccentStrokes(Accent a, int cx, int top) {
  int b = top + 3;
  auto dot = [](int x, int y) {
    return std::vector<Point>{{x, y + 1}, {x - 1, y}, {x, y - 1}, {x + 1, y}, {x, y + 1}};
  };
  switch (a) {
    case kGrave:
      return {{{cx - 2, b + 4}, {cx + 1, b}}};
    case kAcute:
      return {{{cx - 1, b}, {cx + 2, b + 4}}};
    case kCircumflex:
      return {{{cx - 3, b}, {cx, b + 3}, {cx + 3, b}}};
    case kTilde:
      return {{{cx - 4, b}, {cx - 2, b + 2}, {cx + 2, b}, {cx + 4, b + 2}}};
    case kDiaeresis:
      return {dot(cx - 3, b + 1), dot(cx + 3, b + 1)};
    case kRing:
      return {{{cx + 3, b + 3},
               {cx + 2, b + 5},
               {cx, b + 6},
               {cx - 2, b + 5},
               {cx - 3, b + 3},
               {cx - 2, b + 1},
               {cx, b},
               {cx + 2, b + 1},
               {cx + 3, b + 3}}};
    case kCedilla:
      return {{{cx, 0}, {cx, -2}, {cx + 2, -3}, {cx + 1, -5}, {cx - 2, -5}}};
  }
  return {};
}

// A Latin-1 letter: the base letter's strokes plus a diacritic. The dot of
// "i" gives way to the accent.
Glyph Accented(const Glyph& base, int number, Accent a) {
  Glyph g = base;
  g.number = number;
  bool lower = base.number >= 'a';
  int top = lower ? 14 : 21;
  if (base.number == 'i') {
    std::erase_if(g.strokes, [](const std::vector<Point>& s) {
      return std::all_of(s.begin(), s.end(), [](const Point& p) { return p.y > 16; });
    });
  }
  for (auto& s : AccentStrokes(a, base.advance / 2, top)) g.strokes.push_back(std::move(s));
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
  // Latin-1 letters with diacritics (the Windows Latin code page agrees),
  // the slashed O of the diameter sign, multiplication and division signs.
  struct Composite {
    int number;
    char base;
    int accent;  // an Accent, or -1 for the slash
  };
  const Composite composites[] = {
      {0xC0, 'A', kGrave},      {0xC1, 'A', kAcute},      {0xC2, 'A', kCircumflex},
      {0xC3, 'A', kTilde},      {0xC4, 'A', kDiaeresis},  {0xC5, 'A', kRing},
      {0xC7, 'C', kCedilla},    {0xC8, 'E', kGrave},      {0xC9, 'E', kAcute},
      {0xCA, 'E', kCircumflex}, {0xCB, 'E', kDiaeresis},  {0xCC, 'I', kGrave},
      {0xCD, 'I', kAcute},      {0xCE, 'I', kCircumflex}, {0xCF, 'I', kDiaeresis},
      {0xD1, 'N', kTilde},      {0xD2, 'O', kGrave},      {0xD3, 'O', kAcute},
      {0xD4, 'O', kCircumflex}, {0xD5, 'O', kTilde},      {0xD6, 'O', kDiaeresis},
      {0xD8, 'O', -1},          {0xD9, 'U', kGrave},      {0xDA, 'U', kAcute},
      {0xDB, 'U', kCircumflex}, {0xDC, 'U', kDiaeresis},  {0xDD, 'Y', kAcute},
      {0xE0, 'a', kGrave},      {0xE1, 'a', kAcute},      {0xE2, 'a', kCircumflex},
      {0xE3, 'a', kTilde},      {0xE4, 'a', kDiaeresis},  {0xE5, 'a', kRing},
      {0xE7, 'c', kCedilla},    {0xE8, 'e', kGrave},      {0xE9, 'e', kAcute},
      {0xEA, 'e', kCircumflex}, {0xEB, 'e', kDiaeresis},  {0xEC, 'i', kGrave},
      {0xED, 'i', kAcute},      {0xEE, 'i', kCircumflex}, {0xEF, 'i', kDiaeresis},
      {0xF1, 'n', kTilde},      {0xF2, 'o', kGrave},      {0xF3, 'o', kAcute},
      {0xF4, 'o', kCircumflex}, {0xF5, 'o', kTilde},      {0xF6, 'o', kDiaeresis},
      {0xF8, 'o', -1},          {0xF9, 'u', kGrave},      {0xFA, 'u', kAcute},
      {0xFB, 'u', kCircumflex}, {0xFC, 'u', kDiaeresis},  {0xFD, 'y', kAcute},
      {0xFF, 'y', kDiaeresis},
  };
  std::vector<std::pair<int, std::vector<std::uint8_t>>> extras;
  for (const auto& c : composites) {
    const Glyph* base = FindGlyph(*glyphs, c.base);
    if (!base) continue;
    Glyph g = c.accent < 0 ? Slashed(*base, c.number)
                           : Accented(*base, c.number, static_cast<Accent>(c.accent));
    extras.emplace_back(c.number, Compile(g));
  }
  {
    Glyph times;
    times.number = 0xD7;
    times.advance = 26;
    times.strokes = {{{6, 3}, {20, 17}}, {{20, 3}, {6, 17}}};
    extras.emplace_back(0xD7, Compile(times));
    Glyph divide;
    divide.number = 0xF7;
    divide.advance = 26;
    divide.strokes = {{{4, 10}, {22, 10}},
                      {{13, 17}, {12, 16}, {13, 15}, {14, 16}, {13, 17}},
                      {{13, 5}, {12, 4}, {13, 3}, {14, 4}, {13, 5}}};
    extras.emplace_back(0xF7, Compile(divide));
  }
  std::sort(extras.begin(), extras.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& e : extras) shapes.push_back(std::move(e));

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
