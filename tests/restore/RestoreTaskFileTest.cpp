// Restore task files ".rsj": what is written, what is read (with the older
// forms and the defaults), and restore tasks set up from backup task files.

#include "BackupTask.h"
#include "BackupTaskFile.h"
#include "CvUtils.h"
#include "EngineTestHelpers.h"
#include "FileStat.h"
#include "IniFileUtils.h"
#include "PasswordProtection.h"
#include "PathUtils.h"
#include "RestoreTask.h"
#include "RestoreTestHelpers.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

// Each test works in its own temporary directory, but the constructor also writes the global
// ProgramSettings. These prefixes and suffixes must be set before a task is read:
// DefaultsAndOlderForms expects a file without keys to yield "~" and "sync".
struct TaskFileFixture {
  TaskFileFixture() {
    Dir = TestEnv::makeTempDir(QStringLiteral("rsj"));
    UseJobTestSettings(Dir);
    ProgramSettings.SecCopySettings.BakPrefix = QStringLiteral("~");
    ProgramSettings.SecCopySettings.BakSuffix = QStringLiteral("bak");
    ProgramSettings.SecCopySettings.SyncPrefix = QStringLiteral("_");
    ProgramSettings.SecCopySettings.SyncSuffix = QStringLiteral("sync");
  }
  // A file of the given [Restore] lines (UTF-16LE as the program writes it).
  QString File(const QString &Name, const QString &Lines) {
    const QString path = Dir + u'/' + Name;
    TUnicodeIniFile ini(path, true, true);
    // Each line has the form Section.Key=Value and is cut at its first dot and first equals sign,
    // so a value may hold more of both. "Restore.RestoreMode=1" has its dot at 7 and its equals
    // sign at 19, which leaves 19 - 7 - 1 = 11 characters for the key. The dot must come before
    // the equals sign.
    for (const QString &line : Lines.split(u'\n', Qt::SkipEmptyParts)) {
      const qsizetype eq = line.indexOf(u'=');
      const qsizetype dot = line.indexOf(u'.');
      ini.WriteString(line.left(dot), line.mid(dot + 1, eq - dot - 1), line.mid(eq + 1));
    }
    ini.UpdateFile();
    return path;
  }
  QString Dir;
};

// Starts from a new task, so what the file does not set shows the defaults. The check is an EXPECT
// because gtest allows a fatal ASSERT only in functions that return void.
TRestoreTask Read(const QString &Path) {
  TRestoreTask task;
  EXPECT_TRUE(ReadRestoreTaskFile(Path, task));
  return task;
}

}  // namespace

