// Restoring the files of a confirmed list: plain and packed local files on
// a few workers at once, reported in the order of the list; the links after
// the files, the directories' attributes and times last.

#include "AesKeyMode.h"
#include "AesLib.h"
#include "ArchiveState.h"
#include "CvUtils.h"
#include "DirectoryHandle.h"
#include "ExtFileToolsRestore.h"
#include "ExtFtpCopyUtils.h"
#include "FileAttributes.h"
#include "FileStat.h"
#include "FolderChain.h"
#include "FileUtils.h"
#include "FtpUtils.h"
#include "LinkFiles.h"
#include "LongPathFileUtils.h"
#include "NativeNames.h"
#include "PathUtils.h"
#include "ProgressSink.h"
#include "RestoreRunner.h"
#include "RunControl.h"
#include "WorkerWait.h"
#include "ExtSysUtils.h"
#include "StringUtils.h"
#include "SysError.h"
#include "TaskLog.h"
#include "Translation.h"
#include "ZipUtilsRead.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const QString Indent6 = QStringLiteral("      ");
const QString Indent9 = QStringLiteral("         ");
// Link files are a few lines; anything longer is no link file.
constexpr qint64 MaxLinkFileSize = 65536;

bool HasExt(const QString &Name, const char *Ext) {
  return Name.endsWith(QLatin1String(Ext), Qt::CaseInsensitive);
}

// Small work may run on the run's own thread, never on a thread that
// shows windows (it would block them while a small file is copied).
QString DestTimeText(const QString &Dest) {
  FileStat st;
  if (StatPath(Dest, false, st) != 0) return _("not present");
  return FileAttrToStr(quint32(qMax(FileGetAttrXL(Dest), 0))) + QLatin1Char(' ') +
         TimeStampText(FileTimeToLocalDateTime(st.LastWriteTime));
}

// The part of the folder Dest below the target Root ("a/b", empty for the
// target itself).
QString FolderBelow(const QString &Root, const QString &Dest) {
  QString below = Dest == Root ? QString() : MakeRelativePath(AddTrailingDelimiter(Root), Dest);
  while (below.endsWith(QLatin1Char('/'))) below.chop(1);
  return below;
}

// The name by which calls that take a path reach what Fd holds open.
QString DescriptorPath(int Fd) { return QStringLiteral("/proc/self/fd/") + QString::number(Fd); }

// Bits added to the attributes of the folder Fd holds open (Path its name,
// for the hidden bit and the archive-state store): 0 or the Windows error.
int AddAttributesFd(const QString &Path, int Fd, quint32 Bits) {
  FileStat st;
  if (const uint32_t err = StatFd(Fd, st)) return int(err);
  const quint32 attr = AttributesFromStatFd(Path, st, Fd);
  return (attr | Bits) == attr ? 0 : int(WriteFileAttributesFd(Path, Fd, attr | Bits));
}

}  // namespace

// ---- Helpers ----------------------------------------------------------------------------

QString TRestoreRunner::TargetRootOf(const QString &Dest) const {
  QString best;
  for (const TRestoreTarget &t : Targets) {
    QString root = t.Dest;
    while (root.size() > 1 && root.endsWith(QLatin1Char('/'))) root.chop(1);
    if ((Dest == root || IsPathInDir(root, Dest)) && root.size() > best.size()) best = root;
  }
  return best;
}

std::optional<bool> TRestoreRunner::KnownArchiveOf(const QString &Source) {
  const auto store = GetArchiveStateStore();
  if (!store) return std::nullopt;
  const qsizetype slash = Source.lastIndexOf(QLatin1Char('/'));
  const QString folder = slash <= 0 ? QStringLiteral("/") : Source.left(slash);
  if (RecordsFolder.isNull() || folder != RecordsFolder) {
    RecordsFolder = folder;
    NoRecordsThere = store->FolderRecords(folder).isEmpty();
  }
  return NoRecordsThere ? std::optional<bool>(true) : std::nullopt;
}

