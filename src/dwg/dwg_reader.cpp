/*
 * Turns the image of a DWG file into drawing-model objects. Read walks the section locators, which
 * fill the header variables, the handles in HH, the class codes and the object map; after that,
 * objects are decoded. Loading is on demand: a reference by handle goes through the map to
 * LoadObject, which decodes the object, links it (loading what it refers to in turn) and places it
 * in its container, and a final sweep picks up whatever no reference reached. Later steps clip
 * inserts, place the two working blocks, arrange dictionaries and layouts, and turn header handles
 * into names. SetFileHeader has to come before Read, because the code page and the maintenance
 * release steer how the sections are read.
 */
#include "dwg/dwg_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "dwg/data_store.h"
#include "dwg/dwg_errors.h"
#include "dwg/dwg_object.h"
#include "dxf/dxf_records.h"
#include "kernel/codepage.h"
#include "model/blocks.h"
#include "model/converter.h"
#include "model/dim_styles.h"
#include "model/layouts.h"
#include "model/styles.h"
#include "model/tables.h"
#include "model/vport_table.h"

namespace plotwright {

namespace {

constexpr const char* kHeaderCorrupted = "DWG file header is corrupted";
// References nest (an insert loads its block, whose entities load theirs);
// deeper chains are loaded by the object pass instead of recursively.
constexpr int kMaxDepth = 192;

// Name is a view of a string literal, so it stays valid for the whole run.
struct KnownClass {
  std::string_view Name;
  int Code;
};

}  // namespace

// Binary search for the internal type code of a class. The comparison is case-sensitive, so
// callers pass the name in upper case: "HATCH" gives 78, "hatch" gives 0. 0 can stand for an
// unknown name because no entry uses it as a code.
int DwgKnownClassCode(std::string_view upperDxfName) {
  // Sorted once, on first use; function-local statics are initialised once
  // even when loads run in parallel threads.
  static const std::vector<KnownClass> table = [] {
    std::vector<KnownClass> t = {
        {"LWPOLYLINE", 77},
        {"HATCH", 78},
        {"LAYOUT", 82},
        {"IMAGE", 54},
        {"IMAGEDEF", 55},
        {"SORTENTSTABLE", 58},
        {"OLE2FRAME", 74},
        {"ACAD_TABLE", 84},
        {"WIPEOUT", 85},
        {"WIPEOUTVARIABLES", 86},
        {"MPOLYGON", 87},
        {"SURFACE", 88},
        {"DBCOLOR", 89},
        {"TABLESTYLE", 90},
        {"RASTERVARIABLES", 91},
        {"PLOTSETTINGS", 92},
        {"ACIDBLOCKREFERENCE", 7},
        {"DICTIONARYVAR", 93},
        {"ARC_DIMENSION", 94},
        {"MULTILEADER", 95},
        {"MLEADERSTYLE", 96},
        {"SPATIAL_FILTER", 97},
    };
    // The entries are written in no particular order, and the lower_bound below needs them sorted
    // by this same comparison.
    std::sort(t.begin(), t.end(),
              [](const KnownClass& a, const KnownClass& b) { return a.Name < b.Name; });
    return t;
  }();
  auto it = std::lower_bound(table.begin(), table.end(), upperDxfName,
                             [](const KnownClass& k, std::string_view n) { return k.Name < n; });
  return it != table.end() && it->Name == upperDxfName ? it->Code : 0;
}

TdwgReader::TdwgReader(TdwgLoadContext& ctx, std::span<const std::uint8_t> image, int locatorCount)
    : Ctx(ctx),
      Conv(ctx.Database),
      S(image, ctx.Version),
      V(ctx.Version == acR2018 ? acR2013 : ctx.Version),
      image_(image),
      locatorCount_(locatorCount) {
  // Release 2018 objects follow the rules of release 2013.
  S.SetVersion(V);
  // Both blocks are owned here until TakeWorkingBlock gives them away. ModelBlock and PaperBlock
  // are plain pointers that outlive that transfer, since later steps compare containers and
  // layouts with them.
  auto model = std::make_unique<TsgDXFBlock>();
  model->SetName("*MODEL_SPACE");
  auto paper = std::make_unique<TsgDXFBlock>();
  paper->SetName("*PAPER_SPACE");
  ModelBlock = model.get();
  PaperBlock = paper.get();
  modelOwned_ = std::move(model);
  paperOwned_ = std::move(paper);
}

// Buried objects are kept until this point, so plain pointers to them picked up while loading hold
// as long as the reader does.
TdwgReader::~TdwgReader() {
  for (TsgEntityPtr& p : graveyard_) DisposeEntity(std::move(p));
}

// Gives up ownership once per block. A second call for the same block, or a call with some other
// block, returns nullptr, and PlaceWorkingBlocks relies on that to pass over a block that was
// taken earlier.
TsgEntityPtr TdwgReader::TakeWorkingBlock(TsgDXFBlock* block) {
  if (block == ModelBlock && modelOwned_) return std::move(modelOwned_);
  if (block == PaperBlock && paperOwned_) return std::move(paperOwned_);
  return nullptr;
}

// Takes over an object that found no place in the model; an empty pointer is ignored.
void TdwgReader::Bury(TsgEntityPtr object) {
  if (object) graveyard_.push_back(std::move(object));
}

// Converts UTF-16 to the single-byte code page through a reverse map built on the first call. The
// map is not rebuilt, so codePage_ must be set by then; 0 means the system's code page. A
// character without a byte is written as an escape, so U+4E2D becomes \U+4E2D where the code page
// lacks it. A character stored as a surrogate pair gives two escapes, as each 16-bit unit is
// handled by itself.
std::string TdwgReader::ToAnsi(const std::u16string& text) const {
  if (!ansiReady_) {
    ansiReady_ = true;
    const int cp = codePage_ != 0 ? codePage_ : SystemAnsiCodePage();
    for (int b = 0x80; b < 0x100; ++b) {
      const char byte = static_cast<char>(b);
      const std::u16string wide = DecodeText(std::string_view(&byte, 1), cp);
      // A byte that does not decode by itself to one real character gets no entry. If two bytes
      // decode to the same character, the lower one is kept.
      if (wide.size() == 1 && wide[0] != 0 && wide[0] != 0xFFFD && !ansiMap_.count(wide[0]))
        ansiMap_.emplace(wide[0], byte);
    }
  }
  std::string out;
  out.reserve(text.size());
  for (char16_t ch : text) {
    if (ch < 0x80) {
      out.push_back(static_cast<char>(ch));
      continue;
    }
    auto it = ansiMap_.find(ch);
    if (it != ansiMap_.end()) {
      out.push_back(it->second);
      continue;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += "\\U+";
    // Shifts of 12, 8, 4 and 0 write four digits, highest first: 0x4E2D gives 4, E, 2, D.
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(ch >> shift) & 0xF]);
  }
  return out;
}

