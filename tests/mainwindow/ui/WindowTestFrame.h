#pragma once

// The program frame of a main window under test: the settings file Ini in
// the folder Dir (which stands for the settings and program folder), loaded.

#include "ProgramInit.h"

#include <QString>

inline TProgramFrame WindowTestFrame(const QString &Dir, const QString &Ini) {
  TSettingsLocation location;
  location.AppPfad = location.SettingsDir = Dir + "/";
  location.IniName = Ini;
  location.IniLoc = ilCommand;
  TProgramFrame frame = CreateProgramFrame(0, TStartOptions(), location);
  frame.Settings.LoadFromIni(Ini);
  return frame;
}
