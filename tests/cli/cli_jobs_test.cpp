// Several drawings at once (-j N) against one at a time: the same files with
// the same bytes, the same messages in the same order, the same exit status,
// and a combined PDF with the same pages. Real readers and the PDF writer, so
// the shared font, glyph and code-page caches are used from several threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fstream>
#include <iterator>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "batch/batch_run.h"
#include "batch/batch_test_support.h"
#include "cli/cli_run.h"

namespace plotwright {
namespace {

using testing::ScratchDir;
using testing::WriteText;
namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The merge writes a fresh document identifier each time; nothing else may differ.
std::string WithoutIds(std::string pdf) {
  static const std::regex kId(R"(/ID\s*\[\s*<[0-9a-fA-F]*>\s*<[0-9a-fA-F]*>\s*\])");
  return std::regex_replace(pdf, kId, "/ID[]");
}

// A text DXF with lines, an arc and texts in an SHX style and a TrueType style.
std::string SmallDrawing(int variant) {
  std::string s =
      "  0\nSECTION\n  2\nTABLES\n  0\nTABLE\n  2\nSTYLE\n 70\n1\n"
      "  0\nSTYLE\n  2\nSANS\n 70\n0\n 40\n0\n 41\n1\n  3\narial.ttf\n"
      "  0\nENDTAB\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n";
  for (int i = 0; i < 40; ++i) {
    const std::string x = std::to_string(i * 7 + variant), y = std::to_string((i * 13) % 50);
    s += "  0\nLINE\n  8\n0\n 62\n" + std::to_string(i % 7 + 1) + "\n 10\n" + x + "\n 20\n" + y +
         "\n 11\n" + std::to_string(i * 7 + 30) + "\n 21\n" + std::to_string(i + 5) + "\n";
  }
  s += "  0\nARC\n  8\n0\n 10\n50\n 20\n25\n 40\n" + std::to_string(10 + variant) +
       "\n 50\n10\n 51\n250\n";
  s += "  0\nTEXT\n  8\n0\n 10\n5\n 20\n60\n 40\n4\n  1\nPlan " + std::to_string(variant) +
       " \xC4\xD6\n";
  s += "  0\nTEXT\n  8\n0\n  7\nSANS\n 10\n5\n 20\n70\n 40\n5\n  1\nRoom " +
       std::to_string(variant) + " (Ω)\n";
  s += "  0\nENDSEC\n  0\nEOF\n";
  return s;
}

struct RunOutput {
  int status = 0;
  std::string messages;
  std::vector<std::string> files;  // names, sorted
};

RunOutput Convert(const std::vector<std::string>& inputs, const fs::path& out, unsigned jobs,
                  bool combine) {
  CliOptions options;
  options.Inputs = inputs;
  options.Jobs = jobs;
  if (combine) {
    options.CombineFile = out / "all.pdf";
  } else {
    options.OutputDir = out;
  }
  std::unique_ptr<DrawingConverter> converter = MakeDrawingConverter();
  std::ostringstream err;
  RunOutput result;
  result.status = RunCli(options, *converter, err, true);
  // The messages name the output, which is the one thing meant to differ.
  result.messages = std::regex_replace(err.str(), std::regex(out.string()), "OUT");
  for (const auto& entry : fs::directory_iterator(out)) {
    result.files.push_back(entry.path().filename().string());
  }
  std::sort(result.files.begin(), result.files.end());
  return result;
}

class CliJobsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "src");
    for (int i = 0; i < 6; ++i) {
      const fs::path path = dir / "src" / ("plan" + std::to_string(i) + ".dxf");
      WriteText(path, SmallDrawing(i));
      inputs.push_back(path.string());
    }
    // Failures between the drawings, each reported in its place.
    WriteText(dir / "src" / "junk.dxf", "this is not a drawing\n");
    inputs.insert(inputs.begin() + 2, (dir / "src" / "junk.dxf").string());
    WriteText(dir / "src" / "cut.dwg", "AC1015" + std::string(200, '\x01'));
    inputs.insert(inputs.begin() + 5, (dir / "src" / "cut.dwg").string());
    // Real drawings of several kinds when the corpus is at hand.
    const fs::path corpus = PLOTWRIGHT_CORPUS_DIR;
    for (const char* name :
         {"dwg/AC1032/libredwg_2018_Text.dwg", "dxf/text_alignments.dxf", "dxf/hatches_1.dxf",
          "dxf/sample_AC1015_binary.dxf", "dwg/AC1015/sample_AC1015.dwg",
          "dwg/AC1021/libredwg_2007_Text.dwg", "dwg/AC1032/example_2018.dwg",
          "dwg/AC1009/libredwg_r11_entities-2d.dwg"}) {
      if (fs::is_regular_file(corpus / name)) inputs.push_back((corpus / name).string());
    }
  }

  ScratchDir dir;
  std::vector<std::string> inputs;
};

