// dynamic_cast for loops over many objects. Whether an object converts to T,
// and at which offset the T part lies, depends only on the object's most
// derived class and on where the given pointer lies in it, so the answer of
// the first real dynamic_cast is kept for that pair in a small per-thread
// table. A failing dynamic_cast walks the whole class chain comparing type
// names; the table answers in a few loads.
#pragma once

#include <array>
#include <cstddef>
#include <type_traits>
#include <typeinfo>

namespace plotwright {

template <typename T, typename From>
T* EntityCast(From* object) {
  static_assert(std::is_polymorphic_v<From>);
  static_assert(std::is_const_v<T> || !std::is_const_v<From>, "the cast would drop const");
  if (object == nullptr) return nullptr;
  using Bytes = std::conditional_t<std::is_const_v<From>, const char*, char*>;
  using Whole = std::conditional_t<std::is_const_v<From>, const void*, void*>;
  struct Entry {
    const std::type_info* Type = nullptr;
    std::ptrdiff_t FromOffset = 0;  // of the given pointer in the whole object
    std::ptrdiff_t Offset = 0;      // of the T part from the given pointer
    bool Converts = false;
  };
  // A drawing has a handful of classes in any hot loop: eight entries, the
  // oldest replaced first.
  thread_local std::array<Entry, 8> cache{};
  thread_local std::size_t next = 0;
  const std::type_info* type = &typeid(*object);
  const std::ptrdiff_t fromOffset =
      reinterpret_cast<Bytes>(object) - static_cast<Bytes>(dynamic_cast<Whole>(object));
  for (const Entry& e : cache) {
    if (e.Type != type || e.FromOffset != fromOffset) continue;
    if (!e.Converts) return nullptr;
    return reinterpret_cast<T*>(reinterpret_cast<Bytes>(object) + e.Offset);
  }
  T* result = dynamic_cast<T*>(object);
  Entry& slot = cache[next];
  next = (next + 1) % cache.size();
  slot.Type = type;
  slot.FromOffset = fromOffset;
  slot.Converts = result != nullptr;
  slot.Offset =
      result != nullptr ? reinterpret_cast<Bytes>(result) - reinterpret_cast<Bytes>(object) : 0;
  return result;
}

}  // namespace plotwright
