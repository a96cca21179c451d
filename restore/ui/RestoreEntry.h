#pragma once

// The window side of restore: the one restore window of the program, the
// user interface a restore run asks (the confirmation of the file list,
// passwords, information), and the calls of the main window that make or
// edit a restore task file in the window.

#include "RestoreUi.h"

#include <QString>

#include <functional>

class TConfirmFilesDialog;
class TRestoreDialog;

// Shows the run's questions in windows; calls from another thread are
// handed to the GUI thread and wait there.
class TRestoreWindowUi : public TRestoreUi {
 public:
  bool QueryPassword(const QString &Title, const QString &Prompt, QString &Password) override;
  void ShowInfo(const QString &Text) override;
  bool ConfirmFileList(const TConfirmListRequest &Request, TFileTransferList &List) override;
};

// The program's instances, made on first use.
TRestoreWindowUi *RestoreWindowUi();
TRestoreDialog *RestoreDialog();
TConfirmFilesDialog *ConfirmFilesDialog();
// The editor of the external viewer and comparison programs that the
// confirmation dialog's settings button opens.
void SetExternalProgramsEditor(
    std::function<bool(QString &ViewProg, QString &CompProg, QString &CompOpt)> Editor);
// What the program connects to the restore window (its start button, the
// log viewer, the scheduler, ...), applied when the window is made on first
// use, after it read its settings.
void SetRestoreDialogSetup(std::function<void(TRestoreDialog &Dialog)> Setup);
// Whether the restore window was made (nothing to save before).
bool RestoreDialogMade();
// The settings file the windows keep their own settings in: the user's
// settings file, else the defaults of the program folder.
QString ProgramSettingsFile();
// The restore window (when it was made) back at its default place.
void ResetRestoreDialogPos();
// Writes the restore window's own settings and histories (when it was made)
// and forgets the settings file, so that nothing is written again when the
// window goes at the end of the program.
void SaveRestoreSettings();

// A new restore task set up from the backup task file BuTask, shown for
// editing and running; the file it was saved to, or empty.
QString NewRestoreTask(const QString &BuTask);
// The restore task file RestFile shown for editing and running; the file it
// was saved to (empty when it never was).
QString EditRestoreTask(const QString &RestFile);
