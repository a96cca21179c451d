// The main program Corvane: the start-up before any window exists.
//
// 1. The pre-scan of the command line gives the start flags.
// 2. The single-instance step: a later interactive start hands its task
//    file to the running instance (or asks it to show itself) and ends;
//    with a display it first asks in the start dialog what to do with a
//    backup task, and "Start backup" runs the task in this start.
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

#include "ProgramMain.h"

#include "AutoBackups.h"
#include "CommandLine.h"
#include "CvUtils.h"
#include "ExtSysUtils.h"
#include "LangUtils.h"
#include "ProgramAutoBackups.h"
#include "ProgramEnd.h"
#include "ProgramInit.h"
#include "ProgramSettings.h"
#include "SingleInstance.h"
#include "StartDispatcher.h"
#include "StartUi.h"
#include "SysError.h"
#include "TerminationSignals.h"
#include "Translation.h"
#include "UserArchiveState.h"
#include "WinApiUtils.h"
#include "WinExecute.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <cstring>

TProgramWindows::~TProgramWindows() = default;

bool StartWantsWindows() {
  const bool display =
      !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
  return display && qEnvironmentVariable("CORVANE_PRINT_START") != "1" &&
         qEnvironmentVariable("CORVANE_TEST_INSTANCE") != "1";
}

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

// "elevate": the program starts again through pkexec with its other
// parameters, and this start waits for that copy and ends with its exit
// code, so that a caller learns how the elevated run went. True when the
// copy ran. An elevated process, a missing pkexec, or an authorisation
// dismissed or refused lets the start go on without administrator rights;
// the last three say so.
bool RunElevatedCopy(const QStringList &Args, int &ExitCode) {
  if (IsElevated()) return false;
  const quint32 result =
      ShellExecuteAndWait(QCoreApplication::applicationFilePath(), ElevatedRestartArguments(Args),
                          QDir::currentPath(), true, 0, true);
  if (result == 0 || (result & ChildErrorFlag)) {
    ExitCode = int(result & ~ChildErrorFlag);
    return true;
  }
  QString reason;
  if (result == WinError::Cancelled)
    reason = _("the authorisation was dismissed");
  else if (result == WinError::AccessDenied)
    reason = _("the authorisation was refused");
  else
    reason = ProcessErrorDetail().isEmpty() ? SystemErrorMessage(result) : ProcessErrorDetail();
  PrintError(SafeFormat(_("Corvane: the start with administrator rights (\"-elevate\") did not "
                          "take place: %s. The start goes on without them."),
                        {reason}));
  return false;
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

}  // namespace

int RunMainProgram(int argc, char **argv, TProgramWindows *Windows) {
  // Without TZ the C library looks at /etc/localtime again at every local
  // time conversion, several times per file of a backup; naming the same
  // zone file once spares those calls.
  if (qEnvironmentVariableIsEmpty("TZ")) qputenv("TZ", ":/etc/localtime");
  BlankUserPasswords(argc, argv);
  const bool windows = Windows && StartWantsWindows();
  const std::unique_ptr<QCoreApplication> app =
      windows ? Windows->CreateApplication(argc, argv)
              : std::make_unique<QCoreApplication>(argc, argv);
  QCoreApplication::setApplicationName(QLatin1String(MainProgramName));
  const QStringList args = QCoreApplication::arguments().mid(1);
  const bool printStart = qEnvironmentVariable("CORVANE_PRINT_START") == QLatin1String("1");

  quint8 flags = PreScanCommandLine(args);
  if ((flags & sfElevate) && !printStart) {
    int elevatedExit = 0;
    if (RunElevatedCopy(args, elevatedExit)) return elevatedExit;
  }

  TInstanceStart instance;
  if (!printStart) {
    // A later start with a display asks what to do with a backup task.
    TStartDialogFunc startDialog;
    if (windows)
      startDialog = [Windows](const QString &TaskFile) {
        return Windows->ShowLaterStartDialog(TaskFile);
      };
    instance = StartSingleInstance(flags, args, startDialog);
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

  // "user:" names the account for the task's network shares. A password
  // on a command line can be read by every user of the computer (the
  // process list, the shell's history): refused, so that no run depends
  // on one; the share asks for it, or the desktop's stored credentials
  // answer.
  if (options.UserPasswordGiven) {
    PrintError(
        _("Corvane: a password on the command line (\"-user:name:password\") is not "
          "accepted: every user of this computer can read it. Give the account alone "
          "(\"-user:name\"); the password is asked for when the network share is "
          "connected. Nothing was run."));
    return InvalidCommandLineExitCode;
  }

  // The runs, the editor's previews and scans read and reset archive bits:
  // without the store they could not tell a changed file.
  if (!OpenUserArchiveStateStore(QLatin1String(MainProgramName))) return ArchiveStoreExitCode;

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
  TProgramWindows *const window = windows ? Windows : nullptr;
  if (window) window->MakeWindow(frame);
  TStartUi &ui = window ? window->Ui() : console;
  // The start-up questions run an event loop: later starts are answered
  // from here on, not left waiting until the questions are answered.
  if (window && instance.Server) instance.Server->SetHandler(window->StartingHandler());
  InitProgram(frame, ui);
  // Without a window there is nothing to show before the work: a batch run
  // starts at once (the automatic mode keeps its start-up delay).
  if (!window && !frame.Options.StartTask) frame.StartInterval = 0;
  if (window) window->LoadPrinterSettings();
  TAutoBackups autoBackups(frame.AutoTasks);
  TSelectTimeSlotFunc selectTimeSlot;
  TMakeProgressFunc makeProgress;
  if (window) {
    selectTimeSlot = window->SelectTimeSlot();
    makeProgress = window->MakeProgress();
  }
  SetUpAutoBackups(autoBackups, frame, ui.Dialogs(), selectTimeSlot, makeProgress, ui.LogUi());
  const TStartRuns runs =
      ProgramStartRuns(autoBackups, makeProgress, window ? window->RestoreUi() : nullptr);
  TProgramEnd end(frame, ui, runs);
  TStartDispatcher dispatcher(frame, ui, end, runs);
  ConnectAutoBackups(autoBackups, frame, dispatcher, end);
  if (window) window->Attach(end, dispatcher, runs, autoBackups, frame);
  QObject::connect(
      &end, &TProgramEnd::EndRequested, app.get(),
      [window] {
        if (window) window->ProgramEnding();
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
  TInstanceHandler *handler = window ? window->InstanceHandler() : &batchHandler;
  if (instance.Server) instance.Server->SetHandler(handler);
  if (window && instance.Server) window->ReleaseStarting();
  dispatcher.Start();
  QCoreApplication::exec();
  if (instance.Server) instance.Server->SetHandler(nullptr);
  // The automatic mode keeps its autostart entry in line with the slots
  // (a resident program did so when it stayed).
  if (options.StartTask && !dispatcher.Resident()) UpdateProgramAutostartLink(frame);
  const int exitCode = end.Finish();
  if (window) window->DestroyWindow();
  return exitCode;
}
