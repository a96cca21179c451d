/*
 * Builds a Qt page that lists the registered tasks whose action starts the wizard's program, shows
 * one of them with its schedules, and hands changes to the wizard. Each row carries its task's
 * folder index, and SelectedTask turns the selected row back into the task object that the
 * commands work on. RefreshTaskSchedulerPage is the hub: it fills and sorts the list, picks a row,
 * fills the fields through ShowScheduledTask and ShowTrigger, then starts the timer. Creating,
 * editing, importing and deleting end there, so the indices are renewed after a change. MaxTrigger
 * and CurrentTrigger hold the schedule position that the buttons share.
 */
#include "TaskSchedulerPage.h"

#include "BackupConsts.h"
#include "CvUtils.h"
#include "Exception.h"
#include "ExtSysUtils.h"
#include "ImageLoader.h"
#include "PathUtils.h"
#include "ScheduledTaskFiles.h"
#include "ScheduledTaskRows.h"
#include "ShowMessageDlg.h"
#include "StringUtils.h"
#include "SvgIconList.h"
#include "TaskScheduleDlg.h"
#include "Translation.h"
#include "WinExecute.h"
#include "WinTaskScheduler.h"
#include "WinUtils.h"

#include <QCursor>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The order must match the header labels set in the constructor; the name column also carries the
// folder index under roTaskIndex.
enum TColumn { colName, colLastRun, colNextRun };

// The task files among the arguments of a command line: the entries that
// are no options (a "/" path is a file, "/force" an option).
QStringList TaskFilesOf(const QString &Arguments) {
  QStringList files;
  for (const QString &arg : SplitCommandLine(Arguments))
    if (!IsCommandLineOption(arg)) files << arg;
  return files;
}

// The arguments of the action that starts the program (IndexOfApp chose it).
QString SelectedArguments(TWinRegisteredTask &Task) {
  const TWinTask &definition = Task.Definition();
  const int action = definition.SelectedAction();
  // With no chosen action the arguments are empty, so TaskFilesOf yields no files and the caller
  // shows none.
  if (action < 0 || action >= definition.ActionCount()) return {};
  return definition.Actions(action)->Arguments();
}

// The entry of a comma list at the caret, as a full task file name.
QString TaskFileAtCaret(const QLineEdit *Edit) {
  // The caret stands between characters, so the one to its left decides: in "a.buj,b.buj" caret 5
  // looks at index 4, still inside the first entry. qMax keeps caret 0 at index 0.
  const QString entry = CommaItemAt(Edit->text(), qMax(0, Edit->cursorPosition() - 1)).trimmed();
  if (entry.isEmpty()) return {};
  // The field shows paths made relative to CurrentTaskDir by ShowScheduledTask; this turns an
  // entry back into a full one against the same folder.
  return ExpandRelativePath(CurrentTaskDir, entry);
}

}  // namespace

