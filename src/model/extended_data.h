// Typed value list used for extended data, dimension style overrides and
// field values: items of a type, a group code, a tag and a value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/geometry_types.h"

namespace plotwright {

enum TsgExtDataType : std::uint8_t {
  edtByte = 1,
  edtInt16 = 2,
  edtInt = 3,
  edtInt64 = 4,
  edtSingle = 5,
  edtDouble = 6,
  edtString = 7,
  edtF2DPoint = 8,
  edtF3DPoint = 9,
  edtBinary = 10,
  edtObject = 11,  // a 32-bit value
};

struct TsgExtDataItem {
  TsgExtDataType Type = edtInt;
  std::uint16_t Code = 0;
  std::uint16_t Tag = 0;
  // Numeric value of the integer types, edtObject and edtByte.
  std::int64_t Int = 0;
  // edtSingle and edtDouble; x, y (and z) of the point types.
  double X = 0.0, Y = 0.0, Z = 0.0;
  // edtString (at most 250 bytes) and edtBinary (at most 255 bytes).
  std::string Bytes;
};

// Flag bits.
inline constexpr std::uint8_t kExtDataByCode = 0x01;  // items found by group code
inline constexpr std::uint8_t kExtDataSorted = 0x02;  // kept sorted by group code

class TsgCADExtendedData {
 public:
  static constexpr std::size_t kMaxStringLength = 250;
  static constexpr std::uint16_t kPointListCountCode = 1071;
  static constexpr std::uint16_t kPointListItemCode = 1010;

  std::uint8_t Flags() const { return flags_; }
  void SetFlags(std::uint8_t flags);

  int Count() const { return static_cast<int>(items_.size()); }
  const TsgExtDataItem& Item(int index) const { return items_.at(static_cast<std::size_t>(index)); }
  TsgExtDataItem& Item(int index) { return items_.at(static_cast<std::size_t>(index)); }
  // Index of the first item with the group code, -1 when none.
  int IndexOfCode(std::uint16_t code) const;
  // The item selected by key: with the by-code flag the item of that group
  // code, otherwise the item at that position; nullptr when none.
  const TsgExtDataItem* Find(int key) const;
  void Clear() { items_.clear(); }
  void Delete(int index);

  // Each returns the index of the new item.
  int AddByte(std::uint16_t code, std::uint8_t value);
  int AddInt16(std::uint16_t code, std::int16_t value);
  int AddInt(std::uint16_t code, std::int32_t value);
  int AddInt64(std::uint16_t code, std::int64_t value);
  int AddSingle(std::uint16_t code, float value);
  int AddDouble(std::uint16_t code, double value);
  // Texts longer than 250 bytes are cut to 250.
  int AddString(std::uint16_t code, std::string_view value);
  int AddPoint2D(std::uint16_t code, const TF2DPoint& p);
  int AddPoint(std::uint16_t code, const TFPoint& p);
  // Chunks longer than 255 bytes are cut to 255 (the length is one byte).
  int AddBinary(std::uint16_t code, std::string_view bytes);
  int AddObject(std::uint16_t code, std::uint32_t value);
  // A count item (1071) followed by one point item (1010) per point.
  void AddPointList(const std::vector<TFPoint>& points);
  // Reads a point list starting at index (a 1071 count item); stops at the
  // first item that is not a 1010 point. Returns the index after the list.
  int ReadPointList(int index, std::vector<TFPoint>& points) const;

 private:
  int Append(TsgExtDataItem item);
  std::vector<TsgExtDataItem> items_;
  std::uint8_t flags_ = 0;
};

}  // namespace plotwright
