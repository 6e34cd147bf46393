// Readers of multileaders (MULTILEADER) and their styles (MLEADERSTYLE).
//
// A MULTILEADER record holds, after its subclass marker, a context block
// "300 CONTEXT_DATA{" ... "301 }" with the laid-out geometry: the content
// (text or block) and one "302 LEADER{" ... "303 }" per root, each with its
// "304 LEADER_LINE{" ... "305 }" lines. The groups after the context block
// are the entity's properties, attribute texts among them.
#include <cmath>

#include "dxf/dxf_graphic.h"
#include "dxf/dxf_records.h"
#include "model/blocks.h"
#include "model/converter.h"
#include "model/mleaders.h"
#include "model/styles.h"

namespace plotwright {

namespace {

// Colours of multileaders are stored as one 32-bit value: the top byte says
// by layer (0xC0), by block (0xC1), true colour 0x..RRGGBB (0xC2) or colour
// index in the low byte (0xC3).
TsgColorCAD RawColor(std::int32_t value) {
  // The cast to unsigned keeps the shift from spreading the sign bit: -1073741824 is 0xC0000000
  // and gives 0xC0, where a signed shift would give a negative number that matches no case.
  const auto v = static_cast<std::uint32_t>(value);
  switch (v >> 24) {
    case 0xC0:
      return TsgColorCAD::FromIndex(clByLayer);
    case 0xC1:
      return TsgColorCAD::FromIndex(0);
    case 0xC2:
      // Red and blue trade places, because FromRGB is given red in the low byte: 0xC2FF8000 has
      // red FF, green 80, blue 00 and is passed as 0x0080FF.
      return TsgColorCAD::FromRGB(((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF));
    case 0xC3:
      return TsgColorCAD::FromIndex(static_cast<std::int32_t>(v & 0xFF));
    // An unknown top byte falls back to by layer.
    default:
      return TsgColorCAD::FromIndex(clByLayer);
  }
}

// The handle may lead to a block record, whose block is then returned, or to the block itself. A
// zero handle, or an object of another type, gives null, so callers must accept a null block.
TsgDXFBlock* BlockOf(TdxfLoader& loader, std::uint64_t handle) {
  if (handle == 0) return nullptr;
  const TdxfRef ref = loader.ByHandle(skBlockRecords, handle);
  if (auto* record = dynamic_cast<TsgDXFBlockRecord*>(ref.Object)) return record->Block();
  return dynamic_cast<TsgDXFBlock*>(ref.Object);
}

// The value is trimmed first, but the rest must match exactly, including case and the opening
// brace.
bool IsMarker(std::string_view value, std::string_view marker) { return DxfTrim(value) == marker; }

// A state machine over the nested blocks of the record. The state decides what a code means: 290
// is the landing switch in Entity, the has-text flag in Context and the has-connection flag in
// Leader. Most values go straight into the model; the roots and the handles that need a lookup or
// a precedence rule wait in members until Commit.
class TdxfMLeader : public TdxfGraphic<TsgCADMLeader> {
 public:
  void ReadGroup(TdxfLoader& loader) override {
    TdxfReader& r = loader.R;
    const int code = r.Code();
    if (code == 100) {
      // Every subclass marker sets this anew, so groups under any other marker go to TdxfEntity
      // and do not reach the state machine.
      own_ = DxfTrim(r.StringValue()) == "AcDbMLeader";
      return;
    }
    if (!own_) {
      TdxfEntity::ReadGroup(loader);
      return;
    }
    switch (state_) {
      case State::Entity:
        ReadEntityGroup(loader);
        return;
      case State::Context:
        ReadContextGroup(loader);
        return;
      case State::Leader:
        ReadLeaderGroup(r);
        return;
      case State::Line:
        ReadLineGroup(r);
        return;
    }
  }

  void Commit(TdxfLoader& loader) override {
    TdxfEntity::Commit(loader);
    TsgCADMLeader* m = Obj();
    m->Roots = std::move(roots_);
    if (textStyle_ != 0) {
      const TdxfRef ref = loader.ByHandle(skStyles, textStyle_);
      m->TextStyle = dynamic_cast<TsgDXFStyle*>(ref.Object);
    }
    // The text style of the context block wins. The entity's own 343 is tried when the context
    // gave no handle, and also when its handle did not resolve to a text style.
    if (m->TextStyle == nullptr && entityTextStyle_ != 0) {
      const TdxfRef ref = loader.ByHandle(skStyles, entityTextStyle_);
      m->TextStyle = dynamic_cast<TsgDXFStyle*>(ref.Object);
    }
    // The context block's handle replaces the one from the entity's 344, and this must happen
    // before BlockOf looks the handle up.
    if (contextBlock_ != 0) m->BlockHandle = contextBlock_;
    m->BlockObject = BlockOf(loader, m->BlockHandle);
    // ArrowBlock is optional: unset means that the record had no 342, while a stored 0 is kept as
    // a value but has no block to look up.
    if (m->ArrowBlock && *m->ArrowBlock != 0) m->ArrowBlockObject = BlockOf(loader, *m->ArrowBlock);
    // Text may have been collected although the context's 290 said there is none; the flag
    // decides, and the text is dropped.
    if (!hasText_) m->Text.clear();
    // The flags also correct the content type: a record typed as text that has a block and no text
    // becomes block content. Other types are left as read.
    if (hasBlock_ && !hasText_ && m->ContentType == kMLeaderMTextContent)
      m->ContentType = kMLeaderBlockContent;
  }

 private:
  // Each opening marker goes one level down and 301, 303 or 305 goes one level back up. Levels are
  // not skipped in either direction.
  enum class State { Entity, Context, Leader, Line };

  void ReadEntityGroup(TdxfLoader& loader) {
    TdxfReader& r = loader.R;
    TsgCADMLeader* m = Obj();
    switch (r.Code()) {
      case 300:
        if (IsMarker(r.StringValue(), "CONTEXT_DATA{")) state_ = State::Context;
        return;
      case 340:
        m->StyleHandle = r.HandleValue();
        return;
      case 170:
        m->LeaderLineType = static_cast<std::uint8_t>(std::clamp(r.IntValue(), 0, 2));
        return;
      case 91:
        m->LeaderColor = RawColor(r.IntValue());
        return;
      case 290:
        m->EnableLanding = r.IntValue() != 0;
        return;
      case 291:
        m->EnableDogleg = r.IntValue() != 0;
        return;
      case 41:
        if (const double v = r.FloatValue(); std::isfinite(v)) m->DoglegLength = v;
        return;
      case 342:
        m->ArrowBlock = r.HandleValue();
        return;
      case 42:
        // The context block's 140 has precedence. Where it came first, this group changes nothing:
        // 140 with 2.5 followed by 42 with 4 leaves 2.5. TextColor and BlockColor below follow the
        // same rule.
        if (const double v = r.FloatValue(); std::isfinite(v) && !m->ArrowSize) m->ArrowSize = v;
        return;
      case 172:
        m->ContentType = static_cast<std::uint8_t>(std::clamp(r.IntValue(), 0, 3));
        return;
      case 343:
        entityTextStyle_ = r.HandleValue();
        return;
      case 92:
        if (!m->TextColor) m->TextColor = RawColor(r.IntValue());
        return;
      case 292:
        m->FrameText = r.IntValue() != 0;
        return;
      case 344:
        if (m->BlockHandle == 0) m->BlockHandle = r.HandleValue();
        return;
      case 93:
        if (!m->BlockColor) m->BlockColor = RawColor(r.IntValue());
        return;
      case 45:
        // Zero, negative and non-finite scales are ignored, leaving the previous value in place.
        if (const double v = r.FloatValue(); std::isfinite(v) && v > 0) m->OverallScale = v;
        return;
      // Attribute texts of block content: definition handle, then its text.
      case 330:
        // The entry starts with empty text, which the next 302 fills in. An attribute without a
        // 302 keeps the empty text.
        m->Attributes.push_back({r.HandleValue(), {}});
        return;
      case 302:
        // In this state 302 is an attribute's text, not the opening of a leader. Without a
        // preceding 330 there is nothing to attach it to, and it is ignored.
        if (!m->Attributes.empty()) m->Attributes.back().Text.assign(r.StringValue());
        return;
      default:
        return;
    }
  }

  void ReadContextGroup(TdxfLoader& loader) {
    TdxfReader& r = loader.R;
    TsgCADMLeader* m = Obj();
    // Stores one coordinate of a point whose x has code `base`, y base + 10 and z base + 20. With
    // base 12, code 22 sets y and 32 sets z.
    auto point = [&](TFPoint& p, int base) {
      const double v = r.FloatValue();
      if (r.Code() == base) p.x = v;
      if (r.Code() == base + 10) p.y = v;
      if (r.Code() == base + 20) p.z = v;
    };
    const int code = r.Code();
    switch (code) {
      case 301:
        state_ = State::Entity;
        return;
      case 302:
        if (IsMarker(r.StringValue(), "LEADER{")) {
          // The root must exist before the state changes, since ReadLeaderGroup and ReadLineGroup
          // take roots_.back() without checking.
          roots_.emplace_back();
          state_ = State::Leader;
        }
        return;
      case 41:
        m->TextHeight = r.FloatValue();
        return;
      case 140:
        if (const double v = r.FloatValue(); std::isfinite(v)) m->ArrowSize = v;
        return;
      case 145:
        if (const double v = r.FloatValue(); std::isfinite(v)) m->LandingGap = v;
        return;
      case 290:
        hasText_ = r.IntValue() != 0;
        return;
      case 304:
        // Appending joins the text when it is spread over several 304 groups, in file order.
        m->Text.append(r.StringValue());
        return;
      case 340:
        textStyle_ = r.HandleValue();
        return;
      case 12:
      case 22:
      case 32:
        point(m->TextLocation, 12);
        return;
      case 13:
      case 23:
      case 33:
        point(m->TextDirection, 13);
        return;
      case 42:
        m->TextRotation = r.FloatValue();
        return;
      case 43:
        m->TextWidth = r.FloatValue();
        return;
      case 45:
        m->LineSpacingFactor = r.FloatValue();
        return;
      case 170:
        m->LineSpacingStyle = static_cast<std::uint8_t>(std::clamp(r.IntValue(), 0, 2));
        return;
      case 90:
        m->TextColor = RawColor(r.IntValue());
        return;
      case 171:
        m->TextAttachment = static_cast<std::uint8_t>(std::clamp(r.IntValue(), 0, 9));
        return;
      case 296:
        hasBlock_ = r.IntValue() != 0;
        return;
      case 341:
        contextBlock_ = r.HandleValue();
        return;
      case 15:
      case 25:
      case 35:
        point(m->BlockLocation, 15);
        return;
      case 16:
      case 26:
      case 36:
        point(m->BlockScale, 16);
        return;
      case 46:
        m->BlockRotation = r.FloatValue();
        return;
      case 93:
        m->BlockColor = RawColor(r.IntValue());
        return;
      default:
        return;
    }
  }

  void ReadLeaderGroup(TdxfReader& r) {
    TsgMLeaderRoot& root = roots_.back();
    switch (r.Code()) {
      case 303:
        state_ = State::Context;
        return;
      case 304:
        if (IsMarker(r.StringValue(), "LEADER_LINE{")) {
          if (root.Lines.size() < kMaxLines) root.Lines.emplace_back();
          // The state has to change here because 10, 20 and 30 mean the root's connection point in
          // Leader but a vertex of the line in Line.
          state_ = State::Line;
        }
        return;
      case 290:
        root.HasConnection = r.IntValue() != 0;
        return;
      case 291:
        root.HasDoglegVector = r.IntValue() != 0;
        return;
      case 10:
        root.Connection.x = r.FloatValue();
        return;
      case 20:
        root.Connection.y = r.FloatValue();
        return;
      case 30:
        root.Connection.z = r.FloatValue();
        return;
      case 11:
        root.DoglegVector.x = r.FloatValue();
        return;
      case 21:
        root.DoglegVector.y = r.FloatValue();
        return;
      case 31:
        root.DoglegVector.z = r.FloatValue();
        return;
      case 40:
        root.DoglegLength = r.FloatValue();
        return;
      default:
        return;
    }
  }

  void ReadLineGroup(TdxfReader& r) {
    TsgMLeaderRoot& root = roots_.back();
    switch (r.Code()) {
      case 305:
        state_ = State::Leader;
        return;
      case 10:
        // Each 10 starts a new vertex with y and z at 0; the 20 and 30 that follow complete it. A
        // flat line without 30 groups therefore lies at z 0.
        if (!root.Lines.empty() && root.Lines.back().Points.size() < kMaxPoints)
          root.Lines.back().Points.push_back(TFPoint{r.FloatValue(), 0, 0});
        return;
      case 20:
        if (!root.Lines.empty() && !root.Lines.back().Points.empty())
          root.Lines.back().Points.back().y = r.FloatValue();
        return;
      case 30:
        if (!root.Lines.empty() && !root.Lines.back().Points.empty())
          root.Lines.back().Points.back().z = r.FloatValue();
        return;
      default:
        return;
    }
  }

  // Both limits are local: the first counts the lines of one root, the second the points of one
  // line.
  static constexpr std::size_t kMaxLines = 4096;
  static constexpr std::size_t kMaxPoints = 65536;
  bool own_ = false;
  State state_ = State::Entity;
  std::vector<TsgMLeaderRoot> roots_;
  std::uint64_t textStyle_ = 0;
  std::uint64_t entityTextStyle_ = 0;
  std::uint64_t contextBlock_ = 0;
  // Starts as true so that a context block without a 290 group keeps the text it brings. hasBlock_
  // starts as false, so a block has to be announced by 296.
  bool hasText_ = true;
  bool hasBlock_ = false;
};

// Unlike the entity reader this one has no nested blocks or states, and it stores referenced
// handles without resolving them. The codes do not carry over from the entity: 342 is the text
// style here but the arrow block there.
class TdxfMLeaderStyle : public TdxfEntity {
 public:
  TdxfMLeaderStyle() : TdxfEntity(TdxfReaderClass::Object) {
    RecordClass = TdxfReaderClass::NonGraphic;
    Own(std::make_unique<TsgCADMLeaderStyle>());
  }
  void ReadGroup(TdxfLoader& loader) override {
    TdxfReader& r = loader.R;
    auto* s = static_cast<TsgCADMLeaderStyle*>(Model);
    // A non-finite number leaves the model's current value untouched.
    auto number = [&r](double& out) {
      const double v = r.FloatValue();
      if (std::isfinite(v)) out = v;
    };
    switch (r.Code()) {
      case 170:
        s->ContentType = static_cast<std::uint8_t>(std::clamp(r.IntValue(), 0, 3));
        return;
      case 173:
        s->LeaderLineType = static_cast<std::uint8_t>(std::clamp(r.IntValue(), 0, 2));
        return;
      case 91:
        s->LeaderColor = RawColor(r.IntValue());
        return;
      case 290:
        s->EnableLanding = r.IntValue() != 0;
        return;
      case 42:
        number(s->LandingGap);
        return;
      case 291:
        s->EnableDogleg = r.IntValue() != 0;
        return;
      case 43:
        number(s->DoglegLength);
        return;
      case 341:
        s->ArrowBlockHandle = r.HandleValue();
        return;
      case 44:
        number(s->ArrowSize);
        return;
      case 342:
        s->TextStyleHandle = r.HandleValue();
        return;
      case 93:
        s->TextColor = RawColor(r.IntValue());
        return;
      case 45:
        number(s->TextHeight);
        return;
      case 292:
        s->FrameText = r.IntValue() != 0;
        return;
      case 343:
        s->BlockHandle = r.HandleValue();
        return;
      case 94:
        s->BlockColor = RawColor(r.IntValue());
        return;
      case 47:
        // The three scale axes do not have consecutive codes: x is 47, y is 49 and z is 140.
        number(s->BlockScale.x);
        return;
      case 49:
        number(s->BlockScale.y);
        return;
      case 140:
        number(s->BlockScale.z);
        return;
      case 141:
        number(s->BlockRotation);
        return;
      case 142:
        number(s->Scale);
        // The scale must stay positive, so 0 or -2 becomes 1.0 while 2.5 is kept.
        if (!(s->Scale > 0)) s->Scale = 1.0;
        return;
      default:
        // Unhandled groups go to TdxfObject directly, passing over TdxfEntity's handling; Commit
        // does the same.
        TdxfObject::ReadGroup(loader);
        return;
    }
  }
  void Commit(TdxfLoader& loader) override { TdxfObject::Commit(loader); }
};

}  // namespace

void AddDxfMLeaderReaders(std::vector<TdxfRecordEntry>& table) {
  table.push_back({"MULTILEADER", &MakeDxfReader<TdxfMLeader>});
  table.push_back({"MLEADERSTYLE", &MakeDxfReader<TdxfMLeaderStyle>});
}

}  // namespace plotwright
