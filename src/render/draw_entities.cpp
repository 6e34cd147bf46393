// Output of the drawing kinds: points, lines, solids, faces, curves and
// polylines (wide ones as filled outlines, meshes as wire frames), fills and
// viewports.
#include <algorithm>
#include <cmath>

#include "kernel/geometry.h"
#include "model/curves.h"
#include "model/inserts.h"
#include "model/mtext.h"
#include "model/polylines.h"
#include "model/tables.h"
#include "model/viewports.h"
#include "render/draw_painter.h"

namespace plotwright {

namespace {

// The extrusion vector of a thickness, in world coordinates.
TFPoint ThicknessVector(const TsgDXFEntity& entity, double thickness) {
  const TFPoint n = entity.GetExtrusion();
  if (SameFPoints(n, UnitZ)) return TFPoint{0, 0, thickness};
  return OCSToWCS(TFPoint{0, 0, thickness}, n);
}

}  // namespace

void TsgCADImage::Painter::DrawPoint(const TsgDXFPoint& point, std::uint32_t /*colour*/) {
  if (!point.HasFigure()) {
    // A dot: one device unit long, so every output shows it.
    const TPoint d = ToDevice(point.Point());
    pts_.assign({d, TPoint{d.X + 1, d.Y}});
    hooks_.OnPolyline(pts_);
    return;
  }
  const std::span<const TFPoint> points = point.FigurePoints();
  std::size_t at = 0;
  for (const std::int32_t n : point.FigureCounts()) {
    if (n <= 0) continue;
    const std::size_t count =
        std::min<std::size_t>(static_cast<std::size_t>(n), points.size() - at);
    if (count == 0) break;
    pts_.clear();
    AppendDevice(points.subspan(at, count));
    at += count;
    if (pts_.size() == 1) pts_.push_back(TPoint{pts_[0].X + 1, pts_[0].Y});
    hooks_.OnPolyline(pts_);
  }
}

void TsgCADImage::Painter::DrawLine(const TsgDXFLine& line) {
  const TFPoint p0 = line.Point();
  const TFPoint p1 = line.Point1();
  if (line.Thickness() != 0.0) {
    // The outline of the face the line sweeps; with a pattern, of the face
    // each dash sweeps.
    const TFPoint up = ThicknessVector(line, line.Thickness());
    if (UsePattern(line)) {
      pieces_.Clear();
      dasher_.ApplyToSegment(p0, p1, pieces_);
      ExtrudedPieces(pieces_, up);
      return;
    }
    world_.assign({p0, p1, AddFPoint(p1, up), AddFPoint(p0, up)});
    Polyline(world_, true);
    return;
  }
  world_.assign({p0, p1});
  if (UsePattern(line)) {
    pieces_.Clear();
    dasher_.ApplyToSegment(p0, p1, pieces_);
    Pieces(pieces_);
    return;
  }
  Polyline(world_, false);
}

void TsgCADImage::Painter::DrawSolid(const TsgDXFSolid& solid, std::uint32_t colour) {
  const std::array<TFPoint, 4> corners = solid.Outline();
  // A text's background mask in the page colour hides what lies under it.
  if (const auto* mask = dynamic_cast<const TsgMTextMask*>(&solid); mask && mask->PageBackground())
    colour = image_.BackgroundColor() & 0xFFFFFF;
  if (solid.Thickness() == 0.0) {
    SetBrush(colour);
    Polygon(corners);
    return;
  }
  // With thickness: the wire frame of the prism.
  const TFPoint up = ThicknessVector(solid, solid.Thickness());
  std::array<TFPoint, 4> top;
  for (std::size_t i = 0; i < 4; ++i) top[i] = AddFPoint(corners[i], up);
  Polyline(corners, true);
  Polyline(top, true);
  for (std::size_t i = 0; i < 4; ++i) {
    world_.assign({corners[i], top[i]});
    Polyline(world_, false);
  }
}

void TsgCADImage::Painter::Draw3dFace(const TsgDXFSolid& face) {
  // Edges in corner order; bit i of the flags hides edge i.
  const std::uint32_t hidden = face.Flags();
  TFPoint c[4];
  for (int i = 0; i < 4; ++i) c[i] = face.Corner(i);
  if ((hidden & 0xF) == 0) {
    Polyline(std::span<const TFPoint>(c, 4), true);
    return;
  }
  pts_.clear();
  counts_.clear();
  for (int i = 0; i < 4; ++i) {
    if (hidden & (1u << i)) continue;
    const TPoint a = ToDevice(c[i]);
    const TPoint b = ToDevice(c[(i + 1) % 4]);
    // Consecutive visible edges join into one polyline.
    if (!counts_.empty() && pts_.back() == a) {
      pts_.push_back(b);
      ++counts_.back();
    } else {
      pts_.push_back(a);
      pts_.push_back(b);
      counts_.push_back(2);
    }
  }
  if (!counts_.empty()) hooks_.OnPolyPolyline(pts_, counts_);
}

void TsgCADImage::Painter::DrawPolylineCurve(const TsgCADBasePolyline& curve,
                                             std::uint32_t colour) {
  const std::span<const TFPoint> points = curve.PointsFor(curve_points_);
  if (points.empty()) return;
  const std::uint32_t flags = curve.Flags();
  const auto* poly = dynamic_cast<const TsgDXFPolyline*>(&curve);
  if (poly && (poly->IsMesh() || poly->IsPolyFaceMesh())) {
    DrawMesh(*poly);
    return;
  }
  if (flags & kPolyPatternBaked) {
    // The pattern is already in the points: one visible piece per pair.
    pts_.clear();
    counts_.clear();
    for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
      pts_.push_back(ToDevice(points[i]));
      pts_.push_back(ToDevice(points[i + 1]));
      counts_.push_back(2);
    }
    if (!counts_.empty()) hooks_.OnPolyPolyline(pts_, counts_);
    return;
  }
  // The points hold the curve and, with a thickness, after it its copy
  // raised by the thickness.
  const bool raised = curve.Thickness() != 0.0 && points.size() >= 2 && points.size() % 2 == 0;
  const std::span<const TFPoint> base = raised ? points.first(points.size() / 2) : points;
  if (poly && poly->HasOutline()) {
    // A wide polyline: its outline quadrilaterals are filled, or with a
    // pattern those of every dash.
    SetBrush(colour);
    if (UsePattern(curve) && DrawWideDashed(*poly, base)) return;
    const std::span<const TFPoint> outline = poly->Outline()->Span();
    for (std::size_t i = 0; i + 3 < outline.size(); i += 4) Polygon(outline.subspan(i, 4));
    DrawThinRuns(*poly, base);
    return;
  }
  const bool closed = curve.IsClosed();
  // Circles, arcs, ellipses and splines run their pattern along the whole
  // curve, centred; polylines pattern each vertex run, or, when generated
  // continuously (bit 7), their whole length from the first vertex.
  const bool continuous = !poly;
  const bool polylineMode = poly && (flags & kPolyContinuousPattern) != 0;
  std::span<const std::int32_t> runs;
  if (poly) runs = poly->Runs().Span();
  if (raised) {
    const std::size_t half = base.size();
    if (DashCurve(base, closed, continuous, runs, polylineMode)) {
      // Each dash as the outline of the face it sweeps.
      ExtrudedPieces(pieces_, SubFPoint(points[half], points[0]));
      return;
    }
    // Both curves, joined at every point.
    Polyline(base, closed);
    Polyline(points.subspan(half), closed);
    pts_.clear();
    counts_.clear();
    for (std::size_t i = 0; i < half; ++i) {
      const TPoint a = ToDevice(points[i]);
      const TPoint b = ToDevice(points[half + i]);
      if (a == b) continue;
      pts_.push_back(a);
      pts_.push_back(b);
      counts_.push_back(2);
    }
    if (!counts_.empty()) hooks_.OnPolyPolyline(pts_, counts_);
    return;
  }
  Curve(points, closed, continuous, runs, polylineMode);
}

