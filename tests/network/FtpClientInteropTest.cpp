// The FTP client against real servers on 127.0.0.1: pyftpdlib, vsftpd and
// ftp-proxy, and the scripted fake server for exact command sequences.

#include "FtpUtils.h"

#include "FtpTestHelpers.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

using TestEnv::readFile;
using TestEnv::writeFile;

namespace {

// True as soon as one recorded command is part of a login, so false means that neither name nor
// password was sent. An empty list, from a server nobody reached, gives false too. Case is
// ignored, as FTP verbs may come in either.
bool SentUser(const QStringList &Commands) {
  for (const QString &c : Commands)
    if (c.startsWith(QLatin1String("USER"), Qt::CaseInsensitive) ||
        c.startsWith(QLatin1String("PASS"), Qt::CaseInsensitive))
      return true;
  return false;
}

// Returns the bytes received even after a failure. EXPECT is used because ASSERT needs a function
// returning void; Fill reports success with 0.
QByteArray Download(TExtFtp &Ftp, const QString &Name) {
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  EXPECT_EQ(Ftp.Fill(Name, &buffer), 0) << Ftp.IndyError().toStdString();
  return buffer.data();
}

// QBuffer wants a byte array it may change, hence the copy. The result code goes back unchecked,
// because callers expect failures as well as 0: ReconnectsAndReturnsToItsFolder wants
// ftpConnectError.
int Upload(TExtFtp &Ftp, const QString &Name, const QByteArray &Data) {
  QByteArray copy = Data;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  return Ftp.Flush(&buffer, Name, false);
}

}  // namespace

// ---------------------------------------------------------------- security modes

TEST(FtpClientInterop, PlainLoginListsAndTransfers) {
  // Declared before the client, so it is destroyed after it and the client still has a server
  // while it goes away.
  PyFtpServer server;
  writeFile(server.Root() + "/hello.txt", "hello");
  auto ftp = MakeClient(server.Port());
  ASSERT_TRUE(ftp->DoConnect(1, true)) << ftp->IndyError().toStdString();
  EXPECT_FALSE(ftp->TlsActive());
  EXPECT_EQ(ftp->RemoteDir(), QStringLiteral("/"));
  EXPECT_TRUE(ftp->ServerUtf8());
  EXPECT_EQ(ftp->Encoding(), feUtf8);
  EXPECT_TRUE(ftp->FtpFileExists(QStringLiteral("hello.txt")));
  EXPECT_EQ(Download(*ftp, "hello.txt"), QByteArray("hello"));
  EXPECT_EQ(Upload(*ftp, "up.txt", "uploaded"), 0) << ftp->IndyError().toStdString();
  EXPECT_EQ(readFile(server.Root() + "/up.txt"), QByteArray("uploaded"));
  // Nothing but the file itself is left: the temporary name was renamed.
  EXPECT_EQ(QDir(server.Root()).entryList(QDir::Files | QDir::Hidden),
            QStringList({"hello.txt", "up.txt"}));
  ftp->Disconnect();
  EXPECT_FALSE(ftp->Connected());
}

TEST(FtpClientInterop, ExplicitTlsWhenOfferedAndRequired) {
  for (int mode : {fsmExplicitOptional, fsmExplicitRequired}) {
    PyFtpServer server(TlsServer("required"));
    // 300000 bytes do not fit into one TLS record of at most 16384 bytes: at least 19 are needed,
    // so putting the pieces together is tested too.
    writeFile(server.Root() + "/f.bin", QByteArray(300000, 'x'));
    auto ftp = MakeClient(server.Port(), mode);
    ASSERT_TRUE(ftp->DoConnect(1, true)) << mode << ftp->IndyError().toStdString();
    EXPECT_TRUE(ftp->TlsActive());
    EXPECT_TRUE(ftp->DataProtected());
    EXPECT_EQ(ftp->Fingerprint(), Sha256Of(TestCa::Get().ServerCert));
    EXPECT_EQ(Download(*ftp, "f.bin"), QByteArray(300000, 'x'));
    EXPECT_EQ(Upload(*ftp, "g.bin", QByteArray(300000, 'y')), 0);
    EXPECT_EQ(readFile(server.Root() + "/g.bin"), QByteArray(300000, 'y'));
    const QStringList commands = server.Commands();
    // TLS comes before the login.
    EXPECT_LT(commands.indexOf("AUTH TLS"), commands.indexOf("USER user"));
  }
}