bool TRestoreRunner::MakeDir(const QString &Dest) {
  const QString root = TargetRootOf(Dest);
  if (root.isEmpty()) return false;
  const QString rel = MakeRelativePath(AddTrailingDelimiter(root), Dest);
  // Walked from the folder the last one shares with it (the scan lists a
  // folder's subfolders after it), not again from the target; the target
  // itself, the user's folder, is made (links followed) where it is missing.
  if (!MadeFolders) MadeFolders = std::make_unique<TDestFolderCache>();
  const QString below = rel.isEmpty() || Dest == root ? QString() : rel;
  DirectoryHandle dir;
  QStringList made;
  uint32_t err = MadeFolders->Open(root, below, dir, nullptr, &made);
  if (err != 0 && made.isEmpty() && !DirectoryExistsXL(root) && ForceDirectoriesXL(root))
    err = MadeFolders->Open(root, below, dir, nullptr, &made);
  for (const QString &folder : made) MadeDirs.insert(folder);
  return err == 0;
}

void TRestoreRunner::GiveDestFolder(TCopyThread &Thread, const QString &Dest, const QString &Root) {
  // The worker's own split of Dest below the target, which it checks again.
  TDestBelowTarget split;
  if (!SplitDestBelowTarget(Root, Dest, split)) return;
  if (!FileFolders) FileFolders = std::make_unique<TDestFolderCache>();
  DirectoryHandle dir;
  bool noDefaultAcl = false;
  QStringList made;
  const bool opened = FileFolders->Open(split.Target, split.Folder, dir, &noDefaultAcl, &made) == 0;
  for (const QString &folder : made) MadeDirs.insert(folder);
  if (!opened) return;
  // A folder this run made holds only the files the run puts there, each
  // under a name of its own (the scan lists each destination once).
  const bool folderNew = !split.Folder.isEmpty() && MadeDirs.contains(dir.Path());
  Thread.SetDestFolder(std::move(dir), noDefaultAcl, folderNew);
}

bool TRestoreRunner::RestoredFolder(int Index) const {
  const TFileTransferInfo *dir = List.GetFileTransferInfo(Index);
  if (MadeDirs.contains(dir->FDest)) return true;
  // The entries after a directory entry, up to the next one, are its files.
  for (int i = Index + 1; i < List.Count(); ++i) {
    const TFileTransferInfo *e = List.GetFileTransferInfo(i);
    if (IsDirEntry(e->FType, true)) break;
    if (IsFileEntry(e->FType) && e->IsSelected) return true;
  }
  return false;
}

void TRestoreRunner::CopyProgress(TFileAction Action, qint64 Count) {
  if (!Ctx.Progress) return;
  if (Count < 0) {
    FileSize = -Count;
    Ctx.Progress->SetAction(Action);
    return;
  }
  if (FileSize <= 0) {
    Ctx.Progress->SetStepProgress(0);
    return;
  }
  Ctx.Progress->SetStepProgress(int(qMin<qint64>(100, Count * 100 / FileSize)));
  const qint64 now = Clock.elapsed();
  if (now > LastTick) {
    CopySpeed = (Count - LastCount) * 1000 / (now - LastTick);
    LastTick = now;
    LastCount = Count;
  }
}

int TRestoreRunner::RunWorker(TCopyThread &Thread, QString &ErrMsg) {
  Worker = &Thread;
  Thread.SetOnProgress(
      [this](TFileAction Action, qint64 Count, bool) { CopyProgress(Action, Count); });
  LastTick = Clock.elapsed();
  LastCount = 0;
  CopySpeed = 0;
  qint64 speedShown = Clock.elapsed();
  const int result = RunCopyWorker(
      Thread, Ctx.Control, [this] { return Stopped(); },
      [&] {
        if (Ctx.Progress && Clock.elapsed() - speedShown >= 500) {
          speedShown = Clock.elapsed();
          Ctx.Progress->SetSpeed(FormatSize(CopySpeed) + QStringLiteral("/s"));
        }
        // A pause holds the restores started ahead too.
        Ahead.SetPaused(Ctx.Control && Ctx.Control->PauseRequested());
      },
      ErrMsg);
  Worker = nullptr;
  return result;
}

