// Readers of the simple entities: lines, arcs, circles, points, solids,
// faces, ellipses, shapes, splines, texts and attributes, blocks, inserts,
// polylines and their vertices, light-weight polylines.
#include <algorithm>
#include <cmath>
#include <memory>
#include <type_traits>
#include <vector>

#include "dwg/dwg_errors.h"
#include "dwg/dwg_object.h"
#include "dwg/dwg_reader.h"
#include "kernel/geometry.h"
#include "model/blocks.h"
#include "model/converter.h"
#include "model/curves.h"
#include "model/extended_data.h"
#include "model/inserts.h"
#include "model/mtext.h"
#include "model/polylines.h"
#include "model/splines.h"
#include "model/styles.h"
#include "model/texts.h"

namespace plotwright {

namespace {

// Circle-family curves: extrusion and thickness.
template <typename T>
void SetCurve(T& curve, double thickness, const TFPoint& extrusion) {
  curve.SetThickness(thickness);
  curve.SetExtrusion(extrusion);
}

// Up to release 14 the two ends are stored as full points. From release 2000 the coordinates are
// interleaved, start x, end x, start y, end y, and the end values are stored relative to the
// start.
class TdwgLine : public TdwgEntityOf<TsgDXFLine> {
 public:
  using TdwgEntityOf::TdwgEntityOf;
  const char* ReaderName() const override { return "TdwgLine"; }
  bool WantsExtendedData() const override { return true; }
  // An extended data item of code 1071 overrides the line's colour. The signed integer is cast to
  // unsigned and its top byte masked off, so 0xC2FF8000 gives the true colour 0xFF8000. Without
  // such an item the colour already read stays.
  void AddExtendedData(TsgCADExtendedData& data) override {
    const int i = data.IndexOfCode(1071);
    if (i >= 0) ColorValue = DwgTrueColor(static_cast<std::uint32_t>(data.Item(i).Int) & 0xFFFFFF);
  }
  void ReadEntityData() override {
    TFPoint a, b;
    if (V < acR2000) {
      a = P3BD();
      b = P3BD();
    } else {
      // A set bit means that no z is stored for either end, so both keep the z a new TFPoint
      // starts with. Reading z regardless would shift the thickness and all that follows it.
      const bool zZero = B() == 1;
      a.x = RD();
      // DD takes the start coordinate as its default, so a.x must be read before b.x, and a.y
      // before b.y.
      b.x = DD(a.x);
      a.y = RD();
      b.y = DD(a.y);
      if (!zZero) {
        a.z = RD();
        b.z = DD(a.z);
      }
    }
    TsgDXFLine* line = Obj();
    line->SetPoint(a);
    line->SetPoint1(b);
    line->SetThickness(BT());
    line->SetExtrusion(BE());
  }
};

class TdwgCircle : public TdwgEntityOf<TsgDXFCircle> {
 public:
  using TdwgEntityOf::TdwgEntityOf;
  const char* ReaderName() const override { return "TdwgCircle"; }
  void ReadEntityData() override { ReadCircle(*Obj()); }