TEST(FtpClientInterop, TlsAskedButNotOfferedNeverLogsInInClear) {
  PyFtpServer server;  // no TLS at all
  // Optional does not mean falling back to clear text: both modes fail on a server without TLS.
  // One server takes both attempts, so its command log covers them together.
  for (int mode : {fsmExplicitOptional, fsmExplicitRequired}) {
    auto ftp = MakeClient(server.Port(), mode);
    EXPECT_FALSE(ftp->DoConnect(3, true));
    EXPECT_TRUE(ftp->IndyError().contains(QStringLiteral("offers no TLS")));
  }
  EXPECT_FALSE(SentUser(server.Commands()));
  // A client that cannot do TLS at all does not even connect.
  TExtFtp plain;
  plain.SetHost(QStringLiteral("127.0.0.1"));
  plain.SetPort(server.Port());
  plain.SetSecureTransfer(fsmExplicitOptional);
  EXPECT_FALSE(plain.DoConnect(1, true));
  EXPECT_TRUE(plain.IndyError().contains(QStringLiteral("not available")));
}

TEST(FtpClientInterop, ImplicitTlsAndSessionReuseWithVsftpd) {
  if (!VsftpdServer::Available()) GTEST_SKIP() << "vsftpd missing";
  for (bool implicit : {false, true}) {
    VsftpdOptions options;
    options.Implicit = implicit;
    VsftpdServer server(options);
    writeFile(server.Root() + "/data.bin", QByteArray(1 << 20, 'v'));
    // The login is anonymous, and vsftpd by default gives anonymous users only files that are
    // readable for everyone. Without ReadOther the download could be refused.
    QFile::setPermissions(server.Root() + "/data.bin",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    auto ftp = MakeClient(server.Port(), implicit ? fsmImplicit : fsmExplicitRequired,
                          QStringLiteral("anonymous"), QString());
    ASSERT_TRUE(ftp->DoConnect(1, true)) << implicit << ftp->IndyError().toStdString();
    EXPECT_TRUE(ftp->TlsActive());
    // Data connections resume the control connection's session, or vsftpd
    // refuses them.
    EXPECT_TRUE(ftp->GetFileList());
    // Listing, download and upload open a data connection each, so the session has to be resumed
    // three times.
    EXPECT_EQ(Download(*ftp, "data.bin"), QByteArray(1 << 20, 'v'));
    EXPECT_EQ(Upload(*ftp, "up.bin", QByteArray(100000, 'u')), 0) << ftp->IndyError().toStdString();
    EXPECT_EQ(readFile(server.Root() + "/up.bin"), QByteArray(100000, 'u'));
    ftp->Disconnect();
  }
}

// ---------------------------------------------------------------- certificates

TEST(FtpClientInterop, UntrustedCertificateSendsNoUser) {
  PyFtpServer server(TlsServer("explicit", true));
  const TestCa &ca = TestCa::Get();
  struct Case {
    int verify;
    QString pin;
    bool confirm;  // the user's answer; only asked in mode 1
    bool ok;
  };
  // The server presents OtherCert here, so its SHA-256 value is the right pin; ServerCert is the
  // one presented in ExplicitTlsWhenOfferedAndRequired.
  const QString right = Sha256Of(ca.OtherCert);
  const QString wrong = Sha256Of(ca.ServerCert);
  // In five of the six rows confirm is the opposite of ok, so a question asked by mistake would
  // turn the result round; the fourth is the user's own refusal. The fifth row has the pin in
  // capitals: the comparison must ignore case.
  const Case cases[] = {
      {fcvNone, {}, true, false},                     // nobody vouches: no connection
      {fcvPinned, wrong, true, false},                // a pin of another certificate
      {fcvPinned, Md5Of(ca.OtherCert), true, false},  // old MD5 pins are not enough
      {fcvConfirm, {}, false, false},                 // the user says no
      {fcvPinned, right.toUpper(), false, true},
      {fcvConfirm, right, false, true},  // pinned before: not asked again
  };
  for (const Case &c : cases) {
    auto ftp = MakeClient(server.Port(), fsmExplicitRequired);
    ftp->SetVerifyPeerMode(c.verify);
    ftp->SetPeerFingerprint(c.pin);
    int asked = 0;
    ftp->OnConfirmCert = [&](const TCerticateInfo &) {
      ++asked;
      return c.confirm;
    };
    EXPECT_EQ(ftp->DoConnect(2, true), c.ok) << c.verify << c.pin.toStdString();
    if (!c.ok) {
      const QString error = ftp->IndyError();
      EXPECT_TRUE(error.contains("Error verifying server certificate")) << error.toStdString();
      // A pin that does not match names what changed, with the new value.
      if (!c.pin.isEmpty()) {
        EXPECT_TRUE(error.contains(right, Qt::CaseInsensitive)) << error.toStdString();
        // An MD5 digest has 16 bytes and a SHA-256 digest 32, so a shorter pin is the old kind.
        // Second row: same length, "has changed". Third row: shorter, "MD5".
        EXPECT_TRUE(error.contains(c.pin.size() < right.size() ? "MD5" : "has changed"))
            << error.toStdString();
      }
    }
    // One question in the fourth row, none elsewhere. The sixth row is in confirm mode too, but
    // its pin already fits.
    EXPECT_EQ(asked, c.verify == fcvConfirm && !c.ok ? 1 : 0);
    ftp->Disconnect();
  }
  const QStringList commands = server.Commands();
  // The server lives through all six cases, so its log adds up: the two accepted rows send the
  // name and the four refused ones do not.
  EXPECT_EQ(commands.count("USER user"), 2) << commands.join(" | ").toStdString();
}

TEST(FtpClientInterop, ConfirmedCertificateIsPinnedWithSha256) {
  PyFtpServer server(TlsServer("explicit", true));
  auto ftp = MakeClient(server.Port(), fsmExplicitOptional);
  ftp->SetVerifyPeerMode(fcvConfirm);
  ftp->SetPeerFingerprint(Md5Of(TestCa::Get().OtherCert));  // from an old task
  QString shown;
  ftp->OnConfirmCert = [&](const TCerticateInfo &Info) {
    shown = Info.Sha256Fingerprint;
    return true;
  };
  ASSERT_TRUE(ftp->DoConnect(1, true));
  EXPECT_EQ(shown, Sha256Of(TestCa::Get().OtherCert));
  // Tells that the pin is no longer the one set above: the user's yes has replaced the MD5 value
  // by the SHA-256 one.
  EXPECT_TRUE(ftp->PeerFingerprintChanged());
  EXPECT_EQ(ftp->PeerFingerprint(), shown);
  // A reconnect checks the same way and now finds the pin.
  ftp->OnConfirmCert = nullptr;
  // With the callback removed nobody can be asked, so the new pin alone has to carry the
  // reconnect.
  EXPECT_TRUE(ftp->ReConnect(QStringLiteral("/"), false, false));
  // A quiet run (no question possible) with no pin fails.
  auto quiet = MakeClient(server.Port(), fsmExplicitOptional);
  quiet->SetVerifyPeerMode(fcvConfirm);
  EXPECT_FALSE(quiet->DoConnect(1, true));
}

// ---------------------------------------------------------------- directories

TEST(FtpClientInterop, ForceDirAndBackUp) {
  PyFtpServer server;
  QDir().mkpath(server.Root() + "/a");
  auto ftp = MakeClient(server.Port());
  ASSERT_TRUE(ftp->DoConnect(1, true));
  ASSERT_TRUE(ftp->ForceDir(QStringLiteral("a/b/c")));
  // Counts a, b and c, whether found or made, as this is the way ForceDirUp has to climb back:
  // three steps from /a/b/c lead to /.
  EXPECT_EQ(ftp->ForceDirLevels(), 3);
  EXPECT_EQ(ftp->CurrentDir(), QStringLiteral("/a/b/c"));
  EXPECT_TRUE(QDir(server.Root() + "/a/b/c").exists());
  ASSERT_TRUE(ftp->ForceDirUp());
  EXPECT_EQ(ftp->CurrentDir(), QStringLiteral("/"));
  // An absolute path that must be made leaves nothing to go up; one that
  // exists counts its levels.
  ASSERT_TRUE(ftp->ForceDir(QStringLiteral("/x/y")));
  EXPECT_EQ(ftp->ForceDirLevels(), 0);
  EXPECT_EQ(ftp->CurrentDir(), QStringLiteral("/x/y"));
  ASSERT_TRUE(ftp->ForceDir(QStringLiteral("/a/b")));
  EXPECT_EQ(ftp->ForceDirLevels(), 2);
  // Climbs from the current folder and does not return to an earlier one: before ForceDir the
  // client was in /x/y, after the two steps up from /a/b it is in /.
  EXPECT_TRUE(ftp->ForceDirUp());
  EXPECT_EQ(ftp->CurrentDir(), QStringLiteral("/"));
  EXPECT_TRUE(ftp->FtpDirExists(QStringLiteral("x")));
  EXPECT_FALSE(ftp->FtpDirExists(QStringLiteral("nothing")));
}

TEST(FtpClientInterop, DeleteTreeAndEmptyBranches) {
  PyFtpServer server;
  const QString r = server.Root();
  // The last entry ends in a folder, not a file: the loop makes its parent /keep/e1/x and skips
  // the writing, and y is made after the loop.
  for (const char *f : {"/t/f1", "/t/s/f2", "/t/s/u/f3", "/keep/deep/er/file", "/keep/e1/x/y"}) {
    QDir().mkpath(r + QString::fromLatin1(f).section('/', 0, -2));
    if (QString::fromLatin1(f) != "/keep/e1/x/y") writeFile(r + f, "data");
  }
  QDir().mkpath(r + "/keep/e1/x/y");
  QDir().mkpath(r + "/keep/e2");
  auto ftp = MakeClient(server.Port());
  ASSERT_TRUE(ftp->DoConnect(1, true));
  int files = 0;
  // false keeps the folder itself and clears what is in it; with true, further down, keep goes as
  // well. The count takes f1, f2 and f3 but not the folders s and u.
  EXPECT_TRUE(ftp->DeleteTree(QStringLiteral("t"), false, files));
  EXPECT_EQ(files, 3);
  EXPECT_TRUE(QDir(r + "/t").exists());
  EXPECT_TRUE(QDir(r + "/t").isEmpty());
  EXPECT_EQ(ftp->CurrentDir(), QStringLiteral("/"));
  int dirs = 0;
  EXPECT_TRUE(ftp->DeleteEmptyDirs(QStringLiteral("keep"), false, dirs));
  EXPECT_TRUE(QFile::exists(r + "/keep/deep/er/file"));
  EXPECT_FALSE(QDir(r + "/keep/e1").exists());
  EXPECT_FALSE(QDir(r + "/keep/e2").exists());
  EXPECT_EQ(dirs, 4);  // e1/x/y, e1/x, e1, e2
  EXPECT_EQ(ftp->DirFiles(QStringLiteral("keep")), 1);
  files = 0;
  EXPECT_TRUE(ftp->DeleteTree(QStringLiteral("keep"), true, files));
  EXPECT_FALSE(QDir(r + "/keep").exists());
}

TEST(FtpClientInterop, DeleteTreeNeverLeavesItsFolder) {
  // A server whose listing names "..", paths and a name with a slash.
  const QString tree = QStringLiteral(R"({
    "/outside": ["-rw-r--r-- 1 u g 5 Jan 01 12:00 precious.txt"],
    "/box": ["drwxr-xr-x 1 u g 0 Jan 01 12:00 .",
             "drwxr-xr-x 1 u g 0 Jan 01 12:00 ..",
             "drwxr-xr-x 1 u g 0 Jan 01 12:00 ../outside",
             "-rw-r--r-- 1 u g 5 Jan 01 12:00 ../outside/precious.txt",
             "-rw-r--r-- 1 u g 5 Jan 01 12:00 f.txt",
             "drwxr-xr-x 1 u g 0 Jan 01 12:00 sub",
             "drwxr-xr-x 1 u g 0 Jan 01 12:00 a/b"],
    "/box/sub": ["drwxr-xr-x 1 u g 0 Jan 01 12:00 ..",
                 "-rw-r--r-- 1 u g 5 Jan 01 12:00 g.txt"]})");
  FakeFtpServer server({}, tree);
  auto ftp = MakeClient(server.Port());
  ASSERT_TRUE(ftp->DoConnect(1, true)) << ftp->IndyError().toStdString();
  int files = 0;
  EXPECT_TRUE(ftp->DeleteTree(QStringLiteral("box"), true, files));
  // Only f.txt and g.txt count. Entries named "." or ".." or containing a slash are passed over,
  // so neither ../outside nor a/b is entered or deleted.
  EXPECT_EQ(files, 2);
  QStringList changes;
  for (const QString &c : server.Commands())
    if (c.startsWith("CWD") || c.startsWith("CDUP") || c.startsWith("DELE") || c.startsWith("RMD"))
      changes.append(c);
  // The way back up is an absolute CWD to a path the client knows, not CDUP, and a folder is
  // removed after it has been left: sub from /box, box from /.
  EXPECT_EQ(changes, QStringList({"CWD box", "DELE f.txt", "CWD sub", "DELE g.txt", "CWD /box",
                                  "RMD sub", "CWD /", "RMD box"}));
}

