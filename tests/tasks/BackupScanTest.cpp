/*
 * Checks the scan that counts what a backup would copy, from whole directory trees down to a
 * single folder listing. Real files, links and folders are made in temporary directories, and the
 * scan writes its counts and type lists back into the entry it is given. The large tree is
 * compared with a stored listing; smaller trees test missing sources, cancelling, directory
 * patterns and the archive state. Two things reach beyond one entry: the order of the task's
 * entries, where a missing source stops the rest, and the archive store, which is installed
 * globally and has to be taken out again.
 */
#include "BackupScan.h"

#include "ArchiveState.h"
#include "BackupDirPatterns.h"
#include "BackupFilters.h"
#include "BackupWalk.h"
#include "ExtendedAttributes.h"
#include "FileAttributes.h"
#include "ConsoleProgress.h"
#include "QtPrinters.h"
#include "SysError.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSet>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

QByteArray Path(const QString &p) { return QFile::encodeName(p); }

// The content does not matter to the scans; the size does, as the expected byte totals are sums of
// these sizes.
void Write(const QString &path, qint64 size) { TestEnv::writeFile(path, QByteArray(size, 'x')); }

// Sets access and modification time alike, to whole seconds.
void SetTime(const QString &path, const QDateTime &t) {
  const timeval times[2] = {{t.toSecsSinceEpoch(), 0}, {t.toSecsSinceEpoch(), 0}};
  ::utimes(Path(path).constData(), times);
}

// The tree every scan here works on:
//   readme (no extension), .hidden.cfg, a.doc, b.DOC, c.txt, old.txt (2020),
//   big.bin, sub1/{d.doc, e.tmp, deep/f.doc, loop -> the source itself},
//   sub2/{g.txt, inner/h.txt}, linked -> sub2, noread/i.txt (unreadable),
//   ext -> ../outside/{o.txt}
void MakeTree(const QString &f) {
  // The folder "outside" is made next to the source, not in it, so the link "ext" really leads out
  // of the scanned tree.
  const QString s = f + "/src";
  Write(s + "/readme", 10);
  Write(s + "/.hidden.cfg", 20);
  Write(s + "/a.doc", 100);
  Write(s + "/b.DOC", 200);
  Write(s + "/c.txt", 5);
  Write(s + "/old.txt", 6);
  // The other files keep the time at which they were just made, so this is the one file that a
  // limit of 30 days refuses by its age.
  SetTime(s + "/old.txt", QDateTime(QDate(2020, 1, 1), QTime(12, 0)));
  Write(s + "/big.bin", 5000);
  Write(s + "/sub1/d.doc", 50);
  Write(s + "/sub1/e.tmp", 7);
  Write(s + "/sub1/deep/f.doc", 60);
  ::symlink(Path(s).constData(), Path(s + "/sub1/loop").constData());
  Write(s + "/sub2/g.txt", 8);
  Write(s + "/sub2/inner/h.txt", 9);
  ::symlink("sub2", Path(s + "/linked").constData());
  Write(f + "/outside/o.txt", 12);
  ::symlink("../outside", Path(s + "/ext").constData());
  ::chmod(Path(f + "/outside").constData(), 0755);
  // The file has to be written before the folder loses its permissions; afterwards an ordinary
  // account could not create it.
  Write(s + "/noread/i.txt", 11);
  ::chmod(Path(s + "/noread").constData(), 0);
  // Fixed modes keep the tree readable for another account whatever the umask was. The folder
  // noread is left out on purpose.
  for (const char *d : {"", "/sub1", "/sub1/deep", "/sub2", "/sub2/inner"})
    ::chmod(Path(s + d).constData(), 0755);
}

// Gives each type as "TYPE(files/bytes)". The list is passed by value, so sorting it here leaves
// the caller's order alone.
QString Types(TTypeList list) {
  list.Sort();
  QStringList out;
  for (const TTypeList::Row &r : list)
    out << QStringLiteral("%1(%2/%3)").arg(r.Type).arg(r.Data.FileCount).arg(r.Data.SizeCount);
  return out.join(u' ');
}

