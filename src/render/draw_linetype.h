// Dashing of curves by a line type's prepared dash entries, in drawing units.
// The result is a list of visible pieces, each a short polyline (a dot is a
// piece of two equal points); pieces that run around a vertex keep the vertex.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "kernel/geometry_types.h"

namespace plotwright {

class TsgLines;

// Visible pieces: Points holds the points of every piece in order, Counts the
// number of points of each piece.
struct TsgDashPieces {
  std::vector<TFPoint> Points;
  std::vector<std::int32_t> Counts;

  void Clear() {
    Points.clear();
    Counts.clear();
  }
  bool Empty() const { return Counts.empty(); }
};

class TsgDasher {
 public:
  // pattern: the prepared line type; scale: line-type scale in effect (the
  // drawing's global scale times the entity's times the pattern's own).
  // polylineMode: the pattern runs along the whole curve from its first point
  // without centring.
  TsgDasher() = default;
  TsgDasher(const TsgLines& pattern, double scale, bool polylineMode = false) {
    Reset(pattern, scale, polylineMode);
  }
  // Takes another pattern; the scratch buffers are kept for reuse.
  void Reset(const TsgLines& pattern, double scale, bool polylineMode = false);

  // True when the pattern draws nothing but continuous lines.
  bool IsSolid() const { return pattern_length_ <= 0.0; }
  // Length of one repetition in drawing units.
  double RepetitionLength() const { return pattern_length_ * scale_; }

  // One straight segment.
  void ApplyToSegment(const TFPoint& p1, const TFPoint& p2, TsgDashPieces& out) const;
  // Continuously along a polyline; a closed one is filled with whole
  // repetitions stretched to fit.
  void ApplyToPolyline(std::span<const TFPoint> points, bool closed, TsgDashPieces& out) const;
  // Per vertex run of a polyline: runs of 1 are single segments, longer runs
  // (bulge arcs) are dashed continuously; the closing segment of a closed
  // polyline is dashed alone.
  void ApplyToGroups(std::span<const TFPoint> points, std::span<const std::int32_t> runs,
                     bool closed, TsgDashPieces& out) const;

 private:
  struct Run {
    double n = 0;        // whole repetitions
    double stretch = 1;  // drawing units per pattern unit
    double length = 0;   // run length in pattern units
    double offset = 0;   // start offset in pattern units
  };
  Run PatternRun(double length, bool closed) const;
  // Visible intervals [a, b] (pattern units) of a run of the given length.
  void Walk(const Run& run, std::vector<double>& marks) const;
  void EmitIntervals(std::span<const TFPoint> points, std::span<const double> cumulative,
                     double stretch, const std::vector<double>& marks, TsgDashPieces& out) const;
  void EmitContinuous(std::span<const TFPoint> points, TsgDashPieces& out) const;

  // Scratch buffers reused from call to call.
  mutable std::vector<TFPoint> points_;
  mutable std::vector<double> cumulative_;
  mutable std::vector<double> marks_;

  std::vector<double> dashes_;  // dash (> 0), gap (< 0) or dot (0) lengths
  double pattern_length_ = 0.0;
  double first_ = 0.0;  // absolute length of the first entry
  double scale_ = 1.0;
  bool polyline_mode_ = false;
  bool dot_pattern_ = false;
};

}  // namespace plotwright