// The header and classes sections carry a second size word from release
// 2010 maintenance release 4 on, and in every release 2018 file, whose
// maintenance numbering starts again at 0.
static bool HasSecondSizeWord(FileVersion readAs, FileVersion file, int maintenance) {
  // For a release 2018 file readAs is already lowered to 2013, so the file's own release is tested
  // too. Release 2010 with maintenance 3 gives false, with maintenance 4 true, and release 2018
  // with maintenance 0 true.
  return file >= acR2018 || (readAs >= acR2010 && maintenance > 3);
}

// Takes the maintenance release and the code page from the plain file header. Read depends on
// both: one decides whether a second size word is stepped over, the other how text is converted.
void TdwgReader::SetFileHeader(std::span<const std::uint8_t> file) {
  if (file.size() < 25) throw EReadError(kHeaderCorrupted);
  MaintenanceRelease = file[0x0B];
  int index = file[0x13] | (file[0x14] << 8);
  // The index is stored low byte first. Values above 60 fall back to index 0 before the lookup.
  if (index > 60) index = 0;
  codePage_ = DwgCodePage(index);
  Conv.Header().CodePage = codePage_;
}

// ---------------------------------------------------------------------------
// Container

void TdwgReader::Read() {
  // The locator count occupies bytes 0x15 to 0x18 and the records start at byte 25, so a shorter
  // image cannot be read at all.
  if (image_.size() < 25) throw EReadError(kHeaderCorrupted);
  int count = locatorCount_;
  if (count < 0) {
    count = static_cast<int>(image_[0x15] | (image_[0x16] << 8) | (image_[0x17] << 16) |
                             (std::uint32_t{image_[0x18]} << 24));
  }
  // A locator takes 9 bytes: a number, then a 4-byte position and a 4-byte size. Six locators
  // therefore need 6 * 9 + 25 = 79 bytes. A stored count with its top bit set has turned negative
  // above and is refused here as well; the 64-bit product cannot overflow.
  if (count < 0 || std::uint64_t(count) * 9 + 25 > image_.size())
    throw EReadError(kHeaderCorrupted);
  struct Locator {
    int Number;
    std::uint32_t Seeker, Size;
  };
  std::vector<Locator> locators;
  for (int i = 0; i < count; ++i) {
    const std::uint8_t* p = image_.data() + 25 + 9 * i;
    Locator l;
    l.Number = p[0];
    std::memcpy(&l.Seeker, p + 1, 4);
    std::memcpy(&l.Size, p + 5, 4);
    l.Seeker = le32(l.Seeker);
    l.Size = le32(l.Size);
    locators.push_back(l);
  }
  // All locators are checked before any section is read, because the section readers index the
  // image directly from these positions. The sum is formed in 64 bits so that a large position
  // plus size cannot wrap round.
  for (const Locator& l : locators) {
    if (static_cast<std::int32_t>(l.Seeker) < 0 || static_cast<std::int32_t>(l.Size) < 0 ||
        std::uint64_t{l.Seeker} + l.Size > image_.size())
      throw EReadError(kHeaderCorrupted);
    if (l.Number == 2) {
      // Objects of rebuilt images follow the object map.
      objectsBase_ = V >= acR2004 ? std::uint64_t{l.Seeker} + l.Size : 0;
    }
  }
  // Sections are read in locator order, whatever their numbers. That works because nothing is
  // decoded before the loop ends, when the header handles, class codes and object map are all in
  // place.
  for (const Locator& l : locators) {
    switch (l.Number) {
      case 0:
        ReadHeaderVariables(l.Seeker, l.Size);
        break;
      case 1:
        ReadClasses(l.Seeker, l.Size);
        break;
      case 2:
        ReadObjectMap(l.Seeker, l.Size);
        break;
      case 4:
        if (V < acR2004 && l.Size >= 4) {
          const std::uint8_t* p = image_.data() + l.Seeker;
          Conv.Header().Measurement = (p[0] | p[1] | p[2] | p[3]) != 0 ? 1 : 0;
        }
        break;
      case 5:
        if (V >= acR2007 && l.Size >= 2) {
          const std::uint8_t* p = image_.data() + l.Seeker;
          const std::uint32_t n = p[0] | (p[1] << 8);
          // The section holds a 2-byte count n, n 2-byte units of text and then the 2-byte value.
          // With n = 10 the value sits at offset 22 and the section needs 24 bytes; a shorter one
          // leaves Measurement as it was.
          if (n != 0 && std::uint64_t{l.Size} >= 2ull * n + 4) {
            const std::uint8_t* m = p + 2 + 2 * n;
            Conv.Header().Measurement = (m[0] | m[1]) != 0 ? 1 : 0;
          }
        }
        break;
      case 6:
        // The data store of release 2013: solid-model data by handle. A
        // store that cannot be read leaves those entities without it.
        if (V >= acR2013 && l.Size > 0) {
          auto store = std::make_unique<TsgSegmentedFile>(image_.subspan(l.Seeker, l.Size));
          try {
            store->Load();
            DataStore = std::move(store);
          } catch (const EsgError&) {
          }
        }
        break;
      default:
        // Section 3 (objects) is reached through the map.
        break;
    }
  }
  if (!Ctx.Stopped()) ReadObjects();
}

// Reads the four bytes in memory order, lowest first, so the result is right on a machine of
// either byte order.
std::uint32_t TdwgReader::le32(std::uint32_t v) {
  const auto* b = reinterpret_cast<const std::uint8_t*>(&v);
  return std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) |
         (std::uint32_t{b[3]} << 24);
}

