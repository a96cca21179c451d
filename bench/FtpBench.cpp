// Speed of FTP uploads, beside a peer measured in the same run against the
// same server: the small benchmark corpus uploaded by our client as a
// backup does it (folders made with ForceDir, one TWriteFtpThread per file,
// waited for as the engine waits, then the file's modification time set on
// the server) and by "lftp mirror -R" of the tree; to pyftpdlib in clear
// text and to vsftpd with explicit TLS that requires every data connection
// to resume the control connection's TLS session. Target: ours takes at
// most 1.2 times as long.
//
// The server's folder is emptied (untimed) before every run. The data is the
// small corpus (bench/corpus.bash) unless CORVANE_BENCH_CORPUS names another;
// CORVANE_BENCH_RUNS sets the runs per figure (median, default 3).
#include "BenchCorpus.h"
#include "ExtFtpCopyUtils.h"
#include "FtpTestHelpers.h"
#include "FtpUtils.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <memory>
#include <signal.h>

namespace {

const QString User = QStringLiteral("user");
const QString Password = QStringLiteral("secret");

// pyftpdlib on a free port of 127.0.0.1; 0 when it does not start.
int StartServer(QProcess &Server, const QString &Root) {
  Server.setStandardErrorFile(QProcess::nullDevice());
  Server.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral(CV_SOURCE_DIR "/tests/network/ftp_test_server.py"), "--root", Root,
                "--user", User, "--password", Password});
  if (!Server.waitForStarted(10000)) return 0;
  QDeadlineTimer deadline(15000);
  QByteArray out;
  while (!deadline.hasExpired() && Server.waitForReadyRead(int(deadline.remainingTime()))) {
    out += Server.readAllStandardOutput();
    const qsizetype at = out.indexOf("PORT ");
    if (at >= 0 && out.indexOf('\n', at) > at) return out.mid(at + 5).trimmed().toInt();
  }
  return 0;
}

bool UploadOne(TExtFtp &Ftp, const QString &Source, const QString &Name) {
  TWriteFtpThread t(&Ftp, Source, Ftp.CurrentDir(), Name, nullptr, TCopyOptions());
  t.Start();
  while (!t.Done()) {
    QCoreApplication::processEvents();
    t.WaitFor(1);
  }
  t.WaitFor();
  if (t.ErrorCode() != 0) {
    std::fprintf(stderr, "upload of %s failed: %x %s\n", qPrintable(Source), t.ErrorCode(),
                 qPrintable(Ftp.IndyError()));
    return false;
  }
  return Ftp.SetTimeStampFromFile(Source, Name, true);
}

// Uploads the tree into Base (a server folder) with a client made by Make.
bool UploadTree(const Tree &T, const std::function<std::unique_ptr<TExtFtp>()> &Make,
                const QString &Base) {
  const std::unique_ptr<TExtFtp> client = Make();
  TExtFtp &ftp = *client;
  // CORVANE_BENCH_FTP_LOG names a protocol log of our runs.
  if (qEnvironmentVariableIsSet("CORVANE_BENCH_FTP_LOG")) {
    ftp.SetLogname(qEnvironmentVariable("CORVANE_BENCH_FTP_LOG"));
    ftp.SetWriteLogFile(true);
  }
  if (!ftp.DoConnect(1, true) || !ftp.ForceDir(Base) || !ftp.SetRemoteDir(Base)) return false;
  for (const QString &d : T.dirs) {
    if (!ftp.ForceDir(Base + QLatin1Char('/') + d)) return false;
  }
  QString current;
  for (const QString &f : T.files) {
    const QString dir = QFileInfo(f).path();
    if (dir != current) {
      if (!ftp.ChangeToDir(dir == QLatin1String(".") ? Base : Base + QLatin1Char('/') + dir))
        return false;
      current = dir;
    }
    if (!UploadOne(ftp, T.root + QLatin1Char('/') + f, QFileInfo(f).fileName())) return false;
  }
  ftp.Disconnect();
  return true;
}

qint64 BytesBelow(const QString &Dir) { return ScanTree(Dir).bytes; }

