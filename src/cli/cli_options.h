// The command line of plotwright-cli turned into the settings of one batch run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "render/export_params.h"

namespace plotwright {

// Exit statuses of plotwright-cli.
inline constexpr int kExitConverted = 0;      // every drawing converted
inline constexpr int kExitFailed = 1;         // at least one drawing (or the merge) failed
inline constexpr int kExitUsage = 2;          // the command line was not understood
inline constexpr int kExitInterrupted = 130;  // stopped by Ctrl-C after the current drawing

struct CliOptions {
  std::vector<std::string> Inputs;    // drawings and folders, as given
  std::filesystem::path OutputDir;    // empty: each PDF beside its drawing
  std::filesystem::path CombineFile;  // empty: one PDF per drawing
  TsgExportParams Params;             // A4 landscape unless told otherwise
  bool Quiet = false;
  // Drawings converted at once (the command line's default: one per core).
  unsigned Jobs = 1;
};

struct CliParseOutcome {
  bool Run = false;  // false: exit at once with ExitCode (help, version, usage error)
  int ExitCode = kExitConverted;
  CliOptions Options;
};

// Parses the arguments (argv[0] is the program). Help and version go to out,
// usage errors to err with a message that names the bad value.
CliParseOutcome ParseCommandLine(int argc, const char* const* argv, std::ostream& out,
                                 std::ostream& err);

// Page size in millimetres, portrait (width <= height) for a named format.
struct PageSize {
  double Width;
  double Height;
};

// A format of the page table by its leading name in any case ("a4", "ANSI D",
// "Tabloid"), or "WIDTHxHEIGHT" in millimetres ("420x297"). Empty when neither.
std::optional<PageSize> ParsePageOption(std::string_view text);

// "RRGGBB" (an optional leading '#') as the colour 0x00BBGGRR. Empty when malformed.
std::optional<std::uint32_t> ParseRgbColor(std::string_view text);

}  // namespace plotwright
