// Entity records of the legacy files: the common part, the data of each
// entity type, and the sequences (polyline vertices, insert attributes,
// blocks, repeated groups) they form.
#include <cmath>
#include <numbers>

#include "dwg/dwg_dim_overrides.h"
#include "dwg/legacy/tdwg11_reader.h"
#include "model/blocks.h"
#include "model/converter.h"
#include "model/curves.h"
#include "model/dim_styles.h"
#include "model/dimensions.h"
#include "model/extended_data.h"
#include "model/inserts.h"
#include "model/polylines.h"
#include "model/styles.h"
#include "model/tables.h"
#include "model/texts.h"
#include "model/viewports.h"

namespace plotwright {

namespace {

constexpr double kRadToDeg = 180.0 / std::numbers::pi;
// Tested on the type byte of a record: with this bit set the record is stepped over by its length
// and its fields are not decoded.
constexpr std::uint8_t kDeletedType = 0x80;
// Flag bits of the common part.
constexpr std::uint8_t kHasColor = 0x01;
constexpr std::uint8_t kHasLineType = 0x02;
constexpr std::uint8_t kHasElevation = 0x04;
constexpr std::uint8_t kHasThickness = 0x08;
constexpr std::uint8_t kHasHandle = 0x20;
constexpr std::uint8_t kHasExtra = 0x40;
constexpr std::uint8_t kFollows = 0x80;  // vertices or attributes follow
// These two bits are tested in the Extra byte, which is present when kHasExtra is set, and not in
// Flags, where the same values mean other things.
constexpr std::uint8_t kExtraData = 0x02;
constexpr std::uint8_t kExtraLayout = 0x04;

// Gives null both for an entity of another class and for a null pointer, so the result of Place
// can be passed in without a test.
template <typename T>
T* As(TsgDXFEntity* e) {
  return dynamic_cast<T*>(e);
}

// Keeps array counts from 1 to 65535: a count of 0 becomes 1, so the array still shows its block
// once.
int ClampCount(int n) { return n < 1 ? 1 : (n > 65535 ? 65535 : n); }

// Only the ASCII letters of a are raised to upper case, so b must be given in upper case. Both
// must end together: "Acad" matches "ACAD", but "ACAD2" does not.
bool SameAppName(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i] != 0; ++i) {
    const char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 32) : a[i];
    if (x != b[i]) return false;
  }
  return i == a.size() && b[i] == 0;
}

// The items of the "ACAD" application, the ones the drawing system itself
// writes (dimension overrides, viewport views).
TsgCADExtendedData AcadItems(const TsgCADExtendedData& data) {
  // Each 1001 item switches copying on or off until the next one, and is not copied itself. Items
  // before the first 1001 belong to no application and are dropped. With 1001 "Acad", a 1070 of 5,
  // 1001 "OTHER" and a 1070 of 7, the result holds just the 5.
  TsgCADExtendedData acad;
  bool inAcad = false;
  for (int i = 0; i < data.Count(); ++i) {
    const TsgExtDataItem& item = data.Item(i);
    if (item.Code == 1001) {
      inAcad = SameAppName(item.Bytes, "ACAD");
      continue;
    }
    if (!inAcad) continue;
    switch (item.Type) {
      case edtString:
        acad.AddString(item.Code, item.Bytes);
        break;
      case edtDouble:
        acad.AddDouble(item.Code, item.X);
        break;
      case edtF3DPoint:
        acad.AddPoint(item.Code, TFPoint{item.X, item.Y, item.Z});
        break;
      case edtBinary:
        acad.AddBinary(item.Code, item.Bytes);
        break;
      default:
        acad.AddInt64(item.Code, item.Int);
        break;
    }
  }
  return acad;
}

// Release 12 and earlier have no handles: overrides naming a text style or
// an arrow block by handle are left out.
class NoHandleLinks : public TsgDimOverrideLinks {
 public:
  void SetTextStyle(TsgDXFDimensionProperties&, std::uint64_t) override {}
  void SetArrowBlock(TsgDXFDimensionProperties&, int, std::uint64_t) override {}
};

// Dimension variables overridden by one dimension ("DSTYLE" pairs).
void ApplyDimOverrides(TsgDXFDimension& dim, const TsgCADExtendedData& data) {
  const TsgCADExtendedData acad = AcadItems(data);
  if (acad.Count() == 0) return;
  NoHandleLinks links;
  for (const TdwgDimOverride& o : DwgDimOverrides(acad)) {
    // A value of code 1005 is a handle, which has nothing to resolve to here, so the pair is
    // passed over before it reaches the dimension.
    if (o.ValueCode == 1005) continue;
    ApplyDimVarOverride(dim.Properties(), o, links);
  }
}

}  // namespace

// --- common part ----------------------------------------------------------

bool Tdwg11Reader::PlanarPoints(const TdwgLegacyCommon& e) const {
  // From release 10 on, bit 2 of a line, point or face marks 2-D points
  // instead of announcing an elevation; before, these were always 2-D.
  const bool pointEntity =
      e.Type == ltLine || e.Type == ltPoint || e.Type == ltFace3D || e.Type == ltLine3D;
  return pointEntity && version_ >= acR10;
}

// Takes 24 bytes for a 3-D point and 16 for a 2-D one, whose z is the elevation of the record.
// ReadCommon must therefore have run before, and a wrong threeD shifts every field that follows.
TFPoint Tdwg11Reader::Point(TdwgLegacyCursor& c, const TdwgLegacyCommon& e, bool threeD) {
  if (threeD) return c.Point3D();
  return c.Point2D(e.Elevation);
}

