/*
 * Decides which changed files belong to an entry's next backup and reads the rules for that from
 * the task file. CheckTaskFile tells whether a task file suits at all, and ReadTaskSettings fills
 * destination, compression and filters of a TMonTask. After that CollectChange takes the reports
 * of the watch, asks Accepts and InDestination, and keeps the remaining names in FileList, a
 * sorted TMatchList. The filters must therefore be read before the first change is collected; a
 * failed read marks the entry mtInvalid.
 */
#include "WatchdogTask.h"

#include "CvUtils.h"
#include "Exception.h"
#include "ExtSysUtils.h"
#include "IniFileUtils.h"
#include "LongPathFileUtils.h"
#include "NumberUtils.h"
#include "PathUtils.h"
#include "StringUtils.h"
#include "Translation.h"
#include "WatchdogBackupThread.h"

#include <QFileInfo>

// ---- TMatchList -------------------------------------------------------------------

qsizetype TMatchList::Find(const QString &Text, bool &Found) const {
  // Binary search, which works only while FItems stays sorted by this same comparison; Add
  // therefore inserts at the position found. With "a.txt" and "C.txt" in the list, "B.txt" gives 1
  // with Found false and "c.TXT" gives 1 with Found true.
  const auto it = std::lower_bound(FItems.cbegin(), FItems.cend(), Text,
                                   [](const QString &A, const QString &B) {
                                     return QString::compare(A, B, Qt::CaseInsensitive) < 0;
                                   });
  Found = it != FItems.cend() && QString::compare(*it, Text, Qt::CaseInsensitive) == 0;
  return it - FItems.cbegin();
}

bool TMatchList::Add(const QString &Text) {
  bool found;
  const qsizetype at = Find(Text, found);
  if (found) return false;
  FItems.insert(at, Text);
  return true;
}

bool TMatchList::Remove(const QString &Text) {
  bool found;
  const qsizetype at = Find(Text, found);
  if (found) FItems.removeAt(at);
  return found;
}

bool TMatchList::Contains(const QString &Text) const {
  bool found;
  Find(Text, found);
  return found;
}

void TMatchList::AddCommaText(const QString &Text) {
  for (const QString &item : ReadCommaText(Text))
    if (!item.isEmpty()) Add(item);
}

QString TMatchList::CommaText() const { return MakeCommaText(FItems); }

// ---- TMonTask ---------------------------------------------------------------------

TMonTask::TMonTask(const QString &ATask, const QString &ADir) : BuTask(ATask), Dir(ADir) {}

// Defined here because the header only declares TBackupThread, and the unique_ptr needs the full
// type to delete it.
TMonTask::~TMonTask() = default;

TRunStatus TMonTask::RunStatus() const {
  if (!DirWatch) return rsOff;
  return BuThread ? rsBackup : rsWatch;
}

bool IsPlainRelativeName(const QString &Name) {
  if (Name.isEmpty() || Name.startsWith(u'/')) return false;
  // split keeps empty parts, so "a//b" and "a/" are refused as well; "sub/a.txt" passes.
  for (const QString &part : Name.split(u'/'))
    if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) return false;
  return true;
}

bool TMonTask::Accepts(const QString &FileName) const {
  const qsizetype slash = FileName.lastIndexOf(u'/');
  const QString folder = FileName.left(slash + 1);  // with its "/"; empty at the top
  const QString name = FileName.mid(slash + 1);
  const TMonFilter &f = MonFilter;
  // Being listed must agree with the direction of the list. With "txt" listed, "a.txt" passes if
  // IncludeExts is true and fails if it is false; an empty list of types to leave out lets every
  // type pass.
  if (f.ExtList.Contains(GetExtWithoutDot(name)) != f.IncludeExts) return false;
  if (!f.FileFilter.MatchesFilter(name)) return false;
  if (!f.SubDirList.IsEmpty()) {
    bool listed = false;
    for (const QString &sub : f.SubDirList.Items())
      if (TTextFilter::MatchesMask(folder, sub + u'*')) {
        listed = true;
        break;
      }
    if (listed != f.IncludeSubDirs) return false;
  }
  if (f.SubDirFilter.Mode() != fmOff) {
    bool passes = false;
    for (const QString &part : folder.split(u'/', Qt::SkipEmptyParts))
      if (f.SubDirFilter.MatchesFilter(part)) {
        passes = true;
        break;
      }
    if (passes != f.IncludeSubDirs) return false;
  }
  return true;
}

