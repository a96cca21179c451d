// A backup run in the test process: the folders of alternating cycles, the
// stop paths (cancel, pause, a failing program before, a bad time slot, an
// exception), security copies of a single archive, and the shadow copy
// where the system has none.

#include "BackupRun.h"

#include "BackupTaskFile.h"
#include "ConsoleProgress.h"
#include "CvUtils.h"
#include "EngineTestHelpers.h"
#include "ExternalProg.h"
#include "FakeInteraction.h"
#include "IniFileUtils.h"
#include "RunControl.h"
#include "SmtpTestServer.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>

#include <thread>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// A progress display that records the final status and lets a test act on
// the run's progress.
class RecordingSink : public TConsoleProgress {
 public:
  RecordingSink() : TConsoleProgress(&Out) { Out.open(QIODevice::WriteOnly); }
  QBuffer Out;
  TResultStatus Mode = psOK;
  QString Status1;
  int Prompts = 0;
  std::function<void(int Prompts)> OnPrompt;

  qint32 ShowStatus(TResultStatus AMode, const QString &Hint, const QString &S1, const QString &S2,
                    quint32 Color, qint32 Wait) override {
    Mode = AMode;
    Status1 = S1;
    return TConsoleProgress::ShowStatus(AMode, Hint, S1, S2, Color, Wait);
  }
  void UpdatePrompt(TSourceSelection ASource, const QString &AHint, const QString &APrompt,
                    qint64 FileSize) override {
    TConsoleProgress::UpdatePrompt(ASource, AHint, APrompt, FileSize);
    if (OnPrompt) OnPrompt(++Prompts);
  }
};

struct RunFixture {
  RunFixture() {
    Dir = TestEnv::makeTempDir(QStringLiteral("run"));
    UseJobTestSettings(Dir);
    SettingsDir = Dir + QStringLiteral("/settings/");
    QDir().mkpath(SettingsDir);
    Src = Dir + QStringLiteral("/Docs");
    Dest = Dir + QStringLiteral("/backup");
    TaskFile = Dir + QStringLiteral("/task.buj");
    for (int i = 0; i < 6; ++i)
      TestEnv::writeFile(Src + QStringLiteral("/f%1.txt").arg(i), QByteArray(1000 + i, 'x'));
    Task.Destination = Dest;
    Task.DestMode = 3;
    TExtensionList entry;
    entry.VPath = entry.SPath = Src;
    Task.DirList.push_back(entry);
    Task.TaskProtMode = 3;
    Task.TaskLogName = Dir + QStringLiteral("/logs/task.log");
    Context.TaskPath = TaskFile;
    Context.Interaction = iaQuiet;
    Context.Ui = &Ui;
    Context.Progress = &Sink;
  }

  TBackupRunResult Run() {
    QString error;
    EXPECT_TRUE(WriteTaskFile(Task, TaskFile, nullptr, &error)) << error.toStdString();
    return DoBackupJob(Context);
  }

  QString LogText() const {
    return QString::fromUtf8(TestEnv::readFile(Dir + QStringLiteral("/logs/task.log")));
  }

  QStringList Files(const QString &Root) const {
    QStringList files;
    QDirIterator it(Root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files << QDir(Root).relativeFilePath(it.next());
    files.sort();
    return files;
  }

  QString Dir, Src, Dest, TaskFile;
  TBackupTaskModel Task;
  TBackupRunContext Context;
  FakeInteraction Ui;
  RecordingSink Sink;
};

}  // namespace

