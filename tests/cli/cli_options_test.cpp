// The command line turned into the settings record, and its usage errors.
#include "cli/cli_options.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "render/page_formats.h"

namespace plotwright {
namespace {

// Runs argument lists through ParseCommandLine in memory and checks what comes back: the outcome,
// the settings record in it and the text written to the two streams. Parse makes the call and
// gathers all three in one value, which the command-line tests compare with expected settings, or
// with an exit status and part of the message. A usage error, help or version leaves Run false and
// sets ExitCode. The last test calls ParsePageOption directly, over the format table.
struct Parsed {
  CliParseOutcome outcome;
  std::string out;
  std::string err;
};

Parsed Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "plotwright-cli");
  std::vector<const char*> argv;
  // The pointers borrow from the strings in args, so they are taken only after the insert above,
  // which may move the strings; args must then stay unchanged until the parser returns.
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::ostringstream out;
  std::ostringstream err;
  Parsed parsed{ParseCommandLine(static_cast<int>(argv.size()), argv.data(), out, err), "", ""};
  parsed.out = out.str();
  parsed.err = err.str();
  return parsed;
}

TEST(CliOptions, DefaultsAreA4LandscapeWithTheRecordsOtherDefaults) {
  const Parsed p = Parse({"plan.dxf", "drawings"});
  ASSERT_TRUE(p.outcome.Run) << p.err;
  const CliOptions& o = p.outcome.Options;
  EXPECT_EQ(o.Inputs, (std::vector<std::string>{"plan.dxf", "drawings"}));
  EXPECT_TRUE(o.OutputDir.empty());
  EXPECT_TRUE(o.CombineFile.empty());
  EXPECT_FALSE(o.Quiet);

  // Starts from the shared defaults and changes only what the command line sets differently, so
  // the comparison of whole records also catches a field the parser altered by mistake.
  TsgExportParams expected = kDefaultExportParams;
  expected.PageWidth = 297.0;
  expected.PageHeight = 210.0;
  // The command line's PDFs are searchable unless told otherwise.
  expected.SearchableText = true;
  EXPECT_EQ(o.Params, expected);
  // Checked as plain numbers too, because the comparison above would follow a change of
  // kDefaultExportParams without noticing it.
  EXPECT_EQ(o.Params.Quality, 0.025);
  EXPECT_EQ(o.Params.LayoutExportMode, 3);
}

