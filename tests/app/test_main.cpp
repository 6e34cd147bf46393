// The window tests need a QApplication for their whole run; without a display
// they draw off screen.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/locale_strings.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  plotwright::RegisterBuiltinLocales();
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
