// The task editor: the open task as a document: new tasks, opening,
// saving under its own or another name (the task password and the fixed
// encryption password), import and export of directory entries, and the
// question before changes would be lost.

#include "BackupForm.h"

#include "BackupTaskFile.h"
#include "CodePages.h"
#include "CvUtils.h"
#include "CvUtilsUi.h"
#include "DestinationPanel.h"
#include "DirectoriesPage.h"
#include "ExtSysUtils.h"
#include "FileStat.h"
#include "FileUtils.h"
#include "FtpSettings.h"
#include "HistoryList.h"
#include "IconButtons.h"
#include "NewPwdDlg.h"
#include "PathUtils.h"
#include "PwdDlg.h"
#include "SelectDlg.h"
#include "SelectListItems.h"
#include "ShowMessageDlg.h"
#include "SubDirsPage.h"
#include "TaskEditorHost.h"
#include "TaskSettingsPage.h"
#include "ToolsPanel.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QRadioButton>
#include <QStackedWidget>

namespace {

// Keeps the task open in FTask in step with its file. The commands that replace the task (new,
// open, pick from the list, profile task) first call QuerySave and go on only when it answers
// below 2; then NewEmptyTask or LoadTask refills FTask and the pages are redrawn from it. Saving
// runs through DoSaveTask for the file already open and through DoSaveTaskAs and DoSaveTaskTo for
// another name. These three return a TSaveResult that tells declined from failed, a difference
// QuerySave depends on, while the bool wrappers reduce it to saved or not.
const QString TaskExt = QStringLiteral("buj");

QString TaskFileFilter() {
  // Qt separates filters with ";;", so the untranslated result is "Backup tasks (*.buj);;all (*)".
  return SafeFormat(_("Backup tasks (*.%s)"), {TaskExt}) + QStringLiteral(";;") + _("all (*)");
}

// The folder of Name when it exists, else the task folder.
QString StartFolder(const QString &Name) {
  const QString dir = QFileInfo(Name).absolutePath();
  if (!Name.isEmpty() && QFileInfo(dir).isDir()) return dir;
  return CurrentTaskDir;
}

// A task file that carries the read-only attribute (no write bit for its
// owner), whoever may write it.
bool IsReadOnlyFile(const QString &Name) {
  // A file that does not exist does not count as read-only, so SaveTaskItemClick goes on to the
  // ordinary save, which creates it or reports the error.
  const QFileInfo file(Name);
  return file.exists() && !(file.permissions() & QFileDevice::WriteOwner);
}

}  // namespace

// Runs the dialog for one task file and returns its path, or an empty string when the user
// cancels. Callers have to test for the empty string; there is no other sign of a cancelled
// dialog.
QString TBackupForm::TaskFileDialog(bool Save, const QString &Title, const QString &Dir,
                                    const QString &Name) {
  QFileDialog dialog(this, Title, Dir, TaskFileFilter());
  dialog.setObjectName(QStringLiteral("TaskFileDialog"));
  // Qt appends this to a typed name that has no suffix: "daily" comes back as "daily.buj".
  dialog.setDefaultSuffix(TaskExt);
  if (Save) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A save may name a file that does not exist yet; opening, below, accepts existing files only.
    dialog.setFileMode(QFileDialog::AnyFile);
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
  }
  if (!Name.isEmpty()) dialog.selectFile(Name);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().constFirst();
}

QStringList TBackupForm::SelectTaskFiles(const QString &Title, const QString &Dir) {
  QFileDialog dialog(this, Title, Dir, TaskFileFilter());
  dialog.setObjectName(QStringLiteral("TaskFileDialog"));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles();
}

// ---- The question before changes are lost --------------------------------------------

