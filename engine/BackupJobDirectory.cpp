// The per-directory backup: one directory of a source entry and, by
// calling itself, every directory below it. Subdirectories come before the
// files of a directory; every file is selected, compared with its copy at
// the destination and handed to the copy step, to a zip archive or left as
// it is; at the end of a directory its last copy is finished, its archive
// closed and its destination folder gets the source's attributes and times.

#include "BackupJob.h"

#include "BackupFilters.h"
#include "CvUtils.h"
#include "ExtFileTools.h"
#include "ExtSysUtils.h"
#include "Acl.h"
#include "FileAttributeNotes.h"
#include "FileCompare.h"
#include "FileErrors.h"
#include "FtpUtils.h"
#include "LinkFiles.h"
#include "Lookahead.h"
#include "LongPathFileUtils.h"
#include "NativeNames.h"
#include "PathUtils.h"
#include "StringUtils.h"
#include "SysError.h"
#include "Translation.h"
#include "WalkAhead.h"
#include "WinDevUtils.h"
#include "ZipUtilsWrite.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSet>
#include <QStringBuilder>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TFileTimestamps TimestampsOf(const FileStat &St) {
  TFileTimestamps t;
  t.Valid = true;
  t.CreationTime = St.CreationTime;
  t.LastAccessTime = St.LastAccessTime;
  t.LastWriteTime = St.LastWriteTime;
  return t;
}

QString Canonical(const QString &Path) {
  const QString c = QFileInfo(Path).canonicalFilePath();
  return c.isEmpty() ? WithoutTrailingDelimiters(Path) : c;
}

const QString Indent6 = QStringLiteral("      ");
const QString Indent9 = QStringLiteral("         ");

// The status of a file the listing passed over (see ReadDirItems), relative
// to its folder where that is open.
uint32_t StatListedFile(const QString &SrcDir, int SrcFd, const TDirItem &Item, FileStat &Stat) {
  if (SrcFd < 0) return StatPath(JoinPath(SrcDir, Item.Name), false, Stat);
  return StatAt(SrcFd, Item.FsName().constData(), false, Stat);
}

uint32_t StatListedFile(const TDirContext &Ctx, const TDirItem &Item, FileStat &Stat) {
  return StatListedFile(Ctx.SrcDir, Ctx.SrcFolder.Fd(), Item, Stat);
}

// The attribute word of a subfolder the listing of SrcDir (open as SrcFd,
// or -1) gave.
// Records: the archive records of SrcDir, when at hand.
// Notes: the attribute notes of the source tree (or null).
quint32 ListedDirAttributes(const QString &SrcDir, int SrcFd, const TDirItem &Item,
                            const QHash<QString, ArchiveRecord> *Records, TAttributeNotes *Notes) {
  const QString path = SrcDir + Item.Name;
  if (SrcFd < 0) return AttributesFromStat(path, Item.Stat, false, Records, Notes);
  return AttributesFromStatAt(path, Item.Stat, SrcFd, Item.FsName().constData(), Records, {},
                              Notes);
}

// The records of the entries of SrcDir that its whole listing Items no
// longer holds (deleted, renamed or moved away) go: the store keeps only
// what is there, and a file that comes back reads as changed.
void ForgetVanishedEntries(ArchiveStateStore &Store, const QString &SrcDir,
                           const std::vector<TDirItem> &Items,
                           QHash<QString, ArchiveRecord> &Records) {
  if (Records.isEmpty()) return;
  QSet<QString> present;
  present.reserve(qsizetype(Items.size()));
  for (const TDirItem &item : Items) present.insert(item.Name);
  QStringList gone;
  for (auto it = Records.cbegin(); it != Records.cend(); ++it)
    if (!present.contains(it.key())) gone.append(it.key());
  if (gone.isEmpty()) return;
  Store.ForgetEntries(WithoutTrailingDelimiters(SrcDir), gone);
  for (const QString &name : std::as_const(gone)) Records.remove(name);
}

// A file of a listing looked up as the walk will want it (TFileAhead): its
// status where the listing passed over it, its attribute word, and its copy
// in Dest (under A.DestName) where Dest is given. Notes: the attribute
// notes of the source tree (or null).
void LookFileAhead(const QString &SrcDir, int SrcFd, const TDirItem &Listed,
                   const QHash<QString, ArchiveRecord> *Records, const TFolderLookup *Dest,
                   TAttributeNotes *Notes, TFileAhead &A) {
  TDirItem stated;
  if (!Listed.Stated) {
    stated = Listed;
    A.SrcStatOk =
        StatListedFile(SrcDir, SrcFd, Listed, stated.Stat) == 0 && stated.Stat.IsRegular();
    if (A.SrcStatOk) A.SrcStat = stated.Stat;
  }
  const TDirItem &item = Listed.Stated ? Listed : stated;
  if ((Listed.Stated || A.SrcStatOk) && !item.Stat.IsLink()) {
    TFileInfo info;
    FillFileInfo(SrcDir, item, fnAttributes, Records, info, SrcFd, Notes);
    A.SrcAttr = info.Attr;
    A.SrcAttrValid = true;
  }
  if (Dest) {
    A.DestFound = Dest->ReadFileInfo(A.DestName, A.Dest);
    A.DestValid = true;
  }
}

}  // namespace

// How a source file's copy in a local folder is named (case, characters,
// packing), with its own copy of the task's settings for other threads.
struct TCopyNaming {
  TTextChange FnMode = tcNone;
  TCharRepl ReplMode = cpNot;
  QChar ReplChar;
  bool Compress = false;
  bool Zip = false;
  bool Encrypt = false;
  QStringList NoCompTypes;

  TCopyNaming(const TBackupTaskModel &Task, bool Encrypted)
      : FnMode(Task.FnMode),
        ReplMode(Task.ReplMode),
        ReplChar(Task.ReplChar),
        Compress(Task.Compress),
        Zip(Task.Compress && Task.CompressAsZip),
        Encrypt(Encrypted),
        NoCompTypes(Task.NoCompTypes) {}
  QString Name(const QString &Source) const {
    QString name = ChangeCase(Source, FnMode);
    if (ReplMode == cpSimple) name = MakeValidFileName(name, ReplChar);
    const bool compress = Compress && !TypeNotCompressed(NoCompTypes, FileTypeOf(Source));
    return name + PackingExtension(Zip, compress, Encrypt);
  }
};

// ---- The walk never backs up its own destination -------------------------------------

void TBackupJob::ProtectDestination(const TDirContext &Ctx) {
  FProtectedDirs.clear();
  const QString source = Canonical(Ctx.SrcBase);
  for (const QString &dir : {BaseDir, Ctx.DestBase}) {
    if (dir.isEmpty()) continue;
    FileStat st;
    if (StatPath(dir, true, st) != 0 || !st.IsDir()) continue;
    // A source inside the destination is backed up; a destination inside
    // the source is not.
    if (IsPathInDir(Canonical(dir), source)) continue;
    FProtectedDirs.emplace_back(st.Device, st.Inode);
  }
}

bool TBackupJob::IsProtectedDir(const QString &Dir, const FileStat &Status) const {
  if (FProtectedDirs.empty()) return false;
  // A folder's own entry already names it; only a link is looked up.
  FileStat st = Status;
  if (st.IsLink() && StatPath(Dir, true, st) != 0) return false;
  return std::find(FProtectedDirs.begin(), FProtectedDirs.end(),
                   std::make_pair(quint64(st.Device), quint64(st.Inode))) != FProtectedDirs.end();
}

bool TBackupJob::IsProtectedFile(const QString &Path) const {
  return FProtectedFiles.contains(Path);
}

// ---- What the walk knows of attribute xattrs --------------------------------------------

void TBackupJob::BeginAttributeNotes(const QString &Src, const QString &Dest) {
  FSrcNotes.reset();
  FDestNotes.reset();
  const auto store = GetArchiveStateStore();
  if (!store) return;
  const qint64 now = AttributeNotesNow();
  const auto notesOf = [&](const QString &Root) {
    return std::make_shared<TAttributeNotes>(Root, store->AttributeNotes(Root), now);
  };
  if (!Src.isEmpty()) FSrcNotes = notesOf(WithoutTrailingDelimiters(Src));
  if (!Dest.isEmpty()) FDestNotes = notesOf(WithoutTrailingDelimiters(Dest));
}

void TBackupJob::EndAttributeNotes(bool Complete) {
  const auto store = GetArchiveStateStore();
  for (auto *notes : {&FSrcNotes, &FDestNotes}) {
    if (*notes && store) {
      bool changed = false;
      const QByteArray kept = (*notes)->ToStore(Complete, changed);
      if (changed) store->WriteAttributeNotes((*notes)->Root(), kept);
    }
    notes->reset();
  }
}

// ---- The per-directory backup ----------------------------------------------------------

// One call of BackupDirectory: one folder, in the order of its phases
// (Run). The folders below it are each a walk of their own, made by
// BackupDirectory while this one is in WalkSubfolders.
class TBackupJob::TDirWalk {
 public:
  TDirWalk(TBackupJob &Job, const TDirFrame &Frame);
  ~TDirWalk();
  TDirWalk(const TDirWalk &) = delete;
  TDirWalk &operator=(const TDirWalk &) = delete;
  void Run();

 private:
  // The phases; a false answer ends the folder's walk there.
  void Begin();
  bool BeginEntry();  // an entry's root: not its own destination
  void Select();
  bool TakeLink();
  void FollowJunctionPath();
  bool Enter();
  void AddZipFolder();
  void List();
  void TakeListingAhead(int &ListFd);
  void WalkSubfolders();
  void EnterSubfolder(size_t Index, const std::vector<std::unique_ptr<TFolderAhead>> &Subs,
                      size_t &NextAhead);
  bool BackUpFiles();
  bool OpenDirectoryZip();
  bool ListFtpFiles();
  bool ExamineFiles();
  void AnnounceZipFiles();
  void TakeFilesAhead(std::vector<TFileAhead> &Ahead, const QHash<QString, ArchiveRecord> *Records);
  TExamineResult ExamineListed(qsizetype Index, const std::vector<TFileAhead> &Ahead,
                               const QHash<QString, ArchiveRecord> *Records);
  bool EndFolder(bool FilesOk);
  bool FinishFolderCopies();
  void Leave();
  void GrowTotal();
  QString AttrText() const;

  TBackupJob &FJob;
  TBackupTaskModel &FTask;
  TTaskLog &FLog;
  const TDirFrame &FFrame;
  const TExtensionList &FEntry;
  TBackupCounters &FCounters;
  // What the threads looked up ahead for this folder, where they did, and
  // the batch of its subfolders: the parent has handed them over.
  const TEnteringFolder FHandedOver;
  TFolderAhead *const FPre;
  std::vector<std::unique_ptr<TFolderAhead>> FOwnAhead;
  quint64 FBatch;
  TDirContext FCtx;
  QString FLastLink;
  TFileTimestamps FDirTimes;
  quint32 FDirAttr;
  bool FSelected = false;
  bool FChildSelected = false;
  QString FLinkTarget;
  TReparseType FLinkType = rtNone;
  bool FIsLink = false;
  // The listing: its items, its error, and whether the folder is on the
  // walk's path (to leave it at the end).
  bool FScanDirs = false;
  std::vector<TDirItem> FItems;
  uint32_t FReadError = 0;
  bool FPushed = false;
  // The folder's items as looked up ahead (empty where they were not).
  std::vector<TFileAhead> FPreAhead;
  bool FListedAhead = false, FPreFiles = false, FPreCopies = false;
};

void TBackupJob::BackupDirectory(const TDirFrame &Frame) {
  TDirWalk walk(*this, Frame);
  walk.Run();
}

TBackupJob::TDirWalk::TDirWalk(TBackupJob &Job, const TDirFrame &Frame)
    : FJob(Job),
      FTask(Job.Task),
      FLog(Job.Log),
      FFrame(Frame),
      FEntry(*Frame.Entry),
      FCounters(*Frame.Counters),
      FHandedOver(std::exchange(Job.FEntering, TEnteringFolder{})),
      FPre(FHandedOver.Ahead),
      FBatch(FHandedOver.Children),
      FLastLink(Frame.LastLink),
      FDirTimes(Frame.DirTimes),
      FDirAttr(Frame.DirAttr) {}

