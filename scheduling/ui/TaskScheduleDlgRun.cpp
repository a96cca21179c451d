// The scheduled-task wizard's entries: Execute (choosing or making the
// definition, filling the pages, writing and registering the task) and the
// small functions the programs call on the folder's tasks.

#include "TaskScheduleDlg.h"

#include "CvUtils.h"
#include "DialogTypes.h"
#include "ExtSysUtils.h"
#include "IconButtons.h"
#include "InputString.h"
#include "PathUtils.h"
#include "SchedulerStore.h"
#include "SelectScheduledTaskDlg.h"
#include "ShortcutDlg.h"
#include "ShowMessageDlg.h"
#include "StringUtils.h"
#include "TaskXml.h"
#include "Translation.h"
#include "WinApiUtils.h"
#include "WinTaskScheduler.h"
#include "WinUtils.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStackedWidget>

namespace {

// Windows error numbers of a registration that the user can mend by
// another account or password: logon failure, account restriction,
// logon hours, workstation, password expired, account disabled, unmapped
// name; and an invalid parameter.
bool IsRetryError(uint32_t code) {
  // The code may arrive as a plain Windows error or wrapped in an HRESULT, so only the low 16 bits
  // are compared: 0x8007052E gives 0x052E = 1326, a retry, and 0x80070057 gives 0x57 = 87.
  const uint32_t low = code & 0xFFFF;
  return (low >= 1326 && low <= 1332) || low == 87;
}

// The first program action of Task, a new one when it has none.
TWinTaskAction *ExecAction(TWinTask &task) {
  // Actions of other types that stand before the program action are passed over, so index 0 is not
  // taken for granted.
  for (int i = 0; i < task.ActionCount(); ++i)
    if (task.Actions(i)->ActionType() == taExec) return task.Actions(i);
  // The new action becomes part of the task, so this call can change the definition; callers
  // therefore need no null check.
  return task.NewAction(taExec);
}

}  // namespace

QString TTaskScheduleDialog::ProgramPath() const {
  return FProgramPath.isEmpty() ? QCoreApplication::applicationFilePath() : FProgramPath;
}

// OldWindows is one of the scheduler layer's own codes and gets its own sentence; the other codes
// go to the system for their text.
QString TTaskScheduleDialog::TaskSchedulerErrorText(uint32_t Code) {
  if (Code == SchedResult::OldWindows) return _("Scheduled tasks are not available on this system");
  return SafeFormat(_("Error on connecting to the scheduler of scheduled tasks:\r\n%s"),
                    {SystemErrorMessage(Code)});
}

// Depends on CvAction alone. Execute calls it at the start, and ResetControls calls it again when
// the parsed arguments may have changed the kind of job.
void TTaskScheduleDialog::SetActionTexts() {
  // The leading :: is needed because the member of the same name hides the global function inside
  // the class.
  ActionText = ::ActionText(CvAction);
  setWindowTitle(_("Scheduled Task Wizard") + QStringLiteral(" (") + ActionText + QLatin1Char(')'));
  switch (CvAction) {
    case paSchedule: laTasks->setText(_("Name of alternating schedule")); break;
    case paCvMailBackup: laTasks->setText(_("Thunderbird mail profile")); break;
    case paStarter: laTasks->clear(); break;
    default: laTasks->setText(SafeFormat(_("Tasks (%s)"), {ActionText})); break;
  }
  btnErrorActions->setVisible(CvAction == paBackup);
  // For these three kinds the field holds one given name and not a task list, so there is nothing
  // to pick; Execute makes the edit read-only for the same kinds.
  const bool fixedList =
      CvAction == paSchedule || CvAction == paStarter || CvAction == paCvMailBackup;
  btnEditTasks->setHidden(fixedList);
}

// Called when the pages are filled, on cancel and before registering, so no typed password stays
// in the edit from one run to the next.
void TTaskScheduleDialog::WipePasswordEdit() {
  // Once the edit has let go of its text, this copy is its only holder and
  // is overwritten in place.
  QString text = edPassword->text();
  // The edit is cleared before the fill because QString shares its buffer: filling a string that
  // is still shared would detach it and overwrite only the new copy.
  edPassword->clear();
  edPassword->setModified(false);
  text.fill(u'\0');
}

