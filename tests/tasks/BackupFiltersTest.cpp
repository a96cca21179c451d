/*
 * Checks which files a backup entry selects. The combined filters and the file types are tested on
 * names and records made in memory, while the preview runs over a real temporary tree. The filter
 * table gives every case its own entry and task, because a setter may change either. The preview
 * hands back its lines, a file count and a byte total together, so the test compares all three.
 */
#include "BackupFilters.h"

#include "FileAttributes.h"
#include "TestEnv.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <functional>
#include <sys/time.h>

namespace {

// Builds a file record without touching the disk. Both times default to noon of the day the task
// takes as today, so a period filter refuses a file only when the case gives it another time.
TFileInfo File(const QString &name, qint64 size, uint32_t attr = faNormal,
               QDateTime written = QDateTime(QDate(2024, 4, 10), QTime(12, 0)),
               QDateTime created = QDateTime(QDate(2024, 4, 10), QTime(12, 0))) {
  TFileInfo f;
  f.Name = name;
  f.Size = size;
  f.Attr = attr;
  f.DateTime = written;
  f.CreationTime = created;
  return f;
}

}  // namespace

TEST(BackupFilters, EachSelectionAloneAndCombined) {
  TBackupTaskModel task;
  // A fixed day keeps the "last days" cases independent of the clock.
  task.Heute = QDate(2024, 4, 10);
  // With this slot off, the entry's own period decides; cases further down switch it on to show
  // that it then takes over.
  task.CmdTmPeriod.Mode = tmOff;
  const QDateTime lastYear(QDate(2023, 4, 1), QTime(8, 0));

  struct Case {
    const char *what;
    std::function<void(TExtensionList &, TBackupTaskModel &)> set;
    TFileInfo file;
    bool passes;
  };
  // The helpers return setters that run later, in the loop, so they capture by value; references
  // to the parameters would dangle by then.
  const auto nameOnly = [](TFilterMode mode, const char *mask) {
    return [=](TExtensionList &e, TBackupTaskModel &) {
      e.FFilter.SetMode(mode);
      e.FFilter.SetFilter(mask);
    };
  };
  const auto attrs = [](TAttrMode a, TAttrMode r, TAttrMode h, TAttrMode s) {
    return [=](TExtensionList &e, TBackupTaskModel &) { e.Attributes = {a, r, h, s}; };
  };
  const auto size = [](TSizeMode mode, qint64 min, qint64 max) {
    return [=](TExtensionList &e, TBackupTaskModel &) { e.SizeLimits = {mode, min, max}; };
  };
  const auto lastDays = [](int days, TTimeRef ref) {
    return [=](TExtensionList &e, TBackupTaskModel &) {
      e.TmPeriod.Mode = tmLastDays;
      e.TmPeriod.Days = days;
      e.TmPeriod.TmRef = ref;
    };
  };
  // The limits are tested at their edges: "smaller" and "larger" leave out the limit itself, while
  // "between" takes in its upper one. "Smaller" also ignores the minimum: 999 passes although the
  // minimum is 5000.
  const Case cases[] = {
      {"nothing set", [](TExtensionList &, TBackupTaskModel &) {}, File("a.doc", 5), true},
      {"name only *.doc", nameOnly(fmInclude, "*.doc"), File("A.DOC", 5), true},
      {"name only *.doc, other", nameOnly(fmInclude, "*.doc"), File("a.txt", 5), false},
      {"name all except *.doc", nameOnly(fmExclude, "*.doc"), File("a.doc", 5), false},
      {"file filter: mask without extension", nameOnly(fmInclude, "readme"), File("README.md", 5),
       true},
      {"read-only and hidden required, both", attrs(amIgnore, amInclude, amInclude, amIgnore),
       File(".x", 1, faReadOnly | faHidden), true},
      {"read-only and hidden required, one", attrs(amIgnore, amInclude, amInclude, amIgnore),
       File(".x", 1, faHidden), false},
      {"archive excluded beats includes", attrs(amExclude, amInclude, amIgnore, amIgnore),
       File("x", 1, faReadOnly | faArchive), false},
      {"archive excluded, absent", attrs(amExclude, amInclude, amIgnore, amIgnore),
       File("x", 1, faReadOnly), true},
      {"system excluded", attrs(amIgnore, amIgnore, amIgnore, amExclude), File("x", 1, faSysFile),
       false},
      {"smaller than 1000, exactly 1000", size(szSmaller, 5000, 1000), File("x", 1000), false},
      {"smaller than 1000, 999", size(szSmaller, 5000, 1000), File("x", 999), true},
      {"between 0 and 1000, exactly 1000", size(szBetween, 0, 1000), File("x", 1000), true},
      {"between 10 and 1000, 9", size(szBetween, 10, 1000), File("x", 9), false},
      {"larger than 10, exactly 10", size(szLarger, 10, 0), File("x", 10), false},
      {"larger than 10, 11", size(szLarger, 10, 0), File("x", 11), true},
      {"new default size limit, smaller", size(szSmaller, 0, DefaultMaxSize), File("x", 16LL << 30),
       false},
      {"not older than 1 day, written last year", lastDays(1, trModify), File("x", 1, 0, lastYear),
       false},
      {"not older than 1 day, created today (both)", lastDays(1, trBoth),
       File("x", 1, 0, lastYear, QDateTime(QDate(2024, 4, 10), QTime(1, 0))), true},
      {"command-line slot replaces the entry's",
       [](TExtensionList &e, TBackupTaskModel &t) {
         // Taken alone, this period would refuse a file of 2024. The file passes because the
         // command-line slot is used in its place.
         e.TmPeriod.Mode = tmOlder;
         e.TmPeriod.Dat2 = QDate(2000, 1, 1);
         t.CmdTmPeriod.Mode = tmAll;
       },
       File("x", 1), true},
      {"invalid command-line slot selects nothing",
       [](TExtensionList &, TBackupTaskModel &t) { t.CmdTmPeriod.Mode = tmError; }, File("x", 1),
       false},
      {"name and size together, size fails",
       [&](TExtensionList &e, TBackupTaskModel &t) {
         // The name matches, but 50 bytes are not more than 100; one failing filter is enough to
         // refuse the file.
         nameOnly(fmInclude, "*.doc")(e, t);
         size(szLarger, 100, 0)(e, t);
       },
       File("a.doc", 50), false},
  };
  for (const Case &c : cases) {
    TExtensionList e;
    // A copy, so that a case changing the command-line slot does not affect those after it.
    TBackupTaskModel t = task;
    c.set(e, t);
    EXPECT_EQ(MatchesFilters(c.file, e, t), c.passes) << c.what;
  }
}