 protected:
  void ReadCircle(TsgDXFCircle& c) {
    c.SetPoint(P3BD());
    const double r = BD();
    // A zero, tiny or negative radius is replaced by 1, so the model does not get a degenerate
    // circle: 0 and -2 both become 1.0, while 0.5 is kept.
    c.SetRadius(r <= 1e-9 ? 1.0 : r);
    // The thickness is read in a statement of its own. C++ does not fix the order in which
    // arguments are evaluated, so BT() and BE() inside one call could read the extrusion first.
    const double thickness = BT();
    SetCurve(c, thickness, BE());
  }
};

class TdwgArc : public TdwgEntityOf<TsgDXFArc> {
 public:
  using TdwgEntityOf::TdwgEntityOf;
  const char* ReaderName() const override { return "TdwgArc"; }
  // The first fields match those of a circle, with the same radius rule. The start and end angles
  // follow in radians and go to the model in degrees, so a stored pi/2 becomes 90.
  void ReadEntityData() override {
    TsgDXFArc* a = Obj();
    a->SetPoint(P3BD());
    const double r = BD();
    a->SetRadius(r <= 1e-9 ? 1.0 : r);
    const double thickness = BT();
    SetCurve(*a, thickness, BE());
    a->SetStartAngle(BD() * kDwgRadToDeg);
    a->SetEndAngle(BD() * kDwgRadToDeg);
  }
};

class TdwgPoint : public TdwgEntityOf<TsgDXFPoint> {
 public:
  using TdwgEntityOf::TdwgEntityOf;
  const char* ReaderName() const override { return "TdwgPoint"; }
  void ReadEntityData() override {
    TsgDXFPoint* p = Obj();
    p->SetPoint(P3BD());
    p->SetThickness(static_cast<float>(BT()));
    p->SetExtrusion(BE());
    // One more double ends the point's data. It is read to step over it and is not passed to the
    // model.
    BD();
  }
};

// Solids and traces share one layout, so the model type is the parameter. The base class depends
// on T, which is why its members need "this->" to be found.
template <typename T>
class TdwgSolidOf : public TdwgEntityOf<T> {
 public:
  using TdwgEntityOf<T>::TdwgEntityOf;
  const char* ReaderName() const override { return "TdwgSolid"; }
  void ReadEntityData() override {
    T* s = this->Obj();
    s->SetThickness(this->BT());
    // The elevation comes once, ahead of the corners, and P2RD(z) gives it to all four. With z = 5
    // the corners differ in x and y but lie in the plane z = 5.
    const double z = this->BD();
    s->SetPoint(this->P2RD(z));
    s->SetPoint1(this->P2RD(z));
    s->SetPoint2(this->P2RD(z));
    s->SetPoint3(this->P2RD(z));
    s->SetExtrusion(this->BE());
  }
};

class Tdwg3DFace : public TdwgEntityOf<TsgDXF3dFace> {
 public:
  using TdwgEntityOf::TdwgEntityOf;
  const char* ReaderName() const override { return "Tdwg3DFace"; }
  void ReadEntityData() override {
    TFPoint p[4];
    int flags = 0;
    if (V < acR2000) {
      for (TFPoint& q : p) q = P3BD();
      flags = BS();
    } else {
      // Both bits come before the corners but act at different places: noFlags leaves out the edge
      // flags at the very end, which then stay 0, and zZero leaves out the z of the first corner.
      const bool noFlags = B() == 1;
      const bool zZero = B() == 1;
      p[0] = P2RD();
      p[0].z = zZero ? 0.0 : RD();
      // Each corner is stored relative to the one before it, not to the first, so the corners must
      // be read in order. The z of corners 1 to 3 is read this way even when zZero is set.
      for (int i = 1; i < 4; ++i) {
        p[i].x = DD(p[i - 1].x);
        p[i].y = DD(p[i - 1].y);
        p[i].z = DD(p[i - 1].z);
      }
      if (!noFlags) flags = BS();
    }
    TsgDXF3dFace* f = Obj();
    f->SetPoint(p[0]);
    f->SetPoint1(p[1]);
    f->SetPoint2(p[2]);
    f->SetPoint3(p[3]);
    f->SetFlags(static_cast<std::uint32_t>(flags));
  }
};

class TdwgEllipse : public TdwgEntityOf<TsgDXFEllipse> {
 public:
  using TdwgEntityOf::TdwgEntityOf;
  const char* ReaderName() const override { return "TdwgEllipse"; }
  // The centre is followed by the axis vector and the extrusion, both as plain triples of doubles;
  // the extrusion does not use the BE form of lines and circles. The angles are turned from
  // radians to degrees.
  void ReadEntityData() override {
    TsgDXFEllipse* e = Obj();
    e->SetPoint(P3BD());
    e->SetRadPt(P3BD());
    e->SetExtrusion(P3BD());
    e->SetRatio(BD());
    e->SetStartAngle(BD() * kDwgRadToDeg);
    e->SetEndAngle(BD() * kDwgRadToDeg);
  }
};

// Texts, attributes and shapes take their style by handle.
template <typename T>
class TdwgTextBase : public TdwgEntityOf<T> {
 public:
  using TdwgEntityOf<T>::TdwgEntityOf;
  // Just the handle is kept at this stage. The style object is looked up in Link, once the
  // entity's own data has been read.
  void ReadEntityHandles() override { styleHandle_ = this->HV(); }
  // ObjectByHandle may decode the style at this moment if nothing has asked for it before. An
  // unknown handle, or one that names another kind of object, fails the cast and leaves the text
  // without a style from here.
  void Link() override {
    TdwgEntity::Link();
    if (auto* style = dynamic_cast<TsgDXFStyle*>(this->R.ObjectByHandle(styleHandle_)))
      this->Obj()->SetStyle(style);
  }

 protected:
  std::uint64_t styleHandle_ = 0;
};

template <typename T>
class TdwgTextOf : public TdwgTextBase<T> {
 public:
  using TdwgTextBase<T>::TdwgTextBase;
  const char* ReaderName() const override { return "TdwgText"; }
  void ReadEntityData() override { ReadText(); }

