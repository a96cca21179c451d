#pragma once

// The versions of backup files a restore takes: one list entry per restored
// name, holding where the chosen version lies, how it is packed, its time
// and its size. The schedule restore, the whole-directory restore and the
// previews of both build such lists.
//
// Names compare case-sensitively, as the file system does: "A.txt" and
// "a.txt" are two files of a backup and both are restored. Name masks and
// filters stay case-insensitive, so a mask selects both.

#include "BackupFilters.h"
#include "CvRestoreRun.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

// Which packed backup files are unpacked on restore: the boxes GzUnpack,
// ZipUnpack and Decrypt of the run's options.
using TUnpackOptions = TRestoreRunOptions;

// One version of a backup file chosen for restore.
struct TFileCopyInfo {
  QString Source;              // the backup file (by name in its folder, or by path)
  bool Compressed = false;     // a ".gz", ".gze" or ".zip" file to be unpacked
  bool ZipCompressed = false;  // a one-entry ".zip" file
  bool Encrypted = false;
  bool IsLink = false;   // a symbolic link: restored as a link, never followed
  QDateTime FTimeStamp;  // last-write time (local)
  qint64 FSize = 0;

  TFileCopyInfo() = default;
  TFileCopyInfo(const QString &ASource, const QDateTime &ATmSt, bool AComp, bool AZip, bool AEnc)
      : Source(ASource),
        Compressed(AComp),
        ZipCompressed(AZip),
        Encrypted(AEnc),
        FTimeStamp(ATmSt) {}
  TFileCopyInfo(const QString &ASource, const QDateTime &ATmSt, qint64 ASize)
      : Source(ASource), FTimeStamp(ATmSt), FSize(ASize) {}
};

// How a backup file is restored by its name and the unpack boxes; Name
// receives the restored name (as StripPackExtension gives it).
TFileCopyInfo ClassifyByName(const QString &FileName, const TUnpackOptions &Unpack, QString &Name);

struct TCandidate {
  QString Name;  // relative restore name ("sub/file.txt")
  TFileCopyInfo Info;
};

class TCandidateList {
 public:
  int Count() const { return int(FItems.size()); }
  bool IsEmpty() const { return FItems.isEmpty(); }
  const TCandidate &At(int Index) const { return FItems.at(Index); }
  const QList<TCandidate> &Items() const { return FItems; }

  // The first entry of that name, or -1.
  int IndexOf(const QString &Name) const;
  // Appends, also when the name is there already.
  void Add(const QString &Name, const TFileCopyInfo &Info);
  // Adds a new name; for a known one the entry takes Info only when it is
  // strictly newer, so that on equal times the version found first stays.
  void AddOrKeepNewer(const QString &Name, const TFileCopyInfo &Info);
  qint64 TotalSize() const;
  // Sorted by folder, then by name (ComparePathThenName) or newest first
  // (ComparePathThenNewest).
  void Sort(bool NewestFirst);
  void Clear();

 private:
  QList<TCandidate> FItems;
  QHash<QString, int> FIndex;
};

// Both compare the folder parts first (up to the last "/"), ignoring case in
// the user's locale; on equal folders the file names the same way, or the
// later time first. Negative, 0 or positive.
int ComparePathThenName(const TCandidate &A, const TCandidate &B);
int ComparePathThenNewest(const TCandidate &A, const TCandidate &B);

// The preview lines of a sorted list: a group line "*./" + folder whenever
// the folder changes (its number: the file lines of the group), then
// " " + file name + "|" + time + "|" + size per file.
void AppendPreviewLines(const TCandidateList &List, TPreviewLines &Lines);
// The file line of one candidate.
QString PreviewFileLine(const QString &FileName, const TFileCopyInfo &Info);
// "No files", "1 file totaling %s", "%u files totaling %s".
QString PreviewHint(int Count, qint64 Size);
