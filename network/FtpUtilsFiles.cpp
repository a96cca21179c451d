// File operations and time stamps of TExtFtp.
//
// Times read from a server: MLSD facts and MDTM replies are UTC (RFC 3659),
// except on a server that reported its own offset from UTC (SITE ZONE),
// whose MDTM times are its local clock.

#include "FtpUtils.h"

#include "FileUtils.h"
#include "PathUtils.h"
#include "LongPathFileUtils.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimeZone>

namespace {

// Counts reconnects, not runs: with 3, a command is run four times at most.
constexpr int MaxRepairs = 3;

}  // namespace

// Repeats Command after a socket error only; a refusal by the server ends it with false. Command
// is run again from its start on a new connection, so it must hold every step that depends on an
// earlier one.
bool TExtFtp::WithRepairs(const std::function<void()> &Command,
                          const std::function<bool()> &DoneAfterReconnect) {
  for (int repairs = 0;; ++repairs) {
    try {
      Command();
      return true;
    } catch (const EFtpSocketError &e) {
      StoreException(e);
    } catch (const EFtpError &e) {
      StoreException(e);
      return false;
    }
    if (repairs >= MaxRepairs) return false;
    ReconnectMessage();
    Pause200();
    // The names in Command may be relative, so the new connection is given the directory they
    // count from.
    if (!ReConnect(FCurrentDir, false, true)) return false;
    // The command may have worked with only its reply lost. This check finds that out before a
    // repeat that would be refused; an empty function means simply repeat.
    if (DoneAfterReconnect && DoneAfterReconnect()) return true;
  }
}

bool TExtFtp::DeleteFile(const QString &FName, bool InitListing) {
  // With InitListing false the cached listing stays valid and goes on showing the deleted file
  // until something else drops it.
  if (InitListing) FValidDirectoryListing = false;
  const QString name = MakeQuotedPath(ModifyName(FName));
  return WithRepairs([&] { SendCmd(QStringLiteral("DELE ") + name); }, {});
}

// Returns 1 when deleted, -1 when the delete failed, and 0 when the file is not in the listing or
// the listing could not be read.
int TExtFtp::DeleteExistingFile(const QString &FName) {
  if (!FtpFileExists(FName)) return 0;
  return DeleteFile(FName, true) ? 1 : -1;
}

int TExtFtp::DeleteMatchingFiles(const QString &AMask) {
  int count = 0;
  // Works on FList as it was last filled, without reading the server, and on a copy of its names.
  // The result counts the names that matched, whether or not their delete succeeded.
  const QStringList names = FList.Names();
  for (const QString &name : names) {
    if (!MatchesFileMask(AMask, name)) continue;
    ++count;
    DeleteFile(name, true);
  }
  return count;
}

// Returns 1 when deleted, 2 when the directory was listed without that file, and 0 when a step
// before that failed.
int TExtFtp::DeleteSubDirFile(const QString &ADir, const QString &FName) {
  int result = 0;
  try {
    FtpChangeDir(ADir);
    TFileList list;
    if (GetFileList(list)) {
      const int index = list.IndexOf(FName);
      if (index < 0) {
        result = 2;
      } else {
        // FFileName is the name as the server listed it, so it is quoted but not converted again.
        SendCmd(QStringLiteral("DELE ") + MakeQuotedPath(list.Info(index).FFileName));
        result = 1;
      }
    }
    ChangeOneDirUp();
  } catch (const EFtpError &e) {
    StoreException(e);
  }
  return result;
}

bool TExtFtp::RenameFile(const QString &OldName, const QString &NewName, bool InitListing) {
  if (InitListing) FValidDirectoryListing = false;
  const QString from = MakeQuotedPath(ModifyName(OldName));
  const QString to = MakeQuotedPath(ModifyName(NewName));
  return WithRepairs(
      [&] {
        // The 350 reply says that the server waits for the new name; any other code throws here
        // and RNTO is not sent. Both commands sit in one lambda because a new connection knows
        // nothing of an earlier RNFR.
        SendCmd(QStringLiteral("RNFR ") + from, {350});
        SendCmd(QStringLiteral("RNTO ") + to);
      },
      // The server may have renamed it before the connection broke.
      [&] { return FtpFileExists(NewName); });
}

