// Peak memory of a whole DWG load, one file per process so that no load
// inherits another's high-water mark. Without arguments it measures the
// largest corpus file of each release, running itself once per file; with a
// path it measures that file. Two figures: the peak of live heap bytes
// during the load (counted by the replaced operator new), and the growth of
// the process's peak resident set (getrusage), both beyond what was held
// before the load began (the file's bytes included).
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "bench/dwg_load/largest_files.h"
#include "dwg/dwg_converter.h"
#include "kernel/errors.h"

namespace {

// The replaced operators new and delete pass heap blocks through Allocate and Free, which keep a
// running total and its high mark in two atomics. MeasureOne takes a baseline once the file's
// bytes are in memory, runs the load and prints the growth. Given paths, main measures them in
// this process; otherwise it starts this same program once for each listed file and waits for it
// before going on.
std::atomic<std::int64_t> liveBytes{0};
std::atomic<std::int64_t> peakBytes{0};

void* Allocate(std::size_t size) {
  // malloc(0) may return null, which operator new would turn into bad_alloc, so an empty request
  // takes one byte.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) return nullptr;
  // The usable size is counted, not the requested one, because Free gets only the pointer and must
  // subtract the same amount. fetch_add returns the old total, so the size is added again: 100
  // live bytes plus a 24-byte block give 124.
  const std::int64_t live = liveBytes.fetch_add(static_cast<std::int64_t>(malloc_usable_size(p))) +
                            static_cast<std::int64_t>(malloc_usable_size(p));
  std::int64_t peak = peakBytes.load();
  // A failed exchange reloads peak, so the loop ends once this total is stored or another thread
  // has stored one at least as high.
  while (live > peak && !peakBytes.compare_exchange_weak(peak, live)) {
  }
  return p;
}

void Free(void* p) {
  if (p == nullptr) return;
  liveBytes.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)));
  std::free(p);
}

// Kilobytes on Linux. This mark never falls, so a load that stays under an earlier peak shows no
// growth.
long PeakResidentKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

int MeasureOne(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s: cannot open\n", path);
    return 1;
  }
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  const std::int64_t heapBefore = liveBytes.load();
  // Restarting from the live total drops the peaks left by the vector's regrowth while the file
  // was read.
  peakBytes.store(heapBefore);
  const long rssBefore = PeakResidentKb();
  int objects = 0;
  int leftOut = 0;
  std::string error;
  {
    plotwright::TsgDWGConverter converter;
    try {
      const auto result = plotwright::LoadDwgFromMemory(converter, bytes);
      objects = result.ObjectCount > 0 ? result.ObjectCount : converter.LoadedCount();
      leftOut = result.FailedCount;
    } catch (const plotwright::EsgError& e) {
      error = e.what();
    }
  }
  // Both peaks are read before the name and the report are built, so their allocations stay out of
  // the figures.
  const double heapMb = static_cast<double>(peakBytes.load() - heapBefore) / (1024.0 * 1024.0);
  const double rssMb = static_cast<double>(PeakResidentKb() - rssBefore) / 1024.0;
  const double fileMb = static_cast<double>(bytes.size()) / (1024.0 * 1024.0);
  const std::filesystem::path file(path);
  const std::string name = file.parent_path().filename().string() + "/" + file.filename().string();
  std::printf(
      "%-42s %8.1f KB %7d objects %3d left out  peak heap %7.2f MB (%5.1fx file)  "
      "peak RSS +%7.2f MB%s%s\n",
      name.c_str(), static_cast<double>(bytes.size()) / 1024.0, objects, leftOut, heapMb,
      fileMb > 0 ? heapMb / fileMb : 0.0, rssMb, error.empty() ? "" : "  error: ", error.c_str());
  return error.empty() ? 0 : 1;
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }

int main(int argc, char** argv) {
  if (argc > 1) {
    int status = 0;
    for (int i = 1; i < argc; ++i) status |= MeasureOne(argv[i]);
    return status;
  }
  const auto files = plotwright::bench::LargestDwgPerRelease(PLOTWRIGHT_CORPUS_DIR);
  if (files.empty()) {
    std::fprintf(stderr, "dwg_load_memory: no corpus at %s, nothing to measure\n",
                 PLOTWRIGHT_CORPUS_DIR);
    return 0;
  }
  int status = 0;
  for (const auto& file : files) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
      const std::string path = file.string();
      // The path becomes argv[1], so the child takes the branch that measures and does not fork
      // again.
      execl("/proc/self/exe", argv[0], path.c_str(), static_cast<char*>(nullptr));
      // Reached only when execl fails. _exit leaves the parent's copied stdio buffers and exit
      // handlers alone, and 127 marks the file as failed below.
      _exit(127);
    }
    int childStatus = 0;
    // A failed fork, a failed wait, a non-zero exit and death by a signal all count as failure,
    // but the remaining files are still measured.
    if (child < 0 || waitpid(child, &childStatus, 0) != child || childStatus != 0) status = 1;
  }
  return status;
}
