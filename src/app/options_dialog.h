// The modal dialog that edits the export settings of the next run.
#pragma once

#include <QDialog>
#include <QFrame>

#include "app/form_local.h"
#include "render/export_params.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSlider;
class QToolButton;

namespace plotwright {

class TDialogService;

// A colour swatch that reports a released mouse button.
class TColorSwatch : public QFrame {
  Q_OBJECT
 public:
  explicit TColorSwatch(QWidget* parent);
  void SetColor(const QColor& color);
  QColor Color() const { return color_; }

 signals:
  // Emitted for the left button only, and only when it is released inside the swatch.
  void Released();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // An invalid colour until SetColor is called; RempliComposants does that while the dialog is
  // being built.
  QColor color_;
};

// 0x00BBGGRR <-> QColor.
QColor ColorFromCad(std::uint32_t value);
std::uint32_t CadFromColor(const QColor& color);

// Edits never reach the caller's record directly: the caller has to fetch them through the getters
// after the dialog was accepted.
class TFormOptions : public QDialog, public TFormlocal {
  Q_OBJECT
 public:
  // Starts from a copy of the main window's settings and its page format index.
  TFormOptions(const TsgExportParams& params, int pageFormatIndex, TDialogService& dialogs,
               QWidget* parent = nullptr);

  void Translate() override;
  QWidget* FormWidget() override { return this; }

  // The edited record and the chosen page format; final once Ok was pressed.
  const TsgExportParams& Params() const { return params_; }
  // Keeps the constructor's index until Ok, even though choosing another row changes the page size
  // in Params() at once.
  int PageFormatIndex() const { return pageFormatIndex_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void RempliComposants(int pageFormatIndex);
  void ComboSizeChange(int index);
  void RempliPortraitLandscape();
  void RadioExportLayoutClick(int index);
  // field is the member of params_ that belongs to swatch; the two must be passed as a pair.
  void ShapeMouseUp(TColorSwatch* swatch, std::uint32_t& field);
  void ButtonOKClick();

  // Held by reference, so the service must outlive the dialog.
  TDialogService& dialogs_;
  // Some handlers write here immediately, so after a cancelled dialog it may hold part of the
  // edits.
  TsgExportParams params_;
  int pageFormatIndex_ = 10;
  // Page size before orientation is applied, replaced from params_ during construction.
  double baseWidth_ = 210.0;
  double baseHeight_ = 297.0;

  // The widgets below are owned by their Qt parents, the dialog or one of its group boxes, and are
  // not deleted by hand.
  QLabel* LabelPageFormat = nullptr;
  QComboBox* ComboSize = nullptr;
  QLabel* LabelMargin = nullptr;
  QLineEdit* EditMargin = nullptr;
  QLabel* Labelmm = nullptr;
  QLabel* LabelDrawMode = nullptr;
  QComboBox* ComboDrawMode = nullptr;
  QLabel* LabelBackGroundColor = nullptr;
  TColorSwatch* Shape1 = nullptr;
  QLabel* LabelDefaultColor = nullptr;
  TColorSwatch* Shape2 = nullptr;
  QLabel* LabelQuality = nullptr;
  QSlider* TrackBarQuality = nullptr;
  QLabel* LabelQualityValue = nullptr;
  QLabel* LabelTitle = nullptr;
  QLineEdit* EditTitle = nullptr;
  QLabel* LabelAuthor = nullptr;
  QLineEdit* EditAuthor = nullptr;
  QLabel* LabelSubject = nullptr;
  QLineEdit* EditSubject = nullptr;
  QLabel* LabelKeywords = nullptr;
  QLineEdit* EditKeywords = nullptr;
  QGroupBox* RadioPortraitLandscape = nullptr;
  QButtonGroup* orientationButtons_ = nullptr;
  QRadioButton* radioPortrait_ = nullptr;
  QRadioButton* radioLandscape_ = nullptr;
  QGroupBox* RadioExportLayout = nullptr;
  QButtonGroup* layoutButtons_ = nullptr;
  // Indexed by the LayoutExportMode value each button selects.
  QRadioButton* radioLayout_[4] = {};
  QLineEdit* EditLayoutName = nullptr;
  QCheckBox* CheckPlotSettings = nullptr;
  QToolButton* ButtonOK = nullptr;
};

}  // namespace plotwright
