/*
 * Holds the working parts of the task data: attribute rules, the file type and tag lists, the
 * directory entry and the task's defaults. TTypeList pairs its rows with a hash from case-folded
 * type to row, and the two must always agree. TTagList has no hash and relies on its rows staying
 * sorted. An entry is set up by Init, copied by Assign and prepared for a scan by Clear or Reset;
 * the task saves and restores the counts of its entries.
 */
#include "BackupTask.h"

#include "PathUtils.h"
#include "SecurityCopyNames.h"

#include <algorithm>

// ---- Attributes -------------------------------------------------------------------

bool TAttributes::AllIgnored() const {
  return Archive == amIgnore && ReadOnly == amIgnore && Hidden == amIgnore && System == amIgnore;
}

qint32 TAttributes::ToInt() const {
  return qint32(Archive) + 4 * qint32(ReadOnly) + 16 * qint32(Hidden) + 64 * qint32(System);
}

TAttributes TAttributes::FromInt(qint32 Value) {
  // Two bits per attribute; the unused fourth value counts as "ignore".
  const auto mode = [Value](int shift) {
    const qint32 m = (Value >> shift) & 3;
    return m <= amExclude ? TAttrMode(m) : amIgnore;
  };
  // The shifts mirror the factors 1, 4, 16 and 64 of ToInt. The value 18 gives Archive 18 & 3 = 2,
  // amExclude, and Hidden (18 >> 4) & 3 = 1, amInclude; the other two are 0, amIgnore. Bits above
  // the lowest eight are dropped.
  TAttributes a;
  a.Archive = mode(0);
  a.ReadOnly = mode(2);
  a.Hidden = mode(4);
  a.System = mode(6);
  return a;
}

// ---- File types ---------------------------------------------------------------------

QString FileTypeOf(const QString &FileName) {
  const qsizetype dot = FileName.lastIndexOf(u'.');
  // "notes" and "notes." both give NoExtType, while "a.tar.gz" gives "GZ".
  if (dot < 0 || dot == FileName.size() - 1) return QString::fromLatin1(NoExtType);
  return FileName.mid(dot + 1).toUpper();
}

qsizetype TTypeList::IndexOf(const QString &Type) const {
  // An empty list (no types excluded, the common case) is asked for every
  // file: no folded copy of the type for it.
  if (FIndex.isEmpty()) return -1;
  return FIndex.value(Type.toCaseFolded(), -1);
}

// Counts passed for a type already listed are discarded; a caller that wants to add to a row does
// so through operator[], as the scan does. Adding "doc" when "DOC" is row 0 returns 0 and changes
// nothing.
qsizetype TTypeList::Add(const QString &Type, qint32 FileCount, qint64 SizeCount) {
  const QString key = Type.toCaseFolded();
  const auto it = FIndex.constFind(key);
  if (it != FIndex.cend()) return *it;
  const qsizetype row = FRows.size();
  FRows.append(Row{Type, TExtListData{qint32(row), FileCount, SizeCount}});
  FIndex.insert(key, row);
  return row;
}

// Row must exist. The rows behind it move up, so the hash is rebuilt, but Data.Index is not: after
// deleting row 1 of three freshly added rows, the last one is row 1 and its Index still says 2.
void TTypeList::Delete(qsizetype Row) {
  FRows.removeAt(Row);
  Reindex();
}

void TTypeList::Clear() {
  FRows.clear();
  FIndex.clear();
}

void TTypeList::ResetCounts() {
  for (Row &r : FRows) r.Data.Reset();
}

void TTypeList::Sort() {
  std::stable_sort(FRows.begin(), FRows.end(), [](const Row &a, const Row &b) {
    return a.Type.compare(b.Type, Qt::CaseInsensitive) < 0;
  });
  Reindex();
}

QStringList TTypeList::Types() const {
  QStringList out;
  out.reserve(FRows.size());
  for (const Row &r : FRows) out << r.Type;
  return out;
}

QString TTypeList::ToCommaText() const { return MakeCommaText(Types()); }

void TTypeList::SetCommaText(const QString &Text) {
  Clear();
  for (const QString &t : ReadCommaText(Text))
    if (!t.isEmpty()) Add(t);
}

// Must run after anything that moves rows. A Type changed through operator[] does not reach the
// hash, so only the counts may be changed that way.
void TTypeList::Reindex() {
  FIndex.clear();
  for (qsizetype i = 0; i < FRows.size(); ++i) FIndex.insert(FRows[i].Type.toCaseFolded(), i);
}

// ---- Tagged subdirectories ------------------------------------------------------------

namespace {

bool RowLess(const TTagList::Row &r, const QString &path) { return r.Path < path; }

}  // namespace

qsizetype TTagList::IndexOf(const QString &Path) const {
  // The search stops at the first row not less than Path, which may be the end or a different
  // path, hence both checks.
  const auto it = std::lower_bound(FRows.cbegin(), FRows.cend(), Path, RowLess);
  return it != FRows.cend() && it->Path == Path ? it - FRows.cbegin() : -1;
}

