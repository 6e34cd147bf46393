// TsgObjectsMap: the handle index of the DWG reader. Entries are kept sorted
// by 64-bit handle and carry the object's location in the file (two values the
// caller supplies) and, once decoded, the object itself. A parallel counter
// per entry records loads: -1 means not loaded.
#pragma once

#include <cstdint>
#include <vector>

namespace plotwright {

class TsgDXFEntity;

struct TsgObjectsMapEntry {
  std::uint32_t HandleLo = 0;
  std::uint32_t HandleHi = 0;
  std::uint32_t Value1 = 0;  // location of the object in the file
  std::uint32_t Value2 = 0;
  TsgDXFEntity* Object = nullptr;  // not owned

  std::uint64_t Handle() const { return (std::uint64_t{HandleHi} << 32) | HandleLo; }
};

class TsgObjectsMap {
 public:
  static constexpr int kInitialCapacity = 1024;

  TsgObjectsMap();

  int Count() const { return static_cast<int>(entries_.size()); }
  // Adds an entry in handle order and returns its index. A handle already
  // present keeps its first entry; its index is returned.
  int AddEntry(std::uint64_t handle, std::uint32_t value1, std::uint32_t value2);
  // Index of the entry of handle, or -1.
  int IndexOfHandle(std::uint64_t handle) const;
  // Entry at index; EsgListError outside 0..Count-1.
  const TsgObjectsMapEntry& Entry(int index) const;
  // Stores the object of an entry. The first store counts the entry as loaded
  // (counter 1), later stores increase the counter.
  void SetObject(int index, TsgDXFEntity* object);
  bool IsLoaded(int index) const;
  int LoadCounter(int index) const;
  // Marks the entry not loaded again (counter -1).
  void ResetLoaded(int index);
  // Number of entries currently loaded.
  int LoadedCount() const { return loadedCount_; }
  void Clear();

 private:
  std::size_t Checked(int index) const;

  std::vector<TsgObjectsMapEntry> entries_;
  std::vector<std::int32_t> counters_;
  int loadedCount_ = 0;
};

}  // namespace plotwright
