// Readers of the graphical entities.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "dxf/dxf_graphic.h"
#include "dxf/dxf_records.h"
#include "model/blocks.h"
#include "model/converter.h"
#include "model/curves.h"
#include "model/inserts.h"
#include "model/polylines.h"
#include "model/splines.h"
#include "model/viewports.h"

namespace plotwright {

namespace {

// Extrusion, thickness, line-type scale and the curve flags of group 70.
void CommitCurve(TdxfEntity& e, TsgCADBasePolyline& curve) {
  // Called by the curve readers after the base commit, with the entity's slots as its only input.
  curve.SetExtrusion(e.Extrusion);
  curve.SetThickness(e.D(39));
  curve.SetLineTypeScale(e.D(48));
  // Curves without group 70 keep their own flags and closed state. When it is read, bit 1 also
  // sets the closed state: 129 closes the curve, 128 does not.
  if (e.WasRead(70)) {
    const auto flags = static_cast<std::uint32_t>(e.I(70));
    curve.SetFlags(flags);
    curve.SetClosed((flags & 1) != 0);
  }
}

class TdxfLine : public TdxfGraphic<TsgDXFLine> {
 public:
  void Commit(TdxfLoader& loader) override {
    // The base commit comes first here as in the other readers; the entity's own fields are filled
    // after it.
    TdxfEntity::Commit(loader);
    Obj()->SetPoint(Points[0]);
    Obj()->SetPoint1(Points[1]);
    Obj()->SetThickness(D(39));
    Obj()->SetExtrusion(Extrusion);
  }
};

// RAY and XLINE: a base point (10) and a direction (11).
template <typename T>
class TdxfRayOf : public TdxfGraphic<T> {
 public:
  void Commit(TdxfLoader& loader) override {
    TdxfEntity::Commit(loader);
    // The base class depends on T, so its members are found only through this->. The direction is
    // passed on as read, without being normalised.
    this->Obj()->SetPoint(this->Points[0]);
    this->Obj()->SetDirection(this->Points[1]);
  }
};

class TdxfPoint : public TdxfGraphic<TsgDXFPoint> {
 public:
  void Commit(TdxfLoader& loader) override {
    TdxfEntity::Commit(loader);
    Obj()->SetPoint(Points[0]);
    Obj()->SetThickness(D(39));
    Obj()->SetExtrusion(Extrusion);
  }
};

template <typename T>
class TdxfCircleOf : public TdxfGraphic<T> {
 public:
  // An arc without group 51 ends at 360 degrees. Circles share the default but never use it.
  TdxfCircleOf() { this->D(51) = 360.0; }
  void Commit(TdxfLoader& loader) override {
    TdxfEntity::Commit(loader);
    T* c = this->Obj();
    c->SetPoint(this->Points[0]);
    const double r = this->D(40);
    // Zero, tiny and negative radii become 1, so the curve never gets a degenerate radius from
    // them: 0 gives 1.0 while 0.5 stays 0.5.
    c->SetRadius(r <= 1e-9 ? 1.0 : r);
    CommitCurve(*this, *c);
  }
};

using TdxfCircle = TdxfCircleOf<TsgDXFCircle>;

class TdxfArc : public TdxfCircleOf<TsgDXFArc> {
 public:
  void Commit(TdxfLoader& loader) override {
    // Centre, radius and flags come from the shared circle part; the angles are added afterwards
    // and are already in degrees.
    TdxfCircleOf<TsgDXFArc>::Commit(loader);
    Obj()->SetStartAngle(D(50));
    Obj()->SetEndAngle(D(51));
  }
};

class TdxfEllipse : public TdxfGraphic<TsgDXFEllipse> {
 public:
  // In radians, because slot 42 is converted at commit: a missing end parameter gives 360 degrees,
  // a full ellipse.
  TdxfEllipse() { D(42) = 2.0 * std::numbers::pi; }
  void Commit(TdxfLoader& loader) override {
    TdxfEntity::Commit(loader);
    TsgDXFEllipse* e = Obj();
    e->SetPoint(Points[0]);
    e->SetRadPt(Points[1]);
    // Without group 40 the model's own ratio is kept rather than a zero that would flatten the
    // ellipse.
    if (WasRead(40)) e->SetRatio(D(40));
    // The file gives these parameters in radians and the model takes degrees, so 1.5708 becomes
    // about 90.
    e->SetStartAngle(D(41) * kDxfRadToDeg);
    e->SetEndAngle(D(42) * kDxfRadToDeg);
    CommitCurve(*this, *e);
  }
};

template <typename T>
class TdxfSolidOf : public TdxfGraphic<T> {
 public:
  void Commit(TdxfLoader& loader) override {
    TdxfEntity::Commit(loader);
    T* s = this->Obj();
    // The four corners are passed on in file order, groups 10 to 13, with no reordering here.
    s->SetPoint(this->Points[0]);
    s->SetPoint1(this->Points[1]);
    s->SetPoint2(this->Points[2]);
    s->SetPoint3(this->Points[3]);
    s->SetThickness(this->D(39));
    // Solids and traces lie in their object plane like every planar entity.
    s->SetExtrusion(this->Extrusion);
  }
};

using TdxfSolid = TdxfSolidOf<TsgDXFSolid>;
using TdxfTrace = TdxfSolidOf<TsgDXFTrace>;

// No extrusion or thickness is set, since a 3DFACE stores its corners in world coordinates.
class TdxfFace : public TdxfGraphic<TsgDXF3dFace> {
 public:
  void Commit(TdxfLoader& loader) override {
    TdxfEntity::Commit(loader);
    TsgDXF3dFace* f = Obj();
    f->SetPoint(Points[0]);
    f->SetPoint1(Points[1]);
    f->SetPoint2(Points[2]);
    f->SetPoint3(Points[3]);
    f->SetFlags(static_cast<std::uint32_t>(I(70)));
  }
};

class TdxfVertex : public TdxfEntity {
 public:
  // Does by hand what TdxfGraphic does for the other readers: marks the record as graphical and
  // creates the model object.
  TdxfVertex() {
    RecordClass = TdxfReaderClass::Graphic;
    Own(std::make_unique<TsgDXFVertex>());
  }
  void Commit(TdxfLoader& loader) override {
    TdxfEntity::Commit(loader);
    // The cast relies on the constructor having created a TsgDXFVertex and on nothing here
    // replacing it.
    auto* v = static_cast<TsgDXFVertex*>(Model);
    v->SetFlags(static_cast<std::uint32_t>(I(70)));
    v->SetPoint(Points[0]);
    v->SetStartWidth(D(40));
    v->SetEndWidth(D(41));
    v->SetBulge(D(42));
    // Groups 71 to 74 become face indices 1 to 4, and absent ones are not set. For example 73 = -5
    // sets index 3 to -5, with the sign kept.
    for (int i = 0; i < 4; ++i) {
      if (WasRead(71 + i)) v->SetFaceIndex(i + 1, I(71 + i));
    }
  }
};

class TdxfPolyLine : public TdxfGraphic<TsgDXFPolyline> {
 public:
  void Commit(TdxfLoader& loader) override {
    TdxfEntity::Commit(loader);
    TsgDXFPolyline* p = Obj();
    // Only the z of group 10 is used; the polyline's vertices come as separate VERTEX records.
    p->SetElevation(Points[0].z);
    // Widths are rounded to single precision and limited to the float range, so 1e40 becomes about
    // 3.4e38.
    p->SetDefaultStartWidth(SingleWidth(D(40)));
    p->SetDefaultEndWidth(SingleWidth(D(41)));
    CommitCurve(*this, *p);
    p->SetGlobalWidth(SingleWidth(D(43)));
    // A nonzero 73 or 74 takes precedence over 71 or 72 in its own direction: 71 = 4 with 73 = 10
    // gives 10, and with 73 = 0 gives 4.
    p->SetMeshM(I(73) != 0 ? I(73) : I(71));
    p->SetMeshN(I(74) != 0 ? I(74) : I(72));
  }
  // Only VERTEX records are accepted as children of a polyline.
  bool Accepts(const TdxfObject& child) const override { return child.DxfName == "VERTEX"; }
};

// Vertices are flat runs of groups, each opened by a 10. One is built in pending_ and moved to
// vertices_ when the next one starts or at commit.
class TdxfLWPline : public TdxfGraphic<TsgDXFLWPolyline> {
 public:
  void ReadGroup(TdxfLoader& loader) override {
    // Has to run first, because the cases below read the new value back from the slots.
    TdxfEntity::ReadGroup(loader);
    switch (loader.R.Code()) {
      case 10:
        // Trace: 10=1, 20=2, 42=0.5, 10=3 stores the vertex (1, 2) with bulge 0.5 and opens one at
        // x = 3.
        Flush();
        pending_ = Vertex{};
        pending_->p.x = Points[0].x;
        break;
      case 20:
        if (pending_) pending_->p.y = Points[0].y;
        break;
      case 40:
        // Widths and bulge belong to the vertex opened last; before the first group 10 they are
        // ignored here.
        if (pending_) pending_->startWidth = D(40);
        break;
      case 41:
        if (pending_) pending_->endWidth = D(41);
        break;
      case 42:
        if (pending_) pending_->bulge = D(42);
        break;
      case 90: {
        // The vertex count, trusted only as far as the bytes left could
        // hold that many vertices (two groups of at least six bytes each).
        const std::int32_t n = loader.R.IntValue();
        // With 1200 bytes left at most 100 vertices are reserved, whatever count the file claims.
        const std::size_t left = (loader.R.DataSize() - loader.R.Position()) / 12;
        // The count only sizes the buffer; the true number of vertices comes from the groups 10.
        // Zero, negative or late counts are ignored.
        if (n > 0 && vertices_.empty())
          vertices_.reserve(std::min(static_cast<std::size_t>(n), left));
        break;
      }
      default:
        break;
    }
  }
  void Commit(TdxfLoader& loader) override {
    // The last vertex has no following group 10 to close it.
    Flush();
    TdxfEntity::Commit(loader);
    TsgDXFLWPolyline* p = Obj();
    p->SetElevation(D(38));
    CommitCurve(*this, *p);
    p->ReserveVertices(static_cast<int>(vertices_.size()));
    for (const Vertex& v : vertices_) p->AddVertex(v.p, v.bulge, v.startWidth, v.endWidth);
    // A global width is passed on only if the file has one, and only after the vertices with their
    // own widths are in place.
    if (WasRead(43)) p->SetGlobalWidth(D(43));
  }