// The section carries no field names, just values in a fixed order that varies with the release.
// Every unused value must still be read with its exact type, or all the fields behind it shift.
// Without the leading sentinel the section is ignored and the header keeps its defaults.
void TdwgReader::ReadHeaderVariables(std::uint32_t seeker, std::uint32_t size) {
  if (size < 16 || std::memcmp(image_.data() + seeker, kDwgHeaderSentinel, 16) != 0) return;
  // The section is read within its own bounds.
  const TdwgBitStream s = S.Limited((std::uint64_t{seeker} + size) * 8);
  // Cursors count bits: a section at byte 100 starts its data at (100 + 16) * 8 = 928.
  TdwgCursor c = (std::uint64_t{seeker} + 16) * 8;
  TdwgCursor str = 0, hdl = 0;
  bool hasStr = false;
  s.ReadRL(c);
  if (HasSecondSizeWord(V, Ctx.Version, MaintenanceRelease)) s.ReadRL(c);
  if (V >= acR2007) {
    const TdwgCursor pos = c;
    const auto bits = static_cast<std::uint32_t>(s.ReadRL(c));
    // The bit count is measured from pos, in front of the count itself. The strings are located
    // from the end of that range, and the handles begin right behind it.
    hasStr = s.LocateStringStream(pos, bits, str);
    hdl = pos + bits;
  }
  const bool r13 = V <= acR14;
  const bool r2000 = V >= acR2000;
  // Before release 2007 strings lie among the other data and move c; later they have their own
  // stream and move str. Calls whose result is dropped are needed to step over a string.
  auto text = [&]() -> std::string {
    if (V < acR2007) return s.ReadTV(c);
    if (!hasStr) return {};
    return ToAnsi(s.ReadTU(str));
  };
  // Handles likewise move hdl from release 2007 on and c before that, so dropped results here also
  // keep the stream in step.
  auto handle = [&]() -> std::uint64_t { return s.ReadHandle(V >= acR2007 ? hdl : c, 0).Handle; };
  // Before release 2004, and for values 1 to 4095, the number is a plain colour index. From 2004
  // on, 0 announces a 32-bit value whose top byte selects the form: 0xC3000005 is index 5, and
  // 0xC2FF0000 is the true colour FF0000. The two flag bits say which names follow, and these must
  // be read to stay in step.
  auto color = [&]() -> TsgColorCAD {
    const std::int32_t f = s.ReadBS(c);
    if (V < acR2004 || (f >= 1 && f <= 4095)) return TsgColorCAD::FromIndex(f);
    if (f == 0) {
      const auto v = static_cast<std::uint32_t>(s.ReadBL(c));
      const int flags = s.ReadRC(c);
      if (flags & 1) text();
      if (flags & 2) text();
      switch (v >> 24) {
        case 0xC1:
          return TsgColorCAD::FromIndex(0);
        case 0xC2:
          return DwgTrueColor(v & 0xFFFFFF);
        case 0xC3:
          return TsgColorCAD::FromIndex(static_cast<std::int32_t>(v & 0xFFFFFF));
        default:
          return TsgColorCAD::FromIndex(256);
      }
    }
    TsgColorCAD result = TsgColorCAD::FromIndex(f & 0xFFF);
    // Other values carry flags above the low 12 bits. A true colour replaces the index if 0x8000
    // is set and 0x4000 is not; the number announced by 0x2000 is read just to step over it.
    if ((f & 0x8000) && !(f & 0x4000))
      result = DwgTrueColor(static_cast<std::uint32_t>(s.ReadBL(c)));
    if (f & 0x2000) s.ReadBL(c);
    return result;
  };

  TsgHeadVarStruct& h = Conv.Header();
  TsgDimStyle& d = h.DimProps;
  if (V >= acR2013) s.ReadBLL(c);
  s.SkipFields(c, {dfBD, dfBD, dfBD, dfBD});
  for (int i = 0; i < 4; ++i) text();
  s.SkipFields(c, {dfBL, dfBL});
  if (r13) s.SkipFields(c, {dfBS});
  if (V < acR2004) handle();
  // Single-bit flags that are not kept: 20 up to release 14, 15 in release 2000 and 16 from
  // release 2004 on.
  s.Skip(c, 15 + (r13 ? 5 : 0) + (V >= acR2004 ? 1 : 0));
  h.TileMode = s.ReadB(c);
  s.Skip(c, 4 + (r13 ? 1 : 0));
  s.SkipFields(c, {dfBS});
  if (r13) s.SkipFields(c, {dfBS});
  s.SkipFields(c, {dfBS, dfBS, dfBS, dfBS, dfBS});
  if (r13) s.SkipFields(c, {dfBS});
  // The mode is kept within 0 to 2; anything outside, negative values included, becomes 2.
  h.AttributeMode = std::min(s.ReadBS(c), 2);
  if (h.AttributeMode < 0) h.AttributeMode = 2;
  if (r13) s.SkipFields(c, {dfBS});
  h.PDMODE = s.ReadBS(c);
  if (r13) s.SkipFields(c, {dfBS});
  if (V >= acR2004) s.SkipFields(c, {dfBL, dfBL, dfBL});
  for (int i = 0; i < 16; ++i) s.SkipFields(c, {dfBS});
  isolines_ = s.ReadBS(c);
  s.SkipFields(c, {dfBS, dfBS});
  const double ltScale = s.ReadBD(c);
  // A stored scale of 0 is taken as 1.
  h.LTScale = ltScale == 0.0 ? 1.0 : ltScale;
  h.TextSize = s.ReadBD(c);
  s.SkipFields(c, {dfBD, dfBD});
  h.FILLETRAD = s.ReadBD(c);
  s.SkipFields(c, {dfBD, dfBD});
  h.PDSIZE = s.ReadBD(c);
  for (int i = 0; i < 12; ++i) s.SkipFields(c, {dfBD});
  h.CELTScale = s.ReadBD(c);
  text();
  for (int i = 0; i < 8; ++i) s.SkipFields(c, {dfBL});
  if (V >= acR2004) s.SkipFields(c, {dfBL, dfBL, dfBL});
  h.CEColor = color();
  {
    // The handle seed is always in the data stream.
    const std::uint64_t seed = s.ReadHandle(c, 0).Handle;
    // The highest handle is only ever raised, here and in Decode, so it does not matter which of
    // the two sees the larger one first.
    if (seed > Conv.MaxHandle()) Conv.SetMaxHandle(seed);
  }
  // These stay numbers for now, since the objects behind them are not loaded yet.
  // ResolveHeaderNames turns them into names at the end.
  HH.CLayer = handle();
  HH.TextStyle = handle();
  HH.LType = handle();
  if (V >= acR2007) handle();
  HH.DimStyle = handle();
  HH.MLineStyle = handle();
  if (r2000) s.SkipFields(c, {dfBD});
  // Two drawing spaces with the same layout follow each other. The second pass overwrites the
  // insertion base and UCS of the first, and the extents are taken from the second alone.
  for (int space = 0; space < 2; ++space) {
    const TFPoint insBase = s.Read3BD(c);
    const TFPoint extMin = s.Read3BD(c);
    const TFPoint extMax = s.Read3BD(c);
    s.SkipFields(c, {df2RD, df2RD, dfBD});
    const TFPoint ucsOrg = s.Read3BD(c);
    const TFPoint ucsX = s.Read3BD(c);
    const TFPoint ucsY = s.Read3BD(c);
    handle();
    if (r2000) {
      handle();
      s.SkipFields(c, {dfBS});
      handle();
      for (int i = 0; i < 6; ++i) s.SkipFields(c, {df3BD});
    }
    h.InsBase = insBase;
    h.UCSORG = ucsOrg;
    h.UCSXDir = ucsX;
    h.UCSYDir = ucsY;
    if (space == 1) {
      h.EXTMIN = extMin;
      h.ExtMax = extMax;
      TFRect box;
      // Y grows upwards, so the top edge takes the maximum: extents (0,0) to (10,5) give TopLeft
      // (0,5) and BottomRight (10,0).
      box.TopLeft = TFPoint{extMin.x, extMax.y, extMin.z};
      box.BottomRight = TFPoint{extMax.x, extMin.y, extMax.z};
      Conv.SetHeaderExtents(box);
    }
  }
  if (r2000) {
    d.DimPost = text();
    d.DimAPost = text();
  }
  // Releases 13 and 14 store the dimension settings in another order than release 2000 and later.
  // The paired branches from here on fill largely the same fields of d, each at the place where
  // its release keeps them.
  if (r13) {
    s.Skip(c, 2);
    d.DimTih = s.ReadB(c) != 0;
    d.DimToh = s.ReadB(c) != 0;
    d.DimSE1 = s.ReadB(c) != 0;
    d.DimSE2 = s.ReadB(c) != 0;
    d.DimAlt = s.ReadB(c) != 0;
    s.Skip(c, 1);
    d.DimSah = s.ReadB(c) != 0;
    d.DimTix = s.ReadB(c);
    s.Skip(c, 17);
    d.DimSD1 = s.ReadB(c) != 0;
    d.DimSD2 = s.ReadB(c) != 0;
    s.Skip(c, 49);
    d.DimTad = s.ReadRC(c);
    s.SkipFields(c, {dfBS, dfBS});
    d.DimDec = s.ReadBS(c);
    s.SkipFields(c, {dfBS, dfBS, dfBS});
    handle();
  }
  d.DimScale = s.ReadBD(c);
  d.DimAsz = s.ReadBD(c);
  d.DimExo = s.ReadBD(c);
  s.SkipFields(c, {dfBD});
  d.DimExe = s.ReadBD(c);
  s.SkipFields(c, {dfBD, dfBD, dfBD, dfBD});
  if (V >= acR2007) {
    s.SkipFields(c, {dfBD, dfBD, dfBS});
    color();
  }
  if (r2000) {
    s.Skip(c, 2);
    d.DimTih = s.ReadB(c) != 0;
    d.DimToh = s.ReadB(c) != 0;
    d.DimSE1 = s.ReadB(c) != 0;
    d.DimSE2 = s.ReadB(c) != 0;
    d.DimTad = s.ReadBS(c);
    s.SkipFields(c, {dfBS, dfBS});
    if (V >= acR2007) s.SkipFields(c, {dfBS});
  }
  d.DimTxt = s.ReadBD(c);
  d.DimCen = s.ReadBD(c);
  s.SkipFields(c, {dfBD});
  d.DimAltF = s.ReadBD(c);
  d.DimLFac = s.ReadBD(c);
  s.SkipFields(c, {dfBD, dfBD});
  d.DimGap = s.ReadBD(c);
  if (r13) {
    d.DimPost = s.ReadTV(c);
    d.DimAPost = s.ReadTV(c);
    // These releases name the arrow blocks directly. An empty name gives 0 in the first slot and
    // 255 in the other two. From release 2000 on the arrows come as handles and are filled in by
    // ResolveHeaderNames.
    for (int slot = 0; slot < 3; ++slot) {
      const std::string name = s.ReadTV(c);
      d.ArrowKinds[slot] =
          static_cast<std::uint8_t>(name.empty() ? (slot == 0 ? 0 : 255) : DxfArrowKind(name));
    }
  }
  if (r2000) {
    s.SkipFields(c, {dfBD});
    d.DimAlt = s.ReadB(c) != 0;
    s.SkipFields(c, {dfBS, dfB});
    d.DimSah = s.ReadB(c) != 0;
    d.DimTix = s.ReadB(c);
    s.Skip(c, 1);
  }
  d.DimClrD = color();
  d.DimClrE = color();
  d.DimClrT = color();
  if (r2000) {
    s.SkipFields(c, {dfBS});
    d.DimDec = s.ReadBS(c);
    for (int i = 0; i < 9; ++i) s.SkipFields(c, {dfBS});
    d.DimSD1 = s.ReadB(c) != 0;
    d.DimSD2 = s.ReadB(c) != 0;
    s.SkipFields(c, {dfBS, dfBS, dfBS, dfBS, dfB, dfBS});
    if (V >= acR2007) s.Skip(c, 1);
    HH.DimTxSty = handle();
    HH.DimLdrBlk = handle();
    HH.DimBlk = handle();
    HH.DimBlk1 = handle();
    HH.DimBlk2 = handle();
    if (V >= acR2007) {
      handle();
      handle();
      handle();
    }
    const int lwd = s.ReadBS(c);
    const int lwe = s.ReadBS(c);
    // Positive weights are stored in hundredths, so 25 becomes 0.25. Zero and negative values are
    // special settings and pass through unscaled.
    d.DimLwD = lwd > 0 ? lwd * 0.01 : lwd;
    d.DimLwE = lwe > 0 ? lwe * 0.01 : lwe;
  }
  // The control objects are the entry points from which ReadObjects loads the tables.
  HH.BlockControl = handle();
  HH.LayerControl = handle();
  HH.StyleControl = handle();
  HH.LTypeControl = handle();
  handle();
  handle();
  HH.VPortControl = handle();
  HH.AppIdControl = handle();
  HH.DimStyleControl = handle();
  if (V <= acR2000) handle();
  handle();
  HH.MLineStyleDict = handle();
  HH.NamedObjDict = handle();
  if (r2000) {
    s.SkipFields(c, {dfBS, dfBS});
    text();
    text();
    HH.LayoutsDict = handle();
    handle();
    handle();
    if (V >= acR2004) {
      handle();
      handle();
    }
    if (V >= acR2007) handle();
    if (V >= acR2013) handle();
    const std::int32_t flags = s.ReadBL(c);
    // Just the low five bits select the line weight: flags of 0x25 give index 5.
    h.CELWeight = DwgLineWeight(flags & 0x1F);
    h.InsUnits = s.ReadBS(c);
    // The handle is present only if the value before it is 3; reading it in other cases would
    // shift everything that follows.
    if (s.ReadBS(c) == 3) handle();
    text();
    text();
  }
  if (V >= acR2004) {
    s.SkipFields(c, {dfRC, dfRC, dfRC, dfRC, dfRC, dfRC, dfBS, dfBS, dfRC, dfRC});
    text();
  }
  HH.PaperBlockRecord = handle();
  HH.ModelBlockRecord = handle();
  HH.ByLayer = handle();
  HH.ByBlock = handle();
  HH.Continuous = handle();
}

