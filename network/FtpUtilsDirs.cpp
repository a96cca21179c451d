// Names and directories of TExtFtp.
//
// Public operations take local names and convert them to the server form
// once; the helpers below work on server forms, so that a name that was
// read from the server (a listing, a MKD reply) is used as the server gave
// it and never converted a second time.

#include "FtpUtils.h"

#include "FtpPaths.h"

namespace {

// The path of a 257 reply ("257 "/a ""b"" c" created"): the text between
// the first and the last double quote, doubled quotes single; empty when
// there is none.
QString QuotedPathOfReply(const QString &Line) {
  const qsizetype first = Line.indexOf(QLatin1Char('"'));
  const qsizetype last = Line.lastIndexOf(QLatin1Char('"'));
  // A line with a single quote has last equal to first and counts as having no path. An empty pair
  // of quotes passes this test and still gives an empty string.
  if (first < 0 || last <= first) return QString();
  QString path = Line.mid(first + 1, last - first - 1);
  path.replace(QLatin1String("\"\""), QLatin1String("\""));
  return path;
}

}  // namespace

// ================================================================ names

QString TExtFtp::ModifyName(const QString &FName) const {
  // The case change runs on the escaped text, so it also reaches characters that EscapeChars put
  // in.
  return ChangeCase(EscapeChars(FName, FRepl), FCaseMode);
}

// Undoes the escaping only, and only when FRepl is set. A case change made by ModifyName stays, so
// the round trip need not give back the first spelling.
QString TExtFtp::RetrieveName(const QString &FName) const {
  return FRepl.isEmpty() ? FName : UnescapeChars(FName);
}

// Expects a name in server form and gives command text, so the result must not go back into a
// path. Only a space calls for quotes: with FQuotes set, a "b" becomes "a ""b""", while a name
// that has quotes but no space is sent as it is.
QString TExtFtp::MakeQuotedPath(const QString &S) const {
  if (!FQuotes || !S.contains(QLatin1Char(' '))) return S;
  QString inner = S;
  inner.replace(QLatin1String("\""), QLatin1String("\"\""));
  return QLatin1Char('"') + inner + QLatin1Char('"');
}

// ================================================================ current directory

bool TExtFtp::ReadServerDir(QString &ServerPath) {
  // Only a socket error leads to the second attempt, and no reconnect is made here. A refusal,
  // which includes any code but 257, ends the loop at once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      SendLine(QStringLiteral("PWD"));
      const TReply reply = ReadReply();
      if (reply.Code != 257)
        throw EFtpReplyError(reply.Code,
                             QString::number(reply.Code) + QLatin1Char(' ') + reply.Lines.value(0));
      QString path = QuotedPathOfReply(reply.Lines.value(0));
      // A reply without quotes is taken up to its first space: /pub is current directory gives
      // /pub.
      if (path.isEmpty()) path = reply.Lines.value(0).section(QLatin1Char(' '), 0, 0);
      ServerPath = path;
      return true;
    } catch (const EFtpSocketError &e) {
      StoreException(e);
      Pause200();
    } catch (const EFtpError &e) {
      StoreException(e);
      Pause200();
      return false;
    }
  }
  return false;
}

// Dir is written only on success, so a caller can pass FCurrentDir itself and keep the old value
// when the server does not answer.
bool TExtFtp::ReadCurrentDir(QString &Dir) {
  QString server;
  if (!ReadServerDir(server)) return false;
  Dir = RetrieveName(server);
  return true;
}

// Reconnects once and asks again when the first question fails. An empty result means that the
// directory is not known.
QString TExtFtp::GetCurrentDir() {
  QString dir;
  if (ReadCurrentDir(dir)) return dir;
  ReconnectMessage();
  Pause200();
  if (ReConnect(FCurrentDir, false, true) && ReadCurrentDir(dir)) return dir;
  return QString();
}

// ================================================================ changing directory

