#include "model/hatch_patterns.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include "kernel/geometry.h"

namespace plotwright {

// ---------------------------------------------------------------------------
// Pattern data

TsgHatchPatternLine::TsgHatchPatternLine(const TsgHatchPatternLine& other)
    : LineAngle(other.LineAngle),
      BasePoint(other.BasePoint),
      Offset(other.Offset),
      DashCount(other.DashCount),
      Dashes(other.Dashes ? std::make_unique<TsgDoubleList>(*other.Dashes) : nullptr),
      HasDashes(other.HasDashes) {}

TsgHatchPatternLine& TsgHatchPatternLine::operator=(const TsgHatchPatternLine& other) {
  if (this != &other) {
    TsgHatchPatternLine copy(other);
    *this = std::move(copy);
  }
  return *this;
}

void TsgHatchPatternLine::SetDashCount(std::int32_t count) {
  DashCount = count;
  HasDashes = count > 0;
  if (!Dashes) Dashes = std::make_unique<TsgDoubleList>();
  // The announced count is only a hint: a hostile file must not make us
  // reserve gigabytes.
  if (count > 0) Dashes->SetCapacity(std::max(Dashes->Count(), std::min(count, 1024)));
}

void TsgHatchPatternLine::AddDash(double length) {
  if (!Dashes) Dashes = std::make_unique<TsgDoubleList>();
  Dashes->Add(length);
}

TsgHatchPatternLine& TsgCADHatchPatternData::AddPatternLine() { return lines_.emplace_back(); }

void TsgCADHatchPatternData::Clear() {
  angle_ = 0.0;
  name_.clear();
  scale_ = 1.0;
  lines_.clear();
}

void TsgCADHatchPatternData::Rotate(double deltaDegrees) {
  const TFMatrix m = ZRotationMatrix(deltaDegrees);
  for (TsgHatchPatternLine& line : lines_) {
    line.LineAngle += deltaDegrees;
    const TFPoint b = TransformPoint(TFPoint{line.BasePoint.x, line.BasePoint.y, 0}, m);
    const TFPoint o = TransformPoint(TFPoint{line.Offset.x, line.Offset.y, 0}, m);
    line.BasePoint = TFPoint{b.x, b.y, line.BasePoint.z};
    line.Offset = TFPoint{o.x, o.y, line.Offset.z};
  }
}

void TsgCADHatchPatternData::ScaleLines(double factor) {
  for (TsgHatchPatternLine& line : lines_) {
    line.BasePoint = TFPoint{line.BasePoint.x * factor, line.BasePoint.y * factor, 0};
    line.Offset = TFPoint{line.Offset.x * factor, line.Offset.y * factor, 0};
    if (line.HasDashes && line.Dashes)
      for (double& d : *line.Dashes) d *= factor;
  }
}

bool TsgCADHatchPatternData::SetPatternAngle(double angle) {
  if (!NormalizeAngle(angle)) return false;
  Rotate(angle - angle_);
  angle_ = angle;
  return true;
}

bool TsgCADHatchPatternData::SetPatternScale(double scale) {
  if (!(scale >= 1e-6)) return false;
  ScaleLines(scale_ <= 1e-6 ? scale : scale / scale_);
  scale_ = scale;
  return true;
}

void TsgCADHatchPatternData::Assign(const TsgDXFEntity& source) {
  TsgDXFEntity::Assign(source);
  if (const auto* s = dynamic_cast<const TsgCADHatchPatternData*>(&source)) {
    angle_ = s->angle_;
    name_ = s->name_;
    scale_ = s->scale_;
    lines_ = s->lines_;
  }
}

// ---------------------------------------------------------------------------
// Generation

namespace {

using Clock = std::chrono::steady_clock;

class Meter {
 public:
  explicit Meter(const TsgHatchBudget& budget) : budget_(budget), start_(Clock::now()) {}
  void CheckTime() const {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
    if (ms > budget_.TimeLimitMs) throw EsgLimitTimeUsesException();
  }
  void Add(std::uint64_t bytes) {
    bytes_ = bytes > budget_.ByteLimit - std::min(bytes_, budget_.ByteLimit) ? budget_.ByteLimit + 1
                                                                             : bytes_ + bytes;
    if (bytes_ > budget_.ByteLimit) throw EsgLimitMemoryUsesException();
  }
  std::uint64_t Left() const { return budget_.ByteLimit - std::min(bytes_, budget_.ByteLimit); }
  const TsgHatchBudget& Budget() const { return budget_; }

