/*
 * Paints the notification icon's pictures at run time. A name is matched to one drawing routine,
 * which runs once per icon size, and the resulting pixmaps are collected in one QIcon. The
 * routines share a transparent canvas and an arrow; the job and error pictures start from the same
 * coloured disc and put an arc, a check mark or a badge on top. Measures are fractions of the
 * size, so one drawing serves each resolution, and no state is kept between calls.
 */
#include "TrayIconImages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// The job letters and their colours.
QColor JobColour(QChar Letter) {
  switch (Letter.unicode()) {
    case 'B': return QColor(0x29, 0x80, 0xb9);
    case 'C': return QColor(0xc0, 0x39, 0x2b);
    case 'R': return QColor(0x27, 0xae, 0x60);
    case 'V': return QColor(0x8e, 0x44, 0xad);
    // The invalid colour marks a letter without a job; Picture tests it with isValid() and so
    // rejects a name such as "XM0".
    default: return QColor();
  }
}

// An arrow pointing down into a tray, the suite's sign for "back up".
void DrawArrow(QPainter &P, const QRectF &R, const QColor &Fill, const QColor &Outline) {
  const qreal w = R.width(), h = R.height(), x = R.left(), y = R.top();
  QPainterPath arrow;
  arrow.moveTo(x + w * 0.38, y + h * 0.16);
  arrow.lineTo(x + w * 0.62, y + h * 0.16);
  arrow.lineTo(x + w * 0.62, y + h * 0.46);
  arrow.lineTo(x + w * 0.80, y + h * 0.46);
  arrow.lineTo(x + w * 0.50, y + h * 0.78);
  arrow.lineTo(x + w * 0.20, y + h * 0.46);
  arrow.lineTo(x + w * 0.38, y + h * 0.46);
  arrow.closeSubpath();
  P.setPen(QPen(Outline, w * 0.03));
  P.setBrush(Fill);
  P.drawPath(arrow);
}

// A new QPixmap has undefined contents, so without the fill the area around the shapes would show
// garbage.
QPixmap Canvas(int Size) {
  QPixmap pm(Size, Size);
  pm.fill(Qt::transparent);
  return pm;
}

QPixmap Disc(int Size, const QColor &Colour, const QColor &ArrowColour) {
  QPixmap pm = Canvas(Size);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // The disc ends at 0.96 of the size and half the pen adds 0.02, so the outline is not cut off at
  // the edge.
  const QRectF r(Size * 0.04, Size * 0.04, Size * 0.92, Size * 0.92);
  p.setPen(QPen(Colour.darker(140), Size * 0.04));
  p.setBrush(Colour);
  p.drawEllipse(r);
  DrawArrow(p, r, ArrowColour, Colour.darker(180));
  return pm;
}

QPixmap OldStyle(int Size) {
  QPixmap pm = Canvas(Size);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r(Size * 0.06, Size * 0.06, Size * 0.88, Size * 0.88);
  p.setPen(QPen(QColor(0x55, 0x55, 0x55), Size * 0.04));
  p.setBrush(QColor(0xbd, 0xc3, 0xc7));
  p.drawRoundedRect(r, Size * 0.12, Size * 0.12);
  DrawArrow(p, r, QColor(0x27, 0xae, 0x60), QColor(0x1e, 0x84, 0x49));
  return pm;
}

// A frame of the animation: the job's disc with a bright segment that
// moves round by one sixth per frame.
QPixmap Frame(int Size, QChar Letter, int Index) {
  const QColor colour = JobColour(Letter);
  QPixmap pm = Disc(Size, colour, Qt::white);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(QColor(0xf1, 0xc4, 0x0f), Size * 0.12);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  const QRectF r(Size * 0.12, Size * 0.12, Size * 0.76, Size * 0.76);
  // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock; the negative span
  // runs clockwise. Index 0 covers 90 down to 40 degrees, Index 1 covers 30 down to -20, and after
  // Index 5 the next step would be the start again.
  p.drawArc(r, (90 - Index * 60) * 16, -50 * 16);
  return pm;
}

// The end of a job: the job's disc with a check mark.
QPixmap EndIcon(int Size, QChar Letter) {
  QPixmap pm = Disc(Size, JobColour(Letter), Qt::white);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(QColor(0xf1, 0xc4, 0x0f), Size * 0.10);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  QPainterPath check;
  check.moveTo(Size * 0.56, Size * 0.72);
  check.lineTo(Size * 0.68, Size * 0.84);
  check.lineTo(Size * 0.90, Size * 0.58);
  p.drawPath(check);
  return pm;
}

QPixmap ErrorIcon(int Size) {
  QPixmap pm = Disc(Size, QColor(0x29, 0x80, 0xb9), Qt::white);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::white, Size * 0.03));
  p.setBrush(QColor(0xda, 0x44, 0x53));
  const QRectF badge(Size * 0.52, Size * 0.52, Size * 0.46, Size * 0.46);
  p.drawEllipse(badge);
  QFont font;
  font.setBold(true);
  font.setPixelSize(int(Size * 0.36));
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(badge, Qt::AlignCenter, QStringLiteral("!"));
  return pm;
}

QPixmap Picture(const QString &Name, int Size) {
  if (Name == QLatin1String("BIC")) return Disc(Size, QColor(0x29, 0x80, 0xb9), Qt::white);
  if (Name == QLatin1String("BICC"))
    return Disc(Size, QColor(0x29, 0x80, 0xb9), QColor(0xf1, 0xc4, 0x0f));
  if (Name == QLatin1String("BICB")) return OldStyle(Size);
  if (Name == QLatin1String("BICA")) return ErrorIcon(Size);
  // The length is tested first, so at(0) to at(2) exist. "RM3" gives frame 3 of the restore disc,
  // while "RM6" passes both tests below and ends as a null pixmap.
  if (Name.size() == 3 && JobColour(Name.at(0)).isValid()) {
    const QChar letter = Name.at(0);
    if (Name.at(1) == QLatin1Char('M') && Name.at(2) >= QLatin1Char('0') &&
        Name.at(2) <= QLatin1Char('5'))
      return Frame(Size, letter, Name.at(2).digitValue());
    if (Name.mid(1) == QLatin1String("IC") && letter != QLatin1Char('B'))
      return EndIcon(Size, letter);
  }
  return {};
}

}  // namespace

QIcon TrayIconImage(const QString &Name) {
  QIcon icon;
  for (int size : {16, 22, 24, 32, 48, 64}) {
    const QPixmap pm = Picture(Name, size);
    // An unknown name fails at the first size, so an icon is either complete or null.
    if (pm.isNull()) return {};
    icon.addPixmap(pm);
  }
  return icon;
}