// Loads the XML file into FTask, which must already exist. True means that the file was read and
// parsed, its actions were accepted and the user confirmed them; on false FTask may be partly
// filled and the caller discards it.
bool TTaskScheduleDialog::ImportDefinition(const QString &FileName) {
  QString xml;
  if (!ReadTaskXmlFile(FileName, xml)) {
    ShowErrorMsg(_("Error creating new scheduled task!") + QStringLiteral("\r\n- ") +
                 SafeFormat(_("File not found:") + QStringLiteral("\r\n%s"), {FileName}));
    return false;
  }
  try {
    // The XML comes from outside, so a parse error is an expected case: it is reported and ends
    // the import like a missing file.
    FTask->SetXmlText(xml);
  } catch (const Exception &e) {
    ShowErrorMsg(_("Error creating new scheduled task!") + QStringLiteral("\r\n- ") + e.Message());
    return false;
  }
  // An imported definition could start anything: only the suite's own
  // programs are taken, and the user sees what the task will run first.
  const QString refusal = RefusedImportAction(*FTask);
  // An empty text means accepted; otherwise the text is the reason shown to the user.
  if (!refusal.isEmpty()) {
    ShowErrorMsg(_("Scheduled tasks") + QStringLiteral("\r\n") +
                 _("This scheduled task cannot be imported:") + QStringLiteral("\r\n") + refusal);
    return false;
  }
  return ConfirmMsg(_("Import Scheduled Task from file") + QLatin1Char('|') +
                    _("The imported task runs:") + QStringLiteral("\r\n") +
                    TaskCommandLines(*FTask) + QStringLiteral("\r\n") + _("Continue?"));
}

// On true FTask holds either a fresh definition or a copy of an existing task, and FIsNew tells
// which. Result is set only on false.
bool TTaskScheduleDialog::NewDefinition(int AIndex, const QString &ATask, const QString &AOptions,
                                        int &Result) {
  FProvisional = ProvisionalJobArguments(CvAction, FPath, ATask, AOptions);
  QString name = ProposedTaskName(CvAction, ATask);
  TWinTaskFolder *folder = TaskSchedule->TaskFolder();
  TaskSchedule->Refresh();
  // The folder is fetched again after Refresh, so the name is looked up in the refreshed list and
  // not through a pointer taken before it.
  folder = TaskSchedule->TaskFolder();
  // Without a folder the name counts as free.
  const int existing = folder ? folder->IndexOfTask(name) : -1;
  if (existing >= 0) {
    if (!ConfirmMsg(SafeFormat(_("Task \"%s\" already exists - edit?"), {name}))) {
      Result = srUnchanged;
      return false;
    }
    TWinRegisteredTask *task = folder->Tasks(existing);
    // The wizard edits a clone, so cancelling leaves the registered task as it was; only Register
    // writes the changes back.
    FTask = std::make_unique<TWinTask>(task->Definition().Definition().Clone());
    FTaskName = task->TaskName();
    FIsNew = false;
    FTaskIndexEdited = existing;
    return true;
  }
  // Schedules of the planner and starter jobs keep the proposed name; the user names the other
  // kinds.
  if (CvAction != paSchedule && CvAction != paStarter) {
    // The loop ends with a valid name or a cancel. The rejected text stays in name, so the user
    // corrects it instead of typing it again.
    for (;;) {
      if (!EditString(CursorPos(), ActionText, _("Name of new scheduled task:"), name)) {
        Result = srUnchanged;
        return false;
      }
      // The name has to pass both the file name rules and the store's own rules.
      if (IsValidFileName(name) && TSchedulerStore::IsValidName(name)) break;
      ShowErrorMsg(_("Scheduled tasks") + QStringLiteral("\r\n") +
                   SafeFormat(_("\"%s\" contains invalid characters (%s)!"),
                              {name, QStringLiteral("* ? < > : \" / \\ |")}));
    }
  }
  try {
    FTask = TaskSchedule->NewTask();
  } catch (const Exception &e) {
    ShowErrorMsg(_("Error creating new scheduled task!") + QStringLiteral("\r\n- ") + e.Message());
    Result = srUnchanged;
    return false;
  }
  FTaskName = name;
  FIsNew = true;
  // No registered task stands behind this definition yet, so both indexes are -1 until Register
  // supplies real ones.
  FTaskIndexEdited = -1;
  FTrgIndex = -1;
  if (AIndex == -2) {
    // On this path ATask is the XML file's path, not a job name. The definition is dropped when
    // the import fails, so no half-filled one is left behind.
    if (!ImportDefinition(ATask)) {
      FTask.reset();
      Result = srUnchanged;
      return false;
    }
    // An imported task opens on its first schedule; one without schedules starts a new one. The
    // early return keeps the file's own description, author and action.
    FTrgIndex = FTask->TriggerCount() > 0 ? 0 : -1;
    return true;
  }
  FTask->SetDescription(_("This task was created by Corvane"));
  FTask->SetAuthor(GetCurrentUserName());
  FTask->SetUserId(GetAccountName());
  FTask->SetDate(QDateTime::currentDateTime());
  TWinTaskAction *action = FTask->NewAction(taExec);
  action->SetExecPath(QuotedProgramPath(ProgramPath()));
  action->SetWorkingDirectory(QString());
  // For kinds with a settings page these arguments are only a start: ResetControls parses them
  // into the controls and Register builds them anew. For the other kinds Register writes them
  // unchanged.
  action->SetArguments(FProvisional);
  return true;
}

