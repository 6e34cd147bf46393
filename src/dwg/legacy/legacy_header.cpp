// Header variables of the byte-record files. Each release appended its new
// variables to the header of the one before, so a variable is present when
// it lies before the entities section; the older files simply stop earlier.
#include <cmath>
#include <numbers>

#include "dwg/legacy/tdwg11_reader.h"
#include "dxf/dxf_records.h"
#include "model/converter.h"
#include "model/styles.h"
#include "model/tables.h"

namespace plotwright {

namespace {

// File offsets of the header variables used here.
constexpr std::uint64_t kInsBase = 0x5E;
constexpr std::uint64_t kExtMin = 0x78;
constexpr std::uint64_t kExtMax = 0x90;
constexpr std::uint64_t kLtScale = 0x132;
constexpr std::uint64_t kTextSize = 0x13A;
constexpr std::uint64_t kCLayer = 0x14A;
constexpr std::uint64_t kLuPrec = 0x166;
constexpr std::uint64_t kFilletRad = 0x182;
constexpr std::uint64_t kTextStyle = 0x18E;
constexpr std::uint64_t kAttMode = 0x192;
constexpr std::uint64_t kDimScale = 0x1A3;  // DIMSCALE, DIMASZ, DIMEXO, DIMDLI, DIMEXE
constexpr std::uint64_t kDimTxt = 0x1DB;    // DIMTXT, DIMCEN
constexpr std::uint64_t kDimTih = 0x1F5;    // DIMTIH, DIMTOH, DIMSE1, DIMSE2, DIMTAD
constexpr std::uint64_t kDimBlk = 0x2F6;
constexpr std::uint64_t kCeColor = 0x31B;
constexpr std::uint64_t kCeLType = 0x31D;
constexpr std::uint64_t kPdMode = 0x35D;
constexpr std::uint64_t kPdSize = 0x35F;
constexpr std::uint64_t kDimAlt = 0x3A1;
constexpr std::uint64_t kDimPost = 0x3A5;
constexpr std::uint64_t kDimAPost = 0x3B5;
constexpr std::uint64_t kDimAltF = 0x3C5;
constexpr std::uint64_t kDimLFac = 0x3CD;
constexpr std::uint64_t kUcsOrg = 0x3FB;  // origin, x and y directions
// The three fields from here lie end to end: 0x47E plus 33 bytes is 0x49F, and another 33 bytes
// reach DIMSAH at 0x4C0. The 33 passed to Text for these names must match that spacing.
constexpr std::uint64_t kDimBlk1 = 0x47E;
constexpr std::uint64_t kDimBlk2 = 0x49F;
constexpr std::uint64_t kDimSah = 0x4C0;
constexpr std::uint64_t kDimTix = 0x4C1;
constexpr std::uint64_t kHandSeed = 0x4EE;
constexpr std::uint64_t kDimClrD = 0x531;  // DIMCLRD, DIMCLRE, DIMCLRT
constexpr std::uint64_t kTileMode = 0x631;
constexpr std::uint64_t kDimGap = 0x6AB;
// The first releases keep fewer variables, at other places.
constexpr std::uint64_t kInlineInsBase = 0x0C;
constexpr std::uint64_t kInlineExtMin = 0x2A;
constexpr std::uint64_t kInlineExtMax = 0x42;
constexpr std::uint64_t kInlineTextSize = 0xB4;

// Reads header fields that lie inside [0, limit) only.
class HeaderFields {
 public:
  // The end is taken back from the cursor, so Has tests against the range the cursor really
  // covers. This relies on c_ being declared before limit_, since members are initialised in
  // declaration order.
  HeaderFields(std::span<const std::uint8_t> file, std::uint64_t limit)
      : c_(file, 0, limit), limit_(c_.End()) {}
  // Subtracting from the limit, rather than adding offset and size, cannot wrap around. With a
  // limit of 0x100, offset 0xFC and size 8, only 4 bytes remain and the field counts as absent.
  bool Has(std::uint64_t offset, std::uint64_t size) const {
    return offset <= limit_ && size <= limit_ - offset;
  }
  // Like the other readers here, writes to out only on success, so a caller can pass a header
  // member directly and keep its earlier value when the field is absent. NaN and infinity count as
  // absent too.
  bool Double(std::uint64_t offset, double& out) {
    if (!Has(offset, 8)) return false;
    c_.Seek(offset);
    const double v = c_.Double();
    if (!std::isfinite(v)) return false;
    out = v;
    return true;
  }
  bool Point(std::uint64_t offset, TFPoint& out) {
    if (!Has(offset, 24)) return false;
    c_.Seek(offset);
    const TFPoint p = c_.Point3D();
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    out = p;
    return true;
  }
  bool Short(std::uint64_t offset, std::int32_t& out) {
    if (!Has(offset, 2)) return false;
    c_.Seek(offset);
    out = c_.Short();
    return true;
  }
  bool Byte(std::uint64_t offset, std::int32_t& out) {
    if (!Has(offset, 1)) return false;
    c_.Seek(offset);
    out = c_.Byte();
    return true;
  }
  bool Flag(std::uint64_t offset, bool& out) {
    std::int32_t v = 0;
    if (!Byte(offset, v)) return false;
    out = v != 0;
    return true;
  }
  // True means the field is present, not that it holds text: a blank name still returns true with
  // an empty string.
  bool Text(std::uint64_t offset, std::uint64_t size, std::string& out) {
    if (!Has(offset, size)) return false;
    c_.Seek(offset);
    out = c_.FixedText(size);
    return true;
  }
  // Seeks and reads made through this bypass the limit test, so call Has for the whole field
  // first.
  TdwgLegacyCursor& Cursor() { return c_; }

