// The state of one proxy-graphics run and its primitive decoders (inside the
// DXF module only; readers use proxy_graphics.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dxf/proxy_graphics.h"
#include "kernel/geometry_types.h"

namespace plotwright {

class TsgDXFText;

// A count or size that the remaining bytes cannot hold: the primitive is
// dropped and the run goes on after it when its size allows.
class EProxyCountError : public EProxyGraphicsError {
 public:
  using EProxyGraphicsError::EProxyGraphicsError;
};

// Primitive type codes of the stream.
enum TProxyPrimitive : std::int32_t {
  ppCircle = 2,
  ppCircle3P = 3,
  ppArc = 4,
  ppArc3P = 5,
  ppPolyline = 6,
  ppPolygon = 7,
  ppMesh = 8,
  ppShell = 9,
  ppText = 11,
  ppColor = 14,
  ppLayer = 16,
  ppLineType = 18,
  ppMarker = 19,
  ppFill = 20,
  ppTrueColor = 22,
  ppLineWeight = 23,
  ppLineTypeScale = 24,
  ppPlotStyle = 26,
  ppPushTransform = 29,
  ppPopTransform = 31,
  ppPolylineNormal = 32,
  ppUnicodeText = 36,
  ppUnicodeText2 = 38,
};

class TProxyGraphicsInterpreter {
 public:
  TProxyGraphicsInterpreter(TProxyReader& reader, const TProxyGraphicsContext& context,
                            TProxyGraphicsOutput& output);
  TProxyGraphicsResult Run();

 private:
  struct TTransform {
    TFMatrix Matrix;
    double YScale;
  };

  // Reads one primitive's data; false for a type this system does not draw.
  bool Primitive(std::int32_t type);
  // Types whose end is found by their size rather than by their data.
  bool IsSizedType(std::int32_t type) const;

  // --- values -------------------------------------------------------------
  TFPoint ReadPoint();
  TFPoint ReadVector();
  double ReadLength();
  // A count of items of itemSize bytes each, checked against the bytes left.
  std::int32_t ReadCount(std::size_t itemSize);
  // k points into points_.
  void ReadPoints(std::int32_t k);
  void ReadByteString(std::string& out);
  void ReadWideString(std::u16string& out);

  // --- primitives (proxy_primitives.cpp) ------------------------------------
  void Circle();
  void Circle3P();
  void Arc();
  void Arc3P();
  void Polyline(bool closed, bool mayFill);
  void Mesh();
  void Shell();
  void Text();
  void UnicodeText();
  void UnicodeText2();
  void PushTransform();
  void PopTransform();

  // --- entity makers ----------------------------------------------------------
  void Emit(TsgEntityPtr entity);
  void EmitPolyline(bool closed);
  void EmitArcPolyline(const TFPoint& centre, double radius, const TFPoint& u, const TFPoint& v,
                       double sweep);
  // A text from the common fields; the font and direction of the second
  // vector are applied by the caller.
  TsgDXFText* EmitText(const TFPoint& position, const TFPoint& normal, const TFPoint& direction,
                       double height, double widthFactor, double oblique, std::string text);
  void ApplyFont(TsgDXFText& text, const std::string& fontFile);
  std::string ByteText(const std::string& bytes) const;

  TProxyReader& r_;
  const TProxyGraphicsContext& context_;
  TProxyGraphicsOutput& out_;
  TProxySubEntityProperties current_;
  bool fill_ = false;
  std::vector<TTransform> stack_;
  // Buffers reused by every primitive.
  std::vector<TFPoint> points_;
  std::vector<std::int32_t> faces_;
  std::string bytes_;
  std::u16string wide_;
  std::string fontFile_;
};

// Direction angle of (x, y) in degrees, [0, 360), in single precision.
double ProxyDirectionAngle(double x, double y);
// A 16-bit string as stored text: printable ASCII kept, the rest "\U+XXXX".
std::string ProxyWideText(std::u16string_view text);

}  // namespace plotwright
