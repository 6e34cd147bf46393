// The English and French texts of the windows and messages, the table of
// languages and the choice of one from the user's locale.
#pragma once

#include <QLocale>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace plotwright {

// One string per translatable text; empty until a language is selected.
struct Tlocalestrings {
  QString Orientation;
  QString Portrait;
  QString Landscape;
  QString LayoutMode;
  QString Model;
  QString AllLayouts;
  QString ByName;
  QString AllPaperSpaces;
  QString PageFormat;
  QString Margin;
  QString DrawMode;
  QString Background;
  QString DefaultColour;
  QString Quality;
  QString Title;
  QString Author;
  QString Subject;
  QString Keywords;
  // The Options check box that plots each layout on the paper of its page setup.
  QString LayoutPaper;
  QString Convert;
  QString Cancel;
  QString SameFolder;
  QString RemoveAll;
  QString RemoveSelected;
  QString AddFolder;
  QString AddFiles;
  QString SelectFolder;
  QString Converting;
  QString Completed;
  QString DoneFolder;
  QString DonePdf;
  QString Done;
  QString EmptyList;
  QString ApplicationTitle;
  QString Combine;
  QString FileColumn;
  QString StatusColumn;
  QString PathColumn;
  // Status cell of a file whose conversion failed.
  QString Failed;
  // Message when the combined PDF of a run could not be written; %1 is the reason.
  QString CombineFailed;
  // The buttons of the completion question.
  QString ButtonYes;
  QString ButtonNo;
};

// The texts of the selected language (main thread only).
Tlocalestrings& LocaleStrings();

using TFillStrings = void (*)();

struct TLocale {
  QString Name;
  TFillStrings FillStrings = nullptr;
  std::int32_t LanguageId = 0;  // primary language identifier: 9 English, 12 French
  std::uint8_t Flag = 0;
};

// Appends a language to the table.
void RegisterLocale(const QString& name, TFillStrings fillStrings, std::int32_t languageId,
                    std::uint8_t flag);
// Registers English (index 0) and French (index 1) once; later calls do nothing.
void RegisterBuiltinLocales();
const std::vector<TLocale>& LocaleTable();

// Selects a language by table index, or by the user's locale for -1, fills the
// texts and retranslates the open windows. Out-of-range indexes do nothing.
void SelectLocale(int index);
// Index of the selected language, -1 before any selection.
int CurrentLocaleIndex();
// Flag of the selected language.
std::uint8_t CurrentLocaleFlag();

// The user's locale: QLocale::system() unless an override is set (tests use it
// to stand in for the desktop's setting).
QLocale UserLocale();
void SetUserLocaleOverride(std::optional<QLocale> locale);

// Primary language identifiers of the table.
inline constexpr std::int32_t kLangEnglish = 9;
inline constexpr std::int32_t kLangFrench = 12;
// The primary language identifier of a locale, 0 for languages the table cannot hold.
std::int32_t PrimaryLanguageId(const QLocale& locale);

}  // namespace plotwright
