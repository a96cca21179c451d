/*
 * Edits the log settings of a backup, verify, restore or clean-up: the mode, its options and the
 * log file. The settings travel as one number, holding the mode in its low part and an option in
 * each further bit, plus a log name that is empty for the default log. Execute calls Prepare, then
 * SetValues, shows the dialog and reads the controls back with Values on OK. The click handlers
 * keep the controls consistent in between, and SetValues calls some of them itself.
 */
#include "LogDialog.h"

#include "BackupConsts.h"
#include "CvUtils.h"
#include "CvUtilsUi.h"
#include "DialogTypes.h"
#include "IconButtons.h"
#include "ImageLoader.h"
#include "PathUtils.h"
#include "PlaceHolders.h"
#include "PlaceHoldersUi.h"
#include "SvgIconList.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

// A log on the same drive as the log folder is stored relative to it, also when it lies outside:
// with LogDir "/home/u/logs", "/home/u/logs/a.log" becomes "a.log" and "/home/u/x/a.log" becomes
// "../x/a.log". A relative name, an empty LogDir or another drive leaves the name as it is, apart
// from the extension.
QString StoredLogName(const QString &Name, const QString &LogDir) {
  const QString name = AddFileExtension(Name, QStringLiteral("log"), 0);
  if (!IsAbsolutePath(name) || LogDir.isEmpty() || DriveOfPath(name) != DriveOfPath(LogDir))
    return name;
  return QDir(LogDir).relativeFilePath(name);
}

