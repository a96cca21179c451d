/*
 * Checks how task files are read, written and updated. Most tests write a file as text, let the
 * program read it into a model, and look at the model or at the file the program writes from it.
 * Encoding and line splitting are done by helpers of the tests' own, so an error in the program's
 * INI code cannot cancel itself out. The fixture resets the global settings and makes a new
 * directory before each test, because missing keys can take their values from those settings.
 * Apart from whole-file writing, the tests cover the status update after a run, the import of
 * entries and a read that stops halfway.
 */
#include "BackupTaskFile.h"

#include "BackupTaskDump.h"
#include "BackupConsts.h"
#include "PasswordProtection.h"
#include "TestEnv.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <sys/stat.h>

namespace {

using TestEnv::makeTempDir;
using TestEnv::readFile;
using TestEnv::writeFile;

// The test's own UTF-16LE coding, independent of the INI class.
QByteArray EncodeUtf16Le(const QString &text) {
  // The byte-order mark comes first; each character follows with its low byte before its high
  // byte, so "A" becomes 41 00.
  QByteArray out("\xFF\xFE", 2);
  for (QChar c : text) {
    out += char(c.unicode() & 0xFF);
    out += char(c.unicode() >> 8);
  }
  return out;
}

QString DecodeUtf16Le(const QByteArray &bytes) {
  EXPECT_TRUE(bytes.startsWith("\xFF\xFE")) << "no UTF-16LE byte-order mark";
  EXPECT_EQ(bytes.size() % 2, 0);
  QString text;
  // Starts behind the two bytes of the mark; the condition keeps a file of odd length from being
  // read past its end.
  for (qsizetype i = 2; i + 1 < bytes.size(); i += 2)
    text += QChar(char16_t(uchar(bytes[i]) | (uchar(bytes[i + 1]) << 8)));
  return text;
}

// "[Section]" and "Section/Key=Value" lines of a file in file order.
QStringList IniLines(const QString &text) {
  EXPECT_FALSE(text.contains(QRegularExpression("[^\r]\n"))) << "lines must end in CR LF";
  QStringList out;
  QString section;
  for (const QString &line : text.split(QStringLiteral("\r\n"))) {
    if (line.isEmpty()) continue;
    if (line.startsWith(u'[')) {
      // Takes off both brackets; the name then stands in front of each key until the next section.
      section = line.mid(1, line.size() - 2);
      out << line;
    } else {
      out << section + u'/' + line;
    }
  }
  return out;
}

// Returns the value of the first matching line. "<missing>" keeps a key that is absent apart from
// one with an empty value, which the writer tests rely on.
QString Value(const QStringList &lines, const QString &sectionKey) {
  for (const QString &l : lines)
    if (l.startsWith(sectionKey + u'=')) return l.mid(sectionKey.size() + 1);
  return QStringLiteral("<missing>");
}

// Lists the keys of a section in file order, so comparing the result checks the order as well as
// the names. The cut is at the first "=", as values may contain more of them.
QStringList KeysOf(const QStringList &lines, const QString &section) {
  QStringList keys;
  for (const QString &l : lines)
    if (l.startsWith(section + u'/')) keys << l.mid(section.size() + 1).section(u'=', 0, 0);
  return keys;
}

QString DataFile(const QString &name) {
  return QStringLiteral(CV_SOURCE_DIR "/tests/tasks/data/") + name;
}

// The stored listings are UTF-8, unlike the task files themselves.
QString ReadText(const QString &path) { return QString::fromUtf8(readFile(path)); }

// Returns only the permission bits; the mask drops the file type, so the result can be compared
// with 0600.
mode_t Mode(const QString &path) {
  struct stat st {};
  EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
  return st.st_mode & 07777;
}

// Gives each test its own directory with a few source folders and files, fixed program settings,
// and helpers that write and read task files.
class TaskFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // Starts from the default settings, then fixes those that a task takes over when its file says
    // nothing. The list "zip,rar", for example, comes back when NoCompTypes is empty.
    ProgramSettings = TCvSettings();
    ProgramSettings.CopySettings.NoCompress = "zip,rar";
    ProgramSettings.CopySettings.CompMode = 0;
    ProgramSettings.CopySettings.BufferSize = 262144;
    ProgramSettings.SecCopySettings = {"~", "_", "bak", "sync", 0};
    ProgramSettings.LogSettings.LogMode = 1;
    ProgramSettings.OtherSettings.DefDriveId = "Drv?";
    Dir = makeTempDir("task");
    // A global of the program: relative log names are resolved against this directory, so
    // "logs/%taskname%.log" of Full.buj ends up below it.
    SettingsDir = Dir + "/settings";
    LogFileName = SettingsDir + "/Corvane.log";
    Fixture = Dir + "/fixture";
    for (const char *d : {"docs/with blank", "docs/plain", "docs/build dirs", "docs/x/build dirs",
                          "docs/gone-later", "files"})
      QDir().mkpath(Fixture + "/" + d);
    writeFile(Fixture + "/files/a.txt", "a");
    writeFile(Fixture + "/files/b.txt", "bb");
  }

  // A task file from a text: "@FIXTURE@" replaced, CR LF line ends,
  // UTF-16LE as the program writes them.
  QString WriteTaskText(const QString &name, QString text) {
    text.replace("@FIXTURE@", Fixture);
    // Goes down to LF first, so that a text already in CR LF does not end up with CR CR LF.
    text.replace("\r\n", "\n").replace("\n", "\r\n");
    const QString path = Dir + "/" + name;
    writeFile(path, EncodeUtf16Le(text));
    return path;
  }

  // The golden file is kept as readable text and encoded here, because its paths are known only
  // once the fixture exists.
  QString WriteGolden() { return WriteTaskText("Full.buj", ReadText(DataFile("Full.buj.txt"))); }

  // Reads a file into a new model. A test that expects a failure passes false and still gets the
  // model as far as it was filled.
  TBackupTaskModel Read(const QString &path, bool expectOk = true) {
    TBackupTaskModel task;
    // A fixed start date for new entries keeps the model's listing the same from day to day.
    task.NewPeriod = DefaultTimePeriod(QDate(2024, 1, 1));
    QString error;
    EXPECT_EQ(ReadTaskFile(task, path, true, iaNone, &error), expectOk) << error.toStdString();
    return task;
  }

  // A small task file: [Global] and entry sections as given.
  TBackupTaskModel ReadSmall(const QString &global, const QString &entries = {}) {
    // The entries text follows [Global] directly, so it may begin with further global keys, such
    // as DirCount, before it opens a section of its own.
    return Read(WriteTaskText("small.buj", "[Global]\n" + global + "\n" + entries));
  }

  QString Dir, Fixture;
};

}  // namespace

