/*
 * Joins two scheduling panels to the main window by giving each panel callbacks into the window
 * and by passing page events and commands on to it. On the backup schedules page the slots are the
 * source: SyncFlags copies their state into the program settings, the background check box and the
 * task menu. On the scheduled tasks page the connection comes first, then the wizard that uses it,
 * then the panel that works through the wizard. Both pages ask the backup page for its current
 * task file to choose the entry they show.
 */
#include "SchedulePages.h"

#include "AutoBackupsPage.h"
#include "BackupConsts.h"
#include "CvUtils.h"
#include "MainWindow.h"
#include "ProgramEnd.h"
#include "ProgramInit.h"
#include "ShowMessageDlg.h"
#include "TaskScheduleDlg.h"
#include "TaskSchedulerPage.h"
#include "Translation.h"
#include "WinTaskScheduler.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QVBoxLayout>

// ---- Backup schedules ---------------------------------------------------------------------

AutoBackupsMainPage::AutoBackupsMainPage(MainWindow *Window) : MainWindowPage(Window) {
  TProgramFrame &frame = Window->Frame();
  FPanel = new TAutoBackupsPage(frame.AutoTasks, this);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(FPanel);

  FPanel->FlagsChanged = [this](bool KeepTicked) { SyncFlags(KeepTicked); };
  FPanel->EditBackupTask = [Window](const QString &TaskFile) {
    return Window->EditBackupTask(TaskFile);
  };
  FPanel->OpenTask = [Window](const QString &TaskFile) { Window->ShowMainWindow(0, TaskFile); };
  FPanel->ShowLog = [Window](const QString &TaskFile) {
    // A slot without a task gives an empty path here and so ends in the message, without a path
    // being formed from an empty name.
    const QString log = TaskFile.isEmpty() ? QString() : GetBackupLogPath(TaskFile);
    if (log.isEmpty() || !QFileInfo(log).isFile())
      ShowErrorMsg(_("No log available!"));
    else
      Window->ShowTextFileModal(log, 0);
  };
  // Runs one slot as a task list of the form "#3" for slot 3. TaskActive is true while the request
  // runs, and SyncFlags afterwards copies the state in which the run has left the slots.
  FPanel->RunSlot = [this, Window](int SlotNumber) {
    Window->TaskActive = true;
    TBackupJobsRequest request;
    request.TaskList = QStringLiteral("#") + QString::number(SlotNumber);
    request.Mode = rjTaskList;
    request.Priority = tpNormal;
    request.Interaction = iaPrompt;
    Window->RunBackupRequest(request);
    Window->TaskActive = false;
    SyncFlags(true);
  };
}

QString AutoBackupsMainPage::Title() const {
  return _("Backup schedules") + QStringLiteral(" (") + _("Automatic backups") + u')';
}

void AutoBackupsMainPage::PageShown() {
  int index = FRequested;
  FRequested = -1;
  if (index < 0) {
    const MainWindowPage *backup = Window()->Page(piBackup);
    const QString task = backup ? backup->CurrentTaskFile() : QString();
    // A negative index becomes 0, so the panel gets a slot to show even when the current task is
    // in none of them.
    index = qMax(0, Window()->Frame().AutoTasks.AutoTaskIndexOf(task));
  }
  FPanel->ShowAutoBackups(index);
}

// The panel handles the leaving first, so that the settings are copied from the slots as it leaves
// them.
void AutoBackupsMainPage::PageLeaving() {
  FPanel->PageLeaving();
  SyncFlags(true);
}

bool AutoBackupsMainPage::Command(TMainCommand Command, int Arg) {
  switch (Command) {
    case TMainCommand::ShowSlot:
      // The slot in view is stored before another one is loaded into the same panel; in the other
      // order its entries would be replaced first.
      FPanel->StoreAutoTaskSettings(FPanel->AutoTaskNr());
      // Arg counts from 1 and the panel from 0: 3 shows index 2, while 0 is held to 1 and shows
      // index 0.
      FPanel->ShowAutoBackups(qBound(1, Arg, TAutoTaskList::Count) - 1);
      return true;
    case TMainCommand::ShowAutoBackups:
      FPanel->StoreAutoTaskSettings(FPanel->AutoTaskNr());
      // Without a slot number the panel stays on the slot in view, or takes the first if it has
      // none.
      FPanel->ShowAutoBackups(Arg > 0 ? Arg - 1 : qMax(0, FPanel->AutoTaskNr()));
      return true;
    default: return false;
  }
}

// A hidden page can skip the reload because PageShown loads the panel anyway.
void AutoBackupsMainPage::SettingsChanged() {
  if (isVisible()) FPanel->ShowAutoBackups(qMax(0, FPanel->AutoTaskNr()));
}

