// The checks before a run copies anything: where an entry's source is now
// (a volume found by its label may be mounted elsewhere on every run, a
// share may need a connection) and whether the destination can be written.
// A "drive" is the mount point that holds a path; a share is
// "//server/share".

#include "BackupJob.h"

#include "CvUtils.h"
#include "ExtSysUtils.h"
#include "LongPathFileUtils.h"
#include "NetworkMount.h"
#include "PathUtils.h"
#include "SysError.h"
#include "Translation.h"
#include "UserInteraction.h"
#include "WinDevUtils.h"
#include "WinNet.h"

#include <QDir>

namespace {

// The system error of a share without a connection (ERROR_NOT_CONNECTED).
constexpr quint32 ShareNotConnected = 2250;

// Where a source that was on a labelled volume lies on that volume mounted
// at Root now: the longest tail of its old path that exists there, else its
// path below its old drive.
QString MoveToVolume(const QString &Dir, const QString &Root) {
  if (IsPathInDir(Root, Dir)) return Dir;
  QString label, rest;
  QString expanded = Dir;
  if (ExpandVolumePath(expanded, label, false) == 1) return AddTrailingDelimiter(expanded);
  const QStringList parts = WithoutTrailingDelimiters(Dir).split(u'/', Qt::SkipEmptyParts);
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const QString tail = parts.mid(i).join(u'/');
    if (DirectoryExistsXL(AddTrailingDelimiter(Root) + tail))
      return AddTrailingDelimiter(AddTrailingDelimiter(Root) + tail);
  }
  const QString drive = DriveOfPath(Dir);
  return AddTrailingDelimiter(AddTrailingDelimiter(Root) +
                              MakeRelativePath(AddTrailingDelimiter(drive), Dir));
}

}  // namespace

qint32 TBackupJob::ResolveSourceDir(const QString &SPath, const QString &VName, bool Prompt,
                                    QString &Dir, QString &Drive, QString &Rel) {
  Dir = AddTrailingDelimiter(SPath);
  Rel.clear();
  if (!VName.isEmpty() && !Task.NoVolCheck) {
    QString root = FindDriveByLabel(VName, 0);
    while (root.isEmpty() && !Task.SkipDir && Prompt) {
      const QString v = QLatin1Char('"') + VName + QStringLiteral("\" (") + DriveOfPath(Dir) + ')';
      // Retry looks again; Skip leaves the entry out; a box closed without
      // a choice cancels the run.
      const UserInteraction::TVolumeAnswer answer = InteractionOf(Ui).AskMissingVolume(
          _("Backup of ") + Dir,
          SafeFormat(_("Volume %s not found!\r\nPlease insert medium!"), {v}));
      if (answer == UserInteraction::vaCancel) return 1223;
      if (answer == UserInteraction::vaSkip) return 1246;
      root = FindDriveByLabel(VName, 0);
    }
    if (root.isEmpty()) return 15;
    Dir = MoveToVolume(Dir, root);
    Drive = FoldersPerDrive(Task.DestMethod()) ? VName : root;
    Rel = MakeRelativePath(AddTrailingDelimiter(root), Dir);
    return 0;
  }
  qint32 cls = GetDriveClass(Dir);
  if (cls == dcNotAvailable) {
    ReconnectNetworkPath(Dir);
    cls = GetDriveClass(Dir);
  }
  qint32 result = 0;
  switch (cls) {
    case dcNotAvailable: return 15;
    case dcNetwork:
      result = ConnectNetworkPath(Dir, CurrentUser, MakeUserAccount(Task.UserAccount, Task.UserPwd),
                                  true, Prompt && !Task.SkipDir);
      break;
    case dcRemovable: {
      QString label;
      if (!GetVolumeLabel(Dir, label)) return 15;
      break;
    }
    default: break;
  }
  Drive = DriveOfPath(Dir);
  Rel = MakeRelativePath(AddTrailingDelimiter(Drive), Dir);
  if (result == 0 && IsSharePath(Dir)) {
    // Read through the folder of the share's connection; the drive and the
    // path below it keep naming the share in the backup.
    const QString local = FileSystemPathOf(Dir);
    if (local.isEmpty()) return qint32(ShareNotConnected);
    Dir = AddTrailingDelimiter(local);
  }
  return result;
}

bool TBackupJob::TestDestinationWrite(const QString &Path, const QString &FirstSource) const {
  const QString drive = DriveOfPath(FirstSource);
  const bool isRoot =
      !drive.isEmpty() && AddTrailingDelimiter(drive) == AddTrailingDelimiter(FirstSource);
  QString folder = Path;
  using enum TDestMethod;
  const TDestMethod mode = Task.DestMethod();
  const bool pathBelowDrive = mode == FullPath || mode == ZipPerFolder;
  if (!(mode == OneFolder || ArchivePerRun(mode) || (pathBelowDrive && isRoot))) {
    const QString rel =
        WithoutTrailingDelimiters(MakeRelativePath(AddTrailingDelimiter(drive), FirstSource));
    if (mode == PerRootFolder)
      folder = JoinPath(Path, rel.mid(rel.lastIndexOf(u'/') + 1));
    else if (pathBelowDrive)
      folder = JoinPath(Path, rel);
    else
      folder = JoinPath(Path, MakeDriveDirName(Task.DriveId, drive));
  }
  return TestWriteAccess(folder);
}