 private:
  struct Vertex {
    // A fresh vertex has no bulge and no width, so values do not carry over from the vertex
    // before, although the slots still hold them.
    TFPoint p{0, 0, 0};
    double bulge = 0, startWidth = 0, endWidth = 0;
  };
  void Flush() {
    if (pending_) vertices_.push_back(*pending_);
    pending_.reset();
  }
  std::optional<Vertex> pending_;
  std::vector<Vertex> vertices_;
};

// Serves plain splines and helices. Points are built up one coordinate at a time; knots and
// weights go straight to the model as they are read.
template <typename T>
class TdxfSplineOf : public TdxfGraphic<T> {
 public:
  void ReadGroup(TdxfLoader& loader) override {
    TdxfEntity::ReadGroup(loader);
    TdxfReader& r = loader.R;
    const int code = r.Code();
    if (code == 100) {
      // Once set, the flag stays on for the rest of the record, as helix groups reuse codes that
      // mean spline data before the marker.
      if (DxfTrim(r.StringValue()) == "AcDbHelix") helix_ = true;
      return;
    }
    // A plain spline's hook returns false, so its groups go on to the switch even after such a
    // marker.
    if (helix_ && ReadHelixGroup(loader)) return;
    switch (code) {
      case 10:
        // control_ and fit_ are separate copies, so later groups that overwrite the slots do not
        // disturb a point being built.
        FlushControl();
        control_ = TFPoint{this->Points[0].x, 0, 0};
        break;
      case 20:
        if (control_) control_->y = this->Points[0].y;
        break;
      case 30:
        if (control_) control_->z = this->Points[0].z;
        break;
      case 11:
        FlushFit();
        fit_ = TFPoint{this->Points[1].x, 0, 0};
        break;
      case 21:
        if (fit_) fit_->y = this->Points[1].y;
        break;
      case 31:
        if (fit_) fit_->z = this->Points[1].z;
        break;
      case 40:
        // Taken from the reader because every knot has the same code and a slot holds a single
        // value.
        this->Obj()->Knots().Add(static_cast<float>(r.FloatValue()));
        break;
      case 41:
        this->Obj()->Weights().Add(static_cast<float>(r.FloatValue()));
        break;
      default:
        break;
    }
  }
  void Commit(TdxfLoader& loader) override {
    // Both open points must be closed here, or the last control point and the last fit point would
    // be lost.
    FlushControl();
    FlushFit();
    TdxfEntity::Commit(loader);
    T* s = this->Obj();
    s->SetStartTangentVector(this->Points[2]);
    s->SetEndTangentVector(this->Points[3]);
    // The degree is stored in one byte. Clamping turns -1 into 0 and 300 into 255; a bare cast
    // would turn 300 into 44.
    s->SetDegree(static_cast<std::uint8_t>(std::clamp(this->I(71), 0, 255)));
    CommitCurve(*this, *s);
    // Runs last, so helix values are set on a spline that is otherwise complete.
    CommitHelix();
  }

