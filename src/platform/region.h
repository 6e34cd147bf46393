// Areas of the integer device plane kept as y-banded rectangle lists: the form in
// which fills and clips reach an exporter, and the form in which culling tests
// entity boxes against the current clip.
//
// A region is a set of unit cells. The cell (x, y) is the square
// [x, x + 1) x [y, y + 1); a rectangle [Left, Right) x [Top, Bottom) holds the
// cells x in Left..Right-1 and y in Top..Bottom-1 (Top is the smaller y, whatever
// way the y axis points on the output).
//
// Canonical form, kept by every operation: the rectangles are grouped in bands;
// all rectangles of a band share Top and Bottom; bands are sorted by y and do not
// overlap; inside a band rectangles are sorted by x and neither overlap nor touch;
// two bands that touch vertically never hold the same spans (they are merged).
// Hence every cell is covered exactly once and equal areas compare equal.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/device_types.h"

namespace plotwright {

struct TRegionRect {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Right = 0;
  std::int32_t Bottom = 0;

  bool IsEmpty() const { return Left >= Right || Top >= Bottom; }
  friend constexpr bool operator==(const TRegionRect&, const TRegionRect&) = default;
};

class TsgRegion {
 public:
  TsgRegion() = default;

  // The cells of one rectangle (empty for an empty rectangle).
  static TsgRegion FromRect(const TRegionRect& rect);
  // The union of any rectangles, overlapping or not, in any order.
  static TsgRegion FromRects(std::span<const TRegionRect> rects);
  // Even-odd scan conversion of closed rings (each ring closes back to its first
  // point): a cell belongs to the area when its centre lies inside an odd number
  // of rings' boundaries. Only cells inside `bounds` are produced: callers pass
  // the page or clip rectangle, which also bounds the work for huge polygons.
  // Counts that ask for more points than given are cut to the points left, and
  // negative counts count as 0, so a bad caller gets a smaller area, never a
  // read past the points.
  static TsgRegion FromPolyPolygon(std::span<const TPoint> points,
                                   std::span<const std::int32_t> counts, const TRegionRect& bounds);
  static TsgRegion FromPolygon(std::span<const TPoint> points, const TRegionRect& bounds);

  bool IsEmpty() const { return rects_.empty(); }
  // The banded rectangles, bands from the smallest y.
  const std::vector<TRegionRect>& Rects() const { return rects_; }
  // Smallest rectangle holding the whole region (all zero when empty).
  TRegionRect Bounds() const { return bounds_; }
  // Number of cells (64-bit: a region may cover the whole integer plane).
  std::uint64_t Area() const;

  bool Contains(TPoint cell) const;
  // Every cell of a non-empty rectangle is in the region.
  bool Contains(const TRegionRect& rect) const;
  // At least one cell of the rectangle is in the region.
  bool Intersects(const TRegionRect& rect) const;

  TsgRegion Intersect(const TsgRegion& other) const;
  TsgRegion Union(const TsgRegion& other) const;
  TsgRegion Subtract(const TsgRegion& other) const;

  friend bool operator==(const TsgRegion& a, const TsgRegion& b) { return a.rects_ == b.rects_; }

 private:
  enum class Op { kIntersect, kUnion, kSubtract };
  static TsgRegion Combine(const TsgRegion& a, const TsgRegion& b, Op op);
  // Appends one band, merging it into the previous band when they touch and hold
  // the same spans. `spans` holds Left, Right pairs.
  void AppendBand(std::int32_t top, std::int32_t bottom, const std::vector<std::int32_t>& spans);
  void FinishBounds();
  // Index of the first rectangle whose band ends below y (Bottom > y).
  std::size_t FirstBandEndingAfter(std::int32_t y) const;

  std::vector<TRegionRect> rects_;
  std::size_t last_band_ = 0;  // start of the last band while building
  TRegionRect bounds_;
};

}  // namespace plotwright
