/*
 * Calls the heap restart step before parsing anything, then returns CliMain's status.
 */
#include "cli/cli_run.h"
#include "kernel/huge_page_heap.h"

int main(int argc, char** argv) {
  plotwright::RestartWithHugePageHeap(argv);
  return plotwright::CliMain(argc, argv);
}
