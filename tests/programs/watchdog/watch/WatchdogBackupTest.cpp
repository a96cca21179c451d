// The watchdog's backup passes over fixture entries: destinations, the
// ".bak-N" versions, compression, the daily log, missing destinations, and
// whole runs with the real watch.
#include "WatchTestHelpers.h"
#include "WatchdogMonitor.h"

#include "CvUtils.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <ostream>

// GoogleTest finds this through argument-dependent lookup, so it has to stand in QString's own
// namespace, the global one. Failed comparisons then show quoted text.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

using namespace TestEnv;

namespace {

// A monitored folder, a destination and a monitor with one entry
// ("full structure" layout, plain copies).
struct Fixture {
  // Only the source folder is made here. The task file is not written, so a test that starts
  // monitoring has to write task.buj first, and the destination folder is left for the first pass.
  Fixture() {
    Root = makeTempDir("wd");
    Src = Root + "/src";
    Dest = Root + "/dest/";
    QDir().mkpath(Src);
    Task = Monitor.AddTask(Root + "/task.buj", Src);
    Task->DestDir = Dest;
    Task->DestMode = 1;
    QObject::connect(&Monitor, &TWatchdogMonitor::LogLine,
                     [this](const QString &Line) { Log << Line; });
  }
  // Where the backup of a source file goes in the full-structure layout.
  QString Backup(const QString &Rel) const {
    // Dest already ends in a slash, so the source must lose its leading one. With drive "/",
    // "/tmp/wd/src/a.txt" loses one character and gives Dest + "tmp/wd/src/a.txt". With a longer
    // drive the cut takes the drive and the slash after it.
    const QString source = Src + "/" + Rel;
    const QString drive = DriveOfPath(source);
    return Dest + source.mid(drive == "/" ? 1 : drive.size() + 1);
  }
  // Puts the name straight into the entry's list, as a watch would after a change. The monitor
  // does not see that addition by itself, so RecountFiles has to follow for FileCount to be right.
  void Change(const QString &Rel, const QByteArray &Data) {
    writeFile(Src + "/" + Rel, Data);
    Task->FileList.Add(Rel);
    Monitor.RecountFiles();
  }
  // Three spaces before the arrow pick out the line written for each copied file. The summary line
  // has "  ==> " and does not match.
  QStringList Reports() const { return Log.filter("   => "); }

  QString Root, Src, Dest;
  TWatchdogMonitor Monitor;
  TMonTask *Task;
  QStringList Log;
};

}  // namespace

TEST(WatchdogBackupTest, DestinationFilesFollowTheLayout) {
  const QTime at(14, 5);
  // Full structure: the source below its drive; "%hour%" the hour.
  const QString drive = DriveOfPath("/srv/data/a.txt");
  const QString rest = QString("/srv/data/a.txt").mid(drive == "/" ? 1 : drive.size() + 1);
  // An empty drive name selects the full structure. With drive "/", rest is "srv/data/a.txt" and
  // the result "/save/14/srv/data/a.txt"; the placeholder is recognised in capitals too.
  EXPECT_EQ(WatchdogDestFile("/save/%HOUR%/", "", "/srv/data/a.txt", at), "/save/14/" + rest);
  // Separate folders for drives: the drive's folder first.
  EXPECT_EQ(WatchdogDestFile("/save/", "Drv?", "/srv/data/a.txt", at),
            "/save/" + MakeDriveDirName("Drv?", drive) + rest);
  // The version goes before the last extension, and the compression suffix after everything. A dot
  // in a folder name such as "/d.x" must not be taken for the start of an extension.
  EXPECT_EQ(WatchdogVersionName("/d/report", 1, ""), "/d/report.bak-1");
  EXPECT_EQ(WatchdogVersionName("/d/report.docx", 3, ".gz"), "/d/report.bak-3.docx.gz");
  EXPECT_EQ(WatchdogVersionName("/d.x/Makefile", 1, ""), "/d.x/Makefile.bak-1");
}

