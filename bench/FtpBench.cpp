// Speed of FTP uploads, beside a peer measured in the same run against the
// same server: the small benchmark corpus uploaded to pyftpdlib on
// 127.0.0.1, by our client as a backup does it (folders made with ForceDir,
// one TWriteFtpThread per file, waited for as the engine waits, then the
// file's modification time set on the server) and by "lftp mirror -R" of
// the tree. Target: ours takes at most 1.2 times as long.
//
// The server's folder is emptied (untimed) before every run. The data is the
// small corpus (bench/corpus.bash) unless CORVANE_BENCH_CORPUS names another;
// CORVANE_BENCH_RUNS sets the runs per figure (median, default 3).
#include "BenchCorpus.h"
#include "ExtFtpCopyUtils.h"
#include "FtpUtils.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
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

bool UploadTree(const Tree &T, int Port) {
  TExtFtp ftp;
  ftp.SetHost(QStringLiteral("127.0.0.1"));
  ftp.SetPort(Port);
  ftp.SetUsername(User);
  ftp.SetPassword(Password);
  // CORVANE_BENCH_FTP_LOG names a protocol log of our runs.
  if (qEnvironmentVariableIsSet("CORVANE_BENCH_FTP_LOG")) {
    ftp.SetLogname(qEnvironmentVariable("CORVANE_BENCH_FTP_LOG"));
    ftp.SetWriteLogFile(true);
  }
  if (!ftp.DoConnect(1, true) || !ftp.SetRemoteDir(QStringLiteral("/up"))) return false;
  for (const QString &d : T.dirs) {
    if (!ftp.ForceDir(QStringLiteral("/up/") + d)) return false;
  }
  QString current;
  for (const QString &f : T.files) {
    const QString dir = QFileInfo(f).path();
    if (dir != current) {
      if (!ftp.ChangeToDir(dir == QLatin1String(".") ? QStringLiteral("/up")
                                                     : QStringLiteral("/up/") + dir))
        return false;
      current = dir;
    }
    if (!UploadOne(ftp, T.root + QLatin1Char('/') + f, QFileInfo(f).fileName())) return false;
  }
  ftp.Disconnect();
  return true;
}

qint64 BytesBelow(const QString &Dir) { return ScanTree(Dir).bytes; }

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
  const QString root = work.path() + QStringLiteral("/root");
  QDir().mkpath(root);
  QProcess server;
  const int port = StartServer(server, root);
  if (port == 0) {
    std::fprintf(stderr, "pyftpdlib did not start\n");
    return 1;
  }
  const auto clean = [&] { QDir(root + QStringLiteral("/up")).removeRecursively(); };
  const int runs = BenchRuns();
  std::printf("%s\ncorpus: %lld files, %lld MB; server: pyftpdlib on 127.0.0.1\n",
              qPrintable(MachineLine()), qint64(tree.files.size()), tree.bytes / 1000000);
  bool complete = true;
  const QString script = QStringLiteral(
                             "set cmd:fail-exit yes; set ftp:ssl-allow no; set net:max-retries 1; "
                             "open -u %1,%2 -p %3 127.0.0.1; mirror -R --no-perms %4 /up")
                             .arg(User, Password)
                             .arg(port)
                             .arg(corpus);
  // Runs of ours and of lftp take turns, on the same server.
  const Paired result = MeasurePaired(
      runs, clean,
      [&] {
        const bool ok = UploadTree(tree, port);
        complete = complete && ok && BytesBelow(root + QStringLiteral("/up")) == tree.bytes;
        return ok;
      },
      clean,
      [&] {
        return RunPeer(QStringLiteral("lftp"), {"-c", script});
      },
      false);
  Line("upload of the corpus", result, "lftp mirror -R", 1.2, 0,
       complete ? QString() : QStringLiteral("(our upload incomplete!)"));
  ::kill(pid_t(server.processId()), SIGTERM);
  server.waitForFinished(5000);
  return result.ours.seconds > 0 && result.peer.seconds > 0 && complete ? 0 : 1;
}
