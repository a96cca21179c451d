// The watchdog's entries: whether a task file suits it, what it reads from
// the task, which changes go into the change list.
#include "WatchTestHelpers.h"
#include "WatchdogTask.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

using namespace TestEnv;

namespace {

// Each call overwrites the same task.buj in Folder, so a task has to be read before the next one
// is written.
QString Task(const QString &Folder, const QString &Text) {
  const QString file = Folder + "/task.buj";
  writeFile(file, Text.toUtf8());
  return file;
}

}  // namespace

TEST(WatchdogTaskTest, CheckTaskFileTellsWhatSuitsTheWatchdog) {
  const QString dir = makeTempDir();
  // Both separate folders for drives (0) and the full structure (1) suit, while DestMode 2, FTP
  // and encryption do not. The hour is the one placeholder allowed, in any case of letters and
  // more than once; a "%date%" beside it still rules the task out.
  const struct {
    const char *Global;
    int Expected;
  } cases[] = {
      {"Destination=/b/\nDestMode=1", ctUsable},     {"Destination=/b/\nDestMode=0", ctUsable},
      {"Destination=/b/%HOUR%/", ctUsable},          {"Destination=/b/%hour%/%Hour%", ctUsable},
      {"Destination=/b/%date%/", ctUnsuitable},      {"Destination=/b/%hour%/%date%", ctUnsuitable},
      {"Destination=/b/\nDestMode=2", ctUnsuitable}, {"Destination=/b/\nFtpBackup=1", ctUnsuitable},
      {"Destination=/b/\nEncrypt=1", ctUnsuitable},
  };
  for (const auto &c : cases) {
    const QString file = Task(dir, QString("[Global]\n") + c.Global + "\n");
    EXPECT_EQ(CheckTaskFile(file), c.Expected) << c.Global;
  }
  EXPECT_EQ(CheckTaskFile(dir + "/none.buj"), ctMissing);

  // With the sources: only existing ones, each with its section's index;
  // a task without entries cannot be used.
  QDir().mkpath(dir + "/src0");
  QDir().mkpath(dir + "/src2");
  // Four entries are announced, but the second source is missing on disk and the fourth section is
  // not there. The index must stay that of the section, so src2 is reported as 2 and not as the
  // second hit, 1.
  const QString file = Task(dir, QString("[Global]\nDestination=/b/\nDirCount=4\n"
                                         "[Dir000]\nSource=%1/src0\n"
                                         "[Dir001]\nSource=%1/gone\n"
                                         "[Dir002]\nSource=%1/src2\n")
                                     .arg(dir));
  QList<QPair<QString, int>> sources;
  EXPECT_EQ(CheckTaskFile(file, &sources), ctUsable);
  EXPECT_EQ(sources, (QList<QPair<QString, int>>{{dir + "/src0", 0}, {dir + "/src2", 2}}));
  sources.clear();
  // Without the sources argument such a task counts as usable, as the cases above show. Asking for
  // the sources is what makes the absence of entries a reason to refuse it.
  EXPECT_EQ(CheckTaskFile(Task(dir, "[Global]\nDestination=/b/\n"), &sources), ctUnsuitable);

  const QString text = TaskConditionsText("/t/x.buj");
  EXPECT_EQ(text,
            "The backup task \"/t/x.buj\" has invalid settings!\r\n"
            "The following conditions must be met for CvWatchdog:\r\n"
            "Backup method: Separate files - Separate directories for drives\r\n"
            "or Original full directory structure, no FTP, no encryption, no placeholders");
}

