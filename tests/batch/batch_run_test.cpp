// Whole runs over small lists with a converter that writes tiny PDFs.
#include "batch/batch_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/batch_error.h"
#include "batch_test_support.h"

namespace plotwright {
namespace {

using testing::FakeConverter;
using testing::ReadPdf;
using testing::ScratchDir;
using testing::WriteText;
namespace fs = std::filesystem;

// Records every callback as one line, in order.
struct Recorder {
  // One list takes the lines of all the callbacks, so a test can check the order between kinds of
  // event and not just within one kind.
  std::vector<std::string> events;
  // Points at the local run inside RunBatch, so it is meaningful only during that call. It is used
  // only when a completed row matches stop_after_completed.
  BatchRun* run = nullptr;
  int stop_after_completed = -1;  // request a stop once this row completed

  // The lambdas capture this, so the recorder must stay in place and outlive the run that holds
  // the callbacks.
  BatchCallbacks Callbacks() {
    BatchCallbacks cb;
    cb.OnStatus = [this](std::size_t i, BatchFileStatus s) {
      events.push_back(std::to_string(i) +
                       (s == BatchFileStatus::Converting ? " converting" : " completed"));
      // The index is cast to int so that the comparison is signed and the default of -1 matches no
      // row. The stop is requested from inside the callback, while Run() is still working through
      // the list.
      if (s == BatchFileStatus::Completed && static_cast<int>(i) == stop_after_completed) {
        run->RequestStop();
      }
    };
    cb.OnFileFailed = [this](std::size_t i, const std::string& message) {
      events.push_back(std::to_string(i) + " failed: " + message);
    };
    cb.OnCompletion = [this](const BatchResult& r) {
      events.push_back("completion " + std::to_string(r.Converted) + "/" +
                       std::to_string(r.Failed));
    };
    cb.OnFinished = [this](const BatchResult&) { events.push_back("finished"); };
    return cb;
  }
};

class BatchRunTest : public ::testing::Test {
 protected:
  // A drawing file in the source folder; its text is what the fake converter reads.
  BatchItem Drawing(const std::string& name, const std::string& text,
                    const std::string& subfolder = "src") {
    const fs::path folder = dir / subfolder;
    fs::create_directories(folder);
    WriteText(folder / name, text);
    return BatchItem{name, folder / name};
  }

  // Builds, runs and discards one BatchRun wired to the fixture's converter and recorder. The
  // recorder gets the run's address before Run(), because a status callback may need it to request
  // a stop.
  BatchResult RunBatch(std::vector<BatchItem> items, BatchOptions options) {
    BatchRun run(std::move(items), std::move(options), converter, recorder.Callbacks());
    recorder.run = &run;
    BatchResult result = run.Run();
    // Copied out before the local run goes away, so tests can still look at the folder afterwards.
    temp_folder = run.TempFolder();
    return result;
  }

