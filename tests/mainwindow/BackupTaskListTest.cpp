// The backup page's rules without a window: sorting by runs between
// comments, Up/Down at the limits, the task information of task files, and
// the batch starts (one child in sequence, a parallel batch that later
// starts join) with real child processes.

#include "BackupTaskList.h"

#include "BackupConsts.h"
#include "TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

namespace {

// Lists are written as strings in which a leading & marks a comment entry; one helper turns the
// mark into the Comment flag and the other puts it back, so results compare as plain strings. The
// sorting and moving tests need such in-memory items alone, while the fixture's tests write task
// files to a temporary folder that CurrentTaskDir points to during the test. Paths from those
// files go to a TBackupStarter, once with a start function that only records the command line and
// once with a shell script as the real child.
TTaskListItems Items(const QStringList &Texts) {
  TTaskListItems items;
  for (const QString &t : Texts)
    items.append({t.startsWith(u'&') ? t.mid(1) : t, t.startsWith(u'&')});
  return items;
}

QStringList Texts(const TTaskListItems &Items) {
  QStringList texts;
  for (const TTaskListItem &i : Items) texts << (i.Comment ? u'&' + i.Text : i.Text);
  return texts;
}

TEST(BackupTaskList, SortsEachRunBetweenComments) {
  // The comments at 2 and 5 close two runs: b, a becomes a, b and d, C becomes C, d. No entry
  // crosses a comment.
  TTaskListItems items = Items({"b", "a", "&==> rest", "d", "C", "&==> end"});
  SortTaskRuns(items);
  EXPECT_EQ(Texts(items), QStringList({"a", "b", "&==> rest", "C", "d", "&==> end"}));
  TTaskListItems comments = Items({"&z", "&a"});
  SortTaskRuns(comments);
  EXPECT_EQ(Texts(comments), QStringList({"&z", "&a"}));
}

// Selected holds indices before the move, Moved the indices of the same entries afterwards, in the
// order the function returns them: descending for Step 1, ascending for Step -1.
struct MoveCase {
  const char *Name;
  QList<int> Selected;
  int Step;
  QStringList After;
  QList<int> Moved;
};

TEST(BackupTaskList, MovesSelectedEntriesUpToTheLimits) {
  const QStringList start{"a", "b", "c", "d"};
  // A selected entry at the limit stays and also holds back a selected neighbour. Up with {0, 1,
  // 3}: a stays at 0, b cannot pass it and stays at 1, d goes from 3 to 2, so the result is {0, 1,
  // 2}.
  const MoveCase cases[] = {
      {"down: last two stay", {2, 3}, 1, start, {3, 2}},
      {"down: nothing selected", {}, 1, start, {}},
      {"down: a block moves together", {1, 2}, 1, {"a", "d", "b", "c"}, {3, 2}},
      {"down: one below the block's end", {0, 3}, 1, {"b", "a", "c", "d"}, {3, 1}},
      {"up: first stays", {0}, -1, start, {0}},
      {"up: first two stay, the third moves", {0, 1, 3}, -1, {"a", "b", "d", "c"}, {0, 1, 2}},
  };
  for (const MoveCase &c : cases) {
    TTaskListItems items = Items(start);
    EXPECT_EQ(MoveSelectedEntries(items, c.Selected, c.Step), c.Moved) << c.Name;
    EXPECT_EQ(Texts(items), c.After) << c.Name;
  }
  // Index 0 is out of range in an empty list and has to be ignored.
  TTaskListItems empty;
  EXPECT_TRUE(MoveSelectedEntries(empty, {0}, 1).isEmpty());
}

class BackupTaskListFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = TestEnv::makeTempDir(QStringLiteral("tasklist"));
    // CurrentTaskDir outlives the test, so TearDown must put the old value back or later tests
    // would look in a deleted folder.
    SavedTaskDir = CurrentTaskDir;
    CurrentTaskDir = Dir + u'/';
  }
  void TearDown() override {
    CurrentTaskDir = SavedTaskDir;
    QDir(Dir).removeRecursively();
  }
  QString Task(const QString &Name, const QByteArray &Text) {
    const QString file = Dir + u'/' + Name;
    TestEnv::writeFile(file, Text);
    return file;
  }
  QString Dir, SavedTaskDir;
};

