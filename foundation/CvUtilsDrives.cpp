// Destination folders and drive names, volume-label paths, and the state of
// a backup destination.
#include "CvUtils.h"

#include "AesKeyMode.h"
#include "BackupModes.h"
#include "ExtSysUtils.h"
#include "PathUtils.h"
#include "PlaceHolders.h"
#include "Translation.h"
#include "UserInteraction.h"
#include "VolumeInfo.h"
#include "WinApiUtils.h"
#include "WinDevUtils.h"
#include "WinNet.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>
#include <QPointer>

namespace {

// Compares text only. A share such as "//server/share" also starts with "/", so callers test for
// it before they treat a path as an absolute local one.
bool IsSharePathText(const QString &Path) { return Path.startsWith(QLatin1String("//")); }

// A leading colon marks a path that names its volume by label, as in ":Data:/docs", instead of by
// mount point.
bool IsVolumeLabelPath(const QString &Path) { return Path.startsWith(QLatin1Char(':')); }

// The label and the rest below the volume of ":label:/rest".
void SplitVolumePath(const QString &Path, QString &Label, QString &Rest) {
  // The search starts at 1 to skip the leading colon. For ":Backup:/a/b" it finds 7, so the label
  // is the 6 characters "Backup" and the rest becomes "a/b".
  const qsizetype close = Path.indexOf(QLatin1Char(':'), 1);
  // Without a second colon the whole text after the first one is the label, and the rest is empty.
  if (close < 0) {
    Label = Path.mid(1);
    Rest.clear();
    return;
  }
  Label = Path.mid(1, close - 1);
  Rest = Path.mid(close + 1);
  // ExpandVolumePath appends the rest directly to the root it found, so the rest must not bring
  // its own slash.
  if (Rest.startsWith(QLatin1Char('/'))) Rest.remove(0, 1);
}

// The path below its drive, without leading "/".
QString BelowDrive(const QString &Path) {
  const QString drive = DriveOfPath(Path);
  // A relative path has no drive and is returned unchanged. With the drive "/mnt/usb",
  // "/mnt/usb/a/b" becomes "a/b".
  if (drive.isEmpty()) return Path;
  QString rest = Path.mid(drive.size());
  while (rest.startsWith(QLatin1Char('/'))) rest.remove(0, 1);
  return rest;
}

// The text starts with a space and stands in parentheses, so callers append it directly to a
// sentence.
QString SpaceText(const QString &At) {
  return QStringLiteral(" (") +
         SafeFormat(_("%s free of %s"),
                    {FormatSize(GetDiskFreeBytes(At)), FormatSize(GetDiskTotalBytes(At))}) +
         QLatin1Char(')');
}

QString LocalDriveText(const QString &At) {
  return _("Backup destination on local volume") + SpaceText(At);
}

// File systems with the POSIX semantics of ext4 (permissions, long names,
// exact times, large files).
bool IsPosixFileSystem(const QString &Name) {
  // Names are compared whole and without regard to case. GetFileSystem reports a match as fsExt4,
  // and a name missing here ends up as FAT unless an earlier test there caught it.
  static const char *const names[] = {"ext2", "ext3",   "ext4",     "xfs",      "f2fs",  "zfs",
                                      "jfs",  "nilfs2", "bcachefs", "reiserfs", "tmpfs", "overlay"};
  for (const char *n : names)
    if (Name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0) return true;
  return false;
}

}  // namespace

// ---- Destination folders and drives ---------------------------------------------

QString DriveOfPath(const QString &Path) {
  // Must come before the absolute path test, or a share could be looked up as a folder of the
  // local file system.
  if (IsSharePathText(Path)) return GetDrivePart(Path);
  if (!IsAbsolutePath(Path)) return {};
  VolumeFacts facts;
  // The mount point counts only if the cleaned path lies at or below it. BelowDrive cuts the
  // length of the drive off the path, so the drive has to be a leading part of that text.
  // Otherwise "/" is used, which fits any absolute local path.
  if (VolumeSystem::Current()->VolumeOf(Path, facts) && !facts.MountPoint.isEmpty() &&
      PathIsAtOrBelow(QDir::cleanPath(Path), facts.MountPoint))
    return facts.MountPoint;
  return QStringLiteral("/");
}