TEST_F(TaskFile, GoldenFileLoadsIntoTheExpectedModel) {
  const TBackupTaskModel task = Read(WriteGolden());
  QString dump = DumpTaskModel(task);
  // The fixture's path has to go first: it lies inside Dir, so the other order would leave
  // "@DIR@/fixture" behind.
  dump.replace(Fixture, "@FIXTURE@").replace(Dir, "@DIR@");
  // CV_UPDATE_GOLDEN=1 writes the listing for review instead of comparing.
  if (qEnvironmentVariableIsSet("CV_UPDATE_GOLDEN"))
    writeFile(DataFile("Full.dump.txt"), dump.toUtf8());
  EXPECT_EQ(dump.toStdString(), ReadText(DataFile("Full.dump.txt")).toStdString());
  EXPECT_EQ(task.LastLogFile, SettingsDir + "/logs/Full.log");
  // The file holds six passwords in five sections, several under the same key name; each has to
  // land in its own field.
  EXPECT_EQ(task.CryptPwd, "cryptpass");
  EXPECT_EQ(task.TaskPwd, "taskpass");
  EXPECT_EQ(task.UserPwd, "netpass");
  EXPECT_EQ(task.FtpPar.Password, "ftppass");
  EXPECT_EQ(task.FtpPar.Proxy.Password, "proxypass");
  EXPECT_EQ(task.MailData.Password, "mailpass");
}