 private:
  TdwgLegacyCursor c_;
  std::uint64_t limit_;
};

// An empty name yields the caller's unset value: 0 for the general arrow, 255 for the two separate
// ones, which keeps a blank separate arrow apart from kind 0.
std::uint8_t ArrowKindOf(const std::string& name, std::uint8_t unset) {
  return name.empty() ? unset : static_cast<std::uint8_t>(DxfArrowKind(name));
}

// Indexes 0 to 256 pass through; anything else, such as -1 or 300, becomes BYBLOCK.
TsgColorCAD DimColor(std::int32_t v) {
  return TsgColorCAD::FromIndex(v >= 0 && v <= 256 ? v : clByBlock);
}

}  // namespace

// Layer, text style and line type are stored as table indexes, so they are only noted here;
// ResolveHeaderReferences turns them into names and must run after this and after the tables are
// loaded.
void Tdwg11Reader::ReadHeaderVariables(std::uint64_t limit) {
  TsgHeadVarStruct& h = conv_.Header();
  TsgDimStyle& d = h.DimProps;
  HeaderFields f(file_, limit);

  f.Point(kInsBase, h.InsBase);
  TFPoint extMin, extMax;
  // Both corners go through locals, so one missing or non-finite corner leaves the pair in the
  // header untouched.
  if (f.Point(kExtMin, extMin) && f.Point(kExtMax, extMax)) {
    h.EXTMIN = extMin;
    h.ExtMax = extMax;
    // An empty drawing stores its extents inverted.
    if (extMin.x <= extMax.x && extMin.y <= extMax.y) {
      // The top of the box is the larger y, so the corners mix values: extents (0,0) to (10,5)
      // give TopLeft (0,5) and BottomRight (10,0).
      TFRect box;
      box.TopLeft = TFPoint{extMin.x, extMax.y, extMin.z};
      box.BottomRight = TFPoint{extMax.x, extMin.y, extMax.z};
      conv_.SetHeaderExtents(box);
    }
  }
  double v = 0.0;
  // A zero or negative scale is replaced by 1, whereas a text size that is not positive is ignored
  // and the earlier value stays.
  if (f.Double(kLtScale, v)) h.LTScale = v > 0.0 ? v : 1.0;
  if (f.Double(kTextSize, v) && v > 0.0) h.TextSize = v;
  if (f.Double(kFilletRad, v)) h.FILLETRAD = v;
  std::int32_t i = 0;
  if (f.Short(kCLayer, i)) headerLayer_ = i;
  if (f.Short(kTextStyle, i)) headerStyle_ = i;
  if (f.Short(kAttMode, i)) h.AttributeMode = i == 0 || i == 1 ? i : 2;
  if (f.Short(kCeColor, i) && i >= 0 && i <= 256) h.CEColor = TsgColorCAD::FromIndex(i);
  if (f.Short(kCeLType, i)) headerLineType_ = i;
  if (f.Short(kPdMode, i)) h.PDMODE = i;
  if (f.Double(kPdSize, v)) h.PDSIZE = v;
  if (f.Short(kTileMode, i)) h.TileMode = i != 0 ? 1 : 0;
  // The two directions follow the origin at 24-byte steps and are tried only when the origin
  // itself was readable.
  if (f.Point(kUcsOrg, h.UCSORG)) {
    f.Point(kUcsOrg + 24, h.UCSXDir);
    f.Point(kUcsOrg + 48, h.UCSYDir);
  }
  if (f.Has(kHandSeed, 8)) {
    // Handles are stored most significant byte first.
    f.Cursor().Seek(kHandSeed);
    std::uint64_t seed = 0;
    // Each step moves the earlier bytes up by eight bits, so final bytes 01 2F after six zeros
    // give 0x12F. The seed may only raise the highest handle, as lowering it could let new handles
    // repeat ones already in use.
    for (int k = 0; k < 8; ++k) seed = (seed << 8) | f.Cursor().Byte();
    if (seed > conv_.MaxHandle()) conv_.SetMaxHandle(seed);
  }

  // Dimension variables. Before release 13 the linear precision serves
  // dimension texts as well.
  if (f.Short(kLuPrec, i) && i >= 0 && i <= 8) d.DimDec = i;
  f.Double(kDimScale, d.DimScale);
  f.Double(kDimScale + 8, d.DimAsz);
  f.Double(kDimScale + 16, d.DimExo);
  // The value at +24, DIMDLI, is skipped, hence the jump from 16 to 32.
  f.Double(kDimScale + 32, d.DimExe);
  f.Double(kDimTxt, d.DimTxt);
  f.Double(kDimTxt + 8, d.DimCen);
  f.Flag(kDimTih, d.DimTih);
  f.Flag(kDimTih + 1, d.DimToh);
  f.Flag(kDimTih + 2, d.DimSE1);
  f.Flag(kDimTih + 3, d.DimSE2);
  f.Byte(kDimTih + 4, d.DimTad);
  std::string name;
  if (f.Text(kDimBlk, 33, name)) d.ArrowKinds[0] = ArrowKindOf(name, 0);
  f.Flag(kDimAlt, d.DimAlt);
  f.Text(kDimPost, 16, d.DimPost);
  f.Text(kDimAPost, 16, d.DimAPost);
  f.Double(kDimAltF, d.DimAltF);
  f.Double(kDimLFac, d.DimLFac);
  if (f.Text(kDimBlk1, 33, name)) d.ArrowKinds[1] = ArrowKindOf(name, 255);
  if (f.Text(kDimBlk2, 33, name)) d.ArrowKinds[2] = ArrowKindOf(name, 255);
  f.Flag(kDimSah, d.DimSah);
  f.Byte(kDimTix, d.DimTix);
  if (f.Short(kDimClrD, i)) d.DimClrD = DimColor(i);
  if (f.Short(kDimClrD + 2, i)) d.DimClrE = DimColor(i);
  if (f.Short(kDimClrD + 4, i)) d.DimClrT = DimColor(i);
  f.Double(kDimGap, d.DimGap);
}

// The fixed limit comes to 0x12A, past the last field used, the text size ending at 0xBC. The
// extents go into the header only; no box is passed to conv_.
void Tdwg11Reader::ReadInlineHeaderVariables() {
  TsgHeadVarStruct& h = conv_.Header();
  HeaderFields f(file_, kInlineExtMin + 0x100);
  f.Point(kInlineInsBase, h.InsBase);
  TFPoint extMin, extMax;
  if (f.Point(kInlineExtMin, extMin) && f.Point(kInlineExtMax, extMax)) {
    h.EXTMIN = extMin;
    h.ExtMax = extMax;
  }
  double v = 0.0;
  if (f.Double(kInlineTextSize, v) && v > 0.0) h.TextSize = v;
}

// An index that finds no table entry leaves the header's current name in place.
void Tdwg11Reader::ResolveHeaderReferences() {
  TsgHeadVarStruct& h = conv_.Header();
  if (TsgDXFLayer* layer = headerLayer_ >= 0 ? LayerAt(headerLayer_) : nullptr)
    h.CLayer = layer->Name();
  if (TsgDXFStyle* style = StyleAt(headerStyle_)) h.TextStyle = style->Name();
  // Release 12 widened the line-type index and its two special values.
  const bool wide = LineTypeIndexSize() == 2;
  if (headerLineType_ == (wide ? 0x7FFF : 256)) {
    h.CELType = "BYLAYER";
  } else if (headerLineType_ == (wide ? 0x7FFE : 255)) {
    h.CELType = "BYBLOCK";
  } else if (headerLineType_ >= 0 &&
             static_cast<std::size_t>(headerLineType_) < lineTypes_.size()) {
    if (TsgDXFLineType* lt = lineTypes_[static_cast<std::size_t>(headerLineType_)])
      h.CELType = lt->Name();
  }
}

// Offsets are relative to base, and the fields extend to base + 287, where DIMGAP ends. Non-finite
// reals keep the value already in d, but flags, texts, arrows and colours are overwritten
// unconditionally.
void Tdwg11Reader::ReadDimStyleValues(TdwgLegacyCursor& c, std::uint64_t base, TsgDimStyle& d) {
  const auto real = [&](std::uint64_t at, double& out) {
    c.Seek(base + at);
    const double v = c.Double();
    if (std::isfinite(v)) out = v;
  };
  const auto flag = [&](std::uint64_t at) {
    c.Seek(base + at);
    return c.Byte() != 0;
  };
  const auto name = [&](std::uint64_t at, std::uint64_t size) {
    c.Seek(base + at);
    return c.FixedText(size);
  };
  real(0, d.DimScale);
  real(8, d.DimAsz);
  real(16, d.DimExo);
  real(32, d.DimExe);
  real(72, d.DimTxt);
  real(80, d.DimCen);
  real(96, d.DimAltF);
  real(104, d.DimLFac);
  d.DimTih = flag(122);
  d.DimToh = flag(123);
  d.DimSE1 = flag(124);
  d.DimSE2 = flag(125);
  c.Seek(base + 126);
  d.DimTad = c.Byte();
  d.DimAlt = flag(128);
  d.DimSah = flag(131);
  c.Seek(base + 132);
  d.DimTix = c.Byte();
  d.DimPost = name(134, 16);
  d.DimAPost = name(150, 16);
  d.ArrowKinds[0] = ArrowKindOf(name(166, 16), 0);
  d.ArrowKinds[1] = ArrowKindOf(name(182, 16), 255);
  // This last name field is longer than the two before it, 66 bytes instead of 16, and runs up to
  // the colours at 264.
  d.ArrowKinds[2] = ArrowKindOf(name(198, 66), 255);
  c.Seek(base + 264);
  // One seek serves all three colours: each Short advances the cursor, reading 264, 266 and 268,
  // so the order of these lines matters.
  d.DimClrD = DimColor(c.Short());
  d.DimClrE = DimColor(c.Short());
  d.DimClrT = DimColor(c.Short());
  real(279, d.DimGap);
}

}  // namespace plotwright