TEST_F(CliJobsTest, SeparatePdfsAndMessagesAreThoseOfOneAtATime) {
  const RunOutput one = Convert(inputs, dir / "j1", 1, false);
  const RunOutput four = Convert(inputs, dir / "j4", 4, false);
  EXPECT_EQ(one.status, kExitFailed) << "two of the drawings are broken";
  EXPECT_EQ(four.status, one.status);
  EXPECT_EQ(four.messages, one.messages);
  ASSERT_EQ(four.files, one.files);
  EXPECT_GE(one.files.size(), 6u);
  for (const std::string& name : one.files) {
    EXPECT_TRUE(ReadBytes(dir / "j4" / name) == ReadBytes(dir / "j1" / name)) << name;
  }
  // The messages follow the list: junk.dxf's before cut.dwg's.
  const std::size_t junk = one.messages.find("junk.dxf: ");
  const std::size_t cut = one.messages.find("cut.dwg: ");
  ASSERT_NE(junk, std::string::npos) << one.messages;
  ASSERT_NE(cut, std::string::npos) << one.messages;
  EXPECT_LT(junk, cut);
}

TEST_F(CliJobsTest, CombinedPdfKeepsTheListOrder) {
  const RunOutput one = Convert(inputs, dir / "c1", 1, true);
  const RunOutput four = Convert(inputs, dir / "c4", 4, true);
  EXPECT_EQ(four.status, one.status);
  EXPECT_EQ(four.messages, one.messages);
  ASSERT_EQ(four.files, std::vector<std::string>{"all.pdf"});
  ASSERT_EQ(one.files, four.files);
  EXPECT_TRUE(WithoutIds(ReadBytes(dir / "c4" / "all.pdf")) ==
              WithoutIds(ReadBytes(dir / "c1" / "all.pdf")));
  EXPECT_TRUE(testing::QpdfCheckPasses(dir / "c4" / "all.pdf"));
}

// Interrupts the program, as Ctrl-C would, while the first drawing loads; safe
// to call from several workers.
class InterruptingConverter final : public DrawingConverter {
 public:
  std::unique_ptr<LoadedDrawing> Load(const fs::path& path, DrawingKind kind) override {
    if (loads_.fetch_add(1) == 0) {
      std::raise(SIGINT);
      raised_.store(true);
    }
    // No other drawing gets ahead of the interrupt, however the threads run.
    while (!raised_.load()) std::this_thread::yield();
    return inner_->Load(path, kind);
  }

 private:
  std::unique_ptr<DrawingConverter> inner_ = MakeDrawingConverter();
  std::atomic<int> loads_{0};
  std::atomic<bool> raised_{false};
};

