// One run through the real drawing reader and PDF writer, from the window.
#include <QAbstractButton>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <filesystem>

#include "../dwg/damaged_object_util.h"
#include "app_test_support.h"

namespace plotwright::testing {
namespace {

// Converts drawings on disk with the window's real converter and checks the row statuses and the
// PDFs written to a scratch folder. Each test shows the window, waits for its first-show work,
// adds files, picks the output folder, starts the run and waits for its end before looking at
// results. FakeDialogs supplies the chosen files and folders, so its fields must be filled before
// the click that asks for them. A test whose drawings are absent is skipped.
class RealConversionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running without a place to write.
    ASSERT_TRUE(scratch.isValid());
    SetUserLocaleOverride(QLocale(QLocale::English, QLocale::UnitedStates));
  }
  void TearDown() override { SetUserLocaleOverride(std::nullopt); }

  // Deletes the folder with its contents on destruction. Each window is local to a test body, so
  // it is gone before the folder is.
  QTemporaryDir scratch;
  FakeDialogs dialogs;
};

TEST_F(RealConversionTest, ExampleDrawingBecomesAPdf) {
  const QString drawing = QStringLiteral(PLOTWRIGHT_SOURCE_DIR "/examples/bracket.dxf");
  if (!QFile::exists(drawing)) GTEST_SKIP() << "example drawing missing: " << drawing.toStdString();
  TFrmMain window(dialogs);  // the real converter
  window.show();
  // The buttons are pressed only after the first-show work is no longer pending.
  ASSERT_TRUE(WaitUntil([&] { return !window.FirstShowPending(); }));
  dialogs.openFiles = {drawing};
  window.findChild<QAbstractButton*>("btn_AddFiles")->click();
  // The folder does not exist yet; the run has to create it.
  dialogs.directory = scratch.filePath("out");
  window.findChild<QAbstractButton*>("Btn_OutPath")->click();
  window.findChild<QAbstractButton*>("Btn_ConvertList")->click();
  // Both conditions matter: the flag must have dropped and the worker thread must be gone before
  // the rows and files are read. The limit is 60 seconds.
  ASSERT_TRUE(WaitUntil([] { return !ConversionRunning && ConversionThread.isNull(); }, 60000));

  auto* list = window.findChild<QTreeWidget*>("ListView1");
  EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("completed"))
      << list->topLevelItem(0)->toolTip(1).toStdString();
  QFile pdf(scratch.filePath("out/bracket.pdf"));
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  // A PDF file starts with these five bytes, so an empty or foreign file fails here.
  EXPECT_TRUE(pdf.read(5) == "%PDF-");
  // The whole list is compared, so an extra question would fail as well.
  EXPECT_EQ(dialogs.questions, QStringList{"Convert done. Do you want to open the folder ?"});
}

// A drawing with one damaged object converts: its row says "completed" and
// carries the reader's warning as the tooltip of every column.
TEST_F(RealConversionTest, DamagedDrawingIsCompletedWithTheWarningAsTooltip) {
  const std::filesystem::path source =
      std::filesystem::path(PLOTWRIGHT_CORPUS_DIR) / "dwg/AC1015/example_2000.dwg";
  if (!std::filesystem::exists(source))
    GTEST_SKIP() << "corpus drawing missing: " << source.string();
  const std::vector<std::uint8_t> file = testing_dwg::ReadBytes(source);
  const std::vector<std::uint64_t> model = testing_dwg::ModelSpaceHandles(file);
  // The index below needs at least one handle; an empty list would be read out of bounds.
  ASSERT_FALSE(model.empty());
  // Takes an object from the middle of the list, for example index 4 of 9.
  const std::uint64_t handle = model[model.size() / 2];
  const std::vector<std::uint8_t> damaged = testing_dwg::WithDamagedObjects(file, {handle});
  // Equal length means that nothing behind the damaged object has been shifted.
  ASSERT_EQ(damaged.size(), file.size());
  const QString drawing = scratch.filePath("damaged.dwg");
  QFile out(drawing);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(reinterpret_cast<const char*>(damaged.data()), static_cast<qint64>(damaged.size()));
  // Flushes the buffered bytes, so that the converter finds the whole file when it opens it.
  out.close();

  TFrmMain window(dialogs);
  window.show();
  ASSERT_TRUE(WaitUntil([&] { return !window.FirstShowPending(); }));
  dialogs.openFiles = {drawing};
  window.findChild<QAbstractButton*>("btn_AddFiles")->click();
  dialogs.directory = scratch.filePath("out");
  window.findChild<QAbstractButton*>("Btn_OutPath")->click();
  window.findChild<QAbstractButton*>("Btn_ConvertList")->click();
  ASSERT_TRUE(WaitUntil([] { return !ConversionRunning && ConversionThread.isNull(); }, 60000));

  auto* list = window.findChild<QTreeWidget*>("ListView1");
  // The handle is expected in upper-case hexadecimal after a dollar sign: 31 would read $1F. The
  // same handle was damaged above, so the message must name exactly that object.
  const QString warning =
      QStringLiteral("1 object could not be read and was left out; its handle is $") +
      QString::number(handle, 16).toUpper();
  EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("completed"));
  for (int column = 0; column < list->columnCount(); ++column)
    EXPECT_EQ(list->topLevelItem(0)->toolTip(column), warning) << "column " << column;
  // The rest of the drawing must still have been written.
  EXPECT_TRUE(QFile::exists(scratch.filePath("out/damaged.pdf")));
}

