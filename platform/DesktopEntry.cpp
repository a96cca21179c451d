/*
 * Turns a DesktopEntry into the text of a .desktop file and back. Exec passes through two layers:
 * on writing, the argument vector is quoted first and the result then escaped like any other
 * string value; on reading, the string escapes are undone first and the quoting second. The two
 * orders have to mirror each other, or backslashes come back doubled or lost: the argument a\b is
 * quoted as "a\\b" and stored as "a\\\\b". Both file functions report their result as a Windows
 * error number.
 */
#include "DesktopEntry.h"

#include "SysError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// '%' is not in the set: it is doubled instead, which works with or without quotes.
const QString kReserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");

bool NeedsQuotes(const QString &arg) {
  // Without quotes an empty argument would vanish between two blanks.
  if (arg.isEmpty()) return true;
  for (QChar c : arg)
    if (kReserved.contains(c)) return true;
  return false;
}

}  // namespace

QString DesktopExecQuote(const QStringList &argv) {
  QStringList parts;
  for (const QString &arg : argv) {
    QString a = arg;
    a.replace(QLatin1Char('%'), QStringLiteral("%%"));
    if (NeedsQuotes(arg)) {
      QString quoted = QStringLiteral("\"");
      for (QChar c : a) {
        // Inside the double quotes only these four get a backslash; DesktopExecSplit takes the
        // character after a backslash as it is.
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += QLatin1Char('\\');
        quoted += c;
      }
      a = quoted + QLatin1Char('"');
    }
    parts << a;
  }
  return parts.join(QLatin1Char(' '));
}

// Scans once with three flags: inArg tells that an argument has begun, even an empty one in
// quotes; quoted that blanks belong to it; fieldCode that it is to be dropped. For app "a b" %f
// the result is the two arguments app and a b.
bool DesktopExecSplit(const QString &exec, QStringList &argv) {
  argv.clear();
  QString current;
  bool inArg = false, quoted = false, fieldCode = false;
  const auto finish = [&] {
    if (inArg && !fieldCode) argv << current;
    current.clear();
    inArg = fieldCode = false;
  };
  for (qsizetype i = 0; i < exec.size(); ++i) {
    const QChar c = exec[i];
    if (quoted) {
      if (c == u'"') {
        quoted = false;
      } else if (c == u'\\' && i + 1 < exec.size()) {
        // Stepping over the escaped character here keeps \" from closing the quotes.
        current += exec[++i];
      } else if (c == u'%' && i + 1 < exec.size() && exec[i + 1] == u'%') {
        current += c;
        ++i;
      } else {
        current += c;
      }
    } else if (c == u' ' || c == u'\t') {
      finish();
    } else if (c == u'"') {
      quoted = inArg = true;
    } else if (c == u'%' && i + 1 < exec.size()) {
      // A field code drops the whole argument around it, so -dir:%f yields nothing; a '%' as the
      // last character is ordinary text.
      inArg = true;
      if (exec[i + 1] == u'%')
        current += c;
      else
        fieldCode = true;  // filled in by the launcher; not ours
      ++i;
    } else {
      inArg = true;
      current += c;
    }
  }
  if (quoted) return false;
  finish();
  return true;
}

QString DesktopEscapeValue(const QString &value) {
  QString out;
  for (qsizetype i = 0; i < value.size(); ++i) {
    const QChar c = value[i];
    if (c == u'\\')
      out += QStringLiteral("\\\\");
    else if (c == u'\n')
      out += QStringLiteral("\\n");
    else if (c == u'\t')
      out += QStringLiteral("\\t");
    else if (c == u'\r')
      out += QStringLiteral("\\r");
    else if (c == u' ' && i == 0)
      out += QStringLiteral("\\s");
    else
      out += c;
  }
  return out;
}

QString DesktopUnescapeValue(const QString &value) {
  QString out;
  for (qsizetype i = 0; i < value.size(); ++i) {
    const QChar c = value[i];
    if (c != u'\\' || i + 1 >= value.size()) {
      out += c;
      continue;
    }
    const QChar n = value[++i];
    if (n == u's')
      out += QLatin1Char(' ');
    else if (n == u'n')
      out += QLatin1Char('\n');
    else if (n == u't')
      out += QLatin1Char('\t');
    else if (n == u'r')
      out += QLatin1Char('\r');
    else if (n == u'\\')
      out += QLatin1Char('\\');
    else
      out += QLatin1Char('\\') + n;  // not a string escape: kept for Exec's own
  }
  return out;
}