// The fields have no tags: each is there only if its bit is set, and they come in exactly this
// order. Reading one too many or too few would shift all the later ones, the entity's own data
// included.
void Tdwg11Reader::ReadCommon(TdwgLegacyCursor& c, TdwgLegacyCommon& e) {
  e.Layer = c.Word();
  e.Options = c.Word();
  if (e.Flags & kHasExtra) {
    e.Extra = c.Byte();
    if (e.Extra & kExtraData) {
      const std::uint16_t n = c.Word();
      // The extended data is just located here. ReadExtendedData goes back to this range later,
      // for the entity types that use it, while the cursor moves on to the fields behind it.
      e.ExtendedBegin = c.Position();
      e.ExtendedSize = std::min<std::uint64_t>(n, c.Remaining());
      c.Skip(n);
    }
  }
  if (e.Flags & kHasColor) e.Color = c.Byte();
  if (e.Flags & kHasLineType) e.LineType = LineTypeIndexSize() == 1 ? c.Byte() : c.Word();
  // For the types PlanarPoints accepts, the set bit brings no double with it. Reading one here
  // would swallow the x of the first point.
  if ((e.Flags & kHasElevation) && !PlanarPoints(e)) {
    e.Elevation = c.Double();
    e.HasElevation = true;
  }
  if (e.Flags & kHasThickness) e.Thickness = c.Double();
  if (e.Flags & kHasHandle) {
    const std::uint8_t n = c.Byte();
    // The handle is stored as a count and that many bytes, highest first: the bytes 2, 01, 2F give
    // 0x12F.
    for (int i = 0; i < n; ++i) e.Handle = (e.Handle << 8) | c.Byte();
  }
  // Although its bit stands in the Extra byte near the start, the layout number itself is the last
  // of the common fields.
  if (e.Extra & kExtraLayout) e.Layout = c.Word();
}

// Has two ways of working. In the inline layout a layer is made the first time its number is used;
// in the others the index must lie in the layer table, and null is returned when it does not.
// ApplyCommon replaces a null with layer "0".
TsgDXFLayer* Tdwg11Reader::LayerAt(std::int32_t index) {
  if (index < 0) return nullptr;
  if (layout_ == TdwgLegacyLayout::Inline) {
    // The first releases number their layers.
    if (static_cast<std::size_t>(index) >= layers_.size())
      layers_.resize(static_cast<std::size_t>(index) + 1, nullptr);
    // A reference to the slot, so the layer found or made below is kept for the next entity. Index
    // 3 in an empty list grows it to four slots and asks for the layer named "3".
    TsgDXFLayer*& layer = layers_[static_cast<std::size_t>(index)];
    if (layer == nullptr) layer = conv_.LayerByName(std::to_string(index));
    return layer;
  }
  if (static_cast<std::size_t>(index) >= layers_.size()) return nullptr;
  return layers_[static_cast<std::size_t>(index)];
}

TsgDXFStyle* Tdwg11Reader::StyleAt(std::int32_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= styles_.size()) return nullptr;
  return styles_[static_cast<std::size_t>(index)];
}

TsgDXFBlock* Tdwg11Reader::BlockAt(std::int32_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= blocks_.size()) return nullptr;
  return blocks_[static_cast<std::size_t>(index)];
}

// Gives an entity the properties of the common part. A negative color or line type stands for one
// the record did not hold, and the entity then keeps what it was constructed with.
void Tdwg11Reader::ApplyCommon(TsgDXFEntity& entity, const TdwgLegacyCommon& e) {
  TsgDXFLayer* layer = LayerAt(e.Layer);
  if (layer == nullptr) layer = conv_.LayerByName("0");
  entity.SetLayer(layer);
  if (e.Color >= 0) entity.SetColor(TsgColorCAD::FromIndex(e.Color));
  if (e.LineType >= 0) {
    const bool wide = LineTypeIndexSize() == 2;
    // The two special indices depend on the width of the index field, and their order is reversed
    // between the widths. They must be tested before the table lookup, or a table with 255 entries
    // would answer 0xFE with its last line type.
    const int byLayer = wide ? 0x7FFF : 0xFE;
    const int byBlock = wide ? 0x7FFE : 0xFF;
    TsgDXFLineType* lt = nullptr;
    if (e.LineType == byLayer) {
      lt = dynamic_cast<TsgDXFLineType*>(conv_.TableItemByName("BYLAYER", skLTypes));
    } else if (e.LineType == byBlock) {
      lt = dynamic_cast<TsgDXFLineType*>(conv_.TableItemByName("BYBLOCK", skLTypes));
    } else if (static_cast<std::size_t>(e.LineType) < lineTypes_.size()) {
      lt = lineTypes_[static_cast<std::size_t>(e.LineType)];
    }
    // An index past the table, or a slot without a line type, leaves the entity's line type as it
    // was.
    if (lt != nullptr) entity.SetLineType(lt);
  }
  // Thickness reaches only entities derived from TsgDXFPenLine or TsgDXFPoint; for others the
  // value is dropped.
  if (e.Thickness != 0.0) {
    if (auto* pen = As<TsgDXFPenLine>(&entity)) pen->SetThickness(e.Thickness);
    if (auto* point = As<TsgDXFPoint>(&entity)) point->SetThickness(e.Thickness);
  }
  if (e.Handle != 0 && entity.StoresHandle()) {
    entity.SetHandle(e.Handle);
    // Keeps the converter's maximum at or above each handle set here.
    if (e.Handle > conv_.MaxHandle()) conv_.SetMaxHandle(e.Handle);
  }
}

