#pragma once

// The program frame of CvStarter: its command line, where its settings
// live, its start-up, and the unattended run of "-force": the named groups
// one after the other, the run log "CvStarter.log", the error mail, and
// the end action (log off, shut down, restart, standby, hibernation).
//
// The frame holds what the main window shows and edits (the groups, the
// mail settings, the window's place); the window works on it, and an
// unattended run needs no window at all: it runs with the offscreen
// platform where there is no display.

#include "BackupConsts.h"
#include "StarterGroupRun.h"
#include "StarterSettings.h"

#include <QString>
#include <QStringList>

#include <memory>

class TSmtpMailer;

// The options of the command line. Options begin with "-" (or "/", when
// the text is no path); each is matched against the words of the table in
// order (abbreviations allowed, the first that matches wins): "force",
// "term", "logmode:<n>", "prompt", "lockscreen", "dark", "end:<mode>",
// "suspend:<mode>", "ini:<path>". Other arguments are group names; one may
// hold several separated by commas.
struct TStarterOptions {
  bool Force = false;      // run the named groups without the window and end
  bool TermProgs = false;  // ask all other programs to close first
  bool WriteLog = false;   // append the run log to "CvStarter.log"
  bool ActPrompt = false;  // ask how the run ends before it starts
  bool LockScreen = false;
  bool UseDarkMode = false;
  TDownMode LogOffMode = dmNone;
  TSuspendMode SuspendMode = smNone;
  bool HasIni = false;
  QString Ini;         // the value of "ini:"
  QString ConfigList;  // the group names, joined with ","
  QString LastTask;    // the first group argument
};
TStarterOptions ParseStarterCommandLine(const QStringList &Args);

// Where the settings of a start live.
struct TStarterLocation {
  QString SettingsDir;  // with trailing "/"
  QString IniName;      // the starter's settings file
  QString AIniPath;     // the folder of an absolute "ini:" (trailing "/"); else empty
  QString LogName;      // "CvStarter.log" beside the settings file
  QString MainIniName;  // the main program's settings file ("Corvane.ini")
};
// AppPath: the per-user settings folder. Without "ini:" the file is
// "CvStarter.ini" in the settings folder (the registry's "IniPath", else
// AppPath; created). An absolute "ini:" that ends with "/" or has no
// extension names a folder for "CvStarter.ini", which is also the settings
// folder and is passed on to the main program; a relative one names a file
// in AppPath (".ini" added without extension). Path placeholders are
// replaced first.
TStarterLocation StarterSettingsLocation(const TStarterOptions &Options, const QString &AppPath);

// The start of CvStarter before its frame: its language (with the network's
// text domain, for the mail it sends) and its icons.
void InitStarterProgram(const QStringList &Args);

class TStarterFrame {
 public:
  TStarterFrame();
  ~TStarterFrame();
  TStarterFrame(const TStarterFrame &) = delete;
  TStarterFrame &operator=(const TStarterFrame &) = delete;

  // The start-up (the main window's creation): versions, folders, the main
  // program, the command line, the settings file (taken over from an older
  // place when missing), the mail sender. Args without the program name.
  void Create(const QStringList &Args);

  // Called once everything exists. True: the program ends without showing
  // its window (an unattended run took place, or it could not start).
  bool CheckForce();

  // Runs the group at GroupIndex (StarterGroupRun.h); false when the user
  // dismissed an authorisation prompt.
  bool RunGroup(int GroupIndex, bool Interactive);

  // Writes the settings file (the window calls it when it closes and before
  // an interactive run); a write error is shown in an error box.
  void SaveSettings();

  // Appends the run log to LogName in Windows-1252 (UTF-8 when a line needs
  // more) with CR LF; two tries 2 s apart, else WriteLog becomes false.
  void WriteRunLog();
  // Asks every window of this user's other programs to close (a polite
  // request, as its close button; nothing is killed), except the desktop's
  // own and those of the programs this one runs under; waits up to
  // CloseWaitMs and logs the windows left open as errors. Under Wayland, or
  // without a display, it logs that it cannot.
  void TerminateAllPrograms();
  // The end action of an unattended run; a failure is shown (or, without a
  // display, written to the standard error output and the system log).
  void ShutdownAfterRun();
  void SuspendAfterRun();

  // ---- State (the main window's fields of the same names)
  QString ProgVersName;  // title and version
  QString ProgVersDate;  // the program file's date
  QString AppPath, UserPath, ProgPath;
  QString JobDir;  // where task files are offered
  QString CvPath;  // the main program; empty when it was not found
  QString IniName, AIniPath, LogName, MainIniName;
  TStarterOptions Options;
  TStarterSettings Settings;  // groups, mail settings, window place
  TRunLog Log;                // LogList, ErrCount
  int TaskIndex = -1;         // the group shown
  std::unique_ptr<TSmtpMailer> SmtpMailer;
  TGroupRunner Runner;

  // How long TerminateAllPrograms waits for windows to close.
  int CloseWaitMs = 10000;

 private:
  // An error box, or, where nobody could answer one (the offscreen
  // platform of an unattended run without display), standard error and
  // the system log.
  void ShowError(const QString &Text);
  void MailErrors();
};
