// The largest corpus DWG of each release, oldest release first; empty when
// the corpus folder is missing.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace plotwright::bench {

// Looks in one folder per release tag under the corpus's dwg folder and keeps the biggest .dwg of
// each, so a tag gives at most one path and a missing or empty folder gives none.
inline std::vector<std::filesystem::path> LargestDwgPerRelease(
    const std::filesystem::path& corpus) {
  namespace fs = std::filesystem;
  static const char* const kReleases[] = {
      "AC1.40", "AC2.10", "AC1001", "AC1002", "AC1003", "AC1004", "AC1006", "AC1009",
      "AC1012", "AC1014", "AC1015", "AC1018", "AC1021", "AC1024", "AC1027", "AC1032"};
  std::vector<fs::path> files;
  for (const char* tag : kReleases) {
    fs::path largest;
    std::uintmax_t largestSize = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(corpus / "dwg" / tag, ec)) {
      std::error_code sizeError;
      const std::uintmax_t size = entry.file_size(sizeError);
      // The empty test lets even a zero-byte file be taken first; on equal sizes the first one met
      // stays.
      if (!sizeError && entry.path().extension() == ".dwg" &&
          (largest.empty() || size > largestSize)) {
        largest = entry.path();
        largestSize = size;
      }
    }
    if (!largest.empty()) files.push_back(largest);
  }
  return files;
}

}  // namespace plotwright::bench
