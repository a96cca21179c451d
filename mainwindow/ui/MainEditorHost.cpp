/*
 * Ties one task editor window to the main window in both directions. ConnectParts hands the window
 * callbacks that open, run or schedule tasks through the editor, and the editor in turn asks this
 * host about automatic slots, the scheduler, verification and deletions, which pages and engine
 * functions answer. The editor is made on demand by Editor(), so ConnectParts must run before the
 * window uses its parts, and code that only asks about the editor tests FEditor instead. Pages are
 * looked up at each call, and a missing one yields a neutral result such as false, 0 or null. Slot
 * indexes count from 0 inside, slot numbers from 1.
 */
#include "MainEditorHost.h"

#include "AutoBackupsPage.h"
#include "EditorRun.h"
#include "BackupForm.h"
#include "BackupPage.h"
#include "BackupTaskFile.h"
#include "CvUtils.h"
#include "CvUtilsUi.h"
#include "EntryBackupDelete.h"
#include "ExitCodes.h"
#include "IniFileUtils.h"
#include "LogDialog.h"
#include "MailProfileTask.h"
#include "MainWindow.h"
#include "ProgramEnd.h"
#include "ProgramInit.h"
#include "SchedulePages.h"
#include "SettingsFile.h"
#include "ShowMessageDlg.h"
#include "TaskScheduleDlg.h"
#include "TextViewer.h"
#include "Translation.h"
#include "BackupVerifyPlaces.h"
#include "VerifyEntry.h"
#include "Wizard.h"

#include <QFileInfo>

MainEditorHost::MainEditorHost(MainWindow &Window) : QObject(&Window), FWindow(Window) {}

// FEditor is a QPointer, so if the editor has already been destroyed elsewhere it reads null here
// and the delete does nothing.
MainEditorHost::~MainEditorHost() {
  // The editor points at this host: it goes first.
  delete FEditor.data();
}

// The callbacks capture this and call Editor() only when they run, so connecting them creates no
// editor window.
void MainEditorHost::ConnectParts() {
  MainWindow::TParts &parts = FWindow.Parts;
  parts.EditBackupTask = [this](const QString &TaskFile) { return EditBackupTask(TaskFile); };
  // Tests FEditor directly: going through Editor() would build the whole window just to answer
  // that it is not open.
  parts.TaskEditorOpen = [this] { return FEditor && FEditor->isVisible(); };
  parts.NewBackupTask = [this](const QString &Folder, const QString &FtpTaskFile) {
    return NewBackupTask(Folder, FtpTaskFile);
  };
  parts.ScheduleBackupTasks = [this](const QString &TaskList) {
    return ScheduleBackupTasks(TaskList);
  };
  parts.StartDirectBackup = [this](const QString &TaskFile, QPoint APos) {
    return StartTaskFile(TaskFile, APos);
  };
  parts.AddToTaskHistory = [this](const QStringList &TaskFiles) {
    for (const QString &file : TaskFiles) AddTaskToHistory(Editor().TaskList, file);
  };
  parts.CreateShortcut = [this](const QString &TaskFile) { Editor().CreateShortcut(TaskFile); };
  parts.CreateMultiShortcut = [this](const QString &Name, const QString &Description,
                                     const QString &TaskList) {
    Editor().CreateMultiShortcut(Name, Description, TaskList);
  };

  // The editor's share of the settings file (its place and size, last
  // folders, destination history, recent tasks, type lists). The editor
  // is made when it is first needed, long after the settings were read:
  // it reads its sections then, from the file the settings came from.
  // Until it exists the save leaves its sections in the file as they are.
  TSettingsFileHooks &hooks = FWindow.Frame().Settings.Hooks;
  // The file name is kept even when no editor exists yet, because Editor() reads the sections from
  // that file later.
  hooks.LoadEditor = [this](const TMemIniFile &Ini) {
    FEditorIni = Ini.FileName();
    // A hidden editor takes settings read again (an import) at once; an
    // open one keeps its task.
    if (FEditor && !FEditor->isVisible()) FEditor->LoadFromIni(Ini);
  };
  hooks.SaveEditor = [this](TUnicodeIniFile &Ini) {
    if (FEditor) FEditor->SaveToIni(Ini);
  };
  // Only a file of an older version asks (its task list became the
  // editor's recent tasks).
  hooks.EditorRecentTasks = [this] { return Editor().RecentTasks(); };
}

TBackupForm &MainEditorHost::Editor() {
  if (!FEditor) {
    FEditor = new TBackupForm(this, &FWindow);
    ConnectProfileTask(*FEditor);
    // FEditorIni is empty until the LoadEditor hook has run; the program's own settings file then
    // stands in. If both names are empty, nothing is loaded and the editor keeps the state it was
    // constructed with.
    const QString ini = FEditorIni.isEmpty() ? FWindow.Frame().Location.IniName : FEditorIni;
    if (!ini.isEmpty()) FEditor->LoadFromIni(TMemIniFile(ini));
  }
  return *FEditor;
}

