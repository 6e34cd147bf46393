// The application's main window: the list of drawings, the output choices and
// the buttons that start and stop a conversion run.
#pragma once

#include <QTreeWidget>
#include <QWidget>
#include <functional>
#include <memory>

#include "app/form_local.h"
#include "batch/drawing_converter.h"
#include "render/export_params.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;

namespace plotwright {

class TDialogService;

// The file list: a report view that also takes drawings and folders dropped on it.
class TFileListView : public QTreeWidget {
  Q_OBJECT
 public:
  explicit TFileListView(QWidget* parent);

 signals:
  void PathsDropped(const QStringList& paths);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
};

using TConverterFactory = std::function<std::unique_ptr<DrawingConverter>()>;

// One drawing per core, at least one.
unsigned DefaultConversionJobs();

class TFrmMain : public QWidget, public TFormlocal {
  Q_OBJECT
 public:
  // dialogs answers every modal dialog; converterFactory makes the reader and
  // exporter of each run (the real ones when empty).
  explicit TFrmMain(TDialogService& dialogs, TConverterFactory converterFactory = {},
                    QWidget* parent = nullptr);
  ~TFrmMain() override;

  void Translate() override;
  QWidget* FormWidget() override { return this; }

  // Calls from the worker, always on the main thread.
  void SetRowStatus(int row, bool statusDone);
  void SetRowFailed(int row, const QString& message);
  // The row stays "completed"; the warning becomes its tooltip.
  void SetRowWarning(int row, const QString& message);
  void ShowCompletion(bool allInOne, bool sameAsSource, const QString& outPath);
  void ShowCombineFailure(const QString& message);
  void ActiverControles();

  // Appends a row for every drawing among paths; folders add their drawings.
  void AddPaths(const QStringList& paths);

  const TsgExportParams& ExportParams() const { return exportParams_; }
  int PageFormatIndex() const { return pageFormatIndex_; }
  const QString& LastDir() const { return lastDir_; }
  const QString& TempDir() const { return tempDir_; }
  bool FirstShowPending() const { return firstShow_; }
  // How many drawings a run converts at once: the number of cores unless set.
  void SetConversionJobs(unsigned jobs) { conversionJobs_ = jobs == 0 ? 1 : jobs; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void InitDossiers();
  void FormFirstShow();
  void AddRow(const QString& path);
  void AddFolder(const QString& folder);
  void ExchangeItems(int a, int b);
  void DesactiverControles();

  void btn_AddFilesClick();
  void Btn_AddFolderClick();
  void ButtonOptionsClick();
  void BtnUpClick();
  void BtnDownClick();
  void Btn_RemoveSelectedClick();
  void Btn_RemoveAllClick();
  void Btn_OutPathClick();
  void Chk_SameSourceClick();
  void CheckBoxAllinPDFMouseUp();
  void BtnStopClick();
  void Btn_ConvertListClick();
  void Dojob();
  void ShowPopupMenu(const QPoint& pos);

  TDialogService& dialogs_;
  TConverterFactory converterFactory_;
  unsigned conversionJobs_ = DefaultConversionJobs();

  // Texts copied from the selected language.
  QString selectFolderCaption_;
  QString statusConverting_;
  QString statusCompleted_;
  QString statusFailed_;
  QString doneFolder_;
  QString donePdf_;
  QString done_;
  QString emptyList_;
  QString combineFailed_;

  bool firstShow_ = true;
  QString tempDir_;
  QString desktopDir_;
  QString lastDir_;
  TsgExportParams exportParams_ = kDefaultExportParams;
  int pageFormatIndex_ = 10;

  TFileListView* ListView1 = nullptr;
  QToolButton* btn_AddFiles = nullptr;
  QToolButton* Btn_AddFolder = nullptr;
  QToolButton* ButtonOptions = nullptr;
  QToolButton* BtnUp = nullptr;
  QToolButton* BtnDown = nullptr;
  QToolButton* Btn_RemoveSelected = nullptr;
  QToolButton* Btn_RemoveAll = nullptr;
  QLineEdit* Edit_OutPath = nullptr;
  QPushButton* Btn_OutPath = nullptr;
  QCheckBox* Chk_SameSource = nullptr;
  QCheckBox* CheckBoxAllinPDF = nullptr;
  QToolButton* BtnStop = nullptr;
  QToolButton* Btn_ConvertList = nullptr;
  QLabel* LabelMaker = nullptr;
  QLabel* LabelMakerLink = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* Menu_DeleteSelected = nullptr;
  QAction* Menu_DeleteAll = nullptr;
  QAction* Menu_AddFiles = nullptr;
  QAction* Menu_AddFolder = nullptr;
};

// Lists the drawings of a folder, not its subfolders: every DWG file, then every
// DXF file, each group by name; extensions match in any letter case.
QStringList DrawingsInFolder(const QString& folder);
// Whether a name ends in .dwg or .dxf, in any letter case.
bool IsDrawingName(const QString& name);

}  // namespace plotwright
