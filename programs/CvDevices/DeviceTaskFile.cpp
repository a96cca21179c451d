/*
 * Stores a device backup task and the program's own settings as INI files and reads them back.
 * Both pairs of functions use the [Config] section and leave the copy settings to
 * WriteCopySettings and ReadCopySettings. Values gather in the ini object, and UpdateFile, the
 * last call of each writer, finishes the file. A task file is written from scratch, whereas the
 * settings file is changed in place.
 */
#include "DeviceTaskFile.h"

#include "CvVersion.h"
#include "InitProg.h"
#include "IniFileUtils.h"
#include "NumberUtils.h"
#include "PathUtils.h"

#include <QFileInfo>

namespace {

const QString Config = QStringLiteral("Config");
const QString Directories = QStringLiteral("Directories");

// An empty field of ProgramVersionInfo is replaced by a built-in text, so neither entry depends on
// the version data being filled in.
void WriteProgramInfo(TUnicodeIniFile &Ini) {
  Ini.WriteProgramInfo(QStringLiteral("Program"), ProgramVersionInfo.InternalName.isEmpty()
                                                      ? QStringLiteral("CvDevices")
                                                      : ProgramVersionInfo.InternalName);
  Ini.WriteProgramInfo(QStringLiteral("Version"), ProgramVersionInfo.Version.isEmpty()
                                                      ? QStringLiteral(CV_VERSION_TEXT)
                                                      : ProgramVersionInfo.Version);
}

// Index 0 gives "Dir00" and 7 gives "Dir07". Writer and reader both build the key here, so the two
// stay in step.
QString DirKey(int Index) { return QStringLiteral("Dir") + IntToStrZero(Index, 2); }

}  // namespace

void WriteDeviceTask(const QString &FileName, const TDeviceTask &Task) {
  // The flag true starts with an empty file: otherwise folder keys of a longer earlier list would
  // stay behind.
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(FileName, true);
  WriteProgramInfo(ini);
  ini.WriteString(Config, QStringLiteral("DeviceName"), Task.DeviceName);
  ini.WriteString(Config, QStringLiteral("DeviceID"), Task.DeviceId);
  ini.WriteString(Config, QStringLiteral("Destination"), Task.Settings.Destination);
  WriteCopySettings(ini, Task.Settings);
  for (int i = 0; i < Task.Dirs.size(); ++i) ini.WriteString(Directories, DirKey(i), Task.Dirs[i]);
  ini.WriteInteger(Config, QStringLiteral("DirCount"), int(Task.Dirs.size()));
  ini.UpdateFile();
}

bool ReadDeviceTask(const QString &FileName, TDeviceTask &Task) {
  if (!QFileInfo(FileName).isFile()) return false;
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(FileName);
  Task.DeviceName = ini.ReadString(Config, QStringLiteral("DeviceName"), QString());
  Task.DeviceId = ini.ReadString(Config, QStringLiteral("DeviceID"), QString());
  Task.Settings.Destination = ini.ReadString(Config, QStringLiteral("Destination"), QString());
  ReadCopySettings(ini, Task.Settings);
  // The loop below appends, so folders of an earlier read must go first.
  Task.Dirs.clear();
  const int count = NumberedKeyCount(ini, Directories, QStringLiteral("Dir"),
                                     ini.ReadInteger(Config, QStringLiteral("DirCount"), 0));
  // Passing over an empty key closes the gap: Dir00=A, Dir01 empty and Dir02=C give two folders,
  // which a later write numbers Dir00 and Dir01.
  for (int i = 0; i < count; ++i) {
    const QString dir = ini.ReadString(Directories, DirKey(i), QString());
    if (!dir.isEmpty()) Task.Dirs << dir;
  }
  return true;
}

void WriteDeviceProgramSettings(const QString &FileName, const TDeviceProgramSettings &Values) {
  // Not cleared: the histories of the destination and the filter dialog
  // live in the same file.
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(FileName, false);
  WriteProgramInfo(ini);
  ini.WriteInteger(Config, QStringLiteral("Top"), Values.Position.y());
  ini.WriteInteger(Config, QStringLiteral("Left"), Values.Position.x());
  WriteCopySettings(ini, Values.Settings);
  ini.UpdateFile();
}

void ReadDeviceProgramSettings(const QString &FileName, TDeviceProgramSettings &Values) {
  if (!QFileInfo(FileName).isFile()) return;
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(FileName);
  // The present value is the default, so a missing key leaves that coordinate as the caller set
  // it.
  Values.Position.setY(ini.ReadInteger(Config, QStringLiteral("Top"), Values.Position.y()));
  Values.Position.setX(ini.ReadInteger(Config, QStringLiteral("Left"), Values.Position.x()));
  ReadCopySettings(ini, Values.Settings);
}

// Only the file name counts, not the task's folder: "/tasks/phone.dvj" gives "dv-phone.log".
QString DeviceTaskLogName(const QString &SettingsDir, const QString &TaskFile) {
  return JoinPath(SettingsDir,
                  QStringLiteral("dv-") +
                      SetFileExtension(QFileInfo(TaskFile).fileName(), QStringLiteral("log")));
}
