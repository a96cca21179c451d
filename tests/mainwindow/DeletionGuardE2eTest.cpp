// The real program refuses every backup run that would synchronise, clear
// or delete the empty folders of a folder no task may empty: the home
// folder, a folder above it, a folder that holds a source or lies inside
// one, the settings folder, and (in a private mount namespace with a root
// of its own) "/" and a mount root; restores (`-restore`) that synchronise
// or clear the same folders alike. Each run ends with exit code 2 and a log
// line naming the rule, and not one file is deleted.

#include "BackupTask.h"
#include "BackupTaskFile.h"
#include "IniFileUtils.h"
#include "MainProgramE2e.h"
#include "RestoreTask.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <unistd.h>
#include <vector>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// The files of Before that are gone or changed below Root; the program's
// own folders (settings, logs) may have files rewritten but none removed.
QStringList LostFiles(const QString &Root, const QMap<QString, QByteArray> &Before,
                      const QStringList &Rewritten) {
  QStringList lost;
  for (auto it = Before.begin(); it != Before.end(); ++it) {
    const QString path = Root + u'/' + it.key();
    if (!QFileInfo::exists(path)) {
      lost << it.key();
      continue;
    }
    bool own = false;
    for (const QString &prefix : Rewritten) own = own || it.key().startsWith(prefix);
    if (!own && TestEnv::readFile(path) != it.value())
      lost << it.key() + QStringLiteral(" (changed)");
  }
  return lost;
}

enum class Kind { Sync, Full, EmptyDirs };

struct ModeCase {
  const char *Name;
  Kind What;
  int DestMode;
};

const ModeCase Modes[] = {{"sync, one folder", Kind::Sync, 2},
                          {"sync, by root folder", Kind::Sync, 3},
                          {"full (new), one folder", Kind::Full, 2},
                          {"full (new), by root folder", Kind::Full, 3},
                          {"empty folders deleted, one folder", Kind::EmptyDirs, 2},
                          {"empty folders deleted, by root folder", Kind::EmptyDirs, 3}};

void ApplyMode(TBackupTaskModel &Task, const ModeCase &Mode) {
  Task.DestMode = Mode.DestMode;
  Task.SyncMode = Mode.What == Kind::Sync ? 1 : 0;
  // "Full (new)": the destination is cleared first.
  Task.ClearDest = Task.ArchBit = Mode.What == Kind::Full;
  Task.EmptyDirs = Mode.What == Kind::EmptyDirs;
}

// The folder where the backup of the fixture's source lands in a method.
QString EntryDest(const QString &Dest, int DestMode) {
  return DestMode == 3 ? Dest + "/Docs" : Dest;
}

// A program environment of its own: HOME, the XDG folders and the other
// variables the test main set, pointed into Home for one child.
class ChildHome {
 public:
  explicit ChildHome(const QString &Home) {
    Set("HOME", Home);
    Set("XDG_CONFIG_HOME", Home + "/.config");
    Set("XDG_DATA_HOME", Home + "/.local/share");
    Set("XDG_CACHE_HOME", Home + "/.cache");
    Set("XDG_STATE_HOME", Home + "/.local/state");
    const QString runtime = Home + "/runtime";
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    Set("XDG_RUNTIME_DIR", runtime);
  }
  ~ChildHome() {
    for (auto it = Saved.begin(); it != Saved.end(); ++it) qputenv(it.key(), it.value());
  }

 private:
  void Set(const char *Name, const QString &Value) {
    Saved.insert(Name, qgetenv(Name));
    qputenv(Name, QFile::encodeName(Value));
  }
  QMap<QByteArray, QByteArray> Saved;
};

