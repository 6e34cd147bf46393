// Hatch pattern lines: the pattern data of a patterned hatch (families of
// parallel, possibly dashed lines) and their generation into visible dash
// segments inside the hatch's rings, under a time and memory budget.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "kernel/errors.h"
#include "kernel/lists.h"
#include "model/entity.h"

namespace plotwright {

// The two limits of pattern generation; the hatch catches exactly these.
class EsgLimitTimeUsesException : public EsgError {
 public:
  EsgLimitTimeUsesException() : EsgError("Hatch Time Limit") {}
};
class EsgLimitMemoryUsesException : public EsgError {
 public:
  EsgLimitMemoryUsesException() : EsgError("Hatch Memory Limit") {}
};

// One family of parallel lines. Lengths are drawing units; the stored values
// already include the pattern's angle and scale.
struct TsgHatchPatternLine {
  double LineAngle = 0.0;                 // direction of the lines, degrees
  TFPoint BasePoint{0, 0, 0};             // a point on one line of the family
  TFPoint Offset{0, 0, 0};                // from one line to the next, world orientation
  std::int32_t DashCount = 0;             // as announced by the file
  std::unique_ptr<TsgDoubleList> Dashes;  // >= 0 drawn (0 a dot), < 0 a gap
  bool HasDashes = false;                 // only then are the dashes applied

  TsgHatchPatternLine() = default;
  TsgHatchPatternLine(const TsgHatchPatternLine& other);
  TsgHatchPatternLine& operator=(const TsgHatchPatternLine& other);
  TsgHatchPatternLine(TsgHatchPatternLine&&) noexcept = default;
  TsgHatchPatternLine& operator=(TsgHatchPatternLine&&) noexcept = default;

  // Creates the dash list (capacity from the announced count, bounded) and
  // sets HasDashes from the count.
  void SetDashCount(std::int32_t count);
  void AddDash(double length);
};

class TsgCADHatchPatternData : public TsgDXFEntity {
 public:
  const char* ClassName() const override { return "TsgCADHatchPatternData"; }

  double Angle() const { return angle_; }
  const std::string& PatternName() const { return name_; }
  double Scale() const { return scale_; }
  // Plain field setters for readers: the stored lines already carry angle and
  // scale, so nothing is transformed.
  void SetAngleField(double a) { angle_ = a; }
  void SetScaleField(double s) { scale_ = s; }
  void SetPatternName(std::string name) { name_ = std::move(name); }

  std::vector<TsgHatchPatternLine>& PatternLines() { return lines_; }
  const std::vector<TsgHatchPatternLine>& PatternLines() const { return lines_; }
  // Appends a zeroed record without dash list.
  TsgHatchPatternLine& AddPatternLine();
  // Angle 0, empty name, scale 1, no lines.
  void Clear();

  // Every line's angle grows by delta; base points and offsets turn about the
  // origin.
  void Rotate(double deltaDegrees);
  // Base points and offsets (and the dashes of records with HasDashes) times f.
  void ScaleLines(double factor);
  // The angle reduced to a turn; the lines are rotated by the change. False
  // when the angle cannot be reduced.
  bool SetPatternAngle(double angle);
  // Ignored below 1e-6; the lines are scaled by the ratio to the old scale.
  bool SetPatternScale(double scale);

  void Assign(const TsgDXFEntity& source) override;

 private:
  double angle_ = 0.0;
  std::string name_;
  double scale_ = 1.0;
  std::vector<TsgHatchPatternLine> lines_;
};

// Budget of one generation. The defaults are the product's limits; callers may
// pass a tighter one.
struct TsgHatchBudget {
  std::int64_t TimeLimitMs = 180000;
  std::uint64_t ByteLimit = 33554432;
  // Cap on PatternSegments (points of 24 bytes within the byte limit).
  std::size_t MaxPoints = 1398101;
};

// Generates the visible dash segments of every pattern line inside the rings
// (closed 2-D rings in object coordinates, even-odd) over box. Segments are
// appended to out as (start, end) pairs with z = 0; style is updated with the
// brush style the families resemble. Raises EsgLimitTimeUsesException or
// EsgLimitMemoryUsesException when the budget is exceeded.
void GenerateHatchPatternLines(const TsgCADHatchPatternData& pattern,
                               std::span<const std::span<const TF2DPoint>> rings, const TFRect& box,
                               const TsgHatchBudget& budget, TFPointList& out, std::uint8_t& style);

// The dash walk of one inside segment S-E with phase point q over dash entries
// (an odd last entry is ignored): the drawn pieces are appended to out as
// pairs. Exposed for tests; points are in the segment's plane (z = 0).
void HatchDashWalk(const TF2DPoint& s, const TF2DPoint& e, TF2DPoint q,
                   std::span<const double> dashes, std::vector<TFPoint>& out,
                   std::size_t maxPoints = static_cast<std::size_t>(-1));

}  // namespace plotwright
