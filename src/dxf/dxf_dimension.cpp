// Readers of dimensions, leaders and tolerances.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "dxf/dxf_graphic.h"
#include "dxf/dxf_records.h"
#include "model/arrowheads.h"
#include "model/blocks.h"
#include "model/converter.h"
#include "model/dimensions.h"
#include "model/leaders.h"
#include "model/styles.h"
#include "model/tolerance.h"

namespace plotwright {

namespace {

using DimOverride = TsgDimVarOverride;

// Collects the "ACAD" extended data pairs: a 1070 naming a variable's code,
// then its value.
class OverrideCollector {
 public:
  // True when the group was extended data (consumed).
  bool Read(TdxfReader& r) {
    const int code = r.Code();
    // Groups outside 1000 to 1071 are left to the caller, which must go on to handle them itself.
    if (code < 1000 || code > 1071) return false;
    switch (code) {
      case 1001:
        // Each application name switches collecting on or off, and dropping pending_ keeps half a
        // pair from being completed by another application's data.
        acad_ = DxfTrim(r.StringValue()) == "ACAD";
        pending_.reset();
        break;
      case 1070:
        if (!acad_) break;
        // The same group serves as name and as value, so only pending_ tells them apart: 1070=77
        // then 1070=1 gives Code 77 with Integer 1 and Number 1.0.
        if (pending_) {
          Finish(code, r.IntValue(), 0.0, 0);
        } else {
          pending_ = r.IntValue();
        }
        break;
      case 1040:
        // A value with no name before it is dropped.
        if (acad_ && pending_) Finish(code, 0, r.FloatValue(), 0);
        break;
      case 1005:
        if (acad_ && pending_) Finish(code, 0, 0.0, r.HandleValue());
        break;
      // Strings, braces and other types are swallowed without clearing pending_.
      default:
        break;
    }
    // Consumed even when it belongs to another application, so extended data never reaches the
    // entity's own slots through these readers.
    return true;
  }
  const std::vector<DimOverride>& Items() const { return items_; }

 private:
  // Needs pending_ to be set, which the callers check; it clears it again, so the next 1070 is
  // taken as a name.
  void Finish(int valueCode, std::int32_t i, double d, std::uint64_t h) {
    DimOverride o;
    o.Code = *pending_;
    o.ValueCode = valueCode;
    o.Integer = i;
    o.Number = valueCode == 1070 ? static_cast<double>(i) : d;
    o.Handle = h;
    // Reals also fill Integer, cut toward zero (2.7 gives 2). The bound stays below the 32-bit
    // limit, since converting a larger or non-finite value would be undefined.
    if (valueCode == 1040)
      o.Integer = std::isfinite(d) && std::fabs(d) < 2e9 ? static_cast<std::int32_t>(d) : 0;
    items_.push_back(o);
    pending_.reset();
  }
  bool acad_ = false;
  // Code of the variable still waiting for its value; empty between pairs.
  std::optional<std::int32_t> pending_;
  std::vector<DimOverride> items_;
};

// A reference may hold the block record or the block itself. The result is null when it holds
// neither, which callers take as the cue to try the link.
TsgDXFBlock* BlockOfRef(const TdxfRef& ref) {
  if (auto* record = dynamic_cast<TsgDXFBlockRecord*>(ref.Object)) return record->Block();
  return dynamic_cast<TsgDXFBlock*>(ref.Object);
}

// References of overrides: found by handle among the records read so far,
// else kept as links resolved after loading.
class DxfOverrideLinks : public TsgDimOverrideLinks {
 public:
  explicit DxfOverrideLinks(TdxfLoader& loader) : loader_(loader) {}
  void SetTextStyle(TsgDXFDimensionProperties& p, std::uint64_t handle) override {
    const TdxfRef ref = loader_.ByHandle(skStyles, handle);
    // An object of another type fails the cast and falls through to the link; with neither, the
    // property keeps its value.
    if (auto* style = dynamic_cast<TsgDXFStyle*>(ref.Object))
      p.SetDimTxSty(style);
    else if (ref.Link)
      p.SetDimTxStyLink(*ref.Link);
  }
  void SetArrowBlock(TsgDXFDimensionProperties& p, int slot, std::uint64_t handle) override {
    const TdxfRef ref = loader_.ByHandle(skBlockRecords, handle);
    if (TsgDXFBlock* block = BlockOfRef(ref))
      p.SetArrowBlock(slot, block);
    else if (ref.Link)
      p.SetArrowBlockLink(slot, *ref.Link);
  }

