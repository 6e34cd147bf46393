/*
 * Turns parsed command-line options into one batch conversion and an exit status. CliMain parses,
 * makes the converter and calls RunCli, which expands the inputs into batch items, settles where
 * the PDFs go, and runs the batch with callbacks that print to err. Bad inputs are reported first
 * and do not stop the good ones, but they still make the final status a failure. While the batch
 * runs, a global pointer lets the SIGINT handler reach it, so the pointer and the handler are set
 * and taken down in a fixed order around the run.
 */
#include "cli/cli_run.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <system_error>

namespace plotwright {

namespace fs = std::filesystem;

namespace {

// Folds only A-Z of the path's extension, so ext must be given in lower case with its dot:
// "PLAN.DWG" matches ".dwg".
bool HasExtension(const fs::path& path, std::string_view ext) {
  const std::string actual = path.extension().string();
  if (actual.size() != ext.size()) return false;
  for (std::size_t i = 0; i < ext.size(); ++i) {
    char c = actual[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != ext[i]) return false;
  }
  return true;
}

// Links to regular files count, since the type test follows them; an entry whose type cannot be
// read is skipped without a message.
void AppendFolder(const fs::path& folder, CollectedInputs& collected) {
  std::vector<fs::path> dwg;
  std::vector<fs::path> dxf;
  std::error_code ec;
  // The error_code forms keep an unreadable folder from throwing; the error ends the loop and is
  // looked at after it.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (!it->is_regular_file(type_ec)) continue;
    if (HasExtension(it->path(), ".dwg")) {
      dwg.push_back(it->path());
    } else if (HasExtension(it->path(), ".dxf")) {
      dxf.push_back(it->path());
    }
  }
  // A listing that broke off midway is dropped whole, so a folder contributes all its drawings or
  // one message.
  if (ec) {
    collected.Missing.push_back(folder.string() + ": " + ec.message());
    return;
  }
  // The file system's order is arbitrary here; name order makes runs repeatable.
  std::sort(dwg.begin(), dwg.end());
  std::sort(dxf.begin(), dxf.end());
  for (const auto* group : {&dwg, &dxf}) {
    for (const fs::path& path : *group) {
      collected.Items.push_back(BatchItem{path.filename().string(), path});
    }
  }
}

// Messages stay on one line, so every failure is one "FILE: message" line.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

// The run Ctrl-C should stop; set only while RunCli converts.
std::atomic<BatchRun*> g_interruptible_run{nullptr};

// Runs in signal context, so it does no more than restore the default action and pass the stop
// request on.
extern "C" void OnInterrupt(int /*signal*/) {
  // A second Ctrl-C ends the program at once. Every worker finishes its
  // current drawing and starts no other.
  std::signal(SIGINT, SIG_DFL);
  if (BatchRun* run = g_interruptible_run.load()) run->RequestStop();
}

// The handler can interrupt a thread at any point; a lock inside the atomic might already be held
// by that thread, and the load would then never return.
static_assert(std::atomic<BatchRun*>::is_always_lock_free);

}  // namespace

// Duplicates are kept: a drawing named twice, or named and also found in its folder, becomes two
// items.
CollectedInputs CollectInputs(const std::vector<std::string>& inputs) {
  CollectedInputs collected;
  for (const std::string& input : inputs) {
    const fs::path path(input);
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (fs::is_directory(status)) {
      AppendFolder(path, collected);
    } else if (fs::exists(status)) {
      // A file named directly is taken whatever its extension; only folder scans filter by it.
      collected.Items.push_back(BatchItem{path.filename().string(), path});
    } else {
      collected.Missing.push_back(input + ": no such file or folder");
    }
  }
  return collected;
}

