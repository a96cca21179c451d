/*
 * Maps share paths of the form "//server/share/rest" to local folders and makes or ends the
 * connections behind them. A lookup tries the kernel's mounts first and then the folders gvfs
 * exposes. Connecting and disconnecting run gio as a child process, while configured mount points
 * go through the mount program. Results are Windows error numbers with 0 for success, partly
 * derived from the English wording of gio's messages, which is why the children run in the C
 * locale.
 */
#include "NetworkMount.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <cstring>

namespace {

bool IsSep(QChar c) { return c == QLatin1Char('/'); }

// Starts from the current environment rather than an empty one, because gio needs session
// variables such as the D-Bus address to reach gvfs.
QProcessEnvironment CEnvironment() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // gio's prompts and messages are read by their English wording.
  env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
  env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("C"));
  return env;
}

void Wipe(QByteArray &secret) {
  // A plain memset on memory that is not read again may be dropped by the compiler; explicit_bzero
  // is not.
  if (!secret.isEmpty()) explicit_bzero(secret.data(), size_t(secret.size()));
  secret.clear();
}

// Connect and Disconnect both name the share through this URI. The user is part of it, so
// "CORP\bob" becomes the user part "CORP;bob" in both.
QString ShareUri(const QString &server, const QString &share, const QString &user) {
  QUrl url;
  url.setScheme(QStringLiteral("smb"));
  url.setHost(server);
  url.setPath(QLatin1Char('/') + share);
  if (!user.isEmpty()) {
    // gvfs takes a domain as "DOMAIN;user" in the user part.
    QString u = user;
    const qsizetype bs = u.indexOf(QLatin1Char('\\'));
    // A backslash in first place has no domain before it, and the name is then passed on
    // unchanged.
    if (bs > 0) u = u.left(bs) + QLatin1Char(';') + u.mid(bs + 1);
    url.setUserName(u);
  }
  return url.toString(QUrl::FullyEncoded);
}

// The key=value pairs of a gvfs folder name such as
// "smb-share:server=srv,share=data,user=bob".
QMap<QString, QString> GvfsKeys(const QString &name) {
  QMap<QString, QString> keys;
  const qsizetype colon = name.indexOf(QLatin1Char(':'));
  // Without a colon the map stays empty, and the caller's test of "type" then passes the folder
  // over.
  if (colon < 0) return keys;
  keys.insert(QStringLiteral("type"), name.left(colon));
  for (const QString &kv : name.mid(colon + 1).split(QLatin1Char(','))) {
    const qsizetype eq = kv.indexOf(QLatin1Char('='));
    // Values are decoded only after the split, so an encoded comma or "=" inside a value does not
    // cut it.
    if (eq > 0) keys.insert(kv.left(eq), QUrl::fromPercentEncoding(kv.mid(eq + 1).toUtf8()));
  }
  return keys;
}

QString Join(const QString &base, const QString &rest) {
  if (rest.isEmpty()) return base;
  return base + QLatin1Char('/') + rest;
}

}  // namespace

// The shortest share path is "//a/b", five characters. "//srv/data/docs/" gives Server "srv",
// Share "data" and Rest "docs". On failure parts is left untouched.
bool ParseSharePath(const QString &path, SharePath &parts) {
  if (path.size() < 5 || !IsSep(path[0]) || !IsSep(path[1]) || IsSep(path[2])) return false;
  qsizetype i = 2;
  while (i < path.size() && !IsSep(path[i])) ++i;
  const QString server = path.mid(2, i - 2);
  if (i >= path.size()) return false;
  const qsizetype shareStart = ++i;
  while (i < path.size() && !IsSep(path[i])) ++i;
  const QString share = path.mid(shareStart, i - shareStart);
  // "//?/" and "//./" are Windows device prefixes, not servers.
  if (server.isEmpty() || share.isEmpty() || server == QLatin1String("?") ||
      server == QLatin1String("."))
    return false;
  QString rest = i < path.size() ? path.mid(i + 1) : QString();
  while (rest.endsWith(QLatin1Char('/'))) rest.chop(1);
  parts.Server = server;
  parts.Share = share;
  parts.Rest = rest;
  return true;
}

bool IsSharePath(const QString &path) {
  SharePath p;
  return ParseSharePath(path, p);
}

// Drops everything below the share: "//srv/data/a/b" gives "//srv/data". Any other path gives an
// empty string.
QString ShareRootOf(const QString &path) {
  SharePath p;
  if (!ParseSharePath(path, p)) return {};
  return QStringLiteral("//") + p.Server + QLatin1Char('/') + p.Share;
}