int TBackupForm::QuerySave() {
  // Without interaction or without changes there is nothing to ask, and 0 lets the caller go on.
  // The answers: 0 means go on, 1 means go on although the task was not saved, 2 means stay in the
  // editor with the changes. Most callers test for "< 2" or ">= 2"; SavedForSchedule insists on 0.
  if (!FInteractive || FTask.EditStatus != esChanged) return 0;
  ShowMainPage(mpDirectories);
  const QString question = FTask.ActTaskName.isEmpty()
                               ? _("Save new backup task?")
                               : SafeFormat(_("Save changed task to \"%s\"?"),
                                            {QFileInfo(FTask.ActTaskName).fileName()});
  switch (ConfirmYesNoMsgAt(ChecksAnchor(), question, mbNo)) {
    case mrYes: {
      if (!CheckSourceAndDest() ||
          !ConfirmRiskyOptions(ChecksAnchor(), _("Do you really want to save this task?")))
        return 2;
      // Only a save that was written counts as saved; one the user
      // declined lets the caller go on with nothing saved, one that failed
      // keeps the editor with its changes.
      switch (FTask.ActTaskName.isEmpty() ? DoSaveTaskAs(false) : DoSaveTask()) {
        case srSaved: return 0;
        case srDeclined: return 1;
        default: return 2;
      }
    }
    case mrNo:
      // "No" to a task without a file gives 1, because no file stands behind it. A named task
      // still has its file as last written, so its changes are given up, the status is set to
      // saved and the answer is 0.
      if (FTask.ActTaskName.isEmpty()) return 1;
      SetEditStatus(esSaved);
      return 0;
    default: return 2;
  }
}

// ---- New tasks --------------------------------------------------------------------------

void TBackupForm::NewEmptyTask() {
  // A new task keeps the destination shown before.
  const QString destination = Dest->BuZiel->currentText();
  // The destination has to be read from the box before this point, since ShowTask below fills the
  // pages from the emptied task.
  ClearDirList();
  MakeEmptyTask(FTask, QDate::currentDate());
  FTask.Destination = destination;
  IncludeItem = -1;
  ExcludeItem = -1;
  ACaptType = ctNew;
  Dirs->SetSortDirs(false);
  Dirs->tsSubDirs->FillDirFilterList();
  ShowTask();
  ShowMainPage(mpDirectories);
  ShowToolsPage(tlDirs);
  ShowSelectionPage(spSubDirs);
  Settings->pcMethod->setCurrentWidget(Settings->tsSingle);
  Dirs->UpdateDirMenuItems();
  Dirs->tsSubDirs->ClearDirTree();
}

// Returns 7 for an empty task, 6 for a task filled in by the wizard, or another value, in which
// case the open task is left untouched. With the wizard switched off the result is 7 straight
// away. NewBackupTask uses the same numbers to decide whether the editor opens at all.
int TBackupForm::NewTask(const QString &ADir, bool AFtp, const TFtpParams &AFtpPar) {
  TNewTaskRecord record;
  record.TargetDir = ADir;
  record.FtpTarget = AFtp;
  record.FtpSettings = AFtpPar;
  const int result =
      ProgramSettings.OtherSettings.UseWizard ? FHost->ShowWizardDialog(*this, record) : 7;
  if (result == 7) {
    NewEmptyTask();
  } else if (result == 6) {
    // The record is laid over a fresh empty task, so nothing of the task shown before remains
    // except what NewEmptyTask keeps. ShowTask runs once more because the first showing, inside
    // NewEmptyTask, came before the record was applied.
    NewEmptyTask();
    ApplyNewTaskRecord(FTask, record);
    ShowTask();
    for (const QString &dir : NewTaskDirs(record)) Dirs->AddDirectory(dir, false);
    Settings->ShowBackupMethod();
    // Automatic slots and scheduled tasks refer to the task by its file, so they are set up only
    // once that file has been written.
    if (SaveTaskTo(record.NewTaskName)) {
      if (record.Mode == bmAuto && record.AutoNr >= 0) FHost->SetAutoTask(record);
      if (record.Mode == bmWinTask) FHost->NewScheduledTask(record.NewTaskName);
    }
    Settings->ShowBackupMode();
    Settings->UpdateSettingsPage();
    Dest->ShowDestination();
    SetEditStatus(esNew);
  }
  return result;
}

void TBackupForm::NewTaskItemClick() {
  if (QuerySave() >= 2) return;
  NewTask(Dest->BuZiel->currentText(), Dest->rbFtp->isChecked(), FTask.FtpPar);
}