 protected:
  // Returns true when the group was helix data and must not be taken as spline data.
  virtual bool ReadHelixGroup(TdxfLoader&) { return false; }
  virtual void CommitHelix() {}
  bool helix_ = false;

 private:
  void FlushControl() {
    if (control_) this->Obj()->ControlPoints().Add(*control_);
    control_.reset();
  }
  void FlushFit() {
    if (fit_) this->Obj()->FitPoints().Add(*fit_);
    fit_.reset();
  }
  std::optional<TFPoint> control_;
  std::optional<TFPoint> fit_;
};

using TdxfSpline = TdxfSplineOf<TsgDXFSpline>;

class TdxfHelix : public TdxfSplineOf<TsgCADHelix> {
 protected:
  // Called only after the helix marker. Returning true keeps the axis point, start point, radius
  // and turns from being added as control points, fit points, knots and weights.
  bool ReadHelixGroup(TdxfLoader& loader) override {
    TdxfReader& r = loader.R;
    switch (r.Code()) {
      case 10:
      case 20:
      case 30:
      case 11:
      case 21:
      case 31:
      case 40:
      case 41:
      case 42:
        return true;  // kept in the slots, taken at commit
      case 290:
        // The sense is inverted: 290 = 0 means clockwise, and 1 means counterclockwise.
        clockwise_ = r.IntValue() == 0;
        return true;
      default:
        return false;
    }
  }
  void CommitHelix() override {
    // Without the marker the slots hold leftovers of the spline's points and knots, so nothing may
    // be taken from them.
    if (!helix_) return;
    TsgCADHelix* h = Obj();
    h->SetPoint(Points[0]);
    h->SetStart(Points[1]);
    h->SetRadius(D(40));
    h->SetTurns(D(41));
    h->SetTurnHeight(D(42));
    h->SetClockwise(clockwise_);
  }