// Fills two lookups: classCodes_, from class number minus 500 to the internal type code, and
// appClassNames_, from class name to class number. If the section is absent or too short both stay
// empty, and objects stored under class numbers then find no reader.
void TdwgReader::ReadClasses(std::uint32_t seeker, std::uint32_t size) {
  if (size < 16 || std::memcmp(image_.data() + seeker, kDwgClassesSentinel, 16) != 0) return;
  const TdwgBitStream s = S.Limited((std::uint64_t{seeker} + size) * 8);
  TdwgCursor c = (std::uint64_t{seeker} + 16) * 8;
  const auto sz = static_cast<std::uint32_t>(s.ReadRL(c));
  // The sentinel and the size word take 20 bytes. The size is compared with 20 before the
  // subtraction, which is unsigned and would otherwise wrap.
  if (sz <= 19 || std::uint64_t{size} < 20 || std::uint64_t{size} - 20 < sz) return;
  if (HasSecondSizeWord(V, Ctx.Version, MaintenanceRelease)) {
    if (s.ReadRL(c) != 0)
      throw EdwgError("Unexpected error has occurred while DWG file decompressing");
  }
  TdwgCursor end = c + std::uint64_t{sz} * 8 - 20;
  TdwgCursor str = 0;
  TdwgCursor strEnd = 0;
  bool hasStr = false;
  if (V == acR2004) s.Skip(c, 35);
  if (V >= acR2007) {
    const TdwgCursor pos = c;
    const auto bits = static_cast<std::uint32_t>(s.ReadRL(c));
    end = pos + bits;
    // Saved before end is pulled back to the start of the strings, because reading the strings
    // needs the real end of the section.
    strEnd = std::min<TdwgCursor>(end, s.BitSize());
    hasStr = s.LocateStringStream(pos, bits, str);
    // The class records stop where their strings start.
    if (hasStr) end = str;
    s.SkipFields(c, {dfBS, dfRC, dfRC, dfB});
  }
  end = std::min<TdwgCursor>(end, s.BitSize());
  // Each record is read to its end before anything is decided about it, so a record that is
  // skipped leaves both cursors at the next one.
  while (c < end) {
    const int number = s.ReadBS(c);
    s.SkipFields(c, {dfBS});
    std::string appName, className, dxfName;
    if (V < acR2007) {
      appName = s.ReadTV(c);
      className = s.ReadTV(c);
      dxfName = s.ReadTV(c);
    } else if (hasStr) {
      appName = ToAnsi(s.ReadTUChecked(str, strEnd));
      className = ToAnsi(s.ReadTUChecked(str, strEnd));
      dxfName = ToAnsi(s.ReadTUChecked(str, strEnd));
    }
    s.Skip(c, 1);
    const int itemClassId = s.ReadBS(c);
    if (V >= acR2004) s.SkipFields(c, {dfBL, dfBS, dfBS, dfBS, dfBS});
    // The upper limit bounds the table at 65536 entries, whatever number the file gives.
    if (number < 500 || number >= 500 + 65536) continue;
    int code = DwgKnownClassCode(DxfUpper(dxfName));
    if (code == 0) {
      // An unknown class still gets the proxy reader, code 83, if its items are entities (498).
      // Other unknown classes keep 0, which MapType treats as no mapping.
      if (itemClassId != 498) continue;
      code = 83;
    }
    const auto at = static_cast<std::size_t>(number - 500);
    if (classCodes_.size() <= at) classCodes_.resize(at + 1, 0);
    classCodes_[at] = code;
    // Proxies stay out of this lookup, so RetypeByClassName finds classes with a reader code of
    // their own. If a class name occurs twice, emplace keeps the first number.
    if (!className.empty() && code != 83) appClassNames_.emplace(DxfUpper(className), number);
  }
}