TBackupJob::TDirWalk::~TDirWalk() {
  if (FPushed) FJob.FWalkPath.Pop();
  // Copies of this folder that are finished after the call keep what they
  // need of it.
  if (FCtx.Folder) {
    FCtx.Folder->KeptArchiveBit = FCtx.KeptArchiveBit;
    FCtx.Folder->Live = nullptr;
  }
  if (FBatch) FJob.FWalkAhead->Pop(FBatch);
}

void TBackupJob::TDirWalk::Run() {
  FJob.HandleRequests();
  if (FJob.FStopped) return;
  Begin();
  if (FCtx.IsRoot && !BeginEntry()) return;
  Select();
  if (!TakeLink() || !Enter()) return;
  List();
  if (FScanDirs) WalkSubfolders();
  if (FJob.FStopped) {
    FJob.DropCopyInFlight();
    return;
  }
  if (BackUpFiles()) Leave();
}

void TBackupJob::TDirWalk::Begin() {
  FCtx.SrcBase = FFrame.SrcBase;
  FCtx.DestBase = FFrame.DestBase;
  FCtx.SubDir = FFrame.SubDir;
  FCtx.SrcDir = AddTrailingDelimiter(JoinPath(FFrame.SrcBase, FFrame.SubDir));
  FCtx.DestDir = WithoutTrailingDelimiters(JoinPath(FFrame.DestBase, FFrame.SubDir));
  FCtx.IsRoot = FFrame.SubDir.isEmpty();
  FCtx.DestMedium = FJob.FMediumChanges;
  FCtx.Prompt = FFrame.Prompt;
  FCtx.Counters = &FCounters;
  FCtx.Entry = &FEntry;
  FCtx.DestFolder.SetNotes(FJob.FDestNotes.get());
  FCtx.AheadMark = FJob.FAhead.Queued();
}

bool TBackupJob::TDirWalk::BeginEntry() {
  if (!FTask.BuFtp && SeparateFiles(FTask.DestMethod()) &&
      Canonical(FCtx.SrcDir) == Canonical(FCtx.DestDir)) {
    FJob.ReportFailure(
        FCounters, QStringLiteral("B"),
        SafeFormat(_("Source and destination are the same folder: \"%s\""), {FCtx.SrcDir}));
    return false;
  }
  FJob.ProtectDestination(FCtx);
  FJob.FAheadSetup.reset();
  // The end of the entry before has given its folders ACLs by their paths.
  FJob.FDestChain.AclsChanged();
  return true;
}

// A. Selection of the directory.
void TBackupJob::TDirWalk::Select() {
  FChildSelected = FFrame.ParentSelected;
  if (!FEntry.IncludeDirs) {
    FSelected = !FEntry.SubDirList.Contains(FCtx.SrcDir);
  } else if (FCtx.IsRoot) {
    // The root's own files never belong to a "tagged only" backup.
    FSelected = true;
    FChildSelected = false;
  } else {
    FSelected = FFrame.ParentSelected || FEntry.SubDirList.Contains(FCtx.SrcDir);
    FChildSelected = FSelected;
  }
  FIsLink = !FCtx.IsRoot && GetLinkTargetAndType(WithoutTrailingDelimiters(FCtx.SrcDir),
                                                 int(FDirAttr), FLinkTarget, FLinkType);
}

// B. Junctions and symbolic links: false where the link is written as a
// link file, ignored or not followed.
bool TBackupJob::TDirWalk::TakeLink() {
  if (!FSelected || !FIsLink) {
    FLastLink = FCtx.SrcDir;
    return true;
  }
  const QString desc =
      SafeFormat(FLinkType == rtJunction ? _("Directory junction: \"%s\" => \"%s\"")
                                         : _("Symbolic link: \"%s\" => \"%s\""),
                 {FCtx.SrcDir, FLinkTarget});
  if (!FTask.UseJunctions) {
    if (!FTask.IgnoreJunctions && !FLinkTarget.isEmpty() && SeparateFiles(FTask.DestMethod())) {
      if (FTask.BuFtp)
        FJob.WriteFtpLinkFile(FCtx.DestDir, FLinkTarget, FLinkType);
      else
        FJob.WriteLinkFile(FCtx.DestDir, FLinkTarget, FLinkType);
      FLog.WriteToLog(3, Indent6 + desc + QStringLiteral(" - ") + _("write info"));
    } else {
      FLog.WriteToLog(3, Indent6 + desc + QStringLiteral(" - ") + _("ignored"));
    }
    return false;
  }
  // A target in the folder the walk came from, or one the walk is inside
  // already (a loop), is not followed.
  FileStat targetStat;
  const bool loops = StatPath(FLinkTarget, true, targetStat) == 0 &&
                     FJob.FWalkPath.Contains(targetStat.Device, targetStat.Inode);
  if (IsPathInDir(FLastLink, FLinkTarget) || loops) {
    FLog.WriteToLog(3, Indent6 + desc + QStringLiteral(" - ") + _("recursive (skipped)"));
    return false;
  }
  FLog.WriteToLog(2, Indent6 + desc);
  FLastLink = FLinkTarget;
  if (!FLinkTarget.isEmpty() && !FTask.BuFtp && FTask.FollowJunctions &&
      FTask.DestMethod() == TDestMethod::PerDrive)
    FollowJunctionPath();
  return true;
}

// Junction paths: the linked folder is backed up under its target's path.
void TBackupJob::TDirWalk::FollowJunctionPath() {
  const QString drive = DriveOfPath(FLinkTarget);
  if (drive.isEmpty() || drive.startsWith(QStringLiteral("//"))) return;
  if (!FTask.IgnoreJunctions) FJob.WriteLinkFile(FCtx.DestDir, FLinkTarget, FLinkType);
  const QString rel =
      MakeRelativePath(AddTrailingDelimiter(drive), AddTrailingDelimiter(FLinkTarget));
  FCtx.DestBase = AddTrailingDelimiter(FJob.BaseDir) + MakeDriveDirName(FTask.DriveId, drive) + rel;
  FCtx.SrcBase = FLinkTarget;
  FCtx.SubDir.clear();
  FCtx.SrcDir = AddTrailingDelimiter(FLinkTarget);
  FCtx.DestDir = WithoutTrailingDelimiters(FCtx.DestBase);
  const int attr = FileGetAttrXL(FLinkTarget, true);
  FDirAttr = attr >= 0 ? quint32(attr) : faDirectory;
  FDirTimes = GetDirTimestampsXL(FLinkTarget, true);
}

QString TBackupJob::TDirWalk::AttrText() const {
  return QStringLiteral(" (") + FileAttrToStr(FDirAttr) + QLatin1Char(')');
}

// C. Entering the directory: its destination folder, server directory or
// archive entry. False: the walk stops (no server connection).
bool TBackupJob::TDirWalk::Enter() {
  if (!FSelected) {
    FLog.WriteToLog(3, Indent6 +
                           SafeFormat(FEntry.IncludeDirs ? _("Not selected: \"%s\"")
                                                         : _("Excluded directory: \"%s\""),
                                      {FCtx.SrcDir}) +
                           AttrText());
    return true;
  }
  if (FLog.Writes(3))
    FLog.WriteToLog(
        3, Indent6 + SafeFormat(_("Current directory: \"%s\""), {FCtx.SrcDir}) + AttrText());
  const bool zipRun = ArchivePerRun(FTask.DestMethod());
  if (FTask.BuFtp && !zipRun) {
    FCtx.FtpBase = FFrame.FtpBase;
    if (!FJob.FTP) {
      // No connection was made (the checks before the run did not pass).
      FJob.ReportFailure(FCounters, QStringLiteral("B"), _("Connection to FTP server failed"));
      FJob.FStopped = true;
      FJob.BuStatus = bsBroken;
      return false;
    }
    if (!FJob.EnterFtpDirectory(FCtx)) {
      if (FJob.FStopped) {
        FJob.BuStatus = bsBroken;
        return false;
      }
      FSelected = false;
    }
  } else if (!(FCtx.IsRoot && FTask.EmptyDirs)) {
    if (zipRun) {
      AddZipFolder();
    } else if (!FTask.EmptyDirs && !FJob.MakeDestFolder(FCtx, &FCtx.DestMadeByRun)) {
      FSelected = false;
      FJob.ReportFailure(FCounters);
    }
  }
  return true;
}

void TBackupJob::TDirWalk::AddZipFolder() {
  try {
    if (FJob.ZipArchive) FJob.ZipArchive->AddDir(WithoutTrailingDelimiters(FCtx.SrcDir));
  } catch (const EZipError &e) {
    // A folder whose name cannot be an entry's: its files are still
    // tried and each counted with its name; otherwise they stay out.
    FSelected = (e.ZipError & feNumberMask) == errCreateDirectory;
    FJob.ReportFailure(FCounters, 1, QStringLiteral("B"), _("Error writing to zip archive"),
                       e.SysErrorMsg.isEmpty() ? e.Message() : e.SysErrorMsg, QString());
  } catch (const Exception &e) {
    FSelected = false;
    FJob.ReportFailure(FCounters, 1, QStringLiteral("B"), _("Error writing to zip archive"),
                       e.Message(), QString());
  }
}

// D. The listing of the directory (taken from the threads that listed it
// ahead, where they did).
void TBackupJob::TDirWalk::List() {
  FScanDirs = ((FEntry.IncludeDirs && !FIsLink) || FSelected) && !FJob.FStopped;
  if (!FScanDirs && !(FSelected && !FJob.FStopped)) return;
  // Local copies take a file's status only when they come to it (on the
  // thread that looks the folder's files up ahead, where there is one).
  // The listing's descriptor serves the lookups of the entries (the
  // subfolders' attributes, the files); not through a deep walk, which
  // would hold one per level.
  int listFd = -1;
  if (FPre && FPre->SrcDir == FCtx.SrcDir && FPre->DestDir == FCtx.DestDir) {
    TakeListingAhead(listFd);
  } else {
    // Through a snapshot the folder is listed as the snapshot holds it: a
    // file deleted since is backed up, one made since is not.
    FReadError = ReadDirItems(FJob.ReadPathOf(FCtx.SrcDir), FItems, &FJob.FWalkPath,
                              !FTask.BuFtp && SeparateFiles(FTask.DestMethod()),
                              FJob.FWalkPath.Depth() < 64 ? &listFd : nullptr);
    SortByName(FItems);
  }
  if (listFd >= 0) FCtx.SrcFolder.Adopt(listFd, WithoutTrailingDelimiters(FCtx.SrcDir));
  FPushed = FReadError == 0;
}

void TBackupJob::TDirWalk::TakeListingAhead(int &ListFd) {
  TWalkPath &path = FJob.FWalkPath;
  FListedAhead = true;
  FReadError = FPre->Error;
  if (FReadError == 0 && path.Contains(FPre->Device, FPre->Inode))
    FReadError = WinError::CantResolveFilename;
  if (FReadError != 0) return;
  if (path.Depth() < 64) ListFd = std::exchange(FPre->SrcFd, -1);
  path.Push(FPre->Device, FPre->Inode);
  FItems = std::move(FPre->Items);
  FPreAhead = std::move(FPre->Ahead);
  ++FJob.FFoldersTakenAhead;
  FPreFiles = FPre->Files;
  // A copy looked up on another medium is not the copy there now.
  FPreCopies = FPre->Copies && FPre->Medium == FJob.FMediumChanges;
}

