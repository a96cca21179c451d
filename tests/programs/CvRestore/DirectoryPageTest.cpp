// The directory and schedule pages, offscreen: the security-copy controls,
// the settings they keep, the previews, and restores through the run's real
// copy of one file (a gzip backup and its security copy, versions in cycle
// folders), with the questions and closing messages answered by the test.
#include "DirectoryPage.h"
#include "SchedulePage.h"
#include "CvRestoreTestHelpers.h"
#include "TestEnv.h"

#include "FileUtils.h"
#include "HistoryList.h"
#include "IniFileUtils.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileInfo>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Midday lies well away from both ends of the day, so a comparison by day cannot tip over at
// midnight.
QDateTime Noon(int Y, int M, int D) { return QDateTime(QDate(Y, M, D), QTime(12, 0)); }

// The time is set after the write, because writing would replace it with the current time.
void PutAt(const QString &Path, const QByteArray &Data, const QDateTime &Time) {
  TestEnv::writeFile(Path, Data);
  SetMTime(Path, Time.toSecsSinceEpoch());
}

// What a page asked and complained about, and the one reply given to all its Confirm questions.
struct Questions {
  QStringList Asked;
  QStringList Errors;
  bool Answer = true;
};

// A template, as the two page classes both carry ShowError and Confirm. The handlers keep a
// reference to Q, so Q must live as long as the page can still call them.
template <typename Page>
void Answer(Page &P, Questions &Q) {
  P.ShowError = [&Q](const QString &Text) { Q.Errors << Text; };
  P.Confirm = [&Q](const QString &Text) {
    Q.Asked << Text;
    return Q.Answer;
  };
}

}  // namespace

TEST(DirectoryPage, SecurityCopyControlsFollowTheMode) {
  TDirectoryPage page;
  struct Case {
    qint32 Mode;
    QRadioButton *Checked;
    bool Suffix, Date;
  };
  // The rows run in sequence on the same page, so the last one also shows that the fields enabled
  // by bmInclude are disabled again. An unknown mode such as 7 falls back to ignoring security
  // copies.
  const Case cases[] = {{bmIgnore, page.rbBakIgnore, false, false},
                        {bmExclude, page.rbBakExclude, true, false},
                        {bmInclude, page.rbBakUse, true, true},
                        {7, page.rbBakIgnore, false, false}};
  for (const Case &c : cases) {
    page.SetBakMode(c.Mode);
    EXPECT_TRUE(c.Checked->isChecked()) << c.Mode;
    EXPECT_EQ(page.edtBakSuffix->isEnabled(), c.Suffix) << c.Mode;
    EXPECT_EQ(page.dtpBakDate->isEnabled(), c.Date) << c.Mode;
    EXPECT_EQ(page.bbBakToday->isEnabled(), c.Date) << c.Mode;
  }
  // The other direction: a click on the button has to change what BakMode returns.
  page.rbBakExclude->click();
  EXPECT_EQ(page.BakMode(), bmExclude);
  page.edtBakSuffix->setText("old");
  page.bbResetSuffix->click();
  EXPECT_EQ(page.edtBakSuffix->text(), "bak-#");
  page.SourceChanged("/b/x.zip/docs");
  EXPECT_TRUE(page.gbBakFiles->isHidden());
  EXPECT_TRUE(page.cbSubdirs->isHidden());
  page.SourceChanged("/b/docs");
  EXPECT_FALSE(page.gbBakFiles->isHidden());
}

