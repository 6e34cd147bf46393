// Language choice from the user's locale and the texts it brings.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QToolButton>

#include "app/options_dialog.h"
#include "app_test_support.h"

namespace plotwright::testing {
namespace {

// Only the language counts, not the country: French of France, Canada and Switzerland all give 1.
// Languages without a table of their own, and the C locale, fall back to 0.
TEST(LocaleSelection, PrimaryLanguageChoosesTheTable) {
  struct Case {
    QLocale locale;
    int index;
  };
  const Case cases[] = {
      {QLocale(QLocale::French, QLocale::France), 1},
      {QLocale(QLocale::French, QLocale::Canada), 1},
      {QLocale(QLocale::French, QLocale::Switzerland), 1},
      {QLocale(QLocale::English, QLocale::UnitedStates), 0},
      {QLocale(QLocale::German, QLocale::Germany), 0},
      {QLocale(QLocale::Japanese, QLocale::Japan), 0},
      {QLocale::c(), 0},
  };
  for (const Case& c : cases) {
    SetUserLocaleOverride(c.locale);
    // -1 asks for the choice to be made from the user's locale, here the override set just before.
    SelectLocale(-1);
    EXPECT_EQ(CurrentLocaleIndex(), c.index) << c.locale.name().toStdString();
    EXPECT_EQ(CurrentLocaleFlag(), c.index);
  }
  // Indexes past either end change nothing.
  SelectLocale(7);
  // The probe below the table is -2 because -1 already has a meaning of its own. The last case
  // left index 0, so that is what must remain.
  SelectLocale(-2);
  EXPECT_EQ(CurrentLocaleIndex(), 0);
  // The override is global to the process and would otherwise carry over into later tests.
  SetUserLocaleOverride(std::nullopt);
  ASSERT_EQ(LocaleTable().size(), 2u);
  EXPECT_EQ(LocaleTable()[1].Name, QStringLiteral("Français"));
  EXPECT_EQ(LocaleTable()[1].LanguageId, 12);
}

// Switches to French after the base class has built the window under English but before it is
// shown. The tests therefore also show that the language is settled after construction. The base
// TearDown removes the override.
class FrenchWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    SetUserLocaleOverride(QLocale(QLocale::French, QLocale::France));
  }
};

// Checks the labels first, then the messages of three clicks on Convert: with an empty list, with
// an output folder, and with output beside the source. Trailing spaces in the expected texts
// belong to them and must match.
TEST_F(FrenchWindowTest, MainWindowAndMessagesInFrench) {
  ShowWindow();
  EXPECT_EQ(Child<QToolButton>("Btn_ConvertList")->text(), QStringLiteral("Convertir"));
  EXPECT_EQ(Child<QToolButton>("BtnStop")->text(), QStringLiteral("Arrêter"));
  EXPECT_EQ(Child<QToolButton>("btn_AddFiles")->text(), QStringLiteral("Ajouter des fichiers"));
  EXPECT_EQ(Child<QToolButton>("Btn_AddFolder")->text(), QStringLiteral("Ajouter un dossier"));
  EXPECT_EQ(Child<QToolButton>("Btn_RemoveAll")->text(), QStringLiteral("Tout Supprimer"));
  EXPECT_EQ(Child<QToolButton>("Btn_RemoveSelected")->text(),
            QStringLiteral("Supprimer sélection"));
  EXPECT_EQ(Child<QCheckBox>("Chk_SameSource")->text(), QStringLiteral("Même dossier"));
  EXPECT_EQ(Child<QCheckBox>("CheckBoxAllinPDF")->text(),
            QStringLiteral("Combiner tous les fichiers dans le même document PDF "));
  EXPECT_EQ(List()->headerItem()->text(0), QStringLiteral("Fichier"));
  EXPECT_EQ(List()->headerItem()->text(1), QStringLiteral("statut"));
  EXPECT_EQ(List()->headerItem()->text(2), QStringLiteral("Chemin complet"));
  // Untranslated by design.
  EXPECT_EQ(Child<QToolButton>("ButtonOptions")->text(), QStringLiteral("Options"));

  Click("Btn_ConvertList");
  EXPECT_EQ(dialogs.informations, QStringList{"Veuillez d'abord ajouter des fichiers à la liste "});

  dialogs.directory = scratch.filePath("dir");
  // Made in the opposite order to the one expected in the list: the folder is added sorted by
  // name, so bad.dxf becomes row 0 and ok.dxf row 1.
  MakeFile("dir/ok.dxf");
  MakeFile("dir/bad.dxf");
  Click("Btn_AddFolder");
  EXPECT_EQ(dialogs.lastDirectoryCaption, QStringLiteral("Sélectionner un dossier "));
  script.failLoad = {"bad.dxf"};
  // The same scripted answer serves every folder dialog, so it has to change between adding the
  // source folder and choosing the output folder.
  dialogs.directory = scratch.filePath("out");
  Click("Btn_OutPath");
  Click("Btn_ConvertList");
  WaitForRunEnd();
  // The first file fails to load, yet the second is still converted and the run ends with its
  // usual question. questionAnswer is false by default, so the answer is no.
  EXPECT_EQ(Status(0), QStringLiteral("échec"));
  EXPECT_EQ(Status(1), QStringLiteral("terminé"));
  EXPECT_EQ(dialogs.questions, QStringList{"Terminé, Voulez-vous ouvrir le dossier ? "});

  Click("Chk_SameSource");
  Click("Btn_ConvertList");
  WaitForRunEnd();
  // With output beside the sources the run ends in a plain message instead of the offer to open a
  // folder. last() is needed because the empty-list message is still first in the record.
  EXPECT_EQ(dialogs.informations.last(), QStringLiteral("Terminé. "));
}