 private:
  bool clockwise_ = false;
};

class TdxfInsert : public TdxfGraphic<TsgDXFInsert> {
 public:
  TdxfInsert() {
    // A scale factor missing from the file must count as 1; zero would collapse the block.
    D(41) = 1.0;
    D(42) = 1.0;
    D(43) = 1.0;
  }
  void Commit(TdxfLoader& loader) override {
    const int columns = I(70), rows = I(71);
    // A grid needs both counts positive and at least one above 1: 3 by 1 is a grid, while 1 by 1
    // and 0 by 5 are not.
    if ((columns > 0 && rows > 1) || (columns > 1 && rows > 0)) {
      auto multiple = std::make_unique<TsgCADMInsert>();
      multiple->SetColumnCount(columns);
      multiple->SetRowCount(rows);
      multiple->SetColSpacing(D(44));
      multiple->SetRowSpacing(D(45));
      // Checked after the grid, so an insert that is both becomes a grid and is not recorded for
      // clipping. The handle is needed as the map's key.
      Own(std::move(multiple));
    } else if (!HardOwnersInGroup.empty() && Handle != 0) {
      // An insert with an extension dictionary may carry a clip boundary;
      // it is looked up once the objects are read.
      Own(std::make_unique<TsgCADClipInsert>());
      loader.InsertDictionaries[Handle] = HardOwnersInGroup.front();
    }
    // The model object must be final by now: Own replaces the one made by the constructor, and the
    // base commit and Obj() then work on the replacement.
    TdxfEntity::Commit(loader);
    TsgDXFInsert* ins = Obj();
    // A block that is not there yet is kept as a link; if neither comes back, the insert has no
    // block.
    TdxfRef block = loader.BlockRecordByName(Str(2));
    if (block.Object != nullptr) {
      ins->SetBlock(block.Object);
    } else if (block.Link) {
      ins->SetBlockLink(*block.Link);
    }
    ins->SetPoint(Points[0]);
    ins->SetExtrusion(Extrusion);
    ins->SetScale(TFPoint{D(41), D(42), D(43)});
    ins->SetRotation(D(50));
  }
};

// A table record: the block reference part (insertion point, block name,
// scale, rotation) comes first; the table and cell data after the subclass
// marker "AcDbTable" reuse codes such as 2, 7 and 10-50 for cell contents
// and are not the reference's own.
class TdxfAcadTable : public TdxfGraphic<TsgDXFAcadTable> {
 public:
  TdxfAcadTable() {
    D(41) = 1.0;
    D(42) = 1.0;
    D(43) = 1.0;
  }
  void ReadGroup(TdxfLoader& loader) override {
    TdxfReader& r = loader.R;
    // Once seen, the marker holds to the end of the record, even past other subclass markers.
    if (r.Code() == 100 && DxfTrim(r.StringValue()) == "AcDbTable") tableData_ = true;
    // After the marker only extended data and groups 5 and 330 reach the base, so a cell's group 2
    // cannot replace the block name already stored.
    if (tableData_ && r.Code() < 1000 && r.Code() != 330 && r.Code() != 5) return;
    TdxfEntity::ReadGroup(loader);
  }
  void Commit(TdxfLoader& loader) override {
    TdxfEntity::Commit(loader);
    TsgDXFInsert* table = Obj();
    TdxfRef block = loader.BlockRecordByName(Str(2));
    if (block.Object != nullptr) {
      table->SetBlock(block.Object);
    } else if (block.Link) {
      table->SetBlockLink(*block.Link);
    }
    table->SetPoint(Points[0]);
    table->SetExtrusion(Extrusion);
    table->SetScale(TFPoint{D(41), D(42), D(43)});
    table->SetRotation(D(50));
  }

