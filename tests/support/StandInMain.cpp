// The stand-in main program of the companion tests (CompanionHarness.h):
// placed as "Corvane" beside a companion, it records how it was started and
// ends as the test scripted it. It never runs a task.
//
//   CORVANE_STANDIN_LOG       file that receives one JSON line per start:
//                             {"call":N,"args":[...],"cwd":"...","pid":P}
//                             and one per request to its instance:
//                             {"request":K,"parameter":P,"text":"..."}
//   CORVANE_STANDIN_EXITS     comma list, one entry per start in order (the
//                             last one repeats): "N" ends with exit code N,
//                             "N@MS" after MS milliseconds, "crash" by
//                             SIGSEGV (no core dump). Default "0".
//   CORVANE_STANDIN_INSTANCE  "serve": hold the main program's instance
//                             (lock and socket), print "ready", and end with
//                             the scripted code when asked to end;
//                             "refuse": the same, but refuse to end. Either
//                             way it ends by itself after 60 s. "hang": the
//                             same, but a request is never answered (a hung
//                             program; only a signal ends it then).
#include "ActionRecord.h"
#include "InstanceChannel.h"
#include "WinApiUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <unistd.h>

// It shows itself as the main program to those who read its version record.
CV_PROGRAM_VERSION_RESOURCE("Corvane", "Stand-in of the main program for tests");

namespace {

// The number of this start among all starts recorded in Log, and the
// record of it, under an flock so that parallel starts count right.
int RecordStart(const QString &Log, const QStringList &Args) {
  if (Log.isEmpty()) return 0;
  const int fd = open(QFile::encodeName(Log).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return 0;
  flock(fd, LOCK_EX);
  QFile file;
  int call = 0;
  if (file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
    for (const QByteArray &line : file.readAll().split('\n'))
      if (line.startsWith("{\"args\"")) ++call;
  const QJsonObject record{{QStringLiteral("args"), QJsonArray::fromStringList(Args)},
                           {QStringLiteral("call"), call},
                           {QStringLiteral("cwd"), QDir::currentPath()},
                           {QStringLiteral("pid"), qint64(getpid())}};
  AppendActionRecord(Log, QJsonDocument(record).toJson(QJsonDocument::Compact));
  flock(fd, LOCK_UN);
  close(fd);
  return call;
}

[[noreturn]] void Crash() {
  prctl(PR_SET_DUMPABLE, 0);  // no core file, whatever the system's setting
  std::signal(SIGSEGV, SIG_DFL);
  std::raise(SIGSEGV);
  _exit(99);
}

// Ends as Entry says ("N", "N@MS", "crash").
int Finish(const QString &Entry) {
  if (Entry == QLatin1String("crash")) Crash();
  const qsizetype at = Entry.indexOf(QLatin1Char('@'));
  if (at >= 0) QThread::msleep(Entry.mid(at + 1).toULong());
  return Entry.left(at < 0 ? Entry.size() : at).toInt();
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const QString log = qEnvironmentVariable("CORVANE_STANDIN_LOG");
  const int call = RecordStart(log, QCoreApplication::arguments().mid(1));
  QStringList exits =
      qEnvironmentVariable("CORVANE_STANDIN_EXITS").split(QLatin1Char(','), Qt::SkipEmptyParts);
  if (exits.isEmpty()) exits << QStringLiteral("0");
  const QString entry = exits.value(call, exits.last()).trimmed();

  const QString instance = qEnvironmentVariable("CORVANE_STANDIN_INSTANCE");
  if (instance.isEmpty()) return Finish(entry);

  const bool refuse = instance == QLatin1String("refuse");
  const bool hang = instance == QLatin1String("hang");
  QString error;
  std::unique_ptr<TInstanceChannel> channel = TInstanceChannel::TryCreate(MainInstanceName, &error);
  if (!channel) {
    std::fprintf(stderr, "stand-in: no instance: %s\n", qPrintable(error));
    return 70;
  }
  channel->SetRequestHandler([&](quint8 Kind, quint32 Parameter, const QString &Text) {
    const QJsonObject record{{QStringLiteral("request"), int(Kind)},
                             {QStringLiteral("parameter"), qint64(Parameter)},
                             {QStringLiteral("text"), Text}};
    if (!log.isEmpty())
      AppendActionRecord(log, QJsonDocument(record).toJson(QJsonDocument::Compact));
    if (hang) {
      QThread::sleep(60);
      return false;
    }
    if (Kind != quint8(TInstanceRequest::End)) return true;
    if (refuse) return false;
    // Answered first, ended right after.
    QTimer::singleShot(0, &app, [&] { QCoreApplication::exit(Finish(entry)); });
    return true;
  });
  QTimer::singleShot(60000, &app, [] { QCoreApplication::exit(75); });
  std::printf("ready\n");
  std::fflush(stdout);
  return QCoreApplication::exec();
}