// Gives a name that can be part of a folder name: the volume label with invalid characters
// replaced by "_", else the last folder of the mount point, such as "usb" for "/media/usb", else
// "root".
QString DriveName(const QString &MountPoint) {
  QString label;
  if (GetVolumeLabel(MountPoint, label) && !label.isEmpty())
    return MakeValidFileName(label, QLatin1Char('_'));
  const QString last = GetLastDirName(MountPoint);
  return last.isEmpty() ? QStringLiteral("root") : last;
}

// Returns a relative folder with a trailing delimiter. The share "//srv/data" becomes "srv/data/".
// For a local drive named "Data", both the ids "Drv?" and "Drv" give "DrvData/", because the name
// replaces each "?" or, without one, is appended.
QString MakeDriveDirName(const QString &DriveId, const QString &Drive) {
  if (IsSharePathText(Drive)) return AddTrailingDelimiter(Drive.mid(2));
  if (!IsAbsolutePath(Drive)) return AddTrailingDelimiter(Drive);
  const QString name = DriveName(Drive);
  QString id = DriveId;
  if (id.contains(QLatin1Char('?')))
    id.replace(QLatin1Char('?'), name);
  else
    id += name;
  return AddTrailingDelimiter(id);
}

// Example: Dest "/bk" and Source "/home/work/docs" on an unlabelled drive "/". OneFolder gives
// "/bk/", PerRootFolder "/bk/docs", and the default with the id "Drv?" gives
// "/bk/Drvroot/home/work/docs". Methods without a case of their own take the default.
QString MakeDestDir(TDestMethod Method, const QString &DriveId, const QString &Dest,
                    const QString &Source) {
  const QString dest = AddTrailingDelimiter(Dest);
  switch (Method) {
    case TDestMethod::FullPath:
    case TDestMethod::ZipPerFolder: return dest + RemoveDrivePart(Source);
    case TDestMethod::OneFolder: return dest;
    case TDestMethod::PerRootFolder: return dest + GetLastDirName(BelowDrive(Source));
    default: return dest + MakeDriveDirName(DriveId, DriveOfPath(Source)) + BelowDrive(Source);
  }
}

// Reverses MakeDriveDirName for ids with a "?". For "DrvData/" and "Drv?", p is 3 and suffix is 0,
// which leaves "Data". The fixed text is skipped by length and not compared, so DirName must have
// been built from the same id.
QString DriveLetterFromDir(const QString &DirName, const QString &DriveId) {
  const qsizetype p = DriveId.indexOf(QLatin1Char('?'));
  if (p < 0) return {};
  QString name = DirName;
  while (name.endsWith(QLatin1Char('/'))) name.chop(1);
  const qsizetype suffix = DriveId.size() - p - 1;
  // A name no longer than the fixed text has no drive part, such as "Drv" for the id "Drv?".
  if (name.size() <= p + suffix) return {};
  return name.mid(p, name.size() - p - suffix);
}

// The "?" marks where MakeDriveDirName puts the drive name and where DriveLetterFromDir finds it
// again.
QString DefaultDriveId() {
  return GetCurrentLanguage().startsWith(QLatin1String("de"), Qt::CaseInsensitive)
             ? QStringLiteral("Lw?")
             : QStringLiteral("Drv?");
}

QString GetRootDir(const QString &Path) {
  const QString drive = DriveOfPath(Path);
  return drive.isEmpty() ? QString() : AddTrailingDelimiter(drive);
}

// A drive type without a root directory counts as removable too, so a drive that has no medium
// mounted is treated like one that has.
bool IsRemovableDrive(const QString &Path) {
  const int32_t type = GetDriveTypeOf(Path);
  return type == DRIVE_REMOVABLE || type == DRIVE_NO_ROOT_DIR;
}

// Name must be the bare file name, since the whole text is compared. With Check false no name
// matches.
bool IsProgramFile(bool Check, const QString &Name) {
  return Check && (Name.compare(QLatin1String("$TimeStamp.cvu"), Qt::CaseInsensitive) == 0 ||
                   Name.compare(QLatin1String("VssBackupDoc.xml"), Qt::CaseInsensitive) == 0);
}

bool IsLinkFile(const QString &Name) {
  return GetExtWithoutDot(Name).compare(QLatin1String("cvlink"), Qt::CaseInsensitive) == 0;
}

// The mode depends on the number of characters in the password, not on its content. An empty
// password means no encryption.
qint32 GetKeyMode(const QString &Password) {
  return Password.isEmpty() ? akNone : KeyModeOfPassword(Password.size());
}