 private:
  TdxfLoader& loader_;
};

void ApplyOverride(TdxfLoader& loader, TsgDXFDimensionProperties& p, const DimOverride& o) {
  DxfOverrideLinks links(loader);
  ApplyDimVarOverride(p, o, links);
}

// Shared by dimensions, leaders and tolerances. When the name gives neither an object nor a link,
// the entity's style is left as it was.
template <typename T>
void SetStyleRef(T& object, const TdxfRef& ref) {
  if (auto* style = dynamic_cast<TsgDXFDimensionStyle*>(ref.Object))
    object.SetDimStyle(style);
  else if (ref.Link)
    object.SetDimStyleLink(*ref.Link);
}

class TdxfDimension : public TdxfGraphic<TsgDXFDimension> {
 public:
  void ReadGroup(TdxfLoader& loader) override {
    // Extended data is taken out first, so the base reader sees only what the collector refused.
    if (overrides_.Read(loader.R)) return;
    TdxfEntity::ReadGroup(loader);
  }
  void Commit(TdxfLoader& loader) override {
    TdxfEntity::Commit(loader);
    TsgDXFDimension* dim = Obj();
    // A dimension without a style name takes the drawing's current style from the header.
    const std::string_view styleName = DxfTrim(Str(3));
    SetStyleRef(*dim, loader.DimStyleByName(styleName.empty()
                                                ? std::string_view(loader.Conv.Header().DimStyle)
                                                : styleName));
    const std::string_view blockName = DxfTrim(Str(2));
    // With no block name the dimension gets no block reference at all, neither an object nor a
    // link.
    if (!blockName.empty()) {
      const TdxfRef block = loader.BlockRecordByName(blockName);
      if (block.Object)
        dim->SetDimBlock(block.Object);
      else if (block.Link)
        dim->SetDimBlockLink(*block.Link);
    }
    // Slots follow the group codes from 10 up, so Points[3] and Points[4] are groups 13 and 14 and
    // Points[6] is group 16.
    dim->SetDefPoint(Points[0]);
    dim->SetMiddlePoint(Points[1]);
    dim->SetPoint(Points[2]);
    dim->SetLinDefPoint1(Points[3]);
    dim->SetLinDefPoint2(Points[4]);
    dim->SetRadDefPoint(Points[5]);
    dim->SetArcDefPoint(Points[6]);
    dim->SetFlags(static_cast<std::uint32_t>(I(70)));
    dim->SetTextOverride(Str(1));
    dim->SetTextRotation(D(53));
    dim->SetExtrusion(Extrusion);
    dim->SetRotation(WasRead(54) ? D(54) : 0.0);
    dim->SetScale({1, 1, 1});
    // Overrides are applied after the style is set and in file order, so of two pairs for one
    // variable the later is applied last. Properties() is not touched when there are none.
    if (!overrides_.Items().empty()) {
      TsgDXFDimensionProperties& p = dim->Properties();
      for (const DimOverride& o : overrides_.Items()) ApplyOverride(loader, p, o);
    }
  }

 private:
  OverrideCollector overrides_;
};

// ARC_DIMENSION: a dimension whose own part (subclass AcDbArcDimension)
// reuses group 70 for "partial" and adds the arc parameters and leader
// points, none of which change what is drawn.
class TdxfArcDimension : public TdxfDimension {
 public:
  void ReadGroup(TdxfLoader& loader) override {
    TdxfReader& r = loader.R;
    // Every subclass marker is tested anew, so a later marker with another name ends the arc part.
    if (r.Code() == 100) arcPart_ = DxfTrim(r.StringValue()) == "AcDbArcDimension";
    // Inside the arc part only the points 13, 14 and 15 and extended data get through. A group 70
    // there therefore cannot overwrite the dimension flags stored earlier.
    if (arcPart_ && r.Code() != 13 && r.Code() != 23 && r.Code() != 33 && r.Code() != 14 &&
        r.Code() != 24 && r.Code() != 34 && r.Code() != 15 && r.Code() != 25 && r.Code() != 35 &&
        r.Code() < 1000)
      return;
    TdxfDimension::ReadGroup(loader);
  }
  void Commit(TdxfLoader& loader) override {
    // Must run first: it writes the raw group 70 into the flags, whose low three bits (the
    // dimension type) are then replaced while the higher bits stay. For example 0x22 keeps 0x20
    // and gets the new type.
    TdxfDimension::Commit(loader);
    TsgDXFDimension* dim = Obj();
    // Drawn like a three-point angular dimension when its block is missing.
    dim->SetFlags((dim->Flags() & ~7u) | dtAngular3Point);
    dim->SetArcLength(true);
  }

