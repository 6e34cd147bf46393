/*
 * Turns the argument vector into the settings of a conversion run, or into a printed message and
 * an exit code. It works in two stages: the command-line library first stores the raw values, most
 * of them as plain text, and then hand-written checks convert that text into export parameters.
 * The small parsers return an empty optional for bad input, and the second stage turns this into a
 * usage error that quotes what was typed. The go-ahead flag is set only after the last check, so a
 * caller must look at it before using the options.
 */
#include "cli/cli_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>
#include <thread>
#include <utility>

#include "render/page_formats.h"
#include "render/plot_style.h"

#ifndef PLOTWRIGHT_VERSION
// Fallback for a build that passes no version, so that --version still has something to print.
#define PLOTWRIGHT_VERSION "unknown"
#endif

namespace plotwright {

namespace {

constexpr double kMaxPageSide = 100000.0;  // 100 m: beyond any plotter, and far from overflow
constexpr int kMaxJobs = 256;              // each job holds a whole drawing in memory

// Folds ASCII letters only and ignores the locale. Bytes of UTF-8 text pass through unchanged,
// where std::tolower would be undefined for negative char values.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Lower(c);
  return out;
}

// Letters and digits only, lower case: "ANSI D", "ansi-d" and "AnsiD" all compare equal.
std::string NameKey(std::string_view text) {
  std::string key;
  for (char c : text) {
    // Only these four separators are dropped; other punctuation stays in the key and must match,
    // so "A4." is not "A4".
    if (c == ' ' || c == '-' || c == '_' || c == '\t') continue;
    key.push_back(Lower(c));
  }
  return key;
}

// The result is a view into the caller's characters, not a copy, so it must not outlive them. Text
// of blanks only becomes empty.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The whole text must be one number: "5mm" and "1,5" are refused because parsing stops before the
// end. std::from_chars ignores the locale, so the decimal sign is a point everywhere. It also
// accepts "inf" and "nan", which the isfinite test turns away. Negative values pass; callers check
// the range.
std::optional<double> ParseNumber(std::string_view text) {
  text = Trimmed(text);
  if (text.empty()) return std::nullopt;
  double value = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::optional<int> ParseInteger(std::string_view text) {
  text = Trimmed(text);
  // std::from_chars does not accept a leading plus, so it is removed first to let "+4" through.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // "25.5" fails here because parsing stops at the point, and a value too large for int fails
  // through ec.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Built from the same table that ParsePageOption searches, so the help text lists the names that
// are accepted.
std::string PageNameList() {
  std::string list;
  for (const TsgPageFormat& format : kPageFormats) {
    if (!list.empty()) list += ", ";
    list += PageFormatName(format);
  }
  return list;
}

// A usage error: the message names the bad value.
struct UsageError {
  std::string message;
};

}  // namespace

// Names are tried before sizes, so a format name that contains an x is not split as WIDTHxHEIGHT.
// The sides come back in table or typed order; ParseCommandLine arranges them for the orientation.
std::optional<PageSize> ParsePageOption(std::string_view text) {
  const std::string key = NameKey(text);
  if (key.empty()) return std::nullopt;
  for (const TsgPageFormat& format : kPageFormats) {
    const std::string_view name = PageFormatName(format);
    bool match = NameKey(name) == key;
    // "Tabloid _ Ledger" answers to either of its names too.
    const std::size_t joint = name.find(" _ ");
    // The 3 skips the joint itself. In "Tabloid _ Ledger" the joint is at 7, so the halves are the
    // first 7 characters and everything from 10 on.
    if (!match && joint != std::string_view::npos) {
      match = NameKey(name.substr(0, joint)) == key || NameKey(name.substr(joint + 3)) == key;
    }
    if (match) return PageSize{format.Width, format.Height};
  }

  // Splits at the first x: "210 x 297" gives 210 and 297, the blanks being trimmed by ParseNumber.
  // A second x, as in "210x297x3", stays in the height text and makes it fail.
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string_view::npos) return std::nullopt;
  const auto width = ParseNumber(text.substr(0, x));
  const auto height = ParseNumber(text.substr(x + 1));
  if (!width || !height || *width <= 0.0 || *height <= 0.0 || *width > kMaxPageSide ||
      *height > kMaxPageSide) {
    return std::nullopt;
  }
  return PageSize{*width, *height};
}

// Takes exactly six hex digits after an optional #, and returns them with red in the lowest byte,
// the reverse of the typed order. "FF8000" gives red FF, green 80 and blue 00, returned as
// 0x0080FF.
std::optional<std::uint32_t> ParseRgbColor(std::string_view text) {
  text = Trimmed(text);
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() != 6) return std::nullopt;
  std::uint32_t rgb = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), rgb, 16);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  const std::uint32_t red = (rgb >> 16) & 0xFF;
  const std::uint32_t green = (rgb >> 8) & 0xFF;
  const std::uint32_t blue = rgb & 0xFF;
  return red | (green << 8) | (blue << 16);
}

