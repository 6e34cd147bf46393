// The main window's list, output choices and first show, driven by object name.
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include "app_test_support.h"

namespace plotwright::testing {
namespace {

using MainWindowTest = WindowTest;

// Pins the state a user meets at first start. The page is landscape, so the width of 297 is the
// longer A4 side. ShowWindow() must come first, since it waits until the first-show step has run.
TEST_F(MainWindowTest, FirstShowSetsLandscapeA4AndColumnWidths) {
  ShowWindow();
  EXPECT_EQ(window->ExportParams().PageWidth, 297.0);
  EXPECT_EQ(window->ExportParams().PageHeight, 210.0);
  EXPECT_EQ(window->PageFormatIndex(), 10);
  EXPECT_EQ(List()->columnWidth(0), 446);  // round(0.8 x 557)
  EXPECT_EQ(List()->columnWidth(1), 104);  // 557 - 446 - 7
  // The hidden column holds the full path of each file; other tests read it to check which file a
  // row stands for.
  EXPECT_TRUE(List()->isColumnHidden(2));
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Plotwright"));
  EXPECT_EQ(Child<QToolButton>("Btn_ConvertList")->text(), QStringLiteral("Convert Now"));
  EXPECT_EQ(List()->headerItem()->text(0), QStringLiteral("File"));
  EXPECT_FALSE(Child<QToolButton>("BtnStop")->isEnabled());
  // The output edit starts at the folder new files are looked for in.
  EXPECT_EQ(Child<QLineEdit>("Edit_OutPath")->text(), window->LastDir());
  EXPECT_TRUE(window->LastDir().endsWith(QLatin1Char('/')));
  // Holds because SetUp pointed TEMP into the scratch folder before it built the window.
  EXPECT_TRUE(window->TempDir().startsWith(scratch.path()));
}

TEST_F(MainWindowTest, AddFilesKeepsDialogOrderAndOnlyDrawings) {
  ShowWindow();
  const QString a = MakeFile("in/b plan.dwg");
  const QString b = MakeFile("in/a.DXF");
  const QString c = MakeFile("in/readme.txt");
  const QString d = MakeFile("in/x.DwG");
  const QString e = MakeFile("in/y.dxf.bak");
  // Six paths give four rows. The extension is compared without regard to case and must come last,
  // so x.DwG is taken while readme.txt and y.dxf.bak are not. The repeated path is listed twice:
  // duplicates are kept.
  dialogs.openFiles = {a, b, c, d, e, a};
  Click("btn_AddFiles");
  EXPECT_EQ(FileColumn(), (QStringList{"b plan.dwg", "a.DXF", "x.DwG", "b plan.dwg"}));
  EXPECT_EQ(List()->topLevelItem(0)->text(2), QFileInfo(a).absoluteFilePath());
  EXPECT_EQ(window->LastDir(), scratch.filePath("in") + "/");

  // The next dialog opens where the last files came from; the menu does the same.
  dialogs.openFiles = {d};
  Child<QAction>("Menu_AddFiles")->trigger();
  EXPECT_EQ(dialogs.lastOpenDir, scratch.filePath("in") + "/");
  // The file was already in the list, and adding it again through the menu still makes a row: 4 +
  // 1 = 5.
  EXPECT_EQ(List()->topLevelItemCount(), 5);

  // Cancelling adds nothing and keeps the folder.
  dialogs.openFiles = {};
  Click("btn_AddFiles");
  EXPECT_EQ(List()->topLevelItemCount(), 5);
}

TEST_F(MainWindowTest, AddFolderListsDwgThenDxfWithoutSubfolders) {
  ShowWindow();
  MakeFile("dir/z.dxf");
  MakeFile("dir/a.dxf");
  MakeFile("dir/m.dwg");
  MakeFile("dir/B.DWG");
  MakeFile("dir/notes.txt");
  MakeFile("dir/sub/deep.dwg");
  // A folder whose name looks like a drawing; it must not be listed as a file.
  QDir(scratch.path()).mkpath("dir/folder.dwg");
  dialogs.directory = scratch.filePath("dir");
  Click("Btn_AddFolder");
  EXPECT_EQ(FileColumn(), (QStringList{"B.DWG", "m.dwg", "a.dxf", "z.dxf"}));
  EXPECT_EQ(dialogs.lastDirectoryCaption, QStringLiteral("Select a directory"));
  EXPECT_EQ(window->LastDir(), scratch.filePath("dir") + "/");

  dialogs.directory.clear();  // cancelled
  Child<QAction>("Menu_AddFolder")->trigger();
  EXPECT_EQ(List()->topLevelItemCount(), 4);
}

TEST_F(MainWindowTest, DroppedFilesAndFoldersAreAdded) {
  ShowWindow();
  MakeFile("drop/one.dxf");
  MakeFile("drop/two.dwg");
  const QString loose = MakeFile("loose.DXF");
  const QString text = MakeFile("loose.txt");
  // The drop events keep only a pointer to this data, so it must outlive both sendEvent calls.
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(scratch.filePath("drop")), QUrl::fromLocalFile(loose),
                QUrl::fromLocalFile(text)});
  // Item views receive drag and drop through their viewport, so events sent to the list itself
  // would not follow the path of a real drag.
  QWidget* viewport = List()->viewport();
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(viewport, &enter);
  // In a real drag no drop follows unless the enter event is accepted, so this is checked
  // separately from the result.
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(viewport, &drop);
  // The folder is expanded in its place, with its dwg before its dxf, and the loose file follows
  // in the order of the URLs. The text file is dropped without a row.
  EXPECT_EQ(FileColumn(), (QStringList{"two.dwg", "one.dxf", "loose.DXF"}));
}