 private:
  bool arcPart_ = false;
};

// Vertices are gathered while reading and handed to the leader at commit, together with the few
// overrides that matter to a leader.
class TdxfLeader : public TdxfGraphic<TsgDXFLeader> {
 public:
  TdxfLeader() {
    // Values for absent groups: arrowhead on, and 73 at 3, the value for which Commit adds no hook
    // line.
    I(71) = 1;
    I(73) = 3;
    I(74) = 1;
  }
  void ReadGroup(TdxfLoader& loader) override {
    TdxfReader& r = loader.R;
    if (overrides_.Read(r)) return;
    // Runs before the switch because the vertex cases read the coordinates back from Points[0].
    TdxfEntity::ReadGroup(loader);
    switch (r.Code()) {
      case 10:
        // A new x starts the next vertex, so the previous one is complete now. Its y and z stay 0
        // unless 20 and 30 follow.
        Flush();
        vertex_ = TFPoint{Points[0].x, 0, 0};
        break;
      case 20:
        if (vertex_) vertex_->y = Points[0].y;
        break;
      case 30:
        if (vertex_) vertex_->z = Points[0].z;
        break;
      case 211:
        direction_.x = r.FloatValue();
        break;
      case 221:
        direction_.y = r.FloatValue();
        break;
      case 231:
        direction_.z = r.FloatValue();
        break;
      default:
        break;
    }
  }
  void Commit(TdxfLoader& loader) override {
    // No further group 10 comes to close the last vertex, so it would be lost without this call.
    Flush();
    TdxfEntity::Commit(loader);
    TsgDXFLeader* leader = Obj();
    leader->SetExtrusion(Extrusion);
    leader->SetThickness(D(39));
    leader->SetLineTypeScale(D(48));
    // Without group 70 the leader keeps the flags it was created with.
    if (WasRead(70)) {
      const auto flags = static_cast<std::uint32_t>(I(70));
      leader->SetFlags(flags);
      leader->SetClosed((flags & 1) != 0);
    }
    for (const TFPoint& v : vertices_) leader->ControlPoints().Add(v);
    leader->SetArrowhead(I(71) != 0 ? 1 : 0);
    leader->SetLeaderPathType(static_cast<std::uint8_t>(I(72) == 1 ? 1 : 0));
    SetStyleRef(*leader, loader.DimStyleByName(DxfTrim(Str(3))));

    // Starting values that mean "not overridden": 0 for scale and size, -1 for tad.
    double scale = 0, size = 0, gap = 0;
    std::int32_t tad = -1;
    std::optional<std::uint64_t> arrowHandle;
    // Repeated variables simply overwrite each other, so the last pair wins.
    for (const DimOverride& o : overrides_.Items()) {
      switch (o.Code) {
        case 40:
          scale = std::fabs(o.Number);
          break;
        case 41:
          size = std::fabs(o.Number);
          break;
        case 147:
          gap = o.Number;
          break;
        case 77:
          tad = o.Integer;
          break;
        case 341:
          // Only a handle value counts; a number under this code is ignored.
          if (o.ValueCode == 1005) arrowHandle = o.Handle;
          break;
        default:
          break;
      }
    }
    TsgDXFInsert& arrow = leader->ArrowInsert();
    // Three cases: no override or handle 1 leaves the arrow insert alone, handle 0 selects arrow
    // kind 0, and other handles are looked up among the block records.
    if (arrowHandle && *arrowHandle != 1) {
      if (*arrowHandle == 0) {
        arrow.SetBlock(ArrowBlockOfKind(&loader.Conv, 0));
      } else {
        const TdxfRef ref = loader.ByHandle(skBlockRecords, *arrowHandle);
        if (TsgDXFBlock* block = BlockOfRef(ref))
          arrow.SetBlock(block);
        else if (ref.Link)
          arrow.SetBlockLink(*ref.Link);
      }
    }
    // Properties() is asked for only when there is a usable value, so a leader without one does
    // not touch its own property set.
    if ((scale != 0 && std::isfinite(scale)) || (size != 0 && std::isfinite(size))) {
      TsgDXFDimensionProperties& p = leader->Properties();
      if (scale != 0 && std::isfinite(scale)) p.SetDimScale(scale);
      if (size != 0 && std::isfinite(size)) p.SetDimAsz(size);
    }
    // The value is taken from the override first, then from the leader's style variables, then
    // from the header. This needs the style reference set above.
    if (tad == -1) {
      const TsgDXFDimensionStyle* vars = leader->Vars();
      tad = vars ? vars->DimTad() : loader.Conv.Header().DimProps.DimTad;
    }
    // The gap keeps its sign, unlike scale and size; a non-finite one becomes 0.
    if (I(73) != 3)
      leader->AddHookLine(true, I(74), D(41), std::isfinite(gap) ? gap : 0.0, tad, direction_);
  }