TEST(RestoreTaskFile, WrittenAndReadBack) {
  TaskFileFixture f;
  const QString path = f.Dir + QStringLiteral("/t.rsj");
  // A section the writer does not know survives; Global is emptied.
  {
    TUnicodeIniFile ini(path, true, true);
    ini.WriteString(QStringLiteral("Other"), QStringLiteral("Keep"), QStringLiteral("yes"));
    ini.WriteString(QStringLiteral("Global"), QStringLiteral("Old"), QStringLiteral("x"));
    ini.UpdateFile();
  }
  // Several values differ on purpose from the defaults checked in the next test: Overwrite is not
  // owNone, DeltaTime is 5 and not 2, and the two unpack flags are swapped. A key lost in writing
  // or reading would thus show up.
  TRestoreTask t;
  t.Source = QStringLiteral("/backup/set.zip");
  t.DestDir = QStringLiteral("/restore here");
  t.RestMode = rlSingleZip;
  t.Overwrite = owOlder;
  t.AgeMode = raOlderWeeks;
  t.TimeCount = 3;
  // Must not lie in the future, since a later date such as 2999-01-01 is read as today.
  t.Date = QDate(2024, 5, 1);
  t.GzUnpack = false;
  t.ZipUnpack = true;
  t.DefPwd = QStringLiteral("fixed secret");
  t.UserAccount = QStringLiteral("bob");
  t.SecurityCopies = true;
  t.BakSec.Selection = TSecSelections{ssDirs};  // backup copy folders restored, files left out
  t.SyncSec.Selection = TSecSelections{ssFiles};
  t.Filter.SetRegular(false);
  t.Filter.SetMode(fmInclude);
  t.Filter.SetFilter(QStringLiteral("*.txt;*.doc"));
  t.DriveId = QStringLiteral("Drv?");
  t.DeltaTime = 5;
  t.DstIgnore = true;
  t.RsFtp = true;
  t.FtpPar.Host = QStringLiteral("ftp.example.org");
  t.FtpPar.Password = QStringLiteral("ftp secret");
  t.MailMode = mmAlways;
  t.MailData.SMTP = QStringLiteral("smtp.example.org");
  // Needed for MailMode to come back: a file that asks for mail but names no recipients reads as
  // mmNone.
  t.MailData.Recipients = QStringLiteral("a@example.org");
  QString error;
  ASSERT_TRUE(WriteRestoreTaskFile(path, t, &error)) << error.toStdString();

  const QByteArray bytes = TestEnv::readFile(path);
  ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
  // The two bytes of the byte order mark are skipped and the rest is halved into 16-bit units. The
  // cast takes the units in the host's byte order, so the little-endian file needs a little-endian
  // host.
  const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2),
                                          (bytes.size() - 2) / 2);
  EXPECT_TRUE(text.contains(QStringLiteral("Keep=yes")));
  EXPECT_FALSE(text.contains(QStringLiteral("Old=x")));
  EXPECT_TRUE(text.contains(QStringLiteral("Date=2024-05-01")));
  // The two unpack flags share one number: gzip counts 1 and zip 2. Here only ZipUnpack is set,
  // giving 2; with both the value is 3, as the UnCompress=3 case reads it.
  EXPECT_TRUE(text.contains(QStringLiteral("UnCompress=2")));
  // The kinds left out are stored as true.
  EXPECT_TRUE(text.contains(QStringLiteral("BakDirs=0")));
  EXPECT_TRUE(text.contains(QStringLiteral("BakFiles=1")));
  EXPECT_TRUE(text.contains(QStringLiteral("SyncDirs=1")));
  EXPECT_TRUE(text.contains(QStringLiteral("SyncFiles=0")));
  // Passwords never in clear; an account without password keeps an empty key.
  EXPECT_FALSE(text.contains(QStringLiteral("fixed secret")));
  EXPECT_FALSE(text.contains(QStringLiteral("ftp secret")));
  // The line breaks before the key and right after the equals sign make this match only a whole
  // key with an empty value.
  EXPECT_TRUE(text.contains(QStringLiteral("\r\nPassword=\r\n")));
  EXPECT_EQ(ModeOf(path) & 077, 0u) << "a file with passwords is private";

  TRestoreTask r = Read(path);
  EXPECT_EQ(r.Source, t.Source);
  EXPECT_EQ(r.DestDir, t.DestDir);
  EXPECT_EQ(r.RestMode, rlSingleZip);
  EXPECT_EQ(r.Overwrite, owOlder);
  EXPECT_EQ(r.AgeMode, raOlderWeeks);
  EXPECT_EQ(r.TimeCount, 3);
  EXPECT_EQ(r.Date, QDate(2024, 5, 1));
  EXPECT_FALSE(r.GzUnpack);
  EXPECT_TRUE(r.ZipUnpack);
  EXPECT_EQ(r.DefPwd, QStringLiteral("fixed secret"));
  EXPECT_EQ(r.UserAccount, QStringLiteral("bob"));
  EXPECT_TRUE(r.UserPwd.isEmpty());
  EXPECT_TRUE(r.BakSec.Selection == TSecSelections{ssDirs});
  EXPECT_TRUE(r.SyncSec.Selection == TSecSelections{ssFiles});
  EXPECT_EQ(r.Filter.Mode(), fmInclude);
  EXPECT_EQ(r.Filter.Filter(), QStringLiteral("*.txt;*.doc"));
  EXPECT_EQ(r.DeltaTime, 5);
  EXPECT_TRUE(r.DstIgnore);
  EXPECT_TRUE(r.RsFtp);
  EXPECT_EQ(r.FtpPar.Host, QStringLiteral("ftp.example.org"));
  EXPECT_EQ(r.FtpPar.Password, QStringLiteral("ftp secret"));
  EXPECT_EQ(r.MailMode, mmAlways);

  // Without a fixed password there is no Password key in [Restore].
  t.DefPwd.clear();
  ASSERT_TRUE(WriteRestoreTaskFile(path, t));
  // The same file is written again, so the key left by the first write has to go, not merely stay
  // unwritten. The account's password has its own key in [User], which stays.
  EXPECT_FALSE(
      TMemIniFile(path).ValueExists(QStringLiteral("Restore"), QStringLiteral("Password")));
  EXPECT_TRUE(TMemIniFile(path).ValueExists(QStringLiteral("User"), QStringLiteral("Password")));
}