TEST(WatchdogBackupTest, ChangedFileKeepsItsOlderVersions) {
  Fixture f;
  f.Task->RetainBak = 2;
  f.Monitor.Settings.WriteLog = true;
  f.Monitor.Settings.LogDir = f.Root;
  f.Change("a.txt", "one");
  // With true the call returns only when the copies are done, which is why the files can be read
  // on the next lines.
  f.Monitor.StartBackups(true);
  const QString a = f.Backup("a.txt");
  EXPECT_EQ(readFile(a), "one");
  EXPECT_EQ(f.Task->FileList.Count(), 0);
  EXPECT_EQ(f.Monitor.FileCount(), 0);
  f.Change("a.txt", "two");
  f.Monitor.StartBackups(true);
  f.Change("a.txt", "three");
  f.Monitor.StartBackups(true);
  // After three passes the copy holds "three", and the older contents have moved on by one version
  // each: "two" is .bak-1 and "one" is .bak-2.
  EXPECT_EQ(readFile(a), "three");
  EXPECT_EQ(readFile(f.Backup("a.bak-1.txt")), "two");
  EXPECT_EQ(readFile(f.Backup("a.bak-2.txt")), "one");
  // The fourth pass moves "three" to .bak-1 and "two" to .bak-2. With RetainBak at 2 there is no
  // place left for "one", so it is dropped and no .bak-3 appears.
  f.Change("a.txt", "four");
  f.Monitor.StartBackups(true);
  EXPECT_EQ(readFile(f.Backup("a.bak-2.txt")), "two");
  EXPECT_FALSE(QFile::exists(a + ".tmp"));
  EXPECT_FALSE(QFile::exists(f.Backup("a.bak-3.txt")));

  const QStringList reports = f.Reports();
  ASSERT_EQ(reports.size(), 4);
  const QString head = "   => 01: " + f.Src + "/a.txt => " + f.Dest;
  // The "(+N)" counts the older versions kept beside the copy: none after the first pass, one
  // after the second, two after the fourth.
  EXPECT_EQ(reports[0], head + " (task.buj)");
  EXPECT_EQ(reports[1], head + " (+1) (task.buj)");
  EXPECT_EQ(reports[3], head + " (+2) (task.buj)");
  EXPECT_TRUE(f.Log[0].endsWith("  ==> 1 file need to be backed up")) << f.Log[0].toStdString();

  // The daily log: a byte-order mark, then the same lines.
  EXPECT_FALSE(f.Monitor.LogOpen());
  const QByteArray log = readFile(f.Monitor.DailyLogName(QDateTime::currentDateTime()));
  ASSERT_TRUE(log.startsWith("\xEF\xBB\xBF"));
  // The mark takes three bytes. Each logged line ends in a newline, the last one too, hence the
  // one added after the join.
  EXPECT_EQ(QString::fromUtf8(log.mid(3)), f.Log.join("\n") + "\n");
}

TEST(WatchdogBackupTest, WithoutVersionsTheCopyIsReplacedWhole) {
  Fixture f;
  f.Change("sub/b.txt", "old");
  f.Monitor.StartBackups(true);
  f.Change("sub/b.txt", "new contents");
  f.Monitor.StartBackups(true);
  EXPECT_EQ(readFile(f.Backup("sub/b.txt")), "new contents");
  // Listing the whole folder shows that neither an older version nor a temporary file stayed
  // beside the copy.
  EXPECT_EQ(QDir(QFileInfo(f.Backup("sub/b.txt")).path()).entryList(QDir::Files),
            QStringList({"b.txt"}));
  EXPECT_EQ(f.Reports().last(), "   => 01: " + f.Src + "/sub/b.txt => " + f.Dest + " (task.buj)");
}

