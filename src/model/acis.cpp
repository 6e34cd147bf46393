/*
 * Turns the text records of an embedded solid model into wires that can be drawn. Binary data is
 * first rewritten by SabToSatText into the same kind of text lines, so a single parser serves both
 * forms. SatWireframe parses the lines into records, takes the placement from the first body and
 * then follows each edge's pointers to its vertices and curve, sampling ellipses and splines into
 * points. The entity stores the lines and builds its child lines and polylines on the first
 * Prepare after text is added. Edges that cannot be read are left out, and the others are still
 * drawn.
 */
#include "model/acis.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <unordered_map>

#include "model/curves.h"
#include "model/polylines.h"

namespace plotwright {

namespace {

// --- text records -----------------------------------------------------------

struct TSatRecord {
  // A view into the owning document's text, like the tokens, so a record must not outlive its
  // TSatDocument.
  std::string_view Name;
  std::size_t First = 0;  // first token after the name
  std::size_t End = 0;    // the terminator's position
};

// Joins the stored lines into one text, cuts it into tokens and groups the tokens into records.
// Everything happens in the constructor, and the records do not change afterwards, so pointers
// returned by Record and Target stay valid while the document lives and can serve as map keys. The
// tokens are views into text_, so the object must stay where it was built: in a copy they would
// still point at the first object's text.
class TSatDocument {
 public:
  explicit TSatDocument(std::span<const std::string> lines) {
    const bool encoded = SatIsEncoded(lines);
    // Header: the version line, then (from version 2) the product line and
    // the units line, which begin with a number or a counted string; the
    // records begin with their names.
    bool first = true;
    // True until the first line that looks like a record. Header lines must be kept out of text_,
    // because pointers count records from the first one and a stray header record would shift
    // every index.
    bool header = true;
    for (const std::string& line : lines) {
      if (header) {
        const std::string plain = DecodeSatLine(line, encoded);
        const std::size_t i = plain.find_first_not_of(' ');
        if (first) {
          // From version 7 every record has a number after its attributes.
          long version = 0;
          if (i != std::string::npos)
            std::from_chars(plain.data() + i, plain.data() + plain.size(), version);
          // The version is the first number of the first line, so a line starting with 700 sets
          // the flag and one starting with 400 does not. An unreadable line leaves the version at
          // 0.
          numbered_ = version >= 700;
          first = false;
          continue;
        }
        // Blank lines, lines starting with a digit and counted strings still belong to the header.
        // A record that carries its number starts with a minus sign, so it ends the header as a
        // bare name does.
        if (i == std::string::npos || (plain[i] >= '0' && plain[i] <= '9') || plain[i] == '@')
          continue;
        header = false;
        text_ += plain;
        text_ += ' ';
        continue;
      }
      text_ += DecodeSatLine(line, encoded);
      // The blank keeps the last token of one line apart from the first token of the next, so a
      // token cannot run across a line break.
      text_ += ' ';
    }
    // Tokenize needs the finished text, since growing it later could move the buffer under the
    // views. Split then works on the tokens.
    Tokenize();
    Split();
  }

  std::size_t Count() const { return records_.size(); }
  const TSatRecord& Record(std::size_t i) const { return records_[i]; }
  std::string_view Token(std::size_t i) const { return tokens_[i]; }
  // The record a pointer token names, or nullptr.
  const TSatRecord* Target(std::string_view token) const {
    // Turns "$3" into the fourth record. "$-1" is the null pointer of the format and gives
    // nullptr, as does an index past the last record, so callers may pass any token without
    // checking it first.
    if (token.size() < 2 || token[0] != '$') return nullptr;
    long long index = -1;
    const auto r = std::from_chars(token.data() + 1, token.data() + token.size(), index);
    if (r.ec != std::errc() || index < 0 || static_cast<std::size_t>(index) >= records_.size())
      return nullptr;
    return &records_[static_cast<std::size_t>(index)];
  }
  // The numbers after the record's last pointer.
  std::vector<double> Numbers(const TSatRecord& r) const {
    // Past the attributes pointer (and the record number from version 7).
    std::size_t from = std::min(r.End, r.First + (numbered_ ? 2 : 1));
    // Each pointer found moves the start past itself. With numbered records, the tokens "$-1 -1
    // $-1 1 2 3" first skip two, then the last pointer, leaving 1, 2 and 3.
    for (std::size_t i = from; i < r.End; ++i)
      if (!tokens_[i].empty() && tokens_[i][0] == '$') from = i + 1;
    std::vector<double> values;
    for (std::size_t i = from; i < r.End; ++i) {
      double v = 0.0;
      const std::string_view t = tokens_[i];
      const auto res = std::from_chars(t.data(), t.data() + t.size(), v);
      // Stops at the first token that is not wholly a number, so words after the values end the
      // list and nothing behind them is picked up. Callers must check the size before indexing.
      if (res.ec != std::errc() || res.ptr != t.data() + t.size()) break;
      values.push_back(v);
    }
    return values;
  }