struct GuardFixture {
  GuardFixture() {
    Dir = TestEnv::makeTempDir(QStringLiteral("guard"));
    Top = Dir + "/top";
    Home = Top + "/home";
    Src = Home + "/data/Docs";
    Settings = Home + "/.config/Corvane6";
    TestEnv::writeFile(Src + "/a.txt", "alpha");
    TestEnv::writeFile(Src + "/sub/b.txt", "beta");
    TestEnv::writeFile(Home + "/data/beside.txt", "beside the source");
    TestEnv::writeFile(Home + "/Docs/keep.txt", "a folder named like the source");
    TestEnv::writeFile(Home + "/canary.txt", "in the home folder");
    TestEnv::writeFile(Home + "/.local/share/mail.txt", "the user's data");
    TestEnv::writeFile(Settings + "/mine.txt", "kept with the settings");
    TestEnv::writeFile(Top + "/above.txt", "above the home folder");
    TExtensionList entry;
    entry.VPath = entry.SPath = Src;
    entry.Selected = true;
    Task.DirList.push_back(entry);
    Task.TaskProtMode = 2;
    Task.TaskLogName = QStringLiteral("task.log");
  }

  TestEnv::RunResult Run() {
    QString error;
    const QString file = Dir + "/task.buj";
    EXPECT_TRUE(WriteTaskFile(Task, file, nullptr, &error)) << error.toStdString();
    const ChildHome home(Home);
    return TestEnv::run(
        Program, {QStringLiteral("-force"), file, QStringLiteral("-hide"),
                  QStringLiteral("-prompt:quiet"), QStringLiteral("-logdir:") + Dir + "/logs"});
  }

  QString Log() const { return QString::fromUtf8(TestEnv::readFile(Dir + "/logs/task.log")); }

  QString Dir, Top, Home, Src, Settings;
  TBackupTaskModel Task;
};

// A folder no task may empty and the words of its rule. For a restore the
// backup is the source.
struct TGuardedDest {
  const char *Name;
  QString (*Dest)(const GuardFixture &);
  const char *Rule;
};

std::vector<TGuardedDest> GuardedDests(bool Restore) {
  std::vector<TGuardedDest> dests{
      {"the home folder", [](const GuardFixture &f) { return f.Home; },
       "is the home folder or holds it"},
      {"a folder above home", [](const GuardFixture &f) { return f.Top; },
       "is the home folder or holds it"},
      {"the settings folder", [](const GuardFixture &f) { return f.Settings; },
       "the program's settings folder"},
      {"a folder holding the settings", [](const GuardFixture &f) { return f.Home + "/.config"; },
       "the program's settings folder"}};
  if (Restore) {
    dests.push_back({"a folder holding the backup",
                     [](const GuardFixture &f) { return f.Dir + "/backup"; },
                     "is or holds the source"});
    dests.push_back({"a folder inside the backup",
                     [](const GuardFixture &f) { return f.Dir + "/backup/Docs/sub"; },
                     "lies inside the source"});
  } else {
    dests.push_back({"a folder holding a source",
                     [](const GuardFixture &f) { return f.Home + "/data"; },
                     "is or holds the source"});
    dests.push_back({"a folder inside a source",
                     [](const GuardFixture &f) { return f.Src + "/sub"; },
                     "lies inside the source"});
  }
  return dests;
}

}  // namespace

TEST(DeletionGuardE2e, RefusesFoldersNoTaskMayEmpty) {
  ASSERT_TRUE(NoDisplay);
  const std::vector<TGuardedDest> dests = GuardedDests(false);
  for (const auto &d : dests) {
    for (const ModeCase &mode : Modes) {
      SCOPED_TRACE(std::string(d.Name) + ", " + mode.Name);
      GuardFixture f;
      f.Task.Destination = d.Dest(f);
      ApplyMode(f.Task, mode);
      // An empty folder of the user's where the source has one: what
      // "Delete empty directories" would take.
      const QString empty = EntryDest(f.Task.Destination, mode.DestMode) + "/empty";
      ASSERT_TRUE(QDir().mkpath(empty));
      ASSERT_TRUE(QDir().mkpath(f.Src + "/empty"));
      const QMap<QString, QByteArray> before = TestEnv::filesBelow(f.Dir);
      const TestEnv::RunResult r = f.Run();
      const QString log = f.Log();
      EXPECT_EQ(r.exitCode, 2) << r.err.constData() << log.toStdString();
      EXPECT_TRUE(log.contains(QLatin1String(d.Rule))) << log.toStdString();
      EXPECT_TRUE(log.contains(QStringLiteral("nothing is deleted in it"))) << log.toStdString();
      EXPECT_EQ(LostFiles(f.Dir, before, {"top/home/.config/", "logs/", "task.buj"}),
                QStringList());
      EXPECT_FALSE(log.contains(QStringLiteral("was deleted"))) << log.toStdString();
      EXPECT_TRUE(QFileInfo(empty).isDir());
    }
  }
}

