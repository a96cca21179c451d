#pragma once

#include <QPoint>
#include <QWidget>

class QLabel;
class IconButton;
class TNewProgressBar;
class TSvgIconList;

// A small window that shows what a short job does while the caller goes on
// working on the GUI thread: a status line, an information line, a progress
// bar or moving indicator, and optionally Cancel, which the caller polls.
class TStatusWindow : public QWidget {
  Q_OBJECT
 public:
  explicit TStatusWindow(QWidget *parent = nullptr);

  // Shows the window or updates the shown one. AInterval > 0: a moving
  // indicator stepping every AInterval ms; < 0: a bar for Progress; 0: no bar.
  void ShowStatus(QPoint APos, const QString &Title, const QString &Stat, bool AllowBreak,
                  int AInterval);
  // The status line, shortened to the bar's width.
  void SetStatus(const QString &Text);
  // The information line (usually a file or folder), shortened the same way.
  void SetInfo(const QString &Text);
  // The bar's position, clamped to its range.
  void SetProgress(int Value);

  // Set when the user pressed Cancel; cleared by ShowStatus.
  bool Stopped = false;

  QLabel *StatusLabel;
  QLabel *ProgLabel;
  TNewProgressBar *pbStatus;
  IconButton *btnCancel;
  TSvgIconList *imlGlyphs;

 protected:
  void resizeEvent(QResizeEvent *e) override;
  void showEvent(QShowEvent *e) override;

 private:
  QString shortened(const QString &Text) const;
};

// The program's status window (created on first use).
TStatusWindow *StatusWindow();
