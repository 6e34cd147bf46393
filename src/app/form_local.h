// Base of the windows that show texts of the selected language. A window
// copies its texts in Translate; it is translated before it is first shown and
// again whenever the language changes.
#pragma once

#include <vector>

class QWidget;

namespace plotwright {

class TFormlocal {
 public:
  TFormlocal();
  virtual ~TFormlocal();
  TFormlocal(const TFormlocal&) = delete;
  TFormlocal& operator=(const TFormlocal&) = delete;

  // Copies the texts into the controls. Overrides call the base first.
  virtual void Translate();
  // Translates now when the window is visible, otherwise when it is next shown.
  void Retranslate();
  bool IsTranslated() const { return Translated; }

  // The widget of this window.
  virtual QWidget* FormWidget() = 0;

  // Every TFormlocal alive, in creation order (main thread only).
  static const std::vector<TFormlocal*>& OpenForms();
  // The application's main window, if it is a TFormlocal.
  static TFormlocal* MainForm();

 protected:
  // Called by the window's show event.
  void TranslateBeforeShow();
  // The main window registers itself here.
  void SetAsMainForm();

  bool Translated = false;
};

}  // namespace plotwright
