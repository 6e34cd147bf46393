/*
 * Edits one set of export settings in a dialog with a fixed layout. The constructor builds the
 * widgets, fills them from params_, a private copy of the caller's record, and only then connects
 * the handlers that write to it. Colours, draw mode, layout mode and page size go into the record
 * as the user changes them, while the text fields, the quality and the plot settings box are read
 * when Ok is pressed. The page size is held as an unrotated base pair, from which the orientation
 * buttons derive the stored width and height.
 */
#include "app/options_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QSlider>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "app/dialog_service.h"
#include "app/icons.h"
#include "app/locale_strings.h"
#include "app/speed_button.h"
#include "render/page_formats.h"

namespace plotwright {

// Red is the lowest byte: 0x00FF8000 gives red 0, green 128 and blue 255. The top byte is ignored.
QColor ColorFromCad(std::uint32_t value) {
  return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>((value >> 16) & 0xFF));
}

// Alpha is not packed and the top byte of the result is zero.
std::uint32_t CadFromColor(const QColor& color) {
  return static_cast<std::uint32_t>(color.red()) |
         (static_cast<std::uint32_t>(color.green()) << 8) |
         (static_cast<std::uint32_t>(color.blue()) << 16);
}

TColorSwatch::TColorSwatch(QWidget* parent) : QFrame(parent) {
  setCursor(Qt::PointingHandCursor);
  setFrameShape(QFrame::NoFrame);
}

void TColorSwatch::SetColor(const QColor& color) {
  color_ = color;
  update();
}

// Qt sends the release to the widget that was pressed, even when the pointer has left it. The rect
// test lets the user cancel a click by dragging off the swatch.
void TColorSwatch::mouseReleaseEvent(QMouseEvent* event) {
  QFrame::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    emit Released();
}

void TColorSwatch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(QPen(palette().color(QPalette::Dark), 1));
  p.setBrush(color_);
  // A one pixel pen reaches one pixel past the rectangle at the right and bottom, so the rectangle
  // is shrunk to keep the whole border inside the widget.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

namespace {

// Places a caption label level with the control it names; a caption too long
// for one line wraps onto a second.
QLabel* MakeLabel(QWidget* parent, const char* name, int left, const QRect& field) {
  auto* label = new QLabel(parent);
  label->setObjectName(QLatin1String(name));
  // The label is 28 high around the field's middle. For the field (144, 13, 252, 21) and left 40,
  // the centre is y 23, so the label starts at y 10 and is 144 - 40 - 4 = 100 wide.
  label->setGeometry(left, field.center().y() - 13, field.left() - left - 4, 28);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label->setWordWrap(true);
  return label;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, const QRect& place) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QLatin1String(name));
  edit->setGeometry(place);
  return edit;
}

// Shortest decimal text of a value in the user's notation (5 gives "5").
QString ShortestText(double value) {
  QLocale locale = UserLocale();
  // ButtonOKClick rejects group separators when it reads the margin back, so a margin shown with
  // one would be stored as 0.
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return locale.toString(value, 'f', QLocale::FloatingPointShortest);
}

}  // namespace

