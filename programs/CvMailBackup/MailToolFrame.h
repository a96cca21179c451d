#pragma once

// The frame of CvMailBackup: start-up, command line, settings and the
// unattended backup of "-force" with the end of the session it may ask
// for. The window (MailToolWindow.h) sits on top of it.

#include "BackupConsts.h"
#include "MailBackupRun.h"
#include "MailProfiles.h"
#include "ProgramRun.h"

#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>

struct TMailToolOptions {
  bool Force = false;
  QString Ini;      // "-ini:"
  QString TaskDir;  // "-taskdir:"
  QString BackupDir;
  qint32 LogMode = -1;
  QString LogDir;
  QString Exclude;
  qint32 Prompt = 1;
  qint32 Wait = 5;
  bool Dark = false;
  TDownMode LogOffMode = dmNone;  // "-end:"
  bool LockScreen = false;        // "-end:lockdown"
  TSuspendMode SuspendMode = smNone;
  QString Profile;  // the first argument that is no option
};

// Options start with "-" or "/"; any prefix of a keyword matches it, the
// keywords tried in a fixed order.
TMailToolOptions ParseMailToolCommandLine(const QStringList &Args);

class TMailToolFrame {
 public:
  void Create(const QStringList &Args);
  // The unattended run when "-force" was given (then true).
  bool CheckForce();
  // The process exit code of that run: 6 when the backup folder was refused
  // before anything was written (the task as it stands cannot run), else 0;
  // the main program's own result is reported as a message.
  int ForceExitCode = 0;
  // False, with the error shown, when no profile was found, the main
  // program is missing or the task folder cannot be made.
  bool CheckPrerequisites() const;
  // Writes the settings file (the window's state and position); the error
  // is shown.
  void SaveSettings(QPoint WindowPos);

  // The error box of the tool: ErrorBox when the window set one, else a box
  // with the program's name (a line on standard error when nobody can see it).
  void ShowError(const QString &Text) const;
  std::function<void(const QString &Text)> ErrorBox;

  TMailToolOptions Options;
  TMailBackupState State;
  TProfileList ProfileList;
  bool ProfFound = false;
  QString TbApp;  // Thunderbird's folder of "profiles.ini", with trailing "/"
  QString AppPath, UserPath, IniName, CvPath, SettingsDir, MainIni;
  QString ProgVersName, ProgVersDate;
  // The stored window position ("Top", "Left"); (-1, -1) when none.
  QPoint WindowPos{-1, -1};
  // How the main program runs (tests give the stand-in's environment).
  TRunOptions RunOptions;

 private:
  void EndSession() const;
};
