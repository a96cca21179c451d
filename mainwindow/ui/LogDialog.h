#pragma once

// "Settings for log": how much a task's log records, its options, and,
// where the caller allows it, a log file of the task's own. The dialog
// edits only the log mode word and the log name the caller hands over; the
// caller stores them.
//
// The log mode word: bits 0-1 the mode (0 Off, 1 Short, 2 Long, 3 Verbose),
// $4 warnings (Short) or skipped files (Long, backups), $40 print after the
// action, $80 error summary, $100 delete the previous entries (own log file
// only). The dialog gives back only these bits.

#include "BackupConsts.h"
#include "DialogParts.h"

#include <QPoint>
#include <QString>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;
class IconButton;
class TSvgIconList;

enum TLogKind { lkBackup, lkFtpBackup, lkVerify, lkRestore, lkCleanup };

inline constexpr qint32 LogModeMask = lmLevelMask;
inline constexpr qint32 LogWarningBit = lmWarnings;
inline constexpr qint32 LogPrintBit = lmPrint;
inline constexpr qint32 LogSummaryBit = lmErrorSummary;
inline constexpr qint32 LogDeleteBit = lmDeleteOld;

// The log name as stored: ".log" appended unless present, and an absolute
// name below the root of the log folder's file system made relative to the
// log folder; other names (a placeholder first, another file system) stay.
QString StoredLogName(const QString &Name, const QString &LogDir);

class TLogDialog : public TModalForm {
  Q_OBJECT
 public:
  explicit TLogDialog(QWidget *parent = nullptr);

  bool Execute(QPoint APos, TLogKind LogKind, bool FileSelect, qint32 &LogMode, QString &LogName);

  // The controls from the values, and the values of the controls as OK
  // returns them.
  void Prepare(TLogKind LogKind, bool FileSelect);
  void SetValues(qint32 ALogMode, const QString &ALogName);
  void Values(qint32 &LogMode, QString &LogName) const;

  // The handlers.
  void ModeClick();
  void WarningClick();
  void DefLogClick();
  void TaskLogClick();
  void LogResetClick();
  void LogPlaceholderClick();
  void PrefsClick();

  QRadioButton *rbMode[4];
  QGroupBox *rgMode, *gbOptions, *gbLogFile;
  QCheckBox *cbWarning, *cbPrint, *cbErrSummary, *cbDelLog;
  QRadioButton *rbDefLog, *rbTaskLog;
  QLineEdit *edLogname;
  QToolButton *btLogPh, *btLogReset, *bbPrefs;
  QLabel *laDirLabel, *laLogDir;
  IconButton *OKBtn, *CancelBtn;
  TSvgIconList *imlGlyphs;

 private:
  int Mode() const;
  void SetMode(int Mode);
  void ShowWarningBox(bool KeepCheck);
  QString LogPref;
  TLogKind lk = lkBackup;

 protected:
  // F1 the help page of the log settings, F11 the hint of the focused
  // control.
  void keyPressEvent(QKeyEvent *e) override;
};
using TLogDlg = TLogDialog;

bool ShowLogDialog(QPoint APos, TLogKind LogKind, qint32 &LogMode, QString &LogName);
bool ShowLogModeDialog(QPoint APos, TLogKind LogKind, qint32 &LogMode);