// The wizard is only referenced and may be nullptr, so the methods test it before use. The
// controls have Qt parents and go with the page.
TTaskSchedulerPage::TTaskSchedulerPage(TTaskScheduleDialog *Wizard, QWidget *Parent)
    : QWidget(Parent), FWizard(Wizard) {
  setObjectName(QStringLiteral("tsScheduler"));
  imlStatus = new TSvgIconList({QStringLiteral("ok"), QStringLiteral("error")}, 16, this);
  LoadDefaultSvgIcons({imlStatus});
  auto *main = new QVBoxLayout(this);

  // The shown task.
  auto *panel = new QGroupBox(this);
  auto *form = new QFormLayout(panel);
  const auto edit = [panel](const char *Name) {
    auto *e = new QLineEdit(panel);
    e->setObjectName(QLatin1String(Name));
    return e;
  };
  edBuTask = edit("edBuTask");
  laBuTask = new QLabel(_("Backup task"), panel);
  form->addRow(laBuTask, edBuTask);
  edCreated = edit("edCreated");
  edCreated->setReadOnly(true);
  form->addRow(_("Created:"), edCreated);
  edUserAccount = edit("edUserAccount");
  edUserAccount->setReadOnly(true);
  form->addRow(_("User account:"), edUserAccount);
  edStatus = edit("edStatus");
  edStatus->setReadOnly(true);
  form->addRow(_("Status:"), edStatus);
  main->addWidget(panel);

  const auto button = [this](const char *Name, const QString &Caption, const QString &Hint) {
    auto *b = new QPushButton(Caption, this);
    b->setObjectName(QLatin1String(Name));
    if (!Hint.isEmpty()) b->setToolTip(Hint);
    return b;
  };
  btnCreateSched = button("btnCreateSched", _("New backup as scheduled task"), QString());
  btnEditSched = button("btnEditSched", _("Edit scheduled task"), QString());
  btbRunWinSched = button("btbRunWinSched", _("Run"), _("Run selected task immediately"));
  btbStopWinSched = button("btbStopWinSched", _("Stop"), _("Stop selected task"));
  bbEditSchedTask = button("bbEditSchedTask", _("Edit"), _("Edit backup task"));
  btnDelSched = button("btnDelSched", _("Delete scheduled task"), QString());
  btnExpSched = button("btnExpSched", _("Export"), QString());
  btnImpSched = button("btnImpSched", _("Import"), QString());
  // The commands of the scheduled tasks, then those of the shown one.
  auto *buttons = new QHBoxLayout;
  for (QPushButton *b : {btnCreateSched, btnEditSched, btnDelSched}) buttons->addWidget(b);
  buttons->addStretch(1);
  main->addLayout(buttons);
  auto *taskButtons = new QHBoxLayout;
  for (QPushButton *b :
       {btbRunWinSched, btbStopWinSched, bbEditSchedTask, btnExpSched, btnImpSched})
    taskButtons->addWidget(b);
  taskButtons->addStretch(1);
  main->addLayout(taskButtons);

  main->addWidget(new QLabel(_("Scheduled tasks that use Corvane"), this));
  lvTasks = new QTreeWidget(this);
  lvTasks->setObjectName(QStringLiteral("lvTasks"));
  lvTasks->setRootIsDecorated(false);
  lvTasks->setHeaderLabels({_("Name"), _("Last run time"), _("Next run time")});
  // QHeaderView emits sectionClicked only for clickable sections, and HeaderClicked depends on it.
  // The widget's own sorting stays off, so rows move only in SortList.
  lvTasks->header()->setSectionsClickable(true);
  lvTasks->header()->setSectionResizeMode(QHeaderView::Stretch);
  lvTasks->setContextMenuPolicy(Qt::CustomContextMenu);
  main->addWidget(lvTasks, 1);

  // The schedules of the shown task.
  laTrigger = new QLabel(this);
  laTrigger->setObjectName(QStringLiteral("laTrigger"));
  main->addWidget(laTrigger);
  auto *trig = new QGroupBox(this);
  auto *trigLayout = new QVBoxLayout(trig);
  paTrgNr = new QLabel(trig);
  paTrgNr->setObjectName(QStringLiteral("paTrgNr"));
  laTriggerProp = new QLabel(trig);
  laTriggerProp->setObjectName(QStringLiteral("laTriggerProp"));
  laTriggerProp->setWordWrap(true);
  trigLayout->addWidget(paTrgNr);
  trigLayout->addWidget(laTriggerProp);
  auto *trigButtons = new QHBoxLayout;
  bbPrevTrigger = button("bbPrevTrigger", _("Previous schedule"), QString());
  bbNextTrigger = button("bbNextTrigger", _("Next schedule"), QString());
  bbNewTrigger = button("bbNewTrigger", _("Add new schedule"), QString());
  bbRemTrigger = button("bbRemTrigger", _("Delete schedule"), QString());
  for (QPushButton *b : {bbPrevTrigger, bbNextTrigger, bbNewTrigger, bbRemTrigger})
    trigButtons->addWidget(b);
  trigButtons->addStretch(1);
  trigLayout->addLayout(trigButtons);
  main->addWidget(trig);

  pmSched = new QMenu(this);
  pmSched->addAction(_("New backup as scheduled task ..."), this, &TTaskSchedulerPage::NewClick);
  pmSched->addAction(_("Edit scheduled task ..."), this,
                     [this] { EditScheduledTask(CurrentTrigger); });
  pmSched->addAction(_("Delete scheduled task ..."), this, &TTaskSchedulerPage::DeleteTaskClick);
  pmiShowLog =
      pmSched->addAction(_("Show backup log ..."), this, &TTaskSchedulerPage::ShowLogClick);
  pmSched->addAction(_("Run selected task immediately"), this, &TTaskSchedulerPage::RunTaskClick);
  // The task index is read before the refresh, which throws the rows away. -1 matches no row, so
  // the first one is then chosen.
  pmSched->addAction(_("Update view"), this, [this] {
    TWinRegisteredTask *task = SelectedTask();
    RefreshTaskSchedulerPage(task ? task->TaskIndex() : -1, CurrentTrigger);
  });
  pmSched->addSeparator();
  pmSched->addAction(_("Cancel"));

  tmTaskScheduler = new QTimer(this);
  // Only sets the interval; RefreshTaskSchedulerPage starts the timer once there is a row to
  // update.
  tmTaskScheduler->setInterval(1000);
  connect(tmTaskScheduler, &QTimer::timeout, this, &TTaskSchedulerPage::TimerTick);

  connect(btnCreateSched, &QPushButton::clicked, this, &TTaskSchedulerPage::NewClick);
  connect(btnEditSched, &QPushButton::clicked, this, [this] { EditScheduledTask(CurrentTrigger); });
  // -1 stands for a schedule that does not exist yet, where the other callers pass the shown one.
  connect(bbNewTrigger, &QPushButton::clicked, this, [this] { EditScheduledTask(-1); });
  connect(btbRunWinSched, &QPushButton::clicked, this, &TTaskSchedulerPage::RunTaskClick);
  connect(btbStopWinSched, &QPushButton::clicked, this, &TTaskSchedulerPage::StopTaskClick);
  connect(bbEditSchedTask, &QPushButton::clicked, this, &TTaskSchedulerPage::EditBackupTaskClick);
  connect(btnDelSched, &QPushButton::clicked, this, &TTaskSchedulerPage::DeleteTaskClick);
  connect(btnExpSched, &QPushButton::clicked, this, &TTaskSchedulerPage::ExportClick);
  connect(btnImpSched, &QPushButton::clicked, this, &TTaskSchedulerPage::ImportClick);
  connect(bbRemTrigger, &QPushButton::clicked, this, &TTaskSchedulerPage::DeleteTriggerClick);
  connect(bbPrevTrigger, &QPushButton::clicked, this,
          [this] { ShowTrigger(qMax(0, CurrentTrigger - 1)); });
  // Clamped to the last schedule: with MaxTrigger 3, index 2 stays 2. With no schedules this would
  // give -1, but ShowTrigger disables the button below two schedules.
  connect(bbNextTrigger, &QPushButton::clicked, this,
          [this] { ShowTrigger(qMin(MaxTrigger - 1, CurrentTrigger + 1)); });
  connect(lvTasks, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem *) { ShowScheduledTask(SelectedTask(), 0); });
  // The first click of a double click has already run the itemClicked handler, so CurrentTrigger
  // is 0 here and the first schedule is edited.
  connect(lvTasks, &QTreeWidget::itemDoubleClicked, this,
          [this] { EditScheduledTask(CurrentTrigger); });
  connect(lvTasks, &QWidget::customContextMenuRequested, this, [this](const QPoint &At) {
    const QString file = TaskFileAtCaret(edBuTask);
    const QString ext = QFileInfo(file).suffix().toLower();
    // Decided anew at each popup from the entry at the caret. An entry without extension counts
    // too, because ShowLogClick appends ".buj" to it; "A.BUJ" passes thanks to toLower.
    pmiShowLog->setEnabled(!file.isEmpty() && (ext.isEmpty() || ext == QLatin1String("buj")));
    // Scroll areas report this position in viewport coordinates, so it is mapped from the viewport
    // and not from the tree widget, which would be off by the header.
    pmSched->popup(lvTasks->viewport()->mapToGlobal(At));
  });
  connect(lvTasks->header(), &QHeaderView::sectionClicked, this,
          &TTaskSchedulerPage::HeaderClicked);

  // Defaults for three hooks, which the frame or a test may replace after construction.
  // CurrentTask, EditTaskFile and ShowLog get none here, so their callers test them first.
  SelectTaskFiles = [this](const QString &Current) {
    const QStringList files = QFileDialog::getOpenFileNames(
        this, _("New backup as scheduled task"), Current.isEmpty() ? CurrentTaskDir : Current,
        _("Backup tasks") + QStringLiteral(" (*.buj);;") + _("all") + QStringLiteral(" (*)"));
    // A cancelled dialog returns an empty list, which joins to an empty string; NewClick takes
    // that as nothing to do.
    return files.join(u',');
  };
  ExportTask = [this](TWinRegisteredTask *Task) {
    return ExportScheduledTask(this, Task, CurrentTaskDir);
  };
  SelectImportFile = [this] { return SelectScheduledTaskFile(this, CurrentTaskDir); };
}

