// A split archive replaces another in its folder. Its names change one at a
// time, so the old archive keeps a second set of names (the aside names)
// until every part of the new one stands under its own: a run stopped at any
// point leaves one whole archive, the old one or the new, and the next
// replacement of the archive finishes what the stopped one began.

#include "ExtFileTools.h"

#include "LongPathFileUtils.h"
#include "NativeNames.h"
#include "SysError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray Native(const QString &Name) { return EncodeFileName(Name); }

// Whether Name in Dir is a file (links not followed); St its status.
bool FileAt(int Dir, const QString &Name, struct stat &St) {
  return ::fstatat(Dir, Native(Name).constData(), &St, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(St.st_mode);
}

bool FileAt(int Dir, const QString &Name) {
  struct stat st {};
  return FileAt(Dir, Name, st);
}

bool SameFile(const struct stat &A, const struct stat &B) {
  return A.st_dev == B.st_dev && A.st_ino == B.st_ino;
}

// 0 (also where Name is gone already) or the Windows error.
int Unlink(int Dir, const QString &Name) {
  return ::unlinkat(Dir, Native(Name).constData(), 0) == 0 || errno == ENOENT ? 0
                                                                              : int(LastWinError());
}

int Rename(int Dir, const QString &From, const QString &To) {
  return ::renameat(Dir, Native(From).constData(), Dir, Native(To).constData()) == 0
             ? 0
             : int(LastWinError());
}

int Flush(int Fd) { return ::fsync(Fd) == 0 ? 0 : int(LastWinError()); }

int FlushFile(int Dir, const QString &Name) {
  const int fd =
      ::openat(Dir, Native(Name).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return int(LastWinError());
  const int err = Flush(fd);
  ::close(fd);
  return err;
}

// Part Index of the archive Name of Count segments: a segment, or the
// ".zip" itself at Index == Count (the part that names the others).
QString Part(const QString &Name, int Index, int Count) {
  return Index < Count ? GetZipSegmentName(Name, Index) : Name;
}

// Removes Name's segments from the one From on, as far as they go on.
void DropSegmentsFrom(int Dir, const QString &Name, int From) {
  for (int i = From; i < 0xFFFF && FileAt(Dir, GetZipSegmentName(Name, i)); ++i)
    Unlink(Dir, GetZipSegmentName(Name, i));
}

// The archive under the aside names of Final goes: its segments, then its
// ".zip" (whose presence marks a replacement under way).
void DropAside(int Dir, const QString &Final) {
  const QString aside = SplitZipAsideName(Final);
  const int count = GetZipSegmentCountAt(Dir, aside);
  for (int i = 0; i < count; ++i) Unlink(Dir, GetZipSegmentName(aside, i));
  if (Unlink(Dir, aside) == 0) DropSegmentsFrom(Dir, aside, 0);
}

// The old archive Final (Count segments) under the aside names by renames,
// where the file system has no hard links: its ".zip" first, so that from
// then on the replacement is recognised as under way. A missing segment is
// left out (the archive was broken before). 0 or the Windows error (the
// archive is back under its names).
int SetAsideByRenames(int Dir, const QString &Final, int Count) {
  const QString aside = SplitZipAsideName(Final);
  if (const int err = RenameNoReplaceAt(Dir, Native(Final), Dir, Native(aside))) return err;
  for (int i = 0; i < Count; ++i) {
    const int err = RenameNoReplaceAt(Dir, Native(GetZipSegmentName(Final, i)), Dir,
                                      Native(GetZipSegmentName(aside, i)));
    if (err != 0 && err != int(WinError::FileNotFound)) {
      RecoverSplitZipAt(Dir, Final);
      return err;
    }
  }
  return 0;
}

// The old archive Final (Count segments) under the aside names as well, by
// hard links (its ".zip" last: the set is whole once it has one), else by
// renames. 0 or the Windows error (nothing is set aside).
int SetAside(int Dir, const QString &Final, int Count) {
  const QString aside = SplitZipAsideName(Final);
  for (int i = 0; i <= Count; ++i) {
    if (::linkat(Dir, Native(Part(Final, i, Count)), Dir, Native(Part(aside, i, Count)), 0) == 0)
      continue;
    const int e = errno;
    const int err = int(LastWinError());
    if (e == ENOENT && i < Count) continue;
    for (int j = 0; j < i; ++j) Unlink(Dir, Part(aside, j, Count));
    const bool noLinks = e == EPERM || e == EOPNOTSUPP || e == ENOSYS || e == EMLINK;
    return i == 0 && noLinks ? SetAsideByRenames(Dir, Final, Count) : err;
  }
  return 0;
}

// The new archive's names, its ".zip" last, once the old one is aside: 0 or
// the Windows error (the old archive is back under its names).
int PutInPlace(int Dir, const QString &Temp, const QString &Final, int Count, bool Aside) {
  for (int i = 0; i <= Count; ++i) {
    if (const int err = Rename(Dir, Part(Temp, i, Count), Part(Final, i, Count))) {
      if (Aside) RecoverSplitZipAt(Dir, Final);
      return err;
    }
  }
  return 0;
}

}  // namespace

QString SplitZipAsideName(const QString &Final) { return Final + QStringLiteral(".cv-old"); }

quint32 RecoverSplitZipAt(int Dir, const QString &Final) {
  const QString aside = SplitZipAsideName(Final);
  struct stat kept {
  }, now{};
  if (!FileAt(Dir, aside, kept)) {
    DropSegmentsFrom(Dir, aside, 0);  // links of a set never completed
    return 0;
  }
  const bool present = FileAt(Dir, Final, now);
  // The new archive's ".zip" took the name: the new archive stands whole.
  if (present && !SameFile(now, kept)) {
    DropAside(Dir, Final);
    return 0;
  }
  // Else the old archive goes back under its names, its ".zip" last.
  const int count = GetZipSegmentCountAt(Dir, aside);
  for (int i = 0; i < count; ++i) {
    const QString from = GetZipSegmentName(aside, i), to = GetZipSegmentName(Final, i);
    struct stat a {
    }, b{};
    if (!FileAt(Dir, from, a)) continue;
    const bool linked = FileAt(Dir, to, b) && SameFile(a, b);
    if (const int err = linked ? Unlink(Dir, from) : Rename(Dir, from, to)) return quint32(err);
  }
  DropSegmentsFrom(Dir, Final, count);
  if (const int err = Flush(Dir)) return quint32(err);
  if (const int err = present ? Unlink(Dir, aside) : Rename(Dir, aside, Final)) return quint32(err);
  return quint32(Flush(Dir));
}

quint32 ReplaceSplitZipAt(int Dir, const QString &Temp, const QString &Final) {
  if (const quint32 err = RecoverSplitZipAt(Dir, Final)) return err;
  const int count = GetZipSegmentCountAt(Dir, Temp);
  struct stat old {};
  const bool replaces = FileAt(Dir, Final, old);
  const int oldCount = replaces ? GetZipSegmentCountAt(Dir, Final) : 0;
  // Each new part is on the disk before it takes the place of an old one.
  for (int i = 0; replaces && i <= count; ++i)
    if (const int err = FlushFile(Dir, Part(Temp, i, count))) return quint32(err);
  // A single ".zip" on either side changes in one rename: the old archive
  // stays whole until its ".zip" is replaced, the new one is whole from then.
  const bool aside = count > 0 && oldCount > 0;
  if (aside) {
    if (const int err = SetAside(Dir, Final, oldCount)) return quint32(err);
    if (const int err = Flush(Dir)) {
      RecoverSplitZipAt(Dir, Final);
      return quint32(err);
    }
  }
  if (const int err = PutInPlace(Dir, Temp, Final, count, aside)) return quint32(err);
  // Where the names may not be on the disk, the old archive stays aside (the
  // next replacement removes it).
  if (const int err = Flush(Dir)) return quint32(err);
  // The old segments beyond the new last one, and those of an earlier
  // temporary archive of that name that a stopped run left.
  DropSegmentsFrom(Dir, Final, count);
  DropSegmentsFrom(Dir, Temp, count);
  if (aside) DropAside(Dir, Final);
  return 0;
}