// Fills the pages from FTask, which must be set. The order is defaults first, then what the
// definition says, so a value missing from the definition shows its default.
void TTaskScheduleDialog::ResetControls() {
  const QDateTime now = QDateTime::currentDateTime();
  // Read before the controls are overwritten below, so the month days marked in the previous run
  // carry over as the starting choice.
  FMonthDaysKept = ScheduleSettings().MonthDays;
  TJobSettings job;
  job.Action = CvAction;
  ActErr = 0;
  // Settings page: the defaults; an existing job's "No splash screen" comes
  // from its arguments alone (a job saved without it must read back so).
  if (!FIsNew) job.NoSplash = false;
  TScheduleSettings schedule = DefaultScheduleSettings(now);
  schedule.MonthDays = FMonthDaysKept;
  AdvSet = DefaultAdvancedSettings(now);
  // Runs after the defaults, because it overwrites them with the task's own settings.
  ReadAdvancedTaskSettings(*FTask, AdvSet);
  rbLoggedOn->setChecked(true);
  cbHighest->setChecked(false);
  WipePasswordEdit();

  edTaskName->setText(FTaskName);
  edDescription->setText(FTask->Description());
  // Each logon type other than these two is shown as the password choice.
  if (FTask->LogonType() == ltToken || FTask->LogonType() == ltNone)
    rbLoggedOn->setChecked(true);
  else
    rbPassword->setChecked(true);
  // Called directly because setChecked emits no toggle signal when the button already has that
  // state.
  LogonModeChanged();
  cbHighest->setChecked(FTask->HighestRunLevel());

  TWinTaskAction *action = ExecAction(*FTask);
  const QString startIn = Unquoted(action->WorkingDirectory());
  edStartIn->setText(startIn);
  edStartIn->setToolTip(startIn);
  if (ShowProgPage) {
    // The arguments decide the kind of job, not the caller: CvAction takes the parsed action, and
    // the captions are set again to match it.
    ParseJobArguments(action->Arguments(), FPath, job);
    CvAction = job.Action;
    SetActionTexts();
  } else if (FProvisional.isEmpty()) {
    // Kinds without a settings page cannot show their arguments, so an existing task's arguments
    // are kept here as they are.
    FProvisional = action->Arguments();
  }
  SetJobControls(job);
  edUserName->setText(FTask->UserId().isEmpty() ? GetAccountName() : FTask->UserId());
  laEventUser->setText(edUserName->text());
  schedule.LogonUser = edUserName->text();
  SetScheduleControls(schedule);
}

