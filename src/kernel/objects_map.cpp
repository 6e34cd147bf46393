/*
 * Keeps a handle index in two parallel vectors, sorted entries and their load counters, where one
 * position describes the same object in both. Lookups by handle use binary search, and the index
 * they return serves the other calls. An insertion before the end shifts the later entries, so
 * indexes obtained earlier may then point to a different entry.
 */
#include "kernel/objects_map.h"

#include <algorithm>
#include <string>

#include "kernel/errors.h"

namespace plotwright {

namespace {

// Entries order by the high word first, then the low word, both unsigned: the
// order of the 64-bit handle.
bool HandleLess(const TsgObjectsMapEntry& e, std::uint64_t handle) { return e.Handle() < handle; }

}  // namespace

TsgObjectsMap::TsgObjectsMap() {
  entries_.reserve(kInitialCapacity);
  counters_.reserve(kInitialCapacity);
}

int TsgObjectsMap::AddEntry(std::uint64_t handle, std::uint32_t value1, std::uint32_t value2) {
  TsgObjectsMapEntry entry;
  entry.HandleLo = static_cast<std::uint32_t>(handle);
  entry.HandleHi = static_cast<std::uint32_t>(handle >> 32);
  entry.Value1 = value1;
  entry.Value2 = value2;
  // Files list their objects in ascending handle order: appending is the common case.
  if (entries_.empty() || entries_.back().Handle() < handle) {
    entries_.push_back(entry);
    counters_.push_back(-1);
    return Count() - 1;
  }
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), handle, HandleLess);
  // Taken as a number before the insertion, which invalidates the iterator; counters_ needs the
  // same position to stay aligned.
  const auto index = it - entries_.begin();
  if (it != entries_.end() && it->Handle() == handle) return static_cast<int>(index);
  entries_.insert(it, entry);
  counters_.insert(counters_.begin() + index, -1);
  return static_cast<int>(index);
}

int TsgObjectsMap::IndexOfHandle(std::uint64_t handle) const {
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), handle, HandleLess);
  if (it == entries_.end() || it->Handle() != handle) return -1;
  return static_cast<int>(it - entries_.begin());
}

std::size_t TsgObjectsMap::Checked(int index) const {
  if (index < 0 || index >= Count())
    throw EsgListError("List index out of bounds (" + std::to_string(index) + ")");
  return static_cast<std::size_t>(index);
}

const TsgObjectsMapEntry& TsgObjectsMap::Entry(int index) const { return entries_[Checked(index)]; }

void TsgObjectsMap::SetObject(int index, TsgDXFEntity* object) {
  const std::size_t i = Checked(index);
  entries_[i].Object = object;
  // Only the step away from -1 raises loadedCount_: three stores give a counter of 3 but one
  // loaded entry. A null object counts too.
  if (counters_[i] == -1) {
    counters_[i] = 1;
    ++loadedCount_;
  } else {
    ++counters_[i];
  }
}

bool TsgObjectsMap::IsLoaded(int index) const { return counters_[Checked(index)] != -1; }

int TsgObjectsMap::LoadCounter(int index) const { return counters_[Checked(index)]; }

void TsgObjectsMap::ResetLoaded(int index) {
  const std::size_t i = Checked(index);
  // The test keeps a repeated reset from lowering loadedCount_ twice. The entry's Object pointer
  // stays as it was, so the counter alone tells whether it is loaded.
  if (counters_[i] != -1) {
    counters_[i] = -1;
    --loadedCount_;
  }
}

void TsgObjectsMap::Clear() {
  entries_.clear();
  counters_.clear();
  loadedCount_ = 0;
}

}  // namespace plotwright