// The first matching group wins, so the order counts: "no such host: name not found" must give 53
// from the host group before "not found" could make it 67. Connect asks only after gio has failed.
int GioErrorToWinError(const QString &message) {
  const QString m = message.toLower();
  const auto has = [&](const char *s) { return m.contains(QLatin1String(s)); };
  // The share is there already, which is what the caller wanted.
  if (has("already mounted")) return 0;
  if (has("permission denied") || has("login failed") || has("logon failure") ||
      has("access denied") || has("authentication") || has("password"))
    return 1326;  // ERROR_LOGON_FAILURE
  if (has("connection reset") || has("connection abort") || has("broken pipe") ||
      has("connection was lost"))
    return 64;  // ERROR_NETNAME_DELETED
  if (has("timed out") || has("timeout")) return 1460;
  if (has("connection refused") || has("host is down") || has("no route to host") ||
      has("name or service not known") || has("could not resolve") || has("unable to find") ||
      has("network is unreachable") || has("failed to retrieve share list") || has("no such host"))
    return 53;  // ERROR_BAD_NETPATH
  if (has("no such file") || has("not found") || has("does not exist") || has("bad network name"))
    return 67;  // ERROR_BAD_NET_NAME
  if (has("not supported") || has("not mountable") || has("not available")) return 50;
  // The fallback is not 0, so a failure with unknown wording is still a failure.
  return 59;  // ERROR_UNEXP_NET_ERR
}

NetworkMount::NetworkMount(QString gio, QString gvfsDir, QString mountProgram)
    : FGio(std::move(gio)), FGvfsDir(std::move(gvfsDir)), FMount(std::move(mountProgram)) {
  // The programs are searched once, here; one that is not found leaves its path empty, and the
  // methods test for that.
  if (FGio.isEmpty()) FGio = QStandardPaths::findExecutable(QStringLiteral("gio"));
  if (FMount.isEmpty()) {
    FMount = QStandardPaths::findExecutable(QStringLiteral("mount"));
    if (FMount.isEmpty())
      FMount = QStandardPaths::findExecutable(QStringLiteral("mount"),
                                              {QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
  }
}

namespace {
QString DefaultGvfsDir() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  // Empty tells ShareLocalPath that there is no gvfs folder to look through.
  if (runtime.isEmpty()) return {};
  return runtime + QStringLiteral("/gvfs");
}
}  // namespace

bool NetworkMount::GioAvailable() const {
  // Checked against the disk at each call, as the path may have been given by the caller.
  return !FGio.isEmpty() && QFileInfo(FGio).isExecutable();
}

QString NetworkMount::LocalPathOf(const QString &path, const MountTable &mounts) const {
  return ShareLocalPath(path, mounts, FGvfsDir);
}

// With "//srv/data" mounted by cifs on "/mnt/data", "//srv/data/docs/a.txt" becomes
// "/mnt/data/docs/a.txt". An empty result means that no share path was given or no connection was
// found.
QString ShareLocalPath(const QString &path, const MountTable &mounts, const QString &gvfsDir) {
  SharePath p;
  if (!ParseSharePath(path, p)) return {};
  // A kernel mount of the share (the topmost one wins).
  const MountEntry *found = nullptr;
  for (const MountEntry &e : mounts.Entries()) {
    const QString t = e.FsType;
    if (t == QLatin1String("cifs") || t == QLatin1String("smb3") || t == QLatin1String("smbfs")) {
      SharePath s;
      // A source such as "//srv/data/sub" mounts a subfolder; joining a path counted from the
      // share's root to it would name the wrong file.
      if (ParseSharePath(e.Source, s) && s.Rest.isEmpty() &&
          s.Server.compare(p.Server, Qt::CaseInsensitive) == 0 &&
          s.Share.compare(p.Share, Qt::CaseInsensitive) == 0)
        found = &e;
    } else if (t.startsWith(QLatin1String("nfs"))) {
      // An NFS source reads "srv:/export", so the share name is compared with the export path.
      // cleanPath makes "/export/" equal to "/export", and case matters here, unlike for SMB
      // names.
      const qsizetype colon = e.Source.indexOf(QLatin1Char(':'));
      if (colon > 0 && e.Source.left(colon).compare(p.Server, Qt::CaseInsensitive) == 0 &&
          QDir::cleanPath(e.Source.mid(colon + 1)) == QLatin1Char('/') + p.Share)
        found = &e;
    }
  }
  if (found) return Join(found->MountPoint, p.Rest);
  // A gvfs connection exposed through its FUSE folder.
  const QString gvfs = gvfsDir.isEmpty() ? DefaultGvfsDir() : gvfsDir;
  if (gvfs.isEmpty()) return {};
  const QDir dir(gvfs);
  for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    const QMap<QString, QString> keys = GvfsKeys(name);
    if (keys.value(QStringLiteral("type")) != QLatin1String("smb-share")) continue;
    if (keys.value(QStringLiteral("server")).compare(p.Server, Qt::CaseInsensitive) == 0 &&
        keys.value(QStringLiteral("share")).compare(p.Share, Qt::CaseInsensitive) == 0)
      return Join(dir.filePath(name), p.Rest);
  }
  return {};
}

