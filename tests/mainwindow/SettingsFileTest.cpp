/*
 * Checks how the program's settings are loaded, corrected and saved, how the place of the settings
 * file is chosen, and how the proxy password is stored. Most tests write a UTF-16 file into a
 * temporary folder, load it with LoadFromIni and save it with SaveToIni. Loading fills the
 * TSettingsFile object and also globals such as ProgramSettings, CurrentTaskDir and LogFileName,
 * and saving writes to the file named by SettingsFileName. Because of this shared state a test
 * must build its Fixture, which resets the settings, before it loads anything.
 */
#include "CommandLine.h"
#include "CvUtils.h"
#include "IniFileUtils.h"
#include "InitProg.h"
#include "PasswordProtection.h"
#include "ProgramSettings.h"
#include "Registry.h"
#include "SettingsFile.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include <sys/stat.h>

namespace {

// Settings files are UTF-16LE with a byte-order mark and CR LF line ends.
QByteArray Utf16(const QString &Text) {
  // Text must use bare LF: a CR LF passed in would come out as CR CR LF.
  QString crlf = Text;
  crlf.replace(QLatin1String("\n"), QLatin1String("\r\n"));
  // The mark is added by hand because QStringEncoder writes none unless asked to.
  return QByteArray("\xFF\xFE", 2) + QStringEncoder(QStringEncoder::Utf16LE)(crlf);
}

// A private world for one test: settings, task, temporary folders and the
// language configuration file.
struct Fixture {
  QString root = TestEnv::makeTempDir(QStringLiteral("settings"));
  QString settings = root + "/settings/";
  QString tasks = root + "/Documents/Corvane/";
  QString ini = settings + "Corvane.ini";

  // Globals outlive a test, so the settings and the error count are put back here; otherwise
  // values loaded by one test would show up in the next. DefaultTempDir and ConfigFileName are
  // pointed into the private root for the same reason.
  Fixture() {
    QDir().mkpath(settings);
    QDir().mkpath(tasks);
    DefaultTempDir = root + "/tmp/";
    QDir().mkpath(DefaultTempDir);
    ConfigFileName = settings + "Corvane.cfg";
    SetDefaultSettings(ProgramSettings);
    ErrorRunCount = 0;
  }
  // Supplies what must be set before LoadFromIni: the default task folder, the default and minimum
  // window size, and the current position, which is used when the file names none.
  TSettingsFile File() const {
    TSettingsFile f;
    f.DefTaskDir = tasks;
    f.ProgramVersion = "6.4.0.0";
    f.DefWidth = 800;
    f.DefHeight = 500;
    f.MinWidth = 720;
    f.MinHeight = 450;
    f.CurrentLeft = 11;
    f.CurrentTop = 22;
    return f;
  }
  void Task(const QString &Name) const { TestEnv::writeFile(tasks + Name, "[Global]\r\n"); }
};

// The 36 built-in extensions plus "abc", sorted. Loading merges the built-in list into the stored
// one and sorts it, so only a list that is already complete and in order is saved again unchanged.
const char SortedNoCompress[] =
    "7z,abc,ace,arc,arj,bz2,cab,docx,epub,gif,gz,gze,jpeg,jpg,lha,lzh,mp3,mp4,mpg,odg,odp,ods,"
    "odt,otp,ots,ott,pdf,png,pptx,rar,webm,webp,xlsm,xlsx,xpi,zip,zipx";

// A file in the layout the program writes, with every key of "[Config]"
// away from its default.
QString GoldenFile(const Fixture &F) {
  // The order of sections and keys and the form of each number matter, because the test compares
  // the saved file byte for byte. The folders are filled in at the end, since the temporary root
  // is known only at run time.
  return QStringLiteral(
             "[Unicode]\n"
             "Encoding=UTF-16LE\n"
             "Program=Corvane\n"
             "Version=6.4.0.0\n"
             "\n"
             "[Config]\n"
             "PixelsPerInch=120\n"
             "Left=100\n"
             "MultLeft=-1800\n"
             "Top=80\n"
             "MultTop=90\n"
             "Width=900\n"
             "Height=600\n"
             "ErrorCount=2\n"
             "LastError=305\n"
             "LastExport=/home/u/export\n"
             "NoCompress=%1\n"
             "BufferSize=1048576\n"
             "FtpBufferSize=131072\n"
             "CompPref=2\n"
             "BakPrefix=#\n"
             "SyncPrefix=-\n"
             "BakSuffix=old\n"
             "SyncSuffix=syn\n"
             "FileDateFormat=1\n"
             "SizeProgress=1\n"
             "InstantShow=1\n"
             "StatusOnTop=1\n"
             "PlaySound=0\n"
             "ShowHints=0\n"
             "ShowNotifications=1\n"
             "WaitTime=7\n"
             "CommentBgColor=65535\n"
             "CommentFgColor=128\n"
             "CustomColors=ColorA=FFFFFF,ColorB=00FF00\n"
             "Startup=30\n"
             "NoSplash=1\n"
             "NotifyFailure=0\n"
             "ScanDir=0\n"
             "Shutdown=4\n"
             "ShutdownDelay=20\n"
             "LockComputer=1\n"
             "Protocol=$0246\n"
             "ProtocolSize=2000\n"
             "DecimalSizes=1\n"
             "MailLogPrefix=Mail\n"
             "ProtocolDelete=$1200C\n"
             "JobDir=%2\n"
             "ProtDir=%3\n"
             "TempDir=%4\n"
             "DefaultTask=%5a.buj\n"
             "DriveId=Disk?\n"
             "MinPwdLength=10\n"
             "MaxWaitTime=3\n"
             "UseWizard=0\n"
             "LogFiles=3\n"
             "SysTray=1\n"
             "OldIcon=2\n"
             "TaskCount=16\n"
             "\n"
             "[AutoTask0]\n"
             "Name=%2a.buj\n"
             "Mode=2\n"
             "\n"
             "[Backup]\n"
             "LastFile=a.buj\n"
             "\n"
             "[MyBackup]\n"
             "Count=3\n"
             "Task0=a.buj\n"
             "Task1=&Weekly tasks\n"
             "Task2=%2b.buj\n"
             "\n"
             "[MyRestore]\n"
             "Count=1\n"
             "Task0=r.rsj\n"
             "LastFile=r.rsj\n"
             "\n"
             "[MyVerify]\n"
             "Count=0\n"
             "LastFile=\n"
             "\n"
             "[MyCleanup]\n"
             "Count=0\n"
             "LastFile=\n"
             "\n"
             "[MainWindow]\n"
             "Left=5\n"
             "\n"
             "[Printer]\n"
             "FontName=Courier New\n"
             "\n")
      .arg(QLatin1String(SortedNoCompress), F.root + "/jobs/", F.root + "/logs/", F.root + "/temp/",
           F.tasks);
}

}  // namespace

