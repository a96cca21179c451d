#pragma once

// The backup task in memory: every setting of one task, its ordered list of
// source directories (directory entries) with their selections and counts,
// and the task's predefined subdirectory patterns. Plain data: the task file
// (BackupTaskFile.h) fills and stores it, the editor shows it, the scan
// (BackupScan.h) and the filters (BackupFilters.h) read it, the engine runs
// it. Nothing here touches a widget or the file system.
//
// Names follow the task file and the editor: a setting that the editor
// keeps in a check box or radio button is a field named by its task-file
// key (ArchBit, Compress, Verify, ...). Paths are native ("/"); tagged
// subdirectories are full paths ending in "/" and compare case-sensitively,
// as the file system does, while file types and masks ignore case.

#include "BackupConsts.h"
#include "BackupModes.h"
#include "CvUtils.h"
#include "ExternalProg.h"
#include "FileUtils.h"
#include "FtpSettings.h"
#include "MailSettings.h"
#include "StringUtils.h"
#include "TextFilter.h"
#include "TimeSlot.h"
#include "WinNet.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>

#include <vector>

// ---- Records and enumerations of a directory entry ---------------------------

// Attribute rule: not considered, must be present, must be absent.
enum TAttrMode : qint32 { amIgnore, amInclude, amExclude };
// A directory with its subdirectories; single files of one directory chosen
// by the name filter; files of a portable device (read, never made by the
// editor; treated as sdmFiles wherever sdmNormal is asked for).
enum TSubDirMode : qint32 { sdmNormal, sdmFiles, sdmPortable };

// Largest size of a new entry: 16 GiB, so that "Smaller than" without a
// typed value still selects files.
inline constexpr qint64 DefaultMaxSize = 17179869184LL;

struct TSizeLimits {
  TSizeMode Mode = szAll;
  qint64 MinSize = 0;
  qint64 MaxSize = DefaultMaxSize;

  friend bool operator==(const TSizeLimits &, const TSizeLimits &) = default;
};

struct TAttributes {
  TAttrMode Archive = amIgnore;
  TAttrMode ReadOnly = amIgnore;
  TAttrMode Hidden = amIgnore;
  TAttrMode System = amIgnore;

  bool AllIgnored() const;
  // The task-file form: Archive + 4 ReadOnly + 16 Hidden + 64 System.
  qint32 ToInt() const;
  static TAttributes FromInt(qint32 Value);

  friend bool operator==(const TAttributes &, const TAttributes &) = default;
};

// One row of a type list: its row when added, the selected files of this
// type and their bytes.
struct TExtListData {
  qint32 Index = 0;
  qint32 FileCount = 0;
  qint64 SizeCount = 0;

  void Reset() {
    FileCount = 0;
    SizeCount = 0;
  }
  friend bool operator==(const TExtListData &, const TExtListData &) = default;
};

// The form of a file type everywhere: the extension (text after the last dot
// of the name) in upper case, or NoExtType for a name without one (also one
// that ends in a dot). ".profile" has the type "PROFILE".
inline constexpr char NoExtType[] = "<ohne>";
QString FileTypeOf(const QString &FileName);

// An entry's list of file types ("DOC", "<ohne>") with their counts. Rows
// keep the order they were added in; types compare ignoring case and a type
// is never added twice.
class TTypeList {
 public:
  struct Row {
    QString Type;
    TExtListData Data;
    friend bool operator==(const Row &, const Row &) = default;
  };

  qsizetype Count() const { return FRows.size(); }
  bool IsEmpty() const { return FRows.isEmpty(); }
  const Row &operator[](qsizetype i) const { return FRows[i]; }
  Row &operator[](qsizetype i) { return FRows[i]; }
  QList<Row>::const_iterator begin() const { return FRows.cbegin(); }
  QList<Row>::const_iterator end() const { return FRows.cend(); }

  // The row of Type (ignoring case), -1 when missing.
  qsizetype IndexOf(const QString &Type) const;
  bool Contains(const QString &Type) const { return IndexOf(Type) >= 0; }
  // Appends Type with a TExtListData whose Index is its row and the given
  // counts; a type already listed keeps its row, which is returned.
  qsizetype Add(const QString &Type, qint32 FileCount = 0, qint64 SizeCount = 0);
  void Delete(qsizetype Row);
  void Clear();
  // Every row's counts set to 0.
  void ResetCounts();
  // Sorted by type (ignoring case) for display; Index stays as it was.
  void Sort();

  QStringList Types() const;
  // The task-file form: a comma text (CommaText rules of the string lists).
  QString ToCommaText() const;
  // Clears the list and adds the items of a comma text with zero counts.
  void SetCommaText(const QString &Text);