std::unique_ptr<TCopyThread> TRestoreRunner::NewRestoreThread(const TFileTransferInfo &E,
                                                              const QString &Dest, bool Compressed,
                                                              TEncryption *Enc) {
  std::unique_ptr<TCopyThread> t;
  if (Compressed && E.ZipCompressed)
    t = std::make_unique<TUnZipThread>(E.FSource, Dest, Enc, BufferSize);
  else if (Compressed)
    t = std::make_unique<TGUnZipThread>(E.FSource, Dest, Enc, BufferSize);
  else
    t = std::make_unique<TDecryptThread>(E.FSource, Dest, Enc, BufferSize);
  t->SetCopyCreationTime(Task.CreationTime);
  t->SetCopyPermissions(KeepPermissions);
  t->SetCopyStorage(KeepSummary && !Compressed);
  t->SetCopyAltStreams(KeepStreams && !Compressed);
  t->SetResetArchiveBit(Task.ResetArchive);
  if (const std::optional<bool> archive = KnownArchiveOf(E.FSource))
    t->SetKnownSourceArchive(*archive);
  t->SetOverwrite(true);
  t->SetResolvedTempDir(CopyTempDir);
  const QString root = TargetRootOf(Dest);
  t->SetTargetDir(root);
  t->SetDestFolderCache(DestFolders);
  GiveDestFolder(*t, Dest, root);
  return t;
}

void TRestoreRunner::StartAhead(int Current) {
  // The detailed log shows each destination as it was before its restore:
  // nothing may be restored ahead of it.
  if (Log->CurrentLogMode() > lmLong) return;
  // On one core a worker ahead only takes turns with this thread: each
  // hand-over costs more than the copy of a small file, which this thread
  // then does itself (as the backup does).
  if (CopiesAhead() < 2) return;
  NextAhead = qMax(NextAhead, Current + 1);
  if (Ahead.Full() || NextAhead >= List.Count()) return;
  if (Ctx.Control) Ctx.Control->DeliverPosted();
  const bool pause = Ctx.Control && Ctx.Control->PauseRequested();
  // Two entries for one destination are restored one after the other.
  const auto inFlight = [&](const QString &Dest) {
    if (List.GetFileTransferInfo(Current)->FDest == Dest) return true;
    return Ahead.Any([&](const TAhead &A) { return A.Dest == Dest; });
  };
  while (!Ahead.Full() && NextAhead < List.Count() && !Stopped()) {
    const TFileTransferInfo &e = *List.GetFileTransferInfo(NextAhead);
    if (e.FType == ftFile && e.IsSelected && !e.FromZip && !e.Encrypted) {
      if (inFlight(e.FDest)) break;
      Ahead.Start(TAhead{NextAhead, e.FDest, NewRestoreThread(e, e.FDest, e.Compressed, nullptr)},
                  pause);
    }
    ++NextAhead;
  }
}

std::unique_ptr<TCopyThread> TRestoreRunner::TakeAhead(int Index) {
  if (Ahead.Empty() || Ahead.Oldest().Index != Index) return nullptr;
  return Ahead.TakeOldest().Thread;
}

void TRestoreRunner::StopAhead() {
  // Only what a worker had completed before the cancel is there: that is
  // logged; a cancelled one removed what it had written.
  Ahead.Abandon([this](TAhead A) {
    ResultOfFile(0, *List.GetFileTransferInfo(A.Index), A.Dest, QString(), false);
  });
}

bool TRestoreRunner::TakePassword(const QString &Prompt, const QString &Source) {
  if (!Task.DefPwd.isEmpty()) {
    Scan->CryptPwd = Task.DefPwd;
    return true;
  }
  if (!Ctx.Progress || !(Ctx.Interaction == iaPrompt || Ctx.Interaction == iaErrorPrompt))
    return false;
  QByteArray pwd;
  const qint32 answer = Ctx.Progress->GetPassword(
      _("Restore files from backup"), SafeFormat(Prompt, {ShortenPath(Source, 50)}), true, pwd);
  if (answer == pwCancel) StopAll = true;
  if (answer != pwOk) return false;
  Scan->CryptPwd = QString::fromUtf8(pwd);
  pwd.fill(0);
  return true;
}

