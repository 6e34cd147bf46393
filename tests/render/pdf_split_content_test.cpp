// Pages whose content is written as several streams compressed on a second
// thread. Their own executable, labelled "threads", so the ThreadSanitizer
// build runs them with the other tests of work done on several threads.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "fake_image.h"
#include "pdf_check.h"
#include "pdf_export_fixture.h"
#include "render/pdf_export.h"
#include "render/render_errors.h"

namespace plotwright {
namespace {

using testing::A4Landscape;
using testing::Box;
using testing::Export;
using testing::FakeDrawing;
using testing::FakeImage;
using testing::ThreadCount;

std::shared_ptr<FakeDrawing> OneLayout(std::function<void(TsgOutputHooks&, const TRect&)> draw) {
  auto drawing = std::make_shared<FakeDrawing>();
  drawing->Layouts.push_back({"Model", Box(0, 0, 100, 50), std::nullopt, 1, std::move(draw)});
  return drawing;
}

// Many short lines: page content of a few hundred kilobytes.
void DrawManyLines(TsgOutputHooks& hooks, const TRect&) {
  for (std::int32_t i = 0; i < 12000; ++i) {
    const TPoint line[] = {{i % 4000, i / 7}, {(i * 7) % 4000, i % 1500}};
    hooks.OnPolyline(line);
  }
}

// A page whose content is split is listed as an array of streams that
// concatenate to the content written whole; the file stays sound (the later
// pieces are numbered after every other object), and the small page after it
// keeps its objects and content.
TEST(PdfExport, LargePageContentIsSplitIntoStreamsThatConcatenateToTheWhole) {
  auto drawing = OneLayout(DrawManyLines);
  drawing->Layouts.push_back(
      {"Layout1", Box(0, 0, 10, 10), std::nullopt, 1, [](TsgOutputHooks& hooks, const TRect&) {
         const TPoint line[] = {{0, 0}, {10, 10}};
         hooks.OnPolyline(line);
       }});
  auto export_with = [&](std::size_t piece_size) {
    FakeImage image(drawing);
    TsgPDFExport exporter(image);
    exporter.ApplyParams(A4Landscape());
    exporter.SetContentPieceSize(piece_size);
    return Export(exporter);
  };
  const std::string whole = export_with(TpdfStrings::kPieceSize);
  const std::string split = export_with(30000);
  testing::ExpectSoundPdf(split);
  EXPECT_NE(whole.find("/Contents 5 0 R\r\n"), std::string::npos);
  EXPECT_NE(split.find("/Contents [5 0 R 9 0 R 10 0 R "), std::string::npos);
  EXPECT_NE(split.find("/Contents 7 0 R\r\n"), std::string::npos);

  const auto whole_streams = testing::Streams(whole);
  const auto split_streams = testing::Streams(split);
  ASSERT_EQ(whole_streams.size(), 2u);
  ASSERT_GT(split_streams.size(), 5u);
  // File order: the first piece, the later ones, then the second page.
  std::string joined;
  for (std::size_t k = 0; k + 1 < split_streams.size(); ++k) joined += split_streams[k];
  EXPECT_TRUE(joined == whole_streams[0]);
  EXPECT_TRUE(split_streams.back() == whole_streams[1]);
}

// An error in the middle of a page, after pieces went to the compression
// thread, leaves no thread running.
TEST(PdfExport, AnErrorWhileDrawingASplitPageStopsItsCompression) {
  const std::size_t before = ThreadCount();
  auto drawing = OneLayout([](TsgOutputHooks& hooks, const TRect& rect) {
    DrawManyLines(hooks, rect);
    throw std::runtime_error("drawing failed");
  });
  FakeImage image(drawing);
  TsgPDFExport exporter(image);
  exporter.ApplyParams(A4Landscape());
  exporter.SetContentPieceSize(4096);
  EXPECT_THROW(Export(exporter), std::runtime_error);
  EXPECT_EQ(ThreadCount(), before);
}

// Blocks kept from several threads at once: the first ones stay in memory up
// to the threshold, the rest go to the file, and every block reads back as
// it was given.
TEST(PdfSpill, BlocksPastTheThresholdGoToTheFileAndReadBackIntact) {
  TpdfSpill spill(5000);
  constexpr int kThreads = 3;
  constexpr int kBlocks = 40;
  std::vector<std::vector<std::pair<std::string, TpdfSpill::Block>>> kept(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&spill, &kept, t] {
      for (int b = 0; b < kBlocks; ++b) {
        std::string bytes(static_cast<std::size_t>(1 + (b * 37 + t * 101) % 700), '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) {
          bytes[i] = static_cast<char>(i * 7 + static_cast<std::size_t>(b + 13 * t));
        }
        TpdfSpill::Block block =
            b % 2 == 0 ? spill.Keep(std::string_view(bytes)) : spill.Keep(std::string(bytes));
        kept[static_cast<std::size_t>(t)].emplace_back(std::move(bytes), std::move(block));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_TRUE(spill.Spilled());
  std::size_t in_memory = 0;
  std::size_t spilled = 0;
  for (const auto& list : kept) {
    for (const auto& [bytes, block] : list) {
      ASSERT_EQ(block.size, bytes.size());
      if (block.spilled) {
        ++spilled;
        std::ostringstream out;
        spill.CopyTo(out, block.offset, block.size);
        EXPECT_TRUE(out.str() == bytes);
      } else {
        in_memory += block.size;
        EXPECT_TRUE(block.bytes == bytes);
      }
    }
  }
  EXPECT_LE(in_memory, 5000u);
  EXPECT_GT(spilled, 0u);
  spill.Reset();
  EXPECT_FALSE(spill.Spilled());
  EXPECT_FALSE(spill.Keep(std::string_view("small")).spilled);
}

// Split page content and the second page, held in a temporary file in part or
// whole, make the same file as when held in memory. A drawing of this size
// never touches the disk with the usual threshold: a folder that cannot hold
// a file is then no matter, while with no threshold it is a clear error.
TEST(PdfExport, DataHeldInATemporaryFileMakesTheSameFile) {
  auto drawing = OneLayout(DrawManyLines);
  drawing->Layouts.push_back(
      {"Layout1", Box(0, 0, 10, 10), std::nullopt, 1, [](TsgOutputHooks& hooks, const TRect&) {
         const TPoint line[] = {{0, 0}, {10, 10}};
         hooks.OnPolyline(line);
       }});
  FakeImage image(drawing);
  auto export_with = [&](std::size_t threshold, const std::filesystem::path& folder) {
    TsgPDFExport exporter(image);
    exporter.ApplyParams(A4Landscape());
    exporter.SetContentPieceSize(30000);
    exporter.SetSpill(threshold, folder);
    return Export(exporter);
  };
  const std::filesystem::path missing = "/nonexistent-plotwright-folder";
  const std::string in_memory = export_with(TpdfSpill::kDefaultThreshold, missing);
  testing::ExpectSoundPdf(in_memory);
  ASSERT_GT(testing::Streams(in_memory).size(), 5u);
  for (const std::size_t threshold : {std::size_t{0}, std::size_t{20000}}) {
    EXPECT_TRUE(export_with(threshold, {}) == in_memory) << threshold;
  }
  try {
    export_with(0, missing);
    ADD_FAILURE() << "no error without a folder for the temporary file";
  } catch (const EsgExportError& error) {
    EXPECT_NE(std::string(error.what()).find("Cannot create a temporary file in"),
              std::string::npos)
        << error.what();
  }
}

// A temporary file that cannot be written (a full disk) fails the export with
// a clear error, wherever the write came from, and leaves no thread running;
// the writer works again afterwards.
TEST(PdfExport, AFailedWriteOfTheTemporaryFileFailsTheExport) {
  const std::size_t before = ThreadCount();
  FakeImage image(OneLayout(DrawManyLines));
  TsgPDFExport exporter(image);
  exporter.ApplyParams(A4Landscape());
  exporter.SetContentPieceSize(30000);
  exporter.SetSpill(0);

  // Files of this process may not grow past a few kilobytes: writes past
  // that fail as on a full disk (the signal such a write raises is ignored).
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 20000;
  auto* const old_handler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string message;
  try {
    Export(exporter);
  } catch (const EsgExportError& error) {
    message = error.what();
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, old_handler);
  EXPECT_NE(message.find("Cannot write the temporary file of the PDF data"), std::string::npos)
      << message;
  EXPECT_EQ(ThreadCount(), before);
  testing::ExpectSoundPdf(Export(exporter));
}

}  // namespace
}  // namespace plotwright
