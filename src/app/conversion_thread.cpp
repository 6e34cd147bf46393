/*
 * Start copies the public settings into a BatchRun on the caller's thread and then starts the
 * worker, whose run method executes that batch. The batch reports through callbacks, and each
 * hand-over to the window is a blocking queued call to the application object, so the window is
 * touched on the main thread while the reporting thread waits. The main thread must therefore keep
 * its event loop running: if it waited for the worker instead, neither could go on.
 */
#include "app/conversion_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <filesystem>

#include "app/main_window.h"

namespace plotwright {

std::atomic<bool> ConversionRunning{false};
QPointer<TThreadTaf> ConversionThread;

namespace {

std::filesystem::path ToPath(const QString& text) {
  return std::filesystem::path(text.toStdString());
}

}  // namespace

TThreadTaf::TThreadTaf(TFrmMain* window, std::unique_ptr<DrawingConverter> converter)
    : window_(window), converter_(std::move(converter)) {
  // Deletion is left to the event loop of the thread this object belongs to, so nobody else may
  // delete the worker, and a pointer kept past the end of a run must be one that clears itself.
  connect(this, &QThread::finished, this, &QObject::deleteLater);
}

TThreadTaf::~TThreadTaf() = default;

void TThreadTaf::Start() {
  std::vector<BatchItem> items;
  items.reserve(static_cast<std::size_t>(FilePaths.size()));
  // Names pair with paths by position. With three paths and two names the third item gets an empty
  // name but keeps index 2, which the callbacks later use as its row number.
  for (qsizetype i = 0; i < FilePaths.size(); ++i)
    items.push_back(BatchItem{i < FileNames.size() ? FileNames[i].toStdString() : std::string(),
                              ToPath(FilePaths[i])});

  BatchOptions options;
  options.AllInOne = AllInOne;
  options.SameAsSource = SameAsSource;
  options.OutPath = ToPath(OutPath);
  options.TempDir = ToPath(TempDir);
  options.ExportParams = ExportParams;
  options.Jobs = Jobs;

  BatchCallbacks callbacks;
  callbacks.OnStatus = [this](std::size_t index, BatchFileStatus status) {
    UpdateStatus(index, status == BatchFileStatus::Completed);
  };
  callbacks.OnFileWarning = [this](std::size_t index, const std::string& message) {
    ShowWarning(index, QString::fromStdString(message));
  };
  callbacks.OnFileFailed = [this](std::size_t index, const std::string& message) {
    ShowFailure(index, QString::fromStdString(message));
  };
  callbacks.OnCompletion = [this](const BatchResult&) { ShowCompletion(); };
  callbacks.OnFinished = [this](const BatchResult& result) {
    if (AllInOne && !result.Stopped && !result.Combined && !result.CombineError.empty())
      ShowCombineFailure(QString::fromStdString(result.CombineError));
    // The flag drops before the controls come back, so a click on Convert Now
    // that follows them always starts a new run.
    ConversionRunning = false;
    ActiverControles();
  };

  batch_ = std::make_unique<BatchRun>(std::move(items), std::move(options), *converter_,
                                      std::move(callbacks));
  // A stop asked for before batch_ existed could only set the flag, so it is passed on here,
  // before the worker starts.
  if (stopRequested_) batch_->RequestStop();
  start(QThread::NormalPriority);
}

void TThreadTaf::RequestStop() {
  stopRequested_ = true;
  requestInterruption();
  if (batch_) batch_->RequestStop();
}

void TThreadTaf::run() {
  // Only Start makes the batch; a thread started without it ends here and reports nothing.
  if (!batch_) return;
  try {
    batch_->Run();
  } catch (...) {
    // Run() reports file errors itself; anything else must still hand the
    // window back to the user.
    if (ConversionRunning) {
      // A flag that is still set means OnFinished never reached its hand-back. If it was already
      // cleared, the controls are not enabled a second time.
      ConversionRunning = false;
      ActiverControles();
    }
  }
}

void TThreadTaf::UpdateStatus(std::size_t index, bool statusDone) {
  // The guarded window pointer is tested inside the lambda, on the main thread, so the window
  // cannot be destroyed between the test and the call.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [window = window_, index, statusDone] {
        if (window) window->SetRowStatus(static_cast<int>(index), statusDone);
      },
      Qt::BlockingQueuedConnection);
}

void TThreadTaf::ShowFailure(std::size_t index, const QString& message) {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [window = window_, index, message] {
        if (window) window->SetRowFailed(static_cast<int>(index), message);
      },
      Qt::BlockingQueuedConnection);
}

void TThreadTaf::ShowWarning(std::size_t index, const QString& message) {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [window = window_, index, message] {
        if (window) window->SetRowWarning(static_cast<int>(index), message);
      },
      Qt::BlockingQueuedConnection);
}

void TThreadTaf::ShowCompletion() {
  // These settings are read from the members again, not from the options the batch received, so
  // changing them after Start would make the message disagree with the run.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [window = window_, allInOne = AllInOne, sameAsSource = SameAsSource, out = OutPath] {
        if (window) window->ShowCompletion(allInOne, sameAsSource, out);
      },
      Qt::BlockingQueuedConnection);
}

void TThreadTaf::ShowCombineFailure(const QString& message) {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [window = window_, message] {
        if (window) window->ShowCombineFailure(message);
      },
      Qt::BlockingQueuedConnection);
}

void TThreadTaf::ActiverControles() {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [window = window_] {
        if (window) window->ActiverControles();
      },
      Qt::BlockingQueuedConnection);
}

}  // namespace plotwright
