// FileUtils: folder scans, reparse points, junctions and folder tests.

#include "FileUtils.h"

#include "ArchiveState.h"
#include "FileStat.h"
#include "LongPathFileUtils.h"
#include "NativeNames.h"
#include "PathUtils.h"
#include "SysError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

// ---- Masks --------------------------------------------------------------------

namespace {

bool HasWildcards(const QString &mask) { return mask.contains(u'*') || mask.contains(u'?'); }

// The names a Windows folder scan matches: "*" and "?" only (brackets are
// plain characters in file names), letters ignoring case, "*.*" for every
// name, "name.*" also without extension, "*." only names without one.
bool MatchesFindMask(const QString &mask, const QString &name) {
  if (mask == u"*" || mask == u"*.*") return true;
  if (MatchesWildcard(mask, name)) return true;
  if (mask.endsWith(u".*") && MatchesWildcard(QStringView(mask).chopped(2), name)) return true;
  if (mask.endsWith(u'.') && !mask.endsWith(u"..") && !name.contains(u'.'))
    return MatchesWildcard(QStringView(mask).chopped(1), name);
  return false;
}

}  // namespace

// ---- FindFirst / FindNext / FindClose ----------------------------------------------

struct TFindState {
  QString Dir;
  QString Mask;
  DIR *Handle = nullptr;
  int Pseudo = 0;       // "." and ".." still to come (2, 1, 0)
  bool Single = false;  // a name without wildcards: looked up, not listed
  bool MatchedName = false;
  bool RecordsRead = false;
  // Why a listed name could not be looked at (a folder that may be listed
  // but not searched): the scan ends with it, never as an empty folder.
  uint32_t Error = 0;
  QHash<QString, ArchiveRecord> Records;
  std::shared_ptr<ArchiveStateStore> Store;

  ~TFindState() {
    if (Handle) closedir(Handle);
  }
};

namespace {

QString NextName(TFindState &s) {
  if (s.Pseudo > 0) return s.Pseudo-- == 2 ? QStringLiteral(".") : QStringLiteral("..");
  if (!s.Handle) return {};
  while (dirent *e = readdir(s.Handle)) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    return DecodeFileName(e->d_name);
  }
  return {};
}

// Fills F with the next entry that passes mask and attributes.
bool NextMatch(TSearchRec &F) {
  TFindState &s = *F.FindHandle;
  for (;;) {
    QString name;
    if (s.Single) {
      if (s.Pseudo < 0) return false;
      s.Pseudo = -1;
      name = s.Mask;
    } else {
      name = NextName(s);
      if (name.isEmpty()) return false;
      if (!MatchesFindMask(s.Mask, name)) continue;
    }
    const QString path = JoinPath(s.Dir, name);
    // The entries of a listed folder are looked at relative to it.
    const int dirFd = s.Handle ? ::dirfd(s.Handle) : -1;
    const QByteArray encoded = dirFd >= 0 ? EncodeFileName(name) : QByteArray();
    FileStat st;
    const uint32_t err =
        dirFd >= 0 ? StatAt(dirFd, encoded.constData(), false, st) : StatPath(path, false, st);
    if (err == WinError::FileNotFound || err == WinError::PathNotFound)
      continue;  // gone meanwhile, or never there
    if (err != 0) {
      s.Error = err;
      return false;
    }
    s.MatchedName = true;
    if (st.IsSpecial()) continue;  // FIFOs, sockets, devices: nothing to back up
    if (s.Store && !s.RecordsRead) {
      // A scan of the status alone asks the store nothing: its entries'
      // archive bits read as set.
      if (!F.StatOnly) s.Records = s.Store->FolderRecords(s.Dir);
      s.RecordsRead = true;
    }
    const QHash<QString, ArchiveRecord> *records = s.Store ? &s.Records : nullptr;
    const uint32_t attr = F.StatOnly ? AttributesFromStatOnly(path, st, records)
                          : dirFd >= 0
                              ? AttributesFromStatAt(path, st, dirFd, encoded.constData(), records)
                              : AttributesFromStat(path, st, false, records);
    if (attr & uint32_t(F.ExcludeAttr)) continue;
    FillFindData(name, st, attr, F.FindData);
    F.Name = name;
    F.Attr = int(attr);
    F.Size = FindDataFileSize(F.FindData);
    return true;
  }
}

}  // namespace

int TSearchRec::Time() const {
  const int dos = FileTimeToLocalDosTime(FindData.ftLastWriteTime);
  return dos == -1 ? 0 : dos;
}

QDateTime TSearchRec::TimeStamp() const {
  return FileTimeToLocalDateTime(FindData.ftLastWriteTime);
}

int FindFirst(const QString &Path, int Attr, TSearchRec &F) {
  FindClose(F);
  F.ExcludeAttr = ~Attr & int(faHidden | faSysFile | faVolumeID | faDirectory);
  auto state = std::make_shared<TFindState>();
  const qsizetype slash = Path.lastIndexOf(u'/');
  state->Dir = slash < 0    ? QStringLiteral(".")
               : slash == 0 ? QStringLiteral("/")
                            : Path.left(slash);
  state->Mask = Path.mid(slash + 1);
  if (state->Mask.isEmpty()) return WinError::FileNotFound;
  state->Store = GetArchiveStateStore();
  if (HasWildcards(state->Mask)) {
    state->Handle = opendir(EncodeFileName(state->Dir).constData());
    if (!state->Handle) {
      const uint32_t err = LastWinError();
      return int(err == WinError::FileNotFound ? uint32_t(WinError::PathNotFound) : err);
    }
    state->Pseudo = 2;
  } else {
    state->Single = true;
  }
  F.FindHandle = state;
  if (NextMatch(F)) return 0;
  const bool matched = state->MatchedName;
  FindClose(F);
  if (state->Error != 0) return int(state->Error);
  if (matched) return ErrorNoMoreFiles;
  if (state->Single) {
    // The folder is looked at only when the name was not found there: a
    // name that is found proves the folder, and most lookups find theirs.
    FileStat dirSt;
    if (uint32_t err = StatPath(state->Dir, true, dirSt))
      return int(err == WinError::FileNotFound ? uint32_t(WinError::PathNotFound) : err);
    if (!dirSt.IsDir()) return WinError::PathNotFound;
  }
  return int(WinError::FileNotFound);
}

