// Every modal dialog the windows open goes through this interface, so that tests
// can answer them without a person at the keyboard.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace plotwright {

class TDialogService {
 public:
  virtual ~TDialogService() = default;

  // Open-file dialog with multiple selection; empty when cancelled.
  virtual QStringList GetOpenFileNames(QWidget* parent, const QString& dir,
                                       const QString& filter) = 0;
  // Folder-browse dialog; empty when cancelled.
  virtual QString GetExistingDirectory(QWidget* parent, const QString& caption) = 0;
  // Save-file dialog; empty when cancelled. defaultSuffix is added when the user
  // typed a name without one.
  virtual QString GetSaveFileName(QWidget* parent, const QString& filter,
                                  const QString& defaultSuffix) = 0;
  // Colour dialog; nothing when cancelled.
  virtual std::optional<QColor> GetColor(QWidget* parent, const QColor& initial) = 0;
  // Information box with an OK button.
  virtual void Information(QWidget* parent, const QString& text) = 0;
  // Warning box with an OK button.
  virtual void Warning(QWidget* parent, const QString& text) = 0;
  // Confirmation box with Yes and No; true for Yes.
  virtual bool Question(QWidget* parent, const QString& text) = 0;
  // Opens a folder or a document with the desktop's default program, or a web page.
  virtual void OpenLocation(const QString& pathOrUrl) = 0;
};

// The real dialogs of the desktop.
class TQtDialogService final : public TDialogService {
 public:
  QStringList GetOpenFileNames(QWidget* parent, const QString& dir, const QString& filter) override;
  QString GetExistingDirectory(QWidget* parent, const QString& caption) override;
  QString GetSaveFileName(QWidget* parent, const QString& filter,
                          const QString& defaultSuffix) override;
  std::optional<QColor> GetColor(QWidget* parent, const QColor& initial) override;
  void Information(QWidget* parent, const QString& text) override;
  void Warning(QWidget* parent, const QString& text) override;
  bool Question(QWidget* parent, const QString& text) override;
  void OpenLocation(const QString& pathOrUrl) override;
};

}  // namespace plotwright