TEST(WatchdogTaskTest, ReadTaskSettingsTakesTheEntrysSettings) {
  const QString dir = makeTempDir();
  const QString src = dir + "/src";
  QDir().mkpath(src);
  // The wanted folder stands in the second section, so the entry has to be found by its source
  // path and not by position. It is also the last section, so lines appended to head belong to it.
  const QString head = QString(
                           "[Global]\nDestination=/b\nDirCount=2\n"
                           "[Dir000]\nSource=/elsewhere\n[Dir001]\nSource=%1\n")
                           .arg(src);
  TWatchdogDefaults defaults{"Drv?", "jpg,zip"};
  QStringList log;
  const auto logger = [&log](const QString &L) { log << L; };

  {
    TMonTask task(Task(dir, head + "Include=txt,doc\nFilter=*.*\n"), src);
    ASSERT_EQ(ReadTaskSettings(task, defaults, logger), 0);
    // The closing slash is added on reading, so later code can append names directly.
    EXPECT_EQ(task.DestDir, "/b/");
    EXPECT_EQ(task.DestMode, 0);
    EXPECT_EQ(task.DrvId, "Drv?");
    EXPECT_EQ(task.Compress, 0);
    // The task names no types of its own and gets the default list.
    EXPECT_EQ(task.NoCompCommaText, "jpg,zip");
    EXPECT_TRUE(task.MonFilter.IncludeExts);
    EXPECT_EQ(task.MonFilter.ExtList.Items(), QStringList({"doc", "txt"}));
    // "*.*" lets every file through and therefore counts as no filter.
    EXPECT_EQ(task.MonFilter.FileFilter.Mode(), fmOff);
    EXPECT_EQ(task.MonFilter.SubDirFilter.Mode(), fmOff);
    EXPECT_EQ(task.MonStatus, mtEnabled);
  }
  // "NoCompTypes=#" stands for an empty list, while a missing key brings the default one.
  // CompressAsZip has no effect unless Compress is set as well. In the full structure (DestMode=1)
  // the drive name stays empty even if the task gives one.
  const struct {
    const char *Global;
    int Compress;
    const char *NoComp;
    const char *DrvId;
  } globals[] = {
      {"Compress=1", 1, "jpg,zip", "Drv?"},
      {"Compress=1\nCompressAsZip=1\nNoCompTypes=#", 2, "", "Drv?"},
      {"CompressAsZip=1\nNoCompTypes=pdf", 0, "pdf", "Drv?"},
      {"DestMode=1\nDriveId=X?", 0, "jpg,zip", ""},
      {"DriveId=Disk-?", 0, "jpg,zip", "Disk-?"},
  };
  for (const auto &g : globals) {
    QString text = head;
    // These keys belong to [Global], so they are inserted behind DirCount; appended to the text
    // they would land in [Dir001].
    text.replace("DirCount=2\n", QString("DirCount=2\n") + g.Global + "\n");
    TMonTask task(Task(dir, text), src);
    ASSERT_EQ(ReadTaskSettings(task, defaults, logger), 0) << g.Global;
    EXPECT_EQ(task.Compress, g.Compress) << g.Global;
    EXPECT_EQ(task.NoCompCommaText, g.NoComp) << g.Global;
    EXPECT_EQ(task.DrvId, g.DrvId) << g.Global;
  }
  {
    // Sub-folders: only plain relative ones; the folder filter after "#" a
    // regular expression; the file filter's own mode.
    TMonTask task(Task(dir, head + "BackupMode=1\nExclude=tmp\nFilterMode=2\nFilter=~*\n"
                                   "IncludeDirs=1\nSubCount=4\nSubDir000=\"My Docs\"\n"
                                   "SubDir001=/etc\nSubDir002=a/../../x\nSubDir003=b/c/\n"
                                   "DirFilter=#^(keep|save)$\n"),
                  src);
    ASSERT_EQ(ReadTaskSettings(task, defaults, logger), 0);
    EXPECT_FALSE(task.MonFilter.IncludeExts);
    EXPECT_EQ(task.MonFilter.ExtList.Items(), QStringList({"tmp"}));
    EXPECT_EQ(task.MonFilter.FileFilter.Mode(), fmExclude);
    EXPECT_TRUE(task.MonFilter.IncludeSubDirs);
    // The absolute path and the one that climbs out through ".." are dropped. Quotes are removed,
    // and each folder ends in exactly one slash.
    EXPECT_EQ(task.MonFilter.SubDirList.Items(), QStringList({"b/c/", "My Docs/"}));
    EXPECT_TRUE(task.MonFilter.SubDirFilter.Regular());
    EXPECT_EQ(task.MonFilter.SubDirFilter.Mode(), fmInclude);
    EXPECT_TRUE(task.MonFilter.SubDirFilter.MatchesFilter("keep"));
    // The expression is anchored at both ends, so a longer name does not match.
    EXPECT_FALSE(task.MonFilter.SubDirFilter.MatchesFilter("keeper"));
  }
  {
    TMonTask task(Task(dir, head + "DirFilter=##x,y*\n"), src);
    ASSERT_EQ(ReadTaskSettings(task, defaults, logger), 0);
    // A doubled "#" does not announce a regular expression. The rest is read as wildcards, and
    // "yes" matches through "y*".
    EXPECT_FALSE(task.MonFilter.SubDirFilter.Regular());
    EXPECT_TRUE(task.MonFilter.SubDirFilter.MatchesFilter("yes"));
  }
  // None of the reads above logged anything, not even the one that dropped two sub-folders.
  EXPECT_TRUE(log.isEmpty()) << log.join("\n").toStdString();

  TMonTask other(Task(dir, head), dir + "/other");
  // A folder that is not among the task's sources gives 2, an invalid entry and one log line; so
  // does a missing task file below.
  EXPECT_EQ(ReadTaskSettings(other, defaults, logger), 2);
  EXPECT_EQ(other.MonStatus, mtInvalid);
  ASSERT_EQ(log.size(), 1);
  EXPECT_EQ(log[0], QString("Directory \"%1/other\" not specified in %1/task.buj!").arg(dir));
  TMonTask missing(dir + "/none.buj", src);
  EXPECT_EQ(ReadTaskSettings(missing, defaults, logger), 2);
  EXPECT_EQ(missing.MonStatus, mtInvalid);
  EXPECT_EQ(log.size(), 2);
}

