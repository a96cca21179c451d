/*
 * Supplies the answers the task editor gets when no main program overrides them. Most queries
 * return false, zero or an empty list, and the commands return without touching their arguments.
 * Real work is left to two methods, the choice of a log file and the path of the running program.
 * The class holds no data, so one shared object can serve several editors.
 */
#include "TaskEditorHost.h"

#include "CvUtils.h"
#include "ExtSysUtils.h"
#include "Translation.h"

#include <QCoreApplication>
#include <QFileDialog>

TTaskEditorHost::~TTaskEditorHost() = default;

bool TTaskEditorHost::CanStartBackup() const { return false; }

TBuResult TTaskEditorHost::StartDirectBackup(TBackupForm &, QPoint, bool) { return brError; }

bool TTaskEditorHost::TaskSchedulerConnected() const { return false; }

bool TTaskEditorHost::PrinterAvailable() const { return false; }

void TTaskEditorHost::ShowVersionInfo(QScreen *) {}

bool TTaskEditorHost::SelectLogFile(QString &FileName) {
  const QString name = QFileDialog::getOpenFileName(
      nullptr, _("Load log"), GetLogDir(),
      SafeFormat(_("Log files (*.%s);;all (*)"), {QStringLiteral("log")}));
  // A cancelled dialog gives an empty name. FileName is written after this test, so the caller's
  // value survives a cancel.
  if (name.isEmpty()) return false;
  FileName = name;
  return true;
}

bool TTaskEditorHost::ShowLogDialog(QPoint, qint32 &, QString &) { return false; }

bool TTaskEditorHost::HasLogDialog() const { return false; }

void TTaskEditorHost::CloseRunStatus() {}

bool TTaskEditorHost::CheckSchedule(const QString &) const { return false; }

// 7 leads on to configuring the task by hand; 0 would count as a cancelled wizard.
int TTaskEditorHost::ShowWizardDialog(TBackupForm &, TNewTaskRecord &) { return 7; }

void TTaskEditorHost::SetAutoTask(const TNewTaskRecord &) {}

void TTaskEditorHost::NewScheduledTask(const QString &) {}

QList<int> TTaskEditorHost::AutoTaskSlots(const QString &) const { return {}; }

void TTaskEditorHost::RepointAutoTasks(const QList<int> &, const QString &) {}

void TTaskEditorHost::AddBackupTask(const QString &) {}

QList<TAutoTaskSlot> TTaskEditorHost::AutoTasks() const { return {}; }

bool TTaskEditorHost::HasAutoBackups() const { return false; }

void TTaskEditorHost::ShowAutoBackups(int) {}

bool TTaskEditorHost::AddSchedule(const QString &, QPoint, bool) { return false; }

int TTaskEditorHost::EditScheduledTasks(const QString &, const QString &) { return 0; }

bool TTaskEditorHost::CanVerifyBackups() const { return false; }

void TTaskEditorHost::VerifyBackup(TBackupForm &) {}

QString TTaskEditorHost::ProgramFile() const { return QCoreApplication::applicationFilePath(); }

bool TTaskEditorHost::CanDeleteEntryBackups() const { return false; }

bool TTaskEditorHost::DeleteEntryBackup(const QString &, qint32 &Count, QString &ErrorText) {
  Count = 0;
  ErrorText = _("Deleting backups is not available in this program.");
  return false;
}

TTaskEditorHost::TFtpDeletion TTaskEditorHost::DeleteFtpEntryBackup(TBackupForm &, const QString &,
                                                                    const QString &, qint32 &Count,
                                                                    QString &) {
  // Count is set even though nothing is tried, so the caller reads a defined number.
  Count = 0;
  return fdNoConnection;
}

TTaskEditorHost &DefaultTaskEditorHost() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static TTaskEditorHost host;
  return host;
}
