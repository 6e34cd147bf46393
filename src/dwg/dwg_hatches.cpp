// Readers of hatches and multi-polygons: boundary paths of every edge kind,
// pattern lines and gradient fills. A solid hatch becomes a curve polygon,
// as the DXF reader makes it, so both readers give the same drawing.
//
// Counts come from the file and are never used to reserve anything: every
// value is read against the object's bytes, so a count larger than the data
// ends in a read error (the object is left out) after at most as many steps
// as there are bits.
#include <cmath>
#include <memory>
#include <string>

#include "dwg/dwg_object.h"
#include "dwg/dwg_reader.h"
#include "model/hatches.h"

namespace plotwright {

namespace {

// ReadEntityData sets the field order for hatches and multi-polygons alike; the virtual steps
// cover the places where the two differ. The fields have no markers, so every step must consume
// exactly its own bits, even for values that are not kept.
class TdwgHatch : public TdwgEntity {
 public:
  explicit TdwgHatch(TdwgReader& reader) : TdwgHatch(reader, std::make_unique<TsgCADHatch>()) {}
  const char* ReaderName() const override { return "TdwgHatch"; }

  void ReadEntityData() override {
    ReadLeadingData();
    auto* hatch = static_cast<TsgCADHatch*>(Model);
    if (V >= acR2004) ReadGradient(*hatch);
    std::string patternName;
    if (V >= acR2007) patternName = Text();
    hatch->SetElevation(TFPoint{0, 0, BD()});
    hatch->SetExtrusion(P3BD());
    // Before release 2007 the name lies between the extrusion and the solid flag; read at the
    // earlier place, it would take the elevation's bits for text.
    if (V < acR2007) patternName = Text();
    hatch->SetHatchName(patternName);
    ReadSolidFlag();
    ReadAssociativeFlag();
    ReadBoundary(*hatch);
    ReadStyleAndPatternType();
    // Asks IsSolid, not solid_, because a multi-polygon keeps its fill flag in the model.
    if (!IsSolid()) ReadPattern(*hatch);
    // Present only when at least one boundary path had bit 4 set.
    if (pixelSizeFollows_) BD();
    ReadAfterPattern(*hatch);
    const std::int32_t seeds = BL();
    // A seed point is two raw doubles of 64 bits each, and none is kept.
    for (std::int32_t i = 0; i < seeds; ++i) S.Skip(C, 128);
    // Comes last because it replaces the model. For a multi-polygon solid_ stays false, so that
    // model is never exchanged.
    if (solid_) MakeSolid();
  }

 protected:
  // Lets a derived reader supply its own model, which must be a TsgCADHatch for the casts here to
  // hold.
  TdwgHatch(TdwgReader& reader, TsgEntityPtr model) : TdwgEntity(reader) { Own(std::move(model)); }

  virtual void ReadLeadingData() {}
  virtual bool IsSolid() const { return solid_; }
  virtual void ReadSolidFlag() { solid_ = B() == 1; }
  virtual void ReadAssociativeFlag() { B(); }
  virtual void ReadBoundary(TsgCADHatch& hatch) {
    const std::int32_t paths = BL();
    for (std::int32_t i = 0; i < paths; ++i) {
      // Bit 2 chooses a polyline over separate edges and bit 4 announces the pixel size after the
      // pattern. A value of 6 means both, and the model receives the low eight bits.
      const std::int32_t flags = BL();
      if (flags & 4) pixelSizeFollows_ = true;
      Tsg2DBoundaryList* path = hatch.AddBoundary(static_cast<std::uint8_t>(flags));
      if (flags & 2) {
        // Bulges come before closed here; a multi-polygon stores the two bits the other way round.
        const bool bulges = B() == 1;
        const bool closed = B() == 1;
        ReadPolylinePath(*path, closed, bulges);
      } else {
        const std::int32_t edges = BL();
        for (std::int32_t e = 0; e < edges; ++e) ReadEdge(*path);
      }
      // Boundary objects: their handles are not read.
      BL();
    }
  }
  virtual void ReadStyleAndPatternType() { Skip({dfBS, dfBS}); }
  virtual void ReadAfterPattern(TsgCADHatch&) {}