void TBackupForm::TbTaskItemClick() {
  // MakeProfileTask is a callback that may be unset; the command then does nothing, and the save
  // question is not asked either.
  if (!MakeProfileTask || QuerySave() >= 2) return;
  ShowMainPage(mpDirectories);
  QString name = FTask.ActTaskName;
  if (MakeProfileTask(name) && LoadTask(name)) {
    ShowToolsPage(tlDirs);
    ShowSelectionPage(spSubDirs);
  }
}

// ---- Opening ----------------------------------------------------------------------------

bool TBackupForm::LoadTask(const QString &FileName, bool Rescan) {
  // Replaces the open task by the one in FileName and does not ask about unsaved changes: callers
  // run QuerySave first. If reading fails, the former task name is put back, the pages are redrawn
  // and the result is false; a message appears only if the reader supplied a text.
  ClearDirList();
  IncludeItem = -1;
  ExcludeItem = -1;
  QString error;
  const QString previous = FTask.ActTaskName;
  if (!ReadTaskFile(FTask, FileName, true, iaNone, &error)) {
    if (!error.isEmpty()) ShowErrorMsg(error);
    FTask.ActTaskName = previous;
    ShowTask();
    return false;
  }
  ACaptType = ctBuTask;
  FTask.ActTaskName = FileName;
  AddTaskToHistory(TaskList, FileName);
  Dirs->SetSortDirs(false);
  Dirs->tsSubDirs->FillDirFilterList();
  ShowTask();
  if (Rescan) {
    if (FTask.ScanDirs) {
      // The entries are taken by reference so that the cleared DoUpdate stays in the task. An
      // entry that is not selected, or whose scan does not succeed, keeps its mark.
      for (TExtensionList &entry : FTask.DirList)
        if (entry.Selected && Dirs->ScanDirEntry(entry, true)) entry.DoUpdate = false;
      Dirs->ShowCurrentEntry(true, false, false);
    }
  } else {
    Dirs->ShowCurrentEntry(true, ProgramSettings.StartSettings.ScanOnStart,
                           ProgramSettings.StartSettings.ScanOnStart);
  }
  return true;
}

void TBackupForm::OpenTaskDialog(const QString &InitialDir) {
  if (QuerySave() >= 2) return;
  const QString name = TaskFileDialog(false, _("Select backup task"), InitialDir, QString());
  if (!name.isEmpty()) LoadTask(name);
  ShowToolsPage(tlDirs);
  ShowSelectionPage(spSubDirs);
}

void TBackupForm::LoadFromListClick(const QString &FileName) {
  const QString name = ExpandTaskFileName(FileName, TaskExt);
  // Tested before QuerySave, so that nobody is asked to save a task for the sake of a file that is
  // gone. A missing file is also taken off the list, under its name relative to the task folder.
  if (QFileInfo::exists(name)) {
    if (QuerySave() < 2 && LoadTask(name)) {
      ShowSelectionPage(spSubDirs);
      ShowToolsPage(tlDirs);
    }
    return;
  }
  ShowErrorMsg(SafeFormat(_("File\r\n\"%s\"\r\nnot found!"), {name}));
  TaskList->RemString(MakeRelativePath(CurrentTaskDir, name));
}

// ---- Saving -----------------------------------------------------------------------------

void TBackupForm::SaveTaskItemClick() {
  if (!CheckDestination(_("Do you really want to save this task?"))) return;
  if (FTask.ActTaskName.isEmpty()) {
    SaveTaskAs(false);
    return;
  }
  // Found before anything is written, so the user can pick another name instead of running into a
  // write error.
  if (IsReadOnlyFile(FTask.ActTaskName)) {
    ShowInfoMsg(_("The loaded task file is read only, save task using another name!"));
    SaveTaskAs(true);
    return;
  }
  SaveTask();
}

bool TBackupForm::CheckTaskPassword() {
  if (FTask.TaskPwd.isEmpty()) return true;
  // Compared as typed, case and every character counting.
  QString typed;
  int mode = EncModeAuto;
  // The comparison is part of this expression because the typed text is wiped right after it. A
  // cancelled question counts as a wrong password.
  const bool ok =
      QueryPasswordEx(QPoint(-1, -1), _("Save current task"),
                      SafeFormat(_("To overwrite the task file:\r\n%s\r\nrequires a password!"),
                                 {FTask.ActTaskName}),
                      false, false, typed, mode) == mrOk &&
      typed == FTask.TaskPwd;
  WipePassword(typed);
  return ok;
}

