// plotwright: the desktop application.
#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "app/dialog_service.h"
#include "app/icons.h"
#include "app/locale_strings.h"
#include "app/main_window.h"
#include "kernel/huge_page_heap.h"

int main(int argc, char** argv) {
  plotwright::RestartWithHugePageHeap(argv);
  plotwright::RegisterBuiltinLocales();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("plotwright"));
  QApplication::setDesktopFileName(QStringLiteral("plotwright"));
  QApplication::setWindowIcon(plotwright::MakeIcon(plotwright::TIconKind::Application));

  // Qt's own dialogs (file, colour) in the user's language when the desktop
  // has the translations installed.
  QTranslator qtTranslator;
  if (qtTranslator.load(plotwright::UserLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(&qtTranslator);

  plotwright::TQtDialogService dialogs;
  plotwright::TFrmMain window(dialogs);
  window.show();
  return app.exec();
}