 private:
  void Tokenize() {
    std::size_t i = 0;
    const std::size_t n = text_.size();
    while (i < n) {
      while (i < n && static_cast<unsigned char>(text_[i]) <= ' ') ++i;
      if (i >= n) break;
      const std::size_t start = i;
      while (i<n&& static_cast<unsigned char>(text_[i])> ' ' && text_[i] != '#') ++i;
      if (i > start) tokens_.emplace_back(text_.data() + start, i - start);
      // The terminator becomes a token of its own even when it touches the text before it, so "3#"
      // gives "3" and "#". Split depends on this to find where records end.
      if (i < n && text_[i] == '#') {
        tokens_.emplace_back(text_.data() + i, 1);
        ++i;
      }
    }
  }

  void Split() {
    std::size_t i = 0;
    while (i < tokens_.size()) {
      // The leading number is skipped and not stored. Pointers are resolved by position in
      // records_, so the records have to appear in the order of their numbers, starting at 0.
      std::size_t nameAt = i;
      // Records may carry their number first ("-12 edge ...").
      if (tokens_[i].size() > 1 && tokens_[i][0] == '-' &&
          tokens_[i].find_first_not_of("0123456789", 1) == std::string_view::npos)
        ++nameAt;
      if (nameAt >= tokens_.size()) break;
      TSatRecord record;
      record.Name = tokens_[nameAt];
      // The end marker is not a record, and whatever follows it is ignored.
      if (record.Name.starts_with("End-of-")) break;
      record.First = nameAt + 1;
      std::size_t end = record.First;
      while (end < tokens_.size() && tokens_[end] != "#") ++end;
      // End is the position of the "#", or the token count when the last record has none. In both
      // cases First to End, without End, is the range that may be read.
      record.End = end;
      records_.push_back(record);
      i = end + 1;
    }
  }