int RunCli(const CliOptions& options, DrawingConverter& converter, std::ostream& err,
           bool show_progress) {
  CollectedInputs collected = CollectInputs(options.Inputs);
  bool failed = false;
  for (const std::string& message : collected.Missing) {
    err << message << "\n";
    failed = true;
  }
  // The general message appears only when no input was reported above, as with an empty folder.
  if (collected.Items.empty()) {
    if (!failed) err << "plotwright-cli: no drawing found\n";
    return kExitFailed;
  }

  BatchOptions batch;
  batch.ExportParams = options.Params;
  batch.Jobs = options.Jobs;
  if (!options.CombineFile.empty()) {
    batch.AllInOne = true;
    batch.OutPath = options.CombineFile;
    // A slip such as "-c plan.dxf plan.dxf" must not replace a drawing by the PDF.
    for (const BatchItem& item : collected.Items) {
      std::error_code same_ec;
      // Compares the files themselves, not the spelling of the paths, so "./plan.dxf" and a link
      // to it are caught too. A combined file that does not exist yet gives false and sets same_ec
      // instead of throwing.
      if (fs::equivalent(item.Path, options.CombineFile, same_ec)) {
        err << options.CombineFile.string()
            << ": is one of the drawings; give another name for the combined PDF\n";
        return kExitUsage;
      }
    }
    const fs::path parent = options.CombineFile.parent_path();
    std::error_code ec;
    if (!parent.empty() && !fs::is_directory(parent)) fs::create_directories(parent, ec);
  } else if (!options.OutputDir.empty()) {
    batch.OutPath = options.OutputDir;
    std::error_code ec;
    fs::create_directories(options.OutputDir, ec);
    // An existing folder is no error for create_directories; the second test makes sure the path
    // really is a folder.
    if (ec || !fs::is_directory(options.OutputDir)) {
      err << options.OutputDir.string() << ": cannot create the output folder"
          << (ec ? ": " + ec.message() : std::string()) << "\n";
      return kExitFailed;
    }
  } else {
    batch.SameAsSource = true;
  }

  const std::vector<BatchItem>& items = collected.Items;
  const std::size_t total = items.size();
  BatchCallbacks callbacks;
  callbacks.OnStatus = [&](std::size_t index, BatchFileStatus status) {
    if (show_progress && status == BatchFileStatus::Converting) {
      err << "[" << index + 1 << "/" << total << "] " << items[index].Path.string() << "\n";
    }
  };
  // The drawing converted with something left out: said, not a failure.
  callbacks.OnFileWarning = [&](std::size_t index, const std::string& message) {
    err << items[index].Path.string() << ": warning: " << OneLine(message) << "\n";
  };
  callbacks.OnFileFailed = [&](std::size_t index, const std::string& message) {
    err << items[index].Path.string() << ": " << OneLine(message) << "\n";
  };

  // The callbacks refer to locals of this function, so they must not be called after it returns.
  BatchRun run(items, batch, converter, callbacks);
  // The pointer is stored before the handler is installed, so a Ctrl-C that reaches OnInterrupt
  // finds the run.
  g_interruptible_run.store(&run);
  void (*previous)(int) = std::signal(SIGINT, OnInterrupt);
  BatchResult result;
  try {
    result = run.Run();
  } catch (...) {
    // Taken down in reverse order before the exception leaves, since run is destroyed on the way
    // out and the global must not keep pointing at it.
    std::signal(SIGINT, previous);
    g_interruptible_run.store(nullptr);
    throw;
  }
  std::signal(SIGINT, previous);
  g_interruptible_run.store(nullptr);

  if (result.Failed > 0) failed = true;
  // A stopped run is excluded here because a missing combined PDF is then expected, not an error.
  if (batch.AllInOne && !result.Stopped && !result.Combined) {
    err << options.CombineFile.string() << ": " << result.CombineError << "\n";
    failed = true;
  }
  // Interruption outranks failure: the status is 130 even when some drawings failed before the
  // stop.
  if (result.Stopped) {
    err << "plotwright-cli: stopped after " << result.Converted + result.Failed << " of " << total
        << " drawings\n";
    return kExitInterrupted;
  }
  if (show_progress) {
    err << "converted " << result.Converted << " of " << total << " drawings";
    if (batch.AllInOne && result.Combined) err << " into " << options.CombineFile.string();
    err << "\n";
  }
  // A missing input alone gives status 1, even if all the drawings found were converted.
  return failed ? kExitFailed : kExitConverted;
}

int CliMain(int argc, const char* const* argv) {
  const CliParseOutcome parsed = ParseCommandLine(argc, argv, std::cout, std::cerr);
  if (!parsed.Run) return parsed.ExitCode;
  // Progress needs a terminal on stderr, so redirected output holds just warnings and errors.
  const bool progress = !parsed.Options.Quiet && isatty(STDERR_FILENO) == 1;
  try {
    std::unique_ptr<DrawingConverter> converter = MakeDrawingConverter();
    return RunCli(parsed.Options, *converter, std::cerr, progress);
  } catch (const std::exception& e) {
    std::cerr << "plotwright-cli: " << e.what() << "\n";
    return kExitFailed;
  }
}

}  // namespace plotwright
