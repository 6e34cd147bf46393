/*
 * Tracks living windows and the main one through construction, destruction and registration, and
 * postpones the translation of hidden windows with a flag that is checked before the next show.
 */
#include "app/form_local.h"

#include <QWidget>
#include <algorithm>

namespace plotwright {

namespace {
std::vector<TFormlocal*> g_forms;
TFormlocal* g_mainForm = nullptr;
}  // namespace

TFormlocal::TFormlocal() { g_forms.push_back(this); }

TFormlocal::~TFormlocal() {
  g_forms.erase(std::remove(g_forms.begin(), g_forms.end(), this), g_forms.end());
  if (g_mainForm == this) g_mainForm = nullptr;
}

// An override that skips this base call leaves the flag false and is translated again on every
// show.
void TFormlocal::Translate() { Translated = true; }

void TFormlocal::Retranslate() {
  QWidget* widget = FormWidget();
  if (widget && widget->isVisible())
    Translate();
  else
    Translated = false;
}

void TFormlocal::TranslateBeforeShow() {
  if (!Translated) Translate();
}

void TFormlocal::SetAsMainForm() { g_mainForm = this; }

const std::vector<TFormlocal*>& TFormlocal::OpenForms() { return g_forms; }

TFormlocal* TFormlocal::MainForm() { return g_mainForm; }

}  // namespace plotwright
