// The main window's part of a start of the program Corvane (see
// ProgramMain.h): the application with windows, the main window and what
// joins it (settings, updates, the tool windows, the task editor).

#include "ProgramMain.h"

#include "AutoBackups.h"
#include "CvUtils.h"
#include "ExternalViewerDlg.h"
#include "ImageLoader.h"
#include "LogDialog.h"
#include "MainEditorHost.h"
#include "MainWindow.h"
#include "ProgramEnd.h"
#include "ProgramInit.h"
#include "ProgramUpdates.h"
#include "ProgressWindow.h"
#include "RestoreDlg.h"
#include "RestoreEntry.h"
#include "SettingsCommands.h"
#include "SettingsDlg.h"
#include "SettingsFile.h"
#include "ShowMessageDlg.h"
#include "SingleInstance.h"
#include "StartDialog.h"
#include "StartDispatcher.h"
#include "StatusWindow.h"
#include "ToolsPage.h"
#include "ToolTaskWindow.h"
#include "Translation.h"
#include "VerifyEntry.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

// The running instance while the window starts up (its first-start and
// icon-style questions): an end request goes to the window at once, which
// closes the question and ends the program once it is attached; a show or
// a task file handed over waits until the window is ready for it.
class TStartingInstance : public TInstanceHandler {
 public:
  explicit TStartingInstance(MainWindow &Window) : FWindow(Window) {}
  void ShowInstance() override {
    FHeld.append([this] { FWindow.ShowInstance(); });
  }
  void HandleForwardedTask(bool ControlPanel, const QString &FileName) override {
    FHeld.append(
        [this, ControlPanel, FileName] { FWindow.HandleForwardedTask(ControlPanel, FileName); });
  }
  void EndInstance() override { FWindow.EndInstance(); }
  // Hands the requests held so far to the ready window, in their order,
  // from the event loop (as a request of a later start would come).
  void Release() {
    for (const std::function<void()> &request : std::as_const(FHeld))
      QTimer::singleShot(0, &FWindow, request);
    FHeld.clear();
  }

 private:
  MainWindow &FWindow;
  QList<std::function<void()>> FHeld;
};

// A folder backup started without a default task for one-click backup: the
// user may choose one, which becomes the default; empty when not.
QString AskForDefaultTask(MainWindow &Window, TProgramEnd &End) {
  if (!Window.AskYesNo(ProgramTitleText(4),
                       _("Until now, no default task for one-click backup was specified!\r\n"
                         "Select a task?")))
    return {};
  QString task = ProgramSettings.OtherSettings.DefaultTask;
  if (!SelectDefaultTaskFile(&Window, task)) return {};
  QString error;
  if (!SaveDefaultTask(Window.Frame().Location.IniName, task, &error)) End.ReportWriteError(error);
  return task;
}

// The preferences, the export and import of the settings and the update
// check join the window.
void WireSettingsAndUpdates(MainWindow &Window, TProgramFrame &Frame,
                            std::unique_ptr<TSettingsCommands> &Commands) {
  auto *updates = new TProgramUpdates(Frame, &Window);
  // Results of the weekly check wait while a job shows its progress.
  updates->IsIdle = [&Window] {
    return !StatusWindow()->isVisible() &&
           !(Window.StatusWindow() && Window.StatusWindow()->isVisible());
  };
  Commands = std::make_unique<TSettingsCommands>(Window, *updates);
  TSettingsCommands *commands = Commands.get();
  MainWindow::TParts &parts = Window.Parts;
  parts.EditSettings = [commands](int Page) { return commands->EditSettings(Page); };
  parts.ExportSettings = [commands] { commands->ExportSettings(); };
  parts.ImportSettingsClick = [commands] { commands->ImportSettingsClick(); };
  parts.ImportSettings = [commands](bool WithPreferences) {
    commands->ImportSettings(WithPreferences);
  };
  parts.CheckForUpdate = [updates] { updates->CheckForUpdate(); };
  parts.AutoCheckForUpdate = [updates] { updates->AutoCheckForUpdate(); };
  parts.UpdateCheckBusy = [updates] { return updates->Busy(); };
  parts.StopUpdateCheck = [updates] { updates->StopUpdateThread(); };
  parts.UpdateDialogsVisible = [updates] { return updates->DialogsVisible(); };
}

// Runs the task a tool window shows, as the tools page's start button does;
// a task not saved as it is runs from a private copy.
void RunShownTask(MainWindow &Window, TToolKind Kind, const QString &TaskFile, bool Saved,
                  const QString &Extension,
                  const std::function<bool(const QString &File, QString &Error)> &Write) {
  TToolTaskCall call;
  call.Kind = Kind;
  call.Interaction = iaPrompt;
  call.Dialogs = Window.Dialogs();
  if (Kind == TToolKind::Verify) call.LogMode = GetToolLogMode(8);
  QTemporaryDir scratch;
  call.FileName = TaskFile;
  if (call.FileName.isEmpty() || !Saved) {
    // The copy carries the task's name, so that its log file and mail are
    // named as the task's own; titles show the name, never the copy.
    const QString name =
        TaskFile.isEmpty() ? QString() : QFileInfo(TaskFile).completeBaseName() + '.' + Extension;
    call.TaskName = name;
    call.FileName = scratch.filePath(name.isEmpty() ? QStringLiteral("task.") + Extension : name);
    QString error;
    if (!scratch.isValid() || !Write(call.FileName, error)) {
      ShowErrorMsg(error.isEmpty() ? scratch.errorString() : error);
      return;
    }
  }
  const TRunOutcome outcome = CallToolTask(Window.Runs(), call, Window.Frame().RunValues);
  if (!outcome.ShowLogFile.isEmpty()) Window.ShowLog(outcome.ShowLogFile);
  if (outcome.Result != brOK && outcome.Result != brError && Window.End())
    Window.End()->PerformAction(outcome.Result);
}