// The steps of an alternating cycle go into folders of their own, as full,
// differential or incremental backups; a run that went through moves the
// slot's last step on.
TEST(BackupRun, CycleStepsChooseTheirFolders) {
  struct Case {
    TSchedMode Mode;
    qint32 StepMode, Step;
    const char *Folder;
    const char *Suffix;
  };
  const Case cases[] = {
      {smDiff, 1, 1, "BD01F", " (F)"},
      {smDiff, 1, 5, "BD05D", " (D)"},
      {smIncr, 2, 3, "BW03I", " (I)"},
      {smNormal, 1, 2, "BD02", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Folder);
    RunFixture f;
    f.Context.Nr = 3;
    f.Context.Slot.TaskName = QStringLiteral("Docs daily");
    f.Context.Slot.SchedProps.StepMode = c.StepMode;
    f.Context.Slot.SchedProps.NumZyk = 14;
    f.Context.Slot.SchedProps.AktZyk = c.Step;
    f.Context.Slot.SchedProps.SchedMode = c.Mode;
    const TBackupRunResult r = f.Run();
    ASSERT_EQ(r.ExitCode, 0) << f.LogText().toStdString();
    EXPECT_EQ(f.Files(f.Dest + u'/' + QLatin1String(c.Folder) + QStringLiteral("/Docs")).size(), 6);
    EXPECT_TRUE(f.LogText().contains(QStringLiteral("Automatic backup 3: Docs daily") +
                                     QLatin1String(c.Suffix)))
        << f.LogText().toStdString();
    EXPECT_TRUE(r.SlotUpdated);
    EXPECT_EQ(r.SchedProps.LastZyk, c.Step);
    EXPECT_EQ(r.SlotLastTime, r.StartTime);
    // The time-stamp file of an alternating cycle records the run in its
    // folder.
    EXPECT_EQ(QFileInfo::exists(f.Dest + u'/' + QLatin1String(c.Folder) +
                                QStringLiteral("/$TimeStamp.cvu")),
              c.Mode != smNormal);
  }
}

// "Cancel all" in the middle: the run stops at the next file, ends with
// exit code 5 and brError, releases its lock and leaves no counts behind.
TEST(BackupRun, CancelStopsTheRun) {
  RunFixture f;
  EventLogAvailable = true;
  TRunControl control;
  f.Context.Control = &control;
  f.Sink.OnPrompt = [&control](int Prompts) {
    if (Prompts == 2) control.RequestCancel(true);
  };
  const TBackupRunResult r = f.Run();
  EXPECT_EQ(r.ExitCode, 5);
  EXPECT_EQ(r.Result, brError);
  EXPECT_TRUE(r.Failed);
  EXPECT_EQ(r.Status, bsCancelAll);
  EXPECT_LT(f.Files(f.Dest).size(), 6);
  EXPECT_FALSE(LockFileExists(SettingsDir));
  EXPECT_TRUE(f.LogText().contains(QStringLiteral("Status: Canceled by user")))
      << f.LogText().toStdString();
  // Unattended, the failure goes to the event log, not to a window.
  EventLogAvailable = false;
  EXPECT_EQ(f.Sink.Status1, QString());
  EXPECT_TRUE(TestEnv::readFile(TestEnv::homeDir() + QStringLiteral("/event.log"))
                  .contains("Canceled by user"));
  TMemIniFile ini(f.TaskFile);
  EXPECT_EQ(ini.ReadInteger(QStringLiteral("Global"), QStringLiteral("LastResult"), -1),
            int(brError));
}

// "Delete source files after backup" with the single archive: the sources
// go only once the archive stands. A run cancelled while the archive is
// being written creates none and deletes no source; a run that goes
// through deletes them.
TEST(BackupRun, SourcesOfTheSingleArchiveGoOnlyOnceItStands) {
  RunFixture f;
  f.Task.DestMode = 4;
  f.Task.ZipName = QStringLiteral("all");
  f.Task.DeleteFile = true;
  const QStringList sources = f.Files(f.Src);
  ASSERT_EQ(sources.size(), 6);
  TRunControl control;
  f.Context.Control = &control;
  f.Sink.OnPrompt = [&control](int Prompts) {
    if (Prompts == 4) control.RequestCancel(true);
  };
  TBackupRunResult r = f.Run();
  EXPECT_EQ(r.ExitCode, 5) << f.LogText().toStdString();
  EXPECT_GE(f.Sink.Prompts, 4);
  EXPECT_EQ(f.Files(f.Src), sources);
  EXPECT_FALSE(QFileInfo::exists(f.Dest + QStringLiteral("/all.zip")));

  f.Sink.OnPrompt = nullptr;
  TRunControl fresh;
  f.Context.Control = &fresh;
  r = f.Run();
  EXPECT_EQ(r.ExitCode, 0) << f.LogText().toStdString();
  EXPECT_TRUE(QFileInfo::exists(f.Dest + QStringLiteral("/all.zip")));
  EXPECT_TRUE(f.Files(f.Src).isEmpty());
}