TEST_F(TaskFile, WrittenFileReadsBackAndWritesTheSameBytes) {
  const QString golden = WriteGolden();
  TBackupTaskModel task = Read(golden);
  // Texts with both characters that older files exchanged.
  task.TaskNote = "say \"hi\" #1";
  task.BuPostCmd.Command = "\"/opt/post tool\" --tag=#7";
  const QString first = Dir + "/first.buj";
  QString error;
  ASSERT_TRUE(WriteTaskFile(task, first, nullptr, &error)) << error.toStdString();
  // A successful save makes the new path the task's current name.
  EXPECT_EQ(task.ActTaskName, first);

  TBackupTaskModel again = Read(first);
  EXPECT_EQ(again.TaskNote, task.TaskNote);
  EXPECT_EQ(again.BuPostCmd.Command, task.BuPostCmd.Command);
  EXPECT_EQ(again.CryptPwd, "cryptpass");
  const QString second = Dir + "/second.buj";
  ASSERT_TRUE(WriteTaskFile(again, second, nullptr, &error)) << error.toStdString();
  // The second file comes from a model read back from the first, so equal bytes show that a round
  // trip neither loses nor reorders what is written.
  EXPECT_EQ(readFile(first), readFile(second));
  EXPECT_EQ(Mode(first), mode_t(0600));  // it holds passwords

  // The bytes, decoded by the test itself.
  const QStringList lines = IniLines(DecodeUtf16Le(readFile(first)));
  QStringList sections;
  for (const QString &l : lines)
    if (l.startsWith(u'[')) sections << l;
  // The order counts here too, because the lines were collected as they stand in the file.
  EXPECT_EQ(sections, QStringList({"[Unicode]", "[Global]", "[Ftp]", "[Proxy]", "[Mail]", "[User]",
                                   "[DirFilter]", "[Dir000]", "[Dir001]", "[Dir002]"}));
  EXPECT_EQ(KeysOf(lines, "Unicode"), QStringList({"Encoding", "Program", "Version"}));
  EXPECT_EQ(Value(lines, "Unicode/Encoding"), "UTF-16LE");
  EXPECT_EQ(KeysOf(lines, "Global"),
            QStringList({"FtpBackup",        "Destination",     "Note",
                         "TaskPwd",          "DriveId",         "Speed",
                         "MaxLoad",          "Priority",        "SendMail",
                         "DeleteFile",       "DeleteDirs",      "Verify",
                         "NoArchive",        "UseVss",          "Compress",
                         "CompressAsZip",    "NoCompTypes",     "Encrypt",
                         "EncryptFilenames", "ChangedEnc",      "FixPassword",
                         "Password",         "ChangeNames",     "BufferSize",
                         "Timeout",          "TimeoutMax",      "LogFile",
                         "LogName",          "Timespan",        "IgnoreDst",
                         "CompareMode",      "IgnoreJunctions", "AllowJunctions",
                         "FollowJunctions",  "ScanDirectories", "NoWriteCache",
                         "TimestampFile",    "SkipUnavailDir",  "AllowDisplayOff",
                         "NoVolumeCheck",    "ReplMode",        "ReplChar",
                         "DestMode",         "ZipDefault",      "ZipName",
                         "ZipSize",          "SyncMode",        "SyncBefore",
                         "UseRecycler",      "BakFiles",        "BakSecMode",
                         "BakPrefix",        "BakSuffix",       "SyncFiles",
                         "SyncSecMode",      "SyncPrefix",      "DirSuffix",
                         "SyncSuffix",       "CopySummary",     "CopyAltStreams",
                         "CopyPermissions",  "CreationTime",    "CopyNoAttributes",
                         "EmptyDirs",        "EncryptCommands", "PreCommand",
                         "PreWait",          "PreErrorLevel",   "PostCommand",
                         "PostWait",         "PostConditions",  "ClearDest",
                         "ArchBit",          "UseArch",         "OnlyArch",
                         "BackupCount",      "DirCount"}));
  const QStringList goldenLines = IniLines(DecodeUtf16Le(readFile(golden)));
  // Unchanged passwords keep the bytes they were read in.
  for (const char *key : {"Global/TaskPwd", "Global/Password", "User/Password", "Ftp/Password",
                          "Proxy/Password", "Mail/Password"})
    EXPECT_EQ(Value(lines, key), Value(goldenLines, key)) << key;
  // The file holds quotation marks and "#" exchanged: say "hi" #1 is written as say #hi# "1, and
  // reading exchanges them back, as the model above showed.
  EXPECT_EQ(Value(lines, "Global/Note"), "say #hi# \"1");
  EXPECT_EQ(Value(lines, "Global/NoCompTypes"), "7Z,gz,zip");
  EXPECT_EQ(Value(lines, "Global/Encrypt"), "1");
  EXPECT_EQ(Value(lines, "Global/LogFile"), "1219");
  EXPECT_EQ(Value(lines, "Global/LogName"), "logs/%taskname%.log");
  EXPECT_EQ(Value(lines, "Global/ZipSize"), "1073741824");
  EXPECT_EQ(Value(lines, "Global/ReplChar"), "95");
  EXPECT_EQ(Value(lines, "Global/BakSuffix"), "bak-#5/4/2");
  EXPECT_EQ(Value(lines, "Global/DirCount"), "3");
  EXPECT_EQ(Value(lines, "Global/Speed"), "250");
  EXPECT_EQ(Value(lines, "Ftp/Speed"), "<missing>");
  EXPECT_EQ(Value(lines, "DirFilter/Mask002"), "\"build dirs\"");
  EXPECT_EQ(Value(lines, "Dir000/ByteCountH"), "0");
  // 3 GiB is 3221225472, which fits into the lower 32 bits but is written as a signed number:
  // 3221225472 - 4294967296 = -1073741824. The upper half is therefore 0.
  EXPECT_EQ(Value(lines, "Dir000/ByteCountL"), "-1073741824");
  EXPECT_EQ(Value(lines, "Dir000/DayTime"), "07:30:00");
  EXPECT_EQ(Value(lines, "Dir000/DateFrom"), "2024-01-01");
  // Only the type with a blank in it needs quotation marks.
  EXPECT_EQ(Value(lines, "Dir000/Exclude"), "TMP,bak,\"A B\"");
  EXPECT_EQ(Value(lines, "Dir000/Include"), "<missing>");  // only the list of its mode
  // Tags by hand whose folder exists, relative; those of patterns are not written.
  EXPECT_EQ(Value(lines, "Dir000/SubDir000"), "plain/");
  EXPECT_EQ(Value(lines, "Dir000/SubDir001"), "\"with blank/\"");
  EXPECT_EQ(Value(lines, "Dir000/SubCount"), "2");
  EXPECT_EQ(Value(lines, "Dir001/Source"), Fixture + "/files");  // Dir002 of the golden file
  // An upper half of 1 stands for 4 GiB, to which the lower half is added.
  EXPECT_EQ(Value(lines, "Dir002/ByteCountH"), "1");
  EXPECT_EQ(Value(lines, "Dir002/Include"), "TXT");
  // A saved task shows no last run.
  EXPECT_EQ(Value(lines, "Global/LastBackup"), "<missing>");
  EXPECT_EQ(Value(lines, "Global/LastResult"), "<missing>");
}