// The map consists of pages, each with a 2-byte size, high byte first, and then pairs of
// differences. Handle differences of 5 and 3 on one page stand for handles 5 and 8; location
// differences may be negative.
void TdwgReader::ReadObjectMap(std::uint32_t seeker, std::uint32_t size) {
  const TdwgBitStream s = S.Limited((std::uint64_t{seeker} + size) * 8);
  TdwgCursor c = std::uint64_t{seeker} * 8;
  const TdwgCursor end = (std::uint64_t{seeker} + size) * 8;
  while (c + 16 <= end) {
    const int hi = s.ReadRC(c);
    const int lo = s.ReadRC(c);
    const int pageSize = (hi << 8) | lo;
    // The size includes its own two bytes, so 2 or less means an empty page, which ends the map.
    if (pageSize <= 2) break;
    const TdwgCursor pageEnd = std::min<TdwgCursor>(c + std::uint64_t(pageSize - 2) * 8, end);
    // Handles and locations both start again on each page.
    std::uint64_t handle = 0;
    std::int64_t location = static_cast<std::int64_t>(objectsBase_);
    while (c < pageEnd) {
      handle += s.ReadMC(c);
      location += s.ReadMCSigned(c);
      // A location that does not fit in 32 bits becomes 0xFFFFFFFF instead of wrapping to the
      // position of some other object.
      const std::uint32_t loc = location < 0 || location > 0xFFFFFFFFll
                                    ? 0xFFFFFFFFu
                                    : static_cast<std::uint32_t>(location);
      map_.AddEntry(handle, loc, 0);
    }
    c = pageEnd;
    if (c + 16 > end) break;
    c += 16;  // page CRC
  }
  placed_.assign(static_cast<std::size_t>(map_.Count()), 0);
}

// ---------------------------------------------------------------------------
// Objects

int TdwgReader::MapType(int type) const {
  // Objects stored as proxy entities read as proxies; proxy objects (499)
  // have no reader.
  if (type == 498) return 83;
  // Class numbers start at 500: if classCodes_[2] is 77, type 502 reads as 77. A number without a
  // code is returned unchanged and, lying beyond the type table, finds no factory.
  if (type >= 500) {
    const auto at = static_cast<std::size_t>(type - 500);
    if (at < classCodes_.size() && classCodes_[at] != 0) return classCodes_[at];
  }
  return type;
}

// Searches behind index, so -1 starts at the first entry; returns -1 when every later entry is
// loaded.
int TdwgReader::NextUnloaded(int index) const {
  for (int i = index + 1; i < map_.Count(); ++i)
    if (!map_.IsLoaded(i)) return i;
  return -1;
}

// Loads the object if needed. Handle 0 means no reference.
TsgDXFEntity* TdwgReader::ObjectByHandle(std::uint64_t handle) {
  if (handle == 0) return nullptr;
  return ObjectByIndex(map_.IndexOfHandle(handle));
}

// Enters an object that does not come from the object map. The location 0 is not used for
// decoding, as setting the object marks the entry as loaded.
void TdwgReader::AddLoadedObject(std::uint64_t handle, TsgDXFEntity* object) {
  map_.SetObject(map_.AddEntry(handle, 0, 0), object);
}

