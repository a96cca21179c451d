#include "WatchdogBackupThread.h"

#include "CvUtils.h"
#include "ExtFileToolsBackup.h"
#include "ExtSysUtils.h"
#include "FileErrors.h"
#include "LongPathFileUtils.h"
#include "NativeNames.h"
#include "NumberUtils.h"
#include "PathUtils.h"
#include "SysError.h"
#include "Translation.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>

namespace {

// Renames From to To, replacing To in one step: 0 or the Windows error.
int ReplaceByRename(const QString &From, const QString &To) {
  if (std::rename(EncodeFileName(From).constData(), EncodeFileName(To).constData()) == 0) return 0;
  return int(WinErrorFromErrno(errno));
}

QString ResultText(int Code, const QString &SysMsg) {
  const QString text = FileErrorText(Code);
  return SysMsg.isEmpty() ? text : text + QStringLiteral(": ") + SysMsg;
}

}  // namespace

QString WatchdogDestFile(const QString &Dest, const QString &DrvId, const QString &Source,
                         const QTime &Now) {
  QString dest = Dest;
  dest.replace(QStringLiteral("%hour%"), IntToStrZero(Now.hour(), 2), Qt::CaseInsensitive);
  // The main program's layouts: 0 with a drive folder, 1 the full structure.
  return MakeDestDir(DrvId.isEmpty() ? TDestMethod::FullPath : TDestMethod::PerDrive, DrvId, dest,
                     Source);
}

QString WatchdogVersionName(const QString &Base, int N, const QString &Ext) {
  return InsertBeforeExtension(Base, QStringLiteral(".bak-") + QString::number(N)) + Ext;
}

TBackupThread::TBackupThread(int AId, const QString &Task, const QString &DestDir,
                             const QString &SourceDir, const QString &DrvId, const QString &NoComp,
                             const TMatchList &AFileList, int ACompress, int ARetain,
                             QObject *Parent)
    : QThread(Parent),
      FFileList(AFileList),
      FId(AId),
      FCompress(ACompress),
      FRetain(ARetain),
      FTask(Task),
      FDest(DestDir),
      FBase(SourceDir),
      FDrv(DrvId) {
  FNoCompList.AddCommaText(NoComp);
}

TBackupThread::~TBackupThread() { wait(); }

int TBackupThread::MoveVersions(const QString &Base, const QString &Ext, int &Moved,
                                QString &ErrorText) {
  const QString current = Base + Ext;
  if (FRetain <= 0) return 0;  // the new copy replaces it in one step
  for (int k = std::min(FRetain, 9); k >= 2; --k) {
    const QString older = WatchdogVersionName(Base, k - 1, Ext);
    if (FileExistsXL(older, false) &&
        ReplaceByRename(older, WatchdogVersionName(Base, k, Ext)) == 0)
      ++Moved;
  }
  if (ReplaceByRename(current, WatchdogVersionName(Base, 1, Ext)) == 0) {
    ++Moved;
    return 0;
  }
  // No version 1 to be had: the old copy goes, the new one takes its place.
  const int err = DeleteFileXL(current, true);
  if (err == 0) return 0;
  ErrorText = ResultText(FileError(errDeleteFile), SafeFormat(QStringLiteral("\"%s\" (%s)"),
                                                              {current, WindowsErrorText(err)}));
  return FileError(errDeleteFile);
}

namespace {

// Where a replacement of Target is copied first: Target + ".tmp", unless a
// file stands there that is the backup of a source of that name (Owner +
// ".tmp" in the monitored folder): that copy is kept, and the replacement
// takes the first ".tmp1", ".tmp2", ... that is nobody's. A leftover of a
// stopped copy, which no source owns, is overwritten as before.
QString TemporaryCopyName(const QString &Owner, const QString &Target) {
  const auto taken = [&](const QString &Ext) {
    return FileExistsXL(Target + Ext, false) && FileExistsXL(Owner + Ext, false);
  };
  QString ext = QStringLiteral(".tmp");
  for (int n = 1; taken(ext) || (n > 1 && FileExistsXL(Target + ext, false)); ++n)
    ext = QStringLiteral(".tmp") + QString::number(n);
  return Target + ext;
}

}  // namespace

int TBackupThread::CopyOne(const QString &Name, int &Moved, QString &ErrorText) {
  const QString source = JoinPath(FBase, Name);
  if (!IsPlainRelativeName(Name)) {
    // Names come from the watch and the settings file; none may lead out
    // of the monitored folder.
    ErrorText = SafeFormat(_("The name \"%s\" leaves the monitored folder: not copied"), {Name});
    return FileError(errFileNotFound);
  }
  const QString destFile =
      WatchdogDestFile(FDest, FDrv, source, Clock ? Clock() : QTime::currentTime());
  TCopyOptions options{coOverwrite, coAttributes, coTimeStamp};
  const bool listed = FNoCompList.Contains(GetExtWithoutDot(QFileInfo(source).fileName()));
  QString suffix;
  if (FCompress == 1 && !listed) {
    options.Include(coCompress);
    suffix = QStringLiteral(".gz");
  } else if (FCompress == 2) {
    options.Include(coZipCompress);
    if (!listed) options.Include(coCompress);  // a listed file is stored
    suffix = QStringLiteral(".zip");
  }
  const QString folder = QFileInfo(destFile).path();
  if (!DirectoryExistsXL(folder) && !ForceDirectoriesXL(folder)) {
    ErrorText = ResultText(FileError(errCreateDirectory), folder);
    return FileError(errCreateDirectory);
  }
  const QString target = destFile + suffix;
  const bool replace = FileExistsXL(target, false);
  const QString copy = replace ? TemporaryCopyName(source + suffix, target) : target;
  int code;
  {
    TWinCopyThread worker(source, copy, nullptr, options, 524288, QThread::NormalPriority);
    worker.Start();
    while (!worker.Done()) worker.WaitFor(100);
    code = worker.ErrorCode();
    if (code != 0) ErrorText = ResultText(code, worker.SysErrorMsg());
  }
  if (code != 0 || !replace || !FileExistsXL(copy, false)) return code;
  code = MoveVersions(destFile, suffix, Moved, ErrorText);
  if (code != 0) return code;
  const int err = ReplaceByRename(copy, target);
  if (err != 0) {
    ErrorText = ResultText(FileError(errRenameTemporary), WindowsErrorText(err));
    return FileError(errRenameTemporary);
  }
  return 0;
}

void TBackupThread::run() {
  // Small files are copied on this thread itself.
  TInlineSmallWork inlineWork;
  const QString task = QFileInfo(FTask).fileName();
  for (const QString &name : FFileList.Items()) {
    int moved = 0;
    QString error;
    int code;
    try {
      code = CopyOne(name, moved, error);
    } catch (const std::exception &e) {
      code = FileError(errWriteFile);
      error = QString::fromUtf8(e.what());
    }
    (code == 0 ? FCopied : FFailed).fetch_add(1);
    QString msg = QStringLiteral("   => ") + IntToStrZero(FId, 2) + QStringLiteral(": ") +
                  JoinPath(FBase, name) + QStringLiteral(" => ") + FDest;
    if (moved > 0) msg += QStringLiteral(" (+") + QString::number(moved) + u')';
    msg += QStringLiteral(" (") + task + u')';
    if (code != 0) msg += QStringLiteral("\n  *** ") + error;
    emit StringMsg(msg);
  }
}