// Runs in a fixed order: reset the state, find or make the definition, fill the pages, show the
// dialog, register. Each early return before the dialog leaves the scheduler's tasks unchanged.
int TTaskScheduleDialog::Execute(int AIndex, int ATrgIndex, TCvAction ACvAction,
                                 const QString &APath, const QString &ATask,
                                 const QString &AOptions, int &ATaskNr, int &ATrgNr, bool Retry) {
  int result = srUnchanged;
  ATaskNr = 0;
  if (!IsAvailable()) {
    ShowErrorMsg(_("Scheduled tasks are not available on this computer!"));
    return result;
  }
  FPath = AddTrailingDelimiter(APath);
  btnBack->setEnabled(false);
  FNextUsed = false;
  pcSteps->setCurrentIndex(0);
  // Error actions survive only a retry of an existing task; ResetControls would clear them as
  // well, but that path skips it.
  const bool keepErrActions = Retry && AIndex >= 0;
  if (!keepErrActions) ActErr = 0;
  CvAction = ACvAction;
  FProvisional.clear();
  FTask.reset();
  FOldTaskName.clear();
  ShowProgPage = ActionHasSettingsPage(ACvAction);
  SetActionTexts();
  FTrgIndex = ATrgIndex;
  FTaskIndexEdited = -1;
  bool isNew = AIndex < 0;
  TWinTaskFolder *folder = TaskSchedule->TaskFolder();

  if (AIndex > 0) {
    // AIndex is 1-based and the folder's list 0-based: with 3 tasks, AIndex 3 becomes 2 and AIndex
    // 4 returns srUnchanged.
    if (!folder || AIndex > folder->TaskCount()) return result;
    FTaskIndexEdited = AIndex - 1;
  } else if (AIndex == 0) {
    int taskIndex = -1, trgIndex = 0;
    const int choice = SelectScheduledTask(ActionText, TaskSchedule, GetLastDirName(ProgramPath()),
                                           taskIndex, trgIndex);
    // The selection dialog works on the same scheduler object, so the folder is fetched again
    // before the chosen index is used on it.
    folder = TaskSchedule->TaskFolder();
    switch (choice) {
      case mrOk:
        FTaskIndexEdited = taskIndex;
        FTrgIndex = trgIndex;
        break;
      case mrNo:
        // A starter job cannot be created from here; the caller gets a result of its own for this
        // case.
        if (CvAction == paStarter) {
          ShowErrorMsg(SafeFormat(_("No scheduled tasks using %s found!"), {"CvStarter"}));
          return srNoStarterTask;
        }
        if (!ConfirmMsg(SafeFormat(_("No scheduled tasks using %s found!\r\nCreate new task?"),
                                   {CvAction == paSchedule       ? QStringLiteral("CvPlaner")
                                    : CvAction == paCvMailBackup ? QStringLiteral("CvMailBackup")
                                                                 : QStringLiteral("Corvane")})))
          return result;
        // AIndex is still 0 here, so NewDefinition builds a fresh task and does not take the
        // import path.
        isNew = true;
        break;
      case mrYes: return srListChanged;
      default:
        ATaskNr = taskIndex;
        ATrgNr = 0;
        return result;
    }
  }

  if (!isNew) {
    // Also checks an index that came from the selection dialog, against the folder fetched after
    // it.
    if (!folder || FTaskIndexEdited < 0 || FTaskIndexEdited >= folder->TaskCount()) return result;
    TWinRegisteredTask *registered = folder->Tasks(FTaskIndexEdited);
    FTask = std::make_unique<TWinTask>(registered->Definition().Definition().Clone());
    FTaskName = registered->TaskName();
    FIsNew = false;
    // Only a starter job chosen from the list goes through the options dialog, since AOptions then
    // holds the starter's groups. The action test makes sure that ExecAction finds an action and
    // does not append one.
    if (AIndex == 0 && CvAction == paStarter && FTask->IndexOfNextExecAction(0) >= 0) {
      TWinTaskAction *action = ExecAction(*FTask);
      QString name = FTaskName, args = action->Arguments();
      TShortcutDialog options(this);
      if (!options.Execute(_("Edit Scheduled Task"), _("Name of task:"), false, AOptions, name,
                           args, _("Next"))) {
        ATaskNr = FTaskIndexEdited;
        ATrgNr = 0;
        return result;
      }
      action->SetArguments(args);
      // A change of case alone is not a rename: "Daily" to "daily" leaves FOldTaskName empty, so
      // Register deletes nothing afterwards.
      if (name.compare(FTaskName, Qt::CaseInsensitive) != 0) FOldTaskName = FTaskName;
      FTaskName = name;
    }
  }

  edTasks->setReadOnly(CvAction == paSchedule || CvAction == paStarter ||
                       CvAction == paCvMailBackup);
  if (isNew) {
    // A new definition has nothing to resume, so its pages are filled from the start even when the
    // caller asks for a retry.
    Retry = false;
    if (!NewDefinition(AIndex, ATask, AOptions, result)) return result;
    if (!FIsNew) {
      // The proposed name belongs to a task the user chose to edit.
      FTrgIndex = ATrgIndex;
    }
  }

  // On a retry of an existing task the controls are left alone: they still hold what the user
  // entered before the registration failed, while FTask is a fresh clone.
  if (!(Retry && !FIsNew)) {
    ResetControls();
    if (FTask->Settings().Compatibility() <= tcXP)
      FTask->Settings().SetCompatibility(TaskCompatibilityForOs());
    // The controls' current values go in as defaults, and the trigger overwrites what it defines.
    // This has to follow ResetControls, or values of the previous job would come in.
    TScheduleSettings schedule = ScheduleSettings();
    const TTriggerRead read =
        ReadScheduleTrigger(*FTask, FTrgIndex, QDateTime::currentDateTime(), schedule, AdvSet);
    // Ending here keeps a schedule the pages cannot show from being overwritten by their values.
    if (read == TTriggerRead::Unsupported) {
      ShowErrorMsg(
          SafeFormat(_("The trigger mode \"%s\" is not supported by Corvane.\r\n"
                       "Please edit the task definition file of this scheduled task instead!"),
                     {FTask->Triggers(FTrgIndex)->TriggerTypeAsString()}));
      FTask.reset();
      return result;
    }
    // -1 marks a schedule still to be added; Register passes it on to WriteScheduleTrigger.
    if (read == TTriggerRead::New) FTrgIndex = -1;
    SetScheduleControls(schedule);
    laTrigger->setText(read == TTriggerRead::New ? _("New schedule")
                                                 : OrdinalText(FTrgIndex + 1) + _("Schedule"));
  } else if (FTrgIndex >= FTask->TriggerCount()) {
    // The schedule was new in the failed attempt, so the fresh clone lacks it: with 2 registered
    // schedules, index 2 becomes -1 and it is added again.
    FTrgIndex = -1;
  }
  // Covers the retry path, where ResetControls did not run and so did not take over the arguments.
  if (!ShowProgPage && FProvisional.isEmpty()) FProvisional = ExecAction(*FTask)->Arguments();

  pcPages->setCurrentWidget(ShowProgPage ? tsProgram : tsSchedule);
  if (!ShowProgPage) ShowTriggerPage();
  btnNext->setText(_("Next"));
  // Both numbers are set before the dialog opens, so the caller has them even after a cancel;
  // Register replaces them.
  ATaskNr = FIsNew ? -1 : FTaskIndexEdited;
  ATrgNr = ATrgIndex;
  if (exec() != mrOk) {
    WipePasswordEdit();
    FTask.reset();
    return srUnchanged;
  }
  return Register(ATask, ATaskNr, ATrgNr);
}