// The log settings of a tool task: with WithLogName also its own log file.
bool EditToolLog(TLogKind Kind, bool WithLogName, qint32 &LogMode, QString &LogName) {
  return WithLogName ? ShowLogDialog(QPoint(-1, -1), Kind, LogMode, LogName)
                     : ShowLogModeDialog(QPoint(-1, -1), Kind, LogMode);
}

// What the restore window uses of the main window: its start button runs
// the task shown as the tools page's start button does, and the version
// box, log viewer, log settings and scheduled-task wizard are the main
// window's.
void ConnectRestoreWindow(MainWindow &Window, TRestoreDialog &Dialog) {
  Dialog.ShowVersion = [&Window] { Window.ShowVersionInfo(dmActiveForm); };
  Dialog.ShowLogFile = [&Window](const QString &LogFile) { Window.ShowLog(LogFile); };
  Dialog.EditLogSettings = [](bool WithLogName, qint32 &LogMode, QString &LogName) {
    return EditToolLog(lkRestore, WithLogName, LogMode, LogName);
  };
  Dialog.ScheduleTask = [&Window](const QString &TaskFile) {
    if (Window.Parts.ScheduleToolTask) Window.Parts.ScheduleToolTask(TToolKind::Restore, TaskFile);
  };
  Dialog.StartTask = [&Window](TRestoreDialog &Shown) {
    RunShownTask(Window, TToolKind::Restore, Shown.TaskFile(), Shown.EditStatus() == esSaved,
                 QStringLiteral("rsj"), [&Shown](const QString &File, QString &Error) {
                   return WriteRestoreTaskFile(File, Shown.Task(), &Error);
                 });
  };
}

// The same for the verify and clean-up windows.
void ConnectToolWindow(MainWindow &Window, TToolTaskWindow &Tool) {
  const TToolKind kind =
      Tool.Extension() == QLatin1String("vfj") ? TToolKind::Verify : TToolKind::Cleanup;
  const TLogKind logKind = kind == TToolKind::Verify ? lkVerify : lkCleanup;
  Tool.StartTask = [&Window, kind](TToolTaskWindow &Shown) {
    RunShownTask(
        Window, kind, Shown.TaskFile(), Shown.EditStatus() == esSaved, Shown.Extension(),
        [&Shown](const QString &File, QString &Error) { return Shown.WriteTaskTo(File, Error); });
  };
  Tool.EditLog = [logKind](bool WithLogName, qint32 &LogMode, QString &LogName) {
    return EditToolLog(logKind, WithLogName, LogMode, LogName);
  };
  Tool.ShowLog = [&Window](const QString &LogFile) { Window.ShowLog(LogFile); };
  Tool.ShowVersion = [&Window] { Window.ShowVersionInfo(dmActiveForm); };
  // A task file loaded or saved in the window joins the Tools page's list.
  Tool.TaskFileUsed = [&Window, kind](const QString &TaskFile) {
    if (auto *tools = qobject_cast<ToolsPage *>(Window.Page(piTools)))
      tools->AddOpenedFiles(kind, {TaskFile});
  };
  Tool.ScheduleTask = [&Window, kind](const QString &TaskFile) {
    if (Window.Parts.ScheduleToolTask) Window.Parts.ScheduleToolTask(kind, TaskFile);
  };
}

// The restore, verify and clean-up windows make and edit their task files
// for the tools page.
void WireToolWindows(MainWindow &Window) {
  Window.Parts.NewToolTask = [](TToolKind Kind, const QString &BackupTask) {
    return Kind == TToolKind::Restore  ? NewRestoreTask(BackupTask)
           : Kind == TToolKind::Verify ? NewVerifyTask(BackupTask)
                                       : NewCleanupTask(BackupTask);
  };
  Window.Parts.EditToolTask = [](TToolKind Kind, const QString &TaskFile) {
    return Kind == TToolKind::Restore  ? EditRestoreTask(TaskFile)
           : Kind == TToolKind::Verify ? EditVerifyTask(TaskFile)
                                       : EditCleanupTask(TaskFile);
  };
  SetExternalProgramsEditor(&ShowExternalViewerDialog);
  const auto resetOthers = Window.Parts.ResetWindows;
  Window.Parts.ResetWindows = [resetOthers](bool DefaultPosition, bool DefaultSize) {
    if (resetOthers) resetOthers(DefaultPosition, DefaultSize);
    if (!DefaultPosition) return;
    ResetRestoreDialogPos();
    ResetVerifyDialogPos();
    ResetCleanupDialogPos();
  };
  SetRestoreDialogSetup(
      [&Window](TRestoreDialog &Dialog) { ConnectRestoreWindow(Window, Dialog); });
  SetToolWindowSetup([&Window](TToolTaskWindow &Tool) { ConnectToolWindow(Window, Tool); });
}

