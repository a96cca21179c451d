/*
 * Lists what to restore from zip archives: either one archive whose entry names carry the paths,
 * or the archives found in each folder of a tree. CryptPwd and KeyMode are shared state.
 * CheckZipNamePassword sets them and ScanZipArchive calls it itself, while ScanZipDirs uses them
 * as they stand. ReadZipDirectory then loads an archive's directory and may replace CryptPwd after
 * a wrong password. Entries pass EntryStaysInside, the filter, the age and the overwrite rule.
 * ScanZipDirs can list one name from several archives of a folder, and SelectNewestEntries settles
 * which of them stays selected.
 */
#include "RestoreScan.h"

#include "AesKeyMode.h"
#include "CvUtils.h"
#include "ExtFileTools.h"
#include "FileUtils.h"
#include "LongPathFileUtils.h"
#include "PathUtils.h"
#include "RestoreUi.h"
#include "ExtSysUtils.h"
#include "StringUtils.h"
#include "Translation.h"
#include "UserInteraction.h"
#include "ZipUtilsRead.h"

#include <QHash>

#include <memory>

namespace {

// The first file matching Dir/Mask, or empty.
QString FirstMatch(const QString &Dir, const QString &Mask) {
  TSearchRec rec;
  QString found;
  for (int r = FindFirstXL(JoinPath(Dir, Mask), faAllFiles, rec); r == 0; r = FindNext(rec)) {
    if (!(rec.Attr & faDirectory)) {
      found = JoinPath(Dir, rec.Name);
      break;
    }
  }
  FindClose(rec);
  return found;
}

QDateTime FileTimeOf(const QString &Path) {
  return FileTimeToDateTime(GetFileLastWriteTimeXL(Path));
}

quint32 AttrOf(const QString &Path) { return quint32(qMax(FileGetAttrXL(Path), 0)); }

// A zip entry name as the list shows its parts.
QString EntryDir(const QString &Name) {
  // "a/b/c.txt" gives "a/b"; a name without a slash gives an empty path, the archive's top level.
  const qsizetype slash = Name.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? QString() : Name.left(slash);
}

QString EntryFile(const QString &Name) { return Name.mid(Name.lastIndexOf(QLatin1Char('/')) + 1); }

const int WrongPassword = errDecryption;

// Whether the entry may be restored below DestDir. A list without a
// destination (DestDir empty: its destinations are relative, the target is
// chosen after the scan) checks the name alone; the joined path is then
// checked again when the entry is written.
bool EntryStaysInside(const TPkHeader &Pk, const QString &DestDir, const QString &Name,
                      QSet<QString> &KnownFolders) {
  if (Pk.UnsafeName) return false;
  QString target;
  if (!DestDir.isEmpty()) return ZipEntryTargetPath(DestDir, Name, target, nullptr, &KnownFolders);
  if (Name.isEmpty() || Name.startsWith(QLatin1Char('/')) || Name.contains(QLatin1Char('\\')))
    return false;
  // Whole parts are compared: "a/../b" is refused, while "a..b/c" passes.
  const QStringList parts = Name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  return !parts.isEmpty() && !parts.contains(QStringLiteral(".."));
}

}  // namespace

int TRestoreScan::CheckZipNamePassword(const QString &Dir, const QString &NameOrMask) {
  KeyMode = akNone;
  const QString first = FirstMatch(Dir, NameOrMask);
  if (first.isEmpty()) return 3;
  int mode = akNone;
  const bool encrypted = GetZipNameEncryption(first, mode);
  KeyMode = mode == akPlain ? akNone : mode;
  // Readable names or a password already held end the check at once. The held one is not tested
  // here; a wrong one shows up in ReadZipDirectory, which clears it, and that is how CryptPwd can
  // be empty below although the task has a preset.
  if (!encrypted || !CryptPwd.isEmpty()) return 1;
  if (!Task.DefPwd.isEmpty()) {
    CryptPwd = Task.DefPwd;
    return 1;
  }
  QString pwd;
  // Without a Ui nobody can be asked, which counts as a cancelled prompt.
  const bool ok =
      Ui && Ui->QueryPassword(Caption,
                              SafeFormat(_("The zip archive \"%s\" \r\nhas encrypted "
                                           "filenames and\r\nrequires a password to read "
                                           "the directory!"),
                                         {NameOrMask}),
                              pwd);
  if (!ok) return 2;
  CryptPwd = pwd;
  return 1;
}