void AutoBackupsMainPage::SyncFlags(bool KeepTicked) {
  TProgramFrame &frame = Window()->Frame();
  TSettingsFile &s = frame.Settings;
  const TAutoTaskList &autoTasks = frame.AutoTasks;
  // Both lists are made anew at full length, so that the loop can write by index and each entry
  // keeps the position of its slot.
  s.AutoTaskNames = QStringList(TAutoTaskList::Count);
  s.AutoTaskKinds = QList<TAutoStart>(TAutoTaskList::Count, asNone);
  for (int i = 0; i < TAutoTaskList::Count; ++i) {
    s.AutoTaskNames[i] = autoTasks[i].TaskPath;
    // An unused slot is entered as asNone whatever its BuProcess still holds.
    s.AutoTaskKinds[i] = autoTasks[i].IsUsed() ? autoTasks[i].BuProcess : asNone;
  }
  s.AutoActive = autoTasks.AnyActive();
  s.WaitActive = autoTasks.AnyWaiting();
  s.LogOffActive = autoTasks.AnyAtLogoff();
  QCheckBox *keep = Window()->cbSysTray;
  // With KeepTicked a tick survives although no slot is waiting; without it the box follows
  // WaitActive alone. A waiting slot ticks it in both cases.
  keep->setChecked(KeepTicked ? keep->isChecked() || s.WaitActive : s.WaitActive);
  Window()->BuildTaskMenu();
}

// ---- Scheduled tasks ---------------------------------------------------------------------

TaskSchedulerMainPage::TaskSchedulerMainPage(MainWindow *Window,
                                             std::unique_ptr<TWinTaskScheduler> Scheduler)
    : MainWindowPage(Window),
      FScheduler(Scheduler ? std::move(Scheduler) : std::make_unique<TWinTaskScheduler>()),
      FWizard(std::make_unique<TTaskScheduleDialog>()) {
  // Connected once; without a connection the page says why when asked.
  if (FScheduler->Init() == 0) FWizard->InitTaskScheduler(FScheduler.get());
  FPanel = new TTaskSchedulerPage(FWizard.get(), this);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(FPanel);
  FPanel->CurrentTask = [Window] {
    const MainWindowPage *backup = Window->Page(piBackup);
    return backup ? backup->CurrentTaskFile() : QString();
  };
  FPanel->EditTaskFile = [Window](const QString &TaskFile) {
    Window->OpenTaskByExtension(TaskFile);
  };
  // The tools page schedules its restore, verify and clean-up tasks here.
  Window->Parts.ScheduleToolTask = [this](TToolKind Kind, const QString &TaskFile) {
    // A kind other than Restore and Verify is scheduled as clean-up.
    const TCvAction action = Kind == TToolKind::Restore  ? paRestore
                             : Kind == TToolKind::Verify ? paVerify
                                                         : paCleanup;
    NewScheduledTask(action, TaskFile);
  };
  FPanel->ShowLog = [Window](const QString &TaskFile) {
    const QString log = GetBackupLogPath(TaskFile);
    if (log.isEmpty() || !QFileInfo(log).isFile())
      ShowErrorMsg(_("No log available!"));
    else
      Window->ShowTextFileModal(log, 0);
  };
}

// Repeats the wizard while it answers srRetry, with the last argument true from the second round
// on. The caller gets the first answer that is not srRetry.
int TaskSchedulerMainPage::NewScheduledTask(TCvAction Action, const QString &Tasks) {
  int taskNr = -1, trgNr = 0;
  int r = FWizard->Execute(-1, Action, CurrentTaskDir, Tasks, QString(), taskNr, trgNr, false);
  while (r == srRetry)
    r = FWizard->Execute(-1, Action, CurrentTaskDir, Tasks, QString(), taskNr, trgNr, true);
  return r;
}

// Members are destroyed after this body, and child widgets later still, in the base class. Left to
// its parent, the panel would outlive both FWizard and FScheduler. Deleting it here also takes it
// off the parent's child list, so it is not deleted twice.
TaskSchedulerMainPage::~TaskSchedulerMainPage() {
  // The page's list points into the connection: it goes first.
  delete FPanel;
}

QString TaskSchedulerMainPage::Title() const { return _("Scheduled tasks"); }

void TaskSchedulerMainPage::PageShown() {
  const MainWindowPage *backup = Window()->Page(piBackup);
  const QString task = backup ? backup->CurrentTaskFile() : QString();
  // The task is looked up just when the wizard is available; otherwise -1 stands for no entry.
  const int index = FWizard->IsAvailable() ? FPanel->GetSchedIndex(task) : -1;
  FPanel->ShowTaskSchedulerPage(index);
}

void TaskSchedulerMainPage::PageLeaving() { FPanel->PageLeaving(); }

bool TaskSchedulerMainPage::Command(TMainCommand Command, int Arg) {
  Q_UNUSED(Arg);
  if (Command != TMainCommand::RefreshScheduler) return false;
  // The selected task and trigger are read before the refresh and passed to it as numbers, so the
  // selection does not depend on a task pointer from the old list.
  TWinRegisteredTask *task = FPanel->SelectedTask();
  FPanel->RefreshTaskSchedulerPage(task ? task->TaskIndex() : -1, FPanel->CurrentTrigger);
  return true;
}