TLogDialog::TLogDialog(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("LogDialog"));
  // The icons are used below by their position: 0 and 1 for OK and Cancel, 2 placeholder, 3 reset,
  // 4 preferences. A new icon belongs at the end.
  imlGlyphs = new TSvgIconList(
      {QStringLiteral("ok"), QStringLiteral("cancel"), QStringLiteral("placeholder"),
       QStringLiteral("refresh"), QStringLiteral("gear-blue")},
      16, this);
  LoadDefaultSvgIcons({imlGlyphs});
  auto *main = new QVBoxLayout(this);
  auto *top = new QHBoxLayout;
  rgMode = new QGroupBox(_("Mode:"), this);
  rgMode->setObjectName(QStringLiteral("rgMode"));
  auto *modes = new QVBoxLayout(rgMode);
  // The position of a name is the mode number that Mode returns and SetMode takes, so the order
  // must follow the lm constants.
  const char *const names[4] = {"Off", "Short", "Long", "Verbose"};
  for (int i = 0; i < 4; ++i) {
    rbMode[i] = new QRadioButton(_(names[i]), rgMode);
    modes->addWidget(rbMode[i]);
    // The signal is clicked, which setChecked does not emit. Setting a button from code therefore
    // runs no handler, and SetValues and LogResetClick have to do that work themselves.
    connect(rbMode[i], &QRadioButton::clicked, this, &TLogDialog::ModeClick);
  }
  top->addWidget(rgMode);
  gbOptions = new QGroupBox(_("Options:"), this);
  gbOptions->setObjectName(QStringLiteral("gbOptions"));
  auto *options = new QVBoxLayout(gbOptions);
  // The box has no caption yet, because ShowWarningBox gives it one that depends on the mode.
  cbWarning = new QCheckBox(gbOptions);
  cbWarning->setObjectName(QStringLiteral("cbWarning"));
  cbPrint = new QCheckBox(_("Print automatically after action"), gbOptions);
  cbPrint->setObjectName(QStringLiteral("cbPrint"));
  cbErrSummary = new QCheckBox(_("Error summary"), gbOptions);
  cbErrSummary->setObjectName(QStringLiteral("cbErrSummary"));
  options->addWidget(cbWarning);
  options->addWidget(cbPrint);
  options->addWidget(cbErrSummary);
  options->addStretch(1);
  top->addWidget(gbOptions, 1);
  main->addLayout(top);

  gbLogFile = new QGroupBox(_("Log file"), this);
  gbLogFile->setObjectName(QStringLiteral("gbLogFile"));
  auto *file = new QGridLayout(gbLogFile);
  rbDefLog = new QRadioButton(_("Use default log file"), gbLogFile);
  rbTaskLog = new QRadioButton(_("Use following log file for current task"), gbLogFile);
  edLogname = new QLineEdit(gbLogFile);
  edLogname->setObjectName(QStringLiteral("edLogname"));
  edLogname->setToolTip(_("Name of log file"));
  btLogPh = new QToolButton(gbLogFile);
  btLogPh->setIcon(imlGlyphs->Icon(2));
  btLogPh->setToolTip(_("Insert placeholder"));
  btLogReset = new QToolButton(gbLogFile);
  btLogReset->setIcon(imlGlyphs->Icon(3));
  btLogReset->setToolTip(_("Set to name of task"));
  cbDelLog = new QCheckBox(_("Delete previous log entries"), gbLogFile);
  cbDelLog->setObjectName(QStringLiteral("cbDelLog"));
  laDirLabel = new QLabel(_("Directory:"), gbLogFile);
  laLogDir = new QLabel(gbLogFile);
  laLogDir->setObjectName(QStringLiteral("laLogDir"));
  file->addWidget(rbDefLog, 0, 0, 1, 3);
  file->addWidget(rbTaskLog, 1, 0, 1, 3);
  file->addWidget(edLogname, 2, 0);
  file->addWidget(btLogPh, 2, 1);
  file->addWidget(btLogReset, 2, 2);
  file->addWidget(cbDelLog, 3, 0, 1, 3);
  file->addWidget(laDirLabel, 4, 0, 1, 3);
  file->addWidget(laLogDir, 5, 0, 1, 3);
  main->addWidget(gbLogFile);

  auto *bottom = new QHBoxLayout;
  bbPrefs = new QToolButton(this);
  bbPrefs->setIcon(imlGlyphs->Icon(4));
  bbPrefs->setToolTip(_("Set values to global preferences"));
  bottom->addWidget(bbPrefs);
  main->addLayout(bottom);
  AddOkCancelButtons(this, bottom, _("OK"), _("Cancel"), imlGlyphs, 0, 1, OKBtn, CancelBtn);

  connect(cbWarning, &QCheckBox::clicked, this, &TLogDialog::WarningClick);
  connect(rbDefLog, &QRadioButton::clicked, this, &TLogDialog::DefLogClick);
  connect(rbTaskLog, &QRadioButton::clicked, this, &TLogDialog::TaskLogClick);
  connect(btLogReset, &QToolButton::clicked, this, &TLogDialog::LogResetClick);
  connect(btLogPh, &QToolButton::clicked, this, &TLogDialog::LogPlaceholderClick);
  connect(bbPrefs, &QToolButton::clicked, this, &TLogDialog::PrefsClick);
}

int TLogDialog::Mode() const {
  for (int i = 0; i < 4; ++i)
    if (rbMode[i]->isChecked()) return i;
  return lmOff;
}

// The mask strips the option bits, as the rest is used as an index into the four buttons.
void TLogDialog::SetMode(int Mode) { rbMode[Mode & LogModeMask]->setChecked(true); }

// One box serves two meanings: detailed messages in Short mode, skipped files in Long mode.
// KeepCheck is true while stored values are loaded; after a change of mode it is false, since a
// check made for one meaning must not carry over to the other.
void TLogDialog::ShowWarningBox(bool KeepCheck) {
  const int mode = Mode();
  if (mode == lmVerbose || lk == lkCleanup) {
    // Values reads the check without asking whether the box is visible, so it is cleared before
    // the box is hidden.
    cbWarning->setChecked(false);
    cbWarning->setVisible(false);
  } else if (mode == lmShort) {
    cbWarning->setText(_("Show warnings and detailed error messages"));
    cbWarning->setVisible(true);
  } else {
    cbWarning->setText(_("Show skipped files in log"));
    cbWarning->setVisible(lk == lkBackup);
  }
  if (!KeepCheck) cbWarning->setChecked(false);
}

