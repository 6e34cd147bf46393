// The PDF merger that combines a batch's PDFs into one file. It is a module of
// its own, loaded when a run first combines: its PDF library brings a TLS stack
// and ten more shared libraries, whose loading would cost every start of the
// programs about 9 ms, although few runs combine. The interface is plain C so
// that nothing but these values crosses the module boundary.
#pragma once

#include <cstddef>

extern "C" {

// The information strings of the combined PDF, UTF-8.
struct PlotwrightMergeInfo {
  const char* title;
  const char* author;
  const char* subject;
  const char* keywords;
  const char* creator;
  const char* producer;
};

// Writes the pages of `inputs` (count >= 1), in order, into a new file at
// `output`, with the documents' layers merged by name. Returns 0, or 1 with a
// NUL-terminated message in `error` (cut to error_size bytes); `output` may
// then exist in part.
int plotwright_merge_pdfs(const char* const* inputs, std::size_t count, const char* output,
                          const PlotwrightMergeInfo* info, char* error, std::size_t error_size);

using PlotwrightMergePdfsFn = decltype(&plotwright_merge_pdfs);
}

namespace plotwright {
inline constexpr const char* kPdfMergeModule = "libplotwright_pdf_merge.so";
inline constexpr const char* kPdfMergeEntry = "plotwright_merge_pdfs";
}  // namespace plotwright