  std::string text_;
  bool numbered_ = false;
  std::vector<std::string_view> tokens_;
  std::vector<TSatRecord> records_;
};

TFPoint Add(const TFPoint& a, const TFPoint& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
TFPoint Sub(const TFPoint& a, const TFPoint& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
TFPoint Mul(const TFPoint& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(const TFPoint& a, const TFPoint& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
TFPoint Cross(const TFPoint& a, const TFPoint& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Norm(const TFPoint& a) { return std::sqrt(Dot(a, a)); }
bool Finite(const TFPoint& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// The body's placement: rows of the rotation, translation and scale.
struct TSatTransform {
  TFPoint Row[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  TFPoint Offset{0, 0, 0};
  double Scale = 1.0;
  TFPoint Apply(const TFPoint& p) const {
    // The point is treated as a row vector: each row is weighted by one coordinate, and the scale
    // comes before the offset. With identity rows, scale 2 and offset (10, 0, 0), the point (1, 2,
    // 3) becomes (12, 4, 6).
    const TFPoint r = Add(Add(Mul(Row[0], p.x), Mul(Row[1], p.y)), Mul(Row[2], p.z));
    return Add(Mul(r, Scale), Offset);
  }
};

// Follows the vertex record to its "point" record and reads the coordinates. Pointers to other
// kinds of record are passed over. It returns false when there is no such record, or when it has
// fewer than three numbers or one that is not finite.
bool PointOf(const TSatDocument& doc, const TSatRecord& vertex, TFPoint& out) {
  for (std::size_t i = vertex.First; i < vertex.End; ++i) {
    const TSatRecord* p = doc.Target(doc.Token(i));
    if (p == nullptr || p->Name != "point") continue;
    const std::vector<double> v = doc.Numbers(*p);
    if (v.size() < 3) return false;
    out = {v[0], v[1], v[2]};
    return Finite(out);
  }
  return false;
}

// Points of an elliptic arc from a to b (the whole ellipse when they meet),
// counterclockwise about the normal.
void EllipseArc(const std::vector<double>& v, const TFPoint& a, const TFPoint& b,
                std::vector<TFPoint>& out) {
  // Ten numbers are read without a check here, so the caller must make sure they exist: centre,
  // normal, major axis and axis ratio.
  const TFPoint centre{v[0], v[1], v[2]};
  TFPoint normal{v[3], v[4], v[5]};
  const TFPoint major{v[6], v[7], v[8]};
  const double ratio = v[9];
  const double ra = Norm(major);
  const double nn = Norm(normal);
  // The negated comparisons also catch NaN, which a plain "less than" would let through. Returning
  // with out empty tells the caller to drop the edge.
  if (!(ra > 1e-12) || !(nn > 1e-12) || !std::isfinite(ratio) || !(ratio > 0.0) || !Finite(centre))
    return;
  normal = Mul(normal, 1.0 / nn);
  const TFPoint u = Mul(major, 1.0 / ra);
  const TFPoint w = Cross(normal, u);
  const double rb = ra * ratio;
  // Gives the ellipse's own parameter, not the geometric angle: dividing by the two radii first
  // maps the ellipse to a circle. The sampling loop uses the same parameter, so the arc starts and
  // ends at the vertices when they lie on the ellipse.
  const auto param = [&](const TFPoint& p) {
    const TFPoint d = Sub(p, centre);
    return std::atan2(Dot(d, w) / rb, Dot(d, u) / ra);
  };
  constexpr double kTurn = 2.0 * std::numbers::pi;
  const double t0 = param(a);
  // Both angles lie between minus pi and pi, so the difference may be negative. From 170 to -170
  // degrees it is -340, and adding one turn gives the 20 degrees that are meant.
  double sweep = param(b) - t0;
  // This has to be tested on the points, with a tolerance that grows with the radius. Rounding
  // could otherwise turn a full ellipse into a tiny sweep.
  if (Norm(Sub(a, b)) <= 1e-9 * (1.0 + ra)) {
    sweep = kTurn;
  } else {
    while (sweep <= 0.0) sweep += kTurn;
    while (sweep > kTurn) sweep -= kTurn;
  }
  // A full turn takes 72 steps of 5 degrees and a shorter arc its share, rounded up. The minimum
  // of 2 gives even a tiny arc a middle point.
  const int steps = std::max(2, static_cast<int>(std::ceil(sweep / kTurn * 72.0)));
  for (int i = 0; i <= steps; ++i) {
    const double t = t0 + sweep * i / steps;
    out.push_back(Add(centre, Add(Mul(u, ra * std::cos(t)), Mul(w, rb * std::sin(t)))));
  }
}

// --- spline curves ----------------------------------------------------------

// A B-spline as the modeller keeps it: the degree, the knots without their
// outermost copies (each end knot appears degree times), control points and,
// for rational splines, their weights.
struct TSatSpline {
  int Degree = 0;
  bool Closed = false;
  // For n points the complete vector holds n + Degree + 1 knots. SplinePoint and SampleSpline
  // index it on that basis.
  std::vector<double> Knots;  // complete: one more copy at each end
  std::vector<TFPoint> Points;
  std::vector<double> Weights;  // empty unless rational
};

// Accepts a token only if all of it is a number and the value is finite, because from_chars also
// reads "inf" and "nan".
bool IsNumber(std::string_view t, double& v) {
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  return r.ec == std::errc() && r.ptr == t.data() + t.size() && std::isfinite(v);
}

// Reads the first spline of a curve record: "nubs" (polynomial) or "nurbs"
// (rational), degree, closure, the count of distinct knots, knot and
// multiplicity pairs, then the control points (x y z, and w when rational).
// False when the record holds none or the numbers do not add up.
bool SplineOf(const TSatDocument& doc, const TSatRecord& curve, TSatSpline& out) {
  constexpr int kMaxDegree = 25;
  constexpr std::size_t kMaxPoints = 1u << 16;
  std::size_t i = curve.First;
  while (i < curve.End && doc.Token(i) != "nubs" && doc.Token(i) != "nurbs") ++i;
  if (i >= curve.End) return false;
  const bool rational = doc.Token(i) == "nurbs";
  double value = 0.0;
  // Steps forward before reading, so i stays on the last token consumed. Every read in this
  // function follows that rule, which is why the closure word is fetched with ++i as well.
  auto number = [&](double& v) { return ++i < curve.End && IsNumber(doc.Token(i), v); };
  if (!number(value) || value < 1 || value > kMaxDegree) return false;
  out.Degree = static_cast<int>(value);
  // Closure: a word in text, an enumeration value in binary data (0 open,
  // 1 closed, 2 periodic).
  if (++i >= curve.End) return false;
  const std::string_view closure = doc.Token(i);
  // A periodic spline is refused, so its edge gives no wire.
  if (closure == "periodic" || closure == "2") return false;
  out.Closed = closure == "closed" || closure == "1";
  if (!out.Closed && closure != "open" && closure != "0") return false;
  // A count larger than the number of tokens left cannot be real, so it is refused before the loop
  // starts.
  if (!number(value) || value < 2 || value > static_cast<double>(curve.End - i)) return false;
  const auto distinct = static_cast<std::size_t>(value);
  std::vector<double> knots;
  for (std::size_t k = 0; k < distinct; ++k) {
    double knot = 0.0, multiplicity = 0.0;
    if (!number(knot) || !number(multiplicity)) return false;
    if (multiplicity < 1 || multiplicity > out.Degree + 1) return false;
    // Knots must not decrease, since SplinePoint finds the span by binary search.
    if (!knots.empty() && knot < knots.back()) return false;
    if (knots.size() + static_cast<std::size_t>(multiplicity) > kMaxPoints) return false;
    knots.insert(knots.end(), static_cast<std::size_t>(multiplicity), knot);
  }
  // n knots stored give n - degree + 1 control points, of which there are
  // at least degree + 1.
  if (knots.size() < 2 * static_cast<std::size_t>(out.Degree)) return false;
  // For a cubic with the pairs "0 3 1 3" the stored knots are 0 0 0 1 1 1, so 6 - 3 + 1 = 4
  // control points follow. Adding one copy at each end gives the 8 knots that 4 points of degree 3
  // need.
  const std::size_t count = knots.size() - static_cast<std::size_t>(out.Degree) + 1;
  const std::size_t dims = rational ? 4 : 3;
  // Checks that the record still has enough tokens before the points are read, so a large claimed
  // count cannot start a long loop.
  if (count * dims > curve.End - i) return false;
  out.Knots.clear();
  out.Knots.push_back(knots.front());
  out.Knots.insert(out.Knots.end(), knots.begin(), knots.end());
  out.Knots.push_back(knots.back());
  // The domain, from knot degree to knot count, is not empty.
  if (!(out.Knots[count] > out.Knots[static_cast<std::size_t>(out.Degree)])) return false;
  out.Points.clear();
  out.Weights.clear();
  for (std::size_t k = 0; k < count; ++k) {
    TFPoint p;
    if (!number(p.x) || !number(p.y) || !number(p.z)) return false;
    out.Points.push_back(p);
    if (rational) {
      double w = 0.0;
      // Weights must be positive, because SplinePoint divides by a blend of them at the end.
      if (!number(w) || !(w > 0.0)) return false;
      out.Weights.push_back(w);
    }
  }
  return true;
}

// The point at parameter t (de Boor's algorithm, in homogeneous form when
// rational).
TFPoint SplinePoint(const TSatSpline& s, double t, std::vector<double>& work) {
  const int p = s.Degree;
  const std::vector<double>& u = s.Knots;
  const std::size_t n = s.Points.size();
  // The span: u[k] <= t < u[k + 1], with p <= k < n.
  const auto past = std::upper_bound(u.begin() + p, u.begin() + static_cast<std::ptrdiff_t>(n), t);
  // At the end of the domain the search stops at index n, so k becomes n - 1 and the last span is
  // used. The max keeps k at p or above if t falls just below the domain.
  const std::size_t k =
      std::max(static_cast<std::size_t>(p), static_cast<std::size_t>(past - u.begin()) - 1);
  // Four values per point: x, y and z times the weight, then the weight itself. The buffer belongs
  // to the caller, so sampling a curve does not allocate it anew for each point.
  work.assign(static_cast<std::size_t>(p + 1) * 4, 0.0);
  for (int j = 0; j <= p; ++j) {
    const std::size_t at = k - static_cast<std::size_t>(p) + static_cast<std::size_t>(j);
    const double w = s.Weights.empty() ? 1.0 : s.Weights[at];
    const TFPoint& c = s.Points[at];
    double* d = &work[static_cast<std::size_t>(j) * 4];
    d[0] = c.x * w;
    d[1] = c.y * w;
    d[2] = c.z * w;
    d[3] = w;
  }
  for (int r = 1; r <= p; ++r) {
    // Runs downwards because the blend is done in place: entry j needs entry j - 1 from the
    // previous round, before it is overwritten.
    for (int j = p; j >= r; --j) {
      const std::size_t i = k - static_cast<std::size_t>(p) + static_cast<std::size_t>(j);
      const double span = u[i + static_cast<std::size_t>(p - r) + 1] - u[i];
      // Repeated knots give a span of zero, and the factor 0 avoids the division. For degree 1
      // with knots 0 0 1 2 2 and t = 0.5, the factor is (0.5 - 0) / 1, so the result lies halfway
      // between the first two points.
      const double a = span > 0.0 ? (t - u[i]) / span : 0.0;
      double* d = &work[static_cast<std::size_t>(j) * 4];
      const double* e = &work[static_cast<std::size_t>(j - 1) * 4];
      for (int c = 0; c < 4; ++c) d[c] = (1.0 - a) * e[c] + a * d[c];
    }
  }
  const double* d = &work[static_cast<std::size_t>(p) * 4];
  return {d[0] / d[3], d[1] / d[3], d[2] / d[3]};
}

// A spline curve sampled over its whole domain (empty when it cannot be
// used); closed curves end where they begin.
struct TSatSampledCurve {
  std::vector<TFPoint> Points;
  bool Closed = false;
};

// Samples a spline, 16 points a span, while the work budget (point
// evaluations times their cost) lasts.
TSatSampledCurve SampleSpline(const TSatSpline& s, std::size_t& budget) {
  TSatSampledCurve out;
  const std::size_t spans = s.Points.size() - static_cast<std::size_t>(s.Degree);
  // The limits override the 16 per span: a single span still gets 32 steps, and a very long spline
  // gets no more than 2048.
  const std::size_t steps = std::clamp<std::size_t>(spans * 16, 32, 2048);
  // One evaluation grows with the square of the degree. A single cubic span costs 33 * 16 = 528
  // units.
  const auto cost = (steps + 1) * static_cast<std::size_t>((s.Degree + 1) * (s.Degree + 1));
  if (cost > budget) {
    // Emptying the budget makes each later spline fail here as well, since the cost is at least 1.
    // Splines sampled earlier stay usable.
    budget = 0;
    return out;
  }
  budget -= cost;
  const double t0 = s.Knots[static_cast<std::size_t>(s.Degree)];
  const double t1 = s.Knots[s.Points.size()];
  std::vector<double> work;
  out.Points.reserve(steps + 1);
  for (std::size_t i = 0; i <= steps; ++i) {
    const TFPoint p = SplinePoint(s, t0 + (t1 - t0) * static_cast<double>(i) / steps, work);
    // One bad point discards the whole curve, so the edges that use it are dropped and not drawn
    // with gaps.
    if (!Finite(p)) return {};
    out.Points.push_back(p);
  }
  out.Closed = s.Closed;
  return out;
}

// The part of a sampled curve from a to b: the run between the samples
// nearest to the two vertices (forward: in the curve's direction; a closed
// curve may be passed through its seam). The whole curve when a and b meet.
void CurveArc(const TSatSampledCurve& curve, const TFPoint& a, const TFPoint& b, bool forward,
              std::vector<TFPoint>& out) {
  const std::vector<TFPoint>& samples = curve.Points;
  if (samples.size() < 2) return;
  if (Norm(Sub(a, b)) <= 1e-9 * (1.0 + Norm(a))) {
    out = samples;
    return;
  }
  // Returns the first of equally near samples. On a closed curve a vertex at the seam therefore
  // matches sample 0 and not the equal last one.
  const auto nearest = [&samples](const TFPoint& q) {
    std::size_t best = 0;
    double dist = Dot(Sub(samples[0], q), Sub(samples[0], q));
    for (std::size_t i = 1; i < samples.size(); ++i) {
      const double d = Dot(Sub(samples[i], q), Sub(samples[i], q));
      if (d < dist) {
        dist = d;
        best = i;
      }
    }
    return best;
  };
  // Against the curve's direction the run is taken from b to a, so from and to follow the sampled
  // order on a closed curve.
  const std::size_t from = nearest(forward ? a : b);
  const std::size_t to = nearest(forward ? b : a);
  if (from <= to) {
    out.assign(samples.begin() + static_cast<std::ptrdiff_t>(from),
               samples.begin() + static_cast<std::ptrdiff_t>(to) + 1);
  } else if (curve.Closed) {
    // Across the seam (the last sample is the first one again).
    out.assign(samples.begin() + static_cast<std::ptrdiff_t>(from), samples.end());
    // Starts at sample 1 because sample 0 repeats the last one. With 33 samples, from 30 and to 2
    // give samples 30, 31, 32, 1 and 2.
    out.insert(out.end(), samples.begin() + 1,
               samples.begin() + static_cast<std::ptrdiff_t>(to) + 1);
  } else {
    // An open curve has no seam to cross, so the stretch between the two samples is copied and
    // turned round to begin at from.
    out.assign(samples.begin() + static_cast<std::ptrdiff_t>(to),
               samples.begin() + static_cast<std::ptrdiff_t>(from) + 1);
    std::reverse(out.begin(), out.end());
  }
  // Both vertices fell on the same sample. The empty result makes the caller drop the edge.
  if (out.size() < 2) {
    out.clear();
    return;
  }
  // The ends are the vertices themselves.
  out.front() = forward ? a : b;
  // The samples only come near the vertices, so the ends are replaced to let neighbouring edges
  // meet exactly.
  out.back() = forward ? b : a;
}

// Whether a curve record runs against its spline: its sense, just before
// the spline data, is "reversed" (a true logical in binary data).
bool CurveReversed(const TSatDocument& doc, const TSatRecord& curve) {
  // Starts one past First so that the token before the brace still belongs to this record. Only
  // the first brace counts.
  for (std::size_t i = curve.First + 1; i < curve.End; ++i)
    if (doc.Token(i) == "{") return doc.Token(i - 1) == "reversed" || doc.Token(i - 1) == "T";
  return false;
}

// --- binary data ------------------------------------------------------------

class TSabReader {
 public:
  explicit TSabReader(std::span<const std::uint8_t> d) : d_(d) {}
  // The read methods do no checking of their own, so this must be asked before each of them. The
  // subtraction is unsigned and needs at_ to be at most the data size, which also limits what may
  // be passed to Seek.
  bool Has(std::size_t n) const { return n <= d_.size() - at_; }
  std::uint8_t U8() { return d_[at_++]; }
  std::uint32_t U32() {
    // The bytes are put together by shifts, lowest first, so the result does not depend on the
    // byte order of the machine.
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t{d_[at_++]} << (8 * i);
    return v;
  }
  double F64() {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= std::uint64_t{d_[at_++]} << (8 * i);
    double r;
    std::memcpy(&r, &v, 8);
    return r;
  }
  float F32() {
    const std::uint32_t v = U32();
    float r;
    std::memcpy(&r, &v, 4);
    return r;
  }
  // Returns a view into the input data, to be copied before that data goes away.
  std::string_view Str(std::size_t n) {
    std::string_view s(reinterpret_cast<const char*>(d_.data() + at_), n);
    at_ += n;
    return s;
  }
  std::size_t At() const { return at_; }
  void Seek(std::size_t at) { at_ = at; }

 private:
  std::span<const std::uint8_t> d_;
  std::size_t at_ = 0;
};

void AppendNumber(std::string& out, double v) {
  char buf[32];
  // Writes the shortest text that reads back as the same double, so passing binary values through
  // text loses no precision.
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void AppendInt(std::string& out, long long v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// A string item, kept as one token.
void AppendString(std::string& out, std::string_view s) {
  out += '@';
  AppendInt(out, static_cast<long long>(s.size()));
  out += ' ';
  // Blanks, control characters and "#" would split the token or end the record in Tokenize, so
  // they become "_". The string "a b" is written as "@3 a_b".
  for (char c : s) out += static_cast<unsigned char>(c) <= ' ' || c == '#' ? '_' : c;
}

// One tagged item into out; false at the end of the data or on a malformed
// item. name: the record name being assembled from its parts.
enum class TSabItem { Value, NameDone, Terminator, Stop };

TSabItem ReadSabItem(TSabReader& r, std::string& out, std::string& name) {
  // In each case the needed size is checked before anything is appended, so a truncated item
  // leaves out and name as they were. The reader has already moved past the tag by then, so
  // callers have to give up on Stop.
  if (!r.Has(1)) return TSabItem::Stop;
  const std::uint8_t tag = r.U8();
  auto sep = [&out] {
    if (!out.empty() && out.back() != ' ') out += ' ';
  };
  switch (tag) {
    case 0x02:
      if (!r.Has(1)) return TSabItem::Stop;
      sep();
      AppendInt(out, static_cast<std::int8_t>(r.U8()));
      return TSabItem::Value;
    case 0x03: {
      if (!r.Has(2)) return TSabItem::Stop;
      const auto v = static_cast<std::int16_t>(r.U8() | (r.U8() << 8));
      sep();
      AppendInt(out, v);
      return TSabItem::Value;
    }
    case 0x04:
    case 0x15:
      if (!r.Has(4)) return TSabItem::Stop;
      sep();
      AppendInt(out, static_cast<std::int32_t>(r.U32()));
      return TSabItem::Value;
    case 0x05:
      if (!r.Has(4)) return TSabItem::Stop;
      sep();
      AppendNumber(out, r.F32());
      return TSabItem::Value;
    case 0x06:
      if (!r.Has(8)) return TSabItem::Stop;
      sep();
      AppendNumber(out, r.F64());
      return TSabItem::Value;
    case 0x07:
    case 0x08:
    case 0x09:
    case 0x12: {
      // The string's length comes first, in 1, 2 or 4 bytes depending on the tag. It is checked
      // against the data left before the string is taken.
      const std::size_t width = tag == 0x08 ? 2 : tag == 0x09 ? 4 : 1;
      if (!r.Has(width)) return TSabItem::Stop;
      std::size_t n = 0;
      for (std::size_t i = 0; i < width; ++i) n |= std::size_t{r.U8()} << (8 * i);
      if (!r.Has(n)) return TSabItem::Stop;
      sep();
      AppendString(out, r.Str(n));
      return TSabItem::Value;
    }
    case 0x0A:
    case 0x0B:
      sep();
      out += tag == 0x0A ? 'T' : 'F';
      return TSabItem::Value;
    case 0x0C:
      if (!r.Has(4)) return TSabItem::Stop;
      sep();
      out += '$';
      AppendInt(out, static_cast<std::int32_t>(r.U32()));
      return TSabItem::Value;
    case 0x0D:
    case 0x0E: {
      if (!r.Has(1)) return TSabItem::Stop;
      const std::size_t n = r.U8();
      if (!r.Has(n)) return TSabItem::Stop;
      name += r.Str(n);
      if (tag == 0x0E) {
        // Marks a part that has more to follow, so "ellipse" and then "curve" build the name
        // "ellipse-curve" that SatWireframe looks for.
        name += '-';
        return TSabItem::Value;
      }
      return TSabItem::NameDone;
    }
    case 0x0F:
      sep();
      out += '{';
      return TSabItem::Value;
    case 0x10:
      sep();
      out += '}';
      return TSabItem::Value;
    case 0x11:
      return TSabItem::Terminator;
    case 0x13:
    case 0x14:
      if (!r.Has(24)) return TSabItem::Stop;
      for (int i = 0; i < 3; ++i) {
        sep();
        AppendNumber(out, r.F64());
      }
      return TSabItem::Value;
    case 0x16:
      if (!r.Has(16)) return TSabItem::Stop;
      for (int i = 0; i < 2; ++i) {
        sep();
        AppendNumber(out, r.F64());
      }
      return TSabItem::Value;
    default:
      return TSabItem::Stop;
  }
}

}  // namespace

// --- stored lines -------------------------------------------------------------

std::string DecodeSatLine(std::string_view line, bool encoded) {
  std::string out;
  out.reserve(line.size());
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    // The blank after a caret is dropped, in plain lines too. In encoded text the caret stands for
    // "A", since 159 - 94 = 65.
    if (c == '^' && i + 1 < line.size() && line[i + 1] == ' ') ++i;
    const auto u = static_cast<unsigned char>(c);
    // The mapping is its own inverse: "h" (104) becomes "7" (55), and "7" becomes "h". Blanks and
    // bytes from 159 upwards stay as they are.
    if (encoded && u > ' ' && u < 159) c = static_cast<char>(159 - u);
    out += c;
  }
  return out;
}

bool SatIsEncoded(std::span<const std::string> lines) {
  for (const std::string& line : lines) {
    for (char c : line) {
      if (static_cast<unsigned char>(c) <= ' ') continue;
      // The text starts with the version number, so the first visible character decides. Encoded
      // digits appear as the letters "f" to "o" and so are not taken for digits.
      return !(c >= '0' && c <= '9');
    }
  }
  return false;
}

bool SabToSatText(std::span<const std::uint8_t> data, std::vector<std::string>& lines) {
  constexpr std::string_view kAcis = "ACIS BinaryFile";
  constexpr std::string_view kAsm = "ASM BinaryFile4";
  // Both signatures are 15 characters long, and the 16 bytes after them hold the four header
  // integers. This one check therefore covers the U32 calls below, which do none.
  if (data.size() < kAcis.size() + 16) return false;
  const std::string_view magic(reinterpret_cast<const char*>(data.data()), kAcis.size());
  if (magic != kAcis && magic != kAsm) return false;
  TSabReader r(data);
  r.Seek(kAcis.size());
  std::string line;
  for (int i = 0; i < 4; ++i) {
    if (i) line += ' ';
    AppendInt(line, static_cast<std::int32_t>(r.U32()));
  }
  lines.push_back(std::move(line));
  // The product line (strings) and the units line (three numbers).
  std::string product, units, name;
  int numbers = 0;
  while (numbers < 3) {
    const std::size_t at = r.At();
    // Returns true from here on even when the data ends early, so the lines converted so far are
    // kept. False means only that the signature or the minimum size did not fit.
    if (!r.Has(1)) return true;
    const std::uint8_t tag = r.U8();
    // Looks at the tag and steps back, because the tag decides which header line receives the item
    // and ReadSabItem has to read it again.
    r.Seek(at);
    std::string& target = tag == 0x06 ? units : product;
    if (ReadSabItem(r, target, name) != TSabItem::Value) return true;
    if (tag == 0x06) ++numbers;
  }
  lines.push_back(std::move(product));
  lines.push_back(std::move(units));
  // Records: the name's parts, then values up to the terminator.
  std::string values;
  name.clear();
  bool named = false;
  for (;;) {
    const TSabItem item = ReadSabItem(r, values, name);
    if (item == TSabItem::Stop) return true;
    if (item == TSabItem::NameDone && !named) {
      if (name.starts_with("End-of-")) return true;
      named = true;
      continue;
    }
    if (item == TSabItem::Terminator) {
      // A record without a name still gets a line with a placeholder. Leaving it out would shift
      // the positions by which pointers find their records.
      std::string record = name.empty() ? std::string("?") : name;
      if (!values.empty()) record += ' ' + values;
      record += " #";
      lines.push_back(std::move(record));
      values.clear();
      name.clear();
      named = false;
    }
  }
}

std::vector<TsgSatWire> SatWireframe(std::span<const std::string> lines) {
  std::vector<TsgSatWire> wires;
  const TSatDocument doc(lines);
  // Stays the identity when there is no body, no transform or no complete set of finite numbers,
  // so the wires then keep the model's own coordinates.
  TSatTransform placement;
  for (std::size_t i = 0; i < doc.Count(); ++i) {
    const TSatRecord& body = doc.Record(i);
    if (body.Name != "body") continue;
    for (std::size_t k = body.First; k < body.End; ++k) {
      const TSatRecord* t = doc.Target(doc.Token(k));
      if (t == nullptr || t->Name != "transform") continue;
      const std::vector<double> v = doc.Numbers(*t);
      // Nine numbers for the three rows, three for the offset and one for the scale.
      if (v.size() >= 13) {
        bool ok = true;
        for (double x : v) ok = ok && std::isfinite(x);
        if (ok) {
          for (int row = 0; row < 3; ++row)
            placement.Row[row] = {v[3 * row], v[3 * row + 1], v[3 * row + 2]};
          placement.Offset = {v[9], v[10], v[11]};
          placement.Scale = v[12];
        }
      }
      break;
    }
    // Only the first body is looked at, and its placement is applied to every edge in the
    // document.
    break;
  }
  // Keyed by the record's address, which is stable because the document is complete. An unusable
  // spline stays in the map as an empty curve, so it is not tried again for the next edge.
  std::unordered_map<const TSatRecord*, TSatSampledCurve> splines;
  // Spline evaluations of one body are bounded, whatever its data claim.
  std::size_t splineBudget = std::size_t{1} << 26;
  for (std::size_t i = 0; i < doc.Count(); ++i) {
    const TSatRecord& edge = doc.Record(i);
    if (edge.Name != "edge") continue;
    const TSatRecord* vertices[2] = {nullptr, nullptr};
    const TSatRecord* curve = nullptr;
    bool reversed = false;
    for (std::size_t k = edge.First; k < edge.End; ++k) {
      const std::string_view token = doc.Token(k);
      // The sense follows the curve: a word, a logical, or in the oldest
      // versions 0 or 1.
      if (curve != nullptr && (token == "reversed" || token == "T" ||
                               (token == "1" && doc.Target(doc.Token(k - 1)) == curve))) {
        reversed = true;
        break;
      }
      // Ends the scan at the sense word, so nothing after it can be mistaken for a vertex or a
      // sense.
      if (curve != nullptr && (token == "forward" || token == "F")) break;
      const TSatRecord* target = doc.Target(token);
      if (target == nullptr) continue;
      if (target->Name == "vertex") {
        if (vertices[0] == nullptr)
          vertices[0] = target;
        else if (vertices[1] == nullptr)
          vertices[1] = target;
      } else if (curve == nullptr && target->Name.ends_with("curve")) {
        curve = target;
      }
    }
    if (vertices[0] == nullptr || curve == nullptr) continue;
    // An edge that names one vertex starts and ends there. An ellipse or spline then gives its
    // whole curve, while a straight edge has no length and is skipped.
    if (vertices[1] == nullptr) vertices[1] = vertices[0];
    TFPoint a, b;
    if (!PointOf(doc, *vertices[0], a) || !PointOf(doc, *vertices[1], b)) continue;
    TsgSatWire wire;
    if (curve->Name == "straight-curve") {
      if (a == b) continue;
      wire.Points = {a, b};
    } else if (curve->Name == "ellipse-curve") {
      const std::vector<double> v = doc.Numbers(*curve);
      if (v.size() < 10) continue;
      // EllipseArc runs counterclockwise only, so a reversed edge is drawn from its end to its
      // start. This selects the right one of the two arcs between the vertices.
      if (reversed)
        EllipseArc(v, b, a, wire.Points);
      else
        EllipseArc(v, a, b, wire.Points);
      if (wire.Points.size() < 2) continue;
    } else if (curve->Name == "intcurve-curve") {
      // Each curve is read and sampled once, however many edges share it.
      auto [at, added] = splines.try_emplace(curve);
      if (added) {
        TSatSpline spline;
        if (SplineOf(doc, *curve, spline)) at->second = SampleSpline(spline, splineBudget);
      }
      // Edge and curve record each have a sense, and two reversals cancel out. The edge follows
      // the spline's direction when both are reversed or neither is.
      CurveArc(at->second, a, b, reversed == CurveReversed(doc, *curve), wire.Points);
      if (wire.Points.size() < 2) continue;
    } else {
      continue;
    }
    for (TFPoint& p : wire.Points) p = placement.Apply(p);
    wires.push_back(std::move(wire));
  }
  return wires;
}

// --- the entity ---------------------------------------------------------------

void TsgDXFACISEntity::AddSatText(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    // Empty pieces are dropped, so the pair "\r\n" counts as one break. The rest of the text after
    // the last break becomes a line of its own, and a later call does not continue it.
    if (end > start) satLines_.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  // Makes the next Prepare build the wires again from all lines collected so far.
  wiresBuilt_ = false;
}

// Replaces all children with one entity per wire. SatWireframe returns wires of at least two
// points: those with exactly two become lines, and longer ones become 3D polylines.
void TsgDXFACISEntity::BuildWires() {
  ClearChildren();
  for (const TsgSatWire& wire : SatWireframe(satLines_)) {
    TsgEntityPtr child;
    if (wire.Points.size() == 2) {
      auto line = std::make_unique<TsgDXFLine>();
      line->SetPoint(wire.Points[0]);
      line->SetPoint1(wire.Points[1]);
      child = std::move(line);
    } else {
      auto poly = std::make_unique<TsgDXFPolyline>();
      poly->SetFlags(kPoly3D);
      for (const TFPoint& p : wire.Points) poly->AddVertex(p);
      child = std::move(poly);
    }
    // The children take their look from this entity at the time the wires are built, so these
    // settings need to be in place before the first Prepare.
    child->SetLayer(Layer());
    child->SetColor(GetColor());
    child->SetLineType(LineType());
    child->SetLineWeight(LineWeight());
    child->SetLineTypeScale(LineTypeScale());
    Add(child);
  }
}

void TsgDXFACISEntity::Prepare(TsgDXFConverter* converter) {
  if (!wiresBuilt_) {
    // Set even when the text yields no wires, so unreadable data is parsed once and not on every
    // Prepare.
    wiresBuilt_ = true;
    BuildWires();
  }
  // The children must exist before this loop, which is why the wires are built first. The base
  // class has its turn after all of them are prepared.
  for (int i = 0; i < Count(); ++i) Item(i)->Prepare(converter);
  TsgDXFProxy::Prepare(converter);
}

}  // namespace plotwright
