#include "MailProfileTask.h"

#include "BackupForm.h"
#include "CvUtils.h"
#include "DestinationPanel.h"
#include "DialogInteraction.h"
#include "HistoryList.h"
#include "InitProg.h"
#include "MailProfiles.h"
#include "PathUtils.h"
#include "PlaceHolders.h"
#include "ProfileTask.h"
#include "SelectProfileDlg.h"
#include "ShellDirDlg.h"
#include "ShowMessageDlg.h"
#include "Translation.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Where the folder dialog starts: the editor's destination up to its first
// placeholder; a volume-label path resolved (asking for the medium), the
// Documents folder when that fails; else its nearest existing folder.
QString ProposedDestination(TBackupForm &Editor) {
  const QString documents = UserDocumentsDir();
  QString path = CutAtPlaceholder(Editor.Dest->BuZiel->currentText().trimmed());
  QString label;
  DialogInteraction ui;
  if (ExpandVolumePath(path, label, true, &ui) == 2) return documents;
  return NearestExistingDir(path, documents);
}

}  // namespace

bool ReadThunderbirdProfiles(TProfileList &List, QHash<QString, QString> &Folders) {
  List.Clear();
  Folders.clear();
  for (const QString &folder : ThunderbirdProfileFolders()) {
    TProfileList found;
    if (!found.ReadUserProfiles(folder)) continue;
    const QString def = found.DefaultProfile();
    const bool first = List.IsEmpty();
    for (int i = 0; i < found.Count(); ++i) {
      const TMailProfile &p = found.Objects(i);
      QString name = found.Strings(i);
      if (List.IsInList(name))
        name += QStringLiteral(" (") + QDir::toNativeSeparators(folder) + u')';
      // The default of the first folder with profiles stays the default.
      List.AddProfile(name, p.Path, p.FullPath, p.Relative, first && found.Strings(i) == def,
                      p.Section);
      Folders.insert(name.toLower(), folder);
    }
  }
  return !List.IsEmpty();
}

bool NewTbTask(TBackupForm &Editor, QString &TaskName) {
  TProfileList profiles;
  QHash<QString, QString> folders;
  if (!ReadThunderbirdProfiles(profiles, folders)) {
    ShowErrorMsg(_("No Thunderbird profiles found!"));
    return false;
  }
  QString profile = profiles.DefaultProfile();
  if (profiles.Count() == 1) {
    ShowInfoMsg(SafeFormat(_("Single Thunderbird profile \"%s\" found!"),
                           {profiles.GetProfileName(profile)}));
  } else if (!SelectMailProfile(QPoint(-1, -1), profiles, profile)) {
    return false;
  }
  if (profiles.NotInList(profile)) return false;

  QString dest;
  if (!SelectFolder(_("Select destination directory"), true, true, ProposedDestination(Editor),
                    dest))
    return false;
  QString name = TaskName;
  if (!Editor.SelectSaveName(name)) return false;

  TProfileTaskSpec spec;
  spec.Destination = dest;
  spec.ProfilePath = profiles.GetFullPath(profile);
  spec.ProfilesFolder = folders.value(profile.toLower());
  spec.DriveId = Editor.Task().DriveId;
  QString error;
  if (!WriteProfileTask(name, spec, &error)) {
    // A task that was not written is no task: the caller must not go on to
    // open it.
    ShowErrorMsg(error);
    return false;
  }
  TaskName = name;
  return true;
}

void ConnectProfileTask(TBackupForm &Editor) {
  Editor.MakeProfileTask = [&Editor](QString &TaskName) { return NewTbTask(Editor, TaskName); };
}
