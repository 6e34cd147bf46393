// Application of a line type's prepared pattern to curves, in drawing units.
// The result is a list of visible pieces, each a short polyline: a dash (a
// dash that runs around a vertex keeps the vertex), a dot (two equal points)
// or one polyline of an embedded text or shape.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "kernel/geometry_types.h"

namespace plotwright {

class TsgLines;
struct TsgLinesEntry;
class TsgDXFPolyline;

// Visible pieces: Points holds the points of every piece in order, Counts the
// number of points of each piece.
struct TsgDashPieces {
  std::vector<TFPoint> Points;
  std::vector<std::int32_t> Counts;
  // Filled only while TrackPositions is set: for every point its distance
  // from the start of the run it was dashed on, in drawing units; NaN for the
  // points of text and shape geometry. Wide polylines need it to vary the
  // width along a run.
  std::vector<double> Positions;
  bool TrackPositions = false;

  void Clear() {
    Points.clear();
    Counts.clear();
    Positions.clear();
  }
  bool Empty() const { return Counts.empty(); }
};

// Repetition count, stretch and start offset of a run.
struct TsgPatternRun {
  double Count = 0;    // whole repetitions n
  double Stretch = 1;  // drawing units per pattern unit
  double Length = 0;   // run length in pattern units
  double Offset = 0;   // start offset in pattern units
};

class TsgDasher {
 public:
  // The repetition limit in effect while patterns are drawn; a pattern that
  // would repeat more often on one run is drawn continuous.
  static constexpr int kDefaultLimit = 8000;

  TsgDasher() = default;
  TsgDasher(const TsgLines& pattern, double scale, bool polylineMode = false, bool fitMode = false,
            int limit = kDefaultLimit) {
    Reset(pattern, scale, polylineMode, fitMode, limit);
  }
  // Takes a prepared pattern (which must outlive the use of this dasher; its
  // text and shape geometry is referenced, not copied) and the line-type
  // scale in effect: the drawing's global scale times the entity's times the
  // pattern's own. polylineMode: the pattern runs along the whole curve from
  // its first point without centring. fitMode: closed outlines get a rounded
  // number (at least 2) of stretched repetitions, open runs a truncated count
  // centred. The scratch buffers are kept for reuse.
  void Reset(const TsgLines& pattern, double scale, bool polylineMode = false, bool fitMode = false,
             int limit = kDefaultLimit);

  // True when the pattern draws nothing but continuous lines.
  bool IsSolid() const { return pattern_length_ <= 0.0; }
  // Length of one repetition in drawing units.
  double RepetitionLength() const { return pattern_length_ * scale_; }
  double Scale() const { return scale_; }
  bool IsDotPattern() const { return dot_pattern_; }
  int Limit() const { return limit_; }

  // Repetitions, stretch and start offset for a run of the given length in
  // drawing units.
  TsgPatternRun PatternRun(double length, bool closed) const;

  // One straight segment, centred (unless in polyline mode).
  void ApplyToSegment(const TFPoint& p1, const TFPoint& p2, TsgDashPieces& out) const;
  // Continuously along a polyline; a closed one is filled with whole
  // repetitions stretched to fit.
  void ApplyToPolyline(std::span<const TFPoint> points, bool closed, TsgDashPieces& out) const;
  // Every segment between consecutive points that differ, alone.
  void ApplyToSegments(std::span<const TFPoint> points, bool closed, TsgDashPieces& out) const;
  // Per vertex run of a polyline: runs of 1 are single segments, longer runs
  // (bulge arcs) are dashed continuously; the closing segment of a closed
  // polyline is dashed alone. In polyline mode the whole polyline is one run.
  void ApplyToGroups(std::span<const TFPoint> points, std::span<const std::int32_t> runs,
                     bool closed, TsgDashPieces& out) const;

 private:
  struct Entry {
    double Length = 0;                        // dash (> 0), gap (< 0) or dot (0)
    const TsgLinesEntry* Geometry = nullptr;  // text or shape geometry
    bool Absolute = false;                    // geometry keeps its own rotation
  };
  class Sink;

  bool ContinuousRun(double count, double length) const;
  void EmitContinuous(std::span<const TFPoint> points, std::span<const double> cumulative,
                      TsgDashPieces& out) const;
  void EmitDotsAtEnds(const TFPoint& first, const TFPoint& last, double lastPosition,
                      TsgDashPieces& out) const;
  void EmitGeometry(const Entry& entry, const TFPoint& at, double dx, double dy,
                    TsgDashPieces& out) const;

  // Scratch buffers reused from call to call.
  mutable std::vector<TFPoint> points_;
  mutable std::vector<double> cumulative_;
  mutable std::vector<TFPoint> group_points_;

  std::vector<Entry> entries_;
  double pattern_length_ = 0.0;
  double first_ = 0.0;  // absolute length of the first entry (0 for geometry)
  double scale_ = 1.0;
  int limit_ = kDefaultLimit;
  bool polyline_mode_ = false;
  bool fit_mode_ = false;
  bool dot_pattern_ = false;
};

// One vertex run of a wide polyline: a straight segment from point First to
// point Next, or the Count points of a bulge arc from First. Half-widths at
// both ends (both 0: the run is drawn as a thin line).
struct TsgWideRun {
  std::size_t First = 0;
  std::size_t Count = 1;
  std::size_t Next = 0;
  double H0 = 0.0;
  double H1 = 0.0;
  bool Arc() const { return Count > 1; }
};

// The vertex runs of a prepared polyline whose first pointCount points are
// its curve, with the widths the outline uses.
void CollectWideRuns(const TsgDXFPolyline& poly, std::size_t pointCount,
                     std::vector<TsgWideRun>& runs);

// A wide polyline drawn with a pattern.
struct TsgWideDashes {
  std::vector<TFPoint> Quads;  // four corners per quadrilateral, filled
  TsgDashPieces Lines;         // stroked: thin runs, dots, text and shapes
  void Clear() {
    Quads.clear();
    Lines.Clear();
  }
};

// Every dash of every run becomes quadrilaterals whose width varies along the
// run as the solid outline's does. False, with nothing produced, when a run
// yields more points than the dasher's repetition limit: the solid outline is
// drawn then.
bool DashWidePolyline(std::span<const TFPoint> points, std::span<const TsgWideRun> runs,
                      const TsgDasher& dasher, TsgDashPieces& scratch, TsgWideDashes& out);

}  // namespace plotwright