TEST(SettingsFile, GoldenFileLoadsAndSavesByteForByte) {
  Fixture f;
  QDir().mkpath(f.root + "/jobs");
  // The tasks named in the lists have to exist, because loading can drop a list entry whose file
  // is missing and the saved file would then differ.
  TestEnv::writeFile(f.root + "/jobs/a.buj", "x");
  TestEnv::writeFile(f.root + "/jobs/b.buj", "x");
  TestEnv::writeFile(f.root + "/jobs/r.rsj", "x");
  const QByteArray golden = Utf16(GoldenFile(f));
  TestEnv::writeFile(f.ini, golden);
  // DarkMode is kept in the configuration file, not in the settings file. It is set to false
  // beforehand because the load default is true.
  WriteIniBool(ConfigFileName, "Config", "DarkMode", false);

  TSettingsFile file = f.File();
  ASSERT_TRUE(file.LoadFromIni(f.ini));
  const TCvSettings &s = ProgramSettings;
  EXPECT_EQ(file.FormPos.dpi, 120);
  EXPECT_EQ(file.FormPos.xmult, -1800);
  EXPECT_EQ(file.FormPos.ymult, 90);
  EXPECT_EQ(file.FormPos.w, 900);
  EXPECT_EQ(ErrorRunCount, 2);
  EXPECT_EQ(file.LastError, 305);
  EXPECT_EQ(s.CopySettings.NoCompress, SortedNoCompress);
  EXPECT_EQ(s.CopySettings.BufferSize, 1048576);
  EXPECT_EQ(s.CopySettings.CompMode, 2);
  EXPECT_EQ(s.SecCopySettings.FileDateFormat, 1);
  EXPECT_EQ(SecCopyDateMask, "?\?\?\?-?\?-?\?_?\?-?\?");
  EXPECT_FALSE(s.ViewSettings.ShowToolTips);
  EXPECT_TRUE(s.ViewSettings.ShowNotifications);
  EXPECT_FALSE(s.ViewSettings.DarkMode);
  EXPECT_EQ(s.ViewSettings.CustomCols, "ColorA=FFFFFF,ColorB=00FF00");
  EXPECT_EQ(s.StartSettings.StartupDelay, 30);
  EXPECT_EQ(s.ShutdownSettings.DownMode, dmRestart);
  EXPECT_EQ(s.LogSettings.LogMode, 0x246);
  // ProtocolDelete=$1200C holds three values: the low part 00C is the count 12, the next hex digit
  // is the mode 2, and the 1 above it stands for Auto 2, as Auto is stored less one.
  EXPECT_EQ(s.LogSettings.LogDelSettings.Mode, 2);
  EXPECT_EQ(s.LogSettings.LogDelSettings.Count, 12);
  EXPECT_EQ(s.LogSettings.LogDelSettings.Auto, 2);
  EXPECT_EQ(s.OtherSettings.DefDriveId, "Disk?");
  // LogFiles=3 switches on both this flag and SMTPLog.
  EXPECT_TRUE(s.OtherSettings.VssLog);
  EXPECT_TRUE(s.OtherSettings.SMTPLog);
  EXPECT_EQ(file.OldIcon, 2);
  EXPECT_EQ(CurrentTaskDir, f.root + "/jobs/");
  EXPECT_EQ(LogFileName, f.root + "/logs/Corvane.log");
  EXPECT_EQ(CurrentTempDir, f.root + "/temp/");
  EXPECT_EQ(file.AutoTaskNames.size(), 16);
  EXPECT_EQ(file.AutoTaskNames[0], f.root + "/jobs/a.buj");
  // A leading "&" marks a heading: it is stripped on loading, sets the second member to true, and
  // is put back on saving. Names keep the form they have in the file, so a.buj stays short and
  // b.buj keeps its full path.
  EXPECT_EQ(
      file.MyBackup,
      (TTaskListItems{{"a.buj", false}, {"Weekly tasks", true}, {f.root + "/jobs/b.buj", false}}));
  EXPECT_EQ(file.RestList, QStringList{"r.rsj"});

  QString error;
  ASSERT_TRUE(file.SaveToIni(&error)) << error.toStdString();
  // The file is compared as a whole, so a lost key, a changed order or another number format fails
  // here even where no check above looks at it. Sections such as "[Printer]" must come through
  // untouched as well.
  EXPECT_EQ(TestEnv::readFile(f.ini), golden);
  struct stat st {};
  ASSERT_EQ(stat(QFile::encodeName(f.ini).constData(), &st), 0);
  // Only the owner may read and write the saved file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SettingsFile, WithoutAFileTheLoadDefaultsApplyAndANewFileHasTheLayout) {
  Fixture f;
  TSettingsFile file = f.File();
  // False means that no file was read, not that nothing was set: the load defaults are in place
  // afterwards, and the object can be saved.
  EXPECT_FALSE(file.LoadFromIni(f.ini));
  const TCvSettings &s = ProgramSettings;
  EXPECT_EQ(s.CopySettings.CompMode, 0);       // built in: 1
  EXPECT_EQ(s.OtherSettings.MinPwdLength, 6);  // built in: 8
  EXPECT_TRUE(s.ViewSettings.ShowNotifications);
  // These three come from the default $3006: mode 3, count 6, and Auto 1, which is stored as 0.
  EXPECT_EQ(s.LogSettings.LogDelSettings.Mode, 3);
  EXPECT_EQ(s.LogSettings.LogDelSettings.Count, 6);
  EXPECT_EQ(s.LogSettings.LogDelSettings.Auto, 1);
  EXPECT_EQ(s.LogSettings.LogDelSettings.Date.date(), QDate::currentDate());
  EXPECT_TRUE(s.ViewSettings.DarkMode);
  EXPECT_EQ(s.CopySettings.NoCompress, DefaultNoCompress);
  EXPECT_EQ(file.FormPos.xprim, 11);
  EXPECT_EQ(file.FormPos.w, 800);
  // The default folder is in use although JobDir is written empty below.
  EXPECT_EQ(CurrentTaskDir, f.tasks);
  EXPECT_EQ(LogFileName, f.settings + "Corvane.log");
  EXPECT_EQ(CurrentTempDir, DefaultTempDir);

  ASSERT_TRUE(file.SaveToIni());
  const QString expected =
      QStringLiteral(
          "[Unicode]\nEncoding=UTF-16LE\nProgram=Corvane\nVersion=6.4.0.0\n\n"
          "[Config]\nPixelsPerInch=96\nLeft=11\nMultLeft=11\nTop=22\nMultTop=22\nWidth=800\n"
          "Height=500\nErrorCount=0\nLastError=0\nLastExport=\nNoCompress=%1\n"
          "BufferSize=4194304\nFtpBufferSize=262144\nCompPref=0\nBakPrefix=~\nSyncPrefix=_\n"
          "BakSuffix=bak\nSyncSuffix=sync\nFileDateFormat=0\nSizeProgress=0\nInstantShow=0\n"
          "StatusOnTop=0\nPlaySound=1\nShowHints=1\nShowNotifications=1\nWaitTime=5\n"
          "CommentBgColor=10551295\nCommentFgColor=255\nCustomColors=\nStartup=10\n"
          "NoSplash=0\nNotifyFailure=1\nScanDir=1\nShutdown=2\nShutdownDelay=0\n"
          "LockComputer=0\nProtocol=$0039\nProtocolSize=1000\nDecimalSizes=0\n"
          "MailLogPrefix=CV\nProtocolDelete=$3006\nJobDir=\nProtDir=\nTempDir=\n"
          "DefaultTask=\nDriveId=%2\nMinPwdLength=6\nMaxWaitTime=2\nUseWizard=1\n"
          "LogFiles=0\nSysTray=0\nOldIcon=0\nTaskCount=16\n\n"
          "[Backup]\nLastFile=\n\n"
          "[MyBackup]\nCount=0\n\n"
          "[MyRestore]\nCount=0\nLastFile=\n\n"
          "[MyVerify]\nCount=0\nLastFile=\n\n"
          "[MyCleanup]\nCount=0\nLastFile=\n\n")
          .arg(QLatin1String(DefaultNoCompress), DefaultDriveId());
  // TaskCount is 16 even though no "[AutoTask]" section is written for the empty slots. The last
  // backup file has its own section "[Backup]", while the other three kinds keep LastFile beside
  // their list.
  EXPECT_EQ(TestEnv::readFile(f.ini), Utf16(expected));
  // With false as the fallback, true can only come from the value that was saved.
  EXPECT_TRUE(ReadIniBool(ConfigFileName, "Config", "DarkMode", false));
  EXPECT_TRUE(TMemIniFile(ConfigFileName).ValueExists("Config", "DarkMode"));
}