TEST(FtpClientInterop, ReconnectsAndReturnsToItsFolder) {
  PyFtpServer server;
  auto ftp = MakeClient(server.Port());
  ASSERT_TRUE(ftp->DoConnect(1, true));
  ASSERT_TRUE(ftp->SetRemoteDir(QStringLiteral("x/y")));
  writeFile(server.Root() + "/x/y/inside.txt", "in");
  ASSERT_TRUE(server.Restart());
  // The listing meets the dead connection, reconnects and lists x/y.
  ftp->SetValidDirectoryListing(false);
  ASSERT_TRUE(ftp->GetFileList()) << ftp->IndyError().toStdString();
  EXPECT_EQ(ftp->FileList().Names(), QStringList({"inside.txt"}));
  EXPECT_EQ(ftp->CurrentDir(), QStringLiteral("/x/y"));
  ASSERT_TRUE(server.Restart());
  // This time the upload meets the dead connection, and the file has to land in x/y, not in the
  // root where a new login starts.
  EXPECT_EQ(Upload(*ftp, "after.txt", "later"), 0) << ftp->IndyError().toStdString();
  EXPECT_EQ(readFile(server.Root() + "/x/y/after.txt"), QByteArray("later"));
  // A server that stays away: bounded attempts, then failure.
  server.Kill();
  QElapsedTimer t;
  t.start();
  EXPECT_EQ(Upload(*ftp, "never.txt", "x"), ftpConnectError);
  EXPECT_LT(t.elapsed(), 20000);
}