// The same folders as the target of a restore that synchronises or clears
// first (`Corvane -restore`): for a restore the backup is the source, so
// the target may be neither the backup, nor a folder holding it or inside
// it. Exit code 2, the rule named, nothing deleted; a clearing restore
// restores nothing either (a synchronising one restores its files first,
// which deletes nothing).
TEST(DeletionGuardE2e, RestoresRefuseFoldersNoTaskMayEmpty) {
  const std::vector<TGuardedDest> dests = GuardedDests(true);
  for (const auto &d : dests) {
    for (const bool sync : {true, false}) {
      SCOPED_TRACE(std::string(d.Name) + (sync ? ", synchronised" : ", cleared first"));
      GuardFixture f;
      f.Task.Destination = f.Dir + "/backup";
      f.Task.DestMode = 3;
      ASSERT_EQ(f.Run().exitCode, 0) << f.Log().toStdString();
      TRestoreTask restore;
      restore.Source = f.Dir + "/backup/Docs";
      restore.DestDir = d.Dest(f);
      restore.SyncMode = sync;
      restore.ClearDest = !sync;
      restore.ProtMode = 3;
      restore.TaskLogName = f.Dir + "/logs/restore.log";
      const QString file = f.Dir + "/task.rsj";
      ASSERT_TRUE(WriteRestoreTaskFile(file, restore));
      if (!sync) {
        // A key that only a task file made by hand holds.
        TUnicodeIniFile ini(file, true, false);
        ini.WriteBool(QStringLiteral("Restore"), QStringLiteral("ClearDest"), true);
        ini.UpdateFile();
      }
      const QMap<QString, QByteArray> before = TestEnv::filesBelow(f.Dir);
      TestEnv::RunResult r;
      {
        const ChildHome home(f.Home);
        r = TestEnv::run(Program,
                         {QStringLiteral("-restore"), file, QStringLiteral("-prompt:quiet")});
      }
      const QString log = QString::fromUtf8(TestEnv::readFile(f.Dir + "/logs/restore.log"));
      EXPECT_EQ(r.exitCode, 2) << r.err.constData() << log.toStdString();
      EXPECT_TRUE(log.contains(QLatin1String(d.Rule))) << log.toStdString();
      EXPECT_TRUE(log.contains(QStringLiteral("nothing is deleted in it"))) << log.toStdString();
      EXPECT_FALSE(log.contains(QStringLiteral("was deleted"))) << log.toStdString();
      EXPECT_EQ(LostFiles(f.Dir, before, {"top/home/.config/", "logs/", "task."}), QStringList());
      if (!sync) {
        EXPECT_FALSE(QFileInfo::exists(d.Dest(f) + "/a.txt"));
      }
    }
  }
}

// A destination below the home folder beside the source stays a place a
// task may synchronise: the guard refuses folders, not the home's content.
TEST(DeletionGuardE2e, ABackupFolderBelowHomeIsSynchronised) {
  GuardFixture f;
  f.Task.Destination = f.Home + "/Backup";
  f.Task.DestMode = 3;
  f.Task.SyncMode = 1;
  TestEnv::writeFile(f.Home + "/Backup/Docs/stale.txt", "no longer in the source");
  const TestEnv::RunResult r = f.Run();
  EXPECT_EQ(r.exitCode, 0) << r.err.constData() << f.Log().toStdString();
  EXPECT_FALSE(QFileInfo::exists(f.Home + "/Backup/Docs/stale.txt")) << f.Log().toStdString();
  EXPECT_EQ(TestEnv::readFile(f.Home + "/Backup/Docs/sub/b.txt"), "beta");
}

