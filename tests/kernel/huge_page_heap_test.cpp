#include "kernel/huge_page_heap.h"

#include <gtest/gtest.h>

namespace plotwright {
namespace {

// The variable gains the huge-page choice once, keeps the user's other
// tunables, and is left alone when it already decides (either way).
TEST(HugePageHeap, TunablesGainTheChoiceOnce) {
  struct Case {
    const char* current;
    const char* expected;
  };
  const Case cases[] = {
      {nullptr, "glibc.malloc.hugetlb=1"},
      {"", "glibc.malloc.hugetlb=1"},
      {"glibc.malloc.arena_max=2", "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1"},
      {"glibc.malloc.hugetlb=0", ""},
      {"glibc.malloc.trim_threshold=1:glibc.malloc.hugetlb=1", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HugePageTunables(c.current), c.expected) << (c.current ? c.current : "(unset)");
  }
}

}  // namespace
}  // namespace plotwright
