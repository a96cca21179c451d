// Fuzz target: the readers of task files, which users exchange and which
// may come from anywhere: the INI reader (UTF-16 with or without a
// byte-order mark, UTF-8, the 8-bit code page) and the backup and restore
// task models on top of it. Any bytes must read into some task without a
// crash, a hang or a leak (the sanitizers watch).

#include "BackupTask.h"
#include "BackupTaskFile.h"
#include "IniFileUtils.h"
#include "RestoreTask.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  static QTemporaryDir dir;
  if (!dir.isValid()) return 0;
  const QString file = dir.filePath(QStringLiteral("task.buj"));
  {
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    f.write(reinterpret_cast<const char *>(Data), qint64(Size));
  }
  try {
    TMemIniFile ini(file);
    for (const QString &section : ini.ReadSections())
      for (const QString &key : ini.ReadSection(section)) {
        (void)ini.ReadString(section, key, QString());
        (void)ini.ReadInteger(section, key, 0);
        (void)ini.ReadDateTime(section, key, QDateTime());
      }
  } catch (...) {
    // A file that cannot be read is reported by an exception: an answer.
  }
  TBackupTaskModel task;
  QString error;
  (void)ReadTaskFile(task, file, true, iaQuiet, &error);
  TRestoreTask restore;
  (void)ReadRestoreTaskFile(file, restore, &error);
  return 0;
}