TEST_F(BackupTaskListFiles, SelectedFilesLeaveOutCommentsAndMissingFiles) {
  const QString a = Task(QStringLiteral("a b.buj"), "[Global]\n");
  const QString c = Task(QStringLiteral("c.buj"), "[Global]\n");
  const TTaskListItems items = Items({"c", "&==> x", "missing", "a b.buj"});
  // The result follows the list, not the selection: 3 is selected first, yet c (index 0) comes
  // before "a b" (index 3). The last argument set to true drops files that do not exist; with
  // false the path is built regardless.
  EXPECT_EQ(SelectedTaskFiles(items, {3, 1, 2, 0}, true), QStringList({c, a}));
  EXPECT_EQ(SelectedTaskFiles(items, {2}, false), QStringList({Dir + "/missing.buj"}));
}

TEST_F(BackupTaskListFiles, TaskInformationOfAFile) {
  const QString failed = Task(QStringLiteral("failed.buj"),
                              "[Global]\nCompress=0\nEncrypt=-1\nDestMode=4\nZipName=daily\n"
                              "Destination=/mnt/bu\nLastResult=261\nLastBackup=2026-12-01 10:00\n"
                              "Note=first,#second, with comma#\nSendMail=1\nBakFiles=1\n"
                              "[User]\nUsername=u\n");
  TBackupTaskInfo info = ReadBackupTaskInfo(failed);
  EXPECT_TRUE(info.Exists);
  EXPECT_EQ(info.MethodImage, 0);
  // Folder and archive name are joined and .zip is added. The second task file has no ZipName or
  // DestMode, so its folder is shown alone with DestTag 0.
  EXPECT_EQ(info.Destination, "/mnt/bu/daily.zip");
  EXPECT_EQ(info.DestTag, 1);
  EXPECT_TRUE(info.LastFailed);
  EXPECT_EQ(info.LastRun, "Last backed up: Failed");
  EXPECT_EQ(info.LastHint, "Last error-free: 2026-12-01 10:00");
  // Each # of the stored note is read back as a double quote; the commas stay.
  EXPECT_EQ(info.Note, "first,\"second, with comma\"");
  EXPECT_TRUE(info.Mail && info.Security && info.User);
  EXPECT_FALSE(info.Exec);
  // This file has no LogFile key, so 1 is the default; the next file sets 2.
  EXPECT_EQ(info.LogMode, 1);

  const QString fresh = Task(QStringLiteral("fresh.buj"),
                             "[Global]\nCompress=1\nEncrypt=-1\nDestination=/mnt/bu\nLogFile=2\n");
  info = ReadBackupTaskInfo(fresh);
  EXPECT_EQ(info.MethodImage, 1);
  EXPECT_EQ(info.Destination, "/mnt/bu");
  EXPECT_EQ(info.DestTag, 0);
  EXPECT_EQ(info.LastRun, "Last backed up: Not yet run");
  EXPECT_FALSE(info.LastFailed);
  EXPECT_EQ(info.LogMode, 2);

  EXPECT_FALSE(ReadBackupTaskInfo(Dir + "/none.buj").Exists);
  EXPECT_EQ(DestinationStateColour(1, false), 0x0000FFu);
  EXPECT_EQ(DestinationStateColour(2, true), 0xFFA07Au);
}

TEST(BackupTaskList, BatchArgumentsAreSeparateArguments) {
  EXPECT_EQ(BatchArguments(QStringLiteral("/home/u/my settings.ini"), false),
            QStringList(
                {"-force", "-noaction", "-prompt:wait", "-ini:/home/u/my settings.ini", "-hide"}));
  EXPECT_EQ(BatchArguments(QStringLiteral("/x.ini"), true).at(2), "-prompt:delay");
  // 257 is 256 + 1, so adding 256 must not hide the parallel start. -1 needs its own handling,
  // since a plain bit test for 256 would accept it.
  EXPECT_TRUE(BatchInParallel(1) && BatchInParallel(257) && !BatchInParallel(256));
  EXPECT_TRUE(BatchClosesAutomatically(256) && !BatchClosesAutomatically(-1));
}

