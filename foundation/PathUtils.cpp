/*
 * Takes native paths apart and puts them together as plain strings with "/" as the one delimiter.
 * ExtensionDot decides for the extension functions where an extension starts, and GetDrivePart
 * decides what a path is rooted in. SameDirName, IsPathInDir and CommonPath append a "/" to both
 * sides first, so that whole components are compared and "/database" does not lie in "/data".
 * Nothing is kept between calls, but ExpandToFullPath depends on the current folder of the process
 * and NearestExistingDir on the file system.
 */
#include "PathUtils.h"

#include "StringUtils.h"
#include "TextFilter.h"

#include <QDir>
#include <QFileInfo>
#include <QStringBuilder>
#include <QStringList>

namespace {

constexpr QChar Delim = u'/';

// Index of the dot that starts the extension of the last component; -1 when
// it has none.
qsizetype ExtensionDot(const QString &Name) {
  // Searching from the end and stopping at a delimiter keeps the dot in "dir.d/file" from being
  // taken for an extension. ".profile" yields 0 and so counts as all extension; "name." has an
  // extension that is present but empty.
  for (qsizetype i = Name.size() - 1; i >= 0; --i) {
    if (Name[i] == u'.') return i;
    if (Name[i] == Delim) return -1;
  }
  return -1;
}

QString WithoutLeadingDot(const QString &Ext) { return Ext.startsWith(u'.') ? Ext.mid(1) : Ext; }

// One trailing "/" removed, the root "/" kept.
QString WithoutTrailingDelimiter(const QString &Path) {
  return Path.size() > 1 && Path.endsWith(Delim) ? Path.left(Path.size() - 1) : Path;
}

bool IsExistingDir(const QString &Path) { return QFileInfo(Path).isDir(); }

}  // namespace

QString GetDrivePart(const QString &Path) {
  if (Path.startsWith(QStringLiteral("//"))) {
    // "//server/share": up to the delimiter behind the share name.
    int delimiters = 0;
    // In "//server/share/x" the delimiters counted lie at 8 and 14, so the first 14 characters are
    // returned. With fewer than two, the whole text is the drive part.
    for (qsizetype i = 2; i < Path.size(); ++i)
      if (Path[i] == Delim && ++delimiters == 2) return Path.left(i);
    return WithoutTrailingDelimiter(Path);
  }
  return Path.startsWith(Delim) ? QStringLiteral("/") : QString();
}

// --- Delimiters, joining and names ------------------------------------------

QString AddTrailingDelimiter(const QString &Dir) {
  return Dir.isEmpty() || Dir.endsWith(Delim) ? Dir : Dir + Delim;
}

QString WithoutTrailingDelimiters(QString Path) {
  while (Path.size() > 1 && Path.endsWith(Delim)) Path.chop(1);
  return Path;
}

QString JoinPath(const QString &Dir, const QString &Name) {
  if (Name.isEmpty()) return Dir;
  if (Dir.isEmpty()) return Name;
  // In one piece: a run joins the path of every file it looks at.
  return Dir.endsWith(Delim) ? QString(Dir % Name) : QString(Dir % Delim % Name);
}

// A relative name without a delimiter is its own parent, just as "/" is, so a loop that climbs
// with this function must stop once the result no longer changes.
QString GetParentDir(const QString &Path) {
  const QString p = WithoutTrailingDelimiter(Path);
  const qsizetype last = p.lastIndexOf(Delim);
  if (last >= 1) return p.left(last);
  if (last == 0) return QStringLiteral("/");  // a top-level folder lies in the root
  return p;
}

QString GetLastDirName(const QString &Path) {
  QString p = Path;
  if (p.endsWith(Delim)) p.chop(1);
  return p.mid(p.lastIndexOf(Delim) + 1);
}

bool SameDirName(const QString &A, const QString &B) {
  return AddTrailingDelimiter(A) == AddTrailingDelimiter(B);
}

bool SameNonEmptyDir(const QString &A, const QString &B) {
  return !A.isEmpty() && SameDirName(A, B);
}

bool IsPathInDir(const QString &Dir, const QString &Path) {
  if (Dir.isEmpty()) return false;
  return AddTrailingDelimiter(Path).startsWith(AddTrailingDelimiter(Dir));
}

bool IsRootPath(const QString &Path) {
  return Path.isEmpty() || GetDrivePart(Path) == WithoutTrailingDelimiter(Path);
}

bool IsAbsolutePath(const QString &Path) { return Path.startsWith(Delim); }

QString ExpandToFullPath(const QString &Path) {
  if (Path.isEmpty() || IsAbsolutePath(Path)) return Path;
  return QDir::cleanPath(QDir::current().absoluteFilePath(Path));
}

QString ReplaceDriveLetter(const QString &Path, const QString &Drive) {
  if (Path.isEmpty() || Drive.isEmpty() || !IsAbsolutePath(Path)) return Path;
  return JoinPath(Drive, RemoveDrivePart(Path));
}

