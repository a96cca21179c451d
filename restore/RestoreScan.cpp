/*
 * Walks a tree of separately stored files and fills the transfer list with what to restore; the
 * FTP and zip scans share its helpers. ScanBackupDir lists a folder, then its files, then goes
 * down into its sub-folders. A stored name runs through PassesStoredFile and MapStoredFile, and
 * the mapped name and time then meet the filter, the age and the overwrite rule. AddFile settles
 * two stored versions of one destination through FDestIndex, which AddEntry fills as entries are
 * added. Stopped is asked between steps, so a long scan can end early with a partial list.
 */
#include "RestoreScan.h"

#include "CvUtils.h"
#include "ExtFileTools.h"
#include "FileErrors.h"
#include "FileUtils.h"
#include "LongPathFileUtils.h"
#include "PathUtils.h"
#include "RestoreUi.h"
#include "SecurityCopyNames.h"
#include "ExtSysUtils.h"
#include "StringUtils.h"
#include "TimeStampFile.h"
#include "Translation.h"

namespace {

bool HasExt(const QString &Name, const char *Ext) {
  return Name.endsWith(QLatin1String(Ext), Qt::CaseInsensitive);
}

// A name from a header that may name the restored file: one plain
// component, nothing that leads elsewhere.
bool IsPlainName(const QString &Name) {
  return !Name.isEmpty() && Name != QLatin1String(".") && Name != QLatin1String("..") &&
         !Name.contains(QLatin1Char('/')) && !Name.contains(QChar(0));
}

}  // namespace

bool IsRestoreExcludedName(const QString &Name) {
  return Name.compare(QLatin1String(TimeStampFileName), Qt::CaseInsensitive) == 0;
}

QString FoundFilesText(qint32 Count) {
  return _("Found: ") + FormatCount(_("No files"), _("1 file"), _("%u files"), Count, true);
}

TRestoreScan::TRestoreScan(const TRestoreTask &ATask, TFileTransferList &AList)
    : Task(ATask), List(AList) {
  Exclusion = BuildSecCopyExclusion(Task.SecurityCopies, Task.BakSec, Task.SyncSec);
  Age = GetAgeSelection(Task.AgeMode, Task.TimeCount, Task.Date);
  // Starts as the preset password, so CheckZipNamePassword has nothing to ask when the task brings
  // one.
  CryptPwd = Task.DefPwd;
}

bool TRestoreScan::Stopped() const {
  return (Ui && Ui->ScanCancelled()) || (StopRequested && StopRequested());
}

void TRestoreScan::SetLine(int Line, const QString &Text) {
  if (Ui) Ui->SetScanLine(Line, Text);
}

void TRestoreScan::AddError(const QString &Text) {
  Errors << Text;
  List.AddError(Text);
}

QString TRestoreScan::FoundText() const { return FoundFilesText(Counters.Selected); }

int TRestoreScan::IndexOfDest(const QString &Dest) const { return FDestIndex.value(Dest, -1); }

int TRestoreScan::AddEntry(const QString &Name, TFileType Type, const QString &Source,
                           const QString &Dest, const QDateTime &Time, quint32 Attr, qint32 Index,
                           qint64 USize, qint64 FSize, bool Comp, bool Zip, bool Enc, bool Sel) {
  const int i =
      List.AddItem(Name, Type, Source, Dest, Time, Attr, Index, USize, FSize, Comp, Zip, Enc, Sel);
  // Directory and marker lines stay out of the index, so a lookup by destination can hit a file,
  // link, zip entry or placeholder, but not a folder line.
  if (Type == ftFile || Type == ftLink || Type == ftZipFile || Type == ftNone)
    FDestIndex.insert(Dest, i);
  return i;
}

// ---- Separate files ------------------------------------------------------------------------