// Must run before SetValues, which relies on lk to show the warning box and on LogPref for the
// proposed name. A Verify log is proposed as "V-%taskname%.log", a backup log as "%taskname%.log"
// without a prefix.
void TLogDialog::Prepare(TLogKind LogKind, bool FileSelect) {
  lk = LogKind;
  LogPref.clear();
  switch (LogKind) {
    case lkVerify:
      setWindowTitle(_("Settings for Verify log"));
      LogPref = QStringLiteral("V-");
      break;
    case lkRestore:
      setWindowTitle(_("Settings for Restore log"));
      LogPref = QStringLiteral("R-");
      break;
    case lkCleanup:
      setWindowTitle(_("Settings for Cleanup log"));
      LogPref = QStringLiteral("C-");
      break;
    default: setWindowTitle(_("Settings for Backup log")); break;
  }
  gbLogFile->setVisible(FileSelect);
}

void TLogDialog::SetValues(qint32 ALogMode, const QString &ALogName) {
  // The mode comes first, because the visibility of the options below is decided by Mode.
  SetMode(ALogMode & LogModeMask);
  cbPrint->setChecked(ALogMode & LogPrintBit);
  gbOptions->setVisible(Mode() != lmOff);
  cbWarning->setChecked(ALogMode & LogWarningBit);
  ShowWarningBox(true);
  if (Mode() < lmLong) {
    // Off and Short have no error summary; clearing the check keeps its bit out of what Values
    // returns.
    cbErrSummary->setChecked(false);
    cbErrSummary->setVisible(false);
  } else {
    cbErrSummary->setChecked(ALogMode & LogSummaryBit);
    cbErrSummary->setVisible(true);
  }
  QString dir = GetLogDir();
  if (!ALogName.isEmpty()) {
    rbTaskLog->setChecked(true);
    // Called by hand because setChecked emits no clicked signal. It may put the default name into
    // the empty field, so the real name is set after it.
    TaskLogClick();
    edLogname->setText(ALogName);
    cbDelLog->setChecked(ALogMode & LogDeleteBit);
    // Such a name does not lie under the log folder, so the directory lines are hidden by emptying
    // dir.
    if (ALogName.startsWith(QStringLiteral("%dest%"), Qt::CaseInsensitive) ||
        IsAbsolutePath(ALogName))
      dir.clear();
  } else {
    rbDefLog->setChecked(true);
    DefLogClick();
  }
  laLogDir->setVisible(!dir.isEmpty());
  laDirLabel->setVisible(!dir.isEmpty());
  // The lower limit of 100 keeps some of the path readable when the group box is still narrow. The
  // tooltip gives the full path only if it had to be shortened.
  const int width = qMax(100, gbLogFile->width() - 10);
  const QString shown = MinimizeName(dir, laLogDir->fontMetrics(), width);
  laLogDir->setText(shown);
  laLogDir->setToolTip(shown != dir ? dir : QString());
}

// The number is built anew from the controls, so a bit that has no control here does not come back
// from the value passed in.
void TLogDialog::Values(qint32 &LogMode, QString &LogName) const {
  qint32 mode = Mode();
  if (cbPrint->isChecked()) mode |= LogPrintBit;
  if (cbWarning->isChecked()) mode |= LogWarningBit;
  if (cbErrSummary->isChecked()) mode |= LogSummaryBit;
  QString name;
  // isVisibleTo asks whether the group was hidden on purpose. isVisible would be false here after
  // OK, as the dialog itself is closed by then, and the task's log name would be lost.
  if (rbTaskLog->isChecked() && gbLogFile->isVisibleTo(this)) {
    // A cleared name keeps the task in a log of its own: an empty name
    // stands for the log that every task shares, and "Delete previous log
    // entries" would then take every other task's history with it.
    const QString typed = edLogname->text();
    // For a Restore log, a field holding only blanks gives "R-%taskname%.log".
    name = StoredLogName(
        typed.trimmed().isEmpty() ? LogPref + QStringLiteral("%taskname%.log") : typed,
        GetLogDir());
    if (cbDelLog->isChecked()) mode |= LogDeleteBit;
  }
  LogMode = mode;
  LogName = name;
}