 private:
  const TsgHatchBudget& budget_;
  Clock::time_point start_;
  std::uint64_t bytes_ = 0;
};

// One generated hatch line: a segment across the box and its phase point.
struct HatchLine {
  TF2DPoint A;
  TF2DPoint C;
  TF2DPoint Q;
};

double Dist(const TF2DPoint& a, const TF2DPoint& b) { return std::hypot(a.x - b.x, a.y - b.y); }
double Sign(double v) { return v < 0 ? -1.0 : (v > 0 ? 1.0 : 0.0); }

constexpr std::uint64_t kLineBytes = 52;

// The lines of one family over the box, in generation order.
void GenerateFamily(const TsgHatchPatternLine& rec, const TFRect& box, Meter& meter,
                    std::vector<HatchLine>& lines, std::uint8_t& style) {
  lines.clear();
  const double left = box.Left(), bottom = box.Bottom(), right = box.Right(), top = box.Top();
  if (right - left == 0 || top - bottom == 0) return;
  const double theta = Radians(rec.LineAngle);
  const double cs = std::cos(theta), sn = std::sin(theta);
  TF2DPoint b{rec.BasePoint.x, rec.BasePoint.y};
  const TF2DPoint o{rec.Offset.x, rec.Offset.y};
  // Lines at a quarter turn (either way) have no slope.
  const bool quarter = std::fabs(cs) < 1e-6;
  if (o.x != 0) {
    if (!quarter && std::fabs(o.y / o.x - std::tan(theta)) < 1e-5) return;
  } else if (quarter || o.y == 0) {
    return;
  }
  // Anchor: where the line through B along O meets the family line through
  // the box's upper left corner.
  TF2DPoint v;
  if (quarter) {
    v = TF2DPoint{left, b.y + o.y * (left - b.x) / o.x};
  } else {
    const double k = std::tan(theta);
    const double e = top - k * left;
    v.x = o.x != 0 ? (b.y - o.y * b.x / o.x - e) / (k - o.y / o.x) : b.x;
    v.y = k * v.x + e;
  }
  const double lenO = std::hypot(o.x, o.y);
  const double whole = std::trunc(Dist(v, b) / lenO);
  if (std::isfinite(whole)) {
    b.x += Sign(v.x - b.x) * whole * std::fabs(o.x);
    b.y += Sign(v.y - b.y) * whole * std::fabs(o.y);
  }
  // Dash phase: a pattern start near the corner.
  double p = 0;
  if (rec.Dashes)
    for (double d : *rec.Dashes) p += std::fabs(d);
  const TF2DPoint corner{left, top};
  double m;
  if (p != 0) {
    m = std::trunc(Dist(corner, v) / p);
  } else {
    p = Dist(v, b);
    m = 1;
  }
  const TF2DPoint minus{b.x - m * p * cs, b.y - m * p * sn};
  const TF2DPoint plus{b.x + m * p * cs, b.y + m * p * sn};
  if (std::isfinite(minus.x) && std::isfinite(plus.x))
    b = Dist(plus, corner) < Dist(minus, corner) ? plus : minus;

  const double s = o.x * o.y < 0 ? -1.0 : 1.0;
  auto add = [&](const HatchLine& line) {
    meter.Add(kLineBytes);
    if ((lines.size() & 255) == 255) meter.CheckTime();
    lines.push_back(line);
  };
  if (std::fabs(cs) < 0.001) {
    const double step = std::fabs(o.x);
    if (step <= 1e-6) return;
    style = style == 2 ? 6 : 3;
    for (double j = 2 * std::ceil((right - b.x) / (2 * step));; j -= 1) {
      const double x = b.x + j * step;
      if (!(x >= left)) break;
      add({{x, bottom}, {x, top}, {x, b.y + j * s * std::fabs(o.y)}});
    }
  } else if (std::fabs(sn) < 0.001) {
    const double step = std::fabs(o.y);
    if (step <= 1e-6) return;
    style = style == 3 ? 6 : 2;
    for (double j = 2 * std::ceil((top - b.y) / (2 * step)) - 1;; j -= 1) {
      const double y = b.y + j * step;
      if (!(y >= bottom)) break;
      add({{left, y}, {right, y}, {b.x + j * s * std::fabs(o.x), y}});
    }
  } else {
    style = cs * sn > 0 ? (style == 5 ? 7 : 4) : (style == 4 ? 7 : 5);
    const double cot = cs / sn;
    // The line through q as its crossings with y = top and y = bottom; false
    // when it misses the box.
    auto across = [&](const TF2DPoint& q, HatchLine& line) {
      const double xt = q.x + (top - q.y) * cot;
      const double xb = q.x + (bottom - q.y) * cot;
      line = HatchLine{{xt, top}, {xb, bottom}, q};
      return std::max(xt, xb) >= left && std::min(xt, xb) <= right;
    };
    HatchLine line;
    across(b, line);
    add(line);
    for (double j = 1;; j += 1) {
      if (!across(TF2DPoint{b.x + j * o.x, b.y + j * o.y}, line)) break;
      add(line);
    }
    for (double j = -1;; j -= 1) {
      if (!across(TF2DPoint{b.x + j * o.x, b.y + j * o.y}, line)) break;
      add(line);
    }
  }
}

// The inside pieces of every line of a family: crossings of all ring edges
// with all lines in one pass over the edges (lines sorted across their
// direction), so the work grows with edges + crossings, not their product.
struct FamilyClip {
  TF2DPoint d;                      // common direction, pointing to growing (y, x)
  std::vector<double> v;            // per line: position across the lines
  std::vector<double> u0;           // per line: position of A along d
  std::vector<std::size_t> sorted;  // line indices by v
  std::vector<double> sortedV;
  std::vector<std::size_t> start;  // CSR offsets of crossings per line
  std::vector<double> cross;       // crossing positions along d
  struct Span {
    std::size_t Line;
    double From, To;
  };
  std::vector<Span> collinear;
};

constexpr double kMergeTol = 1e-6;

bool PrepareClip(const std::vector<HatchLine>& lines,
                 std::span<const std::span<const TF2DPoint>> rings, Meter& meter,
                 FamilyClip& clip) {
  TF2DPoint d{};
  for (const HatchLine& l : lines) {
    const double len = Dist(l.A, l.C);
    if (len > 0 && std::isfinite(len)) {
      d = TF2DPoint{(l.C.x - l.A.x) / len, (l.C.y - l.A.y) / len};
      break;
    }
  }
  if (d.x == 0 && d.y == 0) return false;
  if (d.y < 0 || (d.y == 0 && d.x < 0)) d = TF2DPoint{-d.x, -d.y};
  clip.d = d;
  const TF2DPoint n{-d.y, d.x};
  const std::size_t count = lines.size();
  clip.v.resize(count);
  clip.u0.resize(count);
  clip.sorted.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    clip.v[i] = n.x * lines[i].A.x + n.y * lines[i].A.y;
    clip.u0[i] = d.x * lines[i].A.x + d.y * lines[i].A.y;
    clip.sorted[i] = i;
  }
  std::sort(clip.sorted.begin(), clip.sorted.end(), [&](std::size_t a, std::size_t b) {
    return clip.v[a] < clip.v[b] || (clip.v[a] == clip.v[b] && a < b);
  });
  clip.sortedV.resize(count);
  for (std::size_t i = 0; i < count; ++i) clip.sortedV[i] = clip.v[clip.sorted[i]];