TRestoreScan::TMapped TRestoreScan::MapStoredFile(const QString &Dir, const QString &Name,
                                                  qint64 Time, quint32 Attr, qint64 Size) const {
  // Starts from the listing's values and lets a readable header replace them. When a header is
  // needed but fails, HeaderError is set and the caller drops the file instead of restoring packed
  // bytes under a plain name.
  TMapped m;
  m.Name = Name;
  m.Kind = IsLinkFile(Name) ? ftLink : ftFile;
  m.Time = Time;
  m.Attr = Attr;
  m.USize = m.FSize = Size;
  const QString path = JoinPath(Dir, Name);
  bool mapped = false;
  if (Task.GzUnpack && (HasExt(Name, ".gz") || HasExt(Name, ".gze"))) {
    TGzFileInfo info;
    try {
      // The attributes of the entry come from the listing.
      if (GetGzFileHeaderInfo(path, info)) {
        // A header name is used only when it is plain: for "report.gz" the header name "data.txt"
        // is restored as "data.txt", while "../data.txt" falls back to "report".
        m.Name = IsPlainName(info.Filename) ? info.Filename : RemoveFileExtension(Name);
        m.Time = info.UnixTime;
        m.Encrypted = info.Encrypted;
        m.USize = info.USize;
        m.Compressed = true;
        mapped = true;
      }
    } catch (const std::exception &) {
    }
    if (!mapped) m.HeaderError = FileError(errFileHeader) | feGunzip;
  } else if (Task.ZipUnpack && HasExt(Name, ".zip")) {
    TGzFileInfo info;
    const int kind = GetZipFileInfo(path, info);
    if (kind == 0) {
      m.Name = IsPlainName(info.Filename) ? info.Filename : RemoveFileExtension(Name);
      m.Time = info.UnixTime;
      m.Encrypted = info.Encrypted;
      m.USize = info.USize;
      m.Compressed = m.ZipCompressed = true;
      mapped = true;
    } else if (kind == 2) {
      // Another readable archive is a file of its own and restored as it
      // is; one that cannot be read at all is a damaged copy.
      m.HeaderError = FileError(errFileHeader) | feUnzip;
    }
  }
  if (mapped || m.HeaderError) return m;
  if (HasExt(Name, ".enc")) {
    m.Encrypted = true;
    m.Name = RemoveFileExtension(Name);
    TGzFileInfo info;
    bool read = false;
    try {
      read = GetEncFileInfo(path, info);
    } catch (const std::exception &) {
    }
    if (!read) {
      m.HeaderError = FileError(errFileHeader) | feDecrypt;
      return m;
    }
    m.Time = info.UnixTime;
    // An attribute word of 0xFFFF is not taken over, nor is a negative size on the next line; the
    // listing's values then stay.
    if (info.Attr != 0xFFFF) m.Attr = info.Attr;
    if (info.USize >= 0) m.USize = info.USize;
  } else if (Task.SecurityCopies) {
    // A rule's suffix is cut off only while that rule has no selection, and the second cut works
    // on what the first one left.
    if (Task.BakSec.Selection.IsEmpty()) m.Name = RemoveSuffix(m.Name, Task.BakSec.FileSuffix);
    if (Task.SyncSec.Selection.IsEmpty()) m.Name = RemoveSuffix(m.Name, Task.SyncSec.FileSuffix);
  }
  return m;
}

bool TRestoreScan::PassesStoredFile(const QString &Name) const {
  return !IsRestoreExcludedName(Name) && Exclusion.PassesFile(Name);
}

QString TRestoreScan::DestSubDir(const QString &SubDir) const {
  QString destSub = SubDir;
  if (Task.SecurityCopies && !StripSecCopyDirs(Task.BakSec, SubDir, destSub))
    StripSecCopyDirs(Task.SyncSec, SubDir, destSub);
  return destSub;
}

void TRestoreScan::AddFile(const TMapped &M, const QString &Source, const QString &Dest,
                           bool AgePassed) {
  const TFileType kind = AgePassed ? M.Kind : ftNone;
  const QDateTime time = UnixTimeToDateTime(M.Time);
  const int found = IndexOfDest(Dest);
  if (found < 0) {
    AddEntry(M.Name, kind, Source, Dest, time, M.Attr, 0, M.USize, M.FSize, M.Compressed,
             M.ZipCompressed, M.Encrypted, true);
    if (AgePassed) ++Counters.Selected;
    return;
  }
  TFileTransferInfo *e = List.GetFileTransferInfo(found);
  const bool placeholder = e->FType == ftNone;
  // The listed entry gives way when it is a placeholder or a plain file with a strictly older
  // time. With times 100 and then 200 the second version takes over; with 200 twice the first
  // stays. A link already listed is not replaced.
  const bool older = e->FType == ftFile && e->FTimeStamp.isValid() && e->FTimeStamp < time;
  if (!AgePassed || !(placeholder || older)) return;
  e->FType = kind;
  e->FSource = Source;
  e->FDest = Dest;
  e->FTimeStamp = time;
  e->FAttr = M.Attr;
  e->USize = M.USize;
  e->FSize = M.FSize;
  e->Compressed = M.Compressed;
  e->ZipCompressed = M.ZipCompressed;
  e->Encrypted = M.Encrypted;
  // Replacing an older file leaves the count alone, as that destination was counted when first
  // taken; a placeholder was not.
  if (placeholder) ++Counters.Selected;
}

