/*
 * Judges the input of each wizard step and converts between picked folders and destination texts.
 * The three check functions return the first failure they meet as a code with a translated text,
 * or a default TWizardCheck when nothing is wrong. Local destinations pass through ComparableDest
 * first, so that labels, placeholders and trailing slashes do not disturb the comparisons. Nothing
 * is kept between calls, so a later step does not know whether an earlier one passed.
 */
#include "WizardChecks.h"

#include "CvUtils.h"
#include "ExtSysUtils.h"
#include "KnownFolders.h"
#include "PlaceHolders.h"
#include "TaskChecks.h"
#include "WinDevUtils.h"
#include "Translation.h"

#include <QDir>
#include <QFileInfo>

namespace {

TWizardCheck Fail(TWizardCheckCode Code, const QString &Text) { return {Code, Text}; }

// Brings a path to one spelling, so that equal folders compare equal as text. "/mnt/usb/" becomes
// "/mnt/usb"; "/" stays, as the loop keeps the last character.
QString NoSlash(const QString &Path) {
  QString p = QDir::cleanPath(Path);
  while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) p.chop(1);
  return p;
}

// The local destination as the checks see it: label resolved, cleaned;
// with Cut only its part before the first placeholder, which every
// destination it stands for lies in.
QString ComparableDest(const QString &Dest, bool Cut) {
  QString dest = ResolveVolumePath(Dest, false);
  if (Cut && dest.contains(QLatin1Char('%'))) dest = CutAtPlaceholder(dest);
  return dest.isEmpty() ? QString() : NoSlash(dest);
}

// True when Path is itself the root that GetRootDir finds for it. Both sides go through NoSlash,
// since either may end in a slash; an empty path is no root.
bool IsRootOfItsDrive(const QString &Path) {
  if (Path.isEmpty()) return false;
  const QString root = GetRootDir(Path);
  return !root.isEmpty() && NoSlash(root) == NoSlash(Path);
}

// The slash must go first: QFileInfo gives an empty fileName for a path ending in "/".
QString LastComponent(const QString &Path) { return QFileInfo(NoSlash(Path)).fileName(); }

}  // namespace

// Rests on the zip methods being numbered without a gap, 4 to 7; a new method must not be placed
// among them unless it makes zips.
bool IsZipMethod(int Method) { return Method >= wmZip && Method <= wmZipOrg; }

// Both results are exempt from the folder name, drive and drive root tests of CheckWizardMethod,
// so the switch cannot run into the same error again. wmZipDir still needs a zip name.
int FallbackMethod(int Method) { return IsZipMethod(Method) ? wmZipDir : wmDrives; }

TWizardCheck CheckWizardDestination(bool Ftp, const QString &FtpText, const TFtpParams &FtpPar,
                                    const QString &Dest) {
  if ((Ftp ? FtpText : Dest).trimmed().isEmpty())
    return Fail(TWizardCheckCode::NoDestination,
                _("Please select a destination directory for your backup!"));
  // The placeholder part is not cut here: "/mnt/usb/%date%" is a folder below the root and raises
  // no question, while its fixed part "/mnt/usb" would.
  const bool root = Ftp ? (FtpPar.Directory.isEmpty() || FtpPar.Directory == QLatin1String("/"))
                        : IsRootOfItsDrive(ComparableDest(Dest, false));
  if (root)
    return Fail(TWizardCheckCode::RootDestination,
                _("Root folder selected as backup destination!\r\nThis can result in loss of data "
                  "in certain circumstances.\r\nA new, empty folder is recommended for the "
                  "backup.\r\nContinue anyway?"));
  return {};
}

TWizardCheck CheckWizardSources(const QStringList &Dirs, bool Ftp, const QString &Dest) {
  if (Dirs.isEmpty())
    return Fail(TWizardCheckCode::NoSources,
                _("You must select at least one directory for backup!"));
  if (!Ftp) {
    // The destination inside a directory, or a directory inside the
    // destination; the second only where the destination is known in full
    // (a dated folder holds none of today's directories).
    const QString fixed = ComparableDest(Dest, true);
    // With a placeholder only the first test counts. Backing up "/data/docs" to "/data/%date%"
    // passes, although the docs folder lies in the fixed part "/data"; to plain "/data" it is
    // refused.
    const bool whole = !Dest.contains(QLatin1Char('%'));
    for (const QString &dir : Dirs)
      if (PathLiesIn(dir, fixed) || (whole && PathLiesIn(fixed, dir)))
        return Fail(TWizardCheckCode::Overlap,
                    _("Overlapping of source and destination directories is not allowed!"));
  }
  return {};
}

