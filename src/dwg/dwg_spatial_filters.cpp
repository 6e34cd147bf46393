// Reader of spatial filters (SPATIAL_FILTER): the clip boundary of an insert,
// kept in the insert's extension dictionary under "ACAD_FILTER" then
// "SPATIAL". The reader keeps the boundary by the filter's handle; the
// inserts are clipped once every object is loaded (TdwgReader::ClipInserts).
//
// An inverted clip is kept beside its filter, in an XRECORD of the filter's
// extension dictionary: the filter itself holds a boundary for programs that
// know no inverted clips. The XRECORD reader keeps that record by the
// dictionary that owns it.
#include <array>
#include <memory>
#include <string_view>

#include "dwg/dwg_object.h"
#include "dwg/dwg_reader.h"
#include "model/groups.h"
#include "model/inserts.h"

namespace plotwright {

namespace {

class TdwgSpatialFilter : public TdwgObject {
 public:
  // The model keeps only the dictionary entry; the boundary goes to the
  // reader's filters.
  explicit TdwgSpatialFilter(TdwgReader& reader) : TdwgObject(reader) {
    Own(std::make_unique<TsgDXFDictionaryItem>());
  }
  const char* ReaderName() const override { return "TdwgSpatialFilter"; }

  void ReadFields() override {
    TsgSpatialFilter filter;
    // Each point is read from the object's bytes, so the count cannot make
    // the boundary larger than the object.
    const std::int32_t points = BS();
    for (std::int32_t i = 0; i < points; ++i) {
      const TFPoint p = P2RD();
      filter.Boundary.push_back({p.x, p.y});
    }
    filter.Normal = P3BD();
    filter.Origin = P3BD();
    BS();                 // display boundary
    if (BS() == 1) BD();  // front clipping distance
    if (BS() == 1) BD();  // back clipping distance
    // The inverse of the insert's transformation at clip time, three rows of
    // four; then the clip boundary's own transformation.
    std::array<double, 12> m{};
    for (double& v : m) v = BD();
    TFMatrix inverse = IdentityMatrix;
    inverse.XAxis = TFPoint{m[0], m[4], m[8]};
    inverse.YAxis = TFPoint{m[1], m[5], m[9]};
    inverse.ZAxis = TFPoint{m[2], m[6], m[10]};
    inverse.Offset = TFPoint{m[3], m[7], m[11]};
    filter.InverseInsert = inverse;
    for (int i = 0; i < 12; ++i) BD();  // the boundary's transformation
    R.SpatialFilters[Handle] = std::move(filter);
  }
  void ReadOwnHandles() override {
    if (XDict != 0) R.FilterExtensionDictionaries[Handle] = XDict;
  }
  // The filter stays an entry of its dictionary (that is how inserts find it).
  TsgDXFEntity* OwnerContainer() override {
    return OwnerModel != nullptr && OwnerModel->IsContainer() ? OwnerModel : nullptr;
  }
};

// How an XRECORD stores the value of a group code: by the code's range, as
// in DXF files; points are three doubles.
enum class TdwgValueKind { Text, Point, Real, Int8, Int16, Int32, Int64, Binary, Handle, Unknown };

TdwgValueKind ValueKindOf(int code) {
  struct Range {
    int First, Last;
    TdwgValueKind Kind;
  };
  static constexpr Range kRanges[] = {
      {0, 9, TdwgValueKind::Text},         {10, 39, TdwgValueKind::Point},
      {40, 59, TdwgValueKind::Real},       {60, 79, TdwgValueKind::Int16},
      {90, 99, TdwgValueKind::Int32},      {100, 109, TdwgValueKind::Text},
      {110, 119, TdwgValueKind::Point},    {120, 149, TdwgValueKind::Real},
      {160, 169, TdwgValueKind::Int64},    {170, 179, TdwgValueKind::Int16},
      {210, 219, TdwgValueKind::Point},    {220, 239, TdwgValueKind::Real},
      {270, 279, TdwgValueKind::Int16},    {280, 299, TdwgValueKind::Int8},
      {300, 309, TdwgValueKind::Text},     {310, 319, TdwgValueKind::Binary},
      {320, 369, TdwgValueKind::Handle},   {370, 389, TdwgValueKind::Int16},
      {390, 399, TdwgValueKind::Handle},   {400, 409, TdwgValueKind::Int16},
      {410, 419, TdwgValueKind::Text},     {420, 429, TdwgValueKind::Int32},
      {430, 439, TdwgValueKind::Text},     {440, 459, TdwgValueKind::Int32},
      {460, 469, TdwgValueKind::Real},     {470, 479, TdwgValueKind::Text},
      {480, 481, TdwgValueKind::Handle},   {999, 1003, TdwgValueKind::Text},
      {1004, 1004, TdwgValueKind::Binary}, {1005, 1005, TdwgValueKind::Handle},
      {1006, 1009, TdwgValueKind::Text},   {1010, 1019, TdwgValueKind::Point},
      {1020, 1059, TdwgValueKind::Real},   {1060, 1070, TdwgValueKind::Int16},
      {1071, 1071, TdwgValueKind::Int32},
  };
  for (const Range& r : kRanges)
    if (code >= r.First && code <= r.Last) return r.Kind;
  return TdwgValueKind::Unknown;
}

// XRECORD: a byte count, then group codes (RS) each followed by its value;
// then (release 2000 on) the cloning flag. Only the inverted clip is kept:
// two point lists, each after a 102 marker, the boundary whose outside
// shows, then the filter's boundary as written with it.
class TdwgXRecord : public TdwgObject {
 public:
  // No model object: the record serves the clip of the filter beside it.
  explicit TdwgXRecord(TdwgReader& reader) : TdwgObject(reader) {}
  const char* ReaderName() const override { return "TdwgXRecord"; }

