#pragma once

// What the start of the main program shows to the user: the start screen,
// the notification-area icon with its balloons, the log viewer, the start
// dialog for a task file, the editors and the main window. The start-up and
// the start dispatcher decide headless; they reach the desktop only through
// this interface. The main window implements it; a start without a display
// uses TConsoleStartUi, which shows nothing and answers what it must on the
// terminal.

#include "StartRuns.h"

#include <QString>

class TTaskLogUi;
class UserInteraction;

// Answers of the start dialog for a backup task (as the single instance's).
enum TStartChoice : int {
  scStartBackup = 1,
  scCancel = 2,
  scEdit = 6,
  scControlPanel = 7,
};

// The first-start question: "Default" or "Import", and its check box
// "Customize the program preferences".
struct TFirstStartAnswer {
  enum TChoice { None, Default, Import } Choice = None;
  bool Customize = false;
};

// Pages of the tools page (restore, verify, clean-up lists), as the tool
// editors answer: 1 restore, 2 verify, 3 clean-up; 4 nothing was opened.
inline constexpr int ToolPageNone = 4;

class TStartUi {
 public:
  virtual ~TStartUi();

  // False when no window can be shown (no display): the interactive start
  // then ends with WindowsUnavailableText on the standard error output.
  virtual bool HasWindows() const = 0;
  virtual QString WindowsUnavailableText() const;
  // Message boxes and questions of the runs and of the end actions; nullptr
  // when nobody can be asked (errors then go to the standard error output).
  virtual UserInteraction *Dialogs() = 0;
  // The list window of a run's errors ("Show list of errors during
  // backup"); nullptr without windows.
  virtual TTaskLogUi *LogUi() { return nullptr; }

  // ---- Program initialisation
  // The settings file does not exist yet (and was not given on the command
  // line): default preferences, or import exported ones.
  virtual TFirstStartAnswer AskFirstStart() = 0;
  virtual void ImportSettings() = 0;
  // The preferences dialog on page Page (0 view, 3 copy options, ...).
  virtual void EditSettings(int Page) = 0;
  // A start without a run flag: the icon-style question when the
  // configuration file holds no icon style yet.
  virtual void AskIconStyle() = 0;
  // The start screen with its hint ("Starting batch processing" or
  // "Starting Corvane"), and its end.
  virtual void ShowStartScreen(const QString &Hint) = 0;
  virtual void CloseStartScreen() = 0;

  // ---- Notification area. Icon names: "status" (the normal or the error
  // icon, by the count of failed runs), "CIC", "VIC", "RIC" and the frames
  // of the animation ("BM0".."BM5", ...).
  // Shows the icon; with a Title a balloon with Title and Text.
  virtual void ShowTrayIcon(const QString &Icon, const QString &Title, const QString &Text) = 0;
  // A balloon at the icon (added when it is missing).
  virtual void ShowTrayNotification(const QString &Text) = 0;
  virtual void SetTrayFrame(const QString &Icon, const QString &Tip) = 0;
  virtual void DeleteTrayIcon() = 0;

  // ---- Windows of the interactive start
  // The log viewer on FileName (modal). False when it could not be shown.
  virtual bool ShowLog(const QString &FileName) = 0;
  // The start dialog for a backup task file: a TStartChoice; scCancel for a
  // missing file (reported by the dialog).
  virtual int ShowStartDialog(const QString &Title, const QString &TaskFile) = 0;
  // The task editor on TaskFile (first page). When a task comes back it is
  // made the current one of the backup-task list and the editor's settings
  // are saved; its file name is returned, else an empty text.
  virtual QString EditBackupTask(const QString &TaskFile) = 0;
  // The restore, verify or clean-up editor on a task file: 1, 2 or 3 for the
  // page of the tools page to show, ToolPageNone when nothing was opened.
  virtual int OpenToolTask(TToolKind Kind, const QString &TaskFile) = 0;
  // Shows the main window: with ToolsPage 1 to 3 that page of the tools
  // page, else the backup page with CurrentTask (when it exists) made the
  // current task of the list.
  virtual void ShowMainWindow(int ToolsPage, const QString &CurrentTask) = 0;
  // A task file that a later start handed over while a run was busy: opens
  // it in the editor of its kind and shows the fitting page.
  virtual void OpenTaskByExtension(const QString &TaskFile) = 0;
  // The program is about to end (or to shut down, log off): the windows
  // that hold a task (the task editor, the restore, verify and clean-up
  // windows) close as the user's close closes them, each through its save
  // question. False when the user stays with one (Cancel): nothing ends.
  virtual bool CloseTaskWindows() { return true; }
  // An information box (Caption, Text), and a Yes/No question (true: Yes).
  virtual void ShowInformation(const QString &Caption, const QString &Text) = 0;
  virtual bool AskYesNo(const QString &Caption, const QString &Text) = 0;

  // ---- The update check in the background
  virtual void AutoCheckForUpdate() {}
  virtual bool UpdateCheckBusy() const { return false; }
  virtual void StopUpdateCheck() {}
  virtual bool UpdateDialogsVisible() const { return false; }
};

// The start without a display: nothing is shown. The log viewer writes the
// log to the standard output; information and unanswerable questions are
// written to the standard error output (questions answer No); the first-start
// question answers "Default"; every window is unavailable.
class TConsoleStartUi : public TStartUi {
 public:
  bool HasWindows() const override { return false; }
  UserInteraction *Dialogs() override { return nullptr; }
  TFirstStartAnswer AskFirstStart() override;
  void ImportSettings() override {}
  void EditSettings(int) override {}
  void AskIconStyle() override {}
  void ShowStartScreen(const QString &) override {}
  void CloseStartScreen() override {}
  void ShowTrayIcon(const QString &, const QString &, const QString &) override {}
  void ShowTrayNotification(const QString &) override {}
  void SetTrayFrame(const QString &, const QString &) override {}
  void DeleteTrayIcon() override {}
  bool ShowLog(const QString &FileName) override;
  int ShowStartDialog(const QString &, const QString &) override { return scCancel; }
  QString EditBackupTask(const QString &) override { return {}; }
  int OpenToolTask(TToolKind, const QString &) override { return ToolPageNone; }
  void ShowMainWindow(int, const QString &) override {}
  void OpenTaskByExtension(const QString &) override {}
  void ShowInformation(const QString &Caption, const QString &Text) override;
  bool AskYesNo(const QString &Caption, const QString &Text) override;
};
