// Readers of the annotations: multi-line text, tolerances, leaders and
// multilines.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "dwg/dwg_dim_overrides.h"
#include "dwg/dwg_object.h"
#include "dwg/dwg_reader.h"
#include "model/arrowheads.h"
#include "model/blocks.h"
#include "model/converter.h"
#include "model/dimensions.h"
#include "model/extended_data.h"
#include "model/leaders.h"
#include "model/mlines.h"
#include "model/mtext.h"
#include "model/styles.h"
#include "model/tolerance.h"

namespace plotwright {

namespace {

// Text with its control characters in the form the text codes use: a TAB
// becomes "^I", a line feed "^J".
std::string TextWithControls(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    if (ch == '\t')
      out += "^I";
    else if (ch == '\n')
      out += "^J";
    else
      out += ch;
  }
  return out;
}

// The fields after the flags are in the file only when the fill bit or, from release 2018, the
// frame bit is set. Returning early otherwise keeps the cursor at the next field, which
// ReadDwgMText goes on to read.
void ReadMTextBackground(TdwgObject& o, TsgDXFMText& m) {
  const auto flags = static_cast<std::uint32_t>(o.BL());
  const bool frame = o.R.Ctx.Version >= acR2018 && (flags & kMTextBackgroundFrame) != 0;
  if ((flags & kMTextBackgroundFill) == 0 && !frame) return;
  const double scale = o.BD();
  o.BS();  // the colour index ahead of the full colour
  const TsgColorCAD color = o.CMC();
  o.BL();  // transparency
  m.SetBackgroundFlags(flags);
  m.SetBackgroundColor(color);
  // A scale that is not finite or lies outside 0 to 100 is ignored, and the text keeps the one it
  // had.
  if (std::isfinite(scale) && scale > 0 && scale < 100) m.SetBackgroundScale(scale);
}

// Release 2018 repeats the frame of the text after the background unless
// the text is annotative: its defined height and its columns. True when the
// frame data is there.
bool ReadMTextFrame(TdwgObject& o, TsgDXFMText& m) {
  // The values dropped below still have to be read in this order, since each read moves the cursor
  // to the next field.
  if (o.B() == 0) return false;  // annotative: no frame data
  o.BS();                        // version
  o.B();                         // default flag
  o.BL();                        // attachment point
  o.P3BD();
  o.P3BD();
  o.BD();  // width
  const double height = o.BD();
  o.BD();
  o.BD();  // extents
  TsgMTextColumns columns;
  const int type = o.BS();
  if (type != 0) {
    const std::int32_t count = o.BL();
    // The model gets type and count cut to its ranges, but the values as read decide what follows
    // in the file: the heights are there for type 2 without automatic height, and their loop runs
    // to the uncut count.
    columns.Type = static_cast<std::uint8_t>(std::clamp(type, 0, 2));
    columns.Count = std::clamp(count, 0, 0xFFFF);
    columns.Width = o.BD();
    columns.Gutter = o.BD();
    columns.AutoHeight = o.B() == 1;
    columns.FlowReversed = o.B() == 1;
    if (!columns.AutoHeight && type == 2) {
      // Heights are appended as read: a lying count ends at the object's
      // end with a read error, never with a reservation of its size.
      for (std::int32_t i = 0; i < count; ++i) {
        const double h = o.BD();
        // A height that is not finite is stored as 0 and not skipped, so later heights keep their
        // column numbers.
        columns.Heights.push_back(std::isfinite(h) ? h : 0.0);
      }
    }
  }
  // The text is changed only after the last field has been read. This height replaces the one
  // ReadDwgMText took from the main data.
  if (std::isfinite(height) && height > 0) m.SetDefinedHeight(height);
  if (columns.Type != 0 && std::isfinite(columns.Width) && columns.Width > 0 &&
      std::isfinite(columns.Gutter))
    m.SetColumns(std::move(columns));
  return true;
}

// What ReadEntityData learns decides how many handles ReadEntityHandles takes: hasFrameData_ must
// be set before the handles are read. The style is kept as a handle and turned into an object in
// Link.
class TdwgMText : public TdwgEntityOf<TsgDXFMText> {
 public:
  using TdwgEntityOf::TdwgEntityOf;
  const char* ReaderName() const override { return "TdwgMText"; }
  void ReadEntityData() override { hasFrameData_ = ReadDwgMText(*this, *Obj()); }
  void ReadEntityHandles() override {
    styleHandle_ = HV();
    if (hasFrameData_) HV();  // the application the frame data is registered by
  }
  void Link() override {
    TdwgEntity::Link();
    Obj()->SetStyle(dynamic_cast<TsgDXFStyle*>(R.ObjectByHandle(styleHandle_)));
  }

