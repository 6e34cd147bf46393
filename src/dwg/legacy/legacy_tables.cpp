// Table records of the byte-record files: block records, line types,
// layers, text styles, view records, application ids and dimension styles.
#include <cmath>
#include <numbers>

#include "dwg/legacy/tdwg11_reader.h"
#include "model/blocks.h"
#include "model/converter.h"
#include "model/dim_styles.h"
#include "model/layouts.h"
#include "model/styles.h"
#include "model/tables.h"
#include "model/vport_table.h"

namespace plotwright {

namespace {

// Turns byte-record tables into model objects and keeps, per table, a vector from record index to
// object, because other records name a layer, line type or style by its number. ForEachRecord
// walks a table and hands a lambda one cursor per record. Each lambda reads flags and name first,
// finds or creates the object by name, then fills it. Line types have to be read before layers,
// since a layer looks its line type up in lineTypes_. A slot stays null, or an empty string for
// application names, when its record gave nothing, so later indices still line up.
constexpr double kRadToDeg = 180.0 / std::numbers::pi;
constexpr int kMaxDashes = 12;

// Changes ASCII letters only, so the result does not depend on the locale; other bytes pass
// through as they are.
std::string Upper(std::string s) {
  for (char& ch : s)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return s;
}

// Calls read(cursor, index) for every record of the table that lies inside
// the file; a record that cannot be read is skipped.
template <typename Read>
void ForEachRecord(std::span<const std::uint8_t> file, const TdwgLegacyTable& table, Read read) {
  if (table.Size == 0 || table.Count == 0) return;
  const std::uint64_t size = file.size();
  if (table.Offset >= size) return;
  // The count is cut to the whole records that fit. With a 1000-byte file, offset 900, size 40 and
  // count 5, (1000 - 900) / 40 gives 2 records.
  const std::uint64_t fits = (size - table.Offset) / table.Size;
  const std::uint64_t count = std::min<std::uint64_t>(table.Count, fits);
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t start = table.Offset + i * table.Size;
    // The cursor's window is one record, which keeps the fields of a short record from being taken
    // out of the next one. The index follows the position in the table, so a skipped record still
    // uses up its number.
    TdwgLegacyCursor c(file, start, start + table.Size);
    try {
      read(c, static_cast<int>(i));
    } catch (const EReadError&) {
    }
  }
}

}  // namespace

TsgDXFBlock* Tdwg11Reader::AddBlock(const std::string& name, std::uint32_t flags) {
  TsgDXFEntity* section = conv_.SectionByKind(skBlocks);
  if (section == nullptr) return nullptr;
  auto block = std::make_unique<TsgDXFBlock>();
  block->SetName(name);
  block->SetFlags(flags);
  // The plain pointer is taken before the moves, because block is empty afterwards and the section
  // owns the object once it has accepted it.
  TsgDXFBlock* raw = block.get();
  TsgEntityPtr object = std::move(block);
  section->Add(object);
  // Refused (a block of that name exists): the record has no block.
  return object ? nullptr : raw;
}

void Tdwg11Reader::ReadBlockRecords() {
  // Sized up front and filled with null, so a record without a block still has a slot. Bounding by
  // the file size keeps a damaged count from claiming memory; a record takes at least one byte, so
  // every index visited stays in range.
  blocks_.assign(std::min<std::size_t>(blockTable_.Count, file_.size()), nullptr);
  ForEachRecord(file_, blockTable_, [&](TdwgLegacyCursor& c, int index) {
    const std::uint8_t flags = c.Byte();
    std::string name = c.FixedText(static_cast<std::uint64_t>(NameSize()));
    const std::uint32_t offset = c.Long() & 0x3FFFFFFF;
    std::string upper = Upper(name);
    // A leading $ counts as * when looking for the layout blocks: $MODEL_SPACE and *MODEL_SPACE
    // both lead to layout 0. The upper-case copy serves this comparison alone; AddBlock gets the
    // name as stored.
    if (!upper.empty() && upper.front() == '$') upper.front() = '*';
    TsgDXFBlock* block = nullptr;
    if (upper == "*MODEL_SPACE") {
      block = LayoutBlock(0);
    } else if (upper == "*PAPER_SPACE") {
      block = LayoutBlock(1);
    } else {
      // Adding the record index keeps generated names apart, since AddBlock gives null for a name
      // already present. Record 7 becomes *U7 with bit 0x80 set; with bit 0x01 alone a stored *D
      // becomes *D7.
      if (flags & 0x80) {
        name = "*U" + std::to_string(index);
      } else if (flags & 0x01) {
        name += std::to_string(index);
      }
      if (name.empty()) name = "*U" + std::to_string(index);
      block = AddBlock(name, flags & (kBlockAnonymous | kBlockNonConstAttribs | kBlockXref));
    }
    if (block == nullptr) return;
    blocks_[static_cast<std::size_t>(index)] = block;
    // With two records at one offset the first stays, because emplace does not replace an entry.
    blockByOffset_.emplace(offset, block);
  });
}

