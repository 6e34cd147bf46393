/*
 * Builds sets of unit cells as sorted, y-banded rectangle lists and answers questions about them.
 * Polygons are converted by a sweep over their edges, and two regions are combined by a sweep over
 * the strips between their band limits. Both sweeps run from small y to large y, hand the x spans
 * of each step to AppendBand, which merges equal neighbours, and call FinishBounds at the end. The
 * queries depend on that order, as they find their first band by binary search.
 */
#include "platform/region.h"

#include <algorithm>
#include <limits>

namespace plotwright {

namespace {

// CrossingCell needs more than 64 bits: over the whole 32-bit range, 2 * x0 and the edge height
// can each come near 2^32, so one product reaches about 2^64.
__extension__ typedef __int128 Int128;

// floor(n / d) for d > 0.
Int128 FloorDiv(Int128 n, Int128 d) {
  Int128 q = n / d;
  // C++ division rounds toward zero, so an inexact negative quotient is one too high: -7 / 2 gives
  // -3 with remainder -1, and the step down makes it -4.
  if ((n % d != 0) && (n < 0)) --q;
  return q;
}

// One non-horizontal polygon edge, stored from its smaller y to its larger y.
struct Edge {
  std::int32_t y0;  // first row whose centre the edge crosses
  std::int32_t y1;  // first row below the edge
  std::int32_t x0;  // x at y0 (the upper vertex, in numeric order)
  std::int32_t x1;  // x at y1
};

// Left end of the cells whose centres lie right of the edge on row y: the
// smallest cell x with x + 0.5 >= crossing, i.e. ceil(crossing - 0.5), exactly.
std::int32_t CrossingCell(const Edge& e, std::int32_t y) {
  // The row must lie in [y0, y1). The crossing then lies between x0 and x1, so the result fits 32
  // bits.
  if (e.x0 == e.x1) return e.x0;
  const Int128 d = static_cast<Int128>(e.y1) - e.y0;
  const Int128 dy2 = 2 * (static_cast<Int128>(y) - e.y0) + 1;  // 2 * (row centre - y0)
  // For the edge (0, 0) to (3, 2), row 0 gives d = 2, dy2 = 1 and n = -2 + 3 = 1, and ceil(1 / 4)
  // is cell 1, the crossing being at x = 0.75.
  const Int128 n =
      (2 * static_cast<Int128>(e.x0) - 1) * d + dy2 * (static_cast<Int128>(e.x1) - e.x0);
  // ceil(n / (2d)) = -floor(-n / (2d))
  return static_cast<std::int32_t>(-FloorDiv(-n, 2 * d));
}

// Appends the cell spans of sorted crossings (even-odd pairs) clipped to
// [left, right) to `spans`, merging spans that touch.
void SpansFromCrossings(const std::vector<std::int32_t>& xs, std::int32_t left, std::int32_t right,
                        std::vector<std::int32_t>& spans) {
  spans.clear();
  for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
    const std::int32_t a = std::max(xs[i], left);
    const std::int32_t b = std::min(xs[i + 1], right);
    if (a >= b) continue;
    // Crossings 2, 5, 5, 9 come out as the single span 2..9. Left as two touching spans, the same
    // area could have two forms and operator== would tell them apart.
    if (!spans.empty() && spans.back() >= a) {
      spans.back() = std::max(spans.back(), b);
    } else {
      spans.push_back(a);
      spans.push_back(b);
    }
  }
}

struct Band {
  std::int32_t top;
  std::int32_t bottom;
  std::size_t begin;
  std::size_t end;
};

// Grouping by equal Top alone is enough, because in canonical form two bands never share a Top.
std::vector<Band> BandsOf(const std::vector<TRegionRect>& rects) {
  std::vector<Band> bands;
  for (std::size_t i = 0; i < rects.size();) {
    std::size_t j = i + 1;
    while (j < rects.size() && rects[j].Top == rects[i].Top) ++j;
    bands.push_back({rects[i].Top, rects[i].Bottom, i, j});
    i = j;
  }
  return bands;
}

}  // namespace

