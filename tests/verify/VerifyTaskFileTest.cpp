// Verify task files ".vfj": what is written and read back (with the older
// date form and the defaults), and new verify tasks from backup task files
// of every destination layout.

#include "BackupTask.h"
#include "BackupTaskFile.h"
#include "CvUtils.h"
#include "EngineTestHelpers.h"
#include "IniFileUtils.h"
#include "PathUtils.h"
#include "RestoreTestHelpers.h"
#include "TestEnv.h"
#include "VerifyTask.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace {

// Checks how TVerifyTask gets its values from three sources: a file that WriteVerifyTaskFile made,
// hand-written ini lines, and a backup task file given to VerifyTaskFromBackupTask. The fixture
// supplies a temporary directory with the job test settings, and File turns lines of the form
// Section.Key=value into t.vfj there. Each call reuses that path, so a file has to be read before
// the next one is made, and the cases expect nothing of the previous file to survive.
struct TaskFileFixture {
  TaskFileFixture() {
    Dir = TestEnv::makeTempDir(QStringLiteral("vfj"));
    UseJobTestSettings(Dir);
  }
  QString File(const QString &Lines) {
    const QString path = Dir + QStringLiteral("/t.vfj");
    TUnicodeIniFile ini(path, true, true);
    for (const QString &line : Lines.split(u'\n', Qt::SkipEmptyParts)) {
      // The first '=' and the first '.' are the separators, so later ones belong to the value:
      // "Verify.Source=/backup/set.ZIP" has them at 13 and 6 and gives "Verify", "Source" and
      // "/backup/set.ZIP". A line must contain both, the dot before the '='.
      const qsizetype eq = line.indexOf(u'=');
      const qsizetype dot = line.indexOf(u'.');
      ini.WriteString(line.left(dot), line.mid(dot + 1, eq - dot - 1), line.mid(eq + 1));
    }
    ini.UpdateFile();
    return path;
  }
  QString Dir;
};

}  // namespace

TEST(VerifyTaskFile, WrittenAndReadBack) {
  TaskFileFixture f;
  const QString path = f.Dir + QStringLiteral("/w.vfj");
  TVerifyTask t;
  t.Source = QStringLiteral("/backup/cv.zip");
  t.VerifyMode = vlZipPerDir;
  t.ZipBase = QStringLiteral("/backup");
  t.Origin = false;
  t.DestDir = QStringLiteral("/home/u/data");
  t.AgeMode = raNewerWeeks;
  t.TimeCount = 3;
  t.Date = QDate(2024, 2, 29);
  t.UnCompress = false;
  t.NoDecrypt = true;
  t.DefPwd = QStringLiteral("fixed pass");
  t.Filter.SetMode(fmInclude);
  t.Filter.SetFilter(QStringLiteral("*.doc"));
  t.DriveIdent = QStringLiteral("Disk?");
  t.BakSec.FileSuffix = QStringLiteral("bak;old-#");
  ASSERT_TRUE(WriteVerifyTaskFile(path, t));
  const TMemIniFile ini(path);
  // The text on disk is compared as well, since a writer and a reader sharing some locale's date
  // form would pass the round trip alone.
  EXPECT_EQ(ini.ReadString(QStringLiteral("Verify"), QStringLiteral("Date"), QString()),
            QStringLiteral("2024-02-29"));
  // A missing key would pass here too; the comparison of r.DefPwd below shows that the password
  // can be recovered.
  EXPECT_NE(ini.ReadString(QStringLiteral("Verify"), QStringLiteral("Password"), QString()),
            QStringLiteral("fixed pass"));
  TVerifyTask r;
  ASSERT_TRUE(ReadVerifyTaskFile(path, r));
  EXPECT_EQ(r.Source, t.Source);
  EXPECT_EQ(r.VerifyMode, vlZipPerDir);
  EXPECT_EQ(r.ZipBase, t.ZipBase);
  EXPECT_FALSE(r.Origin);
  EXPECT_EQ(r.DestDir, t.DestDir);
  EXPECT_EQ(r.AgeMode, raNewerWeeks);
  EXPECT_EQ(r.TimeCount, 3);
  EXPECT_EQ(r.Date, QDate(2024, 2, 29));
  EXPECT_FALSE(r.UnCompress);
  EXPECT_TRUE(r.NoDecrypt);
  EXPECT_EQ(r.DefPwd, t.DefPwd);
  EXPECT_EQ(r.Filter.Mode(), fmInclude);
  EXPECT_EQ(r.Filter.Filter(), QStringLiteral("*.doc"));
  EXPECT_EQ(r.DriveIdent, QStringLiteral("Disk?"));
  EXPECT_EQ(r.BakSec.FileSuffix, t.BakSec.FileSuffix);

  // "Directory" only with archives per directory; no password clears one.
  t.VerifyMode = vlSingleZip;
  t.DefPwd.clear();
  ASSERT_TRUE(WriteVerifyTaskFile(path, t));
  // r still holds the password of the first read, so the reader has to overwrite it, not just skip
  // an empty entry.
  ASSERT_TRUE(ReadVerifyTaskFile(path, r));
  // A missing key would return "?", so this asks for a key with an empty value. ZipBase and
  // DestDir are still set in t; the changed mode alone has to empty it.
  EXPECT_TRUE(
      TMemIniFile(path)
          .ReadString(QStringLiteral("Verify"), QStringLiteral("Directory"), QStringLiteral("?"))
          .isEmpty());
  EXPECT_TRUE(r.DefPwd.isEmpty());
}