TEST(FtpClientInterop, EscapedNamesAreFoundByTheirLocalForm) {
  PyFtpServer server;
  auto ftp = MakeClient(server.Port());
  ftp->SetReplaceChars(QStringLiteral(":*"));
  ftp->SetCaseMode(tcLower);
  ASSERT_TRUE(ftp->DoConnect(1, true));
  EXPECT_EQ(Upload(*ftp, "Time 12:00 *.txt", "t"), 0);
  // Letters become lower case, and a character from ReplaceChars becomes a percent sign with its
  // four-digit hexadecimal code: ":" is U+003A and turns into %003a, "*" is U+002A and turns into
  // %002a. Space and dot are not in the list and stay.
  EXPECT_TRUE(QFile::exists(server.Root() + "/time 12%003a00 %002a.txt"));
  EXPECT_TRUE(ftp->FtpFileExists(QStringLiteral("time 12:00 *.txt")));
  EXPECT_EQ(ftp->GetSize(QStringLiteral("time 12:00 *.txt")), 1);
  EXPECT_EQ(Download(*ftp, "time 12:00 *.txt"), QByteArray("t"));
  // Names beyond ASCII travel as UTF-8.
  ftp->SetReplaceChars(QString());
  ftp->SetCaseMode(tcNone);
  EXPECT_EQ(Upload(*ftp, "Ünï €.txt", "u"), 0);
  EXPECT_TRUE(QFile::exists(server.Root() + QStringLiteral("/Ünï €.txt")));
}

