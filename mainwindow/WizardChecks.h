#pragma once

// The checks of the new-task wizard's steps (destination, directories,
// backup method), the destination it makes of a picked folder, and the
// user folders it offers, without a window: the wizard (mainwindow/ui)
// shows what these return.
//
// Paths compare as the file system does: component by component,
// case-sensitively, with the links of their existing parts resolved
// (PathLiesIn of TaskChecks.h). A volume-label destination is resolved
// first; a destination holding placeholders counts up to its first
// component with a "%".

#include "FtpSettings.h"

#include <QString>
#include <QStringList>

// The backup methods of the wizard (TNewTaskRecord::TargetMode).
enum TWizardMethod : qint32 {
  wmDrives = 0,   // separate files, separate directories for drives
  wmOrigin = 1,   // separate files, full original directory structure
  wmOneDir = 2,   // separate files, one directory without full path
  wmRoot = 3,     // separate files, separated by root directory
  wmZip = 4,      // all files into one zip archive
  wmZipRoot = 5,  // one zip archive per root directory
  wmZipDir = 6,   // zip archives separated by drive and subdirectory
  wmZipOrg = 7,   // zip archives separated by subdirectory
};
bool IsZipMethod(int Method);

enum class TWizardCheckCode {
  Ok,
  NoDestination,    // step 2: error
  RootDestination,  // step 2: a question; Yes goes on
  NoSources,        // step 3
  Overlap,          // step 3
  UniqueLastDirs,   // step 4: the wizard switches the method (FallbackMethod)
  SeveralDrives,    // step 4: likewise
  DestIsDriveRoot,  // step 4
  NoZipName,        // step 4
};

struct TWizardCheck {
  TWizardCheckCode Code = TWizardCheckCode::Ok;
  QString Text;  // translated; empty for Ok
  bool Passed() const { return Code == TWizardCheckCode::Ok; }
};

// Step 2: the destination is given (FtpText, the address of the FTP
// settings, or the local Dest) and, when it is a root (an empty or "/"
// FTP directory; a local folder that is the mount point that holds it),
// the question whether to go on.
TWizardCheck CheckWizardDestination(bool Ftp, const QString &FtpText, const TFtpParams &FtpPar,
                                    const QString &Dest);
// Step 3 (after the checked user folders were added to an empty list): at
// least one directory, and for a local destination no overlap with a
// directory in either direction.
TWizardCheck CheckWizardSources(const QStringList &Dirs, bool Ftp, const QString &Dest);
// Step 4, in this order: with two or more directories the method's demand
// (unique last folder names for wmRoot and wmZipRoot; one drive for the
// methods other than wmDrives and wmZipDir); for a local destination and a
// method that reproduces paths below the drive (not wmDrives, wmZipDir,
// wmZipOrg), no destination at the root of a source drive; a zip name for
// the zip methods other than wmZipRoot.
TWizardCheck CheckWizardMethod(int Method, const QStringList &Dirs, bool Ftp, const QString &Dest,
                               const QString &ZipName);
// The method the wizard selects after a method error: wmDrives for the
// methods of separate files, wmZipDir for zip methods.
int FallbackMethod(int Method);

// The destination text of a folder picked in the folder dialog: a drive
// root gets "Backup" appended; when the text before was in volume-label
// form (Label not empty) and the folder lies on that volume, the result is
// in label form too.
QString WizardDestinationOf(const QString &Picked, const QString &Label);
// Where the folder dialog for the destination starts: the text cut before
// its first placeholder, a volume-label path resolved (empty when the
// volume is not mounted; Label then receives its label).
QString WizardDestinationStart(const QString &Text, QString &Label);

// The twelve user folders of the wizard in the order of their boxes:
// caption (English, translated when shown) and folder. The folder is
// empty where the desktop has none: no such folder on Linux (Saved Games,
// Favorites, Contacts, Links, Searches), an XDG user folder that is not
// set (xdg-user-dirs sets it to the home folder) or that does not exist.
struct TWizardUserFolder {
  const char *Caption;
  QString Path;
};
QList<TWizardUserFolder> WizardUserFolders();
// The boxes checked when the wizard opens: the first five.
inline constexpr int WizardDefaultUserFolders = 5;

// Appends Dir unless the list holds it already (compared as paths);
// true when it was added.
bool AddWizardDirectory(QStringList &Dirs, const QString &Dir);
