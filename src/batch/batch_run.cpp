#include "batch/batch_run.h"

#include <chrono>
#include <cstdlib>
#include <exception>
#include <set>
#include <system_error>
#include <utility>

#include "batch/batch_error.h"

namespace plotwright {

namespace fs = std::filesystem;

namespace {

std::string ErrorText(const std::exception& e) {
  const char* what = e.what();
  return (what != nullptr && *what != '\0') ? std::string(what) : std::string("unknown error");
}

std::string AppendNumber(std::string text, long long value) { return text + std::to_string(value); }

}  // namespace

fs::path DefaultTempDir() {
  for (const char* name : {"TEMP", "TMPDIR"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return fs::path(value);
  }
  return fs::path("/tmp");
}

std::string TempFolderName(const std::tm& t, int milliseconds) {
  std::string name = AppendNumber("y", t.tm_year + 1900LL);
  name = AppendNumber(name + "d", t.tm_mday);
  name = AppendNumber(name + "m", t.tm_mon + 1LL);
  name = AppendNumber(name + "h", t.tm_hour);
  name = AppendNumber(name + "m", t.tm_min);
  name = AppendNumber(name + "s", t.tm_sec);
  return AppendNumber(name + "mil", milliseconds);
}

std::string PdfFileName(const std::string& name) {
  // The extension starts at the last dot of the name itself.
  const std::size_t slash = name.find_last_of('/');
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    return name + ".pdf";
  }
  return name.substr(0, dot) + ".pdf";
}

BatchRun::BatchRun(std::vector<BatchItem> items, BatchOptions options, DrawingConverter& converter,
                   BatchCallbacks callbacks)
    : items_(std::move(items)),
      options_(std::move(options)),
      converter_(converter),
      callbacks_(std::move(callbacks)) {}

BatchResult BatchRun::Run() {
  if (ran_) throw EBatchError("a batch run can be started only once");
  ran_ = true;

  BatchResult result;
  written_.assign(items_.size(), fs::path());
  if (!items_.empty()) {
    if (options_.AllInOne) {
      const auto now = std::chrono::system_clock::now();
      const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
      const auto ms =
          std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
      std::tm local{};
      localtime_r(&seconds, &local);
      const fs::path base = options_.TempDir.empty() ? DefaultTempDir() : options_.TempDir;
      temp_folder_name_ = base / TempFolderName(local, static_cast<int>(ms.count()));
    }

    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (StopRequested()) {
        result.Stopped = true;
        // Without the merge the intermediate PDFs serve nobody.
        if (!temp_folder_.empty()) {
          std::error_code ec;
          fs::remove_all(temp_folder_, ec);
        }
        Finish(result);
        return result;
      }
      ConvertOne(i, result);
    }

    if (!options_.AllInOne) {
      if (callbacks_.OnCompletion) callbacks_.OnCompletion(result);
    } else if (temp_folder_.empty()) {
      result.CombineError = "no drawing could be read, so there is nothing to combine";
    } else {
      Combine(result);
    }
  }
  Finish(result);
  return result;
}

void BatchRun::ConvertOne(std::size_t index, BatchResult& result) {
  const BatchItem& item = items_[index];
  try {
    std::unique_ptr<LoadedDrawing> drawing = converter_.Load(item.Path, DrawingKindOf(item.Path));
    if (!drawing) throw EBatchError("the drawing could not be read");
    const fs::path output = OutputPathFor(index);
    if (callbacks_.OnStatus) callbacks_.OnStatus(index, BatchFileStatus::Converting);
    drawing->ExportPdf(output, options_.ExportParams);
    const std::vector<std::string> warnings = drawing->Warnings();
    drawing.reset();
    written_[index] = output;
    ++result.Converted;
    if (callbacks_.OnStatus) callbacks_.OnStatus(index, BatchFileStatus::Completed);
    if (!warnings.empty()) ++result.Warned;
    for (const std::string& warning : warnings)
      if (callbacks_.OnFileWarning) callbacks_.OnFileWarning(index, warning);
  } catch (const std::exception& e) {
    ++result.Failed;
    if (callbacks_.OnFileFailed) callbacks_.OnFileFailed(index, ErrorText(e));
  } catch (...) {
    ++result.Failed;
    if (callbacks_.OnFileFailed) callbacks_.OnFileFailed(index, "unknown error");
  }
}

fs::path BatchRun::OutputPathFor(std::size_t index) {
  const BatchItem& item = items_[index];
  // Only the name's last component counts, so a name never leads out of the folder.
  std::string name = fs::path(item.Name).filename().string();
  if (name.empty()) name = item.Path.filename().string();
  if (name.empty()) throw EBatchError("the drawing has no file name");

  if (options_.AllInOne) {
    if (temp_folder_.empty()) {
      // A folder of that name left by another run is not ours to fill.
      for (int attempt = 0;; ++attempt) {
        fs::path candidate = temp_folder_name_;
        if (attempt > 0) candidate += "-" + std::to_string(attempt);
        if (fs::create_directory(candidate)) {
          temp_folder_ = candidate;
          break;
        }
        if (attempt >= 999) {
          throw EBatchError("cannot create a temporary folder under " +
                            temp_folder_name_.parent_path().string());
        }
      }
    }
    // Rows of the same name each keep their own intermediate PDF, so each
    // drawing appears once in the combined PDF.
    std::string pdf = PdfFileName(name);
    const std::string stem = pdf.substr(0, pdf.size() - 4);
    for (int n = 2; used_temp_names_.count(pdf) != 0; ++n) {
      pdf = stem + " (" + std::to_string(n) + ").pdf";
    }
    used_temp_names_.insert(pdf);
    return temp_folder_ / pdf;
  }

  if (options_.SameAsSource) {
    return item.Path.parent_path() / PdfFileName(item.Path.filename().string());
  }

  if (options_.OutPath.empty()) throw EBatchError("no output folder was given");
  // Only the last level of the output folder is created.
  std::error_code ec;
  fs::create_directory(options_.OutPath, ec);
  if (ec || !fs::is_directory(options_.OutPath)) {
    throw EBatchError("cannot create the output folder " + options_.OutPath.string() +
                      (ec ? ": " + ec.message() : std::string()));
  }
  return options_.OutPath / PdfFileName(name);
}

void BatchRun::Combine(BatchResult& result) {
  std::vector<fs::path> inputs;
  for (const fs::path& written : written_) {
    std::error_code ec;
    if (!written.empty() && fs::is_regular_file(written, ec)) inputs.push_back(written);
  }
  try {
    if (inputs.empty())
      throw EBatchError("no drawing could be converted, so there is nothing to combine");
    if (options_.OutPath.empty()) throw EBatchError("no file name was given for the combined PDF");
    CombinePdfs(inputs, options_.OutPath, options_.ExportParams);
  } catch (const std::exception& e) {
    // The intermediate PDFs stay where they are, and the message says where.
    result.CombineError =
        ErrorText(e) + " (the separate PDFs are kept in " + temp_folder_.string() + ")";
    return;
  }
  result.Combined = true;
  if (callbacks_.OnCompletion) callbacks_.OnCompletion(result);
  std::error_code ec;
  fs::remove_all(temp_folder_, ec);
}

void BatchRun::Finish(BatchResult& result) {
  if (callbacks_.OnFinished) callbacks_.OnFinished(result);
}

}  // namespace plotwright
