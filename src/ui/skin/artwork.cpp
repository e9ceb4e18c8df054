/*
 * Draws every built-in picture with QPainter instead of loading a file. DrawBuiltInBitmap first
 * looks the id up in the button table. A row gets a four-state strip: each cell has a gradient
 * face and a vector icon from DrawIcon. The icon is laid out in 24 units around the cell's centre,
 * so one drawing serves every strip size. Other ids get fixed-size pictures: the background, the
 * title, the slider parts, the fix and heading pictures and the speaker. An id the code does not
 * know gives a null pixmap.
 */
#include "ui/skin/artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "ui/skin/button_table.h"

namespace trackette {
namespace {

// Icon colours for the normal, mouse-over and disabled states. The accent colour also draws the
// pressed border, the title badge and active slider channels.
const QColor kIconNormal(230, 234, 240);
const QColor kIconOver(255, 255, 255);
const QColor kIconDisabled(92, 96, 104);
const QColor kAccent(70, 150, 230);

// A closed three-point path filled with the current brush; the play, speed and rotation icons and
// the heading needle are built from it.
QPainterPath Triangle(QPointF a, QPointF b, QPointF c) {
  QPainterPath p;
  p.moveTo(a);
  p.lineTo(b);
  p.lineTo(c);
  p.closeSubpath();
  return p;
}

// Draws text centred in r. The pixel size is absolute, so callers derive it from r or from the
// icon unit to follow the picture's size. The named font family is only a request; Qt substitutes
// another when it is missing.
void Text(QPainter& p, const QRectF& r, const QString& text, const QColor& c, int pixel_size,
          bool bold = true) {
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(pixel_size);
  f.setBold(bold);
  p.setFont(f);
  p.setPen(c);
  p.drawText(r, Qt::AlignCenter, text);
}

// The icon of a button picture, drawn into r (one state's area).
void DrawIcon(QPainter& p, int32_t bitmap, const QRectF& r, const QColor& c) {
  const double cx = r.center().x();
  const double cy = r.center().y();
  // Example: a 180x24 strip has 45x24 cells and, after the 2-pixel inset, 41x20 icon areas, so u =
  // 20/24 ≈ 0.83. The play triangle is then 12u ≈ 10 pixels wide.
  const double u = std::min(r.width(), r.height()) / 24.0;  // one unit of a 24-pixel icon
  // The pen and brush are set again on every call, because the same painter has just drawn the
  // cell's face and the earlier cells.
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  // The outline pen for line icons: 1.8 units wide with round ends and joins.
  QPen line(c, 1.8 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  switch (bitmap) {
    case kBmpPaused:  // play
      p.drawPath(Triangle({cx - 5 * u, cy - 7 * u}, {cx + 7 * u, cy}, {cx - 5 * u, cy + 7 * u}));
      break;
    case kBmpPlaying:  // pause
      p.drawRect(QRectF(cx - 6 * u, cy - 7 * u, 4 * u, 14 * u));
      p.drawRect(QRectF(cx + 2 * u, cy - 7 * u, 4 * u, 14 * u));
      break;
    case 149:  // stop
      p.drawRect(QRectF(cx - 6 * u, cy - 6 * u, 12 * u, 12 * u));
      break;
    case 159:  // faster
      p.drawPath(Triangle({cx - 9 * u, cy - 6 * u}, {cx, cy}, {cx - 9 * u, cy + 6 * u}));
      p.drawPath(Triangle({cx, cy - 6 * u}, {cx + 9 * u, cy}, {cx, cy + 6 * u}));
      break;
    case 160:  // slower
      p.drawPath(Triangle({cx + 9 * u, cy - 6 * u}, {cx, cy}, {cx + 9 * u, cy + 6 * u}));
      p.drawPath(Triangle({cx, cy - 6 * u}, {cx - 9 * u, cy}, {cx, cy + 6 * u}));
      break;
    case 162: {  // open: a folder
      QPainterPath f;
      f.moveTo(cx - 9 * u, cy - 6 * u);
      f.lineTo(cx - 3 * u, cy - 6 * u);
      f.lineTo(cx - 1 * u, cy - 4 * u);
      f.lineTo(cx + 9 * u, cy - 4 * u);
      f.lineTo(cx + 9 * u, cy + 7 * u);
      f.lineTo(cx - 9 * u, cy + 7 * u);
      f.closeSubpath();
      p.drawPath(f);
      break;
    }
    case 154: {  // save: an arrow into a tray
      p.setPen(line);
      p.setBrush(Qt::NoBrush);
      p.drawLine(QPointF(cx, cy - 8 * u), QPointF(cx, cy + 3 * u));
      p.drawPolyline(
          QPolygonF({{cx - 4 * u, cy - 1 * u}, {cx, cy + 3 * u}, {cx + 4 * u, cy - 1 * u}}));
      p.drawPolyline(QPolygonF({{cx - 8 * u, cy + 2 * u},
                                {cx - 8 * u, cy + 7 * u},
                                {cx + 8 * u, cy + 7 * u},
                                {cx + 8 * u, cy + 2 * u}}));
      break;
    }
    case 1005: {  // snapshot: a camera
      p.drawRoundedRect(QRectF(cx - 9 * u, cy - 5 * u, 18 * u, 12 * u), 2 * u, 2 * u);
      p.drawRect(QRectF(cx - 3 * u, cy - 8 * u, 6 * u, 3 * u));
      // The dark fill over the body reads as the lens opening; the smaller disc in the icon colour
      // then sits inside it.
      p.setBrush(QColor(40, 44, 52));
      p.drawEllipse(QPointF(cx, cy + 1 * u), 3.8 * u, 3.8 * u);
      p.setBrush(c);
      p.drawEllipse(QPointF(cx, cy + 1 * u), 2 * u, 2 * u);
      break;
    }
    case 161: {  // tool box: a gear
      p.setPen(QPen(c, 3 * u, Qt::SolidLine, Qt::FlatCap));
      // Four lines through the centre, at 0°, 45°, 90° and 135°, stick out on both sides and give
      // eight teeth around the disc.
      for (int k = 0; k < 4; ++k) {
        const double a = k * M_PI / 4;
        p.drawLine(QPointF(cx - 8 * u * std::cos(a), cy - 8 * u * std::sin(a)),
                   QPointF(cx + 8 * u * std::cos(a), cy + 8 * u * std::sin(a)));
      }
      p.setPen(Qt::NoPen);
      p.drawEllipse(QPointF(cx, cy), 5.5 * u, 5.5 * u);
      p.setBrush(QColor(40, 44, 52));
      p.drawEllipse(QPointF(cx, cy), 2.5 * u, 2.5 * u);
      break;
    }
    case 155:  // minimise
      p.drawRect(QRectF(cx - 5 * u, cy + 3 * u, 10 * u, 2.5 * u));
      break;
    case 151:  // exit
      p.setPen(QPen(c, 2.4 * u, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(cx - 5 * u, cy - 5 * u), QPointF(cx + 5 * u, cy + 5 * u));
      p.drawLine(QPointF(cx + 5 * u, cy - 5 * u), QPointF(cx - 5 * u, cy + 5 * u));
      break;
    case 189: {  // delete: a bin
      p.drawRect(QRectF(cx - 7 * u, cy - 7 * u, 14 * u, 2 * u));
      p.drawRect(QRectF(cx - 2 * u, cy - 9 * u, 4 * u, 2 * u));
      p.drawRect(QRectF(cx - 5.5 * u, cy - 4 * u, 11 * u, 12 * u));
      break;
    }
    case 198: {  // unlock: an open padlock
      p.drawRoundedRect(QRectF(cx - 6 * u, cy - 1 * u, 12 * u, 9 * u), 1.5 * u, 1.5 * u);
      p.setPen(line);
      p.setBrush(Qt::NoBrush);
      // drawArc takes angles in sixteenths of a degree: 0 to 180*16 is the upper half, the raised
      // shackle beside the body.
      p.drawArc(QRectF(cx - 1 * u, cy - 9 * u, 9 * u, 10 * u), 0, 180 * 16);
      p.drawLine(QPointF(cx + 8 * u, cy - 4 * u), QPointF(cx + 8 * u, cy - 2 * u));
      break;
    }
    case 196: {  // g-sensor: a curve on axes
      p.setPen(line);
      p.setBrush(Qt::NoBrush);
      QPainterPath w;
      w.moveTo(cx - 9 * u, cy);
      // 19 points one unit apart run from -9u to +9u. sin(k·π/6) repeats every 12 steps, so the
      // curve shows one and a half waves, 6u high.
      for (int k = 0; k <= 18; ++k)
        w.lineTo(cx - 9 * u + k * u, cy - 6 * u * std::sin(k * M_PI / 6));
      p.drawPath(w);
      break;
    }
    case 195: {  // map: a pin
      QPainterPath pin;
      pin.moveTo(cx, cy + 9 * u);
      pin.cubicTo(cx - 9 * u, cy - 1 * u, cx - 6 * u, cy - 9 * u, cx, cy - 9 * u);
      pin.cubicTo(cx + 6 * u, cy - 9 * u, cx + 9 * u, cy - 1 * u, cx, cy + 9 * u);
      p.drawPath(pin);
      p.setBrush(QColor(40, 44, 52));
      p.drawEllipse(QPointF(cx, cy - 3 * u), 2.5 * u, 2.5 * u);
      break;
    }
    case 177:
    case 178:
    case 179: {  // view sizes: a frame of three sizes
      // The frame's scale: 177 draws at full size, 178 at three quarters and 179 at half, so the
      // frame is 20u, 15u or 10u wide.
      const double k = bitmap == 177 ? 1.0 : bitmap == 178 ? 0.75 : 0.5;
      p.setPen(QPen(c, 1.4 * u));
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRectF(cx - 10 * u * k, cy - 6.5 * u * k, 20 * u * k, 13 * u * k));
      break;
    }
    case 202:
      // The font size follows the area's height: in a 120x14 strip the area is 10 pixels high,
      // which gives 8-pixel text.
      Text(p, r, QStringLiteral("km/h"), c, static_cast<int>(r.height() - 2));
      break;
    case 203:
      Text(p, r, QStringLiteral("mph"), c, static_cast<int>(r.height() - 2));
      break;
    case 204: {  // repair: a wrench
      p.setPen(QPen(c, 3 * u, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(cx - 6 * u, cy + 6 * u), QPointF(cx + 2 * u, cy - 2 * u));
      p.setPen(QPen(c, 2.4 * u));
      p.setBrush(Qt::NoBrush);
      // The arc starts at -60° and spans 270°, which leaves a 90° gap that forms the wrench's jaw.
      p.drawArc(QRectF(cx, cy - 9 * u, 9 * u, 9 * u), -60 * 16, 270 * 16);
      break;
    }
    case 224:  // dock
      p.setPen(QPen(c, 1.4 * u));
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRectF(cx - 5 * u, cy - 7 * u, 10 * u, 14 * u));
      p.drawLine(QPointF(cx - 5 * u, cy - 3 * u), QPointF(cx + 5 * u, cy - 3 * u));
      break;
    case 246:  // KML
      Text(p, r, QStringLiteral("KML"), c, static_cast<int>(8 * u));
      break;
    case 256: {  // rotation: a half-turn arrow
      p.setPen(line);
      p.setBrush(Qt::NoBrush);
      // A 300° arc starting at 30° leaves a 60° opening; the arrow head is drawn at that opening.
      p.drawArc(QRectF(cx - 7 * u, cy - 7 * u, 14 * u, 14 * u), 30 * 16, 300 * 16);
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawPath(
          Triangle({cx + 3 * u, cy - 9 * u}, {cx + 9 * u, cy - 6 * u}, {cx + 3 * u, cy - 2 * u}));
      break;
    }
    case kBmpRepeatOff:
    case kBmpRepeatOn: {  // repeat: two arrows round a loop
      p.setPen(line);
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(QRectF(cx - 8 * u, cy - 5 * u, 16 * u, 10 * u), 4 * u, 4 * u);
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawPath(
          Triangle({cx - 1 * u, cy - 8 * u}, {cx + 4 * u, cy - 5 * u}, {cx - 1 * u, cy - 2 * u}));
      p.drawPath(
          Triangle({cx + 1 * u, cy + 2 * u}, {cx - 4 * u, cy + 5 * u}, {cx + 1 * u, cy + 8 * u}));
      // Both ids share the loop and the arrows; only the "on" picture adds the "1".
      if (bitmap == kBmpRepeatOn)
        Text(p, r.adjusted(0, 0, 0, 0), QStringLiteral("1"), c, static_cast<int>(7 * u));
      break;
    }
    default:
      break;
  }
}

// A strip of four states: normal, mouse over, pressed, disabled.
QPixmap ButtonStrip(int32_t bitmap, PixelSize size) {
  QPixmap pm(size.width, size.height);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // The strip's width is split into four equal cells; a 184x18 strip gives cells 46 pixels wide.
  const double w = size.width / 4.0;
  for (int state = 0; state < 4; ++state) {
    const QRectF cell(state * w, 0, w, size.height);
    // The half-pixel inset puts the 1-pixel border on pixel centres, so antialiasing keeps it
    // sharp.
    const QRectF face = cell.adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient g(face.topLeft(), face.bottomLeft());
    QColor top(62, 68, 80);
    QColor bottom(34, 38, 46);
    // State 1 (mouse over) is lighter, state 2 (pressed) has a blue gradient that grows lighter
    // downwards, and state 3 (disabled) is darker; state 0 keeps the defaults.
    if (state == 1) {
      top = QColor(84, 94, 112);
      bottom = QColor(48, 54, 66);
    } else if (state == 2) {
      top = QColor(28, 70, 120);
      bottom = QColor(44, 110, 180);
    } else if (state == 3) {
      top = QColor(40, 42, 48);
      bottom = QColor(30, 32, 36);
    }
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setPen(QPen(state == 2 ? kAccent : QColor(18, 20, 24), 1));
    p.setBrush(g);
    // The corner radius is a fifth of the shorter side: a 45x24 cell has a 44x23 face and a radius
    // of 4.6.
    const double radius = std::min(face.width(), face.height()) / 5.0;
    p.drawRoundedRect(face, radius, radius);
    const QColor icon = state == 3 ? kIconDisabled : state == 1 ? kIconOver : kIconNormal;
    QRectF area = cell.adjusted(2, 2, -2, -2);
    // The pressed icon moves half a pixel down and right, so the button looks pushed in.
    if (state == 2) area.translate(0.5, 0.5);
    DrawIcon(p, bitmap, area, icon);
  }
  return pm;
}

QPixmap Background() {
  // The background is always 800x600, whatever the window's size, with a one-pixel frame along its
  // edges.
  QPixmap pm(800, 600);
  QPainter p(&pm);
  QLinearGradient g(0, 0, 0, 600);
  g.setColorAt(0, QColor(46, 50, 58));
  g.setColorAt(0.06, QColor(30, 33, 39));
  g.setColorAt(1, QColor(22, 24, 29));
  p.fillRect(pm.rect(), g);
  p.setPen(QColor(70, 76, 88));
  p.drawRect(0, 0, 799, 599);
  return pm;
}

QPixmap Title() {
  QPixmap pm(150, 30);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(kAccent);
  p.drawRoundedRect(QRectF(2, 6, 18, 18), 4, 4);
  p.setBrush(Qt::white);
  p.drawPath(Triangle({8, 10}, {16, 15}, {8, 20}));
  Text(p, QRectF(24, 0, 126, 30), QStringLiteral("Trackette"), QColor(235, 238, 244), 18);
  return pm;
}

// A slider channel picture: a groove of the slider's width, 11 pixels high.
QPixmap SliderChannel(int width, bool active) {
  // The width is at least 8 pixels; the groove is 4 pixels high in the middle of the 11-pixel
  // picture.
  QPixmap pm(std::max(width, 8), 11);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QColor(14, 16, 20));
  p.setBrush(active ? kAccent : QColor(58, 62, 72));
  p.drawRoundedRect(QRectF(0.5, 3.5, pm.width() - 1, 4), 2, 2);
  return pm;
}

QPixmap Thumb(int w, int h, bool active) {
  QPixmap pm(w, h);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QColor(20, 22, 26));
  p.setBrush(active ? QColor(255, 255, 255) : QColor(210, 214, 222));
  p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 2, 2);
  return pm;
}

