#pragma once

// Removing a directory entry from a task in the editor can delete the
// backup of that entry as well. The editor asks (its dialogs are its own);
// these functions say what to ask and do the deletion without any window:
//
//   const TEntryBackupPlace place = EntryBackupPlace(Task, Entry);
//   if (!place.OfferDelete)  -> ask "Remove selected directory from task?"
//   else                     -> the dialog with place.SourceDir,
//                               place.BackupDir and the check box "Delete
//                               all files backed-up from this directory";
//   checked: const TEntryBackupDeletion r = DeleteEntryBackup(Task, Entry, Ui);
//            show r.Message (an error box when r.IsError());
//   then the entry is removed from the task whatever the outcome.
//
// The deletion never takes a mount root, the home folder or a folder above
// it, a folder that holds a source of the task, or the destination itself
// (a layout whose entry folder is the destination: one folder for all
// entries, a whole drive as the source); it never follows links.

#include "BackupTask.h"

#include <QString>

class UserInteraction;

struct TEntryBackupPlace {
  // False: only the plain question (zip methods, tasks that clear their
  // destination, an entry whose source lies inside the destination).
  bool OfferDelete = false;
  QString SourceDir;
  // The folder that holds the entry's backup: a local path, or a server
  // path for an FTP destination (as far as it can be told without a
  // connection: below the task's server directory).
  QString BackupDir;
};

// BuDir is the "/backupdir:" of the command line, if any.
TEntryBackupPlace EntryBackupPlace(const TBackupTaskModel &Task, const TExtensionList &Entry,
                                   const QString &BuDir = QString());

enum class TEntryBackupStatus {
  Deleted,           // the folder is gone (or was not there): Count files deleted
  DeleteFailed,      // some of it could not be deleted
  NotAvailable,      // the destination drive or share is not there
  Refused,           // a folder that no deletion may take
  ConnectionFailed,  // FTP: no connection (or a password prompt was cancelled)
  ChangeDirFailed,   // FTP: a directory could not be entered
};

struct TEntryBackupDeletion {
  TEntryBackupStatus Status = TEntryBackupStatus::NotAvailable;
  qint32 Count = 0;
  QString BackupDir;
  // The text of the box that tells the outcome ("Directory was deleted:
  // ..." with the count, or the error).
  QString Message;
  bool IsError() const { return Status != TEntryBackupStatus::Deleted; }
};

// Deletes the backup folder of Entry with everything in it, at the task's
// local, network or FTP destination. Ui is asked for a missing medium and
// for passwords (null: nobody is asked, and what needs asking fails).
TEntryBackupDeletion DeleteEntryBackup(const TBackupTaskModel &Task, const TExtensionList &Entry,
                                       UserInteraction *Ui, const QString &BuDir = QString());

// The volume label of the drive that holds the sources of all entries, for
// the placeholder "%volume%" of a destination; empty when the entries lie
// on different drives, when there is none, or when the label cannot be read.
QString GetCommonSourceVolume(const TBackupTaskModel &Task);
