/*
 * Runs the main window: it collects drawing files in a list, takes an output place and export
 * options, and hands them to a worker thread whose progress appears row by row. The buttons, the
 * popup menu and dropped files all end in AddRow, and Dojob copies the rows and settings into the
 * worker before starting it. The worker's results are addressed by row index, so while
 * ConversionRunning is set the rows may not be moved or removed. The first show selects the
 * language, which calls Translate and so gives most widgets their texts.
 */
#include "app/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <thread>

#include "app/conversion_thread.h"
#include "app/dialog_service.h"
#include "app/icons.h"
#include "app/locale_strings.h"
#include "app/options_dialog.h"
#include "app/speed_button.h"
#include "batch/batch_run.h"
#include "batch/product.h"

namespace plotwright {

namespace {

// The hidden path column is the one the conversion reads; the file column holds just the name for
// display.
enum Column { kColFile = 0, kColStatus = 1, kColPath = 2 };

// An empty folder stays empty, because adding a slash would turn it into the root directory.
QString WithTrailingSlash(const QString& folder) {
  if (folder.isEmpty() || folder.endsWith(QLatin1Char('/'))) return folder;
  return folder + QLatin1Char('/');
}

// A string_view need not end in a null character, so the length is passed along.
QString FromStringView(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The button gets no text here; the caller or Translate sets it. The parent owns the button and
// deletes it.
QToolButton* MakeSpeedButton(QWidget* parent, const char* name, TIconKind icon,
                             const QRect& place) {
  auto* button = new TSpeedButton(parent);
  button->setObjectName(QLatin1String(name));
  button->setGeometry(place);
  button->setIcon(MakeIcon(icon));
  button->setIconSize(QSize(24, 24));
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  return button;
}

}  // namespace

// Tests the ending of the name alone, without opening the file: "PLAN.DWG" passes, "plan.dwg.bak"
// does not.
bool IsDrawingName(const QString& name) {
  return name.endsWith(QLatin1String(".dwg"), Qt::CaseInsensitive) ||
         name.endsWith(QLatin1String(".dxf"), Qt::CaseInsensitive);
}

// Looks at the folder itself and not at its subfolders. Hidden and system files are included, and
// a folder that cannot be read gives an empty list.
QStringList DrawingsInFolder(const QString& folder) {
  QStringList result;
  const QDir dir(folder);
  const QFileInfoList entries =
      dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  // One pass per extension over entries sorted by name puts the DWG files before the DXF files:
  // a.dxf, b.dwg, c.dwg come out as b.dwg, c.dwg, a.dxf.
  for (const char* extension : {".dwg", ".dxf"})
    for (const QFileInfo& entry : entries)
      if (entry.fileName().endsWith(QLatin1String(extension), Qt::CaseInsensitive))
        result << entry.absoluteFilePath();
  return result;
}

// ---------------------------------------------------------------------------

TFileListView::TFileListView(QWidget* parent) : QTreeWidget(parent) {
  // The list takes drops but starts no drags, so rows cannot be dragged about. No drop indicator
  // is shown, because dropped files go to the end wherever the pointer is.
  setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DropOnly);
  setDropIndicatorShown(false);
}

// Accepts anything that carries URLs; which of them are usable is decided in dropEvent and
// AddPaths.
void TFileListView::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls())
    event->acceptProposedAction();
  else
    event->ignore();
}

// Replaces the check of the base view, which would judge the data by the row under the pointer, so
// that files can be dropped anywhere on the list.
void TFileListView::dragMoveEvent(QDragMoveEvent* event) {
  if (event->mimeData()->hasUrls())
    event->acceptProposedAction();
  else
    event->ignore();
}

