#pragma once

// The main window's commands around the preferences: the settings command
// (the preferences dialog, then saving and applying what changed), and the
// export and import of the settings and task files (SettingsExport.h).

#include <QString>

#include <functional>

class MainWindow;
class TProgramUpdates;

class TSettingsCommands {
 public:
  TSettingsCommands(MainWindow &Window, TProgramUpdates &Updates);

  // The preferences on page Page. On OK: a moved settings folder takes the
  // configuration file and the settings file along, changed update
  // settings go to "Corvane.cfg", the settings file is saved (with its
  // printer section), and the folders, the waiting time, the hints and the
  // icon style take effect (a changed icon style offers a restart). True
  // when the dialog was accepted.
  bool EditSettings(int Page);

  // "Export": asks, lets the user choose a folder, saves the settings and
  // writes "CvSave.zip" there; reports how many task files went in.
  void ExportSettings();
  // "Import": asks, with the option "Import program preferences", then
  // ImportSettings.
  void ImportSettingsClick();
  // Asks for an archive and imports its task files into the task folder,
  // with ImportPrefs also its settings (shown and confirmed first; they
  // then replace the settings file and are loaded, and their task folder
  // becomes the task folder in use). True when an archive was chosen.
  bool ImportSettings(bool ImportPrefs);

  // The printer section of the settings file into the settings.
  static void LoadPrinterSettings();

  // The file dialogs; tests replace them. The folder (start folder in,
  // chosen folder out) and the archive.
  std::function<bool(QString &Folder)> SelectExportFolder;
  std::function<bool(QString &Archive)> SelectImportArchive;

 private:
  MainWindow &FWindow;
  TProgramUpdates &FUpdates;
};