TEST(DirectoryPage, SettingsComeBackAsWritten) {
  const QString ini = TestEnv::makeTempDir() + "/CvRestore.ini";
  {
    TDirectoryPage dir;
    // The schedule page is built on the directory page's filter, so a filter set through dir also
    // appears in the schedule page's edSFileFilter.
    TSchedulePage sched(dir.FileFilter);
    dir.SetBakMode(bmInclude);
    dir.edtBakSuffix->setText("old#");
    dir.dtpBakDate->setDate(QDate(2024, 3, 10));
    dir.cbEmptyDirs->setChecked(true);
    dir.FileFilter.SetFilter("*.txt");
    dir.FileFilter.SetMode(fmExclude);
    sched.dtpRest->setDate(QDate(2023, 1, 2));
    sched.edDriveId->setText("DrvE");
    sched.cbSelDir->setChecked(true);
    sched.edSDir->setCurrentText("Users/me");
    sched.edSDir->AddItem("Users/me");
    TMemIniFile file(ini);
    dir.WriteSettings(file);
    sched.WriteSettings(file);
    // Writes the values to disk, where the second TMemIniFile below reads them.
    file.UpdateFile();
    // 2024-01-01 is day 45292, and 31 + 29 + 9 = 69 days later it is 10 March, day 45361.
    EXPECT_EQ(file.ReadInteger("Config", "BakDate", 0), 45361);  // days since 1899-12-30
  }
  TMemIniFile file(ini);
  // New pages, so the values checked below can only have come from the file.
  TDirectoryPage dir;
  TSchedulePage sched(dir.FileFilter);
  dir.ReadSettings(file);
  sched.ReadSettings(file);
  EXPECT_EQ(dir.BakMode(), bmInclude);
  EXPECT_EQ(dir.edtBakSuffix->text(), "old#");
  EXPECT_EQ(dir.dtpBakDate->date(), QDate(2024, 3, 10));
  EXPECT_TRUE(dir.cbEmptyDirs->isChecked());
  EXPECT_EQ(dir.edDFileFilter->text(), "all except *.txt");
  EXPECT_EQ(sched.edSFileFilter->text(), "all except *.txt");
  EXPECT_EQ(sched.dtpRest->date(), QDate(2023, 1, 2));
  EXPECT_EQ(sched.edDriveId->text(), "DrvE");
  EXPECT_TRUE(sched.cbSelDir->isChecked());
  EXPECT_TRUE(sched.edSDir->isEnabled());
  EXPECT_EQ(sched.edSDir->currentText(), "Users/me");
}

// Include mode: the security copy of the chosen day restores under the
// file's own name, unpacked; the preview shows the same choice.
TEST(DirectoryPage, RestoresTheNewestVersionUpToTheDayThroughTheRun) {
  const QString src = TestEnv::makeTempDir("src");
  const QString work = TestEnv::makeTempDir("work");
  // The folder "new" is not created here, which is what brings up the question about creating the
  // destination.
  const QString target = TestEnv::makeTempDir("dst") + "/new";
  PutAt(work + "/report.txt", "newest", Noon(2024, 3, 12));
  MakeBackup(work + "/report.txt", src, Form::Gz);
  PutAt(work + "/report.bak-01.txt", "of the day", Noon(2024, 3, 10));
  MakeBackup(work + "/report.bak-01.txt", src, Form::Gz);
  // Stamps the backups themselves, since the scan looks at their times. With 10 March as the day,
  // report.txt.gz of the 12th is too late and the security copy from noon of the 10th is chosen.
  SetMTime(src + "/report.txt.gz", Noon(2024, 3, 12).toSecsSinceEpoch());
  SetMTime(src + "/report.bak-01.txt.gz", Noon(2024, 3, 10).toSecsSinceEpoch());

  TDirectoryPage page;
  Questions q;
  Answer(page, q);
  page.SetBakMode(bmInclude);
  page.dtpBakDate->setDate(QDate(2024, 3, 10));
  TRestoreRunOptions unpack;
  // Unpacking also takes ".gz" off the restored name, so report.bak-01.txt.gz ends up as
  // report.txt.
  unpack.GzUnpack = true;
  TPreviewLines lines;
  page.ShowPreview = [&](const QString &, const QString &, const QString &, bool,
                         const TPreviewLines &Lines) { lines = Lines; };
  page.PreviewDirectory(src, unpack);
  ASSERT_GE(lines.size(), 2);
  EXPECT_TRUE(lines[1].first.startsWith(" report.txt|"));

  TRestoreRun run;
  run.Options = unpack;
  run.Options.Overwrite = owAll;
  run.Begin(target);
  const TDirectoryRunResult r = page.RestoreWholeDirectory(run, src);
  run.Finish();
  EXPECT_EQ(q.Asked, QStringList{"Destination directory not found - create?"});
  EXPECT_TRUE(r.Done);
  EXPECT_EQ(r.Restored, 1);
  EXPECT_EQ(r.Errors, 0);
  // Both backups were looked at, though only one version of the file was restored.
  EXPECT_EQ(r.Examined, 2);
  EXPECT_EQ(TestEnv::readFile(target + "/report.txt"), "of the day");

  // A missing source: the error box, nothing done.
  TRestoreRun again;
  again.Begin(target);
  EXPECT_FALSE(page.RestoreWholeDirectory(again, src + "/missing").Done);
  again.Finish();
  EXPECT_EQ(q.Errors, QStringList{"Directory \"" + src + "/missing\" not found!"});
}