  // Visits every (edge, line) crossing by the half-open rule: a line at v is
  // crossed when min(v1, v2) <= v < max(v1, v2), so a vertex on a line is
  // counted once for a pass-through and twice or never for a touch.
  auto edges = [&](auto&& onEdge) {
    for (std::span<const TF2DPoint> ring : rings) {
      if (ring.size() < 3) continue;
      for (std::size_t i = 0; i < ring.size(); ++i) {
        const TF2DPoint& p = ring[i];
        const TF2DPoint& q = ring[(i + 1) % ring.size()];
        onEdge(n.x * p.x + n.y * p.y, d.x * p.x + d.y * p.y, n.x * q.x + n.y * q.y,
               d.x * q.x + d.y * q.y);
      }
    }
  };
  auto range = [&](double lo, double hi) {
    const auto b = std::lower_bound(clip.sortedV.begin(), clip.sortedV.end(), lo);
    const auto e = std::lower_bound(b, clip.sortedV.end(), hi);
    return std::pair<std::size_t, std::size_t>(static_cast<std::size_t>(b - clip.sortedV.begin()),
                                               static_cast<std::size_t>(e - clip.sortedV.begin()));
  };
  std::vector<std::size_t> per(count + 1, 0);
  std::uint64_t total = 0;
  edges([&](double v1, double, double v2, double) {
    if (!(v1 != v2)) return;
    const auto [b, e] = range(std::min(v1, v2), std::max(v1, v2));
    for (std::size_t k = b; k < e; ++k) ++per[clip.sorted[k]];
    total += e - b;
    // A long edge crossing every line is still cheap; a flood of crossings
    // ends here, before anything is stored.
    if (total * 48 > meter.Left()) throw EsgLimitMemoryUsesException();
  });
  meter.Add(total * 48 + 4 * static_cast<std::uint64_t>(count));
  meter.CheckTime();
  clip.start.assign(count + 1, 0);
  for (std::size_t i = 0; i < count; ++i) clip.start[i + 1] = clip.start[i] + per[i];
  clip.cross.resize(clip.start[count]);
  std::vector<std::size_t> fill(clip.start.begin(), clip.start.end() - 1);
  edges([&](double v1, double u1, double v2, double u2) {
    if (std::fabs(v1 - v2) <= kMergeTol) {
      // An edge along a line: the line runs on the boundary there, so that
      // span is not inside.
      const auto b =
          std::lower_bound(clip.sortedV.begin(), clip.sortedV.end(), std::max(v1, v2) - kMergeTol);
      const auto e = std::upper_bound(b, clip.sortedV.end(), std::min(v1, v2) + kMergeTol);
      for (auto k = b; k != e && k - b < 4; ++k)
        clip.collinear.push_back({clip.sorted[static_cast<std::size_t>(k - clip.sortedV.begin())],
                                  std::min(u1, u2), std::max(u1, u2)});
    }
    if (!(v1 != v2)) return;
    const auto [b, e] = range(std::min(v1, v2), std::max(v1, v2));
    for (std::size_t k = b; k < e; ++k) {
      const std::size_t line = clip.sorted[k];
      const double t = (clip.sortedV[k] - v1) / (v2 - v1);
      clip.cross[fill[line]++] = u1 + t * (u2 - u1);
    }
  });
  std::sort(clip.collinear.begin(), clip.collinear.end(),
            [](const FamilyClip::Span& a, const FamilyClip::Span& b) {
              return a.Line < b.Line || (a.Line == b.Line && a.From < b.From);
            });
  return true;
}

// Inside intervals (along d) of line i: even-odd pairs of its crossings,
// touching pieces joined, slivers dropped, spans along boundary edges removed.
void InsideIntervals(FamilyClip& clip, std::size_t i, std::vector<double>& out) {
  out.clear();
  // By index: with no crossings at all the buffer may have no storage.
  const std::size_t first = clip.start[i], last = clip.start[i + 1];
  std::sort(clip.cross.begin() + static_cast<std::ptrdiff_t>(first),
            clip.cross.begin() + static_cast<std::ptrdiff_t>(last));
  for (std::size_t k = first; k + 1 < last; k += 2) {
    const double a = clip.cross[k], b = clip.cross[k + 1];
    if (!out.empty() && a - out.back() <= kMergeTol) {
      out.back() = std::max(out.back(), b);
    } else {
      out.push_back(a);
      out.push_back(b);
    }
  }
  // Collinear boundary spans of this line.
  auto it =
      std::lower_bound(clip.collinear.begin(), clip.collinear.end(), i,
                       [](const FamilyClip::Span& s, std::size_t line) { return s.Line < line; });
  for (; it != clip.collinear.end() && it->Line == i; ++it) {
    std::vector<double> cut;
    cut.reserve(out.size() + 2);
    for (std::size_t k = 0; k + 1 < out.size(); k += 2) {
      const double a = out[k], b = out[k + 1];
      if (it->To <= a || it->From >= b) {
        cut.push_back(a);
        cut.push_back(b);
        continue;
      }
      if (it->From > a) {
        cut.push_back(a);
        cut.push_back(it->From);
      }
      if (it->To < b) {
        cut.push_back(it->To);
        cut.push_back(b);
      }
    }
    out.swap(cut);
  }
  std::size_t w = 0;
  for (std::size_t k = 0; k + 1 < out.size(); k += 2) {
    if (out[k + 1] - out[k] <= kMergeTol) continue;
    out[w++] = out[k];
    out[w++] = out[k + 1];
  }
  out.resize(w);
}

// Dash entries ready for the walk: an odd last entry dropped, neighbours of
// the same strict sign joined (no point is emitted between them, and joining
// keeps the walk short for lists of many tiny entries).
void PrepareDashes(std::span<const double> dashes, std::vector<double>& out) {
  out.clear();
  const std::size_t n = dashes.size() & ~std::size_t{1};
  for (std::size_t i = 0; i < n; ++i) {
    const double d = dashes[i];
    if (!out.empty() && out.back() * d > 0)
      out.back() += d;
    else
      out.push_back(d);
  }
}

class DashEmitter {
 public:
  DashEmitter(const TF2DPoint& s, const TF2DPoint& e, double len, std::vector<TFPoint>& out,
              std::size_t maxPoints)
      : s_(s), e_(e), len_(len), out_(out), max_(maxPoints) {}
  void Emit(double x) {
    if (out_.size() >= max_) throw EsgLimitMemoryUsesException();
    const double f = x / len_;
    out_.push_back(TFPoint{s_.x + (e_.x - s_.x) * f, s_.y + (e_.y - s_.y) * f, 0});
  }