bool TMonTask::InDestination(const QString &FileName) const {
  QString dest = DestDir;
  // Below "%hour%" every hour has a folder of its own.
  const qsizetype placeholder = dest.indexOf(u'%');
  // Cuts back to the folder above the placeholder: "/src/bak/%hour%/" becomes "/src/bak/", which
  // covers the folders of all hours.
  if (placeholder >= 0) dest = dest.left(dest.lastIndexOf(u'/', placeholder) + 1);
  // With the root as destination every name would count as a backup and nothing would be listed.
  if (!IsAbsolutePath(dest) || IsRootPath(dest)) return false;
  return IsPathInDir(dest, JoinPath(Dir, FileName));
}

int TMonTask::CollectChange(TWatchAction Action, const QString &FileName) {
  if (DirectoryExistsXL(JoinPath(Dir, FileName))) return 0;
  switch (Action) {
    case waRemoved:
    // No filter is asked for a removal: a name that was never taken is simply not found and gives
    // 0. A rename takes the old name out here and offers the new one below.
    case waRenamedOld: return FileList.Remove(FileName) ? -1 : 0;
    case waAdded:
    case waModified:
    case waRenamedNew:
      // A file written many times can be reported many times; the lookup comes first so that
      // repeats skip the filters and the path test.
      if (FileList.Contains(FileName) || !Accepts(FileName) || InDestination(FileName)) return 0;
      return FileList.Add(FileName) ? 1 : 0;
  }
  return 0;
}

int TMonTask::AddPendingNames(const QStringList &Names, QStringList *Refused) {
  int added = 0;
  for (const QString &name : Names) {
    if (!IsPlainRelativeName(name)) {
      if (Refused) *Refused << name;
      continue;
    }
    // The filters are not asked here, and a name already listed is not counted. The monitor's
    // total does not follow until RecountFiles runs.
    if (FileList.Add(name)) ++added;
  }
  return added;
}

// ---- Task files -------------------------------------------------------------------

namespace {

const QString Global = QStringLiteral("Global");

QString DirSection(int Index) { return QStringLiteral("Dir") + IntToStrZero(Index, 3); }

QString Unquoted(const QString &Value) {
  if (Value.size() >= 2 && Value.startsWith(u'"') && Value.endsWith(u'"'))
    return Value.mid(1, Value.size() - 2);
  return Value;
}

// Only "%hour%" may stand in the destination: anything else would give
// another folder at each pass, or none.
bool HasOtherPlaceholder(const QString &Destination) {
  // The mask asks for two percent signs. "/b/%hour%/" loses both with "%hour%" and is accepted,
  // "/b/%hour%/%x%/" still has two and is refused, and "/b/50%/" has just one and does not match
  // at all.
  const QString mask = QStringLiteral("*%*%*");
  QString dest = AddTrailingDelimiter(Destination);
  if (!TTextFilter::MatchesMask(dest, mask)) return false;
  dest.remove(QStringLiteral("%hour%"), Qt::CaseInsensitive);
  return TTextFilter::MatchesMask(dest, mask);
}

void SetFilterText(TTextFilter &Filter, const QString &Text) {
  try {
    Filter.SetFilter(Text);
  } catch (const EFilterError &) {
    // An invalid filter is ignored: it matches everything.
  }
}

}  // namespace

