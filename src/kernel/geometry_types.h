// Value records and constants of the geometry kernel: points, boxes and affine
// matrices shared by every subsystem. Plain structures, copied by value.
#pragma once

#include <cstdint>

namespace plotwright {

struct TFPoint {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;

  // Exact comparison; tolerant comparisons are SameFPoints and friends.
  friend constexpr bool operator==(const TFPoint&, const TFPoint&) = default;
};

struct TF2DPoint {
  double x = 0.0;
  double y = 0.0;
  // Plane points widen to 3-D points with z = 0.
  operator TFPoint() const { return TFPoint{x, y, 0.0}; }

  friend constexpr bool operator==(const TF2DPoint&, const TF2DPoint&) = default;
};

// A 3-D box. y grows upwards: TopLeft.y is the MAXIMUM y (Top), BottomRight.y
// the MINIMUM y (Bottom); TopLeft.z is Z1 (minimum), BottomRight.z is Z2.
struct TFRect {
  TFPoint TopLeft;
  TFPoint BottomRight;

  double Left() const { return TopLeft.x; }
  double Top() const { return TopLeft.y; }
  double Z1() const { return TopLeft.z; }
  double Right() const { return BottomRight.x; }
  double Bottom() const { return BottomRight.y; }
  double Z2() const { return BottomRight.z; }

  friend constexpr bool operator==(const TFRect&, const TFRect&) = default;
};

struct TF2DRect {
  double Left = 0.0;
  double Top = 0.0;
  double Right = 0.0;
  double Bottom = 0.0;

  friend constexpr bool operator==(const TF2DRect&, const TF2DRect&) = default;
};

// Integer rectangle in screen orientation (Top <= Bottom), as produced by
// BoxToRect and combined by UnionRect.
struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;

  friend constexpr bool operator==(const TRect&, const TRect&) = default;
};

// Affine 4x3 matrix applied to row vectors:
// p -> p.x*XAxis + p.y*YAxis + p.z*ZAxis + Offset.
struct TFMatrix {
  TFPoint XAxis;
  TFPoint YAxis;
  TFPoint ZAxis;
  TFPoint Offset;

  friend constexpr bool operator==(const TFMatrix&, const TFMatrix&) = default;
};

inline constexpr TFMatrix IdentityMatrix{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
inline constexpr TFPoint ZeroPoint{0, 0, 0};
inline constexpr TFPoint OnesPoint{1, 1, 1};
inline constexpr TFPoint UnitX{1, 0, 0};
inline constexpr TFPoint UnitY{0, 1, 0};
inline constexpr TFPoint UnitZ{0, 0, 1};
// Marks a point that was never set (e.g. an alignment point absent from a file).
inline constexpr TFPoint UnsetPoint{-93823560581120.0, -93823560581120.0, 0.0};
// Inverted box that any ExpandBox call replaces.
inline constexpr TFRect EmptyBox{{1e20, -1e20, 1e20}, {-1e20, 1e20, -1e20}};
// Tolerance used wherever a caller passes 0, and in all is-zero tests.
inline constexpr double Accuracy = 1e-9;

}  // namespace plotwright