  // Declared first and therefore destroyed last: the folder outlives the other members.
  ScratchDir dir;
  FakeConverter converter;
  Recorder recorder;
  fs::path temp_folder;
};

TEST_F(BatchRunTest, OutputFolderReceivesOnePdfPerDrawingAndFailuresAreReported) {
  BatchOptions options;
  options.OutPath = dir / "out";  // created, being only one level deep
  options.ExportParams.Title = "Plans";
  const BatchResult result =
      RunBatch({Drawing("a.dxf", "110"), Drawing("B.DWG", "load-error"),
                Drawing("c.dwg", "export-error"), Drawing("d.dxf", "140 150")},
               options);

  // Row 1 fails while loading and so has no "converting" line, whereas row 2 loads, shows
  // "converting" and fails in its export. A failed row never reaches "completed", and the rows
  // after it still run.
  EXPECT_EQ(recorder.events,
            (std::vector<std::string>{"0 converting", "0 completed", "1 failed: damaged drawing",
                                      "2 converting", "2 failed: nothing to draw", "3 converting",
                                      "3 completed", "completion 2/2", "finished"}));
  EXPECT_EQ(result.Converted, 2u);
  EXPECT_EQ(result.Failed, 2u);
  EXPECT_FALSE(result.Stopped);

  EXPECT_EQ(ReadPdf(dir / "out" / "a.pdf").widths, std::vector<int>{110});
  EXPECT_EQ(ReadPdf(dir / "out" / "d.pdf").widths, (std::vector<int>{140, 150}));
  EXPECT_FALSE(fs::exists(dir / "out" / "B.pdf"));
  EXPECT_FALSE(fs::exists(dir / "out" / "c.pdf"));

  // The fake converter records a call before it can throw, so the drawing that fails to load
  // counts too. B.DWG also shows that an upper-case extension selects the DWG reader.
  ASSERT_EQ(converter.calls.size(), 4u);
  EXPECT_EQ(converter.calls[0].kind, DrawingKind::Dxf);
  EXPECT_EQ(converter.calls[1].kind, DrawingKind::Dwg);
  EXPECT_EQ(converter.calls[2].kind, DrawingKind::Dwg);
  ASSERT_FALSE(converter.params_seen.empty());
  EXPECT_EQ(converter.params_seen[0].Title, "Plans");
}

TEST_F(BatchRunTest, OnlyTheLastLevelOfTheOutputFolderIsCreated) {
  BatchOptions options;
  // Two levels are missing here. The run fails every row rather than creating "missing" on the way
  // to "out".
  options.OutPath = dir / "missing" / "out";
  const BatchResult result = RunBatch({Drawing("a.dxf", "110"), Drawing("b.dxf", "120")}, options);
  EXPECT_EQ(result.Converted, 0u);
  EXPECT_EQ(result.Failed, 2u);
  ASSERT_EQ(recorder.events.size(), 4u);
  EXPECT_NE(recorder.events[0].find("0 failed: cannot create the output folder"), std::string::npos)
      << recorder.events[0];
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST_F(BatchRunTest, SameAsSourceWritesBesideEachDrawingUnderItsOwnName) {
  BatchOptions options;
  options.SameAsSource = true;
  options.OutPath = dir / "ignored";
  // Both drawings give plan.pdf, which is possible only because each PDF lands in its own source
  // folder.
  BatchItem first = Drawing("plan.dwg", "110", "one");
  first.Name = "shown name.dwg";  // the row's text does not name the file beside the drawing
  const BatchResult result = RunBatch({first, Drawing("plan.dxf", "120", "two")}, options);
  EXPECT_EQ(result.Converted, 2u);
  EXPECT_EQ(ReadPdf(dir / "one" / "plan.pdf").widths, std::vector<int>{110});
  EXPECT_EQ(ReadPdf(dir / "two" / "plan.pdf").widths, std::vector<int>{120});
  EXPECT_FALSE(fs::exists(dir / "ignored"));
}

TEST_F(BatchRunTest, DrawingsDifferingOnlyInExtensionShareOnePdfAndTheLaterWins) {
  BatchOptions options;
  options.OutPath = dir / "out";
  // Both rows map to out/plan.pdf. The second export replaces the first, so width 120 remains and
  // 110 is gone.
  RunBatch({Drawing("plan.dwg", "110"), Drawing("plan.dxf", "120")}, options);
  EXPECT_EQ(ReadPdf(dir / "out" / "plan.pdf").widths, std::vector<int>{120});
}

TEST_F(BatchRunTest, CombinedRunMergesInListOrderSetsTheInformationAndRemovesTheTempFolder) {
  BatchOptions options;
  options.AllInOne = true;
  options.OutPath = dir / "all.pdf";
  options.TempDir = dir / "temp";
  // Starts out empty, so that the is_empty check further down proves the run left nothing behind.
  fs::create_directory(options.TempDir);
  options.ExportParams.Title = "Site plan é";
  options.ExportParams.Author = "A. Author";
  options.ExportParams.Subject = "Subject";
  options.ExportParams.Keywords = "k1, k2";
  const BatchResult result = RunBatch({Drawing("a.dwg", "110 111"), Drawing("b.dxf", "load-error"),
                                       Drawing("c.dxf", "export-error"), Drawing("d.dxf", "130")},
                                      options);

  EXPECT_TRUE(result.Combined);
  EXPECT_EQ(result.CombineError, "");
  EXPECT_EQ(recorder.events.back(), "finished");
  // The completion line is the last but one: its counts are reported before "finished", which
  // closes the run.
  EXPECT_EQ(recorder.events[recorder.events.size() - 2], "completion 2/2");

  const auto pdf = ReadPdf(dir / "all.pdf");
  // Row a gives pages 110 and 111, rows b and c fail and add nothing, and row d gives 130. The
  // gaps do not disturb the list order.
  EXPECT_EQ(pdf.widths, (std::vector<int>{110, 111, 130}));
  EXPECT_EQ(pdf.info.at("/Title"), "Site plan é");
  EXPECT_EQ(pdf.info.at("/Author"), "A. Author");
  EXPECT_EQ(pdf.info.at("/Subject"), "Subject");
  EXPECT_EQ(pdf.info.at("/Keywords"), "k1, k2");
  EXPECT_EQ(pdf.info.at("/Creator"), "Plotwright (https://plotwright.example.org)");
  // The trailing space is part of the expected value.
  EXPECT_EQ(pdf.info.at("/Producer"), "Plotwright ");
  EXPECT_TRUE(testing::QpdfCheckPasses(dir / "all.pdf"));

  // The intermediate PDFs went into a dated folder under TempDir, now removed.
  ASSERT_EQ(converter.calls.size(), 4u);
  // The path the fake converter was told to export to, which in a combined run is an intermediate
  // file and not OutPath.
  const fs::path intermediate = converter.calls[0].output;
  EXPECT_EQ(intermediate.filename(), "a.pdf");
  EXPECT_EQ(intermediate.parent_path().parent_path(), options.TempDir);
  // Searching backwards from position 0 can match only the first character, so this tests that the
  // folder name starts with "y".
  EXPECT_EQ(intermediate.parent_path().filename().string().rfind('y', 0), 0u);
  EXPECT_EQ(intermediate.parent_path(), temp_folder);
  EXPECT_FALSE(fs::exists(temp_folder));
  EXPECT_TRUE(fs::is_empty(options.TempDir));
  // The combined PDF is written into this folder, so a leftover partial file would show up beside
  // it.
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
  }
}

TEST_F(BatchRunTest, CombinedRunKeepsTheOtherDrawingsWhenTheFirstFails) {
  BatchOptions options;
  options.AllInOne = true;
  options.OutPath = dir / "all.pdf";
  options.TempDir = dir.path();
  // The first row loads but exports nothing, so the merge has to begin with the second drawing's
  // PDF.
  const BatchResult result =
      RunBatch({Drawing("a.dxf", "export-error"), Drawing("b.dxf", "120"), Drawing("c.dxf", "130")},
               options);
  EXPECT_TRUE(result.Combined);
  EXPECT_EQ(ReadPdf(dir / "all.pdf").widths, (std::vector<int>{120, 130}));
}

TEST_F(BatchRunTest, CombinedRunOfOneDrawingIsThatDrawingWithTheNewInformation) {
  BatchOptions options;
  options.AllInOne = true;
  options.OutPath = dir / "one.pdf";
  options.TempDir = dir.path();
  const BatchResult result = RunBatch({Drawing("a.dxf", "110")}, options);
  EXPECT_TRUE(result.Combined);
  const auto pdf = ReadPdf(dir / "one.pdf");
  EXPECT_EQ(pdf.widths, std::vector<int>{110});
  EXPECT_EQ(pdf.info.at("/Producer"), "Plotwright ");
  // at() throws for an absent key, so this also requires an empty title to be written as an entry.
  EXPECT_EQ(pdf.info.at("/Title"), "");
}

TEST_F(BatchRunTest, CombinedRowsOfTheSameNameEachAppearOnce) {
  BatchOptions options;
  options.AllInOne = true;
  options.OutPath = dir / "all.pdf";
  options.TempDir = dir.path();
  // All three rows would give plan.pdf in the temporary folder. The intermediates must therefore
  // be kept apart, or the merge would show one drawing twice and lose another, unlike separate
  // output, where the later PDF wins.
  RunBatch({Drawing("plan.dxf", "110", "one"), Drawing("plan.dxf", "120", "two"),
            Drawing("plan.dwg", "130", "two")},
           options);
  EXPECT_EQ(ReadPdf(dir / "all.pdf").widths, (std::vector<int>{110, 120, 130}));
}

TEST_F(BatchRunTest, CombinedRunWithoutAnyLoadedDrawingMergesNothingAndMakesNoFolder) {
  BatchOptions options;
  options.AllInOne = true;
  options.OutPath = dir / "all.pdf";
  options.TempDir = dir / "temp";
  fs::create_directory(options.TempDir);
  const BatchResult result =
      RunBatch({Drawing("a.dxf", "load-error"), BatchItem{"gone.dxf", dir / "gone.dxf"}}, options);
  EXPECT_FALSE(result.Combined);
  EXPECT_NE(result.CombineError, "");
  EXPECT_EQ(recorder.events,
            (std::vector<std::string>{"0 failed: damaged drawing", "1 failed: cannot open gone.dxf",
                                      "finished"}));
  EXPECT_FALSE(fs::exists(dir / "all.pdf"));
  EXPECT_TRUE(fs::is_empty(options.TempDir));
}

TEST_F(BatchRunTest, CombinedRunWhoseMergeFailsKeepsTheSeparatePdfsAndSaysWhere) {
  BatchOptions options;
  options.AllInOne = true;
  // The parent folder does not exist, so the conversion succeeds and only the final merge fails.
  options.OutPath = dir / "no such folder" / "all.pdf";
  options.TempDir = dir.path();
  const BatchResult result = RunBatch({Drawing("a.dxf", "110")}, options);
  EXPECT_FALSE(result.Combined);
  // The error text has to contain the temporary folder, since that is where the user finds the
  // PDFs that were already converted.
  EXPECT_NE(result.CombineError.find(temp_folder.string()), std::string::npos)
      << result.CombineError;
  EXPECT_TRUE(fs::exists(temp_folder / "a.pdf"));
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"0 converting", "0 completed", "finished"}));
}

