/*
 * Tags subdirectories of an entry whose names or paths match its patterns, and tells how a
 * directory stands to the tags. ApplyDirMasks turns each pattern into a filter with
 * MakeDirPatternFilter and lets MarkMatchingDirs walk the folders on disk, adding to or removing
 * from SubDirList. Paths tagged here end in "/", which the prefix comparison in DirTagState builds
 * on.
 */
#include "BackupDirPatterns.h"

#include "BackupWalk.h"
#include "PathUtils.h"

bool MakeDirPatternFilter(const QString &Pattern, TTextFilter &Filter, bool &FullPath) {
  if (Pattern.isEmpty() || Pattern == QLatin1String("#")) return false;
  QString text = Pattern;
  bool regular = false;
  if (text.startsWith(u'#')) {
    // Tested before the removal: "##a" becomes the wildcard "#a", "#^a" the regular expression
    // "^a".
    regular = !text.startsWith(QLatin1String("##"));
    text.remove(0, 1);
  }
  Filter = TTextFilter(false, true);
  Filter.SetRegular(regular);
  Filter.SetMode(fmInclude);
  try {
    Filter.SetFilter(text);
  } catch (const EFilterError &) {
    return false;
  }
  FullPath = text.contains(u'/');
  return true;
}

void ApplyDirMasks(TExtensionList &Entry, bool Tag) {
  for (const QString &pattern : Entry.DirMask) {
    TTextFilter filter;
    bool fullPath = false;
    if (!MakeDirPatternFilter(pattern, filter, fullPath)) continue;
    MarkMatchingDirs(Entry.SPath, QString(), Tag, filter, fullPath, Entry.SubDirList);
  }
}

void MarkMatchingDirs(const QString &Root, const QString &Rel, bool Tag, const TTextFilter &Filter,
                      bool FullPath, TTagList &TagList) {
  // Linked subdirectories are never searched (see below); the root is
  // searched even when the source itself is given as a link.
  const QString d = AddTrailingDelimiter(JoinPath(Root, Rel));
  if (d.isEmpty()) return;
  std::vector<TDirItem> items;
  // A folder that cannot be read is passed over, and tags below it stay as they are.
  if (ReadDirItems(d, items, nullptr) != 0) return;
  for (const TDirItem &item : items) {
    if (!item.IsDir) continue;
    const QString q = d + item.Name + u'/';
    // A match ends the descent, as its tag covers everything below it. A matching link is tagged
    // too, though links are not searched.
    if (Filter.MatchesFilter(FullPath ? q : item.Name)) {
      if (Tag) {
        TagList.SetMark(TagList.Add(q, tagByPattern), tagByPattern);
      } else {
        TagList.Remove(q);
      }
    } else if (!item.Stat.IsLink()) {
      MarkMatchingDirs(Root, JoinPath(Rel, item.Name), Tag, Filter, FullPath, TagList);
    }
  }
}

TDirTagState DirTagState(const QString &Dir, const TTagList &TagList) {
  const QString dir = AddTrailingDelimiter(Dir);
  // Tags at or above Dir are looked for first, so a tagged directory that holds further tagged
  // ones is dtTagged and not dtPartial. The trailing "/" keeps "/a/bc/" from counting as below
  // "/a/b/".
  for (const TTagList::Row &r : TagList) {
    if (dir.startsWith(r.Path)) return dtTagged;
  }
  for (const TTagList::Row &r : TagList) {
    if (r.Path.startsWith(dir)) return dtPartial;
  }
  return dtUntagged;
}

void ClearFilterMarks(TExtensionList &Entry) {
  // The tags themselves stay; once DirMask is empty, ApplyDirMasks neither adds nor removes any.
  for (qsizetype i = 0; i < Entry.SubDirList.Count(); ++i) Entry.SubDirList.SetMark(i, tagByHand);
  Entry.DirMask.clear();
}

void DropUnknownDirMasks(TExtensionList &Entry, const QStringList &MaskExprs) {
  QStringList kept;
  for (const QString &m : Entry.DirMask)
    if (MaskExprs.contains(m)) kept << m;
  // Tags that a dropped pattern has set remain in SubDirList.
  Entry.DirMask = kept;
}
