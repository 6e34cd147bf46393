// Readers of multileaders (MULTILEADER) and their styles (MLEADERSTYLE).
//
// A multileader record holds its laid-out geometry first (the "context": one
// root per landing with its leader lines, then the text or block content),
// then the entity's own properties, which say how the style is overridden.
// Handles are read after the data in the order their fields appear, so the
// data pass only counts the handles it will have to step over.
//
// Counts come from the file and are never used to reserve anything: every
// value is read against the object's bytes, so a count larger than the data
// ends in a read error (the object is left out) after at most as many steps
// as there are bits. Lines and points beyond the model's caps are read and
// dropped.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "dwg/dwg_object.h"
#include "dwg/dwg_reader.h"
#include "model/blocks.h"
#include "model/converter.h"
#include "model/mleaders.h"
#include "model/styles.h"

namespace plotwright {

namespace {

constexpr std::size_t kMaxRoots = 4096;
constexpr std::size_t kMaxLines = 4096;
constexpr std::size_t kMaxPoints = 65536;

// The full colour of release 2004 on (index, value, names); an index before.
TsgColorCAD FullColor(TdwgObject& o) {
  if (o.V < acR2004) return TsgColorCAD::FromIndex(o.BS());
  o.BS();
  return o.CMC();
}

std::uint8_t Clamped(std::int32_t v, int high) {
  return static_cast<std::uint8_t>(std::clamp(v, 0, high));
}

double Finite(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

class TdwgMLeader : public TdwgEntityOf<TsgCADMLeader> {
 public:
  using TdwgEntityOf::TdwgEntityOf;
  const char* ReaderName() const override { return "TdwgMLeader"; }

  void ReadEntityData() override {
    TsgCADMLeader* m = Obj();
    if (V >= acR2010) BS();  // class version
    ReadContext(*m);
    // The entity's properties: the style and what overrides it.
    BL();  // property override flags
    m->LeaderLineType = Clamped(BS(), 2);
    m->LeaderColor = FullColor(*this);
    BL();  // line weight
    m->EnableLanding = B() == 1;
    m->EnableDogleg = B() == 1;
    if (const double v = BD(); std::isfinite(v)) m->DoglegLength = v;
    if (const double v = BD(); std::isfinite(v) && !m->ArrowSize) m->ArrowSize = v;
    m->ContentType = Clamped(BS(), 3);
    Skip({dfBS, dfBS, dfBS, dfBS});  // text attachments, angle and alignment
    const TsgColorCAD textColor = FullColor(*this);
    if (!m->TextColor) m->TextColor = textColor;
    m->FrameText = B() == 1;
    const TsgColorCAD blockColor = FullColor(*this);
    if (!m->BlockColor) m->BlockColor = blockColor;
    P3BD();  // block scale
    BD();    // block rotation
    BS();    // block connection
    B();     // annotative scale
    if (V < acR2010) {
      const std::int32_t arrows = BL();
      for (std::int32_t i = 0; i < arrows; ++i) {
        B();
        ++arrowHeads_;
      }
    }
    const std::int32_t labels = BL();
    for (std::int32_t i = 0; i < labels; ++i) {
      std::string text = Text();
      Skip({dfBS, dfBD});
      if (m->Attributes.size() < kMaxLines) m->Attributes.push_back({0, std::move(text)});
      ++labels_;
    }
    B();                 // text direction negative
    Skip({dfBS, dfBS});  // alignment in place editing, attachment point
    if (const double v = BD(); std::isfinite(v) && v > 0) m->OverallScale = v;
  }

  void ReadEntityHandles() override {
    TsgCADMLeader* m = Obj();
    for (std::uint64_t i = 0; i < lineHandles_; ++i) HV();
    if (hasText_) contextTextStyle_ = HV();
    if (hasBlock_) contextBlock_ = HV();
    m->StyleHandle = HV();
    HV();  // line type
    m->ArrowBlock = HV();
    entityTextStyle_ = HV();
    const std::uint64_t block = HV();
    if (m->BlockHandle == 0) m->BlockHandle = block;
    for (std::uint64_t i = 0; i < arrowHeads_; ++i) HV();
    for (std::uint64_t i = 0; i < labels_; ++i) {
      const std::uint64_t attdef = HV();
      if (i < m->Attributes.size()) m->Attributes[i].AttdefHandle = attdef;
    }
  }

  void Link() override {
    TdwgEntity::Link();
    TsgCADMLeader* m = Obj();
    if (!hasText_) m->Text.clear();
    if (contextBlock_ != 0) m->BlockHandle = contextBlock_;
    if (hasBlock_ && !hasText_ && m->ContentType == kMLeaderMTextContent)
      m->ContentType = kMLeaderBlockContent;
    m->TextStyle = dynamic_cast<TsgDXFStyle*>(R.ObjectByHandle(contextTextStyle_));
    if (m->TextStyle == nullptr)
      m->TextStyle = dynamic_cast<TsgDXFStyle*>(R.ObjectByHandle(entityTextStyle_));
    m->SetMLeaderStyle(dynamic_cast<TsgCADMLeaderStyle*>(R.ObjectByHandle(m->StyleHandle)));
    m->BlockObject = BlockOfRecord(m->BlockHandle);
    if (m->ArrowBlock && *m->ArrowBlock != 0) m->ArrowBlockObject = BlockOfRecord(*m->ArrowBlock);
  }

 private:
  TsgDXFBlock* BlockOfRecord(std::uint64_t handle) {
    if (handle == 0) return nullptr;
    auto* record = dynamic_cast<TsgDXFBlockRecord*>(R.ObjectByHandle(handle));
    return record != nullptr ? record->Block() : nullptr;
  }

  void ReadContext(TsgCADMLeader& m) {
    const std::int32_t roots = BL();
    for (std::int32_t r = 0; r < roots; ++r) {
      TsgMLeaderRoot root;
      ReadRoot(root);
      if (m.Roots.size() < kMaxRoots) m.Roots.push_back(std::move(root));
    }
    BD();    // overall scale
    P3BD();  // content base point
    m.TextHeight = Finite(BD(), 0.0);
    if (const double v = BD(); std::isfinite(v)) m.ArrowSize = v;
    if (const double v = BD(); std::isfinite(v)) m.LandingGap = v;
    Skip({dfBS, dfBS, dfBS, dfBS});  // attachments and alignment of the style
    hasText_ = B() == 1;
    if (hasText_) {
      ReadTextContent(m);
    } else {
      hasBlock_ = B() == 1;
      if (hasBlock_) ReadBlockContent(m);
    }
    Skip({df3BD, df3BD, df3BD, dfB});  // base point, direction, vertical; reversed normal
    if (V >= acR2010) Skip({dfBS, dfBS});
  }

  void ReadRoot(TsgMLeaderRoot& root) {
    root.HasConnection = B() == 1;
    root.HasDoglegVector = B() == 1;
    root.Connection = P3BD();
    root.DoglegVector = P3BD();
    const std::int32_t breaks = BL();
    for (std::int32_t i = 0; i < breaks; ++i) Skip({df3BD, df3BD});
    BL();  // leader index
    root.DoglegLength = Finite(BD(), 0.0);
    const std::int32_t lines = BL();
    for (std::int32_t l = 0; l < lines; ++l) {
      TsgMLeaderLine line;
      const std::int32_t points = BL();
      for (std::int32_t p = 0; p < points; ++p) {
        const TFPoint point = P3BD();
        if (line.Points.size() < kMaxPoints) line.Points.push_back(point);
      }
      const std::int32_t breakInfos = BL();
      if (breakInfos > 0) {
        BL();  // segment index
        const std::int32_t pairs = BL();
        for (std::int32_t i = 0; i < pairs; ++i) Skip({df3BD, df3BD});
      }
      BL();  // line index
      if (V >= acR2010) {
        BS();  // leader type
        FullColor(*this);
        BL();               // line weight
        BD();               // arrow size
        BL();               // flags
        lineHandles_ += 2;  // line type, arrowhead
      }
      if (root.Lines.size() < kMaxLines) root.Lines.push_back(std::move(line));
    }
    if (V >= acR2010) BS();  // attachment direction
  }

  void ReadTextContent(TsgCADMLeader& m) {
    m.Text = Text();
    P3BD();  // normal
    m.TextLocation = P3BD();
    m.TextDirection = P3BD();
    m.TextRotation = Finite(BD(), 0.0);
    m.TextWidth = Finite(BD(), 0.0);
    BD();  // boundary height
    m.LineSpacingFactor = Finite(BD(), 1.0);
    m.LineSpacingStyle = Clamped(BS(), 2);
    m.TextColor = FullColor(*this);
    m.TextAttachment = Clamped(BS(), 9);
    BS();                          // flow direction
    FullColor(*this);              // background colour
    Skip({dfBD, dfBL, dfB, dfB});  // background scale, transparency, on, mask fill
    BS();                          // column type
    B();                           // automatic height
    Skip({dfBD, dfBD, dfB});       // column width, gutter, reversed flow
    const std::int32_t columns = BL();
    for (std::int32_t i = 0; i < columns; ++i) BD();
    B();  // word break
    B();
  }

  void ReadBlockContent(TsgCADMLeader& m) {
    P3BD();  // normal
    m.BlockLocation = P3BD();
    m.BlockScale = P3BD();
    m.BlockRotation = Finite(BD(), 0.0);
    m.BlockColor = FullColor(*this);
    for (int i = 0; i < 16; ++i) BD();  // transformation
  }

  bool hasText_ = false;
  bool hasBlock_ = false;
  std::uint64_t lineHandles_ = 0;
  std::uint64_t arrowHeads_ = 0;
  std::uint64_t labels_ = 0;
  std::uint64_t contextTextStyle_ = 0;
  std::uint64_t contextBlock_ = 0;
  std::uint64_t entityTextStyle_ = 0;
};

class TdwgMLeaderStyle : public TdwgObject {
 public:
  explicit TdwgMLeaderStyle(TdwgReader& reader) : TdwgObject(reader) {
    Own(std::make_unique<TsgCADMLeaderStyle>());
  }
  const char* ReaderName() const override { return "TdwgMLeaderStyle"; }
  TsgCADMLeaderStyle* Obj() const { return static_cast<TsgCADMLeaderStyle*>(Model); }

  void ReadFields() override {
    TsgCADMLeaderStyle* s = Obj();
    auto number = [this](double& out) {
      if (const double v = BD(); std::isfinite(v)) out = v;
    };
    if (V >= acR2010) BS();  // class version
    s->ContentType = Clamped(BS(), 3);
    Skip({dfBS, dfBS, dfBL, dfBD, dfBD});  // draw orders, point count, angles
    s->LeaderLineType = Clamped(BS(), 2);
    s->LeaderColor = FullColor(*this);
    BL();  // line weight
    s->EnableLanding = B() == 1;
    number(s->LandingGap);
    s->EnableDogleg = B() == 1;
    number(s->DoglegLength);
    Text();  // description
    number(s->ArrowSize);
    Text();                          // default text
    Skip({dfBS, dfBS, dfBS, dfBS});  // left and right attachments, angle and alignment
    s->TextColor = FullColor(*this);
    number(s->TextHeight);
    s->FrameText = B() == 1;
    B();   // text always left
    BD();  // align space
    s->BlockColor = FullColor(*this);
    number(s->BlockScale.x);
    number(s->BlockScale.y);
    number(s->BlockScale.z);
    B();  // block scale on
    number(s->BlockRotation);
    B();   // block rotation on
    BS();  // block connection
    number(s->Scale);
    if (!(s->Scale > 0)) s->Scale = 1.0;
  }
  void ReadOwnHandles() override {
    TsgCADMLeaderStyle* s = Obj();
    HV();  // line type
    s->ArrowBlockHandle = HV();
    s->TextStyleHandle = HV();
    s->BlockHandle = HV();
  }
  // Styles go into their dictionary, else into one of the objects.
  TsgDXFEntity* OwnerContainer() override {
    if (OwnerModel != nullptr && OwnerModel->IsContainer()) return OwnerModel;
    TsgDXFEntity* objects = R.Conv.SectionByKind(skObjects);
    if (objects == nullptr) return nullptr;
    if (TsgDXFEntity* found = objects->FindByName("MLEADERSTYLES")) return found;
    TsgEntityPtr dict = std::make_unique<TsgDXFDictionary>();
    dict->SetName("MLEADERSTYLES");
    TsgDXFEntity* raw = dict.get();
    objects->Add(dict);
    return dict ? nullptr : raw;
  }
};

}  // namespace

void AddDwgMLeaderReaders(TdwgTypeTable& table) {
  table.Add(95, &MakeDwgReader<TdwgMLeader>);
  table.Add(96, &MakeDwgReader<TdwgMLeaderStyle>);
}

}  // namespace plotwright