TEST_F(BatchRunTest, StopRequestEndsTheRunBeforeTheNextFile) {
  BatchOptions options;
  options.OutPath = dir / "out";
  // The stop is requested during row 0's "completed" callback, so row 0 counts as converted and
  // row 1 is never loaded. A stopped run reports no completion line.
  recorder.stop_after_completed = 0;
  const BatchResult result = RunBatch({Drawing("a.dxf", "110"), Drawing("b.dxf", "120")}, options);
  EXPECT_TRUE(result.Stopped);
  EXPECT_EQ(result.Converted, 1u);
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"0 converting", "0 completed", "finished"}));
  EXPECT_EQ(converter.calls.size(), 1u);
  EXPECT_TRUE(fs::exists(dir / "out" / "a.pdf"));
  EXPECT_FALSE(fs::exists(dir / "out" / "b.pdf"));
}

TEST_F(BatchRunTest, StoppedCombinedRunWritesNoCombinedPdfAndLeavesNoTempFolder) {
  BatchOptions options;
  options.AllInOne = true;
  options.OutPath = dir / "all.pdf";
  options.TempDir = dir / "temp";
  fs::create_directory(options.TempDir);
  recorder.stop_after_completed = 0;
  // Row 0 has already produced an intermediate PDF when the stop arrives. The run must drop it and
  // its folder instead of merging a partial list.
  const BatchResult result = RunBatch({Drawing("a.dxf", "110"), Drawing("b.dxf", "120")}, options);
  EXPECT_TRUE(result.Stopped);
  EXPECT_FALSE(result.Combined);
  EXPECT_FALSE(fs::exists(dir / "all.pdf"));
  EXPECT_TRUE(fs::is_empty(options.TempDir));
}