 private:
  bool tableData_ = false;
};

class TdxfViewport : public TdxfGraphic<TsgDXFViewport> {
 public:
  TdxfViewport() {
    I(68) = 1;
    I(69) = 1;
    // Slot of group 16. It supplies z = 1 when a file gives the direction's x but leaves out its
    // z.
    Points[6] = TFPoint{0, 0, 1};
  }
  void ReadGroup(TdxfLoader& loader) override {
    TdxfReader& r = loader.R;
    const int code = r.Code();
    // These codes repeat, one layer each, so they are collected here and kept from the base
    // reader. Inside a group they are passed on to it instead.
    if ((code == 331 || code == 341) && !InGroup) {
      frozen_.push_back(r.HandleValue());
      return;
    }
    TdxfEntity::ReadGroup(loader);
    switch (code) {
      case 90:
        status_ = static_cast<std::uint32_t>(r.IntValue());
        hasStatus_ = true;
        break;
      case 340:
        boundary_ = r.HandleValue();
        break;
      case 1001:
        // Stays in force until the next application name; extended data of other applications is
        // ignored.
        acad_ = DxfTrim(r.StringValue()) == "ACAD";
        break;
      default:
        // Ordinary groups may come here too, but ReadAcadData reacts only to codes of 1003 and
        // above.
        if (acad_) ReadAcadData(loader);
        break;
    }
  }
  void Commit(TdxfLoader& loader) override {
    TdxfEntity::Commit(loader);
    TsgDXFViewport* vp = Obj();
    vp->PSpaceCenter = Points[0];
    vp->PSpaceWidth = D(40);
    vp->PSpaceHeight = D(41);
    vp->FrontClipPlane = static_cast<float>(D(43));
    vp->BackClipPlane = static_cast<float>(D(44));
    vp->StatusField = I(68);
    vp->ThisID = I(69);
    // The older form keeps the view in extended data; the groups win.
    vp->MSpaceCenter = WasRead(12) ? Points[2] : TFPoint{xdataDoubles_[2], xdataDoubles_[3], 0};
    // By position in the extended data, the points are target then direction, and the reals are
    // twist, height, centre x and centre y.
    vp->ViewDirection = WasRead(16) ? Points[6] : xdataPoints_[1];
    vp->ViewTarget = WasRead(17) ? Points[7] : xdataPoints_[0];
    vp->MSpaceHeight = WasRead(45) ? D(45) : xdataDoubles_[1];
    vp->ViewTwistAngle = static_cast<float>(WasRead(51) ? D(51) : xdataDoubles_[0]);
    // With fewer than two points in the extended data there was no direction, only a zero vector;
    // the view then looks along z.
    if (!WasRead(16) && xdataPointCount_ < 2) vp->ViewDirection = TFPoint{0, 0, 1};
    if (hasStatus_) {
      // Bit 7 of the status (fast zoom) is not the entity's invisibility.
      const std::uint32_t hidden = vp->Flags() & kEntityInvisibleFlag;
      // The invisibility bit must be fetched before this call, since the status replaces all the
      // other flags.
      vp->SetFlags((status_ & ~kEntityInvisibleFlag) | hidden);
    }
    for (std::uint64_t h : frozen_) vp->FrozenLayers().Add(static_cast<std::int64_t>(h));
    // Older data names frozen layers instead of giving handles. Names are resolved only now, and
    // those without a layer are dropped.
    for (const std::string& name : frozenNames_) {
      if (TsgDXFLayer* layer = loader.Conv.LayerByName(name)) {
        vp->FrozenLayers().Add(static_cast<std::int64_t>(layer->Handle()));
      }
    }
    vp->ClippingBoundaryHandle = boundary_;
    loader.Conv.AssignHandle(vp);
  }