 private:
  void Flush() {
    if (vertex_) vertices_.push_back(*vertex_);
    vertex_.reset();
  }
  OverrideCollector overrides_;
  std::optional<TFPoint> vertex_;
  std::vector<TFPoint> vertices_;
  // Direction passed to the hook line; the x axis unless 211, 221 or 231 say otherwise.
  TFPoint direction_{1, 0, 0};
};

class TdxfTolerance : public TdxfGraphic<TsgDXFTolerance> {
 public:
  // Marks the direction as not given, which a zero vector could not be told apart from.
  TdxfTolerance() { Points[1] = UnsetPoint; }
  void ReadGroup(TdxfLoader& loader) override {
    if (overrides_.Read(loader.R)) return;
    TdxfEntity::ReadGroup(loader);
  }
  void Commit(TdxfLoader& loader) override {
    TdxfEntity::Commit(loader);
    TsgDXFTolerance* t = Obj();
    t->SetTextValue(Str(1));
    SetStyleRef(*t, loader.DimStyleByName(DxfTrim(Str(3))));
    t->SetPoint(Points[0]);
    t->SetXDirection(Points[1]);
    t->SetExtrusion(Extrusion);
    // The tolerance takes four variables into fields of its own instead of going through
    // ApplyDimVarOverride; other codes are ignored.
    for (const DimOverride& o : overrides_.Items()) {
      switch (o.Code) {
        case 40:
          t->SetDimScaleOverall(std::fabs(o.Number));
          break;
        case 140:
          t->SetHeight(std::fabs(o.Number));
          break;
        case 176:
          t->SetDimLineColor(TsgColorCAD::FromIndex(o.Integer));
          break;
        case 340: {
          // Leaves the switch when the value is not a handle, since Handle is then 0 and names no
          // style.
          if (o.ValueCode != 1005) break;
          const TdxfRef ref = loader.ByHandle(skStyles, o.Handle);
          if (auto* style = dynamic_cast<TsgDXFStyle*>(ref.Object))
            t->SetStyle(style);
          else if (ref.Link)
            t->SetStyleLink(*ref.Link);
          break;
        }
        default:
          break;
      }
    }
  }

 private:
  OverrideCollector overrides_;
};

}  // namespace

// Each factory call builds a fresh reader, so collected overrides and vertices start empty.
void AddDxfDimensionReaders(std::vector<TdxfRecordEntry>& table) {
  table.push_back({"DIMENSION", &MakeDxfReader<TdxfDimension>});
  table.push_back({"ARC_DIMENSION", &MakeDxfReader<TdxfArcDimension>});
  table.push_back({"LEADER", &MakeDxfReader<TdxfLeader>});
  table.push_back({"TOLERANCE", &MakeDxfReader<TdxfTolerance>});
}

}  // namespace plotwright