void TRestoreScan::ScanBackupDir(const QString &SourceRoot, const QString &DestRoot,
                                 const QString &SubDir, bool WithLinks) {
  if (Stopped()) return;
  const QString srcDir = JoinPath(SourceRoot, SubDir);
  // The whole stored path is mapped anew at each level, so the recursion can go on passing stored
  // paths while several stored folders share one destination.
  const QString destDir = JoinPath(DestRoot, DestSubDir(SubDir));
  // Links inside the backup are not followed.
  if (!SubDir.isEmpty() && IsReparsePointXL(srcDir)) return;

  int dirIndex;
  QDateTime dirTime;
  int dirAttr = 0;
  if (!ContentsOnly) {
    const TFileTimestamps times = GetDirTimestampsXL(srcDir, false);
    if (times.Valid) dirTime = FileTimeToDateTime(times.LastWriteTime);
    dirAttr = FileGetAttrXL(srcDir);
  }
  if (SubDir.isEmpty()) {
    List.AddItem(ShortenPath(SourceRoot, 50), ftRoot, SourceRoot, DestRoot, QDateTime(), 0);
    dirIndex = List.AddAndSelectItem(QStringLiteral("./"), ftDir, srcDir, destDir, dirTime,
                                     quint32(qMax(dirAttr, 0)));
  } else {
    if (Counters.Selected == 0)
      List.AddItem(ShortenPath(srcDir, 50), ftSubRoot, srcDir, destDir, QDateTime(), 0);
    dirIndex = List.AddAndSelectItem(QStringLiteral("./") + SubDir, ftDir, srcDir, destDir, dirTime,
                                     quint32(qMax(dirAttr, 0)));
  }
  SetLine(1, srcDir);

  TSearchRec rec;
  rec.StatOnly = ContentsOnly || !FileAttributes;
  QStringList subDirs;
  int r = FindFirstXL(AddTrailingDelimiter(srcDir) + QLatin1Char('*'), faAnyFile, rec);
  // ErrorNoMoreFiles and 2 pass as a folder with nothing in it. Another code is reported, and the
  // folder's sub-folders are then not visited.
  if (r != 0 && r != ErrorNoMoreFiles && r != 2) {
    AddError(SafeFormat(_("Directory could not be read: \"%s\""), {srcDir}) + QStringLiteral(" (") +
             SystemErrorMessage(quint32(r)) + QLatin1Char(')'));
    return;
  }
  for (; r == 0 && !Stopped(); r = FindNext(rec)) {
    const QString &name = rec.Name;
    if (!IsNotDotDir(name)) continue;
    if (rec.Attr & faDirectory) {
      // Names are only collected here and visited after FindClose, so the depth of the tree does
      // not add open searches.
      if (!(rec.Attr & faReparsePoint) && PassesStoredDir(name)) subDirs << name;
      continue;
    }
    // Nor are links to files: a backup holds none of its own.
    if (rec.Attr & faReparsePoint) continue;
    if (!WithLinks && IsLinkFile(name)) continue;
    if (!PassesStoredFile(name)) continue;
    const qint64 time = FileTimeToUnixTime(rec.FindData.ftLastWriteTime);
    const TMapped m = MapStoredFile(srcDir, name, time, quint32(rec.Attr), rec.Size);
    ++Counters.Stored;
    if (m.HeaderError) {
      // The restored name is unknown without the header, so the filter is tried on the stored name
      // less its extension: "a.txt.gz" is tested as "a.txt". A match counts as found and gives an
      // error line; otherwise the file is passed over silently.
      if (Task.Filter.MatchesFilter(RemoveFileExtension(name))) {
        ++Counters.Found;
        AddError(FileErrorText(m.HeaderError, JoinPath(srcDir, name)));
      }
      continue;
    }
    if (!Task.Filter.MatchesFilter(m.Name)) continue;
    const bool agePassed = CheckAge(Age.Test, m.Time, Age.Ref);
    // With security copies a file that fails the age test goes on, to hold its destination as an
    // ftNone placeholder until a version that passes replaces it. It counts in Found, but not in
    // Selected or Skipped.
    if (!agePassed && !Task.SecurityCopies) continue;
    ++Counters.Found;
    const QString dest = JoinPath(destDir, m.Name);
    if (!OverwriteTakes(Task.Overwrite, m.Time, dest, Task.DeltaTime, Task.DstIgnore)) {
      if (agePassed) ++Counters.Skipped;
      continue;
    }
    AddFile(m, JoinPath(srcDir, name), dest, agePassed);
  }
  FindClose(rec);
  if (Ui) SetLine(2, FoundText());
  // Still being the last line means nothing was added after it: a folder at index 4 is empty when
  // Count() is 5.
  if (dirIndex == List.Count() - 1) List.SetFileType(dirIndex, ftEmpty);
  // With security copies a later folder may map to the same destination and replace entries listed
  // now, so no folder is reported as final.
  if (FolderListed && !Task.SecurityCopies) FolderListed();
  subDirs.sort();
  for (const QString &name : subDirs) {
    if (Stopped()) return;
    ScanBackupDir(SourceRoot, DestRoot, JoinPath(SubDir, name), WithLinks);
  }
}
