#include "CommandLine.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonDocument>

#include <climits>
#include <vector>

namespace {

QJsonObject Parse(const QStringList &Args, const QString &SettingsFolder = QString()) {
  return StartOptionsToJson(ParseCommandLine(Args, SettingsFolder));
}

// The JSON of the options without a command line, with Changes applied.
QJsonObject Expected(const QJsonObject &Changes) {
  QJsonObject o = StartOptionsToJson(TStartOptions());
  for (auto it = Changes.begin(); it != Changes.end(); ++it) o.insert(it.key(), it.value());
  return o;
}

struct OptionCase {
  QStringList args;
  QJsonObject changes;
};

}  // namespace

// Every option of the table, by its full name and by the abbreviations that
// tell it apart from its neighbours.
TEST(CommandLine, EveryOptionAndItsAbbreviations) {
  qputenv("CVTEST_DIR", "/srv/data");
  const QJsonObject portable{{"IsPortable", true},
                             {"IniName", "%progpath%/Corvane.ini"},
                             {"DirName", "%progpath%/tasks"},
                             {"LDir", "%progpath%/logs"}};
  const std::vector<OptionCase> cases = {
      {{"-portable"}, portable},
      {{"/p"}, portable},
      {{"-ini:a.ini", "-taskdir:t", "-portable"},
       {{"IsPortable", true}, {"IniName", "a.ini"}, {"DirName", "t"}, {"LDir", "%progpath%/logs"}}},
      {{"-end:shutdown"}, {{"LogOffMode", 2}}},
      {{"-end:lockdown"}, {{"LogOffMode", 2}, {"LockDown", true}}},
      {{"-end:logoff"}, {{"LogOffMode", 3}}},
      {{"-end:hybrid"}, {{"LogOffMode", 6}}},
      {{"-end:restart"}, {{"LogOffMode", 4}}},
      {{"-end:poweroff"}, {{"LogOffMode", 1}}},
      {{"-end:idleoff"}, {{"LogOffMode", 5}}},
      {{"-end:standby"}, {{"SuspendMode", 1}}},
      {{"-end:hibernate"}, {{"SuspendMode", 2}}},
      {{"/e:"}, {{"LogOffMode", 2}}},  // "/e:" is "end:"; empty picks the first mode
      {{"-end:nonsense"}, {}},
      {{"-suspend:standby"}, {{"SuspendMode", 1}}},
      {{"/s:h"}, {{"SuspendMode", 2}}},  // "/s:" is "suspend:"
      {{"-sched"}, {{"CallerId", 1}}},
      {{"/s"}, {{"CallerId", 1}}},  // "/s" is "sched", not "showlog" or "stay"
      {{"-startapp:scheduler"}, {{"CallerId", 1}}},
      {{"-startapp:cvmailbackup"}, {{"CallerId", 2}}},
      {{"-startapp:cvstarter"}, {{"CallerId", 3}}},
      {{"-startapp:cvplaner"}, {{"CallerId", 4}}},
      {{"-startapp:cvmon"}, {{"CallerId", 5}}},
      {{"-speed:fast"}, {{"BuThPr", int(tpHigher)}}},
      {{"-speed:slow"}, {{"BuThPr", int(tpLowest)}}},
      {{"-ini:%CVTEST_DIR%/x.ini"}, {{"IniName", "/srv/data/x.ini"}}},
      {{"-zipname:z-%CVTEST_DIR%"}, {{"AltZip", "z-/srv/data"}}},
      {{"/t:%CVTEST_DIR%/tasks"}, {{"DirName", "/srv/data/tasks"}}},  // "/t:" is "taskdir:"
      {{"-backupdir:sub"}, {{"SubDir", "sub"}}},
      {{"-directory:/src/a:b"}, {{"SDir", "/src/a:b"}, {"ForceTask", true}}},
      {{"/d:/src"}, {{"SDir", "/src"}, {"ForceTask", true}}},  // "/d:" is "directory:"
      {{"-tempdir:%CVTEST_DIR%/tmp"}, {{"TDir", "/srv/data/tmp"}}},
      {{"-delay:5M"}, {{"StartDelay", 300}}},
      {{"/de:10"}, {{"StartDelay", 10}}},
      {{"-status:normal"}, {{"StatusStyle", int(ssNormal)}}},
      {{"-status:behind"}, {{"StatusStyle", int(ssBehind)}}},
      {{"-status:ontop"}, {{"StatusStyle", int(ssOnTop)}}},
      {{"-wait:12"}, {{"MsgWaitTime", 12}}},
      {{"-wait:x"}, {{"MsgWaitTime", 5}}},
      {{"-xinst:3"}, {{"CvInstance", 3}}},
      {{"-xinst:x"}, {{"CvInstance", 0}}},
      {{"-mode:full"}, {{"BuM", 1}}},
      {{"-mode:differential"}, {{"BuM", 2}}},
      {{"-mode:incremental"}, {{"BuM", 3}}},
      {{"-lang:de", "/l:fr"}, {}},  // "/l:" is "lang:", which is read elsewhere
      {{"-logmode:13"}, {{"LogModeOverride", 13}}},
      {{"-logdir:%CVTEST_DIR%/logs"}, {{"LDir", "/srv/data/logs"}}},
      {{"-noaction"}, {{"AllowAction", false}}},
      {{"/n"}, {{"AllowAction", false}}},
      {{"-erractions:16"}, {{"NoActionOnError", 16}}},
      {{"-edit"}, {{"DoEdit", true}}},
      {{"/e"}, {{"DoEdit", true}}},
      {{"-prompt:wait"}, {{"InterActiveMode", int(iaPrompt)}}},
      {{"-prompt:quiet"}, {{"InterActiveMode", int(iaQuiet)}}},
      {{"-prompt:error"}, {{"InterActiveMode", int(iaErrorPrompt)}}},
      {{"-prompt:silent"}, {{"InterActiveMode", int(iaQuietError)}}},
      {{"-prompt:other"}, {{"InterActiveMode", int(iaDelay)}}},
      {{"/p:"}, {{"InterActiveMode", int(iaPrompt)}}},  // "/p:" is "prompt:"
      {{"/q"}, {{"InterActiveMode", int(iaQuiet)}}},
      {{"/h"}, {{"NoSplash", true}}},
      {{"-nosound"}, {{"SoundOn", false}}},
      {{"-noupdate"}, {{"UpdateCheck", false}}},
      {{"/d"}, {{"UseDarkMode", true}}},
      {{"/st"}, {{"StayRun", true}}},
      {{"-disable"}, {{"NoAutoMenu", true}}},
      {{"-parallel"}, {{"BuParallel", true}}},
      {{"-user:bob"}, {{"User", "bob"}}},
      {{"-user:bob:se:cret"}, {{"User", "bob"}, {"UserPasswordGiven", true}}},
      {{"-auto"}, {{"StartTask", true}}},
      {{"-showlog"}, {{"ProtTask", true}}},
      {{"-force"}, {{"ForceTask", true}}},
      {{"-clean"}, {{"CleanTask", true}}},
      {{"-verify"}, {{"VerifyTask", true}}},
      {{"-restore"}, {{"RestTask", true}}},
      {{"/r"}, {{"RestTask", true}}},
      {{"/re"}, {{"RestTask", true}}},
      {{"-force", "-clean"}, {{"CleanTask", true}}},  // the last run flag wins
      {{"-force:x"}, {}},                             // no value row: ignored
      {{"-repldrive:/mnt/usb"}, {{"ReplSDrv", "/mnt/usb"}}},
      {{"-retain"}, {{"DelTemp", false}}},
      {{"-reset"}, {{"ResetForm", true}}},
      {{"-elevate"}, {{"Elevate", true}}},
      {{"-design:plain", "-nonsense"}, {}},
      {{"--force", "-FORCE"}, {{"ForceTask", true}}},
      {{"-"}, portable},  // an empty name matches the first option
  };
  for (const OptionCase &c : cases)
    EXPECT_EQ(Parse(c.args), Expected(c.changes)) << c.args.join(u' ').toStdString();
}

