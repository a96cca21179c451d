/*
 * Answers what a restore or verify scan asks about a file: whether its time fits the age rule,
 * whether it may replace an existing file, whether it is a security copy to pass over, and where
 * it goes back to. GetAgeSelection turns the rule into a test and a reference time once, and
 * CheckAge then applies the pair with plain integer comparisons. BuildSecCopyExclusion likewise
 * prepares the masks that PassesFile and ExcludesDir match against. OriginTargets leaves finding a
 * drive's folder to the resolver it is given, such as MountedDriveRoot. Nothing here keeps state
 * between calls.
 */
#include "RestoreRules.h"

#include "CvUtils.h"
#include "FileUtils.h"
#include "FileStat.h"
#include "LongPathFileUtils.h"
#include "MountTable.h"
#include "PathUtils.h"
#include "RestoreTask.h"
#include "SecurityCopyNames.h"
#include "ExtSysUtils.h"
#include "StringUtils.h"
#include "Translation.h"

#include <QDir>

#include <cstdlib>

// ---- Age -----------------------------------------------------------------------------

qint64 LocalMidnightUnix(const QDate &Date) {
  return QDateTime(Date, QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch();
}

qint64 DosTimeToUtcUnix(quint32 DosTime) { return DosTimeToUnixTime(int(DosTime)); }

// Text, Test and Ref have to match, so a new mode must set all three: the first two through the
// lambdas or in its case, Ref in its case. Today comes from Now, not from the system clock.
TAgeSelection GetAgeSelection(qint32 AgeMode, qint32 Count, const QDate &Date,
                              const QDateTime &Now) {
  TAgeSelection a;
  const QDate today = Now.date();
  const QString only = _("Only files ");
  const QString dateText = Date.toString(QStringLiteral("yyyy-MM-dd"));
  const auto unit = [Count](const QString &One, const QString &Many) {
    return FormatCountWithUnit(One, Many, Count);
  };
  const auto older = [&](const QString &What) {
    a.Text = only + SafeFormat(_("older than %s"), {What});
    a.Test = atBefore;
  };
  const auto newer = [&](const QString &What) {
    a.Text = only + SafeFormat(_("not older than %s"), {What});
    a.Test = atSince;
  };
  switch (AgeMode) {
    case raBefore:
      older(dateText);
      a.Ref = LocalMidnightUnix(Date);
      break;
    case raSince:
      a.Text = only + SafeFormat(_("since %s"), {dateText});
      a.Test = atSince;
      a.Ref = LocalMidnightUnix(Date);
      break;
    case raOlderDays:
    case raNewerDays: {
      const QString w = unit(_("day"), _("days"));
      AgeMode == raOlderDays ? older(w) : newer(w);
      // With Now on 10 May and Count 3, Ref is 7 May 00:00. Older takes a file of 6 May 23:59,
      // newer one of 7 May 00:00, so a file fits exactly one of the two modes.
      a.Ref = LocalMidnightUnix(today.addDays(-Count));
      break;
    }
    case raOlderWeeks:
    case raNewerWeeks: {
      const QString w = unit(_("week"), _("weeks"));
      AgeMode == raOlderWeeks ? older(w) : newer(w);
      // Widened before multiplying, so a large Count cannot overflow 32 bits here.
      a.Ref = LocalMidnightUnix(today.addDays(-7 * qint64(Count)));
      break;
    }
    case raOlderMonths:
    case raNewerMonths: {
      const QString w = unit(_("month"), _("months"));
      AgeMode == raOlderMonths ? older(w) : newer(w);
      // addMonths keeps to the last valid day: one month back from 31 March is 28 or 29 February.
      a.Ref = LocalMidnightUnix(today.addMonths(-Count));
      break;
    }
    case raOlderYears:
    case raNewerYears: {
      const QString w = unit(_("year"), _("years"));
      AgeMode == raOlderYears ? older(w) : newer(w);
      a.Ref = LocalMidnightUnix(today.addMonths(-12 * Count));
      break;
    }
    case raOnDate:
      a.Text = only + SafeFormat(_("only this date %s"), {dateText});
      a.Test = atOnDay;
      a.Ref = LocalMidnightUnix(Date);
      break;
    default:
      a.Text = _("All files");
      a.Test = atAll;
      // CheckAge ignores Ref for atAll, so this value decides nothing there.
      a.Ref = Now.addDays(1).toSecsSinceEpoch();
      break;
  }
  return a;
}

bool CheckAge(TAgeTest Test, qint64 FileTime, qint64 Ref) {
  switch (Test) {
    case atBefore: return FileTime < Ref;
    case atSince: return FileTime >= Ref;
    case atOnDay: return FileTime >= Ref && FileTime < Ref + 86400;
    default: return true;
  }
}

// ---- Overwrite rule ----------------------------------------------------------------------

bool OverwriteTakes(qint32 Rule, qint64 FileTime, bool DestExists, qint64 DestTime,
                    qint32 DeltaTime, bool DstIgnore) {
  // A missing destination comes before the rule: even owNone takes a file that is not there yet.
  if (!DestExists || Rule == owAll) return true;
  if (Rule != owOlder) return false;
  const qint64 delta = FileTime - DestTime;
  // delta is positive when the backup's file is the newer one. With DeltaTime 2, a delta of 2
  // still counts as equal and 3 as newer.
  if (delta <= DeltaTime) return false;
  // With DeltaTime 2 and DstIgnore, a delta of 3601 is refused, being 1 second off an hour, while
  // 3700 is taken. Negative deltas have already returned above.
  return !DstIgnore || std::llabs(delta - 3600) > DeltaTime;
}

bool OverwriteTakes(qint32 Rule, qint64 FileTime, const QString &Dest, qint32 DeltaTime,
                    bool DstIgnore) {
  // owAll does not depend on the destination, so the lookup is saved.
  if (Rule == owAll) return true;
  FileStat st;
  const bool exists = StatPath(Dest, false, st) == 0;
  return OverwriteTakes(Rule, FileTime, exists, exists ? qint64(st.WriteTime.tv_sec) : 0, DeltaTime,
                        DstIgnore);
}

// ---- Security copies ---------------------------------------------------------------------

TSecCopyExclusion::TSecCopyExclusion() : Filter(true) {}

bool TSecCopyExclusion::PassesFile(const QString &Name) const {
  // With the mode off, a name passes without the filter being asked.
  return Filter.Mode() == fmOff || Filter.MatchesFilter(Name);
}

bool TSecCopyExclusion::ExcludesDir(const QString &Name) const {
  return (!BakDirMask.isEmpty() && MatchesFileMask(BakDirMask, Name)) ||
         (!SyncDirMask.isEmpty() && MatchesFileMask(SyncDirMask, Name));
}

TSecCopyExclusion BuildSecCopyExclusion(bool Enabled, const TSecSettings &BakSec,
                                        const TSecSettings &SyncSec) {
  TSecCopyExclusion e;
  if (!Enabled) return e;
  QString t;
  if (!BakSec.Selection.Contains(ssFiles) && !BakSec.FileSuffix.isEmpty()) {
    // Each suffix becomes one mask with a separator behind it: "v#;w#" gives "*.v*|*.w*|". Where
    // there is a '#', the part before it is used as it stands.
    for (const QString &item : BakSec.FileSuffix.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      const qsizetype hash = item.indexOf(QLatin1Char('#'));
      t += QStringLiteral("*.") + (hash >= 0 ? item.left(hash) : SuffixMask(item)) +
           QStringLiteral("*|");
    }
  }
  // The sync mask continues after the last '|'; when there is none to add, that separator is cut
  // off so that the filter does not end in an empty mask.
  if (!SyncSec.Selection.Contains(ssFiles) && !SyncSec.FileSuffix.isEmpty())
    t += QStringLiteral("*.") + SyncSuffixMask(SyncSec.FileSuffix) + QLatin1Char('*');
  else if (t.endsWith(QLatin1Char('|')))
    t.chop(1);
  // "<.*" matches no file name: a filter that only the directory masks need.
  if (!BakSec.Selection.Contains(ssDirs) && !BakSec.DirPrefix.isEmpty()) {
    e.BakDirMask = SuffixMask(BakSec.DirPrefix) + QLatin1Char('*');
    if (t.isEmpty()) t = QStringLiteral("<.*");
  }
  if (!SyncSec.Selection.Contains(ssDirs) && !SyncSec.DirPrefix.isEmpty()) {
    e.SyncDirMask = SyncSec.DirPrefix + QLatin1Char('*');
    if (t.isEmpty()) t = QStringLiteral("<.*");
  }
  e.Filter.SetRegular(false);
  try {
    e.Filter.SetFilter(t.isEmpty() ? e.Filter.MatchAll() : t);
  } catch (const EFilterError &) {
  }
  // The mode follows t and not the filter text, since an empty t has put MatchAll there, which
  // must not exclude anything.
  e.Filter.SetMode(t.isEmpty() ? fmOff : fmExclude);
  return e;
}

// With a start of "~v", "a/~v1/b" becomes "a/b". The path is rebuilt from its non-empty parts, so
// leading, trailing and doubled slashes go too. True means that directories are included, not that
// a part was dropped.
bool StripSecCopyDirs(const TSecSettings &Sec, const QString &SubDir, QString &DestSubDir) {
  DestSubDir = SubDir;
  if (!Sec.Selection.Contains(ssDirs)) return false;
  const QString start = Sec.DirPrefix + Sec.DirSuffix;
  QStringList kept;
  for (const QString &part : SubDir.split(QLatin1Char('/'), Qt::SkipEmptyParts))
    if (start.isEmpty() || !part.startsWith(start, Qt::CaseInsensitive)) kept << part;
  DestSubDir = kept.join(QLatin1Char('/'));
  return true;
}

// ---- Targets -------------------------------------------------------------------------------

QString MountedDriveRoot(const QString &DriveName) {
  if (DriveName.isEmpty()) return {};
  // The table is loaded on each call, so a drive mounted since the last one is found.
  const MountTable table = MountTable::Load();
  // Without "::" the parameter would hide the function of the same name.
  for (const MountEntry &m : table.Entries())
    if (::DriveName(m.MountPoint) == DriveName) return m.MountPoint;
  return {};
}

namespace {

// A per-drive directory's name as a mask: "?" stands for the drive's name,
// which on Linux is a word, not a letter.
bool IsDriveDir(const QString &Name, const QString &DriveId) {
  if (!DriveId.contains(QLatin1Char('?'))) return false;
  QString mask = DriveId;
  mask.replace(QLatin1Char('?'), QLatin1Char('*'));
  // The wildcard alone is not enough: a name that yields no drive is refused too, so callers can
  // hand the drive's name on without testing it.
  return MatchesWildcard(mask, Name) && !DriveLetterFromDir(Name, DriveId).isEmpty();
}

}  // namespace

QList<TRestoreTarget> OriginTargets(const QString &Source, const QString &DriveId,
                                    bool ListDriveDirs, const QStringList &SubDirs,
                                    const TDriveRootResolver &DriveRoot) {
  QList<TRestoreTarget> targets;
  const QString source = AddTrailingDelimiter(Source);
  // "/b/Drvroot/home/u/" splits into parts with an empty first and last one; the loop stops before
  // the last and tests names from index 1.
  const QStringList parts = source.split(QLatin1Char('/'));
  // Inside a per-drive directory: the first component that names a drive.
  QString prefix;
  for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
    const QString &part = parts[i];
    if (i > 0 && IsDriveDir(part, DriveId)) {
      const QString root = DriveRoot(DriveLetterFromDir(part, DriveId));
      // Inside the directory of an unknown drive there is no target at all; the sub-directories
      // are not tried instead.
      if (root.isEmpty()) return targets;
      // With "Drvroot" at index 2, the rest is "home", "u" and the empty last part, which join to
      // "home/u/".
      const QStringList rest = parts.mid(i + 1);
      TRestoreTarget t;
      t.Source = source;
      t.Dest = AddTrailingDelimiter(JoinPath(root, rest.join(QLatin1Char('/'))));
      t.DirName = part;
      targets << t;
      return targets;
    }
    prefix += part + QLatin1Char('/');
  }
  if (!ListDriveDirs) return targets;
  for (const QString &name : SubDirs) {
    if (!IsDriveDir(name, DriveId)) continue;
    const QString root = DriveRoot(DriveLetterFromDir(name, DriveId));
    // An unknown drive is left out here without ending the search for the others.
    if (root.isEmpty()) continue;
    TRestoreTarget t;
    t.Source = source + name + QLatin1Char('/');
    t.Dest = AddTrailingDelimiter(root);
    t.DirName = name;
    targets << t;
  }
  return targets;
}

QStringList LocalSubDirs(const QString &Dir) {
  // Hidden brings in names that begin with a dot; sorting by name gives the targets a steady
  // order.
  return QDir(Dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                             QDir::Name);
}