// Returns nullptr at the depth limit without marking the entry, so the sweep in ReadObjects can
// still load the object later. A null result therefore does not always mean that the object is
// missing.
TsgDXFEntity* TdwgReader::ObjectByIndex(int index) {
  if (index < 0 || index >= map_.Count()) return nullptr;
  if (map_.IsLoaded(index)) return map_.Entry(index).Object;
  if (depth_ >= kMaxDepth) return nullptr;
  return LoadObject(index, false);
}

// Counts every failure but keeps only the handle of the first.
void TdwgReader::RecordFailure(std::uint64_t handle) {
  if (failedCount_ == 0) firstFailedHandle_ = handle;
  ++failedCount_;
}

// Decodes, links and places one object. The entry is marked as loaded before decoding, which ends
// reference cycles: an object that leads back to this one gets what the map holds at that moment
// and does not start a second load. A null result covers failed objects, types without a reader
// and objects that found no container.
TsgDXFEntity* TdwgReader::LoadObject(int index, bool objectPass, std::uint64_t* next) {
  if (index < 0 || index >= map_.Count()) return nullptr;
  if (map_.IsLoaded(index)) return map_.Entry(index).Object;
  map_.SetObject(index, nullptr);  // decoded at most once, even when it fails
  // Lowers the depth again on every way out, exceptions and early returns included.
  struct Depth {
    int& d;
    explicit Depth(int& v) : d(v) { ++d; }
    ~Depth() { --d; }
  } depth(depth_);
  const std::uint64_t handle = map_.Entry(index).Handle();
  std::unique_ptr<TdwgObject> object;
  try {
    object = Decode(index);
    if (!object) return nullptr;
    // Passed on before linking, so a caller walking a chain of entities can go on even if Link
    // fails for this one.
    if (next != nullptr) *next = object->NextEntity;
    ++loadedCount_;
    Ctx.ReportProgress(1, loadedCount_, map_.Count());
    object->Link();
  } catch (const std::bad_alloc&) {
    // Running out of memory is not damage to one object, so it ends the load instead of being
    // counted as a failure.
    throw;
  } catch (const std::exception&) {
    // A damaged object is left out; the rest of the drawing loads.
    RecordFailure(handle);
    if (object) {
      // Linking may already have given other objects a pointer to this model, so it is buried and
      // not freed at once.
      Bury(std::move(object->Owned));
      object->Model = nullptr;
    }
    map_.SetObject(index, nullptr);
    return nullptr;
  }
  Place(*object, objectPass);
  // Set again because linking may have swapped the model and Place clears it for an object without
  // a container; later references then get the final state.
  map_.SetObject(index, object->Model);
  return object->Model;
}

// Gives the model to its container. If there is none, or it refuses, the model is buried and Model
// cleared, so that LoadObject enters nullptr in the map.
void TdwgReader::Place(TdwgObject& object, bool objectPass) {
  if (!object.Owned) return;  // placed while linking, or an object kept elsewhere
  TsgDXFEntity* container = object.OwnerContainer();
  // Releases 13 and 14: entities of blocks come through their block record.
  if (objectPass && V <= acR14 && object.IsEntity() && container != ModelBlock &&
      container != PaperBlock)
    container = nullptr;
  if (container != nullptr && object.AddToOwner(container)) return;
  Bury(std::move(object.Owned));
  object.Model = nullptr;
}

// Reads one object from its location up to its type-specific data and leaves linking to the
// caller. The order of steps follows the stream: sizes, type, stream positions, own handle,
// extended data, then the object's data. A type without a reader gives nullptr and is not counted
// as a failure; damaged data raises an exception that LoadObject catches.
std::unique_ptr<TdwgObject> TdwgReader::Decode(int index) {
  const TsgObjectsMapEntry& entry = map_.Entry(index);
  const std::uint64_t handle = entry.Handle();
  TdwgCursor c = std::uint64_t{entry.Value1} * 8;
  const auto size = static_cast<std::uint32_t>(S.ReadMS(c));
  // From release 2010 the handle-stream size sits between the object size
  // and the object's bytes, which the size does not count.
  const std::uint64_t hsize = V >= acR2010 ? S.ReadMC(c) : 0;
  const TdwgCursor objStart = c;
  const TdwgCursor objEnd = objStart + std::uint64_t{size} * 8;
  // The whole object must lie inside the image before a stream limited to its end is made from it.
  S.Require(objStart, std::uint64_t{size} * 8);
  const TdwgBitStream s = S.Limited(objEnd);
  int type;
  TdwgCursor hdl = 0, str = 0;
  bool hasStr = false;
  if (V < acR2010) {
    type = s.ReadBS(c);
    if (V == acR2007 && (type == 498 || type == 499))
      type = RetypeByClassName(s, objStart, size, type);
  } else {
    // A handle stream larger than the object would put hdl in front of the object's first bit.
    if (hsize > std::uint64_t{size} * 8) TdwgBitStream::RaisePastEnd();
    // The handles are the last hsize bits: an object of 100 bytes with hsize 96 has its handle
    // stream at bit 800 - 96 = 704.
    hdl = objEnd - hsize;
    hasStr = s.LocateStringStream(objStart, hdl - objStart, str);
    type = s.ReadOT(c);
  }
  const int mapped = MapType(type);
  // Internal codes are reached only through classes.
  const bool viaClass = mapped != type;
  if (!viaClass && (mapped == 54 || mapped == 55 || mapped == 58 || mapped >= 84)) return nullptr;
  const TdwgFactory factory = DwgTypeTable().Find(mapped);
  if (factory == nullptr) return nullptr;
  std::unique_ptr<TdwgObject> object = factory(*this);
  object->S = s;
  object->Type = mapped;
  object->Index = index;
  object->Handle = handle;
  object->ObjStart = objStart;
  object->ObjEnd = objEnd;
  // Release 2007 stores the stream position as a bit count behind the type, measured from the
  // object's first bit, whereas later releases derive it from the object's end.
  if (V == acR2007) {
    const auto bits = static_cast<std::uint32_t>(s.ReadRL(c));
    hdl = objStart + bits;
    hasStr = s.LocateStringStream(objStart, bits, str);
  }
  object->HdlC = hdl;
  object->StrC = str;
  object->HasStrings = hasStr;
  // A reader may exchange its model here, so this has to come after Handle is set and before the
  // model receives its handle and enters the map.
  object->BeforeRead();
  if (object->Model != nullptr) {
    object->Model->SetHandle(handle);
    if (handle > Conv.MaxHandle()) Conv.SetMaxHandle(handle);
    Conv.EntityCreated(object->Model);
  }
  // Registered before its data is read, so that objects loaded in the meantime can already refer
  // to it.
  map_.SetObject(index, object->Model);
  if (V == acR2000 || V == acR2004) object->DataBits = static_cast<std::uint32_t>(s.ReadRL(c));
  s.ReadHandle(c, handle);  // the object's own handle; the map's is kept
  object->C = c;
  // Both calls move the same data cursor, and the extended data comes first in the stream.
  object->ReadExtendedData();
  object->ReadData();
  return object;
}