// Moves the controls' values into FTask and registers it. FTask is gone afterwards on success and
// failure alike, so another attempt has to go through Execute.
int TTaskScheduleDialog::Register(const QString &ATask, int &ATaskNr, int &ATrgNr) {
  FTask->SetDescription(edDescription->text());
  // GetUserTask finds tasks by this field.
  FTask->SetUserData(JobUserData(CvAction, ATask));
  FTask->SetLogonType(rbLoggedOn->isChecked() ? ltToken : ltPassword);
  // The account the task runs as is the one the page shows (the current
  // user for "As logged-on user"), also for a definition made elsewhere.
  FTask->SetUserId(edUserName->text());
  FTask->SetHighestRunLevel(cbHighest->isChecked());
  WriteAdvancedTaskSettings(*FTask, AdvSet);

  TWinTaskAction *action = ExecAction(*FTask);
  // The existing path goes in together with the current program's path, so a task keeps its
  // program action while the path can be brought up to date.
  action->SetExecPath(RelocatedProgramPath(action->ExecPath(), ProgramPath()));
  action->SetWorkingDirectory(QuoteIfBlank(edStartIn->text()));
  // An existing task without a settings page matches neither branch and keeps its arguments,
  // including those the starter's options dialog has just set.
  if (ShowProgPage)
    action->SetArguments(BuildJobArguments(JobSettings(), FPath));
  else if (FIsNew)
    action->SetArguments(FProvisional);

  QString error;
  ATrgNr = WriteScheduleTrigger(*FTask, FTrgIndex, FTaskName, ScheduleSettings(), AdvSet, &error);
  if (!error.isEmpty()) ShowErrorMsg(error);

  TWinTaskFolder *folder = TaskSchedule->TaskFolder();
  // The password is copied before the edit is wiped, because the registration below still needs
  // it; it is empty for the logged-on user.
  QString password = rbPassword->isChecked() ? edPassword->text() : QString();
  WipePasswordEdit();
  const int index = folder->RegisterTask(FTaskName, *FTask, edUserName->text(), password);
  password.fill(u'\0');
  password.clear();
  if (index >= 0) {
    // The old task is deleted only after the new one is registered, so a failed registration does
    // not lose the job.
    if (!FOldTaskName.isEmpty()) {
      // The job was renamed: the old task would run the same groups again.
      folder->DeleteTask(FOldTaskName);
      // The deletion can shift the list, so the index is looked up again: with the old task at 1
      // and the new one at 4, the new one ends at 3.
      ATaskNr = folder->IndexOfTask(FTaskName);
    } else {
      ATaskNr = index;
    }
    FTask.reset();
    return srRegistered;
  }
  // The error code and message are read before Refresh, which is another call on the same folder.
  const uint32_t code = folder->ErrorCode();
  ShowErrorMsg(_("Could not create or modify scheduled task!") + QStringLiteral("\r\n") +
               SystemErrorMessage(code) + QStringLiteral(" - ") + folder->ErrorMessage());
  if (!FIsNew) folder->Refresh();
  FTask.reset();
  return IsRetryError(code) ? srRetry : srUnchanged;
}