// Each case gives only the keys that matter to it and a check of its own for the model; the rest
// comes from the defaults.
TEST_F(TaskFile, EdgeCasesOfReading) {
  struct Case {
    const char *what;
    QString global;
    QString entries;
    std::function<void(const TBackupTaskModel &)> check;
  };
  // Completes [Global] with the entry count, then opens the one entry section, so the given keys
  // belong to Dir000.
  const auto entry = [](const QString &keys) {
    return "DirCount=1\n[Dir000]\nSource=@FIXTURE@/files\n" + keys + "\n";
  };
  const QDateTime evening(QDate(2024, 2, 3), QTime(19, 45));
  // Made with the locale the test runs under, since the reader has to use the same one. The short
  // form has no seconds, so the time is a whole minute.
  const QString regional = QLocale().toString(evening, QLocale::ShortFormat);
  const Case cases[] = {
      {"NoCompTypes # is an empty list",
       "NoCompTypes=#",
       {},
       [](auto &t) { EXPECT_TRUE(t.NoCompTypes.isEmpty()); }},
      {"empty NoCompTypes is the program's list",
       "NoCompTypes=",
       {},
       [](auto &t) {
         // The settings hold "zip,rar"; the task gets the same types in sorted order.
         EXPECT_EQ(t.NoCompTypes, QStringList({"rar", "zip"}));
       }},
      {"ZipSize in hexadecimal",
       "ZipSize=0x10000",
       {},
       [](auto &t) { EXPECT_EQ(t.MaxZipSize, 65536); }},
      {"ZipSize in decimal",
       "ZipSize=5000000000",
       {},
       [](auto &t) { EXPECT_EQ(t.MaxZipSize, 5000000000LL); }},
      {"Encrypt 1 is automatic", "Encrypt=1", {}, [](auto &t) { EXPECT_EQ(t.Encrypt, 1); }},
      {"Encrypt 2 is 128 bit", "Encrypt=2", {}, [](auto &t) { EXPECT_EQ(t.Encrypt, 2); }},
      {"fixed password without a password",
       "Encrypt=3\nFixPassword=1\nPassword=",
       {},
       [](auto &t) {
         // The method of encryption stays, while the mark for a fixed password is dropped, as
         // there is none to fix.
         EXPECT_EQ(t.Encrypt, 3);
         EXPECT_FALSE(t.FixPassword);
       }},
      {"names enciphered only in zip methods",
       "Encrypt=1\nEncryptFilenames=1\nDestMode=0",
       {},
       [](auto &t) { EXPECT_FALSE(t.EncryptFilenames); }},
      {"CompareExact alone", "CompareExact=1", {}, [](auto &t) { EXPECT_EQ(t.CompareMode, 1); }},
      {"CompareMode wins over older keys",
       "CompareMode=3\nCompareExact=1",
       {},
       [](auto &t) { EXPECT_EQ(t.CompareMode, 3); }},
      {"links ignored switch the rest off",
       "IgnoreJunctions=1\nAllowJunctions=1",
       {},
       [](auto &t) { EXPECT_FALSE(t.UseJunctions); }},
      {"mail without recipients sends none",
       "SendMail=1\n[Mail]\nSMTP=x",
       {},
       [](auto &t) { EXPECT_EQ(t.MailMode, mmNone); }},
      {"a log name always ends in .log",
       "LogName=/tmp/x.txt",
       {},
       [](auto &t) { EXPECT_EQ(t.TaskLogName, "/tmp/x.txt.log"); }},
      {"LastBackup in the regional form of older files",
       "LastBackup=" + regional,
       {},
       [=](auto &t) { EXPECT_EQ(t.LastBackupTime, evening); }},
      {"one directory method with two entries cannot clear", "DestMode=2\nClearDest=1",
       "DirCount=2\n[Dir000]\nSource=@FIXTURE@/files\n[Dir001]\nSource=@FIXTURE@/docs\n",
       [](auto &t) { EXPECT_FALSE(t.ClearDest); }},
      {"counts of 3 GiB in halves",
       {},
       entry("FileCount=1\nByteCountH=0\nByteCountL=-1073741824"),
       [](auto &t) {
         // The lower half is read as unsigned: -1073741824 stands for 3221225472, which is 3 <<
         // 30.
         EXPECT_EQ(t.DirList[0].IBytes, 3LL << 30);
         // Both counts were in the file, so no new scan is asked for; the next case has none and
         // gets one.
         EXPECT_FALSE(t.DirList[0].DoUpdate);
       }},
      {"missing counts force a scan",
       {},
       entry("BackupMode=1"),
       [](auto &t) { EXPECT_TRUE(t.DirList[0].DoUpdate); }},
      {"unreadable DateFrom switches the slot off",
       {},
       entry("TimeMode=1\nDayTime=08:00:00\nDateFrom=soon\nDateTo=2024-01-01"),
       [](auto &t) {
         // One bad date gives up the whole period, although DateTo could be read.
         EXPECT_EQ(t.DirList[0].TmPeriod.Mode, tmAll);
         EXPECT_EQ(t.DirList[0].TmPeriod.DayTime, QTime(8, 0));  // read before the failure
       }},
      {"time modes above 7 read as 0",
       {},
       entry("TimeMode=9\nDateFrom=2024-01-01\nDateTo=2024-01-02"),
       [](auto &t) { EXPECT_EQ(t.DirList[0].TmPeriod.Mode, tmAll); }},
      {"regional dates of older files",
       {},
       entry("TimeMode=3\nDayTime=08:00\nDateFrom=" +
             QLocale().toString(QDate(2024, 1, 5), QLocale::ShortFormat) + "\nDateTo=2024-02-01"),
       [](auto &t) {
         EXPECT_EQ(t.DirList[0].TmPeriod.Mode, tmSpan);
         EXPECT_EQ(t.DirList[0].TmPeriod.Dat1, QDate(2024, 1, 5));
       }},
      {"*.* is the match-all mask, switched off",
       {},
       entry("Filter=*.*"),
       [](auto &t) { EXPECT_EQ(t.DirList[0].FFilter.Mode(), fmOff); }},
      {"a broken expression matches everything",
       {},
       entry("Regular=1\nFilterMode=1\nFilter=(unclosed"),
       [](auto &t) {
         // The mode stays as it was read; it is the expression that lets every name through.
         EXPECT_EQ(t.DirList[0].FFilter.Mode(), fmInclude);
         EXPECT_TRUE(t.DirList[0].FFilter.MatchesFilter("anything"));
       }},
      {"size text up to the bar; no number gives the default",
       {},
       entry("MinSize= 42|old\nMaxSize=huge"),
       [](auto &t) {
         // The blank in front is skipped and the text from the bar on is dropped, which leaves 42.
         EXPECT_EQ(t.DirList[0].SizeLimits.MinSize, 42);
         EXPECT_EQ(t.DirList[0].SizeLimits.MaxSize, DefaultMaxSize);
       }},
      {"section names of four digits",
       {},
       "DirCount=1001\n[Dir1000]\nSource=@FIXTURE@/files\n",
       [](auto &t) { EXPECT_EQ(t.DirList.size(), 1u); }},
  };
  for (const Case &c : cases) {
    // Adds the case's description to failures inside its check, which could not otherwise be told
    // apart.
    SCOPED_TRACE(c.what);
    const TBackupTaskModel t = ReadSmall(c.global, c.entries);
    c.check(t);
  }
  // Numbers are filled up to three digits, and larger ones simply grow. The last case above needs
  // this: of 1001 announced entries only number 1000 exists, and the gaps are passed over.
  EXPECT_EQ(DirSectionName(7), "Dir007");
  EXPECT_EQ(DirSectionName(1000), "Dir1000");
}