QString MainEditorHost::EditBackupTask(const QString &TaskFile) {
  const QString name = Editor().EditBackupTask(TaskFile, 0);
  SaveEditorSettings();
  return name;
}

void MainEditorHost::SaveEditorSettings() {
  // A start that only edits ends without showing the main window, whose
  // end saves the settings: the editor's share is written when it closes.
  const QString ini = FWindow.Frame().Location.IniName;
  // Writes to the program's settings file and not to FEditorIni, which names the file read last
  // and may be a different one after an import. A visible editor is skipped, since it is still in
  // use.
  if (FEditor && !FEditor->isVisible() && !ini.isEmpty()) FEditor->SaveToIni(ini);
}

QString MainEditorHost::NewBackupTask(const QString &Folder, const QString &FtpTaskFile) {
  TFtpParams ftp;
  const bool onFtp = !FtpTaskFile.isEmpty();
  // Only the FTP settings are taken from the file; the rest of the task read is dropped. When
  // reading fails, the empty name is returned before Editor() is called, so no new task is begun.
  if (onFtp) {
    TBackupTaskModel task;
    QString error;
    if (!ReadTaskFile(task, FtpTaskFile, false, iaNone, &error)) {
      if (!error.isEmpty()) ShowErrorMsg(error);
      return QString();
    }
    ftp = task.FtpPar;
  }
  const QString name = Editor().NewBackupTask(Folder, onFtp, ftp);
  SaveEditorSettings();
  return name;
}

// The parameter Editor hides the member function of the same name, so the task comes from the
// editor passed in.
void MainEditorHost::VerifyBackup(TBackupForm &Editor) {
  // The backup as the editor shows it now, saved or not.
  const TBackupTaskModel &task = Editor.Task();
  const TVerifyPlaces places = BackupVerifyPlaces(task, DocumentsDir);
  if (task.BuFtp)
    VerifyBackupFtp(task.FtpPar, task.ActTaskName, places.Dest, task.DriveId);
  else
    VerifyBackupDir(task.ActTaskName, places.Source, places.Base, places.Dest, task.DriveId,
                    task.DestMode, task.Compress);
}

// Only srRegistered counts as success; any other outcome of the wizard, or a missing scheduler
// page, gives false.
bool MainEditorHost::ScheduleBackupTasks(const QString &TaskList) {
  auto *page = qobject_cast<TaskSchedulerMainPage *>(FWindow.Page(piScheduler));
  return page && page->NewScheduledTask(paBackup, TaskList) == srRegistered;
}

// The task replaces what the shared editor holds, and StartDirectBackup then works on the editor's
// copy. A file that cannot be loaded ends in brError before any question about the run is asked.
TBuResult MainEditorHost::StartTaskFile(const QString &TaskFile, QPoint APos) {
  TBackupForm &editor = Editor();
  if (!editor.LoadTask(TaskFile, true)) return brError;
  return StartDirectBackup(editor, APos, false);
}

// One file may sit in several slots, so the search resumes behind each hit. With the file at
// indexes 2 and 5 and slot 2 inactive, the loop goes on from 3 and decides at 5. Both conditions
// must hold in the same slot.
bool MainEditorHost::CheckSchedule(const QString &TaskPath) const {
  const TAutoTaskList &autoSlots = FWindow.Frame().AutoTasks;
  for (int i = autoSlots.AutoTaskIndexOf(TaskPath); i >= 0;
       i = autoSlots.AutoTaskIndexOf(TaskPath, i + 1))
    if (autoSlots[i].IsActive() && autoSlots[i].SchedProps.StepMode > csNone) return true;
  return false;
}

