#include "batch/drawing_converter.h"

#include <string>
#include <system_error>

#include "batch/batch_error.h"

namespace plotwright {

DrawingKind DrawingKindOf(const std::filesystem::path& path) {
  // ASCII case folding only: the test is on the four bytes ".dwg".
  const std::string ext = path.extension().string();
  if (ext.size() != 4 || ext[0] != '.') return DrawingKind::Dxf;
  static constexpr char kDwg[] = "dwg";
  for (int i = 0; i < 3; ++i) {
    char c = ext[static_cast<std::size_t>(i) + 1];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kDwg[i]) return DrawingKind::Dxf;
  }
  return DrawingKind::Dwg;
}

namespace {

// Stands in until the drawing readers and the PDF exporter are linked in:
// every file fails with a message that says so.
class UnavailableDrawingConverter final : public DrawingConverter {
 public:
  std::unique_ptr<LoadedDrawing> Load(const std::filesystem::path& path,
                                      DrawingKind /*kind*/) override {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
      throw EBatchError("file not found: " + path.string());
    }
    throw EBatchError("no reader for this format yet");
  }
};

}  // namespace

std::unique_ptr<DrawingConverter> MakeDrawingConverter() {
  return std::make_unique<UnavailableDrawingConverter>();
}

}  // namespace plotwright
