#pragma once

// Device backup tasks (".dvj") and the program's settings file
// ("CvDevices.ini"): UTF-16LE INI files with a [Unicode] section.
//
// A task file, section by section, each key in the order written:
//   [Unicode]     Encoding, Program, Version
//   [Config]      DeviceName, DeviceID, Destination, Overwrite, ArchBit,
//                 Compress, CompressAsZip, NoCompTypes, ..., DirCount
//   [FileFilter]  Regular, FilterMode, Filter
//   [TimeSlot]    TimeMode, Days, DayTime, DateFrom, DateTo
//   [Directories] Dir00, Dir01, ...: device paths of the selected folders
// "DeviceID" is the device's identity (USB vendor and product and its
// serial number, "mtp:18d1:4ee1:2A191FDH300CGR"): two phones of one name
// are told apart by it; task files without it find the device by name.

#include "DeviceBackupSettings.h"

#include <QPoint>
#include <QString>
#include <QStringList>

struct TDeviceTask {
  QString DeviceName;  // the friendly name shown for the device
  QString DeviceId;    // its identity; empty when not known
  TDeviceBackupSettings Settings;
  QStringList Dirs;  // the device paths of the selected folders, in selection order
};

// Writes the task, replacing the file once it is complete. Raises
// EFCreateError or EWriteError when it cannot.
void WriteDeviceTask(const QString &FileName, const TDeviceTask &Task);
// Reads a task file into Task. Settings start from what Task holds (a
// missing key keeps or defaults its value as ReadCopySettings says); the
// destination and the folders are replaced; a "Dir" key that is empty is
// passed over. False when the file does not exist.
bool ReadDeviceTask(const QString &FileName, TDeviceTask &Task);

// The program's own settings file.
struct TDeviceProgramSettings {
  QPoint Position{-1, -1};  // window top-left; -1: where the window system puts it
  TDeviceBackupSettings Settings;
};
void WriteDeviceProgramSettings(const QString &FileName, const TDeviceProgramSettings &Values);
void ReadDeviceProgramSettings(const QString &FileName, TDeviceProgramSettings &Values);

// The log file of an automatic run of a task: "dv-" + the task's file name
// with the extension "log", in SettingsDir.
QString DeviceTaskLogName(const QString &SettingsDir, const QString &TaskFile);
