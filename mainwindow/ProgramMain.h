#pragma once

// The main program Corvane from its start to its end (RunMainProgram), and
// what it needs of its windows when it has a display (TProgramWindows).
//
// The windows and everything they bring (Qt Widgets and Gui, the window
// system, fonts, images) are a library of their own that the program loads
// only when it shows windows: a batch run from cron or a scheduled job,
// without a display, starts without them, and spends no time loading what
// it never uses.

#include "StartRuns.h"

#include <QCoreApplication>

#include <memory>

class TAutoBackups;
class TInstanceHandler;
class TProgramEnd;
class TStartDispatcher;
class TStartUi;
struct TProgramFrame;

// The main window's part of a start, in the order RunMainProgram calls it.
class TRestoreUi;

class TProgramWindows {
 public:
  virtual ~TProgramWindows();
  // The application of a program with windows.
  virtual std::unique_ptr<QCoreApplication> CreateApplication(int &argc, char **argv) = 0;
  // The start dialog of a later start, before any window of the program
  // exists: the answer (TStartDialogAnswer) for the backup task TaskFile.
  virtual int ShowLaterStartDialog(const QString &TaskFile) = 0;
  // Makes the main window for the program's frame (not shown yet).
  virtual void MakeWindow(TProgramFrame &Frame) = 0;
  // The window as the start's user interface.
  virtual TStartUi &Ui() = 0;
  // What a later start hands over while the window starts up; Release
  // gives it to the ready window.
  virtual TInstanceHandler *StartingHandler() = 0;
  virtual void ReleaseStarting() = 0;
  // After the program's initialisation, before the automatic backups.
  virtual void LoadPrinterSettings() = 0;
  virtual TSelectTimeSlotFunc SelectTimeSlot() = 0;
  virtual TMakeProgressFunc MakeProgress() = 0;
  // The scan window, password prompts and file-list confirmations of
  // restore, verify and clean-up runs that may ask.
  virtual TRestoreUi *RestoreUi() = 0;
  // The window joins the program's end, dispatcher, runs and the timer of
  // the automatic backups, and shows itself.
  virtual void Attach(TProgramEnd &End, TStartDispatcher &Dispatcher, const TStartRuns &Runs,
                      TAutoBackups &AutoBackups, TProgramFrame &Frame) = 0;
  // The handler of the requests of later starts once the window is ready.
  virtual TInstanceHandler *InstanceHandler() = 0;
  // The program ends: the window and the tool windows save their settings.
  virtual void ProgramEnding() = 0;
  // The window goes, before the program ends.
  virtual void DestroyWindow() = 0;
};

// Whether this start shows windows: a display is there (DISPLAY or
// WAYLAND_DISPLAY) and no test switch asks for none.
bool StartWantsWindows();

// The whole start; Windows (null: none) when it shows windows. The exit
// code of the program.
int RunMainProgram(int argc, char **argv, TProgramWindows *Windows);

// The entry point of the window library: a new TProgramWindows.
extern "C" TProgramWindows *CorvaneProgramWindows();
using TProgramWindowsEntry = TProgramWindows *(*)();