TFormOptions::TFormOptions(const TsgExportParams& params, int pageFormatIndex,
                           TDialogService& dialogs, QWidget* parent)
    : QDialog(parent), dialogs_(dialogs), params_(params) {
  setObjectName(QStringLiteral("FormOptions"));
  setWindowTitle(QStringLiteral("Options"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(692, 381);
  QFont formFont = font();
  formFont.setPointSize(8);
  setFont(formFont);

  ComboSize = new QComboBox(this);
  ComboSize->setObjectName(QStringLiteral("ComboSize"));
  ComboSize->setGeometry(144, 13, 252, 21);
  ComboSize->setMaxVisibleItems(20);
  // Rows follow the table's order, so a combo index is also an index into kPageFormats.
  for (const TsgPageFormat& format : kPageFormats)
    ComboSize->addItem(
        QString::fromUtf8(format.Item.data(), static_cast<qsizetype>(format.Item.size())));
  LabelPageFormat = MakeLabel(this, "LabelPageFormat", 40, ComboSize->geometry());

  EditMargin = MakeEdit(this, "EditMargin", QRect(144, 53, 55, 21));
  LabelMargin = MakeLabel(this, "LabelMargin", 40, EditMargin->geometry());
  Labelmm = new QLabel(QStringLiteral("mm"), this);
  Labelmm->setObjectName(QStringLiteral("Labelmm"));
  Labelmm->setGeometry(206, 53, 40, 21);

  ComboDrawMode = new QComboBox(this);
  ComboDrawMode->setObjectName(QStringLiteral("ComboDrawMode"));
  ComboDrawMode->setGeometry(144, 80, 145, 21);
  // The row number is the value stored in DrawMode, so the order of these items matters.
  ComboDrawMode->addItems(
      {QStringLiteral("Color"), QStringLiteral("Black & White"), QStringLiteral("Gray")});
  LabelDrawMode = MakeLabel(this, "LabelDrawMode", 40, ComboDrawMode->geometry());

  Shape1 = new TColorSwatch(this);
  Shape1->setObjectName(QStringLiteral("Shape1"));
  Shape1->setGeometry(144, 107, 65, 22);
  LabelBackGroundColor = MakeLabel(this, "LabelBackGroundColor", 40, Shape1->geometry());

  // The default colour swatch sits one step to the right, as it always has.
  Shape2 = new TColorSwatch(this);
  Shape2->setObjectName(QStringLiteral("Shape2"));
  Shape2->setGeometry(176, 140, 65, 22);
  LabelDefaultColor = MakeLabel(this, "LabelDefaultColor", 40, Shape2->geometry());

  TrackBarQuality = new QSlider(Qt::Horizontal, this);
  TrackBarQuality->setObjectName(QStringLiteral("TrackBarQuality"));
  TrackBarQuality->setGeometry(144, 173, 193, 45);
  // Positions are thousandths of Quality: 1 stands for 0.001 and 1000 for 1. QSlider clamps values
  // outside the range.
  TrackBarQuality->setRange(1, 1000);
  TrackBarQuality->setTickInterval(10);
  TrackBarQuality->setTickPosition(QSlider::TicksBelow);
  TrackBarQuality->setPageStep(10);
  LabelQuality = MakeLabel(this, "LabelQuality", 39, QRect(144, 173, 193, 20));
  // The size of one device unit, so the user sees what the position means.
  LabelQualityValue = new QLabel(this);
  LabelQualityValue->setObjectName(QStringLiteral("LabelQualityValue"));
  LabelQualityValue->setGeometry(343, 173, 70, 20);
  // Connected before RempliComposants moves the slider, so that the starting position reaches the
  // label too. Position 250 shows 0.25 in the user's notation.
  connect(TrackBarQuality, &QSlider::valueChanged, this,
          [this](int position) { LabelQualityValue->setText(ShortestText(position / 1000.0)); });

  EditTitle = MakeEdit(this, "EditTitle", QRect(144, 256, 327, 21));
  LabelTitle = MakeLabel(this, "LabelTitle", 40, EditTitle->geometry());
  EditAuthor = MakeEdit(this, "EditAuthor", QRect(144, 283, 327, 21));
  LabelAuthor = MakeLabel(this, "LabelAuthor", 40, EditAuthor->geometry());
  EditSubject = MakeEdit(this, "EditSubject", QRect(144, 310, 327, 21));
  LabelSubject = MakeLabel(this, "LabelSubject", 40, EditSubject->geometry());
  EditKeywords = MakeEdit(this, "EditKeywords", QRect(144, 342, 327, 21));
  LabelKeywords = MakeLabel(this, "LabelKeywords", 40, EditKeywords->geometry());

  RadioPortraitLandscape = new QGroupBox(this);
  RadioPortraitLandscape->setObjectName(QStringLiteral("RadioPortraitLandscape"));
  RadioPortraitLandscape->setGeometry(418, 8, 266, 81);
  orientationButtons_ = new QButtonGroup(this);
  radioPortrait_ = new QRadioButton(RadioPortraitLandscape);
  radioPortrait_->setObjectName(QStringLiteral("RadioPortrait"));
  radioPortrait_->setGeometry(8, 24, 244, 20);
  radioLandscape_ = new QRadioButton(RadioPortraitLandscape);
  radioLandscape_->setObjectName(QStringLiteral("RadioLandscape"));
  radioLandscape_->setGeometry(8, 50, 244, 20);
  orientationButtons_->addButton(radioPortrait_, 0);
  orientationButtons_->addButton(radioLandscape_, 1);

  RadioExportLayout = new QGroupBox(this);
  RadioExportLayout->setObjectName(QStringLiteral("RadioExportLayout"));
  RadioExportLayout->setGeometry(418, 107, 266, 105);
  layoutButtons_ = new QButtonGroup(this);
  for (int i = 0; i < 4; ++i) {
    radioLayout_[i] = new QRadioButton(RadioExportLayout);
    radioLayout_[i]->setObjectName(QStringLiteral("RadioExportLayout%1").arg(i));
    // The third item is narrow: the layout name edit stands beside it.
    radioLayout_[i]->setGeometry(8, 20 + i * 20, i == 2 ? 102 : 244, 20);
    // The id is the value RadioExportLayoutClick stores in LayoutExportMode. Without an explicit
    // id, Qt would assign negative ones.
    layoutButtons_->addButton(radioLayout_[i], i);
  }
  // The third item ends at 418 + 8 + 102 = 528, where the edit begins. The edit is a child of the
  // dialog, not of the group box it overlaps, so it must stay above the box to be seen and
  // clicked.
  EditLayoutName = MakeEdit(this, "EditLayoutName", QRect(528, 165, 145, 21));
  EditLayoutName->raise();

  CheckPlotSettings = new QCheckBox(this);
  CheckPlotSettings->setObjectName(QStringLiteral("CheckPlotSettings"));
  CheckPlotSettings->setGeometry(418, 222, 266, 20);

  ButtonOK = new TSpeedButton(this);
  ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
  ButtonOK->setGeometry(541, 332, 143, 41);
  ButtonOK->setText(QStringLiteral("Ok"));
  ButtonOK->setIcon(MakeIcon(TIconKind::Ok));
  ButtonOK->setIconSize(QSize(24, 24));
  ButtonOK->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

  // Filling comes before the connections below, so it does not run the handlers. Otherwise a
  // DrawMode of 0x102 would select row 2 and be overwritten with 2 just by opening the dialog.
  RempliComposants(pageFormatIndex);

  connect(ComboSize, &QComboBox::currentIndexChanged, this, &TFormOptions::ComboSizeChange);
  // idClicked reports clicks by the user, not setChecked calls from code.
  connect(orientationButtons_, &QButtonGroup::idClicked, this,
          [this](int) { RempliPortraitLandscape(); });
  connect(ComboDrawMode, &QComboBox::currentIndexChanged, this,
          [this](int index) { params_.DrawMode = index; });
  connect(Shape1, &TColorSwatch::Released, this,
          [this] { ShapeMouseUp(Shape1, params_.BackgroundColor); });
  connect(Shape2, &TColorSwatch::Released, this,
          [this] { ShapeMouseUp(Shape2, params_.DefaultColor); });
  connect(layoutButtons_, &QButtonGroup::idClicked, this, &TFormOptions::RadioExportLayoutClick);
  connect(ButtonOK, &QToolButton::clicked, this, &TFormOptions::ButtonOKClick);
}

void TFormOptions::RempliComposants(int pageFormatIndex) {
  EditMargin->setText(ShortestText(params_.Margin));
  ComboDrawMode->setCurrentIndex(params_.DrawMode & 0xFF);
  Shape1->SetColor(ColorFromCad(params_.BackgroundColor));
  Shape2->SetColor(ColorFromCad(params_.DefaultColor));
  // Rounded, not cut off, because the product can fall just below a whole number and would then
  // lose a step.
  TrackBarQuality->setValue(static_cast<int>(std::lround(params_.Quality * 1000.0)));
  EditTitle->setText(QString::fromStdString(params_.Title));
  EditAuthor->setText(QString::fromStdString(params_.Author));
  EditSubject->setText(QString::fromStdString(params_.Subject));
  EditKeywords->setText(QString::fromStdString(params_.Keywords));
  const int layoutMode = params_.LayoutExportMode & 0xFF;
  // A mode from 4 to 255 checks no button, and the record keeps its mode until the user clicks
  // one.
  if (layoutMode >= 0 && layoutMode < 4) radioLayout_[layoutMode]->setChecked(true);
  EditLayoutName->setText(QString::fromStdString(params_.LayoutNameExportMode));
  EditLayoutName->setEnabled(layoutMode == 2);
  CheckPlotSettings->setChecked(params_.UsePlotSettings);

  pageFormatIndex_ = pageFormatIndex;
  if (pageFormatIndex >= 0 && pageFormatIndex < static_cast<int>(kPageFormats.size()))
    ComboSize->setCurrentIndex(pageFormatIndex);

  // Recovers the unrotated pair from the stored size: 297 by 210 selects landscape with base 210
  // by 297. A square page counts as portrait.
  if (params_.PageWidth > params_.PageHeight) {
    radioLandscape_->setChecked(true);
    baseWidth_ = params_.PageHeight;
    baseHeight_ = params_.PageWidth;
  } else {
    radioPortrait_->setChecked(true);
    baseWidth_ = params_.PageWidth;
    baseHeight_ = params_.PageHeight;
  }
}

void TFormOptions::ComboSizeChange(int index) {
  // A combo without a selection reports -1; the base size then stays as it is.
  if (index < 0 || index >= static_cast<int>(kPageFormats.size())) return;
  baseWidth_ = kPageFormats[static_cast<std::size_t>(index)].Width;
  baseHeight_ = kPageFormats[static_cast<std::size_t>(index)].Height;
  RempliPortraitLandscape();
}

// Computes the page from the base pair each time instead of swapping the stored values, so
// repeated calls give the same result. Base 210 by 297 becomes 297 by 210 in landscape and returns
// to 210 by 297 in portrait.
void TFormOptions::RempliPortraitLandscape() {
  if (radioPortrait_->isChecked()) {
    params_.PageWidth = baseWidth_;
    params_.PageHeight = baseHeight_;
  } else if (radioLandscape_->isChecked()) {
    params_.PageWidth = baseHeight_;
    params_.PageHeight = baseWidth_;
  }
}

void TFormOptions::RadioExportLayoutClick(int index) {
  params_.LayoutExportMode = index;
  EditLayoutName->setEnabled(index == 2);
}

void TFormOptions::ShapeMouseUp(TColorSwatch* swatch, std::uint32_t& field) {
  // An empty result leaves the swatch unchanged. The field is then written from the swatch in
  // either case, so the two agree.
  if (const std::optional<QColor> chosen = dialogs_.GetColor(this, swatch->Color()))
    swatch->SetColor(*chosen);
  field = CadFromColor(swatch->Color());
}

void TFormOptions::ButtonOKClick() {
  // The starting row was selected before the handlers were connected, so its size has not been
  // taken from the table yet. This applies it even if the user never touched the combo.
  ComboSizeChange(ComboSize->currentIndex());

  QLocale locale = UserLocale();
  locale.setNumberOptions(QLocale::RejectGroupSeparator);
  bool ok = false;
  const double margin = locale.toDouble(EditMargin->text().trimmed(), &ok);
  // Text that is not a number in the user's notation, an empty field and an infinite or NaN value
  // all give a margin of 0.
  params_.Margin = (ok && std::isfinite(margin)) ? margin : 0.0;

  params_.Quality = TrackBarQuality->value() / 1000.0;
  params_.Title = EditTitle->text().toStdString();
  params_.Author = EditAuthor->text().toStdString();
  params_.Subject = EditSubject->text().toStdString();
  params_.Keywords = EditKeywords->text().toStdString();
  RempliPortraitLandscape();
  params_.LayoutNameExportMode = EditLayoutName->text().toStdString();
  params_.UsePlotSettings = CheckPlotSettings->isChecked();
  pageFormatIndex_ = ComboSize->currentIndex();
  // Closes the dialog with the accepted result, so it must follow the last write to params_ and
  // pageFormatIndex_.
  accept();
}

void TFormOptions::Translate() {
  TFormlocal::Translate();
  const Tlocalestrings& s = LocaleStrings();
  RadioPortraitLandscape->setTitle(s.Orientation);
  radioPortrait_->setText(s.Portrait);
  radioLandscape_->setText(s.Landscape);
  RadioExportLayout->setTitle(s.LayoutMode);
  radioLayout_[0]->setText(s.Model);
  radioLayout_[1]->setText(s.AllLayouts);
  radioLayout_[2]->setText(s.ByName);
  radioLayout_[3]->setText(s.AllPaperSpaces);
  // The name edit stands right of the third item; a wide desktop font pushes
  // it right rather than hiding the end of the item's text.
  QRadioButton* byName = radioLayout_[2];
  // Right end of the item's text in dialog coordinates, since the edit belongs to the dialog. A
  // size hint of 120 gives 418 + 8 + 120 + 4 = 550; a hint of 90 gives 520, and the edit stays at
  // 528.
  const int textRight = RadioExportLayout->x() + byName->x() + byName->sizeHint().width() + 4;
  const int editLeft = std::max(528, textRight);
  byName->resize(editLeft - RadioExportLayout->x() - byName->x(), byName->height());
  // The right edge stays at 673, so the edit gives up the width the item gains: from x 550 it is
  // 123 wide instead of 145.
  EditLayoutName->setGeometry(editLeft, 165, 673 - editLeft, 21);
  LabelPageFormat->setText(s.PageFormat);
  LabelMargin->setText(s.Margin);
  LabelDrawMode->setText(s.DrawMode);
  LabelBackGroundColor->setText(s.Background);
  LabelDefaultColor->setText(s.DefaultColour);
  LabelQuality->setText(s.Quality);
  LabelTitle->setText(s.Title);
  LabelAuthor->setText(s.Author);
  LabelSubject->setText(s.Subject);
  LabelKeywords->setText(s.Keywords);
  CheckPlotSettings->setText(s.LayoutPaper);
}

void TFormOptions::showEvent(QShowEvent* event) {
  // Comes before the base handler so that texts and the widths that depend on them are settled
  // first.
  TranslateBeforeShow();
  QDialog::showEvent(event);
}

}  // namespace plotwright
