#include "MainEditorHost.h"

#include "AutoBackupsPage.h"
#include "BackupForm.h"
#include "BackupPage.h"
#include "BackupTaskFile.h"
#include "CvUtils.h"
#include "EntryBackupDelete.h"
#include "MailProfileTask.h"
#include "MainWindow.h"
#include "ProgramInit.h"
#include "SchedulePages.h"
#include "ShowMessageDlg.h"
#include "TaskScheduleDlg.h"
#include "Wizard.h"

#include <QFileInfo>

MainEditorHost::MainEditorHost(MainWindow &Window) : QObject(&Window), FWindow(Window) {}

MainEditorHost::~MainEditorHost() {
  // The editor points at this host: it goes first.
  delete FEditor.data();
}

void MainEditorHost::ConnectParts() {
  MainWindow::TParts &parts = FWindow.Parts;
  parts.EditBackupTask = [this](const QString &TaskFile) { return EditBackupTask(TaskFile); };
  parts.NewBackupTask = [this](const QString &Folder, const QString &FtpTaskFile) {
    return NewBackupTask(Folder, FtpTaskFile);
  };
  parts.ScheduleBackupTasks = [this](const QString &TaskList) {
    return ScheduleBackupTasks(TaskList);
  };
  parts.CreateShortcut = [this](const QString &TaskFile) { Editor().CreateShortcut(TaskFile); };
  parts.CreateMultiShortcut = [this](const QString &Name, const QString &Description,
                                     const QString &TaskList) {
    Editor().CreateMultiShortcut(Name, Description, TaskList);
  };
}

TBackupForm &MainEditorHost::Editor() {
  if (!FEditor) {
    FEditor = new TBackupForm(this, &FWindow);
    ConnectProfileTask(*FEditor);
  }
  return *FEditor;
}

QString MainEditorHost::EditBackupTask(const QString &TaskFile) {
  return Editor().EditBackupTask(TaskFile, 0);
}

QString MainEditorHost::NewBackupTask(const QString &Folder, const QString &FtpTaskFile) {
  TFtpParams ftp;
  const bool onFtp = !FtpTaskFile.isEmpty();
  if (onFtp) {
    TBackupTaskModel task;
    QString error;
    if (!ReadTaskFile(task, FtpTaskFile, false, iaNone, &error)) {
      if (!error.isEmpty()) ShowErrorMsg(error);
      return QString();
    }
    ftp = task.FtpPar;
  }
  return Editor().NewBackupTask(Folder, onFtp, ftp);
}

bool MainEditorHost::ScheduleBackupTasks(const QString &TaskList) {
  auto *page = qobject_cast<TaskSchedulerMainPage *>(FWindow.Page(piScheduler));
  return page && page->NewScheduledTask(paBackup, TaskList) == srRegistered;
}

TAutoBackupsPage *MainEditorHost::AutoPage() const {
  auto *page = qobject_cast<AutoBackupsMainPage *>(FWindow.Page(piAutoBackup));
  return page ? page->Panel() : nullptr;
}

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
  // The wizard's own time schedule for the new task is not taken over into
  // a slot yet (SetAutoTask keeps its default): it is not offered, and the
  // editor's "Time schedule" adds the saved task to a slot instead.
  return ShowWizardForEditor(Editor, Record, {}, TaskSchedulerConnected());
}

void MainEditorHost::NewScheduledTask(const QString &TaskFile) {
  if (auto *page = qobject_cast<TaskSchedulerMainPage *>(FWindow.Page(piScheduler)))
    page->NewScheduledTask(paBackup, TaskFile);
}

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
    if (number < 1 || number > TAutoTaskList::Count) continue;
    TAutoTask &slot = autoSlots[number - 1];
    slot.TaskPath = NewFile;
    slot.TaskName = TAutoTask(NewFile).TaskName;
  }
  SlotsChanged();
}

void MainEditorHost::AddBackupTask(const QString &FileName) {
  if (auto *page = qobject_cast<BackupPage *>(FWindow.Page(piBackup)))
    page->AddBackupTask(FileName);
}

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
  FWindow.PageCommand(piAutoBackup, TMainCommand::ShowSlot, Slot + 1);
}

bool MainEditorHost::AddSchedule(const QString &TaskFile, QPoint, bool Ask) {
  TAutoBackupsPage *page = AutoPage();
  if (!page || !page->AddSchedule(TaskFile, !Ask)) return false;
  SlotsChanged();
  return true;
}

int MainEditorHost::EditScheduledTasks(const QString &TaskDir, const QString &TaskName) {
  TTaskScheduleDialog *wizard = ScheduleWizard();
  if (!wizard) return 0;
  return wizard->Execute(0, paBackup, TaskDir, TaskName, QString(), false);
}

bool MainEditorHost::DeleteEntryBackup(const QString &Dir, qint32 &Count, QString &ErrorText) {
  return DeleteEntryBackupDir(Dir, Count, ErrorText);
}

TTaskEditorHost::TFtpDeletion MainEditorHost::DeleteFtpEntryBackup(TBackupForm &Editor,
                                                                   const QString &ServerDir,
                                                                   const QString &BackupDir,
                                                                   qint32 &Count, QString &Failed) {
  return TFtpDeletion(DeleteFtpEntryBackupDir(Editor.Task(), ServerDir, BackupDir,
                                              FWindow.Dialogs(), Count, Failed));
}
