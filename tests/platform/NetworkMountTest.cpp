/*
 * Tests how a share path is split, how it is mapped to a local folder, and how shares are
 * connected and disconnected through the gio program. A shell script takes the place of gio: each
 * test writes its own body for it, runs NetworkMount against it, and then reads back the arguments
 * and answers the script stored in the temporary folder. Failures are expected as Windows error
 * numbers, whether they come from gio's messages, a repeated prompt, a timeout or a program that
 * cannot be started.
 */
#include "NetworkMount.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QString>
#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

#include <QDir>
#include <QFile>

namespace {

// A stand-in for gio that behaves like "gio mount" towards its caller:
// prompts on standard output, answers read from standard input, errors on
// standard error. It records its arguments and the answers it got.
QString WriteFakeGio(const QString &dir, const QString &body) {
  const QString path = dir + QStringLiteral("/gio");
  // Writes one argument per line, so an argument with a space stays distinguishable from two
  // arguments. The file is overwritten at each run and thus holds the last call only. The folder
  // name stands in single quotes in the script and must not contain one itself.
  const QByteArray script =
      "#!/bin/sh\n"
      "printf '%s\\n' \"$@\" > '" +
      QFile::encodeName(dir) + "/args'\n" + body.toUtf8();
  TestEnv::writeFile(path, script);
  // Without the execute permission the script could not be started, and each test would see the
  // error for a missing program instead.
  QFile::setPermissions(path,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return path;
}

}  // namespace

// A share path needs exactly two leading slashes, a server and a share, none of them empty. A
// trailing slash is dropped from the rest: "//srv/My Share/a b/" leaves "a b".
TEST(NetworkMount, ParsesSharePaths) {
  const struct {
    const char *path;
    bool ok;
    const char *server, *share, *rest;
  } cases[] = {
      {"//srv/data", true, "srv", "data", ""},
      {"//srv/data/", true, "srv", "data", ""},
      {"//srv/data/sub/file.txt", true, "srv", "data", "sub/file.txt"},
      {"\\\\srv\\data", false, "", "", ""},  // a backslash is an ordinary character
      {"//srv/My Share/a b/", true, "srv", "My Share", "a b"},
      {"//srv", false, "", "", ""},
      {"//srv/", false, "", "", ""},
      {"///x/y", false, "", "", ""},
      {"/srv/data", false, "", "", ""},
      {"\\\\?\\Volume{1}\\", false, "", "", ""},
      {"data", false, "", "", ""},
  };
  for (const auto &c : cases) {
    SharePath p;
    EXPECT_EQ(ParseSharePath(QString::fromUtf8(c.path), p), c.ok) << c.path;
    // The parts are compared only for accepted paths; what a refused path leaves in p is not part
    // of the contract tested here.
    if (!c.ok) continue;
    EXPECT_EQ(p.Server, QString::fromUtf8(c.server)) << c.path;
    EXPECT_EQ(p.Share, QString::fromUtf8(c.share)) << c.path;
    EXPECT_EQ(p.Rest, QString::fromUtf8(c.rest)) << c.path;
  }
  EXPECT_EQ(ShareRootOf(QStringLiteral("//srv/data/x")), QStringLiteral("//srv/data"));
}

TEST(NetworkMount, FindsKernelAndGvfsMountsOfAShare) {
  const QString gvfs = TestEnv::makeTempDir(QStringLiteral("gvfs"));
  // The folder name carries the server and share as key=value pairs. The sftp folder beside it
  // names the same server but no share, and must not be picked.
  QDir(gvfs).mkpath(QStringLiteral("smb-share:server=nas,share=photos,user=bob"));
  QDir(gvfs).mkpath(QStringLiteral("sftp:host=nas"));
  const MountTable mounts = MountTable::FromMountInfo(
      "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
      "2 1 0:40 / /mnt/nas\\040data rw - cifs //NAS/Data rw\n"
      "3 1 0:41 / /mnt/exp rw - nfs4 nas:/export rw\n");
  const NetworkMount nm({}, gvfs);
  // Server and share match without regard to case: //nas/data finds the source //NAS/Data, and the
  // rest "sub/f.txt" is appended to the mount point, whose \040 has become a space.
  EXPECT_EQ(nm.LocalPathOf(QStringLiteral("//nas/data/sub/f.txt"), mounts),
            QStringLiteral("/mnt/nas data/sub/f.txt"));
  // An NFS source is written nas:/export, yet it answers to the share path //nas/export.
  EXPECT_EQ(nm.LocalPathOf(QStringLiteral("//nas/export"), mounts), QStringLiteral("/mnt/exp"));
  // No line of the table has this share, so the answer comes from the gvfs folder, with "2024"
  // appended.
  EXPECT_EQ(nm.LocalPathOf(QStringLiteral("//Nas/Photos/2024"), mounts),
            gvfs + QStringLiteral("/smb-share:server=nas,share=photos,user=bob/2024"));
  // Empty means not connected. The next line gets the same answer for a path that is a mount point
  // but not a share path.
  EXPECT_TRUE(nm.LocalPathOf(QStringLiteral("//nas/other"), mounts).isEmpty());
  EXPECT_TRUE(nm.LocalPathOf(QStringLiteral("/mnt/exp"), mounts).isEmpty());
}

TEST(NetworkMount, PasswordTravelsOnStandardInputOnly) {
  const QString dir = TestEnv::makeTempDir(QStringLiteral("gio"));
  // The first line of output contains "Password" but asks for nothing; the first question is the
  // one for the user. Answering by that word alone would put the password into u and show up in
  // the answers file. The prompts end without a newline, so they have to be recognised before a
  // line is complete.
  const QString gio = WriteFakeGio(
      dir, QStringLiteral("printf 'Password required for share data on srv\\nUser [root]: '\n"
                          "read u\n"
                          "printf 'Domain [WORKGROUP]: '\n"
                          "read d\n"
                          "printf 'Password: '\n"
                          "read p\n"
                          "printf '%s|%s|%s\\n' \"$u\" \"$d\" \"$p\" > '%1/answers'\n"
                          "exit 0\n")
               .arg(dir));
  // Holds characters that a shell or a URL would treat specially. It has no backslash, since read
  // without -r would swallow it and the comparison would fail.
  const QString secret = QStringLiteral("s3cr;et $(x) 'q'");
  const NetworkMount nm(gio, dir);
  EXPECT_EQ(nm.Connect(QStringLiteral("srv"), QStringLiteral("data"), QStringLiteral("OFFICE\\bob"),
                       secret, true),
            0);
  const QByteArray args = TestEnv::readFile(dir + QStringLiteral("/args"));
  // OFFICE\bob is split at the backslash: the URL takes it as OFFICE;bob, while the prompts get
  // bob and OFFICE separately.
  EXPECT_EQ(args, QByteArray("mount\nsmb://OFFICE;bob@srv/data\n"));
  EXPECT_FALSE(args.contains(secret.toUtf8()));
  EXPECT_EQ(TestEnv::readFile(dir + QStringLiteral("/answers")),
            QByteArray("bob|OFFICE|") + secret.toUtf8() + '\n');
}

TEST(NetworkMount, RefusedOrMissingPasswordIsALogonFailure) {
  const QString dir = TestEnv::makeTempDir(QStringLiteral("gio"));
  // gio asks again when the server refused the first password.
  const QString gio = WriteFakeGio(dir, QStringLiteral("printf 'Password: '\nread p\n"
                                                       "printf 'Password: '\nread p\nexit 0\n"));
  const NetworkMount nm(gio, dir);
  EXPECT_EQ(nm.Connect(QStringLiteral("srv"), QStringLiteral("data"), QStringLiteral("bob"),
                       QStringLiteral("wrong"), true),
            1326);
  // Without a password to give, a password request cannot be answered.
  EXPECT_EQ(nm.Connect(QStringLiteral("srv"), QStringLiteral("data"), {}, {}, false), 1326);
  // These are the arguments of the second call, which replaced those of the first: with no user
  // given, the URL has no user part.
  EXPECT_EQ(TestEnv::readFile(dir + QStringLiteral("/args")),
            QByteArray("mount\nsmb://srv/data\n"));
}

TEST(NetworkMount, GioFailuresBecomeWindowsErrors) {
  const QString dir = TestEnv::makeTempDir(QStringLiteral("gio"));
  const QString gio = WriteFakeGio(
      dir, QStringLiteral("echo 'gio: smb://srv/data/: Failed to mount Windows share: Connection "
                          "refused' >&2\nexit 2\n"));
  QString message;
  EXPECT_EQ(NetworkMount(gio, dir).Connect(QStringLiteral("srv"), QStringLiteral("data"), {}, {},
                                           false, &message),
            53);
  EXPECT_TRUE(message.contains(QLatin1String("Connection refused")));
  // A program that cannot be started gives 50, the same number as a location that is not
  // mountable.
  EXPECT_EQ(NetworkMount(dir + QStringLiteral("/no-such-gio"), dir)
                .Connect(QStringLiteral("srv"), QStringLiteral("data"), {}, {}, false),
            50);

  // The reason at the end of the message decides, not its beginning: the same "Failed to mount
  // Windows share" leads to 1326, 67 or 64. An existing mount counts as success, and an unknown
  // text falls back to 59.
  const struct {
    const char *message;
    int code;
  } cases[] = {
      {"Failed to mount Windows share: Permission denied", 1326},
      {"Failed to mount Windows share: No such file or directory", 67},
      {"Failed to retrieve share list from server: No route to host", 53},
      {"Failed to mount Windows share: Connection reset by peer", 64},
      {"Location is already mounted", 0},
      {"Location is not mountable", 50},
      {"Something else", 59},
  };
  for (const auto &c : cases)
    EXPECT_EQ(GioErrorToWinError(QString::fromLatin1(c.message)), c.code) << c.message;
}

TEST(NetworkMount, HangingGioIsStoppedAfterTheTimeout) {
  const QString dir = TestEnv::makeTempDir(QStringLiteral("gio"));
  const QString gio = WriteFakeGio(dir, QStringLiteral("sleep 30\n"));
  NetworkMount nm(gio, dir);
  // 300 milliseconds against a script that sleeps 30 seconds: waiting for its end would give 0, so
  // 1460 shows that the wait was cut short.
  nm.SetTimeout(300);
  EXPECT_EQ(nm.Connect(QStringLiteral("srv"), QStringLiteral("data"), {}, {}, false), 1460);
}

TEST(NetworkMount, DisconnectUsesTheConnectionsUser) {
  const QString dir = TestEnv::makeTempDir(QStringLiteral("gio"));
  const QString gio = WriteFakeGio(dir, QStringLiteral("exit 0\n"));
  EXPECT_EQ(NetworkMount(gio, dir).Disconnect(QStringLiteral("srv"), QStringLiteral("data"),
                                              QStringLiteral("bob")),
            0);
  // The user is part of the URL here as well, so that it names the same connection that was made
  // for bob.
  EXPECT_EQ(TestEnv::readFile(dir + QStringLiteral("/args")),
            QByteArray("mount\n-u\nsmb://bob@srv/data\n"));
  // This replaces the script at the same path, so it must come after the checks of the successful
  // call.
  const QString notMounted = WriteFakeGio(
      dir, QStringLiteral("echo 'gio: smb://srv/data: Containing mount for file not found' "
                          ">&2\nexit 2\n"));
  EXPECT_EQ(
      NetworkMount(notMounted, dir).Disconnect(QStringLiteral("srv"), QStringLiteral("data"), {}),
      2250);
}
