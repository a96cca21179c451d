// The main program Corvane: the start-up before any window exists.
//
// 1. The pre-scan of the command line gives the start flags.
// 2. The single-instance step: a later interactive start hands its task
//    file to the running instance (or asks it to show itself) and ends.
// 3. The language set-up, the settings folder and the full parse.
// 4. The program initialisation (settings file, first-start decisions).
// 5. The start dispatcher carries out what the command line asks; the
//    program then ends with its exit code and a pending end action, or
//    stays resident (the automatic backups' timer then runs the slots of
//    a time of day). An automatic start updates its autostart entry last.
//
// With a display (DISPLAY or WAYLAND_DISPLAY) the program has its main
// window, which shows what the start asks for; without one it runs on the
// terminal: batch runs never need a display.
//
// Test switches (never set by a user): CORVANE_PRINT_START=1 prints the
// start flags, the parsed options and the settings file as JSON and ends;
// CORVANE_TEST_INSTANCE=1 keeps an interactive first start running without
// a window and prints every request it receives as a JSON line, until a
// later start with "end:" asks it to end; CORVANE_TEST_INSTANCE=shown
// runs the program as usual and prints a JSON line when its main window
// has been shown.

#include "AutoBackups.h"
#include "CommandLine.h"
#include "CvUtils.h"
#include "ExternalViewerDlg.h"
#include "ImageLoader.h"
#include "LogDialog.h"
#include "LangUtils.h"
#include "MainEditorHost.h"
#include "MainWindow.h"
#include "ProgramAutoBackups.h"
#include "ProgramEnd.h"
#include "ProgramInit.h"
#include "ProgramSettings.h"
#include "ProgramUpdates.h"
#include "ProgressWindow.h"
#include "LogDialog.h"
#include "RestoreDlg.h"
#include "RestoreEntry.h"
#include "SettingsCommands.h"
#include "ShowMessageDlg.h"
#include "SingleInstance.h"
#include "StartDispatcher.h"
#include "StartUi.h"
#include "StatusWindow.h"
#include "TerminationSignals.h"
#include "ToolsPage.h"
#include "ToolTaskWindow.h"
#include "Translation.h"
#include "VerifyEntry.h"
#include "WinUtils.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

// The program's own entries of its version resource.
// clang-format off
__attribute__((section("cv_version_program"), used, retain)) static const char cvProgramVersion[] =
    "InternalName\0Corvane\0"
    "OriginalFilename\0Corvane\0";
// clang-format on