qsizetype TTagList::Add(const QString &Path, qint32 Mark) {
  const auto it = std::lower_bound(FRows.cbegin(), FRows.cend(), Path, RowLess);
  // Taken as a number before the insert, which may invalidate the iterator. With "/a/" and "/c/"
  // listed, "/b/" gets row 1 and "/c/" moves to row 2.
  const qsizetype row = it - FRows.cbegin();
  if (it != FRows.cend() && it->Path == Path) return row;
  FRows.insert(row, Row{Path, Mark});
  return row;
}

bool TTagList::Remove(const QString &Path) {
  const qsizetype row = IndexOf(Path);
  if (row < 0) return false;
  FRows.removeAt(row);
  return true;
}

QStringList TTagList::Paths() const {
  QStringList out;
  out.reserve(FRows.size());
  for (const Row &r : FRows) out << r.Path;
  return out;
}

// ---- Directory entry --------------------------------------------------------------------

TExtensionList::TExtensionList(const TTimePeriod &NewPeriod, TSubDirMode ASubDirMode) {
  Init(NewPeriod, ASubDirMode);
}

void TExtensionList::Init(const TTimePeriod &NewPeriod, TSubDirMode ASubDirMode) {
  Include.Clear();
  Exclude.Clear();
  InclMode = buExclude;
  SubDirMode = ASubDirMode;
  SCount = TCount = ICount = ECount = 0;
  SBytes = IBytes = EBytes = 0;
  SSyncCount = SyncCount = 0;
  ScanErrors = 0;
  Selected = true;
  IsAvailable = false;
  DoUpdate = false;
  IncludeDirs = false;
  VName.clear();
  VPath.clear();
  SPath.clear();
  EFilter = TTextFilter(false, true);
  FFilter = TTextFilter(ASubDirMode == sdmNormal, true);
  TmPeriod = NewPeriod;
  // NewPeriod supplies the other fields of the slot; mode and day count are replaced, so a new
  // entry's own slot refuses no file until a mode is chosen.
  TmPeriod.Mode = tmAll;
  TmPeriod.Days = 1;
  SizeLimits = TSizeLimits();
  Attributes = TAttributes();
  DirMask.clear();
  SubDirList.Clear();
}

// Names the fields one by one, so a new field of the class must be added here and in Init; the
// defaulted copy operations pick it up by themselves.
void TExtensionList::Assign(const TExtensionList &AListe) {
  // Without this test Clear would empty the type lists before they are copied.
  if (&AListe == this) return;
  Clear();
  Include = AListe.Include;
  Exclude = AListe.Exclude;
  Selected = AListe.Selected;
  IsAvailable = AListe.IsAvailable;
  SubDirMode = AListe.SubDirMode;
  InclMode = AListe.InclMode;
  SCount = AListe.SCount;
  TCount = AListe.TCount;
  ICount = AListe.ICount;
  ECount = AListe.ECount;
  SBytes = AListe.SBytes;
  IBytes = AListe.IBytes;
  EBytes = AListe.EBytes;
  SSyncCount = AListe.SSyncCount;
  SyncCount = AListe.SyncCount;
  ScanErrors = AListe.ScanErrors;
  IncludeDirs = AListe.IncludeDirs;
  DoUpdate = AListe.DoUpdate;
  VName = AListe.VName;
  VPath = AListe.VPath;
  SPath = AListe.SPath;
  // The filters keep whether they are file filters (set when the entry was
  // made); Assign copies their settings only.
  EFilter.Assign(AListe.EFilter);
  FFilter.Assign(AListe.FFilter);
  TmPeriod = AListe.TmPeriod;
  SizeLimits = AListe.SizeLimits;
  Attributes = AListe.Attributes;
  DirMask = AListe.DirMask;
  SubDirList = AListe.SubDirList;
}

// ScanDirEntry calls this when the type filter is on, because the scan then rebuilds both lists.
// Filters, paths, tags and the time slot stay.
void TExtensionList::Clear() {
  InclMode = buExclude;
  Include.Clear();
  Exclude.Clear();
  ICount = ECount = TCount = 0;
  IBytes = EBytes = 0;
  ScanErrors = 0;
}

// The counterpart for a scan without a type filter: there the listed types and InclMode are the
// selection itself, so only the numbers go.
void TExtensionList::Reset() {
  Include.ResetCounts();
  Exclude.ResetCounts();
  ICount = ECount = TCount = 0;
  IBytes = EBytes = 0;
  ScanErrors = 0;
}

void TExtensionList::CopyFilter(const TExtensionList &AList) {
  // Runs before the copy, so AList must be another entry; its own lists would already be empty
  // when read.
  Clear();
  InclMode = AList.InclMode;
  const TTypeList &from = InclMode == buExclude ? AList.Exclude : AList.Include;
  TTypeList &to = InclMode == buExclude ? Exclude : Include;
  for (const TTypeList::Row &r : from) to.Add(r.Type);
  FFilter.SetMode(fmOff);
}

// ---- The task ---------------------------------------------------------------------------