void Tdwg11Reader::ReadLineTypes() {
  ForEachRecord(file_, lineTypeTable_, [&](TdwgLegacyCursor& c, int index) {
    if (static_cast<std::size_t>(index) >= lineTypes_.size())
      lineTypes_.resize(static_cast<std::size_t>(index) + 1, nullptr);
    c.Byte();
    const std::string name = c.FixedText(static_cast<std::uint64_t>(NameSize()));
    if (name.empty()) return;
    auto* lt = dynamic_cast<TsgDXFLineType*>(conv_.TableItemByName(name, skLTypes));
    if (lt == nullptr) return;
    // Stored before the dashes are read, so a record that breaks off later can still be referred
    // to by index.
    lineTypes_[static_cast<std::size_t>(index)] = lt;
    c.Skip(49);  // description and alignment
    const int count = std::min<int>(c.Byte(), kMaxDashes);
    c.Skip(8);  // pattern length
    // A line type that already has elements keeps them; a second record of the same name would
    // otherwise append its dashes to the first pattern.
    if (lt->Lines().ElementCount() > 0) return;
    for (int i = 0; i < count; ++i) {
      TsgLTypeElement element;
      element.Dash = c.Double();
      // A NaN or infinite dash ends the pattern, and the dashes before it stay.
      if (!std::isfinite(element.Dash)) break;
      lt->Lines().AddElement(std::move(element));
    }
  });
}

void Tdwg11Reader::ReadLayers() {
  ForEachRecord(file_, layerTable_, [&](TdwgLegacyCursor& c, int index) {
    if (static_cast<std::size_t>(index) >= layers_.size())
      layers_.resize(static_cast<std::size_t>(index) + 1, nullptr);
    const std::uint8_t flags = c.Byte();
    const std::string name = c.FixedText(static_cast<std::uint64_t>(NameSize()));
    if (name.empty()) return;
    TsgDXFLayer* layer = conv_.LayerByName(name);
    if (layer == nullptr) return;
    layers_[static_cast<std::size_t>(index)] = layer;
    const std::int16_t color = c.Short();
    // Index into the line type table, valid because ReadLineTypes has already run.
    const std::int16_t lineType = c.Short();
    // A negative colour switches the layer off.
    layer->SetColor(TsgColorCAD::FromIndex(std::abs(static_cast<int>(color))));
    // Colour -7 gives colour index 7 and a hidden layer, so the colour survives for when the layer
    // is switched on again.
    layer->SetVisible(color >= 0);
    layer->SetFrozen((flags & 0x01) != 0);
    // An index outside the table, or one whose record gave no line type, leaves the layer's line
    // type as it was.
    if (lineType >= 0 && static_cast<std::size_t>(lineType) < lineTypes_.size() &&
        lineTypes_[static_cast<std::size_t>(lineType)] != nullptr) {
      layer->SetLineType(lineTypes_[static_cast<std::size_t>(lineType)]);
    }
  });
}