void TsgCADImage::Painter::ExtrudedPieces(const TsgDashPieces& pieces, const TFPoint& up) {
  pts_.clear();
  counts_.clear();
  std::size_t at = 0;
  for (const std::int32_t count : pieces.Counts) {
    const auto n = static_cast<std::size_t>(count);
    const std::span<const TFPoint> piece(pieces.Points.data() + at, n);
    at += n;
    const std::size_t start = pts_.size();
    for (const TFPoint& p : piece) pts_.push_back(ToDevice(p));
    for (std::size_t i = n; i-- > 0;) pts_.push_back(ToDevice(AddFPoint(piece[i], up)));
    pts_.push_back(pts_[start]);
    counts_.push_back(static_cast<std::int32_t>(pts_.size() - start));
  }
  if (!counts_.empty()) hooks_.OnPolyPolyline(pts_, counts_);
}

bool TsgCADImage::Painter::DrawWideDashed(const TsgDXFPolyline& poly,
                                          std::span<const TFPoint> points) {
  CollectWideRuns(poly, points.size(), wide_runs_);
  if (!DashWidePolyline(points, wide_runs_, dasher_, pieces_, wide_)) return false;
  for (std::size_t i = 0; i + 3 < wide_.Quads.size(); i += 4)
    Polygon(std::span<const TFPoint>(wide_.Quads).subspan(i, 4));
  Pieces(wide_.Lines);
  return true;
}