  friend bool operator==(const TTypeList &a, const TTypeList &b) { return a.FRows == b.FRows; }

 private:
  void Reindex();
  QList<Row> FRows;
  QHash<QString, qsizetype> FIndex;  // case-folded type -> row
};

// Mark of a tagged subdirectory.
enum : qint32 {
  tagByHand = 0,     // tagged by the user (stored in the task file)
  tagByPattern = 1,  // tagged by a directory pattern (found again on reading)
};

// The tagged subdirectories of an entry: full paths ending in "/", sorted,
// case-sensitive, without duplicates, each with its mark.
class TTagList {
 public:
  struct Row {
    QString Path;
    qint32 Mark = tagByHand;
    friend bool operator==(const Row &, const Row &) = default;
  };

  qsizetype Count() const { return FRows.size(); }
  bool IsEmpty() const { return FRows.isEmpty(); }
  const Row &operator[](qsizetype i) const { return FRows[i]; }
  QList<Row>::const_iterator begin() const { return FRows.cbegin(); }
  QList<Row>::const_iterator end() const { return FRows.cend(); }

  // -1 when Path is not tagged.
  qsizetype IndexOf(const QString &Path) const;
  bool Contains(const QString &Path) const { return IndexOf(Path) >= 0; }
  // Inserts Path in its sorted place; a path already tagged keeps its mark.
  // Returns its row.
  qsizetype Add(const QString &Path, qint32 Mark = tagByHand);
  void SetMark(qsizetype Index, qint32 Mark) { FRows[Index].Mark = Mark; }
  bool Remove(const QString &Path);
  void Delete(qsizetype Index) { FRows.removeAt(Index); }
  void Clear() { FRows.clear(); }
  QStringList Paths() const;

  friend bool operator==(const TTagList &, const TTagList &) = default;

 private:
  QList<Row> FRows;
};

// ---- Directory entry ------------------------------------------------------------

// One source directory of a task with its selections and the counts of its
// last scan. The list of a task owns its entries; an entry owns everything
// in it (a copy is a deep copy, as CreateAssign makes one).
class TExtensionList {
 public:
  // A new entry (Init): every file is backed up. Empty type lists in mode
  // "All except", counters 0, Selected, not available, not to be updated,
  // "All except tagged", no paths, both filters off (mask "*"), the time
  // slot copied from NewPeriod with mode tmAll and Days 1, size limits
  // szAll 0..16 GiB, attributes ignored, no patterns, no tags. The name
  // filter is a file filter (masks without extension get ".*") only for
  // sdmNormal entries.
  explicit TExtensionList(const TTimePeriod &NewPeriod = TTimePeriod(),
                          TSubDirMode ASubDirMode = sdmNormal);
  TExtensionList(const TExtensionList &) = default;
  TExtensionList &operator=(const TExtensionList &) = default;

  void Init(const TTimePeriod &NewPeriod, TSubDirMode ASubDirMode);
  // A copy of everything: type lists with their counts, flags, counters,
  // paths, filters (TTextFilter::Assign), slot, limits, attributes,
  // patterns and tags.
  void Assign(const TExtensionList &AListe);
  // InclMode buExclude, both type lists emptied, ICount ECount TCount
  // IBytes EBytes 0; the saved counts (SCount, SBytes, SSyncCount) and the
  // sync count stay.
  void Clear();
  // Type lists kept with their counts 0; ICount ECount TCount IBytes EBytes 0.
  void Reset();
  // This entry's type selection made a copy of AList's: Clear, its InclMode,
  // the list that matters (Exclude for buExclude, else Include) with fresh
  // row data, and the name filter off.
  void CopyFilter(const TExtensionList &AList);

  // Whether the name filter is a file filter (the entry is sdmNormal).
  bool UsesFileFilter() const { return SubDirMode == sdmNormal; }

