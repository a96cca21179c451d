#pragma once

// What the screenshot tools share (tests/controls/make-screenshots and the
// make-screenshots of the windows built on the controls): the picture of a
// window as the X server shows it, and the style a run takes from its
// arguments.

#include "ImageLoader.h"
#include "StyleUtils.h"

#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QStringList>
#include <QWidget>

// Saves W with its frame; a window the server cannot grab is drawn instead.
inline void SaveScreenshot(QWidget *W, const QString &File) {
  QApplication::processEvents();
  const QRect g = W->frameGeometry().adjusted(-4, -4, 4, 4);
  QPixmap pm = W->screen()->grabWindow(0, g.x(), g.y(), g.width(), g.height());
  if (pm.isNull()) pm = W->grab();
  pm.save(File);
}

// Arguments: output folder, "light" or "dark", optionally "-design:plain".
// Loads the icon archives of Groups for the plain icon style, switches to
// the dark style when asked and returns the suffix of the picture names
// ("light", "dark-plain", ...).
inline QString PrepareScreenshotStyle(const QStringList &Args, const QStringList &Groups) {
  const QString style = Args.value(2, QStringLiteral("light"));
  DetermineIconStyle(Args, QString(), QString());
  const QString images = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/images");
  for (const QString &group : Groups)
    ZipImageCollection().AddZipImages(group, ZipImageFileName(images, group));
  if (style == QLatin1String("dark")) {
    SetDarkStyle(QStringLiteral("Windows10 Dark"));
    SelectDarkStyle(true);
  }
  return style + (GetIconStyle() == IconStylePlain ? QStringLiteral("-plain") : QString());
}