// One row: uploads of the corpus to a server whose folder Base is the local
// folder Local, by our client (Make) and by lftp with the settings Lftp.
bool UploadRow(const char *Label, const Tree &T, const QString &Corpus,
               const std::function<std::unique_ptr<TExtFtp>()> &Make, const QString &Base,
               const QString &Local, const QString &Lftp) {
  const auto clean = [&] { QDir(Local).removeRecursively(); };
  bool complete = true;
  const QString script = Lftp + QStringLiteral("; mirror -R --no-perms %1 %2").arg(Corpus, Base);
  // Runs of ours and of lftp take turns, on the same server.
  const Paired result = MeasurePaired(
      BenchRuns(), clean,
      [&] {
        const bool ok = UploadTree(T, Make, Base);
        complete = complete && ok && BytesBelow(Local) == T.bytes;
        return ok;
      },
      clean,
      [&] {
        return RunPeer(QStringLiteral("lftp"), {"-c", script});
      },
      false);
  Line(Label, result, "lftp mirror -R", 1.2, 0,
       complete ? QString() : QStringLiteral("(our upload incomplete!)"));
  return result.ours.seconds > 0 && result.peer.seconds > 0 && complete;
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const QString corpus = CorpusDir();
  if (corpus.isEmpty()) {
    std::fprintf(stderr, "no corpus\n");
    return 1;
  }
  if (QStandardPaths::findExecutable(QStringLiteral("lftp")).isEmpty()) {
    std::fprintf(stderr, "lftp missing\n");
    return 1;
  }
  const Tree tree = ScanTree(corpus);
  QTemporaryDir work;
  // The test servers keep their folders and certificates below the home
  // folder: a throw-away one.
  qputenv("HOME", QFile::encodeName(work.path()));
  const QString root = work.path() + QStringLiteral("/root");
  QDir().mkpath(root);
  QProcess server;
  const int port = StartServer(server, root);
  if (port == 0) {
    std::fprintf(stderr, "pyftpdlib did not start\n");
    return 1;
  }
  std::printf("%s\ncorpus: %lld files, %lld MB; servers: pyftpdlib and vsftpd on 127.0.0.1\n",
              qPrintable(MachineLine()), qint64(tree.files.size()), tree.bytes / 1000000);
  bool ok = UploadRow(
      "upload of the corpus (pyftpdlib)", tree, corpus,
      [&] {
        auto ftp = std::make_unique<TExtFtp>();
        ftp->SetHost(QStringLiteral("127.0.0.1"));
        ftp->SetPort(port);
        ftp->SetUsername(User);
        ftp->SetPassword(Password);
        return ftp;
      },
      QStringLiteral("/up"), root + QStringLiteral("/up"),
      QStringLiteral("set cmd:fail-exit yes; set ftp:ssl-allow no; set net:max-retries 1; "
                     "open -u %1,%2 -p %3 127.0.0.1")
          .arg(User, Password)
          .arg(port));
  ::kill(pid_t(server.processId()), SIGTERM);
  server.waitForFinished(5000);

  if (!VsftpdServer::Available()) {
    std::fprintf(stderr, "vsftpd missing: no FTPS row\n");
    return 1;
  }
  // vsftpd runs as this user without a change of root: its paths are ours.
  const VsftpdServer vsftpd;
  const QString base = vsftpd.Root() + QStringLiteral("/up");
  ok = UploadRow(
           "FTPS upload of the corpus (vsftpd, TLS session reuse required)", tree, corpus,
           [&] {
             return MakeClient(vsftpd.Port(), fsmExplicitRequired, QStringLiteral("anonymous"),
                               QStringLiteral("guest@example.org"));
           },
           base, base,
           // Both clients may try a data connection the server refused again
           // (vsftpd answers 522 when it does not take a TLS session as resumed).
           QStringLiteral("set cmd:fail-exit yes; set ftp:ssl-force yes; "
                          "set ftp:ssl-protect-data yes; set ssl:ca-file %1; "
                          "set net:max-retries 3; set net:reconnect-interval-base 1; "
                          "set net:reconnect-interval-multiplier 1; "
                          "open -u anonymous,guest@example.org -p %2 127.0.0.1")
               .arg(TestCa::Get().Dir + TestCa::Get().CaFile)
               .arg(vsftpd.Port())) &&
       ok;
  return ok ? 0 : 1;
}