QString RemoveDrivePart(const QString &Path) { return MakeRelativePath(GetDrivePart(Path), Path); }

// --- Extensions -------------------------------------------------------------

QString GetExtWithoutDot(const QString &Name) {
  const qsizetype dot = ExtensionDot(Name);
  return dot < 0 ? QString() : Name.mid(dot + 1);
}

QString RemoveFileExtension(const QString &Name) {
  const qsizetype dot = ExtensionDot(Name);
  return dot < 0 ? Name : Name.left(dot);
}

QString SetFileExtension(const QString &Name, const QString &Ext) {
  if (Name.isEmpty()) return Name;
  const QString ext = WithoutLeadingDot(Ext);
  const QString base = RemoveFileExtension(Name);
  return ext.isEmpty() ? base : base + u'.' + ext;
}

QString AddFileExtension(const QString &Name, const QString &Ext, int Mode) {
  if (Name.isEmpty() || Ext.isEmpty()) return Name;
  // The dot test tells a name without an extension from one with an empty extension;
  // GetExtWithoutDot returns an empty text for both.
  if (Mode == 0 && ExtensionDot(Name) >= 0 &&
      GetExtWithoutDot(Name).compare(WithoutLeadingDot(Ext), Qt::CaseInsensitive) == 0)
    return Name;
  if (Mode == 1) return SetFileExtension(Name, Ext);
  QString name = Name;
  if (name.endsWith(u'.')) name.chop(1);
  return Ext.startsWith(u'.') ? name + Ext : name + u'.' + Ext;
}

QString InsertAndChangeExtension(const QString &Name, const QString &Insert,
                                 const QString &NewExt) {
  QString result = RemoveFileExtension(Name) + Insert;
  if (!NewExt.isEmpty()) result += NewExt.startsWith(u'.') ? NewExt : u'.' + NewExt;
  return result;
}

QString InsertBeforeExtension(const QString &Name, const QString &Insert) {
  const qsizetype dot = ExtensionDot(Name);
  return dot < 0 ? Name + Insert : Name.left(dot) + Insert + Name.mid(dot);
}

QString CompleteFileName(const QString &Dir, const QString &Name, const QString &DefExt) {
  const QString ext = WithoutLeadingDot(DefExt);
  QString name = Name;
  // A dot in a folder part counts too, so "sub.d/file" gets no extension.
  if (!name.contains(u'.') && !ext.isEmpty()) name += u'.' + ext;
  if (IsAbsolutePath(name) || Dir.isEmpty()) return name;
  return AddTrailingDelimiter(Dir) + name;
}

bool MatchesFileMask(const QString &Mask, const QString &Name) {
  if (Mask.isEmpty()) return false;
  // The mask engine of the name filters, on upper-cased texts so that every
  // letter, not only a to z, compares regardless of case.
  bool valid = true;
  const bool match =
      TTextFilter::MatchesMask(ChangeCase(Name, tcUpper), ChangeCase(Mask, tcUpper), &valid);
  return valid && match;
}

