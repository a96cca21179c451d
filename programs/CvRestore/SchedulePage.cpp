/*
 * Builds the page on which a date, masks, a file filter and a folder choose what to take from a
 * schedule backup, and runs the preview or the restore from it. Both go through
 * RestoreFromSchedule, which scans the source folder into a candidate list and then either shows
 * the sorted list or, after questions to the user, hands it to the restore. A preview passes no
 * run, so code shared by both has to allow for a null Run. Dialogs and outside values come through
 * replaceable hooks.
 */
#include "SchedulePage.h"

#include "DetailInfoDlg.h"
#include "DirectoryPage.h"
#include "DirectoryRestore.h"
#include "HistoryList.h"
#include "IniFileUtils.h"
#include "LongPathFileUtils.h"
#include "PathUtils.h"
#include "PreviewDlg.h"
#include "RestoreHelpers.h"
#include "ScheduleRestore.h"
#include "SelectDlg.h"
#include "ShellDirDlg.h"
#include "ShowMessageDlg.h"
#include "StatusWindow.h"
#include "StringUtils.h"
#include "CvUtils.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace {

const QString kConfig = QStringLiteral("Config");

}  // namespace

TSchedulePage::TSchedulePage(TTextFilter &Filter, QWidget *Parent)
    : QWidget(Parent), FFilter(Filter) {
  setObjectName(QStringLiteral("tsSched"));
  auto *grid = new QGridLayout(this);
  int row = 0;
  grid->addWidget(new QLabel(_("Date:"), this), row, 0);
  dtpRest = new QDateEdit(QDate::currentDate(), this);
  dtpRest->setCalendarPopup(true);
  grid->addWidget(dtpRest, row, 1);
  bbToday = new QPushButton(_("Set to today"), this);
  grid->addWidget(bbToday, row++, 2);

  grid->addWidget(new QLabel(_("Scan only matching subdirectories:"), this), row, 0);
  edDirFilter = new QLineEdit(QStringLiteral("*.*"), this);
  edDirFilter->setPlaceholderText(_("(e.g. BD* or ?\?)"));
  grid->addWidget(edDirFilter, row++, 1, 1, 2);
  grid->addWidget(new QLabel(_("Only for this drive identifier:"), this), row, 0);
  edDriveId = new QLineEdit(this);
  edDriveId->setPlaceholderText(_("(e.g. DrvE)"));
  grid->addWidget(edDriveId, row++, 1, 1, 2);

  grid->addWidget(new QLabel(_("File filter"), this), row, 0);
  edSFileFilter = new QLineEdit(this);
  edSFileFilter->setReadOnly(true);
  grid->addWidget(edSFileFilter, row, 1);
  bbSFilter = new QPushButton(_("Settings"), this);
  bbSFilter->setToolTip(_("Edit filename filter"));
  grid->addWidget(bbSFilter, row++, 2);
  lbSRegular = new QLabel(_("As regular expression"), this);
  grid->addWidget(lbSRegular, row++, 1);

  cbSelDir = new QCheckBox(_("Only from this directory:"), this);
  grid->addWidget(cbSelDir, row, 0);
  edSDir = new THistoryCombo(this);
  grid->addWidget(edSDir, row, 1);
  bbSelDir = new QPushButton(_("Select directory"), this);
  grid->addWidget(bbSelDir, row++, 2);
  cbSSubDir = new QCheckBox(_("Include subdirectories"), this);
  cbSSubDir->setChecked(true);
  grid->addWidget(cbSSubDir, row++, 1);

  auto *preview = new QGroupBox(_("Preview"), this);
  auto *previewRow = new QHBoxLayout(preview);
  bbPreviewSchedName = new QPushButton(_("Show selected files sorted by name"), preview);
  bbPreviewSchedDate = new QPushButton(_("Show selected files sorted by date"), preview);
  previewRow->addWidget(bbPreviewSchedName);
  previewRow->addWidget(bbPreviewSchedDate);
  grid->addWidget(preview, row++, 0, 1, 3);
  grid->setRowStretch(row, 1);

  SetDefaults(cbSelDir);
  ShowPreview = [](const QString &Title, const QString &Base, const QString &Hint,
                   const TPreviewLines &Lines) {
    PreviewBackupFiles(Title, Base, Hint, TPreviewOptions(), Lines);
  };
  // Bit 0x100 carries the "View Restore log" choice both ways: set on entry from ShowLog, read
  // back from the result. A negative result turns the choice off.
  ShowDone = [this](const QString &Text, bool &ShowLog) {
    const int r =
        SelectOptionAt(TopLeftPos(cbSelDir), window()->windowTitle(), Text, mtInformation,
                       TFontStyles(), {_("OK")}, _("View Restore log"), 0, ShowLog ? 0x100 : 0);
    ShowLog = r >= 0 && (r & 0x100);
  };
  ShowErrors = [this](const QString &Text, const QStringList &Details) {
    ShowErrorDetails(TopLeftPos(cbSelDir), window()->windowTitle(), Text, iiError, Details);
  };

  connect(bbToday, &QPushButton::clicked, this, [this] { dtpRest->setDate(QDate::currentDate()); });
  connect(cbSelDir, &QCheckBox::clicked, this, [this] { cbSelDirClick(); });
  connect(bbSelDir, &QPushButton::clicked, this, [this] { bbSelDirClick(); });
  // The hook is looked up at the click, so it may be set after the page is built; until then the
  // button does nothing.
  connect(bbSFilter, &QPushButton::clicked, this, [this] {
    if (EditFilter) EditFilter();
  });
  connect(bbPreviewSchedName, &QPushButton::clicked, this, [this] { Preview(smPreviewByName); });
  connect(bbPreviewSchedDate, &QPushButton::clicked, this, [this] { Preview(smPreviewByDate); });
  // Brings the folder controls in line with the unticked box from the start.
  cbSelDirClick();
  ShowFilterText();
}