TWizardCheck CheckWizardMethod(int Method, const QStringList &Dirs, bool Ftp, const QString &Dest,
                               const QString &ZipName) {
  // A single directory can neither share its last name nor its drive with another, so these
  // demands start at two.
  if (Dirs.size() >= 2) {
    if (Method == wmRoot || Method == wmZipRoot) {
      // The last folder names become folder or archive names: they must
      // differ, also on a file system that ignores case.
      QStringList seen;
      for (const QString &dir : Dirs) {
        const QString last = LastComponent(dir);
        // "/home/a/Docs" and "/srv/docs" clash here, as both would claim the same name.
        if (seen.contains(last, Qt::CaseInsensitive))
          return Fail(
              TWizardCheckCode::UniqueLastDirs,
              SafeFormat(_("The selected method \"%s\" requires\r\nunique names of the last "
                           "subdirectory of each selected path!"),
                         {_("Separated by root directory")}));
        seen << last;
      }
    } else if (Method != wmDrives && Method != wmZipDir) {
      // Comparing each directory with the first is enough: if none differs from it, all share one
      // drive.
      const QString drive = DriveOfPath(Dirs.first());
      for (const QString &dir : Dirs)
        if (DriveOfPath(dir) != drive)
          return Fail(
              TWizardCheckCode::SeveralDrives,
              SafeFormat(_("If a task contains more than one source drive, you must "
                           "use\r\neither the method \"%s\" and \"%s\"\r\nor \"%s\" and "
                           "\"%s\"!"),
                         {_("As separate files"), _("Separate directories for drives"),
                          _("Into zip archive(s)"), _("Separated by drive and subdirectory")}));
    }
  }
  // Applies to a single directory too. With the path below the drive rebuilt at the root of that
  // same drive, a copy could land on its own source.
  if (!Ftp && Method != wmDrives && Method != wmZipDir && Method != wmZipOrg) {
    const QString dest = ComparableDest(Dest, false);
    if (IsRootOfItsDrive(dest)) {
      const QString drive = DriveOfPath(dest);
      for (const QString &dir : Dirs)
        if (DriveOfPath(dir) == drive)
          return Fail(TWizardCheckCode::DestIsDriveRoot,
                      SafeFormat(_("Your destination is the root directory of the source "
                                   "drive!\r\nSelect another destination path or the backup "
                                   "method \"%s\"!"),
                                 {_("Separate directories for drives")}));
    }
  }
  // wmZipRoot needs no name, as its archives are named after the last folders.
  if (IsZipMethod(Method) && Method != wmZipRoot && ZipName.trimmed().isEmpty())
    return Fail(TWizardCheckCode::NoZipName, _("No name specified for zip archive!"));
  return {};
}

QString WizardDestinationOf(const QString &Picked, const QString &Label) {
  QString dest = NoSlash(Picked);
  // "/" is replaced by an empty text before the append, giving "/Backup" and not "//Backup";
  // "/mnt/usb" becomes "/mnt/usb/Backup".
  if (IsRootOfItsDrive(dest))
    dest = (dest == QLatin1String("/") ? QString() : dest) + QStringLiteral("/Backup");
  // Label form is kept only while the labelled volume is found and holds the folder; otherwise the
  // plain path is returned.
  if (!Label.isEmpty()) {
    const QString volume = FindDriveByLabel(Label, 0);
    if (!volume.isEmpty() && NoSlash(volume) == NoSlash(DriveOfPath(dest)))
      return MakeVolumePath(dest, Label);
  }
  return dest;
}

QString WizardDestinationStart(const QString &Text, QString &Label) {
  Label.clear();
  // The cut comes first, so only the fixed part of the path is expanded.
  QString path = Text.contains(QLatin1Char('%')) ? CutAtPlaceholder(Text) : Text;
  if (ExpandVolumePath(path, Label, false) == 2) return QString();
  return path;
}

QList<TWizardUserFolder> WizardUserFolders() {
  const QString home = NoSlash(QDir::homePath());
  const auto known = [&home](TKnownFolder Folder) {
    const QString path = KnownFolderPath(Folder);
    // xdg-user-dirs marks a folder the user does not want with the home
    // folder itself.
    if (path.isEmpty() || NoSlash(path) == home || !QFileInfo(path).isDir()) return QString();
    return NoSlash(path);
  };
  // Positions matter: the first WizardDefaultUserFolders entries are the ones checked at the
  // start. A folder that is not available therefore keeps its entry with an empty path. N_ leaves
  // the captions in English.
  return {
      {N_("Documents"), known(TKnownFolder::Documents)},
      {N_("Application settings"), known(TKnownFolder::RoamingAppData)},
      {N_("Music"), known(TKnownFolder::Music)},
      {N_("Pictures"), known(TKnownFolder::Pictures)},
      {N_("Videos"), known(TKnownFolder::Videos)},
      {N_("Desktop"), known(TKnownFolder::Desktop)},
      {N_("Downloads"), known(TKnownFolder::Downloads)},
      // Saved games, favorites, contacts, links and searches have no
      // folders of their own on a Linux desktop: they are not offered.
  };
}

// Stores the cleaned form, so "/a/b/" is refused once "/a/b" is listed. The comparison is of text:
// links are not resolved and case counts. An empty Dir is refused.
bool AddWizardDirectory(QStringList &Dirs, const QString &Dir) {
  const QString dir = NoSlash(Dir);
  if (dir.isEmpty()) return false;
  for (const QString &d : Dirs)
    if (NoSlash(d) == dir) return false;
  Dirs << dir;
  return true;
}
