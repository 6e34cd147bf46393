// Reading a whole file into a buffer that a reader then owns.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <vector>

namespace plotwright {

// Gives the system `advice` (madvise) for the whole pages between begin and
// end; the partial pages at either end are left alone, as other data may
// share them. Returns the end of the last page advised (begin when none). A
// refusal changes nothing but the memory use.
inline const char* AdviseWholePages(const char* begin, const char* end, int advice) {
  static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto first = reinterpret_cast<std::uintptr_t>(begin);
  const std::uintptr_t from = (first + page - 1) / page * page;
  const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(end) / page * page;
  if (to <= from) return begin;
  ::madvise(reinterpret_cast<void*>(from), to - from, advice);
  return begin + (to - first);
}

// Asks the system to map a fresh buffer's pages at once, before it is filled:
// one call instead of a page fault per page, which costs most on virtual
// machines.
inline void PrefaultBuffer(char* data, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
  AdviseWholePages(data, data + size, MADV_POPULATE_WRITE);
#else
  (void)data;
  (void)size;
#endif
}

// Reads `size` bytes of `in` into `out`, with room reserved for `padding` more
// bytes that readers add at the end. The bytes are read in slices, each
// zeroed and filled while in cache, instead of zeroing the whole buffer before
// reading into it. False when the stream ends early.
inline bool ReadStreamBytes(std::istream& in, std::size_t size, std::size_t padding,
                            std::vector<char>& out) {
  constexpr std::size_t kSlice = std::size_t{256} << 10;
  out.clear();
  out.reserve(size + padding);
  PrefaultBuffer(out.data(), size);
  for (std::size_t done = 0; done < size;) {
    const std::size_t n = std::min(kSlice, size - done);
    out.resize(done + n);
    in.read(out.data() + done, static_cast<std::streamsize>(n));
    if (in.gcount() != static_cast<std::streamsize>(n)) return false;
    done += n;
  }
  return true;
}

}  // namespace plotwright