  TTypeList Include;  // types backed up in mode buInclude
  TTypeList Exclude;  // types not backed up in mode buExclude
  TIncludeMode InclMode = buExclude;
  TSubDirMode SubDirMode = sdmNormal;
  qint32 SCount = 0;       // saved ICount (SaveDirCounts)
  qint32 TCount = 0;       // files found in the counted directories, selected or not
  qint32 ICount = 0;       // files selected by the last scan; negative: unknown
  qint32 ECount = 0;       // files that pass the filters but have an excluded type
  qint64 SBytes = 0;       // saved IBytes
  qint64 IBytes = 0;       // bytes of the selected files; negative: unknown
  qint64 EBytes = 0;       // bytes of the excluded-type files
  quint32 SSyncCount = 0;  // saved SyncCount
  quint32 SyncCount = 0;   // destination files the last synchronisation examined
  // Directories below the source that the last scan could not read (not
  // stored in the task file).
  qint32 ScanErrors = 0;
  bool IsAvailable = false;  // the source directory was found
  bool Selected = true;      // takes part in backups (check mark of its row)
  bool IncludeDirs = false;  // true "Tagged only", false "All except tagged"
  bool DoUpdate = false;     // counts stale: rescan before showing or using
  QString VName;             // volume label of the removable drive that holds the source
  QString VPath;             // the source as stored (placeholders, volume-label form)
  QString SPath;             // VPath with its placeholders expanded
  // Type filter: when on, a scan sorts every type it finds into Include
  // (passes) or Exclude (fails), whatever InclMode says.
  TTextFilter EFilter{false, true};
  TTextFilter FFilter{true, true};  // name filter
  TTimePeriod TmPeriod;
  TSizeLimits SizeLimits;
  TAttributes Attributes;
  QStringList DirMask;  // the task's patterns applied to this entry
  TTagList SubDirList;  // tagged subdirectories
};

// One node of the subdirectory tree of the editor.
struct TNodeData {
  QString Directory;  // full path of the node
  QString LinkName;   // the path the node really lists (a link's target)
  bool Locked = false;
  TReparseType RepType = rtNone;
};

// ---- The task -------------------------------------------------------------------

// The Qt priority of a TThreadPriority (BackupConsts.h) for the copy threads.
QThread::Priority ToQtPriority(TThreadPriority Priority);

class TBackupTaskModel {
 public:
  // The state of a freshly created editor: SetTaskDefaults with the program
  // settings, and the four settings that a new task takes over from the one
  // open before start as EncryptFilenames, OnlyArch, NoArchive false and
  // TimeOutMax 5.
  TBackupTaskModel();

  // Every setting a new task starts with (program settings in Settings).
  // Leaves the directory list alone and keeps EncryptFilenames, OnlyArch,
  // NoArchive and TimeOutMax as they are: a new task made in the editor
  // takes them over from the task open before.
  void SetTaskDefaults(const TCvSettings &Settings = ProgramSettings);

  // The directory entries in row order (the order of the task file and of
  // the run).
  std::vector<TExtensionList> DirList;
  void ClearDirList() { DirList.clear(); }
  // For every entry SCount := ICount, SBytes := IBytes, SSyncCount :=
  // SyncCount; RestoreDirCounts the other way round.
  void SaveDirCounts();
  void RestoreDirCounts();

  // The stored mode numbers as their modes (BackupModes.h).
  TDestMethod DestMethod() const { return TDestMethod(DestMode); }
  TCompareMode CompareRule() const { return TCompareMode(CompareMode); }
  TSyncMode SyncRule() const { return TSyncMode(SyncMode); }
  THourAllowance HourAllowance() const { return THourAllowance(DstIgnore); }
  TEncryptMode EncryptRule() const { return TEncryptMode(Encrypt); }
  bool EncryptionOn() const { return EncryptRule() != TEncryptMode::Off; }
  bool ZipMethod() const { return IsZip(DestMethod()); }

  // -- Identity and status
  QString ActTaskName;     // task file open in the editor; empty for a new one
  QString LoadedTaskName;  // task file the reader or writer used last
  TEditStatus EditStatus = esNew;
  QString TaskNote;          // description lines as one comma text
  QString TaskPwd;           // asked before the task file is overwritten
  qint32 BackupCount = 1;    // number of the next run
  QString LastBackup;        // start of the last run, as the file holds it
  QDateTime LastBackupTime;  // LastBackup read as a time; invalid when it does not read
  TBuResult LastResult = brOK;

  // -- Destination
  bool BuFtp = false;                   // FTP server instead of a local or network folder
  QString Destination;                  // folder, with placeholders or a volume label
  TFileSystem TargetType = fsNotAvail;  // of Destination, after reading
  TFtpParams FtpPar;                    // the FTP server, account, directory and transfer options
  QString DriveId;                      // name of a source drive in destination names ("?" = drive)
  QString UserAccount;                  // account for network folders
  QString UserPwd;

  // -- Backup method and mode
  // 0 per drive, 1 full original structure, 2 one directory, 3 by root
  // directory, 4 one zip archive, 5 zip per root directory, 6 zip per drive
  // and subdirectory, 7 zip per subdirectory.
  qint32 DestMode = 0;
  QString UserZipName = DefaultZipName();  // ZipDefault
  // The zip-name field. With method 5 it reads as the text "<root directory>"
  // followed by the stored suffix (see ZipNameForFile/ZipNameFromFile).
  QString ZipName = DefaultZipName();
  qint64 MaxZipSize = 0;   // bytes per segment; 0 unlimited
  bool ClearDest = false;  // empty the destination first (full, differential, incremental)
  bool ArchBit = false;    // reset the archive bit of the sources after the backup
  bool UseArch = false;    // select files by the archive bit
  bool OnlyArch = false;   // only files whose archive bit is set
  bool NoArchive = false;  // clear the archive bit of the copies

