// A push button with its icon and caption aligned on the left, as the buttons
// of a tool column read best.
#pragma once

#include <QToolButton>

namespace plotwright {

class TSpeedButton : public QToolButton {
  Q_OBJECT
 public:
  explicit TSpeedButton(QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace plotwright