TEST(SchedulePage, RestoresTheNewestVersionsAndReportsThem) {
  const QString root = TestEnv::makeTempDir("sched");
  const QString target = TestEnv::makeTempDir("dst");
  // With 10 March as the day, a.txt comes from BD2 (5 March), as BD3's version of the 20th is too
  // late. BD3 still supplies b.txt of 2 March: the choice is made for each file, not for a whole
  // cycle folder.
  PutAt(root + "/BD1/DrvE/docs/a.txt", "old", Noon(2024, 3, 1));
  PutAt(root + "/BD2/DrvE/docs/a.txt", "new", Noon(2024, 3, 5));
  PutAt(root + "/BD3/DrvE/docs/a.txt", "too new", Noon(2024, 3, 20));
  PutAt(root + "/BD3/DrvE/b.txt", "b", Noon(2024, 3, 2));

  TDirectoryPage dir;
  TSchedulePage page(dir.FileFilter);
  Questions q;
  Answer(page, q);
  page.dtpRest->setDate(QDate(2024, 3, 10));
  page.edDriveId->setText("DrvE");
  TPreviewLines lines;
  page.ShowPreview = [&](const QString &, const QString &, const QString &Hint,
                         const TPreviewLines &Lines) {
    lines = Lines;
    EXPECT_TRUE(Hint.startsWith("2 files totaling ")) << Hint.toStdString();
  };
  bool showLog = false;
  // A preview copies nothing, so it is called without a run.
  page.RestoreFromSchedule(nullptr, root, TRestoreRunOptions(), smPreviewByName, showLog);
  // Two folder lines, each followed by its one file: "*./", b.txt, "*./docs", a.txt. The number
  // paired with a folder is its count of files.
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[0], qMakePair(QStringLiteral("*./"), 1));
  EXPECT_EQ(lines[2], qMakePair(QStringLiteral("*./docs"), 1));

  QString done;
  page.ShowDone = [&](const QString &Text, bool &ShowLog) {
    done = Text;
    // ShowLog is a reference, and the value set here has to come back through RestoreFromSchedule
    // to the local showLog.
    ShowLog = true;
  };
  TRestoreRun run;
  run.Options.Overwrite = owAll;
  run.Begin(target);
  page.RestoreFromSchedule(&run, root, run.Options, smRestore, showLog);
  run.Finish();
  EXPECT_EQ(TestEnv::readFile(target + "/docs/a.txt"), "new");
  EXPECT_EQ(TestEnv::readFile(target + "/b.txt"), "b");
  EXPECT_TRUE(done.startsWith("2 of 2 files restored (")) << done.toStdString();
  EXPECT_TRUE(showLog);
  // value(0) yields an empty string if nothing was asked, so the check fails instead of indexing
  // past the end. The destination exists and is empty, so the start question comes first.
  EXPECT_EQ(q.Asked.value(0), "Restore files\r\n2 files found - start restore?");

  // Nothing before the day: the error box.
  page.dtpRest->setDate(QDate(2024, 2, 1));
  page.RestoreFromSchedule(nullptr, root, TRestoreRunOptions(), smPreviewByDate, showLog);
  EXPECT_EQ(q.Errors, QStringList{"No matching files for Restore found!"});
}

// Skip in the password question leaves the file alone without an error;
// the right password is asked once for all files of the run.
TEST(DirectoryPage, SkipLeavesAnEncryptedFileWithoutError) {
  const QString src = TestEnv::makeTempDir("src");
  const QString work = TestEnv::makeTempDir("work");
  for (const char *name : {"a.txt", "b.txt"}) {
    TestEnv::writeFile(work + "/" + name, name);
    MakeBackup(work + "/" + name, src, Form::Gze, "pw");
  }
  struct Case {
    TPasswordAnswer Answer;
    int Restored, Asked;
  };
  // A skip is not remembered: both files ask, giving 2 questions and 0 restored. An accepted
  // password is reused for the second file, giving 1 question and 2 restored.
  for (const Case &c : {Case{paSkip, 0, 2}, Case{paOk, 2, 1}}) {
    TDirectoryPage page;
    Questions q;
    Answer(page, q);
    int asked = 0;
    page.AskPasswordSkip = [&](const QString &, QByteArray &Password) {
      ++asked;
      // Filled in for a skip too, so the returned answer alone decides whether the file is
      // restored.
      Password = "pw";
      return c.Answer;
    };
    TRestoreRun run;
    run.Options.GzUnpack = true;
    // Each case has its own page, run and destination, so no password or restored file carries
    // over to the next.
    run.Begin(TestEnv::makeTempDir("dst"));
    const TDirectoryRunResult r = page.RestoreWholeDirectory(run, src);
    run.Finish();
    EXPECT_EQ(r.Restored, c.Restored) << c.Answer;
    EXPECT_EQ(r.Errors, 0) << c.Answer;
    EXPECT_EQ(asked, c.Asked) << c.Answer;
    EXPECT_TRUE(run.ErrorList.isEmpty());
  }
}