TEST(WatchdogBackupTest, GzipAndZipLeaveTheListedTypesUncompressed) {
  if (!haveProgram("gzip") || !haveProgram("unzip") || !haveProgram("zipinfo"))
    GTEST_SKIP() << "gzip, unzip or zipinfo missing";
  Fixture f;
  f.Task->NoCompCommaText = "jpg,png";
  f.Task->Compress = 1;
  f.Task->RetainBak = 1;
  // 1200 bytes of repeated text, which compresses well, so the zip check further down can expect
  // "deflated".
  const QByteArray text = QByteArray("notes ").repeated(200);
  f.Change("photo.jpg", "JPEGDATA");
  f.Change("notes.txt", text);
  f.Monitor.StartBackups(true);
  // With gzip a listed type is copied as it is and keeps its plain name, without ".gz".
  EXPECT_EQ(readFile(f.Backup("photo.jpg")), "JPEGDATA");
  EXPECT_EQ(run("gzip", {"-dc", f.Backup("notes.txt.gz")}).out, text);
  // A second version of a compressed file.
  f.Change("notes.txt", "second");
  f.Monitor.StartBackups(true);
  EXPECT_EQ(run("gzip", {"-dc", f.Backup("notes.txt.gz")}).out, "second");
  EXPECT_EQ(run("gzip", {"-dc", f.Backup("notes.bak-1.txt.gz")}).out, text);

  // With zip a listed type still goes into an archive, but is stored there uncompressed. The new
  // photo data is 400 repetitive bytes that would shrink, so "stored" can only come from the type
  // list.
  f.Task->Compress = 2;
  f.Change("photo.jpg", QByteArray("JPEG").repeated(100));
  f.Change("notes.txt", text);
  f.Monitor.StartBackups(true);
  for (const char *name : {"photo.jpg.zip", "notes.txt.zip"})
    EXPECT_EQ(run("unzip", {"-tq", f.Backup(name)}).exitCode, 0) << name;
  EXPECT_TRUE(run("zipinfo", {"-v", f.Backup("photo.jpg.zip")}).out.contains("stored"));
  EXPECT_TRUE(run("zipinfo", {"-v", f.Backup("notes.txt.zip")}).out.contains("deflated"));
  EXPECT_EQ(run("unzip", {"-p", f.Backup("notes.txt.zip")}).out, text);

  // An empty list: every file compressed.
  f.Task->Compress = 1;
  f.Task->NoCompCommaText.clear();
  f.Change("photo.jpg", "again");
  f.Monitor.StartBackups(true);
  EXPECT_EQ(run("gzip", {"-dc", f.Backup("photo.jpg.gz")}).out, "again");
}

TEST(WatchdogBackupTest, MissingDestinationKeepsTheChangesAndWarns) {
  Fixture f;
  f.Task->DestDir = ":CvNoSuchLabel:/backup/";
  f.Change("a.txt", "a");
  // The text stays empty until the count of failed passes exceeds the limit: passes 1 to 3 give
  // nothing with a limit of 3, pass 4 gives the warning.
  for (int pass = 1; pass <= 4; ++pass) {
    f.Monitor.StartBackups(true);
    EXPECT_EQ(f.Task->ErrCount, pass);
    EXPECT_EQ(f.Monitor.DestinationMissingText(3).isEmpty(), pass <= 3) << pass;
  }
  // Four failed passes have not taken the name off the list, so a later pass can still copy it.
  EXPECT_EQ(f.Task->FileList.Items(), QStringList({"a.txt"}));
  EXPECT_TRUE(f.Log.last().endsWith(" - 01: Drive \"CvNoSuchLabel\" not ready!"))
      << f.Log.last().toStdString();
  EXPECT_TRUE(f.Log.last().startsWith(" *** "));
  EXPECT_EQ(f.Monitor.DestinationMissingText(3),
            "Backup destination \":CvNoSuchLabel:/backup/\" not available!\n"
            "Monitored directory \"01: " +
                f.Src +
                "\"\nThis was the case with the last 4 backups.\n"
                "Please check that the backup medium is connected correctly!");
  // With a limit of 0 the sentence with the number of backups is left out, although the count
  // still stands at 4.
  EXPECT_FALSE(f.Monitor.DestinationMissingText(0).contains("last"));
  // Back again: the pass copies and the count starts anew.
  f.Task->DestDir = f.Dest;
  f.Monitor.StartBackups(true);
  EXPECT_EQ(f.Task->ErrCount, 0);
  EXPECT_EQ(readFile(f.Backup("a.txt")), "a");
  EXPECT_TRUE(f.Monitor.DestinationMissingText(0).isEmpty());
}

TEST(WatchdogBackupTest, PassDueWhileTheEntrysBackupRunsLeavesItsChangesPending) {
  Fixture f;
  f.Change("first.txt", "1");
  // With false the call returns while the entry's thread still exists.
  f.Monitor.StartBackups(false);
  ASSERT_TRUE(f.Task->BuThread);          // freed only once its end is served
  EXPECT_EQ(f.Task->RunStatus(), rsOff);  // not monitoring
  // No events are handled between the two passes, so the entry counts as busy even if its thread
  // has finished copying. The second pass must then skip it and leave second.txt in the list.
  f.Change("second.txt", "2");
  f.Monitor.StartBackups(false);
  EXPECT_EQ(f.Task->FileList.Items(), QStringList({"second.txt"}));
  EXPECT_EQ(f.Monitor.FileCount(), 1);
  // Waiting ends the first backup only. It does not make up for the skipped pass, so second.txt is
  // copied by the next StartBackups.
  f.Monitor.WaitForBackups();
  EXPECT_FALSE(QFile::exists(f.Backup("second.txt")));
  f.Monitor.StartBackups(true);
  EXPECT_EQ(readFile(f.Backup("second.txt")), "2");
  EXPECT_EQ(f.Reports().size(), 2);
}

