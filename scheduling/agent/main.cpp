// CvScheduler: the per-user agent that runs Corvane's scheduled tasks.
//
//   CvScheduler                       run the agent (one per user)
//   CvScheduler --status              what the running agent knows
//   CvScheduler --run <task path>     start a task now ("\\Folder\\Name")
//   CvScheduler --stop <task path>    stop a running task
//   CvScheduler --quit                end the running agent
//   CvScheduler --install-autostart   start the agent at every login
//   CvScheduler --install-service     run it as a systemd user service
#include "AgentLauncher.h"
#include "AgentProtocol.h"
#include "ProgramHelp.h"
#include "AgentServices.h"
#include "SchedulerAgent.h"
#include "SchedulerOptions.h"
#include "SchedulerStore.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// At file scope because a signal handler receives no context pointer. The handler writes to end 1
// and the event loop watches end 0; runAgent creates the pair before it installs the handler.
int signalPipe[2] = {-1, -1};

// Does no more than write one byte, because few calls are permitted inside a signal handler.
// Quitting happens later in the event loop, when the notifier sees the byte.
void onSignal(int) {
  const char c = 1;
  [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
}

void print(const QString &text) { std::fprintf(stdout, "%s\n", text.toLocal8Bit().constData()); }
void printError(const QString &text) {
  std::fprintf(stderr, "CvScheduler: %s\n", text.toLocal8Bit().constData());
}

// Sends one command to the running agent and turns the answer into an exit code: 0 for success, 3
// when no agent runs, 1 for other failures. An answer without "ok" counts as a failure, since a
// missing value reads as false.
int request(const QString &cmd, const QString &task = {}) {
  QJsonObject r;
  r[QStringLiteral("cmd")] = cmd;
  if (!task.isEmpty()) r[QStringLiteral("task")] = task;
  const QJsonObject answer = AgentRequest(r);
  if (!answer.value(QStringLiteral("ok")).toBool()) {
    // Read as a 64-bit integer because failure codes such as 0x80041315 exceed a signed int, for
    // which toInt would return its default of 0.
    const uint32_t code = uint32_t(answer.value(QStringLiteral("code")).toInteger());
    if (code == 0x80041315u) {
      printError(QStringLiteral("the agent is not running"));
      return 3;
    }
    printError(answer.value(QStringLiteral("message")).toString());
    return 1;
  }
  // Run, stop and quit have no data to show; the exit code alone reports their success.
  if (cmd != QLatin1String("status")) return 0;
  // The three texts go into one arg call, which replaces their markers in a single pass, so a
  // percent sign in the store path is not taken for a marker.
  print(QStringLiteral("agent pid %1, store %2, session %3%4")
            .arg(answer.value(QStringLiteral("pid")).toInteger())
            .arg(answer.value(QStringLiteral("store")).toString(),
                 answer.value(QStringLiteral("session")).toString(),
                 answer.value(QStringLiteral("onBattery")).toBool() ? QStringLiteral(", on battery")
                                                                    : QString()));
  for (const QJsonValue &v : answer.value(QStringLiteral("tasks")).toArray()) {
    const QJsonObject t = v.toObject();
    // "-" stands in when the answer has no text for lastRun; a missing nextRun leaves its column
    // empty.
    print(QStringLiteral("%1\t%2\tlast run %3 result %4\tnext run %5\tmissed %6")
              .arg(t.value(QStringLiteral("path")).toString(),
                   t.value(QStringLiteral("status")).toString(),
                   t.value(QStringLiteral("lastRun")).toString(QStringLiteral("-")))
              .arg(t.value(QStringLiteral("lastResult")).toInteger())
              .arg(t.value(QStringLiteral("nextRun")).toString())
              .arg(t.value(QStringLiteral("missedRuns")).toInt()));
  }
  return 0;
}

int runAgent(QCoreApplication &app) {
  const QString socketPath = DefaultAgentSocketPath();
  if (socketPath.isEmpty()) {
    printError(QStringLiteral("no private runtime folder for the socket"));
    return 1;
  }
  // Taken before the socket is touched and held until this function returns, so a second agent
  // stops here and leaves the first one's socket alone. It returns 0, so starting the agent twice
  // is not reported as an error.
  TAgentLock lock(DefaultAgentLockPath());
  if (!lock.Held()) {
    printError(QStringLiteral("already running (pid %1)").arg(lock.HolderPid()));
    return 0;
  }
  auto store = std::make_shared<TSchedulerStore>();
  // The agent receives plain pointers to these five objects. They are declared before it so that
  // they are destroyed after it; moving one below the agent would leave it with a dangling pointer
  // during its destruction.
  TSystemClock clock;
  TUPowerMonitor power;
  TQtNetworkMonitor network;
  TLogindSessionMonitor session;
  TProcessLauncher launcher;
  TSchedulerAgent agent(store, {&clock, &power, &network, &session, &launcher});
  QString error;
  if (!agent.Listen(socketPath, &error)) {
    printError(error);
    return 1;
  }
  QObject::connect(&agent, &TSchedulerAgent::QuitRequested, &app, &QCoreApplication::quit);
  // SIGTERM and SIGINT end the agent through the event loop.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) == 0) {
    // The notifier runs in normal event loop context, where calling quit is allowed. Without the
    // pair no handlers are installed, and both signals keep their default action of ending the
    // process at once. Close-on-exec keeps both ends out of programs the agent starts.
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
  }
  // Comes after the quit connection and the signal handlers, so a request to end finds its route
  // in place once the agent is at work.
  agent.Start();
  qInfo().noquote() << "CvScheduler: running for store" << store->RootDir();
  const int result = app.exec();
  // Done while the lock is still held: a successor cannot yet be listening, so this cannot remove
  // the socket of a new agent.
  QLocalServer::removeServer(socketPath);
  return result;
}