TsgDXFEntity* Tdwg11Reader::Container(const TdwgLegacyCommon& e) {
  // The layout number counts only for entities outside block definitions and repeated groups;
  // inside them the open container wins. Zero selects the first layout block and any other number
  // the second, so 5 is treated like 1.
  if (!inBlocks_ && repeats_.empty() && e.Layout >= 0) return LayoutBlock(e.Layout == 0 ? 0 : 1);
  return current_;
}

// Hands the entity over to its container and returns a pointer that does not own it, or null if
// the entity was not kept. With no container, as between two blocks of the blocks section, the
// entity is destroyed. Callers that go on using the result must allow for null.
TsgDXFEntity* Tdwg11Reader::Place(std::unique_ptr<TsgDXFEntity> entity, const TdwgLegacyCommon& e) {
  TsgDXFEntity* container = Container(e);
  if (container == nullptr || !entity) return nullptr;
  ApplyCommon(*entity, e);
  TsgDXFEntity* raw = entity.get();
  TsgEntityPtr object = std::move(entity);
  container->Add(object);
  // Add takes the pointer by reference and empties it when it accepts the entity. If something is
  // left, the container refused it, so it is disposed of here and raw must not be returned.
  if (object) {
    DisposeEntity(std::move(object));
    return nullptr;
  }
  return raw;
}

void Tdwg11Reader::EndSequences() {
  polyline_ = nullptr;
  insert_ = nullptr;
}

// Redirects the entities that follow into an anonymous block, which EndRepeat later inserts as an
// array.
void Tdwg11Reader::BeginRepeat() {
  TsgDXFBlock* block = nullptr;
  if (static_cast<int>(repeats_.size()) < kMaxRepeatDepth && current_ != nullptr) {
    block = AddBlock("*R" + std::to_string(anonymousCount_++), kBlockAnonymous);
  }
  // An entry is pushed even when no block was made, because the nesting is too deep or there is no
  // container. Each end of a group then still pops its own start, and the entities inside simply
  // go to the surrounding container once.
  repeats_.push_back({current_, block});
  if (block != nullptr) current_ = block;
}

void Tdwg11Reader::EndRepeat(int columns, int rows, double colSpacing, double rowSpacing) {
  if (repeats_.empty()) return;
  // Copied, not referenced, because pop_back destroys the entry. The container must be restored
  // before Place below, or the array would be put into the very block it repeats.
  const Repeat r = repeats_.back();
  repeats_.pop_back();
  current_ = r.Saved;
  if (r.Block == nullptr || r.Saved == nullptr) return;
  auto array = std::make_unique<TsgCADMInsert>();
  array->SetBlock(r.Block);
  array->SetColumnCount(ClampCount(columns));
  array->SetRowCount(ClampCount(rows));
  // A spacing that is infinite or not a number becomes 0, so the positions of the copies stay
  // finite.
  array->SetColSpacing(std::isfinite(colSpacing) ? colSpacing : 0.0);
  array->SetRowSpacing(std::isfinite(rowSpacing) ? rowSpacing : 0.0);
  TdwgLegacyCommon e;
  Place(std::move(array), e);
}

// --- records ----------------------------------------------------------------

void Tdwg11Reader::ReadRecord(TdwgLegacyCursor& c, std::uint64_t sectionStart, bool blocks) {
  const std::uint64_t start = c.Position();
  // Type, flags and length take four bytes. With fewer left there is no record, and moving to the
  // end lets a loop over the section finish.
  if (c.Remaining() < 4) {
    c.Seek(c.End());
    return;
  }
  TdwgLegacyCommon e;
  e.Type = c.Byte();
  e.Flags = c.Byte();
  std::uint64_t length = c.Word();
  // A zero length is taken as the smallest record.
  if (length == 0) length = 8;
  // The length counts from the type byte, header included: a record at 100 with length 36 has its
  // fields at 104 to 135, and the next one starts at 136.
  const std::uint64_t end = start + length;
  // Fields are read through a cursor of their own that ends with the record. A bad count inside it
  // raises EReadError instead of running into the next record.
  TdwgLegacyCursor r(file_, c.Position(), std::min(end, c.End()));
  if (e.Type == ltJump) {
    // No common part: the address where the records go on.
    if (end <= c.End() && r.Remaining() >= 4) {
      // The jump is only noted here. This call still moves past the record, and following the
      // address is left to the code that reads the two members.
      jumpAddress_ = r.Long();
      jumpPending_ = true;
    }
    c.Seek(end);
    return;
  }
  try {
    // A record running past its section is not decoded: its bytes would be
    // the next records'.
    if ((e.Type & kDeletedType) == 0 && end <= c.End()) {
      ReadCommon(r, e);
      // The offset is counted from the start of the section, since that is how blockByOffset_
      // identifies a block definition.
      ReadEntityData(r, e, start - sectionStart, blocks);
    }
  } catch (const EReadError&) {
    // Decoded in part: the next record starts where this one says it ends.
    ++failedRecords_;
  }
  // The position comes from the length alone, however much was decoded, so unread trailing fields
  // and failed records do no harm to the next one. Seek clips a length that leads past the
  // section.
  c.Seek(end);
}