TBackupForm::TSaveResult TBackupForm::DoSaveTask() {
  // A wrong password is srDeclined, not srFailed: QuerySave turns the first into 1 and the second
  // into 2.
  if (!CheckTaskPassword()) {
    ShowErrorMsg(_("Unauthorized attempt to overwrite the taskfile!"));
    return srDeclined;
  }
  QString error;
  // The status changes to saved only after a successful write; after a failure the task still
  // counts as changed and will be asked about again.
  if (!WriteTaskFile(FTask, FTask.ActTaskName, nullptr, &error)) {
    ShowErrorMsg(error);
    return srFailed;
  }
  SetEditStatus(esSaved);
  ShowSelectionPage(spSubDirs);
  ShowToolsPage(tlDirs);
  return srSaved;
}

bool TBackupForm::SaveTask() { return DoSaveTask() == srSaved; }

// AFilename goes in as the proposal for folder and name and comes out as the chosen file. It is
// emptied on cancel, so a caller that still needs the old name must keep a copy.
bool TBackupForm::SelectSaveName(QString &AFilename) {
  const QString name = TaskFileDialog(true, _("Save current task"), StartFolder(AFilename),
                                      QFileInfo(AFilename).fileName());
  if (name.isEmpty()) {
    AFilename.clear();
    return false;
  }
  AFilename = AddFileExtension(name, TaskExt);
  return true;
}

// Returns the index of the chosen button: 0 Retain, 1 Edit, 2 Clear, and a negative value when the
// question is closed. Without a fixed password nothing is asked and the answer is 0.
int TBackupForm::AskFixedPassword() {
  if (!FTask.FixPassword || FTask.CryptPwd.isEmpty()) return 0;
  return SelectOptionAt(
      BottomRightPos(sbSaveTaskAs),
      _("Backup task") + QStringLiteral(": ") + QFileInfo(FTask.ActTaskName).fileName(),
      _("This task is using a fixed password for encryption!\r\nHow should the password be "
        "processed?"),
      mtConfirmation, TFontStyles(), {_("Retain"), _("Edit"), _("Clear")}, QString(), 0, 0);
}

namespace {

// The answer of AskFixedPassword applied to the task: "Edit" asks for the
// new password (cancelled: the old one stays).
void ApplyFixedPasswordAnswer(TBackupTaskModel &Task, int Answer) {
  if (Answer == 1) {
    QString pwd;
    if (GetNewPassword(_("File encryption"), pwd, true, false,
                       ProgramSettings.OtherSettings.MinPwdLength))
      ApplyFixedPasswordChoice(Task, TFixedPasswordChoice::Edit, pwd);
    // Wiped whether or not the new password was accepted; the task has its own by then.
    WipePassword(pwd);
  } else if (Answer == 2) {
    ApplyFixedPasswordChoice(Task, TFixedPasswordChoice::Clear);
  }
}

}  // namespace

// Asks everything first and changes the task afterwards. Choosing the name of the open file leads
// to DoSaveTask and thus to its overwrite password; any other name drops that password and goes to
// DoSaveTaskTo.
TBackupForm::TSaveResult TBackupForm::DoSaveTaskAs(bool SaveAs) {
  QString name = FTask.ActTaskName;
  const int answer = SaveAs ? AskFixedPassword() : 0;
  if (answer < 0) return srDeclined;
  if (!CheckDestination(_("Do you really want to save this task?"))) return srDeclined;
  if (!SelectSaveName(name)) return srDeclined;
  // Applied only once a name is chosen, so cancelling the file dialog leaves the encryption
  // password as it was, and before the write, so the file receives the new choice.
  ApplyFixedPasswordAnswer(FTask, answer);
  if (Settings) Settings->UpdateSettingsPage();
  // The file open now (under any spelling of its path) keeps its password.
  if (!FTask.ActTaskName.isEmpty() &&
      (name == FTask.ActTaskName || SameFileEntry(name, FTask.ActTaskName)))
    return DoSaveTask();
  const QList<int> autoSlots = FHost->AutoTaskSlots(FTask.ActTaskName);
  if (!autoSlots.isEmpty() && !FTask.ActTaskName.isEmpty()) {
    // Slots 1 and 3 appear in the question as "1,3". If the user refuses, they keep pointing to
    // the old task file.
    QStringList numbers;
    for (int n : autoSlots) numbers << QString::number(n);
    if (ConfirmMsg(SafeFormat(
            _("The task \"%s\" is used for automatic backup %s.\r\nDo you want to replace it by "
              "the new task \"%s\"?"),
            {MakeRelativePath(CurrentTaskDir, FTask.ActTaskName), numbers.join(u','),
             MakeRelativePath(CurrentTaskDir, name)})))
      FHost->RepointAutoTasks(autoSlots, name);
  }
  // The new file has no overwrite protection.
  FTask.TaskPwd.clear();
  return DoSaveTaskTo(name);
}

