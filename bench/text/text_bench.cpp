// Text drawing: 100,000 single-line texts and 10,000 multi-line texts, half
// in an SHX style and half in a TrueType style, built in memory, prepared
// (fonts found, strings measured, multi-line text laid out) and exported to
// PDF. Prepare and export are timed separately.
//
// --texts=N and --mtexts=M replace the default counts (for profiling a
// smaller run); --pdf=PATH keeps the PDF there for a look; the remaining
// options are Google Benchmark's.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/converter.h"
#include "model/mtext.h"
#include "model/styles.h"
#include "model/texts.h"
#include "render/cad_image.h"
#include "render/drawing_export.h"
#include "render/export_params.h"

namespace plotwright {
namespace {

// The high-water mark of the whole process, so it covers building, preparing and exporting
// together and cannot fall between calls.
double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB on Linux
}

// Returns a drawing ready to export. Both loops fill model space between BeginLoad and EndLoad;
// references, loading and draw order follow, once every entity is in place. The caller times all
// of this as one preparation step.
std::unique_ptr<TsgCADImage> BuildTexts(std::int64_t texts, std::int64_t mtexts) {
  auto image = std::make_unique<TsgCADImage>();
  TsgDXFConverter& db = image->Converter();
  db.BeginLoad();
  TsgDXFStyle* shx = db.TextStyleByName("STANDARD");
  shx->PrimaryFont = "simplex.shx";
  TsgDXFStyle* tt = db.TextStyleByName("TRUETYPE");
  tt->FontName = "Arial";
  TsgDXFEntity* model = db.ModelSpaceBlock();
  std::uint32_t seed = 7;
  // A linear congruential generator that relies on unsigned wraparound. The upper 24 bits divided
  // by 2^24 give a fraction below 1, so results lie in [0, range). The fixed seed repeats the same
  // drawing on every run, as long as the order of calls stays the same.
  auto next = [&seed](double range) {
    seed = seed * 1664525u + 1013904223u;
    return range * static_cast<double>(seed >> 8) / static_cast<double>(1u << 24);
  };
  for (std::int64_t i = 0; i < texts; ++i) {
    auto t = std::make_unique<TsgDXFText>();
    t->SetStyle(i % 2 ? tt : shx);
    // %%c is the DXF control code for the diameter sign, so each string holds more than plain
    // characters.
    t->SetText("Room " + std::to_string(i) + " %%c12 area");
    t->SetPoint({next(10000.0), next(7000.0), 0});
    t->SetHeight(2.0 + next(4.0));
    t->SetRotation(next(360.0));
    TsgEntityPtr e = std::move(t);
    model->Add(e);
  }
  for (std::int64_t i = 0; i < mtexts; ++i) {
    auto m = std::make_unique<TsgDXFMText>();
    m->SetStyle(i % 2 ? tt : shx);
    // The inline codes exercise the layout: \H scales the height, \P starts a paragraph, \C sets a
    // colour and \S stacks a fraction. The number keeps the strings distinct.
    m->SetTextValue("{\\H1.5x;Note " + std::to_string(i) +
                    "}\\Pwall type {\\C1;W2} with \\S1/2; inch gap, fire rating 90 min");
    m->SetPoint({next(10000.0), next(7000.0), 0});
    m->SetHeight(2.5);
    m->SetRectWidth(40.0);
    // Cycles through the attachment points 1 to 9: i = 0 gives 1, i = 8 gives 9, i = 9 gives 1
    // again.
    m->SetAttachmentPoint(static_cast<std::uint8_t>(1 + i % 9));
    TsgEntityPtr e = std::move(m);
    model->Add(e);
  }
  db.EndLoad();
  db.ResolveReferences();
  db.LoadAll();
  db.SortDrawOrder();
  image->SetCurrentLayout(db.LayoutAt(0));
  return image;
}

// Returned by reference so that main can store the --pdf value before the benchmark runs. Empty
// means a temporary file, removed afterwards.
std::string& KeptPdf() {
  static std::string path;
  return path;
}

void BM_ExportTexts(benchmark::State& state) {
  const std::int64_t texts = state.range(0), mtexts = state.range(1);
  // The process id keeps runs going on at the same time from writing to one file.
  const std::string path = !KeptPdf().empty()
                               ? KeptPdf()
                               : (std::filesystem::temp_directory_path() /
                                  ("plotwright-text-bench-" + std::to_string(::getpid()) + ".pdf"))
                                     .string();
  TsgExportParams params;
  params.PageWidth = 1189;  // A0 landscape
  params.PageHeight = 841;
  params.LayoutExportMode = 0;
  double prepareSeconds = 0, exportSeconds = 0;
  std::uintmax_t bytes = 0;
  // The image is destroyed at the end of each pass, after t2, so its teardown counts in the
  // benchmark's own time but in neither of the two counters.
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    std::unique_ptr<TsgCADImage> image = BuildTexts(texts, mtexts);
    const auto t1 = std::chrono::steady_clock::now();
    ExportImageToPdf(*image, path, params);
    const auto t2 = std::chrono::steady_clock::now();
    prepareSeconds += std::chrono::duration<double>(t1 - t0).count();
    exportSeconds += std::chrono::duration<double>(t2 - t1).count();
    bytes = std::filesystem::file_size(path);
  }
  if (KeptPdf().empty()) std::filesystem::remove(path);
  const double n = static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * (texts + mtexts));
  state.counters["build_prepare_s"] = prepareSeconds / n;
  state.counters["export_s"] = exportSeconds / n;
  state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["peak_RSS_MB"] = PeakMegabytes();
}
// Takes "--name=VALUE" out of the options; false when it is not there.
bool TakeText(std::vector<char*>& args, std::string_view name, std::string& value) {
  for (auto it = args.begin() + 1; it != args.end(); ++it) {
    const std::string_view arg(*it);
    // The value must have at least one character: "--texts=5" matches, while "--texts=" stays in
    // the list and is later reported as unrecognized.
    if (arg.size() > name.size() + 1 && arg.substr(0, name.size()) == name &&
        arg[name.size()] == '=') {
      value = std::string(arg.substr(name.size() + 1));
      // Erasing invalidates the iterator, so the search ends here and a repeated option stays
      // behind.
      args.erase(it);
      return true;
    }
  }
  return false;
}

// Takes "--name=N" out of the options; false when the value is not a count.
bool TakeCount(std::vector<char*>& args, std::string_view name, std::int64_t& value) {
  std::string text;
  // A missing option counts as success and leaves the default in value.
  if (!TakeText(args, name, text)) return true;
  std::int64_t parsed = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  // Parsing must use up the whole text: "10k" stops at the k and is refused, as are negative and
  // overflowing numbers. Zero passes.
  if (error != std::errc() || end != text.data() + text.size() || parsed < 0) return false;
  value = parsed;
  return true;
}

}  // namespace
}  // namespace plotwright

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  std::int64_t texts = 100000, mtexts = 10000;
  // These options must be gone before Google Benchmark checks the list, or it would reject them.
  if (!plotwright::TakeCount(args, "--texts", texts) ||
      !plotwright::TakeCount(args, "--mtexts", mtexts)) {
    std::fprintf(stderr, "--texts and --mtexts take a count\n");
    return 2;
  }
  plotwright::TakeText(args, "--pdf", plotwright::KeptPdf());
  int count = static_cast<int>(args.size());
  // Keeps the list null-terminated like argv; count was taken before, so it excludes this entry.
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  // Registered at run time because the arguments come from the command line.
  benchmark::RegisterBenchmark("BM_ExportTexts", plotwright::BM_ExportTexts)
      ->Args({texts, mtexts})
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
