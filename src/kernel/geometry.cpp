/*
 * Supplies the numeric groundwork for drawing code: point and vector arithmetic, angles, affine
 * matrices, boxes, polygon tests, line weights and palette lookups. Apart from two atomic defaults
 * for curve subdivision, the functions keep no state, so no call order is needed. Matrices work on
 * row vectors: a point is multiplied by the axis rows and then moved by Offset, so in a product
 * the left matrix acts first. Boxes keep y pointing up, with the larger y in TopLeft. Degenerate
 * input mostly yields a fixed fallback value or a false result instead of an error.
 */
#include "kernel/geometry.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>

namespace plotwright {

namespace {

// Relaxed ordering is enough for these two, because each is a lone number that publishes no other
// data. The setters store whatever they are given; the getters do the range check.
std::atomic<int> gPartsInCircle{kBuiltinPartsInCircle};
std::atomic<int> gPartsInSpline{kBuiltinPartsInSpline};

// Compared with squared lengths, so it corresponds to a length of about 3.2e-5.
constexpr double kZeroSquared = 1e-9;

// An eps of exactly 0 means "use the default Accuracy", so a caller cannot ask for a zero
// tolerance through the functions that use this.
double Tol(double eps) { return eps == 0.0 ? Accuracy : eps; }

// Round half to even, like the rest of the system's integer conversions, and
// saturate so that huge or NaN inputs cannot overflow.
int RoundToInt(double v) {
  // NaN compares false with both limits below and would reach the cast, so it is settled first as
  // 0.
  if (std::isnan(v)) return 0;
  // Follows the current floating-point rounding mode; in the default mode 2.5 gives 2 and 3.5
  // gives 4.
  const double r = std::nearbyint(v);
  // The limits are tested while the value is still a double, since casting an out-of-range double
  // to int is undefined.
  if (r >= static_cast<double>(std::numeric_limits<int>::max()))
    return std::numeric_limits<int>::max();
  if (r <= static_cast<double>(std::numeric_limits<int>::min()))
    return std::numeric_limits<int>::min();
  return static_cast<int>(r);
}

// Gives index access to the named coordinates, so RotationMatrix can fill its four cells by
// number. An index other than 0 or 1 means z.
double& Row(TFPoint& p, int i) { return i == 0 ? p.x : (i == 1 ? p.y : p.z); }
TFPoint& MatRow(TFMatrix& m, int i) {
  return i == 0 ? m.XAxis : (i == 1 ? m.YAxis : (i == 2 ? m.ZAxis : m.Offset));
}

}  // namespace

// ---------------------------------------------------------------------------
// Process-wide defaults

int DefaultPartsInCircle() {
  const int v = gPartsInCircle.load(std::memory_order_relaxed);
  // A stored value of 4 or less, negatives included, selects the built-in count, so storing 0
  // restores the default.
  return v <= 4 ? kBuiltinPartsInCircle : v;
}
void SetDefaultPartsInCircle(int parts) { gPartsInCircle.store(parts, std::memory_order_relaxed); }
int DefaultPartsInSpline() {
  const int v = gPartsInSpline.load(std::memory_order_relaxed);
  return v <= 4 ? kBuiltinPartsInSpline : v;
}
void SetDefaultPartsInSpline(int parts) { gPartsInSpline.store(parts, std::memory_order_relaxed); }

// ---------------------------------------------------------------------------
// Points and vectors

TFPoint MakeFPoint(double x, double y, double z) { return {x, y, z}; }
TF2DPoint MakeF2DPoint(double x, double y) { return {x, y}; }
TFPoint AddFPoint(const TFPoint& a, const TFPoint& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
TFPoint SubFPoint(const TFPoint& a, const TFPoint& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
TFPoint AddFPoint2D(const TFPoint& a, const TFPoint& b) { return {a.x + b.x, a.y + b.y, 0.0}; }
TFPoint SubFPoint2D(const TFPoint& a, const TFPoint& b) { return {a.x - b.x, a.y - b.y, 0.0}; }
TF2DPoint AddF2DPoint(const TF2DPoint& a, const TF2DPoint& b) { return {a.x + b.x, a.y + b.y}; }
TF2DPoint SubF2DPoint(const TF2DPoint& a, const TF2DPoint& b) { return {a.x - b.x, a.y - b.y}; }
TFPoint MiddleFPoint(const TFPoint& a, const TFPoint& b) {
  return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
}
TFPoint MiddleFPoint2D(const TFPoint& a, const TFPoint& b) {
  return {(a.x + b.x) / 2, (a.y + b.y) / 2, 0.0};
}
TF2DPoint MiddleF2DPoint(const TF2DPoint& a, const TF2DPoint& b) {
  return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}
// Mirrors a through b, so b becomes the midpoint of a and the result.
TFPoint ReflectFPoint(const TFPoint& a, const TFPoint& b) {
  return {b.x + (b.x - a.x), b.y + (b.y - a.y), b.z + (b.z - a.z)};
}
TFPoint ScaleFPoint(const TFPoint& p, double s) { return {p.x * s, p.y * s, p.z * s}; }
TFPoint MulFPoints(const TFPoint& a, const TFPoint& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
TFPoint NegateFPoint(const TFPoint& p) { return {-p.x, -p.y, -p.z}; }
TFPoint AbsFPoint(const TFPoint& p) { return {std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)}; }
// One zero component makes the whole result OnesPoint, not just that component: (2, 0, 4) does not
// become (0.5, 1, 0.25).
TFPoint InvertFPoint(const TFPoint& p) {
  if (p.x != 0.0 && p.y != 0.0 && p.z != 0.0) return {1.0 / p.x, 1.0 / p.y, 1.0 / p.z};
  return OnesPoint;
}
TFPoint CrossProduct(const TFPoint& a, const TFPoint& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double DotProduct(const TFPoint& a, const TFPoint& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

TFPoint NormalizeVector(const TFPoint& v) {
  double len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  // Dividing by 1 returns a zero vector unchanged instead of NaNs. Unlike DirectionVector, this
  // scales even very short vectors up to unit length.
  if (len == 0.0) len = 1.0;
  return {v.x / len, v.y / len, v.z / len};
}

// Unit vector from a towards b. VectorLength reports 0 once the squared length is 1e-9 or less, so
// nearly coincident points give ZeroPoint, not a direction made of rounding noise.
TFPoint DirectionVector(const TFPoint& a, const TFPoint& b) {
  const TFPoint d = SubFPoint(b, a);
  const double len = VectorLength(d);
  if (len == 0.0) return ZeroPoint;
  return {d.x / len, d.y / len, d.z / len};
}

double DistanceFPoint(const TFPoint& a, const TFPoint& b, double eps) {
  const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  const double d2 = dx * dx + dy * dy + dz * dz;
  // The tolerance is held against the squared distance, so its effect is that of its square root:
  // with eps 1e-9, points closer than about 3.2e-5 are reported as 0 apart.
  return d2 > Tol(eps) ? std::sqrt(d2) : 0.0;
}

double DistanceF2DPoint(const TF2DPoint& a, const TF2DPoint& b, double eps) {
  const double dx = a.x - b.x, dy = a.y - b.y;
  const double d2 = dx * dx + dy * dy;
  return d2 > Tol(eps) ? std::sqrt(d2) : 0.0;
}

double VectorLength(double dx, double dy, double dz) {
  const double d2 = dx * dx + dy * dy + dz * dz;
  return d2 > kZeroSquared ? std::sqrt(d2) : 0.0;
}
double VectorLength(const TFPoint& v) { return VectorLength(v.x, v.y, v.z); }
double Distance2D(const TFPoint& a, const TFPoint& b) { return VectorLength(b.x - a.x, b.y - a.y); }

// Walks d units from a towards b; d may exceed the distance or be negative to go the other way.
// From (0,0,0) towards (3,4,0) with d = 10, k is 10 / 5 = 2 and the result is (6,8,0). When the
// points coincide there is no direction, and a is returned.
TFPoint PointAtDistance(const TFPoint& a, const TFPoint& b, double d) {
  const TFPoint v = SubFPoint(b, a);
  const double d2 = v.x * v.x + v.y * v.y + v.z * v.z;
  if (d2 <= kZeroSquared) return a;
  const double k = d / std::sqrt(d2);
  return {a.x + v.x * k, a.y + v.y * k, a.z + v.z * k};
}

bool SameValues(double a, double b, double eps) {
  // The tolerance is absolute for magnitudes up to 1 and relative above that: with eps 1e-9, two
  // values near 1e6 may differ by 1e-3. Here eps does not pass through Tol, so 0 demands exact
  // equality.
  return std::fabs(a - b) <= std::max(eps, eps * std::min(std::fabs(a), std::fabs(b)));
}

bool SameFPoints(const TFPoint& a, const TFPoint& b, double eps) {
  const double e = Tol(eps);
  // Compares axis by axis, so the accepted region is a cube around the point, not a sphere.
  return std::fabs(a.x - b.x) <= e && std::fabs(a.y - b.y) <= e && std::fabs(a.z - b.z) <= e;
}

bool SameF2DPoints(const TF2DPoint& a, const TF2DPoint& b, double eps) {
  const double e = Tol(eps);
  return std::fabs(a.x - b.x) <= e && std::fabs(a.y - b.y) <= e;
}

bool IsZeroValue(double v) { return v > -1e-9 && v < 1e-9; }
TF2DPoint ToF2DPoint(const TFPoint& p) { return {p.x, p.y}; }

// ---------------------------------------------------------------------------
// Angles

double Radians(double degrees) { return static_cast<double>(degrees * fPiDiv180); }
double Degrees(double radians) { return static_cast<double>(radians * f180DivPi); }

// The modulus comes first. Truncation keeps the sign of v, so FMod(360, -30) is -30 and FMod(360,
// 750) is 30; a zero modulus returns v as it is.
double FMod(double m, double v) {
  if (m == 0.0) return v;
  return v - m * std::trunc(v / m);
}

void NormalizeArcAngles(double& start, double& end) {
  if (start < 0) start += 360.0;
  if (end < 0) end += 360.0;
  start = FMod(360.0, start);
  end = FMod(360.0, end);
  // Equal angles stand for a full circle, not an empty arc: 0 and 360 both reduce to 0 and come
  // out as 0 to 360. An end smaller than the start, as in 350 to 10, is left for the caller to
  // read as passing through zero.
  if (start == end) end = start + 360.0;
}

bool NormalizeAngle(double& angle, bool inRadians) {
  // The negated comparison also rejects NaN. On false the angle is left untouched; on true it is
  // reduced to less than one turn but keeps its sign, so -450 becomes -90.
  if (!(std::fabs(angle) < 2147483647.0)) return false;
  angle = FMod(inRadians ? static_cast<double>(2 * fPi) : 360.0, angle);
  return true;
}

// Takes dy before dx and answers in degrees. The arctangent of the absolute values gives an angle
// in the first quadrant, which the signs then place: dy = -1, dx = 1 gives 45 and so 315. A nearly
// vertical vector is settled first to avoid dividing by zero, and a zero vector yields 90.
double AngleOfVector(double dy, double dx) {
  if (std::fabs(dx) < 1e-9) return dy >= 0 ? 90.0 : 270.0;
  const double r = Degrees(std::atan(std::fabs(dy) / std::fabs(dx)));
  if (dx >= 0) return dy >= 0 ? r : 360.0 - r;
  return dy >= 0 ? 180.0 - r : 180.0 + r;
}

// Direction from center to p in the chosen unit; signX and signY of -1 mirror an axis, for
// instance where y grows downwards. If p has practically the same x as center, the answer is a
// quarter or three quarters of a turn, and coincident points give a quarter.
double AngleByPoints(const TFPoint& center, const TFPoint& p, TsgAngleUnit unit, double signX,
                     double signY, double eps) {
  const TsgAngleUnitInfo& u = AngleUnits[unit == auRadians ? 1 : 0];
  const double dx = (p.x - center.x) * signX;
  const double dy = (p.y - center.y) * signY;
  if (std::fabs(dx) <= Tol(eps)) return dy < 0 ? u.QuarterTurn + u.HalfTurn : u.QuarterTurn;
  const double r = std::atan(std::fabs(dy) / std::fabs(dx)) * u.Factor;
  if (dx >= 0 && dy >= 0) return r;
  if (dx < 0 && dy >= 0) return u.HalfTurn - r;
  if (dx < 0) return u.HalfTurn + r;
  const double result = u.FullTurn - r;
  // A point just below the positive x axis would come out as practically a full turn; it is folded
  // to 0 so that the same direction does not appear as both 0 and 360.
  if (result > u.FullTurn || SameValues(result, u.FullTurn, 1e-9)) return 0.0;
  return result;
}

// Angle at b, in degrees, by the law of cosines: three sides of length 1 give (1 + 1 - 1) / 2 =
// 0.5 and so 60. If a leg is too short to define an angle, the answer is 90.
double VertexAngle(const TFPoint& a, const TFPoint& b, const TFPoint& c) {
  const double ab = DistanceFPoint(a, b);
  const double cb = DistanceFPoint(c, b);
  const double ac = DistanceFPoint(a, c);
  const double prod = ab * cb;
  if (prod <= 0.5e-9) return 90.0;
  const double cosine = (ab * ab + cb * cb - ac * ac) / (2.0 * prod);
  // Rounding can push the cosine of collinear points slightly beyond 1 or -1, where acos would
  // return NaN.
  if (cosine >= 1.0) return 0.0;
  if (cosine <= -1.0) return 180.0;
  return Degrees(std::acos(cosine));
}

double CosineOfVectors(const TF2DPoint& u, const TF2DPoint& v) {
  const double uu = u.x * u.x + u.y * u.y;
  const double vv = v.x * v.x + v.y * v.y;
  // A vanishing vector counts as parallel to the other one, cosine 1. The test is on the product
  // of the squared lengths, which also keeps the division below valid.
  if (uu * vv <= kZeroSquared) return 1.0;
  const double c = (u.x * v.x + u.y * v.y) / std::sqrt(uu * vv);
  return std::clamp(c, -1.0, 1.0);
}

// ---------------------------------------------------------------------------
// Matrices

TFPoint TransformPoint(const TFPoint& p, const TFMatrix& m) {
  return {p.x * m.XAxis.x + p.y * m.YAxis.x + p.z * m.ZAxis.x + m.Offset.x,
          p.x * m.XAxis.y + p.y * m.YAxis.y + p.z * m.ZAxis.y + m.Offset.y,
          p.x * m.XAxis.z + p.y * m.YAxis.z + p.z * m.ZAxis.z + m.Offset.z};
}

// Leaves Offset out, as directions and sizes must not move with the origin.
TFPoint TransformVector(const TFPoint& v, const TFMatrix& m) {
  return {v.x * m.XAxis.x + v.y * m.YAxis.x + v.z * m.ZAxis.x,
          v.x * m.XAxis.y + v.y * m.YAxis.y + v.z * m.ZAxis.y,
          v.x * m.XAxis.z + v.y * m.YAxis.z + v.z * m.ZAxis.z};
}

TF2DPoint TransformPoint2D(const TF2DPoint& p, const TFMatrix& m) {
  return {p.x * m.XAxis.x + p.y * m.YAxis.x + m.Offset.x,
          p.x * m.XAxis.y + p.y * m.YAxis.y + m.Offset.y};
}

// Applies a first, then b. The axes of a go through b as directions, while its origin goes through
// as a point and so picks up b's translation: moving by (1,0,0) and then scaling by 2 gives an
// Offset of (2,0,0).
TFMatrix FMatMul(const TFMatrix& a, const TFMatrix& b) {
  TFMatrix r;
  r.XAxis = TransformVector(a.XAxis, b);
  r.YAxis = TransformVector(a.YAxis, b);
  r.ZAxis = TransformVector(a.ZAxis, b);
  r.Offset = TransformPoint(a.Offset, b);
  return r;
}

// Same order as FMatMul, but it reads just the x and y parts. Whatever the inputs hold for z is
// dropped, and the z row comes from IdentityMatrix.
TFMatrix FMatMul2D(const TFMatrix& a, const TFMatrix& b) {
  TFMatrix r = IdentityMatrix;
  r.XAxis = {a.XAxis.x * b.XAxis.x + a.XAxis.y * b.YAxis.x,
             a.XAxis.x * b.XAxis.y + a.XAxis.y * b.YAxis.y, 0.0};
  r.YAxis = {a.YAxis.x * b.XAxis.x + a.YAxis.y * b.YAxis.x,
             a.YAxis.x * b.XAxis.y + a.YAxis.y * b.YAxis.y, 0.0};
  r.Offset = {a.Offset.x * b.XAxis.x + a.Offset.y * b.YAxis.x + b.Offset.x,
              a.Offset.x * b.XAxis.y + a.Offset.y * b.YAxis.y + b.Offset.y, 0.0};
  return r;
}

TFMatrix TranslationMatrix(const TFPoint& v) {
  TFMatrix m = IdentityMatrix;
  m.Offset = v;
  return m;
}

TFMatrix ScaleMatrix(double sx, double sy, double sz) {
  return {{sx, 0, 0}, {0, sy, 0}, {0, 0, sz}, {0, 0, 0}};
}
TFMatrix ScaleMatrix(double s) { return ScaleMatrix(s, s, s); }
TFMatrix ScaleMatrix(const TFPoint& s) { return ScaleMatrix(s.x, s.y, s.z); }

TFMatrix ScaleOffsetMatrix(const TFPoint& s, const TFPoint& v) {
  TFMatrix m = ScaleMatrix(s);
  m.Offset = v;
  return m;
}
TFMatrix ScaleOffsetMatrix(double s, const TFPoint& v) { return ScaleOffsetMatrix({s, s, s}, v); }

TFMatrix ZRotationMatrix(double angleDegrees) {
  return RotationMatrix(axisZ, Radians(angleDegrees), Accuracy);
}

TFMatrix RotationMatrix(TsgAxis axis, double angleRadians, double eps) {
  const double e = Tol(eps);
  // The angle is counted in quarter turns. If it lies within tolerance of a whole number of them,
  // exact 0, 1 and -1 are used, because cos and sin of a rounded pi/2 leave tiny residues that
  // would tilt axis-parallel lines.
  const double q = angleRadians / static_cast<double>(fPi / 2);
  double c = 0.0, s = 0.0;
  bool snapped = false;
  if (std::isfinite(q)) {
    const double i = std::trunc(q);
    const double f = q - i;
    double k = 0.0;
    // The fraction may sit just below a whole number, as in 2.9999999999, so closeness to the next
    // one away from zero is tested as well as closeness to i.
    if (std::fabs(1.0 - std::fabs(f)) < e) {
      k = i + (f > 0 ? 1.0 : -1.0);
      snapped = true;
    } else if (std::fabs(f) < e) {
      k = i;
      snapped = true;
    }
    if (snapped) {
      // fmod keeps the sign, so the remainder runs from -3 to 3 and opposite turns share a case:
      // 270 degrees gives 3 and -90 gives -1, both with c = 0 and s = -1.
      switch (static_cast<int>(std::fmod(k, 4.0))) {
        case 0:
          c = 1;
          s = 0;
          break;
        case 1:
        case -3:
          c = 0;
          s = 1;
          break;
        case 2:
        case -2:
          c = -1;
          s = 0;
          break;
        default:
          c = 0;
          s = -1;
          break;  // 3 or -1
      }
    }
  }
  if (!snapped) {
    c = std::cos(angleRadians);
    s = std::sin(angleRadians);
  }
  int a = 1, b = 2;
  if (axis == axisY) {
    // With rows 0 and 2 in ascending order, a positive turn about Y needs the opposite sign from
    // the other two axes: at 90 degrees Z must land on X.
    s = -s;
    a = 0;
    b = 2;
  } else if (axis == axisZ) {
    a = 0;
    b = 1;
  }
  TFMatrix m = IdentityMatrix;
  Row(MatRow(m, a), a) = c;
  Row(MatRow(m, b), b) = c;
  Row(MatRow(m, a), b) = s;
  Row(MatRow(m, b), a) = -s;
  return m;
}

// Shears along both axes: x gains y * tan(a) and y gains x * tan(b), so a = 45 and b = 0 send
// (0,1) to (1,1). An angle without a usable tangent turns the whole matrix into the identity,
// including the other shear.
TFMatrix ObliqueMatrix(double aDegrees, double bDegrees) {
  const double ra = Radians(aDegrees), rb = Radians(bDegrees);
  // The tangent fails where the cosine vanishes (90 degrees and its odd multiples).
  if (!(std::fabs(std::cos(ra)) > 1e-12) || !(std::fabs(std::cos(rb)) > 1e-12))
    return IdentityMatrix;
  const double ta = std::tan(ra), tb = std::tan(rb);
  if (!std::isfinite(ta) || !std::isfinite(tb)) return IdentityMatrix;
  TFMatrix m = IdentityMatrix;
  m.YAxis.x = ta;
  m.XAxis.y = tb;
  return m;
}

TFMatrix Affine2DMatrix(double a, double b, double c, double d, double tx, double ty) {
  return {{a, b, 0}, {c, d, 0}, {0, 0, 1}, {tx, ty, 0}};
}

// Same as multiplying by ScaleMatrix(s) on the right: the scaling acts after m, so Offset is
// scaled too.
TFMatrix MatrixScaleColumns(const TFMatrix& m, const TFPoint& s) {
  return {MulFPoints(m.XAxis, s), MulFPoints(m.YAxis, s), MulFPoints(m.ZAxis, s),
          MulFPoints(m.Offset, s)};
}

// The move acts after m, so v is in the target space and is not rotated or scaled by m.
TFMatrix MatrixTranslate(const TFMatrix& m, const TFPoint& v) {
  TFMatrix r = m;
  r.Offset = AddFPoint(m.Offset, v);
  return r;
}

TFMatrix InvertOrthogonal(const TFMatrix& m) {
  return {{m.XAxis.x, m.YAxis.x, m.ZAxis.x},
          {m.XAxis.y, m.YAxis.y, m.ZAxis.y},
          {m.XAxis.z, m.YAxis.z, m.ZAxis.z},
          NegateFPoint(m.Offset)};
}

// Signed volume of the three axis rows; negative means the matrix mirrors, zero means it flattens
// space.
double MatrixDeterminant(const TFMatrix& m) {
  return DotProduct(m.XAxis, CrossProduct(m.YAxis, m.ZAxis));
}

bool InvertMatrix(const TFMatrix& m, TFMatrix& out) {
  const double det = MatrixDeterminant(m);
  // Only an exact zero or a non-finite determinant is refused; a tiny one passes and gives very
  // large entries. On false, out is left unchanged.
  if (det == 0.0 || !std::isfinite(det)) return false;
  // Rows of the inverse 3x3 part are the columns of the adjugate over det.
  const TFPoint c0 = CrossProduct(m.YAxis, m.ZAxis);
  const TFPoint c1 = CrossProduct(m.ZAxis, m.XAxis);
  const TFPoint c2 = CrossProduct(m.XAxis, m.YAxis);
  TFMatrix r;
  r.XAxis = {c0.x / det, c1.x / det, c2.x / det};
  r.YAxis = {c0.y / det, c1.y / det, c2.y / det};
  r.ZAxis = {c0.z / det, c1.z / det, c2.z / det};
  // The translation must be undone in the inverted axes: scale 2 with Offset 4 inverts to scale
  // 0.5 with Offset -2, so 1 maps to 6 and back to 1.
  r.Offset = NegateFPoint(TransformVector(m.Offset, r));
  // Written last from a local copy, so out may be the same object as m.
  out = r;
  return true;
}

// The arbitrary axis rule of DXF: derives a repeatable x and y axis from the normal alone. The
// 1/64 limit must stay as it is, since stored object coordinates depend on which helper axis is
// chosen. A normal of (0,0,-1) takes UnitY, giving ax = (-1,0,0) and ay = (0,1,0), a view from
// behind.
void ExtrusionAxes(const TFPoint& normal, TFPoint& ax, TFPoint& ay, TFPoint& az) {
  az = NormalizeVector(normal);
  constexpr double kLimit = 1.0 / 64.0;
  const TFPoint w = (std::fabs(az.x) >= kLimit || std::fabs(az.y) >= kLimit) ? UnitZ : UnitY;
  ax = NormalizeVector(CrossProduct(w, az));
  ay = NormalizeVector(CrossProduct(az, ax));
}

TFPoint WCSToOCS(const TFPoint& v, const TFPoint& normal) {
  TFPoint ax, ay, az;
  ExtrusionAxes(normal, ax, ay, az);
  // The axes are unit length and perpendicular, so projecting onto them reverses OCSToWCS without
  // a matrix inversion.
  return {DotProduct(v, ax), DotProduct(v, ay), DotProduct(v, az)};
}

TFPoint OCSToWCS(const TFPoint& v, const TFPoint& normal) {
  TFPoint ax, ay, az;
  ExtrusionAxes(normal, ax, ay, az);
  return {v.x * ax.x + v.y * ay.x + v.z * az.x, v.x * ax.y + v.y * ay.y + v.z * az.y,
          v.x * ax.z + v.y * ay.z + v.z * az.z};
}

TFMatrix ExtrusionMatrix(const TFPoint& normal) {
  TFMatrix m = IdentityMatrix;
  // The axes become the rows, so transforming a point by this matrix gives the same result as
  // OCSToWCS.
  ExtrusionAxes(normal, m.XAxis, m.YAxis, m.ZAxis);
  return m;
}

TFMatrix ExtrusionRotationMatrix(const TFPoint& normal, double angleDegrees) {
  return FMatMul(ZRotationMatrix(angleDegrees), ExtrusionMatrix(normal));
}

// Placement of a block, in this order: base, shift by offset, scale, turn about the local Z, tilt
// to the normal, move to the insertion point. The point is given in object coordinates, hence its
// conversion. With an identity base, offset (-1,0,0), scale 2, 90 degrees, normal Z and point
// (10,0,0), the point (2,0,0) goes to (1,0,0), (2,0,0), (0,2,0) and ends at (10,2,0).
TFMatrix InsertMatrix(const TFMatrix& base, const TFPoint& point, const TFPoint& scale,
                      const TFPoint& normal, double angleDegrees, const TFPoint& offset) {
  TFMatrix m = MatrixTranslate(base, offset);
  m = MatrixScaleColumns(m, scale);
  m = FMatMul(m, ExtrusionRotationMatrix(normal, angleDegrees));
  return MatrixTranslate(m, OCSToWCS(point, normal));
}

// Rodrigues rotation about an axis through the origin, right-handed: (1,0,0) about Z by 90 degrees
// gives (0,1,0). A zero axis or an angle below 1e-6 returns p unchanged, and the axis need not
// have unit length.
TFPoint RotateAroundAxis(const TFPoint& p, const TFPoint& axis, double angleRadians) {
  double u2 = axis.x * axis.x + axis.y * axis.y + axis.z * axis.z;
  if (std::fabs(angleRadians) < 1e-6 || u2 == 0.0) return p;
  TFPoint u = axis;
  if (u2 != 1.0) {
    const double len = std::sqrt(u2);
    u = {u.x / len, u.y / len, u.z / len};
  }
  const double c = std::cos(angleRadians), s = std::sin(angleRadians), t = 1.0 - c;
  return {
      p.x * (c + t * u.x * u.x) + p.y * (t * u.x * u.y - s * u.z) + p.z * (t * u.x * u.z + s * u.y),
      p.x * (t * u.x * u.y + s * u.z) + p.y * (c + t * u.y * u.y) + p.z * (t * u.y * u.z - s * u.x),
      p.x * (t * u.x * u.z - s * u.y) + p.y * (t * u.y * u.z + s * u.x) +
          p.z * (c + t * u.z * u.z)};
}

// Converts a length measured after the matrix back to the space before it: with a plain scale of
// 2, 10 becomes 5. The largest of the three absolute column sums serves as the scale; if they are
// all 0, the length is returned without its sign.
double LengthByMatrix(const TFMatrix& m, double len) {
  const double sx = std::fabs(m.XAxis.x + m.YAxis.x + m.ZAxis.x);
  const double sy = std::fabs(m.XAxis.y + m.YAxis.y + m.ZAxis.y);
  const double sz = std::fabs(m.XAxis.z + m.YAxis.z + m.ZAxis.z);
  const double mx = std::max({sx, sy, sz});
  if (mx == 0.0) return std::fabs(len);
  return std::fabs(len / mx);
}

// ---------------------------------------------------------------------------
// Boxes

void ExpandBox(TFRect& box, const TFPoint& p) {
  // TopLeft holds the smallest x and z but the largest y, and BottomRight the reverse. Starting
  // from an inverted box, the first point therefore sets both corners.
  box.TopLeft.x = std::min(box.TopLeft.x, p.x);
  box.TopLeft.y = std::max(box.TopLeft.y, p.y);
  box.TopLeft.z = std::min(box.TopLeft.z, p.z);
  box.BottomRight.x = std::max(box.BottomRight.x, p.x);
  box.BottomRight.y = std::min(box.BottomRight.y, p.y);
  box.BottomRight.z = std::max(box.BottomRight.z, p.z);
}

void ExpandBox2D(TFRect& box, const TFPoint& p) {
  box.TopLeft.x = std::min(box.TopLeft.x, p.x);
  box.TopLeft.y = std::max(box.TopLeft.y, p.y);
  box.BottomRight.x = std::max(box.BottomRight.x, p.x);
  box.BottomRight.y = std::min(box.BottomRight.y, p.y);
}

void ExpandRect2D(TF2DRect& rect, const TF2DPoint& p) {
  rect.Left = std::min(rect.Left, p.x);
  rect.Top = std::max(rect.Top, p.y);
  rect.Right = std::max(rect.Right, p.x);
  rect.Bottom = std::min(rect.Bottom, p.y);
}

void UnionBox(TFRect& box, const TFRect& b) {
  // An inverted or NaN box would otherwise add its meaningless corners. For a good box, two
  // corners are enough, as together they carry both extremes of each axis.
  if (IsBadBox(b)) return;
  ExpandBox(box, b.TopLeft);
  ExpandBox(box, b.BottomRight);
}

// Integer rectangles have Top as the smaller y, the opposite of TFRect, so min and max swap roles
// for the vertical sides.
TRect UnionRect(const TRect& a, const TRect& b) {
  return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
          std::max(a.Bottom, b.Bottom)};
}

bool IsBadBox(const TFRect& box) {
  const TFPoint& a = box.TopLeft;
  const TFPoint& b = box.BottomRight;
  // Comparisons with NaN are false, so without this test a NaN box would pass the check below as
  // good. A box of zero size counts as good.
  if (std::isnan(a.x) || std::isnan(a.y) || std::isnan(a.z) || std::isnan(b.x) || std::isnan(b.y) ||
      std::isnan(b.z))
    return true;
  return box.Right() < box.Left() || box.Top() < box.Bottom() || box.Z2() < box.Z1();
}

bool IsBadRect(const TF2DRect& r) {
  if (std::isnan(r.Left) || std::isnan(r.Top) || std::isnan(r.Right) || std::isnan(r.Bottom))
    return true;
  return r.Right < r.Left || r.Top < r.Bottom;
}

// Negative amounts shrink the box, and more than half its size turns it inside out, which IsBadBox
// then reports.
void InflateBox(TFRect& box, double dx, double dy, double dz) {
  box.TopLeft.x -= dx;
  box.BottomRight.x += dx;
  box.TopLeft.y += dy;
  box.BottomRight.y -= dy;
  box.TopLeft.z -= dz;
  box.BottomRight.z += dz;
}

TFRect TransformBox(const TFRect& box, const TFMatrix& m) {
  // An empty (inverted) box has no image; transforming its corners would turn
  // it into a huge valid box.
  if (IsBadBox(box)) return box;
  const double dx = box.Right() - box.Left();
  const double dy = box.Top() - box.Bottom();
  const double dz = box.Z2() - box.Z1();
  // The box is handled as a centre plus a half diagonal; the result is the axis-parallel box
  // around the transformed one, so a turn by 45 degrees makes it larger.
  const TFPoint c = TransformPoint({box.Left() + dx / 2, box.Top() - dy / 2, box.Z1() + dz / 2}, m);
  const TFPoint v = TransformVector({dx / 2, dy / 2, dz / 2}, m);
  const TFPoint vx = ScaleFPoint(m.XAxis, dx);
  const TFPoint vy = ScaleFPoint(m.YAxis, dy);
  // Four of the eight corners suffice, because the other four are their mirror images through the
  // centre and give the same absolute values. A 2 by 4 box turned by 90 degrees has extents 2 and
  // 1, so it becomes 4 by 2.
  const std::array<TFPoint, 4> corners = {v, SubFPoint(v, vx), SubFPoint(v, vy),
                                          SubFPoint(SubFPoint(v, vx), vy)};
  TFPoint e{0, 0, 0};
  for (const TFPoint& k : corners) {
    e.x = std::max(e.x, std::fabs(k.x));
    e.y = std::max(e.y, std::fabs(k.y));
    e.z = std::max(e.z, std::fabs(k.z));
  }
  return {{c.x - e.x, c.y + e.y, c.z - e.z}, {c.x + e.x, c.y - e.y, c.z + e.z}};
}

TFRect MakeFRect(double left, double top, double z1, double right, double bottom, double z2) {
  return {{left, top, z1}, {right, bottom, z2}};
}

TRect BoxToRect(const TFRect& box) {
  TRect r{RoundToInt(box.Left()), RoundToInt(box.Top()), RoundToInt(box.Right()),
          RoundToInt(box.Bottom())};
  // A box with y up has Top above Bottom, so the swap is the normal case here: Top 10 and Bottom 0
  // become 0 and 10. The coordinates themselves are not mirrored.
  if (r.Left > r.Right) std::swap(r.Left, r.Right);
  if (r.Top > r.Bottom) std::swap(r.Top, r.Bottom);
  return r;
}

TF2DPoint BoxSize(const TFRect& box) {
  return {std::fabs(box.Right() - box.Left()), std::fabs(box.Top() - box.Bottom())};
}

TFPoint BoxCenter(const TFRect& box) {
  return {(box.Left() + box.Right()) / 2, (box.Top() + box.Bottom()) / 2,
          (box.Z1() + box.Z2()) / 2};
}

bool PointInBox2D(const TFPoint& p, const TFRect& box, double eps) {
  const double e = Tol(eps);
  return p.x >= box.Left() - e && p.x <= box.Right() + e && p.y >= box.Bottom() - e &&
         p.y <= box.Top() + e;
}

// ---------------------------------------------------------------------------
// Polygons

namespace {

// Sums signed trapezoids between each vertex and its predecessor; the first pairs with the last,
// so the ring need not repeat its start. The unit square sums to 2 and gives 1. The absolute value
// makes direction irrelevant, but loops running in opposite directions cancel, as in a figure
// eight.
template <typename P>
double PolygonAreaT(std::span<const P> pts) {
  const std::size_t n = pts.size();
  if (n < 3) return 0.0;
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const P& a = pts[i];
    const P& b = pts[i == 0 ? n - 1 : i - 1];
    sum += (a.x + b.x) * (a.y - b.y);
  }
  return std::fabs(sum) / 2.0;
}

template <typename P>
TFPoint As3D(const P& p) {
  if constexpr (std::is_same_v<P, TFPoint>) {
    return p;
  } else {
    return {p.x, p.y, 0.0};
  }
}

template <typename P>
double PolylineLengthT(std::span<const P> pts, bool closed) {
  double len = 0.0;
  for (std::size_t i = 1; i < pts.size(); ++i)
    len += DistanceFPoint(As3D(pts[i - 1]), As3D(pts[i]), 1e-9);
  // Closing a two-point line would count its single segment twice.
  if (closed && pts.size() > 2) len += DistanceFPoint(As3D(pts.back()), As3D(pts.front()), 1e-9);
  return len;
}

// Per-edge test: 2 on the edge, 1 when the edge crosses the ray going right
// from p, 0 otherwise. The half-open rule (one end strictly above p, the other
// not) counts a ray through a vertex exactly once.
template <typename P>
int ClassifyEdge(double px, double py, const P& a, const P& b, double eps) {
  const double ex = b.x - a.x, ey = b.y - a.y;
  const double len2 = ex * ex + ey * ey;
  // Without a given eps, the tolerance grows with the edge, as coordinate rounding does: an edge
  // 1000 long gets 1e-6.
  const double tol = eps == 0.0 ? std::max(1e-9, std::sqrt(len2) * 1e-9) : eps;
  double t = 0.0;
  // Clamping finds the nearest point of the edge itself, not of its endless line. A zero-length
  // edge keeps t = 0 and is tested as a point.
  if (len2 > 0.0) t = std::clamp(((px - a.x) * ex + (py - a.y) * ey) / len2, 0.0, 1.0);
  const double qx = a.x + t * ex - px, qy = a.y + t * ey - py;
  if (qx * qx + qy * qy <= tol * tol) return 2;
  if ((a.y > py) != (b.y > py)) {
    // The ends lie on different sides of py here, so ey cannot be zero and horizontal edges do not
    // reach the division.
    const double x = a.x + (py - a.y) * ex / ey;
    if (x > px) return 1;
  }
  return 0;
}

// Even-odd ray test with a quick rejection by bounding box. A box passed in must enclose the ring,
// since points outside it are turned away without looking at the edges; without one, it is
// computed here. The ring closes itself, and a repeated end point does no harm because a
// zero-length edge cannot cross the ray.
template <typename P>
int PointInPolygonT(const TFPoint& p, std::span<const P> ring, const TFRect* box, double eps) {
  const std::size_t n = ring.size();
  if (n < 2) return ppOutside;
  TFRect b;
  if (box) {
    b = *box;
  } else {
    b = EmptyBox;
    for (const P& q : ring) ExpandBox2D(b, As3D(q));
  }
  double boxTol = eps;
  if (boxTol == 0.0) {
    const TF2DPoint size = BoxSize(b);
    boxTol = std::max(1e-9, (size.x + size.y) * 1e-9);
  }
  if (!PointInBox2D(p, b, boxTol)) return ppOutside;
  bool inside = false;
  for (std::size_t i = 0; i < n; ++i) {
    const int r = ClassifyEdge(p.x, p.y, ring[i], ring[i + 1 == n ? 0 : i + 1], eps);
    if (r == 2) return ppOnBoundary;
    if (r == 1) inside = !inside;
  }
  return inside ? ppInside : ppOutside;
}

}  // namespace

double PolygonArea(std::span<const TFPoint> points) { return PolygonAreaT(points); }
double PolygonArea(std::span<const TF2DPoint> points) { return PolygonAreaT(points); }
double PolylineLength(std::span<const TFPoint> points, bool closed) {
  return PolylineLengthT(points, closed);
}
double PolylineLength(std::span<const TF2DPoint> points, bool closed) {
  return PolylineLengthT(points, closed);
}

double TriangleArea(const TFPoint& a, const TFPoint& b, const TFPoint& c) {
  const double la = DistanceFPoint(a, b), lb = DistanceFPoint(b, c), lc = DistanceFPoint(c, a);
  const double s = (la + lb + lc) / 2.0;
  // Heron's formula: sides 3, 4 and 5 give s = 6 and v = 6 * 3 * 2 * 1 = 36, so the area is 6. For
  // flat triangles rounding can make v slightly negative, which the threshold turns into 0 before
  // the root.
  const double v = s * (s - la) * (s - lb) * (s - lc);
  return v > 1e-9 ? std::sqrt(v) : 0.0;
}

int PointInPolygon(const TFPoint& p, std::span<const TFPoint> ring, const TFRect* box, double eps) {
  return PointInPolygonT(p, ring, box, eps);
}
int PointInPolygon(const TFPoint& p, std::span<const TF2DPoint> ring, const TFRect* box,
                   double eps) {
  return PointInPolygonT(p, ring, box, eps);
}

// Even-odd rule over a set of outlines: inside an outer ring counts 1, and inside a hole within it
// counts 2, which means outside. A point on a ring's boundary does not count for that ring. Boxes
// pair with rings by index; rings beyond the end of boxes get their box computed.
bool PointInPolygons(const TFPoint& p, std::span<const std::span<const TFPoint>> rings,
                     std::span<const TFRect> boxes, double eps) {
  int count = 0;
  for (std::size_t i = 0; i < rings.size(); ++i) {
    if (rings[i].size() <= 2) continue;
    const TFRect* box = i < boxes.size() ? &boxes[i] : nullptr;
    if (PointInPolygon(p, rings[i], box, eps) == ppInside) ++count;
  }
  return (count & 1) != 0;
}

namespace {

bool Intersect(const TFPoint& p1, const TFPoint& p2, const TFPoint& p3, const TFPoint& p4,
               double tol, bool segments, TFPoint& point) {
  const double den = (p2.x - p1.x) * (p4.y - p3.y) - (p2.y - p1.y) * (p4.x - p3.x);
  // The denominator is the cross product of the two directions, near zero for parallel lines.
  // Overlapping collinear segments therefore report no intersection, and point stays unchanged.
  if (!(std::fabs(den) > tol)) return false;
  const double ua = ((p4.x - p3.x) * (p1.y - p3.y) - (p4.y - p3.y) * (p1.x - p3.x)) / den;
  const double ub = ((p2.x - p1.x) * (p1.y - p3.y) - (p2.y - p1.y) * (p1.x - p3.x)) / den;
  if (segments) {
    constexpr double e = 1e-9;
    // The fractions run from 0 to 1 along each segment; the small slack accepts segments that
    // merely touch at an end. For (0,0)-(2,0) and (1,-1)-(1,1), both are 0.5 and the point is
    // (1,0).
    if (!(ua >= -e && ua <= 1 + e && ub >= -e && ub <= 1 + e)) return false;
  }
  point = {p1.x + ua * (p2.x - p1.x), p1.y + ua * (p2.y - p1.y), 0.0};
  return true;
}

}  // namespace

bool SegmentsIntersection(const TFPoint& p1, const TFPoint& p2, const TFPoint& p3,
                          const TFPoint& p4, TFPoint& point) {
  return Intersect(p1, p2, p3, p4, 1e-9, true, point);
}

bool LinesIntersection(const TFPoint& p1, const TFPoint& p2, const TFPoint& p3, const TFPoint& p4,
                       TFPoint& point, double eps) {
  return Intersect(p1, p2, p3, p4, Tol(eps), false, point);
}

// ---------------------------------------------------------------------------
// Line weights and colours

int LineweightToStandard(double mm) {
  static constexpr int kStandard[] = {0,  5,  9,  13, 15, 18,  20,  25,  30,  35,  40,  50,
                                      53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};
  if (std::isnan(mm)) return -3;  // unreadable: the default weight
  // Zero and negative values are codes rather than widths and pass through, rounded to an integer
  // but not scaled by 100.
  if (mm <= 0) return RoundToInt(mm);
  if (mm * 100.0 >= 211.0) return 211;
  const int w = RoundToInt(mm * 100.0);
  if (w >= 211) return 211;
  int result = 0;
  // Rounds down to the largest standard weight not above w, in hundredths of a millimetre: 0.27 mm
  // gives 27 and so 25, and 0.03 mm gives 0. The early exit relies on the table being in ascending
  // order.
  for (int s : kStandard) {
    if (s > w) break;
    result = s;
  }
  return result;
}

int NearestPaletteIndex(std::uint32_t rgb, bool skipZero, std::span<const std::uint32_t> palette) {
  // These codes must be caught before the bytes are split, or they would be matched as ordinary
  // colours. The indices 7, 256 and 0 are the ones PaletteColor turns back into the same codes.
  if (rgb == static_cast<std::uint32_t>(kForegroundColorCode)) return 7;
  if (rgb == static_cast<std::uint32_t>(kByLayerColorCode)) return 256;
  if (rgb == static_cast<std::uint32_t>(kByBlockColorCode)) return 0;
  const std::size_t n = std::min<std::size_t>(palette.size(), 256);
  if (n == 0) return 7;
  const int r = static_cast<int>(rgb & 0xFF);
  const int g = static_cast<int>((rgb >> 8) & 0xFF);
  const int b = static_cast<int>((rgb >> 16) & 0xFF);
  // Entry 0 is skipped only when it is black, so that black input is not answered with index 0,
  // which PaletteColor reads as ByBlock. If it is the sole entry, the loop does not run and 0 is
  // returned.
  std::size_t start = (skipZero && (palette[0] & 0xFFFFFF) == 0) ? 1 : 0;
  int best = static_cast<int>(start < n ? start : 0);
  long bestDist = std::numeric_limits<long>::max();
  for (std::size_t i = start; i < n; ++i) {
    const std::uint32_t c = palette[i];
    const long dr = r - static_cast<int>(c & 0xFF);
    const long dg = g - static_cast<int>((c >> 8) & 0xFF);
    const long db = b - static_cast<int>((c >> 16) & 0xFF);
    const long d = dr * dr + dg * dg + db * db;
    // Strictly less, so among equally near colours the lowest index wins.
    if (d < bestDist) {
      bestDist = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

std::int32_t PaletteColor(int index, std::span<const std::uint32_t> palette) {
  // Negative values are taken as codes already and returned unchanged. Indices 0 and 7 yield their
  // codes whatever the palette holds, and an index past 255 or past the end of the palette falls
  // back to ByLayer.
  if (index < 0) return index;
  if (index == 0) return kByBlockColorCode;
  if (index == 7) return kForegroundColorCode;
  if (index <= 255 && static_cast<std::size_t>(index) < palette.size())
    return static_cast<std::int32_t>(palette[static_cast<std::size_t>(index)]);
  return kByLayerColorCode;
}

}  // namespace plotwright