TEST_F(TaskFile, EntriesOfAFileWithGapsAreRenumbered) {
  // Three entries are announced but Dir001 is absent, so the entry of Dir002 becomes the second in
  // the list.
  TBackupTaskModel task =
      ReadSmall("DirCount=3",
                "[Dir000]\nSource=@FIXTURE@/files\nFileCount=1\n[Dir002]\nSource=@FIXTURE@/"
                "docs\nFileCount=2\n");
  ASSERT_EQ(task.DirList.size(), 2u);
  const QString out = Dir + "/renumbered.buj";
  ASSERT_TRUE(WriteTaskFile(task, out));
  const QStringList lines = IniLines(DecodeUtf16Le(readFile(out)));
  // The writer numbers by position in the list, not by the section an entry came from.
  EXPECT_EQ(Value(lines, "Dir001/Source"), Fixture + "/docs");
  EXPECT_EQ(Value(lines, "Dir002/Source"), "<missing>");
  EXPECT_EQ(Value(lines, "Global/DirCount"), "2");
  EXPECT_NE(Mode(out), mode_t(0600));  // no password: the mode of any new file
  // Export: chosen rows in a chosen order.
  const QList<int> order{1};
  // The list holds positions in DirList. Only row 1 is written, and it becomes Dir000.
  ASSERT_TRUE(WriteTaskFile(task, out, &order));
  EXPECT_EQ(Value(IniLines(DecodeUtf16Le(readFile(out))), "Dir000/Source"), Fixture + "/docs");
}

