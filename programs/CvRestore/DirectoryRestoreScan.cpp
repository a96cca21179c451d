/*
 * Decides which files of a backup folder a restore takes and under which names, and builds the
 * preview from the same choice. CollectFolderCandidates handles a single folder and fills a
 * candidate list, using the suffix functions to recognise security copies and to find their
 * original names. PreviewDirectory calls it for each folder it visits and turns the list into
 * lines and totals.
 */
#include "DirectoryRestoreScan.h"

#include "CvUtils.h"
#include "FileUtils.h"
#include "PathUtils.h"
#include "StringUtils.h"

#include <algorithm>

QString BakSuffixMask(const QString &Suffix) {
  const qsizetype hash = Suffix.indexOf(u'#');
  if (hash < 0) return Suffix;
  // Text behind the "#" plays no part in the mask.
  return QStringLiteral("*.") + Suffix.left(hash) + u'*';
}

bool IsBakCopyName(const QString &Name, const QString &Suffix) {
  return !Suffix.isEmpty() && TTextFilter::MatchesMask(Name, BakSuffixMask(Suffix));
}

// Tries the dot-components from left to right and removes the first that fits. For "a.bak-2.txt"
// and "bak-#" the fixed part is "bak-", the component is "bak-2" and its number "2", which leaves
// "a" + ".txt". "a.bak-x.txt" stays unchanged, as "x" is no number, although the mask accepts it.
QString RemoveBakSuffix(const QString &Name, const QString &Suffix) {
  const qsizetype hash = Suffix.indexOf(u'#');
  const QString fixed = hash < 0 ? Suffix : Suffix.left(hash);
  if (fixed.isEmpty()) return Name;
  for (qsizetype dot = Name.indexOf(u'.'); dot >= 0; dot = Name.indexOf(u'.', dot + 1)) {
    // The search starts behind the fixed part, so a dot within that text does not end the
    // component.
    qsizetype end = Name.indexOf(u'.', dot + 1 + fixed.size());
    if (end < 0) end = Name.size();
    const QStringView component = QStringView(Name).mid(dot + 1, end - dot - 1);
    if (!component.startsWith(fixed, Qt::CaseInsensitive)) continue;
    if (hash >= 0) {
      // The version number: digits only, at least one.
      const QStringView number = component.mid(fixed.size());
      if (number.isEmpty() ||
          !std::all_of(number.begin(), number.end(), [](QChar c) { return IsDigitChar(c); }))
        continue;
    } else if (component.size() != fixed.size()) {
      continue;
    }
    const QString rest = Name.left(dot) + Name.mid(end);
    return rest.isEmpty() ? Name : rest;
  }
  return Name;
}

void CollectFolderCandidates(const QString &Dir, const TDirectoryScanOptions &Options,
                             TCandidateList &List, int &Examined, QStringList *SubDirs,
                             const TScanHooks &Hooks) {
  const QDateTime limit = DayEnd(Options.BakDate);
  ForEachEntry(Dir, QStringLiteral("*.*"), Hooks, [&](const TSearchRec &Sr) {
    Hooks.Wait();
    if (IsFolderEntry(Sr)) {
      if (SubDirs) SubDirs->append(Sr.Name);
      return;
    }
    QString name;
    TFileCopyInfo info;
    // A link keeps its full name, as it is restored as a link and not unpacked.
    if (IsReparseAttr(Sr.Attr)) {
      name = Sr.Name;
      info.IsLink = true;
    } else {
      info = ClassifyByName(Sr.Name, Options.Unpack, name);
    }
    // The filter sees the name with any security-copy suffix still in it, since that is removed
    // only further down.
    if (!Options.Filter.MatchesFilter(name)) return;
    ++Examined;
    info.Source = Sr.Name;
    info.FTimeStamp = Sr.TimeStamp();
    info.FSize = Sr.Size;
    switch (Options.BakMode) {
      case bmExclude:
        if (!IsBakCopyName(name, Options.BakSuffix)) List.Add(name, info);
        break;
      case bmInclude:
        // A file past the limit is dropped here but has already been counted in Examined.
        if (!(info.FTimeStamp < limit)) return;
        // With the suffix gone, "a.bak-2.txt" and "a.txt" compete under the same name, and the
        // newer one is kept.
        if (IsBakCopyName(name, Options.BakSuffix)) name = RemoveBakSuffix(name, Options.BakSuffix);
        List.AddOrKeepNewer(name, info);
        break;
      default: List.Add(name, info);
    }
  });
}

void PreviewDirectory(const QString &Base, const QString &Rel, const TDirectoryScanOptions &Options,
                      TDirectoryPreview &Preview, const TScanHooks &Hooks) {
  const QString dir = Rel.isEmpty() ? Base : JoinPath(Base, Rel);
  if (IsReparsePoint(dir)) return;
  if (Hooks.Status) Hooks.Status(dir);
  if (Hooks.Found) Hooks.Found(Preview.Lines.size());
  // The group line is appended before its count is known; its index is kept, not a reference,
  // because later appends may move the lines.
  const qsizetype group = Preview.Lines.size();
  Preview.Lines.append({QStringLiteral("*./") + Rel, 0});
  TCandidateList list;
  int examined = 0;
  QStringList subDirs;
  CollectFolderCandidates(dir, Options, list, examined, &subDirs, Hooks);
  list.Sort(Options.BakMode == bmInclude);
  for (const TCandidate &c : list.Items()) {
    Preview.Lines.append({PreviewFileLine(c.Name, c.Info), 0});
    ++Preview.Count;
    Preview.Size += c.Info.FSize;
  }
  // Only this folder's own files are counted here; Preview.Count and Preview.Size run on over all
  // folders.
  Preview.Lines[group].second = list.Count();
  if (Hooks.IsStopped() || !Options.SubDirs) return;
  for (const QString &sub : subDirs) {
    if (Hooks.IsStopped()) break;
    PreviewDirectory(Base, Rel.isEmpty() ? sub : Rel + u'/' + sub, Options, Preview, Hooks);
  }
}

QString DirectoryPreviewHint(const TDirectoryPreview &Preview,
                             const TDirectoryScanOptions &Options) {
  QString hint = PreviewHint(Preview.Count, Preview.Size);
  if (Options.BakMode == bmInclude)
    hint += QStringLiteral(" (≤ ") +
            ProgramFormatSettings.toString(Options.BakDate, QLocale::ShortFormat) + u')';
  return hint;
}
