// One run of plotwright-cli: gather the drawings, convert them, report.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "batch/batch_run.h"
#include "batch/drawing_converter.h"
#include "cli/cli_options.h"

namespace plotwright {

struct CollectedInputs {
  std::vector<BatchItem> Items;      // in the order given; a folder's *.dwg then its *.dxf
  std::vector<std::string> Missing;  // inputs that are neither a file nor a folder
};

// Expands folders (not recursively; names in each group sorted) and keeps files as given.
CollectedInputs CollectInputs(const std::vector<std::string>& inputs);

// Converts everything options name with converter; failures go to err as
// "FILE: message", progress too when asked. Returns the exit status. While it
// runs, Ctrl-C stops it after the drawing being converted.
int RunCli(const CliOptions& options, DrawingConverter& converter, std::ostream& err,
           bool show_progress);

// The whole program: parse, run with the built-in converter, exit status.
int CliMain(int argc, const char* const* argv);

}  // namespace plotwright
