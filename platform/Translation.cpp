/*
 * Translates texts from gettext catalogs that are loaded on demand into one shared State. The
 * setters only change State and clear its loaded flag; the next translation or GetCurrentLanguage
 * call then runs loadLocked, which picks a language folder and reads its catalogs. The public
 * functions that use State hold its lock throughout. The helpers named Locked expect that lock to
 * be held and must not call those functions, as the mutex is not recursive.
 */
#include "Translation.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QtEndian>

// The catalogs are read with our own small .mo reader rather than libintl:
// libintl ignores the chosen language whenever the process runs in the "C"
// locale or the language's locale is not generated on the machine, and a
// backup program must translate the same way on every machine.

namespace {

using Catalog = QHash<QByteArray, QString>;

// While loaded is false, catalogs and resolved may still belong to earlier settings, so loadLocked
// must run before either is read.
struct State {
  QMutex lock;
  QString baseDir;
  QString defaultDomain = QStringLiteral("default");
  QStringList domains;
  QString language;                  // as given to UseLanguage
  QString resolved;                  // the folder name under locale/ that was found, or empty
  QHash<QString, Catalog> catalogs;  // per domain, for the resolved language
  bool loaded = false;
};

State &state() {
  static State s;
  return s;
}

// Reads a GNU .mo file: magic, revision, count, offsets of the original and
// translated string tables. Both byte orders are accepted.
Catalog readMo(const QString &path) {
  Catalog cat;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return cat;
  const QByteArray data = f.readAll();
  // 28 bytes are the seven 32-bit words of the .mo header.
  if (data.size() < 28) return cat;
  const auto *p = reinterpret_cast<const uchar *>(data.constData());
  const quint32 magic = qFromLittleEndian<quint32>(p);
  bool little;
  if (magic == 0x950412deu)
    little = true;
  else if (magic == 0xde120495u)
    little = false;
  else
    return cat;
  // Gives -1 for a read outside the file. Results are 64-bit, so the sums of offset and length
  // below cannot wrap.
  auto u32 = [&](qint64 off) -> qint64 {
    if (off < 0 || off + 4 > data.size()) return -1;
    return little ? qFromLittleEndian<quint32>(p + off) : qFromBigEndian<quint32>(p + off);
  };
  const qint64 n = u32(8), origTab = u32(12), transTab = u32(16);
  if (n < 0 || origTab < 0 || transTab < 0) return cat;
  for (qint64 i = 0; i < n; ++i) {
    // A table entry is 8 bytes, length then offset: with a table at 28, entry 2 has its length at
    // 44 and its offset at 48.
    const qint64 ol = u32(origTab + 8 * i), oo = u32(origTab + 8 * i + 4);
    const qint64 tl = u32(transTab + 8 * i), to = u32(transTab + 8 * i + 4);
    if (ol < 0 || oo < 0 || tl < 0 || to < 0) break;
    // A damaged entry ends the reading, but the entries before it stay usable.
    if (oo + ol > data.size() || to + tl > data.size()) break;
    QByteArray orig(data.constData() + oo, int(ol));
    if (orig.isEmpty()) continue;  // the header entry
    // Plural entries hold "singular\0plural"; the singular is the key.
    const int nul = orig.indexOf('\0');
    if (nul >= 0) orig.truncate(nul);
    QByteArray trans(data.constData() + to, int(tl));
    const int tnul = trans.indexOf('\0');
    if (tnul >= 0) trans.truncate(tnul);
    // An empty translation is left out, so the lookup goes on to the next domain and finally to
    // the English text.
    if (!trans.isEmpty()) cat.insert(orig, QString::fromUtf8(trans));
  }
  return cat;
}

QString baseDirLocked(State &s) {
  if (!s.baseDir.isEmpty()) return s.baseDir;
  if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
  return {};
}

}  // namespace

QString EnvironmentLanguage() {
  for (const char *var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    QString v = QString::fromLocal8Bit(qgetenv(var));
    // Only the first language of a list counts: "de:fr" gives "de".
    if (var == std::string_view("LANGUAGE")) v = v.section(QLatin1Char(':'), 0, 0);
    if (!v.isEmpty()) return v;
  }
  return QLocale::system().name();
}