TEST(CliOptions, EachOptionLandsInTheRecord) {
  struct Case {
    std::vector<std::string> args;
    void (*check)(const CliOptions&);
  };
  // Rows hold options only; the loop below adds the input. The two quality rows are the ends of
  // the accepted range, 1 giving 0.001 and 1000 giving 1.0.
  const Case cases[] = {
      {{"--layout-paper", "--pdf-layers", "--no-text-layer"},
       [](const CliOptions& o) {
         EXPECT_TRUE(o.Params.UsePlotSettings);
         EXPECT_TRUE(o.Params.PdfLayers);
         EXPECT_FALSE(o.Params.SearchableText);
         EXPECT_EQ(o.Params.PlotStyleTable, "");
       }},
      {{"--plot-style", "auto"},
       [](const CliOptions& o) { EXPECT_EQ(o.Params.PlotStyleTable, "auto"); }},
      {{"--plot-style", "monochrome.ctb"},
       [](const CliOptions& o) { EXPECT_EQ(o.Params.PlotStyleTable, "monochrome.ctb"); }},
      {{"--page", "A3", "--orientation", "portrait"},
       [](const CliOptions& o) {
         EXPECT_EQ(o.Params.PageWidth, 297.0);
         EXPECT_EQ(o.Params.PageHeight, 420.0);
       }},
      {{"--page", "a3"},
       [](const CliOptions& o) {
         EXPECT_EQ(o.Params.PageWidth, 420.0);
         EXPECT_EQ(o.Params.PageHeight, 297.0);
       }},
      {{"--page", "ansi d", "--orientation", "Landscape"},
       [](const CliOptions& o) {
         EXPECT_EQ(o.Params.PageWidth, 863.6);
         EXPECT_EQ(o.Params.PageHeight, 558.8);
       }},
      {{"--page", "Note", "--orientation", "portrait"},
       [](const CliOptions& o) { EXPECT_EQ(o.Params.PageWidth, 190.0); }},
      {{"--page", "Ledger"}, [](const CliOptions& o) { EXPECT_EQ(o.Params.PageWidth, 431.8); }},
      {{"--page", "100x200"},
       [](const CliOptions& o) {
         // The default landscape orientation applies to typed sizes as well: 100x200 is turned so
         // that the longer side becomes the width.
         EXPECT_EQ(o.Params.PageWidth, 200.0);
         EXPECT_EQ(o.Params.PageHeight, 100.0);
       }},
      {{"--page", "100.5 X 50", "--orientation", "portrait"},
       [](const CliOptions& o) {
         // Portrait makes the shorter side the width whichever number was typed first, so 100.5 X
         // 50 comes out as 50 by 100.5.
         EXPECT_EQ(o.Params.PageWidth, 50.0);
         EXPECT_EQ(o.Params.PageHeight, 100.5);
       }},
      {{"--margin", "2.5"}, [](const CliOptions& o) { EXPECT_EQ(o.Params.Margin, 2.5); }},
      {{"--margin", "0"}, [](const CliOptions& o) { EXPECT_EQ(o.Params.Margin, 0.0); }},
      {{"--draw-mode", "bw"}, [](const CliOptions& o) { EXPECT_EQ(o.Params.DrawMode, 1); }},
      {{"--draw-mode", "GRAY"}, [](const CliOptions& o) { EXPECT_EQ(o.Params.DrawMode, 2); }},
      {{"--draw-mode", "color"}, [](const CliOptions& o) { EXPECT_EQ(o.Params.DrawMode, 0); }},
      {{"--background", "FF8000", "--default-color", "#0000ff"},
       [](const CliOptions& o) {
         // The digits are typed as RRGGBB and stored in reverse: FF is red, 80 green and 00 blue,
         // which gives 0x0080FF.
         EXPECT_EQ(o.Params.BackgroundColor, 0x0080FFu);  // red in the low byte
         EXPECT_EQ(o.Params.DefaultColor, 0xFF0000u);
       }},
      {{"--quality", "1"}, [](const CliOptions& o) { EXPECT_EQ(o.Params.Quality, 0.001); }},
      {{"--quality", "1000"}, [](const CliOptions& o) { EXPECT_EQ(o.Params.Quality, 1.0); }},
      {{"--layouts", "model"},
       [](const CliOptions& o) { EXPECT_EQ(o.Params.LayoutExportMode, 0); }},
      {{"--layouts", "paper"},
       [](const CliOptions& o) { EXPECT_EQ(o.Params.LayoutExportMode, 1); }},
      {{"--layouts", "all"}, [](const CliOptions& o) { EXPECT_EQ(o.Params.LayoutExportMode, 3); }},
      {{"--all-layers", "--lineweights"},
       [](const CliOptions& o) {
         EXPECT_TRUE(o.Params.AllLayers);
         EXPECT_EQ(o.Params.LineWeightScale, 1.0);
       }},
      {{"--layout", "Sheet 1"},
       [](const CliOptions& o) {
         // One option sets two fields: mode 2 selects by name, beside 0 for model, 1 for paper and
         // 3 for all.
         EXPECT_EQ(o.Params.LayoutExportMode, 2);
         EXPECT_EQ(o.Params.LayoutNameExportMode, "Sheet 1");
       }},
      {{"--title", "Plan (rev. é)", "--author", "Me", "--subject", "S", "--keywords", "k"},
       [](const CliOptions& o) {
         EXPECT_EQ(o.Params.Title, "Plan (rev. é)");
         EXPECT_EQ(o.Params.Author, "Me");
         EXPECT_EQ(o.Params.Subject, "S");
         EXPECT_EQ(o.Params.Keywords, "k");
       }},
      {{"-o", "out/pdfs", "-q"},
       [](const CliOptions& o) {
         EXPECT_EQ(o.OutputDir, "out/pdfs");
         EXPECT_TRUE(o.Quiet);
       }},
      {{"--combine", "all.pdf"}, [](const CliOptions& o) { EXPECT_EQ(o.CombineFile, "all.pdf"); }},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back("plan.dxf");
    const Parsed p = Parse(args);
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // A refused row ends the whole test here, as its options can't be judged; a failed expectation
    // inside check lets the later rows run.
    ASSERT_TRUE(p.outcome.Run) << p.err;
    c.check(p.outcome.Options);
  }
}