void TExtFtp::CwdServer(const QString &ServerPath) {
  // The listing belongs to the directory being left. It is dropped before the command goes out, so
  // even a refused CWD costs a fresh listing.
  FValidDirectoryListing = false;
  QString path = ServerPath;
  // A path that differs from FDirServer only in case gets the spelling of FDirServer: with
  // /Home/Web, the path /home/web/img is sent as /Home/Web/img.
  if (!FDirServer.isEmpty() && path.startsWith(FDirServer, Qt::CaseInsensitive))
    path = FDirServer + path.mid(FDirServer.size());
  SendCmd(QStringLiteral("CWD ") + MakeQuotedPath(path));
}

// Lets the exceptions of CwdServer through and leaves FCurrentDir as it was; ChangeToDir catches
// them and updates FCurrentDir.
void TExtFtp::FtpChangeDir(const QString &DName) { CwdServer(ModifyName(DName)); }

bool TExtFtp::ChangeToDir(const QString &DName) { return ChangeToServerDir(ModifyName(DName)); }

bool TExtFtp::ChangeToServerDir(const QString &ServerPath) {
  // An empty path means the current directory: nothing is sent, and FCurrentDir and
  // FChangeDirResponse keep their values.
  if (ServerPath.isEmpty()) return true;
  bool result = false;
  try {
    CwdServer(ServerPath);
    result = true;
  } catch (const EFtpSocketError &e) {
    StoreException(e);
    ReconnectMessage();
    Pause200();
    DropConnection();
    if (DoConnect(1, FLastVerify)) {
      try {
        // A relative path counts from the directory that was current before the break, so that one
        // is entered first. FCurrentDir holds the local form and has to be converted; ServerPath
        // is in server form already.
        if (!ServerPath.startsWith(QLatin1Char('/'))) CwdServer(ModifyName(FCurrentDir));
        CwdServer(ServerPath);
      } catch (const EFtpError &) {
        // Reported by the next operation.
      }
      result = true;
    }
  } catch (const EFtpError &e) {
    StoreException(e);
  }
  if (result && (FLastCode == 250 || FLastCode == 200)) {
    // The new directory is read from the reply if it names one, which saves a PWD. Quotes win over
    // a bare slash: "/a" is current gives /a, and without quotes, Changed to /pub/x gives /pub/x.
    const QString line = FLastLines.value(0);
    QString text;
    if (line.contains(QLatin1Char('"')))
      text = QuotedPathOfReply(line.mid(line.indexOf(QLatin1Char('"'))));
    else if (line.contains(QLatin1Char('/')))
      text = line.mid(line.indexOf(QLatin1Char('/')));
    text = text.trimmed();
    // Without a path in the reply, an absolute target is its own answer. A relative one can only
    // be resolved by the server, so PWD is asked, and if that fails the whole change counts as
    // failed.
    if (!text.isEmpty())
      FCurrentDir = RetrieveName(text);
    else if (ServerPath.startsWith(QLatin1Char('/')))
      FCurrentDir = RetrieveName(ServerPath);
    else
      result = ReadCurrentDir(FCurrentDir);
  } else if (result) {
    FLog.Error(QStringLiteral("Reported error: ") + QStringLiteral(" - ") + FIdError);
  }
  FChangeDirResponse = QString::number(FLastCode) + QLatin1Char(' ') + FLastLines.value(0);
  return result;
}

bool TExtFtp::ChangeOneDirUp() {
  FValidDirectoryListing = false;
  bool result = true;
  try {
    SendCmd(QStringLiteral("CDUP"));
  } catch (const EFtpError &e) {
    StoreException(e);
    result = false;
  }
  FChangeDirResponse = QString::number(FLastCode) + QLatin1Char(' ') + FLastLines.value(0);
  // Asked after a refused CDUP too, so that FCurrentDir follows the server and is not worked out
  // by cutting the path.
  FCurrentDir = GetCurrentDir();
  return result;
}

