// One run through the real drawing reader and PDF writer, from the window.
#include <QAbstractButton>
#include <QFile>

#include "app_test_support.h"

namespace plotwright::testing {
namespace {

class RealConversionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch.isValid());
    SetUserLocaleOverride(QLocale(QLocale::English, QLocale::UnitedStates));
  }
  void TearDown() override { SetUserLocaleOverride(std::nullopt); }

  QTemporaryDir scratch;
  FakeDialogs dialogs;
};

TEST_F(RealConversionTest, ExampleDrawingBecomesAPdf) {
  const QString drawing = QStringLiteral(PLOTWRIGHT_SOURCE_DIR "/examples/bracket.dxf");
  if (!QFile::exists(drawing)) GTEST_SKIP() << "example drawing missing: " << drawing.toStdString();
  TFrmMain window(dialogs);  // the real converter
  window.show();
  ASSERT_TRUE(WaitUntil([&] { return !window.FirstShowPending(); }));
  dialogs.openFiles = {drawing};
  window.findChild<QAbstractButton*>("btn_AddFiles")->click();
  dialogs.directory = scratch.filePath("out");
  window.findChild<QAbstractButton*>("Btn_OutPath")->click();
  window.findChild<QAbstractButton*>("Btn_ConvertList")->click();
  ASSERT_TRUE(WaitUntil([] { return !ConversionRunning && ConversionThread.isNull(); }, 60000));

  auto* list = window.findChild<QTreeWidget*>("ListView1");
  EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("completed"))
      << list->topLevelItem(0)->toolTip(1).toStdString();
  QFile pdf(scratch.filePath("out/bracket.pdf"));
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  EXPECT_TRUE(pdf.read(5) == "%PDF-");
  EXPECT_EQ(dialogs.questions, QStringList{"Convert done. Do you want to open the folder ?"});
}

}  // namespace
}  // namespace plotwright::testing