int FindNext(TSearchRec &F) {
  if (!F.FindHandle) return ErrorNoMoreFiles;
  if (NextMatch(F)) return 0;
  return F.FindHandle->Error != 0 ? int(F.FindHandle->Error) : ErrorNoMoreFiles;
}

void FindClose(TSearchRec &F) { F.FindHandle.reset(); }

// ---- Reparse points -------------------------------------------------------------------

bool IsReparseAttr(int Attr) { return Attr != -1 && (uint32_t(Attr) & faReparsePoint); }

bool IsReparsePoint(const QString &Path) {
  // The bit comes from the entry's own status alone: no look at its
  // attribute word.
  FileStat st;
  return StatPath(Path, false, st) == 0 && st.IsLink();
}

TReparseType GetReparseType(const QString &Path) {
  // Every reparse point on Linux is a symbolic link; one to a folder could
  // be a junction or a folder link alike, and "symbolic" recreates both.
  FileStat st;
  if (StatPath(Path, false, st) != 0 || !st.IsLink()) return rtNone;
  return rtSymbolic;
}

QString GetReparseTarget(const QString &Path) {
  QString target;
  GetReparseTargetPath(Path, target);
  return target;
}

bool GetLinkTargetAndType(const QString &Path, int Attr, QString &Target, TReparseType &RType) {
  Target.clear();
  RType = rtNone;
  if (!IsReparseAttr(Attr)) return false;
  RType = GetReparseType(Path);
  Target = GetReparseTarget(Path);
  while (Target.size() > 1 && Target.endsWith(u'/')) Target.chop(1);
  return RType == rtJunction || RType == rtSymbolic;
}

bool GetLinkTarget(const QString &Path, int Attr, QString &Target) {
  TReparseType type;
  return GetLinkTargetAndType(Path, Attr, Target, type);
}

int CreateJunction(const QString &Dir, const QString &Target) {
  const QByteArray d = EncodeFileName(Dir);
  FileStat st;
  if (StatPath(Dir, true, st) == 0 && st.IsDir()) {
    if (!DirectoryIsEmpty(Dir)) return WinError::DirNotEmpty;
  } else if (!ForceDirectoriesXL(Dir)) {
    return StatPath(Dir, false, st) == 0 ? int(WinError::AlreadyExists)
                                         : int(WinError::PathNotFound);
  }
  QString target;
  if (Target.startsWith(QLatin1String("\\??\\"), Qt::CaseInsensitive)) {
    target = Target.mid(4);  // recorded as it is: linked even when missing
  } else {
    if (Target.isEmpty()) return 0;
    target = QDir::cleanPath(QFileInfo(Target).absoluteFilePath());
    FileStat t;
    if (StatPath(target, true, t) != 0 || !t.IsDir()) return 0;  // the empty folder stays
  }
  if (target.isEmpty()) return 0;
  if (StatPath(Dir, false, st) == 0 && st.IsLink()) {
    if (unlink(d.constData()) != 0) return int(LastWinError());
  } else if (rmdir(d.constData()) != 0) {
    return int(LastWinError());
  }
  if (symlink(EncodeFileName(target).constData(), d.constData()) != 0) {
    const uint32_t err = LastWinError();
    mkdir(d.constData(), 0777);  // leave the empty folder, as before
    return int(err);
  }
  return 0;
}

// ---- Folder tests -----------------------------------------------------------------------

bool IsDirectory(const QString &Path) {
  const int attr = FileGetAttr(Path, false);
  return attr != -1 && (uint32_t(attr) & faDirectory);
}

namespace {

// True when a scan of Dir finds an entry (besides "." and "..") that Pred accepts.
template <typename Pred>
bool AnyEntry(const QString &Dir, Pred pred) {
  TSearchRec sr;
  bool found = false;
  for (int rc = FindFirst(JoinPath(Dir, QStringLiteral("*")), faAnyFile, sr); rc == 0 && !found;
       rc = FindNext(sr))
    found = IsNotDotDir(sr.Name) && pred(sr);
  FindClose(sr);
  return found;
}

}  // namespace

bool DirectoryIsEmpty(const QString &Dir) {
  return !AnyEntry(Dir, [](const TSearchRec &) { return true; });
}

bool DirectoryHasNoSubDirs(const QString &Dir) {
  return !AnyEntry(Dir, [](const TSearchRec &sr) { return (sr.Attr & faDirectory) != 0; });
}

bool CheckDirAccess(const QString &Dir, int &Error) {
  FileStat st;
  if (StatPath(Dir, true, st) != 0 || !st.IsDir()) {
    Error = WinError::PathNotFound;
    return false;
  }
  TSearchRec sr;
  Error = FindFirst(JoinPath(Dir, QStringLiteral("*")), faAnyFile, sr);
  FindClose(sr);
  return Error == 0;
}

bool DirectoryAccessible(const QString &Dir) {
  int error = 0;
  return CheckDirAccess(Dir, error);
}

bool PathMissing(const QString &Path) {
  FileStat st;
  const uint32_t err = StatPath(Path, false, st);
  return err == WinError::FileNotFound || err == WinError::PathNotFound ||
         err == WinError::InvalidName;
}