int TTaskScheduleDialog::Execute(int AIndex, TCvAction ACvAction, const QString &APath,
                                 const QString &ATask, const QString &AOptions, int &ATaskNr,
                                 int &ATrgNr, bool Retry) {
  // Callers that name no schedule edit the first one, index 0.
  return Execute(AIndex, 0, ACvAction, APath, ATask, AOptions, ATaskNr, ATrgNr, Retry);
}

int TTaskScheduleDialog::Execute(int AIndex, TCvAction ACvAction, const QString &APath,
                                 const QString &ATask, const QString &AOptions, bool Retry) {
  // The numbers are received here and dropped, for callers that need only the result.
  int taskNr = 0, trgNr = 0;
  return Execute(AIndex, 0, ACvAction, APath, ATask, AOptions, taskNr, trgNr, Retry);
}

// Works on a clone without opening the wizard; the registered task changes only when RegisterTask
// succeeds.
int TTaskScheduleDialog::DeleteTrigger(int AIndex, int ATrgIndex) {
  if (!IsAvailable()) return srUnchanged;
  TWinTaskFolder *folder = TaskSchedule->TaskFolder();
  if (!folder || AIndex < 1 || AIndex > folder->TaskCount()) return srUnchanged;
  TWinRegisteredTask *registered = folder->Tasks(AIndex - 1);
  TWinTask task(registered->Definition().Definition().Clone());
  // The range is tested first, so DeleteTrigger is called only with a valid index. The message
  // counts from 1: index 0 is reported as schedule 1.
  if (ATrgIndex < 0 || ATrgIndex >= task.TriggerCount() || !task.DeleteTrigger(ATrgIndex)) {
    ShowErrorMsg(SafeFormat(_("Error deleting schedule %u"), {ATrgIndex + 1}));
    return srUnchanged;
  }
  // No password is asked for: none is ever kept, the task runs as its user.
  const QString name = registered->TaskName();
  if (folder->RegisterTask(name, task, task.UserId(), QString()) >= 0) return srRegistered;
  // Code and message are copied before Refresh, so the texts below describe the failed
  // registration.
  const uint32_t code = folder->ErrorCode();
  const QString message = folder->ErrorMessage();
  folder->Refresh();
  if ((code & 0xFFFF) >= 1326 && (code & 0xFFFF) <= 1332) {
    ShowErrorMsg(SystemErrorMessage(code) + QStringLiteral("\r\n") +
                 _("Could not create or modify scheduled task!"));
    return srRetry;
  }
  ShowErrorMsg(SystemErrorMessage(code) + QStringLiteral(" - \"") + message + u'"');
  return srUnchanged;
}