int TRestoreScan::ReadZipDirectory(TZipRead &Zip, const QString &Name) {
  // The loop ends on success, on an error other than a wrong password, or when no new password can
  // be had.
  for (;;) {
    int code = 0;
    try {
      Zip.ReadDirectory([this](int, const QString &Text) { SetLine(2, Text); });
    } catch (const EZipError &e) {
      code = e.ZipError ? e.ZipError : FileError(errReadFile);
    } catch (const std::exception &) {
      code = 0x4104;
    }
    // Compared under feNumberMask, so that further bits set in the code do not hide a wrong
    // password; the caller still gets the full code.
    if ((code & feNumberMask) != WrongPassword) return code;
    // A wrong password: asked again when someone can be asked, until OK
    // with the right one or any other answer.
    CryptPwd.clear();
    QString pwd;
    // When the task has a preset password nobody is asked again: the code goes back at once, with
    // CryptPwd left empty.
    if (!Task.DefPwd.isEmpty() || !Ui ||
        !Ui->QueryPassword(
            Caption,
            SafeFormat(_("The password entered for\r\n%s\r\nis invalid! Please try again!"),
                       {Name}),
            pwd))
      return code;
    // The new password stays in CryptPwd for the archives and the restore that follow, and the
    // same open Zip gets it before its directory is read again.
    CryptPwd = pwd;
    Zip.InitEncryption(CryptPwd.toUtf8(), KeyMode);
  }
}

void TRestoreScan::ScanZipArchive(const QString &Dir, const QString &Name,
                                  const QString &DestRoot) {
  if (Stopped()) return;
  const QString z = JoinPath(Dir, Name);
  SetLine(1, _("File") + QStringLiteral(": ") + Name);
  if (CheckZipNamePassword(Dir, Name) != 1) return;
  const QString destDir = DestRoot;
  List.AddItem(Name, ftRoot, Dir, DestRoot, QDateTime(), 0);
  List.AddItem(QStringLiteral("./"), ftZipName, z, destDir, FileTimeOf(z), AttrOf(z));
  std::unique_ptr<TZipRead> zip;
  int code = 0;
  QString message;
  try {
    // The catch below is needed for the constructor, which can fail before ReadZipDirectory gets
    // to turn read errors into codes.
    zip = std::make_unique<TZipRead>(z, CryptPwd.toUtf8(), KeyMode);
    code = ReadZipDirectory(*zip, Name);
  } catch (const EZipError &e) {
    code = e.ZipError ? e.ZipError : FileError(errOpenFile);
    message = e.SysErrorMsg;
  }
  if (code != 0) {
    // The low twelve bits choose the text: 0x4104 from ReadZipDirectory becomes 0x104.
    const QString text = FileErrorText(code & 0xFFF) + QStringLiteral(": \r\n") + z;
    if (Interaction) Interaction->ShowError(Caption, text);
    Errors << FileErrorText(code & 0xFFF, z, message);
    return;
  }
  const TZipDirectory &entries = zip->Directory();
  // The top level has an empty path, so starting from an empty string would leave top-level files
  // without a folder line of their own.
  QString lastPath = QStringLiteral("*");
  for (int i = 0; i < entries.Count() && !Stopped(); ++i) {
    const TPkHeader *pk = entries.Objects(i);
    if (pk->IsDir) continue;
    const QString &name = entries.Strings(i);
    if (!EntryStaysInside(*pk, destDir, name, FKnownFolders)) {
      AddError(
          SafeFormat(_("The entry \"%s\" would be written outside the target folder"), {name}));
      continue;
    }
    const QString file = EntryFile(name);
    const QString path = EntryDir(name);
    const qint64 time = DosTimeToUtcUnix(pk->TimeStamp);
    ++Counters.Stored;
    if (!Task.Filter.MatchesFilter(file) || !CheckAge(Age.Test, time, Age.Ref)) continue;
    ++Counters.Found;
    const QString dest = JoinPath(destDir, name);
    if (!OverwriteTakes(Task.Overwrite, time, dest, Task.DeltaTime, Task.DstIgnore)) {
      ++Counters.Skipped;
      continue;
    }
    // Folder lines are made here, after the rules, so a folder with no file taken is not listed.
    // They follow the archive's order: entries in "a", then "b", then "a" again give three lines.
    if (path.compare(lastPath, Qt::CaseInsensitive) != 0) {
      List.AddAndSelectItem(QStringLiteral("./") + path, ftDir, path, JoinPath(destDir, path),
                            QDateTime(), 0);
      lastPath = path;
    }
    ++Counters.Selected;
    // The index i is the entry's place in the archive's directory. In the zip format method 0
    // means stored without compression, and bit 0 of the flag word marks an encrypted entry.
    AddEntry(file, ftZipFile, name, dest, UnixTimeToDateTime(time), pk->Attr, i, pk->USize,
             pk->CSize, pk->CompMethod != 0, false, (pk->GpFlag & 1) != 0, true);
  }
  SetLine(2, FoundText());
}