// D. Subdirectories, before the files.
void TBackupJob::TDirWalk::WalkSubfolders() {
  // The subfolders the walk enters next are listed and looked up on
  // other threads while it is in the ones before: the threads came to
  // them from this folder, or the walk hands them over now.
  const std::vector<std::unique_ptr<TFolderAhead>> *subAhead = &FOwnAhead;
  if (FBatch && FListedAhead) {
    subAhead = &FPre->Children;
  } else {
    if (FBatch) FJob.FWalkAhead->Pop(std::exchange(FBatch, 0));
    if (FReadError == 0 && FJob.MayLookFoldersAhead())
      FBatch = FJob.PushFoldersAhead(FCtx, FHandedOver.Key, FItems, FChildSelected, FOwnAhead);
  }
  size_t nextAhead = 0;
  for (size_t i = 0; i < FItems.size(); ++i) {
    if (FJob.FStopped) break;
    if (FItems[i].IsDir) EnterSubfolder(i, *subAhead, nextAhead);
  }
  // Nothing more is entered here.
  if (FBatch) FJob.FWalkAhead->Pop(std::exchange(FBatch, 0));
  if (FReadError != 0 && !FJob.FStopped) {
    if (!FEntry.IncludeDirs || FSelected) {
      FJob.ReportFailure(FCounters, QStringLiteral("B"),
                         SafeFormat(DirErrorText(qint32(FReadError)), {FCtx.SrcDir}),
                         qint32(FReadError));
    }
    FSelected = false;
  }
}

// Subs: the folders ahead, the subfolders the walk enters in its order;
// NextAhead the first of them not entered yet.
void TBackupJob::TDirWalk::EnterSubfolder(size_t Index,
                                          const std::vector<std::unique_ptr<TFolderAhead>> &Subs,
                                          size_t &NextAhead) {
  const TDirItem &item = FItems[Index];
  const QString path = FCtx.SrcDir % item.Name;
  // The folder of the snapshots themselves is no part of the sources.
  if (FJob.SnapshotStores.contains(path)) return;
  if (FJob.IsProtectedDir(path, item.Stat)) {
    FLog.WriteToLog(2, Indent6 + SafeFormat(_("Skipped, destination of this backup: \"%s\""),
                                            {AddTrailingDelimiter(path)}));
    return;
  }
  TDirFrame sub;
  sub.SrcBase = FCtx.SrcBase;
  sub.DestBase = FCtx.DestBase;
  sub.FtpBase = FFrame.FtpBase;
  sub.SubDir = JoinPath(FCtx.SubDir, item.Name);
  sub.LastLink = FLastLink;
  sub.DirTimes = TimestampsOf(item.Stat);
  sub.DirAttr = Index < FPreAhead.size() && FPreAhead[Index].SrcAttrValid
                    ? FPreAhead[Index].SrcAttr
                    : ListedDirAttributes(FCtx.SrcDir, FCtx.SrcFolder.Fd(), item, nullptr,
                                          FJob.FSrcNotes.get());
  sub.ParentSelected = FChildSelected;
  sub.Prompt = FFrame.Prompt;
  sub.Counters = &FCounters;
  sub.Entry = &FEntry;
  while (NextAhead < Subs.size() && Subs[NextAhead]->Item < Index) ++NextAhead;
  TEnteringFolder &entering = FJob.FEntering;
  entering = TEnteringFolder{};
  if (FBatch && NextAhead < Subs.size() && Subs[NextAhead]->Item == Index) {
    if (FJob.FWalkAhead->Take(FBatch, qsizetype(NextAhead), &entering.Children))
      entering.Ahead = Subs[NextAhead].get();
    entering.Key = FHandedOver.Key;
    entering.Key.push_back(quint32(NextAhead));
    ++NextAhead;
  }
  FJob.BackupDirectory(sub);
  FJob.FEntering = TEnteringFolder{};
}

// E. Files of the directory, and F. its end; false: the walk stops.
bool TBackupJob::TDirWalk::BackUpFiles() {
  const bool examine =
      FSelected && !(FEntry.IncludeDirs && FCtx.IsRoot && !ArchivePerDirectory(FTask.DestMethod()));
  if (FSelected && !examine)
    FLog.WriteToLog(3, Indent6 + _("Files in root directory are excluded"));
  if (!examine) return true;
  const bool filesOk = !ArchivePerDirectory(FTask.DestMethod()) || OpenDirectoryZip();
  if (filesOk && FTask.BuFtp && SeparateFiles(FTask.DestMethod()) && !ListFtpFiles()) return false;
  if (filesOk && !ExamineFiles()) return false;
  return EndFolder(filesOk);
}

// The folder's own archive (ArchivePerDirectory); false where it could not
// be begun (its files then stay out).
bool TBackupJob::TDirWalk::OpenDirectoryZip() {
  if (!FTask.BuFtp && !FJob.MakeDestFolder(FCtx)) {
    FJob.ReportFailure(FCounters);
    return false;
  }
  // For a server the archive is made in the private temporary folder
  // and uploaded when complete.
  const TBackupJobSettings &settings = FJob.Settings;
  FCtx.ZipTemp = FTask.BuFtp ? AddTrailingDelimiter(settings.TempDir) + QStringLiteral("CvTemp-") +
                                   QString::number(QRandomGenerator::global()->generate64(), 36) +
                                   QStringLiteral(".zip")
                             : AddTrailingDelimiter(FCtx.DestDir) +
                                   InsertBeforeExtension(FJob.ZipName, QStringLiteral(".tmp"));
  FLog.WriteToLog(2, QStringLiteral("   => ") + _("Write to zip archive: ") + '"' +
                         AddTrailingDelimiter(FCtx.SubDir) + FJob.ZipName + '"');
  try {
    auto &zip = FJob.ZipArchive;
    zip = std::make_unique<TZipWrite>(FCtx.ZipTemp, FCtx.SrcDir, FTask.MaxZipSize, FJob.ActPwd,
                                      FJob.SelectedKeyMode(), FTask.TaskBufferSize);
    zip->SetTempDir(settings.TempDir);
    zip->SetIsTemp(FTask.BuFtp);
    zip->SetEncryptNames(FTask.EncryptFilenames);
    zip->SetResetArchiveBit(FTask.NoArchive);
    TBackupJob *const job = &FJob;
    zip->SetOnProgress([job](TFileAction a, qint64 c, bool s) { job->CopyProgress(a, c, s); });
    zip->OnTimeout = [job] { return job->CopyTimedOut(); };
    FJob.FProtectedFiles << FCtx.ZipTemp;
  } catch (const EZipError &e) {
    FJob.ReportFailure(FCounters, 1, QStringLiteral("B"), e.Message(), e.SysErrorMsg, QString());
    return false;
  }
  return true;
}

// The server directory of the folder's files; false: the connection is
// lost and the walk stops.
bool TBackupJob::TDirWalk::ListFtpFiles() {
  if (FJob.ListFtpDirectory(FCtx.FtpDir)) {
    FLog.WriteToLog(
        3, Indent6 + SafeFormat(_("Current FTP directory: \"%s\""), {FJob.FTP->CurrentDir()}));
    return true;
  }
  FJob.ReportFailure(FCounters, QStringLiteral("B"), _("FTP connection lost!"),
                     FJob.FTP->IndyError(), QString());
  FJob.FStopped = true;
  FJob.BuStatus = bsBroken;
  return false;
}

// E. Every file of the listing, in its order; false: the walk stops.
bool TBackupJob::TDirWalk::ExamineFiles() {
  if (FJob.Progress)
    FJob.Progress->UpdatePrompt(ssDir, AddTrailingDelimiter(FCtx.SrcBase) + FCtx.SubDir,
                                _("is being scanned:"), 0);
  if (FLog.Writes(3))
    FLog.WriteToLog(3, Indent6 + SafeFormat(_("Scan for files in \"%s\""), {FCtx.SrcDir}));
  FCtx.KeptArchiveBit = false;
  QHash<QString, ArchiveRecord> records;
  const QHash<QString, ArchiveRecord> *recordsPtr = nullptr;
  if (const auto store = GetArchiveStateStore()) {
    records = store->FolderRecords(WithoutTrailingDelimiters(FCtx.SrcDir));
    recordsPtr = &records;
    if (FReadError == 0) ForgetVanishedEntries(*store, FCtx.SrcDir, FItems, records);
  }
  if (FReadError != 0 && !FScanDirs) {
    FJob.ReportFailure(FCounters, QStringLiteral("B"),
                       _("Error scanning directory: ") + FCtx.SrcDir, qint32(FReadError));
  }
  // Held open for the files' lookups; a folder of folders needs none.
  if (!FCtx.SrcFolder.IsOpen() &&
      std::any_of(FItems.begin(), FItems.end(), [](const TDirItem &i) { return !i.IsDir; }))
    FCtx.SrcFolder.Open(WithoutTrailingDelimiters(FJob.ReadPathOf(FCtx.SrcDir)));
  AnnounceZipFiles();
  std::vector<TFileAhead> ahead;
  FCtx.DestChanged = false;
  FCtx.Written.clear();
  TakeFilesAhead(ahead, recordsPtr);
  const auto dropAhead = qScopeGuard([&] {
    if (FCtx.Ahead && !FCtx.AllAhead) FJob.FLookahead->Drop();
    FCtx.Ahead = nullptr;
    FCtx.AllAhead = false;
  });
  for (qsizetype index = 0; index < qsizetype(FItems.size()); ++index) {
    if (FItems[size_t(index)].IsDir) continue;
    const TExamineResult r = ExamineListed(index, ahead, recordsPtr);
    if (r == erEndDirectory) {
      FJob.AbandonFolderFiles(FCtx);
      return false;
    }
    if (r == erEndScan) break;
  }
  if (FJob.FStopped) {
    FJob.AbandonFolderFiles(FCtx);
    return false;
  }
  return true;
}

// The small files that may go into the archive are read and deflated
// ahead on other threads while the entries are written one by one; the
// ones the selection then skips are dropped unread or unused.
void TBackupJob::TDirWalk::AnnounceZipFiles() {
  if (!FJob.ZipArchive || !FTask.Compress) return;
  QStringList ahead;
  for (const TDirItem &item : FItems) {
    QString ext;
    if (item.IsDir || !item.Stat.IsRegular() || !MatchesFileType(item.Name, FEntry, ext) ||
        TypeNotCompressed(FTask.NoCompTypes, ext))
      continue;
    // Announced as the copy will read it (through a snapshot where one is used).
    ahead << FJob.ReadPathOf(FCtx.SrcDir + item.Name);
  }
  FJob.ZipArchive->AnnounceFiles(ahead, true);
}

// The lookups of the folder's files: those the threads made with its
// listing, or those a thread makes now while the walk goes through them.
void TBackupJob::TDirWalk::TakeFilesAhead(std::vector<TFileAhead> &Ahead,
                                          const QHash<QString, ArchiveRecord> *Records) {
  if (FPreFiles && FPreAhead.size() == FItems.size()) {
    // Looked up ahead as a whole. A linked subfolder has left a link
    // file among the copies meanwhile: those are looked up again.
    Ahead = std::move(FPreAhead);
    const bool linkFiles = std::any_of(
        FItems.begin(), FItems.end(), [](const TDirItem &i) { return i.IsDir && i.Stat.IsLink(); });
    if (!FPreCopies || linkFiles)
      for (TFileAhead &a : Ahead) a.DestValid = false;
    FCtx.Ahead = &Ahead;
    FCtx.AllAhead = true;
  } else if (FJob.StartLookahead(FCtx, FItems, Records, Ahead)) {
    FCtx.Ahead = &Ahead;
  }
}

