/*
 * Checks how network shares are connected, remembered, tested for writing and closed, with scripts
 * and a made-up set of mounts in place of real servers. FakeGio installs a NetworkMount that runs
 * its gio script: the mode file chooses the outcome, the calls file records the command lines, and
 * a folder below gvfs stands for a mounted share. Tests set the mode, connect, then compare the
 * returned code, the calls and the remembered name or user. Connector, prompt and open connection
 * are shared by the process, so the FakeGio destructor closes the connection first and only then
 * takes the connector away.
 */
#include "WinNet.h"

#include "FakeMachine.h"
#include "NetworkMount.h"
#include "TestEnv.h"
#include "WinDevUtils.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// A stand-in for gio: "mount" of smb://[user@]srv/data succeeds for the
// password "right" and then shows the share's gvfs folder; "mount -u" takes
// it away. What it is told to do is chosen by the file "mode".
class FakeGio {
 public:
  FakeGio() : Dir(TestEnv::makeTempDir(QStringLiteral("gio"))) {
    // The destructor deletes this gvfs folder with all its contents, so XDG_RUNTIME_DIR must point
    // to a folder of the tests' own before a FakeGio is created.
    Gvfs = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/gvfs");
    Share = Gvfs + QStringLiteral("/smb-share:server=srv,share=data");
    const QByteArray d = QFile::encodeName(Dir), s = QFile::encodeName(Share);
    // In password mode the prompt comes without a line end, so whoever answers cannot wait for a
    // full line. "right" creates the share folder and exits with 0; anything else brings a second
    // prompt and then exit code 2. In stored mode the share appears without a question.
    TestEnv::writeFile(
        Dir + QStringLiteral("/gio"),
        "#!/bin/sh\n"
        "echo \"$*\" >> '" +
            d +
            "/calls'\n"
            "if [ \"$2\" = -u ]; then rm -rf '" +
            s +
            "'; exit 0; fi\n"
            "case $(cat '" +
            d +
            "/mode') in\n"
            "password) printf 'Password: '; read p\n"
            "  if [ \"$p\" = right ]; then mkdir -p '" +
            s +
            "'; exit 0; fi\n"
            "  printf 'Password: '; read p; exit 2;;\n"
            "stored) mkdir -p '" +
            s +
            "'; exit 0;;\n"
            "reset) echo 'gio: Failed to mount Windows share: Connection reset by peer' >&2; exit "
            "2;;\n"
            "refused) echo 'gio: Failed to mount Windows share: Connection refused' >&2; exit 2;;\n"
            "esac\n");
    QFile::setPermissions(Dir + QStringLiteral("/gio"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    Mode("password");
    SetNetworkConnector(std::make_shared<NetworkMount>(Dir + QStringLiteral("/gio")));
  }
  ~FakeGio() {
    // Closing runs "mount -u" through the connector, so it has to come before the connector is
    // removed.
    CloseNetworkConnection();
    SetNetworkConnector(nullptr);
    SetNetCredentialPrompt(nullptr);
    QDir(Gvfs).removeRecursively();
  }
  void Mode(const char *mode) { TestEnv::writeFile(Dir + QStringLiteral("/mode"), mode); }
  QStringList Calls() const {
    QFile f(Dir + QStringLiteral("/calls"));
    // The script creates the file on its first call, so a missing file means that gio was never
    // run.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }

  QString Dir, Gvfs, Share;
};

}  // namespace

TEST(WinNet, ConnectedMappedDriveReturnsAtOnce) {
  FakeGio gio;
  FakeMachine m;
  m.Mount(QStringLiteral("/"), QStringLiteral("ext4"), QStringLiteral("/dev/vda"), false);
  const QString nas =
      m.Mount(QStringLiteral("/mnt/nas"), QStringLiteral("cifs"), QStringLiteral("//nas/backup"));
  m.Install();
  TNetResource res;
  EXPECT_EQ(PrepareNetResource(nas + QStringLiteral("/x"), res), 0);
  EXPECT_EQ(res.LocalName, nas);
  EXPECT_EQ(res.RemoteName, QStringLiteral("//nas/backup"));
  // The root is a local disk. The call must also clear the remote name that the previous one left
  // in res.
  EXPECT_EQ(PrepareNetResource(m.Root, res), 2250);
  EXPECT_TRUE(res.RemoteName.isEmpty());

  // The account is passed but not used, because the drive is already mounted: gio is not run, no
  // user is remembered, and closing finds nothing to close, which gives -1.
  EXPECT_EQ(
      ConnectNetworkPath(nas + QStringLiteral("/x"), QStringLiteral("me"),
                         MakeUserAccount(QStringLiteral("bob"), QStringLiteral("pw")), false, true),
      0);
  EXPECT_TRUE(gio.Calls().isEmpty());
  QString user;
  EXPECT_FALSE(GetNetworkUserName(user));
  EXPECT_EQ(CloseNetworkConnection(), -1);
  EXPECT_EQ(GetDriveClass(nas), dcNetwork);
}

TEST(WinNet, ReachableShareNeedsNoConnection) {
  FakeGio gio;
  // Creating the folder by hand makes the share look mounted by someone else.
  QDir().mkpath(gio.Share);
  TNetResource res;
  // The remote name is cut down to server and share, so //srv/data/sub gives //srv/data.
  EXPECT_EQ(PrepareNetResource(QStringLiteral("//srv/data/sub"), res), 2250);
  EXPECT_TRUE(res.LocalName.isEmpty());
  EXPECT_EQ(res.RemoteName, QStringLiteral("//srv/data"));
  EXPECT_EQ(
      ConnectNetworkPath(QStringLiteral("//srv/data/sub"), QStringLiteral("me"), {}, true, false),
      0);
  EXPECT_TRUE(gio.Calls().isEmpty());
  // The share is remembered although no connection was made here, yet closing must leave it
  // mounted.
  EXPECT_EQ(GetNetworkRemoteName(), QStringLiteral("//srv/data"));
  EXPECT_EQ(CloseNetworkConnection(), -1);  // not made with an account: nothing closed
  EXPECT_TRUE(gio.Calls().isEmpty());
  EXPECT_TRUE(QFileInfo::exists(gio.Share));
  EXPECT_TRUE(IsPathAccessible(QStringLiteral("//srv/data")));
}

TEST(WinNet, AccountConnectionIsRememberedAndClosed) {
  FakeGio gio;
  // Set here so that the checks after closing can show that the default account is wiped along
  // with the connection.
  SetDefaultAccount(QStringLiteral("bob"), QStringLiteral("right"));
  EXPECT_EQ(ConnectNetworkPath(QStringLiteral("//srv/data/backups"), QStringLiteral("me"),
                               MakeUserAccount(QStringLiteral("bob"), QStringLiteral("right")),
                               false, false),
            0);
  // The user name is part of the address and the subfolder is cut off. The password goes in at the
  // prompt and does not appear among the arguments.
  EXPECT_EQ(gio.Calls(), QStringList{QStringLiteral("mount smb://bob@srv/data")});
  QString user;
  ASSERT_TRUE(GetNetworkUserName(user));
  EXPECT_EQ(user, QStringLiteral("bob"));
  EXPECT_EQ(GetNetworkRemoteName(), QStringLiteral("//srv/data"));
  EXPECT_TRUE(TestWriteAccess(QStringLiteral("//srv/data/backups")));

  QString remote;
  EXPECT_EQ(CloseNetworkConnectionEx(remote, user), 0);
  EXPECT_EQ(remote, QStringLiteral("//srv/data"));
  EXPECT_EQ(user, QStringLiteral("bob"));
  EXPECT_EQ(gio.Calls().last(), QStringLiteral("mount -u smb://bob@srv/data"));
  EXPECT_FALSE(QFileInfo::exists(gio.Share));
  EXPECT_TRUE(GetDefaultAccount().Username.isEmpty());
  EXPECT_TRUE(GetDefaultAccount().Password.isEmpty());
  // A second close finds nothing and clears the names that the first one returned.
  EXPECT_EQ(CloseNetworkConnectionEx(remote, user), -1);
  EXPECT_TRUE(remote.isEmpty());

  // The current user's stored credentials: no password is offered.
  gio.Mode("stored");
  EXPECT_EQ(ConnectNetworkPath(QStringLiteral("//srv/data"), QStringLiteral("me"), {}, true, false),
            0);
  EXPECT_EQ(gio.Calls().last(), QStringLiteral("mount smb://me@srv/data"));
  // Only a connection made with a given account counts as one to close, so this one stays when
  // closing returns -1.
  EXPECT_FALSE(GetNetworkUserName(user));
  EXPECT_EQ(CloseNetworkConnection(), -1);
  // Without a user name there is nobody to connect as.
  QDir(gio.Share).removeRecursively();
  EXPECT_EQ(ConnectNetworkPath(QStringLiteral("//srv/data"), {}, {}, true, false), 1326);
}

TEST(WinNet, LostConnectionIsTriedThreeTimesOneSecondApart) {
  FakeGio gio;
  gio.Mode("reset");
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(
      ConnectNetworkPath(QStringLiteral("//srv/data"), QStringLiteral("me"),
                         MakeUserAccount(QStringLiteral("bob"), QStringLiteral("x")), true, false),
      64);
  // Three tries have two pauses of one second between them; 1900 ms leaves a little room for timer
  // inaccuracy.
  EXPECT_GE(clock.elapsed(), 1900);
  EXPECT_EQ(gio.Calls().size(), 3);
  EXPECT_TRUE(GetNetworkRemoteName().isEmpty());
}

TEST(WinNet, InteractiveConnectionAsksUntilConnectedOrCancelled) {
  FakeGio gio;
  const TUserAccount wrong = MakeUserAccount(QStringLiteral("bob"), QStringLiteral("wrong"));
  // Without a way to ask, the failure stands.
  EXPECT_EQ(ConnectNetworkPath(QStringLiteral("//srv/data"), {}, wrong, true, true), 1326);

  int asked = 0;
  SetNetCredentialPrompt([&](const QString &remote, QString &user, QString &password) {
    EXPECT_EQ(remote, QStringLiteral("//srv/data"));
    EXPECT_EQ(user, QStringLiteral("bob"));
    // The given password fails first, then the first answer, "still wrong", fails too, and the
    // second answer, "right", connects. That makes two questions for three attempts.
    password = ++asked < 2 ? QStringLiteral("still wrong") : QStringLiteral("right");
    return true;
  });
  EXPECT_EQ(ConnectNetworkPath(QStringLiteral("//srv/data"), {}, wrong, false, true), 0);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(GetNetworkRemoteName(), QStringLiteral("//srv/data"));
  // The write test ran in the share and left nothing there.
  EXPECT_TRUE(QDir(gio.Share).isEmpty());

  // Takes the share away again, as the next call would otherwise succeed without connecting or
  // asking.
  QDir(gio.Share).removeRecursively();
  SetNetCredentialPrompt([](const QString &, QString &, QString &) { return false; });
  EXPECT_EQ(ConnectNetworkPath(QStringLiteral("//srv/data"), {}, wrong, true, true), 1223);

  // An unreachable server is not a matter of credentials: nobody is asked.
  gio.Mode("refused");
  asked = 0;
  // This prompt would accept at once, so a count of 0 shows that it was not called.
  SetNetCredentialPrompt([&](const QString &, QString &, QString &) { return ++asked > 0; });
  EXPECT_EQ(ConnectNetworkPath(QStringLiteral("//srv/data"), {}, wrong, true, true), 53);
  EXPECT_EQ(asked, 0);
}

TEST(WinNet, WriteTestLeavesNothingBehindAndNeverTouchesUserFiles) {
  const QString dir = TestEnv::makeTempDir(QStringLiteral("write"));
  // Files that look like test files belong to the user.
  for (int i = 0; i < 1000; i += 111)
    TestEnv::writeFile(dir + QStringLiteral("/test-%1.tmp").arg(i, 3, 10, QLatin1Char('0')),
                       "mine");
  // Ten files from test-000.tmp to test-999.tmp exist by now. Names and contents are both compared
  // afterwards, so a test file that replaced one of them would be noticed.
  const QStringList before = QDir(dir).entryList(QDir::Files);
  EXPECT_TRUE(TestWriteAccess(dir));
  EXPECT_EQ(QDir(dir).entryList(QDir::Files), before);
  for (const QString &f : before) EXPECT_EQ(TestEnv::readFile(dir + QLatin1Char('/') + f), "mine");

  // Folders it had to create go again, all levels of them.
  EXPECT_TRUE(TestWriteAccess(dir + QStringLiteral("/new/deeper/dest")));
  EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/new")));
  EXPECT_TRUE(QFileInfo::exists(dir));

  // A folder that cannot be created.
  TestEnv::writeFile(dir + QStringLiteral("/file"), "x");
  // The parent is a plain file, so no folder can be created below it, whatever rights the account
  // has.
  EXPECT_FALSE(TestWriteAccess(dir + QStringLiteral("/file/sub")));
  EXPECT_FALSE(TestWriteAccess(QStringLiteral("//srv/not-connected")));
}

TEST(WinNet, RememberedMountIsRestored) {
  FakeGio gio;
  FakeMachine m;
  m.Mount(QStringLiteral("/"), QStringLiteral("ext4"), QStringLiteral("/dev/vda"), false);
  const QString offline = m.Root + QStringLiteral("/mnt/nas");
  QDir().mkpath(offline);
  // The share is listed in fstab but not among the current mounts, which makes it remembered yet
  // offline. The folder is escaped because blanks separate the fields of an fstab line.
  TestEnv::writeFile(m.Root + QStringLiteral("/etc/fstab"),
                     "//nas/data " + EscapeMountField(offline) + " cifs noauto,user 0 0\n");
  m.Install();
  // A stand-in mount program that records what it is asked to mount.
  const QString mount = gio.Dir + QStringLiteral("/mount");
  TestEnv::writeFile(
      mount, "#!/bin/sh\necho \"$*\" > '" + QFile::encodeName(gio.Dir) + "/mounted'\nexit 0\n");
  QFile::setPermissions(mount, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  // Replaces the connector that FakeGio installed with one that also knows the mount program.
  SetNetworkConnector(
      std::make_shared<NetworkMount>(gio.Dir + QStringLiteral("/gio"), QString(), mount));

  TNetResource res;
  EXPECT_EQ(PrepareNetResource(offline + QStringLiteral("/x"), res), 1201);
  EXPECT_EQ(res.LocalName, offline);
  EXPECT_EQ(res.RemoteName, QStringLiteral("//nas/data"));
  // The program exits with 0 but the list of mounts does not change, so the answer has to come
  // from looking again and not from the exit code.
  EXPECT_FALSE(
      CheckDriveAvailable(offline + QStringLiteral("/x")));  // mounting "worked", nothing came
  // Only the folder is passed to mount, which takes the share and the options from fstab.
  EXPECT_EQ(TestEnv::readFile(gio.Dir + QStringLiteral("/mounted")),
            QFile::encodeName(offline) + '\n');
  // This call returns the outcome of the mount program itself, hence 0 although the drive is still
  // not there.
  EXPECT_EQ(ReconnectNetworkPathCode(offline), 0);
  EXPECT_EQ(ReconnectNetworkPathCode(m.Root), 2250);
  EXPECT_TRUE(CheckDriveAvailable(m.Root));
}

// Run in a child process by the test below: connects with an account and
// ends without closing the connection.
TEST(WinNet, DISABLED_ChildConnectsAndEnds) {
  const QString gio = qEnvironmentVariable("CVTEST_GIO_DIR");
  const QString gvfs = qEnvironmentVariable("CVTEST_GVFS_DIR");
  ASSERT_FALSE(gio.isEmpty());
  SetNetworkConnector(std::make_shared<NetworkMount>(gio + QStringLiteral("/gio"), gvfs));
  ASSERT_EQ(ConnectNetworkPath(QStringLiteral("//srv/data"), {},
                               MakeUserAccount(QStringLiteral("bob"), QStringLiteral("right")),
                               true, false),
            0);
}

TEST(WinNet, AccountConnectionIsClosedWhenTheProgramEnds) {
  FakeGio gio;
  qputenv("CVTEST_GIO_DIR", QFile::encodeName(gio.Dir));
  qputenv("CVTEST_GVFS_DIR", QFile::encodeName(gio.Gvfs));
  // Starts this same test program again, limited to the one disabled test. Both folders are passed
  // in the environment so that the child uses the parent's script and share.
  const auto child =
      TestEnv::run(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--gtest_also_run_disabled_tests"),
                    QStringLiteral("--gtest_filter=WinNet.DISABLED_ChildConnectsAndEnds")});
  qunsetenv("CVTEST_GIO_DIR");
  qunsetenv("CVTEST_GVFS_DIR");
  ASSERT_EQ(child.exitCode, 0) << child.out.toStdString();
  // The child never closes the connection itself, and the parent's FakeGio is still alive here, so
  // the unmount can only have been made while the child was ending.
  EXPECT_EQ(gio.Calls(), (QStringList{QStringLiteral("mount smb://bob@srv/data"),
                                      QStringLiteral("mount -u smb://bob@srv/data")}));
  EXPECT_FALSE(QFileInfo::exists(gio.Share));
}