// Bands must arrive in order of growing y, since only the band starting at last_band_ is compared.
// Spans {2, 5} for rows [0, 1) and again for [1, 2) leave one rectangle with Top 0 and Bottom 2.
void TsgRegion::AppendBand(std::int32_t top, std::int32_t bottom,
                           const std::vector<std::int32_t>& spans) {
  if (spans.empty() || top >= bottom) return;
  if (!rects_.empty() && rects_.back().Bottom == top &&
      rects_.size() - last_band_ == spans.size() / 2) {
    bool same = true;
    for (std::size_t i = 0; i < spans.size() / 2 && same; ++i) {
      const TRegionRect& r = rects_[last_band_ + i];
      same = r.Left == spans[2 * i] && r.Right == spans[2 * i + 1];
    }
    if (same) {
      for (std::size_t i = last_band_; i < rects_.size(); ++i) rects_[i].Bottom = bottom;
      return;
    }
  }
  last_band_ = rects_.size();
  for (std::size_t i = 0; i + 1 < spans.size(); i += 2) {
    rects_.push_back({spans[i], top, spans[i + 1], bottom});
  }
}

void TsgRegion::FinishBounds() {
  if (rects_.empty()) {
    bounds_ = {};
    return;
  }
  // Bands are sorted by y, so the first and last rectangles give the vertical limits; the left and
  // right ends can lie in any band and need the scan.
  bounds_ = {rects_.front().Left, rects_.front().Top, rects_.front().Right, rects_.back().Bottom};
  for (const TRegionRect& r : rects_) {
    bounds_.Left = std::min(bounds_.Left, r.Left);
    bounds_.Right = std::max(bounds_.Right, r.Right);
  }
}

TsgRegion TsgRegion::FromRect(const TRegionRect& rect) {
  TsgRegion region;
  if (!rect.IsEmpty()) {
    region.rects_.push_back(rect);
    region.FinishBounds();
  }
  return region;
}

TsgRegion TsgRegion::FromRects(std::span<const TRegionRect> rects) {
  // Pairwise union, halves first, keeps the work near n log n for long lists.
  if (rects.empty()) return {};
  if (rects.size() == 1) return FromRect(rects[0]);
  const std::size_t half = rects.size() / 2;
  return FromRects(rects.first(half)).Union(FromRects(rects.subspan(half)));
}

TsgRegion TsgRegion::FromPolygon(std::span<const TPoint> points, const TRegionRect& bounds) {
  const std::int32_t count = static_cast<std::int32_t>(
      std::min<std::size_t>(points.size(), std::numeric_limits<std::int32_t>::max()));
  return FromPolyPolygon(points, std::span<const std::int32_t>(&count, 1), bounds);
}

TsgRegion TsgRegion::FromPolyPolygon(std::span<const TPoint> points,
                                     std::span<const std::int32_t> counts,
                                     const TRegionRect& bounds) {
  TsgRegion region;
  if (bounds.IsEmpty()) return region;

  std::vector<Edge> edges;
  std::size_t start = 0;
  for (std::int32_t count : counts) {
    // start never passes points.size(), because n is at most what is left, so the subtraction
    // cannot wrap below zero.
    const std::size_t n = std::min<std::size_t>(count > 0 ? count : 0, points.size() - start);
    for (std::size_t i = 0; i < n; ++i) {
      const TPoint& p = points[start + i];
      const TPoint& q = points[start + (i + 1 == n ? 0 : i + 1)];
      // Vertices sit on whole y values and row centres on halves, so a horizontal edge crosses no
      // centre.
      if (p.Y == q.Y) continue;
      if (p.Y < q.Y) {
        edges.push_back({p.Y, q.Y, p.X, q.X});
      } else {
        edges.push_back({q.Y, p.Y, q.X, p.X});
      }
    }
    start += n;
  }
  if (edges.empty()) return region;
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });

  std::int32_t y = std::max(edges.front().y0, bounds.Top);
  std::int32_t y_end = bounds.Bottom;
  {
    std::int32_t max_y = edges.front().y1;
    for (const Edge& e : edges) max_y = std::max(max_y, e.y1);
    y_end = std::min(y_end, max_y);
  }

  std::vector<const Edge*> active;
  std::vector<std::int32_t> xs;
  std::vector<std::int32_t> spans;
  std::size_t next = 0;
  while (y < y_end) {
    // Activate the edges that start at or above this row; drop the finished ones.
    while (next < edges.size() && edges[next].y0 <= y) {
      if (edges[next].y1 > y) active.push_back(&edges[next]);
      ++next;
    }
    std::erase_if(active, [y](const Edge* e) { return e->y1 <= y; });

    // Rows up to the next change of the active set.
    std::int32_t band_end = y_end;
    // Edges still waiting start at a larger y and active ones end at a larger y, so band_end is
    // greater than y and the loop always moves on.
    if (next < edges.size()) band_end = std::min(band_end, edges[next].y0);
    bool all_vertical = true;
    for (const Edge* e : active) {
      band_end = std::min(band_end, e->y1);
      all_vertical = all_vertical && e->x0 == e->x1;
    }
    if (active.empty()) {
      y = band_end;
      continue;
    }
    // Vertical edges cross every row of the band at the same x: one band serves
    // them all. Slanted edges move from row to row.
    const std::int32_t rows_end = all_vertical ? band_end : y + 1;
    xs.clear();
    // For the triangle (0, 0), (4, 0), (0, 4), row 0 is crossed at x = 0 and 3.5, which gives 0
    // and 3 and so the cells 0..2. In row 3 both values are 0 and no span results.
    for (const Edge* e : active) xs.push_back(CrossingCell(*e, y));
    std::sort(xs.begin(), xs.end());
    SpansFromCrossings(xs, bounds.Left, bounds.Right, spans);
    region.AppendBand(y, rows_end, spans);
    y = rows_end;
  }
  region.FinishBounds();
  return region;
}