// Finds the real class of an object stored as a proxy from the class name, the second text in its
// string stream. It works on its own cursor, so Decode goes on right behind the type. The result
// is a class number of 500 or more, which MapType then turns into a code.
int TdwgReader::RetypeByClassName(const TdwgBitStream& s, TdwgCursor objStart, std::uint32_t size,
                                  int type) {
  TdwgCursor c = objStart;
  s.ReadBS(c);
  const auto bits = static_cast<std::uint32_t>(s.ReadRL(c));
  if (bits > std::uint64_t{size} * 8) return type;
  TdwgCursor str = 0;
  if (!s.LocateStringStream(objStart, bits, str)) return type;
  s.ReadTU(str);
  const std::string name = DxfUpper(ToAnsi(s.ReadTU(str)));
  auto it = appClassNames_.find(name);
  // A name that is not among the classes keeps the type as stored.
  return it != appClassNames_.end() ? it->second : type;
}

void TdwgReader::ReadObjects() {
  if (map_.Count() == 0) return;
  Ctx.ReportProgress(0, 0, map_.Count());
  ResetLayouts();
  // Loaded ahead of the blocks, so the entities in the blocks find these tables in the map instead
  // of nesting further loads.
  for (std::uint64_t h : {HH.AppIdControl, HH.StyleControl, HH.LTypeControl, HH.LayerControl})
    ObjectByHandle(h);
  ObjectByHandle(HH.BlockControl);
  ObjectByHandle(HH.DimStyleControl);
  namedObjDict_ = ObjectByHandle(HH.NamedObjDict);
  // Picks up what no reference has loaded, including objects turned away at the depth limit. After
  // a stop, the steps below still run on what is there.
  for (int i = 0; i < map_.Count(); ++i) {
    if (Ctx.Stopped()) break;
    if (!map_.IsLoaded(i)) LoadObject(i, true);
  }
  // The order matters: clipping needs all filters read, FinishLayouts needs the layouts dictionary
  // that BringDictionaries moves into place, and the header names need the loaded tables.
  ClipInserts();
  PlaceWorkingBlocks();
  BringDictionaries();
  FinishLayouts();
  ChooseActiveVPort();
  ResolveHeaderNames();
}

// Extension dictionary -> "ACAD_FILTER" -> "SPATIAL" -> the spatial filter.
void TdwgReader::ClipInserts() {
  if (SpatialFilters.empty()) return;
  // A dictionary loaded through a reference before its owner may be left
  // without its entry name, so the filter is found by its handle among the
  // entries of the extension dictionary's entries.
  using Found = std::unordered_map<std::uint64_t, TsgSpatialFilter>::const_iterator;
  // Looks two levels down, at the entries of each entry of dict, and returns the end iterator if
  // nothing matches or dict is null.
  auto filterIn = [this](TsgDXFEntity* dict) -> Found {
    if (dict == nullptr) return SpatialFilters.end();
    for (int i = 0; i < dict->Count(); ++i) {
      TsgDXFEntity* entry = dict->Item(i);
      if (entry == nullptr) continue;
      for (int j = 0; j < entry->Count(); ++j) {
        TsgDXFEntity* item = entry->Item(j);
        if (item == nullptr) continue;
        const auto it = SpatialFilters.find(item->Handle());
        if (it != SpatialFilters.end()) return it;
      }
    }
    return SpatialFilters.end();
  };
  for (const auto& [insert, xdict] : ClippableInserts) {
    // Nothing is loaded at this stage; an insert whose extension dictionary is not in memory stays
    // unclipped.
    const Found it = filterIn(ObjectByHandleLoaded(xdict));
    if (it != SpatialFilters.end()) ApplySpatialFilter(*insert, ClipFilter(it->first, it->second));
  }
}

// Works on a copy, so the stored filter stays as read. The way to the inversion record leads from
// the filter's handle to its extension dictionary and from there to the record; if either step
// finds nothing, the copy is returned unchanged.
TsgSpatialFilter TdwgReader::ClipFilter(std::uint64_t filterHandle,
                                        const TsgSpatialFilter& filter) const {
  TsgSpatialFilter result = filter;
  const auto xdict = FilterExtensionDictionaries.find(filterHandle);
  if (xdict == FilterExtensionDictionaries.end()) return result;
  const auto record = InvertedClips.find(xdict->second);
  if (record != InvertedClips.end()) ApplyInvertedClipRecord(result, record->second);
  return result;
}

// Removes the layouts section that the database starts with. BringDictionaries passes over a kind
// whose section exists, so the drawing's own layouts could not take its place otherwise.
void TdwgReader::ResetLayouts() {
  Conv.EnsureSectionLinks();
  TsgDXFEntity* layouts = Conv.SectionByKind(skLayouts);
  if (layouts == nullptr) return;
  if (TsgDXFEntity* owner = layouts->Owner()) {
    const int at = owner->IndexOf(layouts);
    if (at >= 0) DisposeEntity(owner->Extract(at));
  }
}

void TdwgReader::PlaceWorkingBlocks() {
  for (TsgDXFBlock* block : {ModelBlock, PaperBlock}) {
    TsgEntityPtr owned = TakeWorkingBlock(block);
    if (!owned) continue;
    TsgDXFEntity* records = Conv.SectionByKind(skBlockRecords);
    TsgDXFEntity* target = records != nullptr ? records : Conv.SectionByKind(skBlocks);
    // Add empties the pointer when it accepts the object, so a pointer that is still set
    // afterwards means a refusal, or no target, and the block is buried.
    if (target != nullptr) target->Add(owned);
    if (owned) Bury(std::move(owned));
  }
}

