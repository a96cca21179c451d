#pragma once

#include "ExtFileToolsCopyThread.h"

#include <QByteArray>
#include <QString>

// A folder of simulated devices (PortableDeviceSimulated.h) in a fresh
// temporary folder.
class SimRoot {
 public:
  SimRoot();
  const QString &Path() const { return FPath; }
  // A device folder with a device.ini of these lines.
  void AddDevice(const QString &Folder, const QString &IniText);
  void AddFolder(const QString &RelPath);
  // A file below the root ("phone/Internal/DCIM/a.jpg") with that
  // modification time (Unix seconds).
  void AddFile(const QString &RelPath, const QByteArray &Data, qint64 MTime = 1600000000);

 private:
  QString FPath;
};

// Starts Thread and waits for Done while processing events, as the device
// program does; false when it is not done after TimeoutMs.
bool RunCopy(TCopyThread &Thread, int TimeoutMs = 60000);

// Bytes that do not compress to nothing.
QByteArray PatternBytes(int Size, int Seed = 1);