// Rule has the form "folder=replacement". With "/data=/mnt/old", "/data/a" becomes "/mnt/old/a",
// while "/database" stays as it is because a match must end at a folder boundary. A rule with
// either side empty changes nothing.
QString ReplaceSourceDrive(const QString &Path, const QString &Rule) {
  // The first "=" splits the rule, so the replacement may contain further ones but the folder may
  // not.
  const qsizetype eq = Rule.indexOf(QLatin1Char('='));
  if (eq <= 0) return Path;
  QString folder = Rule.left(eq).trimmed();
  QString replacement = Rule.mid(eq + 1).trimmed();
  if (folder.isEmpty() || replacement.isEmpty()) return Path;
  while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
  while (replacement.size() > 1 && replacement.endsWith(QLatin1Char('/'))) replacement.chop(1);
  // The root needs its own branch: adding "/" to it for the prefix test below would give "//",
  // which ordinary local paths do not start with.
  if (folder == QLatin1String("/")) return JoinPath(replacement, Path.mid(1));
  if (Path == folder) return replacement;
  if (Path.startsWith(folder + QLatin1Char('/')))
    return JoinPath(replacement, Path.mid(folder.size() + 1));
  return Path;
}

// ---- Volume-label paths ------------------------------------------------------------------

qint32 ExpandVolumePath(QString &Path, QString &Label, bool Prompt, UserInteraction *Ui) {
  // Returns 0 for a path that is not in label form, 1 when it was expanded and 2 when it is empty
  // or its volume was not found. Path and Label are set only for 1; otherwise Path keeps its text
  // and Label is empty.
  Label.clear();
  if (Path.isEmpty()) return 2;
  if (!IsVolumeLabelPath(Path)) return 0;
  QString label, rest;
  SplitVolumePath(Path, label, rest);
  QString root = FindDriveByLabel(label, 0);
  // Asks and searches again until the volume turns up or the user gives up. Without Prompt the
  // first failed search ends it.
  while (root.isEmpty()) {
    if (!Prompt || !InteractionOf(Ui).RetryMedium(
                       SafeFormat(_("Volume %s not found!\r\nPlease insert medium!"),
                                  {QLatin1Char('"') + label + QLatin1Char('"')})))
      return 2;
    root = FindDriveByLabel(label, 0);
  }
  Path = root + rest;
  Label = label;
  return 1;
}

// Reads the label from the text alone, so it also works for a volume that is not connected.
QString GetPathVolumeLabel(const QString &Path) {
  if (!IsVolumeLabelPath(Path)) return {};
  QString label, rest;
  SplitVolumePath(Path, label, rest);
  return label;
}

// An empty result means the folder can be used. Only the text is judged, not whether the folder
// exists. A leftover placeholder is reported first because it is the more precise reason.
QString UnusableFolderText(const QString &Path) {
  const QString placeholder = RemainingPlaceholder(Path);
  if (!placeholder.isEmpty())
    return SafeFormat(_("The folder \"%s\" holds the placeholder %s, which has no value here"),
                      {Path, placeholder});
  if (!IsAbsolutePath(Path) && !IsVolumeLabelPath(Path))
    return SafeFormat(_("The folder \"%s\" is not an absolute path"), {Path});
  return {};
}

QString ResolveUsableFolder(QString &Path) {
  QString label;
  // An empty path skips the expansion, which would otherwise report a missing volume with no name.
  // After a failed expansion Path still has its label form, so the label can be shown.
  if (!Path.isEmpty() && ExpandVolumePath(Path, label, false) == 2)
    return SafeFormat(_("Volume %s not found!"), {GetPathVolumeLabel(Path)});
  return UnusableFolderText(Path);
}

// If the volume is not found, the result is the path in its unchanged label form.
QString ResolveVolumePath(const QString &Path, bool Prompt, UserInteraction *Ui) {
  QString path = Path, label;
  ExpandVolumePath(path, label, Prompt, Ui);
  return path;
}

// Only label paths are really looked up. Any other path that is not empty counts as available,
// whether or not it exists.
bool IsVolumePathAvailable(const QString &Path) {
  if (Path.isEmpty()) return false;
  QString path = Path, label;
  return ExpandVolumePath(path, label, false) != 2;
}

