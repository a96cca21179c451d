/*
 * Turns packed file error codes into translated messages. Masks split a code into a severity, an
 * operation and an error number; the number selects the core text, the severity goes in front and
 * the operation at the end. CopyErrorText only chooses which of two file names to show and leaves
 * the wording to FileErrorText. IsFileExistsError works the other way, recovering a system error
 * number from finished text.
 */
#include "FileErrors.h"

#include "ExtSysUtils.h"
#include "SysError.h"
#include "Translation.h"

#include <cctype>

namespace {

// Indexed by the error number, so the order is part of the codes' meaning: insert nothing in the
// middle, append only. CopyErrorText's case numbers are positions here too, e.g. 5 is "Could not
// write to file". Entries are only marked for translation and are translated at each lookup.
const char *const ErrorTexts[] = {
    nullptr,
    N_("Could not create file"),
    N_("Could not open file"),
    N_("Could not close file"),
    N_("Could not read from file"),
    N_("Could not write to file"),
    N_("Attributes could not be set"),
    N_("Low disk space"),
    N_("Illegal file header"),
    N_("Corrupt file"),
    N_("Encryption failed"),
    N_("Decryption failed"),
    N_("Verification failed"),
    N_("Path too long"),
    N_("File not found"),
    N_("Timestamp could not be set"),
    N_("Error copying document summary"),
    N_("Timeout error on copying file"),
    N_("Undefined stream"),
    N_("Permissions could not be copied"),
    N_("File already exists"),
    N_("Size mismatch"),
    N_("Could not open destination file for verification"),
    N_("Could not create directory"),
    N_("Could not read from FTP"),
    N_("Could not write to FTP"),
    N_("Could not connect to FTP server"),
    N_("FTP connection was closed by server"),
    N_("Could not open FTP data connection"),
    N_("Timeout error on copying file via FTP"),
    N_("Different content"),
    N_("Error creating new zip segment"),
    N_("Illegal zip signature"),
    N_("Could not extract file"),
    N_("Unsupported file format"),
    N_("Could not rename temporary file"),
    N_("Error reading next zip segment"),
    N_("Error copying alternate data streams"),
    N_("Error deleting file"),
    N_("Error renaming file"),
    N_("Invalid zip format"),
};
constexpr int TextCount = int(sizeof ErrorTexts / sizeof ErrorTexts[0]);

// An unlisted severity gives an empty prefix, so the message then starts with the error text
// itself.
QString SeverityPrefix(int Code) {
  switch (Code & feSeverityMask) {
    case feError: return _("Error - ");
    case feWarning: return _("Warning - ");
    case feError2: return _("Error(2) - ");
    default: return QString();
  }
}

QString OperationName(int Code) {
  switch (Code & feOperationMask) {
    case feCopy: return _("Copy");
    case feGzip: return _("gzip");
    case feGunzip: return _("gunzip");
    case feZip: return _("Zip");
    case feEncrypt: return _("Encrypt");
    case feDecrypt: return _("Decrypt");
    case feUnzip: return _("Unzip");
    default: return QString();
  }
}

}  // namespace

QString FileErrorText(int Code, const QString &Name, const QString &SysMsg) {
  const int number = Code & feNumberMask;
  QString message;
  // Zero must be caught before the table lookup, whose entry 0 is null. It gets no severity
  // prefix.
  if (number == 0)
    message = WindowsErrorText(0);
  else if (number < TextCount)
    message = SeverityPrefix(Code) + cvTranslate(ErrorTexts[number]);
  else if (number == feUserBreak)
    message = SeverityPrefix(Code) + _("Terminated by user");
  else
    message = SeverityPrefix(Code) + SafeFormat(_("Unknown error code ($%.8x)"), {quint32(Code)});

  const QString operation = OperationName(Code);
  // Without a name, SysMsg is not shown either.
  if (Name.isEmpty())
    return operation.isEmpty() ? message : message + QStringLiteral(" (-> ") + operation + ')';
  // The message is part of the format: a "%" in a translation gives the
  // safe format's fallback text instead of a wrong one.
  if (!operation.isEmpty() && !SysMsg.isEmpty())
    return SafeFormat(message + QStringLiteral(": \"%s\" (%s) (-> %s)"), {Name, SysMsg, operation});
  // For example, a feError code with feCopy and number 5 for a.txt reads, untranslated: Error -
  // Could not write to file: "a.txt" (-> Copy).
  if (!operation.isEmpty())
    return SafeFormat(message + QStringLiteral(": \"%s\" (-> %s)"), {Name, operation});
  if (!SysMsg.isEmpty())
    return SafeFormat(message + QStringLiteral(": \"%s\" (%s)"), {Name, SysMsg});
  return SafeFormat(message + QStringLiteral(": \"%s\""), {Name});
}

QString CopyErrorText(const QString &SourceName, const QString &DestName, int Code) {
  // The listed numbers name the destination, such as 1 (create), 20 (already exists) and 35
  // (rename); the rest name the source.
  switch (Code & feNumberMask) {
    case 1:
    case 5:
    case 6:
    case 13:
    case 15:
    case 20:
    case 23:
    case 25:
    case 35: return FileErrorText(Code, DestName);
    default: return FileErrorText(Code, SourceName);
  }
}

bool IsFileExistsError(const QString &Msg) {
  // Only the first "0x" counts, and eight hex digits must follow it: "0x00000050" is 80, the
  // file-exists error.
  const qsizetype at = Msg.indexOf(QStringLiteral("0x"));
  if (at < 0) return false;
  const QString digits = Msg.mid(at + 2, 8);
  if (digits.size() != 8) return false;
  // Characters outside ASCII are tested as 'g', which is no hex digit, so isxdigit never gets a
  // negative value.
  for (QChar c : digits)
    if (!isxdigit(c.unicode() < 128 ? c.toLatin1() : 'g')) return false;
  return digits.toUInt(nullptr, 16) == WinError::FileExists;
}
