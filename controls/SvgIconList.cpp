/*
 * Keeps an ordered list of named SVG pictures and turns them into icons and pixmaps on request.
 * The list stores the SVG bytes alone; an icon engine recolours and rasterises them each time a
 * picture is wanted, so a palette change shows at the next paint. Each icon handed out holds its
 * own copy of the bytes, so SetSvg does not reach icons given out earlier. Changed is the signal
 * for users of the list to fetch their icons again.
 */
#include "SvgIconList.h"

#include <QApplication>
#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

namespace {

// Paints one SVG picture at any size, in the palette active at paint time.
class SvgIconEngine : public QIconEngine {
 public:
  explicit SvgIconEngine(QByteArray svg) : FSvg(std::move(svg)) {}

  void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override {
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    QPixmap pm = render(rect.size(), mode, dpr);
    painter->drawPixmap(rect, pm);
  }

  QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State) override {
    return render(size, mode, 1.0);
  }

  QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale) override {
    return render(size, mode, scale);
  }

  QIconEngine *clone() const override { return new SvgIconEngine(FSvg); }
  QString key() const override { return QStringLiteral("cvsvg"); }
  bool isNull() override { return FSvg.isEmpty(); }

 private:
  // Draws in physical pixels: a size of 24 x 24 at a ratio of 1.5 gives a 36 x 36 pixmap. The
  // ratio is attached to the pixmap after the painting, because a painter on a pixmap with a ratio
  // scales its coordinates and the picture would come out 1.5 times too large.
  QPixmap render(const QSize &size, QIcon::Mode mode, qreal dpr) const {
    const QSize px = size * dpr;
    QPixmap pm(px);
    pm.fill(Qt::transparent);
    {
      // The painter lives in its own block so that it has ended before pm is replaced by the
      // style's variant below.
      QSvgRenderer r(TSvgIconList::ApplyPalette(FSvg, QApplication::palette()));
      QPainter p(&pm);
      p.setRenderHint(QPainter::Antialiasing);
      r.render(&p, QRectF(QPointF(0, 0), QSizeF(px)));
    }
    pm.setDevicePixelRatio(dpr);
    if (mode == QIcon::Disabled || mode == QIcon::Selected) {
      QStyleOption opt;
      opt.palette = QApplication::palette();
      if (QStyle *st = QApplication::style()) pm = st->generatedIconPixmap(mode, pm, &opt);
    }
    return pm;
  }

  QByteArray FSvg;
};

}  // namespace

TSvgIconList::TSvgIconList(int Size, QObject *parent) : QObject(parent), FSize(Size) {}

TSvgIconList::TSvgIconList(const QStringList &IconNames, int Size, QObject *parent)
    : QObject(parent), FSize(Size) {
  // A name without a picture still takes an entry with empty bytes, so the indexes keep matching
  // the order of IconNames.
  for (const QString &n : IconNames) FItems.append({n, BuiltInSvg(n)});
}

int TSvgIconList::Add(const QString &IconName) { return AddSvg(IconName, BuiltInSvg(IconName)); }

int TSvgIconList::AddSvg(const QString &IconName, const QByteArray &Svg) {
  FItems.append({IconName, Svg});
  emit Changed();
  return int(FItems.size()) - 1;
}

QByteArray TSvgIconList::Svg(int Index) const {
  return Index >= 0 && Index < FItems.size() ? FItems.at(Index).Svg : QByteArray();
}

void TSvgIconList::SetSvg(int Index, const QByteArray &Svg) {
  if (Index < 0 || Index >= FItems.size()) return;
  FItems[Index].Svg = Svg;
  emit Changed();
}

int TSvgIconList::IndexOf(const QString &IconName) const {
  for (int i = 0; i < FItems.size(); ++i)
    if (FItems.at(i).IconName == IconName) return i;
  return -1;
}

void TSvgIconList::SetSize(int Size) {
  if (Size == FSize || Size <= 0) return;
  FSize = Size;
  emit Changed();
}

void TSvgIconList::ScaleDpi(int OldDpi, int NewDpi) {
  if (OldDpi <= 0 || OldDpi == NewDpi) return;
  // Adding half the divisor rounds to the nearest size: 15 from 96 to 120 dpi is (3600 + 96) / 192
  // = 19. A NewDpi of zero or less gives a size that SetSize ignores.
  SetSize(int((qint64(FSize) * NewDpi * 2 + OldDpi) / (2 * qint64(OldDpi))));
}

QIcon TSvgIconList::Icon(int Index) const {
  const QByteArray svg = Svg(Index);
  if (svg.isEmpty()) return QIcon();
  return QIcon(new SvgIconEngine(svg));
}

QPixmap TSvgIconList::Pixmap(int Index, int Size, QIcon::Mode Mode, qreal DevicePixelRatio) const {
  const QIcon icon = Icon(Index);
  if (icon.isNull()) return QPixmap();
  const int s = Size > 0 ? Size : FSize;
  SvgIconEngine engine(Svg(Index));
  return engine.scaledPixmap(QSize(s, s), Mode, QIcon::Off, DevicePixelRatio);
}

QByteArray TSvgIconList::BuiltInSvg(const QString &IconName) {
  QFile f(QStringLiteral(":/icons/") + IconName + QStringLiteral(".svg"));
  if (!f.open(QIODevice::ReadOnly)) return QByteArray();
  return f.readAll();
}

QByteArray TSvgIconList::ApplyPalette(const QByteArray &Svg, const QPalette &Palette) {
  if (!Svg.contains("current-color-scheme")) return Svg;
  QString text = QString::fromUtf8(Svg);
  const struct {
    const char *cls;
    QPalette::ColorRole role;
  } map[] = {{"Text", QPalette::WindowText},     {"ButtonText", QPalette::ButtonText},
             {"ViewText", QPalette::Text},       {"Background", QPalette::Window},
             {"ViewBackground", QPalette::Base}, {"ButtonBackground", QPalette::Button},
             {"Highlight", QPalette::Highlight}, {"HighlightedText", QPalette::HighlightedText}};
  for (const auto &m : map) {
    // The pattern stays inside one rule because [^}]* cannot cross its closing brace. With a white
    // WindowText, ".ColorScheme-Text { color:#232629; }" becomes "color:#ffffff"; group 1 puts
    // back the text before the colour.
    const QRegularExpression re(
        QStringLiteral("(\\.ColorScheme-%1\\s*\\{[^}]*color\\s*:\\s*)#[0-9a-fA-F]+")
            .arg(QLatin1String(m.cls)));
    text.replace(re, QStringLiteral("\\1") + Palette.color(QPalette::Active, m.role).name());
  }
  return text.toUtf8();
}