TEST(CommandLine, TaskEntriesAndTheSlashRule) {
  const QString existing = TestEnv::makeTempDir();
  const std::vector<std::pair<QStringList, QString>> cases = {
      {{"a.buj", "b"}, "a.buj,b"},
      {{"my task.buj"}, "\"my task.buj\""},
      {{"a,b.buj"}, "\"a,b.buj\""},  // a comma in a name keeps it one entry
      {{"#", "#0", "#12"}, "#,#0,#12"},
      // "/" starts an option only when the text before ":" holds no further
      // "/" and names no existing path.
      {{"/home/u/x.buj"}, "/home/u/x.buj"},
      {{"/force", "/ini:/home/u/x.ini"}, ""},
      {{existing}, existing},
  };
  for (const auto &[args, tasks] : cases)
    EXPECT_EQ(ParseCommandLine(args, {}).CmdTasks, tasks) << args.join(u' ').toStdString();

  // A name of the root folder itself that exists is a path, not an option.
  EXPECT_EQ(ParseCommandLine({"/tmp"}, {}).CmdTasks, "/tmp");
  EXPECT_EQ(FirstBareParameter({"-force", "@x", "/ini:/a/b", "/home/u/a.buj", "b.buj"}),
            "/home/u/a.buj");
  EXPECT_EQ(FirstBareParameter({"-force"}), "");
}