uint32_t WriteDesktopEntry(const QString &fileName, const DesktopEntry &entry, bool executable) {
  if (entry.Name.isEmpty() || entry.Exec.isEmpty()) return WinError::InvalidParameter;
  QString text = QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.4\n");
  const auto key = [&text](const QString &k, const QString &v) {
    text += k + QLatin1Char('=') + DesktopEscapeValue(v) + QLatin1Char('\n');
  };
  key(QStringLiteral("Name"), entry.Name);
  if (!entry.Comment.isEmpty()) key(QStringLiteral("Comment"), entry.Comment);
  QString exec = DesktopExecQuote(entry.Exec);
  // Appended after the quoting, which would double the '%' and turn a field code into plain text.
  if (!entry.ExecFieldArgs.isEmpty()) exec += QLatin1Char(' ') + entry.ExecFieldArgs;
  key(QStringLiteral("Exec"), exec);
  if (!entry.Path.isEmpty()) key(QStringLiteral("Path"), entry.Path);
  if (!entry.Icon.isEmpty()) key(QStringLiteral("Icon"), entry.Icon);
  key(QStringLiteral("Terminal"),
      entry.Terminal ? QStringLiteral("true") : QStringLiteral("false"));
  for (auto it = entry.Extra.cbegin(); it != entry.Extra.cend(); ++it) key(it.key(), it.value());

  const QFileInfo info(fileName);
  if (!QDir().mkpath(info.absolutePath())) return WinError::PathNotFound;
  // QSaveFile replaces the target only in commit(), so each earlier failure return leaves an
  // existing file as it was.
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) return WinError::AccessDenied;
  const QByteArray bytes = text.toUtf8();
  if (file.write(bytes) != bytes.size()) {
    file.cancelWriting();
    return WinError::DiskFull;
  }
  QFileDevice::Permissions mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                  QFileDevice::ReadGroup | QFileDevice::ReadOther;
  if (executable) mode |= QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
  // Set before commit() so that the file already has its mode, 0644 or 0755, when it appears under
  // its name.
  file.setPermissions(mode);
  if (!file.commit()) return WinError::AccessDenied;
  return WinError::Success;
}

uint32_t ReadDesktopEntry(const QString &fileName, DesktopEntry &entry) {
  entry = DesktopEntry{};
  QFile file(fileName);
  if (!file.exists()) return WinError::FileNotFound;
  if (!file.open(QIODevice::ReadOnly)) return WinError::AccessDenied;
  QMap<QString, QString> keys;
  bool inGroup = false, seenGroup = false;
  for (const QByteArray &raw : file.readAll().split('\n')) {
    const QString line = QString::fromUtf8(raw).trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    if (line.startsWith(QLatin1Char('['))) {
      inGroup = line == QLatin1String("[Desktop Entry]");
      seenGroup = seenGroup || inGroup;
      continue;
    }
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // eq is -1 without a '=' and 0 with an empty key; both kinds of line are skipped.
    if (!inGroup || eq <= 0) continue;
    const QString k = line.left(eq).trimmed();
    if (k.contains(QLatin1Char('['))) continue;  // localised variants
    // Trimmed before unescaping, so a leading blank written as \s survives. A repeated key
    // replaces the earlier value.
    keys.insert(k, DesktopUnescapeValue(line.mid(eq + 1).trimmed()));
  }
  if (!seenGroup) return 11;  // ERROR_BAD_FORMAT
  const auto value = [&keys](const char *k) { return keys.value(QLatin1String(k)); };
  entry.Name = value("Name");
  entry.Comment = value("Comment");
  entry.Path = value("Path");
  entry.Icon = value("Icon");
  entry.Terminal = value("Terminal") == QLatin1String("true");
  // A missing Exec key gives an empty string, which splits into no arguments and is not an error.
  if (!DesktopExecSplit(value("Exec"), entry.Exec)) return 11;
  for (auto it = keys.cbegin(); it != keys.cend(); ++it)
    if (it.key().startsWith(QLatin1String("X-"))) entry.Extra.insert(it.key(), it.value());
  return WinError::Success;
}