void TSchedulePage::ReadSettings(const TMemIniFile &Ini) {
  dtpRest->setDate(SettingsDate(Ini, QStringLiteral("RestoreDate")));
  edDirFilter->setText(
      Ini.ReadString(kConfig, QStringLiteral("SubDirMask"), QStringLiteral("*.*")));
  edDriveId->setText(Ini.ReadString(kConfig, QStringLiteral("DriveID"), QString()));
  // The setting is stored inverted: AllDirs true means the box is off. A missing key reads as
  // true, so a fresh settings file leaves the restore unrestricted by folder.
  cbSelDir->setChecked(!Ini.ReadBool(kConfig, QStringLiteral("AllDirs"), true));
  cbSSubDir->setChecked(Ini.ReadBool(kConfig, QStringLiteral("SelSub"), true));
  ReadHistoryItems(Ini, QStringLiteral("Directories"), edSDir, -1);
  // setChecked does not emit clicked, so the dependent controls have to be updated by hand here.
  cbSelDirClick();
  ShowFilterText();
}

void TSchedulePage::WriteSettings(TMemIniFile &Ini) const {
  WriteSettingsDate(Ini, QStringLiteral("RestoreDate"), dtpRest->date());
  Ini.WriteString(kConfig, QStringLiteral("SubDirMask"), edDirFilter->text());
  Ini.WriteString(kConfig, QStringLiteral("DriveID"), edDriveId->text());
  Ini.WriteBool(kConfig, QStringLiteral("AllDirs"), !cbSelDir->isChecked());
  Ini.WriteBool(kConfig, QStringLiteral("SelSub"), cbSSubDir->isChecked());
  edSDir->SaveToIni(Ini, QStringLiteral("Directories"), true);
}

// Shows a snapshot of the filter, so it has to be called again after the filter changes.
void TSchedulePage::ShowFilterText() {
  edSFileFilter->setText(FilterDescription(FFilter));
  lbSRegular->setVisible(FFilter.Regular());
}