int TExtFtp::ChangeToNewDir(const QString &DName) {
  return ChangeToNewServerDir(ModifyName(DName));
}

// Returns 0 when the directory could be entered as it was or the name is empty, 1 when it was
// entered after the MKD, and -1 on failure. Except after -1, the server stands in the directory.
int TExtFtp::ChangeToNewServerDir(const QString &ServerName) {
  if (ServerName.isEmpty()) return 0;
  // Whether it exists is asked quietly: its absence is no error.
  {
    const QString stored = FIdError;
    if (ChangeToServerDir(ServerName)) return 0;
    FIdError = stored;
  }
  TReply reply;
  try {
    // Sent without SendCmd, so that a refusal comes back as a reply to look at and not as an
    // exception.
    SendLine(QStringLiteral("MKD ") + MakeQuotedPath(ServerName));
    reply = ReadReply();
  } catch (const EFtpError &e) {
    // No reply at all (a time-out, a lost connection): that is the cause,
    // not the last reply that did come.
    FIdError.clear();
    StoreException(e);
    FChangeDirResponse = e.Message();
    return -1;
  }
  FIdError.clear();
  FChangeDirResponse = QString::number(reply.Code) + QLatin1Char(' ') + reply.Lines.value(0);
  QString path = ServerName;
  if (reply.Code == 257 || reply.Code == 250 || reply.Code == 200) {
    const QString line = reply.Lines.value(0);
    const QString created = QuotedPathOfReply(line);
    // Only a path inside the current directory is taken from the reply.
    const QString base = IncludeTrailingSlash(FCurrentDir);
    // Both sides are compared in local form, as FCurrentDir is local. With /a current, /a/new is
    // taken; /ab/new fails on the trailing slash of base, and a bare new fails as well, so
    // ServerName is kept. U+FFFD marks bytes that could not be decoded, and such a name would not
    // go back to the server unchanged.
    if (line.contains(QLatin1Char('"')) && !created.isEmpty() && !created.contains(QChar(0xFFFD)) &&
        RetrieveName(created).startsWith(base, Qt::CaseInsensitive))
      path = created;
  } else {
    SetIndyError(QString::number(reply.Code) + QLatin1Char(' ') + reply.Lines.value(0));
  }
  // Entering the directory decides the result, whatever MKD answered: a refused MKD still ends in
  // 1 if the directory can be entered now.
  return ChangeToServerDir(path) ? 1 : -1;
}

// Tries the whole path with one CWD and walks it piece by piece only when that is refused,
// creating what is not there. DCount is left for ForceDirUp.
bool TExtFtp::ForceDir(const QString &DName) {
  DCount = 0;
  bool result = true;
  if (!DName.isEmpty()) {
    QString path = ModifyName(DName);
    try {
      CwdServer(path);
      // One level for each name in the path: a/b/c has two slashes and gives 3, while /a/b gives 2
      // because the leading slash is not counted.
      DCount = int(path.count(QLatin1Char('/')) - (path.startsWith(QLatin1Char('/')) ? 1 : 0)) + 1;
    } catch (const EFtpError &) {
      bool absolute = false;
      // Below the base directory the walk starts at the base, so none of its parents is entered or
      // created one by one. With the base /home/web, the path /home/web/a/b leaves a/b for the
      // loop.
      if (FDir.size() > 1 && path.startsWith(FDirServer, Qt::CaseInsensitive)) {
        try {
          CwdServer(FDirServer);
          path.remove(0, FDirServer.size());
          if (path.startsWith(QLatin1Char('/'))) path.remove(0, 1);
          absolute = true;
        } catch (const EFtpError &e) {
          StoreException(e);
          result = false;
        }
      } else {
        QString first = CutNextToken(path, QLatin1Char('/'));
        // An empty first token means a leading slash. For /x/y the first step is then /x, which
        // starts at the root, and y is left for the loop.
        if (first.isEmpty()) {
          absolute = true;
          first = QLatin1Char('/') + CutNextToken(path, QLatin1Char('/'));
        }
        // Both 0 and 1 mean one level deeper; only -1 ends the walk.
        result = ChangeToNewServerDir(first) != -1;
        if (result) ++DCount;
      }
      while (result && !path.isEmpty()) {
        const QString segment = CutNextToken(path, QLatin1Char('/'));
        // Doubled and trailing slashes give empty segments, which are no level: a//b/ is walked as
        // a, then b.
        if (segment.isEmpty()) continue;
        if (ChangeToNewServerDir(segment) == -1)
          result = false;
        else
          ++DCount;
      }
      // After a start from a fixed place, the way back is not a number of steps up, so ForceDirUp
      // is left with none to take.
      if (absolute) DCount = 0;
    }
  }
  // CwdServer does not set FCurrentDir, so the server is asked where the walk ended, also after a
  // failure.
  FCurrentDir = GetCurrentDir();
  return result;
}

