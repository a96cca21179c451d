/*
 * Turns the text of mountinfo and fstab into entries and answers which mount holds a path. Lines
 * are split at blanks first and their fields decoded afterwards, because an escaped blank inside a
 * path must not split it. The lookups go through the entries in the order of the text, so a later
 * mount can win over an earlier one at the same place.
 */
#include "MountTable.h"

#include "NativeNames.h"

#include <QFile>

namespace {

bool IsOctalDigit(char c) { return c >= '0' && c <= '7'; }

QList<QByteArray> SplitBlanks(const QByteArray &line) {
  QList<QByteArray> out;
  qsizetype i = 0;
  const qsizetype n = line.size();
  while (i < n) {
    while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= n) break;
    const qsizetype start = i;
    while (i < n && line[i] != ' ' && line[i] != '\t') ++i;
    out.append(line.mid(start, i - start));
  }
  return out;
}

// The whole field must be a number: empty text or trailing characters give false and leave 0 in
// value.
bool ParseUInt(const QByteArray &text, quint32 &value) {
  bool ok = false;
  value = text.toUInt(&ok);
  return ok;
}

}  // namespace

// Bytes are collected first and decoded as a whole, since a multi-byte character may arrive in
// several escapes. "\040" gives 0*64 + 4*8 + 0 = 32, a blank.
QString UnescapeMountField(const QByteArray &field) {
  QByteArray out;
  out.reserve(field.size());
  for (qsizetype i = 0; i < field.size(); ++i) {
    const char c = field[i];
    if (c == '\\' && i + 3 < field.size() && IsOctalDigit(field[i + 1]) &&
        IsOctalDigit(field[i + 2]) && IsOctalDigit(field[i + 3])) {
      const int v = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
      // Three octal digits reach 511, a byte only 255: "\400" is 256 and stays as literal text.
      if (v <= 0xFF) {
        out.append(char(v));
        i += 3;
        continue;
      }
    }
    out.append(c);
  }
  return DecodeFileName(out);
}

QByteArray EscapeMountField(const QString &text) {
  const QByteArray raw = EncodeFileName(text);
  QByteArray out;
  for (const char c : raw) {
    // The backslash is escaped too (92 becomes "\134"), or a name that really contains "\040"
    // would come back with a blank.
    if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
      const unsigned v = static_cast<unsigned char>(c);
      out.append('\\');
      out.append(char('0' + ((v >> 6) & 7)));
      out.append(char('0' + ((v >> 3) & 7)));
      out.append(char('0' + (v & 7)));
    } else {
      out.append(c);
    }
  }
  return out;
}

// Compares whole options, so "errors=remount-ro" does not count as "ro".
bool MountEntry::ReadOnly() const {
  const QStringList opts = MountOptions.split(QLatin1Char(','));
  return opts.contains(QStringLiteral("ro"));
}

QString MountEntry::SuperOption(const QString &name) const {
  // The "=" belongs to the prefix, so asking for "user" does not match "username=bob".
  const QString prefix = name + QLatin1Char('=');
  for (const QString &opt : SuperOptions.split(QLatin1Char(',')))
    if (opt.startsWith(prefix)) return opt.mid(prefix.size());
  return {};
}

MountTable MountTable::FromMountInfo(const QByteArray &text) {
  MountTable table;
  for (const QByteArray &line : text.split('\n')) {
    const QList<QByteArray> f = SplitBlanks(line);
    // At least: id, parent, dev, root, mount point, options, "-", type, source.
    if (f.size() < 9) continue;
    qsizetype sep = -1;
    // Any number of optional fields, also none, may stand before the "-", so the fields behind it
    // are counted from there. Without optional fields it is at index 6.
    for (qsizetype i = 6; i < f.size(); ++i) {
      if (f[i] == "-") {
        sep = i;
        break;
      }
    }
    if (sep < 0 || sep + 1 >= f.size()) continue;
    MountEntry e;
    quint32 id = 0, parent = 0, major = 0, minor = 0;
    const qsizetype colon = f[2].indexOf(':');
    if (!ParseUInt(f[0], id) || !ParseUInt(f[1], parent) || colon < 0 ||
        !ParseUInt(f[2].left(colon), major) || !ParseUInt(f[2].mid(colon + 1), minor))
      continue;
    e.MountId = int(id);
    e.ParentId = int(parent);
    e.Major = major;
    e.Minor = minor;
    e.Root = UnescapeMountField(f[3]);
    e.MountPoint = UnescapeMountField(f[4]);
    e.MountOptions = QString::fromLatin1(f[5]);
    e.FsType = UnescapeMountField(f[sep + 1]);
    e.Source = sep + 2 < f.size() ? UnescapeMountField(f[sep + 2]) : QString();
    e.SuperOptions = sep + 3 < f.size() ? UnescapeMountField(f[sep + 3]) : QString();
    if (!e.MountPoint.startsWith(QLatin1Char('/'))) continue;
    table.FEntries.append(e);
  }
  return table;
}

MountTable MountTable::Load(const QString &path) {
  QFile f(path);
  // /proc files report size 0: read until the end rather than by size.
  if (!f.open(QIODevice::ReadOnly)) return {};
  return FromMountInfo(f.readAll());
}

bool PathIsAtOrBelow(const QString &path, const QString &folder) {
  // The root already ends in the separator that the last test looks for behind the folder.
  if (folder == QLatin1String("/")) return path.startsWith(QLatin1Char('/'));
  if (!path.startsWith(folder)) return false;
  // The next character decides: "/database" starts with "/data" but is not below it.
  return path.size() == folder.size() || path.at(folder.size()) == QLatin1Char('/');
}

const MountEntry *MountTable::FindMountOf(const QString &path) const {
  const MountEntry *best = nullptr;
  for (const MountEntry &e : FEntries) {
    if (!PathIsAtOrBelow(path, e.MountPoint)) continue;
    // With ">=" an equally long, later entry replaces the earlier one. The result points into
    // FEntries, so it must not outlive the table.
    if (!best || e.MountPoint.size() >= best->MountPoint.size()) best = &e;
  }
  return best;
}

const MountEntry *MountTable::FindMountPoint(const QString &mountPoint) const {
  const MountEntry *best = nullptr;
  for (const MountEntry &e : FEntries)
    if (e.MountPoint == mountPoint) best = &e;
  return best;
}

QList<FstabEntry> ParseFstab(const QByteArray &text) {
  QList<FstabEntry> out;
  for (QByteArray line : text.split('\n')) {
    // Trimming first lets an indented "#" count as a comment.
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    const QList<QByteArray> f = SplitBlanks(line);
    if (f.size() < 3) continue;
    FstabEntry e;
    e.Source = UnescapeMountField(f[0]);
    e.MountPoint = UnescapeMountField(f[1]);
    e.FsType = UnescapeMountField(f[2]);
    if (f.size() > 3) e.Options = UnescapeMountField(f[3]);
    out.append(e);
  }
  return out;
}