// Only the file name, without its folder, is what IndexOfApp compares against in FillTaskList,
// GetSchedIndex and ShowScheduledTask; they must all use the same filter to agree on the action.
QString TTaskSchedulerPage::ProgramFilter() const {
  return FWizard ? QFileInfo(FWizard->ProgramPath()).fileName() : QString();
}

TWinRegisteredTask *TTaskSchedulerPage::SelectedTask() const {
  const QTreeWidgetItem *item = lvTasks->currentItem();
  // Qt can keep a current item that is not selected, so both are asked for; a row that is merely
  // current gives no task.
  if (!item || !item->isSelected() || !FWizard || !FWizard->TaskSchedule) return nullptr;
  TWinTaskFolder *folder = FWizard->TaskSchedule->TaskFolder();
  // The row number would be wrong here, since filtering and sorting separate it from the folder
  // index. The range test guards against a folder that has become shorter since the list was
  // filled.
  const int index = item->data(colName, roTaskIndex).toInt();
  return folder && index >= 0 && index < folder->TaskCount() ? folder->Tasks(index) : nullptr;
}

// The first call gets Retry false, each repetition true, until the answer is something other than
// srRetry. Callers capture their result variables by reference, so the values of the last call
// count.
int TTaskSchedulerPage::RunWizard(const std::function<int(bool Retry)> &Call) {
  int r = Call(false);
  while (r == srRetry) r = Call(true);
  return r;
}