  void ReadFields() override {
    const auto bytes = static_cast<std::uint32_t>(BL());
    const TdwgCursor start = C;
    S.Require(start, std::uint64_t{bytes} * 8);
    const TdwgCursor end = start + std::uint64_t{bytes} * 8;
    // A value of a kind not known, or one that runs past the data, leaves
    // the rest unreadable: the record is then not trusted.
    if (!ReadItems(end)) hasClip_ = false;
    C = end;
    if (V >= acR2000) BS();  // cloning flag
  }
  void ReadOwnHandles() override {
    if (hasClip_ && OwnerHandle != 0) R.InvertedClips[OwnerHandle] = std::move(clip_);
  }
  // Its owner is not loaded on its account.
  void Link() override {}

 private:
  bool Fits(TdwgCursor end, std::uint64_t bits) const { return C <= end && bits <= end - C; }

  bool ReadItems(TdwgCursor end) {
    std::vector<TF2DPoint>* list = nullptr;
    while (C < end) {
      if (!Fits(end, 16)) return false;
      const int code = static_cast<std::uint16_t>(RS());
      switch (ValueKindOf(code)) {
        case TdwgValueKind::Text: {
          if (!Fits(end, V >= acR2007 ? 16 : 24)) return false;
          const auto length = static_cast<std::uint16_t>(RS());
          if (V < acR2007) RC();  // code page
          const std::uint64_t bits = std::uint64_t{length} * (V >= acR2007 ? 16 : 8);
          if (!Fits(end, bits)) return false;
          if (code == 102) {
            list = Marker(length);
          } else {
            C += bits;
          }
          break;
        }
        case TdwgValueKind::Point: {
          if (!Fits(end, 3 * 64)) return false;
          const TFPoint p = P3RD();
          if (code == 10 && list != nullptr && list->size() < kMaxPoints)
            list->push_back({p.x, p.y});
          break;
        }
        case TdwgValueKind::Binary: {
          if (!Fits(end, 8)) return false;
          const std::uint64_t bits = std::uint64_t{RC()} * 8;
          if (!Fits(end, bits)) return false;
          C += bits;
          break;
        }
        case TdwgValueKind::Real:
        case TdwgValueKind::Int64:
        case TdwgValueKind::Handle:
          if (!Fits(end, 64)) return false;
          C += 64;
          break;
        case TdwgValueKind::Int32:
          if (!Fits(end, 32)) return false;
          C += 32;
          break;
        case TdwgValueKind::Int16:
          if (!Fits(end, 16)) return false;
          C += 16;
          break;
        case TdwgValueKind::Int8:
          if (!Fits(end, 8)) return false;
          C += 8;
          break;
        case TdwgValueKind::Unknown:
          return false;
      }
    }
    return true;
  }

  // The list a 102 marker of length characters opens (nullptr for any
  // other marker); the cursor ends after the text.
  std::vector<TF2DPoint>* Marker(std::uint16_t length) {
    static constexpr std::string_view kBoundary = "ACAD_INVERTEDCLIP_ROUNDTRIP";
    static constexpr std::string_view kCompare = "ACAD_INVERTEDCLIP_ROUNDTRIP_COMPARE";
    const TdwgCursor after = C + std::uint64_t{length} * (V >= acR2007 ? 16 : 8);
    std::string text;
    if (length <= kCompare.size()) {
      for (std::uint16_t i = 0; i < length; ++i) {
        const int ch = V >= acR2007 ? static_cast<std::uint16_t>(RS()) : RC();
        text.push_back(ch < 0x80 ? static_cast<char>(ch) : '?');
      }
      // A text written with its terminating zero.
      while (!text.empty() && text.back() == '\0') text.pop_back();
    }
    C = after;
    if (text == kBoundary) {
      hasClip_ = true;
      clip_.Boundary.clear();
      return &clip_.Boundary;
    }
    if (text == kCompare) {
      clip_.Compare.clear();
      return &clip_.Compare;
    }
    return nullptr;
  }

  static constexpr std::size_t kMaxPoints = 1u << 20;
  TsgInvertedClipRecord clip_;
  bool hasClip_ = false;
};

}  // namespace

void AddDwgSpatialFilterReaders(TdwgTypeTable& table) {
  table.Add(79, &MakeDwgReader<TdwgXRecord>);
  table.Add(97, &MakeDwgReader<TdwgSpatialFilter>);
}

}  // namespace plotwright