int CheckTaskFile(const QString &FileName, QList<QPair<QString, int>> *Sources) {
  if (!FileExistsXL(FileName)) return ctMissing;
  try {
    const TUnicodeIniFile ini(FileName, false, false);
    // An absent key counts as a value that suits, so in this test only an explicit setting makes
    // the task unsuitable.
    bool usable = !ini.ReadBool(Global, QStringLiteral("FtpBackup"), false) &&
                  ini.ReadInteger(Global, QStringLiteral("DestMode"), 0) <= 1 &&
                  ini.ReadInteger(Global, QStringLiteral("Encrypt"), 0) == 0 &&
                  !HasOtherPlaceholder(ini.ReadString(Global, QStringLiteral("Destination"), {}));
    if (Sources) {
      const int count = ini.ReadInteger(Global, QStringLiteral("DirCount"), 0);
      if (count == 0) usable = false;
      for (int i = 0; i < count; ++i) {
        const QString section = DirSection(i);
        if (!ini.SectionExists(section)) continue;
        const QString source = ini.ReadString(section, QStringLiteral("Source"), {});
        // The index goes along because sections can be skipped: if only 0 and 2 qualify, the list
        // holds 0 and 2, not 0 and 1.
        if (!source.isEmpty() && DirectoryExistsXL(source)) Sources->append({source, i});
      }
    }
    return usable ? ctUsable : ctUnsuitable;
  } catch (const std::exception &) {
    return ctUnreadable;
  }
}

QString TaskConditionsText(const QString &FileName) {
  const QString crlf = QStringLiteral("\r\n");
  // These conditions put the tests of CheckTaskFile into words; a change to one needs the other.
  return SafeFormat(_("The backup task \"%s\" has invalid settings!"), {FileName}) + crlf +
         _("The following conditions must be met for CvWatchdog:") + crlf + _("Backup method") +
         QStringLiteral(": ") + _("Separate files") + QStringLiteral(" - ") +
         _("Separate directories for drives") + crlf + _("or") + u' ' +
         _("Original full directory structure") + QStringLiteral(", ") +
         _("no FTP, no encryption, no placeholders");
}

