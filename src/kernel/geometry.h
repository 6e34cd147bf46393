// Free functions of the geometry kernel: point and vector arithmetic, tolerant
// comparisons, angles, affine matrices, the object coordinate system (OCS) of
// planar entities, boxes, polygon tests, line weights and palette lookups, and
// the process-wide curve resolution defaults.
//
// Angles are degrees unless a name or comment says radians. A tolerance
// argument of 0 means Accuracy.
#pragma once

#include <cstdint>
#include <span>

#include "kernel/geometry_types.h"

namespace plotwright {

// ---------------------------------------------------------------------------
// Constants

inline constexpr long double fPi = 3.141592653589793238462643383279502884L;
// Degree/radian factors, kept in extended precision.
inline constexpr long double fPiDiv180 = fPi / 180.0L;
inline constexpr long double f180DivPi = 180.0L / fPi;

enum TsgAngleUnit : std::uint8_t { auDegrees = 0, auRadians = 1 };

struct TsgAngleUnitInfo {
  double FullTurn;
  double HalfTurn;
  double QuarterTurn;
  double Factor;  // multiply radians by this to get the unit
};

// Indexed by TsgAngleUnit.
inline constexpr TsgAngleUnitInfo AngleUnits[2] = {
    {360.0, 180.0, 90.0, static_cast<double>(f180DivPi)},
    {static_cast<double>(2 * fPi), static_cast<double>(fPi), static_cast<double>(fPi / 2), 1.0},
};

enum TsgAxis : std::uint8_t { axisX = 0, axisY = 1, axisZ = 2 };

// ---------------------------------------------------------------------------
// Process-wide curve resolution defaults, set at start-up and read by the
// drawing database when it creates its settings. A stored value of 4 or less
// reads back as the built-in default (48 segments per full circle, 24 per
// spline knot span). Safe to read from any thread.

int DefaultPartsInCircle();
void SetDefaultPartsInCircle(int parts);
int DefaultPartsInSpline();
void SetDefaultPartsInSpline(int parts);

inline constexpr int kBuiltinPartsInCircle = 48;
inline constexpr int kBuiltinPartsInSpline = 24;

// ---------------------------------------------------------------------------
// Points and vectors

TFPoint MakeFPoint(double x, double y, double z = 0.0);
TF2DPoint MakeF2DPoint(double x, double y);
TFPoint AddFPoint(const TFPoint& a, const TFPoint& b);
TFPoint SubFPoint(const TFPoint& a, const TFPoint& b);
// 2-D variants: x and y only, z = 0.
TFPoint AddFPoint2D(const TFPoint& a, const TFPoint& b);
TFPoint SubFPoint2D(const TFPoint& a, const TFPoint& b);
TF2DPoint AddF2DPoint(const TF2DPoint& a, const TF2DPoint& b);
TF2DPoint SubF2DPoint(const TF2DPoint& a, const TF2DPoint& b);
TFPoint MiddleFPoint(const TFPoint& a, const TFPoint& b);
TFPoint MiddleFPoint2D(const TFPoint& a, const TFPoint& b);  // z = 0
TF2DPoint MiddleF2DPoint(const TF2DPoint& a, const TF2DPoint& b);
// Mirror image of a through b: b + (b - a).
TFPoint ReflectFPoint(const TFPoint& a, const TFPoint& b);
TFPoint ScaleFPoint(const TFPoint& p, double s);
TFPoint MulFPoints(const TFPoint& a, const TFPoint& b);
TFPoint NegateFPoint(const TFPoint& p);
TFPoint AbsFPoint(const TFPoint& p);
// (1/x, 1/y, 1/z) when all three are non-zero, else OnesPoint.
TFPoint InvertFPoint(const TFPoint& p);
TFPoint CrossProduct(const TFPoint& a, const TFPoint& b);
double DotProduct(const TFPoint& a, const TFPoint& b);
// v/|v|; a zero vector comes back unchanged.
TFPoint NormalizeVector(const TFPoint& v);
// (b - a)/|b - a|, ZeroPoint when a and b coincide.
TFPoint DirectionVector(const TFPoint& a, const TFPoint& b);
// Distance, or 0 when the SQUARED distance is not above eps (0 -> Accuracy).
double DistanceFPoint(const TFPoint& a, const TFPoint& b, double eps = 0.0);
double DistanceF2DPoint(const TF2DPoint& a, const TF2DPoint& b, double eps = 0.0);
// Length of (dx, dy, dz), 0 when the squared length is 1e-9 or less.
double VectorLength(double dx, double dy, double dz = 0.0);
double VectorLength(const TFPoint& v);
// Plane distance of two points (z ignored), with the same 1e-9 cut-off.
double Distance2D(const TFPoint& a, const TFPoint& b);
// a + (b - a)*d/|b - a|; a itself when a and b coincide.
TFPoint PointAtDistance(const TFPoint& a, const TFPoint& b, double d);
// |a - b| <= max(eps, eps*min(|a|, |b|)).
bool SameValues(double a, double b, double eps);
// Every coordinate within eps (0 -> Accuracy).
bool SameFPoints(const TFPoint& a, const TFPoint& b, double eps = 0.0);
bool SameF2DPoints(const TF2DPoint& a, const TF2DPoint& b, double eps = 0.0);
// -1e-9 < v < 1e-9.
bool IsZeroValue(double v);
TF2DPoint ToF2DPoint(const TFPoint& p);

// ---------------------------------------------------------------------------
// Angles

double Radians(double degrees);
double Degrees(double radians);
// v - m*Trunc(v/m): the remainder keeps the sign of v.
double FMod(double m, double v);
// Both angles (degrees) into [0, 360); equal angles become a full turn.
void NormalizeArcAngles(double& start, double& end);
// Reduces the angle by full turns (360 or 2*pi). Returns false, leaving the
// value as it is, when |angle| >= 2147483647.
bool NormalizeAngle(double& angle, bool inRadians = false);
// Direction of (dx, dy) in degrees, in [0, 360).
double AngleOfVector(double dy, double dx);
// Direction of p seen from center in the unit, in [0, full turn); signX and
// signY (+1 or -1) account for mirrored coordinate systems.
double AngleByPoints(const TFPoint& center, const TFPoint& p, TsgAngleUnit unit = auDegrees,
                     double signX = 1.0, double signY = 1.0, double eps = 0.0);
// Angle a-b-c at vertex b in degrees (law of cosines); 90 for a degenerate side.
double VertexAngle(const TFPoint& a, const TFPoint& b, const TFPoint& c);
// Cosine of the angle between two plane vectors, clamped to [-1, 1]; 1 when
// either vector is (nearly) zero.
double CosineOfVectors(const TF2DPoint& u, const TF2DPoint& v);

// ---------------------------------------------------------------------------
// Matrices (row vectors: p -> p.x*XAxis + p.y*YAxis + p.z*ZAxis + Offset)

TFPoint TransformPoint(const TFPoint& p, const TFMatrix& m);
TFPoint TransformVector(const TFPoint& v, const TFMatrix& m);
TF2DPoint TransformPoint2D(const TF2DPoint& p, const TFMatrix& m);
// The matrix that applies a first, then b.
TFMatrix FMatMul(const TFMatrix& a, const TFMatrix& b);
// FMatMul restricted to x and y; ZAxis and all z components from IdentityMatrix.
TFMatrix FMatMul2D(const TFMatrix& a, const TFMatrix& b);
TFMatrix TranslationMatrix(const TFPoint& v);
TFMatrix ScaleMatrix(double sx, double sy, double sz);
TFMatrix ScaleMatrix(double s);
TFMatrix ScaleMatrix(const TFPoint& s);
// Diagonal s with Offset = v.
TFMatrix ScaleOffsetMatrix(const TFPoint& s, const TFPoint& v);
TFMatrix ScaleOffsetMatrix(double s, const TFPoint& v);
// Rotation about Z by degrees; quarter turns are exact.
TFMatrix ZRotationMatrix(double angleDegrees);
// Counter-clockwise rotation about an axis by radians, looking down the axis.
// Angles within eps (0 -> Accuracy, relative to a quarter turn) of a multiple
// of 90 degrees give exact zeros and ones.
TFMatrix RotationMatrix(TsgAxis axis, double angleRadians, double eps = Accuracy);
// Slant matrix: YAxis.x = tan(a), XAxis.y = tan(b) (degrees); identity when a
// tangent is not finite.
TFMatrix ObliqueMatrix(double aDegrees, double bDegrees);
TFMatrix Affine2DMatrix(double a, double b, double c, double d, double tx, double ty);
// m followed by ScaleMatrix(s).
TFMatrix MatrixScaleColumns(const TFMatrix& m, const TFPoint& s);
// m followed by TranslationMatrix(v).
TFMatrix MatrixTranslate(const TFMatrix& m, const TFPoint& v);
// Transposed 3x3 part, Offset negated: the inverse of a pure rotation.
TFMatrix InvertOrthogonal(const TFMatrix& m);
// General inverse of an affine matrix. Returns false (and leaves out alone)
// when the 3x3 part is singular.
bool InvertMatrix(const TFMatrix& m, TFMatrix& out);
// Determinant of the 3x3 part.
double MatrixDeterminant(const TFMatrix& m);

// The arbitrary-axis rule: the OCS axes of an extrusion direction.
void ExtrusionAxes(const TFPoint& normal, TFPoint& ax, TFPoint& ay, TFPoint& az);
TFPoint WCSToOCS(const TFPoint& v, const TFPoint& normal);
TFPoint OCSToWCS(const TFPoint& v, const TFPoint& normal);
// Rows Ax, Ay, Az: takes OCS coordinates to world coordinates.
TFMatrix ExtrusionMatrix(const TFPoint& normal);
// Rotation about the OCS z axis by degrees, then ExtrusionMatrix.
TFMatrix ExtrusionRotationMatrix(const TFPoint& normal, double angleDegrees);
// Block reference placement. Applied to a point, in order: base, translation
// by offset (a block reference passes its block's base point negated), scale,
// rotation in the OCS of normal by angle (degrees), translation to the
// insertion point (given in OCS).
TFMatrix InsertMatrix(const TFMatrix& base, const TFPoint& point, const TFPoint& scale,
                      const TFPoint& normal, double angleDegrees, const TFPoint& offset);
// p rotated by radians about the axis through the origin (right-handed).
TFPoint RotateAroundAxis(const TFPoint& p, const TFPoint& axis, double angleRadians);
// |len/m|, m the largest absolute column sum of the 3x3 part; |len| when m = 0.
double LengthByMatrix(const TFMatrix& m, double len);

// ---------------------------------------------------------------------------
// Boxes and polygons

void ExpandBox(TFRect& box, const TFPoint& p);
void ExpandBox2D(TFRect& box, const TFPoint& p);
void ExpandRect2D(TF2DRect& rect, const TF2DPoint& p);
// b's corners added to box (nothing when b is bad, e.g. EmptyBox).
void UnionBox(TFRect& box, const TFRect& b);
// Left/Top take the minimum, Right/Bottom the maximum (screen orientation).
TRect UnionRect(const TRect& a, const TRect& b);
// True when a coordinate is NaN or the box is inverted (EmptyBox is bad).
bool IsBadBox(const TFRect& box);
bool IsBadRect(const TF2DRect& rect);
void InflateBox(TFRect& box, double dx, double dy, double dz = 0.0);
// The axis-aligned box of the image of box under m.
TFRect TransformBox(const TFRect& box, const TFMatrix& m);
TFRect MakeFRect(double left, double top, double z1, double right, double bottom, double z2);
// Integer rectangle, edges rounded to nearest, ordered Left <= Right, Top <= Bottom.
TRect BoxToRect(const TFRect& box);
// (|Right - Left|, |Top - Bottom|).
TF2DPoint BoxSize(const TFRect& box);
TFPoint BoxCenter(const TFRect& box);
bool PointInBox2D(const TFPoint& p, const TFRect& box, double eps = 0.0);

// Area of the closed ring (shoelace, absolute); 0 for fewer than 3 points.
double PolygonArea(std::span<const TFPoint> points);
double PolygonArea(std::span<const TF2DPoint> points);
// Sum of segment lengths; closed adds the last-to-first segment (more than 2 points).
double PolylineLength(std::span<const TFPoint> points, bool closed);
double PolylineLength(std::span<const TF2DPoint> points, bool closed);
// Heron's formula on the side lengths.
double TriangleArea(const TFPoint& a, const TFPoint& b, const TFPoint& c);

enum TsgPointPlace : int { ppOutside = 0, ppInside = 1, ppOnBoundary = 2 };
// 0 outside, 1 inside, 2 on the boundary of the closed ring. box is the
// ring's box when the caller has it (nullptr: computed). eps 0: per-edge
// tolerance max(1e-9, edge length * 1e-9).
int PointInPolygon(const TFPoint& p, std::span<const TFPoint> ring, const TFRect* box = nullptr,
                   double eps = 0.0);
int PointInPolygon(const TFPoint& p, std::span<const TF2DPoint> ring, const TFRect* box = nullptr,
                   double eps = 0.0);
// Even-odd over several rings: true when p is inside (strictly) an odd number
// of the rings with more than 2 points. boxes is empty or one box per ring.
bool PointInPolygons(const TFPoint& p, std::span<const std::span<const TFPoint>> rings,
                     std::span<const TFRect> boxes = {}, double eps = 0.0);
// Plane segments p1-p2 and p3-p4: true and the meeting point (z = 0) when they meet.
bool SegmentsIntersection(const TFPoint& p1, const TFPoint& p2, const TFPoint& p3,
                          const TFPoint& p4, TFPoint& point);
// Plane lines through p1, p2 and p3, p4: true and the point when not parallel
// (|denominator| > eps, 0 -> Accuracy).
bool LinesIntersection(const TFPoint& p1, const TFPoint& p2, const TFPoint& p3, const TFPoint& p4,
                       TFPoint& point, double eps = 0.0);

// ---------------------------------------------------------------------------
// Line weights and colour indexes

// Millimetres to the nearest standard weight not above it, in hundredths of a
// millimetre. Values <= 0 (the by-layer/by-block/default codes) come back rounded.
int LineweightToStandard(double mm);

// Colour codes shared with the drawing model.
inline constexpr std::int32_t kForegroundColorCode = 0x1FFFFFFF;
inline constexpr std::int32_t kByLayerColorCode = 0x2FFFFFFF;
inline constexpr std::int32_t kByBlockColorCode = 0x3FFFFFFF;

// Index (0..255) of the palette entry nearest to rgb (0x00BBGGRR) by squared
// RGB distance, the first of equals winning; the special codes map to 7, 256
// and 0. skipZero skips entry 0 when it is black. palette holds up to 256
// entries 0x00BBGGRR indexed by colour number.
int NearestPaletteIndex(std::uint32_t rgb, bool skipZero, std::span<const std::uint32_t> palette);
// Colour integer of a colour index: negative as is, 0 by-block code, 7
// foreground code, 1..6 and 8..255 the palette entry, else the by-layer code.
std::int32_t PaletteColor(int index, std::span<const std::uint32_t> palette);

}  // namespace plotwright