void TdwgReader::BringDictionaries() {
  TsgDXFEntity* objects = Conv.SectionByKind(skObjects);
  if (objects == nullptr) return;
  // A Kind of -1 means that the dictionary has no section kind: it is neither looked up beforehand
  // nor required to be a TsgDXFDictionary.
  struct Pair {
    const char* DwgName;
    const char* DbName;
    int Kind;
  };
  static constexpr Pair kPairs[] = {
      {"ACAD_LAYOUT", "LAYOUTS", skLayouts},
      {"ACAD_IMAGE_DICT", "IMAGEDEFS", skImageDefs},
      {"ACAD_MLINESTYLE", "MLINESTYLES", skMLineStyles},
      {"ACAD_TABLESTYLE", "TABLESTYLES", skTableStyles},
      {"ACAD_MLEADERSTYLE", "MLEADERSTYLES", -1},
      {"ACAD_PLOTSETTINGS", "PLOTSETTINGS", -1},
      {"ACAD_IMAGE_VARS", "RASTERVARIABLES", -1},
      {"ACAD_WIPEOUT_VARS", "WIPEOUTVARIABLES", -1},
      {"AcDbVariableDictionary", "AcDbVariableDictionary", -1},
  };
  for (const Pair& p : kPairs) {
    if (p.Kind >= 0 && Conv.SectionByKind(p.Kind) != nullptr) continue;
    TsgEntityPtr dict;
    if (objects->Count() == 0) {
      dict = std::make_unique<TsgDXFDictionary>();
    } else if (namedObjDict_ != nullptr && map_.IsLoaded(map_.IndexOfHandle(HH.NamedObjDict)) &&
               map_.Entry(map_.IndexOfHandle(HH.NamedObjDict)).Object == namedObjDict_) {
      // The entry is extracted, not shared, so it has one owner after the move. If it is absent or
      // of the wrong type, an empty dictionary takes its place under the database's name.
      const int at = namedObjDict_->IndexOfName(p.DwgName);
      // The database's containers must be dictionaries.
      if (at >= 0 && (p.Kind < 0 || dynamic_cast<TsgDXFDictionary*>(namedObjDict_->Item(at))))
        dict = namedObjDict_->Extract(at);
      if (!dict) dict = std::make_unique<TsgDXFDictionary>();
    } else {
      continue;
    }
    dict->SetName(p.DbName);
    objects->Add(dict);
    if (dict) Bury(std::move(dict));
  }
  // Extracting entries has shifted the positions that the name index refers to.
  if (auto* table = dynamic_cast<TsgDXFTable*>(namedObjDict_)) table->RebuildIndex();
}

// Makes sure that a layouts section exists and that both working blocks have a layout, then puts
// the layouts in order.
void TdwgReader::FinishLayouts() {
  TsgDXFEntity* objects = Conv.SectionByKind(skObjects);
  if (objects == nullptr) return;
  if (Conv.SectionByKind(skLayouts) == nullptr) {
    TsgEntityPtr dict = std::make_unique<TsgDXFDictionary>();
    dict->SetName("LAYOUTS");
    objects->Add(dict);
    if (dict) Bury(std::move(dict));
  }
  auto* layouts = dynamic_cast<TsgDXFGroup*>(Conv.SectionByKind(skLayouts));
  if (layouts == nullptr) return;
  // Creates a layout for a block that has none. The block is linked through raw, as ownership has
  // moved by then, and only after the section has accepted the layout, so a buried layout is never
  // tied to the block.
  auto ensure = [&](TsgDXFBlock* block, const char* name) {
    if (block->Layout() != nullptr) return;
    auto layout = std::make_unique<TsgDXFLayout>();
    if (name != nullptr) layout->SetName(name);
    Conv.AssignHandle(layout.get());
    TsgDXFLayout* raw = layout.get();
    TsgEntityPtr object = std::move(layout);
    layouts->Add(object);
    if (object) {
      Bury(std::move(object));
      return;
    }
    raw->SetPaperSpaceBlock(block);
  };
  ensure(ModelBlock, nullptr);
  ensure(PaperBlock, "Layout1");
  // The model layout first, the paper layouts by name.
  std::vector<int> order;
  int model = -1;
  // Collects every position exactly once, so Reorder gets a full permutation. For Layout2, Model,
  // Layout1 the model is 1 and the rest, 0 and 2, sort to 2, 0; the result is 1, 2, 0. Items that
  // are not layouts are sorted along by name.
  for (int i = 0; i < layouts->Count(); ++i) {
    auto* layout = dynamic_cast<TsgDXFLayout*>(layouts->Item(i));
    if (layout != nullptr && layout->PaperSpaceBlock() == ModelBlock && model < 0)
      model = i;
    else
      order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return FoldNameKey(layouts->Item(a)->Name()) < FoldNameKey(layouts->Item(b)->Name());
  });
  if (model >= 0) order.insert(order.begin(), model);
  layouts->Reorder(order);
  if (auto* table = dynamic_cast<TsgDXFTable*>(layouts)) table->RebuildIndex();
}

// Prefers the viewport noted while loading and falls back to the one named *ACTIVE. If neither is
// there, the database's setting is left alone.
void TdwgReader::ChooseActiveVPort() {
  TsgDXFVport* vport = nullptr;
  if (ActiveVPortHandle != 0) {
    const int i = map_.IndexOfHandle(ActiveVPortHandle);
    if (i >= 0 && map_.IsLoaded(i)) vport = dynamic_cast<TsgDXFVport*>(map_.Entry(i).Object);
  }
  if (vport == nullptr) {
    if (TsgDXFEntity* vports = Conv.SectionByKind(skVPorts))
      vport = dynamic_cast<TsgDXFVport*>(vports->FindByName("*ACTIVE"));
  }
  if (vport != nullptr) Conv.SetActiveVPort(vport);
}

// Replaces header names by those of the loaded objects. A handle that leads to no object, or to
// one without a name, leaves the default in place.
void TdwgReader::ResolveHeaderNames() {
  TsgHeadVarStruct& h = Conv.Header();
  auto name = [&](std::uint64_t handle) -> std::string {
    const int i = map_.IndexOfHandle(handle);
    if (handle == 0 || i < 0 || !map_.IsLoaded(i) || map_.Entry(i).Object == nullptr) return {};
    return map_.Entry(i).Object->Name();
  };
  if (std::string n = name(HH.CLayer); !n.empty()) h.CLayer = n;
  if (std::string n = name(HH.LType); !n.empty()) h.CELType = n;
  if (std::string n = name(HH.TextStyle); !n.empty()) h.TextStyle = n;
  if (std::string n = name(HH.DimStyle); !n.empty()) h.DimStyle = n;
  if (std::string n = name(HH.DimTxSty); !n.empty()) h.DIMTXSTY = n;
  if (V >= acR2000) {
    // The array order is the slot order, with the leader arrow last. Here an unresolved arrow
    // gives 0 in every slot.
    const std::uint64_t arrows[4] = {HH.DimBlk, HH.DimBlk1, HH.DimBlk2, HH.DimLdrBlk};
    for (int slot = 0; slot < 4; ++slot) {
      const std::string n = name(arrows[slot]);
      h.DimProps.ArrowKinds[slot] = static_cast<std::uint8_t>(n.empty() ? 0 : DxfArrowKind(n));
    }
  }
}

// Looks in the map without loading anything. nullptr also covers an entry that was tried but has
// no object.
TsgDXFEntity* TdwgReader::ObjectByHandleLoaded(std::uint64_t handle) const {
  const int i = map_.IndexOfHandle(handle);
  if (handle == 0 || i < 0 || !map_.IsLoaded(i)) return nullptr;
  return map_.Entry(i).Object;
}

}  // namespace plotwright