// ---------------------------------------------------------------- data connections

TEST(FtpClientInterop, DataConnectionKinds) {
  struct Case {
    const char *name;
    bool passive;
    bool exts;
    bool ipv6;
    bool noMlsd;
    QString masquerade;
  };
  // passive and exts together choose the command over IPv4: passive gives PASV, with exts EPSV;
  // active gives PORT, with exts EPRT.
  const Case cases[] = {
      {"PASV", true, false, false, false, {}},
      {"EPSV", true, true, false, false, {}},
      {"PORT", false, false, false, true, {}},
      {"EPRT", false, true, false, false, {}},
      {"IPv6", true, false, true, false, {}},
      // The address a PASV reply names is not where the data goes.
      {"PASV elsewhere", true, false, false, false, QStringLiteral("192.0.2.7")},
  };
  for (const Case &c : cases) {
    PyServerOptions options;
    options.Ipv6 = c.ipv6;
    options.NoMlsd = c.noMlsd;
    // When set, the reply to PASV names an address from a range reserved for documentation, where
    // nobody answers. The transfers work only if the client goes to the host of the control
    // connection instead.
    options.Masquerade = c.masquerade;
    PyFtpServer server(options);
    writeFile(server.Root() + "/d.bin", QByteArray(200000, 'd'));
    auto ftp = MakeClient(server.Port());
    ftp->SetHost(c.ipv6 ? QStringLiteral("::1") : QStringLiteral("127.0.0.1"));
    ftp->SetUseIPv6(c.ipv6);
    ftp->SetPassive(c.passive);
    ftp->SetUseExts(c.exts);
    ASSERT_TRUE(ftp->DoConnect(1, true)) << c.name << ftp->IndyError().toStdString();
    ASSERT_TRUE(ftp->GetFileList()) << c.name;
    EXPECT_EQ(ftp->GetSize(QStringLiteral("d.bin")), 200000) << c.name;
    EXPECT_EQ(Download(*ftp, "d.bin"), QByteArray(200000, 'd')) << c.name;
    EXPECT_EQ(Upload(*ftp, "u.bin", QByteArray(200000, 'u')), 0) << c.name;
    const QStringList commands = server.Commands();
    // PASV can name an IPv4 address only, so over IPv6 the client must send EPSV even with exts
    // off. "PASV elsewhere" is cut to its first four letters.
    const QString expected = c.ipv6 ? QStringLiteral("EPSV") : QString::fromLatin1(c.name).left(4);
    EXPECT_TRUE(commands.filter(QRegularExpression("^" + expected)).size() >= 3)
        << c.name << commands.join(" | ").toStdString();
    // MLSD is switched off in the PORT row alone; there the client must fall back to LIST -a, and
    // it must not use it elsewhere.
    EXPECT_EQ(commands.contains("LIST -a"), c.noMlsd) << c.name;
  }
}

