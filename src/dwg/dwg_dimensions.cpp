// Readers of the dimensions: the part every kind shares, the definition
// points of each kind, the dimension style and the block that draws it, and
// the dimension-variable overrides of the extended data.
#include <cmath>
#include <memory>
#include <vector>

#include "dwg/dwg_dim_overrides.h"
#include "dwg/dwg_object.h"
#include "dwg/dwg_reader.h"
#include "model/blocks.h"
#include "model/converter.h"
#include "model/dimensions.h"
#include "model/extended_data.h"
#include "model/styles.h"

namespace plotwright {

namespace {

// Dimension-kind bits of the model's dimension flags.
enum : std::uint32_t {
  // The kinds 0 to 6 are numbers, not single bits, so just one may be merged into the flags:
  // aligned with angular (1 | 2) would read as diameter (3). The values from 0x20 up are
  // independent bits.
  kDimLinear = 0,
  kDimAligned = 1,
  kDimAngular = 2,
  kDimDiameter = 3,
  kDimRadius = 4,
  kDimAngular3P = 5,
  kDimOrdinate = 6,
  kDimOrdinateX = 0x40,
  kDimUserText = 0x80,
  kDimSingleBlock = 0x20,
};

// References of overrides: objects of the file by handle.
class DwgOverrideLinks : public TsgDimOverrideLinks {
 public:
  explicit DwgOverrideLinks(TdwgReader& r) : r_(r) {}
  void SetTextStyle(TsgDXFDimensionProperties& p, std::uint64_t handle) override {
    // A handle that leads to no text style leaves the property as it was.
    if (auto* style = dynamic_cast<TsgDXFStyle*>(r_.ObjectByHandle(handle))) p.SetDimTxSty(style);
  }
  void SetArrowBlock(TsgDXFDimensionProperties& p, int slot, std::uint64_t handle) override {
    if (auto* record = dynamic_cast<TsgDXFBlockRecord*>(r_.ObjectByHandle(handle)))
      p.SetArrowBlock(slot, record);
  }

 private:
  TdwgReader& r_;
};

// Fixes the sequence of the shared fields and leaves the kind's own points to ReadPoints. Handles
// and overrides are only stored while reading; Link turns them into references. Reads whose result
// is dropped still matter, because they move the cursor to the next field.
class TdwgDimension : public TdwgEntity {
 public:
  explicit TdwgDimension(TdwgReader& reader) : TdwgEntity(reader) {
    Own(std::make_unique<TsgDXFDimension>());
  }
  // The cast holds because the constructor gives every reader of this family a TsgDXFDimension.
  TsgDXFDimension* Obj() const { return static_cast<TsgDXFDimension*>(Model); }
  const char* ReaderName() const override { return "TdwgDimension"; }
  bool WantsExtendedData() const override { return true; }
  void AddExtendedData(TsgCADExtendedData& data) override {
    // Appends, so the pairs of several calls stay in file order until Link applies them.
    std::vector<TdwgDimOverride> items = DwgDimOverrides(data);
    overrides_.insert(overrides_.end(), items.begin(), items.end());
  }

  void ReadEntityData() override {
    TsgDXFDimension* dim = Obj();
    if (V >= acR2010) RC();
    dim->SetExtrusion(P3BD());
    dim->SetMiddlePoint(P2RD());
    BD();
    // Bit 0 has an inverted sense: clear means user-placed text. A value of 2 gives 0x80 | 0x20 =
    // 0xA0, while 3 gives only 0x20.
    const int f = RC();
    flags_ = 0;
    if (!(f & 1)) flags_ |= kDimUserText;
    if (f & 2) flags_ |= kDimSingleBlock;
    dim->SetTextOverride(Text());
    // Angles arrive in radians and the model takes degrees, so pi/2 is stored as 90.
    dim->SetTextRotation(BD() * kDwgRadToDeg);
    BD();
    dim->SetScale(P3BD());
    dim->SetRotation(BD() * kDwgRadToDeg);
    // These fields exist only from the tested releases on. A wrong limit would shift every later
    // read, the definition points included.
    if (V >= acR2000) {
      BS();
      BS();
      BD();
      BD();
    }
    if (V >= acR2007) {
      B();
      B();
      B();
    }
    dim->SetPoint(P2RD());
    // Must come before SetFlags, because ReadPoints also merges the kind into flags_.
    ReadPoints(*dim);
    dim->SetFlags(flags_);
  }
  void ReadEntityHandles() override {
    // The style precedes the block record. Swapped, both casts in Link would fail and the
    // dimension would lose its style and its block.
    styleHandle_ = HV();
    blockRecord_ = HV();
  }
  void Link() override {
    TdwgEntity::Link();
    TsgDXFDimension* dim = Obj();
    // A block that is missing or not a block record leaves the dimension
    // without a block; it is then drawn from its definition points.
    if (auto* record = dynamic_cast<TsgDXFBlockRecord*>(R.ObjectByHandle(blockRecord_)))
      dim->SetDimBlock(record);
    // As with the block, a handle that finds no dimension style leaves the current one.
    if (auto* style = dynamic_cast<TsgDXFDimensionStyle*>(R.ObjectByHandle(styleHandle_)))
      dim->SetDimStyle(style);
    // Applied in file order, so when a variable occurs twice the later value is applied last.
    if (!overrides_.empty()) {
      TsgDXFDimensionProperties& p = dim->Properties();
      DwgOverrideLinks links(R);
      for (const TdwgDimOverride& o : overrides_) ApplyDimVarOverride(p, o, links);
    }
  }

 protected:
  virtual void ReadPoints(TsgDXFDimension& dim) = 0;
  // Restarted by ReadEntityData, completed by ReadPoints and then handed to the model.
  std::uint32_t flags_ = 0;

