#pragma once

#include "BackupConsts.h"
#include "SecCopyDialogParts.h"

class QGroupBox;
class QLabel;
class QLineEdit;

// How synchronisation keeps the files and directories it would delete: the
// prefix and suffix of renamed directories, the suffix of renamed files, and
// where they go. Opened from the task editor.
class TSyncSuffixDialog : public SecCopyDialogBase {
  Q_OBJECT
 public:
  explicit TSyncSuffixDialog(QWidget *parent = nullptr);

  // True on OK, and SyncSec then holds the settings; Cancel leaves SyncSec
  // exactly as it was. IsFtp: the destination is an FTP server; SepDrives:
  // it is separated by drives.
  bool Execute(bool IsFtp, bool SepDrives, TSecSettings &SyncSec);

  QGroupBox *gbDirs;
  QLineEdit *edDirPrefix;  // shown with "Leave in original directory"
  QLineEdit *edDirSuffix;
  TPlaceholderButtons DirPlaceholders;
  QGroupBox *gbFiles;
  QLineEdit *edFileSuffix;
  TPlaceholderButtons FilePlaceholders;
  // Its prefix edit is the same prefix, shown with the other choices; its
  // directory suffix the program's.
  TLocationGroup Location;

 public slots:
  void done(int r) override;

 private:
  // Fields and boxes as the location asks; Clicked: by a location button,
  // which also unchecks "Separated by drive".
  void UpdateView(bool Clicked);
  bool Accepted();

  bool FSepDrives = false;
  QLabel *lbDirPrefix = nullptr;
  TSecSettings *FSyncSec = nullptr;
};

bool ExecuteSyncSuffixDialog(bool IsFtp, bool SepDrives, TSecSettings &SyncSec);
