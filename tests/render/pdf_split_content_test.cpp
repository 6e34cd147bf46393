// Pages whose content is written as several streams compressed on a second
// thread. Their own executable, labelled "threads", so the ThreadSanitizer
// build runs them with the other tests of work done on several threads.
#include <gtest/gtest.h>

#include <functional>

#include "fake_image.h"
#include "pdf_check.h"
#include "pdf_export_fixture.h"
#include "render/pdf_export.h"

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

}  // namespace
}  // namespace plotwright