void Tdwg11Reader::ReadEntityData(TdwgLegacyCursor& c, TdwgLegacyCommon& e,
                                  std::uint64_t recordOffset, bool blocks) {
  // An open polyline or insert lasts only while its own vertices or attributes follow directly.
  // Any other record closes it, so a later stray vertex is not added to it.
  if (e.Type != ltVertex) polyline_ = nullptr;
  if (e.Type != ltAttrib) insert_ = nullptr;
  // The vertex inherits the height, but HasElevation stays false: the vertex case below still
  // needs to know that the record had no elevation of its own.
  if (!e.HasElevation && e.Type == ltVertex && polyline_ != nullptr)
    e.Elevation = polyline_->Elevation();
  const bool r10 = version_ >= acR10;

  switch (e.Type) {
    case ltLine:
    case ltLine3D: {
      auto line = std::make_unique<TsgDXFLine>();
      // Before release 10 the two heights come after both points, each with its own option. With
      // just Option(0) set, five doubles are read, and the second point keeps the elevation as its
      // z.
      if (e.Type == ltLine3D && !r10) {
        TFPoint p1 = c.Point2D(e.Elevation), p2 = c.Point2D(e.Elevation);
        if (e.Option(0)) p1.z = c.Double();
        if (e.Option(1)) p2.z = c.Double();
        line->SetPoint(p1);
        line->SetPoint1(p2);
      } else {
        // The elevation bit is used in reverse here: from release 10 on, set means 2-D points and
        // clear means 3-D ones.
        const bool threeD = r10 && !(e.Flags & kHasElevation);
        line->SetPoint(Point(c, e, threeD));
        line->SetPoint1(Point(c, e, threeD));
        if (e.Type == ltLine && e.Option(0)) line->SetExtrusion(c.Point3D());
      }
      Place(std::move(line), e);
      break;
    }
    case ltPoint: {
      auto point = std::make_unique<TsgDXFPoint>();
      point->SetPoint(Point(c, e, r10 && !(e.Flags & kHasElevation)));
      if (e.Option(0)) point->SetExtrusion(c.Point3D());
      Place(std::move(point), e);
      break;
    }
    case ltCircle:
    case ltArc: {
      std::unique_ptr<TsgDXFCircle> circle;
      if (e.Type == ltArc) {
        circle = std::make_unique<TsgDXFArc>();
      } else {
        circle = std::make_unique<TsgDXFCircle>();
      }
      circle->SetPoint(c.Point2D(e.Elevation));
      circle->SetRadius(c.Double());
      // Only an arc has the two angles, stored in radians and kept in degrees: pi / 2 becomes 90.
      // They lie between the radius and the extrusion, so they must be read at this point.
      if (auto* arc = As<TsgDXFArc>(circle.get())) {
        arc->SetStartAngle(c.Double() * kRadToDeg);
        arc->SetEndAngle(c.Double() * kRadToDeg);
      }
      if (e.Option(0)) circle->SetExtrusion(c.Point3D());
      Place(std::move(circle), e);
      break;
    }
    case ltTrace:
    case ltSolid:
    case ltFace3D: {
      std::unique_ptr<TsgDXFSolid> solid;
      bool threeD = false;
      if (e.Type == ltTrace) {
        solid = std::make_unique<TsgDXFTrace>();
      } else if (e.Type == ltSolid) {
        solid = std::make_unique<TsgDXFSolid>();
      } else {
        solid = std::make_unique<TsgDXF3dFace>();
        threeD = r10 && !(e.Flags & kHasElevation);
      }
      solid->SetPoint(Point(c, e, threeD));
      solid->SetPoint1(Point(c, e, threeD));
      solid->SetPoint2(Point(c, e, threeD));
      solid->SetPoint3(Point(c, e, threeD));
      // In a face the low option bits are its edge flags, so Option(0) must not be taken for an
      // extrusion there as it is for traces and solids.
      if (e.Type == ltFace3D) {
        solid->SetFlags(e.Options & 0x0F);  // hidden edges
      } else if (e.Option(0)) {
        solid->SetExtrusion(c.Point3D());
      }
      Place(std::move(solid), e);
      break;
    }
    case ltText: {
      auto text = std::make_unique<TsgDXFText>();
      text->SetPoint(c.Point2D(e.Elevation));
      text->SetHeight(c.Double());
      text->SetText(c.Text());
      // From here on each field is present only with its option, and the calls follow the order in
      // the file; regrouping them would read the wrong bytes. The string before them has its own
      // length and no option.
      if (e.Option(0)) text->SetRotation(c.Double() * kRadToDeg);
      if (e.Option(1)) text->SetWidthFactor(c.Double());
      if (e.Option(2)) text->SetObliqueAngle(c.Double() * kRadToDeg);
      if (e.Option(3)) text->SetStyle(StyleAt(c.Byte()));
      if (e.Option(4)) text->SetGenFlags(c.Byte());
      if (e.Option(5)) text->SetHAlign(c.Byte());
      if (e.Option(6)) text->SetPoint2(c.Point2D(e.Elevation));
      if (r10 && e.Option(7)) text->SetExtrusion(c.Point3D());
      if (e.Option(8)) text->SetVAlign(c.Byte());
      // Without a style field the text uses the first style of the table. StyleAt gives null if
      // the table is empty.
      if (!e.Option(3)) text->SetStyle(StyleAt(0));
      Place(std::move(text), e);
      break;
    }
    case ltAttdef:
    case ltAttrib: {
      std::unique_ptr<TsgDXFAttdef> attr;
      if (e.Type == ltAttrib) {
        attr = std::make_unique<TsgDXFAttrib>();
      } else {
        attr = std::make_unique<TsgDXFAttdef>();
      }
      attr->SetPoint(c.Point2D(e.Elevation));
      attr->SetHeight(c.Double());
      std::string value = c.Text();
      // The prompt is not kept, but it lies between the value and the tag. Without this read the
      // prompt would become the tag.
      if (e.Type == ltAttdef) c.Text();  // prompt
      const std::string tag = c.Text();
      attr->SetTag(tag);
      attr->SetValue(value);
      attr->SetAttribFlags(c.Byte());
      if (e.Option(0)) c.Skip(1);  // field length
      if (e.Option(1)) attr->SetRotation(c.Double() * kRadToDeg);
      if (e.Option(2)) attr->SetWidthFactor(c.Double());
      if (e.Option(3)) attr->SetObliqueAngle(c.Double() * kRadToDeg);
      // The style byte is consumed only when its option is set; otherwise the first style applies.
      attr->SetStyle(StyleAt(e.Option(4) ? c.Byte() : 0));
      if (e.Option(5)) attr->SetGenFlags(c.Byte());
      if (e.Option(6)) attr->SetHAlign(c.Byte());
      if (e.Option(7)) attr->SetPoint2(c.Point2D(e.Elevation));
      if (r10 && e.Option(8)) attr->SetExtrusion(c.Point3D());
      if (e.Type == ltAttdef) {
        // A definition is an ordinary entity of its container. An attribute goes into the open
        // insert instead, so it gets its common properties from ApplyCommon directly and not
        // through Place. With no insert open it is dropped.
        Place(std::move(attr), e);
      } else if (insert_ != nullptr) {
        ApplyCommon(*attr, e);
        TsgEntityPtr object = std::move(attr);
        insert_->Add(object);
        if (object) DisposeEntity(std::move(object));
      }
      break;
    }
    case ltBlock: {
      EndSequences();
      // Block definitions belong to the blocks section only.
      if (!blocks) break;
      TsgDXFBlock* block = nullptr;
      // The definition is matched to a block by its offset in the section, not by a name. If none
      // is registered there, current_ becomes null and Place drops the entities up to the end of
      // the block.
      auto it = blockByOffset_.find(static_cast<std::uint32_t>(recordOffset));
      if (it != blockByOffset_.end()) block = it->second;
      current_ = block;
      if (block == nullptr) break;
      block->SetBasePoint(c.Point2D(e.Elevation));
      // A text that comes alone under Option(2) is read and thrown away. Under Option(1) the text
      // is a path, used only for a block marked as external and only if it does not start with
      // '*'.
      if (e.Option(2) && !e.Option(1)) c.Text();
      if (e.Option(1)) {
        const std::string path = c.Text();
        if (!path.empty() && path.front() != '*' && block->IsXref()) block->SetXrefPath(path);
      }
      break;
    }
    case ltEndBlock:
      EndSequences();
      // Outside the blocks section the container is kept, so a stray end record does not cause the
      // following entities to be dropped.
      if (blocks) current_ = nullptr;
      break;
    case ltSeqend:
      EndSequences();
      break;
    case ltInsert: {
      const std::uint16_t blockIndex = c.Word();
      const TFPoint point = c.Point2D(e.Elevation);
      // Defaults for fields the record may leave out. All are gathered first, because the class of
      // the insert is chosen afterwards and the extrusion, Option(8), lies before the counts of
      // Option(4) and Option(5).
      TFPoint scale{1, 1, 1};
      double rotation = 0.0;
      TFPoint extrusion{0, 0, 1};
      int columns = 1, rows = 1;
      double colSpacing = 0.0, rowSpacing = 0.0;
      if (e.Option(0)) scale.x = c.Double();
      if (e.Option(1)) scale.y = c.Double();
      if (e.Option(2)) rotation = c.Double() * kRadToDeg;
      if (e.Option(3)) scale.z = c.Double();
      if (e.Option(8)) extrusion = c.Point3D();
      if (e.Option(4)) columns = c.Word();
      if (e.Option(5)) rows = c.Word();
      if (e.Option(6)) colSpacing = c.Double();
      if (e.Option(7)) rowSpacing = c.Double();
      std::unique_ptr<TsgDXFInsert> insert;
      // Options of 16 or more make it an array, even if neither count is given; both then stay at
      // 1.
      if (e.Options >= 16) {
        auto array = std::make_unique<TsgCADMInsert>();
        array->SetColumnCount(ClampCount(columns));
        array->SetRowCount(ClampCount(rows));
        array->SetColSpacing(colSpacing);
        array->SetRowSpacing(rowSpacing);
        insert = std::move(array);
      } else {
        insert = std::make_unique<TsgDXFInsert>();
      }
      // An index outside the block table leaves the insert without a block, but it is still placed
      // and can still take attributes.
      if (TsgDXFBlock* block = BlockAt(blockIndex)) insert->SetBlock(block);
      insert->SetPoint(point);
      insert->SetScale(scale);
      insert->SetRotation(rotation);
      insert->SetExtrusion(extrusion);
      TsgDXFEntity* placed = Place(std::move(insert), e);
      // The insert is kept open only if the record announces attributes. If Place did not keep it,
      // insert_ becomes null and the attributes are dropped.
      if (e.Flags & kFollows) insert_ = As<TsgDXFInsert>(placed);
      break;
    }
    case ltPolyline: {
      auto poly = std::make_unique<TsgDXFPolyline>();
      poly->SetElevation(e.Elevation);
      if (e.Option(0)) poly->SetFlags(c.Byte());
      if (e.Option(1)) poly->SetDefaultStartWidth(c.Double());
      if (e.Option(2)) poly->SetDefaultEndWidth(c.Double());
      if (e.Option(3)) poly->SetExtrusion(c.Point3D());
      if (e.Option(4)) poly->SetMeshM(c.Word());
      if (e.Option(5)) poly->SetMeshN(c.Word());
      if (e.Option(6)) {
        poly->SetMeshM(c.Word());
        poly->SetMeshN(c.Word());
      }
      // Unlike an insert, a polyline is opened whatever its kFollows bit says. Null from Place
      // makes the vertex case ignore the vertices.
      polyline_ = As<TsgDXFPolyline>(Place(std::move(poly), e));
      break;
    }
    case ltVertex: {
      if (polyline_ == nullptr) break;
      // The kind of polyline decides the size of the point: 3-D polylines and meshes store z,
      // unless the vertex brought its own elevation, in which case x and y are all that follow.
      const bool threeD =
          (polyline_->Is3D() || polyline_->IsMesh() || polyline_->IsPolyFaceMesh()) &&
          !e.HasElevation;
      auto vertex = std::make_unique<TsgDXFVertex>();
      // Option(5) means the record holds no point at all, so nothing may be read for it.
      if (!e.Option(5)) vertex->SetPoint(Point(c, e, threeD));
      // A vertex without widths of its own takes the defaults of its polyline, and each width can
      // be overridden separately.
      double startWidth = polyline_->DefaultStartWidth();
      double endWidth = polyline_->DefaultEndWidth();
      if (e.Option(0)) startWidth = c.Double();
      if (e.Option(1)) endWidth = c.Double();
      if (e.Option(2)) vertex->SetBulge(c.Double());
      std::uint32_t flags = 0;
      if (e.Option(3)) flags = c.Byte();
      vertex->SetFlags(flags);
      // The flags must equal the face-record value exactly; further bits make it an ordinary
      // vertex without corner indices. Indices are signed 16-bit numbers, four with Option(8) and
      // otherwise three.
      if (flags == kVertexFaceRecord) {
        const int corners = e.Option(8) ? 4 : 3;
        for (int i = 1; i <= corners; ++i) vertex->SetFaceIndex(i, c.Short());
      }
      // The flags come from one byte, so this holds when bit 6 or 7 is set. Such vertices get no
      // width, even if the polyline has default widths.
      if (flags >= 64) startWidth = endWidth = 0.0;
      vertex->SetStartWidth(startWidth);
      vertex->SetEndWidth(endWidth);
      // Vertices do not pass through ApplyCommon, so the handle is set here, while their layer,
      // color and line type are not taken over.
      if (e.Handle != 0) vertex->SetHandle(e.Handle);
      TsgEntityPtr object = std::move(vertex);
      polyline_->Add(object);
      if (object) DisposeEntity(std::move(object));
      break;
    }
    case ltDimension: {
      auto dim = std::make_unique<TsgDXFDimension>();
      const std::uint16_t blockIndex = c.Word();
      dim->SetDefPoint(r10 ? c.Point3D() : c.Point2D(e.Elevation));
      dim->SetMiddlePoint(c.Point2D(e.Elevation));
      if (version_ >= acR12 && e.Option(0)) dim->SetPoint(c.Point2D(e.Elevation));
      std::uint32_t type = 0;
      if (e.Option(1)) type = c.Byte();
      if (e.Option(2)) dim->SetTextOverride(c.Text());
      // Measurement points are 3-D from release 10 on; before, they are 2-D and lie at the
      // elevation of the record. The text position above is 2-D in all releases.
      const auto defPoint = [&] { return r10 ? c.Point3D() : c.Point2D(e.Elevation); };
      if (e.Option(3)) dim->SetLinDefPoint1(defPoint());
      if (e.Option(4)) dim->SetLinDefPoint2(defPoint());
      if (e.Option(5)) dim->SetRadDefPoint(defPoint());
      if (e.Option(6)) dim->SetArcDefPoint(defPoint());
      // Leader length, rotations and the like are recomputed from the block.
      TsgDXFDimensionStyle* style = nullptr;
      // This inner handler keeps a short record useful. Without it the error would reach
      // ReadRecord before Place was called, and the whole dimension would be lost along with its
      // points.
      try {
        // Each of these options stands for one 8-byte double that is stepped over to reach the
        // extrusion and the style.
        for (int bit : {7, 8, 9, 10, 11, 13})
          if (e.Option(bit)) c.Skip(8);
        if (e.Option(14)) {
          const TFPoint z = c.Point3D();
          if (std::isfinite(z.x) && std::isfinite(z.y) && std::isfinite(z.z)) dim->SetExtrusion(z);
        }
        if (e.Option(15)) style = DimStyleAt(c.Word());
      } catch (const EReadError&) {
        // The fields after the points only refine the dimension.
      }
      dim->SetFlags(type);
      dim->SetScale({1, 1, 1});
      if (style == nullptr) style = conv_.DimStyleByName("STANDARD");
      if (style != nullptr) dim->SetDimStyle(style);
      if (TsgDXFBlock* block = BlockAt(blockIndex)) dim->SetDimBlock(block);
      // Comes after SetDimStyle, so that call cannot replace what the overrides write into the
      // dimension's properties.
      if (e.ExtendedSize > 0) {
        TsgCADExtendedData data;
        ReadExtendedData(e, data);
        ApplyDimOverrides(*dim, data);
      }
      Place(std::move(dim), e);
      break;
    }
    case ltViewport:
      ReadViewportData(c, e);
      break;
    case ltRepeat:
      EndSequences();
      BeginRepeat();
      break;
    case ltEndRepeat: {
      EndSequences();
      // Read into locals one by one, because C++ does not fix the order in which function
      // arguments are evaluated.
      const int columns = c.Word();
      const int rows = c.Word();
      const double colSpacing = c.Double();
      const double rowSpacing = c.Double();
      EndRepeat(columns, rows, colSpacing, rowSpacing);
      break;
    }
    default:
      // Shapes, shape-file loads and types no release defines: dropped.
      break;
  }
}

