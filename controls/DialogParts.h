#pragma once

#include <QString>

class QWidget;
class TKdButton;
class TSvgIconList;

// Pieces that the input, selection, list and password dialogs build alike.

// A push button of a dialog: icon Glyph of Glyphs left of Caption; a
// non-zero ModalResult closes the dialog with that result.
TKdButton *NewDialogButton(QWidget *Parent, const char *Name, const QString &Caption,
                           TSvgIconList *Glyphs, int Glyph, int ModalResult);
