// Reed-Solomon decoding of release 2007 pages. Byte 0 picks the mode:
// even: the rest is stored bytes, de-interleaved and decoded as a page with
// the word count of byte 1; odd: the rest is data for one code word and a list
// of damages, and a word damaged within the limit must come back exactly.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

#include "dwg/dwg_errors.h"
#include "dwg/reed_solomon.h"

using namespace plotwright;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const TsgRSCoder& coder = (data[1] & 0x80) ? SystemPageCoder() : DataPageCoder();
  if ((data[0] & 1) == 0) {
    const std::span<const std::uint8_t> stored(data + 2, size - 2);
    std::vector<std::uint8_t> out;
    try {
      DeinterleaveAndDecode(coder, stored, 1 + (data[1] & 0x7F), stored.size(), out);
    } catch (const EsgRSCoderError&) {
    }
    if (out.size() > stored.size()) std::abort();
    return 0;
  }
  // data[1] & 0x7F damages follow as (position, xor value) pairs after the word's data.
  std::array<std::uint8_t, 255> clean{};
  std::size_t at = 2;
  for (int i = 0; i < coder.DataBytes() && at < size; ++i) clean[i] = data[at++];
  coder.Encode(clean);
  std::array<std::uint8_t, 255> word = clean;
  std::set<int> damaged;
  for (int d = 0; d < (data[1] & 0x7F) && at + 1 < size; ++d, at += 2) {
    const int position = data[at] % 255;
    if (data[at + 1] == 0 || damaged.count(position)) continue;
    word[position] ^= data[at + 1];
    damaged.insert(position);
  }
  const std::array<std::uint8_t, 255> received = word;
  const int result = coder.Decode(word);
  const int errors = static_cast<int>(damaged.size());
  if (errors <= coder.Errors()) {
    if (result != errors || word != clean) std::abort();
  } else if (result < 0) {
    if (word != received) std::abort();
  } else {
    // A miscorrection is only possible onto another code word within t.
    std::array<std::uint8_t, 255> again = word;
    if (coder.Decode(again) != 0) std::abort();
    int distance = 0;
    for (int i = 0; i < 255; ++i) distance += word[i] != received[i];
    if (distance > coder.Errors()) std::abort();
  }
  return 0;
}
