// Two real starts of the program for the same user: the first stays as the
// instance (CORVANE_TEST_INSTANCE=1 keeps it without a window and makes it
// print each request it receives as a JSON line); later starts hand over,
// ask it to show itself, or run beside it.

#include "CommandLine.h"
#include "SingleInstance.h"
#include "MainProgramE2e.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QtEndian>

#include <atomic>
#include <memory>
#include <thread>

namespace {

std::unique_ptr<QProcess> StartProgram(const QStringList &Args, bool Resident) {
  auto p = std::make_unique<QProcess>();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  if (Resident) env.insert("CORVANE_TEST_INSTANCE", "1");
  p->setProcessEnvironment(env);
  p->start(Program, Args);
  EXPECT_TRUE(p->waitForStarted(10000));
  return p;
}

QString Kind(const QJsonObject &O) { return O.value("request").toString(); }

std::unique_ptr<QProcess> StartInstance() {
  auto a = StartProgram({}, true);
  EXPECT_EQ(Kind(NextRequest(*a)), "ready");
  return a;
}

void EndInstance(QProcess &A) {
  TestEnv::RunResult end = TestEnv::run(Program, {"-end:shutdown", "-noaction"});
  EXPECT_EQ(Kind(NextRequest(A)), "end");
  EXPECT_TRUE(A.waitForFinished(10000));
  EXPECT_EQ(A.exitCode(), 0);
  (void)end;
}

}  // namespace

TEST(SingleInstance, LaterStartsHandOverShowAndRunBeside) {
  auto a = StartInstance();

  // A task file whose path is far beyond the old 255-character block.
  QString dir = TestEnv::makeTempDir();
  while (dir.size() < 320) dir += QStringLiteral("/a-rather-long-folder-name");
  QDir().mkpath(dir);
  const QString task = dir + "/weekly backup.buj";
  TestEnv::writeFile(task, "[Global]\r\n");
  ASSERT_GT(task.size(), 300);
  // These later starts have no display: they cannot show the start dialog
  // (LaterStartDialogTest drives it) and hand a backup task over for
  // editing in the instance.
  ASSERT_TRUE(NoDisplay);
  TestEnv::RunResult b = TestEnv::run(Program, {task});
  EXPECT_EQ(b.exitCode, 0) << b.err.constData();
  QJsonObject r = NextRequest(*a);
  EXPECT_EQ(Kind(r), "task");
  EXPECT_EQ(r.value("file").toString(), task);
  EXPECT_FALSE(r.value("controlPanel").toBool());
  EXPECT_EQ(Kind(NextRequest(*a)), "show");  // no options: it shows itself too

  // A relative name is handed over as the full path: the instance has a
  // current folder of its own.
  TestEnv::writeFile(dir + "/r.rsj", "[Restore]\r\n");
  b = TestEnv::run(Program, {"r.rsj"}, {}, 30000, dir);
  EXPECT_EQ(b.exitCode, 0);
  EXPECT_EQ(NextRequest(*a).value("file").toString(), dir + "/r.rsj");
  EXPECT_EQ(Kind(NextRequest(*a)), "show");

  // Without options: the instance shows itself.
  b = TestEnv::run(Program, {});
  EXPECT_EQ(b.exitCode, 0);
  EXPECT_EQ(Kind(NextRequest(*a)), "show");

  // A batch run takes no part and runs alone.
  // (Its task file names no source: "invalid task configuration".)
  b = TestEnv::run(Program, {"-force", task});
  EXPECT_EQ(b.exitCode, 6) << b.err.constData();
  // The next request the instance sees is the next show, not the batch run.
  TestEnv::run(Program, {});
  EXPECT_EQ(Kind(NextRequest(*a)), "show");

  EndInstance(*a);
}

TEST(SingleInstance, AStaleSocketDoesNotBlockTheNextStart) {
  auto a = StartInstance();
  const QString socket = InstancePaths().Socket;
  EXPECT_TRUE(QFileInfo::exists(socket));
  a->kill();  // no clean-up: the socket file stays behind
  a->waitForFinished(10000);
  EXPECT_TRUE(QFileInfo::exists(socket));

  auto c = StartInstance();
  TestEnv::run(Program, {});
  EXPECT_EQ(Kind(NextRequest(*c)), "show");
  EndInstance(*c);
}

TEST(SingleInstance, TwoFirstStartsAtTheSameMomentEndWithOneInstance) {
  for (int round = 0; round < 3; ++round) {
    auto a = StartProgram({}, true);
    auto b = StartProgram({}, true);
    // One of them is the instance; the other is a later start without
    // options that asks it to show itself and ends.
    QProcess *ended = nullptr;
    QProcess *running = nullptr;
    for (int i = 0; i < 200 && !ended; ++i) {
      if (a->waitForFinished(25))
        ended = a.get(), running = b.get();
      else if (b->waitForFinished(25))
        ended = b.get(), running = a.get();
    }
    ASSERT_NE(ended, nullptr) << "both stayed as instances";
    EXPECT_EQ(ended->exitCode(), 0);
    EXPECT_EQ(running->state(), QProcess::Running);
    EXPECT_EQ(Kind(NextRequest(*running)), "ready");
    EXPECT_EQ(Kind(NextRequest(*running)), "show");
    EndInstance(*running);
  }
}

