// Shared pieces of the window tests: scripted dialogs, a converter that writes
// small real PDFs, and helpers that wait for the event loop.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidget>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "app/conversion_thread.h"
#include "app/dialog_service.h"
#include "app/locale_strings.h"
#include "app/main_window.h"
#include "batch/drawing_converter.h"

namespace plotwright::testing {

// Answers every dialog from a script and records what was asked.
class FakeDialogs : public TDialogService {
 public:
  QStringList openFiles;
  QString directory;
  QString saveFile;
  std::optional<QColor> color;
  bool questionAnswer = false;

  QString lastOpenDir;
  QString lastDirectoryCaption;
  QStringList informations;
  QStringList warnings;
  QStringList questions;
  QStringList opened;
  int colorCalls = 0;

  QStringList GetOpenFileNames(QWidget*, const QString& dir, const QString&) override {
    lastOpenDir = dir;
    return openFiles;
  }
  QString GetExistingDirectory(QWidget*, const QString& caption) override {
    lastDirectoryCaption = caption;
    return directory;
  }
  QString GetSaveFileName(QWidget*, const QString&, const QString&) override { return saveFile; }
  std::optional<QColor> GetColor(QWidget*, const QColor&) override {
    ++colorCalls;
    return color;
  }
  void Information(QWidget*, const QString& text) override { informations << text; }
  void Warning(QWidget*, const QString& text) override { warnings << text; }
  bool Question(QWidget*, const QString& text) override {
    questions << text;
    return questionAnswer;
  }
  void OpenLocation(const QString& location) override { opened << location; }
};

// Writes a one-page PDF whose page width tells which drawing it came from.
void WriteTinyPdf(const std::filesystem::path& path, int pageWidth);

// Holds a file's conversion until the test lets it go.
class Gate {
 public:
  void Close();
  void Open();
  // Called by the worker; blocks while the gate is closed and reports arrival.
  void Pass();
  bool Reached() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool closed_ = false;
  bool reached_ = false;
};

// Shared script of the fake converter, read on the worker thread.
struct FakeScript {
  std::set<std::string> failLoad;    // file names whose loading throws
  std::set<std::string> failExport;  // file names whose export throws
  std::string gatedName;             // export of this file waits at gate
  Gate gate;
  std::mutex mutex;
  std::vector<std::string> loaded;  // file names in the order they were loaded
};

class FakeConverter : public DrawingConverter {
 public:
  explicit FakeConverter(FakeScript& script) : script_(script) {}
  std::unique_ptr<LoadedDrawing> Load(const std::filesystem::path& path, DrawingKind kind) override;

 private:
  FakeScript& script_;
};

// Runs the event loop until pred holds or the time is up; returns pred().
bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 10000);

// A window under test: English unless the test sets another locale, TEMP
// pointing into a scratch folder, the fake converter plugged in.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Shows the window and lets its first-show step run.
  void ShowWindow();
  // Waits until the current run has ended and its worker is gone.
  void WaitForRunEnd();
  // Makes a file (with content) below the scratch folder and returns its path.
  QString MakeFile(const QString& relative);
  QTreeWidget* List() const;
  QString Status(int row) const;
  QStringList FileColumn() const;
  void Click(const char* name);
  template <typename T>
  T* Child(const char* name) const {
    T* child = window->findChild<T*>(QLatin1String(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
  }

  QTemporaryDir scratch;
  QByteArray savedTemp;
  FakeDialogs dialogs;
  FakeScript script;
  std::unique_ptr<TFrmMain> window;
};

}  // namespace plotwright::testing