// Undoes the last ForceDir with one CDUP per level in DCount. No other change of directory may
// come between the two calls. After success DCount is 0, so a second call moves nowhere.
bool TExtFtp::ForceDirUp() {
  FValidDirectoryListing = false;
  for (int i = 0; i < DCount; ++i) {
    try {
      SendCmd(QStringLiteral("CDUP"));
    } catch (const EFtpError &e) {
      StoreException(e);
      return false;
    }
  }
  DCount = 0;
  FCurrentDir = GetCurrentDir();
  return true;
}

bool TExtFtp::SetRemoteDir(const QString &Dir) {
  const bool result = ForceDir(Dir);
  // An empty Dir sends no CWD that would drop the listing, so it is dropped here.
  FValidDirectoryListing = false;
  return result;
}

bool TExtFtp::DeleteDir(const QString &DName) { return DeleteServerDir(ModifyName(DName)); }

bool TExtFtp::DeleteServerDir(const QString &ServerName) {
  FValidDirectoryListing = false;
  try {
    SendCmd(QStringLiteral("RMD ") + MakeQuotedPath(ServerName));
    return true;
  } catch (const EFtpError &e) {
    StoreException(e);
    return false;
  }
}

// ================================================================ trees

bool TExtFtp::EnterServerDir(const QString &ServerName, QString &Parent) {
  FValidDirectoryListing = false;
  // Parent is noted before the move, since the way back cannot be worked out afterwards if the
  // name is a link. With an empty name the current directory stays and Parent is still filled.
  if (!ReadServerDir(Parent)) return false;
  if (ServerName.isEmpty()) return true;
  try {
    CwdServer(ServerName);
    return true;
  } catch (const EFtpError &e) {
    StoreException(e);
    // This CWD stands outside the try block: if it fails, the exception goes to the caller and
    // does not become a plain false.
    CwdServer(Parent);
    return false;
  }
}

bool TExtFtp::DeleteTree(const QString &DName, bool DelRoot, int &FileCount) {
  return DeleteServerTree(DName.isEmpty() ? QString() : ModifyName(DName), DelRoot, FileCount);
}

// Every step into a sub-directory is by a name of the listing that is no
// path (FtpListing drops the others) and every step back is to the
// absolute path noted before: the walk never leaves the folder it was
// given, whatever the server names or links.
bool TExtFtp::DeleteServerTree(const QString &ServerName, bool DelRoot, int &FileCount) {
  QString parent;
  if (!EnterServerDir(ServerName, parent)) return false;
  // Not RefreshListing: that one may reconnect with FCurrentDir, which CwdServer does not keep up
  // to date, and the deletes below act on whatever directory is current.
  const QList<TFtpListEntry> entries = ReadListing();
  QStringList dirs;
  for (const TFtpListEntry &entry : entries) {
    if (entry.Kind == TFtpEntryKind::Directory) {
      dirs.append(entry.Name);
      continue;
    }
    try {
      SendCmd(QStringLiteral("DELE ") + MakeQuotedPath(entry.Name));
      // A refused DELE is noted and the walk goes on; the RMD of a folder that still holds the
      // file should then be refused. Other errors, such as a lost connection, leave the walk as an
      // exception.
      ++FileCount;
    } catch (const EFtpReplyError &e) {
      StoreException(e);
    }
  }
  bool result = true;
  for (const QString &dir : dirs) {
    if (!result) break;
    result = DeleteServerTree(dir, true, FileCount);
  }
  // An empty name stands for the directory the walk began in. It is emptied but not removed, even
  // with DelRoot. The other directories are left before their RMD, because ServerName counts from
  // the parent.
  if (!ServerName.isEmpty()) {
    try {
      CwdServer(parent);
    } catch (const EFtpError &e) {
      StoreException(e);
      result = false;
    }
    if (result && DelRoot) result = DeleteServerDir(ServerName);
  }
  return result;
}