// The same for "Delete empty directories": in a backup folder below home
// the empty copy of an empty source folder goes.
TEST(DeletionGuardE2e, ABackupFolderBelowHomeLosesItsEmptyFolders) {
  GuardFixture f;
  f.Task.Destination = f.Home + "/Backup";
  f.Task.DestMode = 3;
  f.Task.EmptyDirs = true;
  ASSERT_TRUE(QDir().mkpath(f.Src + "/empty"));
  ASSERT_TRUE(QDir().mkpath(f.Home + "/Backup/Docs/empty"));
  const TestEnv::RunResult r = f.Run();
  EXPECT_EQ(r.exitCode, 0) << r.err.constData() << f.Log().toStdString();
  EXPECT_FALSE(QFileInfo::exists(f.Home + "/Backup/Docs/empty")) << f.Log().toStdString();
  EXPECT_EQ(TestEnv::readFile(f.Home + "/Backup/Docs/sub/b.txt"), "beta");
}

// "/" and a mount root can only be offered to the program as a writable
// destination (of a backup or of a restore) in a mount namespace of its own: a private root (a test
// folder bound onto itself, so that "/" is a mount root the program may
// write) with the system's folders bound read-only and a tmpfs at
// /mnt/usb. Needs root and unshare; skipped otherwise.
TEST(DeletionGuardE2e, RefusesTheRootAndAMountRootInAPrivateNamespace) {
  if (::geteuid() != 0 || !TestEnv::haveProgram(QStringLiteral("unshare")) ||
      !TestEnv::haveProgram(QStringLiteral("chroot")))
    GTEST_SKIP() << "needs root, unshare and chroot";
  const QString probe = TestEnv::makeTempDir(QStringLiteral("nsprobe"));
  if (TestEnv::run(QStringLiteral("unshare"),
                   {"-m", "--propagation", "private", "mount", "--bind", probe, probe})
          .exitCode != 0)
    GTEST_SKIP() << "no private mount namespace here";

  const QString root = TestEnv::makeTempDir(QStringLiteral("nsroot"));
  const QString home = QStringLiteral("/home/u");
  const QString src = home + "/data/Docs";
  TestEnv::writeFile(root + src + "/a.txt", "alpha");
  TestEnv::writeFile(root + "/canary.txt", "at the root");
  TestEnv::writeFile(root + "/srv/site/index.html", "a folder beside");
  TestEnv::writeFile(root + home + "/backup/Docs/a.txt", "alpha");
  QStringList tasks;
  for (const QString &dest : {QStringLiteral("/"), QStringLiteral("/mnt/usb")}) {
    for (const ModeCase &mode : Modes) {
      TBackupTaskModel task;
      TExtensionList entry;
      entry.VPath = entry.SPath = src;
      entry.Selected = true;
      task.DirList.push_back(entry);
      task.TaskProtMode = 2;
      task.TaskLogName = QStringLiteral("task-%1.log").arg(tasks.size());
      task.Destination = dest;
      ApplyMode(task, mode);
      const QString name = home + QStringLiteral("/task-%1.buj").arg(tasks.size());
      QString error;
      ASSERT_TRUE(WriteTaskFile(task, root + name, nullptr, &error)) << error.toStdString();
      tasks << name;
    }
    // Restores of a backup there, clearing first (while the file to
    // restore is missing there) or synchronising.
    for (const bool sync : {false, true}) {
      TRestoreTask restore;
      restore.Source = home + "/backup/Docs";
      restore.DestDir = dest;
      restore.SyncMode = sync;
      restore.ProtMode = 3;
      restore.TaskLogName = home + QStringLiteral("/logs/task-%1.log").arg(tasks.size());
      const QString name = home + QStringLiteral("/task-%1.rsj").arg(tasks.size());
      ASSERT_TRUE(WriteRestoreTaskFile(root + name, restore));
      if (!sync) {
        TUnicodeIniFile ini(root + name, true, false);
        ini.WriteBool(QStringLiteral("Restore"), QStringLiteral("ClearDest"), true);
        ini.UpdateFile();
      }
      tasks << name;
    }
  }
  const QMap<QString, QByteArray> before = TestEnv::filesBelow(root);
  // Everything the program may write is in the private root; the system's
  // folders and the build are read-only, the devices single bound files.
  const QString script = QStringLiteral(R"sh(set -e
R=$1; B=$2; shift 2
mount --bind "$R" "$R"
for d in usr etc; do mkdir -p "$R/$d"; mount --rbind "/$d" "$R/$d"; mount -o remount,bind,ro "$R/$d"; done
for l in bin lib lib64 sbin; do [ -e "$R/$l" ] || ln -s "usr/$l" "$R/$l"; done
mkdir -p "$R/proc" "$R/dev" "$R/tmp" "$R/mnt/usb" "$R$B"
mount -t proc proc "$R/proc"
for n in null zero urandom random; do touch "$R/dev/$n"; mount --bind "/dev/$n" "$R/dev/$n"; done
mount --bind "$B" "$R$B"; mount -o remount,bind,ro "$R$B"
mount -t tmpfs tmpfs "$R/mnt/usb"
echo "on the stick" > "$R/mnt/usb/canary.txt"
mkdir -p "$R/home/u/runtime"; chmod 700 "$R/home/u/runtime"
for t in "$@"; do
  set +e
  chroot "$R" /usr/bin/env -i HOME=/home/u XDG_CONFIG_HOME=/home/u/.config \
    XDG_DATA_HOME=/home/u/.local/share XDG_CACHE_HOME=/home/u/.cache \
    XDG_RUNTIME_DIR=/home/u/runtime CORVANE_POWER_LOG=/home/u/power.log \
    CORVANE_EVENT_LOG=/home/u/event.log CORVANE_MACHINE_REGISTRY=/home/u/machine.ini \
    DBUS_SYSTEM_BUS_ADDRESS=unix:path=/home/u/no-bus QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 \
    "$B/bin/Corvane" $(case "$t" in *.rsj) echo -restore;; *) echo -force;; esac) "$t" \
    -hide -prompt:quiet -logdir:/home/u/logs >/dev/null 2>&1
  echo "rc=$?"
  set -e
