#include "kernel/huge_page_heap.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace plotwright {

namespace {

constexpr const char* kHugePageTunable = "glibc.malloc.hugetlb";

// False when the system turned transparent huge pages off ("[never]") or does
// not say; madvise (the usual setting) and always both serve the allocator.
[[maybe_unused]] bool SystemOffersHugePages() {
  std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string line;
  if (!std::getline(setting, line)) return false;
  return line.find("[never]") == std::string::npos;
}

}  // namespace

std::string HugePageTunables(const char* current) {
  if (current == nullptr || *current == '\0') return std::string(kHugePageTunable) + "=1";
  if (std::strstr(current, kHugePageTunable) != nullptr) return {};
  return std::string(current) + ":" + kHugePageTunable + "=1";
}

void RestartWithHugePageHeap(char** argv) {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // Sanitizer builds bring their own allocator, which the tunable does not reach.
  if (argv == nullptr || argv[0] == nullptr) return;
  const std::string tunables = HugePageTunables(std::getenv("GLIBC_TUNABLES"));
  if (tunables.empty() || !SystemOffersHugePages()) return;
  if (::setenv("GLIBC_TUNABLES", tunables.c_str(), 1) != 0) return;
  ::execv("/proc/self/exe", argv);
  // Refused (no /proc, say): the variable stays set, so no later start of a
  // child tries again, and this run keeps its 4 KB pages.
#else
  (void)argv;
#endif
}

}  // namespace plotwright