bool TTaskSchedulerPage::ShowTaskSchedulerPage(int ATaskIndex) {
  laTrigger->clear();
  paTrgNr->clear();
  laTriggerProp->clear();
  if (!FWizard || !FWizard->IsAvailable()) {
    // Without a connection object there is no Result() to ask, so a fixed error code is passed for
    // the text.
    ShowErrorMsg(TTaskScheduleDialog::TaskSchedulerErrorText(
        FWizard && FWizard->TaskSchedule ? FWizard->TaskSchedule->Result() : 0x80070002u));
    return false;
  }
  RefreshTaskSchedulerPage(ATaskIndex, 0);
  return true;
}

// Nothing here starts the timer again; that takes a new RefreshTaskSchedulerPage, for example
// through ShowTaskSchedulerPage.
void TTaskSchedulerPage::PageLeaving() { tmTaskScheduler->stop(); }

// Returns the number of rows, or -1 when there is no connection or folder. The timer is left
// stopped and no row is chosen; RefreshTaskSchedulerPage does both afterwards.
int TTaskSchedulerPage::FillTaskList() {
  tmTaskScheduler->stop();
  const QSignalBlocker block(lvTasks);
  lvTasks->clear();
  if (!FWizard || !FWizard->IsAvailable()) return -1;
  FWizard->TaskSchedule->Refresh();
  TWinTaskFolder *folder = FWizard->TaskSchedule->TaskFolder();
  if (!folder) return -1;
  const QString filter = ProgramFilter();
  for (int i = 0; i < folder->TaskCount(); ++i) {
    TWinRegisteredTask *task = folder->Tasks(i);
    try {
      task->Refresh();
      // The item is created only after Refresh and IndexOfApp have passed, so a throw from either
      // leaves no row behind.
      if (task->IndexOfApp(filter) < 0) continue;
      auto *item = new TScheduledTaskItem(lvTasks);
      item->setText(colName, task->TaskName());
      // The folder index, not the row: if only tasks 1 and 3 of a folder match, rows 0 and 1 carry
      // 1 and 3.
      item->setData(colName, roTaskIndex, i);
      ShowTaskRunTimes(item, *task, colName, colLastRun, colNextRun, imlStatus);
    } catch (const Exception &) {
      // Gone meanwhile: not listed.
    }
  }
  // Brings back the order the user chose by a header click, since the rows were just added in
  // folder order.
  SortList();
  return lvTasks->topLevelItemCount();
}

