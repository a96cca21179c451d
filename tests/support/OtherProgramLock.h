#pragma once

// Another program holding a classic POSIX record lock on a whole file (a
// second process, python3's fcntl.lockf) until the object goes: a read
// lock for "LOCK_SH", a write lock for "LOCK_EX".

#include <QProcess>
#include <QString>

namespace TestEnv {

class OtherProgramLock {
 public:
  OtherProgramLock(const QString &File, const char *Kind) {
    FProcess.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral("-c"),
                    QStringLiteral("import fcntl, sys\n"
                                   "f = open(sys.argv[1], 'r+')\n"
                                   "fcntl.lockf(f, fcntl.%1)\n"
                                   "print('locked', flush=True)\n"
                                   "sys.stdin.read()\n")
                        .arg(QLatin1String(Kind)),
                    File});
    FHeld = FProcess.waitForReadyRead(20000) &&
            FProcess.readAllStandardOutput().trimmed() == QByteArray("locked");
  }
  ~OtherProgramLock() { Release(); }
  OtherProgramLock(const OtherProgramLock &) = delete;
  OtherProgramLock &operator=(const OtherProgramLock &) = delete;

  // The lock was taken and is held.
  bool Held() const { return FHeld; }
  // Lets go of the lock: the other program ends. True once it has.
  bool Release() {
    if (FProcess.state() == QProcess::NotRunning) return true;
    FProcess.closeWriteChannel();
    FHeld = false;
    return FProcess.waitForFinished(20000);
  }

 private:
  QProcess FProcess;
  bool FHeld = false;
};

}  // namespace TestEnv