TEST(VerifyTaskFile, OlderFormsAndDefaults) {
  TaskFileFixture f;
  const QDate today = QDate::currentDate();
  // Day 17 cannot be taken for a month, so a reader that swaps day and month is noticed.
  const QString shortDate = QLocale().toString(QDate(2020, 5, 17), QLocale::ShortFormat);
  const struct {
    const char *Lines;
    TVerifyLayout Mode;
    bool Origin;
    QDate Date;
    const char *DriveId;
  } cases[] = {
      // A zip layout whose location is a folder reads as separate files.
      {"Verify.VerifyMode=2\nVerify.Source=/backup/dir", vlSeparate, true, today, "Drv?"},
      {"Verify.VerifyMode=2\nVerify.Source=/backup/set.ZIP\nVerify.Origin=0", vlSingleZip, false,
       today, "Drv?"},
      {"Verify.Source=/b\nVerify.Date=2021-12-01\nVerify.DriveId=Disk", vlSeparate, true,
       QDate(2021, 12, 1), "Disk?"},
      {"Verify.Source=/b\nVerify.Date=not a date", vlSeparate, true, today, "Drv?"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Lines);
    TVerifyTask t;
    // Preset because a file without DriveId has to leave the caller's value alone, while "Disk" in
    // the third case replaces it and gains a "?".
    t.DriveIdent = QStringLiteral("Drv?");
    ASSERT_TRUE(ReadVerifyTaskFile(f.File(QString::fromLatin1(c.Lines)), t));
    EXPECT_EQ(t.VerifyMode, c.Mode);
    EXPECT_EQ(t.Origin, c.Origin);
    EXPECT_EQ(t.Date, c.Date);
    EXPECT_EQ(t.DriveIdent, QLatin1String(c.DriveId));
    EXPECT_TRUE(t.UnCompress);
    EXPECT_EQ(t.MailMode, mmNone);
  }
  // The user's short date of older files still reads.
  TVerifyTask t;
  ASSERT_TRUE(
      ReadVerifyTaskFile(f.File(QStringLiteral("Verify.Source=/b\nVerify.Date=") + shortDate), t));
  // The year is left out because the short format of many locales has two digits for it, which
  // leaves the century open.
  EXPECT_EQ(t.Date.month(), 5);
  EXPECT_EQ(t.Date.day(), 17);
  // Mail on, but no recipients: no mail.
  ASSERT_TRUE(ReadVerifyTaskFile(f.File(QStringLiteral("Verify.SendMail=1")), t));
  EXPECT_EQ(t.MailMode, mmNone);
}