void TTaskSchedulerPage::RefreshTaskSchedulerPage(int ATaskIndex, int ATrgIndex) {
  laTrigger->clear();
  // Covers both an empty list (0) and a missing connection (-1): the fields are emptied and the
  // timer stays stopped.
  if (FillTaskList() <= 0) {
    paTrgNr->clear();
    laTriggerProp->clear();
    ShowScheduledTask(nullptr, 0);
    return;
  }
  // The first row is the fallback when ATaskIndex is -1, or belongs to a task that is gone or no
  // longer matches the filter.
  QTreeWidgetItem *chosen = lvTasks->topLevelItem(0);
  for (int i = 0; i < lvTasks->topLevelItemCount(); ++i)
    if (lvTasks->topLevelItem(i)->data(colName, roTaskIndex).toInt() == ATaskIndex)
      chosen = lvTasks->topLevelItem(i);
  lvTasks->setCurrentItem(chosen);
  // SelectedTask insists on a selected item, and the next line already calls it.
  chosen->setSelected(true);
  ShowScheduledTask(SelectedTask(), ATrgIndex);
  tmTaskScheduler->start();
}

// ATask has to be the selected task or nullptr, because ShowTrigger fetches the task through
// SelectedTask and not from here.
void TTaskSchedulerPage::ShowScheduledTask(TWinRegisteredTask *ATask, int ATrgIndex) {
  btnExpSched->setEnabled(ATask != nullptr);
  if (!ATask) {
    laTrigger->clear();
    laBuTask->setText(_("Backup task"));
    for (QLineEdit *e : {edBuTask, edCreated, edUserAccount, edStatus}) e->clear();
    bbEditSchedTask->setEnabled(false);
    // Both must be zero before ShowTrigger, which derives the state of the schedule buttons from
    // MaxTrigger.
    MaxTrigger = 0;
    CurrentTrigger = 0;
    ShowTrigger(0);
    return;
  }
  TWinTask &definition = ATask->Definition();
  const QString name = ATask->TaskName();
  const int n = definition.TriggerCount();
  if (n == 0)
    laTrigger->setText(SafeFormat(_("%s: No schedule"), {name}));
  else if (n == 1)
    laTrigger->setText(SafeFormat(_("%s: 1 schedule"), {name}));
  else
    laTrigger->setText(SafeFormat(_("%1:s: %0:u schedules"), {unsigned(n), name}));

  // Called for its effect, not its result: it selects the action whose arguments SelectedArguments
  // reads next.
  ATask->IndexOfApp(ProgramFilter());
  QStringList files;
  for (const QString &file : TaskFilesOf(SelectedArguments(*ATask)))
    files << MakeRelativePath(CurrentTaskDir, file);
  edBuTask->setText(files.join(u','));
  // The label names the kind of the first file only, even when the task has several.
  laBuTask->setText(files.isEmpty() ? _("Backup task") : TaskKindText(files.first()) + u':');
  bbEditSchedTask->setEnabled(!files.isEmpty());
  edCreated->setText(definition.DateAsString());
  edUserAccount->setText(definition.UserId());
  edStatus->setText(ATask->StatusAsString());

  MaxTrigger = n;
  // An index out of range falls back to the first schedule: with n = 2, both -1 and 2 become 0.
  // With n = 0 it is 0 as well, and ShowTrigger then clears the labels.
  CurrentTrigger = ATrgIndex < 0 || ATrgIndex >= n ? 0 : ATrgIndex;
  ShowTrigger(CurrentTrigger);
}