TEST_F(TaskFile, WriterRulesAndFailures) {
  TBackupTaskModel task;
  // An empty list chosen by the user, not a missing one; how it is written depends on whether the
  // task has entries.
  task.NoCompTypes.clear();
  task.DestMode = 5;
  task.ZipName = "<root directory>-%date%";
  const QString path = Dir + "/w.buj";
  ASSERT_TRUE(WriteTaskFile(task, path));  // an empty task: the short form
  QStringList lines = IniLines(DecodeUtf16Le(readFile(path)));
  EXPECT_EQ(KeysOf(lines, "Global"),
            QStringList({"Destination", "Compress", "CompressAsZip", "NoCompTypes", "DestMode",
                         "ZipDefault", "ZipName", "LastResult", "LastBackup", "DirCount"}));
  // The placeholder for the root directory is left out of the name and the rest is kept; a name
  // made of nothing else is written empty, as the next save shows.
  EXPECT_EQ(Value(lines, "Global/ZipName"), "-%date%");
  EXPECT_EQ(Value(lines, "Global/NoCompTypes"), "");
  task.ZipName = "<root directory>";
  // With an entry, the task is no longer written in the short form.
  task.DirList.emplace_back();
  task.DirList[0].VPath = Fixture + "/files";
  task.DirList[0].SPath = task.DirList[0].VPath;
  ASSERT_TRUE(WriteTaskFile(task, path));
  lines = IniLines(DecodeUtf16Le(readFile(path)));
  EXPECT_EQ(Value(lines, "Global/ZipName"), "");
  // The "#" is needed because the reader takes an empty value for the program's own list. It is
  // what brings an empty list back as empty.
  EXPECT_EQ(Value(lines, "Global/NoCompTypes"), "#");

  // A file that cannot be replaced is reported, never taken as saved.
  ::chmod(QFile::encodeName(path).constData(), 0444);
  const QByteArray before = readFile(path);
  QString error;
  // Makes the model differ from the file, so a save that went through after all would show in the
  // bytes.
  task.Destination = "/changed";
  // Cleared, so that a failing save which still set the name would be noticed.
  task.ActTaskName.clear();
  EXPECT_FALSE(WriteTaskFile(task, path, nullptr, &error));
  EXPECT_TRUE(error.startsWith("Error saving task \"" + path + "\"!")) << error.toStdString();
  EXPECT_EQ(readFile(path), before);
  EXPECT_TRUE(task.ActTaskName.isEmpty());
  // A folder that does not exist is not created; the save fails.
  EXPECT_FALSE(WriteTaskFile(task, Dir + "/no/such/folder/x.buj", nullptr, &error));
}