TEST_F(MainWindowTest, UpAndDownStopAtTheEnds) {
  ShowWindow();
  dialogs.openFiles = {MakeFile("a.dxf"), MakeFile("b.dxf"), MakeFile("c.dxf")};
  Click("btn_AddFiles");
  const QStringList start{"a.dxf", "b.dxf", "c.dxf"};

  // Nothing selected: nothing moves.
  List()->clearSelection();
  // Clearing the selection leaves the current item in place, so both are reset to be sure that
  // neither button finds a row to move.
  List()->setCurrentItem(nullptr);
  Click("BtnUp");
  Click("BtnDown");
  EXPECT_EQ(FileColumn(), start);

  List()->setCurrentItem(List()->topLevelItem(0));
  Click("BtnUp");
  EXPECT_EQ(FileColumn(), start);
  Click("BtnDown");
  EXPECT_EQ(FileColumn(), (QStringList{"b.dxf", "a.dxf", "c.dxf"}));
  // The moved row stays current, which is what lets repeated clicks carry the same file further.
  EXPECT_EQ(List()->currentItem(), List()->topLevelItem(1));
  // The hidden path must travel with the name; otherwise the row would show one file and point to
  // another.
  EXPECT_EQ(List()->topLevelItem(1)->text(2), scratch.filePath("a.dxf"));
  Click("BtnDown");
  // Starting from row 1, the first of these two clicks takes a.dxf to row 2 and the second finds
  // it at the end and leaves the order alone.
  Click("BtnDown");  // already last
  EXPECT_EQ(FileColumn(), (QStringList{"b.dxf", "c.dxf", "a.dxf"}));
  EXPECT_EQ(List()->currentItem(), List()->topLevelItem(2));
  Click("BtnUp");
  EXPECT_EQ(FileColumn(), (QStringList{"b.dxf", "a.dxf", "c.dxf"}));
  EXPECT_TRUE(List()->topLevelItem(1)->isSelected());
}

// Goes through each way of removing rows: button, menu entry and Delete key for the selection,
// then menu entry and button for the whole list.
TEST_F(MainWindowTest, RemoveSelectedAndRemoveAll) {
  ShowWindow();
  dialogs.openFiles = {MakeFile("a.dxf"), MakeFile("b.dxf"), MakeFile("c.dxf")};
  Click("btn_AddFiles");
  List()->clearSelection();
  // Removal goes by the selection, so with nothing selected all three rows stay.
  Click("Btn_RemoveSelected");  // nothing selected
  EXPECT_EQ(List()->topLevelItemCount(), 3);
  List()->setCurrentItem(List()->topLevelItem(1));
  Click("Btn_RemoveSelected");
  EXPECT_EQ(FileColumn(), (QStringList{"a.dxf", "c.dxf"}));
  List()->setCurrentItem(List()->topLevelItem(0));
  Child<QAction>("Menu_DeleteSelected")->trigger();
  EXPECT_EQ(FileColumn(), (QStringList{"c.dxf"}));
  // Key handling can depend on focus, so the window and the list are given it before the key is
  // sent.
  window->activateWindow();
  List()->setFocus();
  List()->setCurrentItem(List()->topLevelItem(0));
  QTest::keyClick(List(), Qt::Key_Delete);
  EXPECT_EQ(List()->topLevelItemCount(), 0);
  // The scripted dialog still holds the same three paths, so each further click on Add fills the
  // emptied list again.
  Click("btn_AddFiles");
  Child<QAction>("Menu_DeleteAll")->trigger();
  EXPECT_EQ(List()->topLevelItemCount(), 0);
  Click("btn_AddFiles");
  Click("Btn_RemoveAll");
  EXPECT_EQ(List()->topLevelItemCount(), 0);
}

