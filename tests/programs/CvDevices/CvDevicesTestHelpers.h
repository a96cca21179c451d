#pragma once

#include "DeviceBackupRun.h"
#include "DeviceTestHelpers.h"
#include "PortableDeviceUtils.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>

// A run view that keeps what it is told.
class RecordingView : public TDeviceRunView {
 public:
  void AddLogLine(const QString &Text, int Indent) override {
    Lines << QString(Indent, QLatin1Char(' ')) + Text;
  }
  void ShowLastDir(const QString &Text) override { LastDir = Text; }
  void ShowFileCount(const QString &Text) override { FileCount = Text; }
  void ProcessEvents() override {}

  QStringList Lines;
  QString LastDir;
  QString FileCount;
};

// The phone most tests back up, in a fresh folder of simulated devices:
//   Internal/DCIM/Camera/photo.jpg      (300001 bytes)
//   Internal/DCIM/Camera/clip.mp4
//   Internal/DCIM/notes.txt
//   Internal/Music/empty/               (no files)
//   Internal/Music/song.mp3
//   SD/Backup/old.gz                    (a device file that ends in .gz)
// every file dated 2020-09-13 12:26:40 UTC (Unix time 1600000000).
struct PhoneFixture {
  explicit PhoneFixture(const QString &ExtraIni = QString());
  // Opens the device (again) and reads its tree.
  TPortableDevice *Open();
  int Index(const QString &DevicePath) const;

  SimRoot Root;
  std::unique_ptr<TPortableDeviceManager> Manager;
  TPortableDevice *Device = nullptr;
  QString Out;  // a fresh destination folder
};

// The files below Dir ("a/b.txt" -> content), links as "-> target".
QMap<QString, QByteArray> TreeOf(const QString &Dir);
// The folders below Dir, relative, sorted.
QStringList FoldersOf(const QString &Dir);