TEST(WatchdogBackupTest, FailedFilesAreReportedAndTheOthersCopied) {
  Fixture f;
  f.Change("good.txt", "g");
  // Listed but never written, so the copy has no source to open.
  f.Task->FileList.Add("vanished.txt");
  TMatchList names = f.Task->FileList;
  // Added by hand, past the check that AddPendingNames makes, so that the thread's own check has
  // to refuse it. The file outside does exist, which rules out a refusal merely because it is
  // missing.
  names.Add("../outside.txt");
  writeFile(f.Root + "/outside.txt", "secret");
  TBackupThread thread(3, "t.buj", f.Dest, f.Src, "", "", names, 0, 0);
  QStringList reports;
  QObject::connect(&thread, &TBackupThread::StringMsg, [&](const QString &M) { reports << M; });
  thread.start();
  // One report for each name, copied or failed: 1 + 2 = 3.
  ASSERT_TRUE(WatchRecorder::WaitUntil([&] { return reports.size() == 3; }));
  EXPECT_EQ(thread.Copied(), 1);
  EXPECT_EQ(thread.Failed(), 2);
  EXPECT_EQ(readFile(f.Backup("good.txt")), "g");
  ASSERT_EQ(reports.filter("\n  *** ").size(), 2);
  // The list is sorted, and a leading dot comes before letters, so the refused name is reported
  // first.
  EXPECT_TRUE(reports[0].contains("leaves the monitored folder")) << reports[0].toStdString();
  EXPECT_FALSE(QFile::exists(f.Backup("../outside.txt")));
}