bool TExtFtp::ReplaceFile(const QString &NewFile, const QString &FName) {
  FValidDirectoryListing = false;
  const QString from = ModifyName(NewFile);
  const QString to = ModifyName(FName);
  // Both halves are needed: FName may have existed before the rename, so its presence alone proves
  // nothing. Only when NewFile is gone as well has the rename taken place.
  return WithRepairs([&] { RenameOver(from, to, false); },
                     // The server may have renamed it before the connection broke.
                     [&] { return !FtpFileExists(NewFile) && FtpFileExists(FName); });
}

void TExtFtp::RenameOver(const QString &From, const QString &To, bool FirstTryAtOnce,
                         bool *OldAside) {
  // From and To are server forms. Failure is reported by exception, and OldAside becomes true only
  // if the old file could not get its name back.
  if (OldAside) *OldAside = false;
  const QString from = MakeQuotedPath(From);
  const QString to = MakeQuotedPath(To);
  // Builds the exception from a stored reply, so that a first refusal can still be thrown after
  // later commands have had their own replies.
  const auto refusal = [](const TReply &Reply) {
    return EFtpReplyError(Reply.Code,
                          QString::number(Reply.Code) + QLatin1Char(' ') + Reply.Lines.value(0));
  };
  TReply fromReply, toReply;
  if (FirstTryAtOnce) {
    // Sending both lines before reading saves one round trip. Both replies must be read even if
    // the first is a refusal, or the next command would get the reply to RNTO as its own.
    SendLine(QStringLiteral("RNFR ") + from);
    SendLine(QStringLiteral("RNTO ") + to);
    fromReply = ReadReply();
    toReply = ReadReply();
  } else {
    SendLine(QStringLiteral("RNFR ") + from);
    fromReply = ReadReply();
    if (fromReply.Code != 350) throw refusal(fromReply);
    SendLine(QStringLiteral("RNTO ") + to);
    toReply = ReadReply();
  }
  if (fromReply.Code != 350) throw refusal(fromReply);
  if (toReply.Code < 400) return;
  // A server that renames over no existing file. The old file is moved
  // aside, not deleted: it keeps a name of its own until the new one has
  // its name.
  const qsizetype slash = To.lastIndexOf(QLatin1Char('/'));
  // The name stays in the directory of To: /a/b.txt becomes /a/.b.txt.cvold- and a random number
  // in base 36. Without a slash, slash is -1, so the left part is empty and the whole name follows
  // the dot.
  const QString aside =
      To.left(slash + 1) + QLatin1Char('.') + To.mid(slash + 1) + QStringLiteral(".cvold-") +
      QString::number(QRandomGenerator::global()->generate64() & 0xFFFFFFFFFFFFull, 36);
  const QString asideQuoted = MakeQuotedPath(aside);
  try {
    SendCmd(QStringLiteral("RNFR ") + to, {350});
    SendCmd(QStringLiteral("RNTO ") + asideQuoted);
  } catch (const EFtpReplyError &) {
    // Nothing was moved: the first refusal is the one that counts.
    throw refusal(toReply);
  }
  try {
    SendCmd(QStringLiteral("RNFR ") + from, {350});
    SendCmd(QStringLiteral("RNTO ") + to);
  } catch (const EFtpReplyError &e) {
    // The old file has no proper name at this point, so it is moved back before the refusal is
    // passed on.
    try {
      SendCmd(QStringLiteral("RNFR ") + asideQuoted, {350});
      SendCmd(QStringLiteral("RNTO ") + to);
    } catch (const EFtpReplyError &) {
      if (OldAside) *OldAside = true;
      // Even moving it back was refused. The message gives the name the old file now has, in local
      // form, so that it can be found.
      throw EFtpReplyError(e.Code(), e.Message() + QStringLiteral(" (the old file is kept as \"") +
                                         RetrieveName(aside) + QStringLiteral("\")"));
    }
    // Throws the refusal of the second rename again; the old file has its name back.
    throw;
  }
  try {
    SendCmd(QStringLiteral("DELE ") + asideQuoted);
  } catch (const EFtpReplyError &e) {
    // The replacement stands; the old copy only takes room.
    FLog.Error(QStringLiteral("The replaced file could not be deleted: ") + e.Message());
  }
}