 private:
  TF2DPoint s_, e_;
  double len_;
  std::vector<TFPoint>& out_;
  std::size_t max_;
};

// The walk over prepared entries (see PrepareDashes).
void Walk(TF2DPoint s, TF2DPoint e, TF2DPoint q, std::span<const double> d,
          std::vector<TFPoint>& out, std::size_t maxPoints) {
  const std::size_t n = d.size();
  double p = 0;
  for (double x : d) p += std::fabs(x);
  const double len = Dist(s, e);
  auto whole = [&] {
    if (out.size() + 2 > maxPoints) throw EsgLimitMemoryUsesException();
    out.push_back(TFPoint{s.x, s.y, 0});
    out.push_back(TFPoint{e.x, e.y, 0});
  };
  if (len < 1e-4 || p == 0 || n == 0 || !(len / p <= 8000.0)) {
    whole();
    return;
  }
  const double phi = s.x == e.x ? std::numbers::pi / 2 : std::atan((e.y - s.y) / (e.x - s.x));
  // Move the phase point by whole pattern lengths to the pattern start at or
  // before the segment's lower end.
  if (std::fabs(q.y - s.y) <= 1e-6 && std::fabs(q.y - e.y) <= 1e-6) {
    const TF2DPoint a = s.x < e.x ? s : e;
    const double g = std::floor(Dist(a, q) / p);
    if (q.x > a.x)
      q.x -= (g + 1) * p;
    else
      q.x += g * p;
  } else {
    const TF2DPoint a = s.y < e.y ? s : e;
    const double g = std::floor(Dist(a, q) / p);
    const bool down = q.y > a.y;
    const double m = down ? -(g + 1) * p : g * p;  // signed move up the line
    if (std::fabs(phi - std::numbers::pi / 2) <= 1e-6) {
      q.y += m;
    } else if (std::tan(phi) >= 0) {
      q.x += m * std::cos(phi);
      q.y += m * std::sin(phi);
    } else {
      q.x -= m * std::cos(phi);
      q.y -= m * std::sin(phi);
    }
  }
  if (Dist(s, q) > Dist(e, q)) std::swap(s, e);
  double delta = Dist(s, q);
  if (!std::isfinite(delta)) {
    whole();
    return;
  }
  DashEmitter emit(s, e, len, out, maxPoints);
  auto sameSign = [&](std::size_t i) { return d[i] * d[(i + 1) % n] > 0; };
  // A dash or dot that ends where the segment ends (a pattern point on the
  // boundary) reaches the end, whichever side rounding put it on.
  auto reachesEnd = [&](double at) { return at > len || std::fabs(at - len) < 1e-6; };
  double a = 0;
  // Rounding may leave the phase a hair beyond one pattern length; more than
  // that means the phase point was off the line, and the phase is reduced.
  if (delta > p * (1 + 1e-9)) delta = std::fmod(delta, p);
  if (SameValues(delta, p, 1e-15) || delta > p) {
    if (d[0] >= 0) emit.Emit(0);
    a = 0;
  } else {
    double run = 0;
    std::size_t k = 0;
    for (; k < n; ++k) {
      run += std::fabs(d[k]);
      if (run > delta || std::fabs(run - delta) < 1e-6) break;
    }
    if (k == n) return;
    if (d[k] >= 0) emit.Emit(0);
    a = std::max(0.0, run - delta);
    if (reachesEnd(a)) {
      if (d[k] >= 0) emit.Emit(len);
      return;
    }
    if (!sameSign(k)) emit.Emit(a);
    for (std::size_t j = k + 1; j < n; ++j) {
      a += std::fabs(d[j]);
      if (reachesEnd(a)) {
        if (d[j] >= 0) emit.Emit(len);
        return;
      }
      if (!sameSign(j)) emit.Emit(a);
    }
  }
  for (std::size_t i = 0;; i = (i + 1) % n) {
    a += std::fabs(d[i]);
    if (reachesEnd(a)) {
      if (d[i] >= 0) emit.Emit(len);
      return;
    }
    if (!sameSign(i)) emit.Emit(a);
  }
}

}  // namespace