// One file of the listing: erEndDirectory when the walk stops in it.
TBackupJob::TExamineResult TBackupJob::TDirWalk::ExamineListed(
    qsizetype Index, const std::vector<TFileAhead> &Ahead,
    const QHash<QString, ArchiveRecord> *Records) {
  const TDirItem &listed = FItems[size_t(Index)];
  FCtx.FileIndex = Index;
  FCtx.Taken = FCtx.Ahead && (FCtx.AllAhead || FJob.FLookahead->Take(Index));
  // A file listed without its status gets it now (the thread's where
  // it took it); one gone meanwhile or no plain file any more is
  // passed over, as the listing would have.
  TDirItem stated;
  if (!listed.Stated) {
    stated = listed;
    stated.Stated = true;
    if (FCtx.Taken) {
      if (!Ahead[size_t(Index)].SrcStatOk) return erNext;
      stated.Stat = Ahead[size_t(Index)].SrcStat;
    } else if (StatListedFile(FCtx, listed, stated.Stat) != 0 || !stated.Stat.IsRegular()) {
      return erNext;
    }
  }
  const TDirItem &item = listed.Stated ? listed : stated;
  FJob.WaitWhilePaused();
  if (FJob.FStopped) return erEndDirectory;
  // The lock file of a running backup is nobody's data.
  if (item.Name.compare(QStringLiteral("Corvane.lock"), Qt::CaseInsensitive) == 0) return erNext;
  const QString path = FCtx.SrcDir % item.Name;
  if (FJob.IsProtectedFile(path) || IsProgramFile(true, item.Name)) {
    FLog.WriteToLog(2, Indent6 + SafeFormat(_("Skipped, written by the backup: \"%s\""), {path}));
    return erNext;
  }
  const TExamineResult r = FJob.ExamineFile(FCtx, item, path, Records);
  if (r == erEndDirectory || FJob.FStopped) return erEndDirectory;
  if (r == erNext) FJob.HandleRequests();
  return r;
}

// F. End of the directory: its archive finished, then the times and
// attributes of its source and destination folders, once its copies are
// done. False: the walk stops.
bool TBackupJob::TDirWalk::EndFolder(bool FilesOk) {
  const TDestMethod method = FTask.DestMethod();
  if (FTask.BuFtp && FJob.FTP) FJob.FTP->SetValidDirectoryListing(false);
  if (ArchivePerRun(method) && FTask.EmptyDirs && FCtx.ZipCount == 0 && FJob.ZipArchive) {
    const QString removed = FJob.ZipArchive->RemLastDir();
    if (!removed.isEmpty())
      FLog.WriteToLog(3, Indent6 + SafeFormat(_("Empty directory was deleted: \"%s\""), {removed}));
  }
  if (ArchivePerDirectory(method) && FilesOk) FJob.FinishDirectoryZip(FCtx);
  TFolderEnd end;
  end.SrcDir = FCtx.SrcDir;
  end.DestDir = AddTrailingDelimiter(JoinPath(FCtx.DestBase, FCtx.SubDir));
  end.Attr = FDirAttr;
  end.Times = FDirTimes;
  end.IsRoot = FCtx.IsRoot;
  end.IsLink = FIsLink;
  end.DestMadeByRun = FJob.MadeByRun(FCtx);
  end.Counters = &FCounters;
  end.DestHandle = FCtx.DestHandle;
  const TNewCopiesFolder &held = FCtx.NewCopies;
  if (held.Handle && held.Medium == FJob.FMediumChanges &&
      held.Handle->Path() == WithoutTrailingDelimiters(end.DestDir)) {
    end.DestHeld = held.Handle;
    end.DestHasNoAcl = held.MadeByRun && held.NoDefaultAcl;
  } else if (end.DestMadeByRun && FTask.CopyPermissions && FCtx.DestHandle &&
             FCtx.DestHandle->Path() == WithoutTrailingDelimiters(end.DestDir)) {
    // A folder the run made for no copy of its own (one of folders): what
    // its parent passed on is known as well, and its permissions are
    // given through the walk's handle.
    end.DestHeld = FCtx.DestHandle;
    end.DestHasNoAcl = FJob.FDestChain.HasNoDefaultAcl(*FCtx.DestHandle);
  }
  if (SeparateFiles(method) && !FCtx.IsRoot && FJob.FAhead.HoldsSince(FCtx.AheadMark)) {
    // Copies still in flight need not hold the walk up: the folder's end
    // comes once they are done (an entry's root waits for them all). Only
    // the copies in the folder and below it change what its end sees: a
    // folder whose own are all done ends now, while copies of folders
    // before it are still being written.
    if (!FCtx.Folder) FCtx.Folder = FJob.MakeCopyFolder(FCtx);
    end.Folder = FCtx.Folder;
    TCopyAhead a;
    a.End = std::make_unique<TFolderEnd>(std::move(end));
    a.Folder = FCtx.Folder;
    FJob.FAhead.Push(std::move(a));
    return true;
  }
  // The folder keeps its archive bit when a file in it kept its own:
  // the last copy of the folder says so too.
  if (SeparateFiles(method) && !FinishFolderCopies()) return false;
  // The walk's look at the source is the one the end takes (not so for a
  // snapshot or another drive read in its place).
  if (FCtx.SrcFolder.IsOpen() && FCtx.SrcFolder.Path() == WithoutTrailingDelimiters(end.SrcDir))
    end.SrcFd = FCtx.SrcFolder.Fd();
  FJob.EndSourceFolder(end, FCtx.KeptArchiveBit);
  FJob.EndDestFolder(end);
  return true;
}

// The copies before the folder's end: an entry's root waits for all that
// are in flight; another folder only for the one that did not run ahead
// (it is the folder's own), as those ahead are of folders before it.
bool TBackupJob::TDirWalk::FinishFolderCopies() {
  if (FCtx.IsRoot) return FJob.FinishPendingCopy(FCtx);
  if (FJob.FinishCurrentCopy(FCtx)) return true;
  FJob.DropCopyInFlight();
  return false;
}

void TBackupJob::TDirWalk::Leave() {
  if (FTask.BuFtp && FJob.FTP && !ArchivePerRun(FTask.DestMethod())) FJob.LeaveFtpDirectory(FCtx);
  // An entry's backup is complete when its walk returns.
  if (FCtx.IsRoot && (FJob.FCopyProps.Valid || !FJob.FAhead.Empty()) &&
      !FJob.FinishPendingCopy(FCtx))
    return;
  GrowTotal();
}

// The total grows when more was found than the last scan counted.
void TBackupJob::TDirWalk::GrowTotal() {
  qint64 &total = FJob.TotalSize;
  if (!FJob.Settings.SizeProgress && FCounters.FoundCount > total) {
    total = FCounters.FoundCount;
    if (FJob.Progress) FJob.Progress->SetTotalAmount(FileCountText(qint32(total)));
  } else if (FJob.Settings.SizeProgress && FCounters.FoundBytes > total) {
    total = FCounters.FoundBytes;
    if (FJob.Progress) FJob.Progress->SetTotalAmount(FormatSize(total));
  }
}

// ---- The end of a folder ---------------------------------------------------------------

void TBackupJob::AbandonFolderFiles(const TDirContext &Ctx) {
  DropCopyInFlight();
  if (ArchivePerDirectory(Task.DestMethod()) && ZipArchive) AbandonDirectoryZip(Ctx);
}

void TBackupJob::EndSourceFolder(const TFolderEnd &End, bool KeptArchiveBit) {
  if (Task.ArchBit && !KeptArchiveBit && !End.IsRoot) {
    const int attr = FileGetAttrXL(End.SrcDir, true);
    if (attr >= 0 && (attr & faArchive)) {
      if (const int err =
              ChangeFileAttrXL(WithoutTrailingDelimiters(End.SrcDir), faArchive, true, true)) {
        ReportFailure(*End.Counters, QStringLiteral("B"),
                      SafeFormat(_("Error setting attributes of \"%s\""), {End.SrcDir}) +
                          QStringLiteral(" (") + FileAttrToStr(quint32(attr)) + ')',
                      err);
      }
    }
  }
}

bool TBackupJob::FolderHasSourcePermissions(const QString &Dest, const QString &Src,
                                            const FileStat &DestStat, const TFolderFds &Fds) {
  TAttributeNotes *const src = FSrcNotes.get(), *const dest = FDestNotes.get();
  FileStat srcStat;
  if (!src || !dest ||
      (Fds.Src >= 0 ? StatFd(Fds.Src, srcStat) : StatPath(Src, true, srcStat)) != 0 ||
      !srcStat.IsDir())
    return false;
  constexpr TAttributeNotes::TKind acls = TAttributeNotes::Acls;
  if (src->KnownWithout(srcStat, acls) && dest->KnownWithout(DestStat, acls)) {
    // Neither carries an ACL: the two looks hold all there is to copy.
    if (srcStat.Uid != DestStat.Uid || srcStat.Gid != DestStat.Gid ||
        (srcStat.Mode & 07777) != (DestStat.Mode & 07777))
      return false;
    src->NoteWithout(srcStat, acls);
    dest->NoteWithout(DestStat, acls);
    return true;
  }
  // Copied as always; where the source has no ACL (as a source noted
  // without one in this state has none still), the copy leaves the
  // destination with none, and a destination that the copy did not change
  // (its change time stayed) had none before it either.
  if (!src->KnownWithout(srcStat, acls) &&
      !(Fds.Src >= 0 ? HasNoAclXattrsFd(Fds.Src) : HasNoAclXattrs(Src)))
    return false;
  // A folder the run made where nothing passed an ACL on has none: owner,
  // group and mode are all there is to copy, through its descriptor.
  FileStat given = DestStat;
  const int err = Fds.Dest >= 0 && Fds.DestHasNoAcl
                      ? int(CopyPermissionsToFile(Src, Fds.Src, srcStat, Fds.Dest, Dest, given,
                                                  aclSourceHasNone | aclDestHasNone))
                      : CopyFilePermissionsXL(Src, Dest);
  if (err) {
    Log.WriteErrorToLog(6, QStringLiteral("B"), FileErrorText(FileWarning(errPermissions), Dest),
                        SafeFormat(_("System error: %s"), {SystemErrorMessage(quint32(err))}),
                        QString());
    return true;
  }
  src->NoteWithout(srcStat, acls);
  // (A folder that changed too late to be noted is not looked at again.)
  FileStat now;
  if (dest->MayNote(DestStat) &&
      (Fds.Dest >= 0 ? StatFd(Fds.Dest, now) : StatPath(Dest, false, now)) == 0 &&
      now.ChangeTime.tv_sec == DestStat.ChangeTime.tv_sec &&
      now.ChangeTime.tv_nsec == DestStat.ChangeTime.tv_nsec)
    dest->NoteWithout(DestStat, acls);
  return true;
}

void TBackupJob::GiveFolderSourceMode(const QString &Dest, const QString &Src,
                                      const FileStat &DestStat, const TFolderFds &Fds) {
  if (DestStat.IsLink()) return;  // the bits would go to the folder it names
  FDestChain.AclsChanged(Dest);
  const bool permissions =
      Task.CopyPermissions &&
      (SourceType == fsNtfs || SourceType == fsLtfs || SourceType == fsRemote ||
       SourceType == fsReFS || SourceType == fsBTRFS || SourceType == fsExt4);
  if (permissions) {
    if (FolderHasSourcePermissions(Dest, Src, DestStat, Fds)) return;
    if (const int err = CopyFilePermissionsXL(Src, Dest))
      Log.WriteErrorToLog(6, QStringLiteral("B"), FileErrorText(FileWarning(errPermissions), Dest),
                          SafeFormat(_("System error: %s"), {SystemErrorMessage(quint32(err))}),
                          QString());
    return;
  }
  // Never wider than the source folder, whose owner (who runs the backup)
  // keeps using it. The sticky bit stays with the write bits it restricts;
  // set-id bits are no protection and stay out. A destination that keeps
  // no modes (vfat, exFAT) refuses or ignores the change: nothing to say.
  FileStat srcStat;
  if ((Fds.Src >= 0 ? StatFd(Fds.Src, srcStat) : StatPath(Src, true, srcStat)) != 0 ||
      !srcStat.IsDir())
    return;
  const uint32_t mode = (srcStat.Mode & 01777) | 0700;
  if ((DestStat.Mode & 07777) == mode) return;
  if (Fds.Dest >= 0)
    (void)!::fchmod(Fds.Dest, mode_t(mode));
  else
    (void)!::chmod(EncodeFileName(MakeXlPath(WithoutTrailingDelimiters(Dest))).constData(),
                   mode_t(mode));
}

