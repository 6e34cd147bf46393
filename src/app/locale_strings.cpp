/*
 * Keeps a single set of interface texts and a table of languages, each row carrying a function
 * that overwrites that set. SelectLocale turns an index, or -1 with the help of the user's locale,
 * into a table row, records it, runs its fill function and then lets the main form and the other
 * open forms read the texts again. The table has to be filled beforehand, because a selection from
 * an empty table changes nothing. All of this state is plain globals without a lock, so it belongs
 * to one thread.
 */
#include "app/locale_strings.h"

#include <QApplication>

#include "app/form_local.h"

namespace plotwright {

namespace {

// Overwritten in place on a language change: a reference from LocaleStrings() stays valid, but
// strings already copied into widgets do not follow until the form is translated again.
Tlocalestrings g_strings;
std::vector<TLocale> g_locales;
// Stays -1 until a selection succeeds; a rejected index leaves the earlier value.
int g_currentIndex = -1;
std::uint8_t g_currentFlag = 0;
std::optional<QLocale> g_userLocaleOverride;

// Must assign every field of the structure. Both languages write to the same object, so a field
// left out would keep the text of the language selected before.
void FillEnglish() {
  Tlocalestrings& s = g_strings;
  s.Orientation = QStringLiteral("Orientation");
  s.Portrait = QStringLiteral("Portrait");
  s.Landscape = QStringLiteral("Landscape");
  s.LayoutMode = QStringLiteral("Layout export mode");
  s.Model = QStringLiteral("Model");
  s.AllLayouts = QStringLiteral("All Layouts");
  s.ByName = QStringLiteral("Layout By Name");
  s.AllPaperSpaces = QStringLiteral("All Paper Spaces");
  s.PageFormat = QStringLiteral("Page Format");
  s.Margin = QStringLiteral("Margin");
  s.DrawMode = QStringLiteral("Draw Mode");
  s.Background = QStringLiteral("BackGround Color");
  s.DefaultColour = QStringLiteral("Default Color");
  s.Quality = QStringLiteral("Quality");
  s.Title = QStringLiteral("Title");
  s.Author = QStringLiteral("Author");
  s.Subject = QStringLiteral("Subject");
  s.Keywords = QStringLiteral("Keywords");
  s.LayoutPaper = QStringLiteral("Use each layout's page setup");
  s.Convert = QStringLiteral("Convert Now");
  s.Cancel = QStringLiteral("Cancel");
  s.SameFolder = QStringLiteral("Same as source");
  s.RemoveAll = QStringLiteral("Remove All");
  s.RemoveSelected = QStringLiteral("Remove Selected");
  s.AddFolder = QStringLiteral("Add Folder");
  s.AddFiles = QStringLiteral("Add Files");
  s.SelectFolder = QStringLiteral("Select a directory");
  s.Converting = QStringLiteral("converting");
  s.Completed = QStringLiteral("completed");
  s.DoneFolder = QStringLiteral("Convert done. Do you want to open the folder ?");
  s.DonePdf = QStringLiteral("Convert done. Do you want to open the output PDF ?");
  s.Done = QStringLiteral("Convert done.");
  s.EmptyList = QStringLiteral("Please add files to the conversion list");
  s.ApplicationTitle = QStringLiteral("Plotwright");
  s.Combine = QStringLiteral("Combines all files in the same PDF");
  s.FileColumn = QStringLiteral("File");
  s.StatusColumn = QStringLiteral("status");
  s.PathColumn = QStringLiteral("Path");
  s.Failed = QStringLiteral("failed");
  // The main window puts the reason in place of %1 with arg(), so a translation has to keep that
  // marker.
  s.CombineFailed = QStringLiteral("The combined PDF could not be written: %1");
  // The ampersand marks the keyboard mnemonic of the button; each language picks its own letter.
  s.ButtonYes = QStringLiteral("&Yes");
  s.ButtonNo = QStringLiteral("&No");
}

void FillFrench() {
  Tlocalestrings& s = g_strings;
  s.Orientation = QStringLiteral("Orientation");
  s.Portrait = QStringLiteral("Portrait");
  s.Landscape = QStringLiteral("Paysage");
  s.LayoutMode = QString();
  s.Model = QStringLiteral("Modèle");
  s.AllLayouts = QStringLiteral("Toutes les présentations");
  s.ByName = QStringLiteral("Prés. par nom");
  s.AllPaperSpaces = QStringLiteral("Modèle et Présentations");
  s.PageFormat = QStringLiteral("Format de page");
  s.Margin = QStringLiteral("Marges");
  s.DrawMode = QStringLiteral("Mode d'affichage");
  s.Background = QStringLiteral("Couleur d'arrière plan");
  s.DefaultColour = QStringLiteral("Couleur par défaut");
  s.Quality = QStringLiteral("Qualité");
  s.Title = QStringLiteral("Titre");
  s.Author = QStringLiteral("Auteur");
  s.Subject = QStringLiteral("Sujet");
  s.Keywords = QStringLiteral("Mots clefs");
  s.LayoutPaper = QStringLiteral("Utiliser la mise en page de chaque présentation");
  s.Convert = QStringLiteral("Convertir");
  s.Cancel = QStringLiteral("Arrêter");
  s.SameFolder = QStringLiteral("Même dossier");
  s.RemoveAll = QStringLiteral("Tout Supprimer");
  s.RemoveSelected = QStringLiteral("Supprimer sélection");
  s.AddFolder = QStringLiteral("Ajouter un dossier");
  s.AddFiles = QStringLiteral("Ajouter des fichiers");
  s.SelectFolder = QStringLiteral("Sélectionner un dossier ");
  s.Converting = QStringLiteral("en cours");
  s.Completed = QStringLiteral("terminé");
  s.DoneFolder = QStringLiteral("Terminé, Voulez-vous ouvrir le dossier ? ");
  s.DonePdf = QStringLiteral("Terminé, Voulez-vous ouvrir le fichier PDF ?");
  s.Done = QStringLiteral("Terminé. ");
  s.EmptyList = QStringLiteral("Veuillez d'abord ajouter des fichiers à la liste ");
  s.ApplicationTitle = QStringLiteral("Plotwright");
  s.Combine = QStringLiteral("Combiner tous les fichiers dans le même document PDF ");
  s.FileColumn = QStringLiteral("Fichier");
  s.StatusColumn = QStringLiteral("statut");
  s.PathColumn = QStringLiteral("Chemin complet");
  s.Failed = QStringLiteral("échec");
  s.CombineFailed = QStringLiteral("Le fichier PDF combiné n'a pas pu être écrit : %1");
  s.ButtonYes = QStringLiteral("&Oui");
  s.ButtonNo = QStringLiteral("&Non");
}

}  // namespace

Tlocalestrings& LocaleStrings() { return g_strings; }

void RegisterLocale(const QString& name, TFillStrings fillStrings, std::int32_t languageId,
                    std::uint8_t flag) {
  // Duplicates are not rejected. For two rows with the same language identifier, the search in
  // SelectLocale takes the earlier one.
  g_locales.push_back(TLocale{name, fillStrings, languageId, flag});
}

void RegisterBuiltinLocales() {
  // Any row already present stops the registration, even one of another language, so this has to
  // run before other calls of RegisterLocale if the built-in indexes are to hold.
  if (!g_locales.empty()) return;
  // English goes first because index 0 is what SelectLocale falls back to.
  RegisterLocale(QStringLiteral("English"), &FillEnglish, kLangEnglish, 0);
  RegisterLocale(QStringLiteral("Français"), &FillFrench, kLangFrench, 1);
}

const std::vector<TLocale>& LocaleTable() { return g_locales; }

int CurrentLocaleIndex() { return g_currentIndex; }
std::uint8_t CurrentLocaleFlag() { return g_currentFlag; }

QLocale UserLocale() { return g_userLocaleOverride ? *g_userLocaleOverride : QLocale::system(); }

void SetUserLocaleOverride(std::optional<QLocale> locale) {
  // Changes no text by itself; the new value counts at the next SelectLocale(-1). An empty
  // optional brings the system locale back.
  g_userLocaleOverride = std::move(locale);
}

std::int32_t PrimaryLanguageId(const QLocale& locale) {
  // Only the languages the table can hold need an identifier; every other
  // language falls back to the first entry.
  switch (locale.language()) {
    case QLocale::English:
      return kLangEnglish;
    case QLocale::French:
      return kLangFrench;
    default:
      return 0;
  }
}

// With -1 the language identifier of the user's locale is searched in the table. A French locale
// gives 12 and finds row 1; a German one gives 0, matches neither built-in row and leaves index 0,
// English.
void SelectLocale(int index) {
  if (index == -1) {
    const std::int32_t language = PrimaryLanguageId(UserLocale());
    index = 0;
    for (std::size_t i = 0; i < g_locales.size(); ++i) {
      if (g_locales[i].LanguageId == language) {
        index = static_cast<int>(i);
        break;
      }
    }
  }
  // This also catches the fallback on an empty table, where index 0 is not below size 0. It comes
  // before any assignment, so a rejected call leaves the selection as it was.
  if (index < 0 || index >= static_cast<int>(g_locales.size())) return;
  const TLocale& locale = g_locales[static_cast<std::size_t>(index)];
  g_currentIndex = index;
  g_currentFlag = locale.Flag;
  // A row without a fill function still becomes the current one, but the previous texts stay.
  if (locale.FillStrings) locale.FillStrings();

  // The instance may be missing or a plain QCoreApplication, for example in a program without
  // windows; the display name is set only for a widget application.
  if (qobject_cast<QApplication*>(QCoreApplication::instance()))
    QGuiApplication::setApplicationDisplayName(g_strings.ApplicationTitle);

  // The forms come after the fill function, since they copy the new texts out of g_strings.
  TFormlocal* main = TFormlocal::MainForm();
  if (main) main->Translate();
  // Copy: a translation may open or close nothing, but stay safe if it does.
  const std::vector<TFormlocal*> forms = TFormlocal::OpenForms();
  // The main form has been translated above, so it is skipped here.
  for (TFormlocal* form : forms)
    if (form != main) form->Retranslate();
}

}  // namespace plotwright
