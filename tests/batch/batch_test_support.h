// Helpers of the batch tests: a scratch folder, small PDFs written with qpdf,
// and a converter that stands in for the drawing readers.
#pragma once

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "batch/drawing_converter.h"

namespace plotwright::testing {

namespace fs = std::filesystem;

// A fresh folder removed at the end of the test.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "pw-batch-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

inline void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

inline std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A valid PDF with one empty page per width given.
inline void WritePdf(const fs::path& path, const std::vector<int>& widths) {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFPageDocumentHelper pages(pdf);
  for (int width : widths) {
    QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox",
                    QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                        QPDFObjectHandle::newInteger(0), QPDFObjectHandle::newInteger(0),
                        QPDFObjectHandle::newInteger(width), QPDFObjectHandle::newInteger(100)}));
    page.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, ""));
    pages.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
  }
  QPDFWriter writer(pdf, path.c_str());
  writer.write();
}

struct PdfSummary {
  std::vector<int> widths;  // page widths in order, rounded
  std::map<std::string, std::string> info;
};

inline PdfSummary ReadPdf(const fs::path& path) {
  QPDF pdf;
  pdf.processFile(path.c_str());
  PdfSummary summary;
  for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
    const double width =
        page.getObjectHandle().getKey("/MediaBox").getArrayItem(2).getNumericValue();
    summary.widths.push_back(static_cast<int>(std::lround(width)));
  }
  QPDFObjectHandle info = pdf.getTrailer().getKey("/Info");
  if (info.isDictionary()) {
    for (const std::string& key : info.getKeys()) {
      QPDFObjectHandle value = info.getKey(key);
      if (value.isString()) summary.info[key] = value.getUTF8Value();
    }
  }
  return summary;
}

// Reads a "drawing" whose text lists its page widths ("120 130"). A text
// starting with "load-error" fails to load, one starting with "export-error"
// loads but fails to export. Records what it was asked to do.
class FakeConverter final : public DrawingConverter {
 public:
  struct Call {
    fs::path input;
    DrawingKind kind;
    fs::path output;  // empty when the drawing failed to load
  };

  std::unique_ptr<LoadedDrawing> Load(const fs::path& path, DrawingKind kind) override {
    calls.push_back({path, kind, {}});
    if (!fs::exists(path)) throw std::runtime_error("cannot open " + path.filename().string());
    const std::string text = ReadText(path);
    if (text.rfind("load-error", 0) == 0) throw std::runtime_error("damaged drawing");
    std::vector<int> widths;
    if (text.rfind("export-error", 0) != 0) {
      std::istringstream in(text);
      for (int w = 0; in >> w;) widths.push_back(w);
    }
    return std::make_unique<Drawing>(*this, calls.size() - 1, std::move(widths));
  }

  std::vector<Call> calls;
  std::vector<TsgExportParams> params_seen;

 private:
  class Drawing final : public LoadedDrawing {
   public:
    Drawing(FakeConverter& owner, std::size_t call, std::vector<int> widths)
        : owner_(owner), call_(call), widths_(std::move(widths)) {}
    void ExportPdf(const fs::path& pdfPath, const TsgExportParams& params) override {
      owner_.calls[call_].output = pdfPath;
      owner_.params_seen.push_back(params);
      if (widths_.empty()) throw std::runtime_error("nothing to draw");
      WritePdf(pdfPath, widths_);
    }

   private:
    FakeConverter& owner_;
    std::size_t call_;
    std::vector<int> widths_;
  };
};

// Runs `qpdf --check` on a file when the tool is installed; true otherwise.
inline bool QpdfCheckPasses(const fs::path& path) {
  if (!fs::exists("/usr/bin/qpdf")) return true;
  const std::string command = "/usr/bin/qpdf --check '" + path.string() + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

}  // namespace plotwright::testing
