// Feeds arbitrary bytes, as text or binary DXF, through the group reader and
// asks for every form of every value.
#include "dxf/dxf_tokenizer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dxf/dxf_error.h"

using namespace plotwright;

static void ReadAll(TdxfReader& reader) {
  volatile uint64_t sink = 0;
  try {
    // Each group consumes input, so the data ends within size + 1 groups.
    for (;;) {
      reader.Next();
      sink = sink + static_cast<uint64_t>(reader.Code()) + reader.StringValue().size() +
             static_cast<uint64_t>(reader.IntValue()) + reader.HandleValue() +
             static_cast<uint64_t>(reader.FloatValue() != 0.0);
      if (reader.IsEOF() && reader.Position() >= reader.DataSize()) break;
    }
  } catch (const EdxfError&) {
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> bytes(reinterpret_cast<const char*>(data),
                          reinterpret_cast<const char*>(data) + size);
  // As the file says it is.
  auto reader = CreateDxfReader(bytes);
  ReadAll(*reader);
  // And the same bytes as binary data of both code widths.
  for (int width : {1, 2}) {
    TdxfBinReader binary(bytes, 0, width);
    ReadAll(binary);
  }
  return 0;
}
