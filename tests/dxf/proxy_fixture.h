// Hand-built proxy graphics and small DXF drawings that carry them (a MESH
// record and an ACAD_PROXY_ENTITY), shared by the reader and drawing tests.
#pragma once

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plotwright::proxytest {

using Bytes = std::vector<std::uint8_t>;

// Little-endian values of one primitive's data.
struct Data {
  Bytes b;
  Data& I(std::int32_t v) {
    for (int i = 0; i < 4; ++i)
      b.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
    return *this;
  }
  Data& S16(std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    return *this;
  }
  Data& C(std::uint8_t v) {
    b.push_back(v);
    return *this;
  }
  Data& D(double v) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    return *this;
  }
  Data& P(double x, double y, double z = 0.0) { return D(x).D(y).D(z); }
  // Bytes and the closing zero byte.
  Data& Str(std::string_view s) {
    for (char c : s) b.push_back(static_cast<std::uint8_t>(c));
    b.push_back(0);
    return *this;
  }
  // 16-bit characters and the closing zero character.
  Data& Wide(std::u16string_view s) {
    for (char16_t c : s) S16(static_cast<std::uint16_t>(c));
    return S16(0);
  }
  Data& Zeros(std::size_t n) {
    b.insert(b.end(), n, 0);
    return *this;
  }
};

// A graphics stream: its size, the primitive count, then the primitives.
class Graphics {
 public:
  // A primitive whose size field counts exactly its data.
  Graphics& Prim(std::int32_t type, const Data& data = {}) {
    return Raw(static_cast<std::int32_t>(8 + data.b.size()), type, data);
  }
  // A primitive with a size field of the caller's choosing.
  Graphics& Raw(std::int32_t size, std::int32_t type, const Data& data) {
    Data head;
    head.I(size).I(type);
    body_.insert(body_.end(), head.b.begin(), head.b.end());
    body_.insert(body_.end(), data.b.begin(), data.b.end());
    ++count_;
    return *this;
  }
  Graphics& Count(std::int32_t count) {
    announced_ = count;
    return *this;
  }
  Bytes Build() const {
    Data head;
    head.I(static_cast<std::int32_t>(8 + body_.size())).I(announced_.value_or(count_));
    Bytes out = head.b;
    out.insert(out.end(), body_.begin(), body_.end());
    return out;
  }

 private:
  Bytes body_;
  std::int32_t count_ = 0;
  std::optional<std::int32_t> announced_;
};

inline std::string Hex(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string s;
  for (std::uint8_t v : bytes) {
    s.push_back(kDigits[v >> 4]);
    s.push_back(kDigits[v & 15]);
  }
  return s;
}

// 310 groups of at most 254 hexadecimal digits, as drawing programs write them.
inline std::string Chunks(const Bytes& bytes) {
  const std::string hex = Hex(bytes);
  std::string out;
  for (std::size_t i = 0; i < hex.size(); i += 254) out += "310\n" + hex.substr(i, 254) + "\n";
  return out;
}

// Header and tables: layers "0" and "WALLS", the standard line types and
// DASHED, the text style STANDARD on txt.shx.
inline std::string Head() {
  return "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n"
         "0\nSECTION\n2\nTABLES\n"
         "0\nTABLE\n2\nLTYPE\n70\n4\n"
         "0\nLTYPE\n2\nBYBLOCK\n70\n0\n3\n\n72\n65\n73\n0\n40\n0.0\n"
         "0\nLTYPE\n2\nBYLAYER\n70\n0\n3\n\n72\n65\n73\n0\n40\n0.0\n"
         "0\nLTYPE\n2\nCONTINUOUS\n70\n0\n3\nSolid line\n72\n65\n73\n0\n40\n0.0\n"
         "0\nLTYPE\n2\nDASHED\n70\n0\n3\n__ __\n72\n65\n73\n2\n40\n0.75\n49\n0.5\n49\n-0.25\n"
         "0\nENDTAB\n"
         "0\nTABLE\n2\nLAYER\n70\n2\n"
         "0\nLAYER\n2\n0\n70\n0\n62\n7\n6\nCONTINUOUS\n"
         "0\nLAYER\n2\nWALLS\n70\n0\n62\n3\n6\nCONTINUOUS\n"
         "0\nENDTAB\n"
         "0\nTABLE\n2\nSTYLE\n70\n1\n"
         "0\nSTYLE\n2\nSTANDARD\n70\n0\n40\n0.0\n41\n1.0\n50\n0.0\n71\n0\n42\n2.5\n3\ntxt."
         "shx\n4\n\n"
         "0\nENDTAB\n"
         "0\nENDSEC\n";
}