// --- viewports ----------------------------------------------------------------

void Tdwg11Reader::ReadExtendedData(const TdwgLegacyCommon& e, TsgCADExtendedData& data) const {
  // The window covers just the extended data of this record. Items follow each other without an
  // overall count, so the loop runs to the end of the window; a size of 0 adds nothing.
  TdwgLegacyCursor x(file_, e.ExtendedBegin, e.ExtendedBegin + e.ExtendedSize);
  try {
    while (!x.AtEnd()) {
      const std::uint8_t code = x.Byte();
      // The stored byte is the group code less 1000: 40 stands for 1040.
      const auto group = static_cast<std::uint16_t>(1000 + code);
      switch (code) {
        case 0: {
          const std::uint8_t n = x.Byte();
          data.AddString(1000, x.FixedText(n));
          break;
        }
        case 1: {
          // The application, by its position in the application-id table.
          const std::uint16_t index = x.Word();
          // An index past the table still adds a 1001 item, with an empty name. The items behind
          // it are thus not counted to the application before.
          data.AddString(1001, index < appNames_.size() ? appNames_[index] : std::string());
          break;
        }
        case 2:
          data.AddByte(1002, x.Byte());
          break;
        case 3:
        case 5: {
          std::uint64_t handle = 0;
          // Here the handle is a fixed eight bytes, lowest first, unlike the counted one in the
          // common part, which starts with the highest.
          for (int i = 0; i < 8; ++i) handle |= static_cast<std::uint64_t>(x.Byte()) << (8 * i);
          data.AddInt64(group, static_cast<std::int64_t>(handle));
          break;
        }
        case 4: {
          const std::uint8_t n = x.Byte();
          const std::uint64_t at = x.Position();
          // Skip checks that all n bytes lie inside the window before a view of them is taken
          // directly from the file.
          x.Skip(n);
          data.AddBinary(1004,
                         std::string_view(reinterpret_cast<const char*>(file_.data() + at), n));
          break;
        }
        case 10:
        case 11:
        case 12:
        case 13:
          data.AddPoint(group, x.Point3D());
          break;
        case 40:
        case 41:
        case 42:
          data.AddDouble(group, x.Double());
          break;
        case 71:
          data.AddInt(1071, static_cast<std::int32_t>(x.Long()));
          break;
        default:
          // Any other code is its own byte only.
          if (code >= 60 && code <= 70) data.AddInt16(group, x.Short());
          break;
      }
    }
  } catch (const EReadError&) {
    // A truncated item ends the data; what was read stays.
  }
}

