/*
 * Keeps a flat list of typed values in which one slot layout serves every type: integers go to
 * Int, floating values and points to X, Y and Z, texts and binary chunks to Bytes. The Add methods
 * fill an item and pass it to Append, which picks the position from the sorted flag and reports
 * it. Lookups read the same flags, so a key means a group code or a position, and a code is found
 * by binary search or by scan.
 */
#include "model/extended_data.h"

#include <algorithm>

namespace plotwright {

// Turning the sorted flag on sorts the existing items once, because IndexOfCode and Append then
// rely on binary search. The sort is stable, so items of equal code keep their order. Turning the
// flag off leaves the items where they are.
void TsgCADExtendedData::SetFlags(std::uint8_t flags) {
  const bool becomesSorted = (flags & kExtDataSorted) && !(flags_ & kExtDataSorted);
  flags_ = flags;
  if (becomesSorted)
    std::stable_sort(
        items_.begin(), items_.end(),
        [](const TsgExtDataItem& a, const TsgExtDataItem& b) { return a.Code < b.Code; });
}

int TsgCADExtendedData::IndexOfCode(std::uint16_t code) const {
  if (flags_ & kExtDataSorted) {
    // Lower bound lands on the first of several equal codes, as the scan below does. With codes
    // 40, 70, 70, 1070, looking up 70 gives 1; looking up 71 stops at 1070, which differs, and
    // gives -1.
    auto it = std::lower_bound(items_.begin(), items_.end(), code,
                               [](const TsgExtDataItem& a, std::uint16_t c) { return a.Code < c; });
    if (it != items_.end() && it->Code == code) return static_cast<int>(it - items_.begin());
    return -1;
  }
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].Code == code) return static_cast<int>(i);
  return -1;
}

const TsgExtDataItem* TsgCADExtendedData::Find(int key) const {
  int index = key;
  if (flags_ & kExtDataByCode) {
    // The range is tested before narrowing to 16 bits; otherwise key 65536 would wrap to 0 and
    // find an item of code 0.
    if (key < 0 || key > 0xFFFF) return nullptr;
    index = IndexOfCode(static_cast<std::uint16_t>(key));
  }
  if (index < 0 || index >= Count()) return nullptr;
  return &items_[static_cast<std::size_t>(index)];
}

void TsgCADExtendedData::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  items_.erase(items_.begin() + index);
}

int TsgCADExtendedData::Append(TsgExtDataItem item) {
  if (flags_ & kExtDataSorted) {
    // After the last item of an equal code, so equal codes keep their order.
    auto it = std::upper_bound(items_.begin(), items_.end(), item.Code,
                               [](std::uint16_t c, const TsgExtDataItem& a) { return c < a.Code; });
    // The position is taken before the insert, which may reallocate the items and invalidate the
    // iterator.
    const auto pos = it - items_.begin();
    items_.insert(it, std::move(item));
    return static_cast<int>(pos);
  }
  items_.push_back(std::move(item));
  return Count() - 1;
}

int TsgCADExtendedData::AddByte(std::uint16_t code, std::uint8_t value) {
  TsgExtDataItem it;
  it.Type = edtByte;
  it.Code = code;
  it.Int = value;
  return Append(std::move(it));
}

int TsgCADExtendedData::AddInt16(std::uint16_t code, std::int16_t value) {
  TsgExtDataItem it;
  it.Type = edtInt16;
  it.Code = code;
  it.Int = value;
  return Append(std::move(it));
}

int TsgCADExtendedData::AddInt(std::uint16_t code, std::int32_t value) {
  TsgExtDataItem it;
  it.Type = edtInt;
  it.Code = code;
  it.Int = value;
  return Append(std::move(it));
}

int TsgCADExtendedData::AddInt64(std::uint16_t code, std::int64_t value) {
  TsgExtDataItem it;
  it.Type = edtInt64;
  it.Code = code;
  it.Int = value;
  return Append(std::move(it));
}

int TsgCADExtendedData::AddSingle(std::uint16_t code, float value) {
  TsgExtDataItem it;
  it.Type = edtSingle;
  it.Code = code;
  it.X = value;
  return Append(std::move(it));
}

int TsgCADExtendedData::AddDouble(std::uint16_t code, double value) {
  TsgExtDataItem it;
  it.Type = edtDouble;
  it.Code = code;
  it.X = value;
  return Append(std::move(it));
}

// The limit counts bytes, not characters; a shorter text is kept whole.
int TsgCADExtendedData::AddString(std::uint16_t code, std::string_view value) {
  TsgExtDataItem it;
  it.Type = edtString;
  it.Code = code;
  it.Bytes.assign(value.substr(0, kMaxStringLength));
  return Append(std::move(it));
}

int TsgCADExtendedData::AddPoint2D(std::uint16_t code, const TF2DPoint& p) {
  TsgExtDataItem it;
  it.Type = edtF2DPoint;
  it.Code = code;
  it.X = p.x;
  it.Y = p.y;
  return Append(std::move(it));
}

int TsgCADExtendedData::AddPoint(std::uint16_t code, const TFPoint& p) {
  TsgExtDataItem it;
  it.Type = edtF3DPoint;
  it.Code = code;
  it.X = p.x;
  it.Y = p.y;
  it.Z = p.z;
  return Append(std::move(it));
}

int TsgCADExtendedData::AddBinary(std::uint16_t code, std::string_view bytes) {
  TsgExtDataItem it;
  it.Type = edtBinary;
  it.Code = code;
  it.Bytes.assign(bytes.substr(0, 255));
  return Append(std::move(it));
}

// The unsigned value is widened to 64 bits, so 0xFFFFFFFF is stored as 4294967295 and not as -1.
int TsgCADExtendedData::AddObject(std::uint16_t code, std::uint32_t value) {
  TsgExtDataItem it;
  it.Type = edtObject;
  it.Code = code;
  it.Int = value;
  return Append(std::move(it));
}

void TsgCADExtendedData::AddPointList(const std::vector<TFPoint>& points) {
  AddInt(kPointListCountCode, static_cast<std::int32_t>(points.size()));
  for (const TFPoint& p : points) AddPoint(kPointListItemCode, p);
}

// The output is emptied first, even when nothing is read. An unchanged index as the result means
// there was no list at that position.
int TsgCADExtendedData::ReadPointList(int index, std::vector<TFPoint>& points) const {
  points.clear();
  if (index < 0 || index >= Count()) return index;
  const TsgExtDataItem& head = items_[static_cast<std::size_t>(index)];
  if (head.Code != kPointListCountCode) return index;
  ++index;
  // The stored count is untrusted: never read past the items that are there.
  const std::int64_t count = head.Int;
  // Both limits apply: a count of 5 at index 2, followed by three points and another item, yields
  // three points and returns 6. A zero or negative count reads none and returns the index after
  // the count item.
  for (std::int64_t k = 0; k < count && index < Count(); ++k, ++index) {
    const TsgExtDataItem& it = items_[static_cast<std::size_t>(index)];
    if (it.Code != kPointListItemCode || it.Type != edtF3DPoint) break;
    points.push_back(TFPoint{it.X, it.Y, it.Z});
  }
  return index;
}

}  // namespace plotwright
