#pragma once

// The destination panel of the task editor: the strip above the pages with
// the task's destination (a local or network folder, or an FTP server), how
// the last run ended, the totals of the checked entries, the log indicator
// and the Start button.

#include "BackupConsts.h"

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QRadioButton;
class QStackedWidget;
class IconButton;
class IconSpeedButton;
class TBackupForm;
class THistoryCombo;
class TPlaceholderCaret;
class TSvgIconList;

class TDestinationPanel : public QWidget {
  Q_OBJECT
 public:
  explicit TDestinationPanel(TBackupForm *Form);

  // Refreshes the panel from the task: the page of the destination kind,
  // the destination text and its hint (volume, free space).
  void ShowDestination();
  // "Failed" in red with the time in the hint for brError, else the time
  // in blue.
  void ShowLastBackup(const QString &LastBackup, TBuResult LastResult);
  // "Log: " and the log mode of the task.
  void ShowLogIndicator();
  // The local page (Ftp false) or the FTP page; false when the FTP settings
  // were asked for and cancelled.
  bool SelectDestinationPage(bool Ftp, bool Force);

  void rbWinClick();
  void rbFtpClick();
  void btnDestDirClick();
  void btnDestToolsClick();
  void btnVolumeClick();
  void btnAccountClick();
  void pmiPlaceholderClick();

  QLabel *laDest;
  QRadioButton *rbWin;
  QRadioButton *rbFtp;
  QStackedWidget *pcDest;
  QWidget *tsWin;
  QWidget *tsFtp;
  THistoryCombo *BuZiel;
  IconSpeedButton *btnDestTools;
  QLineEdit *edtFtp;
  IconSpeedButton *btnDestDir;
  QLabel *lblLastSave;
  QLabel *LastBuTime;
  QLabel *lblSum;
  QLabel *paTaskLog;
  IconButton *StartBtn;
  QMenu *pmDest;
  QAction *pmiAccount, *pmiVolume, *pmiPlaceholder;
  TSvgIconList *imlDest;

 protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;

 private:
  void DestinationEdited(const QString &Text);

  TBackupForm *FForm;
  TPlaceholderCaret *FCaret;  // where a placeholder goes into BuZiel
  // While the FTP settings are being asked for, a refresh (a drive that
  // comes or goes) must not ask again: it would open a second dialog
  // over the first.
  bool FAskingFtp = false;
};