bool TExtFtp::DeleteEmptyDirs(const QString &DName, bool DelRoot, int &DirCount,
                              const TStatusEvent &WasCanceled) {
  const bool result = DeleteEmptyServerDirs(DName.isEmpty() ? QString() : ModifyName(DName),
                                            DelRoot, DirCount, WasCanceled);
  // The walk dropped the cached listing, so this reads a fresh one. Its own success does not
  // change the result.
  GetFileList();
  return result;
}

bool TExtFtp::DeleteEmptyServerDirs(const QString &ServerName, bool DelRoot, int &DirCount,
                                    const TStatusEvent &WasCanceled) {
  QString parent;
  if (!EnterServerDir(ServerName, parent)) return false;
  QStringList dirs;
  for (const TFtpListEntry &entry : ReadListing())
    if (entry.Kind == TFtpEntryKind::Directory) dirs.append(entry.Name);
  bool result = true;
  for (const QString &dir : dirs) {
    if (!result) break;
    result = DeleteEmptyServerDirs(dir, true, DirCount, WasCanceled);
  }
  // Cancelling counts as a failure: the callers above stop their loops, and each level still
  // returns to its parent but removes nothing.
  if (WasCanceled && WasCanceled()) result = false;
  if (!ServerName.isEmpty()) {
    qsizetype left = 0;
    // Listed again because the loop may have emptied this directory. If a holds only the empty b,
    // b goes first, then a shows no entries and goes too, which makes DirCount 2.
    if (result) left = ReadListing().size();
    try {
      CwdServer(parent);
    } catch (const EFtpError &e) {
      StoreException(e);
      result = false;
    }
    if (result && left == 0 && DelRoot) {
      result = DeleteServerDir(ServerName);
      if (result) ++DirCount;
    }
  }
  return result;
}

int TExtFtp::DirFiles(const QString &DName) {
  return DirServerFiles(DName.isEmpty() ? QString() : ModifyName(DName));
}

// Counts the files of the whole tree. A directory that cannot be entered or listed adds 0 and
// raises no error, so the sum can be too low.
int TExtFtp::DirServerFiles(const QString &ServerName) {
  QString parent;
  if (!ServerName.isEmpty()) {
    if (!ReadServerDir(parent)) return 0;
    try {
      CwdServer(ServerName);
    } catch (const EFtpError &e) {
      StoreException(e);
      return 0;
    }
  }
  int count = 0;
  // Names are copied out before the recursion, which replaces FListing with the listing of a
  // sub-directory.
  QStringList dirs;
  if (RefreshListing()) {
    for (const TFtpListEntry &entry : FListing) {
      if (entry.Kind == TFtpEntryKind::Directory)
        dirs.append(entry.Name);
      else
        ++count;
    }
    for (const QString &dir : dirs) count += DirServerFiles(dir);
  }
  if (!ServerName.isEmpty()) {
    try {
      CwdServer(parent);
    } catch (const EFtpError &e) {
      StoreException(e);
    }
    FValidDirectoryListing = false;
  }
  return count;
}
