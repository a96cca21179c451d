#pragma once

// The frame of CvMailBackup: start-up, command line, settings and the
// unattended backup of "-force". The window comes on top of it.

#include "MailBackupRun.h"
#include "MailProfiles.h"

#include <QString>
#include <QStringList>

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
  QString Profile;  // the first argument that is no option
};

// Options start with "-" or "/"; any prefix of a keyword matches it.
TMailToolOptions ParseMailToolCommandLine(const QStringList &Args);

class TMailToolFrame {
 public:
  void Create(const QStringList &Args);
  // The unattended run when "-force" was given (then true).
  bool CheckForce();

  // The error box of the tool (a line on standard error when nobody can see it).
  void ShowError(const QString &Text) const;

  TMailToolOptions Options;
  TMailBackupState State;
  TProfileList ProfileList;
  bool ProfFound = false;
  QString TbApp;  // Thunderbird's folder of "profiles.ini", with trailing "/"
  QString AppPath, UserPath, IniName, CvPath;
};