QThread::Priority ToQtPriority(TThreadPriority Priority) {
  switch (Priority) {
    case tpIdle: return QThread::IdlePriority;
    case tpLowest: return QThread::LowestPriority;
    case tpLower: return QThread::LowPriority;
    case tpHigher: return QThread::HighPriority;
    case tpHighest: return QThread::HighestPriority;
    case tpTimeCritical: return QThread::TimeCriticalPriority;
    default: return QThread::NormalPriority;
  }
}

TBackupTaskModel::TBackupTaskModel() {
  NewPeriod = DefaultTimePeriod(QDate::currentDate());
  CmdTmPeriod.Mode = tmOff;
  Heute = QDate::currentDate();
  SetTaskDefaults();
  EncryptFilenames = false;
  OnlyArch = false;
  NoArchive = false;
  TimeOutMax = 5;
}

void TBackupTaskModel::SetTaskDefaults(const TCvSettings &Settings) {
  DeleteFile = false;
  DelSourceDelDir = 0;
  Verify = false;
  UseVss = false;
  CryptPwd.clear();
  Encrypt = 0;
  LastCrypt = 0;
  EncChg = false;
  FixPassword = false;
  TaskNote.clear();
  TaskPwd.clear();
  ResetFtpParams(FtpPar);
  ResetMailData(MailData);
  MailMode = mmNone;
  // cpZip sets both flags and cpNone neither; a further mode sets Compress alone.
  Compress = Settings.CopySettings.CompMode != cpNone;
  CompressAsZip = Settings.CopySettings.CompMode == cpZip;
  TaskBufferSize =
      Settings.CopySettings.BufferSize > 0 ? Settings.CopySettings.BufferSize : 4194304;
  NoCompTypes.clear();
  for (const QString &t : ReadCommaText(Settings.CopySettings.NoCompress))
    if (!t.isEmpty() && !NoCompTypes.contains(t, Qt::CaseInsensitive)) NoCompTypes << t;
  NoCompTypes.sort(Qt::CaseInsensitive);
  BackupCount = 1;
  LastBackup.clear();
  LastBackupTime = QDateTime();
  LastResult = brOK;
  CopyTimeout = 60;
  MaxRate = 0;
  FullSpeed = true;
  TaskPriority = tpNormal;
  // lmOwnLog is masked out of the mode word and lives on as a non-empty TaskLogName.
  TaskProtMode = Settings.LogSettings.LogMode & (lmLevelMask | lmWarnings | lmPrint);
  TaskLogName =
      (Settings.LogSettings.LogMode & lmOwnLog) ? QStringLiteral("%taskname%.log") : QString();
  LastLogFile.clear();
  MaskExprs.clear();
  FnMode = tcNone;
  DeltaTime = 2;
  DstIgnore = 2;
  CompareMode = 0;
  DisplayOff = false;
  SkipDir = false;
  WriteTsFile = false;
  NoVolCheck = false;
  IgnoreJunctions = true;
  UseJunctions = false;
  FollowJunctions = false;
  NoWriteCache = false;
  ScanDirs = false;
  ShowErrors = false;
  ReplMode = cpNot;
  ReplChar = QLatin1Char('~');
  UserAccount = CmdAltUser.Username;
  UserPwd = CmdAltUser.Password;
  BuFtp = false;
  Destination.clear();
  TargetType = fsNotAvail;
  DriveId = Settings.OtherSettings.DefDriveId;
  DestMode = 0;
  // A name already set survives the reset and becomes the task's zip name; only an empty one is
  // replaced.
  if (UserZipName.isEmpty()) UserZipName = DefaultZipName();
  ZipName = UserZipName;
  MaxZipSize = 0;
  SyncMode = 0;
  SyncBefore = false;
  SyncFiles = false;
  UseRecycler = false;
  BakFiles = false;
  InitBakSecSettings(BakSec, Settings.SecCopySettings);
  InitSyncSecSettings(SyncSec, Settings.SecCopySettings);
  CopySummary = false;
  CopyAltStreams = false;
  CopyPermissions = false;
  CreationTime = true;
  CopyNoAttributes = false;
  EmptyDirs = false;
  ResetExternalProg(BuPreCmd, 1);
  ResetExternalProg(BuPostCmd, 1);
  CmdEnc = ceMasked;
  ClearDest = false;
  ArchBit = false;
  UseArch = false;
  StoredSecrets.clear();
  EditStatus = esNew;
}

// One set is kept per entry, so a second save overwrites the first. TCount, ECount and EBytes are
// not saved.
void TBackupTaskModel::SaveDirCounts() {
  for (TExtensionList &e : DirList) {
    e.SCount = e.ICount;
    e.SBytes = e.IBytes;
    e.SSyncCount = e.SyncCount;
  }
}

// The saved values stay, so a restore can be repeated. An entry saved with ICount 12 and rescanned
// to 9 shows 12 again, while its type lists keep the counts of the rescan.
void TBackupTaskModel::RestoreDirCounts() {
  for (TExtensionList &e : DirList) {
    e.ICount = e.SCount;
    e.IBytes = e.SBytes;
    e.SyncCount = e.SSyncCount;
  }
}