bool MatchesWildcard(QStringView Mask, QStringView Name) {
  // Iterative "*"/"?" match with one backtracking point.
  qsizetype m = 0, n = 0, star = -1, mark = 0;
  while (n < Name.size()) {
    // "*" is kept out of the literal comparison; otherwise a "*" in Name would use it up as an
    // ordinary character instead of opening a run.
    if (m < Mask.size() && (Mask[m] == u'?' || (Mask[m] != u'*' && Mask[m].toCaseFolded() ==
                                                                       Name[n].toCaseFolded()))) {
      ++m;
      ++n;
    } else if (m < Mask.size() && Mask[m] == u'*') {
      star = m++;
      mark = n;
    } else if (star >= 0) {
      // Lets the last "*" take one more character and retries behind it. Earlier "*"s need no
      // second try, since they matched at their earliest place and left the most text for the
      // rest. With "*.txt" on "a.b.txt" the dot at 1 matches, "b" against "t" fails, mark moves to
      // 2 and then 3, and the second dot succeeds.
      m = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (m < Mask.size() && Mask[m] == u'*') ++m;
  return m == Mask.size();
}

// --- Relative and absolute paths --------------------------------------------

QString MakeRelativePath(const QString &Base, const QString &Path) {
  if (SameDirName(Base, Path)) return QString();
  if (IsPathInDir(Base, Path)) return Path.mid(AddTrailingDelimiter(Base).size());
  return Path;
}

QString MakeAbsolutePath(const QString &Base, const QString &Path) {
  return IsAbsolutePath(Path) ? Path : AddTrailingDelimiter(Base) + Path;
}

QString ExpandRelativePath(const QString &Base, const QString &Path) {
  if (IsAbsolutePath(Path)) return Path;
  const QString full = AddTrailingDelimiter(Base) + Path;
  const QString drive = GetDrivePart(full);
  // The drive part is set aside before splitting, so ".." can only remove components behind it:
  // "/data/a" with "../../../x" drops the third ".." and gives "/x". Without a drive part the
  // surplus is kept, and "a" with "../../x" gives "../x".
  const QString rest = full.mid(drive.size());
  QStringList parts;
  const QStringList items = rest.split(Delim, Qt::SkipEmptyParts);
  for (const QString &item : items) {
    if (item == u'.') continue;
    if (item == QStringLiteral("..")) {
      if (!parts.isEmpty() && parts.last() != QStringLiteral(".."))
        parts.removeLast();
      else if (drive.isEmpty())
        parts << item;  // a relative base keeps what it cannot resolve
      continue;
    }
    parts << item;
  }
  const QString joined = parts.join(Delim);
  QString result = drive.isEmpty()    ? joined
                   : joined.isEmpty() ? drive
                                      : AddTrailingDelimiter(drive) + joined;
  if (result.isEmpty()) return Path;  // nothing left of a relative path
  if (full.endsWith(Delim)) result = AddTrailingDelimiter(result);
  return result;
}

QString CommonPath(const QString &A, const QString &B) {
  const QString a = AddTrailingDelimiter(A), b = AddTrailingDelimiter(B);
  qsizetype start = 0, last = -1;
  for (;;) {
    // Both texts agree up to start, so delimiters at different positions mean different
    // components. "/data/a" and "/data/b" agree at 0 and 5, then differ in "a" and "b", which
    // gives "/data/".
    const qsizetype pa = a.indexOf(Delim, start), pb = b.indexOf(Delim, start);
    if (pa < 0 || pa != pb) break;
    if (QStringView(a).mid(start, pa - start) != QStringView(b).mid(start, pa - start)) break;
    last = pa;
    start = pa + 1;
  }
  if (last < 0) return QString();
  // The last delimiter may be the one appended above; A is then shared as a whole and returned as
  // it was written.
  return last + 1 > A.size() ? A : A.left(last + 1);
}

QString NearestExistingDir(const QString &Dir, const QString &Default) {
  if (Dir.isEmpty() || !IsAbsolutePath(Dir)) return Default;
  if (IsExistingDir(Dir)) return Dir;
  // A network path is not climbed: it exists itself or Default takes its place.
  if (Dir.startsWith(QStringLiteral("//"))) return Default;
  const QString drive = GetDrivePart(Dir);
  QString path = Dir;
  while (!path.isEmpty() && !IsExistingDir(path)) {
    // The loop condition has just found the drive part missing, and nothing lies above it to try.
    if (path == drive) {
      path.clear();
    } else {
      const QString parent = GetParentDir(path);
      path = parent == path ? QString() : parent;
    }
  }
  return path.isEmpty() ? Default : path;
}

// --- Display and validity ---------------------------------------------------

QString ShortenPath(const QString &Path, int MaxLen) {
  const qsizetype len = Path.size();
  // Up to 3 there is no room for "..." and a character of the path, so the text comes back in
  // full, even if longer than MaxLen.
  if (MaxLen <= 3 || len <= MaxLen) return Path;
  const QString tail = QStringLiteral("...") + Path.right(MaxLen - 3);
  const qsizetype last = len >= 2 ? Path.lastIndexOf(Delim, len - 2) : -1;
  if (last < 0) return tail;
  for (qsizetype p = last - 1; p >= 0; --p) {
    if (Path[p] != Delim) continue;
    // Moves the cut towards the front until the result fits, which keeps as many leading
    // components as possible. For "/home/user/docs/file.txt" (24 characters) and MaxLen 20, last
    // is 15: a cut behind 10 leaves 23, one behind 5 leaves 18 and gives "/home/.../file.txt".
    if (len - (last - p - 1) + 3 <= MaxLen)
      return Path.left(p + 1) + QStringLiteral("...") + Path.mid(last);
  }
  return tail;
}

namespace {
bool IsForbiddenNameChar(QChar c) {
  return c.unicode() < 32 || QStringView(u"\"*/:<>?\\|").contains(c);
}
}  // namespace

bool IsValidFileName(const QString &Name) {
  for (QChar c : Name)
    if (IsForbiddenNameChar(c)) return false;
  return true;
}

// Replaces one character by one, so the length stays the same. Repl is not checked: the result
// passes IsValidFileName only if Repl itself is an allowed character.
QString MakeValidFileName(const QString &Name, QChar Repl) {
  QString result = Name;
  for (QChar &c : result)
    if (IsForbiddenNameChar(c)) c = Repl;
  return result;
}

bool IsNotDotDir(const QString &Name, const QList<QChar> &ExcludedFirst) {
  if (Name == u'.' || Name == QStringLiteral("..")) return false;
  // The empty test must come first, because an empty name has no Name[0] to read.
  return Name.isEmpty() || !ExcludedFirst.contains(Name[0]);
}