// One scan, as the lines of the expectation file.
QString ScanLines(const QString &name, TBackupTaskModel &task, TExtensionList &e,
                  const QString &fixture) {
  TScanReport report;
  EXPECT_TRUE(ScanDirEntry(task, e, nullptr, &report)) << name.toStdString();
  QStringList unreadable;
  // The fixture's path becomes "@", so that the stored listing does not depend on where the tree
  // was made. The copy is needed because replace changes its string in place.
  for (const QString &d : report.UnreadableDirs) unreadable << QString(d).replace(fixture, "@");
  return QStringLiteral(
             "[%1]\nTCount=%2 ICount=%3 IBytes=%4 ECount=%5 EBytes=%6 ScanErrors=%7\n"
             "Include: %8\nExclude: %9\nUnreadable: %10\n")
      .arg(name)
      .arg(e.TCount)
      .arg(e.ICount)
      .arg(e.IBytes)
      .arg(e.ECount)
      .arg(e.EBytes)
      .arg(e.ScanErrors)
      .arg(Types(e.Include), Types(e.Exclude), unreadable.join(u' '));
}

}  // namespace

TEST(BackupScan, FixtureTreeGivesTheExpectedCounts) {
  if (TestEnv::ranAsNobody(MakeTree)) return;
  // Root can read a folder of mode 0, so the expected scan error would not occur.
  ASSERT_NE(geteuid(), 0u) << "the unreadable folder needs an ordinary account";
  const QString fixture = TestEnv::unprivilegedFixture();
  const QString src = fixture + "/src";
  TBackupTaskModel task;
  QString out;
  // Gives each scan a fresh entry, because a scan leaves its counts and type lists in the one it
  // used.
  const auto entry = [&](TSubDirMode mode = sdmNormal) {
    TExtensionList e(task.NewPeriod, mode);
    e.SPath = e.VPath = src;
    return e;
  };

  TExtensionList all = entry();
  out += ScanLines("everything, links not followed", task, all, fixture);

  // With links followed, sub1/loop leads back to the source itself, so the scan has to notice the
  // circle to come to an end.
  task.UseJunctions = true;
  TExtensionList linked = entry();
  out += ScanLines("everything, links followed", task, linked, fixture);
  task.UseJunctions = false;

  TExtensionList docs = entry();
  docs.FFilter.SetMode(fmInclude);
  docs.FFilter.SetFilter("*.doc|*.tmp");
  // The name filter lets *.tmp through, so e.tmp is refused here by its type and not by its name.
  docs.Exclude.Add("TMP");
  docs.SubDirList.Add(src + "/sub2/");
  out += ScanLines("only *.doc and *.tmp, TMP excluded, sub2 tagged (all except tagged)", task,
                   docs, fixture);

  TExtensionList tagged = entry();
  // This turns the meaning of the tags round: only what is tagged is taken, instead of all but the
  // tagged.
  tagged.IncludeDirs = true;
  tagged.SubDirList.Add(src + "/sub1/deep/");
  out += ScanLines("tagged only: sub1/deep", task, tagged, fixture);

  TExtensionList onlyTxt = entry();
  onlyTxt.InclMode = buInclude;
  onlyTxt.Include.Add("TXT");
  out += ScanLines("only these types: TXT", task, onlyTxt, fixture);

  TExtensionList files = entry(sdmFiles);
  files.FFilter.SetMode(fmInclude);
  files.FFilter.SetFilter("a.doc|c.txt|readme");
  out += ScanLines("files entry a.doc, c.txt, readme", task, files, fixture);

  TExtensionList typeFilter = entry();
  typeFilter.Include.Add("BIN");  // rebuilt from the filter
  typeFilter.EFilter.SetMode(fmInclude);
  typeFilter.EFilter.SetFilter("DOC");
  out += ScanLines("type filter DOC", task, typeFilter, fixture);

  TExtensionList limits = entry();
  // By size alone, c.txt (5), old.txt (6) and big.bin (5000) drop out, while readme sits exactly
  // on the lower limit of 10. The file .hidden.cfg has 20 bytes and is refused only by the
  // attribute below.
  limits.SizeLimits = {szBetween, 10, 1000};
  limits.TmPeriod.Mode = tmLastDays;
  limits.TmPeriod.Days = 30;
  limits.Attributes.Hidden = amExclude;
  out += ScanLines("10 to 1000 bytes, not older than 30 days, not hidden", task, limits, fixture);

  const QString expectedFile = QStringLiteral(CV_SOURCE_DIR "/tests/tasks/data/Scan.expected.txt");
  // Writes the new listing to a place outside the source tree; the comparison below still runs
  // against the stored one.
  if (qEnvironmentVariableIsSet("CV_UPDATE_GOLDEN")) {
    QFile f("/tmp/Scan.expected.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(out.toUtf8());
  }
  EXPECT_EQ(out.toStdString(), QString::fromUtf8(TestEnv::readFile(expectedFile)).toStdString());
}

TEST(BackupScan, MissingSourcesAndTheOrderOfEntries) {
  const QString dir = TestEnv::makeTempDir("scan");
  Write(dir + "/one/a.txt", 3);
  Write(dir + "/three/b.txt", 4);
  TBackupTaskModel task;
  // No folder named "two" was made, so the missing source lies between two good ones.
  for (const char *name : {"one", "two", "three"}) {
    TExtensionList e;
    e.SPath = dir + "/" + name;
    e.DoUpdate = true;
    // Values that no scan of these folders could give, so that it shows afterwards which entries
    // were scanned: a finished scan replaces the count, sets SyncCount to 0 and clears DoUpdate.
    e.ICount = -1;
    e.SyncCount = 9;
    task.DirList.push_back(e);
  }
  // The missing source keeps its counts and stops the rest.
  EXPECT_FALSE(ScanDirEntry(task, task.DirList[1], nullptr));
  EXPECT_EQ(task.DirList[1].ICount, -1);
  EXPECT_FALSE(ScanDirEntries(task, false, nullptr));
  EXPECT_FALSE(task.DirList[0].DoUpdate);
  EXPECT_EQ(task.DirList[0].ICount, 1);
  EXPECT_EQ(task.DirList[0].SyncCount, 0u);
  EXPECT_TRUE(task.DirList[1].DoUpdate);
  EXPECT_TRUE(task.DirList[2].DoUpdate);
  EXPECT_EQ(task.DirList[2].ICount, -1);
  // With the missing entry gone, "three" moves up to index 1; its one file has 4 bytes.
  task.DirList.erase(task.DirList.begin() + 1);
  EXPECT_TRUE(ScanDirEntries(task, true, nullptr));
  EXPECT_EQ(task.DirList[1].IBytes, 4);
}

// A folder whose entries take several reads of the listing: every entry
// once, FIFOs left out, folders marked; a missing folder and a folder the
// walk is already inside are refused.
TEST(BackupScan, ReadDirItemsListsALargeFolder) {
  const QString dir = TestEnv::makeTempDir("scan") + "/big";
  // The padding makes names of 121 to 123 characters, about 86,000 in all, while each stays below
  // the usual limit of 255 bytes for a name.
  const QString pad(120, u'n');
  QSet<QString> expected;
  for (int i = 0; i < 700; ++i) {
    const QString name = QString::number(i) + pad;
    Write(dir + "/" + name, 1);
    expected << name;
  }
  Write(dir + "/sub/x.txt", 1);
  expected << "sub";
  // Not added to the expected names, so a listed FIFO would make the comparison fail.
  ASSERT_EQ(::mkfifo(Path(dir + "/fifo").constData(), 0600), 0);
  std::vector<TDirItem> items;
  // Remembers the folders the walk has entered. The first read adds the folder, which is why a
  // second read with the same object is refused.
  TWalkPath walk;
  ASSERT_EQ(ReadDirItems(dir, items, &walk), 0u);
  QSet<QString> listed;
  for (const TDirItem &item : items) {
    EXPECT_EQ(item.IsDir, item.Name == "sub") << qPrintable(item.Name);
    listed << item.Name;
  }
  // The set would hide a name listed twice; comparing the number of items brings it to light.
  EXPECT_EQ(items.size(), size_t(expected.size()));
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(ReadDirItems(dir, items, &walk), uint32_t(WinError::CantResolveFilename));
  // The vector still held the large listing, so a failing read has to clear it.
  EXPECT_EQ(ReadDirItems(dir + "/none", items, nullptr), uint32_t(WinError::FileNotFound));
  EXPECT_TRUE(items.empty());

  // Plain files passed over for their status: the same entries, the plain
  // files without it (but for one, looked at when it came before any other
  // look of the folder); folders and links with it, FIFOs still left out.
  ASSERT_EQ(::symlink("sub", Path(dir + "/link").constData()), 0);
  expected << "link";
  // No walk object this time, otherwise the folder would be refused as already entered.
  ASSERT_EQ(ReadDirItems(dir, items, nullptr, true), 0u);
  listed.clear();
  int statedPlain = 0;
  for (const TDirItem &item : items) {
    const bool plain = item.Name != "sub" && item.Name != "link";
    if (plain) {
      // Adds 1 for each plain file that was looked at all the same.
      statedPlain += item.Stated;
    } else {
      EXPECT_TRUE(item.Stated) << qPrintable(item.Name);
    }
    EXPECT_EQ(item.IsDir, !plain) << qPrintable(item.Name);  // the link leads to a folder
    if (item.Stated) {
      EXPECT_NE(item.Stat.Mode, 0u) << qPrintable(item.Name);
    }
    listed << item.Name;
  }
  EXPECT_LE(statedPlain, 1);
  EXPECT_EQ(listed, expected);
}

namespace {

// A console sink whose user cancels after a number of looks.
struct CancellingSink : TConsoleProgress {
  using TConsoleProgress::TConsoleProgress;
  // Mutable, because Stopped is const and yet has to count its calls.
  mutable int looks = 0;
  int cancelAfter = 0;
  QStringList status;
  // The first cancelAfter calls answer false and the next one true: with 4, the fifth look
  // cancels.
  bool Stopped() const override { return ++looks > cancelAfter; }
  // Keeps a copy of each status text for the test, then lets the console sink show it as usual.
  void WriteStatus(qint32 Index, const QString &AText) override {
    status << QString::number(Index) + ": " + AText;
    TConsoleProgress::WriteStatus(Index, AText);
  }
};

}  // namespace

TEST(BackupScan, ProgressAndCancel) {
  const QString dir = TestEnv::makeTempDir("cancel");
  for (int i = 0; i < 10; ++i) Write(dir + QStringLiteral("/f%1.dat").arg(i), 1);
  QBuffer sinkOut;
  sinkOut.open(QIODevice::WriteOnly);
  CancellingSink sink(&sinkOut);
  sink.cancelAfter = 4;
  TBackupTaskModel task;
  TExtensionList e;
  e.SPath = dir;
  // An old count that even a cancelled scan has to replace.
  e.ICount = 77;
  TScanReport report;
  EXPECT_TRUE(ScanDirEntry(task, e, &sink, &report));  // a cancelled scan still reports true
  EXPECT_TRUE(report.Cancelled);
  EXPECT_EQ(e.TCount, 4);  // the partial counts stay
  EXPECT_EQ(e.ICount, 4);
  // Status 1 names the directory being scanned, and status 2 holds the running totals.
  EXPECT_TRUE(sink.status.contains("1: " + dir + "/")) << sink.status.join("\n").toStdString();
  EXPECT_EQ(sink.status.last(), "2: Found: 4 files totaling 4 B");
}

TEST(BackupScan, DirectoryPatternsTagSubtrees) {
  const QString dir = TestEnv::makeTempDir("patterns");
  // The name "tmpx" looks close to the first pattern but must not match: after "tmp" it allows
  // only digits up to the end.
  for (const char *d : {"temp", "a/Temp2", "a/keep/tmpx", "b/cache", "b/nocache/x", "#cache"})
    QDir().mkpath(dir + "/" + d);
  ::symlink(Path(dir + "/a").constData(), Path(dir + "/b/link").constData());
  TExtensionList e;
  e.SPath = dir;
  e.DirMask = {"#^te?mp\\d*$", "##cache", "b/cache/", ""};
  // A tag set by hand carries mark 0 and has to survive each change of the patterns, while tags
  // from patterns carry mark 1.
  e.SubDirList.Add(dir + "/a/keep/");  // by hand
  ApplyDirMasks(e, true);
  QStringList tags;
  for (const TTagList::Row &r : e.SubDirList)
    tags << QString(r.Path).replace(dir, "@") + u'=' + QString::number(r.Mark);
  // "#^te?mp\d*$": a regular expression on names, ignoring case; a match is not
  // searched further; "##cache" is the mask "#cache"; a pattern with "/"
  // matches full paths. The link b/link is not searched.
  EXPECT_EQ(tags, QStringList({"@/#cache/=1", "@/a/Temp2/=1", "@/a/keep/=0", "@/temp/=1"}));
  e.DirMask = {"*/b/cache/"};
  ApplyDirMasks(e, true);
  EXPECT_TRUE(e.SubDirList.Contains(dir + "/b/cache/"));
  ApplyDirMasks(e, false);  // taking the patterns off removes their tags
  EXPECT_FALSE(e.SubDirList.Contains(dir + "/b/cache/"));

  TTextFilter filter;
  bool fullPath = false;
  // Three patterns are refused: a lone "#", which has no expression behind it, an empty text, and
  // an expression that does not compile.
  EXPECT_FALSE(MakeDirPatternFilter("#", filter, fullPath));
  EXPECT_FALSE(MakeDirPatternFilter("", filter, fullPath));
  EXPECT_FALSE(MakeDirPatternFilter("#(broken", filter, fullPath));
  // The doubled "#" stands for one literal "#", so this is a plain mask with two alternatives,
  // "#x" and "y", and case is ignored.
  ASSERT_TRUE(MakeDirPatternFilter("##x|y", filter, fullPath));
  EXPECT_FALSE(filter.Regular());
  EXPECT_TRUE(filter.MatchesFilter("#X"));
  EXPECT_TRUE(filter.MatchesFilter("y"));

  // A folder below a tagged one counts as tagged, and one that holds a tagged folder as partial.
  // Folder b is untagged since the tag of b/cache was removed above.
  EXPECT_EQ(DirTagState(dir + "/a/keep/sub", e.SubDirList), dtTagged);
  EXPECT_EQ(DirTagState(dir + "/a", e.SubDirList), dtPartial);
  EXPECT_EQ(DirTagState(dir + "/b", e.SubDirList), dtUntagged);
  // Drops the patterns together with their tags; what remains was tagged by hand.
  ClearFilterMarks(e);
  EXPECT_TRUE(e.DirMask.isEmpty());
  for (const TTagList::Row &r : e.SubDirList) EXPECT_EQ(r.Mark, tagByHand);
}

TEST(BackupScan, ArchiveBitComesFromTheStoreAndNothingIsWritten) {
  const QString dir = TestEnv::makeTempDir("archive");
  Write(dir + "/src/saved.txt", 10);
  Write(dir + "/src/changed.txt", 20);
  auto store = std::make_shared<ArchiveStateStore>(dir + "/archive.db");
  // The store is global to the program, so it is taken out again near the end of the test.
  SetArchiveStateStore(store);
  FileStat st;
  ASSERT_EQ(StatPath(dir + "/src/saved.txt", true, st), 0u);
  // Records the present state of saved.txt as already backed up. The other file has no record and
  // therefore counts as changed.
  ASSERT_TRUE(store->Reset(dir + "/src/saved.txt", ArchiveRecordOf(st)));
  const QByteArray before = TestEnv::readFile(dir + "/src/saved.txt");

  TBackupTaskModel task;
  TExtensionList e;
  e.SPath = dir + "/src";
  e.Attributes.Archive = amInclude;  // only files changed since they were last reset
  ASSERT_TRUE(ScanDirEntry(task, e, nullptr));
  // TCount takes in both files looked at, ICount only the one that passed the filter.
  EXPECT_EQ(e.TCount, 2);
  EXPECT_EQ(e.ICount, 1);
  EXPECT_EQ(e.IBytes, 20);
  e.Attributes.Archive = amExclude;
  ASSERT_TRUE(ScanDirEntry(task, e, nullptr));
  EXPECT_EQ(e.IBytes, 10);

  // The preview that shows files by their archive bit, with the task using it.
  task.UseArch = true;
  task.OnlyArch = true;
  // The entry's own attribute filter is off now, so the choice can come only from the two task
  // settings above.
  e.Attributes.Archive = amIgnore;
  TPreviewLines lines;
  qint32 count = 0;
  qint64 bytes = 0;
  ListPreviewFiles(task, e.SPath, {}, {}, false, false, false, true, count, bytes, lines, e);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(bytes, 20);
  SetArchiveStateStore(nullptr);
  EXPECT_EQ(TestEnv::readFile(dir + "/src/saved.txt"), before);
  ASSERT_EQ(StatPath(dir + "/src/saved.txt", true, st), 0u);
  QByteArray xattr;
  // A result other than 0 means that the attribute could not be read, as the scan never stored one
  // on the file.
  EXPECT_NE(GetXattr(dir + "/src/saved.txt", AttribXattrName, false, xattr), 0u);  // none written
}
