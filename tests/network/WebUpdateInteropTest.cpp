// The update check against an HTTPS server on 127.0.0.1 (Python's
// http.server in TLS with a certificate of the test CA): versions, the
// location file, downloads with their hash checks, redirections and the
// proxy. Nothing that is downloaded is run.

#include "FtpTestHelpers.h"
#include "TestEnv.h"
#include "WebUpdate.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>

using namespace TestEnv;

namespace {

// LocationFile below serves the matching location file under the same base name with .loc in place
// of .ver.
const QString Version = QStringLiteral("cv-setup-linux-x64.ver");

// The fixture gives a test its own HTTPS server, whose root directory is the shared state: Serve
// and Redirect write into it, then Check or Download asks for it. The server reads the directory
// at request time, so a test may replace a file between two checks without a restart.
class WebUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from SetUp with server still null, and googletest then leaves out the test
    // body, so the tests may use server without a null check.
    if (!haveProgram(QStringLiteral("openssl"))) GTEST_SKIP() << "openssl missing";
    // A static member, so the value stays in force for threads of later tests too. It has to be
    // set before a thread is constructed.
    TUpdateThread::IdleStep = 5;
    server = std::make_unique<HttpsTestServer>();
    ASSERT_GT(server->Port(), 0);
  }

  // Name has no leading slash, unlike the Path of Redirect. Serving a name again replaces the
  // earlier content.
  void Serve(const QString &Name, const QByteArray &Data) {
    writeFile(server->Root() + "/" + Name, Data);
  }
  // One line per rule, the path and its target separated by a blank. Append mode keeps earlier
  // rules, so a test can set several. The file is closed when f goes out of scope, which puts the
  // line on disk before the next request. A rule wins over a served file of the same path, as
  // RedirectsStayOnTheServer needs.
  void Redirect(const QString &Path, const QString &Location) {
    QFile f(server->Root() + "/.redirects");
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write((Path + " " + Location + "\n").toUtf8());
  }

  // A finished check of version Own against the server's version file.
  std::unique_ptr<TUpdateThread> Check(const QString &Own, const TCertInfos &Certs,
                                       const TUpdateThread::TIdleTest &Idle = {},
                                       bool CancelAtOnce = false) {
    // Nothing here calls start(): the constructed thread has to run by itself.
    auto thread = std::make_unique<TUpdateThread>(server->Url(), Version, Own, THttpProxyParams(),
                                                  Certs, 4, Idle, true);
    if (CancelAtOnce) thread->Cancel();
    // EXPECT, because an ASSERT macro cannot be used in a function that returns a value. The limit
    // of 30 seconds turns a hanging check into a failure.
    EXPECT_TRUE(thread->wait(30000));
    return thread;
  }
  std::unique_ptr<TUpdateThread> Check(const QString &Own) {
    return Check(Own, TestCa::Get().Certs());
  }

  // Hash chooses the companion file that is asked for: hcSha256 the one ending in .sha256, hcMd5
  // the one in .md5, hcNone none.
  bool Download(const QString &Url, const QString &File, int Hash, QString &Error) {
    return DownloadUpdateFile(Url, File, THttpProxyParams(), TestCa::Get().Certs(), Hash, {},
                              Error);
  }

  std::unique_ptr<HttpsTestServer> server;
};

QString Hex(const QByteArray &Data, QCryptographicHash::Algorithm Algorithm) {
  return QString::fromLatin1(QCryptographicHash::hash(Data, Algorithm).toHex());
}