std::uint64_t TsgRegion::Area() const {
  std::uint64_t area = 0;
  for (const TRegionRect& r : rects_) {
    // The sides are widened before subtracting, as Right - Left can exceed a signed 32-bit value;
    // each side stays below 2^32, so the product fits 64 bits unsigned.
    area += static_cast<std::uint64_t>(static_cast<std::int64_t>(r.Right) - r.Left) *
            static_cast<std::uint64_t>(static_cast<std::int64_t>(r.Bottom) - r.Top);
  }
  return area;
}

// With bands on rows [0, 2) and [5, 8), y = 2 and y = 3 both lead to the second band. Callers must
// therefore check Top themselves, and expect rects_.size() when no band is left.
std::size_t TsgRegion::FirstBandEndingAfter(std::int32_t y) const {
  // Bottoms never decrease along the list, so a binary search finds the band.
  return static_cast<std::size_t>(
      std::upper_bound(rects_.begin(), rects_.end(), y,
                       [](std::int32_t v, const TRegionRect& r) { return v < r.Bottom; }) -
      rects_.begin());
}

bool TsgRegion::Contains(TPoint cell) const {
  for (std::size_t i = FirstBandEndingAfter(cell.Y); i < rects_.size(); ++i) {
    const TRegionRect& r = rects_[i];
    if (r.Top > cell.Y) return false;
    if (cell.X < r.Left) return false;
    if (cell.X < r.Right) return true;
  }
  return false;
}

bool TsgRegion::Contains(const TRegionRect& rect) const {
  if (rect.IsEmpty()) return false;
  // Walk the bands from rect.Top: each must start where the last one ended and
  // hold one rectangle spanning the whole width.
  std::int32_t covered_to = rect.Top;
  std::size_t i = FirstBandEndingAfter(rect.Top);
  while (covered_to < rect.Bottom) {
    if (i >= rects_.size() || rects_[i].Top > covered_to) return false;
    const std::int32_t band_top = rects_[i].Top;
    bool spanned = false;
    for (; i < rects_.size() && rects_[i].Top == band_top; ++i) {
      // One rectangle has to span the width alone: neighbours in a band never touch, so two of
      // them leave a gap between.
      if (rects_[i].Left <= rect.Left && rects_[i].Right >= rect.Right) spanned = true;
    }
    if (!spanned) return false;
    covered_to = rects_[i - 1].Bottom;
  }
  return true;
}

bool TsgRegion::Intersects(const TRegionRect& rect) const {
  if (rect.IsEmpty()) return false;
  for (std::size_t i = FirstBandEndingAfter(rect.Top); i < rects_.size(); ++i) {
    const TRegionRect& r = rects_[i];
    if (r.Top >= rect.Bottom) return false;
    if (r.Left < rect.Right && r.Right > rect.Left) return true;
  }
  return false;
}

