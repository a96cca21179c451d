#pragma once

// A start of the main program in the test process: the command line parsed,
// the program initialised, the dispatcher run with a recording user
// interface and recording runs in place of the desktop and the engine.

#include "AutoBackups.h"
#include "ProgramEnd.h"
#include "ProgramInit.h"
#include "StartDispatcher.h"
#include "StartUi.h"

#include <QStringList>

#include <functional>
#include <memory>

// Records what the start shows; answers as told.
class TFakeStartUi : public TStartUi {
 public:
  bool Windows = false;
  int StartDialogAnswer = scCancel;
  int ToolPage = ToolPageNone;
  bool YesNoAnswer = false;
  bool LogShown = true;
  TFirstStartAnswer FirstStart;
  QString EditedTask;  // what the editor answers
  QStringList Calls;   // "Name(argument,...)" in call order

  bool HasWindows() const override { return Windows; }
  UserInteraction *Dialogs() override { return nullptr; }
  TFirstStartAnswer AskFirstStart() override;
  void ImportSettings() override;
  void EditSettings(int Page) override;
  void AskIconStyle() override;
  void ShowStartScreen(const QString &Hint) override;
  void CloseStartScreen() override;
  void ShowTrayIcon(const QString &Icon, const QString &Title, const QString &Text) override;
  void ShowTrayNotification(const QString &Text) override;
  void SetTrayFrame(const QString &Icon, const QString &Tip) override;
  void DeleteTrayIcon() override;
  bool ShowLog(const QString &FileName) override;
  int ShowStartDialog(const QString &Title, const QString &TaskFile) override;
  QString EditBackupTask(const QString &TaskFile) override;
  int OpenToolTask(TToolKind Kind, const QString &TaskFile) override;
  void ShowMainWindow(int ToolsPage, const QString &CurrentTask) override;
  void OpenTaskByExtension(const QString &TaskFile) override;
  void ShowInformation(const QString &Caption, const QString &Text) override;
  bool AskYesNo(const QString &Caption, const QString &Text) override;

  // The calls whose name is Name.
  QStringList CallsOf(const QString &Name) const;
};

// Records the runs; answers with OnBackup / OnTools (by default: the end
// action offered as result, exit code 0).
struct TFakeRuns {
  QList<TBackupJobsRequest> Backups;
  QList<TToolTasksRequest> Tools;
  std::function<TRunOutcome(const TBackupJobsRequest &)> OnBackup;
  std::function<TRunOutcome(const TToolTasksRequest &)> OnTools;
  // Set: lists of tool task files go through the program's own batch, and
  // only the single runs are recorded (ToolCalls, brOK and exit code 0).
  bool ToolFiles = false;
  QList<TToolTaskCall> ToolCalls;
  TStartRuns Runs();
};

class TStartFixture {
 public:
  TStartFixture();
  ~TStartFixture();

  // Parses Args and initialises the program (first tick at once, short
  // waits). ProgramFile: what parallel child runs start.
  void Prepare(const QStringList &Args);
  // Runs the dispatch until the program ends or stays resident; false on a
  // time-out.
  bool Run(int TimeoutMs = 20000);
  // Prepare and Run.
  bool Start(const QStringList &Args);

  TProgramFrame Frame;
  TFakeStartUi Ui;
  TFakeRuns Fake;
  // Set before Prepare: backup requests go to the program's automatic
  // backups (AutoBackups), whose runs of task files this job makes, in
  // place of Fake.
  TBackupJobFunc Job;
  std::unique_ptr<TAutoBackups> AutoBackups;
  std::unique_ptr<TProgramEnd> End;
  std::unique_ptr<TStartDispatcher> Dispatcher;
  bool Ended = false;
  bool Stayed = false;
};

// The folder of a test's files: a fresh temporary folder.
QString TaskFolder();
// Writes a backup task file; its first line "exit=N" tells the fake child
// program its exit code.
QString WriteTask(const QString &Folder, const QString &Name, int ExitCode = 0);
