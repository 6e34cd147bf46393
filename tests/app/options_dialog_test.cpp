// The Options dialog on its own and opened from the main window.
#include "app/options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "app_test_support.h"

namespace plotwright::testing {
namespace {

// Works the options dialog through its widgets, found by object name, and compares the record it
// gives back with the one it was opened from. Most tests build the dialog from the fixture's start
// record and a page format index, change some controls, press ButtonOK and read Params().
// FakeDialogs answers for the colour chooser, so no test waits on a real one. The last test goes
// through the main window instead, where the dialog runs modally and its result has to reach the
// window's own settings.
class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The margin is shown and parsed in the user's notation, so a fixed locale keeps "2.5" from
    // meaning something else on another machine.
    SetUserLocaleOverride(QLocale(QLocale::English, QLocale::UnitedStates));
    SelectLocale(-1);
    start.PageWidth = 297.0;  // a fresh start: A4 landscape
    start.PageHeight = 210.0;
  }
  // Without this the locale of the last case would leak into later tests of the same process.
  void TearDown() override { SetUserLocaleOverride(std::nullopt); }

  // Index 10 is A4 and so agrees with the 297 x 210 in start. show() returns at once, unlike a
  // modal exec(), so a test can work the controls in plain sequence. A test that wants other
  // initial values edits start before the call.
  std::unique_ptr<TFormOptions> Open(int pageFormatIndex = 10) {
    auto dialog = std::make_unique<TFormOptions>(start, pageFormatIndex, dialogs);
    dialog->show();
    return dialog;
  }
  template <typename T>
  static T* Child(QWidget* dialog, const char* name) {
    // findChild matches both name and type, so a renamed widget or one of another class gives null
    // and is reported by name. ASSERT_NE is no choice here, as it needs a function returning void.
    T* child = dialog->findChild<T*>(QLatin1String(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  static void Ok(QWidget* dialog) { Child<QToolButton>(dialog, "ButtonOK")->click(); }

  TsgExportParams start = kDefaultExportParams;
  FakeDialogs dialogs;
};

TEST_F(OptionsTest, FreshStartConfirmedUnchangedKeepsA4Landscape) {
  auto dialog = Open();
  EXPECT_EQ(Child<QComboBox>(dialog.get(), "ComboSize")->currentIndex(), 10);
  // Formats are addressed by position, so a format added or moved in the list also shifts the
  // indexes 0, 4, 9 and 10 used in these tests.
  EXPECT_EQ(Child<QComboBox>(dialog.get(), "ComboSize")->count(), 43);
  EXPECT_TRUE(Child<QRadioButton>(dialog.get(), "RadioLandscape")->isChecked());
  EXPECT_EQ(Child<QLineEdit>(dialog.get(), "EditMargin")->text(), QStringLiteral("5"));
  // The slider counts thousandths: 25 stands for a quality of 0.025.
  EXPECT_EQ(Child<QSlider>(dialog.get(), "TrackBarQuality")->value(), 25);
  EXPECT_TRUE(Child<QRadioButton>(dialog.get(), "RadioExportLayout3")->isChecked());
  EXPECT_FALSE(Child<QLineEdit>(dialog.get(), "EditLayoutName")->isEnabled());
  Ok(dialog.get());
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  // The margin has gone through text and the quality through a slider position; comparing the
  // whole record shows that both come back equal.
  EXPECT_EQ(dialog->Params(), start);
  EXPECT_EQ(dialog->PageFormatIndex(), 10);
}

TEST_F(OptionsTest, PageFormatAndOrientation) {
  auto dialog = Open();
  auto* combo = Child<QComboBox>(dialog.get(), "ComboSize");
  combo->setCurrentIndex(9);  // A3, still landscape
  // Read before Ok is pressed: Params() already follows the controls while the dialog is open. A3
  // is 297 x 420 upright, so landscape gives 420 x 297.
  EXPECT_EQ(dialog->Params().PageWidth, 420.0);
  EXPECT_EQ(dialog->Params().PageHeight, 297.0);
  Child<QRadioButton>(dialog.get(), "RadioPortrait")->click();
  EXPECT_EQ(dialog->Params().PageWidth, 297.0);
  EXPECT_EQ(dialog->Params().PageHeight, 420.0);
  // Switching there and back must give the first pair again, 420 x 297.
  Child<QRadioButton>(dialog.get(), "RadioLandscape")->click();
  EXPECT_EQ(dialog->Params().PageWidth, 420.0);
  EXPECT_EQ(dialog->Params().PageHeight, 297.0);
  // Portrait is chosen first, so the narrow side of the next format becomes the width.
  Child<QRadioButton>(dialog.get(), "RadioPortrait")->click();
  combo->setCurrentIndex(4);  // "Note" is 190 mm wide whatever its item says
  Ok(dialog.get());
  EXPECT_EQ(dialog->Params().PageWidth, 190.0);
  EXPECT_EQ(dialog->Params().PageHeight, 254.0);
  EXPECT_EQ(dialog->PageFormatIndex(), 4);
}

TEST_F(OptionsTest, MarginFollowsTheUsersDecimalSeparator) {
  struct Case {
    QLocale locale;
    const char* text;
    double margin;
  };
  // Outer blanks are ignored, and text that does not read as a finite number in the locale gives
  // 0, not the earlier margin. A group separator is refused too: "1,000" becomes neither 1 nor
  // 1000.
  const Case cases[] = {
      {QLocale(QLocale::English, QLocale::UnitedStates), " 2.5 ", 2.5},
      {QLocale(QLocale::English, QLocale::UnitedStates), "2,5", 0.0},
      {QLocale(QLocale::English, QLocale::UnitedStates), "1,000", 0.0},
      {QLocale(QLocale::French, QLocale::France), "2,5", 2.5},
      {QLocale(QLocale::French, QLocale::France), "2.5", 0.0},
      {QLocale(QLocale::English, QLocale::UnitedStates), "ten", 0.0},
      {QLocale(QLocale::English, QLocale::UnitedStates), "", 0.0},
      {QLocale(QLocale::English, QLocale::UnitedStates), "inf", 0.0},
      {QLocale(QLocale::English, QLocale::UnitedStates), "12", 12.0},
  };
  for (const Case& c : cases) {
    // Set before the dialog opens, so that showing and reading back the margin use the same
    // locale.
    SetUserLocaleOverride(c.locale);
    auto dialog = Open();
    Child<QLineEdit>(dialog.get(), "EditMargin")->setText(QString::fromLatin1(c.text));
    Ok(dialog.get());
    // Exact comparison works because 0, 2.5 and 12 have exact binary forms.
    EXPECT_EQ(dialog->Params().Margin, c.margin)
        << c.text << " in " << c.locale.name().toStdString();
  }
  // The margin is shown in the user's notation too.
  SetUserLocaleOverride(QLocale(QLocale::French, QLocale::France));
  start.Margin = 2.5;
  // The temporary dialog lives until the text has been read, as it is destroyed only at the end of
  // the full expression.
  EXPECT_EQ(Child<QLineEdit>(Open().get(), "EditMargin")->text(), QStringLiteral("2,5"));
}

TEST_F(OptionsTest, QualityNeverReachesZero) {
  auto dialog = Open();
  auto* slider = Child<QSlider>(dialog.get(), "TrackBarQuality");
  EXPECT_EQ(slider->minimum(), 1);
  EXPECT_EQ(slider->maximum(), 1000);
  EXPECT_EQ(slider->tickInterval(), 10);
  // QSlider clamps 0 to its minimum of 1, which gives 1 / 1000 = 0.001.
  slider->setValue(0);
  Ok(dialog.get());
  EXPECT_DOUBLE_EQ(dialog->Params().Quality, 0.001);

  // The assignment destroys the first dialog and leaves slider dangling, so the slider is looked
  // up again.
  dialog = Open();
  Child<QSlider>(dialog.get(), "TrackBarQuality")->setValue(1000);
  Ok(dialog.get());
  EXPECT_DOUBLE_EQ(dialog->Params().Quality, 1.0);
}

TEST_F(OptionsTest, ColoursDrawModeAndTexts) {
  auto dialog = Open();
  auto* background = Child<QWidget>(dialog.get(), "Shape1");
  auto* foreground = Child<QWidget>(dialog.get(), "Shape2");
  // Cancelling the colour dialog keeps the colour.
  dialogs.color.reset();
  // The colour fields are found as plain QWidgets, which have no click(), so a mouse event is
  // sent.
  QTest::mouseClick(background, Qt::LeftButton);
  EXPECT_EQ(dialogs.colorCalls, 1);
  EXPECT_EQ(dialog->Params().BackgroundColor, 0xFFFFFFu);
  dialogs.color = QColor(0x12, 0x34, 0x56);
  QTest::mouseClick(foreground, Qt::LeftButton);
  // Three different bytes reveal any swap: red 0x12 ends up lowest, green 0x34 in the middle and
  // blue 0x56 on top.
  EXPECT_EQ(dialog->Params().DefaultColor, 0x563412u);  // 0x00BBGGRR

  Child<QComboBox>(dialog.get(), "ComboDrawMode")->setCurrentIndex(2);
  Child<QLineEdit>(dialog.get(), "EditTitle")->setText(QStringLiteral("Plan ß"));
  Child<QLineEdit>(dialog.get(), "EditAuthor")->setText(QStringLiteral("A. Author"));
  Child<QLineEdit>(dialog.get(), "EditSubject")->setText(QStringLiteral("Subject"));
  Child<QLineEdit>(dialog.get(), "EditKeywords")->setText(QStringLiteral("k1 k2"));
  EXPECT_FALSE(Child<QCheckBox>(dialog.get(), "CheckPlotSettings")->isChecked());
  Child<QCheckBox>(dialog.get(), "CheckPlotSettings")->setChecked(true);
  Ok(dialog.get());
  const TsgExportParams& p = dialog->Params();
  EXPECT_EQ(p.DrawMode, 2);
  // Texts are kept as UTF-8, where ß takes the two bytes C3 9F.
  EXPECT_EQ(p.Title, "Plan \xC3\x9F");
  EXPECT_EQ(p.Author, "A. Author");
  EXPECT_EQ(p.Subject, "Subject");
  EXPECT_EQ(p.Keywords, "k1 k2");
  EXPECT_EQ(p.DefaultColor, 0x563412u);
  EXPECT_TRUE(p.UsePlotSettings);

  // Reopened from the edited record, the controls show it.
  start = p;
  // The old dialog goes away here; its record was copied to start before that, and p is not used
  // afterwards.
  dialog = Open();
  EXPECT_EQ(Child<QComboBox>(dialog.get(), "ComboDrawMode")->currentIndex(), 2);
  EXPECT_TRUE(Child<QCheckBox>(dialog.get(), "CheckPlotSettings")->isChecked());
  EXPECT_EQ(Child<QLineEdit>(dialog.get(), "EditTitle")->text(), QStringLiteral("Plan ß"));
}

TEST_F(OptionsTest, LayoutNameCountsOnlyInItsMode) {
  auto dialog = Open();
  auto* name = Child<QLineEdit>(dialog.get(), "EditLayoutName");
  Child<QRadioButton>(dialog.get(), "RadioExportLayout2")->click();
  EXPECT_TRUE(name->isEnabled());
  name->setText(QStringLiteral("Sheet 1"));
  Child<QRadioButton>(dialog.get(), "RadioExportLayout0")->click();
  EXPECT_FALSE(name->isEnabled());
  Ok(dialog.get());
  EXPECT_EQ(dialog->Params().LayoutExportMode, 0);
  // Mode 0 disables the edit but does not clear it, so the name is still stored.
  EXPECT_EQ(dialog->Params().LayoutNameExportMode, "Sheet 1");
}

using OptionsFromWindowTest = WindowTest;

TEST_F(OptionsFromWindowTest, OkCopiesBackAndClosingDiscards) {
  ShowWindow();
  // Pick A3 portrait in the modal dialog, then press Ok.
  QTimer::singleShot(0, [] {
    // This runs in the dialog's own event loop. Click() below returns only once the dialog has
    // closed, so the steps must be queued beforehand.
    QWidget* modal = QApplication::activeModalWidget();
    // A failure here leaves only the lambda, not the test.
    ASSERT_NE(modal, nullptr);
    modal->findChild<QComboBox*>("ComboSize")->setCurrentIndex(9);
    modal->findChild<QRadioButton*>("RadioPortrait")->click();
    modal->findChild<QToolButton*>("ButtonOK")->click();
  });
  Click("ButtonOptions");
  EXPECT_EQ(window->ExportParams().PageWidth, 297.0);
  EXPECT_EQ(window->ExportParams().PageHeight, 420.0);
  EXPECT_EQ(window->PageFormatIndex(), 9);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

  // The next opening starts from there; closing by the title bar keeps it.
  QTimer::singleShot(0, [] {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    EXPECT_EQ(modal->findChild<QComboBox*>("ComboSize")->currentIndex(), 9);
    EXPECT_TRUE(modal->findChild<QRadioButton*>("RadioPortrait")->isChecked());
    modal->findChild<QComboBox*>("ComboSize")->setCurrentIndex(0);
    // Format 0 was chosen just before, so a window that copied back without checking for Ok would
    // lose index 9 and the height of 420.
    modal->close();
  });
  Click("ButtonOptions");
  EXPECT_EQ(window->ExportParams().PageHeight, 420.0);
  EXPECT_EQ(window->PageFormatIndex(), 9);
}

}  // namespace
}  // namespace plotwright::testing