TEST_F(FrenchWindowTest, OptionsOpenedLaterIsTranslatedWhenShown) {
  ShowWindow();
  TFormOptions options(window->ExportParams(), window->PageFormatIndex(), dialogs);
  // Building the dialog does not translate it; show() does. This must be checked before show(), or
  // the two states could not be told apart.
  EXPECT_FALSE(options.IsTranslated());
  options.show();
  EXPECT_TRUE(options.IsTranslated());
  // This group has no title in French, so an empty string is the expected text and not a failed
  // lookup.
  EXPECT_EQ(options.findChild<QGroupBox*>("RadioExportLayout")->title(), QString());
  EXPECT_EQ(options.findChild<QGroupBox*>("RadioPortraitLandscape")->title(),
            QStringLiteral("Orientation"));
  EXPECT_EQ(options.findChild<QRadioButton*>("RadioLandscape")->text(), QStringLiteral("Paysage"));
  EXPECT_EQ(options.findChild<QRadioButton*>("RadioExportLayout1")->text(),
            QStringLiteral("Toutes les présentations"));
  EXPECT_EQ(options.findChild<QRadioButton*>("RadioExportLayout3")->text(),
            QStringLiteral("Modèle et Présentations"));
  EXPECT_EQ(options.findChild<QLabel*>("LabelBackGroundColor")->text(),
            QStringLiteral("Couleur d'arrière plan"));
  EXPECT_EQ(options.findChild<QLabel*>("LabelKeywords")->text(), QStringLiteral("Mots clefs"));
  EXPECT_EQ(options.findChild<QCheckBox*>("CheckPlotSettings")->text(),
            QStringLiteral("Utiliser la mise en page de chaque présentation"));
  EXPECT_EQ(options.findChild<QLabel*>("Labelmm")->text(), QStringLiteral("mm"));

  // Selecting another language retranslates the open windows at once.
  SelectLocale(0);
  EXPECT_EQ(options.findChild<QRadioButton*>("RadioLandscape")->text(),
            QStringLiteral("Landscape"));
  // The main window is visible too, so the one SelectLocale call must reach both windows.
  EXPECT_EQ(Child<QToolButton>("Btn_ConvertList")->text(), QStringLiteral("Convert Now"));
  // A hidden window waits until it is shown again.
  options.hide();
  SelectLocale(1);
  EXPECT_FALSE(options.IsTranslated());
  // The current language is French by now, but the hidden dialog keeps the English it was last
  // shown with. Only the next show() brings it up to date.
  EXPECT_EQ(options.findChild<QRadioButton*>("RadioLandscape")->text(),
            QStringLiteral("Landscape"));
  options.show();
  EXPECT_EQ(options.findChild<QRadioButton*>("RadioLandscape")->text(), QStringLiteral("Paysage"));
}

}  // namespace
}  // namespace plotwright::testing