// Hidden and system files are listed too, so that a temporary file left behind under a dotted name
// would show up in the comparisons.
QStringList FilesIn(const QString &Dir) {
  return QDir(Dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

}  // namespace

// UpdateVersion is the server's version if that is newer, otherwise the own version just as it was
// passed in.
TEST_F(WebUpdateTest, NewerOlderAndEqualVersions) {
  Serve(Version, "6.4.2.0\r\nthe notes of this version\r\n");
  struct Case {
    const char *Own;
    TUpdateCheckStatus Status;
    const char *Reported;
  };
  const Case cases[] = {
      {"6.4.1.9", usAvail, "6.4.2.0"},
      {"6.4.2", usNotAvail, "6.4.2"},
      {"6.4.2.0", usNotAvail, "6.4.2.0"},
      {"6.5", usNotAvail, "6.5"},
  };
  for (const Case &c : cases) {
    const auto t = Check(c.Own);
    EXPECT_EQ(t->UpdateStatus(), c.Status) << c.Own;
    EXPECT_EQ(t->UpdateVersion(), c.Reported) << c.Own;
    EXPECT_TRUE(t->ErrorMessage().isEmpty()) << t->ErrorMessage().toStdString();
  }
  // LF alone ends lines too.
  Serve(Version, "6.4.3.0\nnext line\n");
  EXPECT_EQ(Check("6.4.2.0")->UpdateVersion(), "6.4.3.0");
}

TEST_F(WebUpdateTest, AnswersThatAreNoVersion) {
  // An empty first line is no newer version; an empty answer no answer.
  Serve(Version, "\r\n6.9\r\n");
  // 6.9 on the second line would be newer than 6.4, so this result shows that the first line alone
  // is read as the version.
  EXPECT_EQ(Check("6.4")->UpdateStatus(), usNotAvail);
  Serve(Version, "");
  EXPECT_EQ(Check("6.4")->UpdateStatus(), usNoServer);
  // A missing file reports the server's answer.
  QFile::remove(server->Root() + "/" + Version);
  const auto missing = Check("6.4");
  EXPECT_EQ(missing->UpdateStatus(), usNoServer);
  EXPECT_TRUE(missing->ErrorMessage().contains("404")) << missing->ErrorMessage().toStdString();
}

TEST_F(WebUpdateTest, ServerFromNoTrustedRoot) {
  Serve(Version, "9.0\r\n");
  // Without the installation's root certificate the test CA is unknown.
  const auto t = Check("6.4", TCertInfos{TestCa::Get().Dir, "none.pem", {}, {}, {}});
  EXPECT_EQ(t->UpdateStatus(), usNoServer);
  EXPECT_TRUE(t->ErrorMessage().contains("certificate", Qt::CaseInsensitive))
      << t->ErrorMessage().toStdString();
  // The handshake fails before an HTTP request is sent, so the server has no command on record.
  EXPECT_TRUE(server->Commands().isEmpty());
}

TEST_F(WebUpdateTest, CancelAndIdleWait) {
  Serve(Version, "9.0\r\n");
  EXPECT_EQ(Check("6.4", TestCa::Get().Certs(), {}, true)->UpdateStatus(), usCancel);
  // The result waits until the program is idle.
  std::atomic<int> asked{0};
  // The test's thread is blocked in wait() meanwhile, so the callback runs on the update thread
  // and its counter must be atomic. It answers false four times and true at the fifth call; the
  // exact count of 5 shows that it is not asked again after that.
  const auto t = Check("6.4", TestCa::Get().Certs(), [&asked] { return ++asked >= 5; });
  EXPECT_EQ(asked.load(), 5);
  EXPECT_EQ(t->UpdateStatus(), usAvail);
  // Stop ends the wait of a program that never becomes idle.
  TUpdateThread busy(
      server->Url(), Version, "6.4", THttpProxyParams(), TestCa::Get().Certs(), 4,
      [] { return false; }, false);
  // A false result means the time ran out with the thread still running. Check cannot be used
  // here, as it would wait for the end.
  EXPECT_FALSE(busy.wait(300));
  // Must come before busy is destroyed: destroying a QThread that still runs aborts the program.
  busy.Stop();
  EXPECT_TRUE(busy.wait(10000));
}

TEST_F(WebUpdateTest, LocationFile) {
  Serve(Version, "9.0\r\n");
  const auto t = Check("6.4");
  const QString loc = "cv-setup-linux-x64.loc";
  QString url, name;
  Serve(loc, "corvane-9.0.tar.gz\r\n");
  // The finished thread object serves again for this: a call reads the location file anew. A
  // single line is a file name below the server's own address.
  ASSERT_TRUE(t->GetDownloadInfo(url, name));
  EXPECT_EQ(url, server->Url() + "corvane-9.0.tar.gz");
  EXPECT_EQ(name, "corvane-9.0.tar.gz");
  // With two lines the first is the base address and the second the file name appended to it.
  Serve(loc, "https://mirror.example/files/\r\ncorvane-9.0.tar.gz\r\n");
  ASSERT_TRUE(t->GetDownloadInfo(url, name));
  EXPECT_EQ(url, "https://mirror.example/files/corvane-9.0.tar.gz");
  Serve(loc, "https://mirror.example/files/\r\n\r\n");
  // An address followed by an empty name is no download.
  EXPECT_FALSE(t->GetDownloadInfo(url, name));
  // An alternative address names another location file.
  Serve("other.loc", "alt.tar.gz\r\n");
  // other.ver itself is not served; its extension is replaced by .loc before the request.
  ASSERT_TRUE(t->GetDownloadInfo(url, name, server->Url() + "other.ver"));
  EXPECT_EQ(name, "alt.tar.gz");
  QFile::remove(server->Root() + "/" + loc);
  EXPECT_FALSE(t->GetDownloadInfo(url, name));
  EXPECT_TRUE(t->ErrorMessage().contains("404"));
}

TEST_F(WebUpdateTest, DownloadChecksItsHash) {
  QByteArray data(300000, 'x');
  // The pattern repeats every 251 bytes, a prime, so it does not line up with blocks of a power of
  // two, and a lost or swapped block changes the content.
  for (int i = 0; i < data.size(); ++i) data[i] = char(i * 7 % 251);
  Serve("pkg.tar.gz", data);
  // The hash file replaces the last extension alone, pkg.tar.gz giving pkg.tar.sha256. This one
  // has a file name after the hash, the MD5 one is in upper case with CR LF; both must be
  // accepted.
  Serve("pkg.tar.sha256", (Hex(data, QCryptographicHash::Sha256) + "  pkg.tar.gz\n").toLatin1());
  Serve("pkg.tar.md5", Hex(data, QCryptographicHash::Md5).toUpper().toLatin1() + "\r\n");
  const QString dir = makeTempDir("download");
  const QString file = dir + "/pkg.tar.gz";
  QString error;
  for (int hash : {hcSha256, hcMd5}) {
    // Otherwise the second pass could succeed with the file of the first.
    QFile::remove(file);
    ASSERT_TRUE(Download(server->Url() + "pkg.tar.gz", file, hash, error)) << error.toStdString();
    EXPECT_EQ(readFile(file), data);
    EXPECT_EQ(FilesIn(dir), QStringList{"pkg.tar.gz"});
    // Nothing downloaded may be run.
    EXPECT_FALSE(QFileInfo(file).permissions() &
                 (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
  }
  // Without a check no hash file is asked for.
  const qsizetype asked = server->Commands().size();
  // The file of the last pass is still there, so this also replaces an existing target.
  ASSERT_TRUE(Download(server->Url() + "pkg.tar.gz", file, hcNone, error));
  EXPECT_EQ(server->Commands().mid(asked), QStringList{"/pkg.tar.gz"});
}

TEST_F(WebUpdateTest, FailedDownloadLeavesNothing) {
  Serve("pkg.tar.gz", "the new version");
  // A well-formed hash of other data, so that the comparison fails and not the reading of the hash
  // file.
  Serve("pkg.tar.sha256", Hex("another file", QCryptographicHash::Sha256).toLatin1());
  const QString dir = makeTempDir("download");
  const QString file = dir + "/pkg.tar.gz";
  QString error;
  EXPECT_FALSE(Download(server->Url() + "pkg.tar.gz", file, hcSha256, error));
  EXPECT_EQ(error, "SHA256 verification failed!");
  EXPECT_TRUE(FilesIn(dir).isEmpty()) << FilesIn(dir).join(' ').toStdString();
  // No .md5 file was served: a missing hash file fails the download just as a wrong hash does.
  EXPECT_FALSE(Download(server->Url() + "pkg.tar.gz", file, hcMd5, error));
  EXPECT_EQ(error, "MD5 hash file not found!");
  EXPECT_TRUE(FilesIn(dir).isEmpty());
  // A file of that name from before stays as it was.
  writeFile(file, "previous");
  EXPECT_FALSE(Download(server->Url() + "missing.tar.gz", file, hcNone, error));
  EXPECT_TRUE(error.contains("404"));
  EXPECT_EQ(FilesIn(dir), QStringList{"pkg.tar.gz"});
  EXPECT_EQ(readFile(file), "previous");
  // A file that cannot be created is reported.
  EXPECT_FALSE(Download(server->Url() + "pkg.tar.gz", dir + "/no/such/folder/pkg", hcNone, error));
  EXPECT_TRUE(error.contains(dir + "/no/such/folder/pkg")) << error.toStdString();
}

TEST_F(WebUpdateTest, RedirectsStayOnTheServer) {
  Serve("real.tar.gz", "package");
  Serve(Version, "9.1\r\n");
  // Same port, other name: if the client followed the redirection, the request would appear in
  // this server's commands.
  const QString other = QStringLiteral("https://localhost:%1/").arg(server->Port());
  Redirect("/moved.tar.gz", server->Url() + "real.tar.gz");
  Redirect("/" + Version, other + Version);
  Redirect("/away.tar.gz", other + "real.tar.gz");
  Redirect("/plain.tar.gz", QStringLiteral("http://127.0.0.1:%1/real.tar.gz").arg(server->Port()));
  const QString dir = makeTempDir("download");
  QString error;
  // Within the server a redirection is followed.
  ASSERT_TRUE(Download(server->Url() + "moved.tar.gz", dir + "/a", hcNone, error))
      << error.toStdString();
  EXPECT_EQ(readFile(dir + "/a"), "package");
  // To another host (the same server under another name) or to plain HTTP
  // it is refused, and nothing is asked there.
  for (const char *path : {"away.tar.gz", "plain.tar.gz"}) {
    const qsizetype asked = server->Commands().size();
    EXPECT_FALSE(Download(server->Url() + path, dir + "/b", hcNone, error)) << path;
    EXPECT_TRUE(error.contains("redirection was refused")) << error.toStdString();
    // Exactly one new command, the redirected path itself.
    EXPECT_EQ(server->Commands().mid(asked), QStringList{QString("/") + path});
  }
  EXPECT_EQ(FilesIn(dir), QStringList{"a"});
  const auto t = Check("6.4");
  EXPECT_EQ(t->UpdateStatus(), usNoServer);
  EXPECT_TRUE(t->ErrorMessage().contains("redirection was refused"));
  // Plain HTTP is never asked.
  EXPECT_FALSE(Download(QStringLiteral("http://127.0.0.1:%1/real.tar.gz").arg(server->Port()),
                        dir + "/c", hcNone, error));
  EXPECT_TRUE(error.contains("HTTPS"));
}

TEST_F(WebUpdateTest, ThroughTheProxy) {
  Serve(Version, "9.2\r\n");
  HttpConnectProxy proxy;
  ASSERT_GT(proxy.Port(), 0);
  THttpProxyParams params;
  params.UseProxy = true;
  params.Server = "127.0.0.1";
  params.Port = proxy.Port();
  params.Username = "user";
  params.Password = "secret";
  // Constructed directly, because Check passes empty proxy parameters.
  TUpdateThread t(server->Url(), Version, "6.4", params, TestCa::Get().Certs(), 4, {}, true);
  ASSERT_TRUE(t.wait(30000));
  EXPECT_EQ(t.UpdateStatus(), usAvail) << t.ErrorMessage().toStdString();
  // One tunnel to the server, opened with credentials. The request for the version file travels
  // inside TLS, so the proxy has no record of it.
  EXPECT_EQ(proxy.Commands(),
            QStringList{QStringLiteral("CONNECT 127.0.0.1:%1 HTTP/1.1 +auth").arg(server->Port())});
}