bool TBackupJob::FolderHasTimes(const FileStat &DestStat, const TFileTimestamps &Times) {
  return DestStat.LastWriteTime == Times.LastWriteTime &&
         Times.LastWriteTime.Ticks() <= CurrentFileTime().Ticks();
}

void TBackupJob::ForgetCopiesOfSwappedFolder(const TFolderEnd &End) {
  // Its copies, and those of the folders below it, went with the folder
  // and are not where the task keeps them: none counts for the archive
  // state. Replacements wait for no reset, and the sources of the whole
  // tree read as changed, so that the next run copies them again.
  const QString dest = AddTrailingDelimiter(End.DestDir);
  std::erase_if(FPendingResets, [&](const TPendingReset &R) {
    return AddTrailingDelimiter(R.Folder).startsWith(dest);
  });
  if (!Task.ArchBit) return;
  if (const auto store = GetArchiveStateStore(); store && store->ForgetTree(End.SrcDir) < 0)
    Log.WriteErrorToLog(QStringLiteral("B"),
                        SafeFormat(_("Error setting attributes of \"%s\""), {End.SrcDir}));
}

void TBackupJob::EndDestFolder(const TFolderEnd &End) {
  const QString &dd = End.DestDir;
  const quint32 dirAttr = End.Attr;
  const TFileTimestamps &dirTimes = End.Times;
  // One look at the destination folder serves its attributes and times; a
  // folder held open for its new copies, or by the walk, is changed through
  // its descriptor.
  const DirectoryHandle *held = End.DestHeld ? End.DestHeld.get() : End.DestHandle.get();
  const TFolderFds fds{End.SrcFd, held ? held->Fd() : -1, End.DestHeld && End.DestHasNoAcl};
  // An archive of the run holds the folder: a folder of that name at the
  // destination is none of the backup's.
  FileStat ddStat;
  bool found = false, replaced = false;
  if (!End.IsRoot && !Task.BuFtp && !ArchivePerRun(Task.DestMethod())) {
    if (End.DestHandle) {
      // The look by path that finds the folder held still standing there
      // is the look at it.
      replaced = !StillHeld(*End.DestHandle, dd, &ddStat);
      found = !replaced;
    } else {
      found = StatPath(dd, false, ddStat) == 0;
    }
  }
  if (replaced) {
    // Another process has put something else in the folder's place, or
    // moved it away, while the run was in it (the folder's copies went to
    // the folder itself, wherever it is now): whatever stands there now
    // gets nothing, and the copies are not where the task keeps them.
    ReportFailure(*End.Counters, QStringLiteral("B"),
                  SafeFormat(_("Destination folder \"%s\" was replaced during the backup"), {dd}));
    ForgetCopiesOfSwappedFolder(End);
  } else if (found && (ddStat.IsDir() || (ddStat.IsLink() && ddStat.LinkToDir))) {
    if (Task.EmptyDirs && DirectoryIsEmptyXL(dd)) {
      // Through the folder the walk holds and the one that holds it, opened
      // below the destination, never through a link.
      THeldFolders own(BaseDir);
      own.Hold(End.DestHandle);
      if (!Task.CopyNoAttributes) own.SetAttributes(WithoutTrailingDelimiters(dd), faArchive);
      if (const int err = own.RemoveFolder(dd)) {
        Log.WriteErrorToLog(QStringLiteral("B"),
                            SafeFormat(_("Error deleting directory: \"%s\""), {dd}) +
                                QStringLiteral(" (") + FileAttrToStr(dirAttr) + ')',
                            err);
        own.SetAttributes(WithoutTrailingDelimiters(dd), dirAttr);
      } else {
        ++FolderChanges;
        Log.WriteToLog(3, Indent6 + SafeFormat(_("Empty directory was deleted: \"%s\""), {dd}));
      }
    } else {
      THeldFolders own;
      own.Hold(End.DestHandle);
      if (!Task.CopyNoAttributes)
        SetFileAttributes(dd, dirAttr & ~quint32(faReparsePoint), false, QStringLiteral("B"),
                          &ddStat, End.DestMadeByRun, FDestNotes.get(), &own);
      // A folder that has the times already is left alone: nothing in it
      // changed, and a run with nothing to do writes nothing.
      if (dirTimes.Valid && (ddStat.IsLink() || !FolderHasTimes(ddStat, dirTimes))) {
        ++FolderChanges;
        if (const int err = fds.Dest >= 0
                                ? SetFileTimestampsFd(fds.Dest, dirTimes, true, Task.CreationTime)
                                : SetFileTimestampsXL(dd, dirTimes, true, Task.CreationTime, true))
          Log.WriteErrorToLog(6, QStringLiteral("B"), FileErrorText(FileWarning(errTimestamp), dd),
                              SafeFormat(_("System error: %s"), {SystemErrorMessage(quint32(err))}),
                              QString());
      }
      GiveFolderSourceMode(dd, End.SrcDir, ddStat, fds);
    }
  }
  FlushReplacedFolder(WithoutTrailingDelimiters(dd));
  if (Task.DeleteFile && (Task.DelSourceDelDir & ddEmptySubDirs) && !End.IsRoot && !End.IsLink) {
    if (const int err = RemoveDirectoryXL(End.SrcDir)) {
      Log.WriteErrorToLog(QStringLiteral("B"),
                          SafeFormat(_("Error deleting directory: \"%s\""), {End.SrcDir}) +
                              QStringLiteral(" (") + FileAttrToStr(dirAttr) + ')',
                          err);
    } else {
      Log.WriteToLog(3,
                     Indent6 + SafeFormat(_("Empty directory was deleted: \"%s\""), {End.SrcDir}));
    }
  }
}

// ---- One file ------------------------------------------------------------------------------

TBackupJob::TExamineResult TBackupJob::ExamineFile(TDirContext &Ctx, const TDirItem &Item,
                                                   const QString &SName,
                                                   const QHash<QString, ArchiveRecord> *Records) {
  const TExtensionList &Entry = *Ctx.Entry;
  TBackupCounters &C = *Ctx.Counters;
  if (Progress) Progress->SetStepProgress(0);
  QString destName = ChangeCase(Item.Name, Task.FnMode);
  if (Task.ReplMode == cpSimple) destName = MakeValidFileName(destName, Task.ReplChar);
  const QString &sName = SName;
  // Texts of log lines, made only for the lines that are written.
  const auto rel = [&]() -> QString { return Rel(Ctx.SrcBase, sName); };

  // A link to a file is backed up as the file it points to.
  TDirItem item = Item;
  if (item.Stat.IsLink()) {
    FileStat target;
    if (StatPath(sName, true, target) != 0 || !target.IsRegular()) {
      Log.WriteToLog(3, Indent6 + SafeFormat(_("Not selected: \"%s\""), {rel()}) +
                            QStringLiteral(" (") + _("link without target") + ')');
      return erNext;
    }
    item.Stat = target;
  }
  // Read through a snapshot, the file is what the snapshot holds: its
  // size and times are the snapshot's (a linked folder's listing, say, is
  // the live one's: a file made after the snapshot is not there).
  const QString readName = ReadPathOf(sName);
  const bool fromSnapshot = readName != sName;
  if (fromSnapshot) {
    FileStat inSnapshot;
    if (StatPath(readName, true, inSnapshot) != 0 || !inSnapshot.IsRegular()) {
      Log.WriteToLog(3, Indent6 + SafeFormat(_("Not selected: \"%s\""), {rel()}) +
                            QStringLiteral(" (") + _("not in the snapshot") + ')');
      return erNext;
    }
    item.Stat = inSnapshot;
  }
  // Looked up ahead on another thread while the run changed nothing since.
  const TFileAhead *ahead = Ctx.Taken ? &(*Ctx.Ahead)[size_t(Ctx.FileIndex)] : nullptr;
  const bool attrAhead = ahead && ahead->SrcAttrValid && !Item.Stat.IsLink() && !fromSnapshot;
  TFileInfo info;
  // The local times are made only when a time filter needs them (the copy
  // works with the file time).
  // (The notes know the entries of the tree, not what a link or a snapshot
  // leads to.)
  const bool direct = !Item.Stat.IsLink() && !fromSnapshot;
  FillFileInfo(Ctx.SrcDir, item,
               attrAhead ? FilterNeeds(Entry, Task) & ~quint32(fnAttributes)
                         : FilterNeeds(Entry, Task) | fnAttributes,
               Records, info, direct ? Ctx.SrcFolder.Fd() : -1, direct ? FSrcNotes.get() : nullptr,
               &sName);
  if (attrAhead) info.Attr = ahead->SrcAttr;
  if (Item.Stat.IsLink()) info.Attr = AttributesFromStat(sName, item.Stat, true);
  const qint64 size = info.Size;
  const quint32 attr = info.Attr;
  const auto attrText = [attr]() -> QString { return QLatin1Char(' ') + FileAttrToStr(attr); };
  const bool archiveBit = attr & faArchive;
  const TFileTimestamps stamps = TimestampsOf(item.Stat);

  bool selected = false;
  if (!(ArchivePerDirectory(Task.DestMethod()) && Entry.IncludeDirs && Ctx.IsRoot))
    selected = MatchesFileType(Item.Name, Entry) && MatchesFilters(info, Entry, Task);
  if (!selected) {
    ShowElapsed();
    Log.WriteToLog(3, Indent6 + SafeFormat(_("Not selected: \"%s\""), {rel()}) +
                          QStringLiteral(" (") + FormatSize(size) + attrText() + ')');
    return erNext;
  }
  if (Task.UseArch && (Task.OnlyArch || Task.ClearDest || IsZip(Task.DestMethod())) &&
      !archiveBit) {
    C.FoundBytes += size;
    ++C.FoundCount;
    ShowElapsed();
    Log.WriteToLog(
        3, Indent6 + SafeFormat(_("Skipped - archive bit not set at source: \"%s\""), {rel()}));
    return erNext;
  }
  // (The file's type only tells whether it is packed.)
  const bool compress =
      Task.Compress && !TypeNotCompressed(Task.NoCompTypes, FileTypeOf(Item.Name));
  const bool encrypt = Encryption != nullptr;

  TCopyProps p;
  p.SName = sName;
  p.RName = readName;
  p.DDir = Ctx.DestDir;
  p.SInfo = info;
  p.SStat = item.Stat;
  p.Listed = !Item.Stat.IsLink() && readName == sName;
  p.Timestamps = stamps;
  p.Valid = true;
  p.CRatio = -1;
  p.Compress = compress;
  p.Encrypt = encrypt;

  // a. Into a zip archive.
  if (IsZip(Task.DestMethod())) return AddFileToZip(Ctx, p, destName, Item.Name);

  // b. An FTP destination.
  if (Task.BuFtp)
    return ExamineFtpFile(Ctx, p, destName, rel(), compress, Task.Compress && Task.CompressAsZip,
                          encrypt);

  // c. A local or network folder.
  return ExamineLocalFile(Ctx, p, destName, ahead);
}

