// The task editor: the consistency checks of the task (TaskChecks.h) as
// the user meets them, with their boxes and questions at the group "File
// processing".

#include "BackupForm.h"

#include "CvUtils.h"
#include "DestinationPanel.h"
#include "FtpSettings.h"
#include "HistoryList.h"
#include "ExtSysUtils.h"
#include "KnownFolders.h"
#include "PathUtils.h"
#include "PlaceHolders.h"
#include "ShellDirDlg.h"
#include "ShowMessageDlg.h"
#include "TaskSettingsPage.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QGroupBox>
#include <QLineEdit>

QPoint TBackupForm::ChecksAnchor() const { return TopLeftPos(Settings->gbProcess); }

bool TBackupForm::ConfirmRiskyOptions(QPoint APos, const QString &Question) {
  // Each warning is confirmed on its own; the first "No" ends the questions.
  for (const QString &warning : RiskyOptionWarnings(FTask))
    if (!ConfirmMsgAt(APos, warning + Question, mbYes)) return false;
  return true;
}

bool TBackupForm::SourcesOnOneDrive() { return ::SourcesOnOneDrive(FTask, &SourceType); }

bool TBackupForm::HasDuplicateLastDirs() const { return ::HasDuplicateLastDirs(FTask); }

bool TBackupForm::CheckSourceForMethod(const QString &Path, const QString &Volume,
                                       int ExceptIndex) {
  const TTaskCheck check = ::CheckSourceForMethod(FTask, Path, Volume, ExceptIndex);
  if (check.Passed()) return true;
  ShowErrorMsgAt(ChecksAnchor(), check.Text);
  return false;
}

bool TBackupForm::DestIsSourceDriveRoot() const { return ::DestIsSourceDriveRoot(FTask); }

int TBackupForm::FindOverlappingEntry(const QString &Path, bool BothWays, int ExceptIndex) const {
  return ::FindOverlappingEntry(FTask, Path, BothWays, ExceptIndex);
}

bool TBackupForm::RunTaskCheck(const std::function<TTaskCheck()> &Check) {
  for (;;) {
    const QString before = FTask.Destination;
    const TTaskCheck check = Check();
    // The destination as it is stored (blanks and empty folder names mended).
    if (FTask.Destination != before) Dest->BuZiel->setEditText(FTask.Destination);
    switch (check.Code) {
      case TTaskCheckCode::Ok: return true;
      case TTaskCheckCode::FtpIncomplete:
        if (!ConfirmMsgAt(ChecksAnchor(), check.Text, mbYes)) return false;
        if (!EditFtpSettings || !EditFtpSettings(FTask.FtpPar)) return false;
        Dest->edtFtp->setText(GetFtpUrl(FTask.FtpPar));
        SetEditStatus(esChanged);
        break;
      case TTaskCheckCode::NoDestination: {
        if (!ConfirmErrorMsgAt(ChecksAnchor(), check.Text, mbCancel)) return false;
        const QString documents = KnownFolderPath(TKnownFolder::Documents);
        QString dir = NearestExistingDir(
            ReplacePathPlaceholders(CutAtPlaceholder(FTask.Destination)), documents);
        if (!SelectFolder(_("Select destination directory"), true, true, documents, dir))
          return false;
        FTask.Destination = dir;
        Dest->BuZiel->AddItem(dir);
        Dest->BuZiel->setEditText(dir);
        UpdateTargetType();
        SetEditStatus(esChanged);
        break;
      }
      default: ShowErrorMsgAt(ChecksAnchor(), check.Text); return false;
    }
    // What the user chose is checked like everything else (a folder chosen
    // here may lie inside a source).
  }
}

bool TBackupForm::CheckSourceAndDest() {
  return RunTaskCheck([this] { return CheckSourceAndDestination(FTask); });
}

bool TBackupForm::CheckDestination(const QString &Prompt) {
  return RunTaskCheck([this] { return CheckTaskForRun(FTask); }) &&
         ConfirmRiskyOptions(ChecksAnchor(), Prompt);
}