// A first start with a window and no settings file asks its first-start
// question. An end request of a later start in that moment is not lost: the
// question closes and the instance ends.
TEST(SingleInstance, AnEndDuringTheFirstStartQuestionEndsTheInstance) {
  // A home of its own: no settings file of an earlier run is there. The
  // runtime folder (and so the instance socket) stays the test's.
  const QString home = TestEnv::makeTempDir();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", home);
  env.insert("XDG_CONFIG_HOME", home + "/.config");
  env.insert("XDG_DATA_HOME", home + "/.local/share");
  env.insert("XDG_CACHE_HOME", home + "/.cache");
  env.insert("XDG_STATE_HOME", home + "/.local/state");
  QProcessEnvironment display = env;
  display.insert("QT_QPA_PLATFORM", "offscreen");
  display.insert("DISPLAY", ":99");

  QProcess a;
  a.setProcessEnvironment(display);
  a.start(Program, {});
  ASSERT_TRUE(a.waitForStarted(10000));
  // The instance is there once it listens.
  while (!QFileInfo::exists(InstancePaths().Socket))
    ASSERT_FALSE(a.waitForFinished(20)) << a.readAllStandardError().constData();

  QProcess b;
  b.setProcessEnvironment(env);  // no display: nothing of its own to ask
  b.start(Program, {"-end:shutdown", "-noaction"});
  ASSERT_TRUE(b.waitForStarted(10000));
  const bool bFinished = b.waitForFinished(30000);
  const bool aFinished = a.waitForFinished(30000);
  if (!bFinished) b.kill();
  if (!aFinished) a.kill();
  a.waitForFinished(10000);
  b.waitForFinished(10000);
  EXPECT_TRUE(bFinished) << "the later start did not end";
  EXPECT_TRUE(aFinished) << "the instance did not end";
  EXPECT_EQ(a.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(a.exitCode(), 0) << a.readAllStandardError().constData();
  EXPECT_FALSE(QFileInfo::exists(InstancePaths().Socket));
}

// The instance answers only well-formed requests of known kinds.
TEST(SingleInstance, UnknownAndOversizedRequestsAreRefused) {
  struct Handler : TInstanceHandler {
    std::atomic<int> shows{0};
    void ShowInstance() override { ++shows; }
    void HandleForwardedTask(bool, const QString &) override {}
    void EndInstance() override {}
  } handler;
  QString error;
  std::unique_ptr<TInstanceServer> server = TInstanceServer::TryCreate(&error);
  ASSERT_TRUE(server) << error.toStdString();
  server->SetHandler(&handler);
  // A second server for the same user cannot be had while this one runs.
  EXPECT_EQ(TInstanceServer::TryCreate(), nullptr);

  const auto send = [](const QByteArray &Frame) {
    QLocalSocket s;
    s.connectToServer(InstancePaths().Socket);
    if (!s.waitForConnected(5000)) return -1;
    s.write(Frame);
    s.waitForBytesWritten(5000);
    if (!s.waitForReadyRead(5000)) return -2;
    return int(s.read(1).at(0));
  };
  const auto frame = [](quint32 Size, quint8 Kind) {
    QByteArray f(4 + 5, '\0');
    qToBigEndian<quint32>(Size, f.data());
    f[4] = char(Kind);
    return f;
  };
  int unknown = 0, oversized = 0, show = 0;
  std::atomic<bool> done{false};
  std::thread client([&] {
    unknown = send(frame(5, 9));
    oversized = send(frame(1u << 30, 1));
    show = send(frame(5, 1));
    done = true;
  });
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  client.join();
  EXPECT_EQ(unknown, 0);
  EXPECT_EQ(oversized, 0);
  EXPECT_EQ(show, 1);
  EXPECT_EQ(handler.shows.load(), 1);
}

TEST(MainProgram, StartsThatCannotRunSaySoAndFail) {
  ASSERT_TRUE(NoDisplay);
  TestEnv::RunResult r = TestEnv::run(Program, {});
  EXPECT_EQ(r.exitCode, 70);
  EXPECT_TRUE(r.err.contains("no display for the main window")) << r.err.constData();

  // A task file that does not exist: "task not found".
  r = TestEnv::run(Program, {"-force", "a.buj"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains("not found!")) << r.err.constData();

  // A password on the command line is refused (StartAccountE2eTest has the
  // account and "-elevate").
  r = TestEnv::run(Program, {"-user:bob:topsecret", "-force", "a.buj"});
  EXPECT_EQ(r.exitCode, 6);
  EXPECT_TRUE(r.err.contains("\"-user:name:password\") is not accepted")) << r.err.constData();
  EXPECT_FALSE(r.err.contains("topsecret") || r.out.contains("topsecret"));

  r = TestEnv::run(Program, {"@no-such-file.txt", "-force"});
  EXPECT_TRUE(r.err.contains("no-such-file.txt")) << r.err.constData();
}

// The program's own reading of its command line is the library's.
TEST(MainProgram, PrintsTheOptionsItParsed) {
  const QString dir = TestEnv::makeTempDir();
  TestEnv::writeFile(dir + "/p.txt", "/s ; scheduled\n-logdir:/var/log/cv\n");
  const QStringList args = {"/s",          "-gap:D7",   "@" + dir + "/p.txt",
                            "my task.buj", "-user:x:y", "-ini:work"};
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("CORVANE_PRINT_START", "1");
  p.setProcessEnvironment(env);
  p.start(Program, args);
  ASSERT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.exitCode(), 0);
  const QJsonObject printed = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
  EXPECT_EQ(printed.value("StartFlags").toInt(), int(sfOwnSettings));
  EXPECT_EQ(printed.value("Options").toObject(),
            StartOptionsToJson(ParseCommandLine(args, QString())));
  EXPECT_TRUE(printed.value("SettingsFile").toString().endsWith("/Corvane6/work.ini"));
  EXPECT_EQ(printed.value("IniLoc").toInt(), int(ilCommand));
}
