// The drawing primitives of proxy graphics: circles and arcs (by centre and
// through three points), polylines and polygons, meshes and shells, and the
// three forms of text. Each reads its data completely before it makes its
// entity, so a primitive cut short leaves nothing half built.
#include <climits>
#include <cmath>
#include <numbers>

#include "dxf/proxy_interpreter.h"
#include "kernel/codepage.h"
#include "kernel/font_search.h"
#include "kernel/font_table.h"
#include "kernel/geometry.h"
#include "model/converter.h"
#include "model/curves.h"
#include "model/hatches.h"
#include "model/polylines.h"
#include "model/texts.h"

namespace plotwright {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Rejects NaN as well as infinity in any coordinate. One such value in a centre or axis would
// spread to the vertices computed from it.
bool Finite(const TFPoint& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// The centre of the circle through p1, p2, p3 and the unit normal of their
// plane; false for collinear points or a failed computation.
bool CircleThrough(const TFPoint& p1, const TFPoint& p2, const TFPoint& p3, TFPoint& centre,
                   TFPoint& d, TFPoint& n) {
  // d is an output as well as a step here: the unit direction from p1 to p2, which Circle3P takes
  // over as one of its in-plane axes.
  d = NormalizeVector(SubFPoint(p2, p1));
  const TFPoint p13 = SubFPoint(p3, p1);
  n = NormalizeVector(CrossProduct(d, p13));
  // a and b lie in the circle's plane, each at a right angle to one chord. Together with the chord
  // midpoints m1 and m2 they give two perpendicular bisectors, and the centre is where these
  // cross.
  const TFPoint a = NormalizeVector(CrossProduct(d, n));
  const TFPoint b = NormalizeVector(CrossProduct(p13, n));
  const TFPoint m1 = MiddleFPoint(p1, p2);
  const TFPoint m2 = MiddleFPoint(p1, p3);
  const TFPoint dm = SubFPoint(m2, m1);
  // m1 + t a = m2 + s b, solved in the first coordinate pair that allows it.
  const double av[3] = {a.x, a.y, a.z};
  const double bv[3] = {b.x, b.y, b.z};
  const double mv[3] = {dm.x, dm.y, dm.z};
  constexpr int kPairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  // Two unknowns need only two of the three coordinates. A plane seen edge-on in x and y gives a
  // zero determinant there, so the next pair is tried. For (0,0,0), (2,0,0), (0,2,0): a =
  // (0,-1,0), b = (1,0,0), m1 = (1,0,0), dm = (-1,1,0), so det = -1, t = -1 and the centre is
  // (1,1,0).
  for (const auto& pair : kPairs) {
    const int i = pair[0];
    const int j = pair[1];
    const double det = bv[i] * av[j] - av[i] * bv[j];
    // Written as a negated comparison so that a NaN determinant is passed over too, not just one
    // near zero.
    if (!(std::fabs(det) > 1e-15)) continue;
    const double t = (bv[i] * mv[j] - mv[i] * bv[j]) / det;
    centre = AddFPoint(m1, ScaleFPoint(a, t));
    return Finite(centre);
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Circles and arcs

void TProxyGraphicsInterpreter::EmitArcPolyline(const TFPoint& centre, double radius,
                                                const TFPoint& u, const TFPoint& v, double sweep) {
  if (!Finite(centre) || !std::isfinite(radius) || !Finite(u) || !Finite(v) ||
      !std::isfinite(sweep))
    return;
  // At least one part, since the loop below divides by this number.
  const int parts = std::max(DefaultPartsInCircle(), 1);
  auto poly = std::make_unique<TsgDXFPolyline>();
  poly->SetFlags(kPoly3D);
  // Both ends of the sweep get a vertex, so there are parts + 1 of them: 4 parts over a full turn
  // give 0, 90, 180, 270 and 360 degrees. A full circle therefore ends where it began, up to
  // rounding, and needs no closed flag. Each angle is computed from k directly, so rounding does
  // not add up along the arc.
  for (int k = 0; k <= parts; ++k) {
    const double theta = k * sweep / parts;
    const double c = std::cos(theta) * radius;
    const double s = std::sin(theta) * radius;
    poly->AddVertex(
        {centre.x + c * u.x + s * v.x, centre.y + c * u.y + s * v.y, centre.z + c * u.z + s * v.z});
  }
  Emit(std::move(poly));
}

void TProxyGraphicsInterpreter::Circle() {
  const TFPoint centre = ReadPoint();
  const double radius = r_.ReadDouble();
  TFPoint normal = ReadVector();
  // A zero normal (no plane at all) is taken as the drawing plane.
  if (normal.x == 0 && normal.y == 0 && normal.z == 0) normal = UnitZ;
  // The helper axis must not be parallel to the normal, or their cross product would be zero and
  // give no direction. A normal of (0,1,0) therefore takes UnitX. A normal of (0,0,1) takes UnitY,
  // which gives u = (-1,0,0) and v = (0,-1,0): the ring starts at the left of the centre and runs
  // counterclockwise.
  const TFPoint axis =
      normal.x > 1.000001 || SameValues(std::fabs(normal.y), 1.0, 1e-9) ? UnitX : UnitY;
  const TFPoint u = NormalizeVector(CrossProduct(normal, axis));
  const TFPoint v = NormalizeVector(CrossProduct(normal, u));
  EmitArcPolyline(centre, radius, u, v, kTwoPi);
}

void TProxyGraphicsInterpreter::Arc() {
  const TFPoint centre = ReadPoint();
  const double radius = r_.ReadDouble();
  TFPoint normal = ReadVector();
  if (normal.x == 0 && normal.y == 0 && normal.z == 0) normal = UnitZ;
  // The direction of the arc's start as seen from the centre. It becomes the axis of angle 0, so
  // the sweep is measured from it.
  const TFPoint u = NormalizeVector(ReadVector());
  const double sweep = r_.ReadDouble();
  // Read only to move past the field. The value is not used, so an arc of any kind comes out as an
  // open polyline.
  r_.ReadInt32();  // arc kind
  // With v = normal x u, a positive sweep turns counterclockwise when seen from the tip of the
  // normal, and a negative one clockwise.
  const TFPoint v = NormalizeVector(CrossProduct(normal, u));
  EmitArcPolyline(centre, radius, u, v, sweep);
}

void TProxyGraphicsInterpreter::Circle3P() {
  const TFPoint p1 = ReadPoint();
  const TFPoint p2 = ReadPoint();
  const TFPoint p3 = ReadPoint();
  TFPoint centre, d, n;
  if (!CircleThrough(p1, p2, p3, centre, d, n)) return;
  const double radius = DistanceFPoint(p1, centre);
  // d x n and d are perpendicular and span the plane, which is enough for a full ring. The ring
  // does not have to start at one of the three given points.
  EmitArcPolyline(centre, radius, NormalizeVector(CrossProduct(d, n)), d, kTwoPi);
}

void TProxyGraphicsInterpreter::Arc3P() {
  const TFPoint p1 = ReadPoint();
  const TFPoint p2 = ReadPoint();
  const TFPoint p3 = ReadPoint();
  // Taken from the reader before the collinear test can return, so that a rejected arc has still
  // consumed this field.
  r_.ReadInt32();  // arc kind
  TFPoint centre, d, n;
  if (!CircleThrough(p1, p2, p3, centre, d, n)) return;
  const double radius = DistanceFPoint(p1, centre);
  const TFPoint u = NormalizeVector(SubFPoint(p1, centre));
  const TFPoint v = NormalizeVector(CrossProduct(n, u));
  // The points turn positively about n, so the arc from p1 meets p2 and then
  // p3: its sweep is the full angle from u to p3, which may exceed a half turn.
  const TFPoint w = NormalizeVector(SubFPoint(p3, centre));
  // atan2 gives an angle between minus and plus half a turn, so an arc longer than that comes out
  // negative and gets a full turn added. For (1,0), (0,1), (0,-1) the centre is the origin and w =
  // (0,-1): atan2(-1, 0) is -90 degrees, which becomes a sweep of 270.
  double sweep = std::atan2(DotProduct(w, v), DotProduct(w, u));
  if (sweep <= 0) sweep += kTwoPi;
  EmitArcPolyline(centre, radius, u, v, sweep);
}

// ---------------------------------------------------------------------------
// Polylines, polygons, meshes, shells

void TProxyGraphicsInterpreter::EmitPolyline(bool closed) {
  const std::size_t k = points_.size();
  if (k == 0) return;
  // Exactly two points become a line entity, and `closed` has no effect on it. A single point
  // still goes on as a polyline with one vertex.
  if (k == 2) {
    auto line = std::make_unique<TsgDXFLine>();
    line->SetPoint(points_[0]);
    line->SetPoint1(points_[1]);
    Emit(std::move(line));
    return;
  }
  auto poly = std::make_unique<TsgDXFPolyline>();
  poly->SetFlags(kPoly3D | (closed ? kPolyClosed : 0));
  for (const TFPoint& p : points_) poly->AddVertex(p);
  Emit(std::move(poly));
}

void TProxyGraphicsInterpreter::Polyline(bool closed, bool mayFill) {
  ReadPoints(ReadCount(24));
  // A filled outline becomes a flat polygon: z is dropped and `closed` is not consulted. The first
  // point is not repeated at the end of the ring.
  if (mayFill && fill_) {
    if (points_.empty()) return;
    auto polygon = std::make_unique<TsgCADPolyPolygon>();
    TF2DPointList ring;
    ring.SetCapacity(static_cast<int>(points_.size()));
    for (const TFPoint& p : points_) ring.Add(TF2DPoint{p.x, p.y});
    polygon->Rings().push_back(std::move(ring));
    Emit(std::move(polygon));
    return;
  }
  EmitPolyline(closed);
}

void TProxyGraphicsInterpreter::Mesh() {
  const std::int32_t rows = r_.ReadInt32();
  const std::int32_t columns = r_.ReadInt32();
  // Negative counts are refused before the casts, which would turn them into huge unsigned
  // numbers.
  if (rows < 0 || columns < 0 ||
      static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(columns) * 24 > r_.Remaining())
    throw EProxyCountError("proxy mesh larger than its data");
  ReadPoints(rows * columns);
  if (points_.empty()) return;
  auto poly = std::make_unique<TsgDXFPolyline>();
  poly->SetFlags(kPolyMesh);
  poly->SetMeshM(rows);
  poly->SetMeshN(columns);
  // Vertices go in as they were read. Their number is rows times columns, matching the M and N set
  // above.
  for (const TFPoint& p : points_) poly->AddVertex(p);
  Emit(std::move(poly));
}

void TProxyGraphicsInterpreter::Shell() {
  ReadPoints(ReadCount(24));
  // This counts the 32-bit entries of the face list, not the faces: a list of one triangle has
  // four entries, its count and three indexes.
  const std::int32_t m = ReadCount(4);
  faces_.clear();
  faces_.reserve(static_cast<std::size_t>(m));
  for (std::int32_t i = 0; i < m; ++i) faces_.push_back(r_.ReadInt32());
  if (points_.empty()) return;
  auto poly = std::make_unique<TsgDXFPolyline>();
  poly->SetFlags(kPolyFaceMesh);
  poly->SetMeshM(static_cast<std::int32_t>(points_.size()));
  poly->SetMeshN(1);
  // The points go in before the face records, in reading order, because the records refer to them
  // by position.
  for (const TFPoint& p : points_) poly->AddVertex(p);
  // Each face: its vertex count, then that many indexes from 0. A negative
  // count (a hole of the face before) is walked over by its size as well.
  std::size_t pos = 0;
  while (pos < faces_.size()) {
    // Widened before abs, since the magnitude of the smallest 32-bit value does not fit in 32
    // bits.
    const std::int64_t c = std::abs(static_cast<std::int64_t>(faces_[pos]));
    // Capping the count at the list size keeps the sum from wrapping on a damaged count, and the
    // added 1 moves the walk forward even for a count of 0. For {3,0,1,2,3,0,2,3}, pos goes 0, 4,
    // 8 and the loop ends after two faces.
    const std::size_t next = pos +
                             static_cast<std::size_t>(std::min<std::int64_t>(
                                 c, static_cast<std::int64_t>(faces_.size()))) +
                             1;
    if (c == 0) {
      pos = next;
      continue;
    }
    auto face = std::make_unique<TsgDXFVertex>();
    face->SetFlags(kVertexFaceRecord);
    // A record is given four indexes at most. The rest of a longer face is stepped over, because
    // `next` was computed from the full count.
    for (std::int64_t j = 0; j < std::min<std::int64_t>(c, 4); ++j) {
      const std::size_t at = pos + 1 + static_cast<std::size_t>(j);
      // The list ended inside this face. The record is still added below with the indexes found so
      // far.
      if (at >= faces_.size()) break;
      // Indexes count from 1 in the model; one that cannot is no vertex (0).
      const std::int64_t index = static_cast<std::int64_t>(faces_[at]) + 1;
      face->SetFaceIndex(static_cast<int>(j) + 1,
                         index > INT32_MAX ? 0 : static_cast<std::int32_t>(index));
    }
    TsgEntityPtr child = std::move(face);
    poly->Add(child);
    pos = next;
  }
  Emit(std::move(poly));
}

// ---------------------------------------------------------------------------
// Texts

double ProxyDirectionAngle(double x, double y) {
  // acos of |x| / r gives the acute angle to the x axis, and the signs of x and y place it in its
  // quadrant, in degrees counterclockwise. (1,1) gives 45, (-1,1) gives 180 - 45 = 135, (1,-1)
  // gives 360 - 45 = 315. The last branch takes (0,-1) and also the zero vector, both as 270.
  const double r = std::sqrt(x * x + y * y);
  double a;
  if (x > 0 && y > 0)
    a = std::acos(x / r) * 180.0 / std::numbers::pi;
  else if (x < 0 && y > 0)
    a = 180.0 - std::acos(std::fabs(x) / r) * 180.0 / std::numbers::pi;
  else if (x < 0 && y < 0)
    a = 180.0 + std::acos(std::fabs(x) / r) * 180.0 / std::numbers::pi;
  else if (x > 0 && y < 0)
    a = 360.0 - std::acos(x / r) * 180.0 / std::numbers::pi;
  else if (x > 0)
    a = 0;
  else if (y > 0)
    a = 90;
  else if (x < 0)
    a = 180;
  else
    a = 270;
  // An infinite x beside a nonzero y makes x / r infinity over infinity, which is NaN. Such a
  // direction counts as angle 0.
  if (!std::isfinite(a)) a = 0;
  // The result carries only single precision, so it may differ slightly from the same angle
  // computed in double.
  return static_cast<double>(static_cast<float>(a));
}

std::string ProxyWideText(std::u16string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // Printable ASCII passes unchanged, including a backslash, so formatting codes already in the
  // text survive. Everything else becomes a four-digit escape: U+00E9 turns into \U+00E9, and a
  // character outside the basic plane becomes two escapes, one for each surrogate.
  for (const char16_t c : text) {
    if (c >= 0x20 && c <= 0x7E) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    out += "\\U+";
    out.push_back(kHex[(c >> 12) & 0xF]);
    out.push_back(kHex[(c >> 8) & 0xF]);
    out.push_back(kHex[(c >> 4) & 0xF]);
    out.push_back(kHex[c & 0xF]);
  }
  return out;
}

std::string TProxyGraphicsInterpreter::ByteText(const std::string& bytes) const {
  // Without a database the page is 0, which DecodeText replaces by the system ANSI code page.
  const int codePage = context_.Database ? context_.Database->Header().CodePage : 0;
  std::u16string wide;
  // UTF-8 is tried first for these versions, and a U+FFFD in the result is taken as proof that the
  // bytes are something else. "caf" followed by the single byte E9 is cut off as UTF-8, so it is
  // decoded again below with the drawing's code page.
  if (context_.Version >= acR2007) {
    wide = DecodeText(bytes, 65001);
    if (wide.find(u'\uFFFD') != std::u16string::npos) wide.clear();
  }
  if (wide.empty()) wide = DecodeText(bytes, codePage);
  // Characters the table leaves undefined are dropped.
  std::erase(wide, u'\0');
  return ProxyWideText(wide);
}

// Gives back a borrowed pointer to the entity, which Emit owns by then, or null when nothing was
// emitted. Callers use it to add the second rotation and the font afterwards, and must test it
// first.
TsgDXFText* TProxyGraphicsInterpreter::EmitText(const TFPoint& position, const TFPoint& normal,
                                                const TFPoint& direction, double height,
                                                double widthFactor, double oblique,
                                                std::string text) {
  // A text with no place or size cannot be drawn.
  if (!Finite(position) || !std::isfinite(height)) return nullptr;
  auto t = std::make_unique<TsgDXFText>();
  t->SetPoint(position);
  t->SetExtrusion(normal);
  t->SetRotation(ProxyDirectionAngle(direction.x, direction.y));
  t->SetHeight(height);
  t->SetWidthFactor(widthFactor);
  // The data holds radians and the entity takes degrees. A non-finite angle leaves the entity's
  // own default.
  if (std::isfinite(oblique)) t->SetObliqueAngle(oblique * 180.0 / std::numbers::pi);
  t->SetText(text);
  // Fetched before the move, after which t is empty.
  TsgDXFText* raw = t.get();
  Emit(std::move(t));
  return raw;
}

void TProxyGraphicsInterpreter::ApplyFont(TsgDXFText& text, const std::string& fontFile) {
  // back() needs a non-empty list; both callers come here directly after a successful EmitText.
  // The file name is recorded as read, even when no usable name remains below.
  out_.Properties.back().FontFile = fontFile;
  const std::string path = ToUnixPath(fontFile);
  // A view into `path`, so that string must stay unchanged until the method ends.
  const std::string_view name = TrimBlanks(FileNamePart(path));
  if (name.empty()) return;  // the style's font stays in force
  const TsgFontFileType type = FontFileTypeByName(name);
  std::string face;
  // A font file is looked up for its face name. If none is found, the file name without its
  // extension serves as the face.
  if (type == fftTTF || type == fftTTC || type == fftFON) {
    face = FaceByFileName(name);
    if (face.empty()) face = std::string(name.substr(0, name.rfind('.')));
  } else if (type == fftOther && InstalledFaceKind(name) >= 0) {
    face = std::string(name);
  }
  if (!face.empty()) {
    text.SetFontName(face);
    // Added to the flags already present, so the others are kept.
    text.SetTextFlags(text.TextFlags() | kTextTrueType);
    return;
  }
  // An SHX font, named without its extension.
  const std::size_t dot = name.rfind('.');
  text.SetFontName(std::string(dot == std::string_view::npos ? name : name.substr(0, dot)));
}

void TProxyGraphicsInterpreter::Text() {
  const TFPoint position = ReadPoint();
  const TFPoint normal = ReadVector();
  const TFPoint direction = ReadVector();
  ReadByteString(bytes_);
  // The string and its zero byte fill whole 4-byte words.
  const std::size_t used = bytes_.size() + 1;
  r_.Skip((4 - used % 4) % 4);
  const std::int32_t length = r_.ReadInt32();
  // A shorter length cuts the string; a longer one would only add zero bytes.
  if (length >= 0 && static_cast<std::size_t>(length) < bytes_.size())
    bytes_.resize(static_cast<std::size_t>(length));
  r_.ReadInt32();
  const double height = ReadLength();
  const double widthFactor = r_.ReadDouble();
  const double oblique = r_.ReadDouble();
  const TFPoint second = ReadVector();
  r_.ReadInt32();
  ReadByteString(fontFile_);
  TsgDXFText* t =
      EmitText(position, normal, direction, height, widthFactor, oblique, ByteText(bytes_));
  if (!t) return;
  // The second direction turns the text further. The sum is not brought back under 360: 270 and
  // 180 give 450.
  t->SetRotation(t->Rotation() + ProxyDirectionAngle(second.x, second.y));
  ApplyFont(*t, fontFile_);
}

void TProxyGraphicsInterpreter::UnicodeText() {
  const TFPoint position = ReadPoint();
  const TFPoint normal = ReadVector();
  const TFPoint direction = ReadVector();
  const double height = ReadLength();
  const double widthFactor = r_.ReadDouble();
  const double oblique = r_.ReadDouble();
  ReadWideString(wide_);
  // This form has neither a second direction nor a font name, so the returned entity needs no more
  // work.
  EmitText(position, normal, direction, height, widthFactor, oblique, ProxyWideText(wide_));
}

void TProxyGraphicsInterpreter::UnicodeText2() {
  const TFPoint position = ReadPoint();
  const TFPoint normal = ReadVector();
  const TFPoint direction = ReadVector();
  ReadWideString(wide_);
  r_.Skip(4);
  const std::int32_t m = r_.ReadInt32();
  // Two more bytes are present only when m exceeds 1. A wrong skip here would shift every field
  // read after it.
  if (m > 1) r_.Skip(2);
  const double height = ReadLength();
  const double widthFactor = r_.ReadDouble();
  const double oblique = r_.ReadDouble();
  const TFPoint second = ReadVector();
  r_.Skip(24);
  // A buffer of its own, because wide_ still holds the text that EmitText needs below.
  std::u16string font;
  ReadWideString(font);
  // The font name keeps the low byte of every character.
  fontFile_.clear();
  for (const char16_t c : font) fontFile_.push_back(static_cast<char>(c & 0xFF));
  TsgDXFText* t =
      EmitText(position, normal, direction, height, widthFactor, oblique, ProxyWideText(wide_));
  if (!t) return;
  t->SetRotation(t->Rotation() + ProxyDirectionAngle(second.x, second.y));
  ApplyFont(*t, fontFile_);
}

}  // namespace plotwright