void TRestoreScan::ScanZipDirs(const QString &SourceRoot, const QString &Mask,
                               const QString &DestRoot, const QString &SubDir) {
  if (Stopped()) return;
  const QString srcDir = JoinPath(SourceRoot, SubDir);
  // Unlike the scan of separate files, security-copy folders that are entered keep their own names
  // below the target.
  const QString destDir = JoinPath(DestRoot, SubDir);
  if (!SubDir.isEmpty() && IsReparsePointXL(srcDir)) return;
  const QDateTime dirTime = FileTimeOf(srcDir);
  const quint32 dirAttr = AttrOf(srcDir);
  int dirIndex;
  if (SubDir.isEmpty()) {
    List.AddItem(ShortenPath(SourceRoot, 50), ftRoot, srcDir, DestRoot, dirTime, dirAttr);
    dirIndex =
        List.AddAndSelectItem(QStringLiteral("./"), ftDir, srcDir, destDir, dirTime, dirAttr);
  } else {
    if (Counters.Selected == 0)
      List.AddItem(ShortenPath(srcDir, 50), ftSubRoot, srcDir, destDir, dirTime, dirAttr);
    dirIndex = List.AddAndSelectItem(QStringLiteral("./") + SubDir, ftDir, srcDir, destDir, dirTime,
                                     dirAttr);
  }
  const int ownDirIndex = dirIndex;
  SetLine(1, _("Directory") + QStringLiteral(": ") + ShortenPath(srcDir, 75));

  // The archives of this directory, in name order.
  const QString mask = SetFileExtension(Mask, QStringLiteral("zip"));
  QStringList archives;
  TSearchRec rec;
  int r = FindFirstXL(JoinPath(srcDir, mask), faAllFiles, rec);
  if (r != 0 && r != 2 && r != ErrorNoMoreFiles) {
    AddError(SafeFormat(_("Directory could not be read: \"%s\""), {srcDir}) + QStringLiteral(" (") +
             SystemErrorMessage(quint32(r)) + QLatin1Char(')'));
    return;
  }
  for (; r == 0; r = FindNext(rec))
    if (!(rec.Attr & (faDirectory | faReparsePoint)) && !IsRestoreExcludedName(rec.Name))
      archives << rec.Name;
  FindClose(rec);
  // Name order decides which of two entries with equal times comes first, and SelectNewestEntries
  // keeps the first.
  archives.sort();

  for (const QString &archive : archives) {
    if (Stopped()) return;
    const QString z = JoinPath(srcDir, archive);
    const int zipIndex = List.AddItem(z, ftZipName, z, destDir, FileTimeOf(z), AttrOf(z));
    dirIndex = zipIndex;
    std::unique_ptr<TZipRead> zip;
    int code = 0;
    QString message;
    try {
      zip = std::make_unique<TZipRead>(z, CryptPwd.toUtf8(), KeyMode);
      code = ReadZipDirectory(*zip, archive);
    } catch (const EZipError &e) {
      code = e.ZipError ? e.ZipError : FileError(errOpenFile);
      message = e.SysErrorMsg;
    }
    if (code != 0) {
      // The rest of this directory and its sub-directories are not scanned.
      const QString text = FileErrorText(code & 0xFFF, z, message);
      // The error goes on the archive's own line, which is already in the list, instead of a new
      // one.
      List.SetError(zipIndex, text);
      Errors << text;
      return;
    }
    const TZipDirectory &entries = zip->Directory();
    int taken = 0;
    for (int i = 0; i < entries.Count() && !Stopped(); ++i) {
      const TPkHeader *pk = entries.Objects(i);
      const QString &name = entries.Strings(i);
      // Entries in sub-paths belong to no directory of this backup; empty
      // files are restored like any other.
      if (pk->IsDir || name.contains(QLatin1Char('/'))) continue;
      if (!EntryStaysInside(*pk, destDir, name, FKnownFolders)) {
        AddError(
            SafeFormat(_("The entry \"%s\" would be written outside the target folder"), {name}));
        continue;
      }
      const qint64 time = DosTimeToUtcUnix(pk->TimeStamp);
      ++Counters.Stored;
      if (!Task.Filter.MatchesFilter(name) || !CheckAge(Age.Test, time, Age.Ref)) continue;
      ++Counters.Found;
      const QString dest = JoinPath(destDir, name);
      if (!OverwriteTakes(Task.Overwrite, time, dest, Task.DeltaTime, Task.DstIgnore)) {
        ++Counters.Skipped;
        continue;
      }
      ++Counters.Selected;
      ++taken;
      // Added past AddEntry and FDestIndex, so "x.txt" in both a.zip and b.zip gives two entries
      // with one destination, and both count in Selected.
      List.AddItem(name, ftZipFile, name, dest, UnixTimeToDateTime(time), pk->Attr, i, pk->USize,
                   pk->CSize, pk->CompMethod != 0, false, (pk->GpFlag & 1) != 0, true);
    }
    if (taken == 0) {
      List.SetFileType(zipIndex, ftEmpty);
      if (zipIndex - 1 == ownDirIndex) List.SetFileType(ownDirIndex, ftEmpty);
    }
  }
  // By now dirIndex is the last archive's line, or the folder's own when it holds no archive.
  if (dirIndex == List.Count() - 1) List.SetFileType(dirIndex, ftEmpty);
  SetLine(2, FoundText());

  for (const QString &name : LocalSubDirs(srcDir)) {
    if (Stopped()) return;
    // Security-copy folders left out are not entered.
    if (Exclusion.ExcludesDir(name)) continue;
    ScanZipDirs(SourceRoot, Mask, DestRoot, JoinPath(SubDir, name));
  }
}