void TSchedulePage::cbSelDirClick() {
  edSDir->setEnabled(cbSelDir->isChecked());
  bbSelDir->setEnabled(cbSelDir->isChecked());
  cbSSubDir->setEnabled(edSDir->isEnabled());
}

// Cancelling the dialog leaves the field as it was. The chosen folder is cut down to the part that
// is the same in each cycle: with base "/bak" and choice "/bak/Week1/DrvE/docs", the relative path
// loses "Week1", and with a drive identifier entered also "DrvE", leaving "docs".
void TSchedulePage::bbSelDirClick() {
  const QString base = SourceFolder ? SourceFolder() : QString();
  QString dir = base;
  if (!SelectFolderEx(_("Select destination directory"), true, true, false, base, dir)) return;
  // Relative to the schedule folder, without the cycle folder (and the
  // drive folder below it).
  QString rel = RemoveFirstPathElement(MakeRelativePath(AddTrailingDelimiter(base), dir));
  // Without a drive identifier the second path element is kept as part of the folder to match.
  if (!edDriveId->text().isEmpty()) rel = RemoveFirstPathElement(rel);
  rel = NormaliseSelDir(rel);
  edSDir->AddItem(rel);
  edSDir->setCurrentText(rel);
}

// Folder and Unpack come from the caller, the rest from the controls as they stand now. An empty
// subdirectory mask becomes "*.*". SelDir is filled in even when the box is off; OnlySelDir tells
// whether the restriction is wanted.
TScheduleScanOptions TSchedulePage::ScanOptions(const QString &Folder,
                                                const TRestoreRunOptions &Unpack) const {
  TScheduleScanOptions o;
  o.Source = Folder;
  o.DirMask = edDirFilter->text().isEmpty() ? QStringLiteral("*.*") : edDirFilter->text();
  o.DriveMask = edDriveId->text();
  o.OnlySelDir = cbSelDir->isChecked();
  o.SelDir = NormaliseSelDir(edSDir->currentText());
  o.SelSubDirs = cbSSubDir->isChecked();
  o.Unpack = Unpack;
  o.Filter.Assign(FFilter);
  o.Date = dtpRest->date();
  return o;
}

// Passes a null Run, so no destination is checked and no password touched. If SourceFolder is not
// set, the empty folder ends in the "not found" message.
void TSchedulePage::Preview(qint32 Mode) {
  bool showLog = false;
  RestoreFromSchedule(nullptr, SourceFolder ? SourceFolder() : QString(),
                      UnpackOptions ? UnpackOptions() : TRestoreRunOptions(), Mode, showLog);
}