TEST(FtpClientInterop, KeepAliveDuringSlowTransfers) {
  PyServerOptions options;
  // pyftpdlib lets the first "rate" bytes pass, then pauses about two
  // seconds per "rate" bytes.
  options.Rate = 32 * 1024;
  PyFtpServer server(options);
  // 71680 bytes against a rate of 32768: the first 32768 pass at once, and the 38912 left over
  // make the server pause, which gives the NOOPs their time.
  writeFile(server.Root() + "/slow.bin", QByteArray(70 * 1024, 's'));
  auto ftp = MakeClient(server.Port());
  ftp->SetUseKeepAlive(true);
  ftp->SetKeepAliveTimes(200, 300);
  ASSERT_TRUE(ftp->DoConnect(1, true));
  EXPECT_EQ(Download(*ftp, "slow.bin"), QByteArray(70 * 1024, 's'));
  EXPECT_EQ(Upload(*ftp, "slow-up.bin", QByteArray(70 * 1024, 'u')), 0);
  EXPECT_GE(server.Commands().count("NOOP"), 4);
  // The replies to the NOOPs were all taken: the next command gets its own.
  EXPECT_TRUE(ftp->ChangeToDir(QStringLiteral("/")));
  // 250 answers a folder change, while NOOP is answered by 200. A NOOP reply left in the stream
  // would be taken for the answer to this command, and later replies would be one behind.
  EXPECT_EQ(ftp->LastResponseCode(), 250);
}

