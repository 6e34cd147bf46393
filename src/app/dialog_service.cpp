/*
 * Each method turns one request into a Qt dialog or a desktop call and reduces the answer to a
 * plain value, so callers test an empty result or a bool and never handle a dialog. No state is
 * kept between calls, but they belong on the GUI thread, as Qt widgets do.
 */
#include "app/dialog_service.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

#include "app/locale_strings.h"

namespace plotwright {

QStringList TQtDialogService::GetOpenFileNames(QWidget* parent, const QString& dir,
                                               const QString& filter) {
  return QFileDialog::getOpenFileNames(parent, QString(), dir, filter);
}

QString TQtDialogService::GetExistingDirectory(QWidget* parent, const QString& caption) {
  return QFileDialog::getExistingDirectory(parent, caption, QString(), QFileDialog::ShowDirsOnly);
}

QString TQtDialogService::GetSaveFileName(QWidget* parent, const QString& filter,
                                          const QString& defaultSuffix) {
  // The static helper cannot take a default suffix, so the dialog is built here.
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // AnyFile accepts a name that does not exist yet, which saving needs.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(filter);
  // With the suffix "pdf", a typed "plan" comes back as "plan.pdf", while "plan.dwg" stays as it
  // is.
  dialog.setDefaultSuffix(defaultSuffix);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().constFirst();
}

std::optional<QColor> TQtDialogService::GetColor(QWidget* parent, const QColor& initial) {
  const QColor color = QColorDialog::getColor(initial, parent);
  // Qt reports a cancelled colour dialog as an invalid colour; it is turned into an empty optional
  // here.
  if (!color.isValid()) return std::nullopt;
  return color;
}

void TQtDialogService::Information(QWidget* parent, const QString& text) {
  QMessageBox::information(parent, QApplication::applicationDisplayName(), text, QMessageBox::Ok);
}

void TQtDialogService::Warning(QWidget* parent, const QString& text) {
  QMessageBox::warning(parent, QApplication::applicationDisplayName(), text, QMessageBox::Ok);
}

bool TQtDialogService::Question(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), text,
                  QMessageBox::Yes | QMessageBox::No, parent);
  box.setDefaultButton(QMessageBox::Yes);
  // The buttons speak the language of the rest of the window.
  const Tlocalestrings& s = LocaleStrings();
  // An empty text leaves Qt's own button label in place.
  if (!s.ButtonYes.isEmpty()) box.button(QMessageBox::Yes)->setText(s.ButtonYes);
  if (!s.ButtonNo.isEmpty()) box.button(QMessageBox::No)->setText(s.ButtonNo);
  // Enter gives Yes, the default button; Escape or closing the box counts as No.
  return box.exec() == QMessageBox::Yes;
}

void TQtDialogService::OpenLocation(const QString& pathOrUrl) {
  // Only text with "://" is parsed as a URL. A path such as "C:\out" must go through
  // fromLocalFile, or its drive letter would be read as a scheme.
  const QUrl url =
      pathOrUrl.contains(QLatin1String("://")) ? QUrl(pathOrUrl) : QUrl::fromLocalFile(pathOrUrl);
  QDesktopServices::openUrl(url);
}

}  // namespace plotwright
