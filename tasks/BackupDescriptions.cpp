/*
 * Turns a directory entry into the text shown for it. GetDirEntryText joins the path, the
 * description from GetFilterDescription and, on request, the line from DirCountText.
 * GetFilterDescription collects time slot, name filter, attributes and size inside the brackets in
 * this order, then sets the subdirectory marker in front and the type marker behind. The entry
 * itself is only read.
 */
#include "BackupDescriptions.h"

#include "CvUtils.h"
#include "ExtSysUtils.h"
#include "PlaceHolders.h"
#include "StringUtils.h"
#include "Translation.h"

namespace {

QString DateText(const QDate &Date) {
  return FormatDateTimeText(DateDisplayFormat, QDateTime(Date, QTime(0, 0)), ProgramFormatSettings);
}

QString TimeText(const QTime &Time) {
  return FormatDateTimeText(TimeDisplayFormat, QDateTime(QDate(2000, 1, 1), Time),
                            ProgramFormatSettings);
}

QString DaysText(qint32 Days) { return FormatCountWithUnit(_("day"), _("days"), Days); }

// The time part of the description.
QString TimeSlotText(const TExtensionList &Entry) {
  const TTimePeriod &p = Entry.TmPeriod;
  // With a name filter set, tmAll reaches the default case below and adds no word of its own.
  if (Entry.FFilter.Mode() == fmOff && p.Mode == tmAll) return QStringLiteral("all");
  QString t;
  switch (p.Mode) {
    case tmNewer: t = SafeFormat(_("from %s"), {DateText(p.Dat1)}); break;
    case tmOlder: t = SafeFormat(_("to %s"), {DateText(p.Dat2)}); break;
    case tmSpan: t = SafeFormat(_("from %s to %s"), {DateText(p.Dat1), DateText(p.Dat2)}); break;
    case tmToday: t = SafeFormat(_("today from %s"), {TimeText(p.DayTime)}); break;
    case tmLastDays: t = SafeFormat(_("not older than %s"), {DaysText(p.Days)}); break;
    case tmPrevDays: t = SafeFormat(_("older than %s"), {DaysText(p.Days)}); break;
    case tmUpdate: t = QStringLiteral("U"); break;
    default: break;
  }
  if (p.TmRef == trCreate) t += QStringLiteral("[C]");
  if (p.TmRef == trBoth) t += QStringLiteral("[B]");
  return t;
}

QString AttributeCodes(const TAttributes &a) {
  QString codes;
  // Adds a sign and a letter for include or exclude and nothing for other modes: archive included
  // and hidden excluded give "+a-h".
  const auto code = [&codes](TAttrMode mode, QChar letter) {
    if (mode == amInclude) codes += u'+' + QString(letter);
    if (mode == amExclude) codes += u'-' + QString(letter);
  };
  code(a.Archive, u'a');
  code(a.ReadOnly, u'r');
  code(a.Hidden, u'h');
  code(a.System, u's');
  return codes;
}

QString SizeLimitText(const TSizeLimits &s) {
  switch (s.Mode) {
    case szSmaller: return u'<' + FormatSize(s.MaxSize);
    case szLarger: return u'>' + FormatSize(s.MinSize);
    case szBetween: return FormatSize(s.MinSize) + QStringLiteral("..") + FormatSize(s.MaxSize);
    default: return {};
  }
}

}  // namespace

QString GetFilterDescription(const TExtensionList &Entry, bool Short) {
  QString d = QStringLiteral(" [") + TimeSlotText(Entry);
  const TTextFilter &f = Entry.FFilter;
  if (f.Mode() != fmOff) {
    // The opening " [" is two characters long, so more than that means the time slot has left a
    // text to separate.
    if (d.size() > 2) d += QStringLiteral(", ");
    QString text = f.Filter();
    // The cut text has 27 characters, so one of 27 stays whole and cutting starts at 28.
    if (Short && text.size() >= 28)
      text = text.left(25) + QStringLiteral("..");
    else if (!Short && Entry.SubDirMode == sdmFiles)
      text = text.left(75) + QStringLiteral("..");
    // Added after the cut, so the prefix neither counts towards the length nor gets lost.
    if (f.Regular()) text = QStringLiteral("R:") + text;
    d += SafeFormat(f.Mode() == fmInclude ? _("only %s") : _("all except %s"), {text});
  }
  QString a;
  if (!Entry.Attributes.AllIgnored())
    a = u'[' + AttributeCodes(Entry.Attributes) + QStringLiteral("] ");
  // The attribute block ends in a blank that separates it from the size; without a size limit the
  // loop below takes it off again.
  a += SizeLimitText(Entry.SizeLimits);
  while (a.endsWith(u' ')) a.chop(1);
  if (!a.isEmpty()) d += u' ' + a;
  d += u']';

  // Only the first case that applies gives a marker, so a files entry shows " [F]" even if it has
  // tags. An empty tag list is worth a marker only with IncludeDirs.
  QString marker;
  if (Entry.SubDirMode == sdmFiles)
    marker = QStringLiteral(" [F]");
  else if (Entry.SubDirMode == sdmPortable)
    marker = QStringLiteral(" [P]");
  else if (!Entry.SubDirList.IsEmpty())
    marker = (Entry.IncludeDirs ? QStringLiteral(" [+") : QStringLiteral(" [-")) +
             QString::number(Entry.SubDirList.Count()) + u']';
  else if (Entry.IncludeDirs)
    marker = QStringLiteral(" [+0]");
  d = marker + d;

  if (Entry.InclMode == buExclude && !Entry.Exclude.IsEmpty())
    d += QStringLiteral(" [E]");
  else if (Entry.InclMode == buInclude)
    d += QStringLiteral(" [I]");
  return d;
}

QString GetDirEntryText(const TBackupTaskModel &Task, const TExtensionList &Entry, bool Short,
                        bool WithCounts) {
  // Relies on the stored IsAvailable; the source is not looked up again here.
  const QString s = Entry.IsAvailable
                        ? GetFilterDescription(Entry, Short)
                        : QStringLiteral(" (") + _("not available") + QStringLiteral(")");
  const QString p = ReplacePathPlaceholders(
      Task.NoVolCheck ? Entry.VPath : MakeVolumePath(Entry.VPath, Entry.VName));
  QString text = p + s;
  if (WithCounts) text += QStringLiteral("\r\n   ") + DirCountText(Entry.ICount, Entry.IBytes);
  return text;
}

QString DirCountText(qint32 Count, qint64 Bytes) {
  return FormatCountWithArg(_("No files"), _("1 file totaling %s"), _("%u files totaling %s"),
                            Count, FormatSize(Bytes, false), true);
}
