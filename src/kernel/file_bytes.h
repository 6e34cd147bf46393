// Reading a whole file into a buffer that a reader then owns.
#pragma once

#include <algorithm>
#include <cstddef>
#include <istream>
#include <vector>

namespace plotwright {

// Reads `size` bytes of `in` into `out`, with room reserved for `padding` more
// bytes that readers add at the end. The bytes are read in slices, each
// zeroed and filled while in cache, instead of zeroing the whole buffer before
// reading into it. False when the stream ends early.
inline bool ReadStreamBytes(std::istream& in, std::size_t size, std::size_t padding,
                            std::vector<char>& out) {
  constexpr std::size_t kSlice = std::size_t{256} << 10;
  out.clear();
  out.reserve(size + padding);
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
