// Readers of the annotations: multi-line text, tolerances, leaders and
// multilines.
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

class TdwgMText : public TdwgEntityOf<TsgDXFMText> {
 public:
  using TdwgEntityOf::TdwgEntityOf;
  const char* ReaderName() const override { return "TdwgMText"; }
  void ReadEntityData() override {
    TsgDXFMText* m = Obj();
    m->SetPoint(P3BD());
    m->SetExtrusion(P3BD());
    m->SetXDirection(P3BD());
    m->SetRectWidth(BD());
    if (V >= acR2007) BD();
    m->SetHeight(BD());
    const int attachment = BS();
    m->SetAttachmentPoint(
        static_cast<std::uint8_t>(attachment >= 1 && attachment <= 9 ? attachment : 1));
    BS();
    BD();
    BD();
    m->SetTextValue(TextWithControls(Text()));
    if (V >= acR2000 && V <= acR2013) {
      const int style = BS();
      m->SetLineSpacingStyle(static_cast<std::uint8_t>(style >= 0 && style <= 255 ? style : 1));
      m->SetLineSpacingFactor(BD());
      B();
    }
    if (V >= acR2004) {
      const std::int32_t background = BL();
      if (background & 1) {
        BD();
        CMC();
        BL();
      }
    }
  }
  void ReadEntityHandles() override { styleHandle_ = HV(); }
  void Link() override {
    TdwgEntity::Link();
    Obj()->SetStyle(dynamic_cast<TsgDXFStyle*>(R.ObjectByHandle(styleHandle_)));
  }

 private:
  std::uint64_t styleHandle_ = 0;
};

class TdwgTolerance : public TdwgEntityOf<TsgDXFTolerance> {
 public:
  using TdwgEntityOf::TdwgEntityOf;
  const char* ReaderName() const override { return "TdwgTolerance"; }
  bool WantsExtendedData() const override { return true; }
  void AddExtendedData(TsgCADExtendedData& data) override {
    for (const TdwgDimOverride& o : DwgDimOverrides(data)) {
      switch (o.Code) {
        case 40:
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
    if (scale_ >= 0) t->SetDimScaleOverall(scale_);
    if (height_ >= 0) t->SetHeight(height_);
    if (lineColor_ >= 0) t->SetDimLineColor(TsgColorCAD::FromIndex(lineColor_));
  }

 private:
  std::uint64_t styleHandle_ = 0;
  double scale_ = -1, height_ = -1, gap_ = 0;
  std::int32_t lineColor_ = -1;
};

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
          hasGap_ = true;
          break;
        case 77:
          tad_ = o.Integer;
          break;
        case 341:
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
    for (std::int32_t i = 0; i < count; ++i) leader->ControlPoints().Add(P3BD());
    P3BD();
    leader->SetExtrusion(P3BD());
    direction_ = P3BD();
    P3BD();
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
    HV();
    styleHandle_ = HV();
  }
  void Link() override {
    TdwgEntity::Link();
    TsgDXFLeader* leader = Obj();
    auto* style = dynamic_cast<TsgDXFDimensionStyle*>(R.ObjectByHandle(styleHandle_));
    if (style == nullptr) style = R.Conv.DimStyleByName("STANDARD");
    if (style != nullptr) leader->SetDimStyle(style);
    if (hasArrow_ && arrowHandle_ != 1) {
      TsgDXFInsert& arrow = leader->ArrowInsert();
      if (arrowHandle_ == 0)
        arrow.SetBlock(ArrowBlockOfKind(&R.Conv, 0));
      else if (auto* record = dynamic_cast<TsgDXFBlockRecord*>(R.ObjectByHandle(arrowHandle_)))
        arrow.SetBlock(record);
    }
    const bool scale = scale_ != 0 && std::isfinite(scale_);
    const bool size = size_ != 0 && std::isfinite(size_);
    if (scale || size) {
      TsgDXFDimensionProperties& p = leader->Properties();
      if (scale) p.SetDimScale(scale_);
      if (size) p.SetDimAsz(size_);
    }
    int tad = tad_;
    if (tad == -1) {
      const TsgDXFDimensionStyle* vars = leader->Vars();
      tad = vars ? vars->DimTad() : R.Conv.Header().DimProps.DimTad;
    }
    double gap = hasGap_ ? gap_ : 0.0;
    if (V < acR2000 && !hasGap_) gap = dataGap_;
    if (annotationType_ != 3)
      leader->AddHookLine(true, hookOnX_ ? 1 : 0, textWidth_, std::isfinite(gap) ? gap : 0.0, tad,
                          direction_);
  }

 private:
  int annotationType_ = 3;
  TFPoint direction_{1, 0, 0};
  double dataGap_ = 0, textWidth_ = 0;
  bool hookOnX_ = false;
  std::uint64_t styleHandle_ = 0;
  double scale_ = 0, size_ = 0, gap_ = 0;
  bool hasGap_ = false;
  std::int32_t tad_ = -1;
  std::uint64_t arrowHandle_ = 0;
  bool hasArrow_ = false;
};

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
        const bool kept = vertex != nullptr && vertex->AddElement();
        const std::int32_t params = BS();
        for (std::int32_t i = 0; i < params; ++i) {
          const double value = BD();
          if (kept) vertex->AddParameter(value);
        }
        const std::int32_t fills = BS();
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

void AddDwgAnnotationReaders(TdwgTypeTable& table) {
  table.Add(44, &MakeDwgReader<TdwgMText>);
  table.Add(45, &MakeDwgReader<TdwgLeader>);
  table.Add(46, &MakeDwgReader<TdwgTolerance>);
  table.Add(47, &MakeDwgReader<TdwgMLine>);
}

}  // namespace plotwright