void TRestoreRunner::ShowCounts(bool Ftp) {
  if (!Ctx.Progress) return;
  QString line;
  const auto restored = [](qint32 N) {
    return FormatCount(_("No files restored"), _("1 file restored"), _("%u files restored"), N);
  };
  if (R.Errors > 0) {
    line = restored(RestoredCount(Ftp)) + QStringLiteral(" - ") +
           FormatCount(QString(), _("1 error"), _("%u errors"), R.Errors);
  } else {
    line = restored(R.Restored);
    if (!Ftp && R.Warnings > 0)
      line += QStringLiteral(" - ") +
              FormatCount(QString(), _("1 warning"), _("%u warnings"), R.Warnings);
  }
  Ctx.Progress->WriteStatus(1, line);
  Ctx.Progress->SetStepProgress(0);
  if (Total > 0) Ctx.Progress->SetTotalProgress(qMin(100, 100 * R.Restored / Total));
}

void TRestoreRunner::ResultOfFile(int Result, const TFileTransferInfo &E, const QString &Dest,
                                  const QString &ErrMsg, bool Ftp) {
  QString hint;
  if (Result == 0) {
    ++R.Restored;
    LogLine(2, Indent6 + _("Restored: ") + Dest);
    hint = _("was restored");
  } else if (Result == 1) {
    LogLine(2, Indent6 + _("Skipped: ") + Dest);
    hint = _("was skipped");
  } else if ((Result & feNumberMask) == feUserBreak) {
    // The worker removed what it had written; the file that was there stays.
    return;
  } else {
    const QString text = FileErrorText(Result & 0xFFF) + QStringLiteral(": ") + _("Restoring") +
                         QLatin1Char(' ') + E.FSource + _(" to ") + Dest;
    if (Ftp || (Result & feSeverityMask) != feWarning) {
      ReportFailure(QStringLiteral("R"), text, ErrMsg, QString());
      if (!Ftp) ++R.Restored;
      hint = _(" - Error on restore!");
    } else {
      ++R.Warnings;
      ++R.Restored;
      Log->WriteErrorToLog(QStringLiteral("R"), text, ErrMsg, QString());
    }
  }
  if (Ctx.Progress && !Stopped() && !hint.isEmpty())
    Ctx.Progress->UpdatePrompt(ssFile, E.FSource, hint, E.USize);
}

// ---- Links ------------------------------------------------------------------------------

bool TRestoreRunner::RestoreLink(const QByteArray &Content, const QString &Dest) {
  QString target;
  TReparseType kind = rtSymbolic;
  const auto fail = [&](const QString &SysText) {
    Log->WriteErrorToLog(
        QStringLiteral("R"),
        SafeFormat(_("Error creating symbolic link: \"%s\" (%s)"), {SysText, Dest}));
    return false;
  };
  if (!ParseLinkFile(Content, target, kind) || target.isEmpty())
    return fail(_("The link file holds no link target"));
  const QString root = TargetRootOf(Dest);
  const QString rel = MakeRelativePath(AddTrailingDelimiter(root), Dest);
  if (root.isEmpty() || rel.isEmpty() || rel == Dest)
    return fail(_("The link lies outside the target folder"));
  const qsizetype slash = rel.lastIndexOf(QLatin1Char('/'));
  const QString name = rel.mid(slash + 1);
  DirectoryHandle dir;
  if (const quint32 err =
          DirectoryHandle::OpenBeneath(root, slash < 0 ? QString() : rel.left(slash), true, dir))
    return fail(SystemErrorMessage(err));
  const QByteArray n = EncodeFileName(name);
  const QByteArray t = EncodeFileName(target);
  struct stat st;
  if (fstatat(dir.Fd(), n.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) {
      QByteArray buf(4096, 0);
      const ssize_t len = readlinkat(dir.Fd(), n.constData(), buf.data(), size_t(buf.size()));
      if (len >= 0 && buf.left(len) == t) return true;
      // Another link stands there: replaced in one step.
      const QByteArray tmp = n + ".cvlink~" + QByteArray::number(qint64(getpid()));
      unlinkat(dir.Fd(), tmp.constData(), 0);
      if (symlinkat(t.constData(), dir.Fd(), tmp.constData()) != 0 ||
          renameat(dir.Fd(), tmp.constData(), dir.Fd(), n.constData()) != 0) {
        const int e = errno;
        unlinkat(dir.Fd(), tmp.constData(), 0);
        return fail(SystemErrorMessage(WinErrorFromErrno(e)));
      }
      return true;
    }
    // An empty folder in its place gives way; anything else stays.
    if (!S_ISDIR(st.st_mode) || unlinkat(dir.Fd(), n.constData(), AT_REMOVEDIR) != 0)
      return fail(SystemErrorMessage(WinErrorFromErrno(S_ISDIR(st.st_mode) ? errno : EEXIST)));
  }
  if (symlinkat(t.constData(), dir.Fd(), n.constData()) != 0)
    return fail(SystemErrorMessage(WinErrorFromErrno(errno)));
  return true;
}