 protected:
  // The text part shared with attributes; the value goes to SetValueText.
  void ReadText() {
    T* t = this->Obj();
    TFPoint insertion, alignment;
    bool hasAlignment = false;
    double oblique = 0, rotation = 0, height = 0, width = 1;
    int generation = 0, hAlign = 0, vAlign = 0;
    std::string value;
    TFPoint extrusion{0, 0, 1};
    // Up to release 14 no field is left out. An alignment point is stored in any case, but it
    // counts just when one of the two alignment codes is not zero.
    if (this->V < acR2000) {
      this->BD();
      insertion = this->P2RD();
      alignment = this->P2RD();
      extrusion = this->P3BD();
      this->BD();
      oblique = this->BD();
      rotation = this->BD();
      height = this->BD();
      width = this->BD();
      value = this->Text();
      generation = this->BS();
      hAlign = this->BS();
      vAlign = this->BS();
      hasAlignment = hAlign != 0 || vAlign != 0;
    } else {
      // From release 2000 a set bit means that the field is absent and its default stands. With
      // flags 0xFF the elevation, oblique angle and rotation are 0, the width factor is 1 and
      // there is no alignment point; insertion, extrusion, thickness, height and text are still
      // read.
      const int flags = this->RC();
      const double elevation = (flags & 0x01) ? 0.0 : this->RD();
      insertion = this->P2RD(elevation);
      if (!(flags & 0x02)) {
        // The alignment point is stored relative to the insertion point, which therefore has to be
        // read first. Its elevation is the one already read.
        alignment.x = this->DD(insertion.x);
        alignment.y = this->DD(insertion.y);
        alignment.z = elevation;
        hasAlignment = true;
      }
      extrusion = this->BE();
      // The thickness is read to keep the cursor in step; the text model is not given one.
      this->BT();
      if (!(flags & 0x04)) oblique = this->RD();
      if (!(flags & 0x08)) rotation = this->RD();
      height = this->RD();
      if (!(flags & 0x10)) width = this->RD();
      value = this->Text();
      if (!(flags & 0x20)) generation = this->BS();
      if (!(flags & 0x40)) hAlign = this->BS();
      if (!(flags & 0x80)) vAlign = this->BS();
    }
    t->SetPoint(insertion);
    if (hasAlignment) t->SetPoint2(alignment);
    t->SetExtrusion(extrusion);
    t->SetObliqueAngle(oblique * kDwgRadToDeg);
    t->SetRotation(static_cast<float>(rotation * kDwgRadToDeg));
    t->SetHeight(height);
    t->SetWidthFactor(width);
    t->SetGenFlags(static_cast<std::uint32_t>(generation));
    // The codes are clamped before they are narrowed to a byte. A stored 260 becomes 5, where the
    // cast alone would wrap it to 4, and -1 becomes 0.
    t->SetHAlign(static_cast<std::uint8_t>(std::clamp(hAlign, 0, 5)));
    t->SetVAlign(static_cast<std::uint8_t>(std::clamp(vAlign, 0, 3)));
    SetValueText(value);
  }
  // The hook through which attributes share ReadText: plain texts store the string in the model at
  // once, while attributes hold it back because a multi-line text may still replace it.
  virtual void SetValueText(const std::string& value) { this->Obj()->SetText(value); }
};

// Any other attribute type, 0 included, is read as a multi-line attribute with an embedded text.
inline constexpr int kSingleLineAttribute = 1;
// Bits between the attribute type and the embedded text's insertion point,
// the same in every multi-line attribute and definition met so far.
inline constexpr int kEmbeddedTextLeadBits = 37;

template <typename T>
class TdwgAttribOf : public TdwgTextOf<T> {
 public:
  using TdwgTextOf<T>::TdwgTextOf;
  const char* ReaderName() const override { return "TdwgAttrib"; }
  // The shared text part comes first, then the fields of attributes: the type and an embedded text
  // where present, the tag, the flags and, for definitions, the prompt. The value is handed over
  // after the embedded text has had its chance to replace it.
  void ReadEntityData() override {
    this->ReadText();
    if (this->V >= acR2010) this->RC();
    // Release 2018 adds the attribute type; a multi-line attribute embeds a
    // multi-line text before the tag.
    std::unique_ptr<TsgDXFMText> embedded;
    // The release test must stay on the left of the condition: it keeps the type byte from being
    // read in older files, which do not have it. The test uses the release of the load context,
    // not V as the other checks here do.
    if (this->R.Ctx.Version >= acR2018 && this->RC() != kSingleLineAttribute) {
      embedded = ReadEmbeddedText();
      value_ = embedded->TextValue();
    }
    const std::string tag = this->Text();
    this->BS();
    const int flags = this->RC();
    if (this->V >= acR2007) this->B();  // lock position
    T* a = this->Obj();
    a->SetTag(tag);
    a->SetAttribFlags(static_cast<std::uint32_t>(flags));
    a->SetValue(value_);
    // Definitions have more fields at this point. They must be consumed before the end check
    // below, or the cursor of a multi-line definition would not have reached the end of its data.
    ReadPrompt();
    if (embedded) {
      // The embedded text's layout is taken only when the fields end where
      // the object's data does; otherwise the attribute is left out.
      if (this->C != DataEnd()) throw EdwgError("Multi-line attribute");
      a->SetMultiLineForm(std::move(embedded));
    }
  }