  // -- Compression and encryption
  bool Compress = false;
  bool CompressAsZip = false;  // single files as one-entry zips (only with Compress)
  QStringList NoCompTypes;     // types never compressed (sorted, no duplicates)
  // 0 off; 1 on, key length by the password ("Automatic"); 2 AES-128; 3 AES-256.
  qint32 Encrypt = 0;
  qint32 LastCrypt = 0;           // Encrypt as last read, or 1/0 after a status write-back
  bool EncChg = false;            // encryption switched since the last run
  bool EncryptFilenames = false;  // zip entry names enciphered (methods 4..7)
  bool FixPassword = false;       // CryptPwd stored in the task
  QString CryptPwd;

  // -- File comparison
  qint32 CompareMode = 0;  // 0 newer, 1 differing time, 2 time or size, 3 size only
  qint32 DeltaTime = 2;    // seconds of tolerance
  qint32 DstIgnore = 2;    // one-hour difference: 0 counts, 1 ignored, 2 automatic

  // -- Synchronisation and security copies
  qint32 SyncMode =
      0;  // 0 off, 1 all files, 2 selected (retain others), 3 selected (delete others)
  bool SyncBefore = false;
  bool UseRecycler = false;
  bool SyncFiles = false;  // synchronisation keeps security copies
  bool BakFiles = false;   // the backup keeps security copies
  TSecSettings BakSec;
  TSecSettings SyncSec;

  // -- Copy options
  bool DeleteFile = false;     // delete the sources after the backup
  qint32 DelSourceDelDir = 0;  // 1 empty subdirectories too, 2 emptied roots too
  bool Verify = false;
  bool UseVss = false;  // read the sources from a snapshot
  bool CopySummary = false;
  bool CopyAltStreams = false;
  bool CopyPermissions = false;
  bool CreationTime = true;
  bool CopyNoAttributes = false;
  bool EmptyDirs = false;  // remove empty destination directories

  // -- External programs
  TExternalProg BuPreCmd;
  TExternalProg BuPostCmd;
  qint32 CmdEnc = ceMasked;  // how the commands are stored (ceMasked, ceEnciphered)

  // -- Mail report
  // None, after every run, after runs with errors; mmNone whenever MailData
  // names no server or no recipients.
  TMailMode MailMode = mmNone;
  TMailData MailData;

  // -- Task log
  qint32 TaskProtMode = 0;  // log mode word
  bool ShowErrors = false;  // list of errors during the run
  QString TaskLogName;      // own log (placeholders; relative to the log folder)
  QString LastLogFile;      // the log file in use, computed after reading

  // -- Copy engine, priority, time-outs
  qint32 TaskBufferSize = 4194304;
  qint32 CopyTimeout = 60;  // seconds
  qint32 TimeOutMax = 5;    // time-outs after which the run stops
  qint32 MaxRate = 0;       // kByte/s; 0 unlimited
  TThreadPriority TaskPriority = tpNormal;
  bool FullSpeed = true;  // false: reduce CPU usage
  bool NoWriteCache = false;

  // -- Links, names and other options
  bool IgnoreJunctions = true;   // links below a source are skipped without a trace
  bool UseJunctions = false;     // scan and backup descend into links
  bool FollowJunctions = false;  // method 0: files of a link stored under its target
  bool ScanDirs = false;         // rescan every checked entry before a run
  bool WriteTsFile = false;
  bool SkipDir = false;  // skip entries on unavailable drives
  bool DisplayOff = false;
  bool NoVolCheck = false;      // do not use volume labels for sources
  TTextChange FnMode = tcNone;  // case of destination names
  TCharRepl ReplMode = cpNot;
  QChar ReplChar = QLatin1Char('~');

  // -- The task's predefined subdirectory patterns
  QStringList MaskExprs;

  // -- Run-time fields (never stored in the task file)
  TTimePeriod NewPeriod;    // the slot every new entry starts from
  TTimePeriod CmdTmPeriod;  // slot from the command line; tmOff when none
  QDate Heute;              // today, set at the start of every scan and run
  QString ReplSourceDir;    // replacement source from the command line
  TUserAccount CmdAltUser;  // account from the command line

  // Stored (enciphered) forms of the passwords as last read, so that an
  // unchanged password is written back in the same bytes. Keyed by
  // "Section/Key"; the value pairs the plain text with its stored form.
  QHash<QString, QPair<QString, QString>> StoredSecrets;
};
