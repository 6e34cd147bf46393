// Conversion runs started from the main window, with a converter that writes
// small PDFs so that no drawing reader is needed.
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QToolButton>

#include "app_test_support.h"

namespace plotwright::testing {
namespace {

using RunTest = WindowTest;

// Widgets that a run locks, in the order the window lists them.
const char* const kLockedDuringRun[] = {
    "ButtonOptions",      "Btn_OutPath",   "btn_AddFiles",   "Btn_AddFolder",
    "Btn_RemoveSelected", "Btn_RemoveAll", "BtnUp",          "BtnDown",
    "Btn_ConvertList",    "Edit_OutPath",  "Chk_SameSource", "CheckBoxAllinPDF"};

TEST_F(RunTest, SeparatePdfsGoToTheOutputFolder) {
  ShowWindow();
  dialogs.openFiles = {MakeFile("src/first.dxf"), MakeFile("src/second.DWG")};
  Click("btn_AddFiles");
  // Only the last level of the output folder is created.
  dialogs.directory = scratch.filePath("out");
  Click("Btn_OutPath");
  dialogs.questionAnswer = true;

  script.gatedName = "second.DWG";
  script.gate.Close();
  Click("Btn_ConvertList");
  ASSERT_TRUE(WaitUntil([this] { return script.gate.Reached(); }));
  // Mid-run: the controls are locked, Cancel is offered, the statuses show progress.
  for (const char* name : kLockedDuringRun) EXPECT_FALSE(Child<QWidget>(name)->isEnabled()) << name;
  EXPECT_TRUE(Child<QWidget>("BtnStop")->isEnabled());
  EXPECT_TRUE(ConversionRunning);
  EXPECT_EQ(Status(0), QStringLiteral("completed"));
  EXPECT_EQ(Status(1), QStringLiteral("converting"));
  script.gate.Open();
  WaitForRunEnd();

  EXPECT_EQ(Status(1), QStringLiteral("completed"));
  EXPECT_TRUE(QFile::exists(scratch.filePath("out/first.pdf")));
  EXPECT_TRUE(QFile::exists(scratch.filePath("out/second.pdf")));
  EXPECT_EQ(dialogs.questions, QStringList{"Convert done. Do you want to open the folder ?"});
  EXPECT_EQ(dialogs.opened, QStringList{scratch.filePath("out") + "/"});
  for (const char* name : kLockedDuringRun) EXPECT_TRUE(Child<QWidget>(name)->isEnabled()) << name;
  EXPECT_FALSE(Child<QWidget>("BtnStop")->isEnabled());

  // A second run clears the statuses first and answering No opens nothing.
  dialogs.questionAnswer = false;
  script.gatedName.clear();
  Click("Btn_ConvertList");
  WaitForRunEnd();
  EXPECT_EQ(dialogs.questions.size(), 2);
  EXPECT_EQ(dialogs.opened.size(), 1);
}

TEST_F(RunTest, SameAsSourceWritesBesideEachDrawing) {
  ShowWindow();
  dialogs.openFiles = {MakeFile("a/one.dxf"), MakeFile("b/two.dwg")};
  Click("btn_AddFiles");
  Click("Chk_SameSource");
  Click("Btn_ConvertList");
  WaitForRunEnd();
  EXPECT_TRUE(QFile::exists(scratch.filePath("a/one.pdf")));
  EXPECT_TRUE(QFile::exists(scratch.filePath("b/two.pdf")));
  EXPECT_EQ(dialogs.informations, QStringList{"Convert done."});
  EXPECT_TRUE(dialogs.questions.isEmpty());
  // After the run the output edit stays locked, as the check box wants.
  EXPECT_FALSE(Child<QWidget>("Edit_OutPath")->isEnabled());
  EXPECT_FALSE(Child<QWidget>("Btn_OutPath")->isEnabled());
  EXPECT_TRUE(Child<QWidget>("Chk_SameSource")->isEnabled());
}

TEST_F(RunTest, CombinedRunWritesOnePdfInListOrder) {
  ShowWindow();
  dialogs.openFiles = {MakeFile("src/p1.dxf"), MakeFile("src/p2.dxf"), MakeFile("src/p3.dwg")};
  Click("btn_AddFiles");
  script.failLoad = {"p2.dxf"};
  dialogs.saveFile = scratch.filePath("result/all.pdf");
  QDir().mkpath(scratch.filePath("result"));
  Click("CheckBoxAllinPDF");
  dialogs.questionAnswer = true;
  Click("Btn_ConvertList");
  WaitForRunEnd();

  const QString combined = scratch.filePath("result/all.pdf");
  ASSERT_TRUE(QFile::exists(combined));
  EXPECT_EQ(dialogs.questions, QStringList{"Convert done. Do you want to open the output PDF ?"});
  EXPECT_EQ(dialogs.opened, QStringList{combined});
  EXPECT_EQ(Status(0), QStringLiteral("completed"));
  EXPECT_EQ(Status(1), QStringLiteral("failed"));
  EXPECT_EQ(Status(2), QStringLiteral("completed"));
  // The intermediate folder under TEMP is gone.
  EXPECT_TRUE(
      QDir(scratch.filePath("temp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
  // Still combined after the run: the PDF name stays locked in the edit.
  EXPECT_TRUE(Child<QCheckBox>("CheckBoxAllinPDF")->isChecked());
  EXPECT_FALSE(Child<QWidget>("Edit_OutPath")->isEnabled());

  // The page widths say which drawing each page came from: rows 1 and 3, in order.
  const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
  if (pdfinfo.isEmpty()) GTEST_SKIP() << "pdfinfo is not installed; page order not checked";
  QProcess info;
  info.start(pdfinfo, {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                       QStringLiteral("9"), combined});
  ASSERT_TRUE(info.waitForFinished(30000));
  const QString text = QString::fromUtf8(info.readAllStandardOutput());
  EXPECT_TRUE(text.contains(QRegularExpression("Pages:\\s+2\\b"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QRegularExpression("Page\\s+1 size:\\s+101 x 200")))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QRegularExpression("Page\\s+2 size:\\s+103 x 200")))
      << text.toStdString();
}

TEST_F(RunTest, CombinedRunWithNothingConvertedSaysWhy) {
  ShowWindow();
  dialogs.openFiles = {MakeFile("bad.dxf")};
  Click("btn_AddFiles");
  script.failLoad = {"bad.dxf"};
  dialogs.saveFile = scratch.filePath("all.pdf");
  Click("CheckBoxAllinPDF");
  Click("Btn_ConvertList");
  WaitForRunEnd();
  EXPECT_FALSE(QFile::exists(scratch.filePath("all.pdf")));
  EXPECT_TRUE(dialogs.questions.isEmpty());
  ASSERT_EQ(dialogs.warnings.size(), 1);
  EXPECT_TRUE(dialogs.warnings[0].startsWith("The combined PDF could not be written: "));
}

TEST_F(RunTest, FailedFileIsMarkedAndTheRunGoesOn) {
  ShowWindow();
  dialogs.openFiles = {MakeFile("ok1.dxf"), MakeFile("broken.dxf"), MakeFile("late.dwg"),
                       MakeFile("ok2.dxf")};
  Click("btn_AddFiles");
  dialogs.directory = scratch.filePath("out");
  Click("Btn_OutPath");
  script.failLoad = {"broken.dxf"};
  script.failExport = {"late.dwg"};
  Click("Btn_ConvertList");
  WaitForRunEnd();
  EXPECT_EQ(Status(0), QStringLiteral("completed"));
  EXPECT_EQ(Status(1), QStringLiteral("failed"));
  EXPECT_EQ(List()->topLevelItem(1)->toolTip(0), QStringLiteral("cannot read broken.dxf"));
  EXPECT_EQ(List()->topLevelItem(1)->toolTip(1), QStringLiteral("cannot read broken.dxf"));
  EXPECT_EQ(Status(2), QStringLiteral("failed"));
  EXPECT_EQ(List()->topLevelItem(2)->toolTip(1), QStringLiteral("export failed for late.dwg"));
  EXPECT_EQ(Status(3), QStringLiteral("completed"));
  EXPECT_FALSE(QFile::exists(scratch.filePath("out/broken.pdf")));
  EXPECT_TRUE(QFile::exists(scratch.filePath("out/ok2.pdf")));
  // The run still ends with its completion question.
  EXPECT_EQ(dialogs.questions.size(), 1);

  // The next run starts the failed row afresh.
  script.failLoad.clear();
  script.failExport.clear();
  Click("Btn_ConvertList");
  WaitForRunEnd();
  EXPECT_EQ(Status(1), QStringLiteral("completed"));
  EXPECT_EQ(List()->topLevelItem(1)->toolTip(1), QString());
}

TEST_F(RunTest, CancelStopsBeforeTheNextFile) {
  ShowWindow();
  dialogs.openFiles = {MakeFile("a.dxf"), MakeFile("b.dxf"), MakeFile("c.dxf")};
  Click("btn_AddFiles");
  dialogs.directory = scratch.filePath("out");
  Click("Btn_OutPath");
  script.gatedName = "a.dxf";
  script.gate.Close();
  Click("Btn_ConvertList");
  ASSERT_TRUE(WaitUntil([this] { return script.gate.Reached(); }));
  Click("BtnStop");
  script.gate.Open();
  WaitForRunEnd();
  // The file being converted finishes; nothing after it starts.
  EXPECT_EQ(Status(0), QStringLiteral("completed"));
  EXPECT_EQ(Status(1), QString());
  EXPECT_EQ(Status(2), QString());
  EXPECT_EQ(script.loaded, std::vector<std::string>{"a.dxf"});
  EXPECT_TRUE(dialogs.questions.isEmpty());
  EXPECT_TRUE(dialogs.informations.isEmpty());
  EXPECT_TRUE(Child<QWidget>("Btn_ConvertList")->isEnabled());
  EXPECT_FALSE(Child<QWidget>("BtnStop")->isEnabled());
}

TEST_F(RunTest, WindowStaysOpenAndRowsStayPutDuringARun) {
  ShowWindow();
  dialogs.openFiles = {MakeFile("a.dxf"), MakeFile("b.dxf")};
  Click("btn_AddFiles");
  dialogs.directory = scratch.filePath("out");
  Click("Btn_OutPath");
  script.gatedName = "a.dxf";
  script.gate.Close();
  Click("Btn_ConvertList");
  ASSERT_TRUE(WaitUntil([this] { return script.gate.Reached(); }));

  EXPECT_FALSE(window->close());
  EXPECT_TRUE(window->isVisible());
  // The context menu stays open for use, but cannot remove rows the worker addresses.
  List()->setCurrentItem(List()->topLevelItem(1));
  Child<QAction>("Menu_DeleteSelected")->trigger();
  Child<QAction>("Menu_DeleteAll")->trigger();
  EXPECT_EQ(FileColumn(), (QStringList{"a.dxf", "b.dxf"}));
  // Adding goes on at the end, outside the run.
  dialogs.openFiles = {MakeFile("late.dxf")};
  Child<QAction>("Menu_AddFiles")->trigger();
  EXPECT_EQ(FileColumn(), (QStringList{"a.dxf", "b.dxf", "late.dxf"}));
  // Convert Now does nothing while a run goes on.
  Child<QToolButton>("Btn_ConvertList")->setEnabled(true);
  Click("Btn_ConvertList");
  Child<QToolButton>("Btn_ConvertList")->setEnabled(false);

  script.gate.Open();
  WaitForRunEnd();
  EXPECT_EQ(Status(1), QStringLiteral("completed"));
  EXPECT_EQ(Status(2), QString());
  EXPECT_EQ(script.loaded, (std::vector<std::string>{"a.dxf", "b.dxf"}));
  EXPECT_TRUE(window->close());
}

TEST_F(RunTest, SeveralDrawingsAtOnceUpdateTheRowsInListOrder) {
  window->SetConversionJobs(3);
  ShowWindow();
  dialogs.openFiles = {MakeFile("a.dxf"), MakeFile("b.dxf"), MakeFile("c.dxf")};
  Click("btn_AddFiles");
  dialogs.directory = scratch.filePath("out");
  Click("Btn_OutPath");
  script.gatedName = "a.dxf";
  script.gate.Close();
  Click("Btn_ConvertList");
  // The later drawings are written while the first is held, but their rows
  // wait for it; the first row shows that it is being converted.
  ASSERT_TRUE(WaitUntil([this] {
    return script.gate.Reached() && QFile::exists(scratch.filePath("out/b.pdf")) &&
           QFile::exists(scratch.filePath("out/c.pdf"));
  }));
  ASSERT_TRUE(WaitUntil([this] { return Status(0) == QStringLiteral("converting"); }));
  EXPECT_EQ(Status(1), QString());
  EXPECT_EQ(Status(2), QString());
  script.gate.Open();
  WaitForRunEnd();
  for (int row = 0; row < 3; ++row) EXPECT_EQ(Status(row), QStringLiteral("completed")) << row;
  EXPECT_TRUE(QFile::exists(scratch.filePath("out/a.pdf")));
  EXPECT_EQ(dialogs.questions.size(), 1);
}

}  // namespace
}  // namespace plotwright::testing
