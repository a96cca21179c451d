// The store through the object layer: registering, listing, next runs,
// states, and the error codes of names, tasks and folders.
#include "WinTaskScheduler.h"

#include "SchedulingHelpers.h"
#include "TaskPolicy.h"
#include "TestEnv.h"
#include "TriggerOccurrences.h"
#include "Users.h"

#include "WinApiUtils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives each test Berlin time, a temporary store whose clock stands at noon on Saturday 30 March
// 2024, the day before daylight saving starts, and a scheduler on top of it. The expected next
// runs are counted from that moment.
class SchedulerStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The value has no zone of its own and is read as local time, so it means noon in Berlin only
    // while the zone member is in force.
    store.store->SetClock([] { return QDateTime(QDate(2024, 3, 30), QTime(12, 0)); });
    // The socket path lies in a fresh folder where nothing listens, so the scheduler finds no
    // agent. RunAndStopNeedTheAgent depends on that.
    scheduler = std::make_unique<TWinTaskScheduler>(
        store.store, TestEnv::makeTempDir(QStringLiteral("rt")) + QStringLiteral("/none.sock"));
    ASSERT_EQ(scheduler->Init(), 0u);
    folder = scheduler->TaskFolder();
    ASSERT_NE(folder, nullptr);
  }

  // A task of the suite's program with one trigger of Type from Start.
  std::unique_ptr<TWinTask> job(TWinTaskTriggerType type, const QDateTime &start) {
    // The one trigger added here is the Triggers(0) that the tests go on to adjust.
    auto task = ProgramTask(store.program, QStringLiteral("/tmp/Daily.buj -force"));
    TWinTaskTrigger *t = task->NewTrigger(type);
    t->SetStartTime(start);
    return task;
  }

  // For tasks expected in the list. It does not suit hidden ones, whose registration returns -1
  // even when it succeeds. EXPECT is used because the fatal ASSERT macros need a function
  // returning void.
  int registered(const QString &name, TWinTask &task) {
    const int index = folder->RegisterTask(name, task, {}, {});
    EXPECT_GE(index, 0) << name.toStdString() << ": " << folder->ErrorMessage().toStdString();
    return index;
  }

  // Declared first, so the zone is set before the store and the scheduler are built and restored
  // only after both are gone.
  LocalZone zone{"Europe/Berlin"};
  TestStore store;
  std::unique_ptr<TWinTaskScheduler> scheduler;
  // Borrowed from the scheduler. After SetPath it has to be fetched again with TaskFolder().
  TWinTaskFolder *folder = nullptr;
};

// Local time without an explicit zone, so its instant depends on the TZ that the fixture has set.
QDateTime local(int y, int m, int d, int h, int min) {
  return QDateTime(QDate(y, m, d), QTime(h, min));
}

}  // namespace