// A paused run waits and then goes on to the end.
TEST(BackupRun, PausedRunGoesOnWhenResumed) {
  RunFixture f;
  f.Context.Interaction = iaDelay;
  f.Context.Options.WaitTime = 0;
  TRunControl control;
  f.Context.Control = &control;
  int promptsWhilePaused = -1;
  std::thread resumer;
  f.Sink.OnPrompt = [&](int Prompts) {
    if (Prompts != 2) return;
    control.RequestPause(true);
    resumer = std::thread([&f, &control, &promptsWhilePaused] {
      QThread::msleep(300);
      promptsWhilePaused = f.Sink.Prompts;
      control.RequestPause(false);
    });
  };
  const TBackupRunResult r = f.Run();
  resumer.join();
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Result, brOK);
  EXPECT_EQ(promptsWhilePaused, 2);
  EXPECT_EQ(f.Files(f.Dest).size(), 6);
  EXPECT_EQ(f.Sink.Mode, psOK);
}

// A program before that fails cancels the run before anything is copied.
TEST(BackupRun, FailingProgramBeforeStopsTheRun) {
  RunFixture f;
  f.Task.BuPreCmd.Command = QStringLiteral("/bin/false");
  f.Task.BuPreCmd.Wait = epEnabled | 10;
  f.Task.BuPreCmd.ErrorLevel = 1;
  const TBackupRunResult r = f.Run();
  EXPECT_EQ(r.ExitCode, 4);
  EXPECT_TRUE(r.Failed);
  EXPECT_FALSE(QFileInfo::exists(f.Dest));
  EXPECT_TRUE(f.LogText().contains(QStringLiteral("==> End"))) << f.LogText().toStdString();
  EXPECT_FALSE(LockFileExists(SettingsDir));
}

TEST(BackupRun, TimeSlotsOfTheCommandLine) {
  {
    RunFixture f;
    f.Context.Options.CmdTmPeriod.Mode = tmError;
    const TBackupRunResult r = f.Run();
    EXPECT_EQ(r.ExitCode, 4);
    EXPECT_TRUE(f.LogText().contains(QStringLiteral("Invalid time slot from command line!")));
  }
  {
    // Only a run that may ask can have its slot chosen; an exception from
    // there (or anywhere in the run) fails the run, never the program.
    RunFixture f;
    f.Context.Interaction = iaPrompt;
    f.Context.Options.CmdTmPeriod.Mode = tmPrompt;
    f.Context.SelectTimeSlot = [](TTimePeriod &) -> bool { throw Exception("slot dialog broke"); };
    const TBackupRunResult r = f.Run();
    EXPECT_EQ(r.ExitCode, 4);
    EXPECT_TRUE(r.Failed);
    EXPECT_TRUE(f.LogText().contains(QStringLiteral("Unexpected error during backup (slot dialog")))
        << f.LogText().toStdString();
    EXPECT_FALSE(LockFileExists(SettingsDir));
  }
}

// The password of a task that stores none is asked as a new one (typed
// twice, with the settings' minimum length); a cancelled question: no
// backup, an error exit code. A quiet run never asks.
TEST(BackupRun, CancelledPasswordPromptFails) {
  RunFixture f;
  f.Task.Encrypt = 1;
  f.Context.Interaction = iaPrompt;
  const qint32 savedMin = ProgramSettings.OtherSettings.MinPwdLength;
  ProgramSettings.OtherSettings.MinPwdLength = 9;
  int asked = 0, minLength = -1;
  f.Ui.OnAskNewPassword = [&](const QString &, const QString &, int MinLength, QString &) {
    ++asked;
    minLength = MinLength;
    return false;
  };
  const TBackupRunResult r = f.Run();
  ProgramSettings.OtherSettings.MinPwdLength = savedMin;
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(minLength, 9);
  EXPECT_EQ(r.ExitCode, 5);
  EXPECT_TRUE(r.Failed);
  EXPECT_FALSE(QFileInfo::exists(f.Dest));
  EXPECT_TRUE(f.LogText().contains(QStringLiteral("Canceled by user")));
}