  void ReadPolylinePath(Tsg2DBoundaryList& path, bool closed, bool bulges) {
    auto* poly = path.AddEdge(std::make_unique<Tsg2DPolyline>());
    poly->SetClosed(closed);
    const std::int32_t count = BL();
    for (std::int32_t v = 0; v < count; ++v) {
      // Braces evaluate from left to right, so x is read before y, as stored. As call arguments in
      // parentheses the order would not be fixed.
      poly->AddVertex(TF2DPoint{RD(), RD()});
      // Each bulge follows its own vertex in the data, so the two cannot be read in separate
      // loops.
      if (bulges) poly->SetLastBulge(BD());
    }
  }

  bool solid_ = false;

 private:
  // Every field is read even when the hatch has no gradient, because they are present either way
  // and the elevation or name comes next.
  void ReadGradient(TsgCADHatch& hatch) {
    const std::int32_t gradient = BL();
    BL();
    hatch.SetGradientAngle(BD() * kDwgRadToDeg);
    // A stored value of 0 counts as centred, 1.0 does not; the tolerance absorbs rounding.
    hatch.SetGradientCentered(std::fabs(BD()) < 1e-6 ? 1 : 0);
    Skip({dfBL, dfBD});
    const std::int32_t colors = BL();
    for (std::int32_t i = 0; i < colors; ++i) {
      BD();
      const TsgColorCAD color = Color();
      // The model takes two colours; further ones are read only to pass them.
      if (i < 2) hatch.SetGradientColor(i, color);
    }
    const std::string name = Text();
    if (gradient == 0) {
      hatch.SetGradientName("");
    } else {
      hatch.SetGradientName(name);
      // A gradient carries its own colours; the entity keeps the default.
      ColorValue = hatch.GetColor();
    }
  }

  void ReadEdge(Tsg2DBoundaryList& path) {
    switch (RC()) {
      case 1: {
        auto* line = path.AddEdge(std::make_unique<Tsg2DLine>());
        line->SetStartPoint(Read2D());
        line->SetEndPoint(Read2D());
        break;
      }
      case 2: {
        auto* arc = path.AddEdge(std::make_unique<Tsg2DArc>());
        arc->SetCenterPoint(Read2D());
        arc->SetRadius(BD());
        arc->SetStartParam(BD() * kDwgRadToDeg);
        arc->SetEndParam(BD() * kDwgRadToDeg);
        arc->SetCounterClockwise(B() == 1);
        break;
      }
      case 3: {
        auto* ellipse = path.AddEdge(std::make_unique<Tsg2DEllipse>());
        ellipse->SetCenterPoint(Read2D());
        ellipse->SetMajorPoint(Read2D());
        ellipse->SetRatio(BD());
        ellipse->SetStartParam(BD() * kDwgRadToDeg);
        ellipse->SetEndParam(BD() * kDwgRadToDeg);
        ellipse->SetCounterClockwise(B() == 1);
        break;
      }
      case 4:
        ReadSplineEdge(*path.AddEdge(std::make_unique<Tsg2DSpline>()));
        break;
      default:
        // An unknown edge kind carries no fields we know of.
        break;
    }
  }

  void ReadSplineEdge(Tsg2DSpline& spline) {
    // The degree, the two flags and both counts come before the lists, so the counts must be held
    // until the knots have been read.
    spline.SetDegree(BL());
    const bool rational = B() == 1;
    spline.SetRational(rational);
    spline.SetPeriodic(B() == 1);
    const std::int32_t knots = BL();
    const std::int32_t controls = BL();
    for (std::int32_t i = 0; i < knots; ++i) spline.Knots().Add(Single(BD()));
    for (std::int32_t i = 0; i < controls; ++i) {
      spline.ControlPoints().Add(Read2D());
      // Weights alternate with the control points and exist only in a rational spline.
      if (rational) spline.AddWeight(Single(BD()));
    }
    if (V >= acR2010) {
      const std::int32_t fits = BL();
      // The 256 bits at the end exist only when there are fit points: three of them take 3 * 128 +
      // 256 = 640 bits, none takes nothing beyond the count.
      if (fits > 0) {
        for (std::int32_t i = 0; i < fits; ++i) S.Skip(C, 128);
        S.Skip(C, 256);
      }
    }
  }