TBackupJob::TExamineResult TBackupJob::AddFileToZip(TDirContext &Ctx, TCopyProps &P,
                                                    const QString &EntryName,
                                                    const QString &ItemName) {
  TBackupCounters &C = *Ctx.Counters;
  const qint64 size = P.SInfo.Size;
  const auto rel = [&]() -> QString { return Rel(Ctx.SrcBase, P.SName); };
  C.FoundBytes += size;
  ++C.FoundCount;
  P.DName = EntryName;
  FCopyProps = P;
  // The entry is the destination: errors of that side name it.
  FCopyProps.TName = rel();
  if (Progress) Progress->UpdatePrompt(ssFile, P.SName, QString(), size);
  Log.WriteToLog(3, Indent6 + _("Add to zip archive: ") + EntryName);
  TCopyVerdict result = TCopyVerdict::Copied();
  if (!ZipArchive) {
    result = TCopyVerdict::Of(FileError(errCreateFile) | feZip);
    Log.WriteErrorToLog(QStringLiteral("B"), FileErrorText(result.Code(), rel()));
  } else {
    try {
      Win32FindData data;
      FillFindData(ItemName, P.SStat, P.SInfo.Attr, data);
      int ratio = -1;
      ZipArchive->AddFileFrom(P.RName, P.SName, data, ratio, P.Compress);
      FCopyProps.CRatio = ratio;
      ++Ctx.ZipCount;
    } catch (const EZipError &e) {
      result = TCopyVerdict::Of(e.ZipError != 0 ? e.ZipError : (FileError(errWriteFile) | feZip));
      if (result.Number() == errDiskFull) result = TCopyVerdict::DestinationFull();
      FCopyProps.ErrMsg = e.SysErrorMsg.isEmpty() ? e.Message() : e.SysErrorMsg;
      Log.WriteErrorToLog(3, QStringLiteral("B"), FileErrorText(result.Code(), rel()),
                          FCopyProps.ErrMsg, QString());
    } catch (const Exception &e) {
      result = TCopyVerdict::Of(FileError(errWriteFile) | feZip);
      FCopyProps.ErrMsg = e.Message();
      Log.WriteErrorToLog(3, QStringLiteral("B"), FileErrorText(result.Code(), rel()),
                          FCopyProps.ErrMsg, QString());
    }
  }
  const TCopyNext next = ProcessCopyResult(Ctx, result);
  FCopyProps.Valid = false;
  if (next == TCopyNext::EndDirectory) return erEndDirectory;
  UpdateTotalProgress(C);
  return erNext;
}

TBackupJob::TExamineResult TBackupJob::ExamineLocalFile(TDirContext &Ctx, TCopyProps &P,
                                                        const QString &Name,
                                                        const TFileAhead *Ahead) {
  TBackupCounters &C = *Ctx.Counters;
  const qint64 size = P.SInfo.Size;
  const bool compress = P.Compress, encrypt = P.Encrypt;
  TLocalCopy F =
      LocalCopyIn(Ctx.DestDir, Name, compress, Task.Compress && Task.CompressAsZip, encrypt);
  // A name this run has written in the folder is looked at afresh, once the
  // copies in flight have written it.
  const bool written = Ctx.DestChanged || Ctx.Written.contains(F.Name + F.Packing);
  if (written && !FAhead.Empty() && !FinishPendingCopy(Ctx)) return erEndDirectory;
  // A folder this run has made holds only what the run has written there.
  // Any other name is looked up ahead on another thread; else through one
  // descriptor of the destination folder for all its files (it may come
  // into being only with the first copy).
  bool folderMissing = false;
  if (!written && MadeByRun(Ctx)) {
    F.Exists = false;
  } else if (!written && Ahead && Ahead->DestValid && Ahead->DestName == F.Name + F.Packing) {
    F.Exists = Ahead->DestFound;
    F.Dst = Ahead->Dest;
  } else {
    if (!Ctx.DestFolder.IsOpen())
      folderMissing = !Ctx.DestFolder.Open(Ctx.DestDir) && errno == ENOENT;
    F.Exists = Ctx.DestFolder.IsOpen() ? Ctx.DestFolder.ReadFileInfo(F.Name + F.Packing, F.Dst)
                                       : ReadFileInfoXL(F.EName, F.Dst);
  }
  // A folder the run has made, or one that is not there yet, holds no
  // other form of the file.
  F.NoOtherForms = MadeByRun(Ctx) || folderMissing;
  const TLocalFacts facts = LocalFileFacts(Task, IgnoreHour, TargetType, P.SName, P.SInfo, F);
  const TCopyDecision decision = DecideLocalFile(facts);
  if (decision.Action == TCopyAction::Copy) {
    const TExamineResult r = CopyLocalFile(Ctx, P, F, decision);
    if (r != erNext) return r;
  } else {
    KeepLocalFile(Ctx, P, F, decision);
  }
  C.FoundBytes += size;
  ++C.FoundCount;
  return erNext;
}

TBackupJob::TExamineResult TBackupJob::CopyLocalFile(TDirContext &Ctx, TCopyProps &P,
                                                     const TLocalCopy &F, const TCopyDecision &D) {
  TBackupCounters &C = *Ctx.Counters;
  const QString &sName = P.SName;
  const qint64 size = P.SInfo.Size;
  const quint32 attr = P.SInfo.Attr;
  const bool compress = P.Compress;
  const bool encrypt = P.Encrypt;
  const auto rel = [&]() -> QString { return Rel(Ctx.SrcBase, sName); };
  const auto attrText = [attr]() -> QString { return QLatin1Char(' ') + FileAttrToStr(attr); };
  const auto srcTime = [&] { return TimeStampText(FileTimeToLocalDateTime(P.SInfo.FileTime)); };
  // Security copies may take names in the folder.
  if (Task.BakFiles) Ctx.DestChanged = true;
  P.EName = F.EName;
  P.TName = F.EName;
  const bool copyAhead = MayCopyAhead(P);
  if (!MakeRoomForCopy(Ctx, F.EName, F.Exists, copyAhead)) return erEndDirectory;
  if (FStopped) return erEndDirectory;
  // A replacement is written beside the old copy under a name of ours:
  // never the copy of a source file of that name ("notes.txt.tmp").
  QString TName = F.EName;
  if (F.Exists) {
    TName.clear();
    for (const char *suffix : {".tmp", ".~tmp"}) {
      if (FileExistsXL(sName + F.Packing + QLatin1String(suffix), false)) continue;
      TName = F.EName + QLatin1String(suffix);
      break;
    }
  }
  if (Log.CurrentLogMode() == lmVerbose) {
    Log.WriteToLog(3, Indent6 +
                          SafeFormat(CopyActionText(false, compress, encrypt),
                                     {rel(), FormatSize(size), TName}) +
                          QStringLiteral(" [") + OptionLetters(compress, encrypt) + ']');
    QString to;
    switch (F.Cmp.CompareState) {
      case csMissing: to = _("not present"); break;
      case csArchiveBit: to = _("Archive bit is set"); break;
      case csSizes:
        to = QLatin1Char('(') +
             FormatSize(F.PackedSize >= 0 ? F.PackedSize
                                          : PackedOriginalSize(F.EName, F.Dst.Size, compress,
                                                               F.ZipOne, encrypt)) +
             QLatin1Char(')');
        break;
      default: to = TimeStampText(FileDateTimeOrDefaultXL(F.EName, QDateTime())); break;
    }
    Log.WriteToLog(
        3, Indent9 + attrText() + QLatin1Char(' ') + srcTime() + QStringLiteral(" -> ") + to);
  }
  if (Progress) Progress->UpdatePrompt(ssFile, sName, QString(), size);
  if (Ctx.DestDir != CurDir) {
    bool made = false;
    // The walk has made or opened the folder when it entered it: one the
    // chain holds still is not asked for again.
    const bool held = Ctx.DestHandle && FDestChain.Held(Ctx.DestDir) == Ctx.DestHandle;
    if (!held && !MakeDestFolder(Ctx, &made)) {
      ReportFailure(C);
      return erEndScan;
    }
    if (made) {
      Ctx.DestMadeByRun = true;
      Ctx.DestMedium = FMediumChanges;
    }
    SetParentDirTimes(Ctx);
    CurDir = Ctx.DestDir;
  }
  P.Decision = D;
  for (qsizetype i = 0; i < CopyFormCount; ++i)
    if (D.OtherForms & (1u << i)) Ctx.Written << F.Name + QLatin1String(CopyFormSuffixes[i]);
  // A file under our temporary name is what an interrupted run left.
  if (F.Exists && !TName.isEmpty() && TName != F.EName) DeleteLeftover(Ctx.DestHandle.get(), TName);
  if (TName.isEmpty()) {
    // Both names of ours belong to copies of source files here.
    ReportFailure(C, QStringLiteral("B"),
                  SafeFormat(_("Error creating \"%s\""), {F.EName + QStringLiteral(".tmp")}),
                  int(WinError::FileExists));
  } else if (!compress && size > 4294967295LL && size >= GetDiskFreeBytes(Ctx.DestDir)) {
    ReportFailure(C, QStringLiteral("B"),
                  SafeFormat(_("Not enough free space on \"%s\" to copy file \"%s\""),
                             {DriveOfPath(Ctx.DestDir), F.EName}) +
                      QStringLiteral(" (") + FormatSize(size) + ')');
  } else {
    P.DName = F.DName;
    P.EName = F.EName;
    P.TName = TName;
    P.DExist = F.Exists;
    P.LwTime = F.Dst.FileTime;
    P.DHandle = Ctx.DestHandle;
    Ctx.Written << F.Name + F.Packing;
    // A replacement writes its temporary name too (a new copy's is its own).
    if (TName != F.EName) Ctx.Written << TName.mid(TName.lastIndexOf(u'/') + 1);
    // A plain copy where nothing is goes through the folder held open.
    const bool held = !F.Exists && !compress && !encrypt && !Task.Verify;
    if (held && !Ctx.NewCopies.Handle) OpenNewCopiesFolder(Ctx, P);
    // A plain copy reads its listed source where the walk found it.
    if (P.Listed && !compress && !encrypt && !Task.Verify) P.SrcFolder = SourceCopiesFolder(Ctx);
    // The examination is done with P.
    StartCopy(std::move(P), copyAhead ? &Ctx : nullptr, held ? &Ctx.NewCopies : nullptr);
  }
  return erNext;
}

void TBackupJob::KeepLocalFile(TDirContext &Ctx, TCopyProps &P, const TLocalCopy &F,
                               const TCopyDecision &D) {
  TBackupCounters &C = *Ctx.Counters;
  const QString &sName = P.SName;
  const qint64 size = P.SInfo.Size;
  const quint32 attr = P.SInfo.Attr;
  const bool archiveBit = attr & faArchive;
  const auto rel = [&]() -> QString { return Rel(Ctx.SrcBase, sName); };
  const auto attrText = [attr]() -> QString { return QLatin1Char(' ') + FileAttrToStr(attr); };
  const auto srcTime = [&] { return TimeStampText(FileTimeToLocalDateTime(P.SInfo.FileTime)); };
  if (D.Action == TCopyAction::SetAttributes) {
    Ctx.Written << F.Name + F.Packing;
    quint32 newAttr = attr;
    if (Task.NoArchive) newAttr &= ~quint32(faArchive);
    Log.WriteToLog(3, Indent9 + attrText() + QLatin1Char(' ') + srcTime() + QStringLiteral(" -> ") +
                          FileAttrToStr(newAttr) + QLatin1Char(' ') +
                          TimeStampText(FileTimeToLocalDateTime(F.Dst.FileTime)));
    SetFileAttributes(F.EName, newAttr, true, QStringLiteral("B"));
  } else if (D.Action == TCopyAction::RefuseTooLarge) {
    Log.WriteErrorToLog(
        QStringLiteral("B"),
        SafeFormat(_("File size exceeds maximum of 4GB for FAT32 destinations: \"%s\""), {rel()}) +
            QStringLiteral(" (") + FormatSize(size) + ')');
    C.FailedBytes += size;
    ReportFailure(C);
  } else if (D.Action == TCopyAction::UpToDate) {
    if (F.Exists && Task.BakFiles) Ctx.DestChanged = true;
    if (F.Exists) RemoveOldSecurityCopies(Ctx.DestDir, Ctx.DestBase, F.DName, F.EName);
    bool reset = false;
    if (D.Reason != TSkipReason::ArchiveBitNotSet && Task.ArchBit && archiveBit) {
      if (const int err = ChangeFileAttrXL(sName, faArchive, true, true)) {
        ReportFailure(C, 6, QStringLiteral("B"),
                      FileErrorText(FileWarning(errAttributes), sName, FileAttrToStr(attr)),
                      SafeFormat(_("System error: %s"), {SystemErrorMessage(quint32(err))}),
                      QString());
      } else {
        reset = true;
      }
    }
    const auto upToDate = [&] {
      return SafeFormat(_("File at destination is up to date: \"%s\""), {rel()}) +
             QStringLiteral(" (") + FormatSize(size) + ')' +
             (reset ? QStringLiteral(" (A)") : QString());
    };
    if (Log.CurrentLogMode() == lmVerbose) {
      if (D.Reason == TSkipReason::ArchiveBitNotSet) {
        Log.WriteToLog(
            3, Indent6 + SafeFormat(_("Skipped - archive bit not set at source: \"%s\""), {rel()}));
      } else {
        Log.WriteToLog(3, Indent6 + upToDate());
        Log.WriteToLog(3, Indent9 + attrText() + QLatin1Char(' ') + srcTime() +
                              QStringLiteral(" <-> ") +
                              TimeStampText(FileTimeToLocalDateTime(F.Dst.FileTime)));
      }
    } else if (Log.CurrentLogMode() == lmLong && (Log.ActMode() & lmWarnings)) {
      Log.WriteToLog(2, QStringLiteral("      * ") + upToDate());
    }
  }
  ShowElapsed();
  UpdateTotalProgress(C);
}