TEST_F(BackupTaskListFiles, InSequenceStartsOneChildWithEveryTask) {
  QList<QStringList> started;
  // Stands in for the process start: the program goes in front of its arguments, and true reports
  // a successful start.
  TBackupStarter starter(QStringLiteral("/opt/corvane/Corvane"),
                         [&](const QString &Program, const QStringList &Args, QString *) {
                           started.append(QStringList{Program} + Args);
                           return true;
                         });
  const QString a = Task(QStringLiteral("a b.buj"), "[Global]\n");
  const QString c = Task(QStringLiteral("c,d.buj"), "[Global]\n");
  const QStringList files =
      SelectedTaskFiles(Items({"a b", "&==> x", "gone", "c,d"}), {0, 1, 2, 3}, true);
  ASSERT_TRUE(
      starter.StartSequence(BatchArguments(QStringLiteral("/s.ini"), false), files, nullptr));
  ASSERT_EQ(started.size(), 1);
  EXPECT_EQ(started.first(), QStringList({"/opt/corvane/Corvane", "-force", "-noaction",
                                          "-prompt:wait", "-ini:/s.ini", "-hide", a, c}));
  // Without files nothing may be started: the call fails and the count stays at 1.
  EXPECT_FALSE(starter.StartSequence({}, {}, nullptr));
  EXPECT_EQ(started.size(), 1);
}

TEST_F(BackupTaskListFiles, InParallelJoinsTheRunningBatch) {
  // A child that records its arguments and runs until the test lets it end.
  const QString log = Dir + "/children.log";
  const QString stop = Dir + "/stop";
  // Each child appends its arguments as one line, then polls for the stop file, so the batch is
  // certain to be still running when the second start comes.
  const QString child =
      Task(QStringLiteral("child.sh"), QStringLiteral("#!/bin/sh\necho \"$*\" >> '%1'\n"
                                                      "while [ ! -e '%2' ]; do sleep 0.02; done\n")
                                           .arg(log, stop)
                                           .toUtf8());
  // The script is started directly as the program, so it needs the execute permission.
  QFile::setPermissions(child, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QString a = Task(QStringLiteral("a.buj"), "[Global]\n");
  const QString b = Task(QStringLiteral("b.buj"), "[Global]\n");

  TBackupStarter starter(child);
  ASSERT_TRUE(starter.StartParallel({QStringLiteral("-prompt:wait")}, {a}));
  EXPECT_TRUE(starter.ParallelActive());
  TRunTasks *batch = starter.RunTasks();
  // A later start joins with its new file only; its prefix is not used.
  ASSERT_TRUE(starter.StartParallel({QStringLiteral("-prompt:delay")}, {a, b}));
  EXPECT_EQ(starter.RunTasks(), batch);
  // Two, not three: a.buj is in both starts but counts once.
  EXPECT_EQ(batch->StartedCount(), 2);

  bool finished = false;
  // Connected before the stop file lets the children end, so the signal cannot be missed.
  QObject::connect(batch, &TRunTasks::Finished, [&] { finished = true; });
  TestEnv::writeFile(stop, "");
  const QDeadlineTimer guard(60000);
  // The end of the children is noticed only while events are processed; the guard keeps a hanging
  // child from blocking the test for good.
  while (!finished && !guard.hasExpired())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  ASSERT_TRUE(finished);
  EXPECT_FALSE(starter.ParallelActive());
  const QStringList lines =
      QString::fromUtf8(TestEnv::readFile(log)).split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 2);
  for (const QString &line : lines)
    EXPECT_TRUE(line.startsWith("-prompt:wait -xinst:")) << line.toStdString();
  // Each path stands in exactly one line, so a.buj was not run a second time by the later start.
  EXPECT_TRUE(lines.filter(b).size() == 1 && lines.filter(a).size() == 1);
  // From here on the starter holds no batch, so the pointer kept above must not be used again.
  starter.ReleaseFinished();
  EXPECT_EQ(starter.RunTasks(), nullptr);
}

}  // namespace
