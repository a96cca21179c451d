/*
 * Builds a start of the program inside the test process and records what it does. Prepare parses
 * the arguments, sets up the frame and wires the run functions, the end object and the dispatcher;
 * Run then turns an event loop until the end is requested, the start stays resident, the
 * dispatcher has dispatched or the time is up. The fake user interface appends calls as text to
 * Calls and gives preset answers, while the fake runs store the requests they get. The fixture
 * holds both, so a test sets the answers before Start and reads the records afterwards.
 */
#include "StartTestHelpers.h"

#include "CommandLine.h"
#include "ProgramAutoBackups.h"
#include "TestEnv.h"

#include <QEventLoop>
#include <QTimer>

namespace {

// No blank follows the comma and nothing is escaped, so a comma inside an argument looks like a
// separator in the record.
QString Join(const QStringList &Parts) { return Parts.join(QLatin1Char(',')); }

}  // namespace

TFirstStartAnswer TFakeStartUi::AskFirstStart() {
  Calls << QStringLiteral("AskFirstStart()");
  return FirstStart;
}
void TFakeStartUi::ImportSettings() { Calls << QStringLiteral("ImportSettings()"); }
void TFakeStartUi::EditSettings(int Page) { Calls << QStringLiteral("EditSettings(%1)").arg(Page); }
void TFakeStartUi::AskIconStyle() { Calls << QStringLiteral("AskIconStyle()"); }
void TFakeStartUi::ShowStartScreen(const QString &Hint) {
  Calls << QStringLiteral("ShowStartScreen(%1)").arg(Hint);
}
void TFakeStartUi::CloseStartScreen() { Calls << QStringLiteral("CloseStartScreen()"); }
void TFakeStartUi::ShowTrayIcon(const QString &Icon, const QString &Title, const QString &Text) {
  Calls << QStringLiteral("ShowTrayIcon(%1)").arg(Join({Icon, Title, Text}));
}
void TFakeStartUi::ShowTrayNotification(const QString &Text) {
  Calls << QStringLiteral("ShowTrayNotification(%1)").arg(Text);
}
// The tip is not recorded, so two frames that differ only in their tip give equal entries.
void TFakeStartUi::SetTrayFrame(const QString &Icon, const QString &) {
  Calls << QStringLiteral("SetTrayFrame(%1)").arg(Icon);
}
void TFakeStartUi::DeleteTrayIcon() { Calls << QStringLiteral("DeleteTrayIcon()"); }
bool TFakeStartUi::ShowLog(const QString &FileName) {
  Calls << QStringLiteral("ShowLog(%1)").arg(FileName);
  return LogShown;
}
int TFakeStartUi::ShowStartDialog(const QString &, const QString &TaskFile) {
  Calls << QStringLiteral("ShowStartDialog(%1)").arg(TaskFile);
  return StartDialogAnswer;
}
QString TFakeStartUi::EditBackupTask(const QString &TaskFile) {
  Calls << QStringLiteral("EditBackupTask(%1)").arg(TaskFile);
  return EditedTask;
}
int TFakeStartUi::OpenToolTask(TToolKind Kind, const QString &TaskFile) {
  Calls << QStringLiteral("OpenToolTask(%1)").arg(Join({ToolKindExtension(Kind), TaskFile}));
  return ToolPage;
}
void TFakeStartUi::ShowMainWindow(int ToolsPage, const QString &CurrentTask) {
  Calls
      << QStringLiteral("ShowMainWindow(%1)").arg(Join({QString::number(ToolsPage), CurrentTask}));
}
void TFakeStartUi::OpenTaskByExtension(const QString &TaskFile) {
  Calls << QStringLiteral("OpenTaskByExtension(%1)").arg(TaskFile);
}
void TFakeStartUi::ShowInformation(const QString &, const QString &Text) {
  Calls << QStringLiteral("ShowInformation(%1)").arg(Text);
}
bool TFakeStartUi::AskYesNo(const QString &, const QString &Text) {
  Calls << QStringLiteral("AskYesNo(%1)").arg(Text);
  return YesNoAnswer;
}

// The "(" added to Name makes the whole name count: "ShowTray" does not find "ShowTrayIcon(...)".
// The call order is kept.
QStringList TFakeStartUi::CallsOf(const QString &Name) const {
  QStringList found;
  for (const QString &call : Calls)
    if (call.startsWith(Name + QLatin1Char('('))) found << call;
  return found;
}