  void ReadPattern(TsgCADHatch& hatch) {
    TsgCADHatchPatternData* pattern = hatch.PatternData();
    pattern->SetAngleField(BD() * kDwgRadToDeg);
    pattern->SetScaleField(BD());
    B();
    // Line and dash counts are BS values, whereas the boundary counts are BL; the two are coded
    // differently and cannot be exchanged.
    const std::int32_t lines = BS();
    for (std::int32_t i = 0; i < lines; ++i) {
      TsgHatchPatternLine& line = pattern->AddPatternLine();
      line.LineAngle = BD() * kDwgRadToDeg;
      line.BasePoint = P2BD();
      line.Offset = P2BD();
      const std::int32_t dashes = BS();
      line.SetDashCount(dashes);
      for (std::int32_t d = 0; d < dashes; ++d) line.AddDash(BD());
    }
  }

  // A solid hatch is a curve polygon with everything read so far.
  void MakeSolid() {
    auto* hatch = static_cast<TsgCADHatch*>(Model);
    auto solid = std::make_unique<TsgCADCurvePolygon>();
    // Taken out before Assign, so the paths pass to the polygon by move and Assign sees a hatch
    // without them.
    std::unique_ptr<TsgCADBoundaryData> paths = hatch->TakeBoundaries();
    solid->Assign(*hatch);
    solid->SetBoundaries(std::move(paths));
    solid->SetHandle(Handle);
    // The old hatch is handed to the reader instead of being destroyed here, and Owned is free for
    // the polygon. From Own on, Model is no longer a TsgCADHatch created by the constructor.
    R.Bury(std::move(Owned));
    Own(std::move(solid));
  }

  TF2DPoint Read2D() {
    const double x = RD();
    return TF2DPoint{x, RD()};
  }
  static float Single(double v) {
    // Limits the value first, because converting a double beyond the float range is undefined.
    // 1e300 becomes 3.4e38; infinities and NaN become 0.
    constexpr double kMax = 3.4e38;
    return static_cast<float>(std::isfinite(v) ? std::fmax(-kMax, std::fmin(kMax, v)) : 0.0);
  }

  // Set by any path and not cleared by later ones, since a single value serves the whole hatch.
  bool pixelSizeFollows_ = false;
};

class TdwgMPolygon : public TdwgHatch {
 public:
  explicit TdwgMPolygon(TdwgReader& reader)
      : TdwgHatch(reader, std::make_unique<TsgCADMPolygon>()) {}
  const char* ReaderName() const override { return "TdwgMPolygon"; }

 protected:
  void ReadLeadingData() override { BL(); }
  bool IsSolid() const override { return static_cast<TsgCADMPolygon*>(Model)->SolidFill(); }
  void ReadSolidFlag() override { static_cast<TsgCADMPolygon*>(Model)->SetSolidFill(B() == 1); }
  // This kind has no such bit; the inherited read would shift the boundary by one bit.
  void ReadAssociativeFlag() override {}
  void ReadBoundary(TsgCADHatch& hatch) override {
    const std::int32_t paths = BL();
    for (std::int32_t i = 0; i < paths; ++i) {
      // No flags are stored per path, so a fixed 7 (1 | 2 | 4) marks it as a polyline.
      // pixelSizeFollows_ stays false despite the 4, so no pixel size is read.
      Tsg2DBoundaryList* path = hatch.AddBoundary(7);
      const bool closed = B() == 1;
      const bool bulges = B() == 1;
      ReadPolylinePath(*path, closed, bulges);
    }
  }
  // One value here, where a hatch has two.
  void ReadStyleAndPatternType() override { BS(); }
  void ReadAfterPattern(TsgCADHatch& hatch) override {
    // The fill colour and offset lie between the pattern and the seed count.
    hatch.SetFillColor(Color());
    hatch.SetOffset(P2RD());
  }
};

}  // namespace

void AddDwgHatchReaders(TdwgTypeTable& table) {
  table.Add(78, &MakeDwgReader<TdwgHatch>);
  table.Add(87, &MakeDwgReader<TdwgMPolygon>);
}

}  // namespace plotwright