void Tdwg11Reader::ReadViewportData(TdwgLegacyCursor& c, const TdwgLegacyCommon& e) {
  auto vp = std::make_unique<TsgDXFViewport>();
  vp->PSpaceCenter = c.Point3D();
  vp->PSpaceWidth = c.Double();
  vp->PSpaceHeight = c.Double();
  vp->StatusField = c.Short();

  // The view itself is kept in the record's extended data.
  TsgCADExtendedData data;
  ReadExtendedData(e, data);
  // Points and doubles are told apart by their order, not by their exact codes. The first point is
  // the target and the second the direction; the doubles are matched by the index in the switch
  // below.
  int points = 0, doubles = 0;
  for (int i = 0; i < data.Count(); ++i) {
    const TsgExtDataItem& item = data.Item(i);
    if (item.Code == 1003) {
      vp->FrozenLayers().Add(item.Int);
    } else if (item.Code == 1005) {
      // If the common part also holds a handle and the entity stores handles, Place sets that one
      // later and it replaces this one.
      if (item.Int != 0) vp->SetHandle(static_cast<std::uint64_t>(item.Int));
    } else if (item.Code >= 1010 && item.Code <= 1013) {
      const TFPoint p{item.X, item.Y, item.Z};
      if (points == 0) vp->ViewTarget = p;
      if (points == 1) vp->ViewDirection = p;
      ++points;
    } else if (item.Code >= 1040 && item.Code <= 1042) {
      const double v = item.X;
      // Every double is counted, even those without a case. The one at index 4 is not used, but if
      // it were not counted, the two clip planes would each be taken one place too late.
      switch (doubles++) {
        case 0:
          vp->ViewTwistAngle = static_cast<float>(v * kRadToDeg);
          break;
        case 1:
          vp->MSpaceHeight = v;
          break;
        case 2:
          vp->MSpaceCenter.x += v;
          break;
        case 3:
          vp->MSpaceCenter.y += v;
          break;
        case 5:
          vp->FrontClipPlane = static_cast<float>(v);
          break;
        case 6:
          vp->BackClipPlane = static_cast<float>(v);
          break;
        default:
          break;
      }
    }
  }
  Place(std::move(vp), e);
}