// Needs MaxTrigger set for the selected task beforehand. AIndex is zero-based, while the caption
// counts from 1.
void TTaskSchedulerPage::ShowTrigger(int AIndex) {
  TWinRegisteredTask *task = SelectedTask();
  CurrentTrigger = AIndex;
  // With three schedules, index 0 allows only Next, index 2 only Previous, and index 1 both.
  bbPrevTrigger->setEnabled(MaxTrigger >= 2 && AIndex > 0);
  bbNextTrigger->setEnabled(MaxTrigger >= 2 && AIndex < MaxTrigger - 1);
  bbRemTrigger->setEnabled(MaxTrigger > 0);
  if (!task || AIndex < 0 || AIndex >= MaxTrigger) {
    paTrgNr->clear();
    laTriggerProp->clear();
    return;
  }
  const TWinTaskTrigger *trigger = task->Definition().Triggers(AIndex);
  QString caption = SafeFormat(_("Schedule %u:"), {unsigned(AIndex + 1)});
  if (!trigger->Enabled()) caption += QStringLiteral(" (") + _("Disabled") + u')';
  paTrgNr->setText(caption);
  laTriggerProp->setText(trigger->TriggerString());
}

// Updates texts in the existing rows without refilling the list, so selection and order stay.
// Tasks added to or removed from the folder show up only after a refresh.
void TTaskSchedulerPage::TimerTick() {
  if (!FWizard || !FWizard->TaskSchedule) return;
  TWinTaskFolder *folder = FWizard->TaskSchedule->TaskFolder();
  if (!folder) return;
  for (int i = 0; i < lvTasks->topLevelItemCount(); ++i) {
    QTreeWidgetItem *item = lvTasks->topLevelItem(i);
    const int index = item->data(colName, roTaskIndex).toInt();
    if (index < 0 || index >= folder->TaskCount()) continue;
    try {
      ShowTaskRunTimes(item, *folder->Tasks(index), colName, colLastRun, colNextRun, imlStatus);
    } catch (const Exception &) {
      // One task that fails does not stop the others.
    }
  }
  if (TWinRegisteredTask *task = SelectedTask()) {
    // Qt does not support exceptions leaving a slot, so a failure ends here and the field keeps
    // its last text.
    try {
      edStatus->setText(task->StatusAsString());
    } catch (const Exception &) {
    }
  }
}