bool TBackupForm::SaveTaskAs(bool SaveAs) { return DoSaveTaskAs(SaveAs) == srSaved; }

TBackupForm::TSaveResult TBackupForm::DoSaveTaskTo(const QString &AFileName) {
  QString error;
  // The leading "::" is needed: the member of the same name hides the free function that writes
  // the file.
  if (!::SaveTaskTo(FTask, AFileName, &error)) {
    ShowErrorMsg(error);
    return srFailed;
  }
  AddTaskToHistory(TaskList, AFileName);
  FHost->AddBackupTask(AFileName);
  ACaptType = ctBuTask;
  ShowTaskCaption();
  SetEditStatus(esSaved);
  ShowToolsPage(tlDirs);
  return srSaved;
}

bool TBackupForm::SaveTaskTo(const QString &AFileName) {
  return DoSaveTaskTo(AFileName) == srSaved;
}

void TBackupForm::ResetCountItemClick() {
  if (ConfirmMsg(_("Reset backup version count?"))) FTask.BackupCount = 1;
}

// ---- Import and export ----------------------------------------------------------------

void TBackupForm::ImportItemClick() {
  const QString name = TaskFileDialog(false, _("Import directories from other task"),
                                      StartFolder(FTask.ActTaskName), QString());
  if (name.isEmpty()) return;
  QString error;
  const bool read = ImportTaskEntries(FTask, name, &error);
  if (!read && !error.isEmpty()) ShowErrorMsg(error);
  AddTaskToHistory(TaskList, name);
  // The import works directly on FTask, so the lists and counts on the pages are rebuilt from it.
  Dirs->tsSubDirs->FillDirFilterList();
  Dirs->FillDirList();
  Dirs->ShowFileCounts();
  Settings->BackupMethodChanged();
  SetEditStatus(esChanged);
}

void TBackupForm::ExportItemClick() {
  TCheckStringList items;
  for (const TExtensionList &entry : FTask.DirList)
    items.append({Dirs->GetDirEntryText(entry, false, false), 0});
  if (!CheckListItems(BottomLeftPos(Dest->StartBtn), _("Select directories to be exported"),
                      _("A new backup task containing all selected directories will be created"),
                      _("Directories:"), items))
    return;
  // The items were added in the order of DirList, so a position here is also the entry's index
  // there: with the first and third ticked, rows holds 0 and 2. Bit 0 of the second value marks a
  // ticked item.
  QList<int> rows;
  for (int i = 0; i < items.size(); ++i)
    if (items.at(i).second & 1) rows << i;
  if (rows.isEmpty()) {
    ShowErrorMsg(_("No directories selected!"));
    return;
  }
  // Closing the password question keeps the password.
  const int answer = std::max(AskFixedPassword(), 0);
  const QString name = TaskFileDialog(true, _("Save as new task for selected directories"),
                                      StartFolder(FTask.ActTaskName), QString());
  if (name.isEmpty()) return;
  // Comes before the export, which writes from this task, and after the file dialog, so that a
  // cancel changes nothing.
  ApplyFixedPasswordAnswer(FTask, answer);
  QString error;
  if (!ExportTaskEntries(FTask, AddFileExtension(name, TaskExt), rows, &error)) ShowErrorMsg(error);
}