// Turns a label path into a mounted path and a local path into a label path. It returns an empty
// text when the user gives up on a missing volume or when the drive has no label; the second case
// is also shown as an error.
QString ToggleVolumePath(const QString &Path, UserInteraction *Ui) {
  QString path = Path, label;
  switch (ExpandVolumePath(path, label, true, Ui)) {
    case 1: return path;
    case 2: return {};
    default: break;
  }
  if (IsLocalDrive(Path) && GetVolumeLabel(Path, label) && !label.isEmpty())
    return MakeVolumePath(Path, label);
  InteractionOf(Ui).ShowPathError(_("No volume name available for ") + DriveOfPath(Path));
  return {};
}

// The counterpart of ExpandVolumePath: "/mnt/usb/a" with the label "Data" becomes ":Data:/a".
// Without a label, or for a path that is not on a local drive, the path is returned unchanged.
QString MakeVolumePath(const QString &Path, const QString &Label) {
  if (Label.isEmpty() || !IsLocalDrive(Path)) return Path;
  return QLatin1Char(':') + Label + QStringLiteral(":/") + BelowDrive(Path);
}

// ---- Destination state ------------------------------------------------------------------

TFileSystem GetFileSystem(const QString &Path) {
  if (Path.isEmpty()) return fsNotAvail;
  QString path = Path, label;
  if (ExpandVolumePath(path, label, false) == 2) return fsNotAvail;
  // The drive class is settled before the file system name, so a network path is fsRemote whatever
  // its server uses.
  switch (GetDriveClass(path)) {
    case dcNetwork: return fsRemote;
    case dcNotAvailable: return fsNotAvail;
    default: break;
  }
  const QString name = GetFileSystemName(path).trimmed();
  const auto is = [&name](const char *n) {
    return name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0;
  };
  if (is("NTFS")) return fsNtfs;
  if (is("exFAT")) return fsExtFat;
  // The part of the name is matched as well, so variants of the Cryptomator name are recognised.
  if (is("CryptomatorFS") || name.contains(QLatin1String("cryptomator"), Qt::CaseInsensitive))
    return fsCryptomat;
  if (is("ReFS")) return fsReFS;
  if (is("BTRFS")) return fsBTRFS;
  if (is("LTFS") || name.isEmpty()) return fsLtfs;
  if (IsPosixFileSystem(name)) return fsExt4;
  // Everything not recognised above is treated as FAT, the kind for which
  // FileSystemKeepsPermissions says no.
  return fsFat;
}

// Network destinations count as keeping permissions without a check of the server's file system.
// FAT, exFAT, Cryptomator and unavailable destinations do not.
bool FileSystemKeepsPermissions(TFileSystem Fs) {
  switch (Fs) {
    case fsNtfs:
    case fsLtfs:
    case fsRemote:
    case fsReFS:
    case fsBTRFS:
    case fsExt4: return true;
    default: return false;
  }
}

QString FileSystemName(TFileSystem Fs) {
  switch (Fs) {
    case fsNotAvail: return QStringLiteral("n/a");
    case fsNtfs: return QStringLiteral("NTFS");
    case fsExtFat: return QStringLiteral("exFAT");
    case fsLtfs: return QStringLiteral("LTFS");
    case fsRemote: return QStringLiteral("Remote");
    case fsReFS: return QStringLiteral("ReFS");
    case fsBTRFS: return QStringLiteral("BTRFS");
    case fsCryptomat: return QStringLiteral("CryptomatorFS");
    case fsExt4: return QStringLiteral("Ext4");
    case fsFat: break;
  }
  return QStringLiteral("FAT/FAT32");
}

// Kind becomes 0 for a local destination, 1 for a server and 2 for one that is not available. No
// path leads to a prompt for a medium.
QString GetDestinationInfo(const QString &Path, quint8 &Kind) {
  const QString notAvailable = _("Backup destination not available");
  if (IsVolumeLabelPath(Path)) {
    QString path = Path, label;
    if (ExpandVolumePath(path, label, false) != 1) {
      Kind = 2;
      return notAvailable;
    }
    const QString drive = DriveOfPath(path);
    Kind = 0;
    return _("Backup destination on local volume") + QLatin1Char(' ') + drive + SpaceText(drive);
  }
  int32_t cls = GetDriveClass(Path);
  // A network path may only have lost its connection, so one reconnect is tried before the class
  // is read again and taken as final.
  if (cls == dcNotAvailable) {
    ReconnectNetworkPath(Path);
    cls = GetDriveClass(Path);
  }
  switch (cls) {
    case dcNetwork: Kind = 1; return _("Backup destination on server");
    // A path without a drive is reported with the free space of the current folder.
    case dcNoDrive: Kind = 0; return LocalDriveText(QDir::currentPath());
    case dcLocal:
    case dcRemovable: Kind = 0; return LocalDriveText(DriveOfPath(Path));
    default: Kind = 2; return notAvailable;
  }
}