 private:
  std::uint64_t styleHandle_ = 0;
  bool hasFrameData_ = false;
};

// Overrides from the extended data wait in members until Link, which applies them after the style,
// so an override of the height also wins over the height in the entity's own data. The start value
// -1 means that no override came.
class TdwgTolerance : public TdwgEntityOf<TsgDXFTolerance> {
 public:
  using TdwgEntityOf::TdwgEntityOf;
  const char* ReaderName() const override { return "TdwgTolerance"; }
  bool WantsExtendedData() const override { return true; }
  void AddExtendedData(TsgCADExtendedData& data) override {
    for (const TdwgDimOverride& o : DwgDimOverrides(data)) {
      switch (o.Code) {
        case 40:
          // The absolute value keeps a given number apart from the -1 of an unset one: an override
          // of -2 becomes 2 and is applied.
          scale_ = std::fabs(o.Number);
          break;
        case 140:
          height_ = std::fabs(o.Number);
          break;
        case 147:
          gap_ = o.Number;
          break;
        case 176:
          if (o.ValueCode == 1070) lineColor_ = o.Integer;
          break;
        default:
          break;
      }
    }
  }
  void ReadEntityData() override {
    TsgDXFTolerance* t = Obj();
    // Before release 2000 three more fields stand ahead of the insertion point. They must be read
    // even when the height is 0 and is not used.
    if (V < acR2000) {
      BS();
      const double height = BD();
      if (height != 0.0) t->SetHeight(height);
      BD();
    }
    t->SetPoint(P3BD());
    t->SetXDirection(P3BD());
    t->SetExtrusion(P3BD());
    t->SetTextValue(TextWithControls(Text()));
  }
  void ReadEntityHandles() override { styleHandle_ = HV(); }
  void Link() override {
    TdwgEntity::Link();
    TsgDXFTolerance* t = Obj();
    t->SetDimStyle(dynamic_cast<TsgDXFDimensionStyle*>(R.ObjectByHandle(styleHandle_)));
    // Zero counts as a given value here, while the -1 of an unset member and a NaN both fail the
    // test.
    if (scale_ >= 0) t->SetDimScaleOverall(scale_);
    if (height_ >= 0) t->SetHeight(height_);
    if (lineColor_ >= 0) t->SetDimLineColor(TsgColorCAD::FromIndex(lineColor_));
  }