namespace {

void PrintLine(const QByteArray &Line) {
  std::fwrite(Line.constData(), 1, size_t(Line.size()), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void PrintError(const QString &Text) { std::fprintf(stderr, "%s\n", qPrintable(Text)); }

// A password given with "user:" must not stay readable in the process's
// argument vector (ps, /proc/<pid>/cmdline): it is overwritten before the
// arguments are read.
void BlankUserPasswords(int argc, char **argv) {
  for (int i = 1; i < argc; ++i) {
    const QString parameter = QString::fromLocal8Bit(argv[i]);
    const qsizetype at = UserPasswordPosition(parameter);
    if (at < 0) continue;
    const size_t from = size_t(parameter.left(at).toLocal8Bit().size());
    const size_t length = std::strlen(argv[i]);
    if (from < length) std::memset(argv[i] + from, '*', length - from);
  }
}

// The stand-in of the main window for the tests of the single instance.
class TPrintingInstance : public TInstanceHandler {
 public:
  void ShowInstance() override { Print(QStringLiteral("show"), {}); }
  void HandleForwardedTask(bool ControlPanel, const QString &FileName) override {
    Print(QStringLiteral("task"), QJsonObject{{QStringLiteral("controlPanel"), ControlPanel},
                                              {QStringLiteral("file"), FileName}});
  }
  void EndInstance() override {
    Print(QStringLiteral("end"), {});
    QCoreApplication::quit();
  }

 private:
  static void Print(const QString &Kind, QJsonObject Object) {
    Object.insert(QStringLiteral("request"), Kind);
    PrintLine(QJsonDocument(Object).toJson(QJsonDocument::Compact));
  }
};

// The running instance without a window: a task file handed over goes to
// the dispatcher; "end:" of a later start ends the program.
class TBatchInstance : public TInstanceHandler {
 public:
  explicit TBatchInstance(TStartDispatcher &Dispatcher) : FDispatcher(Dispatcher) {}
  void ShowInstance() override {}
  void HandleForwardedTask(bool ControlPanel, const QString &FileName) override {
    FDispatcher.HandleForwardedTask(ControlPanel, FileName);
  }
  void EndInstance() override { FDispatcher.RequestEnd(); }

 private:
  TStartDispatcher &FDispatcher;
};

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

// A desktop session to show windows in.
bool HaveDisplay() {
  return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

std::unique_ptr<QCoreApplication> CreateApplication(int &argc, char **argv, bool Windows) {
  if (!Windows) return std::make_unique<QCoreApplication>(argc, argv);
  auto app = std::make_unique<QApplication>(argc, argv);
  // The program ends by its own decision (TProgramEnd), not when its last
  // window closes: it may stay in the notification area.
  app->setQuitOnLastWindowClosed(false);
  QGuiApplication::setDesktopFileName(QStringLiteral("corvane"));
  return app;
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
  if (Kind == TToolKind::Restore) call.RestoreUi = RestoreWindowUi();
  if (Kind == TToolKind::Verify) call.LogMode = GetToolLogMode(8);
  QTemporaryDir scratch;
  call.FileName = TaskFile;
  if (call.FileName.isEmpty() || !Saved) {
    call.FileName = scratch.filePath(QStringLiteral("task.") + Extension);
    QString error;
    if (!scratch.isValid() || !Write(call.FileName, error)) {
      ShowErrorMsg(error.isEmpty() ? scratch.errorString() : error);
      return;
    }
  }
  const TRunOutcome outcome = CallToolTask(Window.Runs(), call, Window.Frame().RunValues);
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

}  // namespace

int main(int argc, char **argv) {
  // Without TZ the C library looks at /etc/localtime again at every local
  // time conversion, several times per file of a backup; naming the same
  // zone file once spares those calls.
  if (qEnvironmentVariableIsEmpty("TZ")) qputenv("TZ", ":/etc/localtime");
  BlankUserPasswords(argc, argv);
  const bool windows = HaveDisplay() && qEnvironmentVariable("CORVANE_PRINT_START") != "1" &&
                       qEnvironmentVariable("CORVANE_TEST_INSTANCE") != "1";
  const std::unique_ptr<QCoreApplication> app = CreateApplication(argc, argv, windows);
  QCoreApplication::setApplicationName(QLatin1String(MainProgramName));
  const QStringList args = QCoreApplication::arguments().mid(1);
  const bool printStart = qEnvironmentVariable("CORVANE_PRINT_START") == QLatin1String("1");

  quint8 flags = PreScanCommandLine(args);
  if (flags & sfElevate)
    PrintError(
        _("Corvane: running with administrator rights (\"-elevate\") is not supported "
          "on this system; the start goes on without them."));

  TInstanceStart instance;
  if (!printStart) {
    instance = StartSingleInstance(flags, args);
    if (instance.Action == TInstanceAction::End) {
      if (!instance.Error.isEmpty())
        PrintError(_("Corvane: the single instance of the program failed: ") + instance.Error);
      return instance.ExitCode;
    }
    flags = instance.Flags;
  }

  InitConfigAndLanguage(
      GetRegistryIniPath(QStringLiteral("Corvane6/")), QStringLiteral("Corvane.cfg"),
      {QStringLiteral("Quorvel10"), QStringLiteral("Indy10"), QStringLiteral("Units")}, args);
  TSettingsLocation location = DefaultSettingsLocation();
  SettingsDir = location.SettingsDir;
  const TStartOptions options = ParseCommandLine(args, SettingsDir);
  for (const QString &file : options.MissingParameterFiles)
    PrintError(QStringLiteral("Corvane: ") +
               _("File\r\n\"%s\"\r\nnot found!").replace(QLatin1String("%s"), file));
  CompleteSettingsFile(location, options.IniName);

  if (printStart) {
    const QJsonObject start{{QStringLiteral("StartFlags"), int(flags)},
                            {QStringLiteral("Options"), StartOptionsToJson(options)},
                            {QStringLiteral("SettingsFile"), location.IniName},
                            {QStringLiteral("IniLoc"), int(location.IniLoc)}};
    PrintLine(QJsonDocument(start).toJson(QJsonDocument::Compact));
    return 0;
  }

  if (!options.User.isEmpty()) {
    PrintError(
        _("Corvane: running as another user (\"-user:\") is not supported on this "
          "system; nothing was run."));
    return ExitCodeNotBuilt;
  }

  const bool interactive = !(options.ProtTask || options.CleanTask || options.VerifyTask ||
                             options.RestTask || options.ForceTask || options.StartTask ||
                             options.LogOffMode != dmNone || options.SuspendMode != smNone);
  if (interactive && instance.Server &&
      qEnvironmentVariable("CORVANE_TEST_INSTANCE") == QLatin1String("1")) {
    TPrintingInstance handler;
    instance.Server->SetHandler(&handler);
    PrintLine(QByteArrayLiteral("{\"request\":\"ready\"}"));
    return QCoreApplication::exec();
  }

  TProgramFrame frame = CreateProgramFrame(flags, options, location);
  TConsoleStartUi console;
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<TSettingsCommands> commands;
  if (windows) {
    LoadImageGroups(QStringLiteral("images"),
                    {QStringLiteral("dialogs"), QStringLiteral("status")});
    window = std::make_unique<MainWindow>(frame);
    // Scheduled tasks live in a store of files that is there whenever the
    // program runs; the wizard connects to it (and starts the agent) when
    // it is used.
    TaskSchedulerAvailable = true;
    WireSettingsAndUpdates(*window, frame, commands);
    WireToolWindows(*window);
    // The task editor opens from the window (a child of it).
    (new MainEditorHost(*window))->ConnectParts();
  }
  TStartUi &ui = window ? static_cast<TStartUi &>(*window) : console;
  // The start-up questions run an event loop: later starts are answered
  // from here on, not left waiting until the questions are answered.
  std::unique_ptr<TStartingInstance> starting;
  if (window && instance.Server) {
    starting = std::make_unique<TStartingInstance>(*window);
    instance.Server->SetHandler(starting.get());
  }
  InitProgram(frame, ui);
  // Without a window there is nothing to show before the work: a batch run
  // starts at once (the automatic mode keeps its start-up delay).
  if (!window && !frame.Options.StartTask) frame.StartInterval = 0;
  if (window) TSettingsCommands::LoadPrinterSettings();
  TAutoBackups autoBackups(frame.AutoTasks);
  TSelectTimeSlotFunc selectTimeSlot;
  TMakeProgressFunc makeProgress;
  if (window) {
    selectTimeSlot = [w = window.get()](TTimePeriod &Period) { return w->SelectTimeSlot(Period); };
    makeProgress = [w = window.get()](TInteraction) { return w->MakeRunProgress(); };
  }
  SetUpAutoBackups(autoBackups, frame, ui.Dialogs(), selectTimeSlot, makeProgress);
  const TStartRuns runs = ProgramStartRuns(autoBackups, makeProgress);
  TProgramEnd end(frame, ui, runs);
  TStartDispatcher dispatcher(frame, ui, end, runs);
  ConnectAutoBackups(autoBackups, frame, dispatcher, end);
  if (window) {
    window->Attach(&end, &dispatcher, runs);
    window->InitWindow();
    // Tests learn when the window is up: an end request before that ends a
    // program that showed nothing (and so saves nothing).
    if (qEnvironmentVariable("CORVANE_TEST_INSTANCE") == QLatin1String("shown"))
      QObject::connect(window.get(), &MainWindow::WindowShown,
                       [] { PrintLine(QByteArrayLiteral("{\"window\":\"shown\"}")); });
    // The automatic-backup timer runs while the window waits in the
    // background, not while it is shown.
    QTimer &timer = autoBackups.Timer();
    QObject::connect(window.get(), &MainWindow::WentToBackground, &timer, [&frame, &timer] {
      if (frame.Settings.WaitActive) timer.start();
    });
    QObject::connect(window.get(), &MainWindow::WindowShown, &timer, &QTimer::stop);
    // After a wake-up the weekly update check has its turn too.
    QObject::connect(&end, &TProgramEnd::ResumeDelayElapsed, window.get(),
                     [&window] { window->AutoCheckForUpdate(); });
  }
  QObject::connect(
      &end, &TProgramEnd::EndRequested, app.get(),
      [&window] {
        if (window) window->ProgramEnding();
        SaveRestoreSettings();
        SaveVerifySettings();
        SaveCleanupSettings();
        QCoreApplication::exit(0);
      },
      Qt::QueuedConnection);
  end.WatchSession();
  // A resident automatic start learns of the end of its session by
  // SIGTERM; batch runs keep the default: a signal ends them at once.
  std::unique_ptr<TTerminationSignals> termination;
  if (options.StartTask) {
    termination = std::make_unique<TTerminationSignals>();
    QObject::connect(termination.get(), &TTerminationSignals::Terminated, &end,
                     &TProgramEnd::SessionTerminated);
  }
  TBatchInstance batchHandler(dispatcher);
  TInstanceHandler *handler =
      window ? static_cast<TInstanceHandler *>(window.get()) : &batchHandler;
  if (instance.Server) instance.Server->SetHandler(handler);
  if (starting) starting->Release();
  dispatcher.Start();
  QCoreApplication::exec();
  if (instance.Server) instance.Server->SetHandler(nullptr);
  // The automatic mode keeps its autostart entry in line with the slots
  // (a resident program did so when it stayed).
  if (options.StartTask && !dispatcher.Resident()) UpdateProgramAutostartLink(frame);
  const int exitCode = end.Finish();
  window.reset();
  return exitCode;
}