TEST(CliOptions, UsageErrorsExitWithTwoAndNameTheBadValue) {
  struct Case {
    std::vector<std::string> args;
    std::string named;  // what the message must mention
  };
  // Each row carries its own input, because the empty one tests a line without any. The 0 is
  // looked for in quotes, since a bare 0 would also match a number such as 1000. The margin of 105
  // fails on the height of a landscape A4 page: 210 - 2 * 105 = 0.
  const Case cases[] = {
      {{"--page", "A9", "x.dxf"}, "A9"},
      {{"--page", "0x100", "x.dxf"}, "0x100"},
      {{"--page", "-5x100", "x.dxf"}, "-5x100"},
      {{"--page", "", "x.dxf"}, "page format"},
      {{"--quality", "0", "x.dxf"}, "\"0\""},
      {{"--quality", "1001", "x.dxf"}, "1001"},
      {{"--quality", "2.5", "x.dxf"}, "2.5"},
      {{"--orientation", "sideways", "x.dxf"}, "sideways"},
      {{"--draw-mode", "sepia", "x.dxf"}, "sepia"},
      {{"--background", "12345", "x.dxf"}, "12345"},
      {{"--default-color", "GGGGGG", "x.dxf"}, "GGGGGG"},
      {{"--margin", "-1", "x.dxf"}, "-1"},
      {{"--margin", "2,5", "x.dxf"}, "2,5"},
      {{"--margin", "105", "x.dxf"}, "105"},  // nothing left of an A4 page
      {{"--layouts", "some", "x.dxf"}, "some"},
      {{"--frobnicate", "x.dxf"}, "--frobnicate"},
      {{}, "INPUT"},
      {{"-o", "out", "-c", "all.pdf", "x.dxf"}, "--combine"},
      {{"--layout", "A", "--layouts", "paper", "x.dxf"}, "--layout"},
      // A table that cannot be used stops the run before any drawing.
      {{"--plot-style", "/nonexistent/pens.ctb", "x.dxf"}, "/nonexistent/pens.ctb"},
      {{"--plot-style", "/dev/null", "x.dxf"}, "/dev/null"},
  };
  for (const Case& c : cases) {
    const Parsed p = Parse(c.args);
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_FALSE(p.outcome.Run);
    EXPECT_EQ(p.outcome.ExitCode, kExitUsage);
    EXPECT_NE(p.err.find(c.named), std::string::npos) << p.err;
    EXPECT_EQ(p.out, "");
  }
}

TEST(CliOptions, HelpAndVersionExitWithZero) {
  const Parsed help = Parse({"--help"});
  EXPECT_FALSE(help.outcome.Run);
  EXPECT_EQ(help.outcome.ExitCode, kExitConverted);
  EXPECT_NE(help.out.find("--page"), std::string::npos);
  EXPECT_NE(help.out.find("ARCH E1"), std::string::npos);

  const Parsed version = Parse({"--version"});
  EXPECT_FALSE(version.outcome.Run);
  EXPECT_EQ(version.outcome.ExitCode, kExitConverted);
  EXPECT_EQ(version.out.rfind("plotwright-cli ", 0), 0u);
}

TEST(ParsePageOption, EveryFormatOfTheTableAnswersToItsLeadingName) {
  for (const TsgPageFormat& format : kPageFormats) {
    const std::string name(PageFormatName(format));
    std::string lower = name;
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can hold.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string& spelled : {name, lower}) {
      const auto size = ParsePageOption(spelled);
      ASSERT_TRUE(size.has_value()) << spelled;
      EXPECT_EQ(size->Width, format.Width) << spelled;
      // The size comes back as the table has it; turning it to the orientation is a matter for
      // ParseCommandLine.
      EXPECT_EQ(size->Height, format.Height) << spelled;
    }
  }
  // Names that are a prefix of another stay distinct.
  EXPECT_EQ(ParsePageOption("ANSI E")->Width, 863.6);
  // The whole name has to match: stopping at ANSI E would give 863.6 here instead of 1117.6.
  EXPECT_EQ(ParsePageOption("ANSI E1")->Width, 1117.6);
  EXPECT_EQ(ParsePageOption("Letter")->Width, 215.9);
  EXPECT_EQ(ParsePageOption("Half Letter")->Width, 139.7);
  EXPECT_FALSE(ParsePageOption("A").has_value());
  EXPECT_FALSE(ParsePageOption("x").has_value());
  EXPECT_FALSE(ParsePageOption("100x").has_value());
  // Exponents and nan are forms that strtod would take as numbers, but a page size has to be
  // written in plain digits.
  EXPECT_FALSE(ParsePageOption("1e9x100").has_value());
  EXPECT_FALSE(ParsePageOption("nanx100").has_value());
}

}  // namespace
}  // namespace plotwright