// Leaves the list empty, so the page has to be filled again afterwards. The result is a folder
// index, as ShowTaskSchedulerPage expects it.
int TTaskSchedulerPage::GetSchedIndex(const QString &ATask) {
  lvTasks->clear();
  if (!FWizard || !FWizard->IsAvailable() || ATask.isEmpty()) return -1;
  FWizard->TaskSchedule->Refresh();
  TWinTaskFolder *folder = FWizard->TaskSchedule->TaskFolder();
  if (!folder) return -1;
  const QString filter = ProgramFilter();
  for (int i = 0; i < folder->TaskCount(); ++i) {
    TWinRegisteredTask *task = folder->Tasks(i);
    try {
      // Has to come before SelectedArguments, which reads the action this call selects.
      if (task->IndexOfApp(filter) < 0) continue;
      // Compares the whole argument without regard to case and expands no relative path, so ATask
      // must be spelled as in the command line.
      for (const QString &file : TaskFilesOf(SelectedArguments(*task)))
        if (file.compare(ATask, Qt::CaseInsensitive) == 0) return i;
    } catch (const Exception &) {
    }
  }
  return -1;
}

// The first argument of Execute tells the cases apart: -1 here, -2 in ImportClick, a one-based
// task number in EditScheduledTask. If the wizard leaves taskNr at -1, the refresh shows the first
// row.
bool TTaskSchedulerPage::NewScheduledTask(const QString &TaskName) {
  if (!FWizard) return false;
  int taskNr = -1, trgNr = 0;
  const int r = RunWizard([&](bool Retry) {
    return FWizard->Execute(-1, paBackup, CurrentTaskDir, TaskName, QString(), taskNr, trgNr,
                            Retry);
  });
  RefreshTaskSchedulerPage(taskNr, 0);
  return r != srUnchanged;
}

void TTaskSchedulerPage::NewClick() {
  const QString files =
      SelectTaskFiles ? SelectTaskFiles(CurrentTask ? CurrentTask() : QString()) : QString();
  if (!files.isEmpty()) NewScheduledTask(files);
}

void TTaskSchedulerPage::EditScheduledTask(int ATrgIndex) {
  if (!FWizard) return;
  // No ticks while the wizard works on the tasks; the refresh at the end starts the timer again if
  // there are rows.
  tmTaskScheduler->stop();
  TWinRegisteredTask *task = SelectedTask();
  // The wizard counts tasks from 1 here: folder index 2 is passed as 3, and 0 means that none is
  // selected.
  const int index = task ? task->TaskIndex() + 1 : 0;
  int taskNr = -1, trgNr = 0;
  const QString current = CurrentTask ? CurrentTask() : QString();
  RunWizard([&](bool Retry) {
    return FWizard->Execute(index, ATrgIndex, paBackup, CurrentTaskDir, current, QString(), taskNr,
                            trgNr, Retry);
  });
  RefreshTaskSchedulerPage(taskNr, trgNr);
}

void TTaskSchedulerPage::DeleteTriggerClick() {
  TWinRegisteredTask *task = SelectedTask();
  if (!task || !FWizard) return;
  if (!ConfirmMsgAt(BottomLeftPos(edBuTask), _("Delete selected schedule?"))) return;
  // Both numbers are copied before the wizard acts; the index is needed again for the refresh,
  // which then shows the first remaining schedule.
  const int index = task->TaskIndex();
  const int trigger = CurrentTrigger;
  // DeleteTrigger takes no retry flag, so a repetition simply makes the same call. The task number
  // is one-based, the schedule zero-based.
  RunWizard([&](bool) { return FWizard->DeleteTrigger(index + 1, trigger); });
  RefreshTaskSchedulerPage(index, 0);
}

