#pragma once

#include <QDialog>

class QPlainTextEdit;
class QWidget;
class IconButton;
class TSvgIconList;

// A plain window with a read-only text (the console output of a program):
// modal with an OK button, or for a few seconds without any button.
class TextWindow : public QDialog {
  Q_OBJECT
 public:
  explicit TextWindow(QWidget *parent = nullptr);

  // Nothing for an empty text. Delay 0: modal until OK, Esc or the close
  // box; otherwise shown for about Delay seconds without buttons (a
  // negative Delay closes it at once).
  void Execute(const QString &ATitle, const QString &AText, int Delay);

  QPlainTextEdit *memShow;
  QWidget *panButtons;
  IconButton *btnOK;
  TSvgIconList *imlGlyphs;

 protected:
  void showEvent(QShowEvent *e) override;
};
// The name it was known by.
using TfrmShow = TextWindow;

void ShowTextWindow(const QString &ATitle, const QString &AText, int Delay);
