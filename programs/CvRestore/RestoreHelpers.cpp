/*
 * Does the path, time and window arithmetic of the program and loads combo box histories, each
 * routine working on its arguments alone. Two of them look for an archive in a path from opposite
 * ends: for "/a.zip/b.zip/c" SplitZipPath finds "/a.zip/b.zip" and ParseZipPath finds "/a.zip".
 * Neither looks at the disk, so a caller that needs a real archive has to test for the file
 * itself.
 */
#include "RestoreHelpers.h"

#include "ExtFileTools.h"
#include "FileAttributes.h"
#include "FileTimes.h"
#include "FileUtils.h"
#include "IniFileUtils.h"
#include "ListUtils.h"
#include "LongPathFileUtils.h"
#include "PathUtils.h"

#include <QComboBox>
#include <QDir>
#include <QSignalBlocker>

#include <cerrno>

namespace {

bool EndsWithZip(const QString &Text) {
  return Text.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive);
}

bool HasExtension(const QString &Name, const char *Ext) {
  return Name.endsWith(QLatin1String(Ext), Qt::CaseInsensitive);
}

}  // namespace

bool SplitZipPath(QString &Path, QString &Inner) {
  QString text = Path;
  while (text.size() > 1 && text.endsWith(QLatin1Char('/'))) text.chop(1);
  const QString full = text;
  while (!text.isEmpty() && !EndsWithZip(text)) {
    const qsizetype cut = text.lastIndexOf(QLatin1Char('/'));
    // With the last slash at the front, or none at all, no component is left and the loop ends
    // with an empty text.
    text = cut <= 0 ? QString() : text.left(cut);
  }
  Inner.clear();
  if (text.isEmpty()) return false;
  Inner = full.mid(text.size() + 1);
  Path = text;
  return true;
}

bool ParseZipPath(QString &Path, QString &Inner) {
  Inner.clear();
  if (EndsWithZip(Path)) return true;
  const qsizetype at = Path.indexOf(QLatin1String(".zip/"), 0, Qt::CaseInsensitive);
  if (at < 0) return false;
  // In "/b/a.zip/x" the match is at 4: the first 8 characters, "/b/a.zip", stay in Path, and the
  // text from 9 on, "x", becomes Inner.
  Inner = Path.mid(at + 5);
  Path = Path.left(at + 4);
  return true;
}

bool IsZipPath(const QString &Path) {
  QString path = Path, inner;
  return SplitZipPath(path, inner);
}

QString StripPackExtension(const QString &Name, const TRestoreRunOptions &Options) {
  // Only the last extension goes, even when several options are set: "a.txt.gz.enc" becomes
  // "a.txt.gz".
  if ((Options.GzUnpack && (HasExtension(Name, ".gz") || HasExtension(Name, ".gze"))) ||
      (Options.ZipUnpack && HasExtension(Name, ".zip")) ||
      (Options.Decrypt && HasExtension(Name, ".enc")))
    return RemoveFileExtension(Name);
  return Name;
}

QString StrDeleted(const QString &Text, int Index, int Count) {
  if (Index < 1 || Index > Text.size() || Count <= 0) return Text;
  QString s = Text;
  s.remove(Index - 1, Count);
  return s;
}

QString RemoveFirstPathElement(const QString &Path) {
  if (Path.startsWith(QLatin1Char('/'))) return Path;
  const qsizetype slash = Path.indexOf(QLatin1Char('/'));
  return slash < 0 ? Path : Path.mid(slash + 1);
}

int SetFileWriteTime(const QString &Name, const QDateTime &Time) {
  timespec ts{};
  const qint64 ms = Time.toMSecsSinceEpoch();
  ts.tv_sec = ms / 1000;
  ts.tv_nsec = long(ms % 1000) * 1000000;
  // The division rounds towards zero, so a time before 1970 can leave a negative rest: -1500 ms is
  // first -1 s and -500000000 ns, then -2 s and 500000000 ns.
  if (ts.tv_nsec < 0) {
    ts.tv_sec -= 1;
    ts.tv_nsec += 1000000000;
  }
  const FILETIME write = TimespecToFileTime(ts);
  return int(SetFileTimesAt(Name, nullptr, &write, false));
}

int SetFileTimeAndAttr(const QString &Name, const TSearchRec &Source) {
  // The time of the find data: an instant, never shifted by a time zone.
  if (const uint32_t err = SetFileTimesAt(Name, nullptr, &Source.FindData.ftLastWriteTime, false))
    return int(err);
  if (const int err =
          ChangeFileAttr(Name, Source.FindData.dwFileAttributes & faSettable, false, false))
    return -err;
  return 0;
}

int SetFileTimeAndAttrXL(const QString &Name, const TSearchRec &Source) {
  return SetFileTimeAndAttr(MakeXlPath(Name), Source);
}

bool FileWithSuffixExists(const QString &Folder, const QString &Suffix) {
  const QString suffix = Suffix.startsWith(QLatin1Char('.')) ? Suffix : QLatin1Char('.') + Suffix;
  const QStringList names =
      QDir(Folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString &name : names)
    if (name.endsWith(suffix, Qt::CaseInsensitive)) return true;
  return false;
}

QPoint KeepRectInWorkArea(const QRect &WorkArea, const QRect &Rect, int Margin) {
  int x = Rect.left();
  // A left edge of 1500 and a width of 900 in an area from 0 to 1920 with margin 50 give 1920 -
  // 900 - 50 = 970. The test of the left edge comes second, so a rectangle wider than the area
  // ends up at the left margin.
  if (Rect.left() + Rect.width() > WorkArea.left() + WorkArea.width())
    x = WorkArea.left() + WorkArea.width() - Rect.width() - Margin;
  if (x <= WorkArea.left()) x = WorkArea.left() + Margin;
  int y = Rect.top();
  if (Rect.top() + Rect.height() > WorkArea.top() + WorkArea.height())
    y = WorkArea.top() + WorkArea.height() - Rect.height() - Margin;
  if (y <= WorkArea.top()) y = WorkArea.top() + Margin;
  return {x, y};
}

void ReadHistoryItems(const TMemIniFile &Ini, const QString &Section, QComboBox *Combo,
                      int MaxCount) {
  QStringList items;
  const int max = MaxCount < 0 ? Combo->maxVisibleItems() : MaxCount;
  ReadHistoryList(Ini, Section, QString(), items, max, false);
  // An empty history leaves the combo box as it is, with its current text.
  if (items.isEmpty()) return;
  // Keeps connected slots from taking the loading for a choice of the user.
  const QSignalBlocker block(Combo);
  Combo->clear();
  Combo->addItems(items);
  Combo->setCurrentIndex(0);
}

void LoadHistoryItems(const QString &IniName, const QString &Section, QComboBox *Combo,
                      int MaxCount) {
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(IniName);
  ReadHistoryItems(ini, Section, Combo, MaxCount);
}
