// Value lists: contiguous typed arrays shared by every subsystem (point lists of
// curves, handle lists, knot and weight lists, plain pointer lists).
//
// One template carries the whole behaviour: Count/Capacity, checked element
// access, add/insert/delete/exchange, an optional sort order with binary search
// and a duplicates mode. The named lists (TFPointList, TsgIntegerList, ...) are
// thin classes over it so they can be forward-declared and told apart.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "kernel/errors.h"
#include "kernel/geometry_types.h"

namespace plotwright {

// What a list does when an element equal to an existing one is added:
// dupIgnore keeps the existing one, dupAccept adds it, dupError behaves like
// dupIgnore on add (the caller may test Find first).
enum TsgDuplicates : std::uint8_t { dupIgnore = 0, dupAccept = 1, dupError = 2 };

// Default three-way comparison of list elements.
template <typename T>
int DefaultListCompare(const T& a, const T& b) {
  if constexpr (std::is_pointer_v<T>) {
    const auto ua = reinterpret_cast<std::uintptr_t>(a);
    const auto ub = reinterpret_cast<std::uintptr_t>(b);
    return ua < ub ? -1 : (ub < ua ? 1 : 0);
  } else {
    return a < b ? -1 : (b < a ? 1 : 0);
  }
}

// Points order by x, then y, then z.
template <>
inline int DefaultListCompare<TFPoint>(const TFPoint& a, const TFPoint& b) {
  if (a.x != b.x) return a.x < b.x ? -1 : 1;
  if (a.y != b.y) return a.y < b.y ? -1 : 1;
  if (a.z != b.z) return a.z < b.z ? -1 : 1;
  return 0;
}

template <>
inline int DefaultListCompare<TF2DPoint>(const TF2DPoint& a, const TF2DPoint& b) {
  if (a.x != b.x) return a.x < b.x ? -1 : 1;
  if (a.y != b.y) return a.y < b.y ? -1 : 1;
  return 0;
}

template <typename T>
class TsgBaseList {
 public:
  using value_type = T;
  using CompareProc = int (*)(const T&, const T&);

  TsgBaseList() = default;
  explicit TsgBaseList(int capacity) { SetCapacity(capacity); }
  TsgBaseList(std::initializer_list<T> items) : items_(items) {}
  virtual ~TsgBaseList() = default;
  TsgBaseList(const TsgBaseList&) = default;
  TsgBaseList& operator=(const TsgBaseList&) = default;
  TsgBaseList(TsgBaseList&&) noexcept = default;
  TsgBaseList& operator=(TsgBaseList&&) noexcept = default;

  int Count() const { return static_cast<int>(items_.size()); }
  // Growing zero-fills the new slots; shrinking drops the tail.
  void SetCount(int count) {
    if (count < 0) throw EsgListError("List count out of bounds (" + std::to_string(count) + ")");
    Reserve(count);
    items_.resize(static_cast<std::size_t>(count), T{});
  }
  int Capacity() const { return static_cast<int>(items_.capacity()); }
  void SetCapacity(int capacity) {
    if (capacity < 0)
      throw EsgListError("List capacity out of bounds (" + std::to_string(capacity) + ")");
    if (capacity < Count()) items_.resize(static_cast<std::size_t>(capacity));
    items_.reserve(static_cast<std::size_t>(capacity));
  }

  // Checked access: an index outside 0..Count-1 raises EsgListError.
  T& operator[](int index) { return items_[Checked(index)]; }
  const T& operator[](int index) const { return items_[Checked(index)]; }
  T& First() { return (*this)[0]; }
  const T& First() const { return (*this)[0]; }
  T& Last() { return (*this)[Count() - 1]; }
  const T& Last() const { return (*this)[Count() - 1]; }

  // Appends (unsorted) or inserts in order (sorted). Returns the index of the
  // new element, or of the existing equal element when duplicates are not
  // accepted.
  int Add(const T& item) {
    if (sorted_) {
      int index = 0;
      if (Find(item, index) && duplicates_ != dupAccept) return index;
      Grow(1);
      items_.insert(items_.begin() + index, item);
      return index;
    }
    if (duplicates_ != dupAccept) {
      const int existing = IndexOf(item);
      if (existing >= 0) return existing;
    }
    Grow(1);
    items_.push_back(item);
    return Count() - 1;
  }