// A place inside a zip archive (made by zip): the entries below the inner
// path by a plain prefix test, each with its full entry path below the
// destination; the preview lists the same.
TEST(DirectoryPage, RestoresAPlaceInsideAZipArchive) {
  if (!TestEnv::haveProgram("zip")) GTEST_SKIP() << "zip is not installed";
  const QString work = TestEnv::makeTempDir("work");
  // Each file contains its own path, so the content read back shows which entry was restored.
  for (const char *name : {"docs/a.txt", "docs/sub/b.txt", "docsx/c.txt", "other/d.txt"})
    TestEnv::writeFile(work + "/" + name, name);
  // zip runs inside work so that the entries get relative names such as "docs/a.txt".
  ASSERT_EQ(
      TestEnv::run("zip", {"-qr", "x.zip", "docs", "docsx", "other"}, {}, 60000, work).exitCode, 0);
  TDirectoryPage page;
  Questions q;
  Answer(page, q);
  TPreviewLines lines;
  QString base;
  page.ShowPreview = [&](const QString &, const QString &Base, const QString &, bool,
                         const TPreviewLines &Lines) {
    base = Base;
    lines = Lines;
  };
  page.PreviewDirectory(work + "/x.zip/docs", TRestoreRunOptions());
  // The base is the archive itself, not the inner folder, because entries keep their full path.
  EXPECT_EQ(base, work + "/x.zip");
  QStringList files;
  // Folder lines start with "*" and are passed over; of a file line only the name before the first
  // "|" is kept, with its leading space.
  for (const auto &l : lines)
    if (!l.first.startsWith('*')) files << l.first.section(u'|', 0, 0);
  files.sort();
  EXPECT_EQ(files, QStringList({" a.txt", " b.txt", " c.txt"}));

  const QString target = TestEnv::makeTempDir("dst");
  TRestoreRun run;
  run.Begin(target);
  const TDirectoryRunResult r = page.RestoreWholeDirectory(run, work + "/x.zip/docs");
  run.Finish();
  EXPECT_EQ(r.Restored, 3);
  // The prefix "docs" also fits "docsx/c.txt", which makes three files. Neither other/d.txt nor
  // the directory entries that zip -r adds are counted.
  EXPECT_EQ(r.Examined, 3);
  EXPECT_EQ(r.Errors, 0);
  EXPECT_EQ(TestEnv::readFile(target + "/docs/sub/b.txt"), "docs/sub/b.txt");
  EXPECT_EQ(TestEnv::readFile(target + "/docsx/c.txt"), "docsx/c.txt");
  EXPECT_FALSE(QFileInfo::exists(target + "/other"));
  EXPECT_TRUE(q.Errors.isEmpty());
}

// With zip files unpacked, an archive the backup program did not make (two
// entries) is restored as it stands, under its own name.
TEST(DirectoryPage, AnOrdinaryArchiveIsCopiedUnchanged) {
  if (!TestEnv::haveProgram("zip")) GTEST_SKIP() << "zip is not installed";
  const QString src = TestEnv::makeTempDir("src");
  TestEnv::writeFile(src + "/p1.jpg", "one");
  TestEnv::writeFile(src + "/p2.jpg", "two");
  ASSERT_EQ(TestEnv::run("zip", {"-q", "photos.zip", "p1.jpg", "p2.jpg"}, {}, 60000, src).exitCode,
            0);
  // With the pictures gone, the archive is the only file in the source, so Restored must be 1.
  QFile::remove(src + "/p1.jpg");
  QFile::remove(src + "/p2.jpg");
  TDirectoryPage page;
  Questions q;
  Answer(page, q);
  const QString target = TestEnv::makeTempDir("dst");
  TRestoreRun run;
  run.Options.ZipUnpack = true;
  run.Begin(target);
  const TDirectoryRunResult r = page.RestoreWholeDirectory(run, src);
  run.Finish();
  EXPECT_EQ(r.Restored, 1);
  EXPECT_EQ(r.Errors, 0);
  // Compares the whole content, so an archive that was repacked or altered would fail.
  EXPECT_EQ(TestEnv::readFile(target + "/photos.zip"), TestEnv::readFile(src + "/photos.zip"));
  // "photos" is the name left once ".zip" is taken off, so its absence shows that nothing was
  // unpacked.
  EXPECT_FALSE(QFileInfo::exists(target + "/photos"));
}
