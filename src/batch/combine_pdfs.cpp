#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "batch/batch_error.h"
#include "batch/batch_run.h"
#include "batch/product.h"
#include "pdf_merge/pdf_merge.h"

namespace plotwright {

namespace fs = std::filesystem;

namespace {

// The merger's entry point, the module loaded on first use: from the module
// folder of an installation (bin/../lib/plotwright), else where the build put
// it, else by name from the system's library path. Only these full paths are
// tried, never the current folder.
PlotwrightMergePdfsFn LoadMerger() {
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  fs::path path = kPdfMergeModule;
  for (const fs::path& candidate :
       {program.parent_path().parent_path() / PLOTWRIGHT_MODULE_DIR / kPdfMergeModule,
        fs::path(PLOTWRIGHT_BUILT_PDF_MERGE)}) {
    if (candidate.is_absolute() && fs::is_regular_file(candidate, ec)) {
      path = candidate;
      break;
    }
  }
  dlerror();  // clears an earlier failure
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module != nullptr) {
    if (void* entry = dlsym(module, kPdfMergeEntry)) {
      return reinterpret_cast<PlotwrightMergePdfsFn>(entry);
    }
  }
  const char* reason = dlerror();
  if (module != nullptr) dlclose(module);
  throw EBatchError(std::string("cannot load the PDF combiner ") + kPdfMergeModule + ": " +
                    (reason != nullptr ? reason : "unknown error"));
}

PlotwrightMergePdfsFn Merger() {
  // A failed load throws, and the next combine tries again.
  static const PlotwrightMergePdfsFn merger = LoadMerger();
  return merger;
}

}  // namespace

void CombinePdfs(const std::vector<fs::path>& inputs, const fs::path& output,
                 const TsgExportParams& params) {
  if (inputs.empty()) throw EBatchError("there is no PDF to combine");
  const fs::path folder = output.parent_path().empty() ? fs::path(".") : output.parent_path();
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    throw EBatchError("the folder of the combined PDF does not exist: " + folder.string());
  }
  const PlotwrightMergePdfsFn merge = Merger();

  std::vector<const char*> paths;
  paths.reserve(inputs.size());
  for (const fs::path& input : inputs) paths.push_back(input.c_str());
  const std::string name(kProductName);
  const std::string creator = name + " (" + std::string(kProductWebAddress) + ")";
  const std::string producer = name + " ";
  const PlotwrightMergeInfo info{params.Title.c_str(),    params.Author.c_str(),
                                 params.Subject.c_str(),  params.Keywords.c_str(),
                                 creator.c_str(),         producer.c_str()};

  // Written beside the target and renamed over it only when complete, so a
  // failure never leaves a truncated file or destroys an earlier one.
  fs::path partial = output;
  partial += ".part" + std::to_string(getpid());
  char error[1024] = {};
  if (merge(paths.data(), paths.size(), partial.c_str(), &info, error, sizeof error) != 0) {
    fs::remove(partial, ec);
    throw EBatchError(error[0] != '\0' ? error : "unknown error");
  }
  fs::rename(partial, output, ec);
  if (ec) {
    const std::string reason = ec.message();
    fs::remove(partial, ec);
    throw EBatchError("cannot write " + output.string() + ": " + reason);
  }
}

}  // namespace plotwright