TEST(CommandLine, ParameterFiles) {
  const QString dir = TestEnv::makeTempDir();
  TestEnv::writeFile(dir + "/opts.scopt",
                     "\xEF\xBB\xBF/force ; run at once\r\n"
                     "  /home/u/my task.buj  \r\n"
                     "\r\n"
                     "; only a comment\n"
                     "a.buj|-hide\n");
  QStringList entries;
  ASSERT_TRUE(ReadParameterFile(dir + "/opts.scopt", {}, entries));
  EXPECT_EQ(entries, QStringList({"/force", "/home/u/my task.buj", "a.buj", "-hide"}));

  const TStartOptions o = ParseCommandLine({"@" + dir + "/opts.scopt", "-quiet"}, {});
  EXPECT_TRUE(o.ForceTask);
  EXPECT_TRUE(o.NoSplash);
  EXPECT_EQ(o.InterActiveMode, iaQuiet);
  EXPECT_EQ(o.CmdTasks, "\"/home/u/my task.buj\",a.buj");

  // A bare name is found in the settings folder by the full parse only; a
  // file that cannot be read is reported, and the pre-scan skips it.
  const QString settings = TestEnv::makeTempDir();
  TestEnv::writeFile(settings + "/more.txt", "-clean\n");
  EXPECT_TRUE(ParseCommandLine({"@more.txt"}, settings).CleanTask);
  EXPECT_EQ(PreScanCommandLine({"@more.txt"}), 0);
  const TStartOptions missing = ParseCommandLine({"@nowhere.txt", "-force"}, settings);
  EXPECT_EQ(missing.MissingParameterFiles, QStringList{"nowhere.txt"});
  EXPECT_TRUE(missing.ForceTask);
  EXPECT_EQ(PreScanCommandLine({"@" + dir + "/opts.scopt"}), sfBatch);
}

// The pre-scan resolves each parameter through the same table as the full
// parse: an abbreviation means the same option in both.
TEST(CommandLine, PreScanFlagsFollowTheFullParse) {
  const std::vector<std::pair<QStringList, int>> cases = {
      {{"-force"}, sfBatch},
      {{"-clean"}, sfBatch},
      {{"/r"}, sfBatch},
      {{"-verify"}, sfBatch},
      {{"-sh"}, sfBatch},  // showlog
      {{"/s"}, 0},         // sched
      {{"/st"}, 0},        // stay
      {{"-directory:/x"}, sfBatch},
      {{"/d:/x"}, sfBatch},
      {{"/d"}, 0},  // dark
      {{"-auto"}, sfAuto},
      {{"-ini:x.ini"}, sfOwnSettings},
      {{"/p"}, sfOwnSettings},
      {{"/p:quiet"}, 0},  // prompt:
      {{"-end:shutdown"}, sfEndAction},
      {{"/e"}, sfEdit},
      {{"-elevate"}, sfElevate},
      {{"task.buj"}, 0},
      {{"-force", "-edit", "-portable"}, sfBatch | sfEdit | sfOwnSettings},
  };
  for (const auto &[args, flags] : cases)
    EXPECT_EQ(PreScanCommandLine(args), flags) << args.join(u' ').toStdString();

  // Over every case: the batch flag stands exactly for a batch run of the
  // full parse.
  for (const auto &[args, flags] : cases) {
    const TStartOptions o = ParseCommandLine(args, {});
    const bool batch = o.ForceTask || o.CleanTask || o.VerifyTask || o.RestTask || o.ProtTask;
    EXPECT_EQ(bool(flags & sfBatch), batch) << args.join(u' ').toStdString();
  }
}

TEST(CommandLine, UserPasswordNeverKept) {
  EXPECT_EQ(UserPasswordPosition("-user:bob:pw"), 10);
  EXPECT_EQ(UserPasswordPosition("/u:bob:pw:x"), 7);
  EXPECT_EQ(UserPasswordPosition("-user:bob"), -1);
  EXPECT_EQ(UserPasswordPosition("-user:bob:"), -1);
  EXPECT_EQ(UserPasswordPosition("-force"), -1);
  const TStartOptions o = ParseCommandLine({"-user:bob:topsecret"}, {});
  const QByteArray json = QJsonDocument(StartOptionsToJson(o)).toJson();
  EXPECT_FALSE(json.contains("topsecret"));
  EXPECT_TRUE(o.UserPasswordGiven);
}