// The graphics of the MESH drawing: a cube of six faces in red on layer
// WALLS, then the diagonal of its base as a polyline.
inline Bytes MeshGraphics() {
  Data shell;
  shell.I(8);
  for (int z = 0; z <= 1; ++z) {
    shell.P(0, 0, z * 10).P(10, 0, z * 10).P(10, 10, z * 10).P(0, 10, z * 10);
  }
  const std::int32_t faces[] = {4, 0, 1, 2, 3, 4, 4, 5, 6, 7, 4, 0, 1, 5, 4,
                                4, 1, 2, 6, 5, 4, 2, 3, 7, 6, 4, 3, 0, 4, 7};
  shell.I(static_cast<std::int32_t>(std::size(faces)));
  for (std::int32_t f : faces) shell.I(f);
  Graphics g;
  g.Prim(14, Data{}.I(1)).Prim(16, Data{}.I(1)).Prim(9, shell);
  g.Prim(14, Data{}.I(0)).Prim(6, Data{}.I(3).P(0, 0).P(5, 5).P(10, 10));
  return g.Build();
}

// A MESH record whose graphics come first, followed by its own mesh data
// (whose 92 is the vertex count, not the size of the graphics).
inline std::string MeshDrawing() {
  const Bytes g = MeshGraphics();
  return Head() + "0\nSECTION\n2\nENTITIES\n0\nMESH\n5\n2A\n100\nAcDbEntity\n8\n0\n62\n5\n92\n" +
         std::to_string(g.size()) + "\n" + Chunks(g) +
         "100\nAcDbSubDMesh\n71\n2\n72\n0\n91\n0\n92\n8\n10\n0\n20\n0\n30\n0\n"
         "0\nENDSEC\n0\nEOF\n";
}

// The graphics of the proxy drawing: a circle of radius 20, a text on
// txt.shx, a dashed line, and a filled triangle in green.
inline Bytes ProxyGraphics() {
  Graphics g;
  g.Prim(2, Data{}.P(50, 50).D(20).P(0, 0, 1));
  Data text;
  text.P(35, 45)
      .P(0, 0, 1)
      .P(1, 0, 0)
      .Str("PUMP")
      .Zeros(3)
      .I(-1)
      .I(0)
      .D(5)
      .D(1)
      .D(0)
      .P(1, 0, 0)
      .I(0)
      .Str("txt.shx");
  g.Prim(11, text);
  g.Prim(18, Data{}.I(1));  // DASHED: the fourth line type
  g.Prim(6, Data{}.I(2).P(20, 20).P(80, 20));
  g.Prim(18, Data{}.I(32767));
  g.Prim(14, Data{}.I(3)).Prim(20, Data{}.I(1));
  g.Prim(7, Data{}.I(3).P(40, 75).P(60, 75).P(50, 90));
  return g.Build();
}

// An ACAD_PROXY_ENTITY on layer WALLS: the graphics (92, 310), then the
// object data (93, 310), which is no graphics.
inline std::string ProxyDrawing() {
  const Bytes g = ProxyGraphics();
  const Bytes objectData(40, 0xAB);
  return Head() +
         "0\nSECTION\n2\nENTITIES\n0\nACAD_PROXY_ENTITY\n5\n3B\n100\nAcDbEntity\n8\nWALLS\n"
         "370\n50\n100\nAcDbProxyEntity\n90\n498\n91\n500\n92\n" +
         std::to_string(g.size()) + "\n" + Chunks(g) + "93\n320\n" + Chunks(objectData) +
         "0\nENDSEC\n0\nEOF\n";
}

}  // namespace plotwright::proxytest