QString GetDestinationInfo(const QString &Path) {
  quint8 kind = 0;
  return GetDestinationInfo(Path, kind);
}

bool CheckPathAccess(const QString &Title, const QString &User, const QString &Password,
                     QString &Path, bool Quiet, UserInteraction *Ui) {
  QString label;
  // Path is an in and out parameter: a label path is replaced by its mounted form here, and a
  // share by its local folder at the end. Quiet turns off the request for the medium, the password
  // question and the interactive connection.
  if (ExpandVolumePath(Path, label, !Quiet, Ui) == 2) return false;
  int32_t cls = GetDriveClass(Path);
  if (cls == dcNotAvailable) {
    ReconnectNetworkPath(Path);
    cls = GetDriveClass(Path);
  }
  switch (cls) {
    case dcNotAvailable: return false;
    // A removable drive counts as accessible only if its label can be read; the label itself is
    // not used.
    case dcRemovable: return GetVolumeLabel(Path, label);
    case dcNetwork: break;
    default: return true;
  }
  QString password = Password;
  // The question comes only for a named user without a password. In quiet mode the connection is
  // tried with the empty password instead.
  if (!User.isEmpty() && password.isEmpty() && !Quiet) {
    if (!InteractionOf(Ui).AskPassword(
            Title,
            SafeFormat(_("Network connection to \"%s\" for user \"%s\" requires a password!"),
                       {Path, User}),
            password))
      return false;
    SetDefaultAccount(User, password);
  }
  const int32_t result =
      ConnectNetworkPath(Path, GetCurrentUserName(), MakeUserAccount(User, password), true, !Quiet);
  password.fill(QLatin1Char(' '));
  if (result != 0) return false;
  if (IsSharePathText(Path)) {
    // Its files are reached through the folder of the connection.
    const QString local = FileSystemPathOf(Path);
    if (local.isEmpty()) return false;
    // Keeps the form the caller used: a trailing slash on the share is carried over to the local
    // folder.
    Path = Path.endsWith(u'/') ? AddTrailingDelimiter(local) : local;
  }
  return true;
}

// With no user name the password question above can never come up.
bool CheckPathAccess(const QString &Title, QString &Path, bool Quiet, UserInteraction *Ui) {
  return CheckPathAccess(Title, QString(), QString(), Path, Quiet, Ui);
}

// ---- Free space of a network destination --------------------------------------------

TNetGetVolThread::TNetGetVolThread(const QString &ANetPath, TNotifyEvent AOnTerminate)
    : fPath(ANetPath) {
  if (AOnTerminate) {
    // Delivered on the thread of the application object (or, without one,
    // on the thread that ends).
    QObject *context = QCoreApplication::instance();
    // The queued call may run after the thread object has been deleted. The guarded pointer is
    // then null and the callback is skipped.
    QPointer<TNetGetVolThread> self(this);
    connect(
        this, &QThread::finished, context ? context : this,
        [self, AOnTerminate] {
          if (self) AOnTerminate(self.data());
        },
        context ? Qt::QueuedConnection : Qt::DirectConnection);
  }
  // Started last, so that the connection to finished exists before the thread can end and the
  // callback is not missed.
  start(QThread::NormalPriority);
}

// A running QThread must not be destroyed, and run writes to the members. The destructor therefore
// blocks until the space query has returned, which can take long for a slow server.
TNetGetVolThread::~TNetGetVolThread() { wait(); }

void TNetGetVolThread::run() {
  QThread::msleep(200);
  const QString path = AddTrailingDelimiter(fPath);
  // The results are written without a lock, so other threads should read them only after the
  // thread has finished.
  nTotal = GetDiskTotalBytes(path);
  nFree = GetDiskFreeBytes(path);
  // Success depends on the total size alone, so a full volume with 0 bytes free still counts as a
  // valid answer.
  fSuccess = nTotal > 0;
}
