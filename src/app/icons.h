// The pictograms of the buttons and the window, drawn at run time so that they
// look the same under every desktop theme and need no image plug-in.
#pragma once

#include <QIcon>

namespace plotwright {

enum class TIconKind {
  AddFiles,
  AddFolder,
  Options,
  Up,
  Down,
  RemoveSelected,
  RemoveAll,
  Cancel,
  Convert,
  Ok,
  Application,
};

QIcon MakeIcon(TIconKind kind);

}  // namespace plotwright