 protected:
  void SetValueText(const std::string& value) override { value_ = value; }
  virtual void ReadPrompt() {}
  std::unique_ptr<TsgDXFMText> ReadEmbeddedText() {
    // The cursor is moved by hand on the next line, so the check that the object still has these
    // bits has to come before it.
    this->S.Require(this->C, kEmbeddedTextLeadBits);
    this->C += kEmbeddedTextLeadBits;
    auto embedded = std::make_unique<TsgDXFMText>();
    // The embedded text is read by the routine that also serves multi-line texts, working on this
    // reader, and ends up in a model object of its own that the caller owns.
    ReadDwgMText(*this, *embedded);
    // Annotative data: its size, then an application handle and a short.
    if (this->BS() > 0) this->BS();
    return embedded;
  }
  // The first bit after the data stream: the string stream or, without
  // strings, the flag that says there are none.
  TdwgCursor DataEnd() const {
    TdwgCursor end = 0;
    if (this->V < acR2007) return this->ObjStart + this->DataBits;
    // When no string stream is found, the end is the flag bit just before the handles: with the
    // handles at bit 1200 it is bit 1199.
    if (!this->S.LocateStringStream(this->ObjStart, this->HdlC - this->ObjStart, end))
      end = this->HdlC - 1;
    return end;
  }
  std::string value_;
};

class TdwgAttdef : public TdwgAttribOf<TsgDXFAttdef> {
 public:
  using TdwgAttribOf::TdwgAttribOf;
  const char* ReaderName() const override { return "TdwgAttdef"; }