bool TLogDialog::Execute(QPoint APos, TLogKind LogKind, bool FileSelect, qint32 &LogMode,
                         QString &LogName) {
  Prepare(LogKind, FileSelect);
  SetValues(LogMode, LogName);
  // Done after the groups and boxes have been shown or hidden, so that the window fits what is
  // left.
  adjustSize();
  // A negative coordinate means that no position is given, and the window is placed as usual.
  if (APos.x() >= 0 && APos.y() >= 0) move(APos);
  if (exec() != mrOk) return false;
  Values(LogMode, LogName);
  return true;
}

// A check of the error summary survives a change between Long and Verbose, but is dropped on the
// way through Off or Short.
void TLogDialog::ModeClick() {
  gbOptions->setVisible(Mode() != lmOff);
  ShowWarningBox(false);
  if (Mode() < lmLong) {
    cbErrSummary->setChecked(false);
    cbErrSummary->setVisible(false);
  } else {
    cbErrSummary->setVisible(true);
  }
}

void TLogDialog::WarningClick() {
  if (cbWarning->isChecked() && Mode() == lmOff) {
    SetMode(lmShort);
    ModeClick();
    // ModeClick has just cleared the box through ShowWarningBox, so the user's check is set again.
    cbWarning->setChecked(true);
  }
}

// The typed name is discarded here, so going back to the task's own log starts from the proposed
// name. The reset button stays enabled and leads back as well.
void TLogDialog::DefLogClick() {
  edLogname->clear();
  edLogname->setEnabled(false);
  btLogPh->setEnabled(false);
  cbDelLog->setChecked(false);
  cbDelLog->setEnabled(false);
}

void TLogDialog::TaskLogClick() {
  btLogPh->setEnabled(true);
  cbDelLog->setEnabled(true);
  edLogname->setEnabled(true);
  // A name already in the field is kept; only an empty one is filled.
  if (edLogname->text().isEmpty()) edLogname->setText(LogPref + QStringLiteral("%taskname%.log"));
}

void TLogDialog::LogResetClick() {
  edLogname->setText(LogPref + QStringLiteral("%taskname%.log"));
  rbTaskLog->setChecked(true);
  // Enables the field, which must happen before it can take the focus.
  TaskLogClick();
  if (edLogname->isEnabled()) edLogname->setFocus();
}

void TLogDialog::LogPlaceholderClick() {
  const QString ph = ShowPlaceholderDialog(BottomRightPos(btLogPh),
                                           lk == lkBackup ? ptBuLog : ptOtherLog, QString());
  // Without a choice the name and the focus stay as they are.
  if (ph.isEmpty()) return;
  // insert puts the text at the cursor and replaces a selection, so the rest of the name is kept.
  edLogname->insert(ph);
  edLogname->deselect();
  edLogname->setFocus();
}

void TLogDialog::PrefsClick() {
  const qint32 mode = ProgramSettings.LogSettings.LogMode;
  // The name decides which log button SetValues checks: a name selects the task's own log, an
  // empty one the default log.
  SetValues(mode, (mode & 0x200) ? QStringLiteral("%taskname%.log") : QString());
}

void TLogDialog::keyPressEvent(QKeyEvent *e) {
  if (HandleHelpKeys(this, e, QStringLiteral("cv-log.html"))) return;
  TModalForm::keyPressEvent(e);
}

bool ShowLogDialog(QPoint APos, TLogKind LogKind, qint32 &LogMode, QString &LogName) {
  TLogDialog dialog(MainForm());
  return dialog.Execute(APos, LogKind, true, LogMode, LogName);
}

// With the file group hidden, Values returns an empty name and no delete bit, even if the
// preferences button has selected a task log. The local name only fills the parameter and is
// dropped.
bool ShowLogModeDialog(QPoint APos, TLogKind LogKind, qint32 &LogMode) {
  QString name;
  TLogDialog dialog(MainForm());
  return dialog.Execute(APos, LogKind, false, LogMode, name);
}