TEST(FtpClientInterop, HostCommandAndUtf8Options) {
  PyFtpServer server(TlsServer("explicit"));
  auto ftp = MakeClient(server.Port(), fsmExplicitRequired);
  ftp->SetUseHostCommand(true);
  ftp->SetUseOpts(true);
  const QString log = TestEnv::makeTempDir() + QStringLiteral("/CvFtp.log");
  ftp->SetLogname(log);
  ftp->SetWriteLogFile(true);
  ASSERT_TRUE(ftp->DoConnect(1, true)) << ftp->IndyError().toStdString();
  const QStringList commands = server.Commands();
  // HOST first (the server may pick its certificate by it), then TLS.
  EXPECT_EQ(commands.value(0), QStringLiteral("HOST 127.0.0.1"));
  EXPECT_EQ(commands.value(1), QStringLiteral("AUTH TLS"));
  EXPECT_TRUE(commands.contains("OPTS UTF8 ON"));
  ftp->SetWriteLogFile(false);
  const QByteArray text = readFile(log);
  // Six x's for a name of four letters, user: the log does not give away the length either.
  EXPECT_TRUE(text.contains("USER xxxxxx"));
  EXPECT_TRUE(text.contains("PASS xxxxxx"));
  EXPECT_FALSE(text.contains("secret"));
  EXPECT_TRUE(text.contains("Connection to FTP server: 127.0.0.1:"));
}

// ---------------------------------------------------------------- proxies

TEST(FtpClientInterop, UserAtHostThroughFtpProxy) {
  if (!FtpProxyServer::Available()) GTEST_SKIP() << "ftp-proxy missing";
  PyFtpServer server;
  writeFile(server.Root() + "/via.txt", "through the proxy");
  FtpProxyServer proxy;
  auto ftp = MakeClient(server.Port());
  TFtpProxyParams p;
  p.Server = QStringLiteral("127.0.0.1");
  p.Port = proxy.Port();
  p.Mode = fpcmUserSite;
  ftp->SetProxy(p);
  ASSERT_TRUE(ftp->DoConnect(1, true)) << ftp->IndyError().toStdString();
  EXPECT_EQ(Download(*ftp, "via.txt"), QByteArray("through the proxy"));
  // The client sends name and target in one USER command, see ProxyLoginSequences; the proxy takes
  // the target off, so the server sees the plain name.
  EXPECT_EQ(server.Commands().value(0), QStringLiteral("USER user"));
}