// A selected task is deleted directly in the folder by its name after a confirmation; without a
// selection the wizard is run with the current backup task instead.
void TTaskSchedulerPage::DeleteTaskClick() {
  if (!FWizard || !FWizard->TaskSchedule) return;
  if (TWinRegisteredTask *task = SelectedTask()) {
    if (!ConfirmMsgAt(BottomLeftPos(btnDelSched), _("Delete selected task?"))) return;
    TWinTaskFolder *folder = FWizard->TaskSchedule->TaskFolder();
    if (!folder->DeleteTask(task->TaskName())) ShowErrorMsg(folder->ErrorMessage());
  } else {
    QString current = CurrentTask ? CurrentTask() : QString();
    // Quotes keep a name with a space or comma together as one entry, such as "D:/My tasks/a.buj".
    if (current.contains(u' ') || current.contains(u',')) current = u'"' + current + u'"';
    RunWizard([&](bool Retry) {
      return FWizard->Execute(0, paBackup, CurrentTaskDir, current, QString(), Retry);
    });
  }
  // The old index may now belong to another task, so -1 is passed and the first row is chosen.
  RefreshTaskSchedulerPage(-1, 0);
}

// A failure is reported at the mouse pointer, because the command can come from a button or from
// the context menu.
void TTaskSchedulerPage::TaskCommand(bool Run) {
  TWinRegisteredTask *task = SelectedTask();
  if (!task) return;
  try {
    Run ? task->Run() : task->Stop();
  } catch (const Exception &) {
    ShowErrorMsgAt(
        QCursor::pos(),
        (Run ? _("Could not start task: ") : _("Could not stop task: ")) + task->TaskName());
  }
  // Shows the new state at once instead of up to a second later, and also after a failure.
  TimerTick();
}

void TTaskSchedulerPage::RunTaskClick() { TaskCommand(true); }

void TTaskSchedulerPage::StopTaskClick() { TaskCommand(false); }

void TTaskSchedulerPage::ExportClick() {
  // Exporting changes no task, so the list is not refreshed and the hook's result is not used.
  if (TWinRegisteredTask *task = SelectedTask(); task && ExportTask) ExportTask(task);
}

void TTaskSchedulerPage::ImportClick() {
  if (!FWizard || !SelectImportFile) return;
  const QString file = SelectImportFile();
  if (file.isEmpty()) return;
  int taskNr = -1, trgNr = 0;
  RunWizard([&](bool Retry) {
    // The import file takes the place in which NewScheduledTask passes its backup task files.
    return FWizard->Execute(-2, paBackup, CurrentTaskDir, file, QString(), taskNr, trgNr, Retry);
  });
  RefreshTaskSchedulerPage(taskNr, 0);
}

void TTaskSchedulerPage::EditBackupTaskClick() {
  // With several files in the field, the caret decides which one is opened.
  QString file = TaskFileAtCaret(edBuTask);
  if (file.isEmpty() || !EditTaskFile) return;
  // Only a name without any extension is completed: "daily" becomes "daily.buj", but "daily.v2"
  // stays, since "v2" counts as a suffix.
  if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".buj");
  EditTaskFile(file);
}

void TTaskSchedulerPage::ShowLogClick() {
  // Same choice by caret as in EditBackupTaskClick, and the same one the context menu used to
  // enable this command.
  QString file = TaskFileAtCaret(edBuTask);
  if (file.isEmpty() || !ShowLog) return;
  if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".buj");
  ShowLog(file);
}

void TTaskSchedulerPage::SortList() {
  // Until a header is clicked the column is -1, and the rows keep the folder order.
  if (FSortColumn < 0) return;
  lvTasks->sortItems(FSortColumn, FDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
  // The indicator is set by hand because the widget's own sorting is not switched on.
  lvTasks->header()->setSortIndicatorShown(true);
  lvTasks->header()->setSortIndicator(FSortColumn,
                                      FDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TTaskSchedulerPage::HeaderClicked(int Column) {
  // Must run before FSortColumn is overwritten, as it compares with the previous column. Clicking
  // column 1 twice sorts ascending, then descending; a click on column 0 after that starts
  // ascending again.
  FDescending = Column == FSortColumn ? !FDescending : false;
  FSortColumn = Column;
  SortList();
}
