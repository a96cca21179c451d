#pragma once

// Whether a source file is copied again: the comparison with its copy at
// the destination by the task's rules (time stamps with a tolerance and the
// one-hour allowance, sizes, the archive bit) and the size limit of FAT
// destinations. Pure functions: the per-directory backup reads the files and
// passes what it found.

#include "BackupConsts.h"
#include "BackupModes.h"
#include "FileTimes.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <functional>

class TBackupTaskModel;

// Comparison states.
enum : qint32 {
  csMissing = 0,      // not present at the destination
  csTimeDiffers = 1,  // newer or different time stamp
  csSameTime = 2,     // same time within the tolerance (FTP)
  csSizes = 3,        // compare the sizes
  csArchiveBit = 4,   // decided by the archive bit
};

// The outcome of a file that passed the filters.
enum : qint32 {
  crCandidate = 1,   // to be copied when Selected, else up to date
  crTooLarge = 4,    // refused by the 4 GB limit
  crAttributes = 5,  // only the attributes differ
};

struct TCompareRules {
  TCompareMode CompareMode = TCompareMode::Newer;
  qint32 DeltaTime = 2;     // seconds of tolerance
  bool IgnoreHour = false;  // one hour within the tolerance counts as equal
  bool UseArchive = false;  // select by the archive bit
  // Only files with the archive bit, also when missing at the destination
  // (the archive-bit-only option, or a destination that is cleared first).
  bool OnlyArchive = false;
  bool NoAttributes = false;  // attributes are not copied
  bool Compress = false;      // the file is written compressed (".gz", ".gze", one-entry zip)
  bool Zip = false;           // one-entry zip files
  bool Encrypt = false;
};

struct TCompareResult {
  bool Selected = false;
  qint32 CompareState = csMissing;
  qint32 CopyResult = crCandidate;
  // FTP: a size comparison was not possible for a packed file and the time
  // decided instead (the caller logs a warning).
  bool TimeFallback = false;
};

// The last-write times of a source and its copy to the nanosecond. The
// tolerance stands for destinations that keep coarser times than the
// source; within it these still tell a file changed after it was copied.
struct TFineTimes {
  bool Known = false;
  qint64 SrcLaterNs = 0;     // the source's time less the copy's (bounded)
  qint64 DstFractionNs = 0;  // the copy's time below the second
};
TFineTimes FineTimesOf(const FILETIME &Src, const FILETIME &Dst);
// The same of a server's listed time (none when invalid), which keeps
// milliseconds at most.
TFineTimes FineTimesOf(const FILETIME &Src, const QDateTime &Server);

// A local or network destination. SrcTime and DstTime are Unix seconds;
// DstAttr the destination's attributes; PackedSize gives the uncompressed
// size of the destination (asked only for a size comparison); EncDiffers
// whether an existing one-entry zip's encryption differs from the task's.
// Within the tolerance a file is still selected when its copy keeps times
// below the second and the source was written after it by at least their
// step (Fine), or when a plain copy's size differs: a change made right
// after a run copied the file is never missed.
TCompareResult CompareLocalFile(const TCompareRules &Rules, qint64 SrcTime, qint64 SrcSize,
                                quint32 SrcAttr, bool ArchiveBit, bool Exists, qint64 DstTime,
                                quint32 DstAttr, const std::function<qint64()> &PackedSize,
                                const std::function<bool()> &EncDiffers,
                                const TFineTimes &Fine = {});

// An FTP destination. TimeState is the server's answer to the time check
// (0 no time stamp, 1 server older, 2 within the tolerance, 3 server newer);
// SizeDiffers whether the server file's size differs from the source's
// (asked only where sizes count). A packed file cannot be compared by size
// on a server: its time decides, with TimeFallback set. Within the
// tolerance a file is still selected as CompareLocalFile selects one: when
// the server lists times below the second and the source was written after
// its copy by at least their step (Fine), or when a plain copy's size
// differs.
TCompareResult CompareFtpFile(const TCompareRules &Rules, bool ArchiveBit, bool Exists,
                              qint32 TimeState, const std::function<bool()> &SizeDiffers,
                              const TFineTimes &Fine = {});

// What the backup does with a file of a local or network destination, as
// its comparison (and the size limit of the destination) decide.
enum class TCopyDecision {
  Copy,            // copy it (a replacement when a copy is there)
  SetAttributes,   // the copy is up to date but for its attributes
  RefuseTooLarge,  // the destination cannot hold it: an error
  UpToDate,        // nothing to copy (the source's archive bit may be reset)
  Nothing,         // only attributes differ, and the task copies none
};
// TooLarge: a selected file exceeds the destination's limit (ExceedsFatLimit).
TCopyDecision DecideLocalFile(const TCompareResult &Compared, bool TooLarge, bool NoAttributes);

// The rules of a task for one file of a local, network or FTP destination:
// DstIgnore the run's time allowance (bit 0: one hour counts as equal),
// Compress, Zip and Encrypt how the file is written.
TCompareRules LocalCompareRules(const TBackupTaskModel &Task, qint32 DstIgnore, bool Compress,
                                bool Zip, bool Encrypt);

// Whether files of Type are stored uncompressed (Types: the task's list of
// such types, compared without regard to case).
bool TypeNotCompressed(const QStringList &Types, const QString &Type);

// The extension a backup copy gets for its packing: ".zip" (one-entry zip
// files), ".gze", ".gz", ".enc" or none.
QString PackingExtension(bool Zip, bool Compress, bool Encrypt);

// A file that is not compressed and larger than 4294967295 bytes does not
// fit a FAT volume (or one whose file system is unknown).
bool ExceedsFatLimit(qint64 Size, bool Compressed, TFileSystem Target);
