#include "batch/batch_run.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <set>
#include <system_error>
#include <thread>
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

    if (options_.Jobs > 1 && items_.size() > 1) {
      RunParallel(result);
    } else {
      for (std::size_t i = 0; i < items_.size(); ++i) {
        if (StopRequested()) {
          result.Stopped = true;
          break;
        }
        ConvertOne(i, result);
      }
    }
    if (result.Stopped) {
      // Without the merge the intermediate PDFs serve nobody.
      if (!temp_folder_.empty()) {
        std::error_code ec;
        fs::remove_all(temp_folder_, ec);
      }
      Finish(result);
      return result;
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

// What a worker found for one item, handed to the calling thread.
struct BatchRun::Outcome {
  // Taken: a worker reads it; Exporting: read, its PDF is being written.
  enum class State { Waiting, Taken, Exporting, Done };
  State state = State::Waiting;
  bool read = false;  // the drawing was read and its export began
  bool converted = false;
  std::string error;  // when not converted
  std::vector<std::string> warnings;
};

void BatchRun::ConvertInWorker(std::size_t index, Outcome& outcome,
                               const std::function<void()>& on_exporting) {
  // The same steps as ConvertOne, with the callbacks left to the calling thread.
  const BatchItem& item = items_[index];
  try {
    std::unique_ptr<LoadedDrawing> drawing = converter_.Load(item.Path, DrawingKindOf(item.Path));
    if (!drawing) throw EBatchError("the drawing could not be read");
    fs::path output;
    {
      std::lock_guard<std::mutex> lock(paths_lock_);
      output = OutputPathFor(index);
    }
    outcome.read = true;
    on_exporting();
    drawing->ExportPdf(output, options_.ExportParams);
    outcome.warnings = drawing->Warnings();
    drawing.reset();
    written_[index] = output;
    outcome.converted = true;
  } catch (const std::exception& e) {
    outcome.error = ErrorText(e);
  } catch (...) {
    outcome.error = "unknown error";
  }
}

void BatchRun::RunParallel(BatchResult& result) {
  const std::size_t count = items_.size();
  if (options_.AllInOne) {
    // Intermediate names are given in list order up front, so that rows of
    // the same name get the same names whichever worker reaches them first.
    reserved_names_.assign(count, std::string());
    for (std::size_t i = 0; i < count; ++i) {
      std::string name = fs::path(items_[i].Name).filename().string();
      if (name.empty()) name = items_[i].Path.filename().string();
      if (name.empty()) continue;
      std::string pdf = PdfFileName(name);
      const std::string stem = pdf.substr(0, pdf.size() - 4);
      for (int n = 2; used_temp_names_.count(pdf) != 0; ++n) {
        pdf = stem + " (" + std::to_string(n) + ").pdf";
      }
      used_temp_names_.insert(pdf);
      reserved_names_[i] = pdf;
    }
  }

  std::vector<Outcome> outcomes(count);
  std::mutex lock;
  std::condition_variable changed;
  std::size_t next = 0;  // the next item a worker takes; items are taken in list order

  auto worker = [&] {
    for (;;) {
      std::size_t index = 0;
      {
        std::lock_guard<std::mutex> guard(lock);
        // A stop request lets the drawings being converted finish, and no other starts.
        if (next >= count || StopRequested()) return;
        index = next++;
        outcomes[index].state = Outcome::State::Taken;
      }
      Outcome found;
      ConvertInWorker(index, found, [&] {
        {
          std::lock_guard<std::mutex> guard(lock);
          outcomes[index].state = Outcome::State::Exporting;
        }
        changed.notify_all();
      });
      {
        std::lock_guard<std::mutex> guard(lock);
        found.state = Outcome::State::Done;
        outcomes[index] = std::move(found);
      }
      changed.notify_all();
    }
  };

  const std::size_t jobs = std::min<std::size_t>(options_.Jobs, count);
  std::vector<std::thread> workers;
  workers.reserve(jobs);
  try {
    for (std::size_t j = 0; j < jobs; ++j) workers.emplace_back(worker);
  } catch (...) {
    // Fewer threads than asked for: those that started do the work.
    if (workers.empty()) {
      for (std::size_t i = 0; i < count && !StopRequested(); ++i) ConvertOne(i, result);
      result.Stopped = StopRequested() && result.Converted + result.Failed < count;
      return;
    }
  }

  // Report every item in list order, as a run of one drawing at a time would.
  std::size_t reported = 0;
  try {
    for (; reported < count; ++reported) {
      const std::size_t i = reported;
      Outcome outcome;
      bool said_converting = false;
      {
        std::unique_lock<std::mutex> guard(lock);
        // Done, or never to be taken because the run was stopped before it. A
        // stop request comes from a signal handler, which cannot wake us: poll.
        const auto settled = [&] {
          return outcomes[i].state == Outcome::State::Done ||
                 (outcomes[i].state == Outcome::State::Waiting && StopRequested() && next <= i);
        };
        while (!settled()) {
          if (outcomes[i].state == Outcome::State::Exporting && !said_converting) {
            // The row shows its conversion while its PDF is written, as it
            // would one at a time.
            said_converting = true;
            if (callbacks_.OnStatus) {
              guard.unlock();
              callbacks_.OnStatus(i, BatchFileStatus::Converting);
              guard.lock();
            }
            continue;
          }
          changed.wait_for(guard, std::chrono::milliseconds(20));
        }
        if (outcomes[i].state != Outcome::State::Done) break;
        outcome = std::move(outcomes[i]);
      }
      if (outcome.read && !said_converting && callbacks_.OnStatus)
        callbacks_.OnStatus(i, BatchFileStatus::Converting);
      if (outcome.converted) {
        ++result.Converted;
        if (callbacks_.OnStatus) callbacks_.OnStatus(i, BatchFileStatus::Completed);
        if (!outcome.warnings.empty()) ++result.Warned;
        for (const std::string& warning : outcome.warnings)
          if (callbacks_.OnFileWarning) callbacks_.OnFileWarning(i, warning);
      } else {
        ++result.Failed;
        if (callbacks_.OnFileFailed) callbacks_.OnFileFailed(i, outcome.error);
      }
    }
  } catch (...) {
    // A callback threw: the workers finish their drawings before it goes on.
    RequestStop();
    for (std::thread& t : workers) t.join();
    throw;
  }
  for (std::thread& t : workers) t.join();
  result.Stopped = reported < count;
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
    if (index < reserved_names_.size() && !reserved_names_[index].empty()) {
      return temp_folder_ / reserved_names_[index];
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
