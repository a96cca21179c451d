#include "DialogParts.h"

#include "KdButtons.h"

TKdButton *NewDialogButton(QWidget *Parent, const char *Name, const QString &Caption,
                           TSvgIconList *Glyphs, int Glyph, int ModalResult) {
  auto *b = new TKdButton(Caption, Parent);
  b->setObjectName(QLatin1String(Name));
  b->SetImages(Glyphs);
  b->SetImageIndex(Glyph);
  b->SetLayout(blGlyphLeft);
  b->SetModalResult(ModalResult);
  b->setMinimumWidth(90);
  return b;
}