QPixmap FixPicture(bool fix) {
  QPixmap pm(36, 24);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // Green with a fix, grey without; the frame and the "GPS" caption are the same in both.
  const QColor c = fix ? QColor(80, 210, 110) : QColor(120, 124, 132);
  p.setPen(QPen(c, 1.5));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(1, 3, 34, 18), 4, 4);
  Text(p, QRectF(1, 3, 34, 18), QStringLiteral("GPS"), c, 11);
  return pm;
}

// Heading pictures: 247 a plain dial, 248 + k an arrow to 45 x k degrees (0 north, clockwise).
QPixmap Heading(int32_t bitmap) {
  QPixmap pm(27, 27);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(110, 116, 128), 1.2));
  p.setBrush(QColor(30, 33, 40));
  p.drawEllipse(QRectF(1, 1, 25, 25));
  // The plain dial has no needle.
  if (bitmap == kBmpHeadingFirst) return pm;
  p.translate(13.5, 13.5);
  // Example: id 250 rotates by 90°, so the needle, drawn pointing up, points right (east).
  p.rotate(45.0 * (bitmap - 248));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 128, 0));
  // Two halves in different shades give the needle a shaded look; the tip is 10 pixels above the
  // centre.
  p.drawPath(Triangle({0, -10}, {5, 6}, {0, 3}));
  p.setBrush(QColor(200, 100, 0));
  p.drawPath(Triangle({0, -10}, {-5, 6}, {0, 3}));
  return pm;
}

