#pragma once

// Opening a restored copy through the desktop's application for it. The
// copy lies in the program's private temporary folder; opening never runs
// it: its execute bits are cleared first, and a program, a script or a
// desktop entry is opened only when the user agrees.

#include <QString>
#include <QStringList>

#include <functional>

struct TOpenFileHooks {
  // "May it be opened?" for a file that could run something; false: not.
  std::function<bool(const QString &Question)> Confirm;
  // Starts Program with Args (default: detached, never through a shell).
  std::function<bool(const QString &Program, const QStringList &Args)> Launch;
};

// True when Path is a program, a script ("#!") or a desktop entry.
bool MayRunSomething(const QString &Path);

// 0 opened; 1 the user declined; 2 the opener could not be started.
int OpenRestoredFile(const QString &Path, const TOpenFileHooks &Hooks);
