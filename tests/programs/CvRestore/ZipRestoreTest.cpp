// The zip page's restore over backups the real program made: what is
// selected comes back byte for byte (both layouts, split and enciphered
// archives), what is not selected stays away, the password of the listing
// serves the entries, and names from the archive never lead outside the
// target.

#include "CvFileList.h"
#include "CvRestoreRun.h"
#include "RestoreUi.h"
#include "TestEnv.h"
#include "ZipArchiveScan.h"
#include "ZipRestore.h"
#include "ZipSelection.h"
#include "ZipTestHelpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

namespace {

// Gives the same Password to every question and never cancels. The listing asks again after a
// wrong password, so the one set here must be right.
class PasswordUi : public TRestoreUi {
 public:
  QString Password;
  int Asked = 0;
  bool QueryPassword(const QString &, const QString &, QString &Pwd) override {
    ++Asked;
    Pwd = Password;
    return true;
  }
};

// Restores what is selected in Scan into Target between Begin and Finish of one run. AskPassword
// only counts the question and refuses it, so enciphered entries can come back only through the
// password kept in Scan.CryptPwd. Asked may be null when the count is of no interest.
ZipRestoreCounts Restore(ZipArchiveScan &Scan, const QString &Target, int *Asked = nullptr) {
  TRestoreRun run;
  run.Options.Overwrite = owAll;
  run.AskPassword = [Asked](const QString &, QByteArray &) {
    if (Asked) ++*Asked;
    return false;
  };
  run.Begin(Target);
  const ZipRestoreCounts counts =
      RestoreZipSelection(run, *Scan.List, Scan.CryptPwd, Scan.KeyMode, true);
  run.Finish();
  return counts;
}

}  // namespace

TEST(ZipRestore, SelectedEntriesComeBackByteForByte) {
  const QByteArray password("restore password");
  // Segment matters only to the single archive, where 0 leaves it whole; an empty Password makes a
  // backup that is not enciphered.
  const struct {
    const char *Name;
    bool PerDirectory;
    qint64 Segment;
    QByteArray Password;
  } cases[] = {{"archive per folder", true, 0, {}},
               {"one archive in segments", false, 65536, {}},
               {"one archive, enciphered names and entries", false, 0, password}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    const QString dir = TestEnv::makeTempDir();
    const QString zip = c.PerDirectory ? ZipFixture::PerDirectoryBackup(dir, c.Password)
                                       : ZipFixture::SingleBackup(dir, c.Segment, c.Password);
    ASSERT_FALSE(zip.isEmpty());
    // A folder of the backup without an archive comes back empty.
    if (c.PerDirectory) QDir().mkpath(QFileInfo(zip).path() + QStringLiteral("/plain"));
    // Declared before scan, which holds on to its address, so that it is destroyed after it.
    PasswordUi ui;
    ui.Password = QString::fromUtf8(c.Password);
    ZipArchiveScan scan(&ui);
    ASSERT_EQ(scan.Load(zip, c.PerDirectory), ZipLoadResult::Loaded);
    // The deepest folder is left out.
    ASSERT_TRUE(scan.Tree->ToggleNode(scan.Tree->FindNode(QStringLiteral("sub/deep"))));

    const QString out = dir + QStringLiteral("/out");
    int asked = 0;
    const ZipRestoreCounts counts = Restore(scan, out, &asked);
    // The backup holds four files; the one in sub/deep was switched off, which leaves three.
    EXPECT_EQ(counts.Copied, 3);
    EXPECT_EQ(counts.Errors, 0);
    EXPECT_EQ(asked, 0);  // the listing's password served
    EXPECT_EQ(ZipFixture::FilesBelow(out),
              (QStringList{QStringLiteral("a.txt"), QStringLiteral("sub/b.bin"),
                           QStringLiteral("sub/empty.txt")}));
    for (const QString &name : ZipFixture::FilesBelow(out))
      EXPECT_EQ(TestEnv::readFile(out + u'/' + name), ZipFixture::ContentOf(name))
          << name.toStdString();
    // Switching the folder off deselects its own entry too, so not even an empty folder may
    // appear.
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/sub/deep")));
    // Compares both ways: the folder must exist in the first case and must be absent in the other
    // two, where it was never made.
    EXPECT_EQ(QFileInfo(out + QStringLiteral("/plain")).isDir(), c.PerDirectory);
  }
}

