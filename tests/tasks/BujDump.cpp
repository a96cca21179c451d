// cv_buj_dump FILE.buj: reads a backup task file as the program does
// (without asking for missing media) and prints the task it holds.

#include "BackupTaskDump.h"
#include "BackupTaskFile.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QTextStream out(stdout), err(stderr);
  const QStringList args = app.arguments();
  if (args.size() != 2) {
    err << "usage: cv_buj_dump FILE.buj\n";
    return 2;
  }
  TBackupTaskModel task;
  QString error;
  if (!ReadTaskFile(task, args[1], true, iaNone, &error)) {
    err << "cannot read " << args[1] << (error.isEmpty() ? QString() : ": " + error) << '\n';
    return 1;
  }
  out << DumpTaskModel(task);
  return 0;
}
