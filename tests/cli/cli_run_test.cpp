// Whole command-line runs: input gathering, output choices, messages, exit statuses.
#include "cli/cli_run.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "batch/batch_test_support.h"

namespace plotwright {
namespace {

using testing::FakeConverter;
using testing::ReadPdf;
using testing::ScratchDir;
using testing::WriteText;
namespace fs = std::filesystem;

// Calls RunCli with a fake converter on small files in a scratch folder, then checks the exit
// status, the error text and the PDFs left on disk. The text of each file steers the fake: numbers
// become the widths of its pages, while load-error and export-error make it fail. The first test
// checks CollectInputs alone, the ones built on CliRunTest share its helpers for writing drawings
// and running them, and the last starts the built program through a shell to see its real exit
// statuses.
TEST(CollectInputs, FolderGivesItsDwgThenItsDxfFilesAndMissingInputsAreListed) {
  ScratchDir dir;
  fs::create_directories(dir / "d" / "sub");
  // The mixed case and the file in sub show what a folder gives: extensions match in either case,
  // and files of lower folders are not taken.
  for (const char* name : {"b.dxf", "B.DWG", "a.dwg", "c.DXF", "notes.txt", "sub/e.dwg"}) {
    WriteText(dir / "d" / name, "1");
  }
  fs::create_directory(dir / "d" / "folder.dwg");  // a folder is not a drawing
  WriteText(dir / "plan.txt", "1");

  const CollectedInputs c =
      CollectInputs({(dir / "plan.txt").string(), (dir / "d").string(), (dir / "gone").string()});
  std::vector<std::string> names;
  for (const BatchItem& item : c.Items) names.push_back(item.Name);
  // The inputs keep their given order, and plan.txt passes because it is named directly, while
  // notes.txt in the folder does not. Names sort with capitals first, so B.DWG comes before a.dwg.
  EXPECT_EQ(names, (std::vector<std::string>{"plan.txt", "B.DWG", "a.dwg", "b.dxf", "c.DXF"}));
  ASSERT_EQ(c.Missing.size(), 1u);
  EXPECT_NE(c.Missing[0].find("gone"), std::string::npos);
}

// GoogleTest builds a new fixture object for each test, so the error text and the fake converter
// start afresh every time.
class CliRunTest : public ::testing::Test {
 protected:
  fs::path Drawing(const std::string& name, const std::string& text) {
    fs::create_directories(dir / "src");
    WriteText(dir / "src" / name, text);
    return dir / "src" / name;
  }
  // The last argument turns progress lines off, so a run without trouble leaves err empty.
  int Run(const CliOptions& options) { return RunCli(options, converter, err, false); }

