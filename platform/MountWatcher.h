#pragma once

// Tells when file systems are mounted or unmounted (a USB drive plugged in
// or pulled, a share connected): the Linux side of the device-change
// message windows get. The kernel marks /proc/self/mountinfo readable with
// an exceptional condition (POLLPRI) whenever the mount table changes; the
// watcher then reads the table again and reports the mount points that came
// and went. A regular file given in place of mountinfo (a test fixture) is
// watched for changes of its content instead.

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class QFileSystemWatcher;
class QFile;
class QSocketNotifier;

class MountWatcher : public QObject {
  Q_OBJECT
 public:
  // Empty MountInfoFile: /proc/self/mountinfo.
  explicit MountWatcher(QObject *Parent = nullptr, const QString &MountInfoFile = {});
  ~MountWatcher() override;

  // Watches another file (the watch starts again).
  void SetMountInfoFile(const QString &MountInfoFile);
  QString MountInfoFile() const { return FFile; }

  // Reads the table and emits MountsChanged when mount points came or went;
  // the watch calls it, callers may too.
  void Check();
  QStringList MountPoints() const;

 signals:
  void MountsChanged(const QStringList &Added, const QStringList &Removed);

 private:
  void Start();
  void Stop();

  QString FFile;
  QSet<QString> FMounts;
  QFile *FProc = nullptr;
  QSocketNotifier *FNotifier = nullptr;
  QFileSystemWatcher *FWatcher = nullptr;
};
