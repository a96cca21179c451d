/*
 * Fixtures shared by the scheduling tests: a process-wide time zone override undone on
 * destruction, a task store over fresh temporary folders, and a polling wait. The program file is
 * written and made executable before the store is built on its folder.
 */
#include "SchedulingHelpers.h"

#include "TestEnv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <ctime>

LocalZone::LocalZone(const char *zone) : FOld(qgetenv("TZ")) { Set(zone); }
// qgetenv gives an empty array for an unset TZ and for an empty one, so either is restored by
// removing the variable.
LocalZone::~LocalZone() { Set(FOld.isEmpty() ? nullptr : FOld.constData()); }

void LocalZone::Set(const char *zone) {
  if (zone)
    qputenv("TZ", zone);
  else
    qunsetenv("TZ");
  tzset();
}

TestStore::TestStore(const QByteArray &script) {
  root = TestEnv::makeTempDir(QStringLiteral("store")) + QStringLiteral("/scheduler");
  programDir = TestEnv::makeTempDir(QStringLiteral("bin"));
  program = programDir + QStringLiteral("/Corvane");
  TestEnv::writeFile(program, script);
  QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  store = std::make_shared<TSchedulerStore>(root, programDir);
}

std::unique_ptr<TWinTask> ProgramTask(const QString &program, const QString &arguments) {
  auto task = std::make_unique<TWinTask>();
  TWinTaskAction *action = task->NewAction(taExec);
  action->SetExecPath(program);
  action->SetArguments(arguments);
  return task;
}

bool WaitFor(const std::function<bool()> &done, int ms) {
  QElapsedTimer t;
  t.start();
  // The condition is tested before the clock, so one that already holds succeeds even with ms at
  // 0.
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
  return true;
}