void TRestoreRunner::RestorePendingLinks() {
  for (const TPendingLink &l : PendingLinks) {
    if (Stopped()) break;
    if (RestoreLink(l.Content, l.Dest))
      LogLine(2, Indent6 + _("Restored: ") + l.Dest);
    else
      ReportFailure();
  }
  PendingLinks.clear();
}

// ---- Directories ------------------------------------------------------------------------

void TRestoreRunner::DirectoryPass() {
  // Each folder is opened from the deepest one it shares with the folder
  // before, none made: the pass walks no path from the target again.
  TFolderChain folders;
  for (int i = 0; i < List.Count(); ++i) {
    if (Stopped()) return;
    const TFileTransferInfo *e = List.GetFileTransferInfo(i);
    if (!e->IsSelected || !IsDirEntry(e->FType, true) || !RestoredFolder(i)) continue;
    const QString &dest = e->FDest;
    // Only a folder of its own: a link in its place is never followed, nor
    // one on its way from the target (another process may have swapped a
    // folder for a link meanwhile). The folder is held open for its steps.
    // (Below the target the opening itself refuses a link and anything but
    // a folder; the target is opened as the user names it, links followed.)
    const QString root = TargetRootOf(dest);
    const QString below = FolderBelow(root, dest);
    FileStat st;
    if (below.isEmpty() && (StatPath(dest, false, st) != 0 || !st.IsDir())) continue;
    if (root.isEmpty() ||
        folders.Open(root, below.isEmpty() ? QStringList() : below.split(QLatin1Char('/')),
                     false) != 0)
      continue;
    const DirectoryHandle &held = *folders.Last();
    const bool localSource =
        e->FSource.startsWith(QLatin1Char('/')) && !Task.RsFtp && Task.RestMode != rlSingleZip;
    if (localSource && KeepPermissions && Task.RestMode == rlSeparate) {
      // By the name of the descriptor: the default ACL too.
      if (const int err = CopyFilePermissionsXL(e->FSource, DescriptorPath(held.Fd()))) {
        ++R.Warnings;
        Log->WriteErrorToLog(6, QStringLiteral("R"),
                             SafeFormat(_("Error setting permissions of \"%s\""), {dest}), err);
      }
    }
    const quint32 attr = e->FAttr & (faHidden | faSysFile | faArchive);
    if (attr) {
      if (const int err = AddAttributesFd(dest, held.Fd(), attr)) {
        ++R.Warnings;
        Log->WriteErrorToLog(6, QStringLiteral("R"),
                             SafeFormat(_("Error setting attributes of \"%s\""), {dest}) +
                                 QStringLiteral(" (") + FileAttrToStr(attr) + QLatin1Char(')'),
                             err);
      }
    }
    if (localSource) {
      const TFileTimestamps times = GetDirTimestampsXL(e->FSource, false);
      if (times.Valid) {
        if (const int err = SetFileTimestampsFd(held.Fd(), times, false, Task.CreationTime)) {
          ++R.Warnings;
          Log->WriteErrorToLog(6, QStringLiteral("R"),
                               SafeFormat(_("Error setting timestamps of \"%s\""), {dest}), err);
        }
      }
    }
  }
}

