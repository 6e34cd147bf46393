// Small helpers shared by the tests of the PDF writer.
#pragma once

#include <cstddef>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "render/pdf_export.h"

namespace plotwright::testing {

inline TsgExportParams A4Landscape() {
  TsgExportParams p;
  p.PageWidth = 297.0;
  p.PageHeight = 210.0;
  return p;
}

inline std::string Export(TsgPDFExport& exporter) {
  std::ostringstream out;
  exporter.SaveToStream(out);
  return out.str();
}

// Threads of this process now: a stopped writer must leave none behind. One
// thread is started and joined first because ThreadSanitizer starts a thread
// of its own with the first one; it is then counted every time.
inline std::size_t ThreadCount() {
  std::thread([] {}).join();
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator("/proc/self/task")) {
    ++n;
  }
  return n;
}

}  // namespace plotwright::testing
