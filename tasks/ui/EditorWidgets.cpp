/*
 * Builds a fixed-size picture button without a parent, so the caller must put it into a layout or
 * own it.
 */
#include "EditorWidgets.h"

#include "IconButtons.h"

IconSpeedButton *PageButton(TSvgIconList *Images, int Image, const QString &Hint,
                            const char *Name) {
  auto *b = new IconSpeedButton;
  b->setObjectName(QLatin1String(Name));
  b->SetImages(Images);
  b->SetImageIndex(Image);
  b->setToolTip(Hint);
  b->setFixedSize(28, 28);
  return b;
}