 private:
  std::uint64_t styleHandle_ = 0;
  double scale_ = -1, height_ = -1, gap_ = 0;
  std::int32_t lineColor_ = -1;
};

// Gathers what the hook line needs from three places: the entity's data, the overrides in its
// extended data, and the objects behind its handles. Link brings them together, so it has to run
// after the other methods.
class TdwgLeader : public TdwgEntityOf<TsgDXFLeader> {
 public:
  using TdwgEntityOf::TdwgEntityOf;
  const char* ReaderName() const override { return "TdwgLeader"; }
  bool WantsExtendedData() const override { return true; }
  void AddExtendedData(TsgCADExtendedData& data) override {
    for (const TdwgDimOverride& o : DwgDimOverrides(data)) {
      switch (o.Code) {
        case 40:
          scale_ = std::fabs(o.Number);
          break;
        case 41:
          size_ = std::fabs(o.Number);
          break;
        case 147:
          gap_ = o.Number;
          // Zero is a valid gap, so a flag and not the value tells that an override was given.
          hasGap_ = true;
          break;
        case 77:
          tad_ = o.Integer;
          break;
        case 341:
          // The flag is needed because handle 0 has a meaning of its own in Link.
          if (o.ValueCode == 1005) {
            arrowHandle_ = o.Handle;
            hasArrow_ = true;
          }
          break;
        default:
          break;
      }
    }
  }
  void ReadEntityData() override {
    TsgDXFLeader* leader = Obj();
    B();
    annotationType_ = BS();
    leader->SetLeaderPathType(static_cast<std::uint8_t>(BS() == 1 ? 1 : 0));
    // Points are appended as read: a claimed count larger than the object's
    // bytes ends at the object's end with a read error, never with a
    // reservation of the claimed size.
    const std::int32_t count = BL();
    // A count of zero or less adds no points.
    for (std::int32_t i = 0; i < count; ++i) leader->ControlPoints().Add(P3BD());
    P3BD();
    leader->SetExtrusion(P3BD());
    direction_ = P3BD();
    P3BD();
    // The fields from here on depend on the release: each test must match the file's layout, or
    // the values after it are read from the wrong bits.
    if (V >= acR14) P3BD();
    if (V < acR2000) dataGap_ = BD();
    if (V < acR2010) {
      BD();
      textWidth_ = BD();
    }
    hookOnX_ = B() == 1;
    leader->SetArrowhead(static_cast<std::uint8_t>(B() == 1 ? 1 : 0));
    if (V < acR2000) {
      BS();
      BD();
      B();
      B();
      BS();
    }
    BS();
    B();
    B();
  }
  void ReadEntityHandles() override {
    annotationHandle_ = HV();
    styleHandle_ = HV();
  }
  void Link() override {
    TdwgEntity::Link();
    TsgDXFLeader* leader = Obj();
    auto* style = dynamic_cast<TsgDXFDimensionStyle*>(R.ObjectByHandle(styleHandle_));
    // A missing style, or a handle that leads to some other object, falls back to STANDARD; if
    // that is missing too, the leader's style is not set.
    if (style == nullptr) style = R.Conv.DimStyleByName("STANDARD");
    if (style != nullptr) leader->SetDimStyle(style);
    // Handle 0 asks for the arrow block of kind 0, handle 1 changes nothing, and other handles
    // count only if they lead to a block record.
    if (hasArrow_ && arrowHandle_ != 1) {
      TsgDXFInsert& arrow = leader->ArrowInsert();
      if (arrowHandle_ == 0)
        arrow.SetBlock(ArrowBlockOfKind(&R.Conv, 0));
      else if (auto* record = dynamic_cast<TsgDXFBlockRecord*>(R.ObjectByHandle(arrowHandle_)))
        arrow.SetBlock(record);
    }
    // Unlike in the tolerance, zero means that nothing was given, so a zero or non-finite override
    // is passed over.
    const bool scale = scale_ != 0 && std::isfinite(scale_);
    const bool size = size_ != 0 && std::isfinite(size_);
    if (scale || size) {
      TsgDXFDimensionProperties& p = leader->Properties();
      if (scale) p.SetDimScale(scale_);
      if (size) p.SetDimAsz(size_);
    }
    // An override comes first, then the leader's own dimension variables, then those of the
    // drawing header.
    int tad = tad_;
    if (tad == -1) {
      const TsgDXFDimensionStyle* vars = leader->Vars();
      tad = vars ? vars->DimTad() : R.Conv.Header().DimProps.DimTad;
    }
    // From release 2010 the leader keeps no text width: its multi-line text
    // annotation has it.
    if (V >= acR2010 && annotationType_ == 0) {
      // The width was stored by ReadDwgMText, so the text's data must have been read by now. If
      // the handle leads to no multi-line text or the width is not positive, textWidth_ stays 0 in
      // these releases.
      if (auto* text = dynamic_cast<TsgDXFMText*>(R.ObjectByHandle(annotationHandle_))) {
        const double width = text->ExtentsWidth();
        if (std::isfinite(width) && width > 0) textWidth_ = width;
      }
    }
    // An override beats the gap in the data, which exists only before release 2000. With an
    // override of 0.5 and a data gap of 0.09 the result is 0.5; with neither it is 0.
    double gap = hasGap_ ? gap_ : 0.0;
    if (V < acR2000 && !hasGap_) gap = dataGap_;
    // Annotation type 3 gets no hook line. It is also the start value, so a leader whose type was
    // never read gets none either.
    if (annotationType_ != 3)
      leader->AddHookLine(false, hookOnX_ ? 1 : 0, textWidth_, std::isfinite(gap) ? gap : 0.0, tad,
                          direction_);
  }