  // Appends every element (through Add, so sort order and duplicates hold).
  void AddRange(std::span<const T> items) {
    if (!sorted_ && duplicates_ == dupAccept) {
      Grow(static_cast<int>(items.size()));
      items_.insert(items_.end(), items.begin(), items.end());
      return;
    }
    for (const T& item : items) Add(item);
  }

  // Makes room for extra more elements at once (by the same growth rule as
  // Add), so a producer that knows its output size allocates once.
  void EnsureRoom(int extra) {
    if (extra > 0) Grow(extra);
  }

  // Inserts at a position; a sorted list cannot take an element at an arbitrary place.
  void Insert(int index, const T& item) {
    if (sorted_) throw EsgListError("Operation not allowed on sorted list");
    if (index < 0 || index > Count())
      throw EsgListError("List index out of bounds (" + std::to_string(index) + ")");
    Grow(1);
    items_.insert(items_.begin() + index, item);
  }

  void Delete(int index) {
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(Checked(index)));
  }
  void Delete(int index, int count) {
    if (count <= 0) return;
    if (index < 0 || count > Count() - index)
      throw EsgListError("List index out of bounds (" + std::to_string(index) + ")");
    items_.erase(items_.begin() + index, items_.begin() + index + count);
  }
  void Exchange(int i, int j) { std::swap(items_[Checked(i)], items_[Checked(j)]); }
  // Reverses the element order (a sorted list stops being sorted).
  void Reverse() {
    std::reverse(items_.begin(), items_.end());
    sorted_ = false;
  }
  void Clear() { items_.clear(); }
  // Clear and give the memory back.
  void Free() { std::vector<T>().swap(items_); }

  // Index of the first element equal to item (by the compare procedure), or -1.
  // A sorted list searches by halving and answers the leftmost equal element.
  int IndexOf(const T& item) const {
    if (sorted_) {
      int index = 0;
      return Find(item, index) ? index : -1;
    }
    const int n = Count();
    for (int i = 0; i < n; ++i)
      if (compare_(items_[static_cast<std::size_t>(i)], item) == 0) return i;
    return -1;
  }

  // Sorted lists: binary search. True when found, index = leftmost equal
  // element; false with index = the insertion point. Unsorted lists: linear
  // search, index = Count when not found.
  bool Find(const T& item, int& index) const {
    if (!sorted_) {
      index = IndexOf(item);
      if (index >= 0) return true;
      index = Count();
      return false;
    }
    int lo = 0;
    int hi = Count() - 1;
    bool found = false;
    while (lo <= hi) {
      const int mid = lo + (hi - lo) / 2;
      const int c = compare_(items_[static_cast<std::size_t>(mid)], item);
      if (c < 0) {
        lo = mid + 1;
      } else {
        if (c == 0) found = true;
        hi = mid - 1;
      }
    }
    index = lo;
    return found;
  }

  bool Contains(const T& item) const { return IndexOf(item) >= 0; }

  // Stable sort by the compare procedure.
  void Sort() {
    std::stable_sort(items_.begin(), items_.end(),
                     [this](const T& a, const T& b) { return compare_(a, b) < 0; });
  }

