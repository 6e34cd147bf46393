// One conversion run over a list of drawings, free of any user interface: the
// desktop worker thread and plotwright-cli both drive it. Every callback is
// called on the thread that calls Run(), in list order; RequestStop() may be
// called from any thread (and from a signal handler).
#pragma once

#include <atomic>
#include <cstddef>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "batch/drawing_converter.h"
#include "render/export_params.h"

namespace plotwright {

// One row of the list: the file name shown (with its extension) and the full path.
struct BatchItem {
  std::string Name;  // when empty, the file name of Path
  std::filesystem::path Path;
};

struct BatchOptions {
  // Combine every result into the one PDF named by OutPath.
  bool AllInOne = false;
  // Write each PDF beside its drawing (ignored when AllInOne).
  bool SameAsSource = false;
  // The output folder, or with AllInOne the file name of the combined PDF.
  std::filesystem::path OutPath;
  // Where the intermediate PDFs of a combined run go; empty: DefaultTempDir().
  std::filesystem::path TempDir;
  TsgExportParams ExportParams = kDefaultExportParams;
  // How many drawings are converted at once. With more than one, the drawings
  // are shared out among worker threads, but the callbacks still come on the
  // calling thread in list order, and the files written are those of a run of
  // one at a time. The converter must then be safe to call from several
  // threads at once.
  unsigned Jobs = 1;
};

enum class BatchFileStatus {
  Converting,  // loaded; its PDF is being written
  Completed,   // its PDF is written
};

struct BatchResult {
  std::size_t Converted = 0;  // files whose PDF was written
  std::size_t Failed = 0;     // files reported through OnFileFailed
  std::size_t Warned = 0;     // converted files that carried warnings
  bool Stopped = false;       // a stop request ended the run before its last file
  // Combined runs: whether the combined PDF was written; if not, why.
  bool Combined = false;
  std::string CombineError;
};

struct BatchCallbacks {
  // A row's status changed (the window's "converting" / "completed").
  std::function<void(std::size_t index, BatchFileStatus status)> OnStatus;
  // A row was converted with a warning (objects of the drawing were left
  // out); called once per warning, after its Completed status.
  std::function<void(std::size_t index, const std::string& message)> OnFileWarning;
  // A row could not be read or written; the run goes on with the next.
  std::function<void(std::size_t index, const std::string& message)> OnFileFailed;
  // Every file was handled: always for separate PDFs, and for a combined run
  // only once the combined PDF is written. Not called after a stop request.
  std::function<void(const BatchResult& result)> OnCompletion;
  // The very last call of every run, a stopped one included.
  std::function<void(const BatchResult& result)> OnFinished;
};

class BatchRun {
 public:
  // The converter must outlive the run.
  BatchRun(std::vector<BatchItem> items, BatchOptions options, DrawingConverter& converter,
           BatchCallbacks callbacks = {});

  BatchRun(const BatchRun&) = delete;
  BatchRun& operator=(const BatchRun&) = delete;

  // Converts every item in list order; once only. Returns what OnFinished got.
  BatchResult Run();

  // Ask the run to stop before its next file; the files being converted finish.
  void RequestStop() noexcept { stop_.store(true, std::memory_order_relaxed); }
  bool StopRequested() const noexcept { return stop_.load(std::memory_order_relaxed); }

  // The temporary folder of a combined run once it was created (else empty).
  const std::filesystem::path& TempFolder() const noexcept { return temp_folder_; }

 private:
  struct Outcome;
  void ConvertOne(std::size_t index, BatchResult& result);
  void RunParallel(BatchResult& result);
  // on_exporting is called once the drawing is read and its PDF about to be written.
  void ConvertInWorker(std::size_t index, Outcome& outcome,
                       const std::function<void()>& on_exporting);
  std::filesystem::path OutputPathFor(std::size_t index);
  void Combine(BatchResult& result);
  void Finish(BatchResult& result);

  std::vector<BatchItem> items_;
  BatchOptions options_;
  DrawingConverter& converter_;
  BatchCallbacks callbacks_;
  std::atomic<bool> stop_{false};
  bool ran_ = false;
  std::filesystem::path temp_folder_name_;      // chosen at the start of a combined run
  std::filesystem::path temp_folder_;           // set once created
  std::vector<std::filesystem::path> written_;  // per item: the PDF written, or empty
  std::set<std::string> used_temp_names_;
  std::vector<std::string> reserved_names_;  // parallel combined runs: per item
  std::mutex paths_lock_;                    // output folders and names, between workers
};

// TEMP, else TMPDIR, else /tmp (a variable that is set but empty is skipped).
std::filesystem::path DefaultTempDir();

// The name of a combined run's temporary folder for a local time and its
// milliseconds: "y2015d7m3h9m5s41mil87" for 7 March 2015 09:05:41.087.
std::string TempFolderName(const std::tm& local_time, int milliseconds);

// name with its extension replaced by ".pdf" (added when it has none).
std::string PdfFileName(const std::string& name);

// Writes the combined PDF at output: the pages of every input in order, with
// the information entries of params and this program as Creator and Producer.
// The file appears only when complete. Throws EBatchError or a PDF library error.
void CombinePdfs(const std::vector<std::filesystem::path>& inputs,
                 const std::filesystem::path& output, const TsgExportParams& params);

}  // namespace plotwright
