/*
 * Keeps one verify window and one clean-up window in two pointers and sends both down the same
 * path: Instance fetches or makes the window, a Prepare call fills it, and Show runs it and hands
 * back its task file. The reset, save and "Made" calls look only at the pointers, so they never
 * create a window.
 */
#include "VerifyEntry.h"

#include "BackupConsts.h"
#include "RestoreEntry.h"
#include "ToolTaskWindow.h"
#include "CleanupDlg.h"
#include "VerifyDlg.h"

#include <QApplication>
#include <QPushButton>

namespace {

TVerifyDialog *VerifyInstance = nullptr;
TCleanUpDialog *CleanupInstance = nullptr;
std::function<void(TToolTaskWindow &)> WindowSetup;

// One window for the program, with its own settings, until the program ends.
template <class D>
D *Instance(D *&Slot) {
  if (!Slot) {
    Slot = new D;
    Slot->Init(ProgramSettingsFile());
    if (WindowSetup) WindowSetup(*Slot);
    // Slot refers to one of the two pointers above, not to a local, so the capture stays valid
    // after this function returns. Setting it to null makes later reset and save calls do nothing.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&Slot] {
      delete Slot;
      Slot = nullptr;
    });
  }
  return Slot;
}

// The scheduled-task button works with a connection to the scheduler.
template <class D>
QString Show(D *Dialog) {
  // Set again at each showing, because the window outlives a single call and the value may have
  // changed.
  Dialog->btnSchedTask->setEnabled(TaskSchedulerAvailable);
  Dialog->exec();
  return Dialog->LastTaskFile();
}

}  // namespace

void SetToolWindowSetup(std::function<void(TToolTaskWindow &)> Setup) {
  WindowSetup = std::move(Setup);
  // An empty function only stops the setup of windows made later; existing ones keep what they
  // were given.
  if (!WindowSetup) return;
  if (VerifyInstance) WindowSetup(*VerifyInstance);
  if (CleanupInstance) WindowSetup(*CleanupInstance);
}

TVerifyDialog *VerifyDialog() { return Instance(VerifyInstance); }
bool VerifyDialogMade() { return VerifyInstance != nullptr; }

QString NewVerifyTask(const QString &BuTask) {
  TVerifyDialog *d = VerifyDialog();
  d->PrepareNew(BuTask);
  return Show(d);
}

QString EditVerifyTask(const QString &VerFile) {
  TVerifyDialog *d = VerifyDialog();
  // The window is not shown here, and the caller gets the same empty result as for a window closed
  // without a task file.
  if (!d->PrepareTask(VerFile)) return QString();
  return Show(d);
}

QString VerifyBackupDir(const QString &BuTask, const QString &ASource, const QString &ABase,
                        const QString &ADest, const QString &DriveId, qint32 DestMode,
                        bool UnComp) {
  TVerifyDialog *d = VerifyDialog();
  d->PrepareDir(BuTask, ASource, ABase, ADest, DriveId, DestMode, UnComp);
  return Show(d);
}

QString VerifyBackupFtp(const TFtpParams &AFtpPar, const QString &BuTask, const QString &ADest,
                        const QString &DriveId) {
  TVerifyDialog *d = VerifyDialog();
  d->PrepareFtp(AFtpPar, BuTask, ADest, DriveId);
  return Show(d);
}

void ResetVerifyDialogPos() {
  if (VerifyInstance) VerifyInstance->ResetPosition();
}

void SaveVerifySettings() {
  if (!VerifyInstance) return;
  // Save first, while the window still has the name of its settings file.
  VerifyInstance->SaveToIni();
  VerifyInstance->ClearIniName();
}

TCleanUpDialog *CleanupDialog() { return Instance(CleanupInstance); }
bool CleanupDialogMade() { return CleanupInstance != nullptr; }

QString NewCleanupTask(const QString &BuTask) {
  TCleanUpDialog *d = CleanupDialog();
  d->PrepareNew(BuTask);
  return Show(d);
}

QString EditCleanupTask(const QString &CleanFile) {
  TCleanUpDialog *d = CleanupDialog();
  if (!d->PrepareTask(CleanFile)) return QString();
  return Show(d);
}

void ResetCleanupDialogPos() {
  if (CleanupInstance) CleanupInstance->ResetPosition();
}

void SaveCleanupSettings() {
  if (!CleanupInstance) return;
  CleanupInstance->SaveToIni();
  CleanupInstance->ClearIniName();
}