TEST(ZipRestore, NamesNeverLeaveTheTarget) {
  if (!TestEnv::haveProgram(QStringLiteral("python3"))) GTEST_SKIP() << "no python3";
  const QString dir = TestEnv::makeTempDir();
  const QString zip = dir + QStringLiteral("/bak/evil.zip");
  QDir().mkpath(dir + QStringLiteral("/bak"));
  ASSERT_EQ(TestEnv::run(QStringLiteral("/usr/bin/python3"),
                         {QStringLiteral("-c"),
                          QStringLiteral("import zipfile,sys\n"
                                         "with zipfile.ZipFile(sys.argv[1],'w') as z:\n"
                                         "  z.writestr('../evil.txt','out')\n"
                                         "  z.writestr('d/../../evil2.txt','out')\n"
                                         "  z.writestr('ok/fine.txt','in')\n"),
                          zip})
                .exitCode,
            0);
  ZipArchiveScan scan;
  ASSERT_EQ(scan.Load(zip, false), ZipLoadResult::Loaded);
  // One error for each name that climbs out. The load still succeeds, so ok/fine.txt stays listed
  // for the restore below.
  EXPECT_EQ(scan.Errors.size(), 2) << scan.Errors.join(u'\n').toStdString();
  // A folder of the target replaced by a link is not written through.
  const QString out = dir + QStringLiteral("/out");
  QDir().mkpath(out);
  // The link's destination has to exist, otherwise a write through the link would fail by itself
  // and the test would prove nothing.
  QDir().mkpath(dir + QStringLiteral("/elsewhere"));
  ASSERT_TRUE(QFile::link(dir + QStringLiteral("/elsewhere"), out + QStringLiteral("/ok")));
  const ZipRestoreCounts counts = Restore(scan, out);
  EXPECT_EQ(counts.Copied, 0);
  EXPECT_EQ(counts.Errors, 2);  // the folder and its file
  EXPECT_TRUE(ZipFixture::FilesBelow(dir + QStringLiteral("/elsewhere")).isEmpty());
  // Where the names would lead from the target dir/out: "../evil.txt" is dir/evil.txt, and
  // "d/../../evil2.txt" drops d, then climbs to dir/evil2.txt.
  EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/evil.txt")));
  EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/evil2.txt")));
}

TEST(ZipRestore, PasswordQuestionSkipsAFileOrEndsTheRun) {
  const QByteArray password("entry password");
  const QString dir = TestEnv::makeTempDir();
  // With false as the last argument the names stay readable: the scan below lists them with no one
  // to ask, and the password is first needed during the restore.
  const QString zip = ZipFixture::SingleBackup(dir, 0, password, false);
  ASSERT_FALSE(zip.isEmpty());
  ZipArchiveScan scan;
  ASSERT_EQ(scan.Load(zip, false), ZipLoadResult::Loaded);
  int encrypted = 0;
  for (int i = 0; i < scan.List->Count(); ++i)
    if (IsFileEntry(scan.List->GetFileType(i)) && scan.List->GetFileTransferInfo(i)->Encrypted)
      ++encrypted;
  // With a single enciphered entry, asking once per file and asking once per run would look the
  // same.
  ASSERT_GT(encrypted, 1);

  // With 3 enciphered entries, paSkip asks 3 times, copies 1 and skips 3. paCancel ends the run at
  // the first question; -1 leaves Copied unchecked, as it depends on how many plain entries come
  // earlier. paOk asks once, and that password serves the rest.
  const struct {
    TPasswordAnswer Answer;
    int Asked, Copied, Skipped;
    bool Cancelled;
  } cases[] = {{paSkip, encrypted, 4 - encrypted, encrypted, false},
               {paCancel, 1, -1, 0, true},
               {paOk, 1, 4, 0, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(int(c.Answer));
    // A new target for each case, so that no file of an earlier case is met.
    const QString out = TestEnv::makeTempDir();
    TRestoreRun run;
    run.Options.Overwrite = owAll;
    run.Begin(out);
    int asked = 0;
    ZipRestoreHooks hooks;
    hooks.AskPasswordSkip = [&](const QString &, QByteArray &Password) {
      ++asked;
      // The right password is filled in even for paSkip and paCancel, so only the returned answer
      // can make the difference.
      Password = password;
      return c.Answer;
    };
    const ZipRestoreCounts counts =
        RestoreZipSelection(run, *scan.List, scan.CryptPwd, scan.KeyMode, true, hooks);
    run.Finish();
    EXPECT_EQ(asked, c.Asked);
    if (c.Copied >= 0) {
      EXPECT_EQ(counts.Copied, c.Copied);
    }
    EXPECT_EQ(counts.Skipped, c.Skipped);
    EXPECT_EQ(counts.Cancelled, c.Cancelled);
    // Skipping and cancelling are the user's choice and do not count as errors.
    EXPECT_EQ(counts.Errors, 0);
  }
}