TEST_F(MainWindowTest, OutputFolderAndSameAsSource) {
  ShowWindow();
  auto* edit = Child<QLineEdit>("Edit_OutPath");
  auto* browse = Child<QAbstractButton>("Btn_OutPath");
  dialogs.directory = scratch.filePath("out");
  Click("Btn_OutPath");
  // The dialog answers without a trailing slash and the edit shows one, the same form LastDir()
  // uses.
  EXPECT_EQ(edit->text(), scratch.filePath("out") + "/");

  Click("Chk_SameSource");
  // While the box is checked both ways of naming a folder are locked; the second click must free
  // both.
  EXPECT_FALSE(edit->isEnabled());
  EXPECT_FALSE(browse->isEnabled());
  Click("Chk_SameSource");
  EXPECT_TRUE(edit->isEnabled());
  EXPECT_TRUE(browse->isEnabled());
}

TEST_F(MainWindowTest, CombineBoxAsksForThePdfName) {
  ShowWindow();
  auto* edit = Child<QLineEdit>("Edit_OutPath");
  auto* combine = Child<QCheckBox>("CheckBoxAllinPDF");
  auto* same = Child<QCheckBox>("Chk_SameSource");
  const QString before = edit->text();

  // Cancelling the save dialog leaves the box unchecked and the edit alone.
  dialogs.saveFile.clear();
  // The click itself has already checked the box when the save dialog is asked, so on an empty
  // answer the window has to take the check back.
  Click("CheckBoxAllinPDF");
  EXPECT_FALSE(combine->isChecked());
  EXPECT_EQ(edit->text(), before);

  // Checked beforehand on purpose: combining must clear and lock this box, which would not show if
  // it had started unchecked.
  Click("Chk_SameSource");
  dialogs.saveFile = scratch.filePath("all.pdf");
  Click("CheckBoxAllinPDF");
  EXPECT_TRUE(combine->isChecked());
  EXPECT_EQ(edit->text(), scratch.filePath("all.pdf"));
  EXPECT_FALSE(edit->isEnabled());
  EXPECT_FALSE(Child<QAbstractButton>("Btn_OutPath")->isEnabled());
  EXPECT_FALSE(same->isEnabled());
  EXPECT_FALSE(same->isChecked());

  // Unchecking frees the controls and keeps the chosen name.
  Click("CheckBoxAllinPDF");
  EXPECT_FALSE(combine->isChecked());
  EXPECT_TRUE(edit->isEnabled());
  EXPECT_TRUE(same->isEnabled());
  // The earlier choice is not restored: the box was checked before combining and stays unchecked
  // afterwards.
  EXPECT_FALSE(same->isChecked());
  EXPECT_EQ(edit->text(), scratch.filePath("all.pdf"));
}

// The click must end before a run begins: the flag stays down, no thread exists, the buttons stay
// usable and the converter never sees a file. No waiting is needed, as nothing was started.
TEST_F(MainWindowTest, EmptyListOnlyShowsAMessage) {
  ShowWindow();
  Click("Btn_ConvertList");
  EXPECT_EQ(dialogs.informations, QStringList{"Please add files to the conversion list"});
  EXPECT_FALSE(ConversionRunning);
  EXPECT_TRUE(ConversionThread.isNull());
  EXPECT_TRUE(Child<QAbstractButton>("btn_AddFiles")->isEnabled());
  EXPECT_TRUE(script.loaded.empty());
}

TEST_F(MainWindowTest, MakerLinkOpensTheProjectPage) {
  ShowWindow();
  auto* link = Child<QLabel>("LabelMakerLink");
  ASSERT_NE(link, nullptr);
  EXPECT_TRUE(link->text().contains("https://plotwright.example.org"));
  // The signal is emitted directly, which avoids having to find the link's position inside the
  // label. The fake dialogs only record the address, so no browser opens during the test.
  emit link->linkActivated(QStringLiteral("https://plotwright.example.org"));
  EXPECT_EQ(dialogs.opened, QStringList{"https://plotwright.example.org"});
  EXPECT_EQ(Child<QLabel>("LabelMaker")->text(), QStringLiteral("Plotwright"));
}

}  // namespace
}  // namespace plotwright::testing