TsgRegion TsgRegion::Combine(const TsgRegion& a, const TsgRegion& b, Op op) {
  const std::vector<Band> ba = BandsOf(a.rects_);
  const std::vector<Band> bb = BandsOf(b.rects_);
  std::vector<std::int32_t> ys;
  ys.reserve(2 * (ba.size() + bb.size()));
  for (const Band& band : ba) {
    ys.push_back(band.top);
    ys.push_back(band.bottom);
  }
  for (const Band& band : bb) {
    ys.push_back(band.top);
    ys.push_back(band.bottom);
  }
  // Cutting at every top and bottom yields strips in which neither region changes from row to row.
  // For a = [0, 4) x [0, 4) and b = [2, 6) x [2, 6) the cuts are 0, 2, 4, 6.
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

  TsgRegion result;
  std::vector<std::int32_t> xs;
  std::vector<std::int32_t> spans;
  std::size_t ia = 0;
  std::size_t ib = 0;
  for (std::size_t k = 0; k + 1 < ys.size(); ++k) {
    const std::int32_t y0 = ys[k];
    const std::int32_t y1 = ys[k + 1];
    while (ia < ba.size() && ba[ia].bottom <= y0) ++ia;
    while (ib < bb.size() && bb[ib].bottom <= y0) ++ib;
    // A band that reaches into a strip covers all its rows, since its own limits are among the
    // cuts.
    const bool has_a = ia < ba.size() && ba[ia].top <= y0;
    const bool has_b = ib < bb.size() && bb[ib].top <= y0;
    if (!has_a && !has_b) continue;
    if (op == Op::kIntersect && !(has_a && has_b)) continue;
    if (op == Op::kSubtract && !has_a) continue;

    // Merge the sorted x boundaries of both bands and decide each interval.
    xs.clear();
    std::size_t pa = has_a ? ba[ia].begin : 0;
    const std::size_t ea = has_a ? ba[ia].end : 0;
    std::size_t pb = has_b ? bb[ib].begin : 0;
    const std::size_t eb = has_b ? bb[ib].end : 0;
    for (std::size_t i = pa; i < ea; ++i) {
      xs.push_back(a.rects_[i].Left);
      xs.push_back(a.rects_[i].Right);
    }
    for (std::size_t i = pb; i < eb; ++i) {
      xs.push_back(b.rects_[i].Left);
      xs.push_back(b.rects_[i].Right);
    }
    // The two halves are each sorted already, so a linear merge will do. The split point uses pa
    // before the loop below moves it.
    std::inplace_merge(xs.begin(), xs.begin() + static_cast<std::ptrdiff_t>(2 * (ea - pa)),
                       xs.end());
    spans.clear();
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
      const std::int32_t x0 = xs[i];
      const std::int32_t x1 = xs[i + 1];
      if (x0 >= x1) continue;
      while (pa < ea && a.rects_[pa].Right <= x0) ++pa;
      while (pb < eb && b.rects_[pb].Right <= x0) ++pb;
      const bool in_a = pa < ea && a.rects_[pa].Left <= x0;
      const bool in_b = pb < eb && b.rects_[pb].Left <= x0;
      bool in = false;
      // In strip [2, 4) of the example above, xs is 0, 2, 4, 6: a union keeps all three intervals,
      // an intersection only 2..4, and a subtraction only 0..2.
      switch (op) {
        case Op::kIntersect:
          in = in_a && in_b;
          break;
        case Op::kUnion:
          in = in_a || in_b;
          break;
        case Op::kSubtract:
          in = in_a && !in_b;
          break;
      }
      if (!in) continue;
      if (!spans.empty() && spans.back() == x0) {
        spans.back() = x1;
      } else {
        spans.push_back(x0);
        spans.push_back(x1);
      }
    }
    result.AppendBand(y0, y1, spans);
  }
  result.FinishBounds();
  return result;
}

TsgRegion TsgRegion::Intersect(const TsgRegion& other) const {
  return Combine(*this, other, Op::kIntersect);
}

TsgRegion TsgRegion::Union(const TsgRegion& other) const {
  return Combine(*this, other, Op::kUnion);
}

TsgRegion TsgRegion::Subtract(const TsgRegion& other) const {
  return Combine(*this, other, Op::kSubtract);
}

}  // namespace plotwright
