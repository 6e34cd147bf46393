// The worker thread of one conversion run. It drives a BatchRun on its own
// thread and hands every change of the window to the main thread, waiting
// until the main thread has carried it out.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <memory>

#include "batch/batch_run.h"
#include "batch/drawing_converter.h"
#include "render/export_params.h"

namespace plotwright {

class TFrmMain;
class TThreadTaf;

// True from the start of a run until the worker's last step.
extern std::atomic<bool> ConversionRunning;
// The worker of the current run; it deletes itself once it has ended.
extern QPointer<TThreadTaf> ConversionThread;

class TThreadTaf : public QThread {
  Q_OBJECT
 public:
  // The worker reports to window; it reads and writes drawings through converter.
  TThreadTaf(TFrmMain* window, std::unique_ptr<DrawingConverter> converter);
  ~TThreadTaf() override;

  // Filled by the main window before Start.
  bool AllInOne = false;
  QString TempDir;
  bool SameAsSource = false;
  QString OutPath;
  TsgExportParams ExportParams = kDefaultExportParams;
  // Drawings converted at once; the rows are still updated in list order.
  unsigned Jobs = 1;
  QStringList FileNames;
  QStringList FilePaths;

  // Starts the run at normal priority; the object deletes itself when the run ends.
  void Start();
  // Asks the run to stop before its next file; safe from any thread.
  void RequestStop();
  bool StopRequested() const { return stopRequested_.load(); }

 protected:
  void run() override;

 private:
  // Main-thread hand-overs; each blocks the worker until it has run.
  void UpdateStatus(std::size_t index, bool statusDone);
  void ShowFailure(std::size_t index, const QString& message);
  void ShowWarning(std::size_t index, const QString& message);
  void ShowCompletion();
  void ShowCombineFailure(const QString& message);
  void ActiverControles();

  QPointer<TFrmMain> window_;
  std::unique_ptr<DrawingConverter> converter_;
  std::unique_ptr<BatchRun> batch_;
  std::atomic<bool> stopRequested_{false};
};

}  // namespace plotwright