// A real run passes its checks and questions first, and each refusal returns brError before the
// engine is started. Only then are the editor locked and TaskActive set, and both are put back
// before results are stored and shown. A simulation leaves early and touches neither TaskActive
// nor the exit code.
TBuResult MainEditorHost::StartDirectBackup(TBackupForm &Editor, QPoint APos, bool Simulate) {
  TBackupTaskModel &task = Editor.Task();
  if (Simulate) {
    // Only reads: no question, no status; the log shows what a run would do.
    const bool wasEnabled = Editor.isEnabled();
    // The previous state is remembered instead of simply enabling afterwards, so an editor that
    // was already disabled stays disabled.
    Editor.setEnabled(false);
    const TEditorRun run = SimulateEditorTask(FWindow, task);
    Editor.setEnabled(wasEnabled);
    if (ShowTextDialog && ShowTextDialog->isVisible()) ShowTextDialog->ReloadText();
    if (!run.ShowLogFile.isEmpty()) FWindow.ShowLog(run.ShowLogFile);
    return run.Failed ? brError : brOK;
  }
  if (CheckSchedule(task.ActTaskName)) {
    ShowErrorMsgAt(APos, _("This backup task is in use as automatic task for alternating "
                           "schedules!\r\nStarting manually is not allowed!"));
    return brError;
  }
  if (!Editor.CheckDestination(_("Do you really want to execute this task?"))) return brError;
  // The user wants the run: the failed runs so far count as seen.
  ErrorRunCount = 0;
  auto *page = qobject_cast<BackupPage *>(FWindow.Page(piBackup));
  if (page) page->ShowErrorStatus();
  // A task without a file name has never been saved. Cancel gives up the run, Yes saves first, and
  // No goes on with the task as it stands in the editor.
  if (task.ActTaskName.isEmpty()) {
    const int answer = ConfirmYesNoMsgAt(APos, _("Save new backup task?"));
    if (answer == mrCancel) return brError;
    if (answer == mrYes) Editor.SaveTaskAs(false);
  }
  QString zipName;
  // The archive name is settled before the editor is locked, so giving up here leaves nothing to
  // undo.
  if (!SettleZipName(task, APos, zipName)) return brError;
  // Clears the code of an earlier run. After the run a code is set only when it differs from ecOK,
  // so without this reset an old error would survive a good run.
  if (TProgramEnd *end = FWindow.End()) end->SetExitCode(0, 0);

  // The editor keeps still while the engine works on its task.
  const bool wasEnabled = Editor.isEnabled();
  Editor.setEnabled(false);
  FWindow.TaskActive = true;
  const TEditorRun run = RunEditorTask(FWindow, task, zipName);
  FWindow.TaskActive = false;
  Editor.setEnabled(wasEnabled);

  const TBuResult result = run.Failed ? brError : run.Result;
  task.LastResult = result;
  if (TProgramEnd *end = FWindow.End()) {
    if (run.ExitCode != ecOK) end->SetExitCode(run.ExitCode, 0);
  }
  // An open log viewer shows the log as the run left it.
  if (ShowTextDialog && ShowTextDialog->isVisible()) ShowTextDialog->ReloadText();
  if (page && !page->CurrentTask.isEmpty()) page->ShowTaskInfo(page->CurrentTask);
  if (!run.ShowLogFile.isEmpty()) FWindow.ShowLog(run.ShowLogFile);
  if (run.Result != brOK && run.Result != brError) {
    // Pending changes are saved before the end action is performed, so they are on disk whatever
    // that action does next.
    if (task.EditStatus == esChanged) Editor.SaveTask();
    if (TProgramEnd *end = FWindow.End()) end->PerformAction(run.Result);
  }
  return run.Result;
}

void MainEditorHost::ShowVersionInfo(QScreen *) { FWindow.ShowVersionInfo(dmActiveForm); }

// The leading colons are needed: inside the class the plain name finds this member, which hides
// the free function from LogDialog.h. Without an editor the task counts as a non-FTP backup.
bool MainEditorHost::ShowLogDialog(QPoint APos, qint32 &LogMode, QString &LogName) {
  const bool ftp = FEditor && FEditor->Task().BuFtp;
  return ::ShowLogDialog(APos, ftp ? lkFtpBackup : lkBackup, LogMode, LogName);
}

TAutoBackupsPage *MainEditorHost::AutoPage() const {
  auto *page = qobject_cast<AutoBackupsMainPage *>(FWindow.Page(piAutoBackup));
  return page ? page->Panel() : nullptr;
}

// Availability is asked at each call, so callers should fetch the wizard anew and not keep the
// pointer as proof of a connection.
TTaskScheduleDialog *MainEditorHost::ScheduleWizard() const {
  auto *page = qobject_cast<TaskSchedulerMainPage *>(FWindow.Page(piScheduler));
  return page && page->Wizard()->IsAvailable() ? page->Wizard() : nullptr;
}

void MainEditorHost::SlotsChanged() {
  if (auto *page = qobject_cast<AutoBackupsMainPage *>(FWindow.Page(piAutoBackup)))
    page->SyncFlags(true);
}

bool MainEditorHost::TaskSchedulerConnected() const { return ScheduleWizard() != nullptr; }

int MainEditorHost::ShowWizardDialog(TBackupForm &Editor, TNewTaskRecord &Record) {
  // The wizard's time schedule goes to the first free slot (SetAutoTask);
  // without the page of automatic backups it is not offered.
  std::function<int()> freeSlot;
  // An empty function tells the wizard that there is no slot to offer. Otherwise the free slot is
  // looked up when the wizard calls the function, not when it opens.
  if (AutoPage()) freeSlot = [this] { return FWindow.Frame().AutoTasks.GetFreeAutoTask(); };
  return ShowWizardForEditor(Editor, Record, std::move(freeSlot), TaskSchedulerConnected());
}