TEST(BackupFilters, FileTypes) {
  TExtensionList e;
  // Receives the extension in capitals, or "<ohne>" when there is none, and is filled even when
  // the file is refused.
  QString ext;
  e.InclMode = buInclude;  // "Only these" with an empty list: nothing
  EXPECT_FALSE(MatchesFileType("a.doc", e, ext));
  EXPECT_EQ(ext, "DOC");
  e.Include.Add("doc");
  // This list entry covers names without an extension, and also a name that ends in a dot.
  e.Include.Add("<ohne>");
  EXPECT_TRUE(MatchesFileType("b.Doc", e, ext));
  EXPECT_TRUE(MatchesFileType("Makefile", e, ext));
  EXPECT_EQ(ext, "<ohne>");
  EXPECT_TRUE(MatchesFileType("trailing.", e, ext));
  EXPECT_FALSE(MatchesFileType("c.txt", e, ext));
  // The mode picks the list that counts: Include still holds "doc", yet c.txt now passes.
  e.InclMode = buExclude;  // "All except" with an empty list: everything
  EXPECT_TRUE(MatchesFileType("c.txt", e, ext));
  e.Exclude.Add("TXT");
  EXPECT_FALSE(MatchesFileType("c.TxT", e, ext));
  EXPECT_TRUE(MatchesFileType("a.doc", e, ext));
}

TEST(BackupFilters, PreviewLines) {
  const QString root = TestEnv::makeTempDir("preview");
  TestEnv::writeFile(root + "/a.doc", "12345");
  TestEnv::writeFile(root + "/b.txt", "1");
  // This file appears in neither preview, although the inverse one shows the other files that miss
  // "*.doc".
  TestEnv::writeFile(root + "/Corvane.lock", "lock");
  TestEnv::writeFile(root + "/tagged/c.doc", "123");
  TestEnv::writeFile(root + "/tagged/deep/d.doc", "1234");
  TestEnv::writeFile(root + "/plain/e.doc", "12");

  TBackupTaskModel task;
  TExtensionList e;
  e.SPath = root;
  e.FFilter.SetMode(fmInclude);
  e.FFilter.SetFilter("*.doc");
  // IncludeDirs is left false, so a tag means "leave this directory out".
  e.SubDirList.Add(root + "/tagged/");

  // Runs one preview and returns its lines as "text=number". The text is cut at the first bar,
  // because the file time behind it changes from run to run.
  const auto lines = [&](bool inverse, bool fullPaths, qint32 &count, qint64 &bytes) {
    TPreviewLines out;
    count = 0;
    bytes = 0;
    ListPreviewFiles(task, root, {}, {}, false, inverse, fullPaths, false, count, bytes, out, e);
    QStringList text;
    for (const auto &l : out)
      text << l.first.section(u'|', 0, 0) + u'=' + QString::number(l.second);
    // Sorting makes the comparison independent of the order in which the directories are read.
    std::sort(text.begin(), text.end());
    return text;
  };
  qint32 count;
  qint64 bytes;
  // "All except tagged": the tagged directory shows as "#" and is not entered.
  EXPECT_EQ(lines(false, false, count, bytes),
            QStringList({" a.doc=0", " e.doc=0", "#./tagged=0", "*./=1", "*./plain=1"}));
  // Only a.doc (5 bytes) and plain/e.doc (2 bytes) count, which makes 7; the tagged files add
  // nothing.
  EXPECT_EQ(count, 2);
  EXPECT_EQ(bytes, 7);
  // The inverse preview lists the files left out by the filters, shows the
  // tagged directories as "#" lines and descends into them.
  EXPECT_EQ(lines(true, false, count, bytes),
            QStringList({" b.txt=0", "#./tagged/deep=0", "#./tagged=0", "*./=1", "*./plain=0"}));
  // Only b.txt counts. The documents below the tagged directories get no file lines, although
  // those directories are entered.
  EXPECT_EQ(count, 1);
  EXPECT_EQ(bytes, 1);
  // With full paths, the line of the root carries its real path instead of "./".
  const QStringList full = lines(false, true, count, bytes);
  EXPECT_TRUE(full.contains("*" + root + "=1")) << full.join("\n").toStdString();

  // A file line holds the name, the time and the size.
  TPreviewLines out;
  ListPreviewFiles(task, root, {}, {}, false, false, false, false, count, bytes, out, e);
  QString aLine;
  for (const auto &l : out)
    if (l.first.startsWith(" a.doc|")) aLine = l.first;
  // Two bars separate the three fields.
  EXPECT_EQ(aLine.count(u'|'), 2);
  EXPECT_TRUE(aLine.endsWith("|5 B")) << aLine.toStdString();
}