QPixmap Speaker() {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(kIconNormal);
  QPainterPath s;
  s.moveTo(2, 6);
  s.lineTo(5, 6);
  s.lineTo(9, 2);
  s.lineTo(9, 14);
  s.lineTo(5, 10);
  s.lineTo(2, 10);
  s.closeSubpath();
  p.drawPath(s);
  p.setPen(QPen(kIconNormal, 1.2));
  p.setBrush(Qt::NoBrush);
  // An arc that starts at -60° and spans 120° is the sound wave on the speaker's right side.
  p.drawArc(QRectF(7, 4, 6, 8), -60 * 16, 120 * 16);
  return pm;
}

}  // namespace

QPixmap DrawBuiltInBitmap(int32_t bitmap, int slider_width) {
  // The table comes first, so an id that has a row always gets a strip of that row's size,
  // whatever the switch below holds.
  if (const ButtonBitmap* row = FindBitmapRow(bitmap)) return ButtonStrip(bitmap, row->size);
  switch (bitmap) {
    case kBmpBackground:
      return Background();
    case kBmpTitle:
      return Title();
    case kBmpFix:
    case kBmpNoFix:
      return FixPicture(bitmap == kBmpFix);
    case kBmpSliderChannel640:
    case kBmpSliderActive640:
      // A positive slider_width replaces the width the id stands for, so the channel fits the
      // slider control; with 0 it is 640 pixels wide.
      return SliderChannel(slider_width > 0 ? slider_width : 640, bitmap == kBmpSliderActive640);
    case kBmpSliderChannel848:
    case kBmpSliderActive848:
      return SliderChannel(slider_width > 0 ? slider_width : 848, bitmap == kBmpSliderActive848);
    case kBmpSliderChannel1280:
    case kBmpSliderActive1280:
      return SliderChannel(slider_width > 0 ? slider_width : 1280, bitmap == kBmpSliderActive1280);
    case kBmpSliderThumb:
    case kBmpSliderThumbActive:
      return Thumb(9, 11, bitmap == kBmpSliderThumbActive);
    case kBmpVolumeChannel:
    case kBmpVolumeActive:
      return SliderChannel(slider_width > 0 ? slider_width : 100, bitmap == kBmpVolumeActive);
    case kBmpVolumeThumb:
    case kBmpVolumeThumbActive:
      return Thumb(7, 13, bitmap == kBmpVolumeThumbActive);
    case kBmpSpeaker:
      return Speaker();
    default:
      break;
  }
  // Of what is left, 247 to 255 are heading pictures; every other id gives a null pixmap, which
  // callers must check.
  if (bitmap >= kBmpHeadingFirst && bitmap <= 255) return Heading(bitmap);
  return QPixmap();
}

}  // namespace trackette
