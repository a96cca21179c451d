#pragma once

// The small pieces of the watchdog's window: the clock-face countdown, the
// read-only filter window of an entry, the splash window, the timed hint
// window, the pick-one dialog, and helpers for the open info box, the tip
// of the notification-area icon and volume-label paths.

#include "DialogTypes.h"
#include "ProgressBars.h"

#include <QDialog>
#include <QPoint>
#include <QString>
#include <QStringList>

class QLabel;
class QListWidget;
class QTimer;
class TShowInfoDialog;
struct TMonFilter;

// The countdown clock: from twelve o'clock clockwise to the position one
// colour, the rest the other; after each full turn the colours swap. The
// watchdog sets the interval to the backup interval in seconds and the
// position to the seconds elapsed, every second (no timer of its own).
class ClockProgress : public TCustomProgress {
  Q_OBJECT
 public:
  explicit ClockProgress(QWidget *Parent = nullptr);
  // Angle 0, the first colour in front.
  void Reset();
  int Position() const;
  void SetPosition(int Value);
  int Angle() const { return FAngle; }
  bool Toggle() const { return FToggle; }
  bool Flat() const { return FFlat; }
  void SetFlat(bool Value);
  TColor ForeColor() const { return FBarColor; }
  void SetForeColor(TColor Color) { SetBarColor(Color); }

 protected:
  void paintEvent(QPaintEvent *) override;

 private:
  int FAngle = 0;
  bool FToggle = true;
  bool FFlat = true;
};
using TClkProgress = ClockProgress;

// The filter of an entry, shown read-only.
class FilterSettingsDialog : public QDialog {
  Q_OBJECT
 public:
  explicit FilterSettingsDialog(QWidget *Parent = nullptr);
  // Fills the window from the filter; with Modal it is shown and waited for.
  void Execute(const TMonFilter &Filter, bool Modal = true);

  QLabel *laSubDirs, *laDirFilt, *laFileFilt, *laFileExt, *laRegular;
  QListWidget *lbSubDirs, *lbDirFilt, *lbFileFilt, *lbFileExt;
};
using TShowFilterDialog = FilterSettingsDialog;

// A filter text split at "|" and at blanks; a part in double quotes stays whole.
QStringList SplitFilterText(const QString &Text);

// The splash window at a start into the background.
class StartScreen : public QWidget {
  Q_OBJECT
 public:
  explicit StartScreen(QWidget *Parent = nullptr);
  void ShowMsg(const QString &VersInfo);
  QLabel *lblVers;
};
using TStartScreen = StartScreen;

// A text shown without waiting; with a delay it closes by itself.
class HintWindow : public QDialog {
  Q_OBJECT
 public:
  explicit HintWindow(QWidget *Parent = nullptr);
  // Nothing for an empty text. HintType mtCustom shows no icon; Delay > 0
  // closes the window after Delay seconds.
  void Execute(QPoint APos, TMsgDlgType HintType, const QString &ATitle, const QString &AHint,
               int Delay);
  QString FHint;
  QLabel *imgIcon;
  QLabel *stInfo;
  QTimer *Timer;
};
using TfrmShowHint = HintWindow;
// The one hint window of the program, made on first use.
void ShowHintWindow(QPoint APos, TMsgDlgType HintType, const QString &ATitle, const QString &AHint,
                    int Delay);

// Picks one text of a list: the index, or -1.
class SelectListItemDialog : public QDialog {
  Q_OBJECT
 public:
  explicit SelectListItemDialog(QWidget *Parent = nullptr);
  int Execute(QPoint APos, const QString &Title, const QString &Desc, const QStringList &List);
  QLabel *lbDesc;
  QListWidget *lbxStringList;
};
using TSelectListItemDialog = SelectListItemDialog;

// The info box that is open now (nullptr when none), and its status lines.
void SetOpenInfoBox(TShowInfoDialog *Box);
void ShowInfoStatus(const QString &TimeStatus, const QString &FileStatus);
// The tip of the notification-area icon (Wnd, Id): set when Tip is not
// empty, cut to 127 characters. True when the icon exists.
bool SetTrayIconTip(QObject *Wnd, int Id, const QString &Tip);
// Label: the volume label of a path written with one, else empty; true
// when Label is not empty.
bool TryGetPathVolumeLabel(const QString &Path, QString &Label);
