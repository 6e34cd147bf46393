// The drawing database of DWG files and the load that fills it.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dwg/dwg_load_context.h"
#include "model/converter.h"

namespace plotwright {

// The database of DWG drawings. It adds no state: the database is freed
// through its base (reference counting), and the stop request of a load is
// the flag given to LoadDwgFromMemory (the image owns it).
class TsgDWGConverter : public TsgDXFConverter {
 public:
  using TsgDXFConverter::TsgDXFConverter;
  // The release of a six-byte tag, or EdwgError with the refusal message.
  static FileVersion CheckVersion(std::string_view tag);
};

struct TdwgLoadResult {
  FileVersion Version = acR09;
  // Warnings the file's result carries (objects left out).
  std::vector<std::string> Warnings;
  int ObjectCount = 0;
  int FailedCount = 0;
  std::uint64_t FirstFailedHandle = 0;
  // The header's isolines count is not zero.
  bool IsolinesFlag = false;
};

// Reads a whole DWG file from memory into the database, replacing what it
// held: BeginLoad, the file (container, header, classes, objects), EndLoad,
// ResolveReferences, LoadAll, SortDrawOrder. An empty buffer is an empty
// drawing. Refused releases and broken containers raise EdwgError /
// EReadError (the database is left consistent with what was read); objects
// that cannot be decoded are left out and reported in the warnings.
TdwgLoadResult LoadDwgFromMemory(TsgDXFConverter& converter, std::span<const std::uint8_t> file,
                                 TdwgProgress progress = {},
                                 const std::atomic<bool>* stop = nullptr);

// The same from a file; an unreadable file raises EdwgError.
TdwgLoadResult LoadDwgFromFile(TsgDXFConverter& converter, const std::string& path);

// "3 objects could not be read and were left out; the first has handle $1F3"
std::string DwgLeftOutWarning(int count, std::uint64_t firstHandle);

}  // namespace plotwright