TEST(VerifyTaskFile, NewFromBackupTask) {
  TaskFileFixture f;
  const QString source = f.Dir + QStringLiteral("/data/docs");
  const QString drive = DriveOfPath(source);
  const auto buj = [&](qint32 DestMode, const QString &Zip) {
    TBackupTaskModel task;
    task.Destination = QStringLiteral("/backups");
    task.DestMode = DestMode;
    task.ZipName = Zip;
    task.UserZipName = Zip;
    task.Compress = true;
    task.DriveId = QStringLiteral("Drv?");
    TExtensionList e;
    e.SPath = e.VPath = source;
    task.DirList.push_back(e);
    const QString path = f.Dir + QStringLiteral("/task%1.buj").arg(DestMode);
    // EXPECT and not ASSERT, because the fatal macros of GoogleTest need a function returning void
    // and this lambda returns the path.
    EXPECT_TRUE(WriteTaskFile(task, path));
    return path;
  };
  // Ref is the directory to compare with: the source itself, its parent in mode 3, the drive's
  // root in mode 4. Archive names are resolved too: "CV-Zip-%date%" becomes the pattern
  // "CV-Zip-*.zip", "CV-Zip-set" takes the folder's name and becomes "docs-Zip-set.zip", and "cv"
  // and "cv.zip" both end as "cv.zip", so the extension is never doubled.
  const struct {
    qint32 DestMode;
    const char *Zip;
    QString Source, Ref, Base;
    TVerifyLayout Layout;
  } cases[] = {
      {0, "CV-Zip", QStringLiteral("/backups"), QString(), QString(), vlSeparate},
      {1, "CV-Zip",
       MakeDestDir(TDestMethod::FullPath, QStringLiteral("Drv?"), QStringLiteral("/backups"),
                   source),
       source, QString(), vlSeparate},
      {2, "CV-Zip", QStringLiteral("/backups"), source, QString(), vlSeparate},
      {3, "CV-Zip", QStringLiteral("/backups"), GetParentDir(source), QString(), vlSeparate},
      {4, "CV-Zip-%date%", QStringLiteral("/backups/CV-Zip-*.zip"), AddTrailingDelimiter(drive),
       QString(), vlSingleZip},
      {5, "CV-Zip-set", QStringLiteral("/backups/docs-Zip-set.zip"), source, QString(),
       vlSingleZip},
      {6, "cv",
       JoinPath(MakeDestDir(TDestMethod::ZipPerDriveFolder, QStringLiteral("Drv?"),
                            QStringLiteral("/backups"), source),
                QStringLiteral("cv.zip")),
       QString(), QStringLiteral("/backups"), vlZipPerDir},
      {7, "cv.zip",
       JoinPath(MakeDestDir(TDestMethod::ZipPerFolder, QStringLiteral("Drv?"),
                            QStringLiteral("/backups"), source),
                QStringLiteral("cv.zip")),
       source, QStringLiteral("/backups"), vlZipPerDir},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.DestMode);
    const TVerifyTask t = VerifyTaskFromBackupTask(buj(c.DestMode, QLatin1String(c.Zip)));
    EXPECT_EQ(t.Source, c.Source);
    EXPECT_EQ(t.DestDir, c.Ref);
    // Origin and a reference directory exclude each other: modes 0 and 6 have no Ref and compare
    // with the original places.
    EXPECT_EQ(t.Origin, c.Ref.isEmpty());
    EXPECT_EQ(t.ZipBase, c.Base);
    EXPECT_EQ(t.VerifyMode, c.Layout);
    EXPECT_TRUE(t.UnCompress);
    EXPECT_EQ(t.DriveIdent, QStringLiteral("Drv?"));
  }
  // No backup task: compared with the Documents folder.
  const TVerifyTask none = VerifyTaskFromBackupTask(f.Dir + QStringLiteral("/missing.buj"));
  EXPECT_TRUE(none.Source.isEmpty());
  EXPECT_FALSE(none.Origin);
  EXPECT_EQ(none.DestDir, DocumentsDir);
}