bool TBackupJob::CheckDestination(const QString &BaseDest, const QString &BuDir,
                                  const QString &FirstSource, bool MayPrompt, qint32 DisplayDelay,
                                  bool &Stop, QString &ErrorText) {
  Stop = false;
  ErrorText.clear();
  if (Task.BuFtp) return CheckFtpDestination(BuDir, ErrorText);
  QString path = BaseDest;
  if (!BuDir.isEmpty()) path = IsAbsolutePath(BuDir) ? BuDir : AddTrailingDelimiter(path) + BuDir;
  if (Progress) Progress->SetLockStatus(lsQuestion);
  const auto unlock = qScopeGuard([this] {
    if (Progress) Progress->SetLockStatus(lsNormal);
  });
  const auto askMedium = [&](const QString &drive) {
    // Until the medium is there or the user gives up.
    for (;;) {
      QString label;
      if (GetVolumeLabel(path, label)) return true;
      if (!InteractionOf(Ui).RetryMedium(
              SafeFormat(_("Drive \"%s\" not ready!\r\nPlease insert medium!"), {drive}))) {
        Stop = true;
        return false;
      }
    }
  };
  bool ok = false;
  bool network = false;
  QString fail;
  QString label;
  const qint32 expanded = ExpandVolumePath(path, label, MayPrompt, Ui);
  if (expanded == 1) {
    ok = TestDestinationWrite(path, FirstSource);
    if (!ok) fail = SafeFormat(_("Could not write to path \"%s\"!"), {path});
  } else if (expanded == 0) {
    qint32 cls = GetDriveClass(path);
    bool reconnected = false;
    if (cls == dcNotAvailable) {
      reconnected = ReconnectNetworkPath(path);
      cls = GetDriveClass(path);
    }
    const QString drive = DriveOfPath(path).isEmpty() ? path : DriveOfPath(path);
    switch (cls) {
      case dcNetwork: {
        network = true;
        QString pwd = Task.UserPwd;
        ok = true;
        if (!Task.UserAccount.isEmpty() && pwd.isEmpty() && DisplayDelay == 0)
          ok = InteractionOf(Ui).AskPassword(
              _("Network connection"),
              SafeFormat(_("Network connection to \"%s\" for user \"%s\" requires a password!"),
                         {path, Task.UserAccount}),
              pwd);
        if (ok) {
          const qint32 r = ConnectNetworkPath(
              path, CurrentUser, MakeUserAccount(Task.UserAccount, pwd), false, DisplayDelay == 0);
          ok = (r & 0xFFFF) == 0;
          if (!ok)
            fail = _("Error connecting to network resource: ") + SystemErrorMessage(quint32(r));
        }
        break;
      }
      case dcNotAvailable:
        ok = !reconnected && MayPrompt && askMedium(drive);
        if (!ok) fail = SafeFormat(_("Drive \"%s\" not ready!"), {drive});
        break;
      case dcNoDrive:
        path = QDir::currentPath() + QLatin1Char('/') + path;
        ok = TestDestinationWrite(path, FirstSource);
        if (!ok) fail = SafeFormat(_("Could not write to path \"%s\"!"), {path});
        break;
      case dcRemovable: {
        ok = GetVolumeLabel(path, label) || (MayPrompt && askMedium(drive));
        if (!ok) fail = SafeFormat(_("Drive \"%s\" not ready!"), {drive});
        break;
      }
      default:
        ok = TestDestinationWrite(path, FirstSource);
        if (!ok) fail = SafeFormat(_("Could not write to path \"%s\"!"), {path});
        break;
    }
  }
  if (ok && IsSharePath(path)) {
    // The share is written through the folder of its connection.
    const QString local = FileSystemPathOf(path);
    if (local.isEmpty()) {
      ok = false;
      fail = _("Error connecting to network resource: ") + SystemErrorMessage(ShareNotConnected);
    } else {
      path = AddTrailingDelimiter(local);
    }
  }
  if (ok) {
    ok = CreateDestDirectory(path, QStringLiteral("B"), false);
    if (!ok) fail = SafeFormat(_("Could not write to path \"%s\"!"), {path});
  }
  if (!ok) {
    if (!fail.isEmpty()) Log.WriteToLog(1, QStringLiteral("  *** ") + fail);
    ErrorText = fail;
    return false;
  }
  BaseDir = path;
  TargetType = GetFileSystem(path);
  const QString vol = network ? GetNetworkRemoteName() : QString();
  const QString volume = QStringLiteral("  ") + _("Destination volume: ") +
                         (vol.isEmpty() ? QString() : vol + QStringLiteral(" - ")) +
                         SafeFormat(_("%s free of %s"), {FormatSize(GetDiskFreeBytes(path)),
                                                         FormatSize(GetDiskTotalBytes(path))});
  // The mail report tells where the backup went, as the log does.
  if (AddToMail) AddToMail(volume);
  Log.WriteToLog(1, volume);
  Log.WriteToLog(2, QStringLiteral("  ") + _("File system: ") + FileSystemName(TargetType));
  QString user;
  if (GetNetworkUserName(user))
    Log.WriteToLog(1, QStringLiteral("  ==> ") + SafeFormat(_("Connected as \"%s\""), {user}));
  else
    Log.WriteToLog(2, QStringLiteral("  ") + UserNameText());
  return true;
}
