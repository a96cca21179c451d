#pragma once

// Deleting the backup of a directory entry that the editor removes from its
// task: the two deletions behind TTaskEditorHost::DeleteEntryBackup and
// TTaskEditorHost::DeleteFtpEntryBackup (tasks/ui/TaskEditorHost.h). The
// editor asks the user, finds the destination and the entry's folder
// (EntryBackupDir, tasks/EntryBackup.h) and refuses the folders no deletion
// may take (DeletionRefusal, tasks/DeletionGuard.h); a program with the engine answers its
// host's calls with these functions:
//
//   bool DeleteEntryBackup(const QString &Dir, qint32 &Count, QString &Error) override {
//     return DeleteEntryBackupDir(Dir, Count, Error);
//   }
//   TFtpDeletion DeleteFtpEntryBackup(TBackupForm &Editor, const QString &ServerDir,
//                                     const QString &BackupDir, qint32 &Count,
//                                     QString &Failed) override {
//     return TFtpDeletion(DeleteFtpEntryBackupDir(Editor.Task(), ServerDir, BackupDir,
//                                                 &Dialogs, Count, Failed));
//   }
//
// Both delete headless, never follow a link (a link is removed as the link)
// and refuse a mount root, the home folder or a folder above it again
// themselves.

#include "BackupTask.h"

#include <QString>

class UserInteraction;

// Deletes the local or network folder Dir with everything in it; Count
// receives the files deleted. True when nothing is left (also when Dir did
// not exist); false with ErrorText when something stayed or Dir is refused.
bool DeleteEntryBackupDir(const QString &Dir, qint32 &Count, QString &ErrorText);

// The results of the FTP deletion, in the order of TTaskEditorHost::TFtpDeletion.
enum TFtpEntryDeletion : int {
  fedDeleted,       // the folder is gone; Count files deleted
  fedDeleteFailed,  // some of it stayed
  fedNoDirectory,   // Failed names the directory that could not be entered
  fedNoConnection,  // no connection (or a password question was cancelled)
};

// On the FTP server of Task: connects with its settings (Ui asks for a
// password the task does not hold; null: nobody is asked), enters ServerDir
// (made when missing), then BackupDir, and deletes BackupDir with its tree.
// BackupDir must lie below ServerDir: the task's own directory and the
// server's root are refused (fedDeleteFailed).
TFtpEntryDeletion DeleteFtpEntryBackupDir(const TBackupTaskModel &Task, const QString &ServerDir,
                                          const QString &BackupDir, UserInteraction *Ui,
                                          qint32 &Count, QString &Failed);