// ---- The local walk ------------------------------------------------------------------------

bool TRestoreRunner::RestoreLocalFile(int Index, bool ZipLayout) {
  TFileTransferInfo &e = *List.GetFileTransferInfo(Index);
  if (!e.IsSelected) return true;
  StartAhead(Index);
  std::unique_ptr<TCopyThread> ahead = TakeAhead(Index);
  QString prompt = _("To restore encrypted file:\r\n%s\r\nrequires a password!");
  QString dest = e.FDest;
  bool encrypted = e.Encrypted;
  bool compressed = e.Compressed;
  int result = 0;
  QString err;
  for (;;) {
    result = 0;
    if (Task.NoDecrypt && HasExt(e.FSource, ".enc") && encrypted) {
      encrypted = false;
      dest += QStringLiteral(".enc");
    }
    if (encrypted && Scan->CryptPwd.isEmpty()) {
      if (!TakePassword(prompt, e.FSource)) {
        result = 1;
      } else if (ZipLayout) {
        if (RZip) RZip->InitEncryption(Scan->CryptPwd.toUtf8(), Scan->KeyMode);
      } else if (Scan->CryptPwd.isEmpty()) {
        // No password: the file as it is stored.
        Decryption.reset();
        dest +=
            compressed ? QString::fromLatin1(encrypted ? ".gze" : ".gz") : QStringLiteral(".enc");
        compressed = encrypted = false;
      } else {
        Decryption.reset();
      }
    }
    if (result == 0 && encrypted && !ZipLayout && !Decryption)
      Decryption = std::make_unique<TEncryption>(Scan->CryptPwd.toUtf8(),
                                                 GetKeyMode(Scan->CryptPwd), quint32(BufferSize));
    if (result == 0) {
      if (Ctx.Progress) Ctx.Progress->UpdatePrompt(ssFile, e.FSource, QString(), e.USize);
      if (Log->CurrentLogMode() > lmLong) {
        LogLine(3, Indent6 + SafeFormat(CopyActionText(true, compressed, encrypted),
                                        {e.FSource, FormatSize(e.USize), dest}));
        LogLine(3, Indent9 + FileAttrToStr(e.FAttr) + QLatin1Char(' ') +
                       TimeStampText(e.FTimeStamp.toLocalTime()) + QStringLiteral(" -> ") +
                       DestTimeText(dest));
      }
      const QString root = TargetRootOf(dest);
      if (e.FromZip) {
        if (!RZip) {
          result = FileError(errOpenFile) | feZip;
        } else {
          try {
            RZip->ExtractToTarget(e.DirIndex, root,
                                  MakeRelativePath(AddTrailingDelimiter(root), dest),
                                  Task.ResetArchive);
          } catch (const EZipError &x) {
            result = x.ZipError ? x.ZipError : FileError(errExtract) | feZip;
            err = x.SysErrorMsg.isEmpty() ? x.Message() : x.SysErrorMsg;
          }
        }
      } else {
        // Started ahead with the same destination and packing (only
        // the first attempt: a retry with a password starts afresh).
        std::unique_ptr<TCopyThread> t = std::move(ahead);
        if (t) {
          FileSize = e.USize;
        } else {
          t = NewRestoreThread(e, dest, compressed, encrypted ? Decryption.get() : nullptr);
        }
        result = RunWorker(*t, err);
      }
    }
    if ((result & feNumberMask) == errDecryption) {
      Scan->CryptPwd.clear();
      Decryption.reset();
      prompt = _("The password entered for\r\n%s\r\nis invalid! Please try again!");
      if (Task.DefPwd.isEmpty() && !StopAll && Ctx.Progress &&
          (Ctx.Interaction == iaPrompt || Ctx.Interaction == iaErrorPrompt))
        continue;
    }
    break;
  }
  ResultOfFile(result, e, dest, err, false);
  if (Stopped()) {
    StopAhead();
    RZip.reset();
    return false;
  }
  ShowCounts(false);
  return true;
}

