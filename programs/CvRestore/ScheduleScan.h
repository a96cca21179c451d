#pragma once

// The choice of what a restore from an alternating schedule takes: every
// backup of the schedule lies in a cycle directory of its own below one
// folder; for every relative file name found in the scanned cycle
// directories the newest version written before the end of the chosen day
// is taken. Symbolic links to folders are never entered; a link among the
// files is a candidate of its own kind and is restored as a link.

#include "FileUtils.h"
#include "ScheduleCandidates.h"
#include "TextFilter.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <functional>

// What a scan reports and asks while it runs (all optional).
struct TScanHooks {
  std::function<bool()> Stopped;                // true: the scan ends
  std::function<void()> WaitWhilePaused;        // called before each entry
  std::function<void(const QString &)> Status;  // the folder being scanned
  std::function<void(int)> Found;               // number of candidates so far

  bool IsStopped() const { return Stopped && Stopped(); }
  void Wait() const {
    if (WaitWhilePaused) WaitWhilePaused();
  }
};

// A folder of the scanned tree: a directory that is no symbolic link. Links,
// to folders as to files, are restored as links and never entered.
bool IsFolderEntry(const TSearchRec &Sr);

// Calls Visit for every entry of Dir matching Mask (all attributes) except
// "." and "..", in the order the scan returns them, while Hooks does not
// say stop.
void ForEachEntry(const QString &Dir, const QString &Mask, const TScanHooks &Hooks,
                  const std::function<void(const TSearchRec &)> &Visit);

struct TScheduleScanOptions {
  QString Source;                           // the folder holding the cycle directories
  QString DirMask = QStringLiteral("*.*");  // which cycle directories
  QString DriveMask;        // not empty: only these directories inside each cycle directory
  bool OnlySelDir = false;  // only the relative directory SelDir ...
  QString SelDir;
  bool SelSubDirs = true;  // ... and, with this, its subtree
  TUnpackOptions Unpack;
  TTextFilter Filter{true};
  QDate Date;  // versions written before the end of this day count
};

// The first instant after the local day Date: its following midnight, so a
// day of 23 or 25 hours at a change of daylight-saving time ends where the
// calendar says.
QDateTime DayEnd(const QDate &Date);

// A relative directory as the scan compares it: no trailing and no leading
// "/".
QString NormaliseSelDir(const QString &Dir);

// Fills List (emptied first) with the newest version of every name. False
// when the scan was stopped.
bool ScanSchedule(const TScheduleScanOptions &Options, TCandidateList &List,
                  const TScanHooks &Hooks = {});