TEST(RestoreTaskFile, DefaultsAndOlderForms) {
  TaskFileFixture f;
  const QDate today = QDate::currentDate();
  // A missing file reads as one without keys.
  TRestoreTask missing;
  // A file without keys takes these two from the task passed in, so they are set first. Of 0x43
  // only the low 3 comes back and 0x40 is dropped, while DriveId is kept whole.
  missing.ProtMode = 0x43;
  missing.DriveId = QStringLiteral("Lw?");
  ASSERT_TRUE(ReadRestoreTaskFile(f.Dir + QStringLiteral("/none.rsj"), missing));
  EXPECT_TRUE(missing.Source.isEmpty());
  EXPECT_EQ(missing.Overwrite, owNone);
  EXPECT_EQ(missing.ProtMode, 3) << "the log level of the mode before";
  EXPECT_EQ(missing.DriveId, QStringLiteral("Lw?"));
  EXPECT_TRUE(missing.GzUnpack);
  EXPECT_FALSE(missing.ZipUnpack);
  EXPECT_TRUE(missing.CreationTime);
  EXPECT_EQ(missing.DeltaTime, 2);
  EXPECT_EQ(missing.Date, today);
  EXPECT_EQ(missing.BakSec.DirPrefix, QStringLiteral("~"));
  EXPECT_EQ(missing.SyncSec.FileSuffix, QStringLiteral("sync"));

  // RestoreMode=1 depends on the source: the folder /dir gives rlSeparate, the archive name
  // /dir/a.ZIP gives rlZipPerDir. Unusable values fall back to the default, as a Timespan of 0
  // becomes 2. A DriveId without a question mark gets one appended.
  const struct {
    std::string Lines;
    std::function<void(const TRestoreTask &)> Check;
  } cases[] = {
      {"Restore.SourceDir=/old/place\nRestore.DestDir=/to",
       [](const TRestoreTask &t) {
         EXPECT_EQ(t.Source, QStringLiteral("/old/place"));
         EXPECT_EQ(t.DestDir, QStringLiteral("/to"));
       }},
      // The restore directory is read only with a location.
      {"Restore.DestDir=/to", [](const TRestoreTask &t) { EXPECT_TRUE(t.DestDir.isEmpty()); }},
      {"Restore.Source=/dir\nRestore.RestoreMode=1",
       [](const TRestoreTask &t) { EXPECT_EQ(t.RestMode, rlSeparate); }},
      {"Restore.Source=/dir/a.ZIP\nRestore.RestoreMode=1",
       [](const TRestoreTask &t) { EXPECT_EQ(t.RestMode, rlZipPerDir); }},
      {"Restore.UnCompress=3",
       [](const TRestoreTask &t) { EXPECT_TRUE(t.GzUnpack && t.ZipUnpack); }},
      {"Restore.Timespan=0", [](const TRestoreTask &t) { EXPECT_EQ(t.DeltaTime, 2); }},
      {"Restore.Date=not a date", [today](const TRestoreTask &t) { EXPECT_EQ(t.Date, today); }},
      {"Restore.Date=2999-01-01", [today](const TRestoreTask &t) { EXPECT_EQ(t.Date, today); }},
      {"Restore.SendMail=1\nMail.SMTP=smtp.example.org",
       [](const TRestoreTask &t) { EXPECT_EQ(t.MailMode, mmNone) << "no recipients"; }},
      {"Restore.DriveId=Disk", [](const TRestoreTask &t) { EXPECT_EQ(t.DriveId, "Disk?"); }},
      // A broken expression keeps the filter it had.
      {"Restore.Regular=1\nRestore.FilterMode=1\nRestore.Filter=(",
       [](const TRestoreTask &t) { EXPECT_TRUE(t.Filter.MatchesFilter(QStringLiteral("a"))); }},
      {"User.Password=" + EncryptPassword(CryptKey(), QStringLiteral("pw")).toStdString(),
       [](const TRestoreTask &t) {
         // The stored value is a real encryption of "pw" with CryptKey, so the empty result comes
         // from the missing account and not from text that cannot be decrypted.
         EXPECT_TRUE(t.UserPwd.isEmpty()) << "no account, no password";
       }},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Lines);
    // Each case gets a file of its own, c1.rsj, c2.rsj and so on, so no key of one case reaches
    // the next.
    c.Check(Read(f.File(QStringLiteral("c%1.rsj").arg(++n), QString::fromStdString(c.Lines))));
  }
}

