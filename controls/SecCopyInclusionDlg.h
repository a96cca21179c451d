#pragma once

#include "BackupConsts.h"
#include "SecCopyDialogParts.h"

class QButtonGroup;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;

// Which security copies a restore, verify or clean-up takes into account:
// for the copies made on backup and those made on synchronisation, whether
// directories with their prefix and files with their suffix are included,
// and the prefix and suffix themselves (masks, as the backup wrote them).
// The settings can be imported from a backup task file. Opened from the
// restore, verify and clean-up windows.
class SecCopyInclusionDialog : public SecCopyDialogBase {
  Q_OBJECT
 public:
  explicit SecCopyInclusionDialog(QWidget *parent = nullptr);

  // True on OK, and BakSec and SyncSec then hold the selections, prefixes
  // and suffixes as typed; Cancel leaves both alone. ATitle is the caption;
  // BuTask the backup task file that the import offers first.
  bool Execute(TAction AAction, const QString &ATitle, TSecSettings &BakSec, TSecSettings &SyncSec,
               const QString &BuTask);

  // "Ignore" (0) / "Include" (1) of one kind of copy.
  struct TChoice {
    QGroupBox *Box = nullptr;
    QButtonGroup *Buttons = nullptr;
    bool Included() const;
    void SetIncluded(bool Include);
  };
  // The controls of one kind of security copy.
  struct TKind {
    QGroupBox *Group = nullptr;
    TChoice Dirs;   // "Directories with matching prefix"
    TChoice Files;  // "Files with matching suffix"
    QLineEdit *edPrefix = nullptr;
    QLineEdit *edSuffix = nullptr;
    TPlaceholderButtons Placeholders;
  };

  TKind Bak;
  TKind Sync;
  IconButton *btnHistory;  // appends "-#" to the backup suffix
  QLabel *lblHint;
  IconButton *btnImport;
  QFileDialog *OpenDialog;

 public slots:
  void done(int r) override;

 private:
  TKind NewKind(QWidget *Parent, const QString &Title, const char *Name);
  void btnImportClick();

  QString FBuTask;
  TSecSettings *FBakSec = nullptr;
  TSecSettings *FSyncSec = nullptr;
};
// The name it was known by.
using TRestBakDialog = SecCopyInclusionDialog;

bool ExecuteRestBakDialog(TAction AAction, const QString &ATitle, TSecSettings &BakSec,
                          TSecSettings &SyncSec, const QString &BuTask);