  bool Sorted() const { return sorted_; }
  // Turning the flag on sorts the list; duplicates already present stay.
  void SetSorted(bool sorted) {
    if (sorted && !sorted_) Sort();
    sorted_ = sorted;
  }
  TsgDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TsgDuplicates mode) { duplicates_ = mode; }
  CompareProc Proc() const { return compare_; }
  // nullptr restores the element type's default order. A sorted list re-sorts.
  void SetProc(CompareProc proc) {
    compare_ = proc ? proc : &DefaultListCompare<T>;
    if (sorted_) Sort();
  }

  // Contiguous storage, so std::span<const T> binds to any list.
  T* data() { return items_.data(); }
  const T* data() const { return items_.data(); }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  T* begin() { return items_.data(); }
  T* end() { return items_.data() + items_.size(); }
  const T* begin() const { return items_.data(); }
  const T* end() const { return items_.data() + items_.size(); }
  std::span<T> Span() { return {items_.data(), items_.size()}; }
  std::span<const T> Span() const { return {items_.data(), items_.size()}; }

 private:
  std::size_t Checked(int index) const {
    if (index < 0 || index >= Count())
      throw EsgListError("List index out of bounds (" + std::to_string(index) + ")");
    return static_cast<std::size_t>(index);
  }

  void Reserve(int count) {
    if (count > Capacity()) items_.reserve(static_cast<std::size_t>(count));
  }

  // Capacity rule: grow to count + delta, delta = count/4 above 64 elements,
  // 16 for 9..64 and 4 below 9, so small lists stay small and large ones grow
  // geometrically.
  void Grow(int extra) {
    const std::size_t need = items_.size() + static_cast<std::size_t>(extra);
    if (need <= items_.capacity()) return;
    const std::size_t count = items_.size();
    const std::size_t delta = count > 64 ? count / 4 : (count > 8 ? 16 : 4);
    items_.reserve(std::max(need, count + delta));
  }

  std::vector<T> items_;
  CompareProc compare_ = &DefaultListCompare<T>;
  bool sorted_ = false;
  TsgDuplicates duplicates_ = dupAccept;
};

class TFPointList : public TsgBaseList<TFPoint> {
 public:
  using TsgBaseList<TFPoint>::TsgBaseList;
};

class TF2DPointList : public TsgBaseList<TF2DPoint> {
 public:
  using TsgBaseList<TF2DPoint>::TsgBaseList;
};

class TsgIntegerList : public TsgBaseList<std::int32_t> {
 public:
  using TsgBaseList<std::int32_t>::TsgBaseList;
};

class TsgInt64List : public TsgBaseList<std::int64_t> {
 public:
  using TsgBaseList<std::int64_t>::TsgBaseList;
};

// Three doubles per point when used as a curve sink.
class TsgDoubleList : public TsgBaseList<double> {
 public:
  using TsgBaseList<double>::TsgBaseList;
};

class TsgSingleList : public TsgBaseList<float> {
 public:
  using TsgBaseList<float>::TsgBaseList;
};

// Plain non-owning pointers.
class TsgPointerList : public TsgBaseList<void*> {
 public:
  using TsgBaseList<void*>::TsgBaseList;
};

// General list of non-owning pointers; a caller-supplied compare procedure
// gives it an order.
class TsgList : public TsgBaseList<void*> {
 public:
  using TsgBaseList<void*>::TsgBaseList;
};

// Key/data pair of a TsgCollection.
struct TsgCollectionItem {
  std::int64_t Key = 0;
  void* Data = nullptr;

  friend bool operator==(const TsgCollectionItem&, const TsgCollectionItem&) = default;
};

template <>
inline int DefaultListCompare<TsgCollectionItem>(const TsgCollectionItem& a,
                                                 const TsgCollectionItem& b) {
  return a.Key < b.Key ? -1 : (b.Key < a.Key ? 1 : 0);
}

// Map of 64-bit keys to non-owning pointers, kept sorted by key with one entry
// per key (later adds of a present key keep the first entry).
class TsgCollection : public TsgBaseList<TsgCollectionItem> {
 public:
  TsgCollection() {
    SetSorted(true);
    SetDuplicates(dupIgnore);
  }
  // Returns the index of the entry of key.
  int AddItem(std::int64_t key, void* data) { return Add(TsgCollectionItem{key, data}); }
  // Index of key, or -1.
  int IndexOfKey(std::int64_t key) const { return IndexOf(TsgCollectionItem{key, nullptr}); }
  // Data stored for key, or nullptr.
  void* DataOf(std::int64_t key) const {
    const int i = IndexOfKey(key);
    return i < 0 ? nullptr : (*this)[i].Data;
  }
};

}  // namespace plotwright
