// Backing the heap with transparent huge pages.
#pragma once

#include <string>

namespace plotwright {

// A drawing's model is hundreds of thousands of small objects, each written
// once as it is read. On 4 KB pages every new page of them costs a page fault,
// and on virtual machines those faults take as long as the parsing itself.
// glibc's allocator can ask for 2 MB pages instead (its glibc.malloc.hugetlb
// tunable), but it reads that choice only when a program starts, from the
// GLIBC_TUNABLES environment variable. So a program's main() calls this first:
// when the system offers transparent huge pages and the choice is not made
// yet, the program starts itself again with it set, and this call does not
// return. Otherwise (already set, huge pages off, another allocator, the
// restart refused) it returns and the program goes on as it is.
// Setting glibc.malloc.hugetlb=0 in GLIBC_TUNABLES keeps 4 KB pages.
void RestartWithHugePageHeap(char** argv);

// The GLIBC_TUNABLES value that adds the huge-page choice to `current` (null
// when unset), or an empty string when `current` already makes a choice.
std::string HugePageTunables(const char* current);

}  // namespace plotwright