void TRestoreScan::SelectNewestEntries(TFileTransferList &List) {
  int i = 0;
  const int n = List.Count();
  // A group runs from one folder line to the next. Archive lines do not end it, so the archives of
  // a folder compete with one another. Entries before the first folder line keep their selection.
  while (i < n) {
    if (List.GetFileType(i) != ftDir) {
      ++i;
      continue;
    }
    int end = i + 1;
    while (end < n && List.GetFileType(end) != ftDir) ++end;
    QHash<QString, int> newest;  // case-folded name -> index
    for (int k = i + 1; k < end; ++k) {
      if (!IsFileEntry(List.GetFileType(k))) continue;
      // File entries of the group are first deselected, whatever they were before; the winners are
      // selected again after the loop.
      List.SetSelected(k, false);
      const QString key = List.Strings(k).toCaseFolded();
      // Names compare without case, and only a strictly later time wins: "A.txt" at index 5 with
      // time 100 gives way to "a.txt" at index 7 with time 200, but stays if the times are equal.
      const auto it = newest.find(key);
      if (it == newest.end())
        newest.insert(key, k);
      else if (List.GetFileTransferInfo(*it)->FTimeStamp < List.GetFileTransferInfo(k)->FTimeStamp)
        *it = k;
    }
    for (const int k : newest) List.SetSelected(k, true);
    i = end;
  }
}