 protected:
  // The prompt is read past and not stored. Release 2010 puts one more byte before it.
  void ReadPrompt() override {
    if (V >= acR2010) RC();
    Text();
  }
};

class TdwgShape : public TdwgTextBase<TsgDXFShape> {
 public:
  using TdwgTextBase::TdwgTextBase;
  const char* ReaderName() const override { return "TdwgShape"; }
  // The doubles come in the order height, rotation, width factor, oblique angle, and one more that
  // is dropped before the shape number. Both angles are turned into degrees.
  void ReadEntityData() override {
    TsgDXFShape* s = Obj();
    s->SetPoint(P3BD());
    s->SetHeight(BD());
    s->SetRotation(static_cast<float>(BD() * kDwgRadToDeg));
    s->SetWidthFactor(BD());
    s->SetObliqueAngle(BD() * kDwgRadToDeg);
    BD();
    s->SetShapeNumber(BS());
    s->SetExtrusion(P3BD());
  }
};

// The BLOCK entity: its block comes from the block record.
class TdwgBlock : public TdwgEntity {
 public:
  using TdwgEntity::TdwgEntity;
  const char* ReaderName() const override { return "TdwgBlock"; }
  // The stored name is read and dropped.
  void ReadEntityData() override { Text(); }
};

// Owned entities of inserts and polylines: a list from release 2004 on, the
// first and last of a chain before; then the end-of-sequence marker.
void ReadOwnedEntities(TdwgObject& o, std::int32_t ownedCount) {
  // The count has a meaning just from release 2004 on, and a zero or negative one gives an empty
  // list. Older files give the two ends of the chain, and the entities between them are reached by
  // their next-entity handles.
  if (o.V >= acR2004) {
    for (std::int32_t i = 0; i < ownedCount; ++i) o.OwnedHandles.push_back(o.HV());
  } else {
    o.FirstOwned = o.HV();
    o.LastOwned = o.HV();
  }
  // The handle of the end marker is consumed and not kept.
  o.HV();
}

template <typename T>
class TdwgInsertOf : public TdwgEntityOf<T> {
 public:
  using TdwgEntityOf<T>::TdwgEntityOf;
  const char* ReaderName() const override { return "TdwgInsert"; }
  void ReadEntityData() override {
    T* ins = this->Obj();
    const TFPoint point = this->P3BD();
    TFPoint scale{1, 1, 1};
    if (this->V < acR2000) {
      scale = this->P3BD();
    } else {
      // Two bits tell how the scale is stored. 0: x in full, y and z relative to x. 1: x is 1, y
      // and z relative to 1. 2: one value for all three, so a stored 2.5 gives (2.5, 2.5, 2.5). 3:
      // nothing is stored and the scale stays (1, 1, 1).
      switch (this->BB()) {
        case 0:
          scale.x = this->RD();
          scale.y = this->DD(scale.x);
          scale.z = this->DD(scale.x);
          break;
        case 1:
          scale.y = this->DD(1.0);
          scale.z = this->DD(1.0);
          break;
        case 2:
          scale.x = scale.y = scale.z = this->RD();
          break;
        default:
          break;
      }
    }
    const double rotation = this->BD() * kDwgRadToDeg;
    const TFPoint extrusion = this->P3BD();
    hasAttribs_ = this->B() == 1;
    // The count is present just when there are attributes, so the bit before it decides whether to
    // read it.
    if (this->V >= acR2004 && hasAttribs_) ownedCount_ = this->BL();
    // The array fields of a multiple insert lie here, after the attribute count, so the hook must
    // run at this point. For a plain insert it reads nothing.
    ReadArray();
    ins->SetPoint(point);
    ins->SetExtrusion(extrusion);
    ins->SetScale(scale);
    ins->SetRotation(rotation);
  }
  // The block record comes first, then the attributes. hasAttribs_ and ownedCount_ are set by
  // ReadEntityData, which therefore has to run before this method.
  void ReadEntityHandles() override {
    blockRecord_ = this->HV();
    if (hasAttribs_) ReadOwnedEntities(*this, ownedCount_);
    // An insert with an extension dictionary may be clipped by a spatial
    // filter found there once every object is loaded.
    if constexpr (std::is_same_v<T, TsgDXFInsert>) {
      // The insert is exchanged for a clipping one that copies what was read so far. The raw
      // pointer is taken before the move empties the unique_ptr; the list in the reader keeps it
      // without owning it. Multiple inserts do not get this branch compiled in.
      if (this->XDict != 0) {
        auto clip = std::make_unique<TsgCADClipInsert>();
        clip->Assign(*this->Model);
        TsgCADClipInsert* raw = clip.get();
        this->ReplaceModel(std::move(clip));
        this->R.ClippableInserts.emplace_back(raw, this->XDict);
      }
    }
  }
  // Looking up the block record may decode it now. If the handle leads nowhere or to something
  // other than a block record, the insert gets no block here.
  void Link() override {
    TdwgEntity::Link();
    if (TsgDXFEntity* record = this->R.ObjectByHandle(blockRecord_)) {
      if (dynamic_cast<TsgDXFBlockRecord*>(record) != nullptr) this->Obj()->SetBlock(record);
    }
  }

 protected:
  virtual void ReadArray() {}
  bool hasAttribs_ = false;
  std::int32_t ownedCount_ = 0;
  std::uint64_t blockRecord_ = 0;
};

class TdwgMInsert : public TdwgInsertOf<TsgCADMInsert> {
 public:
  using TdwgInsertOf::TdwgInsertOf;
  const char* ReaderName() const override { return "TdwgMInsert"; }