void MainEditorHost::SetAutoTask(const TNewTaskRecord &Record) {
  TAutoBackupsPage *page = AutoPage();
  // A negative AutoNr means no slot was chosen. Such a record, or one without a task name, is
  // ignored and leaves the slots alone.
  if (!page || Record.AutoNr < 0 || Record.NewTaskName.isEmpty()) return;
  page->SetAutoTask(Record.AutoNr, Record.NewTaskName, TAutoStart(Record.AutoMode), Record.AutoTime,
                    quint32(Record.AutoDays), Record.Resume);
  SlotsChanged();
}

void MainEditorHost::NewScheduledTask(const QString &TaskFile) {
  if (auto *page = qobject_cast<TaskSchedulerMainPage *>(FWindow.Page(piScheduler)))
    page->NewScheduledTask(paBackup, TaskFile);
}

// Returns slot numbers, not indexes: hits at indexes 0 and 4 give 1 and 5. RepointAutoTasks
// expects the same counting.
QList<int> MainEditorHost::AutoTaskSlots(const QString &TaskFile) const {
  QList<int> numbers;
  const TAutoTaskList &autoSlots = FWindow.Frame().AutoTasks;
  for (int i = autoSlots.AutoTaskIndexOf(TaskFile); i >= 0;
       i = autoSlots.AutoTaskIndexOf(TaskFile, i + 1))
    numbers << i + 1;
  return numbers;
}

void MainEditorHost::RepointAutoTasks(const QList<int> &Slots, const QString &NewFile) {
  TAutoTaskList &autoSlots = FWindow.Frame().AutoTasks;
  for (int number : Slots) {
    // Number 1 maps to index 0 and TAutoTaskList::Count to the last slot; numbers outside that
    // range are skipped.
    if (number < 1 || number > TAutoTaskList::Count) continue;
    TAutoTask &slot = autoSlots[number - 1];
    slot.TaskPath = NewFile;
    // A temporary slot built from the new path supplies the name, so it is derived as for a newly
    // made slot. Only path and name are assigned; the schedule of the slot stays.
    slot.TaskName = TAutoTask(NewFile).TaskName;
  }
  SlotsChanged();
}

void MainEditorHost::AddBackupTask(const QString &FileName) {
  if (auto *page = qobject_cast<BackupPage *>(FWindow.Page(piBackup)))
    page->AddBackupTask(FileName);
}

// The list has one entry per slot, used or not, so a position in it equals the slot index. An
// unused slot is marked by an empty name.
QList<TAutoTaskSlot> MainEditorHost::AutoTasks() const {
  QList<TAutoTaskSlot> list;
  const TAutoTaskList &autoSlots = FWindow.Frame().AutoTasks;
  for (int i = 0; i < TAutoTaskList::Count; ++i)
    list << TAutoTaskSlot{autoSlots[i].TaskPath,
                          autoSlots[i].IsUsed() ? autoSlots[i].TaskName : QString()};
  return list;
}

void MainEditorHost::ShowAutoBackups(int Slot) {
  FWindow.ShowMainPage(piAutoBackup);
  // Slot is an index while the page command takes a number, so index 0 is sent as 1.
  FWindow.PageCommand(piAutoBackup, TMainCommand::ShowSlot, Slot + 1);
}

bool MainEditorHost::AddSchedule(const QString &TaskFile, QPoint, bool Ask) {
  TAutoBackupsPage *page = AutoPage();
  // The page's flag has the opposite sense, so Ask true is passed as false. The slots are
  // synchronised only after a schedule was really added.
  if (!page || !page->AddSchedule(TaskFile, !Ask)) return false;
  SlotsChanged();
  return true;
}

// Without a scheduler connection the result is 0 and no dialog appears.
int MainEditorHost::EditScheduledTasks(const QString &TaskDir, const QString &TaskName) {
  TTaskScheduleDialog *wizard = ScheduleWizard();
  if (!wizard) return 0;
  return wizard->Execute(0, paBackup, TaskDir, TaskName, QString(), false);
}

bool MainEditorHost::DeleteEntryBackup(const QString &Dir, qint32 &Count, QString &ErrorText) {
  return DeleteEntryBackupDir(Dir, Count, ErrorText);
}

// The FTP settings come from the task as the editor holds it now, including changes not yet saved.
TTaskEditorHost::TFtpDeletion MainEditorHost::DeleteFtpEntryBackup(TBackupForm &Editor,
                                                                   const QString &ServerDir,
                                                                   const QString &BackupDir,
                                                                   qint32 &Count, QString &Failed) {
  return TFtpDeletion(DeleteFtpEntryBackupDir(Editor.Task(), ServerDir, BackupDir,
                                              FWindow.Dialogs(), Count, Failed));
}
