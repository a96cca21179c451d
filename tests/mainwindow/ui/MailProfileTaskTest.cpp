// The backup task of a Thunderbird profile: made from a fake home with the
// profile folders of the desktop packages, and its failures.

#include "MailProfileTask.h"

#include "BackupForm.h"
#include "BackupTaskFile.h"
#include "DestinationPanel.h"
#include "DialogDriverHelpers.h"
#include "HistoryList.h"
#include "MailProfiles.h"
#include "SelectProfileDlg.h"
#include "ShellDirDlg.h"
#include "ShowMessageDlg.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QListWidget>
#include <QStringDecoder>
#include <QStringEncoder>

using namespace DialogDriver;
using TestEnv::readFile;
using TestEnv::writeFile;

namespace {

// The Thunderbird folders of the private home, removed again at the end.
struct FakeHome {
  // Declared before Classic and Flatpak because members are initialised in declaration order and
  // both paths are built from it.
  QString Home = QDir::homePath();
  QString Classic = Home + QStringLiteral("/.thunderbird");
  QString Flatpak = Home + QStringLiteral("/.var/app/org.mozilla.Thunderbird/.thunderbird");
  // Runs even when an assertion ends the test early. A leftover profile would spoil
  // FailuresAreReportedAsFailures, which first expects to find none. The whole .var folder goes,
  // not just its Thunderbird part.
  ~FakeHome() {
    QDir(Classic).removeRecursively();
    QDir(Home + QStringLiteral("/.var")).removeRecursively();
  }
  // A profiles folder with one relative profile "<Name>" in "<Folder>".
  static void AddProfile(const QString &Dir, const QString &Name, const QString &Folder) {
    // IsRelative=1 makes Path count from the folder that holds profiles.ini, so Folder is a bare
    // name such as "a.default".
    writeFile(Dir + QStringLiteral("/profiles.ini"),
              ("[General]\r\nStartWithLastProfile=1\r\n\r\n[Profile0]\r\nName=" + Name.toUtf8() +
               "\r\nIsRelative=1\r\nPath=" + Folder.toUtf8() + "\r\nDefault=1\r\n"));
    // One call creates the profile folder and calendar-data inside it, the source of the task's
    // second entry. A failing assertion here leaves this helper but not the calling test.
    ASSERT_TRUE(QDir(Dir).mkpath(Folder + QStringLiteral("/calendar-data")));
  }
};

// The next folder dialog: its start is kept, Dir chosen (empty: cancelled).
void ChooseFolder(const QString &Dir, QString *Start, std::function<void()> Then) {
  // Captured by value because the handler runs after this function has returned. Start is copied
  // as a pointer, so the caller's string must outlive the dialog.
  OnNext<TShellDirDialog>([=](TShellDirDialog *d) {
    if (Start) *Start = d->cbxSelectedDir->currentText();
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Select destination directory"));
    // Then is skipped on this path, so no handler is left waiting for a dialog that cancelling
    // prevents.
    if (Dir.isEmpty()) {
      Click(d, "btbCancel");
      return;
    }
    // Must come before the OK click: Then arms the handler of the dialog that follows, which may
    // open as soon as this one closes. The test guards against an empty std::function, whose call
    // would throw.
    if (Then) Then();
    ASSERT_TRUE(d->ShellTreeView->SetPath(Dir));
    Click(d, "btbOK");
  });
}

void ChooseFile(const QString &File, std::function<void()> Then = {}) {
  OnNext<QFileDialog>([=](QFileDialog *d) {
    if (Then) Then();
    d->selectFile(File);
    // QFileDialog declares accept() protected while QDialog has it public. The call is virtual, so
    // the file dialog's own version still runs.
    static_cast<QDialog *>(d)->accept();
  });
}

// The next message box: its text kept, closed, then Then.
void CloseBoxThen(QString *Text, std::function<void()> Then = {}) {
  OnNext<TShowMsgDialog>([=](TShowMsgDialog *b) {
    *Text = MessageText(b);
    // Same order as in ChooseFolder: the next dialog's handler is in place before this box closes.
    if (Then) Then();
    CloseBox(b);
  });
}

QByteArray Utf16File(const QString &Text) {
  // The byte order mark puts FF FE in front of the text, and the byte comparison of the task file
  // includes it.
  QStringEncoder enc(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
  return enc(Text);
}

}  // namespace

TEST(MailProfileTask, SingleProfileGivesTheTaskFile) {
  FakeHome home;
  FakeHome::AddProfile(home.Classic, QStringLiteral("default-release"),
                       QStringLiteral("k3x.default-release"));
  const QString dir = TestEnv::makeTempDir(QStringLiteral("tb"));
  ASSERT_TRUE(QDir(dir).mkpath(QStringLiteral("backup/mail")));
  TBackupForm editor;
  // Should turn up unchanged as "DriveId=?" in the expected file.
  editor.Task().DriveId = QStringLiteral("?");
  // The destination box ends with a placeholder: the dialog starts above it.
  editor.Dest->BuZiel->setEditText(dir + QStringLiteral("/backup/%date%"));
  ConnectProfileTask(editor);
  ASSERT_TRUE(editor.MakeProfileTask);

  QString info, start;
  const QString file = dir + QStringLiteral("/Thunderbird.buj");
  // The handlers nest in the order the dialogs appear: message box, folder dialog, file dialog.
  // Each arms the next while its own dialog is still open.
  CloseBoxThen(&info, [&] {
    ChooseFolder(dir + QStringLiteral("/backup/mail"), &start, [&] { ChooseFile(file); });
  });
  // Passed in and out: it enters as Old.buj and must come back as the file chosen in the dialog.
  QString name = dir + QStringLiteral("/Old.buj");
  ASSERT_TRUE(editor.MakeProfileTask(name));
  EXPECT_EQ(info, QStringLiteral("Single Thunderbird profile \"Default user\" found!"));
  EXPECT_EQ(start, dir + QStringLiteral("/backup"));
  EXPECT_EQ(name, file);

  const QString profile = home.Classic + QStringLiteral("/k3x.default-release");
  // The lines that the three [DirNNN] sections share, between their filter settings and Exclude.
  const QString entryTail = QStringLiteral(
      "ExtRegular=0\r\nExtFilterMode=0\r\nExtFilter=*\r\nAttributes=0\r\n"
      "SyncCount=0\r\nBackupMode=1\r\n");
  // Each .arg() binds to the literal right before it, so %1 is the test folder, then the profile,
  // then the profiles folder. "%taskname%" is no numbered marker and stays as it is. The first
  // entry's DirFilter names calendar-data, which the second entry lists as a source of its own.
  const QString expected =
      QStringLiteral("[Unicode]\r\nEncoding=UTF-16LE\r\nProgram=Corvane\r\nVersion=") +
      ProgramFileVersion() +
      QStringLiteral(
          "\r\n\r\n[Global]\r\nFtpBackup=0\r\nDestination=%1/backup/mail/\r\n"
          "Note=#Thunderbird mail backup#\r\nDriveId=?\r\nSendMail=0\r\nDeleteFile=0\r\n"
          "DeleteDirs=0\r\nVerify=0\r\nNoArchive=0\r\nUseVss=0\r\nCompress=1\r\n"
          "CompressAsZip=1\r\nNoCompTypes=7z,ace,arc,arj,bz2,cab,docx,epub,gif,gz,gze,jpeg,jpg,"
          "lha,lzh,mp3,mp4,mpg,odg,odp,ods,odt,otp,ots,ott,pdf,png,pptx,rar,webm,webp,xlsm,xlsx,"
          "xpi,zip,zipx\r\nEncrypt=0\r\nFixPassword=0\r\nLogFile=1\r\nLogName=%taskname%.log\r\n"
          "Timespan=2\r\nIgnoreDst=1\r\nAllowJunctions=0\r\nFollowJunctions=0\r\n"
          "ScanDirectories=0\r\nNoWriteCache=0\r\nTimestampFile=0\r\nSkipUnavailDir=0\r\n"
          "DestMode=0\r\nSyncMode=0\r\nUseRecycler=0\r\nCopySummary=0\r\nCopyPermissions=0\r\n"
          "CreationTime=1\r\nEmptyDirs=1\r\nClearDest=0\r\nArchBit=0\r\nUseArch=0\r\n"
          "OnlyArch=0\r\nDirCount=3\r\n\r\n"
          "[DirFilter]\r\nMask000=*cache*\r\nMask001=log*\r\nMask002=crash*\r\n"
          "Mask003=calendar-data\r\nMask004=backup\r\nMask005=datareporting\r\nCount=6\r\n\r\n")
          .arg(dir) +
      QStringLiteral(
          "[Dir000]\r\nEnabled=1\r\nSource=%1\r\nVolume=\r\nRegular=0\r\n"
          "FilterMode=2\r\nFilter=parent.lock|global-messages-db.sqlite\r\n")
          .arg(profile) +
      entryTail +
      QStringLiteral(
          "Exclude=SQLITE-SHM,SQLITE-WAL,LZ4,BAK,LOCK\r\n"
          "DirFilter=*cache*,log*,crash*,calendar-data,backup,datareporting\r\n"
          "IncludeDirs=0\r\nSubCount=0\r\n\r\n") +
      QStringLiteral(
          "[Dir001]\r\nEnabled=1\r\nSource=%1/calendar-data\r\nVolume=\r\nRegular=0\r\n"
          "FilterMode=0\r\n")
          .arg(profile) +
      entryTail +
      QStringLiteral("Exclude=\r\nDirFilter=backup\r\nIncludeDirs=0\r\nSubCount=0\r\n\r\n") +
      QStringLiteral(
          "[Dir002]\r\nEnabled=1\r\nSource=%1/\r\nVolume=\r\nFileMode=1\r\nRegular=0\r\n"
          "FilterMode=1\r\nFilter=profiles.ini\r\n")
          .arg(home.Classic) +
      entryTail + QStringLiteral("Exclude=\r\nDirFilter=*\r\nIncludeDirs=0\r\nSubCount=0\r\n\r\n");
  const QByteArray written = readFile(file);
  // Compares the whole file, so key order, CRLF line ends and the byte order mark count too. The
  // decoded text is printed just for a readable failure.
  EXPECT_EQ(written, Utf16File(expected))
      << QStringDecoder(QStringDecoder::Utf16LE)(written).operator QString().toStdString();

  // The editor opens it like any task: three entries, the patterns on the
  // first.
  TBackupTaskModel task;
  ASSERT_TRUE(ReadTaskFile(task, file, true, iaQuiet, nullptr, {}));
  ASSERT_EQ(task.DirList.size(), size_t(3));
  // The six masks of the first entry's DirFilter line, from *cache* to datareporting.
  EXPECT_EQ(task.DirList[0].DirMask.size(), 6);
  EXPECT_EQ(task.DirList[2].SubDirMode, sdmFiles);
}

TEST(MailProfileTask, ProfilesOfSeveralPackagesAreChosenFrom) {
  FakeHome home;
  FakeHome::AddProfile(home.Classic, QStringLiteral("default"), QStringLiteral("a.default"));
  // Same profile name as in the classic folder, so the list has to tell the two apart by more than
  // the name.
  FakeHome::AddProfile(home.Flatpak, QStringLiteral("default"), QStringLiteral("b.default"));
  const QString dir = TestEnv::makeTempDir(QStringLiteral("tb"));
  TBackupForm editor;
  const QString file = dir + QStringLiteral("/Flatpak.buj");
  QStringList shown;
  OnNext<TSelectProfileDialog>([&](TSelectProfileDialog *d) {
    for (int i = 0; i < d->lbProfiles->count(); ++i) shown << d->lbProfiles->item(i)->text();
    // Armed before OK is clicked, since the folder dialog follows the choice of profile.
    ChooseFolder(dir, nullptr, [&] { ChooseFile(file); });
    // Row 1 is the Flatpak profile. Choosing the second row shows that the selection is used and
    // not simply the first profile found.
    d->lbProfiles->setCurrentRow(1);
    Click(d, "OKBtn");
  });
  QString name;
  ASSERT_TRUE(NewTbTask(editor, name));
  EXPECT_EQ(shown, (QStringList{QStringLiteral("Default user"),
                                QStringLiteral("default (") + home.Flatpak + u')'}));
  TBackupTaskModel task;
  ASSERT_TRUE(ReadTaskFile(task, file, true, iaQuiet, nullptr, {}));
  ASSERT_EQ(task.DirList.size(), size_t(3));
  EXPECT_EQ(task.DirList[0].SPath, home.Flatpak + QStringLiteral("/b.default"));
  // The entry for profiles.ini must come from the chosen package too, not from the classic folder.
  EXPECT_TRUE(task.DirList[2].SPath.startsWith(home.Flatpak));

  // Cancelling the folder dialog writes nothing.
  QDir().remove(file);
  OnNext<TSelectProfileDialog>([&](TSelectProfileDialog *d) {
    // The empty folder name makes the helper press Cancel. No file dialog is armed, as none should
    // follow.
    ChooseFolder(QString(), nullptr, {});
    Click(d, "OKBtn");
  });
  EXPECT_FALSE(NewTbTask(editor, name));
  EXPECT_FALSE(QFile::exists(file));
}

TEST(MailProfileTask, FailuresAreReportedAsFailures) {
  TBackupForm editor;
  QString text, name;
  // Runs before a FakeHome exists in this test, so the private home holds no profile and the
  // message box is the sole dialog expected.
  CloseBoxThen(&text);
  EXPECT_FALSE(NewTbTask(editor, name));
  EXPECT_EQ(text, QStringLiteral("No Thunderbird profiles found!"));

  // A task file that cannot be written is no task.
  FakeHome home;
  FakeHome::AddProfile(home.Classic, QStringLiteral("default"), QStringLiteral("a.default"));
  const QString dir = TestEnv::makeTempDir(QStringLiteral("tb"));
  // With a plain file as its parent, the task path cannot be created whatever the user's
  // permissions, even when the tests run as root.
  writeFile(dir + QStringLiteral("/plain"), "a file, not a folder");
  const QString file = dir + QStringLiteral("/plain/task.buj");
  // The error box comes after the dialogs.
  QString info, error;
  // Four dialogs in a row: profile message, folder, file, error box. The last handler is armed
  // just before the file dialog is accepted, because saving starts after that.
  CloseBoxThen(&info, [&] {
    ChooseFolder(dir, nullptr, [&] { ChooseFile(file, [&] { CloseBoxThen(&error); }); });
  });
  name = QStringLiteral("x");
  const bool result = NewTbTask(editor, name);
  EXPECT_FALSE(result);
  // Compares the start of the message up to the file name and leaves the rest open.
  EXPECT_TRUE(error.startsWith(QStringLiteral("Error saving task \"") + file))
      << error.toStdString();
  // A failed save must leave the caller's name alone, unlike the successful run, which replaces it
  // with the chosen file.
  EXPECT_EQ(name, QStringLiteral("x"));
  EXPECT_FALSE(QFile::exists(file));
}