TEST(FtpClientInterop, HttpProxyTunnel) {
  PyFtpServer server(TlsServer("explicit"));
  writeFile(server.Root() + "/t.txt", "tunnelled");
  HttpConnectProxy proxy;
  auto ftp = MakeClient(server.Port(), fsmExplicitRequired);
  TFtpProxyParams p;
  p.Server = QStringLiteral("127.0.0.1");
  p.Port = proxy.Port();
  p.Username = QStringLiteral("pu");
  p.Password = QStringLiteral("pp");
  p.Mode = fpcmHttpProxyWithFtp;
  ftp->SetProxy(p);
  ftp->SetPassive(false);  // a tunnel has passive connections only
  ASSERT_TRUE(ftp->DoConnect(1, true)) << ftp->IndyError().toStdString();
  EXPECT_EQ(Download(*ftp, "t.txt"), QByteArray("tunnelled"));
  // The request line ends with HTTP/1.1; "+auth" is what the test proxy adds to its log for a
  // request with credentials.
  const QString target = QStringLiteral("CONNECT 127.0.0.1:%1 HTTP/1.1 +auth").arg(server.Port());
  EXPECT_EQ(proxy.Commands().value(0), target);
  EXPECT_GE(proxy.Commands().size(), 2);  // the data connection went through it too
}

TEST(FtpClientInterop, ProxyLoginSequences) {
  struct Case {
    quint8 mode;
    QStringList args;  // of the fake server
    QStringList login;
  };
  const QString t = QStringLiteral("ftp.example.org:2100");
  // pu and pp belong to the proxy, user to the server behind it. The modes differ in whether the
  // target is joined to the name, sent with SITE or OPEN, or not sent. The codes given to the fake
  // server are its replies to PASS: after 332 the client sends the proxy password as ACCT, after
  // 331 a second PASS, and 230 ends the login.
  const Case cases[] = {
      {fpcmUserSite, {}, {"USER pu", "PASS ******", "USER user@" + t, "PASS ******"}},
      {fpcmSite, {}, {"USER pu", "PASS ******", "SITE " + t, "USER user", "PASS ******"}},
      {fpcmOpen, {}, {"USER pu", "PASS ******", "OPEN " + t, "USER user", "PASS ******"}},
      {fpcmUserPass, {}, {"USER user@pu@" + t, "PASS ******"}},
      {fpcmTransparent, {}, {"USER pu", "PASS ******", "USER user", "PASS ******"}},
      {fpcmUserHostFireWallID,
       {"--pass-codes", "332"},
       {"USER user@" + t + " pu", "PASS ******", "ACCT pp"}},
      {fpcmUserHostFireWallID,
       {"--pass-codes", "331,230"},
       {"USER user@" + t + " pu", "PASS ******", "PASS ******"}},
      {fpcmNovellBorder, {}, {"USER pu$user$" + t, "PASS ******"}},
  };
  for (const Case &c : cases) {
    // The fake server plays the proxy. The host set below is just named in the commands; the
    // client connects to the proxy's port.
    FakeFtpServer proxy(c.args);
    auto ftp = MakeClient(2100);
    ftp->SetHost(QStringLiteral("ftp.example.org"));
    TFtpProxyParams p;
    p.Server = QStringLiteral("127.0.0.1");
    p.Port = proxy.Port();
    p.Username = QStringLiteral("pu");
    p.Password = QStringLiteral("pp");
    p.Mode = c.mode;
    ftp->SetProxy(p);
    ASSERT_TRUE(ftp->DoConnect(1, true)) << int(c.mode) << ftp->IndyError().toStdString();
    EXPECT_EQ(proxy.Commands().mid(0, c.login.size()), c.login) << int(c.mode);
    // FEAT right after the login shows that the sequence is complete and no further login command
    // follows it.
    EXPECT_EQ(proxy.Commands().value(c.login.size()), QStringLiteral("FEAT")) << int(c.mode);
  }
  // The custom kind has no commands: refused before anything is sent.
  FakeFtpServer proxy({});
  auto ftp = MakeClient(2100);
  TFtpProxyParams p;
  p.Server = QStringLiteral("127.0.0.1");
  p.Port = proxy.Port();
  p.Mode = fpcmCustomProxy;
  ftp->SetProxy(p);
  EXPECT_FALSE(ftp->DoConnect(1, true));
  EXPECT_FALSE(SentUser(proxy.Commands()));
}