  ScratchDir dir;
  FakeConverter converter;
  std::ostringstream err;
};

TEST_F(CliRunTest, EveryDrawingConvertedExitsWithZero) {
  Drawing("a.dxf", "110");
  Drawing("b.dwg", "120");
  CliOptions options;
  options.Inputs = {(dir / "src").string()};
  options.OutputDir = dir / "deep" / "out";  // created with its parents
  EXPECT_EQ(Run(options), kExitConverted) << err.str();
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(ReadPdf(dir / "deep" / "out" / "a.pdf").widths, std::vector<int>{110});
  EXPECT_EQ(ReadPdf(dir / "deep" / "out" / "b.pdf").widths, std::vector<int>{120});
}

TEST_F(CliRunTest, FailedDrawingsArePrintedAndTheRunGoesOn) {
  const fs::path bad = Drawing("bad.dxf", "load-error");
  const fs::path good = Drawing("good.dxf", "110");
  CliOptions options;
  // The good drawing comes last to show that neither a failed load nor a missing file stops the
  // run.
  options.Inputs = {bad.string(), (dir / "missing.dwg").string(), good.string()};
  EXPECT_EQ(Run(options), kExitFailed);
  EXPECT_NE(err.str().find(bad.string() + ": damaged drawing\n"), std::string::npos) << err.str();
  EXPECT_NE(err.str().find((dir / "missing.dwg").string() + ": no such file or folder\n"),
            std::string::npos)
      << err.str();
  EXPECT_TRUE(fs::exists(dir / "src" / "good.pdf"));  // beside the drawing by default
}

// Fails every drawing with a message of several lines.
class MultiLineFailure final : public DrawingConverter {
 public:
  std::unique_ptr<LoadedDrawing> Load(const fs::path&, DrawingKind) override {
    throw std::runtime_error("first line\nsecond line\r\n");
  }
};

TEST_F(CliRunTest, EachFailureIsOneLine) {
  CliOptions options;
  options.Inputs = {Drawing("a.dxf", "110").string()};
  MultiLineFailure failing;
  EXPECT_EQ(RunCli(options, failing, err, false), kExitFailed);
  // Each line-break character of the message becomes one space: the one in the middle gives one,
  // and the closing pair gives the two before the end.
  EXPECT_EQ(err.str(), (dir / "src" / "a.dxf").string() + ": first line second line  \n");
}

TEST_F(CliRunTest, CombinedRunWritesOnePdfWithTheInformationEntries) {
  CliOptions options;
  options.Inputs = {Drawing("a.dxf", "110").string(), Drawing("b.dxf", "120 121").string()};
  options.CombineFile = dir / "all.pdf";
  options.Params.Title = "All plans";
  EXPECT_EQ(Run(options), kExitConverted) << err.str();
  const auto pdf = ReadPdf(dir / "all.pdf");
  EXPECT_EQ(pdf.widths, (std::vector<int>{110, 120, 121}));
  EXPECT_EQ(pdf.info.at("/Title"), "All plans");
  EXPECT_FALSE(fs::exists(dir / "src" / "a.pdf"));
}

TEST_F(CliRunTest, TheCombinedPdfNeverReplacesADrawing) {
  const fs::path drawing = Drawing("a.dxf", "110");
  CliOptions options;
  options.Inputs = {drawing.string()};
  options.CombineFile = drawing;
  EXPECT_EQ(Run(options), kExitUsage);
  EXPECT_EQ(testing::ReadText(drawing), "110");
  // An empty call list means the clash was found before any work was handed to the converter.
  EXPECT_TRUE(converter.calls.empty());
}

TEST_F(CliRunTest, CombinedRunWithNothingConvertedFails) {
  CliOptions options;
  options.Inputs = {Drawing("a.dxf", "export-error").string()};
  options.CombineFile = dir / "all.pdf";
  EXPECT_EQ(Run(options), kExitFailed);
  EXPECT_NE(err.str().find((dir / "all.pdf").string() + ": "), std::string::npos) << err.str();
  EXPECT_FALSE(fs::exists(dir / "all.pdf"));
}

TEST_F(CliRunTest, AFolderWithoutDrawingsFails) {
  fs::create_directories(dir / "empty");
  CliOptions options;
  options.Inputs = {(dir / "empty").string()};
  EXPECT_EQ(Run(options), kExitFailed);
  EXPECT_NE(err.str().find("no drawing found"), std::string::npos);
}

TEST_F(CliRunTest, ProgressNamesEachDrawingAndTheTotal) {
  CliOptions options;
  options.Inputs = {Drawing("a.dxf", "110").string(), Drawing("b.dxf", "120").string()};
  EXPECT_EQ(RunCli(options, converter, err, true), kExitConverted);
  EXPECT_EQ(err.str(), "[1/2] " + (dir / "src" / "a.dxf").string() + "\n[2/2] " +
                           (dir / "src" / "b.dxf").string() + "\nconverted 2 of 2 drawings\n");
}

// Interrupts the program (as Ctrl-C would) while the first drawing loads.
class InterruptingConverter final : public DrawingConverter {
 public:
  explicit InterruptingConverter(DrawingConverter& inner) : inner_(inner) {}
  std::unique_ptr<LoadedDrawing> Load(const fs::path& path, DrawingKind kind) override {
    // raise returns after the signal handler has run, so the interrupt has already arrived when
    // the first drawing goes on loading. RunCli must have its handler in place by now, as the
    // default action for SIGINT would end the test program.
    if (++loads_ == 1) std::raise(SIGINT);
    return inner_.Load(path, kind);
  }

 private:
  DrawingConverter& inner_;
  int loads_ = 0;
};

TEST_F(CliRunTest, InterruptFinishesTheCurrentDrawingAndStops) {
  CliOptions options;
  options.Inputs = {Drawing("a.dxf", "110").string(), Drawing("b.dxf", "120").string()};
  InterruptingConverter interrupting(converter);
  EXPECT_EQ(RunCli(options, interrupting, err, false), kExitInterrupted);
  EXPECT_TRUE(fs::exists(dir / "src" / "a.pdf"));
  EXPECT_FALSE(fs::exists(dir / "src" / "b.pdf"));
  EXPECT_NE(err.str().find("stopped after 1 of 2"), std::string::npos) << err.str();
  // Outside a run the program's own handling of Ctrl-C is back.
  struct sigaction current {};
  sigaction(SIGINT, nullptr, &current);
  EXPECT_EQ(current.sa_handler, SIG_DFL);
}

// The installed program itself: its exit statuses as a shell sees them.
int RunProgram(const std::string& args) {
  // Only the program path is quoted here; args goes to the shell as it stands, so a caller has to
  // quote paths itself.
  const std::string command =
      std::string("'") + PLOTWRIGHT_CLI_PATH + "' " + args + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  // system returns a wait status, from which the exit status has to be extracted. The -1 stands
  // for any other ending, such as a signal, and can't be mistaken for an exit status, as those run
  // from 0 to 255.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CliProgram, ExitStatuses) {
  ScratchDir dir;
  EXPECT_EQ(RunProgram("--version"), kExitConverted);
  EXPECT_EQ(RunProgram("--help"), kExitConverted);
  EXPECT_EQ(RunProgram("--page A9 x.dxf"), kExitUsage);
  EXPECT_EQ(RunProgram("--no-such-option x.dxf"), kExitUsage);
  EXPECT_EQ(RunProgram(""), kExitUsage);
  // The line itself is well formed, so a missing file counts as a failed run and not as a usage
  // error.
  EXPECT_EQ(RunProgram("'" + (dir / "missing.dxf").string() + "'"), kExitFailed);
}

}  // namespace
}  // namespace plotwright