// An empty file, an unknown name and a null list all give 0, so 0 does not say whether the file
// exists.
qint64 TExtFtp::GetSize(const TFileList *List, const QString &FName) const {
  if (!List) return 0;
  const int index = List->IndexOf(FName);
  return index < 0 ? 0 : List->Info(index).FSize;
}

// A true result makes GetModTime take the time as UTC, even when the server has reported an
// offset.
bool TExtFtp::ServerTimesAreUtc() const {
  for (const QString &f : FFeatures) {
    if (f.compare(QLatin1String("MFMT"), Qt::CaseInsensitive) == 0) return true;
    if (f.startsWith(QLatin1String("MDTM YYYYMMDDHHMMSS[+-TZ]"), Qt::CaseInsensitive)) return true;
  }
  return FGreeting.startsWith(QLatin1String("Serv-U ")) ||
         FGreeting.startsWith(QLatin1String("BPFTP Server "));
}

// AFileName goes into the command as it stands, so the caller converts and quotes it. An invalid
// QDateTime means that the time is not known.
QDateTime TExtFtp::GetModTime(const QString &AFileName, bool AsGMT) {
  TReply reply;
  try {
    SendLine(QStringLiteral("MDTM ") + AFileName);
    reply = ReadReply();
  } catch (const EFtpError &e) {
    StoreException(e);
    return {};
  }
  if (reply.Code != 213) return {};
  static const QRegularExpression form(
      QStringLiteral(R"(^(\d{4})(\d{2})(\d{2})(\d{2})(\d{2})(\d{2})(?:\.(\d+))?)"));
  const QRegularExpressionMatch m = form.match(reply.Lines.value(0).trimmed());
  if (!m.hasMatch()) return {};
  const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(),
                   m.capturedLength(7) > 0 ? std::min(m.captured(7).toInt(), 999) : 0);
  // The pattern checks digits only; a month 13 or an hour 25 is turned away here.
  if (!date.isValid() || !time.isValid()) return {};
  QDateTime value(date, time, QTimeZone::utc());
  // FServerOffset is in minutes and is taken off: with 120, a server clock of 14:00 becomes 12:00
  // UTC.
  if (!ServerTimesAreUtc() && FHaveServerOffset) value = value.addSecs(-60 * FServerOffset);
  return AsGMT ? value : value.toLocalTime();
}

QDateTime TExtFtp::GetTimeStamp(const TFileList *List, const QString &FName, bool AsGMT) {
  if (!List) return {};
  const int index = List->IndexOf(FName);
  if (index < 0) return {};
  const TFtpFileInfo &info = List->Info(index);
  QDateTime t = AsGMT ? info.FModifiedDateGMT : info.FModifiedDate;
  // The time in the list is used only when the server offers MLST and the entry has a valid time.
  // Otherwise each call costs an MDTM.
  if (!FHaveFeatures || !UsesMlsd() || !t.isValid())
    t = GetModTime(MakeQuotedPath(info.FFileName), AsGMT);
  return t;
}

// Delta is in seconds and both its ends count as equal. With Tm 12:00:00 and Delta 2, 11:59:57
// gives 1 (older), 11:59:58 to 12:00:02 give 2, and 12:00:03 gives 3 (newer). The result is 0 when
// the server gives no time.
int TExtFtp::CheckTimeStamp(const QString &FName, const QDateTime &Tm, int Delta, QDateTime &Fdt,
                            bool AsGMT) {
  Fdt = GetTimeStamp(FName, AsGMT);
  if (!Fdt.isValid()) return 0;
  if (Fdt < Tm.addSecs(-Delta)) return 1;
  if (Fdt <= Tm.addSecs(Delta)) return 2;
  return 3;
}