// Real drawings from the shared corpus: every row ends "completed" with its PDF
// beside the others, then the same list combined into one PDF holding every page.
TEST_F(RealConversionTest, CorpusDrawingsConvertSeparatelyAndCombined) {
  const QString corpus = QStringLiteral(PLOTWRIGHT_CORPUS_DIR "/dxf");
  const QStringList names = {QStringLiteral("ASCII_R12"), QStringLiteral("splines"),
                             QStringLiteral("testModelPaperSpace")};
  QStringList drawings;
  for (const QString& name : names) drawings << corpus + "/" + name + ".dxf";
  // Checked before the window opens, so a missing drawing skips the test without a partial run.
  for (const QString& drawing : drawings)
    if (!QFile::exists(drawing))
      GTEST_SKIP() << "corpus drawing missing: " << drawing.toStdString();

  TFrmMain window(dialogs);
  window.show();
  ASSERT_TRUE(WaitUntil([&] { return !window.FirstShowPending(); }));
  dialogs.openFiles = drawings;
  window.findChild<QAbstractButton*>("btn_AddFiles")->click();
  dialogs.directory = scratch.filePath("out");
  window.findChild<QAbstractButton*>("Btn_OutPath")->click();
  window.findChild<QAbstractButton*>("Btn_ConvertList")->click();
  ASSERT_TRUE(WaitUntil([] { return !ConversionRunning && ConversionThread.isNull(); }, 300000));

  auto* list = window.findChild<QTreeWidget*>("ListView1");
  // Has to be fatal: topLevelItem() returns null past the last row, and the loop dereferences it.
  ASSERT_EQ(list->topLevelItemCount(), names.size());
  for (int row = 0; row < names.size(); ++row) {
    EXPECT_EQ(list->topLevelItem(row)->text(1), QStringLiteral("completed"))
        << names[row].toStdString() << ": " << list->topLevelItem(row)->toolTip(1).toStdString();
    EXPECT_TRUE(QFile::exists(scratch.filePath("out/" + names[row] + ".pdf")))
        << names[row].toStdString();
  }

  const QString combined = scratch.filePath("all.pdf");
  // Filled before both clicks below, so the name is ready whenever the window asks for it.
  dialogs.saveFile = combined;
  window.findChild<QAbstractButton*>("CheckBoxAllinPDF")->click();
  // The rows from the first run are used again; nothing is added in between.
  window.findChild<QAbstractButton*>("Btn_ConvertList")->click();
  ASSERT_TRUE(WaitUntil([] { return !ConversionRunning && ConversionThread.isNull(); }, 300000));
  ASSERT_TRUE(QFile::exists(combined));

  const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
  // Placed after the status and file checks, so without the tool only the page count goes
  // unchecked.
  if (pdfinfo.isEmpty()) GTEST_SKIP() << "pdfinfo is not installed; page count not checked";
  // Takes the number from the "Pages:" line of the tool's output, so "Pages: 3" gives 3. When
  // there is no such line, for instance because the file could not be read, the result is -1.
  auto pages = [&pdfinfo](const QString& pdf) {
    QProcess info;
    info.start(pdfinfo, {pdf});
    info.waitForFinished(30000);
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(text);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
  };
  int separate = 0;
  for (const QString& name : names) separate += pages(scratch.filePath("out/" + name + ".pdf"));
  // Each unreadable PDF adds -1, so three of them would sum to -3 and fail here.
  EXPECT_GT(separate, 0);
  // Separate files of 1, 1 and 2 pages, say, must give a combined PDF of 4.
  EXPECT_EQ(pages(combined), separate);
}

}  // namespace
}  // namespace plotwright::testing
