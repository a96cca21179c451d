#pragma once

// The command line of CvRestore:
//   CvRestore [-dir | -sched] [-zip] [-path:FOLDER] [-dark] [FILE ...]
// "-dir" starts on the whole-directory page, "-sched" on the schedule page,
// "-zip" on the zip page; "-path:" names the base folder of the file
// arguments, or without files the source: a folder or a place inside a zip
// archive (with "-zip" the archive mask "*.zip" in the folder). Every other argument is a backup
// file: the first decides, a ".zip" archive opens the zip page, any other file makes its folder the
// source with the named files selected. Any argument at all starts on the selected-files page
// unless an option says otherwise.

#include <QString>
#include <QStringList>

// The source page the window starts on (key "Mode" of its settings).
enum TRestoreStartPage : qint32 {
  rpSettings = -1,  // command line only: the page of the settings
  rpFiles = 0,      // selected files
  rpDirectory = 1,  // whole directory
  rpSchedule = 2,   // files from schedule
};

struct TRestoreCommandLine {
  qint32 Mode = rpSettings;  // a TRestoreStartPage
  bool ZipMode = false;
  bool Dark = false;
  // The source folder (empty: the settings' one).
  QString Source;
  // The archive of the zip page, or "FOLDER/*.zip".
  QString ZipArchive;
  // The names of the files to select in the source folder.
  QStringList Files;
};

TRestoreCommandLine ParseRestoreCommandLine(const QStringList &Args);