FILETIME TExtFtp::GetLocalFileTime(const TFileList *List, const QString &FName) {
  const QDateTime t = GetTimeStamp(List, FName, false);
  if (!t.isValid()) return NullFileTime();
  // The local clock time as it is, without a zone conversion.
  return DateTimeToFileTime(QDateTime(t.date(), t.time(), QTimeZone::utc()));
}

// Utc must really be in UTC, as its fields are printed as they stand. MFMT comes first because it
// takes UTC directly, then MDTM with a zone, then plain MDTM.
bool TExtFtp::SetModTimeUtc(const QString &QuotedName, const QDateTime &Utc) {
  const QString format = QStringLiteral("yyyyMMddHHmmss");
  bool mfmt = false;
  bool zoned = false;
  for (const QString &f : FFeatures) {
    if (f.compare(QLatin1String("MFMT"), Qt::CaseInsensitive) == 0) mfmt = true;
    if (f.startsWith(QLatin1String("MDTM YYYYMMDDHHMMSS[+-TZ]"), Qt::CaseInsensitive)) zoned = true;
  }
  try {
    if (mfmt) {
      SendCmd(QStringLiteral("MFMT ") + Utc.toString(format) + QLatin1Char(' ') + QuotedName,
              {213, 200, 250});
    } else if (zoned) {
      // Local time with the zone's offset in minutes.
      const QDateTime local = Utc.toLocalTime();
      // The offset is the one valid at that moment, so summer time is respected. Two hours ahead
      // of UTC, 12:00 UTC is sent as 14:00 followed by +120.
      const int offset = local.offsetFromUtc() / 60;
      SendCmd(QStringLiteral("MDTM ") + local.toString(format) +
                  (offset < 0 ? QStringLiteral("-") : QStringLiteral("+")) +
                  QString::number(std::abs(offset)) + QLatin1Char(' ') + QuotedName,
              {213, 200, 250});
    } else {
      // The offset is added here where GetModTime takes it off: with 120, 12:00 UTC is sent as
      // 14:00.
      const QDateTime server = FHaveServerOffset ? Utc.addSecs(60 * FServerOffset) : Utc;
      SendCmd(QStringLiteral("MDTM ") + server.toString(format) + QLatin1Char(' ') + QuotedName,
              {213, 200, 250});
    }
    return true;
  } catch (const EFtpError &e) {
    StoreException(e);
    return false;
  }
}

bool TExtFtp::SetTimeStamp(const QString &FName, const QDateTime &ATime, bool UseGMT) {
  if (!ATime.isValid()) return false;
  const QString name = MakeQuotedPath(ModifyName(FName));
  const bool gmt = UseGMT && FHaveFeatures && UsesMlsd();
  // Without MLST, UseGMT has no effect and FTimeOffset, in minutes, is added before the
  // conversion: with 60, 10:00 is set as 11:00.
  const QDateTime utc = gmt ? ATime.toUTC() : ATime.addSecs(60 * FTimeOffset).toUTC();
  return SetModTimeUtc(name, utc);
}

bool TExtFtp::SetTimeStampFromFile(const QString &ASourceFile, const QString &FName,
                                   bool CheckTime) {
  return SetSourceTimeStamp(FileDateTimeOrDefaultXL(ASourceFile, QDateTime()), FName, CheckTime);
}

bool TExtFtp::SetSourceTimeStamp(QDateTime Time, const QString &FName, bool CheckTime) {
  // A missing file has no time to give.
  if (!Time.isValid()) return false;
  const QDateTime now = QDateTime::currentDateTime();
  // A time more than a day ahead is replaced by the current one; a file 20 hours ahead keeps its
  // time.
  if (CheckTime && Time > now.addDays(1)) Time = now;
  return SetTimeStamp(FName, Time, false);
}