// "--help", "--version" and the manual page.
TProgramHelp ProgramHelp() {
  TProgramHelp help;
  help.Program = QStringLiteral("CvScheduler");
  help.Summary = QStringLiteral("run the scheduled tasks of Corvane");
  help.Synopsis = QStringLiteral(
      "[--status | --run task | --stop task | --quit | --install-autostart | --install-service]");
  help.Description = QStringLiteral(
      "CvScheduler is the per-user agent that runs the scheduled tasks of Corvane's programs, "
      "kept in ~/.local/share/corvane/scheduler/. Without options it runs the agent (one per "
      "user; a second one ends); the options ask the running agent or install its start.");
  help.OptionStyle = QStringLiteral("--");
  // Built from the same table that SchedulerOptionOf searches, so the listed options match the
  // accepted ones. The synopsis above is separate text and has to be changed by hand.
  help.Options = OptionList(SchedulerOptions());
  help.ExitStatus = QStringLiteral("0 done; 1 the request failed; 2 an unknown option.");
  help.SeeAlso = QStringLiteral("Corvane(1)");
  return help;
}

}  // namespace

int main(int argc, char **argv) {
  // Answered before the application object exists. A result of 0 or more is the exit code of a
  // handled help request; a negative one means the normal start goes on.
  if (const int printed = PrintHelpRequestOf(argc, argv, ProgramHelp); printed >= 0) return printed;
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("CvScheduler"));
  const QStringList args = app.arguments().mid(1);
  // value(0) gives an empty string when there are no arguments, which selects the agent itself.
  const QString option = args.value(0);
  if (option.isEmpty()) return runAgent(app);
  switch (SchedulerOptionOf(option)) {
    case TSchedulerOption::Status: return request(QStringLiteral("status"));
    case TSchedulerOption::Quit: return request(QStringLiteral("quit"));
    case TSchedulerOption::Run:
    case TSchedulerOption::Stop:
      // Exactly one task path must follow; otherwise control falls to the usage text and exit code
      // 2. Cutting the two dashes turns "--run" into the command name "run".
      if (args.size() == 2) return request(option.mid(2), args[1]);
      break;
    case TSchedulerOption::InstallAutostart: {
      const uint32_t err = InstallAgentAutostart(QCoreApplication::applicationFilePath());
      if (err)
        printError(QStringLiteral("the autostart entry cannot be written (error %1)").arg(err));
      return err ? 1 : 0;
    }
    case TSchedulerOption::InstallService: {
      QString detail;
      const uint32_t err = InstallAgentService(QCoreApplication::applicationFilePath(), &detail);
      if (err) printError(detail);
      return err ? 1 : 0;
    }
    case TSchedulerOption::None: break;
  }
  printError(QStringLiteral("unknown option %1").arg(option));
  std::fprintf(stderr, "usage: CvScheduler %s\n", qPrintable(ProgramHelp().Synopsis));
  return 2;
}