TEST_F(TaskFile, StatusWriteBackTouchesOnlyItsKeys) {
  const QString path = WriteTaskText(
      "status.buj",
      "[Unicode]\nEncoding=UTF-16LE\n[Global]\nProgram=Old\nVersion=1\nDestination=/"
      "d\nBackupCount=4\nChangedEnc=1\nEncrypt=1\n"
      "DirCount=3\n[Dir000]\nSource=@FIXTURE@/files\nFileCount=1\nByteCountH=0\nByteCountL=1\n"
      "[Dir002]\nSource=@FIXTURE@/docs\nFileCount=2\nByteCountH=0\nByteCountL=2\nSyncCount=0\n");
  ::chmod(QFile::encodeName(path).constData(), 0440);
  TBackupTaskModel task = Read(path);
  // The model has rows 0 and 1, but the sections are Dir000 and Dir002. The update has to find
  // each row's own section, because unlike a full save it does not renumber.
  ASSERT_EQ(task.DirList.size(), 2u);
  task.DirList[0].ICount = 10;
  // 5 GiB is 4 GiB plus 1 GiB, so the halves become 1 and 1073741824.
  task.DirList[0].IBytes = 5LL << 30;
  task.DirList[1].ICount = 20;
  task.DirList[1].SyncCount = 3;
  // Taken before the update; the two differences below are formed against these lines.
  const QStringList before = IniLines(DecodeUtf16Le(readFile(path)));
  QStringList logged;
  const auto log = [&](const QString &l) { logged << l; };
  const QDateTime start(QDate(2024, 6, 1), QTime(7, 5, 9));

  ASSERT_TRUE(WriteTaskStatus(task, path, brOK, start, log)) << logged.join("\n").toStdString();
  // The update has to get past the missing write permission and put the old mode back.
  EXPECT_EQ(Mode(path), mode_t(0440));  // still read-only
  const QStringList after = IniLines(DecodeUtf16Le(readFile(path)));
  // One list ends up with the lines that are new, the other with those that are gone. A changed
  // value shows in both, and an untouched line in neither.
  QStringList changed = after, removed = before;
  for (const QString &l : before) changed.removeAll(l);
  for (const QString &l : after) removed.removeAll(l);
  changed.sort();
  removed.sort();
  // Program and Version move from [Global] to [Unicode], and Dir000 gains the SyncCount it lacked.
  // The byte count of Dir002 did not change and so does not appear. The version is taken from the
  // file itself, so the test holds for any program version.
  EXPECT_EQ(changed,
            QStringList({"Dir000/ByteCountH=1", "Dir000/ByteCountL=1073741824",
                         "Dir000/FileCount=10", "Dir000/SyncCount=0", "Dir002/FileCount=20",
                         "Dir002/SyncCount=3", "Global/BackupCount=5", "Global/ChangedEnc=0",
                         "Global/LastBackup=2024-06-01 07:05:09", "Global/LastResult=0",
                         "Unicode/Program=Corvane",
                         "Unicode/Version=" + Value(after, "Unicode/Version")}));
  EXPECT_EQ(removed,
            QStringList({"Dir000/ByteCountH=0", "Dir000/ByteCountL=1", "Dir000/FileCount=1",
                         "Dir002/FileCount=2", "Dir002/SyncCount=0", "Global/BackupCount=4",
                         "Global/ChangedEnc=1", "Global/Program=Old", "Global/Version=1"}));
  // The model follows the file: the count goes from 4 to 5.
  EXPECT_EQ(task.BackupCount, 5);
  EXPECT_EQ(task.LastCrypt, 1);
  EXPECT_FALSE(task.EncChg);

  // A failed run: count and result, nothing else.
  task.DirList[0].ICount = 99;
  // The changed count of 99 must not reach the file, and LastBackup keeps the time of the last
  // good run although a later start is passed.
  ASSERT_TRUE(WriteTaskStatus(task, path, brError, start.addDays(1), log));
  const QStringList failed = IniLines(DecodeUtf16Le(readFile(path)));
  EXPECT_EQ(Value(failed, "Global/BackupCount"), "6");
  EXPECT_EQ(Value(failed, "Global/LastResult"), "5");
  EXPECT_EQ(Value(failed, "Global/LastBackup"), "2024-06-01 07:05:09");
  EXPECT_EQ(Value(failed, "Dir000/FileCount"), "10");
  EXPECT_TRUE(logged.isEmpty());

  // A missing file is not created; the failure is returned and logged in a single line.
  EXPECT_FALSE(WriteTaskStatus(task, Dir + "/gone.buj", brOK, start, log));
  EXPECT_EQ(logged, QStringList({"  *** Could not update task file: \"" + Dir + "/gone.buj\""}));
}