QString TBackupJob::LocalCopyName(const QString &Name) const {
  return TCopyNaming(Task, Encryption != nullptr).Name(Name);
}

bool TBackupJob::StartLookahead(TDirContext &Ctx, const std::vector<TDirItem> &Items,
                                const QHash<QString, ArchiveRecord> *Records,
                                std::vector<TFileAhead> &Ahead) {
  // Handing a folder of a few files to the thread costs more than it saves.
  constexpr qsizetype MinFiles = 8;
  if (Task.BuFtp || IsZip(Task.DestMethod())) return false;
  // Security copies that age out are deleted by name while the files are
  // examined: their folder is looked up one by one.
  const TSecSettings &sec = Task.BakSec;
  if (Task.BakFiles && sec.AgeInWeeks >= 1 && sec.DirMode != sdRootDate) return false;
  const qsizetype files =
      std::count_if(Items.begin(), Items.end(), [](const TDirItem &i) { return !i.IsDir; });
  if (files < MinFiles) return false;
  // The destination folder may come into being only with the first copy,
  // and one the run has made holds nothing to look up: then only the
  // sources are looked up ahead.
  if (!MadeByRun(Ctx) && !Ctx.DestFolder.IsOpen()) Ctx.DestFolder.Open(Ctx.DestDir);
  const TFolderLookup *dest =
      !MadeByRun(Ctx) && Ctx.DestFolder.IsOpen() ? &Ctx.DestFolder : nullptr;
  Ahead.assign(Items.size(), TFileAhead{});
  for (size_t i = 0; i < Items.size(); ++i)
    if (!Items[i].IsDir && dest) Ahead[i].DestName = LocalCopyName(Items[i].Name);
  const QString srcDir = Ctx.SrcDir;
  const int srcFd = Ctx.SrcFolder.Fd();
  TAttributeNotes *notes = FSrcNotes.get();
  if (!FLookahead) FLookahead = std::make_unique<TLookahead>();
  FLookahead->Start(qsizetype(Items.size()), [&Items, &Ahead, Records, srcDir, srcFd, dest,
                                              notes](qsizetype Index) {
    const TDirItem &listed = Items[size_t(Index)];
    if (!listed.IsDir)
      LookFileAhead(srcDir, srcFd, listed, Records, dest, notes, Ahead[size_t(Index)]);
  });
  return true;
}

TFolderAhead::~TFolderAhead() {
  if (SrcFd >= 0) ::close(SrcFd);
}

// What the threads that look folders up ahead take of the entry being
// walked: their own copies, as the walk's may change meanwhile.
struct TFolderAheadSetup {
  QString SrcBase;
  QString DestBase;
  bool IncludeDirs = false;
  TTagList Tags;
  std::vector<std::pair<quint64, quint64>> Protected;
  TCopyNaming Naming;
  // The copies are looked up (no security copies, which may go into
  // folders the walk comes to later).
  bool Copies = false;
  qint32 Medium = 0;
  std::shared_ptr<TAttributeNotes> SrcNotes, DestNotes;

  TFolderAheadSetup(const TBackupTaskModel &Task, bool Encrypt) : Naming(Task, Encrypt) {}
};

namespace {

// The threads that look folders up ahead: none on a machine of one or two
// processors, where the walk's own thread and the one of TLookahead use
// them already (tests that settle each batch have one everywhere).
int FolderAheadThreads() {
  static const int cores = QThread::idealThreadCount();
  static const int threads = cores < 3 ? 0 : qMin(cores - 1, 2);
  return TWalkAhead::Settling() ? qMax(threads, 1) : threads;
}

// The subfolders of a listing (of SubDir) that the walk will enter, as
// pieces to look up ahead; ChildSelected as the walk passes it to them.
void ListFoldersAhead(const TFolderAheadSetup &S, const QString &SubDir,
                      const std::vector<TDirItem> &Items, bool ChildSelected,
                      std::vector<std::unique_ptr<TFolderAhead>> &Folders) {
  Folders.clear();
  for (size_t i = 0; i < Items.size(); ++i) {
    const TDirItem &item = Items[i];
    // Links take steps of their own; the walk's destination is not entered.
    if (!item.IsDir || item.Stat.IsLink()) continue;
    if (std::find(S.Protected.begin(), S.Protected.end(),
                  std::make_pair(quint64(item.Stat.Device), quint64(item.Stat.Inode))) !=
        S.Protected.end())
      continue;
    const QString subDir = JoinPath(SubDir, item.Name);
    const QString srcDir = AddTrailingDelimiter(JoinPath(S.SrcBase, subDir));
    // The selection of the folder, as the walk makes it when it enters: a
    // folder the walk only goes through is listed, its files not looked up.
    const bool selected =
        S.IncludeDirs ? ChildSelected || S.Tags.Contains(srcDir) : !S.Tags.Contains(srcDir);
    if (!selected && !S.IncludeDirs) continue;
    auto f = std::make_unique<TFolderAhead>();
    f->SrcDir = srcDir;
    f->DestDir = WithoutTrailingDelimiters(JoinPath(S.DestBase, subDir));
    f->SubDir = subDir;
    f->Medium = S.Medium;
    f->Files = selected;
    f->Item = i;
    Folders.push_back(std::move(f));
  }
}

// One folder looked up ahead, on a thread of TWalkAhead: its listing, its
// files and their copies, and the batch of its own subfolders.
TWalkPiece LookFolderAhead(const std::shared_ptr<const TFolderAheadSetup> &S, TFolderAhead &F) {
  F.Error = ReadDirItemsOf(F.SrcDir, F.Items, true, &F.SrcFd, F.Device, F.Inode);
  if (F.Error != 0) return {1, 0, {}};
  SortByName(F.Items);
  F.Ahead.assign(F.Items.size(), TFileAhead{});
  TFolderLookup dest(false);  // a copy's archive bit is never asked
  dest.SetNotes(S->DestNotes.get());
  F.Copies = S->Copies && F.Files && dest.Open(F.DestDir);
  // The archive bits of the folder's entries in one query, as the walk
  // reads them: the walk writes records only of folders it is in, never of
  // one it has yet to enter.
  QHash<QString, ArchiveRecord> records;
  const QHash<QString, ArchiveRecord> *recordsPtr = nullptr;
  if (const auto store = GetArchiveStateStore()) {
    records = store->FolderRecords(WithoutTrailingDelimiters(F.SrcDir));
    recordsPtr = &records;
  }
  for (size_t i = 0; i < F.Items.size(); ++i) {
    const TDirItem &item = F.Items[i];
    TFileAhead &a = F.Ahead[i];
    if (item.IsDir) {
      a.SrcAttr = ListedDirAttributes(F.SrcDir, F.SrcFd, item, recordsPtr, S->SrcNotes.get());
      a.SrcAttrValid = true;
      continue;
    }
    if (!F.Files) continue;
    if (F.Copies) a.DestName = S->Naming.Name(item.Name);
    LookFileAhead(F.SrcDir, F.SrcFd, item, recordsPtr, F.Copies ? &dest : nullptr,
                  S->SrcNotes.get(), a);
  }
  TWalkPiece piece;
  piece.Weight = qsizetype(F.Items.size()) + 1;
  ListFoldersAhead(*S, F.SubDir, F.Items, F.Files, F.Children);
  if (!F.Children.empty()) {
    piece.Children = qsizetype(F.Children.size());
    TFolderAhead *f = &F;
    piece.Look = [S, f](qsizetype Index) {
      return LookFolderAhead(S, *f->Children[size_t(Index)]);
    };
  }
  return piece;
}

}  // namespace

bool TBackupJob::MayLookFoldersAhead() const {
  // Folders read through a snapshot are listed on the run's own thread.
  return FolderAheadThreads() > 0 && !Task.BuFtp && SeparateFiles(Task.DestMethod()) &&
         !Task.UseJunctions && !SnapshotPath;
}

quint64 TBackupJob::PushFoldersAhead(const TDirContext &Ctx, const TWalkKey &Key,
                                     const std::vector<TDirItem> &Items, bool ChildSelected,
                                     std::vector<std::unique_ptr<TFolderAhead>> &Folders) {
  if (!FAheadSetup || FAheadSetup->Medium != FMediumChanges) {
    auto setup = std::make_shared<TFolderAheadSetup>(Task, Encryption != nullptr);
    setup->SrcBase = Ctx.SrcBase;
    setup->DestBase = Ctx.DestBase;
    setup->IncludeDirs = Ctx.Entry->IncludeDirs;
    setup->Tags = Ctx.Entry->SubDirList;
    setup->Protected = FProtectedDirs;
    setup->Copies = !Task.BakFiles;
    setup->Medium = FMediumChanges;
    setup->SrcNotes = FSrcNotes;
    setup->DestNotes = FDestNotes;
    FAheadSetup = std::move(setup);
  }
  ListFoldersAhead(*FAheadSetup, Ctx.SubDir, Items, ChildSelected, Folders);
  if (Folders.empty()) return 0;
  if (!FWalkAhead) FWalkAhead = std::make_unique<TWalkAhead>(FolderAheadThreads());
  std::shared_ptr<const TFolderAheadSetup> setup = FAheadSetup;
  std::vector<std::unique_ptr<TFolderAhead>> *folders = &Folders;
  return FWalkAhead->Push(Key, qsizetype(Folders.size()), [setup, folders](qsizetype Index) {
    return LookFolderAhead(setup, *(*folders)[size_t(Index)]);
  });
}

bool TBackupJob::FinishCurrentCopy(TDirContext &Ctx) {
  while (FCopyThread && FCopyProps.Valid) {
    const TCopyVerdict result = FinishCopy(Ctx);
    if (result.IsFull() && FCopyMedium < FMediumChanges && !FStopped) {
      // Started on the medium that was full: once more on the new one.
      FCopyProps.DHandle.reset();
      StartCopy(FCopyProps);
      continue;
    }
    const TCopyNext next = ProcessCopyResult(Ctx, result);
    if (next == TCopyNext::CopyAgain) {
      // A new medium: the same file once more.
      ++FMediumChanges;
      FCopyProps.DHandle.reset();
      StartCopy(FCopyProps);
      continue;
    }
    FCopyProps.Valid = false;
    UpdateTotalProgress(*Ctx.Counters);
    return next != TCopyNext::EndDirectory;
  }
  return true;
}

std::shared_ptr<TCopyFolder> TBackupJob::MakeCopyFolder(TDirContext &Ctx) const {
  auto folder = std::make_shared<TCopyFolder>();
  folder->SrcBase = Ctx.SrcBase;
  folder->DestBase = Ctx.DestBase;
  folder->SubDir = Ctx.SubDir;
  folder->Prompt = Ctx.Prompt;
  folder->Counters = Ctx.Counters;
  folder->Live = &Ctx;
  return folder;
}

bool TBackupJob::FinishOldestAhead() { return FinishAhead(FAhead.TakeOldest()); }