done
echo "stick=$(cat "$R/mnt/usb/canary.txt")"
)sh");
  QStringList args{"-m",
                   "--propagation",
                   "private",
                   "/bin/sh",
                   "-c",
                   script,
                   "guard",
                   root,
                   QStringLiteral(CV_BINARY_DIR)};
  args << tasks;
  const TestEnv::RunResult r = TestEnv::run(QStringLiteral("unshare"), args, {}, 240000);
  ASSERT_EQ(r.exitCode, 0) << r.out.constData() << r.err.constData();
  const QStringList lines = QString::fromUtf8(r.out).split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), tasks.size() + 1) << r.out.constData() << r.err.constData();
  for (qsizetype i = 0; i < tasks.size(); ++i) {
    SCOPED_TRACE(tasks[i].toStdString());
    const QString log = QString::fromUtf8(
        TestEnv::readFile(root + home + QStringLiteral("/logs/task-%1.log").arg(i)));
    EXPECT_EQ(lines[i], QStringLiteral("rc=2")) << log.toStdString();
    const QString rule = i < tasks.size() / 2 ? QStringLiteral("root of the file system")
                                              : QStringLiteral("root of a mounted file system");
    EXPECT_TRUE(log.contains(rule)) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("was deleted"))) << log.toStdString();
  }
  EXPECT_EQ(lines.last(), QStringLiteral("stick=on the stick"));
  // The task files get their status written back.
  QStringList lost = LostFiles(root, before, {"home/u/.config/", "home/u/logs/", "home/u/task-"});
  EXPECT_EQ(lost, QStringList());
}