 protected:
  // Columns come before rows, in the counts as in the spacings.
  void ReadArray() override {
    TsgCADMInsert* m = Obj();
    m->SetColumnCount(BS());
    m->SetRowCount(BS());
    m->SetColSpacing(BD());
    m->SetRowSpacing(BD());
  }
};

class TdwgVertex : public TdwgEntityOf<TsgDXFVertex> {
 public:
  using TdwgEntityOf::TdwgEntityOf;
  const char* ReaderName() const override { return "TdwgVertex"; }
  // Serves the three vertex types 11, 12 and 13, which all hold a flag byte and a point.
  void ReadEntityData() override {
    TsgDXFVertex* v = Obj();
    v->SetFlags(RC());
    v->SetPoint(P3BD());
  }
};

class TdwgVertex2D : public TdwgEntityOf<TsgDXFVertex> {
 public:
  using TdwgEntityOf::TdwgEntityOf;
  const char* ReaderName() const override { return "TdwgVertex2D"; }
  void ReadEntityData() override {
    TsgDXFVertex* v = Obj();
    v->SetFlags(RC());
    v->SetPoint(P3BD());
    const double start = BD();
    // A negative start width stands for both widths, and no end width is stored. With -0.5 both
    // become 0.5 and the next double is already the bulge; reading an end width would take the
    // bulge in its place.
    if (start < 0) {
      v->SetStartWidth(-start);
      v->SetEndWidth(-start);
    } else {
      v->SetStartWidth(start);
      v->SetEndWidth(BD());
    }
    v->SetBulge(BD());
    // Release 2010 adds an integer between the bulge and the last double. Neither of the two is
    // kept.
    if (V >= acR2010) BL();
    BD();
  }
};

class TdwgVertexFace : public TdwgEntityOf<TsgDXFVertex> {
 public:
  using TdwgEntityOf::TdwgEntityOf;
  const char* ReaderName() const override { return "TdwgVertexFace"; }
  // The record holds no flags, so the mark of a face record is set here. The four indices go into
  // slots 1 to 4 exactly as stored, sign included.
  void ReadEntityData() override {
    TsgDXFVertex* v = Obj();
    v->SetFlags(kVertexFaceRecord);
    for (int i = 1; i <= 4; ++i) v->SetFaceIndex(i, BS());
  }
};

// The polyline kinds share the owned vertices.
class TdwgPolylineBase : public TdwgEntityOf<TsgDXFPolyline> {
 public:
  using TdwgEntityOf::TdwgEntityOf;
  void ReadEntityHandles() override { ReadOwnedEntities(*this, ownedCount_); }