void TsgCADImage::Painter::DrawThinRuns(const TsgDXFPolyline& poly,
                                        std::span<const TFPoint> points) {
  CollectWideRuns(poly, points.size(), wide_runs_);
  pieces_.Clear();
  for (const TsgWideRun& run : wide_runs_) {
    if (run.H0 != 0.0 || run.H1 != 0.0) continue;
    if (run.Arc()) {
      const std::span<const TFPoint> arc = points.subspan(run.First, run.Count);
      pieces_.Points.insert(pieces_.Points.end(), arc.begin(), arc.end());
      pieces_.Counts.push_back(static_cast<std::int32_t>(arc.size()));
    } else {
      pieces_.Points.push_back(points[run.First]);
      pieces_.Points.push_back(points[run.Next]);
      pieces_.Counts.push_back(2);
    }
  }
  Pieces(pieces_);
}

void TsgCADImage::Painter::DrawMesh(const TsgDXFPolyline& mesh) {
  const std::span<const TFPoint> points = mesh.Points().Span();
  pts_.clear();
  counts_.clear();
  auto add_edge = [&](const TFPoint& a, const TFPoint& b) {
    pts_.push_back(ToDevice(a));
    pts_.push_back(ToDevice(b));
    counts_.push_back(2);
  };
  if (mesh.IsPolyFaceMesh()) {
    // Each face joins up to four vertices (numbered from 1); a negative
    // number hides the edge that starts at it.
    const auto n = static_cast<std::int64_t>(points.size());
    for (const auto& face : mesh.Faces()) {
      std::int32_t used[4];
      int count = 0;
      for (const std::int32_t v : face)
        if (v != 0) used[count++] = v;
      for (int i = 0; i < count && count >= 2; ++i) {
        const std::int64_t a = std::abs(static_cast<std::int64_t>(used[i]));
        const std::int64_t b = std::abs(static_cast<std::int64_t>(used[(i + 1) % count]));
        if (used[i] < 0 || a > n || b > n) continue;
        add_edge(points[static_cast<std::size_t>(a - 1)], points[static_cast<std::size_t>(b - 1)]);
      }
    }
  } else {
    // An M x N grid: rows of N points, closed in N by bit 5, columns closed
    // in M by bit 0.
    const std::int64_t m = mesh.MeshM();
    const std::int64_t nn = mesh.MeshN();
    if (m <= 0 || nn <= 0 || m * nn > static_cast<std::int64_t>(points.size())) {
      Polyline(points, false);
      return;
    }
    const bool closed_n = (mesh.Flags() & kPolyMeshClosedN) != 0;
    const bool closed_m = (mesh.Flags() & kPolyClosed) != 0;
    auto at = [&](std::int64_t i, std::int64_t j) {
      return points[static_cast<std::size_t>(i * nn + j)];
    };
    for (std::int64_t i = 0; i < m; ++i) {
      for (std::int64_t j = 0; j + 1 < nn; ++j) add_edge(at(i, j), at(i, j + 1));
      if (closed_n && nn > 2) add_edge(at(i, nn - 1), at(i, 0));
    }
    for (std::int64_t j = 0; j < nn; ++j) {
      for (std::int64_t i = 0; i + 1 < m; ++i) add_edge(at(i, j), at(i + 1, j));
      if (closed_m && m > 2) add_edge(at(m - 1, j), at(0, j));
    }
  }
  if (!counts_.empty()) hooks_.OnPolyPolyline(pts_, counts_);
}