// Never exits the process itself: help and version text go to out, usage errors to err, and the
// caller acts on the outcome.
CliParseOutcome ParseCommandLine(int argc, const char* const* argv, std::ostream& out,
                                 std::ostream& err) {
  CliParseOutcome outcome;
  CliOptions& options = outcome.Options;

  // These values stay text so that the checks below can quote them as typed. The defaults pass
  // through the same checks as typed values. The library keeps references to these variables, so
  // they must live until parse returns.
  std::string output_dir;
  std::string combine_file;
  std::string page = "A4";
  std::string orientation = "landscape";
  std::string margin = "5";
  std::string draw_mode = "color";
  std::string background = "FFFFFF";
  std::string default_color = "000000";
  std::string quality = "25";
  std::string layouts = "all";
  std::string layout_name;
  // hardware_concurrency may return 0 when the count is unknown; the run then uses one job.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::string jobs = std::to_string(cores);

  CLI::App app{"Converts DWG and DXF drawings to PDF, one page per exported layout.",
               "plotwright-cli"};
  app.set_version_flag("--version", std::string("plotwright-cli ") + PLOTWRIGHT_VERSION);
  app.add_option("INPUT", options.Inputs,
                 "drawings (DWG or DXF, told apart by their content) or folders (their *.dwg "
                 "then *.dxf files, not recursive)")
      ->required();
  CLI::Option* output = app.add_option("-o,--output", output_dir,
                                       "write the PDFs into DIR (created if missing); "
                                       "default: beside each drawing")
                            ->type_name("DIR");
  CLI::Option* combine =
      app.add_option("-c,--combine", combine_file, "write one combined PDF instead")
          ->type_name("FILE.pdf");
  // Giving both is a parse error, so at most one of the two destinations is filled in below.
  output->excludes(combine);
  app.add_option("--page", page,
                 "page format by name (A4, A3, Letter, \"ANSI D\", \"ARCH E1\", ...) or "
                 "WIDTHxHEIGHT in millimetres; default A4")
      ->type_name("NAME|WxH");
  app.add_option("--orientation", orientation,
                 "landscape puts the longer side across, portrait upright; default landscape")
      ->type_name("landscape|portrait");
  app.add_option("--margin", margin, "all four margins in millimetres; default 5")->type_name("MM");
  app.add_option("--draw-mode", draw_mode, "default color")->type_name("color|bw|gray");
  app.add_option("--background", background, "page background; default FFFFFF")
      ->type_name("RRGGBB");
  app.add_option("--default-color", default_color, "foreground colour; default 000000")
      ->type_name("RRGGBB");
  app.add_option("--quality", quality, "1 (coarsest positions, smallest files) to 1000; default 25")
      ->type_name("N");
  CLI::Option* layouts_option =
      app.add_option("--layouts", layouts,
                     "model space only, every paper layout, or every layout with the model "
                     "first; default all")
          ->type_name("model|paper|all");
  CLI::Option* layout_option =
      app.add_option("--layout", layout_name, "only the layouts of this name (any case)")
          ->type_name("NAME");
  layouts_option->excludes(layout_option);
  app.add_option("--title", options.Params.Title, "PDF title")->type_name("TEXT");
  app.add_option("--author", options.Params.Author, "PDF author")->type_name("TEXT");
  app.add_option("--subject", options.Params.Subject, "PDF subject")->type_name("TEXT");
  app.add_option("--keywords", options.Params.Keywords, "PDF keywords")->type_name("TEXT");
  app.add_flag("--layout-paper", options.Params.UsePlotSettings,
               "each layout on the paper of its own page setup (size, rotation, plot area, "
               "margins); layouts without one use --page");
  app.add_option("--plot-style", options.Params.PlotStyleTable,
                 "plot-style table for colours and line weights, or auto for the table each "
                 "layout names (beside the drawing or on the font path)")
      ->type_name("FILE.ctb|FILE.stb|auto");
  app.add_flag("--pdf-layers", options.Params.PdfLayers,
               "each CAD layer as a PDF layer that a viewer can switch off");
  bool no_text_layer = false;
  app.add_flag("--no-text-layer", no_text_layer,
               "no invisible copy of the texts (the PDF is then not searchable)");
  app.add_flag("--all-layers", options.Params.AllLayers,
               "also draw the layers that do not plot (plot flag off, DEFPOINTS)");
  bool lineweights = false;
  app.add_flag(
      "--lineweights", lineweights,
      "plot line weights at their width in millimetres; default: every line hairline-thin");
  app.add_option("-j,--jobs", jobs,
                 "convert N drawings at once; messages, files and the combined PDF are those of "
                 "-j 1, in list order; default: the number of cores (" +
                     std::to_string(cores) + ")")
      ->type_name("N");
  app.add_flag("-q,--quiet", options.Quiet, "no progress (shown on stderr when it is a terminal)");
  app.footer("Page formats: " + PageNameList() +
             ".\n\nExit status: 0 when every drawing converted, 1 when any failed (each prints "
             "\"FILE: message\" on stderr and the run goes on), 2 for a usage error, 130 when "
             "stopped by Ctrl-C (after the drawings being converted).");

  // Help and version requests arrive as exceptions derived from ParseError. Their handlers must
  // come before the general one, or --help would end as a usage error.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    outcome.ExitCode = kExitConverted;
    return outcome;
  } catch (const CLI::CallForAllHelp&) {
    out << app.help("", CLI::AppFormatMode::All);
    outcome.ExitCode = kExitConverted;
    return outcome;
  } catch (const CLI::CallForVersion& e) {
    out << e.what() << "\n";
    outcome.ExitCode = kExitConverted;
    return outcome;
  } catch (const CLI::ParseError& e) {
    err << "plotwright-cli: " << e.what() << "\nRun with --help for more information.\n";
    outcome.ExitCode = kExitUsage;
    return outcome;
  }

  // Every failed check in this block throws UsageError to the one handler at its end. Options may
  // be half filled by then.
  try {
    TsgExportParams& params = options.Params;
    params.SearchableText = !no_text_layer;
    const auto size = ParsePageOption(page);
    if (!size) {
      throw UsageError{"unknown page format \"" + page +
                       "\": give a name from the list in --help or WIDTHxHEIGHT in millimetres"};
    }
    const std::string orient = Lowered(Trimmed(orientation));
    // The order in which the sides were given does not matter: 420x297 with portrait gives a page
    // 297 wide and 420 high.
    const double longer = std::max(size->Width, size->Height);
    const double shorter = std::min(size->Width, size->Height);
    if (orient == "landscape") {
      params.PageWidth = longer;
      params.PageHeight = shorter;
    } else if (orient == "portrait") {
      params.PageWidth = shorter;
      params.PageHeight = longer;
    } else {
      throw UsageError{"unknown orientation \"" + orientation + "\": use landscape or portrait"};
    }

    const auto margin_mm = ParseNumber(margin);
    if (!margin_mm || *margin_mm < 0.0) {
      throw UsageError{"invalid margin \"" + margin + "\": give millimetres, 0 or more"};
    }
    // Testing the shorter side covers the longer one too. On a 210x297 page a margin of 105 is
    // refused, since 2 * 105 leaves nothing, while 104 passes.
    if (2.0 * *margin_mm >= shorter) {
      throw UsageError{"margin \"" + margin + "\" leaves no room on the page"};
    }
    params.Margin = *margin_mm;

    const std::string mode = Lowered(Trimmed(draw_mode));
    if (mode == "color" || mode == "colour") {
      params.DrawMode = 0;
    } else if (mode == "bw") {
      params.DrawMode = 1;
    } else if (mode == "gray" || mode == "grey") {
      params.DrawMode = 2;
    } else {
      throw UsageError{"unknown draw mode \"" + draw_mode + "\": use color, bw or gray"};
    }

    const auto back = ParseRgbColor(background);
    if (!back) throw UsageError{"invalid background colour \"" + background + "\": use RRGGBB"};
    params.BackgroundColor = *back;
    const auto fore = ParseRgbColor(default_color);
    if (!fore) {
      throw UsageError{"invalid default colour \"" + default_color + "\": use RRGGBB"};
    }
    params.DefaultColor = *fore;

    const auto n = ParseInteger(quality);
    if (!n || *n < 1 || *n > 1000) {
      throw UsageError{"quality \"" + quality + "\" is outside 1..1000"};
    }
    // Scales 1..1000 to 0.001..1.0; the default 25 becomes 0.025.
    params.Quality = *n / 1000.0;

    // Without the flag the scale keeps the value that the parameters start with.
    if (lineweights) params.LineWeightScale = 1.0;

    const auto job_count = ParseInteger(jobs);
    if (!job_count || *job_count < 1 || *job_count > kMaxJobs) {
      throw UsageError{"jobs \"" + jobs + "\" is outside 1.." + std::to_string(kMaxJobs)};
    }
    options.Jobs = static_cast<unsigned>(*job_count);

    // --layouts cannot have been given as well, so its text is still the default and is ignored
    // here.
    if (layout_option->count() > 0) {
      params.LayoutExportMode = 2;
      params.LayoutNameExportMode = layout_name;
    } else {
      const std::string which = Lowered(Trimmed(layouts));
      if (which == "model") {
        params.LayoutExportMode = 0;
      } else if (which == "paper") {
        params.LayoutExportMode = 1;
      } else if (which == "all") {
        params.LayoutExportMode = 3;
      } else {
        throw UsageError{"unknown layouts \"" + layouts + "\": use model, paper or all"};
      }
    }

    // A table that cannot be used stops the run before any drawing is read.
    if (!params.PlotStyleTable.empty() && params.PlotStyleTable != "auto") {
      try {
        // The loaded table is dropped; only success matters here. "auto" is left out because its
        // tables are named by the layouts, which are not known until a drawing is read.
        TsgPlotStyleTable::LoadFromFile(params.PlotStyleTable);
      } catch (const EsgError& e) {
        throw UsageError{e.what()};
      }
    }

    // The count tells an option that was not given from one given an empty value, such as an unset
    // shell variable in quotes. The first leaves the default, the second is an error.
    if (output->count() > 0) {
      if (output_dir.empty()) throw UsageError{"the output folder is empty"};
      options.OutputDir = output_dir;
    }
    if (combine->count() > 0) {
      if (combine_file.empty()) throw UsageError{"the combined PDF's name is empty"};
      options.CombineFile = combine_file;
    }
  } catch (const UsageError& e) {
    err << "plotwright-cli: " << e.message << "\nRun with --help for more information.\n";
    outcome.ExitCode = kExitUsage;
    return outcome;
  }

  // Reached only when parsing and all checks succeeded.
  outcome.Run = true;
  return outcome;
}

}  // namespace plotwright
