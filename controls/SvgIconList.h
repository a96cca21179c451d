#pragma once

#include <QByteArray>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QStringList>

// An icon list of a form: named SVG pictures shown at one size (in
// device-independent pixels; Qt scales them to the monitor). A list made
// from names takes the built-in pictures of the programs (":/icons/<name>.svg");
// LoadSvgIcons (ImageLoader) replaces them by the pictures of the chosen icon
// style. One-colour pictures that carry the Breeze colour-scheme classes are
// painted in the colours of the active palette, so they follow the light and
// the dark style.
class TSvgIconList : public QObject {
  Q_OBJECT
 public:
  struct TSvgIconItem {
    QString IconName;
    QByteArray Svg;
  };

  explicit TSvgIconList(int Size = 24, QObject *parent = nullptr);
  TSvgIconList(const QStringList &IconNames, int Size, QObject *parent = nullptr);

  int Count() const { return int(FItems.size()); }
  // Appends an icon with its built-in picture (empty when there is none).
  int Add(const QString &IconName);
  int AddSvg(const QString &IconName, const QByteArray &Svg);
  const QString &IconName(int Index) const { return FItems.at(Index).IconName; }
  QByteArray Svg(int Index) const;
  void SetSvg(int Index, const QByteArray &Svg);
  int IndexOf(const QString &IconName) const;

  int Size() const { return FSize; }
  void SetSize(int Size);
  // Rescales the size from one resolution to another (as forms do when
  // they move to a monitor with another resolution).
  void ScaleDpi(int OldDpi, int NewDpi);

  // The icon at Index (a null icon for a bad index or an empty picture).
  QIcon Icon(int Index) const;
  // The picture at Index in Size x Size device-independent pixels.
  QPixmap Pixmap(int Index, int Size = 0, QIcon::Mode Mode = QIcon::Normal,
                 qreal DevicePixelRatio = 1.0) const;

  // The built-in picture of an icon name, empty when the programs have none.
  static QByteArray BuiltInSvg(const QString &IconName);
  // The picture with its colour-scheme classes set to the palette's colours.
  static QByteArray ApplyPalette(const QByteArray &Svg, const QPalette &Palette);

 signals:
  void Changed();

 private:
  QList<TSvgIconItem> FItems;
  int FSize;
};