TEST(BackupRun, AQuietRunNeverAsksForThePassword) {
  for (TInteraction mode : {iaDelay, iaQuiet, iaQuietError, iaNone}) {
    RunFixture f;
    f.Task.Encrypt = 1;
    f.Context.Interaction = mode;
    int asked = 0;
    f.Ui.OnAskNewPassword = [&](const QString &, const QString &, int, QString &) {
      ++asked;
      return true;
    };
    f.Ui.OnAskPassword = [&](const QString &, const QString &, QString &) {
      ++asked;
      return true;
    };
    const TBackupRunResult r = f.Run();
    EXPECT_EQ(asked, 0) << int(mode);
    EXPECT_EQ(r.ExitCode, 6) << int(mode);
    EXPECT_FALSE(QFileInfo::exists(f.Dest));
  }
}

// The single archive keeps its predecessors as numbered security copies;
// with a history of one the previous archive is kept once.
TEST(BackupRun, SingleArchiveKeepsSecurityCopies) {
  for (int depth : {1, 3}) {
    SCOPED_TRACE(depth);
    RunFixture f;
    f.Task.DestMode = 4;
    f.Task.ZipName = QStringLiteral("all");
    f.Task.BakFiles = true;
    f.Task.BakSec.FileSuffix = QStringLiteral("bak-#");
    f.Task.BakSec.MaxHist = depth;
    for (int run = 1; run <= 4; ++run) {
      TestEnv::writeFile(f.Src + QStringLiteral("/run.txt"), QByteArray::number(run));
      const TBackupRunResult r = f.Run();
      ASSERT_EQ(r.ExitCode, 0) << f.LogText().toStdString();
    }
    QStringList expected{QStringLiteral("all.bak-01.zip"), QStringLiteral("all.zip")};
    if (depth == 3)
      expected << QStringLiteral("all.bak-02.zip") << QStringLiteral("all.bak-03.zip");
    expected.sort();
    QStringList files = f.Files(f.Dest);
    EXPECT_EQ(files, expected);
    // The newest copy is the archive of the run before the last.
    EXPECT_EQ(TestEnv::run("unzip", {"-p", f.Dest + QStringLiteral("/all.bak-01.zip"),
                                     f.Src.mid(1) + QStringLiteral("/run.txt")})
                  .out,
              "3");
  }
}

// Where the system makes no snapshots the run says so and reads the files
// as they are.
TEST(BackupRun, ShadowCopyWhereThereIsNone) {
  RunFixture f;
  f.Task.UseVss = true;
  const TBackupRunResult r = f.Run();
  EXPECT_EQ(r.ExitCode, 0) << f.LogText().toStdString();
  EXPECT_EQ(f.Files(f.Dest + QStringLiteral("/Docs")).size(), 6);
  const QString log = f.LogText();
  EXPECT_TRUE(log.contains(QStringLiteral("Creating a snapshot for volume")));
  if (!log.contains(QStringLiteral("Snapshot was created"))) {
    EXPECT_TRUE(log.contains(QStringLiteral("failed!"))) << log.toStdString();
  }
}

// The mail report of a run: its headers, the lines of every entry and the
// summary, delivered to a real server.
TEST(BackupRun, MailReportAfterTheRun) {
  if (!TestEnv::haveSmtpServer()) GTEST_SKIP() << "python3-aiosmtpd missing";
  TestEnv::SmtpTestServer server({});
  ASSERT_GT(server.Port(), 0);
  RunFixture f;
  f.Task.MailMode = mmAlways;
  TestEnv::mailToServer(f.Task.MailData, server);
  const TBackupRunResult r = f.Run();
  ASSERT_EQ(r.ExitCode, 0) << f.LogText().toStdString();
  const QList<QJsonObject> messages = server.Events(QStringLiteral("message"));
  ASSERT_EQ(messages.size(), 1);
  const QJsonObject mail = TestEnv::parseMail(messages[0].value("file").toString());
  EXPECT_TRUE(mail.value("headers").toObject().value("Subject").toString().contains("Backup on"));
  const QString body =
      QString::fromUtf8(TestEnv::partData(mail.value("parts").toArray().at(0).toObject()));
  EXPECT_TRUE(body.contains(QStringLiteral("Backup task: ") + f.TaskFile));
  for (const char *line : {"  Source: ", "    => Status: 6 files copied",
                           "  Status: OK - Elapsed time: ", "Backup: 6 of 6 files copied"})
    EXPECT_TRUE(body.contains(QLatin1String(line))) << line << "\n" << body.toStdString();
}
