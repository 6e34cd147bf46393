/*
 * Draws the application's icons as vector shapes, with no image files. MakeIcon has Render paint a
 * kind at several sizes, normal and disabled; Render scales the painter to the grid, and Draw
 * picks the function for the kind. Coordinates and pen widths below are grid units with y growing
 * downwards. Later shapes cover earlier ones, and pen and brush carry over from shape to shape, so
 * the order of the calls matters.
 */
#include "app/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>

namespace plotwright {

namespace {

// Drawing happens on a 32 x 32 grid; the pixmap sizes scale it.
constexpr double kGrid = 32.0;

// A QColor can be built before the application object exists, so these may be file-level
// constants; a QPixmap could not.
const QColor kInk(0x33, 0x3d, 0x4a);
const QColor kPaper(0xfb, 0xfc, 0xfe);
const QColor kBlue(0x2f, 0x6f, 0xc6);
const QColor kGreen(0x2e, 0x9a, 0x4f);
const QColor kRed(0xc9, 0x3c, 0x37);
const QColor kFolder(0xe8, 0xb3, 0x3f);

// The width scales with the icon: 1.6 is 0.8 pixels in a 16-pixel icon and 3.2 in a 64-pixel one.
QPen Pen(const QColor& color, double width) {
  QPen pen(color, width);
  pen.setJoinStyle(Qt::RoundJoin);
  pen.setCapStyle(Qt::RoundCap);
  return pen;
}

// A sheet with a folded corner.
void DrawSheet(QPainter& p, const QRectF& r) {
  // For the sheet 18 wide at x = 5 the fold is 5.76, so the top edge stops at x = 17.24 and the
  // cut runs down to the right edge at x = 23.
  const double fold = r.width() * 0.32;
  QPainterPath sheet;
  sheet.moveTo(r.left(), r.top());
  sheet.lineTo(r.right() - fold, r.top());
  sheet.lineTo(r.right(), r.top() + fold);
  sheet.lineTo(r.right(), r.bottom());
  sheet.lineTo(r.left(), r.bottom());
  sheet.closeSubpath();
  p.setPen(Pen(kInk, 1.6));
  p.setBrush(kPaper);
  p.drawPath(sheet);
  QPainterPath corner;
  corner.moveTo(r.right() - fold, r.top());
  corner.lineTo(r.right() - fold, r.top() + fold);
  corner.lineTo(r.right(), r.top() + fold);
  // Filling treats an open path as closed, so the brush is cleared to draw just the two fold
  // lines. It stays cleared for the caller.
  p.setBrush(Qt::NoBrush);
  p.drawPath(corner);
}

void DrawFolder(QPainter& p, const QRectF& r) {
  QPainterPath folder;
  // The tab's height is fixed but its width is proportional: in a folder 25 wide at (2.5, 4) it
  // runs at y = 7 up to x = 12, then slopes to (14.5, 11).
  folder.moveTo(r.left(), r.top() + 3);
  folder.lineTo(r.left() + r.width() * 0.38, r.top() + 3);
  folder.lineTo(r.left() + r.width() * 0.48, r.top() + 7);
  folder.lineTo(r.right(), r.top() + 7);
  folder.lineTo(r.right(), r.bottom());
  folder.lineTo(r.left(), r.bottom());
  folder.closeSubpath();
  p.setPen(Pen(kInk, 1.6));
  p.setBrush(kFolder);
  p.drawPath(folder);
}

// A round badge with a plus, minus or cross in the lower right corner.
void DrawBadge(QPainter& p, const QColor& color, char symbol) {
  // Radius 7.5 plus half the 1.5 outline reaches 31.75, just inside the 32-unit grid.
  const QPointF c(23.5, 23.5);
  p.setPen(Pen(Qt::white, 1.5));
  p.setBrush(color);
  p.drawEllipse(c, 7.5, 7.5);
  p.setPen(Pen(Qt::white, 2.4));
  if (symbol == '+' || symbol == '-')
    p.drawLine(QPointF(c.x() - 4, c.y()), QPointF(c.x() + 4, c.y()));
  // The plus shares the horizontal bar with the minus and adds the upright.
  if (symbol == '+') p.drawLine(QPointF(c.x(), c.y() - 4), QPointF(c.x(), c.y() + 4));
  if (symbol == 'x') {
    p.drawLine(QPointF(c.x() - 3, c.y() - 3), QPointF(c.x() + 3, c.y() + 3));
    p.drawLine(QPointF(c.x() + 3, c.y() - 3), QPointF(c.x() - 3, c.y() + 3));
  }
}

// The two outlines mirror each other about y = 16: a point at y = 5 in one lies at y = 27 in the
// other, and 17 becomes 15.
void DrawArrow(QPainter& p, bool up) {
  QPolygonF arrow;
  if (up)
    arrow << QPointF(16, 5) << QPointF(27, 17) << QPointF(20, 17) << QPointF(20, 27)
          << QPointF(12, 27) << QPointF(12, 17) << QPointF(5, 17);
  else
    arrow << QPointF(16, 27) << QPointF(27, 15) << QPointF(20, 15) << QPointF(20, 5)
          << QPointF(12, 5) << QPointF(12, 15) << QPointF(5, 15);
  p.setPen(Pen(kBlue.darker(130), 1.4));
  p.setBrush(kBlue);
  p.drawPolygon(arrow);
}

void DrawGear(QPainter& p) {
  const QPointF c(16, 16);
  QPainterPath gear;
  const int teeth = 8;
  // Sixteen steps of 22.5 degrees alternate between tooth and gap. Step 0 spans -11.25 to 11.25
  // degrees at radius 13, step 1 goes on to 33.75 at radius 10; both have a point at 11.25, which
  // makes the tooth's flank radial.
  for (int i = 0; i < teeth * 2; ++i) {
    const double outer = (i % 2 == 0) ? 13.0 : 10.0;
    const double a0 = (i - 0.5) * 3.14159265358979 / teeth;
    const double a1 = (i + 0.5) * 3.14159265358979 / teeth;
    const QPointF p0 = c + QPointF(outer * std::cos(a0), outer * std::sin(a0));
    const QPointF p1 = c + QPointF(outer * std::cos(a1), outer * std::sin(a1));
    if (i == 0)
      gear.moveTo(p0);
    else
      gear.lineTo(p0);
    gear.lineTo(p1);
  }
  gear.closeSubpath();
  QPainterPath hole;
  hole.addEllipse(c, 4.5, 4.5);
  p.setPen(Pen(kInk, 1.4));
  p.setBrush(QColor(0x8a, 0x96, 0xa6));
  // Subtracting the hole, instead of painting over it, lets the background show through the hub.
  p.drawPath(gear.subtracted(hole));
}

void DrawTrash(QPainter& p) {
  p.setPen(Pen(kInk, 1.6));
  p.setBrush(QColor(0xd9, 0xdf, 0xe7));
  QPolygonF can;
  can << QPointF(8, 9) << QPointF(24, 9) << QPointF(22.5, 28) << QPointF(9.5, 28);
  p.drawPolygon(can);
  p.drawLine(QPointF(5.5, 8), QPointF(26.5, 8));
  p.drawLine(QPointF(13, 8), QPointF(13, 5));
  p.drawLine(QPointF(13, 5), QPointF(19, 5));
  p.drawLine(QPointF(19, 5), QPointF(19, 8));
  p.drawLine(QPointF(13, 13), QPointF(13.5, 24));
  p.drawLine(QPointF(19, 13), QPointF(18.5, 24));
}

void DrawStop(QPainter& p) {
  QPolygonF octagon;
  for (int i = 0; i < 8; ++i) {
    // The half step puts flat sides at the top, bottom, left and right; the first corner, at 22.5
    // degrees, falls near (27.5, 20.8).
    const double a = (i + 0.5) * 3.14159265358979 / 4;
    octagon << QPointF(16 + 12.5 * std::cos(a), 16 + 12.5 * std::sin(a));
  }
  p.setPen(Pen(kRed.darker(130), 1.4));
  p.setBrush(kRed);
  p.drawPolygon(octagon);
  p.setPen(Pen(Qt::white, 3.0));
  p.drawLine(QPointF(11.5, 11.5), QPointF(20.5, 20.5));
  p.drawLine(QPointF(20.5, 11.5), QPointF(11.5, 20.5));
}

void DrawConvert(QPainter& p) {
  DrawSheet(p, QRectF(4, 3, 18, 24));
  // A few drawing strokes on the sheet.
  p.setPen(Pen(kBlue, 1.3));
  p.drawLine(QPointF(7.5, 20), QPointF(14, 11));
  p.drawLine(QPointF(14, 11), QPointF(18, 20));
  // DrawSheet left the brush empty, so this circle is only an outline.
  p.drawEllipse(QPointF(11.5, 21), 2.5, 2.5);
  // The arrow that turns it into PDF.
  QPolygonF arrow;
  arrow << QPointF(17, 17) << QPointF(24, 17) << QPointF(24, 13) << QPointF(31, 21)
        << QPointF(24, 29) << QPointF(24, 25) << QPointF(17, 25);
  p.setPen(Pen(kGreen.darker(130), 1.3));
  p.setBrush(kGreen);
  p.drawPolygon(arrow);
}

void DrawOk(QPainter& p) {
  p.setPen(Pen(kGreen, 4.0));
  // With a brush set, the open tick would be filled as a triangle.
  p.setBrush(Qt::NoBrush);
  QPainterPath tick;
  tick.moveTo(6, 17);
  tick.lineTo(13, 24);
  tick.lineTo(26, 8);
  p.drawPath(tick);
}

void DrawApplication(QPainter& p) {
  // A drawing sheet on a blue tile: a plate outline with a bore and a centre line.
  p.setPen(Pen(QColor(0x1f, 0x4e, 0x8f), 1.2));
  p.setBrush(kBlue);
  p.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 6, 6);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRect(QRectF(6, 5, 20, 22));
  p.setBrush(Qt::NoBrush);
  p.setPen(Pen(kInk, 1.4));
  p.drawRect(QRectF(9, 10, 14, 12));
  p.setPen(Pen(kRed, 1.6));
  p.drawEllipse(QPointF(16, 16), 3.2, 3.2);
  QPen centre = Pen(kRed, 0.9);
  // Dash lengths count in pen widths: 3 is 2.7 units and 1.5 is 1.35, of which the round caps take
  // 0.9. The painter copies the pen, so the pattern is set before setPen.
  centre.setDashPattern({3, 1.5});
  p.setPen(centre);
  p.drawLine(QPointF(7.5, 16), QPointF(24.5, 16));
  p.drawLine(QPointF(16, 7.5), QPointF(16, 24.5));
}

void Draw(QPainter& p, TIconKind kind) {
  // Without a default branch a compiler can warn about an unhandled kind; such a kind would leave
  // the pixmap transparent.
  switch (kind) {
    case TIconKind::AddFiles:
      DrawSheet(p, QRectF(5, 3, 18, 24));
      DrawBadge(p, kGreen, '+');
      break;
    case TIconKind::AddFolder:
      DrawFolder(p, QRectF(2.5, 4, 25, 21));
      DrawBadge(p, kGreen, '+');
      break;
    case TIconKind::Options:
      DrawGear(p);
      break;
    case TIconKind::Up:
      DrawArrow(p, true);
      break;
    case TIconKind::Down:
      DrawArrow(p, false);
      break;
    case TIconKind::RemoveSelected:
      DrawSheet(p, QRectF(5, 3, 18, 24));
      DrawBadge(p, kRed, '-');
      break;
    case TIconKind::RemoveAll:
      DrawTrash(p);
      break;
    case TIconKind::Cancel:
      DrawStop(p);
      break;
    case TIconKind::Convert:
      DrawConvert(p);
      break;
    case TIconKind::Ok:
      DrawOk(p);
      break;
    case TIconKind::Application:
      DrawApplication(p);
      break;
  }
}

QPixmap Render(TIconKind kind, int size, bool disabled) {
  QPixmap pixmap(size, size);
  // A new pixmap has undefined contents, so it is cleared before anything is drawn.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // kGrid is a double, which keeps the factor fractional: 0.5 for size 16, 1.5 for 48.
  p.scale(size / kGrid, size / kGrid);
  // Opacity applies to each shape by itself, so in a disabled icon the sheet shows faintly through
  // its badge.
  if (disabled) p.setOpacity(0.35);
  Draw(p, kind);
  return pixmap;
}

}  // namespace

QIcon MakeIcon(TIconKind kind) {
  QIcon icon;
  // Each size is drawn afresh, which keeps edges sharper than scaling one picture. Supplying the
  // disabled pixmaps as well stops QIcon from deriving its own greyed version.
  for (int size : {16, 24, 32, 48, 64}) {
    icon.addPixmap(Render(kind, size, false), QIcon::Normal);
    icon.addPixmap(Render(kind, size, true), QIcon::Disabled);
  }
  return icon;
}

}  // namespace plotwright