 private:
  std::uint64_t styleHandle_ = 0;
  std::uint64_t blockRecord_ = 0;
  std::vector<TdwgDimOverride> overrides_;
};

class TdwgDimAligned : public TdwgDimension {
 public:
  using TdwgDimension::TdwgDimension;
  const char* ReaderName() const override { return "TdwgDimAligned"; }

 protected:
  void ReadPoints(TsgDXFDimension& dim) override {
    dim.SetLinDefPoint1(P3BD());
    dim.SetLinDefPoint2(P3BD());
    dim.SetDefPoint(P3BD());
    // Read only to get past it. A linear dimension has two such values here, which is why the two
    // kinds need separate readers.
    BD();
    flags_ |= kDimAligned;
  }
};

class TdwgDimLinear : public TdwgDimension {
 public:
  using TdwgDimension::TdwgDimension;
  const char* ReaderName() const override { return "TdwgDimLinear"; }

 protected:
  void ReadPoints(TsgDXFDimension& dim) override {
    dim.SetLinDefPoint1(P3BD());
    dim.SetLinDefPoint2(P3BD());
    dim.SetDefPoint(P3BD());
    BD();
    BD();
    // The value is 0, so this changes nothing in flags_; it keeps the same form as the other
    // kinds.
    flags_ |= kDimLinear;
  }
};

class TdwgDimOrdinate : public TdwgDimension {
 public:
  using TdwgDimension::TdwgDimension;
  const char* ReaderName() const override { return "TdwgDimOrdinate"; }

 protected:
  void ReadPoints(TsgDXFDimension& dim) override {
    // The definition point comes first here, whereas linear and aligned dimensions have it last.
    dim.SetDefPoint(P3BD());
    dim.SetLinDefPoint1(P3BD());
    dim.SetLinDefPoint2(P3BD());
    // An odd byte gives 0x40 | 6 = 0x46, an even one plain 6.
    if (RC() & 1) flags_ |= kDimOrdinateX;
    flags_ |= kDimOrdinate;
  }
};

class TdwgDimAngular2L : public TdwgDimension {
 public:
  using TdwgDimension::TdwgDimension;
  const char* ReaderName() const override { return "TdwgDimAngular2L"; }

 protected:
  void ReadPoints(TsgDXFDimension& dim) override {
    // This point has two raw coordinates, unlike the four three-dimensional points after it;
    // reading it as P3BD would misplace them all.
    dim.SetArcDefPoint(P2RD());
    dim.SetLinDefPoint1(P3BD());
    dim.SetLinDefPoint2(P3BD());
    dim.SetRadDefPoint(P3BD());
    dim.SetDefPoint(P3BD());
    flags_ |= kDimAngular;
  }
};

class TdwgDimAngular3P : public TdwgDimension {
 public:
  using TdwgDimension::TdwgDimension;
  const char* ReaderName() const override { return "TdwgDimAngular3P"; }

 protected:
  void ReadPoints(TsgDXFDimension& dim) override {
    dim.SetDefPoint(P3BD());
    dim.SetLinDefPoint1(P3BD());
    dim.SetLinDefPoint2(P3BD());
    dim.SetRadDefPoint(P3BD());
    flags_ |= kDimAngular3P;
  }
};

// Arc-length dimension: the points of a three-point angular dimension (the
// arc's centre as its vertex), then whether it measures part of the arc, the
// arc's start and end parameters and the optional leader, none of which
// change what is drawn.
class TdwgDimArcLength : public TdwgDimAngular3P {
 public:
  using TdwgDimAngular3P::TdwgDimAngular3P;
  const char* ReaderName() const override { return "TdwgDimArcLength"; }

 protected:
  void ReadPoints(TsgDXFDimension& dim) override {
    TdwgDimAngular3P::ReadPoints(dim);
    Skip({dfB, dfBD, dfBD, dfB, df3BD, df3BD});
    // The base reader has already set the three-point angular kind, so this mark is what sets an
    // arc length apart from it.
    dim.SetArcLength(true);
  }
};

class TdwgDimRadius : public TdwgDimension {
 public:
  using TdwgDimension::TdwgDimension;
  const char* ReaderName() const override { return "TdwgDimRadius"; }

 protected:
  void ReadPoints(TsgDXFDimension& dim) override {
    dim.SetDefPoint(P3BD());
    dim.SetRadDefPoint(P3BD());
    BD();
    // Asks the virtual KindBits so that a diameter, which has the same fields, merges 3 instead of
    // 4. Merging both would give 7, which is none of the kinds.
    flags_ |= KindBits();
  }
  virtual std::uint32_t KindBits() const { return kDimRadius; }
};

class TdwgDimDiameter : public TdwgDimRadius {
 public:
  using TdwgDimRadius::TdwgDimRadius;
  const char* ReaderName() const override { return "TdwgDimDiameter"; }

 protected:
  std::uint32_t KindBits() const override { return kDimDiameter; }
};

}  // namespace

// Each number must be paired with the reader whose ReadPoints matches its field order, since a
// mismatch would read valid bits as the wrong points.
void AddDwgDimensionReaders(TdwgTypeTable& table) {
  table.Add(20, &MakeDwgReader<TdwgDimOrdinate>);
  table.Add(21, &MakeDwgReader<TdwgDimLinear>);
  table.Add(22, &MakeDwgReader<TdwgDimAligned>);
  table.Add(23, &MakeDwgReader<TdwgDimAngular3P>);
  table.Add(24, &MakeDwgReader<TdwgDimAngular2L>);
  table.Add(25, &MakeDwgReader<TdwgDimRadius>);
  table.Add(26, &MakeDwgReader<TdwgDimDiameter>);
  table.Add(94, &MakeDwgReader<TdwgDimArcLength>);
}

}  // namespace plotwright