int TTaskScheduleDialog::GetActiveTasks(const QString &AFilter, QStringList &AList,
                                        QList<int> &AIndexes) {
  // Both lists are emptied first, so they stay empty when there is no scheduler or folder.
  AList.clear();
  AIndexes.clear();
  TWinTaskFolder *folder = IsAvailable() ? TaskSchedule->TaskFolder() : nullptr;
  for (int i = 0; folder && i < folder->TaskCount(); ++i)
    if (folder->Tasks(i)->IndexOfApp(AFilter) >= 0) {
      AList << folder->Tasks(i)->TaskName();
      // The lists run in parallel: entry k of both describes the same task. The index is 0-based;
      // RunTask, GetStatus and DeleteTask expect it plus 1.
      AIndexes << i;
    }
  return 0;
}

int TTaskScheduleDialog::GetUserTask(TCvAction ACvAction, const QString &UserId) {
  TWinTaskFolder *folder = IsAvailable() ? TaskSchedule->TaskFolder() : nullptr;
  const QString wanted = ActionWord(ACvAction) + QLatin1Char('-') + UserId;
  // The folder is tested in the loop condition, so a missing folder ends the search at once with
  // 0. The first match wins.
  for (int i = 0; folder && i < folder->TaskCount(); ++i)
    if (folder->Tasks(i)->Definition().UserData().compare(wanted, Qt::CaseInsensitive) == 0)
      return i + 1;
  return 0;
}

QString TTaskScheduleDialog::GetStatus(int AIndex) {
  TWinTaskFolder *folder = IsAvailable() ? TaskSchedule->TaskFolder() : nullptr;
  if (!folder || AIndex < 1 || AIndex > folder->TaskCount()) return QString();
  TWinRegisteredTask *task = folder->Tasks(AIndex - 1);
  // Reading the state can throw; the caller then gets the same empty text as for an invalid index.
  try {
    return _("Status") + QStringLiteral(": ") + task->StatusAsString() + QStringLiteral("\r\n") +
           _("Last run time") + QStringLiteral(": ") + task->LastRunTimeAsString() +
           QStringLiteral("\r\n") + _("Next run time") + QStringLiteral(": ") +
           task->NextRunTimeAsString();
  } catch (const Exception &) {
    return QString();
  }
}

void TTaskScheduleDialog::RunTask(int AIndex) {
  TWinTaskFolder *folder = IsAvailable() ? TaskSchedule->TaskFolder() : nullptr;
  if (!folder || AIndex < 1 || AIndex > folder->TaskCount()) return;
  TWinRegisteredTask *task = folder->Tasks(AIndex - 1);
  // A failed start is reported to the user and not passed on, so callers need no handler of their
  // own.
  try {
    task->Run();
  } catch (const Exception &) {
    ShowErrorMsgAt(CursorPos(), _("Could not start task: ") + task->TaskName());
  }
}

void TTaskScheduleDialog::DeleteTask(int AIndex) {
  TWinTaskFolder *folder = IsAvailable() ? TaskSchedule->TaskFolder() : nullptr;
  if (!folder || AIndex < 1 || AIndex > folder->TaskCount()) return;
  // The folder deletes by name, so the index is turned into a name first. Indexes of later tasks
  // that a caller still holds may no longer fit afterwards.
  if (!folder->DeleteTask(folder->Tasks(AIndex - 1)->TaskName()))
    ShowErrorMsg(folder->ErrorMessage());
}