TEST_F(SchedulerStoreTest, OneTaskPerTriggerKindAndItsNextRun) {
  struct Row {
    const char *name;
    std::unique_ptr<TWinTask> task;
    QDateTime next;
  };
  std::vector<Row> rows;
  rows.push_back({"Once", job(ttTime, local(2024, 4, 2, 9, 0)), local(2024, 4, 2, 9, 0)});
  // 02:30 on 31 March is skipped by the clock: the run comes at 03:00.
  rows.push_back({"Daily", job(ttDaily, local(2024, 3, 1, 2, 30)), local(2024, 3, 31, 3, 0)});
  {
    auto t = job(ttWeekly, local(2024, 3, 1, 18, 0));
    // 2 is Monday. The clock stands on a Saturday, so the next one is 1 April.
    t->Triggers(0)->SetDaysOfWeek(2);
    rows.push_back({"Weekly", std::move(t), local(2024, 4, 1, 18, 0)});
  }
  {
    auto t = job(ttMonthly, local(2024, 1, 1, 6, 0));
    // The last day of March is the 31st, the day after the clock's date, so the run falls in the
    // current month.
    t->Triggers(0)->SetDaysOfMonth(0x80000000u);
    t->Triggers(0)->SetMonthsOfYear(4095);
    rows.push_back({"LastDay", std::move(t), local(2024, 3, 31, 6, 0)});
  }
  {
    // The last Friday of March (the 29th) is past; April's is the 26th.
    auto t = job(ttMonthlyDow, local(2024, 1, 1, 20, 0));
    t->Triggers(0)->SetWeeksOfMonth(16);
    t->Triggers(0)->SetDaysOfWeek(32);
    t->Triggers(0)->SetMonthsOfYear(4095);
    rows.push_back({"LastWeek", std::move(t), local(2024, 4, 26, 20, 0)});
  }
  // These kinds have no clock times, so the expected next run is an invalid date, even though each
  // has a start. All six rows share one name here and get their row number added below, from
  // Event5 to Event10.
  for (const auto type : {ttBoot, ttLogon, ttEvent, ttIdle, ttRegistration, ttSessionStateChange})
    rows.push_back({"Event", job(type, local(2024, 1, 1, 0, 0)), QDateTime()});
  for (size_t i = 0; i < rows.size(); ++i) {
    // The 5 is the number of calendar rows above, which carry names of their own. A calendar row
    // added there has to raise it here and in the second loop.
    const QString name = i < 5 ? QString::fromUtf8(rows[i].name) : QStringLiteral("Event%1").arg(i);
    registered(name, *rows[i].task);
  }
  ASSERT_EQ(folder->TaskCount(), int(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    const QString name = i < 5 ? QString::fromUtf8(rows[i].name) : QStringLiteral("Event%1").arg(i);
    // Looked up in lower case, while TaskName must still give the spelling used at registration.
    const int index = folder->IndexOfTask(name.toLower());
    ASSERT_GE(index, 0) << name.toStdString();
    TWinRegisteredTask *task = folder->Tasks(index);
    EXPECT_EQ(task->TaskIndex(), index);
    EXPECT_EQ(task->TaskName(), name);
    EXPECT_EQ(task->NextRunTime(), rows[i].next) << name.toStdString();
    EXPECT_EQ(task->Status(), tsReady);
    EXPECT_EQ(task->StatusAsString(), QStringLiteral("Ready"));
    EXPECT_EQ(task->LastRunTimeAsString(), QString());
    // The result is a signed number but the codes are unsigned, hence the cast. A task that never
    // ran reports this code and an empty last run time.
    EXPECT_EQ(uint32_t(task->LastResult()), SchedResult::TaskHasNotRun);
    EXPECT_EQ(task->Path(), QStringLiteral("\\") + name);
    EXPECT_EQ(task->Definition().Triggers(0)->TriggerType(),
              rows[i].task->Triggers(0)->TriggerType());
  }
  EXPECT_EQ(folder->Tasks(folder->IndexOfTask(QStringLiteral("Once")))->NextRunTimeAsString(),
            QStringLiteral("2024-04-02 09:00:00"));
}

TEST_F(SchedulerStoreTest, ExportImportExportGivesTheSameXml) {
  auto task = job(ttDaily, local(2024, 3, 1, 8, 0));
  task->SetDescription(QStringLiteral("This task was created by Corvane"));
  task->SetUserData(QStringLiteral("Backup"));
  task->Triggers(0)->SetInterval(3600);
  task->Triggers(0)->SetDuration(8 * 3600);
  task->Settings().SetRunIfMissed(true);
  registered(QStringLiteral("Backup-Daily"), *task);
  // The exported text carries the task's path in its URI element, which job() never set.
  const QString exported = folder->Tasks(0)->Xml();
  EXPECT_TRUE(exported.contains(QStringLiteral("<URI>\\Backup-Daily</URI>")));

  // The text has to survive twice: once by parsing and writing it back in a new task, and once by
  // registering that task. The same name replaces the stored task, so the count stays 1.
  auto imported = scheduler->NewTask();
  imported->SetXmlText(exported);
  EXPECT_EQ(imported->XmlText(), exported);
  registered(QStringLiteral("Backup-Daily"), *imported);
  EXPECT_EQ(folder->Tasks(0)->Xml(), exported);
  EXPECT_EQ(folder->TaskCount(), 1);

  // A file exported elsewhere in UTF-16 with its own declaration.
  const QString file = TestEnv::makeTempDir() + QStringLiteral("/task.xml");
  QString utf16Text = exported;
  // The declaration has to agree with the bytes that follow. The final comparison with the first
  // export shows that the task is written out as UTF-8 again.
  utf16Text.replace(QStringLiteral("encoding=\"UTF-8\""), QStringLiteral("encoding=\"UTF-16\""));
  // FF FE is the little-endian byte order mark. The string's own 16-bit units follow as they lie
  // in memory, two bytes each, which matches the mark on a little-endian machine.
  QByteArray bytes("\xFF\xFE", 2);
  bytes.append(reinterpret_cast<const char *>(utf16Text.utf16()), utf16Text.size() * 2);
  TestEnv::writeFile(file, bytes);
  QString read;
  ASSERT_TRUE(ReadTaskXmlFile(file, read));
  auto fromFile = scheduler->NewTask();
  fromFile->SetXmlText(read);
  EXPECT_EQ(fromFile->XmlText(), exported);
}

TEST_F(SchedulerStoreTest, NamesIgnoreCaseAndTheAccountIsNeverStored) {
  auto task = job(ttDaily, local(2024, 3, 1, 8, 0));
  task->SetLogonType(ltToken);
  // A token logon passes neither name nor password, even when given.
  ASSERT_EQ(folder->RegisterTask(QStringLiteral("Backup-Daily"), *task, QStringLiteral("nobody"),
                                 QStringLiteral("s3cret-pw")),
            0);
  // A password logon that asks to keep a password is refused, whatever the
  // account.
  task->SetLogonType(ltPassword);
  EXPECT_EQ(folder->RegisterTask(QStringLiteral("Other"), *task, GetAccountName(),
                                 QStringLiteral("s3cret-pw")),
            -1);
  EXPECT_EQ(folder->ErrorCode(), uint32_t(SchedResult::LogonFailure));
  // A refused registration must leave nothing in the list.
  EXPECT_EQ(folder->IndexOfTask(QStringLiteral("Other")), -1);
  auto second = job(ttTime, local(2024, 5, 1, 8, 0));
  // A name that differs only in case hits the existing task: index 0 comes back, the count stays
  // 1, the first spelling is kept and the definition is the new one.
  ASSERT_EQ(registered(QStringLiteral("BACKUP-daily"), *second), 0);
  EXPECT_EQ(folder->TaskCount(), 1);
  EXPECT_EQ(folder->Tasks(0)->TaskName(), QStringLiteral("Backup-Daily"));
  EXPECT_EQ(folder->Tasks(0)->Definition().Triggers(0)->TriggerType(), ttTime);
  // Goes through each file under the store, hidden ones and subfolders included, so a password
  // written to any side file would show up too.
  QDirIterator files(store.root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (files.hasNext())
    EXPECT_FALSE(TestEnv::readFile(files.next()).contains("s3cret-pw"))
        << files.filePath().toStdString();
  // Files 0600, folders 0700.
  struct stat st;
  ASSERT_EQ(
      ::stat(QFile::encodeName(store.root + QStringLiteral("/Backup-Daily.xml")).constData(), &st),
      0);
  // The mask removes the file type bits and leaves only the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(
      ::stat(QFile::encodeName(store.root + QStringLiteral("/Backup-Daily.state")).constData(),
             &st),
      0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_GE(folder->CreateFolder(QStringLiteral("Corvane")), 0);
  ASSERT_EQ(::stat(QFile::encodeName(store.root + QStringLiteral("/Corvane")).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(SchedulerStoreTest, ErrorCodesOfNamesTasksAndFolders) {
  auto task = job(ttDaily, local(2024, 3, 1, 8, 0));
  // A task name becomes a file name in the store, as in Backup-Daily.xml. Empty and dot names, a
  // leading dot or blank, path separators and characters such as ":" and "?" are all refused with
  // the same code.
  for (const char *bad : {"", ".", "..", ".hidden", "a/b", "a\\b", "x:y", "q?", " lead"}) {
    EXPECT_EQ(folder->RegisterTask(QString::fromUtf8(bad), *task, {}, {}), -1) << bad;
    EXPECT_EQ(folder->ErrorCode(), SchedResult::InvalidName) << bad;
    EXPECT_FALSE(folder->ErrorMessage().isEmpty());
  }
  EXPECT_FALSE(folder->DeleteTask(QStringLiteral("Missing")));
  EXPECT_EQ(folder->ErrorCode(), SchedResult::FileNotFound);
  EXPECT_TRUE(folder->ErrorMessage().contains(QStringLiteral("cannot find the file")));

  EXPECT_EQ(folder->CreateFolder(QStringLiteral("Corvane")), 0);
  EXPECT_EQ(folder->FolderCount(), 1);
  // Folder names ignore case as well, so this collides with "Corvane" and the count stays 1.
  EXPECT_EQ(folder->CreateFolder(QStringLiteral("CORVANE")), -1);
  EXPECT_EQ(folder->ErrorCode(), SchedResult::AlreadyExists);
  EXPECT_EQ(folder->Folders(0)->Path(), QStringLiteral("\\Corvane"));
  EXPECT_FALSE(folder->DeleteFolder(QStringLiteral("Other")));
  EXPECT_EQ(folder->ErrorCode(), SchedResult::PathNotFound);

  // An existing folder opens in any spelling, but FolderName and the paths of its tasks then
  // follow the spelling asked for, not the one it was created with.
  scheduler->SetPath(QStringLiteral("\\corvane"));
  folder = scheduler->TaskFolder();
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(folder->FolderName(), QStringLiteral("corvane"));
  registered(QStringLiteral("Inside"), *task);
  EXPECT_EQ(folder->Tasks(0)->Path(), QStringLiteral("\\corvane\\Inside"));
  scheduler->SetPath(QStringLiteral("\\"));
  folder = scheduler->TaskFolder();
  // A folder that still holds a task is not deleted. Further down the same call succeeds, once
  // "Inside" has been removed.
  EXPECT_FALSE(folder->DeleteFolder(QStringLiteral("Corvane")));
  EXPECT_EQ(folder->ErrorCode(), SchedResult::DirNotEmpty);

  // A wrong path shows only afterwards: TaskFolder() is null and Refresh() returns the code.
  scheduler->SetPath(QStringLiteral("\\Nowhere"));
  EXPECT_EQ(scheduler->TaskFolder(), nullptr);
  EXPECT_EQ(scheduler->Refresh(), SchedResult::PathNotFound);
  scheduler->SetPath(QStringLiteral("\\Corvane"));
  EXPECT_TRUE(scheduler->TaskFolder()->DeleteTask(QStringLiteral("inside")));
  scheduler->SetPath(QStringLiteral("\\"));
  EXPECT_TRUE(scheduler->TaskFolder()->DeleteFolder(QStringLiteral("Corvane")));
  EXPECT_EQ(scheduler->TaskFolder()->FolderCount(), 0);
}

TEST_F(SchedulerStoreTest, OnlyTheSuitesProgramsUnderTheUsersOwnAccount) {
  struct Row {
    const char *name;
    std::unique_ptr<TWinTask> task;
    uint32_t code;
  };
  // Each row breaks one rule and has to fail with the code of that rule.
  std::vector<Row> rows;
  rows.push_back({"shell", ProgramTask(QStringLiteral("/bin/sh"), QStringLiteral("-c x")),
                  SchedResult::AccessDenied});
  // The file name is right but the folder is not, so the name alone does not make it a program of
  // the suite.
  const QString elsewhere = TestEnv::makeTempDir() + QStringLiteral("/Corvane");
  TestEnv::writeFile(elsewhere, "#!/bin/sh\n");
  rows.push_back({"suite name elsewhere", ProgramTask(elsewhere), SchedResult::AccessDenied});
  rows.push_back({"relative", ProgramTask(QStringLiteral("Corvane")), SchedResult::AccessDenied});
  // The program itself is allowed here, so the code names the argument and not the access.
  rows.push_back({"line break", ProgramTask(store.program, QStringLiteral("a\nb")),
                  SchedResult::InvalidParameter});
  rows.push_back({"no action", std::make_unique<TWinTask>(), SchedResult::MissingNode});
  {
    // One action of another kind refuses the whole task, although its first action is valid.
    auto t = ProgramTask(store.program);
    t->NewAction(taMail);
    rows.push_back({"mail action", std::move(t), SchedResult::NotSupported});
  }
  {
    auto t = ProgramTask(store.program);
    t->SetUserId(QStringLiteral("DOMAIN\\someoneelse"));
    rows.push_back({"another user", std::move(t), SchedResult::LogonFailure});
  }
  {
    auto t = ProgramTask(store.program);
    t->SetLogonType(ltService);
    rows.push_back({"service account", std::move(t), SchedResult::UnsupportedAccount});
  }
  for (const Row &r : rows) {
    // All rows use the same name, and the count of 0 after the loop shows that no refusal left a
    // task behind.
    EXPECT_EQ(folder->RegisterTask(QStringLiteral("T"), *r.task, {}, {}), -1) << r.name;
    EXPECT_EQ(folder->ErrorCode(), r.code) << r.name;
  }
  EXPECT_EQ(folder->TaskCount(), 0);

  // Quotes around the program path are accepted, and a host name in front of the user's own name
  // does not turn it into another account.
  auto own = ProgramTask(QStringLiteral("\"") + store.program + QStringLiteral("\""));
  own->SetUserId(QStringLiteral("HOST\\") + CurrentUserName());
  EXPECT_EQ(registered(QStringLiteral("Own"), *own), 0);

  auto high = ProgramTask(store.program);
  // The third argument of CheckTaskAccount says whether root rights are held, so both answers are
  // checked whoever runs the test. RegisterTask goes by the real process, hence the two branches
  // below.
  high->SetHighestRunLevel(true);
  QString detail;
  EXPECT_EQ(CheckTaskAccount(*high, {}, false, &detail), SchedResult::PrivilegeNotHeld);
  EXPECT_FALSE(detail.isEmpty());
  EXPECT_EQ(CheckTaskAccount(*high, {}, true, &detail), 0u);
  const int index = folder->RegisterTask(QStringLiteral("High"), *high, {}, {});
  if (IsRootProcess()) {
    EXPECT_GE(index, 0);
  } else {
    EXPECT_EQ(index, -1);
    EXPECT_EQ(folder->ErrorCode(), SchedResult::PrivilegeNotHeld);
  }
}

TEST_F(SchedulerStoreTest, EnabledStatusAndHiddenTasks) {
  auto task = job(ttDaily, local(2024, 3, 1, 8, 0));
  registered(QStringLiteral("Visible"), *task);
  auto hidden = job(ttDaily, local(2024, 3, 1, 8, 0));
  hidden->Settings().SetHidden(true);
  // Registered, yet not listed: the index is -1 without an error.
  EXPECT_EQ(folder->RegisterTask(QStringLiteral("Hidden"), *hidden, {}, {}), -1);
  // The error code is what tells this -1 from a refusal.
  EXPECT_EQ(folder->ErrorCode(), 0u);
  EXPECT_EQ(folder->TaskCount(), 1);
  EXPECT_TRUE(QFile::exists(store.root + QStringLiteral("/Hidden.xml")));

  TWinRegisteredTask *t = folder->Tasks(0);
  EXPECT_TRUE(t->Enabled());
  // The clock is at noon, past today's 08:00, so the next run is tomorrow's.
  EXPECT_EQ(t->NextRunTime(), local(2024, 3, 31, 8, 0));
  t->SetEnabled(false);
  EXPECT_FALSE(t->Enabled());
  EXPECT_EQ(t->Status(), tsDisabled);
  EXPECT_FALSE(t->NextRunTime().isValid());
  // Read back after a refresh, the flag must come from the stored definition and not just from the
  // object it was set on.
  ASSERT_EQ(folder->Refresh(), 0u);
  t = folder->Tasks(0);
  EXPECT_FALSE(t->Definition().Settings().Enabled());

  // A recorded process that still runs (this one) makes it running; one
  // that is gone does not.
  store.store->UpdateState(t->Path(), [](TTaskRunState &s) {
    // A process is recorded by its id together with its start ticks, because an id alone can be
    // given to a later process.
    s.Running = {{qint64(::getpid()), ProcessStartTicks(::getpid()), QDateTime::currentDateTime()}};
    s.LastRunTime = QDateTime(QDate(2024, 3, 30), QTime(11, 0));
    s.LastResult = 3;
    s.MissedRuns = 2;
  });
  // The task is still disabled here, so a running process outranks that state. The object shows
  // the new state without another refresh.
  EXPECT_EQ(t->Status(), tsRunning);
  EXPECT_EQ(t->LastResult(), 3);
  EXPECT_EQ(t->NumberOfMissedRuns(), 2);
  EXPECT_EQ(t->LastRunTimeAsString(), QStringLiteral("2024-03-30 11:00:00"));
  store.store->UpdateState(t->Path(), [](TTaskRunState &s) {
    // The same process id with other start ticks stands for a process that has ended, so the
    // status falls back to disabled.
    s.Running = {{qint64(::getpid()), ProcessStartTicks(::getpid()) + 1, {}}};
  });
  EXPECT_EQ(t->Status(), tsDisabled);

  // Gone from the store: live properties raise.
  ASSERT_EQ(store.store->DeleteTask(QStringLiteral("\\"), QStringLiteral("Visible")), 0u);
  // The task was deleted through the store, behind the folder's back, so t still exists as an
  // object while the task it reads from is gone.
  EXPECT_THROW(t->Enabled(), EOleSysError);
}

TEST_F(SchedulerStoreTest, RunAndStopNeedTheAgent) {
  auto task = job(ttDaily, local(2024, 3, 1, 8, 0));
  registered(QStringLiteral("T"), *task);
  try {
    // Run needs an agent behind the socket, and the fixture's path has none, so it has to raise an
    // error instead of starting the program itself.
    folder->Tasks(0)->Run();
    // FAIL records the failure and returns from the test, so it cannot be taken for the expected
    // exception.
    FAIL() << "no agent, yet Run succeeded";
  } catch (const EOleSysError &e) {
    EXPECT_EQ(uint32_t(e.ErrorCode()), SchedResult::ServiceNotRunning);
    EXPECT_TRUE(e.Message().contains(QStringLiteral("not running")));
  }
}