namespace {

// Candidate folder names under locale/ for a code: "de-DE" -> de_DE, de-DE, de.
QStringList candidates(QString code) {
  // "de_DE.UTF-8" becomes "de_DE", and "C.UTF-8" becomes "C", which yields no candidates and so
  // leaves the texts in English.
  code = code.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
  QStringList out;
  if (code.isEmpty() || code == QLatin1String("C") || code == QLatin1String("POSIX")) return out;
  QString underscored = code;
  underscored.replace(QLatin1Char('-'), QLatin1Char('_'));
  out << underscored << code;
  const QString lang = underscored.section(QLatin1Char('_'), 0, 0);
  if (!out.contains(lang)) out << lang;
  out.removeDuplicates();
  return out;
}

void loadLocked(State &s) {
  if (s.loaded) return;
  // Set before the search, so that a language without catalogs does not cause a new search of the
  // disk at each lookup.
  s.loaded = true;
  s.catalogs.clear();
  s.resolved.clear();
  const QString code = s.language.isEmpty() ? EnvironmentLanguage() : s.language;
  const QString base = baseDirLocked(s) + QStringLiteral("/locale/");
  QStringList all = s.domains;
  all.prepend(s.defaultDomain);
  for (const QString &c : candidates(code)) {
    bool any = false;
    for (const QString &d : all) {
      const QString path = base + c + QStringLiteral("/LC_MESSAGES/") + d + QStringLiteral(".mo");
      if (QFile::exists(path)) {
        s.catalogs.insert(d, readMo(path));
        any = true;
      }
    }
    // The first folder with at least one catalog wins for all domains; one missing in de_DE is not
    // taken from de.
    if (any) {
      s.resolved = c;
      return;
    }
  }
}

}  // namespace

QString cvTranslate(const char *msgid) {
  State &s = state();
  QMutexLocker locker(&s.lock);
  loadLocked(s);
  if (!s.catalogs.isEmpty()) {
    const QByteArray key(msgid);
    auto lookup = [&](const QString &domain) -> const QString * {
      auto cat = s.catalogs.constFind(domain);
      if (cat == s.catalogs.constEnd()) return nullptr;
      auto it = cat->constFind(key);
      return it == cat->constEnd() ? nullptr : &*it;
    };
    // The pointer leads into the catalog, so the text is copied out while the lock is still held.
    if (const QString *t = lookup(s.defaultDomain)) return *t;
    for (const QString &d : std::as_const(s.domains))
      if (const QString *t = lookup(d)) return *t;
  }
  return QString::fromUtf8(msgid);
}

QString cvTranslateIn(const char *domain, const char *msgid) {
  State &s = state();
  QMutexLocker locker(&s.lock);
  const QString d = QString::fromUtf8(domain);
  if (d != s.defaultDomain && !s.domains.contains(d)) {
    // The domain stays registered, so cvTranslate searches it from now on too. All catalogs are
    // read again, once per new domain.
    s.domains.append(d);
    s.loaded = false;
  }
  loadLocked(s);
  auto cat = s.catalogs.constFind(d);
  if (cat != s.catalogs.constEnd()) {
    auto it = cat->constFind(QByteArray(msgid));
    if (it != cat->constEnd()) return *it;
  }
  return QString::fromUtf8(msgid);
}

void AddTextDomain(const QString &domain) {
  State &s = state();
  QMutexLocker locker(&s.lock);
  if (domain != s.defaultDomain && !s.domains.contains(domain)) s.domains.append(domain);
  s.loaded = false;
}

void SetLocaleBaseDir(const QString &dir) {
  State &s = state();
  QMutexLocker locker(&s.lock);
  s.baseDir = dir;
  s.loaded = false;
}

QString LocaleBaseDir() {
  State &s = state();
  QMutexLocker locker(&s.lock);
  return baseDirLocked(s);
}

void SetDefaultTextDomain(const QString &domain) {
  State &s = state();
  QMutexLocker locker(&s.lock);
  s.defaultDomain = domain;
  s.loaded = false;
}

void UseLanguage(const QString &code) {
  State &s = state();
  QMutexLocker locker(&s.lock);
  s.language = code;
  s.loaded = false;
}

QString GetCurrentLanguage() {
  State &s = state();
  QMutexLocker locker(&s.lock);
  loadLocked(s);
  // Without catalogs the first candidate is given: "fr-FR" yields "fr_FR", while "C" has none and
  // yields "en".
  if (!s.resolved.isEmpty()) return s.resolved;
  const QString code = s.language.isEmpty() ? EnvironmentLanguage() : s.language;
  const QStringList c = candidates(code);
  return c.isEmpty() ? QStringLiteral("en") : c.first();
}