void TRestoreRunner::RestoreFiles() {
  RZip.reset();
  Decryption.reset();
  Total = 0;
  for (int i = 0; i < List.Count(); ++i)
    if (List.GetFileType(i) == ftFile && List.GetSelected(i)) ++Total;
  const TInlineSmallWork inlineWork(MayRunSmallWorkInline());
  const bool zipLayout = Task.RestMode != rlSeparate;
  // The folders of the last files, held open for the next ones of the run.
  DestFolders = std::make_shared<TDestFolderCache>();
  // The staging folder, looked at once for all the copies of the run.
  CopyTempDir = TCopyThread::ResolveTempDir(TempDir);
  NextAhead = 0;

  for (int i = 0; i < List.Count(); ++i) {
    if (Stopped()) break;
    TFileTransferInfo &e = *List.GetFileTransferInfo(i);
    switch (e.FType) {
      case ftZipName:
        RZip.reset();
        try {
          RZip = std::make_unique<TZipRead>(e.FSource, Scan->CryptPwd.toUtf8(), Scan->KeyMode,
                                            BufferSize);
          RZip->SetOnProgress(
              [this](TFileAction Action, qint64 Count, bool) { CopyProgress(Action, Count); });
          RZip->OnTimeout = [this] {
            if (Ctx.Control) Ctx.Control->DeliverPosted();
            if (Stopped() && RZip) RZip->Cancel();
            return false;
          };
          RZip->ReadDirectory();
        } catch (const EZipError &x) {
          RZip.reset();
          ReportFailure(QStringLiteral("R"), x.Message(), x.SysErrorMsg, QString());
        }
        break;
      case ftDir:
      case ftEmpty:
        if (e.IsSelected && (e.FType == ftDir || Task.EmptyDirs) && !MakeDir(e.FDest))
          Log->WriteErrorToLog(QStringLiteral("R"),
                               SafeFormat(_("Could not create directory: \"%s\""), {e.FDest}));
        break;
      case ftLink:
        if (e.IsSelected) {
          ++R.Restored;
          const QString dest = RemoveFileExtension(e.FDest);
          QFile f(e.FSource);
          if (f.size() <= MaxLinkFileSize && f.open(QIODevice::ReadOnly)) {
            PendingLinks << TPendingLink{f.readAll(), dest};
          } else {
            ReportFailure(QStringLiteral("R"), SafeFormat(_("File not found: \"%s\""), {dest}));
          }
        }
        break;
      case ftFile:
        if (!RestoreLocalFile(i, zipLayout)) return;
        break;
      default: break;
    }
  }
  StopAhead();
  RestorePendingLinks();
  if (!Stopped()) DirectoryPass();
  RZip.reset();
}

// ---- The FTP walk ---------------------------------------------------------------------------

