/*
 * Walks a backup on an FTP server by moving the client's current directory along with the
 * recursion: enter, list the files, go through the sub-directories, step back up. File headers are
 * not read, so the restored name, packing and encryption come from the stored name's extension
 * alone. Files then pass the filter, age and overwrite rules and are added through AddEntry.
 * Directories are entered by their last path component, so the walk relies on each level leaving
 * the client where it found it.
 */
#include "RestoreScan.h"

#include "CvUtils.h"
#include "FileUtils.h"
#include "FtpPaths.h"
#include "FtpUtils.h"
#include "PathUtils.h"
#include "RestoreUi.h"
#include "Translation.h"

namespace {

bool HasExt(const QString &Name, const char *Ext) {
  return Name.endsWith(QLatin1String(Ext), Qt::CaseInsensitive);
}

QString LastComponent(const QString &Path) {
  return Path.mid(Path.lastIndexOf(QLatin1Char('/')) + 1);
}

}  // namespace

void TRestoreScan::ScanFtpDir(TExtFtp &Ftp, const QString &DestRoot, const QString &SubDir,
                              const QString &ServerPath, bool WithLinks) {
  if (Stopped()) return;
  const QString destDir = JoinPath(DestRoot, DestSubDir(SubDir));
  // A directory that cannot be entered is passed over.
  if (!ServerPath.isEmpty() && !Ftp.ChangeToDir(LastComponent(ServerPath))) return;
  int dirIndex;
  if (SubDir.isEmpty()) {
    List.AddItem(IncludeLeadingSlash(JoinFtpPath(Task.FtpPar.Directory, ServerPath)), ftRoot,
                 ServerPath, DestRoot, QDateTime(), 0);
    dirIndex =
        List.AddAndSelectItem(QStringLiteral("./"), ftDir, ServerPath, destDir, QDateTime(), 0);
  } else {
    if (Counters.Selected == 0)
      List.AddItem(ShortenPath(ServerPath, 50), ftSubRoot, ServerPath, destDir, QDateTime(), 0);
    dirIndex = List.AddAndSelectItem(QStringLiteral("./") + SubDir, ftDir, ServerPath, destDir,
                                     QDateTime(), 0);
    SetLine(1, SubDir);
  }
  // Back to the parent, which the walk's marker records.
  const auto leave = [&] {
    // Each exit after the directory was entered has to run this, or the caller's next ChangeToDir
    // would start from the wrong place. An empty ServerPath was not entered, so there is nothing
    // to leave.
    if (ServerPath.isEmpty()) return;
    Ftp.ChangeOneDirUp();
    List.AddItem(QStringLiteral(".."), ftDirUp, LastComponent(ServerPath), destDir, QDateTime(), 0);
  };

  TFileList files;
  if (!Ftp.GetFileList(files)) {
    AddError(SafeFormat(_("Directory could not be read: \"%s\""),
                        {IncludeLeadingSlash(JoinFtpPath(Task.FtpPar.Directory, ServerPath))}));
    leave();
    return;
  }
  for (int i = 0; i < files.Count() && !Stopped(); ++i) {
    const QString &name = files.Name(i);
    const TFtpFileInfo &info = files.Info(i);
    // Names decoded from the server's form must still name a plain entry.
    if (!IsPlainFtpEntryName(name)) {
      AddError(
          SafeFormat(_("The entry \"%s\" would be written outside the target folder"), {name}));
      continue;
    }
    if (!WithLinks && IsLinkFile(name)) continue;
    if (!PassesStoredFile(name)) continue;
    TMapped m;
    m.Name = name;
    m.Kind = IsLinkFile(name) ? ftLink : ftFile;
    // A listing without seconds (LIST) is completed by the server's MDTM;
    // MLSD times are exact as they stand.
    QDateTime listed = Ftp.GetTimeStamp(&files, name, true);
    if (!listed.isValid())
      listed = info.FModifiedDateGMT.isValid() ? info.FModifiedDateGMT : info.FModifiedDate;
    // Without a valid time the file counts as Unix time 0 for the age and overwrite rules.
    m.Time = listed.isValid() ? listed.toSecsSinceEpoch() : 0;
    // Packed files keep the server's size as USize too, as nothing here reads the unpacked one.
    m.USize = m.FSize = info.FSize;
    if (Task.GzUnpack && (HasExt(name, ".gz") || HasExt(name, ".gze"))) {
      m.Name = RemoveFileExtension(name);
      m.Compressed = true;
      m.Encrypted = HasExt(name, ".gze");
    } else if (Task.ZipUnpack && HasExt(name, ".zip")) {
      m.Name = RemoveFileExtension(name);
      m.Compressed = m.ZipCompressed = true;
    } else if (HasExt(name, ".enc")) {
      m.Name = RemoveFileExtension(name);
      m.Encrypted = true;
    }
    // PassesStoredFile saw the stored name. The mapped name is checked again, because cutting an
    // extension can uncover the time-stamp file's name or leave nothing.
    if (m.Name.isEmpty() || IsRestoreExcludedName(m.Name)) continue;
    ++Counters.Stored;
    if (!Task.Filter.MatchesFilter(m.Name) || !CheckAge(Age.Test, m.Time, Age.Ref)) continue;
    ++Counters.Found;
    const QString dest = JoinPath(destDir, m.Name);
    if (!OverwriteTakes(Task.Overwrite, m.Time, dest, Task.DeltaTime, Task.DstIgnore)) {
      ++Counters.Skipped;
      continue;
    }
    // The first version listed keeps the destination: with GzUnpack on, "a.txt" and "a.txt.gz"
    // both map to "a.txt", and the second is counted in Found but not in Selected.
    if (IndexOfDest(dest) >= 0) continue;
    ++Counters.Selected;
    // The source is the bare name; the server path is held by the folder line above it.
    AddEntry(m.Name, m.Kind, name, dest, UnixTimeToDateTime(m.Time), 0, 0, m.USize, m.FSize,
             m.Compressed, m.ZipCompressed, m.Encrypted, true);
  }
  SetLine(2, FoundText());
  if (dirIndex == List.Count() - 1) List.SetFileType(dirIndex, ftEmpty);

  TDirectoryList dirs;
  if (Ftp.GetDirList(dirs)) {
    for (int i = 0; i < dirs.Count() && !Stopped(); ++i) {
      const QString &name = dirs.Name(i);
      if (!IsPlainFtpEntryName(name) || !PassesStoredDir(name)) continue;
      ScanFtpDir(Ftp, DestRoot, JoinPath(SubDir, name), JoinFtpPath(ServerPath, name), WithLinks);
    }
  }
  leave();
}