// Run may be null for the preview modes. ShowLog is handed on to ShowDone alone, so it keeps its
// value when the method returns early, shows a preview or reports errors.
void TSchedulePage::RestoreFromSchedule(TRestoreRun *Run, const QString &Folder,
                                        const TRestoreRunOptions &Unpack, qint32 Mode,
                                        bool &ShowLog) {
  // Set up before the first check so that every return below, early ones included, clears the
  // run's password.
  const auto clearPassword = qScopeGuard([Run] {
    if (Run) Run->CryptPwd.clear();
  });
  // Tested before the directory check so that an archive gets its own message instead of "not
  // found".
  if (IsZipPath(Folder)) {
    ShowError(_("Zip archives are not supported to restore files from schedule!"));
    return;
  }
  if (Folder.isEmpty() || !DirectoryExistsXL(Folder)) {
    ShowError(SafeFormat(_("Directory \"%s\" not found!"), {Folder}));
    return;
  }
  // Shows the user the same normalised folder that ScanOptions will use for the scan.
  if (cbSelDir->isChecked()) edSDir->setCurrentText(NormaliseSelDir(edSDir->currentText()));

  // The scan, with Cancel in the status window.
  TStatusWindow *status = StatusWindow();
  status->ShowStatus(TopLeftPos(cbSelDir), _("Scanning directories"), QString(), true, 10);
  // Emptied before the scan, because the list is shown as the details of this run's errors at the
  // end.
  if (Run) Run->ErrorList.clear();
  TScanHooks hooks;
  // Cancel in the status window, or Stop of the run.
  hooks.Stopped = [status, Run] { return status->Stopped || (Run && !Run->Restoring()); };
  hooks.Status = [status](const QString &Dir) {
    status->SetStatus(SafeFormat(_("Scan for files in \"%s\""), {Dir}));
  };
  hooks.Found = [status](int N) {
    // The scan runs inside this call, so events are processed here to let a click on Cancel reach
    // the status window and be seen by Stopped.
    status->SetInfo(_("Found: ") + FormatCount(_("No files"), _("1 file"), _("%u files"), N));
    QCoreApplication::processEvents();
  };
  hooks.WaitWhilePaused = [] { QCoreApplication::processEvents(); };
  TCandidateList list;
  const bool complete = ScanSchedule(ScanOptions(Folder, Unpack), list, hooks);
  // Hidden before the result is tested, so the window also goes away after a cancelled scan. The
  // partial list of such a scan is dropped.
  status->hide();
  if (!complete) return;

  // An empty list skips the destination questions; otherwise the user could be asked to create a
  // folder and then hear that nothing was found.
  if (Mode == smRestore && !list.IsEmpty() && Run) {
    // Trailing slashes are cut for the checks, but a lone "/" stays: "/data//" becomes "/data".
    QString target = Run->Target();
    while (target.size() > 1 && target.endsWith(u'/')) target.chop(1);
    if (DirectoryExistsXL(target)) {
      if (!DirectoryIsEmptyXL(target) &&
          !Confirm(_("Destination directory not empty - start restore anyway?")))
        return;
    } else if (!Confirm(_("Destination directory not found - create?")) ||
               !ForceDirectoriesXL(target)) {
      // Reached when the user declines to create the folder and also when creating it fails.
      return;
    }
  }
  if (list.IsEmpty()) {
    ShowError(_("No matching files for Restore found!"));
    return;
  }
  const int n = list.Count();
  if (Mode != smRestore) {
    // Sorting has to come before AppendPreviewLines, which starts a new group at each change of
    // folder; unsorted entries would split a folder into several groups.
    list.Sort(Mode == smPreviewByDate);
    TPreviewLines lines;
    AppendPreviewLines(list, lines);
    ShowPreview(_("Files selected for restore"), AddTrailingDelimiter(Folder),
                PreviewHint(n, list.TotalSize()), lines);
    return;
  }
  // From here on Run is dereferenced, so restore mode without a run ends here.
  if (!Run) return;
  if (!Confirm(_("Restore files") + QStringLiteral("\r\n") +
               SafeFormat(_("%s found - start restore?"),
                          {FormatCount(_("No files"), _("1 file"), _("%u files"), n, true)})))
    return;

  // The scope owns the hooks that the restore works with, so it has to outlive the call of
  // restore.Run.
  TSkipPasswordScope skip(*Run, AskPasswordSkip);
  TRestoreHooks &restoreHooks = skip.Hooks;
  restoreHooks.ShowFileName = ShowFileName;
  restoreHooks.ShowRestoreCount = ShowRestoreCount;
  TScheduleRestore restore(restoreHooks);
  restore.Run(list, Run->Target());
  // n counts the entries found by the scan, so "%u of %u" compares files restored with files
  // chosen. The log choice is offered on the path without errors; otherwise the collected error
  // lines are shown.
  if (restore.Errors == 0) {
    ShowDone(SafeFormat(_("%u of %u files restored (%s of %s)"),
                        {restore.Restored, n, FormatSize(restore.RestoredBytes),
                         FormatSize(restore.TotalBytes)}),
             ShowLog);
  } else {
    ShowErrors(SafeFormat(_("%u of %u files restored") + QStringLiteral(" - ") + _("%u errors"),
                          {restore.Restored, n, restore.Errors}),
               Run->ErrorList);
  }
}