// Keeps the URLs that name local files and emits their paths. The base class is not called, so the
// view inserts nothing itself and rows come only from the slot behind PathsDropped.
void TFileListView::dropEvent(QDropEvent* event) {
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  if (paths.isEmpty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  emit PathsDropped(paths);
}

// ---------------------------------------------------------------------------

unsigned DefaultConversionJobs() { return std::max(1u, std::thread::hardware_concurrency()); }

// Creates the widgets at fixed positions, connects them and sets the starting folders. Most texts
// are still empty afterwards and arrive with Translate. An empty converterFactory is allowed;
// Dojob then uses MakeDrawingConverter.
TFrmMain::TFrmMain(TDialogService& dialogs, TConverterFactory converterFactory, QWidget* parent)
    : QWidget(parent, Qt::Window),
      dialogs_(dialogs),
      converterFactory_(std::move(converterFactory)) {
  SetAsMainForm();
  setObjectName(QStringLiteral("FrmMain"));
  setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  // The children have absolute coordinates, so the size must fit them: the right-hand buttons end
  // at 571 + 150 = 721, which leaves the same margin of 8 as on the left.
  setFixedSize(729, 438);
  QFont formFont = font();
  formFont.setPointSize(8);
  setFont(formFont);
  setWindowIcon(MakeIcon(TIconKind::Application));

  ListView1 = new TFileListView(this);
  ListView1->setObjectName(QStringLiteral("ListView1"));
  ListView1->setGeometry(8, 16, 557, 289);
  ListView1->setColumnCount(3);
  ListView1->setRootIsDecorated(false);
  ListView1->setUniformRowHeights(true);
  // One selected row at most, which is what the up and down buttons expect.
  ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
  ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListView1->setAlternatingRowColors(true);
  ListView1->header()->setStretchLastSection(false);
  ListView1->header()->setSectionsMovable(false);
  // The full path is kept in the row but never shown as a column.
  ListView1->setColumnHidden(kColPath, true);
  // Makes the list emit customContextMenuRequested, which ShowPopupMenu answers.
  ListView1->setContextMenuPolicy(Qt::CustomContextMenu);

  btn_AddFiles = MakeSpeedButton(this, "btn_AddFiles", TIconKind::AddFiles, {571, 16, 150, 33});
  Btn_AddFolder = MakeSpeedButton(this, "Btn_AddFolder", TIconKind::AddFolder, {571, 55, 150, 34});
  ButtonOptions = MakeSpeedButton(this, "ButtonOptions", TIconKind::Options, {571, 128, 150, 33});
  // Set here because Translate gives this button no text.
  ButtonOptions->setText(QStringLiteral("Options"));
  BtnUp = MakeSpeedButton(this, "BtnUp", TIconKind::Up, {616, 176, 71, 22});
  BtnUp->setToolButtonStyle(Qt::ToolButtonIconOnly);
  BtnUp->setIconSize(QSize(16, 16));
  BtnDown = MakeSpeedButton(this, "BtnDown", TIconKind::Down, {616, 204, 71, 22});
  BtnDown->setToolButtonStyle(Qt::ToolButtonIconOnly);
  BtnDown->setIconSize(QSize(16, 16));
  Btn_RemoveSelected =
      MakeSpeedButton(this, "Btn_RemoveSelected", TIconKind::RemoveSelected, {571, 236, 150, 29});
  Btn_RemoveAll = MakeSpeedButton(this, "Btn_RemoveAll", TIconKind::RemoveAll, {571, 271, 150, 34});

  Edit_OutPath = new QLineEdit(this);
  Edit_OutPath->setObjectName(QStringLiteral("Edit_OutPath"));
  Edit_OutPath->setGeometry(8, 317, 446, 21);
  Btn_OutPath = new QPushButton(QStringLiteral("..."), this);
  Btn_OutPath->setObjectName(QStringLiteral("Btn_OutPath"));
  Btn_OutPath->setGeometry(460, 317, 49, 22);
  Chk_SameSource = new QCheckBox(this);
  Chk_SameSource->setObjectName(QStringLiteral("Chk_SameSource"));
  Chk_SameSource->setGeometry(577, 319, 144, 17);
  CheckBoxAllinPDF = new QCheckBox(this);
  CheckBoxAllinPDF->setObjectName(QStringLiteral("CheckBoxAllinPDF"));
  CheckBoxAllinPDF->setGeometry(8, 352, 385, 17);

  BtnStop = MakeSpeedButton(this, "BtnStop", TIconKind::Cancel, {440, 384, 125, 41});
  // Enabled only by DesactiverControles, for the time of a run.
  BtnStop->setEnabled(false);
  Btn_ConvertList =
      MakeSpeedButton(this, "Btn_ConvertList", TIconKind::Convert, {571, 384, 150, 41});
  Btn_ConvertList->setIconSize(QSize(28, 28));

  LabelMaker = new QLabel(FromStringView(kProductName), this);
  LabelMaker->setObjectName(QStringLiteral("LabelMaker"));
  LabelMaker->setGeometry(8, 386, 300, 18);
  QFont makerFont = LabelMaker->font();
  makerFont.setBold(true);
  LabelMaker->setFont(makerFont);
  const QString url = FromStringView(kProductWebAddress);
  QString shownUrl = url;
  // Only the visible text loses the scheme; the link target and the tool tip keep the full
  // address.
  shownUrl.remove(QStringLiteral("https://"));
  LabelMakerLink = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(url, shownUrl), this);
  LabelMakerLink->setObjectName(QStringLiteral("LabelMakerLink"));
  LabelMakerLink->setGeometry(8, 405, 300, 18);
  LabelMakerLink->setTextFormat(Qt::RichText);
  LabelMakerLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse |
                                          Qt::LinksAccessibleByKeyboard);
  // With external links off, the label emits linkActivated instead of opening the address itself,
  // so the click goes through dialogs_.
  LabelMakerLink->setOpenExternalLinks(false);
  LabelMakerLink->setToolTip(url);
  connect(LabelMakerLink, &QLabel::linkActivated, this,
          [this](const QString& link) { dialogs_.OpenLocation(link); });

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  Menu_DeleteSelected =
      PopupMenu1->addAction(MakeIcon(TIconKind::RemoveSelected), QStringLiteral("Delete Selected"));
  Menu_DeleteSelected->setObjectName(QStringLiteral("Menu_DeleteSelected"));
  // The Delete key removes the selected row when the list has the focus.
  Menu_DeleteSelected->setShortcut(QKeySequence::Delete);
  // Limits the key to the widgets that own the action, so Delete pressed in the output edit still
  // deletes a character. It needs the addAction call on the list below to work at all.
  Menu_DeleteSelected->setShortcutContext(Qt::WidgetShortcut);
  ListView1->addAction(Menu_DeleteSelected);
  Menu_DeleteAll =
      PopupMenu1->addAction(MakeIcon(TIconKind::RemoveAll), QStringLiteral("Delete All"));
  Menu_DeleteAll->setObjectName(QStringLiteral("Menu_DeleteAll"));
  PopupMenu1->addSeparator();
  Menu_AddFiles = PopupMenu1->addAction(MakeIcon(TIconKind::AddFiles), QStringLiteral("Add Files"));
  Menu_AddFiles->setObjectName(QStringLiteral("Menu_AddFiles"));
  Menu_AddFolder =
      PopupMenu1->addAction(MakeIcon(TIconKind::AddFolder), QStringLiteral("Add Folder"));
  Menu_AddFolder->setObjectName(QStringLiteral("Menu_AddFolder"));

  connect(btn_AddFiles, &QToolButton::clicked, this, &TFrmMain::btn_AddFilesClick);
  connect(Btn_AddFolder, &QToolButton::clicked, this, &TFrmMain::Btn_AddFolderClick);
  connect(ButtonOptions, &QToolButton::clicked, this, &TFrmMain::ButtonOptionsClick);
  connect(BtnUp, &QToolButton::clicked, this, &TFrmMain::BtnUpClick);
  connect(BtnDown, &QToolButton::clicked, this, &TFrmMain::BtnDownClick);
  connect(Btn_RemoveSelected, &QToolButton::clicked, this, &TFrmMain::Btn_RemoveSelectedClick);
  connect(Btn_RemoveAll, &QToolButton::clicked, this, &TFrmMain::Btn_RemoveAllClick);
  connect(Btn_OutPath, &QPushButton::clicked, this, &TFrmMain::Btn_OutPathClick);
  // The two check boxes use clicked rather than toggled: clicked is not emitted by setChecked, so
  // the handlers can change the boxes without calling each other.
  connect(Chk_SameSource, &QCheckBox::clicked, this, &TFrmMain::Chk_SameSourceClick);
  connect(CheckBoxAllinPDF, &QCheckBox::clicked, this, &TFrmMain::CheckBoxAllinPDFMouseUp);
  connect(BtnStop, &QToolButton::clicked, this, &TFrmMain::BtnStopClick);
  connect(Btn_ConvertList, &QToolButton::clicked, this, &TFrmMain::Btn_ConvertListClick);
  // The menu entries share the slots of the buttons, so the guards against a running conversion
  // hold for both.
  connect(Menu_DeleteSelected, &QAction::triggered, this, &TFrmMain::Btn_RemoveSelectedClick);
  connect(Menu_DeleteAll, &QAction::triggered, this, &TFrmMain::Btn_RemoveAllClick);
  connect(Menu_AddFiles, &QAction::triggered, this, &TFrmMain::btn_AddFilesClick);
  connect(Menu_AddFolder, &QAction::triggered, this, &TFrmMain::Btn_AddFolderClick);
  connect(ListView1, &QWidget::customContextMenuRequested, this, &TFrmMain::ShowPopupMenu);
  connect(ListView1, &TFileListView::PathsDropped, this, &TFrmMain::AddPaths);

  // FormCreate
  pageFormatIndex_ = 10;
  firstShow_ = true;
  // Has to come before the next two lines, which read the desktop folder it determines.
  InitDossiers();
  lastDir_ = desktopDir_;
  Edit_OutPath->setText(desktopDir_);
}

