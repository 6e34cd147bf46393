// Feeds arbitrary bytes to every picture decoder: each must answer with a
// consistent bitmap or its own error, within bounded memory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/image_decoders.h"

using namespace plotwright;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  for (auto decode : {&DecodePng, &DecodeJpeg, &DecodeTiff, &DecodeBmp, &DecodeImage}) {
    try {
      const TsgBitmap bitmap = decode(bytes);
      if (!bitmap.IsConsistent()) std::abort();
    } catch (const EsgImageDecodeError&) {
    }
  }
  return 0;
}