void HatchDashWalk(const TF2DPoint& s, const TF2DPoint& e, TF2DPoint q,
                   std::span<const double> dashes, std::vector<TFPoint>& out,
                   std::size_t maxPoints) {
  std::vector<double> prepared;
  PrepareDashes(dashes, prepared);
  Walk(s, e, q, prepared, out, maxPoints);
}

void GenerateHatchPatternLines(const TsgCADHatchPatternData& pattern,
                               std::span<const std::span<const TF2DPoint>> rings, const TFRect& box,
                               const TsgHatchBudget& budget, TFPointList& out,
                               std::uint8_t& style) {
  Meter meter(budget);
  std::vector<HatchLine> lines;
  FamilyClip clip;
  std::vector<double> inside;
  std::vector<double> dashes;
  std::vector<TFPoint> scratch;
  for (const TsgHatchPatternLine& rec : pattern.PatternLines()) {
    GenerateFamily(rec, box, meter, lines, style);
    meter.CheckTime();
    if (lines.empty()) continue;
    clip = FamilyClip{};
    if (!PrepareClip(lines, rings, meter, clip)) continue;
    const bool dashed = rec.HasDashes && rec.Dashes && rec.Dashes->Count() >= 2;
    if (dashed) {
      // Lines pointing backwards walk their dashes in reverse order.
      std::vector<double> list(rec.Dashes->begin(), rec.Dashes->end());
      const double angle = rec.LineAngle - 360.0 * std::floor(rec.LineAngle / 360.0);
      if (angle >= 180.0) std::reverse(list.begin(), list.end());
      PrepareDashes(list, dashes);
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if ((i & 255) == 255) meter.CheckTime();
      InsideIntervals(clip, i, inside);
      const TF2DPoint& a = lines[i].A;
      const double base = clip.u0[i];
      for (std::size_t k = 0; k + 1 < inside.size(); k += 2) {
        const double f0 = inside[k] - base, f1 = inside[k + 1] - base;
        const TF2DPoint s{a.x + clip.d.x * f0, a.y + clip.d.y * f0};
        const TF2DPoint e{a.x + clip.d.x * f1, a.y + clip.d.y * f1};
        if (!dashed) {
          if (out.size() + 2 > budget.MaxPoints) throw EsgLimitMemoryUsesException();
          out.Add(TFPoint{s.x, s.y, 0});
          out.Add(TFPoint{e.x, e.y, 0});
          continue;
        }
        scratch.clear();
        Walk(s, e, lines[i].Q, dashes, scratch,
             std::min<std::uint64_t>(meter.Left() / 24 + 1, budget.MaxPoints + 1));
        meter.CheckTime();
        meter.Add(24 * static_cast<std::uint64_t>(scratch.size()));
        if (scratch.size() % 2 != 0) scratch.pop_back();
        if (out.size() + scratch.size() > budget.MaxPoints) throw EsgLimitMemoryUsesException();
        out.AddRange(scratch);
      }
    }
  }
}

}  // namespace plotwright
