// The ASCII and binary DXF copies of one drawing give the same pages: every
// release of the corpus's sample drawing, compared stream by stream.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "pdf_check.h"
#include "render/drawing_export.h"

namespace plotwright {
namespace {

namespace fs = std::filesystem;

class DxfTwins : public ::testing::TestWithParam<const char*> {};

// Two content-stream lines with the same operators whose numbers differ by at
// most slack.
bool SameUpTo(const std::string& a, const std::string& b, double slack) {
  std::istringstream sa(a), sb(b);
  std::string ta, tb;
  while (sa >> ta) {
    if (!(sb >> tb)) return false;
    if (ta == tb) continue;
    double va = 0, vb = 0;
    const auto ra = std::from_chars(ta.data(), ta.data() + ta.size(), va);
    const auto rb = std::from_chars(tb.data(), tb.data() + tb.size(), vb);
    if (ra.ptr != ta.data() + ta.size() || rb.ptr != tb.data() + tb.size() ||
        std::fabs(va - vb) > slack)
      return false;
  }
  return !(sb >> tb);
}

std::vector<std::string> PageStreams(const fs::path& dxf, const fs::path& pdf) {
  ExportDrawingToPdf(dxf.string(), pdf.string(), TsgExportParams{});
  const std::string bytes = testing::ReadFile(pdf);
  fs::remove(pdf);
  return testing::Streams(bytes);
}

TEST_P(DxfTwins, AsciiAndBinaryCopiesGiveTheSamePages) {
  const fs::path corpus = fs::path(PLOTWRIGHT_CORPUS_DIR) / "dxf";
  const std::string release = GetParam();
  const fs::path ascii = corpus / ("sample_" + release + "_ascii.dxf");
  const fs::path binary = corpus / ("sample_" + release + "_binary.dxf");
  if (!fs::exists(ascii) || !fs::exists(binary))
    GTEST_SKIP() << "corpus drawings " << ascii << " and its binary copy are missing";
  const fs::path tmp = fs::temp_directory_path();
  const auto a = PageStreams(ascii, tmp / ("plotwright-twin-a-" + release + ".pdf"));
  const auto b = PageStreams(binary, tmp / ("plotwright-twin-b-" + release + ".pdf"));
  ASSERT_EQ(a.size(), b.size());
  ASSERT_FALSE(a.empty());
  // Release 12 text files keep six significant digits where binary files
  // keep every bit: there a coordinate may land one device unit (1/40 point)
  // apart; later text files keep enough digits for the very same pages.
  const double slack = release == "AC1009" ? 0.0251 : 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    const auto la = testing::Lines(a[i]), lb = testing::Lines(b[i]);
    ASSERT_EQ(la.size(), lb.size()) << "stream " << i;
    for (std::size_t k = 0; k < la.size(); ++k) {
      if (la[k] == lb[k]) continue;
      EXPECT_TRUE(SameUpTo(la[k], lb[k], slack))
          << "stream " << i << " line " << k << ": \"" << la[k] << "\" against \"" << lb[k] << "\"";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Releases, DxfTwins,
                         ::testing::Values("AC1009", "AC1015", "AC1018", "AC1021", "AC1024",
                                           "AC1027", "AC1032"));

}  // namespace
}  // namespace plotwright