TEST(WatchdogTaskTest, CollectChangeListsFilesThatPassTheFilters) {
  const QString dir = makeTempDir();
  QDir().mkpath(dir + "/folder");
  TMonTask task("/t.buj", dir);
  TMonFilter &f = task.MonFilter;
  // With false the listed types are the ones left out. "x.TMP" shows that case does not count.
  f.IncludeExts = false;
  f.ExtList.Add("tmp");
  f.FileFilter.SetMode(fmExclude);
  f.FileFilter.SetFilter("~*");
  f.IncludeSubDirs = false;
  // The closing slash makes this a folder and not a mere prefix: "cache/deep/c.txt" is left out,
  // "cached/c.txt" is listed.
  f.SubDirList.Add("cache/");
  f.SubDirFilter.SetMode(fmInclude);
  // Folders matching this filter are left out here, and each folder on the path is tested:
  // "a/out/e.txt" fails on its second part.
  f.SubDirFilter.SetFilter("build*|out");
  const struct {
    const char *Name;
    bool Listed;
  } cases[] = {
      {"a.txt", true},
      {"Makefile", true},
      {"x.TMP", false},
      {"~lock.txt", false},
      {"sub/b.txt", true},
      {"cache/c.txt", false},
      {"cache/deep/c.txt", false},
      {"cached/c.txt", true},
      {"build2/d.txt", false},
      {"a/out/e.txt", false},
      {"folder", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(task.CollectChange(waAdded, c.Name), c.Listed ? 1 : 0) << c.Name;
  // Each name once; removed and renamed-away names leave the list.
  EXPECT_EQ(task.CollectChange(waModified, "A.TXT"), 0);
  EXPECT_EQ(task.CollectChange(waRenamedNew, "new.txt"), 1);
  EXPECT_EQ(task.CollectChange(waRenamedOld, "new.txt"), -1);
  EXPECT_EQ(task.CollectChange(waRemoved, "a.txt"), -1);
  EXPECT_EQ(task.CollectChange(waRemoved, "a.txt"), 0);
  EXPECT_EQ(task.FileList.Items(), QStringList({"cached/c.txt", "Makefile", "sub/b.txt"}));

  // A destination inside the monitored folder: its backups are not changes.
  task.DestDir = dir + "/backup/";
  EXPECT_EQ(task.CollectChange(waAdded, "backup/home/a.txt"), 0);
  // Only the destination folder itself is left out, not a neighbour whose name starts alike.
  EXPECT_EQ(task.CollectChange(waAdded, "backup2/a.txt"), 1);
  task.DestDir = dir + "/bk/%hour%/";
  // Backups of other hours lie there too, so "bk/13/" has to be left out whatever the time of the
  // run.
  EXPECT_EQ(task.CollectChange(waAdded, "bk/13/a.txt"), 0);
  task.DestDir = "/";
  // The root contains every folder. Taking it as a destination to leave out would suppress all
  // changes.
  EXPECT_EQ(task.CollectChange(waAdded, "root.txt"), 1);

  // Including: only the listed types and folders.
  TMonTask only("/t.buj", dir);
  only.MonFilter.IncludeExts = true;
  only.MonFilter.ExtList.Add("txt");
  only.MonFilter.IncludeSubDirs = true;
  only.MonFilter.SubDirList.Add("docs/");
  EXPECT_EQ(only.CollectChange(waAdded, "docs/a.txt"), 1);
  EXPECT_EQ(only.CollectChange(waAdded, "docs/a.doc"), 0);
  // A file directly in the monitored folder lies in none of the listed sub-folders.
  EXPECT_EQ(only.CollectChange(waAdded, "top.txt"), 0);
}

TEST(WatchdogTaskTest, PendingNamesNeverLeaveTheirFolder) {
  TMonTask task("/t.buj", "/src");
  QStringList refused;
  // Returns how many names were new. The second "a.txt" is neither counted nor refused. Names are
  // judged by their text alone, so "./c" is refused although it stays inside, and the refused ones
  // keep their order.
  EXPECT_EQ(task.AddPendingNames(
                {"a.txt", "sub/b.txt", "/etc/passwd", "../x", "sub/../../y", "", "./c", "a.txt"},
                &refused),
            2);
  EXPECT_EQ(task.FileList.Items(), QStringList({"a.txt", "sub/b.txt"}));
  EXPECT_EQ(refused, QStringList({"/etc/passwd", "../x", "sub/../../y", "", "./c"}));
}