TEST(RestoreTaskFile, FromBackupTask) {
  TaskFileFixture f;
  const QString source = f.Dir + QStringLiteral("/data/docs");
  // Writes a backup task with one source folder and returns its path. The file is named after
  // DestMode alone, so a second call with the same mode would write to the same file; the calls
  // below use different modes.
  const auto buj = [&](qint32 DestMode, const QString &Zip, bool Compress, bool AsZip) {
    TBackupTaskModel task;
    task.Destination = QStringLiteral("/backups");
    task.DestMode = DestMode;
    task.ZipName = Zip;
    task.UserZipName = Zip;
    task.Compress = Compress;
    task.CompressAsZip = AsZip;
    task.DriveId = QStringLiteral("Drv?");
    TExtensionList e;
    e.SPath = e.VPath = source;
    task.DirList.push_back(e);
    const QString path = f.Dir + QStringLiteral("/task%1.buj").arg(DestMode);
    EXPECT_TRUE(WriteTaskFile(task, path));
    return path;
  };
  const QString root = AddTrailingDelimiter(DriveOfPath(source));
  {
    // Backed up as it was: back to the original place, separate files.
    const TRestoreTask t = RestoreTaskFromBackupTask(buj(0, QStringLiteral("x"), true, false));
    EXPECT_EQ(t.Source, QStringLiteral("/backups"));
    EXPECT_TRUE(t.Origin);
    EXPECT_EQ(t.RestMode, rlSeparate);
    // Compress without the zip form gives GzUnpack; the next block, with CompressAsZip, gives
    // ZipUnpack instead.
    EXPECT_TRUE(t.GzUnpack);
    EXPECT_FALSE(t.ZipUnpack);
  }
  {
    const TRestoreTask t = RestoreTaskFromBackupTask(buj(2, QStringLiteral("x"), true, true));
    EXPECT_EQ(t.Source, QStringLiteral("/backups"));
    EXPECT_EQ(t.DestDir, source);
    EXPECT_FALSE(t.Origin);
    EXPECT_TRUE(t.ZipUnpack);
    EXPECT_FALSE(t.GzUnpack);
  }
  {
    // One archive of the run: the archive, to the drive of the first source.
    const TRestoreTask t =
        RestoreTaskFromBackupTask(buj(4, QStringLiteral("weekly"), false, false));
    EXPECT_EQ(t.Source, QStringLiteral("/backups/weekly.zip"));
    EXPECT_EQ(t.DestDir, root);
    EXPECT_EQ(t.RestMode, rlSingleZip);
    // Both are off although Source is a zip archive: they go with Compress, which is false here,
    // while RestMode tells that the source is one archive.
    EXPECT_FALSE(t.GzUnpack || t.ZipUnpack);
  }
  {
    const TRestoreTask t = RestoreTaskFromBackupTask(buj(5, QStringLiteral("x"), false, false));
    // The archive takes the name of the source folder, docs from /data/docs, and the given name x
    // plays no part.
    EXPECT_EQ(t.Source, QStringLiteral("/backups/docs.zip"));
    EXPECT_EQ(t.DestDir, source);
    EXPECT_EQ(t.RestMode, rlSingleZip);
  }
  {
    // The archive of the root folder of a backup with one archive per folder;
    // a name with placeholders leaves the folder.
    const TRestoreTask t =
        RestoreTaskFromBackupTask(buj(7, QStringLiteral("cv-%date%"), false, false));
    EXPECT_EQ(t.RestMode, rlZipPerDir);
    EXPECT_EQ(t.Source, QStringLiteral("/backups/") + RemoveDrivePart(source) + u'/');
    EXPECT_EQ(t.DestDir, source);
  }
  {
    const TRestoreTask t = RestoreTaskFromBackupTask(f.Dir + QStringLiteral("/missing.buj"));
    EXPECT_TRUE(t.Source.isEmpty());
    EXPECT_EQ(t.DestDir, DocumentsDir);
    // Unlike a missing restore task file, which leaves ZipUnpack false.
    EXPECT_TRUE(t.ZipUnpack);
    EXPECT_FALSE(t.RsFtp);
  }
}
