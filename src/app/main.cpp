// plotwright: the desktop application.
#include <QApplication>

#include "app/dialog_service.h"
#include "app/icons.h"
#include "app/locale_strings.h"
#include "app/main_window.h"

int main(int argc, char** argv) {
  plotwright::RegisterBuiltinLocales();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("plotwright"));
  QApplication::setDesktopFileName(QStringLiteral("plotwright"));
  QApplication::setWindowIcon(plotwright::MakeIcon(plotwright::TIconKind::Application));

  plotwright::TQtDialogService dialogs;
  plotwright::TFrmMain window(dialogs);
  window.show();
  return app.exec();
}
