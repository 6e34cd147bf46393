/*
 * Paints a tool button in two passes: the style draws the empty button, then the icon and caption
 * are placed by hand from the left edge.
 */
#include "app/speed_button.h"

#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace plotwright {

TSpeedButton::TSpeedButton(QWidget* parent) : QToolButton(parent) {
  setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

void TSpeedButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionToolButton option;
  initStyleOption(&option);
  // Icon-only buttons and buttons without a caption keep the centred look.
  if (toolButtonStyle() != Qt::ToolButtonTextBesideIcon || option.text.isEmpty()) {
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
    return;
  }
  const QString text = option.text;
  const QIcon buttonIcon = option.icon;
  // Cleared so that the style draws only the button itself; the saved copies are painted below.
  option.text.clear();
  option.icon = QIcon();
  painter.drawComplexControl(QStyle::CC_ToolButton, option);

  const bool sunken = option.state & (QStyle::State_Sunken | QStyle::State_On);
  const int shift = sunken ? 1 : 0;
  // A pressed or checked button moves its content one pixel right and down. Unpressed, a 143 by 41
  // button with a 24 pixel icon has the icon at (8, 8) and its text from x 8 + 24 + 6 = 38.
  const QRect area = rect().adjusted(8 + shift, shift, -4 + shift, shift);
  const QSize size = iconSize();
  const QRect iconRect(area.left(), area.top() + (area.height() - size.height()) / 2, size.width(),
                       size.height());
  const QIcon::Mode mode = !isEnabled()                               ? QIcon::Disabled
                           : (option.state & QStyle::State_MouseOver) ? QIcon::Active
                                                                      : QIcon::Normal;
  buttonIcon.paint(&painter, iconRect, Qt::AlignCenter, mode);
  const QRect textRect = area.adjusted(size.width() + 6, 0, 0, 0);
  painter.drawItemText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, palette(),
                       isEnabled(), text, QPalette::ButtonText);
}

}  // namespace plotwright