 private:
  void ReadAcadData(TdxfLoader& loader) {
    TdxfReader& r = loader.R;
    switch (r.Code()) {
      case 1003:
        frozenNames_.emplace_back(DxfTrim(r.StringValue()));
        break;
      case 1010:
        // Points past the second are counted but not stored, and the range checks on y and z keep
        // a third point from overwriting the second.
        ++xdataPointCount_;
        if (xdataPointCount_ <= 2) xdataPoints_[xdataPointCount_ - 1].x = r.FloatValue();
        break;
      case 1020:
        if (xdataPointCount_ >= 1 && xdataPointCount_ <= 2) {
          xdataPoints_[xdataPointCount_ - 1].y = r.FloatValue();
        }
        break;
      case 1030:
        if (xdataPointCount_ >= 1 && xdataPointCount_ <= 2) {
          xdataPoints_[xdataPointCount_ - 1].z = r.FloatValue();
        }
        break;
      case 1040:
        // Only the first four reals have a meaning here; the limit also keeps the index inside the
        // array.
        if (xdataDoubleCount_ < 4) xdataDoubles_[xdataDoubleCount_++] = r.FloatValue();
        break;
      default:
        break;
    }
  }
  std::vector<std::uint64_t> frozen_;
  std::vector<std::string> frozenNames_;
  std::uint64_t boundary_ = 0;
  std::uint32_t status_ = 0;
  // Tells a status of 0 from no status at all; only a status that was read may replace the flags.
  bool hasStatus_ = false;
  bool acad_ = false;
  TFPoint xdataPoints_[2]{};
  int xdataPointCount_ = 0;
  double xdataDoubles_[4]{};
  int xdataDoubleCount_ = 0;
};

}  // namespace

// Maps record names to factories; LINE and 3DLINE share one reader.
void AddDxfEntityReaders(std::vector<TdxfRecordEntry>& table) {
  table.push_back({"LINE", &MakeDxfReader<TdxfLine>});
  table.push_back({"3DLINE", &MakeDxfReader<TdxfLine>});
  table.push_back({"POINT", &MakeDxfReader<TdxfPoint>});
  table.push_back({"RAY", &MakeDxfReader<TdxfRayOf<TsgDXFRay>>});
  table.push_back({"XLINE", &MakeDxfReader<TdxfRayOf<TsgDXFXLine>>});
  table.push_back({"CIRCLE", &MakeDxfReader<TdxfCircle>});
  table.push_back({"ARC", &MakeDxfReader<TdxfArc>});
  table.push_back({"ELLIPSE", &MakeDxfReader<TdxfEllipse>});
  table.push_back({"SOLID", &MakeDxfReader<TdxfSolid>});
  table.push_back({"TRACE", &MakeDxfReader<TdxfTrace>});
  table.push_back({"3DFACE", &MakeDxfReader<TdxfFace>});
  table.push_back({"POLYLINE", &MakeDxfReader<TdxfPolyLine>});
  table.push_back({"VERTEX", &MakeDxfReader<TdxfVertex>});
  table.push_back({"LWPOLYLINE", &MakeDxfReader<TdxfLWPline>});
  table.push_back({"SPLINE", &MakeDxfReader<TdxfSpline>});
  table.push_back({"HELIX", &MakeDxfReader<TdxfHelix>});
  table.push_back({"INSERT", &MakeDxfReader<TdxfInsert>});
  table.push_back({"ACAD_TABLE", &MakeDxfReader<TdxfAcadTable>});
  table.push_back({"VIEWPORT", &MakeDxfReader<TdxfViewport>});
}

}  // namespace plotwright