void TsgCADImage::Painter::DrawFill(const TsgDXFEntity& entity, std::uint32_t colour) {
  TsgFillData fill;
  if (!image_.GetFillData(entity, fill) || fill.FillMode == TsgFillData::Mode::None) return;
  const TFMatrix saved = params_.Matrix;
  params_.Matrix = FMatMul(fill.Matrix, saved);
  struct RestoreMatrix {
    TsgCADIterate& p;
    TFMatrix m;
    ~RestoreMatrix() { p.Matrix = m; }
  } restore{params_, saved};

  SaveState();
  if (fill.FillMode == TsgFillData::Mode::Pattern) {
    pts_.clear();
    counts_.clear();
    const std::vector<TFPoint>& seg = fill.PatternSegments;
    for (std::size_t i = 0; i + 1 < seg.size(); i += 2) {
      pts_.push_back(ToDevice(seg[i]));
      pts_.push_back(ToDevice(seg[i + 1]));
      counts_.push_back(2);
    }
    if (!counts_.empty()) hooks_.OnPolyPolyline(pts_, counts_);
  } else {
    std::uint32_t fill_colour = colour;
    const TsgColorValue c = fill.FillColor;
    if (image_.DrawMode() != 1 && !IsSpecialColor(c) && c != ForegroundColor)
      fill_colour = image_.OutputColor(image_.PlotStyledColor(c, nullptr, nullptr));
    pts_.clear();
    counts_.clear();
    for (const std::vector<TFPoint>& ring : fill.Rings) {
      if (ring.size() < 3) continue;
      counts_.push_back(AppendDevice(ring));
    }
    FillRings(fill_colour);
  }
  RestoreState();
}

void TsgCADImage::Painter::FillRings(std::uint32_t brush) {
  if (counts_.empty()) return;
  SetBrush(brush);
  if (counts_.size() == 1) {
    hooks_.OnPolygon(pts_);
    return;
  }
  // Several rings: the even-odd area as banded rectangles, so holes stay open
  // in every output.
  const TsgRegion area = TsgRegion::FromPolyPolygon(pts_, counts_, ClipBounds());
  std::vector<TRect> rects;
  rects.reserve(area.Rects().size());
  for (const TRegionRect& r : area.Rects())
    rects.push_back(TRect{r.Left, r.Top, r.Right, r.Bottom});
  if (!rects.empty()) hooks_.OnFillRects(rects);
}

bool TsgCADImage::Painter::EnterViewport(TsgDXFEntity& entity) {
  auto* viewport = dynamic_cast<TsgDXFViewport*>(&entity);
  // Only a viewport that shows model space is drawn.
  if (!viewport || !viewport->IsVisible()) return false;
  const TFRect paper = viewport->PaperBox();
  world_.clear();
  if (const auto* boundary = dynamic_cast<const TsgCADBasePolyline*>(viewport->ClippingBoundary());
      boundary && boundary->Points().Count() >= 3) {
    const std::span<const TFPoint> b = boundary->Points().Span();
    world_.assign(b.begin(), b.end());
  } else {
    if (IsBadBox(paper)) return false;
    world_.assign({TFPoint{paper.Left(), paper.Bottom(), 0},
                   TFPoint{paper.Right(), paper.Bottom(), 0},
                   TFPoint{paper.Right(), paper.Top(), 0}, TFPoint{paper.Left(), paper.Top(), 0}});
  }
  pts_.clear();
  AppendDevice(world_);
  if (!(pts_.front() == pts_.back())) pts_.push_back(pts_.front());

  SaveState();
  pending_.push_back({&entity, Undo::LeaveViewport});
  // The frame shows when the viewport's own layer is shown.
  const TsgDXFLayer* layer = ResolvedLayer(entity, params_.Insert);
  const bool frame =
      viewport->Visible() &&
      (!layer || (layer->Visible() && !layer->Frozen() && !layer->FrozenInViewport() &&
                  (image_.PlotAllLayers() || layer->IsPlotting())));
  if (frame) {
    MarkLayer(layer);
    SetPen(image_.OutputColor(image_.EntityColor(entity, params_.Insert)));
    SetWidth(image_.LineWidthFor(entity, params_.Insert));
    hooks_.OnPolyline(pts_);
  }
  ClipTo(TsgRegion::FromPolygon(pts_, ClipBounds()));
  return true;
}

}  // namespace plotwright
