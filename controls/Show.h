#pragma once

#include <QDialog>

class QPlainTextEdit;
class QWidget;
class TKdButton;
class TSvgIconList;

// A plain window with a read-only text (the console output of a program):
// modal with an OK button, or for a few seconds without any button.
class TfrmShow : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmShow(QWidget *parent = nullptr);

  // Nothing for an empty text. Delay 0: modal until OK, Esc or the close
  // box; otherwise shown for about Delay seconds without buttons (a
  // negative Delay closes it at once).
  void Execute(const QString &ATitle, const QString &AText, int Delay);

  QPlainTextEdit *memShow;
  QWidget *panButtons;
  TKdButton *btnOK;
  TSvgIconList *imlGlyphs;

 protected:
  void showEvent(QShowEvent *e) override;
};

void ShowTextWindow(const QString &ATitle, const QString &AText, int Delay);
