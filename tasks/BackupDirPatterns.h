#pragma once

// Directory patterns: the task's predefined patterns (MaskExprs) that tag
// subdirectories of an entry by name, so that directories made later are
// tagged too whenever the patterns are applied again. Tags mean what the
// entry's mode says: "All except tagged" leaves the tagged subtrees out,
// "Tagged only" takes only them.
//
// Pattern syntax: "#" followed by anything but "#" is a regular expression
// (the "#" not part of it); "##..." is a wildcard pattern that starts with
// one "#"; anything else is a wildcard pattern. "|" separates alternatives;
// names compare ignoring case. A pattern that holds "/" is matched against
// the full path of a directory with its trailing "/", any other against the
// directory's name. An empty pattern and "#" alone are skipped.
//
// The editor's tree of subdirectories shows the tags of the same list; the
// tree itself is a widget, the rules of its states are here.

#include "BackupTask.h"
#include "TextFilter.h"

#include <QString>

// The filter of one pattern; false for a pattern that is skipped (empty, "#"
// alone, or one whose filter cannot be set up, such as a broken regular
// expression). FullPath: the pattern is matched against full paths.
bool MakeDirPatternFilter(const QString &Pattern, TTextFilter &Filter, bool &FullPath);

// Applies (Tag) or takes off (not Tag) every pattern of the entry's DirMask
// below its SPath.
void ApplyDirMasks(TExtensionList &Entry, bool Tag);

// The search of one pattern below Root + Rel: every subdirectory that
// matches is tagged with the mark tagByPattern (Tag) or untagged (not Tag)
// and not searched further; the others are searched. Symbolic links are
// never searched.
void MarkMatchingDirs(const QString &Root, const QString &Rel, bool Tag, const TTextFilter &Filter,
                      bool FullPath, TTagList &TagList);

// State of a directory in the tree: tagged itself or below a tagged one
// (dtTagged), holding a tagged directory below it (dtPartial), or neither.
enum TDirTagState : qint32 { dtUntagged, dtTagged, dtPartial };
TDirTagState DirTagState(const QString &Dir, const TTagList &TagList);

// Sets every pattern mark of the tag list to tagByHand and empties the
// entry's DirMask: tagging by hand ends the automatic application of
// patterns for the entry.
void ClearFilterMarks(TExtensionList &Entry);

// Drops the patterns of the entry's DirMask that the task's list no longer
// holds (the task's list may have changed since the entry applied them).
void DropUnknownDirMasks(TExtensionList &Entry, const QStringList &MaskExprs);
