#pragma once

// The window side of verify and clean-up: the one verify window and the
// one clean-up window of the program (made on first use, with their own
// settings read from the program's settings file, kept until the program
// ends), and the calls through which the main window and the backup task
// editor reach them. The calls that show a window give the task file the
// window held when it closed (empty: none), which the main window makes its
// current task of that kind.

#include "FtpSettings.h"

#include <QString>

#include <functional>

class TCleanUpDialog;
class TToolTaskWindow;
class TVerifyDialog;

// What the program gives each window when it is made (its start button,
// log dialogs, log viewer): called at once for a window already made.
void SetToolWindowSetup(std::function<void(TToolTaskWindow &Window)> Setup);

TVerifyDialog *VerifyDialog();
bool VerifyDialogMade();
// A new verify task set up from the backup task file BuTask.
QString NewVerifyTask(const QString &BuTask);
// The verify task file VerFile (empty when it cannot be read).
QString EditVerifyTask(const QString &VerFile);
// The task editor's "Verify backup ...": a backup on a local or network path
// (ASource: the backup, ABase: the folder of the archives of a layout per
// directory, ADest: the source files, empty when found by drive).
QString VerifyBackupDir(const QString &BuTask, const QString &ASource, const QString &ABase,
                        const QString &ADest, const QString &DriveId, qint32 DestMode, bool UnComp);
// The same for a backup on an FTP server.
QString VerifyBackupFtp(const TFtpParams &AFtpPar, const QString &BuTask, const QString &ADest,
                        const QString &DriveId);
// Both act only when the window was made.
void ResetVerifyDialogPos();
// Writes the window's own settings, and nothing afterwards.
void SaveVerifySettings();

TCleanUpDialog *CleanupDialog();
bool CleanupDialogMade();
QString NewCleanupTask(const QString &BuTask);
QString EditCleanupTask(const QString &CleanFile);
void ResetCleanupDialogPos();
void SaveCleanupSettings();