// What the elevated copy is given: everything but "elevate" itself, with
// readable parameter files in their place; "/e" is "edit" and stays.
TEST(CommandLine, ElevatedRestartArguments) {
  const QString dir = TestEnv::makeTempDir();
  TestEnv::writeFile(dir + "/p.txt", "-elev ; again\n-logmode:1|x y.buj\n");
  const struct {
    QStringList args, expected;
  } cases[] = {
      {{"-elevate", "-force", "a.buj"}, {"-force", "a.buj"}},
      // "-elevate:x" is no option at all: the copy ignores it as well.
      {{"/ELEVATE", "/e", "-elevate:x"}, {"/e", "-elevate:x"}},
      {{"@" + dir + "/p.txt", "-hide"}, {"-logmode:1", "x y.buj", "-hide"}},
      {{"@" + dir + "/missing.txt"}, {"@" + dir + "/missing.txt"}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ElevatedRestartArguments(c.args), c.expected) << c.args.join(u' ').toStdString();
}

TEST(CommandLine, ParseDelay) {
  EXPECT_EQ(ParseDelay("10"), 10);
  EXPECT_EQ(ParseDelay("5M"), 300);
  EXPECT_EQ(ParseDelay("5m"), 300);
  EXPECT_EQ(ParseDelay(""), 0);
  EXPECT_EQ(ParseDelay("x"), 0);
  EXPECT_EQ(ParseDelay("0R"), 1);  // a random wait of at least one second
  EXPECT_EQ(ParseDelay("99999999999999"), INT_MAX);
  for (int i = 0; i < 50; ++i) {
    const int r = ParseDelay("30R");
    EXPECT_GE(r, 1);
    EXPECT_LE(r, 30);
    const int m = ParseDelay("5mr");
    EXPECT_GE(m, 1);
    EXPECT_LE(m, 300);
  }
}

TEST(CommandLine, ParseTimeSlot) {
  const QDate today(2024, 3, 15);
  struct SlotCase {
    QString text;
    TTimeMode mode;
    TTimeRef ref;
    int days;
    QDate dat1, dat2;
  };
  const QDate yesterday(2024, 3, 14);
  const std::vector<SlotCase> cases = {
      {"C", tmError, trCreate, 1, yesterday, today},
      {"20240301-20240331", tmSpan, trModify, 1, {2024, 3, 1}, {2024, 3, 31}},
      {"B20240301", tmSpan, trBoth, 1, {2024, 3, 1}, {2024, 3, 1}},
      {"20240301-20241301", tmError, trModify, 1, {2024, 3, 1}, {}},
      {"D7", tmLastDays, trModify, 7, yesterday, today},
      {"d7", tmLastDays, trModify, 7, yesterday, today},
      {"O3", tmPrevDays, trModify, 3, yesterday, today},
      {"Dx", tmError, trModify, 1, yesterday, today},
      {"D-3", tmError, trModify, 1, yesterday, today},
      {"+20240101", tmNewer, trModify, 1, {2024, 1, 1}, today},
      {"-20240101", tmOlder, trModify, 1, yesterday, {2024, 1, 1}},
      {"+2024", tmError, trModify, 1, {}, today},
      {"T20240110", tmToday, trModify, 1, {2024, 1, 10}, today},
      {"cU", tmUpdate, trCreate, 1, yesterday, today},
      {"x", tmPrompt, trModify, 1, yesterday, today},
      {"", tmPrompt, trModify, 1, yesterday, today},
  };
  for (const SlotCase &c : cases) {
    const TTimePeriod p = ParseTimeSlot(c.text, today);
    const std::string text = c.text.toStdString();
    EXPECT_EQ(p.Mode, c.mode) << text;
    EXPECT_EQ(p.TmRef, c.ref) << text;
    EXPECT_EQ(p.Days, c.days) << text;
    EXPECT_EQ(p.DayTime, QTime(6, 0)) << text;
    EXPECT_EQ(p.Dat1, c.dat1) << text;
    EXPECT_EQ(p.Dat2, c.dat2) << text;
  }
  // "gap:" is "timeslot:" by another name; without either there is none.
  EXPECT_EQ(ParseCommandLine({"-gap:D7"}, {}).tp.Mode, tmLastDays);
  EXPECT_EQ(ParseCommandLine({"-gap:D7"}, {}).tp.Days, 7);
  EXPECT_EQ(ParseCommandLine({"/ti:U"}, {}).tp.Mode, tmUpdate);  // "/ti:" is "timeslot:"
  EXPECT_EQ(ParseCommandLine({}, {}).tp.Mode, tmOff);
}