TEST_F(BatchRunTest, StopRequestedBeforeTheRunConvertsNothing) {
  BatchOptions options;
  options.OutPath = dir / "out";
  // Built by hand because RunBatch calls Run() at once, leaving no moment to request the stop
  // first. The request must survive until Run() starts.
  BatchRun run({Drawing("a.dxf", "110")}, options, converter, recorder.Callbacks());
  run.RequestStop();
  const BatchResult result = run.Run();
  EXPECT_TRUE(result.Stopped);
  EXPECT_TRUE(converter.calls.empty());
  EXPECT_EQ(recorder.events, std::vector<std::string>{"finished"});
}

TEST_F(BatchRunTest, EmptyListOnlyFinishes) {
  BatchOptions options;
  options.AllInOne = true;
  options.OutPath = dir / "all.pdf";
  const BatchResult result = RunBatch({}, options);
  EXPECT_EQ(recorder.events, std::vector<std::string>{"finished"});
  EXPECT_FALSE(result.Combined);
  // An empty list is not a failed merge, so there is no error text. A list whose drawings all fail
  // to load does set one.
  EXPECT_EQ(result.CombineError, "");
}

TEST_F(BatchRunTest, ARunCanBeStartedOnlyOnce) {
  BatchOptions options;
  options.OutPath = dir / "out";
  // Callbacks are left out, so a run must work without them. Even a run over an empty list uses up
  // the single start.
  BatchRun run({}, options, converter);
  run.Run();
  EXPECT_THROW(run.Run(), EBatchError);
}

TEST_F(BatchRunTest, TheBuiltInConverterReportsMissingFilesAndMissingReaders) {
  auto real = MakeDrawingConverter();
  const BatchItem item = Drawing("plan.dwg", "110");
  try {
    // FAIL() returns from the test and does not throw, so the catch block below sees only
    // exceptions from the converter.
    real->Load(item.Path, DrawingKind::Dwg);
    // Once the readers are linked in, loading a non-drawing must still fail.
    FAIL() << "a text file was read as a drawing";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()), "");
  }
  try {
    real->Load(dir / "missing.dxf", DrawingKind::Dxf);
    FAIL() << "a missing file was read";
  } catch (const std::exception& e) {
    // The message has to name the file, so that a user with a long list can tell which one is
    // missing.
    EXPECT_NE(std::string(e.what()).find("missing.dxf"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace plotwright