int ReadTaskSettings(TMonTask &Task, const TWatchdogDefaults &Defaults,
                     const std::function<void(const QString &)> &Log) {
  // Each early return goes through here, so the log line, the status and the result 2 stay
  // together. Success does not touch MonStatus: an entry that was mtInvalid before stays so.
  const auto fail = [&](const QString &Line) {
    if (Log) Log(Line);
    Task.MonStatus = mtInvalid;
    return 2;
  };
  std::unique_ptr<TUnicodeIniFile> ini;
  try {
    if (!FileExistsXL(Task.BuTask))
      throw Exception(SafeFormat(_("File \"%s\" not found!"), {Task.BuTask}));
    ini = std::make_unique<TUnicodeIniFile>(Task.BuTask, false, false);
  } catch (const Exception &e) {
    return fail(Task.BuTask + QStringLiteral(": ") + e.Message());
  } catch (const std::exception &e) {
    return fail(Task.BuTask + QStringLiteral(": ") + QString::fromUtf8(e.what()));
  }
  const int count = ini->ReadInteger(Global, QStringLiteral("DirCount"), 0);
  int index = -1;
  for (int i = 0; i < count && index < 0; ++i) {
    // Folder names compare as the file system does: with case.
    const QString source = ini->ReadString(DirSection(i), QStringLiteral("Source"), {});
    if (!source.isEmpty() && SameDirName(source, Task.Dir)) index = i;
  }
  if (index < 0)
    return fail(SafeFormat(_("Directory \"%s\" not specified in %s!"), {Task.Dir, Task.BuTask}));
  if (!DirectoryExistsXL(Task.Dir))
    return fail(SafeFormat(_("Directory \"%s\" not found!"), {Task.Dir}));

  Task.DestDir = AddTrailingDelimiter(ini->ReadString(Global, QStringLiteral("Destination"), {}));
  // The one placeholder a pass fills in aside, the destination must name
  // a folder on its own: a relative one would be made below whatever folder
  // the program was started in. (A volume that is not attached is looked
  // for at each pass.)
  const QString why = UnusableFolderText(
      QString(Task.DestDir)
          .replace(QStringLiteral("%hour%"), QStringLiteral("00"), Qt::CaseInsensitive));
  if (!why.isEmpty())
    return fail(Task.BuTask + QStringLiteral(": ") + _("Invalid task configuration") +
                QStringLiteral(": ") + why);
  Task.DestMode = ini->ReadInteger(Global, QStringLiteral("DestMode"), 0);
  // The drive folder is needed only in the layout by drive; otherwise DrvId is emptied, also when
  // an earlier read had filled it.
  Task.DrvId = TDestMethod(Task.DestMode) == TDestMethod::PerDrive
                   ? ini->ReadString(Global, QStringLiteral("DriveId"), Defaults.DriveId)
                   : QString();
  if (!ini->ReadBool(Global, QStringLiteral("Compress"), false))
    Task.Compress = 0;
  else
    Task.Compress = ini->ReadBool(Global, QStringLiteral("CompressAsZip"), false) ? 2 : 1;
  // "#" is needed as a value of its own, because an empty or absent key means the program's
  // default list.
  const QString noComp = ini->ReadString(Global, QStringLiteral("NoCompTypes"), {});
  if (noComp == QLatin1String("#"))
    Task.NoCompCommaText.clear();  // every file compressed
  else if (noComp.isEmpty())
    Task.NoCompCommaText = Defaults.NoCompress;
  else
    Task.NoCompCommaText = noComp;

  const QString s = DirSection(index);
  TMonFilter &f = Task.MonFilter;
  // The file filter: off unless the task says otherwise.
  f.FileFilter.SetRegular(ini->ReadBool(s, QStringLiteral("Regular"), false));
  const int mode = ini->ReadInteger(s, QStringLiteral("FilterMode"), fmOff);
  f.FileFilter.SetMode(mode == fmInclude || mode == fmExclude ? TFilterMode(mode) : fmOff);
  QString text = ini->ReadString(s, QStringLiteral("Filter"), f.FileFilter.MatchAll());
  // As a mask "*.*" would demand a dot and miss names such as "Makefile", so it is read as
  // matching everything.
  if (text == QLatin1String("*.*")) text = f.FileFilter.MatchAll();
  SetFilterText(f.FileFilter, text);
  if (!f.FileFilter.Regular() && f.FileFilter.Filter() == QLatin1String("*"))
    f.FileFilter.SetMode(fmOff);

  // Settings are read again when monitoring restarts; without the Clear, types since removed from
  // the task would linger.
  f.ExtList.Clear();
  f.IncludeExts = ini->ReadInteger(s, QStringLiteral("BackupMode"), 0) == 0;
  f.ExtList.AddCommaText(ini->ReadString(
      s, f.IncludeExts ? QStringLiteral("Include") : QStringLiteral("Exclude"), {}));

  f.IncludeSubDirs = ini->ReadBool(s, QStringLiteral("IncludeDirs"), false);
  const int subCount = ini->ReadInteger(s, QStringLiteral("SubCount"), 0);
  if (subCount > 0) {
    f.SubDirList.Clear();
    for (int k = 0; k < subCount; ++k) {
      QString sub = Unquoted(ini->ReadString(s, QStringLiteral("SubDir") + IntToStrZero(k, 3), {}));
      while (sub.endsWith(u'/')) sub.chop(1);
      // "docs/old/" arrives here as "docs/old", since IsPlainRelativeName refuses the empty part
      // after a final slash, and is stored as "docs/old/" again for the mask in Accepts.
      if (IsPlainRelativeName(sub)) f.SubDirList.Add(AddTrailingDelimiter(sub));
    }
  }

  // The folder filter: a mask list, or after "#" a regular expression
  // (after "##" still a mask list).
  f.SubDirFilter.SetRegular(false);
  f.SubDirFilter.SetMode(fmOff);
  QString dirFilter = ini->ReadString(s, QStringLiteral("DirFilter"), {});
  if (!dirFilter.isEmpty()) {
    if (dirFilter.startsWith(u'#')) {
      dirFilter.remove(0, 1);
      if (!dirFilter.isEmpty() && !dirFilter.startsWith(u'#')) f.SubDirFilter.SetRegular(true);
    }
    dirFilter.replace(u',', u'|');
    // Stays fmInclude in both directions, so that MatchesFilter just tells whether a folder
    // matches; IncludeSubDirs gives the direction in Accepts.
    f.SubDirFilter.SetMode(fmInclude);
    SetFilterText(f.SubDirFilter, dirFilter);
  }
  return 0;
}
