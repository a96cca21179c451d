#pragma once

// Small routines of CvRestore: finding a zip archive inside a path, the
// names of packed backup files, a folder's time and attributes taken from
// another, a test for files with a suffix, keeping a window in the work area
// and loading a history combo box. None keeps state.
//
// Paths use "/" as separator; a place inside a zip archive is written as
// the archive's path followed by the inner path ("/b/a.zip/x/y.txt").

#include "CvRestoreRun.h"

#include <QDateTime>
#include <QPoint>
#include <QRect>
#include <QString>

class QComboBox;
class TMemIniFile;
struct TSearchRec;

// Walks Path upwards to the first component whose name ends with ".zip"
// (ignoring case; a folder named like an archive counts as one): true, Path
// := that component's full path, Inner := the rest below it (empty when
// Path itself is the archive). Otherwise false, Path unchanged, Inner empty.
bool SplitZipPath(QString &Path, QString &Inner);
// True when Path ends in ".zip" (Inner empty), or holds ".zip/" (first
// occurrence, ignoring case): Path := up to and including ".zip", Inner :=
// the rest.
bool ParseZipPath(QString &Path, QString &Inner);
bool IsZipPath(const QString &Path);

// Name without its ".gz"/".gze" (GzUnpack), ".zip" (ZipUnpack) or ".enc"
// (Decrypt) extension when the option is set; else unchanged.
QString StripPackExtension(const QString &Name, const TRestoreRunOptions &Options);

// Text with Count characters removed from Index (1-based).
QString StrDeleted(const QString &Text, int Index, int Count);
// A relative path without its first element ("a/b/c" -> "b/c"); absolute
// paths and paths of one element stay as they are.
QString RemoveFirstPathElement(const QString &Path);

// Sets only the last-write time of a file or folder (not following a link
// at Name) to Time (an instant). 0 or the system's error number.
int SetFileWriteTime(const QString &Name, const QDateTime &Time);
// Gives Name the last-write time and the attribute bits that Source (a
// search record of another file or folder) reports: the bits are added,
// none cleared. 0; the error number when the time could not be set; the
// negated error when the attributes could not be set.
int SetFileTimeAndAttr(const QString &Name, const TSearchRec &Source);
int SetFileTimeAndAttrXL(const QString &Name, const TSearchRec &Source);

// True when Folder holds a file whose name ends with Suffix (".enc" or
// "enc"; letters compared ignoring case).
bool FileWithSuffixExists(const QString &Folder, const QString &Suffix);

// The top-left corner that keeps Rect inside WorkArea with a margin of
// Margin pixels (a rectangle that reaches past the right or bottom edge is
// moved in, one at or beyond the left or top edge moved to the margin).
QPoint KeepRectInWorkArea(const QRect &WorkArea, const QRect &Rect, int Margin);

// Loads the items of Combo from the history section Section of Ini (at most
// MaxCount; below 0 the combo box's visible item count) and selects the
// first; the combo box's style stays as it is.
void ReadHistoryItems(const TMemIniFile &Ini, const QString &Section, QComboBox *Combo,
                      int MaxCount);
void LoadHistoryItems(const QString &IniName, const QString &Section, QComboBox *Combo,
                      int MaxCount);
