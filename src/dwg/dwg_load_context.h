// What every DWG reader (bit-coded or legacy) gets for one load: the
// database, the file bytes, the release, the progress callback, the stop
// request, and a place for the warnings the file's result carries.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "model/header_vars.h"

namespace plotwright {

class TsgDXFConverter;

// stage 0 at the start of object loading, 1 after each object, 2 at the end;
// current = objects loaded so far, total = object-map entries.
using TdwgProgress = std::function<void(int stage, int current, int total)>;

struct TdwgLoadContext {
  TsgDXFConverter& Database;
  std::span<const std::uint8_t> File;
  FileVersion Version = acR09;
  TdwgProgress Progress;
  // Tested before each object; once set, no further objects are read.
  const std::atomic<bool>* StopRequested = nullptr;
  // Human-readable warnings for the file's result ("3 objects could not be
  // read, the first has handle 1F3").
  std::vector<std::string> Warnings;

  bool Stopped() const { return StopRequested && StopRequested->load(std::memory_order_relaxed); }
  void ReportProgress(int stage, int current, int total) const {
    if (Progress) Progress(stage, current, total);
  }
};

}  // namespace plotwright