TEST_F(CliJobsTest, InterruptLetsTheDrawingsBeingConvertedFinishAndStartsNoOther) {
  std::vector<std::string> plans;
  for (int i = 0; i < 6; ++i)
    plans.push_back((dir / "src" / ("plan" + std::to_string(i) + ".dxf")).string());
  CliOptions options;
  options.Inputs = plans;
  options.Jobs = 2;
  options.OutputDir = dir / "out";
  InterruptingConverter converter;
  std::ostringstream err;
  EXPECT_EQ(RunCli(options, converter, err, false), kExitInterrupted);
  // The first drawing, and the second when a worker had already taken it:
  // always a beginning of the list, and the message counts it.
  std::size_t written = 0;
  while (written < plans.size() &&
         fs::exists(dir / "out" / ("plan" + std::to_string(written) + ".pdf")))
    ++written;
  EXPECT_GE(written, 1u);
  EXPECT_LE(written, 2u);
  for (std::size_t i = written; i < plans.size(); ++i) {
    EXPECT_FALSE(fs::exists(dir / "out" / ("plan" + std::to_string(i) + ".pdf"))) << i;
  }
  EXPECT_NE(err.str().find("stopped after " + std::to_string(written) + " of 6"), std::string::npos)
      << err.str();
  struct sigaction current {};
  sigaction(SIGINT, nullptr, &current);
  EXPECT_EQ(current.sa_handler, SIG_DFL);
}

// Drawings whose export of "held" waits until the test releases it; the others
// export at once. Safe to call from several workers.
class HoldingConverter final : public DrawingConverter {
 public:
  std::unique_ptr<LoadedDrawing> Load(const fs::path& path, DrawingKind) override {
    return std::make_unique<Drawing>(*this, path.filename().string());
  }
  void Release() {
    {
      std::lock_guard guard(mutex_);
      released_ = true;
    }
    changed_.notify_all();
  }
  bool WaitForOthers(int count) {
    std::unique_lock guard(mutex_);
    return changed_.wait_for(guard, std::chrono::seconds(60),
                             [&] { return others_exported_ >= count; });
  }

 private:
  class Drawing final : public LoadedDrawing {
   public:
    Drawing(HoldingConverter& owner, std::string name) : owner_(owner), name_(std::move(name)) {}
    void ExportPdf(const fs::path& pdfPath, const TsgExportParams&) override {
      std::unique_lock guard(owner_.mutex_);
      if (name_ == "held.dxf") {
        owner_.changed_.wait(guard, [&] { return owner_.released_; });
      } else {
        ++owner_.others_exported_;
        owner_.changed_.notify_all();
      }
      testing::WritePdf(pdfPath, {100});
    }

   private:
    HoldingConverter& owner_;
    std::string name_;
  };

  std::mutex mutex_;
  std::condition_variable changed_;
  bool released_ = false;
  int others_exported_ = 0;
};

TEST_F(CliJobsTest, RowsShowTheirConversionWhileWrittenAndAreReportedInListOrder) {
  std::vector<BatchItem> items;
  for (const char* name : {"held.dxf", "b.dxf", "c.dxf"}) {
    WriteText(dir / "src" / name, "100");
    items.push_back({"", dir / "src" / name});
  }
  BatchOptions options;
  options.OutPath = dir / "rows";
  options.Jobs = 3;
  HoldingConverter converter;
  std::mutex seen_lock;
  std::vector<std::string> seen;
  BatchCallbacks callbacks;
  callbacks.OnStatus = [&](std::size_t index, BatchFileStatus status) {
    std::lock_guard guard(seen_lock);
    seen.push_back(std::to_string(index) +
                   (status == BatchFileStatus::Converting ? " converting" : " completed"));
  };
  BatchRun run(items, options, converter, callbacks);
  BatchResult result;
  std::thread runner([&] { result = run.Run(); });
  // The later rows are written while the first is held, yet nothing is said of
  // them before the first is done; the first shows that it is being converted.
  const bool others_done = converter.WaitForOthers(2);
  for (int i = 0; i < 2000; ++i) {
    std::lock_guard guard(seen_lock);
    if (!seen.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  {
    std::lock_guard guard(seen_lock);
    EXPECT_TRUE(others_done);
    EXPECT_EQ(seen, std::vector<std::string>{"0 converting"});
  }
  converter.Release();
  runner.join();
  EXPECT_EQ(result.Converted, 3u);
  EXPECT_EQ(seen, (std::vector<std::string>{"0 converting", "0 completed", "1 converting",
                                            "1 completed", "2 converting", "2 completed"}));
  for (const char* name : {"held.pdf", "b.pdf", "c.pdf"})
    EXPECT_TRUE(fs::exists(dir / "rows" / name)) << name;
}

}  // namespace
}  // namespace plotwright