 private:
  int annotationType_ = 3;
  TFPoint direction_{1, 0, 0};
  double dataGap_ = 0, textWidth_ = 0;
  bool hookOnX_ = false;
  std::uint64_t styleHandle_ = 0;
  std::uint64_t annotationHandle_ = 0;
  double scale_ = 0, size_ = 0, gap_ = 0;
  bool hasGap_ = false;
  std::int32_t tad_ = -1;
  std::uint64_t arrowHandle_ = 0;
  bool hasArrow_ = false;
};

// Every vertex holds one group of parameters and one of fill values for each line of the style,
// and the number of lines is given once ahead of them. Two vertices with 3 lines of 2 parameters
// each bring 12 parameters.
class TdwgMLine : public TdwgEntityOf<TsgCADMLine> {
 public:
  using TdwgEntityOf::TdwgEntityOf;
  const char* ReaderName() const override { return "TdwgMLine"; }
  void ReadEntityData() override {
    TsgCADMLine* m = Obj();
    m->SetMLineScale(BD());
    m->SetJustify(RC());
    m->SetStartPoint(P3BD());
    m->SetExtrusion(P3BD());
    m->SetFlags(static_cast<std::uint32_t>(BS()));
    const int lines = RC();
    const std::int32_t vertices = BS();
    for (std::int32_t v = 0; v < vertices; ++v) {
      const TFPoint point = P3BD();
      const TFPoint direction = P3BD();
      const TFPoint miter = P3BD();
      TsgMVertex* vertex = m->AddVertex(point, direction, miter);
      for (int l = 0; l < lines; ++l) {
        // When the model refuses a vertex or an element, its values are still read and then
        // dropped, since the next vertex starts right after them.
        const bool kept = vertex != nullptr && vertex->AddElement();
        const std::int32_t params = BS();
        for (std::int32_t i = 0; i < params; ++i) {
          const double value = BD();
          if (kept) vertex->AddParameter(value);
        }
        const std::int32_t fills = BS();
        // Fill values are not kept but must be stepped over to reach the next line's group.
        for (std::int32_t i = 0; i < fills; ++i) BD();
      }
    }
  }
  void ReadEntityHandles() override { styleHandle_ = HV(); }
  void Link() override {
    TdwgEntity::Link();
    Obj()->SetStyle(dynamic_cast<TsgMLineStyle*>(R.ObjectByHandle(styleHandle_)));
  }

 private:
  std::uint64_t styleHandle_ = 0;
};

}  // namespace

// Reads the text fields from any object's data, so it stands outside the unnamed namespace. The
// result tells the caller that frame data was there and that one more handle follows the style's.
bool ReadDwgMText(TdwgObject& o, TsgDXFMText& m) {
  m.SetPoint(o.P3BD());
  m.SetExtrusion(o.P3BD());
  m.SetXDirection(o.P3BD());
  m.SetRectWidth(o.BD());
  // This field exists from release 2007 on; a height that is zero, negative or not finite leaves
  // the defined height unset.
  if (o.V >= acR2007) {
    const double height = o.BD();
    if (std::isfinite(height) && height > 0) m.SetDefinedHeight(height);
  }
  m.SetHeight(o.BD());
  const int attachment = o.BS();
  m.SetAttachmentPoint(
      static_cast<std::uint8_t>(attachment >= 1 && attachment <= 9 ? attachment : 1));
  o.BS();  // drawing direction
  o.BD();  // extents height
  m.SetExtentsWidth(o.BD());
  m.SetTextValue(TextWithControls(o.Text()));
  if (o.V >= acR2000) {
    const int style = o.BS();
    // The range test comes before the cast, which would otherwise turn 256 into 0.
    m.SetLineSpacingStyle(static_cast<std::uint8_t>(style >= 0 && style <= 255 ? style : 1));
    m.SetLineSpacingFactor(o.BD());
    o.B();
  }
  if (o.V >= acR2004) ReadMTextBackground(o, m);
  // The background has to be read first, as the frame data follows it. Before release 2018 the
  // frame reader is not called and no bit is taken.
  return o.R.Ctx.Version >= acR2018 && ReadMTextFrame(o, m);
}

// The reader classes are local to this file, so this table is the only way to them: a new reader
// must be added here under its object type number.
void AddDwgAnnotationReaders(TdwgTypeTable& table) {
  table.Add(44, &MakeDwgReader<TdwgMText>);
  table.Add(45, &MakeDwgReader<TdwgLeader>);
  table.Add(46, &MakeDwgReader<TdwgTolerance>);
  table.Add(47, &MakeDwgReader<TdwgMLine>);
}

}  // namespace plotwright