 protected:
  // The count sits at a different place in each kind of polyline, so each calls this at its own
  // position. Before release 2004 nothing is read and the count stays 0, which ReadOwnedEntities
  // then ignores.
  void ReadOwnedCount() {
    if (V >= acR2004) ownedCount_ = BL();
  }
  std::int32_t ownedCount_ = 0;
};

class TdwgPolyline : public TdwgPolylineBase {
 public:
  using TdwgPolylineBase::TdwgPolylineBase;
  const char* ReaderName() const override { return "TdwgPolyline"; }
  // The second short is read past. The owned count is the last field, so it is read before the
  // flags, kept since the start, are passed on.
  void ReadEntityData() override {
    TsgDXFPolyline* p = Obj();
    const auto flags = static_cast<std::uint32_t>(BS());
    BS();
    p->SetDefaultStartWidth(BD());
    p->SetDefaultEndWidth(BD());
    p->SetThickness(BT());
    p->SetElevation(BD());
    p->SetExtrusion(BE());
    ReadOwnedCount();
    p->SetFlags(flags);
    p->SetClosed((flags & 1) != 0);
  }
};

class TdwgPolyline3D : public TdwgPolylineBase {
 public:
  using TdwgPolylineBase::TdwgPolylineBase;
  const char* ReaderName() const override { return "TdwgPolyline3D"; }
  // The first byte is dropped, and of the second just the lowest bit is used: a value of 5 gives
  // the 3D flag and the closed flag, nothing more. The 3D flag does not come from the file.
  void ReadEntityData() override {
    RC();
    const int flags = RC();
    ReadOwnedCount();
    Obj()->SetFlags(kPoly3D | ((flags & 1) ? kPolyClosed : 0u));
  }
};

class TdwgPFace : public TdwgPolylineBase {
 public:
  using TdwgPolylineBase::TdwgPolylineBase;
  const char* ReaderName() const override { return "TdwgPFace"; }
  // The two shorts go into the mesh sizes, and the face-mesh flag is set here because this record
  // stores no flags.
  void ReadEntityData() override {
    TsgDXFPolyline* p = Obj();
    p->SetMeshM(BS());
    p->SetMeshN(BS());
    ReadOwnedCount();
    p->SetFlags(kPolyFaceMesh);
  }
};

class TdwgMesh : public TdwgPolylineBase {
 public:
  using TdwgPolylineBase::TdwgPolylineBase;
  const char* ReaderName() const override { return "TdwgMesh"; }
  void ReadEntityData() override {
    TsgDXFPolyline* p = Obj();
    const auto flags = static_cast<std::uint32_t>(BS());
    BS();
    const int m = BS();
    const int n = BS();
    const int mDensity = BS();
    const int nDensity = BS();
    ReadOwnedCount();
    p->SetFlags(flags | kPolyMesh);
    p->SetClosed((flags & 1) != 0);
    // A density that is not zero takes the place of the plain count, separately in each direction:
    // m = 4 with density 0 stays 4, with density 10 it becomes 10.
    p->SetMeshM(mDensity != 0 ? mDensity : m);
    p->SetMeshN(nDensity != 0 ? nDensity : n);
  }
};

class TdwgLWPline : public TdwgEntityOf<TsgDXFLWPolyline> {
 public:
  using TdwgEntityOf::TdwgEntityOf;
  const char* ReaderName() const override { return "TdwgLWPline"; }
  void ReadEntityData() override {
    TsgDXFLWPolyline* p = Obj();
    // The flags tell which fields follow, and the fields do not come in bit order: width (4),
    // elevation (8), thickness (2), extrusion (1). Flags of 0x214 mean a constant width, a list of
    // bulges and a closed line.
    const int flags = BS();
    double constWidth = 0.0;
    if (flags & 4) constWidth = BD();
    if (flags & 8) p->SetElevation(BD());
    if (flags & 2) p->SetThickness(BD());
    if (flags & 1) p->SetExtrusion(P3BD());
    const std::int32_t count = BL();
    const std::int32_t bulges = (flags & 0x10) ? BL() : 0;
    const std::int32_t widths = (flags & 0x20) ? BL() : 0;
    if (flags & 0x400) BL();
    // Counts come from the file: every value read is checked against the
    // object's bytes, and nothing is reserved from a count.
    std::vector<TFPoint> points;
    for (std::int32_t i = 0; i < count; ++i) {
      // The first vertex is stored in full, and up to release 14 so are the others. Later releases
      // store each further vertex relative to the one before it.
      if (i == 0 || V < acR2000) {
        points.push_back(P2RD());
      } else {
        // The reference points into the vector, and push_back may move its storage. It stays valid
        // long enough because both coordinates are read before the new point is added.
        const TFPoint& prev = points.back();
        const double x = DD(prev.x);
        points.push_back({x, DD(prev.y), 0.0});
      }
    }
    std::vector<double> bulge;
    for (std::int32_t i = 0; i < bulges; ++i) bulge.push_back(BD());
    std::vector<TFPoint> width;
    for (std::int32_t i = 0; i < widths; ++i) width.push_back(P2BD());
    // The points decide the number of vertices. Shorter bulge or width lists are filled up with 0,
    // so with 4 points and 2 bulges the last two vertices are straight; surplus entries are
    // ignored.
    for (std::size_t i = 0; i < points.size(); ++i) {
      p->AddVertex(points[i], i < bulge.size() ? bulge[i] : 0.0,
                   i < width.size() ? width[i].x : 0.0, i < width.size() ? width[i].y : 0.0);
    }
    // The closed and pattern bits have other values in the file than in the model, so they are
    // translated one by one instead of copied.
    std::uint32_t polyFlags = 0;
    if (flags & 0x200) polyFlags |= kPolyClosed;
    if (flags & 0x100) polyFlags |= kPolyContinuousPattern;
    p->SetFlags(polyFlags);
    p->SetClosed((flags & 0x200) != 0);
    if (flags & 4) p->SetGlobalWidth(constWidth);
  }
};

class TdwgSpline : public TdwgEntityOf<TsgDXFSpline> {
 public:
  using TdwgEntityOf::TdwgEntityOf;
  const char* ReaderName() const override { return "TdwgSpline"; }
  void ReadEntityData() override {
    TsgDXFSpline* s = Obj();
    // 1: control points and knots, 2: fit points. From release 2013 the
    // flags and the knot parameter decide (15: custom knots).
    int scenario = BL();
    // The later test wins: with bit 1 set and a knot parameter of 15 the scenario ends as 1.
    // Below, the scenario is tested bit by bit, and it must be settled before then because it
    // decides which fields exist.
    if (V >= acR2013) {
      const std::int32_t splineFlags = BL();
      const std::int32_t knotParameter = BL();
      if (splineFlags & 1) scenario = 2;
      if (knotParameter == 15) scenario = 1;
      if (knotParameter == 1) s->SetFitParameterization(TsgDXFSpline::FitParameter::SqrtChord);
      if (knotParameter == 2) s->SetFitParameterization(TsgDXFSpline::FitParameter::Uniform);
    }
    s->SetDegree(static_cast<std::uint8_t>(std::clamp(BS(), 0, 255)));
    std::int32_t fitCount = 0, knotCount = 0, controlCount = 0;
    bool rational = false, closed = false, periodic = false, weighted = false;
    // The fit tolerance is dropped. The count is just noted here, since the fit points themselves
    // come after the knots and control points.
    if (scenario & 2) {
      BD();
      s->SetStartTangentVector(P3BD());
      s->SetEndTangentVector(P3BD());
      fitCount = BL();
    }
    // The two tolerances are dropped. If this part is absent, both counts stay 0 and the loops
    // below read nothing.
    if (scenario & 1) {
      rational = B() == 1;
      closed = B() == 1;
      periodic = B() == 1;
      BD();
      BD();
      knotCount = BL();
      controlCount = BL();
      weighted = B() == 1;
    }
    for (std::int32_t i = 0; i < knotCount; ++i) s->Knots().Add(static_cast<float>(BD()));
    // Weights are interleaved with the control points, not stored as a list of their own, so each
    // must be read right after its point.
    for (std::int32_t i = 0; i < controlCount; ++i) {
      s->ControlPoints().Add(P3BD());
      if (weighted) s->Weights().Add(static_cast<float>(BD()));
    }
    for (std::int32_t i = 0; i < fitCount; ++i) s->FitPoints().Add(P3BD());
    // The file's end tangents are derivatives over the whole curve's
    // parameter; the model takes them per unit of chord length.
    if (fitCount > 1) {
      double chord = 0.0;
      for (int i = 1; i < s->FitPoints().Count(); ++i)
        chord += DistanceFPoint(s->FitPoints()[i - 1], s->FitPoints()[i], 1e-18);
      // Fit points that all coincide, or coordinates that are not finite, give no usable length;
      // the tangents then stay as stored instead of being divided by it.
      if (chord > 0 && std::isfinite(chord)) {
        s->SetStartTangentVector(ScaleFPoint(s->StartTangentVector(), 1 / chord));
        s->SetEndTangentVector(ScaleFPoint(s->EndTangentVector(), 1 / chord));
      }
    }
    std::uint32_t flags = 0;
    if (closed) flags |= 1;
    if (periodic) flags |= 2;
    if (rational) flags |= 4;
    s->SetFlags(flags);
    s->SetClosed(closed);
  }
};

// RAY and XLINE: a base point and a direction.
template <typename T>
class TdwgRayOf : public TdwgEntityOf<T> {
 public:
  using TdwgEntityOf<T>::TdwgEntityOf;
  const char* ReaderName() const override { return "TdwgRay"; }
  // The direction is passed on as stored, without being brought to unit length here.
  void ReadEntityData() override {
    this->Obj()->SetPoint(this->P3BD());
    this->Obj()->SetDirection(this->P3BD());
  }
};

}  // namespace

// Ties each type code to the function that creates its reader. A new reader class has no effect
// until it has a line here. Codes with the same layout share one class, and the templates are
// listed once for each model type.
void AddDwgSimpleEntityReaders(TdwgTypeTable& table) {
  table.Add(1, &MakeDwgReader<TdwgTextOf<TsgDXFText>>);
  table.Add(2, &MakeDwgReader<TdwgAttribOf<TsgDXFAttrib>>);
  table.Add(3, &MakeDwgReader<TdwgAttdef>);
  table.Add(4, &MakeDwgReader<TdwgBlock>);
  table.Add(7, &MakeDwgReader<TdwgInsertOf<TsgDXFInsert>>);
  table.Add(8, &MakeDwgReader<TdwgMInsert>);
  table.Add(10, &MakeDwgReader<TdwgVertex2D>);
  table.Add(40, &MakeDwgReader<TdwgRayOf<TsgDXFRay>>);
  table.Add(41, &MakeDwgReader<TdwgRayOf<TsgDXFXLine>>);
  table.Add(11, &MakeDwgReader<TdwgVertex>);
  table.Add(12, &MakeDwgReader<TdwgVertex>);
  table.Add(13, &MakeDwgReader<TdwgVertex>);
  table.Add(14, &MakeDwgReader<TdwgVertexFace>);
  table.Add(15, &MakeDwgReader<TdwgPolyline>);
  table.Add(16, &MakeDwgReader<TdwgPolyline3D>);
  table.Add(17, &MakeDwgReader<TdwgArc>);
  table.Add(18, &MakeDwgReader<TdwgCircle>);
  table.Add(19, &MakeDwgReader<TdwgLine>);
  table.Add(27, &MakeDwgReader<TdwgPoint>);
  table.Add(28, &MakeDwgReader<Tdwg3DFace>);
  table.Add(29, &MakeDwgReader<TdwgPFace>);
  table.Add(30, &MakeDwgReader<TdwgMesh>);
  table.Add(31, &MakeDwgReader<TdwgSolidOf<TsgDXFSolid>>);
  table.Add(32, &MakeDwgReader<TdwgSolidOf<TsgDXFTrace>>);
  table.Add(33, &MakeDwgReader<TdwgShape>);
  table.Add(35, &MakeDwgReader<TdwgEllipse>);
  table.Add(36, &MakeDwgReader<TdwgSpline>);
  table.Add(77, &MakeDwgReader<TdwgLWPline>);
}

}  // namespace plotwright