TEST(WatchdogBackupTest, WatchedEntryCollectsAndBacksUpEveryChange) {
  Fixture f;
  // StartMonitoring reads the entry's settings from this file, so it has to be written before.
  writeFile(f.Root + "/task.buj",
            QString("[Global]\nDestination=%1\nDestMode=1\nDirCount=1\n[Dir000]\nSource=%2\n"
                    "BackupMode=1\nExclude=tmp\n")
                .arg(f.Dest, f.Src)
                .toUtf8());
  // Already there when the watch starts, so it is no change and must not be backed up.
  writeFile(f.Src + "/kept.txt", "k");
  f.Task->RetainBak = 1;
  // Set before the start, since the watch is created there. A watch that polls then scans every 20
  // ms.
  f.Monitor.ConfigureWatch = [](TDirectoryWatch &W) { W.SetPollInterval(20); };
  ASSERT_TRUE(f.Monitor.StartMonitoring());
  ASSERT_TRUE(f.Task->DirWatch);
  // An entry cannot be switched off while monitoring runs.
  EXPECT_FALSE(f.Monitor.SetTaskEnabled(0, false));
  EXPECT_EQ(f.Task->RunStatus(), rsWatch);
  WatchRecorder ready;
  // Attached after the start, so the first Ready must still be waiting in the event loop. Handling
  // events before this line could lose it, and WaitReady would run into its time limit.
  ready.Attach(*f.Task->DirWatch);
  ASSERT_TRUE(ready.WaitReady(1));

  writeFile(f.Src + "/a.txt", "a");
  writeFile(f.Src + "/skip.tmp", "t");
  // The folders are new to the watch, so b.txt is found only if the watch also looks into folders
  // made after it started.
  QDir().mkpath(f.Src + "/new/deep");
  writeFile(f.Src + "/new/deep/b.txt", "b");
  writeFile(f.Src + "/gone.txt", "g");
  QFile::remove(f.Src + "/gone.txt");
  writeFile(f.Src + "/draft.txt", "d");
  QFile::rename(f.Src + "/draft.txt", f.Src + "/final.txt");
  ASSERT_TRUE(
      WatchRecorder::WaitUntil([&] { return f.Task->FileList.Contains("new/deep/b.txt"); }));
  ASSERT_TRUE(WatchRecorder::WaitUntil([&] { return f.Task->FileList.Contains("a.txt"); }));
  // The exact list below is settled only when the deletion and the rename have been handled too,
  // so both are waited for.
  ASSERT_TRUE(ready.WaitFor(waRemoved, "gone.txt"));
  ASSERT_TRUE(ready.WaitFor(waRenamedNew, "final.txt"));
  // Made and deleted: never listed; renamed: under its new name only.
  EXPECT_EQ(f.Task->FileList.Items(), QStringList({"a.txt", "final.txt", "new/deep/b.txt"}));
  EXPECT_EQ(f.Monitor.FileCount(), 3);
  f.Monitor.StartBackups(true);
  EXPECT_EQ(readFile(f.Backup("new/deep/b.txt")), "b");
  EXPECT_FALSE(QFile::exists(f.Backup("kept.txt")));

  // A queue overflow: the rescan lists what the lost events would have.
  f.Task->DirWatch->SetHoldReading(true);
  // Each round makes and deletes a file, which is at least two events. A limit of 16384 gives 8203
  // rounds and 16406 events, more than the queue holds. The names end in ".tmp", which the entry
  // excludes, so the burst itself lists nothing.
  for (int i = 0; i <= QueuedEventLimit() / 2 + 10; ++i) {
    writeFile(f.Src + QString("/burst%1.tmp").arg(i), "b");
    QFile::remove(f.Src + QString("/burst%1.tmp").arg(i));
  }
  // Written while the queue is already full, so its event is lost and only the rescan can find the
  // change.
  writeFile(f.Src + "/a.txt", "a2");
  f.Task->DirWatch->SetHoldReading(false);
  // The watch reports Ready a second time once the rescan is done. Only a.txt differs from what
  // was known; the files already backed up do not come back.
  ASSERT_TRUE(ready.WaitReady(2));
  EXPECT_EQ(f.Task->FileList.Items(), QStringList({"a.txt"}));
  EXPECT_FALSE(f.Task->WatchError.isEmpty());
  EXPECT_FALSE(f.Log.filter(" - 01: ").isEmpty());
  f.Monitor.StartBackups(true);
  EXPECT_EQ(readFile(f.Backup("a.txt")), "a2");
  EXPECT_EQ(readFile(f.Backup("a.bak-1.txt")), "a");
  // Stopping gives what is still pending its last pass.
  writeFile(f.Src + "/last.txt", "l");
  ASSERT_TRUE(WatchRecorder::WaitUntil([&] { return f.Monitor.FileCount() == 1; }));
  // Nothing else starts a backup for last.txt, so its copy must come from the stop itself, which
  // also waits for it.
  f.Monitor.StopMonitoring();
  EXPECT_EQ(f.Task->RunStatus(), rsOff);
  EXPECT_EQ(readFile(f.Backup("last.txt")), "l");
  EXPECT_EQ(f.Monitor.FileCount(), 0);
}

TEST(WatchdogBackupTest, MonitoringNeedsAUsableEntry) {
  Fixture f;
  // This task has an unsuitable placeholder and no source section, so the only entry is invalid
  // and there is nothing to monitor.
  writeFile(f.Root + "/task.buj", "[Global]\nDestination=/b/%date%\nDirCount=1\n");
  EXPECT_FALSE(f.Monitor.StartMonitoring());
  EXPECT_FALSE(f.Monitor.Monitoring());
  EXPECT_EQ(f.Task->MonStatus, mtInvalid);
  EXPECT_EQ(f.Log,
            QStringList({"The backup task \"" + f.Root + "/task.buj\" has invalid settings!"}));
  // A folder that went: the entry is left out, and says why.
  TMonTask *gone = f.Monitor.AddTask(f.Root + "/task2.buj", f.Root + "/gone");
  writeFile(gone->BuTask, QString("[Global]\nDestination=/b/\nDirCount=1\n[Dir000]\nSource=%1\n")
                              .arg(gone->Dir)
                              .toUtf8());
  // The first entry is still invalid, so with the second one left out no usable entry remains.
  EXPECT_FALSE(f.Monitor.StartMonitoring());
  EXPECT_EQ(gone->MonStatus, mtInvalid);
  EXPECT_EQ(f.Log.last(), "Directory \"" + gone->Dir + "\" not found!");
}
