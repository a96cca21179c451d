#pragma once

// The starter's settings file "CvStarter.ini": the window's place, the
// group shown last, the error mail's settings and the groups. Written as a
// Unicode INI file (UTF-16LE), through a temporary file renamed over the
// old one; with mode 0600 while it holds the mail password.
//
// [Config]  "Top", "Left", "Height", "Width", "LastTask", "LastDir",
//           "TaskCount" (the number of group sections)
// [Mail]    the error mail (StarterMail.h)
// [TaskNN]  one per group, NN from "00" (at least two digits): "Description",
//           "LogDirectory", "Username", "Password" (always empty), "PasswordPrompt",
//           "NoSplash", "PlaySound", "Parallel", "RunAs", "StartDelay",
//           "WaitTime", "StatusWindow", "Count", "TaskFileNN" (the task file;
//           "#" in front: unchecked)
// [Applications]  the application launcher's own keys; kept as they are.
//
// Account passwords of earlier versions ("Password", "Pwd" of a group) are
// read and dropped: the next save writes them empty. Sections of groups that
// were deleted are removed by the save.

#include "StarterGroups.h"
#include "StarterMail.h"

#include <QString>

class TMemIniFile;

struct TStarterSettings {
  // The main window's place and client size; the reading keeps the values
  // given for missing keys (the window's design position).
  int Top = -1;
  int Left = -1;
  int Height = 0;
  int Width = 0;
  QString LastTask;  // the group shown last
  QString LastDir;   // where task files were chosen last
  TStarterMailData MailData;
  TGroupList Groups;
};

// The section name of group N: "Task" and N in at least two digits.
QString GroupSectionName(int N);

// Reads the file (an absent file reads as empty). ReadLastTask false keeps
// Settings.LastTask (a group named on the command line). Task entries of
// files that no longer exist are dropped. Raises EFOpenError when the file
// exists and cannot be read.
void ReadStarterSettings(const QString &IniName, TStarterSettings &Settings, bool ReadLastTask);
// The groups alone, from an open file.
TGroupList ReadStarterGroups(const TMemIniFile &IniFile);

// Writes the whole file from Settings, keeping the sections of others
// ("Applications"). Raises EWriteError (or EFCreateError) when the file
// cannot be written.
void SaveStarterSettings(const QString &IniName, TStarterSettings &Settings);