// --- the inline records of the first releases -------------------------------

bool Tdwg11Reader::ReadInlineRecord(TdwgLegacyCursor& c) {
  // These records carry no length, so the next one is found only by reading this one in full. That
  // is why erased entities are decoded like live ones and merely not placed. A type of -1 is an
  // erased entity of type 1.
  const int raw = c.Short();
  TdwgLegacyCommon e;
  e.Layer = c.Word();
  // Erased entities keep their data under the negated type.
  const bool erased = raw < 0;
  const int type = erased ? -raw : raw;
  // False tells the caller that the size of this record is unknown, so there is no position from
  // which to go on. A read past the end is not caught here and reaches the caller as EReadError.
  if (type <= 0 || type > ltInsert) return false;
  e.Type = static_cast<std::uint8_t>(type);
  std::unique_ptr<TsgDXFEntity> entity;
  switch (type) {
    case ltLine: {
      auto line = std::make_unique<TsgDXFLine>();
      line->SetPoint(c.Point2D(0.0));
      line->SetPoint1(c.Point2D(0.0));
      entity = std::move(line);
      break;
    }
    case ltPoint: {
      auto point = std::make_unique<TsgDXFPoint>();
      point->SetPoint(c.Point2D(0.0));
      entity = std::move(point);
      break;
    }
    case ltCircle:
    case ltArc: {
      std::unique_ptr<TsgDXFCircle> circle;
      if (type == ltArc) {
        circle = std::make_unique<TsgDXFArc>();
      } else {
        circle = std::make_unique<TsgDXFCircle>();
      }
      circle->SetPoint(c.Point2D(0.0));
      circle->SetRadius(c.Double());
      if (auto* arc = As<TsgDXFArc>(circle.get())) {
        arc->SetStartAngle(c.Double() * kRadToDeg);
        arc->SetEndAngle(c.Double() * kRadToDeg);
      }
      entity = std::move(circle);
      break;
    }
    case ltShape:
      // Shapes are not converted; these 34 bytes are stepped over to reach the next record.
      c.Skip(16 + 8 + 8 + 2);
      break;
    case ltRepeat:
      if (!erased) BeginRepeat();
      break;
    case ltEndRepeat: {
      const int columns = c.Word();
      const int rows = c.Word();
      const double colSpacing = c.Double();
      const double rowSpacing = c.Double();
      if (!erased) EndRepeat(columns, rows, colSpacing, rowSpacing);
      break;
    }
    case ltText: {
      auto text = std::make_unique<TsgDXFText>();
      text->SetPoint(c.Point2D(0.0));
      text->SetHeight(c.Double());
      // Here the rotation is a fixed field and comes before the string, unlike in the later text
      // records, where it is optional and follows it.
      text->SetRotation(c.Double() * kRadToDeg);
      text->SetText(c.Text());
      entity = std::move(text);
      break;
    }
    case ltTrace:
    case ltSolid: {
      std::unique_ptr<TsgDXFSolid> solid;
      if (type == ltTrace) {
        solid = std::make_unique<TsgDXFTrace>();
      } else {
        solid = std::make_unique<TsgDXFSolid>();
      }
      solid->SetPoint(c.Point2D(0.0));
      solid->SetPoint1(c.Point2D(0.0));
      solid->SetPoint2(c.Point2D(0.0));
      solid->SetPoint3(c.Point2D(0.0));
      entity = std::move(solid);
      break;
    }
    case ltLoad:
      c.Text();
      break;
    case ltBlock: {
      const std::string name = c.Text();
      const TFPoint base = c.Point2D(0.0);
      // The name and base point have been read by now, so leaving here keeps the stream in step.
      // Inside an open block or repeat a new definition is not started.
      if (erased || name.empty() || !repeats_.empty()) break;
      // A reference to the map slot, so an insert that names the block before its definition and
      // the definition itself share one block.
      TsgDXFBlock*& block = inlineBlocks_[name];
      if (block == nullptr) block = AddBlock(name, 0);
      if (block == nullptr) break;
      block->SetBasePoint(base);
      // The null block marks this entry as a block definition, whose end restores the container
      // without making an array. It also holds the container to return to.
      repeats_.push_back({current_, nullptr});
      current_ = block;
      break;
    }
    case ltEndBlock:
      // An entry that has a block belongs to a repeat and is left for its own end record.
      if (!erased && !repeats_.empty() && repeats_.back().Block == nullptr) {
        current_ = repeats_.back().Saved;
        repeats_.pop_back();
      }
      break;
    case ltInsert: {
      const std::string name = c.Text();
      auto insert = std::make_unique<TsgDXFInsert>();
      insert->SetPoint(c.Point2D(0.0));
      const double sx = c.Double();
      const double sy = c.Double();
      insert->SetScale({sx, sy, 1.0});
      insert->SetRotation(c.Double() * kRadToDeg);
      // An erased insert is read to its end but must not create a block that nothing else names.
      if (!erased && !name.empty()) {
        TsgDXFBlock*& block = inlineBlocks_[name];
        if (block == nullptr) block = AddBlock(name, 0);
        if (block != nullptr) insert->SetBlock(block);
      }
      entity = std::move(insert);
      break;
    }
    default:
      return false;
  }
  // An erased entity is destroyed on return. Records that build no entity, such as loads and block
  // ends, still return true, because they were read completely.
  if (entity && !erased) Place(std::move(entity), e);
  return true;
}

}  // namespace plotwright
