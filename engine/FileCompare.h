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
#include <iterator>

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

// What the backup does with a file, as its comparison (and the size limit
// of the destination) decide.
enum class TCopyAction {
  Copy,            // copy it (a replacement when a copy is there)
  SetAttributes,   // the copy is up to date but for its attributes
  RefuseTooLarge,  // the destination cannot hold it: an error
  UpToDate,        // nothing to copy (the source's archive bit may be reset)
  Nothing,         // only attributes differ, and the task copies none
};

// Why a file is not copied.
enum class TSkipReason {
  None,                  // it is copied
  Unchanged,             // its copy is up to date
  ArchiveBitNotSet,      // the archive bit selects, and the source has none
  OnlyAttributesDiffer,  // the copy is up to date but for its attributes
  TooLarge,              // the destination cannot hold it
};

// The forms a file's copy takes by its packing (PackingExtension): bit I
// of a set of forms stands for the suffix CopyFormSuffixes[I], in the
// order in which the forms are looked at.
inline constexpr const char *CopyFormSuffixes[] = {"", ".enc", ".gz", ".gze", ".zip"};
inline constexpr qsizetype CopyFormCount = std::size(CopyFormSuffixes);
// The bit of the form a copy with the packing extension Packing has.
quint8 CopyFormBit(const QString &Packing);

// What the backup does with one file, and how a copy takes its place: the
// new copy stands complete under its own name before any old copy or old
// form of it is renamed or removed.
struct TCopyDecision {
  TCopyAction Action = TCopyAction::Nothing;
  TSkipReason Reason = TSkipReason::None;
  // Copy over an old copy: the old one gets a second name as a security
  // copy before the new one is renamed over it.
  bool ReplaceWithSecurityCopy = false;
  // Copy: the copies in other forms (OtherForms) go once the new copy has
  // its name, deleted or (OtherFormsToSecurityCopies) moved to be security
  // copies of their form.
  bool DeleteOtherForms = false;
  bool OtherFormsToSecurityCopies = false;
  quint8 OtherForms = 0;  // bits of CopyFormSuffixes
  bool operator==(const TCopyDecision &) const = default;
};

// What the examination found of a file of a local or network destination.
struct TLocalFacts {
  TCompareResult Compared;
  bool TooLarge = false;        // the file exceeds the destination's limit (ExceedsFatLimit)
  bool NoAttributes = false;    // the task copies no attributes
  bool CopyExists = false;      // the copy is there under its name
  bool SecurityCopies = false;  // the task keeps security copies of what it replaces
  // The copies in forms other than the new one's that are no other source
  // file's copy (bits of CopyFormSuffixes); asked only for a file that is
  // copied.
  std::function<quint8()> OtherForms;
};
TCopyDecision DecideLocalFile(const TLocalFacts &Facts);

// The same for a file of an FTP destination: Packing the new copy's
// packing extension. The other forms are all the others: the server's
// listing tells, once the new copy stands, which of them are there.
TCopyDecision DecideFtpFile(const TCompareResult &Compared, bool CopyExists, bool SecurityCopies,
                            const QString &Packing);

// The rules of a task for one file of a local, network or FTP destination:
// IgnoreHour the run's time allowance (one hour within the tolerance counts
// as equal: IgnoresHour),
// Compress, Zip and Encrypt how the file is written.
TCompareRules LocalCompareRules(const TBackupTaskModel &Task, bool IgnoreHour, bool Compress,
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
