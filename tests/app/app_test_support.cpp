/*
 * Gives the window tests their surroundings: tiny PDFs, a converter that fails or waits on
 * request, and a window that runs with its own TEMP and locale. The window gets a FakeConverter
 * from the factory passed in SetUp; Load records the file name and hands back a drawing, whose
 * export may wait at the gate and then either throws or writes the PDF. The test and the worker
 * share one FakeScript by reference, so the failure sets and the gated name have to be filled in
 * before a run starts. TearDown opens the gate before it waits, because a worker held there could
 * not finish.
 */
#include "app_test_support.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace plotwright::testing {

void WriteTinyPdf(const std::filesystem::path& path, int pageWidth) {
  std::ostringstream out;
  std::vector<std::size_t> offsets;
  out << "%PDF-1.4\n";
  const std::string objects[] = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(pageWidth) + " 200] >>"};
  for (std::size_t i = 0; i < 3; ++i) {
    // The cross-reference table needs byte offsets, so each is taken just before its object is
    // written; object 1 starts at 9, the length of the header line.
    offsets.push_back(static_cast<std::size_t>(out.tellp()));
    out << (i + 1) << " 0 obj\n" << objects[i] << "\nendobj\n";
  }
  const std::size_t xref = static_cast<std::size_t>(out.tellp());
  out << "xref\n0 4\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    char line[32];
    // An entry must be exactly 20 bytes, hence ten padded digits and the space before the newline:
    // offset 9 becomes "0000000009 00000 n ".
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    out << line;
  }
  out << "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" << xref << "\n%%EOF\n";
  // Binary mode keeps newlines as single bytes; translated ones would shift every offset in the
  // table.
  std::ofstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot write " + path.string());
  file << out.str();
}

void Gate::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  // Forgets earlier arrivals, so Reached() speaks only of files that came after this Close().
  reached_ = false;
}

void Gate::Open() {
  {
    std::lock_guard lock(mutex_);
    closed_ = false;
  }
  cv_.notify_all();
}

void Gate::Pass() {
  std::unique_lock lock(mutex_);
  // Set before waiting, so a test can see that the worker has arrived while it is still held. The
  // wait releases the mutex, which lets Reached() and Open() in.
  reached_ = true;
  cv_.wait(lock, [this] { return !closed_; });
}

bool Gate::Reached() const {
  std::lock_guard lock(mutex_);
  return reached_;
}

namespace {

class FakeDrawing : public LoadedDrawing {
 public:
  FakeDrawing(FakeScript& script, std::string name, int width)
      : script_(script), name_(std::move(name)), width_(width) {}
  void ExportPdf(const std::filesystem::path& pdfPath, const TsgExportParams&) override {
    // The gate comes before the failure check: a file that is both gated and failing waits first,
    // then throws without writing a PDF.
    if (name_ == script_.gatedName) script_.gate.Pass();
    if (script_.failExport.count(name_)) throw std::runtime_error("export failed for " + name_);
    WriteTinyPdf(pdfPath, width_);
  }

 private:
  FakeScript& script_;
  std::string name_;
  int width_;
};

}  // namespace

std::unique_ptr<LoadedDrawing> FakeConverter::Load(const std::filesystem::path& path, DrawingKind) {
  const std::string name = path.filename().string();
  int width = 0;
  {
    std::lock_guard lock(script_.mutex);
    script_.loaded.push_back(name);
    // The width encodes the load order: the first file loaded gets 101, the second 102. Files that
    // fail below count too, as they are already in the list.
    width = 100 + static_cast<int>(script_.loaded.size());
  }
  if (script_.failLoad.count(name)) throw std::runtime_error("cannot read " + name);
  return std::make_unique<FakeDrawing>(script_, name, width);
}

bool WaitUntil(const std::function<bool()>& pred, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (!pred()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Without a running exec() loop, processEvents leaves deleteLater() requests pending, so they
    // are delivered by hand; otherwise a wait for an object to disappear could time out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThread::msleep(2);
  }
  return true;
}

void WindowTest::SetUp() {
  ASSERT_TRUE(scratch.isValid());
  savedTemp = qgetenv("TEMP");
  QDir(scratch.path()).mkpath(QStringLiteral("temp"));
  qputenv("TEMP", (scratch.path() + QStringLiteral("/temp")).toUtf8());
  SetUserLocaleOverride(QLocale(QLocale::English, QLocale::UnitedKingdom));
  window = std::make_unique<TFrmMain>(dialogs, [this] {
    return std::unique_ptr<DrawingConverter>(std::make_unique<FakeConverter>(script));
  });
  // One drawing at a time, so loads and stops follow the list; the run of
  // several at once has its own test.
  window->SetConversionJobs(1);
}

void WindowTest::TearDown() {
  script.gate.Open();
  if (window) {
    WaitForRunEnd();
    window.reset();
  }
  // A null value means TEMP was not set at all, which differs from set but empty.
  if (savedTemp.isNull())
    qunsetenv("TEMP");
  else
    qputenv("TEMP", savedTemp);
  SetUserLocaleOverride(std::nullopt);
}

void WindowTest::ShowWindow() {
  window->show();
  ASSERT_TRUE(WaitUntil([this] { return !window->FirstShowPending(); }));
}

void WindowTest::WaitForRunEnd() {
  ASSERT_TRUE(WaitUntil([] { return !ConversionRunning && ConversionThread.isNull(); }))
      << "the run did not end";
}

QString WindowTest::MakeFile(const QString& relative) {
  const QString path = scratch.filePath(relative);
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  // The content is the same whatever the extension, since the fake converter looks only at the
  // file name.
  file.write("0\nEOF\n");
  return path;
}

QTreeWidget* WindowTest::List() const { return Child<QTreeWidget>("ListView1"); }

QString WindowTest::Status(int row) const {
  QTreeWidgetItem* item = List()->topLevelItem(row);
  return item ? item->text(1) : QStringLiteral("<no row>");
}

QStringList WindowTest::FileColumn() const {
  QStringList names;
  for (int row = 0; row < List()->topLevelItemCount(); ++row)
    names << List()->topLevelItem(row)->text(0);
  return names;
}

void WindowTest::Click(const char* name) {
  auto* button = Child<QAbstractButton>(name);
  ASSERT_NE(button, nullptr);
  // click() on a disabled button does nothing, so this turns a silent miss into a failure. It
  // leaves only this helper; the calling test goes on.
  ASSERT_TRUE(button->isEnabled()) << name << " is disabled";
  button->click();
}

}  // namespace plotwright::testing