// Starts "gio mount" and answers its prompts until it ends, the time runs out or the password is
// refused. havePassword tells an empty password from none at all. The message, where wanted, is
// gio's error output or the reason it could not run.
int NetworkMount::Connect(const QString &server, const QString &share, const QString &user,
                          const QString &password, bool havePassword, QString *message) const {
  if (!GioAvailable()) {
    if (message) *message = QStringLiteral("gio is not installed");
    return 50;  // ERROR_NOT_SUPPORTED
  }
  QString domain, name = user;
  const qsizetype bs = user.indexOf(QLatin1Char('\\'));
  // "CORP\bob" is split because gio may ask for user and domain in separate prompts.
  if (bs > 0) {
    domain = user.left(bs);
    name = user.mid(bs + 1);
  }
  QProcess p;
  p.setProcessEnvironment(CEnvironment());
  p.start(FGio, {QStringLiteral("mount"), ShareUri(server, share, user)});
  if (!p.waitForStarted(10000)) {
    if (message) *message = p.errorString();
    return 50;
  }
  QByteArray pending;
  int passwordPrompts = 0;
  // Stays -1 while gio may still end by itself; a code set in the loop means that it has to be
  // stopped.
  int result = -1;
  QElapsedTimer clock;
  clock.start();
  while (p.state() != QProcess::NotRunning) {
    if (clock.elapsed() > FTimeoutMs) {
      result = 1460;  // ERROR_TIMEOUT
      break;
    }
    // The short wait lets the loop look at the clock and the process state even when gio prints
    // nothing.
    p.waitForReadyRead(100);
    // Output may arrive in pieces, so it is gathered until a whole prompt is there.
    pending += p.readAllStandardOutput();
    // A prompt is the text after the last line break, ending in ": ".
    const QByteArray tail = pending.mid(pending.lastIndexOf('\n') + 1).trimmed();
    if (!tail.endsWith(':') && !tail.endsWith("]:")) continue;
    if (tail.startsWith("User")) {
      p.write(name.toUtf8() + '\n');
    } else if (tail.startsWith("Domain")) {
      // Without a domain this sends an empty line.
      p.write(domain.toUtf8() + '\n');
    } else if (tail.startsWith("Password")) {
      // A second request means the first answer was refused.
      if (!havePassword || ++passwordPrompts > 1) {
        result = 1326;
        break;
      }
      QByteArray secret = password.toUtf8();
      secret.append('\n');
      p.write(secret);
      Wipe(secret);
    } else {
      // The text is kept, as the rest of the line may still follow the colon.
      continue;
    }
    // The answered prompt must go, or the next pass would answer it again.
    pending.clear();
  }
  if (result >= 0) {
    p.kill();
    p.waitForFinished(5000);
    if (message) *message = QString::fromUtf8(p.readAllStandardError()).trimmed();
    return result;
  }
  const QString err = QString::fromUtf8(p.readAllStandardError()).trimmed();
  if (message) *message = err;
  // A crashed process has no meaningful exit code, so the exit status is tested too.
  if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return 0;
  return GioErrorToWinError(err);
}

// The user must be the one given to Connect, since it is part of the URI. 2250 also stands for a
// missing gio.
int NetworkMount::Disconnect(const QString &server, const QString &share, const QString &user,
                             QString *message) const {
  if (!GioAvailable()) return 2250;
  QProcess p;
  p.setProcessEnvironment(CEnvironment());
  p.start(FGio, {QStringLiteral("mount"), QStringLiteral("-u"), ShareUri(server, share, user)});
  // Nobody answers prompts here; a closed input gives gio an end of file instead of a wait.
  p.closeWriteChannel();
  if (!p.waitForFinished(FTimeoutMs)) {
    p.kill();
    p.waitForFinished(5000);
    return 1460;
  }
  const QString err = QString::fromUtf8(p.readAllStandardError()).trimmed();
  if (message) *message = err;
  if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return 0;
  const QString m = err.toLower();
  if (m.contains(QLatin1String("not mounted")) || m.contains(QLatin1String("no such file")) ||
      m.contains(QLatin1String("not found")))
    return 2250;  // NERR_UseNotFound
  return 59;
}

// Given only the mount point, mount takes source, type and options from fstab. Each failure
// returns 1201, and message is filled only when mount ran to its end.
int NetworkMount::MountConfigured(const QString &mountPoint, QString *message) const {
  if (FMount.isEmpty()) return 1201;
  QProcess p;
  p.setProcessEnvironment(CEnvironment());
  p.start(FMount, {mountPoint});
  p.closeWriteChannel();
  if (!p.waitForFinished(FTimeoutMs)) {
    p.kill();
    p.waitForFinished(5000);
    return 1201;
  }
  if (message) *message = QString::fromUtf8(p.readAllStandardError()).trimmed();
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? 0 : 1201;
}
