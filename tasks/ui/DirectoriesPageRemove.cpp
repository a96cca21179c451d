// The task editor: removing a directory entry from the task, and deleting
// what was backed up from it when the user asks for that.

#include "DirectoriesPage.h"

#include "BackupForm.h"
#include "ConfirmDelDirDlg.h"
#include "CvUtils.h"
#include "CvUtilsUi.h"
#include "DialogInteraction.h"
#include "DialogTypes.h"
#include "DeletionGuard.h"
#include "EntryBackup.h"
#include "IconButtons.h"
#include "PathUtils.h"
#include "PwdDlg.h"
#include "ShowMessageDlg.h"
#include "StringUtils.h"
#include "TaskEditorHost.h"
#include "Translation.h"
#include "WinDevUtils.h"
#include "WinNet.h"
#include "WinUtils.h"

#include <QDir>
#include <QScopeGuard>

namespace {

QString DeletedCountText(qint32 Count) {
  return FormatCount(_("No files deleted"), _("1 file deleted"), _("%u files deleted"), Count);
}

// Makes the destination Dest reachable for a deletion: a volume named by
// its label must be mounted, a missing share is connected (with the task's
// account), a relative path is taken from the current folder, a removable
// drive must hold a readable medium (the user is asked to insert it). True
// with Dest completed; Connected tells that a connection was made here.
bool DestinationAvailable(const TBackupTaskModel &Task, QString &Dest, bool &Connected, QPoint At) {
  Connected = false;
  DialogInteraction ui;
  QString label;
  const qint32 expanded = ExpandVolumePath(Dest, label, true, &ui);
  if (expanded == 1) return true;
  if (expanded == 2) return false;
  qint32 cls = GetDriveClass(Dest);
  if (cls == dcNotAvailable) {
    ReconnectNetworkPath(Dest);
    cls = GetDriveClass(Dest);
  }
  switch (cls) {
    case dcNetwork: {
      if (Task.UserAccount.isEmpty()) return true;
      QString password = Task.UserPwd;
      if (password.isEmpty()) {
        int mode = EncModeAuto;
        if (QueryPasswordEx(
                At, _("Network connection"),
                SafeFormat(_("Network connection to \"%s\" for user \"%s\" requires a password!"),
                           {Dest, Task.UserAccount}),
                false, false, password, mode) != mrOk)
          return false;
      }
      const int32_t code = ConnectNetworkPath(
          Dest, Task.UserAccount, MakeUserAccount(Task.UserAccount, password), true, true);
      WipePassword(password);
      Connected = code == 0;
      return code == 0;
    }
    case dcNoDrive: {
      Dest = QDir::current().absoluteFilePath(Dest);
      return true;
    }
    case dcRemovable: {
      const QString drive = DriveOfPath(Dest).isEmpty() ? Dest : DriveOfPath(Dest);
      for (;;) {
        QString name;
        if (GetVolumeLabel(Dest, name) || QDir(Dest).exists()) return true;
        if (!ui.RetryMedium(
                SafeFormat(_("Volume \"%s\" not ready!\r\nPlease insert medium!"), {drive})))
          return false;
      }
    }
    case dcLocal: return true;
    default: return false;
  }
}

}  // namespace

bool TDirectoriesPage::ConfirmAndDeleteBackup(int Row) {
  TBackupTaskModel &task = FForm->Task();
  TTaskEditorHost &host = FForm->Host();
  const TExtensionList entry = task.DirList[size_t(Row)];
  const QPoint at = BottomRightPos(RemBtn);
  const auto removeOnly = [&] {
    return ConfirmMsgAt(at, HintOf(RemBtn) + QLatin1Char('?'), mbYes);
  };
  // Zip archives and destinations emptied before each run hold nothing of
  // one entry alone; without the engine nothing can be deleted.
  if (task.ZipMethod() || task.ClearDest || !host.CanDeleteEntryBackups()) return removeOnly();

  if (task.BuFtp) {
    const QString server = ExpandedFtpDirectory(task);
    const QString backup = EntryBackupDir(task, entry, server);
    const int answer = ConfirmRemoveDir(at, entry.SPath, backup);
    if (answer == mrCancel) return false;
    if (answer != mrYes) return true;
    qint32 count = 0;
    QString failed;
    switch (host.DeleteFtpEntryBackup(*FForm, server, backup, count, failed)) {
      case TTaskEditorHost::fdDeleted:
        ShowInfoMsgAt(at, SafeFormat(_("Directory was deleted: \"%s\""), {backup}) +
                              QStringLiteral("\r\n") + DeletedCountText(count));
        break;
      case TTaskEditorHost::fdDeleteFailed:
        ShowErrorMsgAt(at, SafeFormat(_("Error deleting directory: \"%s\""), {backup}));
        break;
      case TTaskEditorHost::fdNoDirectory:
        ShowErrorMsgAt(at, SafeFormat(_("Could not change to directory: \"%s\""), {failed}));
        break;
      default: ShowErrorMsgAt(at, _("Connection to FTP server failed")); break;
    }
    return true;
  }

  QString dest = ExpandedTaskDestination(task, QString());
  // A source inside the destination: its "backup" would be the source.
  if (IsPathInDir(ResolveVolumePath(dest, false), entry.SPath)) return removeOnly();
  const int answer = ConfirmRemoveDir(at, entry.SPath, EntryBackupDir(task, entry, dest));
  if (answer == mrCancel) return false;
  if (answer != mrYes) return true;

  bool connected = false;
  const auto disconnect = qScopeGuard([&connected] {
    if (connected) CloseNetworkConnection();
  });
  if (!DestinationAvailable(task, dest, connected, at)) {
    ShowErrorMsgAt(at, SafeFormat(_("Directory \"%s\" not found!"), {dest}));
    return true;
  }
  const QString backup = EntryBackupDir(task, entry, dest);
  // Never a whole drive, the home folder, a source or the destination itself.
  const QString refusal = DeletionRefusal(backup, TaskSources(task), dest);
  if (!refusal.isEmpty()) {
    ShowErrorMsgAt(at, refusal);
    return true;
  }
  qint32 count = 0;
  QString error;
  if (host.DeleteEntryBackup(backup, count, error)) {
    ShowInfoMsgAt(at, SafeFormat(_("Directory was deleted: \"%s\""), {backup}) +
                          QStringLiteral("\r\n") + DeletedCountText(count));
  } else {
    QString text = SafeFormat(_("Error deleting directory: \"%s\""), {backup});
    if (!error.isEmpty()) text += QStringLiteral("\r\n") + error;
    ShowErrorMsgAt(at, text);
  }
  return true;
}