void TRestoreRunner::RestoreFtpFiles(TExtFtp &Ftp) {
  Decryption.reset();
  Total = 0;
  for (int i = 0; i < List.Count(); ++i)
    if (List.GetFileType(i) == ftFile && List.GetSelected(i)) ++Total;
  bool decryptAll = false;
  const QString root = FtpRoot;
  LogLine(3, QStringLiteral("   => ") + SafeFormat(_("FTP root directory: \"%s\""), {root}));
  QString dirSource;       // the server path of the directory entry in force
  QString current = root;  // where the client stands
  const auto enter = [&](const QString &Dir) {
    const QString path = root + Dir;
    if (path == current) return true;
    if (!Ftp.ChangeToDir(path)) return false;
    current = path;
    LogLine(3, QStringLiteral("   => ") + SafeFormat(_("Current FTP directory: \"%s\""), {path}));
    return true;
  };
  const auto lost = [&] {
    if (Ctx.Progress) Ctx.Progress->WriteStatus(2, _("FTP connection lost!"));
  };

  for (int i = 0; i < List.Count(); ++i) {
    if (Stopped()) break;
    TFileTransferInfo &e = *List.GetFileTransferInfo(i);
    switch (e.FType) {
      case ftDir:
      case ftEmpty:
        dirSource = e.FSource;
        if (e.IsSelected && (e.FType == ftDir || Task.EmptyDirs) && !MakeDir(e.FDest))
          Log->WriteErrorToLog(QStringLiteral("R"),
                               SafeFormat(_("Could not create directory: \"%s\""), {e.FDest}));
        break;
      case ftLink:
        if (e.IsSelected) {
          ++R.Restored;
          const QString dest = RemoveFileExtension(e.FDest);
          QBuffer buffer;
          buffer.open(QIODevice::ReadWrite);
          if (enter(dirSource) && e.FSize <= MaxLinkFileSize && Ftp.Fill(e.FSource, &buffer) == 0) {
            PendingLinks << TPendingLink{buffer.data(), dest};
          } else {
            ReportFailure(QStringLiteral("R"), SafeFormat(_("File not found: \"%s\""), {dest}));
          }
        }
        break;
      case ftFile: {
        if (!e.IsSelected) break;
        int result = 0;
        QString err;
        if (!enter(dirSource)) {
          result = FileError(errFtpRead);
          err = Ftp.IndyError();
        }
        const QString d0 = current;
        QString prompt = _("To restore encrypted file:\r\n%s\r\nrequires a password!");
        for (; result == 0;) {
          const bool decrypt = e.Encrypted || decryptAll;
          if (decrypt) {
            if (Scan->CryptPwd.isEmpty()) {
              if (!TakePassword(prompt, e.FSource)) {
                result = 1;
                break;
              }
              Decryption = std::make_unique<TEncryption>(
                  Scan->CryptPwd.toUtf8(), GetKeyMode(Scan->CryptPwd), quint32(FtpBufferSize));
            } else if (!Decryption) {
              Decryption = std::make_unique<TEncryption>(Scan->CryptPwd.toUtf8(), akNone,
                                                         quint32(FtpBufferSize));
            }
            if (!Ftp.ReConnect(d0, true, false)) {
              lost();
              LogLine(1, QStringLiteral("  *** ") + _("FTP connection lost!"));
              StopAll = true;
              result = 1;
              break;
            }
          }
          if (Ctx.Progress) Ctx.Progress->UpdatePrompt(ssFile, e.FSource, QString(), e.USize);
          const auto transfer = [&](TEncryption *Enc) {
            TReadFtpThread t(&Ftp, e.FSource, e.FDest, e.FSize, Enc, e.Compressed, e.ZipCompressed,
                             FtpBufferSize);
            t.SetTempDir(TempDir);
            t.SetTargetDir(TargetRootOf(e.FDest));
            // The time of the header, else of the listing.
            t.SetTimes(e.FTimeStamp.toSecsSinceEpoch());
            t.SetResetArchiveBit(Task.ResetArchive);
            return RunWorker(t, err);
          };
          result = transfer(decrypt ? Decryption.get() : nullptr);
          if (decryptAll && !e.Encrypted && (result & feNumberMask) == errDecryption)
            result = transfer(nullptr);
          if ((result & feNumberMask) == errDecryption) {
            Scan->CryptPwd.clear();
            Decryption.reset();
            decryptAll = true;
            prompt = _("The password entered for\r\n%s\r\nis invalid! Please try again!");
            if (Task.DefPwd.isEmpty() && !StopAll && Ctx.Progress &&
                (Ctx.Interaction == iaPrompt || Ctx.Interaction == iaErrorPrompt)) {
              result = 0;
              continue;
            }
          }
          break;
        }
        if (result != 0 && result != 1 && err.isEmpty()) {
          err = Ftp.IndyError();
        }
        ResultOfFile(result, e, e.FDest, err, true);
        if (Stopped()) return;
        ShowCounts(true);
        if (!Ftp.ReConnect(d0, true, false)) {
          lost();
          ReportFailure(QStringLiteral("R"), _("FTP connection lost!"));
          RestorePendingLinks();
          return;
        }
        break;
      }
      default: break;
    }
  }
  RestorePendingLinks();
}