void PrintLine(const QByteArray &Line) {
  std::fwrite(Line.constData(), 1, size_t(Line.size()), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

class TMainProgramWindows : public TProgramWindows {
 public:
  std::unique_ptr<QCoreApplication> CreateApplication(int &argc, char **argv) override {
    auto app = std::make_unique<QApplication>(argc, argv);
    // The program ends by its own decision (TProgramEnd), not when its last
    // window closes: it may stay in the notification area.
    app->setQuitOnLastWindowClosed(false);
    QGuiApplication::setDesktopFileName(QStringLiteral("corvane"));
    return app;
  }

  int ShowLaterStartDialog(const QString &TaskFile) override { return LaterStartDialog(TaskFile); }

  void MakeWindow(TProgramFrame &Frame) override {
    LoadImageGroups(QStringLiteral("images"),
                    {QStringLiteral("dialogs"), QStringLiteral("status")});
    FWindow = std::make_unique<MainWindow>(Frame);
    // Scheduled tasks live in a store of files that is there whenever the
    // program runs; the wizard connects to it (and starts the agent) when
    // it is used.
    TaskSchedulerAvailable = true;
    WireSettingsAndUpdates(*FWindow, Frame, FCommands);
    WireToolWindows(*FWindow);
    // The task editor opens from the window (a child of it).
    (new MainEditorHost(*FWindow))->ConnectParts();
  }

  TStartUi &Ui() override { return *FWindow; }

  TInstanceHandler *StartingHandler() override {
    if (!FStarting) FStarting = std::make_unique<TStartingInstance>(*FWindow);
    return FStarting.get();
  }

  void ReleaseStarting() override {
    if (FStarting) FStarting->Release();
  }

  void LoadPrinterSettings() override { TSettingsCommands::LoadPrinterSettings(); }

  TSelectTimeSlotFunc SelectTimeSlot() override {
    return [w = FWindow.get()](TTimePeriod &Period) { return w->SelectTimeSlot(Period); };
  }

  TRestoreUi *RestoreUi() override { return RestoreWindowUi(); }
  TMakeProgressFunc MakeProgress() override {
    return [w = FWindow.get()](TInteraction) { return w->MakeRunProgress(); };
  }

  void Attach(TProgramEnd &End, TStartDispatcher &Dispatcher, const TStartRuns &Runs,
              TAutoBackups &AutoBackups, TProgramFrame &Frame) override {
    MainWindow *window = FWindow.get();
    window->Attach(&End, &Dispatcher, Runs);
    window->InitWindow();
    // Tests learn when the window is up: an end request before that ends a
    // program that showed nothing (and so saves nothing).
    if (qEnvironmentVariable("CORVANE_TEST_INSTANCE") == QLatin1String("shown"))
      QObject::connect(window, &MainWindow::WindowShown,
                       [] { PrintLine(QByteArrayLiteral("{\"window\":\"shown\"}")); });
    // The automatic-backup timer runs while the window waits in the
    // background, not while it is shown.
    QTimer &timer = AutoBackups.Timer();
    QObject::connect(window, &MainWindow::WentToBackground, &timer, [&Frame, &timer] {
      if (Frame.Settings.WaitActive) timer.start();
    });
    QObject::connect(window, &MainWindow::WindowShown, &timer, &QTimer::stop);
    // The automatic backups' parts of the window: the notification menu
    // of the slots, the editor for a task handed over while they ran, the
    // choice of a default task for a folder backup.
    AutoBackups.BuildTaskMenu = [window] { window->BuildTaskMenu(); };
    AutoBackups.EditTask = [window](const QString &TaskFile) {
      window->OpenTaskByExtension(TaskFile);
    };
    AutoBackups.SelectDefaultTask = [window, &End] { return AskForDefaultTask(*window, End); };
    // After a wake-up the weekly update check has its turn too.
    QObject::connect(&End, &TProgramEnd::ResumeDelayElapsed, window,
                     [window] { window->AutoCheckForUpdate(); });
  }

  TInstanceHandler *InstanceHandler() override { return FWindow.get(); }

  void ProgramEnding() override {
    FWindow->ProgramEnding();
    SaveRestoreSettings();
    SaveVerifySettings();
    SaveCleanupSettings();
  }

  void DestroyWindow() override {
    FStarting.reset();
    FWindow.reset();
    FCommands.reset();
  }

 private:
  std::unique_ptr<MainWindow> FWindow;
  std::unique_ptr<TSettingsCommands> FCommands;
  std::unique_ptr<TStartingInstance> FStarting;
};

}  // namespace

extern "C" TProgramWindows *CorvaneProgramWindows() { return new TMainProgramWindows; }