bool TBackupJob::FinishAhead(TCopyAhead A) {
  TCopyFolder &folder = *A.Folder;
  if (A.End) {
    EndSourceFolder(*A.End, folder.KeptArchiveBit);
    EndDestFolder(*A.End);
    return true;
  }
  // A folder the walk has left gets a context of what its copies need.
  TDirContext left;
  if (!folder.Live) {
    left.SrcBase = folder.SrcBase;
    left.DestBase = folder.DestBase;
    left.SubDir = folder.SubDir;
    left.Prompt = folder.Prompt;
    left.Counters = folder.Counters;
    left.KeptArchiveBit = folder.KeptArchiveBit;
    left.DestChanged = true;
  }
  TDirContext &ctx = folder.Live ? *folder.Live : left;
  FCopyProps = A.Props;
  FCopyMedium = A.Medium;
  SetCopyThread(std::move(A.Thread));
  const bool ok = FinishCurrentCopy(ctx);
  if (!folder.Live) folder.KeptArchiveBit = left.KeptArchiveBit;
  return ok;
}

bool TBackupJob::FinishPendingCopy(TDirContext &Ctx) {
  if (!FinishCurrentCopy(Ctx)) {
    DropCopyInFlight();
    return false;
  }
  while (!FAhead.Empty()) {
    // After a stop the copies that were complete are finished, the others
    // dropped without a word, as the one in flight.
    if (FStopped || !FinishOldestAhead()) {
      DropCopyInFlight();
      return false;
    }
  }
  return true;
}

bool TBackupJob::MakeRoomForCopy(TDirContext &Ctx, const QString &EName, bool Replaces,
                                 bool Ahead) {
  if (!FinishCurrentCopy(Ctx)) {
    DropCopyInFlight();
    return false;
  }
  // The names the copy may write: its own, and the temporary names of a
  // replacement.
  const auto mine = [&](const QString &Name) {
    if (Name == EName) return true;
    if (!Replaces || !Name.startsWith(EName)) return false;
    const QStringView rest = QStringView(Name).mid(EName.size());
    return rest == QLatin1String(".tmp") || rest == QLatin1String(".~tmp");
  };
  const auto writes = [&](const TCopyAhead &A) {
    return A.Thread && (mine(A.Props.EName) || mine(A.Props.TName));
  };
  if (!Ahead || FAhead.Any(writes)) return FinishPendingCopy(Ctx);
  while (FAhead.Full()) {
    if (FStopped || !FinishOldestAhead()) {
      DropCopyInFlight();
      return false;
    }
  }
  return true;
}

void TBackupJob::DropCopyInFlight() {
  if (FCopyThread) {
    // The worker was told to stop by the cancel; it ends at its next block
    // and leaves nothing under the destination's name.
    FCopyThread->CancelThread();
    QString err;
    int ratio;
    WaitForCopyThread(err, ratio);
    FCopyProps.Valid = false;
  }
  // A copy that was complete before the stop is in place under its name
  // (or its temporary name): it is finished like any other, so that the
  // destination, the counts and the log tell what is there; a folder whose
  // copies all came through gets its end. The others left nothing behind,
  // and nothing after the first of them is a finished folder.
  FAhead.Abandon([this](TCopyAhead A) {
    FinishAhead(std::move(A));
    FCopyProps.Valid = false;
  });
}

namespace {

// Paths as prefixes of one path: a folder's parents are looked at without
// a string made for each (only a folder whose time is set gets one).

// The size of the part of A (with a trailing "/") that B (the same) shares
// in whole folders: CommonPath's size.
qsizetype CommonFoldersSize(QStringView A, QStringView B) {
  const qsizetype n = std::min(A.size(), B.size());
  qsizetype shared = 0, i = 0;
  for (; i < n && A[i] == B[i]; ++i)
    if (A[i] == u'/') shared = i + 1;
  if (i < n) return shared;
  // One is the start of the other: the character after it in each (the
  // trailing "/" where the path has none), 0 past both ends.
  const auto next = [n](QStringView P) -> char16_t {
    if (n < P.size()) return P[n].unicode();
    return P.isEmpty() || P.endsWith(u'/') ? u'\0' : u'/';
  };
  return next(A) == u'/' && next(B) == u'/' ? n + 1 : shared;
}

// The size of Path with a trailing "/".
qsizetype DelimitedSize(QStringView Path) {
  return Path.size() + (Path.isEmpty() || Path.endsWith(u'/') ? 0 : 1);
}

// Whether Path with a trailing "/" lies in Dir, which has one (IsPathInDir).
bool DelimitedInDir(QStringView Dir, QStringView Path) {
  if (Dir.isEmpty()) return false;
  if (Dir.size() <= Path.size()) return Path.startsWith(Dir);
  return DelimitedSize(Path) == Dir.size() && Dir.startsWith(Path);
}

// The size of GetParentDir of Path's first Size characters (a prefix of it).
qsizetype ParentSize(QStringView Path, qsizetype Size) {
  QStringView p = Path.left(Size);
  if (p.size() > 1 && p.endsWith(u'/')) p.chop(1);
  const qsizetype last = p.lastIndexOf(u'/');
  return last >= 1 ? last : last == 0 ? 1 : p.size();
}

// The size of Path's first Size characters without trailing "/" (WithoutTrailing).
qsizetype TrimmedSize(QStringView Path, qsizetype Size) {
  while (Size > 1 && Path[Size - 1] == u'/') --Size;
  return Size;
}

}  // namespace

void TBackupJob::SetParentDirTimes(const TDirContext &Ctx) {
  const qsizetype common = CommonFoldersSize(Ctx.DestDir, CurDir);
  const QStringView src = QStringView(Ctx.SrcDir).left(TrimmedSize(Ctx.SrcDir, Ctx.SrcDir.size()));
  const QString &dest = Ctx.DestDir;
  const QString srcBase = AddTrailingDelimiter(Ctx.SrcBase);
  qsizetype s = src.size(), d = dest.size();
  // Up to the part the new folder shares with the last one, and never above
  // the entry's source (nothing to take times from there). The new folder
  // itself is left: the copy about to be made in it changes its time again,
  // and its end gives it the source's once its copies stand.
  bool leaf = true;
  while (DelimitedSize(QStringView(dest).left(d)) > common &&
         DelimitedInDir(srcBase, src.left(s))) {
    if (!std::exchange(leaf, false)) SetDirTimesFromSource(src.left(s).toString(), dest.left(d));
    const qsizetype ps = ParentSize(src, s), pd = ParentSize(dest, d);
    if (ps == 0 || pd == 0 || ps == s || pd == d) break;
    s = TrimmedSize(src, ps);
    d = TrimmedSize(dest, pd);
  }
}

void TBackupJob::SetDirTimesFromSource(const QString &Src, const QString &Dest) {
  const TFileTimestamps times = GetDirTimestampsXL(Src, true);
  if (!times.Valid) return;
  // Through the folder the chain holds on the way to the new one.
  const std::shared_ptr<const DirectoryHandle> held = FDestChain.Held(Dest);
  if (const int err = held ? SetFileTimestampsFd(held->Fd(), times, false, Task.CreationTime)
                           : SetDirTimestampsXL(Dest, times, false, Task.CreationTime))
    Log.WriteErrorToLog(6, QStringLiteral("B"), FileErrorText(FileWarning(errTimestamp), Dest),
                        SafeFormat(_("System error: %s"), {SystemErrorMessage(quint32(err))}),
                        QString());
  else if (Log.Writes(3))
    Log.WriteToLog(3, Indent6 + SafeFormat(_("Set timestamp: \"%s\" => %s"),
                                           {Dest, FileTimeToStr(times.LastWriteTime)}));
}

int TBackupJob::ReplaceSplitZip(const QString &Temp, const QString &Final) {
  // In the folder the walk holds where it holds it (the temporary archive
  // lies beside the final one).
  const qsizetype slash = Final.lastIndexOf(u'/');
  const QString folder = slash <= 0 ? QStringLiteral("/") : Final.left(slash);
  const std::shared_ptr<const DirectoryHandle> held = FDestChain.Held(folder);
  const int fd = held ? held->Fd()
                      : ::open(EncodeFileName(MakeXlPath(folder)).constData(),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return int(LastWinError());
  const int err =
      int(ReplaceSplitZipAt(fd, Temp.mid(Temp.lastIndexOf(u'/') + 1), Final.mid(slash + 1)));
  if (!held) ::close(fd);
  return err;
}

bool TBackupJob::WritesEmptyArchive(const TBackupTaskModel &Task, bool EntryRoot) {
  switch (Task.DestMethod()) {
    // One archive of the run: unless empty folders go, the previous one
    // is replaced as after any run.
    case TDestMethod::OneZip: return !Task.EmptyDirs;
    case TDestMethod::ZipPerRootFolder: return true;
    // An archive per folder: the entry's own folder always has one.
    default: return ArchivePerDirectory(Task.DestMethod()) && EntryRoot;
  }
}

void TBackupJob::FinishDirectoryZip(TDirContext &Ctx) {
  if (!ZipArchive) return;
  TBackupCounters &C = *Ctx.Counters;
  const QString name = AddTrailingDelimiter(Ctx.SubDir) + ZipName;
  const auto forget = qScopeGuard([&] { FProtectedFiles.removeAll(Ctx.ZipTemp); });
  if (Ctx.ZipCount == 0 && !WritesEmptyArchive(Task, Ctx.IsRoot)) {
    ZipArchive.reset();
    DeleteSplitZip(Ctx.ZipTemp, -1);
    Log.WriteToLog(2, QStringLiteral("   => ") + _("Delete empty zip archive: ") + name);
    PendingSourceDeletes.clear();
    return;
  }
  int error = 0;
  QString detail;
  try {
    ZipArchive->WriteDirectory();
    if (Task.Verify && !Task.BuFtp) {
      if (Progress) {
        Progress->SetSourceType(ssZip);
        Progress->SetAction(acZipVerify);
      }
      ZipArchive->Verify();
      Log.WriteToLog(2, Indent6 + SafeFormat(_("Zip archive \"%s\" was verified"), {name}));
    }
    ZipArchive.reset();
  } catch (const EZipError &e) {
    error = e.ZipError != 0 ? e.ZipError : (FileError(errWriteFile) | feZip);
    detail = e.SysErrorMsg.isEmpty() ? e.Message() : e.SysErrorMsg;
  } catch (const Exception &e) {
    error = FileError(errWriteFile) | feZip;
    detail = e.Message();
  }
  if (error != 0) {
    ZipArchive.reset();
    DeleteSplitZip(Ctx.ZipTemp, -1);
    ReportFailure(C, 1, QStringLiteral("B"),
                  SafeFormat(_("Zip archive \"%s\" was not created!"), {name}),
                  FileErrorText(error), detail);
    PendingSourceDeletes.clear();
    return;
  }
  if (Task.BuFtp) {
    if (Progress) Progress->SetSourceType(ssTempZip);
    qint32 count = 0;
    qint64 size = 0;
    if (UploadZipArchive(Ctx.ZipTemp, Ctx.FtpDir, ZipName, count, size, true) != 0) {
      Log.WriteToLog(1, QStringLiteral("  *** ") + _("Error writing to FTP server: ") + ZipName +
                            ZipSizeText(count, size));
      ReportFailure(C);
      PendingSourceDeletes.clear();
      return;
    }
    Log.WriteToLog(2, QStringLiteral("   => ") +
                          SafeFormat(_("Zip archive \"%s\" was copied to FTP server"), {ZipName}) +
                          (Task.Verify ? _(" and verified") : QString()) +
                          ZipSizeText(count, size));
    DeletePendingSources(true, Ctx.Prompt, C);
    return;
  }
  const QString final = AddTrailingDelimiter(Ctx.DestDir) + ZipName;
  if (const int err = ReplaceSplitZip(Ctx.ZipTemp, final)) {
    ReportFailure(
        C, QStringLiteral("B"),
        SafeFormat(_("Error renaming %s: \"%s\" to \"%s\""), {_("File"), Ctx.ZipTemp, final}), err);
    PendingSourceDeletes.clear();
    return;
  }
  DeletePendingSources(true, Ctx.Prompt, C);
}
