// Readers of hatches, multi-polygons and gradient fills.
#include <algorithm>
#include <cmath>
#include <memory>

#include "dxf/dxf_graphic.h"
#include "dxf/dxf_records.h"
#include "model/converter.h"
#include "model/hatches.h"

namespace plotwright {

namespace {

// Files store true colours as 0x00RRGGBB; colours are kept with red low.
TsgColorCAD FileTrueColor(std::int32_t value) {
  // Swaps the outer bytes and keeps the middle one: 0x00FF8000 (red FF, green 80) becomes
  // 0x000080FF. A set top byte is dropped.
  const auto v = static_cast<std::uint32_t>(value);
  return TsgColorCAD::FromRGB(((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF));
}

// Reads both hatches and multi-polygons as a state machine. Group 92 opens a path and 72 an edge,
// and the meaning of most other codes depends on which edge pointer is set.
class TdxfHatch : public TdxfEntity {
 public:
  explicit TdxfHatch(bool mpolygon) : mpolygon_(mpolygon) {
    RecordClass = TdxfReaderClass::Graphic;
    if (mpolygon)
      Own(std::make_unique<TsgCADMPolygon>());
    else
      Own(std::make_unique<TsgCADHatch>());
  }

  void ReadGroup(TdxfLoader& loader) override {
    TdxfEntity::ReadGroup(loader);
    TdxfReader& r = loader.R;
    auto* hatch = dynamic_cast<TsgCADHatch*>(Model);
    if (hatch == nullptr) return;
    const int code = r.Code();
    switch (code) {
      case 91:
        // From here on, groups 10 and 20 are edge coordinates; before it they are the elevation
        // point.
        paths_ = true;
        break;
      case 92:
        // Only notes the flags. The boundary itself is made by the first edge, so a path without
        // edges adds nothing.
        flags_ = static_cast<std::uint8_t>(r.IntValue());
        path_ = nullptr;
        EndEdge();
        break;
      case 72:
        NewEdge(loader, *hatch, r.IntValue());
        break;
      case 97:
        // After a spline edge of newer files, the first 97 counts fit points and the path goes on.
        // Otherwise 97 ends the path.
        if (fitCountNext_) {
          fitCountNext_ = false;
        } else {
          path_ = nullptr;
          EndEdge();
        }
        break;
      case 98:
        // Seed points follow the paths; they belong to no edge.
        path_ = nullptr;
        EndEdge();
        break;
      case 10:
      case 20:
      case 30:
        if (!paths_) {
          if (code == 10) elevation_.x = r.FloatValue();
          if (code == 20) elevation_.y = r.FloatValue();
          if (code == 30) elevation_.z = r.FloatValue();
        } else if (code != 30) {
          EdgePoint(code == 10, r.FloatValue());
        }
        break;
      case 11:
      case 21:
        // Groups 11 and 21 are the major axis of an ellipse or the end of a line. With a spline
        // open they are ignored.
        if (ellipse_) {
          TF2DPoint m = ellipse_->MajorPoint();
          (code == 11 ? m.x : m.y) = r.FloatValue();
          ellipse_->SetMajorPoint(m);
        } else if (line_) {
          TF2DPoint e = line_->EndPoint();
          (code == 11 ? e.x : e.y) = r.FloatValue();
          line_->SetEndPoint(e);
        }
        break;
      case 40:
        // The ellipse must be tested before the arc, because arc_ is set for ellipses too and the
        // ratio would be stored as a radius.
        if (ellipse_)
          ellipse_->SetRatio(r.FloatValue());
        else if (arc_)
          arc_->SetRadius(r.FloatValue());
        else if (spline_)
          spline_->Knots().Add(static_cast<float>(Clamp(r.FloatValue())));
        break;
      case 42:
        // The bulge goes to the vertex added last, so it has to follow that vertex's coordinates.
        if (poly_)
          poly_->SetLastBulge(r.FloatValue());
        else if (spline_)
          spline_->AddWeight(static_cast<float>(Clamp(r.FloatValue())));
        break;
      case 50:
        if (arc_) arc_->SetStartParam(r.FloatValue());
        break;
      case 51:
        if (arc_) arc_->SetEndParam(r.FloatValue());
        break;
      case 73:
        // One code with three meanings by edge: closed, counterclockwise or rational.
        if (poly_)
          poly_->SetClosed(r.IntValue() != 0);
        else if (arc_)
          arc_->SetCounterClockwise(r.IntValue() != 0);
        else if (spline_)
          spline_->SetRational(r.IntValue() != 0);
        break;
      case 74:
        if (spline_) spline_->SetPeriodic(r.IntValue() != 0);
        break;
      case 94:
        if (spline_) spline_->SetDegree(r.IntValue());
        break;
      // Pattern.
      case 41:
        hatch->PatternData()->SetScaleField(r.FloatValue());
        break;
      case 52:
        hatch->PatternData()->SetAngleField(r.FloatValue());
        break;
      case 53:
        // Every 53 starts a new pattern line, and the offsets and dashes that follow belong to it.
        // Those before the first 53 are ignored.
        pattern_ = &hatch->PatternData()->AddPatternLine();
        pattern_->LineAngle = r.FloatValue();
        break;
      case 43:
      case 44:
      case 45:
      case 46:
        if (pattern_) {
          const double v = r.FloatValue();
          if (code == 43) pattern_->BasePoint.x = v;
          if (code == 44) pattern_->BasePoint.y = v;
          if (code == 45) pattern_->Offset.x = v;
          if (code == 46) pattern_->Offset.y = v;
        }
        break;
      case 79:
        if (pattern_) pattern_->SetDashCount(r.IntValue());
        break;
      case 49:
        if (pattern_) pattern_->AddDash(r.FloatValue());
        break;
      // Gradient.
      case 450:
        gradientOff_ = r.IntValue() == 0;
        break;
      case 460:
        // Radians in the file, degrees in the model: 0.7854 becomes about 45.
        hatch->SetGradientAngle(r.FloatValue() * kDxfRadToDeg);
        break;
      case 461:
        // The file stores a shift, where 0 means centred, so the value is inverted with a small
        // tolerance.
        hatch->SetGradientCentered(std::fabs(r.FloatValue()) < 1e-6 ? 1 : 0);
        break;
      case 470:
        // Works only when group 450 comes before the name; a 450 of 0 keeps the name from being
        // set.
        if (!gradientOff_) hatch->SetGradientName(r.StringValue());
        break;
      case 421:
        // True colours are counted on their own: the first goes to index 0, the second to index 1.
        hatch->SetGradientColor(trueColors_++, FileTrueColor(r.IntValue()));
        break;
      case 63:
        if (mpolygon_)
          hatch->SetFillColor(TsgColorCAD::FromIndex(r.IntValue()));
        else
          hatch->SetGradientColor(trueColors_ + indexColors_++,
                                  TsgColorCAD::FromIndex(r.IntValue()));
        break;
      default:
        break;
    }
  }

  void Commit(TdxfLoader& loader) override {
    auto* hatch = dynamic_cast<TsgCADHatch*>(Model);
    // Solid fill is bit 1 of group 70 and is known for certain only when the whole record is read,
    // hence the change of class here.
    if (hatch != nullptr && !mpolygon_ && (I(70) & 1) != 0) {
      // A solid hatch is a curve polygon with everything read so far.
      auto solid = std::make_unique<TsgCADCurvePolygon>();
      // Taken out before Assign, so the paths are handed over to the new object as they are.
      std::unique_ptr<TsgCADBoundaryData> paths = hatch->TakeBoundaries();
      solid->Assign(*hatch);
      solid->SetBoundaries(std::move(paths));
      ClearEdge();
      // Has to precede the base commit, which then fills the new object rather than the replaced
      // hatch.
      Own(std::move(solid));
    }
    TdxfEntity::Commit(loader);
    // Model may have changed above, so the earlier hatch pointer must not be used from here on.
    auto* polygon = dynamic_cast<TsgCADCurvePolygon*>(Model);
    if (polygon == nullptr) return;
    polygon->SetExtrusion(Extrusion);
    polygon->SetElevation(elevation_);
    if (mpolygon_) polygon->SetOffset(Points[1]);
    polygon->SetHatchName(std::string(DxfTrim(Str(2))));
    // Multi-polygons carry the solid flag in group 71, not 70, and keep their class.
    if (mpolygon_) polygon->SetSolidFill((I(71) & 1) != 0);
  }

 private:
  static double Clamp(double v) {
    constexpr double kMax = 3.4e38;
    // Makes the later cast to float well defined: 1e300 becomes 3.4e38, while infinities and NaN
    // become 0.
    return std::isfinite(v) ? std::clamp(v, -kMax, kMax) : 0.0;
  }

  void ClearEdge() {
    line_ = nullptr;
    arc_ = nullptr;
    ellipse_ = nullptr;
    poly_ = nullptr;
    spline_ = nullptr;
  }
  void EndEdge() {
    ClearEdge();
    // Also forgets an expected fit count, so a later 97 is not mistaken for one.
    fitCountNext_ = false;
  }

  void NewEdge(TdxfLoader& loader, TsgCADHatch& hatch, std::int32_t type) {
    // Later edges of the same path find path_ set and join the same boundary.
    if (path_ == nullptr) path_ = hatch.AddBoundary(flags_);
    EndEdge();
    // Bit 2 marks a polyline path, where group 72 is no edge type; its value is ignored and one
    // polyline is made.
    if (mpolygon_ || (flags_ & 2) != 0) {
      poly_ = path_->AddEdge(std::make_unique<Tsg2DPolyline>());
      if (mpolygon_) poly_->SetClosed(true);
      return;
    }
    switch (type) {
      case 0:
        poly_ = path_->AddEdge(std::make_unique<Tsg2DPolyline>());
        break;
      case 1:
        line_ = path_->AddEdge(std::make_unique<Tsg2DLine>());
        break;
      case 2:
        arc_ = path_->AddEdge(std::make_unique<Tsg2DArc>());
        break;
      case 3:
        ellipse_ = path_->AddEdge(std::make_unique<Tsg2DEllipse>());
        // An ellipse is also an arc here, so centre, start, end and direction go through the arc
        // code.
        arc_ = ellipse_;
        break;
      case 4:
        spline_ = path_->AddEdge(std::make_unique<Tsg2DSpline>());
        fitCountNext_ = loader.Conv.Header().ACADVer > acR2007;
        break;
      // An unknown type leaves every edge pointer null, so its coordinates are skipped.
      default:
        break;
    }
  }

  void EdgePoint(bool x, double v) {
    if (poly_) {
      // An x adds a vertex with y = 0 and the next y completes it, so 10 must come before 20.
      if (x)
        poly_->AddVertex(TF2DPoint{v, 0});
      else
        poly_->SetLastVertexY(v);
    } else if (spline_) {
      if (x)
        spline_->ControlPoints().Add(TF2DPoint{v, 0});
      else if (spline_->ControlPoints().Count() > 0)
        spline_->ControlPoints().Last().y = v;
    } else if (line_) {
      TF2DPoint p = line_->StartPoint();
      (x ? p.x : p.y) = v;
      line_->SetStartPoint(p);
    } else if (arc_) {
      TF2DPoint p = arc_->CenterPoint();
      (x ? p.x : p.y) = v;
      arc_->SetCenterPoint(p);
    }
  }

  bool mpolygon_;
  bool paths_ = false;
  bool fitCountNext_ = false;
  bool gradientOff_ = false;
  // Used for edges that arrive before any group 92.
  std::uint8_t flags_ = 1;
  int trueColors_ = 0;
  int indexColors_ = 0;
  TFPoint elevation_{0, 0, 0};
  // This and the edge pointers below own nothing; the edges belong to the boundary they were added
  // to.
  Tsg2DBoundaryList* path_ = nullptr;
  Tsg2DLine* line_ = nullptr;
  Tsg2DArc* arc_ = nullptr;
  Tsg2DEllipse* ellipse_ = nullptr;
  Tsg2DPolyline* poly_ = nullptr;
  Tsg2DSpline* spline_ = nullptr;
  TsgHatchPatternLine* pattern_ = nullptr;
};

// The generic factory builds readers without arguments, so the two kinds need factories of their
// own.
std::unique_ptr<TdxfObject> MakeHatch(TdxfLoader&, std::string_view) {
  return std::make_unique<TdxfHatch>(false);
}
std::unique_ptr<TdxfObject> MakeMPolygon(TdxfLoader&, std::string_view) {
  return std::make_unique<TdxfHatch>(true);
}

}  // namespace

void AddDxfHatchReaders(std::vector<TdxfRecordEntry>& table) {
  table.push_back({"HATCH", &MakeHatch});
  table.push_back({"MPOLYGON", &MakeMPolygon});
}

}  // namespace plotwright
