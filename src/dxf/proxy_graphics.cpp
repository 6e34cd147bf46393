// The proxy reader over a byte span and the run of the interpreter: the
// stream header, the primitive loop with its size checks, the sub-entity
// properties and the transform stack.
#include "dxf/proxy_graphics.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "dxf/proxy_interpreter.h"
#include "kernel/geometry.h"

namespace plotwright {

// ---------------------------------------------------------------------------
// TDXFProxyReader

const std::uint8_t* TDXFProxyReader::Take(std::size_t n) {
  // Comparing with what remains, rather than adding n to the position, keeps a huge n from
  // wrapping round. On failure the position moves to the end, so Remaining gives 0 and later reads
  // fail as well.
  if (n > Remaining()) {
    pos_ = bytes_.size();
    throw EProxyGraphicsError("proxy graphics end inside a primitive");
  }
  const std::uint8_t* p = bytes_.data() + pos_;
  pos_ += n;
  return p;
}

double TDXFProxyReader::ReadDouble() {
  const std::uint8_t* p = Take(8);
  std::uint64_t bits = 0;
  // Goes from the last byte to the first because the lowest byte is stored first: 00 00 00 00 00
  // 00 F0 3F builds 0x3FF0000000000000, which is 1.0. NaN and infinity pass through unchanged.
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | p[i];
  return std::bit_cast<double>(bits);
}

std::int32_t TDXFProxyReader::ReadInt32() {
  const std::uint8_t* p = Take(4);
  const std::uint32_t v =
      static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
      (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
  return static_cast<std::int32_t>(v);
}

std::uint16_t TDXFProxyReader::ReadInt16() {
  const std::uint8_t* p = Take(2);
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint8_t TDXFProxyReader::ReadByte() { return *Take(1); }

// Going through Take gives a skip the same bounds check and exception as a read.
void TDXFProxyReader::Skip(std::size_t n) { Take(n); }

// ---------------------------------------------------------------------------
// Hexadecimal chunks

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

void AppendProxyHexChunk(std::string_view hex, std::vector<std::uint8_t>& bytes) {
  bytes.reserve(bytes.size() + hex.size() / 2);
  // Each call pairs digits from its own start, so an odd last digit is not carried into the next
  // chunk. "1F" gives 31; "1G7" gives a single 0, and the 7 is dropped.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    const int hi = HexDigit(hex[i]);
    const int lo = HexDigit(hex[i + 1]);
    bytes.push_back(hi < 0 || lo < 0 ? 0 : static_cast<std::uint8_t>(hi * 16 + lo));
  }
}

// ---------------------------------------------------------------------------
// The run

TProxyGraphicsResult InterpretProxyGraphics(TProxyReader& reader,
                                            const TProxyGraphicsContext& context,
                                            TProxyGraphicsOutput& output) {
  // A new interpreter for each call means that properties, fill state and open transforms never
  // carry over from one stream to the next.
  TProxyGraphicsInterpreter interpreter(reader, context, output);
  return interpreter.Run();
}

TProxyGraphicsInterpreter::TProxyGraphicsInterpreter(TProxyReader& reader,
                                                     const TProxyGraphicsContext& context,
                                                     TProxyGraphicsOutput& output)
    : r_(reader), context_(context), out_(output) {}

// Types listed here must consume exactly their own data in Primitive, since Run does not
// reposition after them. The default covers unknown types too, which can only be passed by size.
bool TProxyGraphicsInterpreter::IsSizedType(std::int32_t type) const {
  switch (type) {
    case ppCircle:
    case ppCircle3P:
    case ppArc:
    case ppArc3P:
    case ppPolyline:
    case ppPolygon:
    case ppColor:
    case ppLayer:
    case ppLineType:
    case ppMarker:
    case ppFill:
    case ppTrueColor:
    case ppLineWeight:
    case ppLineTypeScale:
    case ppPlotStyle:
    case ppPushTransform:
    case ppPopTransform:
    case ppPolylineNormal:
      return false;
    default:
      return true;
  }
}

TProxyGraphicsResult TProxyGraphicsInterpreter::Run() {
  TProxyGraphicsResult result;
  try {
    r_.ReadInt32();  // size of the whole stream, not needed
    const std::int32_t count = r_.ReadInt32();
    if (count < 0) {
      result.Outcome = TProxyGraphicsOutcome::Malformed;
      return result;
    }
    for (std::int32_t i = 0; i < count; ++i) {
      const std::int32_t size = r_.ReadInt32();
      const std::int32_t type = r_.ReadInt32();
      // Marked after the size and type fields, so the mark is the first data byte and size - 8
      // bytes from it lead to the next primitive.
      r_.Mark();
      ++result.Primitives;
      // The size counts its own field and the type.
      if (size < 8) {
        result.Outcome = TProxyGraphicsOutcome::Malformed;
        break;
      }
      // The check above keeps this subtraction from going below zero: a size of 8 means no data,
      // and a size of 40 means 32 bytes.
      const auto dataSize = static_cast<std::size_t>(size) - 8;
      bool known = true;
      try {
        known = Primitive(type);
      } catch (const EProxyCountError&) {
        // Drop this primitive and go on after it, where its size says; a
        // size beyond the data means the data were cut short.
        r_.BackToMark();
        if (dataSize > r_.Remaining()) {
          result.Outcome = TProxyGraphicsOutcome::Truncated;
          break;
        }
        // Malformed stays the outcome even if all later primitives read well, but the loop goes on
        // and their entities are still added.
        result.Outcome = TProxyGraphicsOutcome::Malformed;
        r_.Skip(dataSize);
        continue;
      }
      if (!known) ++result.Skipped;
      if (IsSizedType(type)) {
        // Wherever the decoder stopped, the next primitive starts at the stated size. If that size
        // runs past the data, Skip throws and the run ends as Truncated, keeping entities already
        // emitted.
        r_.BackToMark();
        r_.Skip(dataSize);
      }
    }
  } catch (const EProxyGraphicsError&) {
    // An earlier Malformed is kept when the data then run out as well. A plain read failure lands
    // here, while count errors are caught inside the loop.
    if (result.Outcome == TProxyGraphicsOutcome::Complete)
      result.Outcome = TProxyGraphicsOutcome::Truncated;
  }
  return result;
}

bool TProxyGraphicsInterpreter::Primitive(std::int32_t type) {
  switch (type) {
    case ppCircle:
      Circle();
      break;
    case ppCircle3P:
      Circle3P();
      break;
    case ppArc:
      Arc();
      break;
    case ppArc3P:
      Arc3P();
      break;
    case ppPolyline:
      Polyline(false, false);
      break;
    case ppPolygon:
      Polyline(true, true);
      break;
    case ppMesh:
      Mesh();
      break;
    case ppShell:
      Shell();
      break;
    case ppText:
      Text();
      break;
    case ppColor:
      current_.ColorIndex = r_.ReadInt32();
      break;
    case ppLayer:
      current_.LayerIndex = r_.ReadInt32();
      break;
    case ppLineType: {
      const std::int32_t v = r_.ReadInt32();
      // Maps the two reserved values to the negative codes that AttachProxyEntities looks up by
      // name: 32766 becomes -2 (by block) and 32767 becomes -1 (by layer). Other values stay plain
      // table indexes.
      current_.LineTypeIndex = v == 32766 ? -2 : v == 32767 ? -1 : v;
      break;
    }
    case ppMarker:
      current_.Marker = r_.ReadInt32();
      break;
    case ppFill:
      fill_ = r_.ReadInt32() == 1;
      break;
    case ppTrueColor:
      current_.ColorIndex = r_.ReadByte();
      r_.Skip(3);
      break;
    case ppLineWeight:
      current_.LineWeight = r_.ReadInt32();
      break;
    case ppLineTypeScale:
      current_.LineTypeScale = r_.ReadDouble();
      break;
    case ppPlotStyle:
      current_.PlotStyleType = r_.ReadInt32();
      current_.PlotStyleId = r_.ReadInt32();
      break;
    case ppPushTransform:
      PushTransform();
      break;
    case ppPopTransform:
      PopTransform();
      break;
    case ppPolylineNormal:
      Polyline(false, false);
      // This type is not passed by its size, so the 24 bytes after the points must be consumed
      // here or the next size field would be read from them.
      r_.Skip(24);
      break;
    case ppUnicodeText:
      UnicodeText();
      break;
    case ppUnicodeText2:
      UnicodeText2();
      break;
    default:
      return false;  // passed by its size
  }
  return true;
}

// ---------------------------------------------------------------------------
// Values

TFPoint TProxyGraphicsInterpreter::ReadPoint() {
  TFPoint p;
  p.x = r_.ReadDouble();
  p.y = r_.ReadDouble();
  p.z = r_.ReadDouble();
  // Only the top of the stack is applied, because each entry already includes the transforms below
  // it.
  return stack_.empty() ? p : TransformPoint(p, stack_.back().Matrix);
}

TFPoint TProxyGraphicsInterpreter::ReadVector() {
  TFPoint v;
  v.x = r_.ReadDouble();
  v.y = r_.ReadDouble();
  v.z = r_.ReadDouble();
  // Returned as stored even while a transform is open, unlike ReadPoint.
  return v;
}

double TProxyGraphicsInterpreter::ReadLength() {
  const double v = r_.ReadDouble();
  // Lengths scale by the Y axis alone: with a transformed Y axis of (0, 2, 0), a stored 3 becomes
  // 6.
  return stack_.empty() ? v : v * stack_.back().YScale;
}

std::int32_t TProxyGraphicsInterpreter::ReadCount(std::size_t itemSize) {
  const std::int32_t k = r_.ReadInt32();
  // The product is taken in 64 bits so that a large count cannot wrap and pass. With 24-byte items
  // and 100 bytes left, 4 is accepted (96) and 5 is refused (120).
  if (k < 0 || static_cast<std::uint64_t>(k) * itemSize > r_.Remaining())
    throw EProxyCountError("proxy graphics count beyond the data");
  return k;
}

// k must already have passed ReadCount, since it sizes the reservation; a negative value would
// turn into an enormous one.
void TProxyGraphicsInterpreter::ReadPoints(std::int32_t k) {
  points_.clear();
  points_.reserve(static_cast<std::size_t>(k));
  for (std::int32_t i = 0; i < k; ++i) points_.push_back(ReadPoint());
}

void TProxyGraphicsInterpreter::ReadByteString(std::string& out) {
  out.clear();
  for (;;) {
    // The loop needs no limit of its own: without a closing zero, ReadByte throws at the end of
    // the data and the run stops.
    const std::uint8_t c = r_.ReadByte();
    if (c == 0) break;
    out.push_back(static_cast<char>(c));
  }
}

void TProxyGraphicsInterpreter::ReadWideString(std::u16string& out) {
  out.clear();
  for (;;) {
    const std::uint16_t c = r_.ReadInt16();
    if (c == 0) break;
    out.push_back(static_cast<char16_t>(c));
  }
}

// ---------------------------------------------------------------------------
// Transforms

void TProxyGraphicsInterpreter::PushTransform() {
  double m[12];
  for (double& v : m) v = r_.ReadDouble();
  r_.Skip(32);  // the fourth row
  // Rows of the file's matrix are the coordinates of the image.
  TFMatrix matrix;
  // Each axis is a column of the stored matrix, so x' = m[0]x + m[1]y + m[2]z + m[3].
  matrix.XAxis = {m[0], m[4], m[8]};
  matrix.YAxis = {m[1], m[5], m[9]};
  matrix.ZAxis = {m[2], m[6], m[10]};
  matrix.Offset = {m[3], m[7], m[11]};
  // Nested transforms apply the innermost first.
  if (!stack_.empty()) matrix = FMatMul(matrix, stack_.back().Matrix);
  // The scale is measured after combining, so it covers all open transforms: a scale of 2 inside
  // another of 2 stores 4.
  stack_.push_back({matrix, VectorLength(matrix.YAxis)});
}

void TProxyGraphicsInterpreter::PopTransform() {
  // A pop without a matching push is ignored. Otherwise the entry below becomes current again as
  // it was, with nothing to recompute.
  if (!stack_.empty()) stack_.pop_back();
}

// ---------------------------------------------------------------------------
// Output

void TProxyGraphicsInterpreter::Emit(TsgEntityPtr entity) {
  out_.Entities.push_back(std::move(entity));
  // Stores a copy, so later colour or layer primitives affect only entities emitted after them.
  // Both lists must grow together, because AttachProxyEntities pairs them by index.
  out_.Properties.push_back(current_);
}

}  // namespace plotwright