TFrmMain::~TFrmMain() {
  // The worker hands its calls to this window and waits for them, so it is
  // stopped and run to its end before the window goes.
  if (TThreadTaf* worker = ConversionThread.data()) {
    // A plain wait() here would deadlock when the worker is waiting for a call that only this
    // thread's event loop can deliver. Events are therefore processed in slices of up to 20 ms
    // until the thread has finished.
    worker->RequestStop();
    while (!worker->isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    worker->wait();
    // Deleted only after wait() has returned, since destroying a running thread object is fatal.
    delete worker;
  }
}

void TFrmMain::InitDossiers() {
  tempDir_ = WithTrailingSlash(QString::fromStdString(DefaultTempDir().string()));
  // The desktop folder when there is one; a home without a Desktop folder gets
  // the home folder itself rather than a folder nobody sees.
  QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  // writableLocation may name a folder that does not exist, hence the test on disk.
  if (desktop.isEmpty() || !QFileInfo(desktop).isDir())
    desktop = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
  // The last resort, when the platform names no home folder either.
  if (desktop.isEmpty()) desktop = QCoreApplication::applicationDirPath();
  desktopDir_ = WithTrailingSlash(desktop);
}

// Runs at each show, but the window is centred and the first-show work queued only while
// firstShow_ is set. On a free area of 1920 x 1080 at the origin the centre is (959, 539), and
// subtracting (364, 219) puts the window at (595, 320).
void TFrmMain::showEvent(QShowEvent* event) {
  TranslateBeforeShow();
  if (firstShow_) {
    if (QScreen* screen = this->screen()) {
      const QRect available = screen->availableGeometry();
      move(available.center() - QPoint(width() / 2, height() / 2));
    }
    // Queued, so that FormFirstShow runs from the event loop once this handler has returned.
    QMetaObject::invokeMethod(this, &TFrmMain::FormFirstShow, Qt::QueuedConnection);
  }
  QWidget::showEvent(event);
}

void TFrmMain::FormFirstShow() {
  // The flag is cleared here and not in showEvent, so a second show before the queued call arrives
  // queues another one; this test makes that one do nothing.
  if (!firstShow_) return;
  firstShow_ = false;
  // Ends in this window's Translate by way of the main form, so the table of languages must be
  // registered before the window is shown.
  SelectLocale(-1);
  exportParams_ = kDefaultExportParams;
  // Turns the default page by a quarter. It directly follows the assignment of the defaults, so
  // the swap is applied exactly once.
  std::swap(exportParams_.PageWidth, exportParams_.PageHeight);
  // The PDFs of the desktop are searchable, as those of the command line.
  exportParams_.SearchableText = true;
  const int listWidth = ListView1->width();
  // The list is 557 wide, so the file column gets 0.8 * 557 = 445.6, rounded to 446, and the
  // status column 557 - 446 - 7 = 104. The 7 pixels left over keep the columns narrower than the
  // list.
  const int fileWidth = static_cast<int>(std::lround(0.8 * listWidth));
  ListView1->setColumnWidth(kColFile, fileWidth);
  ListView1->setColumnWidth(kColStatus, listWidth - fileWidth - 7);
  ListView1->setColumnWidth(kColPath, 0);
  update();
}

// Copies the current texts into the widgets and into members used later for status cells and
// messages. Rows that already show a status keep the old wording until the status is written
// again.
void TFrmMain::Translate() {
  TFormlocal::Translate();
  const Tlocalestrings& s = LocaleStrings();
  Btn_ConvertList->setText(s.Convert);
  CheckBoxAllinPDF->setText(s.Combine);
  Chk_SameSource->setText(s.SameFolder);
  Btn_RemoveAll->setText(s.RemoveAll);
  Btn_RemoveSelected->setText(s.RemoveSelected);
  Btn_AddFolder->setText(s.AddFolder);
  btn_AddFiles->setText(s.AddFiles);
  // The order must match the Column values.
  ListView1->setHeaderLabels({s.FileColumn, s.StatusColumn, s.PathColumn});
  BtnStop->setText(s.Cancel);
  setWindowTitle(s.ApplicationTitle);
  selectFolderCaption_ = s.SelectFolder;
  statusConverting_ = s.Converting;
  statusCompleted_ = s.Completed;
  statusFailed_ = s.Failed;
  doneFolder_ = s.DoneFolder;
  donePdf_ = s.DonePdf;
  done_ = s.Done;
  emptyList_ = s.EmptyList;
  combineFailed_ = s.CombineFailed;
}

// Appends a row without looking for duplicates, so a file added twice is listed twice. Passing the
// list to the item's constructor inserts it at the end and makes the list its owner. The path is
// stored in absolute form, independent of the working directory.
void TFrmMain::AddRow(const QString& path) {
  const QFileInfo info(path);
  auto* item = new QTreeWidgetItem(ListView1);
  item->setText(kColFile, info.fileName());
  item->setText(kColPath, info.absoluteFilePath());
  item->setToolTip(kColFile, info.absoluteFilePath());
}

void TFrmMain::AddFolder(const QString& folder) {
  for (const QString& path : DrawingsInFolder(folder)) AddRow(path);
}

// A folder contributes the drawings directly inside it, a file is taken if its name ends like a
// drawing, and other paths are dropped silently. Since rows are appended, the indexes of existing
// rows do not change.
void TFrmMain::AddPaths(const QStringList& paths) {
  for (const QString& path : paths) {
    const QFileInfo info(path);
    if (info.isDir())
      AddFolder(info.absoluteFilePath());
    else if (IsDrawingName(info.fileName()))
      AddRow(info.absoluteFilePath());
  }
}

void TFrmMain::btn_AddFilesClick() {
  const QStringList files = dialogs_.GetOpenFileNames(
      this, lastDir_,
      QStringLiteral("DWG, DXF (*.dwg *.dxf *.DWG *.DXF);;DWG (*.dwg *.DWG);;DXF (*.dxf *.DXF)"));
  // An empty list means the dialog was cancelled; the remembered folder then stays.
  if (files.isEmpty()) return;
  lastDir_ = WithTrailingSlash(QFileInfo(files.constFirst()).absolutePath());
  // The names are checked again because the filter of a file dialog does not stop the user from
  // typing another name.
  for (const QString& file : files)
    if (IsDrawingName(QFileInfo(file).fileName())) AddRow(file);
}

void TFrmMain::Btn_AddFolderClick() {
  const QString chosen = dialogs_.GetExistingDirectory(this, selectFolderCaption_);
  if (chosen.isEmpty()) return;
  const QString folder = WithTrailingSlash(chosen);
  // The file dialog of btn_AddFilesClick will start in this folder next time.
  lastDir_ = folder;
  AddFolder(folder);
}

void TFrmMain::ButtonOptionsClick() {
  TFormOptions options(exportParams_, pageFormatIndex_, dialogs_, this);
  // The parameters and the page format index are taken over together, and only on acceptance;
  // after a cancel both keep their values.
  if (options.exec() == QDialog::Accepted) {
    exportParams_ = options.Params();
    pageFormatIndex_ = options.PageFormatIndex();
  }
}

// Swaps the contents of two rows and leaves the items themselves in place. Text, tool tip and text
// colour are carried over in each column, including the hidden path; data stored under another
// role would stay behind and has to be added here. An index out of range does nothing.
void TFrmMain::ExchangeItems(int a, int b) {
  QTreeWidgetItem* first = ListView1->topLevelItem(a);
  QTreeWidgetItem* second = ListView1->topLevelItem(b);
  if (!first || !second) return;
  ListView1->setUpdatesEnabled(false);
  // The first row is overwritten before the second is filled, so its old data must be kept. The
  // copy belongs to no tree and does not show up in the list.
  const QTreeWidgetItem copy(*first);
  for (int column = 0; column < ListView1->columnCount(); ++column) {
    first->setData(column, Qt::DisplayRole, second->data(column, Qt::DisplayRole));
    first->setData(column, Qt::ToolTipRole, second->data(column, Qt::ToolTipRole));
    first->setData(column, Qt::ForegroundRole, second->data(column, Qt::ForegroundRole));
    second->setData(column, Qt::DisplayRole, copy.data(column, Qt::DisplayRole));
    second->setData(column, Qt::ToolTipRole, copy.data(column, Qt::ToolTipRole));
    second->setData(column, Qt::ForegroundRole, copy.data(column, Qt::ForegroundRole));
  }
  ListView1->setUpdatesEnabled(true);
}

void TFrmMain::BtnUpClick() {
  // The worker addresses rows by index, so rows keep their places during a run.
  if (ConversionRunning) return;
  QTreeWidgetItem* item = ListView1->currentItem();
  // The current item can lack a selection, for instance after a Ctrl+click; the row moves only if
  // it is visibly selected.
  if (!item || !item->isSelected()) return;
  const int row = ListView1->indexOfTopLevelItem(item);
  if (row <= 0) return;
  ExchangeItems(row, row - 1);
  // The contents moved but the items did not, so the selection has to follow: row 3 is exchanged
  // with row 2, then row 2 becomes current and a further click moves the same file on.
  ListView1->setCurrentItem(ListView1->topLevelItem(row - 1));
}

void TFrmMain::BtnDownClick() {
  if (ConversionRunning) return;
  QTreeWidgetItem* item = ListView1->currentItem();
  if (!item || !item->isSelected()) return;
  const int row = ListView1->indexOfTopLevelItem(item);
  // The last row cannot go down: with 4 rows, row 2 still moves and row 3 does not.
  if (row < 0 || row >= ListView1->topLevelItemCount() - 1) return;
  ExchangeItems(row, row + 1);
  ListView1->setCurrentItem(ListView1->topLevelItem(row + 1));
}

void TFrmMain::Btn_RemoveSelectedClick() {
  if (ConversionRunning) return;
  // Deleting an item takes it out of the tree. selectedItems() returns a separate list, so it is
  // not disturbed while the items go.
  qDeleteAll(ListView1->selectedItems());
}

void TFrmMain::Btn_RemoveAllClick() {
  if (ConversionRunning) return;
  ListView1->clear();
}

void TFrmMain::Btn_OutPathClick() {
  const QString chosen = dialogs_.GetExistingDirectory(this, selectFolderCaption_);
  if (!chosen.isEmpty()) Edit_OutPath->setText(WithTrailingSlash(chosen));
}

// Locks the output edit and its button but keeps the text, which is available again when the box
// is cleared.
void TFrmMain::Chk_SameSourceClick() {
  const bool same = Chk_SameSource->isChecked();
  Edit_OutPath->setEnabled(!same);
  Btn_OutPath->setEnabled(!same);
}

// Runs after the click has changed the box, so isChecked() is the new state. Checking it asks for
// the PDF's name, and a cancelled dialog takes the check mark back.
void TFrmMain::CheckBoxAllinPDFMouseUp() {
  if (CheckBoxAllinPDF->isChecked()) {
    const QString file =
        dialogs_.GetSaveFileName(this, QStringLiteral("PDF (*.pdf)"), QStringLiteral("pdf"));
    if (file.isEmpty()) {
      CheckBoxAllinPDF->setChecked(false);
      return;
    }
    // From here on the edit holds a file name and no longer a folder; Dojob passes it on as
    // OutPath together with AllInOne.
    Edit_OutPath->setText(file);
    // A single combined file has one place of its own, so the option to write next to each source
    // is cleared and locked.
    Chk_SameSource->setChecked(false);
    Edit_OutPath->setEnabled(false);
    Btn_OutPath->setEnabled(false);
    Chk_SameSource->setEnabled(false);
  } else {
    Edit_OutPath->setEnabled(true);
    Btn_OutPath->setEnabled(true);
    Chk_SameSource->setEnabled(true);
    Chk_SameSource->setChecked(false);
  }
}

// Locks what could change the rows or settings during a run and leaves the stop button as the one
// enabled. ActiverControles is the counterpart: a control added here has to be released there.
void TFrmMain::DesactiverControles() {
  for (QWidget* w : std::initializer_list<QWidget*>{ButtonOptions, Btn_OutPath, btn_AddFiles,
                                                    Btn_AddFolder, Btn_RemoveSelected,
                                                    Btn_RemoveAll, BtnUp, BtnDown, Btn_ConvertList,
                                                    Edit_OutPath, Chk_SameSource, CheckBoxAllinPDF})
    w->setEnabled(false);
  Menu_DeleteSelected->setEnabled(false);
  Menu_DeleteAll->setEnabled(false);
  BtnStop->setEnabled(true);
}

void TFrmMain::ActiverControles() {
  for (QWidget* w : std::initializer_list<QWidget*>{ButtonOptions, Btn_OutPath, btn_AddFiles,
                                                    Btn_AddFolder, Btn_RemoveSelected,
                                                    Btn_RemoveAll, BtnUp, BtnDown, Btn_ConvertList})
    w->setEnabled(true);
  Menu_DeleteSelected->setEnabled(true);
  Menu_DeleteAll->setEnabled(true);
  BtnStop->setEnabled(false);
  // With the combine box checked the output edit holds the combined PDF's name
  // and stays locked, as it was before the run.
  const bool combined = CheckBoxAllinPDF->isChecked();
  // With only the same-folder box checked, the edit and its button stay locked while both check
  // boxes are free; with the combine box checked, the same-folder box is locked as well.
  const bool editable = !combined && !Chk_SameSource->isChecked();
  Edit_OutPath->setEnabled(editable);
  Btn_OutPath->setEnabled(editable);
  Chk_SameSource->setEnabled(!combined);
  CheckBoxAllinPDF->setEnabled(true);
}

// Only asks the worker to stop. Neither ConversionRunning nor the controls change here, so the
// window stays locked until the run has really ended.
void TFrmMain::BtnStopClick() {
  if (ConversionRunning && ConversionThread) ConversionThread->RequestStop();
}

// Clears the results of the previous run before starting a new one, or shows a message if the list
// is empty.
void TFrmMain::Btn_ConvertListClick() {
  if (ConversionRunning) return;
  for (int row = 0; row < ListView1->topLevelItemCount(); ++row) {
    QTreeWidgetItem* item = ListView1->topLevelItem(row);
    item->setText(kColStatus, QString());
    // An invalid variant removes the failure colour, and the cell returns to the colour of the
    // palette.
    item->setData(kColStatus, Qt::ForegroundRole, QVariant());
    // SetRowWarning appends to this tool tip, so it must be empty at the start or old messages
    // would return.
    item->setToolTip(kColStatus, QString());
    // A failure or warning replaces the path shown here; the hidden column still has it.
    item->setToolTip(kColFile, item->text(kColPath));
  }
  if (ListView1->topLevelItemCount() == 0) {
    dialogs_.Information(this, emptyList_);
    return;
  }
  Dojob();
}

// Gives the worker its own copy of the rows and settings, so later changes in the window do not
// affect the run. The flag and the lock are set before the thread starts.
void TFrmMain::Dojob() {
  if (ConversionRunning) return;
  DesactiverControles();
  ConversionRunning = true;
  auto* worker =
      new TThreadTaf(this, converterFactory_ ? converterFactory_() : MakeDrawingConverter());
  ConversionThread = worker;
  worker->AllInOne = CheckBoxAllinPDF->isChecked();
  worker->TempDir = tempDir_;
  worker->SameAsSource = Chk_SameSource->isChecked();
  worker->OutPath = Edit_OutPath->text();
  worker->ExportParams = exportParams_;
  worker->Jobs = conversionJobs_;
  // Names and paths are added in row order, so the position in the worker's lists equals the row
  // index passed to SetRowStatus, SetRowFailed and SetRowWarning.
  for (int row = 0; row < ListView1->topLevelItemCount(); ++row) {
    QTreeWidgetItem* item = ListView1->topLevelItem(row);
    worker->FileNames << item->text(kColFile);
    worker->FilePaths << item->text(kColPath);
    item->setText(kColStatus, QString());
  }
  // Must stay last: the fields above have to be complete before the thread reads them.
  worker->Start();
}

// False marks the row as being converted, true as completed. An index without a row is ignored.
void TFrmMain::SetRowStatus(int row, bool statusDone) {
  if (QTreeWidgetItem* item = ListView1->topLevelItem(row))
    item->setText(kColStatus, statusDone ? statusCompleted_ : statusConverting_);
}

// Replaces the tool tips of the whole row, including warnings collected before, so the reason
// appears wherever the pointer rests.
void TFrmMain::SetRowFailed(int row, const QString& message) {
  QTreeWidgetItem* item = ListView1->topLevelItem(row);
  if (!item) return;
  item->setText(kColStatus, statusFailed_);
  item->setData(kColStatus, Qt::ForegroundRole, QColor(0xb0, 0x1c, 0x1c));
  for (int column = 0; column < ListView1->columnCount(); ++column)
    item->setToolTip(column, message);
}

// Leaves the status text and colour alone and collects messages in the tool tip, one per line: "a"
// followed by "b" gives two lines.
void TFrmMain::SetRowWarning(int row, const QString& message) {
  QTreeWidgetItem* item = ListView1->topLevelItem(row);
  if (!item) return;
  // Read from the status column, because the tool tip of the file column starts out as the path,
  // which would otherwise become part of the message.
  const QString previous = item->toolTip(kColStatus);
  const QString text = previous.isEmpty() ? message : previous + QLatin1Char('\n') + message;
  for (int column = 0; column < ListView1->columnCount(); ++column) item->setToolTip(column, text);
}

// The combined case is tested first, as outPath is then a file to open. Files written next to
// their sources may lie in many folders, so that case gets a plain message; otherwise the user is
// offered the output folder.
void TFrmMain::ShowCompletion(bool allInOne, bool sameAsSource, const QString& outPath) {
  if (allInOne) {
    if (dialogs_.Question(this, donePdf_)) dialogs_.OpenLocation(outPath);
  } else if (sameAsSource) {
    dialogs_.Information(this, done_);
  } else {
    if (dialogs_.Question(this, doneFolder_)) dialogs_.OpenLocation(WithTrailingSlash(outPath));
  }
}

void TFrmMain::ShowCombineFailure(const QString& message) {
  dialogs_.Warning(this, combineFailed_.arg(message));
}

// The position is relative to the viewport of the list, not to the list with its header, so the
// viewport does the conversion to screen coordinates.
void TFrmMain::ShowPopupMenu(const QPoint& pos) {
  PopupMenu1->popup(ListView1->viewport()->mapToGlobal(pos));
}

// Closing is refused during a run; the user has to stop the conversion or let it finish first.
void TFrmMain::closeEvent(QCloseEvent* event) {
  if (ConversionRunning)
    event->ignore();
  else
    event->accept();
}

}  // namespace plotwright