// The functions capture this, so the object must stay in place for as long as they can be called.
// ToolFiles is read here and has to be set before Prepare; OnBackup and OnTools are read at each
// call and may be set later.
TStartRuns TFakeRuns::Runs() {
  TStartRuns runs;
  runs.RunBackupJobs = [this](const TBackupJobsRequest &Request, const TRunCommandValues &) {
    Backups << Request;
    if (OnBackup) return OnBackup(Request);
    return TRunOutcome{Request.EndAction, 0, 0};
  };
  if (ToolFiles) {
    // One function serves all three kinds. On this path RunToolTasks stays unset, so neither Tools
    // nor OnTools is used.
    const auto record = [this](const TToolTaskCall &Call, const TRunCommandValues &) {
      ToolCalls << Call;
      return TRunOutcome{brOK, 0, 0};
    };
    runs.ToolTasks = {record, record, record};
    return runs;
  }
  runs.RunToolTasks = [this](const TToolTasksRequest &Request, const TRunCommandValues &) {
    Tools << Request;
    if (OnTools) return OnTools(Request);
    return TRunOutcome{Request.SelAction, 0, 0};
  };
  return runs;
}

TStartFixture::TStartFixture() = default;
TStartFixture::~TStartFixture() = default;

void TStartFixture::Prepare(const QStringList &Args) {
  const quint8 flags = PreScanCommandLine(Args);
  // Each step feeds the next: the default location gives the folder the parser needs, and the
  // parsed IniName then completes the location for the frame. SettingsDir is no member of the
  // fixture and keeps its value after it.
  TSettingsLocation location = DefaultSettingsLocation();
  SettingsDir = location.SettingsDir;
  const TStartOptions options = ParseCommandLine(Args, SettingsDir);
  CompleteSettingsFile(location, options.IniName);
  Frame = CreateProgramFrame(flags, options, location);
  InitProgram(Frame, Ui);
  Frame.StartInterval = 0;
  TStartRuns runs = Fake.Runs();
  // A Job replaces the whole set of runs, those for tool tasks included, so the lists in Fake stay
  // empty.
  if (Job) {
    AutoBackups = std::make_unique<TAutoBackups>(Frame.AutoTasks);
    SetUpAutoBackups(*AutoBackups, Frame);
    AutoBackups->DoBackupJob = Job;
    runs = ProgramStartRuns(*AutoBackups);
  }
  // The dispatcher takes *End, so End is made first. Members are destroyed in reverse order of
  // declaration, which lets Dispatcher go before End and AutoBackups.
  End = std::make_unique<TProgramEnd>(Frame, Ui, runs);
  End->MillisecondsPerSecond = 1;
  Dispatcher = std::make_unique<TStartDispatcher>(Frame, Ui, *End, runs);
  // The connections need the dispatcher and the end object, so they come last.
  if (AutoBackups) ConnectAutoBackups(*AutoBackups, Frame, *Dispatcher, *End);
  TStartDispatcher::TTimings &t = Dispatcher->Timings;
  t.Animation = 5;
  t.Second = 1;
  t.Closing = t.UpdateStep = t.Final = 1;
  t.UpdateSteps = 3;
}

bool TStartFixture::Run(int TimeoutMs) {
  QEventLoop loop;
  // Connected before Start, because a signal may come while Start is still running. quit() has no
  // effect on a loop that is not yet running, so the flag keeps the event.
  QObject::connect(End.get(), &TProgramEnd::EndRequested, &loop, [&] {
    Ended = true;
    loop.quit();
  });
  QObject::connect(Dispatcher.get(), &TStartDispatcher::StayResident, &loop, [&] {
    Stayed = true;
    loop.quit();
  });
  bool timedOut = false;
  // With the loop as context the timer's call is dropped once the loop is gone, so it cannot touch
  // the locals of a finished Run.
  QTimer::singleShot(TimeoutMs, &loop, [&] {
    timedOut = true;
    loop.quit();
  });
  Dispatcher->Start();
  // A branch that ended without either signal (the main window stays).
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (Dispatcher->Dispatched()) loop.quit();
  });
  poll.start(5);
  // A signal sent during Start has already set its flag, and entering the loop then would only
  // wait for the poll or the time-out.
  if (!Ended && !Stayed) loop.exec();
  // True means only that the time was not used up. After a branch without a signal, Ended and
  // Stayed are both false.
  return !timedOut;
}

bool TStartFixture::Start(const QStringList &Args) {
  Prepare(Args);
  return Run();
}

QString TaskFolder() { return TestEnv::makeTempDir(QStringLiteral("tasks")); }

// The exit line stands before the first section: ExitCode 5 writes "exit=5", then "[Global]".
// Folder comes without a trailing slash.
QString WriteTask(const QString &Folder, const QString &Name, int ExitCode) {
  const QString file = Folder + QLatin1Char('/') + Name;
  TestEnv::writeFile(file, QStringLiteral("exit=%1\n[Global]\n").arg(ExitCode).toUtf8());
  return file;
}