void Tdwg11Reader::ReadStyles() {
  ForEachRecord(file_, styleTable_, [&](TdwgLegacyCursor& c, int index) {
    if (static_cast<std::size_t>(index) >= styles_.size())
      styles_.resize(static_cast<std::size_t>(index) + 1, nullptr);
    const std::uint8_t flags = c.Byte();
    const std::string name = c.FixedText(static_cast<std::uint64_t>(NameSize()));
    // The values go into locals before the style is looked up, so a record that ends too early
    // throws without leaving a half-filled style behind.
    const double height = c.Double();
    const double width = c.Double();
    const double oblique = c.Double();
    const std::uint8_t generation = c.Byte();
    const double lastHeight = c.Double();
    const std::string font = c.FixedText(64);
    // The second font field is optional: a record with fewer than 64 bytes left gives an empty
    // name instead of failing.
    const std::string bigFont = c.Remaining() >= 64 ? c.FixedText(64) : std::string();
    // Shape-file entries have no name; they only load shapes.
    if (name.empty() || (flags & TsgDXFStyle::kShapeFile) != 0) return;
    TsgDXFStyle* style = conv_.TextStyleByName(name);
    if (style == nullptr) return;
    styles_[static_cast<std::size_t>(index)] = style;
    style->FixedHeight = static_cast<float>(height);
    style->WidthFactor = static_cast<float>(width > 0.0 ? width : 1.0);
    // Stored in radians, kept in degrees: 0.2618 becomes about 15.
    style->ObliqueAngle = static_cast<float>(oblique * kRadToDeg);
    style->TextGenFlags = generation;
    style->LastHeightUsed = static_cast<float>(lastHeight);
    style->PrimaryFont = font.empty() ? std::string("txt") : font;
    style->BigFont = bigFont;
  });
}

void Tdwg11Reader::ReadViewportRecords() {
  ForEachRecord(file_, vportTable_, [&](TdwgLegacyCursor& c, int) {
    c.Byte();
    const std::string name = c.FixedText(static_cast<std::uint64_t>(NameSize()));
    if (name.empty()) return;
    // The seeks below count from the end of the name, not from the record start, so they hold for
    // both 32-byte and 34-byte name fields.
    const std::uint64_t base = c.Position();
    auto* vport = dynamic_cast<TsgDXFVport*>(conv_.TableItemByName(name, skVPorts));
    if (vport == nullptr) return;
    c.Seek(base + 0x20);
    vport->ViewTarget = c.Point3D();
    c.Seek(base + 0x38);
    vport->SetViewDirection(c.Point3D());
    c.Seek(base + 0x50);
    // Twist, height and centre follow one another from 0x50: 8 + 8 + 16 bytes end at 0x70, where
    // the aspect ratio starts.
    vport->ViewTwistAngle = c.Double() * kRadToDeg;
    vport->ViewHeight = c.Double();
    vport->ViewCenterPoint = c.Point2D(0.0);
    c.Seek(base + 0x70);
    vport->ViewAspectRatio = c.Double();
    c.Seek(base + 0x92);
    vport->CircleZoomPercent = c.Byte();
    // The first *ACTIVE record wins; FinishLayouts later hands it to the converter.
    if (activeVport_ == nullptr && Upper(name) == "*ACTIVE") activeVport_ = vport;
  });
}

void Tdwg11Reader::ReadAppIds() {
  ForEachRecord(file_, appIdTable_, [&](TdwgLegacyCursor& c, int index) {
    if (static_cast<std::size_t>(index) >= appNames_.size())
      appNames_.resize(static_cast<std::size_t>(index) + 1);
    c.Byte();
    // An empty name is stored too, so the index matches the record's place in the table.
    appNames_[static_cast<std::size_t>(index)] =
        c.FixedText(static_cast<std::uint64_t>(NameSize()));
  });
}

void Tdwg11Reader::ReadDimStyles() {
  ForEachRecord(file_, dimStyleTable_, [&](TdwgLegacyCursor& c, int index) {
    if (static_cast<std::size_t>(index) >= dimStyles_.size())
      dimStyles_.resize(static_cast<std::size_t>(index) + 1, nullptr);
    c.Byte();
    const std::string name = c.FixedText(static_cast<std::uint64_t>(NameSize()));
    if (name.empty()) return;
    TsgDXFDimensionStyle* style = conv_.DimStyleByName(name);
    if (style == nullptr) return;
    dimStyles_[static_cast<std::size_t>(index)] = style;
    // A record too short for the values keeps the header's.
    TsgDimStyle values = style->Vars();
    ReadDimStyleValues(c, c.Position(), values);
    style->Vars() = values;
  });
}

// Gives null for a negative index, one past the table, or a slot whose record had no usable style,
// so callers have to test the result.
TsgDXFDimensionStyle* Tdwg11Reader::DimStyleAt(std::int32_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= dimStyles_.size()) return nullptr;
  return dimStyles_[static_cast<std::size_t>(index)];
}

}  // namespace plotwright
