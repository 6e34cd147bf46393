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

// Asks the system to map a fresh buffer's pages at once, before it is filled:
// one call instead of a page fault per page, which costs most on virtual
// machines. Whole pages inside the buffer only; a refusal changes nothing.
inline void PrefaultBuffer(char* data, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
  static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t from = (begin + page - 1) / page * page;
  const std::uintptr_t to = (begin + size) / page * page;
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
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