TEST_F(TaskFile, ImportAddsOnlyEntries) {
  TBackupTaskModel task = Read(WriteGolden());
  const size_t before = task.DirList.size();
  const QString other = WriteTaskText(
      "other.buj",
      "[Global]\nDestination=/elsewhere\nDirCount=1\n[Dir000]\nSource=@FIXTURE@/files\n");
  // The false makes this an import: the entry is appended, while the other file's destination is
  // ignored.
  ASSERT_TRUE(ReadTaskFile(task, other, false, iaNone));
  EXPECT_EQ(task.DirList.size(), before + 1);
  EXPECT_EQ(task.Destination, "/backup/%date%");
  EXPECT_FALSE(ReadTaskFile(task, Dir + "/missing.buj", true, iaNone));
  EXPECT_EQ(task.Destination, "/backup/%date%");  // a missing file changes nothing
}

TEST_F(TaskFile, AStopAtAMissingMediumKeepsWhatWasRead) {
  const QString path =
      WriteTaskText("stop.buj",
                    "[Global]\nDirCount=3\n[Dir000]\nSource=@FIXTURE@/files\n[Dir001]\n"
                    "Source=@FIXTURE@/docs\n[Dir002]\nSource=@FIXTURE@/docs/plain\n");
  TTaskFileReadOptions options;
  // Stands in for the search for a source. It puts the path into dir and returns 0 when the source
  // is found; another result stops the reading.
  options.ResolveSource = [](const TBackupTaskModel &, const TExtensionList &e, bool prompt,
                             QString &dir) -> quint32 {
    // Asking the user is allowed because the file is read with iaPrompt.
    EXPECT_TRUE(prompt);
    dir = e.SPath;
    return e.SPath.endsWith("docs") ? 1246u : 0u;  // "Skip" for the second
  };
  TBackupTaskModel task;
  // The read reports failure, yet the model is filled as far as it got.
  EXPECT_FALSE(ReadTaskFile(task, path, true, iaPrompt, nullptr, options));
  // The entry that caused the stop is kept and marked as unavailable, while the third is not read
  // any more.
  ASSERT_EQ(task.DirList.size(), 2u);
  EXPECT_TRUE(task.DirList[0].IsAvailable);
  EXPECT_FALSE(task.DirList[1].IsAvailable);
}