// The edge cases of the file: number forms, clamping, legacy sections, the
// command line's folders.
TEST(SettingsFile, EdgeCases) {
  // One row of the table. The function before, which may be empty, runs between File() and
  // LoadFromIni, so it can prepare the disk or set command line folders; check runs after loading.
  struct Case {
    const char *name;
    QString config;  // lines of "[Config]"
    std::function<void(const Fixture &, TSettingsFile &)> before;
    std::function<void(const Fixture &, const TSettingsFile &)> check;
  };
  const std::vector<Case> cases = {
      {"Protocol as $0039",
       "Protocol=$0039\n",
       {},
       [](auto &, auto &) { EXPECT_EQ(ProgramSettings.LogSettings.LogMode, 57); }},
      {"Protocol as 57",
       "Protocol=57\n",
       {},
       [](auto &, auto &) { EXPECT_EQ(ProgramSettings.LogSettings.LogMode, 57); }},
      {"Protocol as 0x39",
       "Protocol=0x39\n",
       {},
       [](auto &, auto &) { EXPECT_EQ(ProgramSettings.LogSettings.LogMode, 57); }},
      {"Protocol unreadable",
       "Protocol=lots\n",
       {},
       [](auto &, auto &) { EXPECT_EQ(ProgramSettings.LogSettings.LogMode, 57); }},
      {"ShowHints off turns notifications off",
       "ShowHints=0\n",
       {},
       [](auto &, auto &) { EXPECT_FALSE(ProgramSettings.ViewSettings.ShowNotifications); }},
      {"Power off is a shutdown",
       "Shutdown=1\n",
       {},
       [](auto &, auto &) { EXPECT_EQ(ProgramSettings.ShutdownSettings.DownMode, dmShutdown); }},
      {"Shutdown out of range",
       "Shutdown=99\n",
       {},
       [](auto &, auto &) { EXPECT_EQ(ProgramSettings.ShutdownSettings.DownMode, dmShutdown); }},
      {"Buffers and start delay clamped",
       "BufferSize=0\nFtpBufferSize=999999999\nStartup=3\n",
       {},
       [](auto &, auto &) {
         // Values outside the range move to the nearest limit: 0 becomes 64 KB, 999999999 becomes
         // 16384 KB, and a start delay of 3 becomes 5.
         EXPECT_EQ(ProgramSettings.CopySettings.BufferSize, 64 * 1024);
         EXPECT_EQ(ProgramSettings.CopySettings.FTPBufferSize, 16384 * 1024);
         EXPECT_EQ(ProgramSettings.StartSettings.StartupDelay, 5);
       }},
      {"NoCompress merged, sorted, without duplicates",
       "NoCompress=ZIP,abc,abc\n",
       {},
       [](auto &, auto &) {
         const QString list = ProgramSettings.CopySettings.NoCompress;
         EXPECT_TRUE(list.startsWith("7z,abc,ace,")) << list.toStdString();
         // 36 commas make 37 entries: the 36 built-in ones and a single "abc". "ZIP" adds nothing,
         // as it differs from the built-in "zip" only in case.
         EXPECT_EQ(list.count(u','), 36);
         // The comma in the search text keeps "zipx" from being counted.
         EXPECT_EQ(list.count("zip,", Qt::CaseInsensitive), 1);
       }},
      {"MultLeft falls back to DualMonPos",
       "DualMonPos=-1600\n",
       {},
       [](auto &, auto &F) { EXPECT_EQ(F.FormPos.xmult, -1600); }},
      {"Width below the minimum",
       "Width=100\nHeight=50\n",
       {},
       [](auto &, auto &F) {
         // A size below the minimum is replaced by the default size, not raised to the minimum:
         // 100 gives 800 rather than 720.
         EXPECT_EQ(F.FormPos.w, 800);
         EXPECT_EQ(F.FormPos.h, 500);
       }},
      {"JobDir naming the default task folder",
       "JobDir=%TASKS%\n",
       {},
       [](auto &X, auto &) {
         // A folder equal to the default is held as an empty string, the same form as no setting
         // at all.
         EXPECT_EQ(ProgramSettings.Directories.TaskDir, "");
         EXPECT_EQ(CurrentTaskDir, X.tasks);
       }},
      {"Folders that cannot be created fall back",
       "JobDir=%ROOT%/file/jobs\nTempDir=%ROOT%/file/tmp\nProtDir=%ROOT%/file/logs\n",
       [](auto &X, auto &) { TestEnv::writeFile(X.root + "/file", "not a folder"); },
       [](auto &X, auto &) {
         // "file" is a regular file, so no folder can be made below it. Each of the three folders
         // then falls back to its default, and the task folder is cleared in the settings too.
         EXPECT_EQ(ProgramSettings.Directories.TaskDir, "");
         EXPECT_EQ(CurrentTaskDir, X.tasks);
         EXPECT_EQ(CurrentTempDir, DefaultTempDir);
         EXPECT_EQ(LogFileName, X.settings + "Corvane.log");
       }},
      {"Folders of the command line", "JobDir=%ROOT%/jobs/\nProtDir=%ROOT%/logs/\n",
       [](auto &X, auto &F) {
         F.CmdTaskDir = X.root + "/cmdjobs/";
         F.CmdLogDir = "cmdlogs";
         F.CmdTempDir = X.root + "/cmdtmp";
       },
       [](auto &X, auto &F) {
         EXPECT_EQ(CurrentTaskDir, X.root + "/cmdjobs/");
         EXPECT_EQ(F.CmdLogDir, X.root + "/cmdjobs/cmdlogs");  // relative to the task folder
         EXPECT_EQ(LogFileName, X.root + "/cmdjobs/cmdlogs/Corvane.log");
         // The closing slash is added on loading; the command line gave the folder without one.
         EXPECT_EQ(CurrentTempDir, X.root + "/cmdtmp/");
         // The task folder in use is the command line's, so the one from the settings is marked as
         // not in use.
         EXPECT_FALSE(ProgramSettings.Directories.UseTaskDir);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture for each row resets the globals that the row before has changed.
    Fixture f;
    QString config = c.config;
    // The rows are built before any fixture exists, so they use these marks in place of the
    // temporary paths.
    config.replace("%TASKS%", f.tasks).replace("%ROOT%", f.root);
    TestEnv::writeFile(f.ini, Utf16("[Unicode]\nEncoding=UTF-16LE\n\n[Config]\n" + config));
    TSettingsFile file = f.File();
    if (c.before) c.before(f, file);
    ASSERT_TRUE(file.LoadFromIni(f.ini));
    c.check(f, file);
  }
}

TEST(SettingsFile, FoldersOfTheCommandLineAreNeverWrittenBack) {
  Fixture f;
  TestEnv::writeFile(f.ini, Utf16("[Config]\nJobDir=" + f.root + "/jobs/\nProtDir=" + f.root +
                                  "/logs/\nTempDir=" + f.root + "/tmp2/\n"));
  TSettingsFile file = f.File();
  file.CmdTaskDir = f.root + "/cmdjobs/";
  file.CmdTempDir = f.root + "/cmdtmp/";
  ASSERT_TRUE(file.LoadFromIni(f.ini));
  ASSERT_TRUE(file.SaveToIni());
  const TMemIniFile saved(f.ini);
  // The key is left out altogether: neither the command line's folder nor the one the file held
  // before is saved. ProtDir had no counterpart on the command line and keeps its value.
  EXPECT_FALSE(saved.ValueExists("Config", "JobDir"));
  EXPECT_FALSE(saved.ValueExists("Config", "TempDir"));
  EXPECT_EQ(saved.ReadString("Config", "ProtDir", "-"), f.root + "/logs/");
}

TEST(SettingsFile, OlderSectionsAreTakenOverOnceAndRemoved) {
  Fixture f;
  f.Task("keep.rsj");
  f.Task("v.vfj");
  f.Task("moved.buj");
  f.Task("e1.buj");
  f.Task("e2.buj");
  TestEnv::writeFile(
      f.ini, Utf16("[Unicode]\nEncoding=UTF-16LE\n\n[Config]\nTaskCount=20\n\n"
                   "[AutoTask0]\nName=/no/such/folder/moved.buj\n\n"
                   "[AutoTask1]\nName=" +
                   f.tasks +
                   "gone.buj\n\n"
                   "[AutoTask16]\nName=x\n\n[AutoTask19]\nName=y\n\n[AutoTask25]\nName=z\n\n"
                   "[BackupList]\nHistory0=old.buj\n\n[MyBackup]\nCount=0\n\n"
                   "[RestoreList]\nHistory0=keep.rsj\nHistory1=second.rsj\n\n"
                   "[MyVerify]\nCount=99999999\nTask0=v.vfj\nTask1=&Notes\nTask2=missing.vfj\n\n"
                   "[VerifyList]\nHistory0=ignored.vfj\n"));
  TSettingsFile file = f.File();
  // Stands in for the editor's list of recent tasks, which fills the empty backup list below. Both
  // files exist in the task folder.
  const auto recent = [] { return QStringList{"e1.buj", "e2.buj"}; };
  file.Hooks.EditorRecentTasks = recent;
  QList<int> slotsRead;
  // Called once for each slot with the matching section name. Reporting asLogoff for slot 0 alone
  // is enough to set the flags checked below.
  file.Hooks.LoadAutoTask = [&](const TMemIniFile &, int Index, const QString &Section,
                                const QString &) {
    EXPECT_EQ(Section, QStringLiteral("AutoTask%1").arg(Index));
    slotsRead.append(Index);
    return Index == 0 ? asLogoff : asNone;
  };
  ASSERT_TRUE(file.LoadFromIni(f.ini));

  // Sixteen slots; a moved task file is found in the task folder.
  EXPECT_EQ(slotsRead.size(), 16);
  // The stored folder does not exist, but a file of that name is in the task folder, so the path
  // is changed to it. gone.buj is found nowhere and keeps its stored path.
  EXPECT_EQ(file.AutoTaskNames[0], f.tasks + "moved.buj");
  EXPECT_EQ(file.AutoTaskNames[1], f.tasks + "gone.buj");
  EXPECT_TRUE(file.AutoActive);
  EXPECT_TRUE(file.WaitActive);
  EXPECT_TRUE(file.LogOffActive);
  EXPECT_TRUE(file.SysTray);
  // Legacy lists fill empty lists only.
  EXPECT_EQ(file.MyBackup, (TTaskListItems{{"e1.buj", false}, {"e2.buj", false}}));
  // There is no "[MyRestore]" section, so "[RestoreList]" fills the list. second.rsj is taken over
  // although no such file exists.
  EXPECT_EQ(file.MyRestore, (TTaskListItems{{"keep.rsj", false}, {"second.rsj", false}}));
  // Count is far larger than the three entries present and must not be taken at its word.
  // missing.vfj is dropped because its file does not exist, and the heading needs no file.
  EXPECT_EQ(file.MyVerify, (TTaskListItems{{"v.vfj", false}, {"Notes", true}}));
  // Holds the task files without the heading. ignored.vfj is left out because "[MyVerify]" already
  // has entries.
  EXPECT_EQ(file.VerifyList, QStringList{"v.vfj"});
  // With TaskCount=20 the file's slots end at 19, so sections 16 to 19 are surplus, and of these
  // the file has two. Loading only collects the names; the sections go when the file is saved.
  EXPECT_EQ(file.SectionsToRemove(),
            QStringList({"AutoTask16", "AutoTask19", "BackupList", "RestoreList", "VerifyList"}));

  ASSERT_TRUE(file.SaveToIni());
  const TMemIniFile saved(f.ini);
  for (const char *gone : {"AutoTask16", "AutoTask19", "BackupList", "RestoreList", "VerifyList"})
    EXPECT_FALSE(saved.SectionExists(gone)) << gone;
  EXPECT_TRUE(saved.SectionExists("AutoTask25"));  // beyond TaskCount: not a slot of the file
  EXPECT_EQ(saved.ReadInteger("Config", "TaskCount", 0), 16);
  EXPECT_EQ(saved.ReadString("MyVerify", "Task1", ""), "&Notes");
  EXPECT_EQ(saved.ReadInteger("MyVerify", "Count", 0), 2);

  // A list cleared later stays cleared: the legacy section is gone.
  TSettingsFile again = f.File();
  again.Hooks.EditorRecentTasks = recent;
  ASSERT_TRUE(again.LoadFromIni(f.ini));
  EXPECT_EQ(again.MyBackup.size(), 2);
  again.MyBackup.clear();
  ASSERT_TRUE(again.SaveToIni());
  TSettingsFile third = f.File();
  // The hook still offers two tasks here, so an empty list shows that they are not taken over a
  // second time.
  third.Hooks.EditorRecentTasks = recent;
  ASSERT_TRUE(third.LoadFromIni(f.ini));
  EXPECT_TRUE(third.MyBackup.isEmpty());
}

TEST(SettingsFile, FileBesideTheProgramIsReadWhileTheSettingsFileIsMissing) {
  Fixture f;
  // ProgramDir is a global that the fixture does not reset, so its value is kept here and put back
  // at the end.
  const QString oldProgramDir = ProgramDir;
  ProgramDir = f.root + "/program/";
  TestEnv::writeFile(ProgramDir + "Corvane.ini", Utf16("[Config]\nMinPwdLength=12\n"));
  TSettingsFile file = f.File();
  EXPECT_TRUE(file.LoadFromIni(f.ini));
  EXPECT_EQ(ProgramSettings.OtherSettings.MinPwdLength, 12);
  EXPECT_EQ(ProgramIniName, ProgramDir + "Corvane.ini");
  // The settings were read from the program's folder but are saved to f.ini, the name given to
  // LoadFromIni.
  ASSERT_TRUE(file.SaveToIni());
  EXPECT_EQ(ReadIniInteger(f.ini, "Config", "MinPwdLength", 0), 12);
  ProgramDir = oldProgramDir;
}

TEST(SettingsFile, WriteErrorIsReportedAndTheSettingsStay) {
  Fixture f;
  TSettingsFile file = f.File();
  file.LoadFromIni(f.ini);
  ProgramSettings.OtherSettings.MinPwdLength = 9;
  // This has to follow LoadFromIni, which sets SettingsFileName itself. From here on saving aims
  // at a folder that does not exist.
  SettingsFileName = f.root + "/no/such/folder/Corvane.ini";
  QString error;
  EXPECT_FALSE(file.SaveToIni(&error));
  EXPECT_TRUE(error.startsWith("Error writing to") || error.startsWith("Cannot create file"))
      << error.toStdString();
  EXPECT_EQ(ProgramSettings.OtherSettings.MinPwdLength, 9);
}

TEST(SettingsFile, LogDeletePacking) {
  // Mode times 0x1000 plus the count, plus 0x10000 for Auto 2. So 3, 6, 1 gives 0x3006, and 2, 12,
  // 2 gives 0x10000 + 0x2000 + 0xC = 0x1200C.
  EXPECT_EQ(PackLogDelete({3, 6, 1, {}}), 0x3006);
  EXPECT_EQ(PackLogDelete({2, 12, 2, {}}), 0x1200C);
  EXPECT_EQ(PackLogDelete({0, 5, 1, {}}), 5);
  const TDateSelection s = UnpackLogDelete(0x1200C);
  EXPECT_EQ(s.Mode, 2);
  EXPECT_EQ(s.Count, 12);
  EXPECT_EQ(s.Auto, 2);
  EXPECT_EQ(UnpackLogDelete(0x7005).Mode, 0);  // modes above 4 are none
}

TEST(SettingsLocation, SettingsFileFromTheCommandLine) {
  const QString root = TestEnv::makeTempDir();
  const QString oldCwd = QDir::currentPath();
  // Relative names with a folder, such as "sub/x", are completed from the current directory, so it
  // is moved into the temporary root for the test.
  QDir::setCurrent(root);
  struct Case {
    QString given, expected;
  };
  // A bare name goes into the settings folder, a name with a path keeps its place, and a closing
  // slash means a folder that gets the usual file name. ".ini" is added unless the name already
  // ends in it, in either case of letters.
  const std::vector<Case> cases = {
      {"work", root + "/settings/work.ini"},
      {"work.ini", root + "/settings/work.ini"},
      {root + "/cfg/", root + "/cfg/Corvane.ini"},
      {root + "/abs/x", root + "/abs/x.ini"},
      {root + "/abs/x.INI", root + "/abs/x.INI"},
      {"sub/x", root + "/sub/x.ini"},
      {"%progpath%/Corvane.ini", ProgramDir + "Corvane.ini"},
      {root + "/file/x.ini", root + "/settings/Corvane.ini"},  // its folder cannot be made
  };
  TestEnv::writeFile(root + "/file", "not a folder");
  for (const Case &c : cases) {
    TSettingsLocation l;
    l.AppPfad = root + "/appdata/";
    l.SettingsDir = root + "/settings/";
    CompleteSettingsFile(l, c.given);
    EXPECT_EQ(l.IniName, c.expected) << c.given.toStdString();
    // This holds for the last row as well, where the given file cannot be used and the usual one
    // takes its place.
    EXPECT_EQ(l.IniLoc, ilCommand);
  }
  QDir::setCurrent(oldCwd);
}

TEST(SettingsLocation, DefaultFolderAndItsFallbacks) {
  const QString root = TestEnv::makeTempDir();
  TSettingsLocation l;
  l.AppPfad = root + "/appdata/";
  l.SettingsDir = root + "/chosen/";
  // The previous version's file is taken over into a new settings folder.
  TestEnv::writeFile(UserAppDataDir() + "/Corvane5/Corvane.ini", Utf16("[Config]\nLeft=1\n"));
  CompleteSettingsFile(l, {});
  EXPECT_EQ(l.IniName, root + "/chosen/Corvane.ini");
  // Left=1 was written only to the older folder, so the new file must be a copy of it.
  EXPECT_EQ(ReadIniInteger(l.IniName, "Config", "Left", 0), 1);
  EXPECT_EQ(l.IniLoc, ilNormal);

  TestEnv::writeFile(root + "/file", "x");
  // No folder can be made below a regular file, so the settings go to AppPfad instead.
  l.SettingsDir = root + "/file/sub/";
  CompleteSettingsFile(l, {});
  EXPECT_EQ(l.IniName, root + "/appdata/Corvane.ini");

  // Default: $XDG_CONFIG_HOME/Corvane6/; a chosen folder replaces it.
  const TSettingsLocation def = DefaultSettingsLocation();
  EXPECT_EQ(def.SettingsDir, UserAppDataDir() + "/Corvane6/");
  EXPECT_EQ(def.IniLoc, ilNormal);
  // Stores the chosen folder and points SettingsFileName into it at once. The path is stored
  // without a closing slash; DefaultSettingsLocation adds one.
  SetIniPath(root + "/mine", def.AppPfad);
  EXPECT_EQ(SettingsFileName, root + "/mine/Corvane.ini");
  EXPECT_EQ(ReadIniPath(), root + "/mine");
  // TRegistry keeps its values in this ini file.
  EXPECT_TRUE(QFileInfo(UserAppDataDir() + "/corvane/registry.ini").isFile());
  const TSettingsLocation chosen = DefaultSettingsLocation();
  EXPECT_EQ(chosen.SettingsDir, root + "/mine/");
  EXPECT_EQ(chosen.IniLoc, ilRegistry);

  // Going back to the default removes the value, never the stored-password key.
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Corvane6", true));
  ASSERT_TRUE(reg.WriteString("CryptKey", "keep me"));
  reg.CloseKey();
  // An empty path means the default. CryptKey lies under the same key as the program's other
  // values and must survive, because stored passwords are decrypted with it.
  SetIniPath({}, def.AppPfad);
  EXPECT_EQ(ReadIniPath(), "");
  EXPECT_EQ(SettingsFileName, def.AppPfad + "Corvane.ini");
  ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Corvane6"));
  EXPECT_EQ(reg.ReadString("CryptKey"), "keep me");
}

TEST(SettingsLocation, LogsBesideASettingsFileOfItsOwn) {
  TSettingsLocation l;
  l.SettingsDir = "/home/u/.config/Corvane6/";
  l.IniLoc = ilCommand;
  l.IniName = "/media/stick/cv/Corvane.ini";
  TStartOptions o;
  // The settings file lies outside the settings folder, so the logs go beside it. With a file
  // inside that folder, as next, the result is empty.
  EXPECT_EQ(CommandLineFolders(o, l).LogDir, "/media/stick/cv/");
  l.IniName = "/home/u/.config/Corvane6/other.ini";
  EXPECT_EQ(CommandLineFolders(o, l).LogDir, "");
  o.LDir = "/var/log/cv";
  o.DirName = "/srv/tasks";
  o.TDir = "%progpath%/tmp";
  const TCommandFolders c = CommandLineFolders(o, l);
  // A log folder given on the command line is taken as it stands, while the task folder gets a
  // closing slash.
  EXPECT_EQ(c.LogDir, "/var/log/cv");
  EXPECT_EQ(c.TaskDir, "/srv/tasks/");
  // ProgramDir already ends in a slash, so the one after "%progpath%" must not be doubled.
  EXPECT_EQ(c.TempDir, ProgramDir + "tmp");
}

TEST(SettingsFile, ProxyPasswordKeepsItsStoredForm) {
  const QString cfg = TestEnv::makeTempDir() + "/Corvane.cfg";
  TProxyParams p;
  p.UseProxy = true;
  p.Server = "proxy.example";
  p.Port = 3128;
  p.Username = "me";
  p.Password = "s3cret pass";
  SaveProxySettings(cfg, p);
  const QByteArray raw = TestEnv::readFile(cfg);
  EXPECT_FALSE(raw.contains("s3cret"));
  struct stat st {};
  ASSERT_EQ(stat(QFile::encodeName(cfg).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const QString stored = TMemIniFile(cfg).ReadString("Proxy", "Password", "");
  // Decrypting the stored text must give back the password, so the file holds a reversible form
  // rather than a hash.
  EXPECT_EQ(DecryptPassword(CryptKey(), stored, false), "s3cret pass");

  TProxyParams back;
  // Starting from another port shows that 3128 really comes from the file.
  back.Port = 80;
  LoadProxySettings(cfg, back);
  EXPECT_TRUE(back.UseProxy);
  EXPECT_EQ(back.Server, "proxy.example");
  EXPECT_EQ(back.Port, 3128);
  EXPECT_EQ(back.Username, "me");
  EXPECT_EQ(back.Password, "s3cret pass");
}

TEST(SettingsFile, BuiltInDefaults) {
  TCvSettings s;
  SetDefaultSettings(s, "/docs/Corvane/");
  EXPECT_EQ(QString(DefaultNoCompress).split(',').size(), 36);
  // These are the values before any settings file is looked at. LoadFromIni has defaults of its
  // own for missing keys, and some differ: CompMode is 1 here and 0 after loading, MinPwdLength 8
  // here and 6 there.
  EXPECT_EQ(s.CopySettings.CompMode, 1);
  EXPECT_EQ(s.CopySettings.BufferSize, 4194304);
  EXPECT_EQ(s.OtherSettings.MinPwdLength, 8);
  EXPECT_EQ(s.LogSettings.LogMode, 57);
  EXPECT_EQ(s.StartSettings.ProxySettings.Port, 80);
  EXPECT_EQ(s.ShutdownSettings.DownMode, dmShutdown);
  EXPECT_EQ(s.PrinterSettings.FontName, "Courier New");
  // The second argument becomes the task folder.
  EXPECT_EQ(s.Directories.TaskDir, "/docs/Corvane/");
  EXPECT_TRUE(s.Directories.UseTaskDir && s.Directories.UseLogDir && s.Directories.UseTempDir);
  EXPECT_EQ(SecCopyDateFormat, "yyyy-mm-dd-hh-nn");
}
