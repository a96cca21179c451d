/*
 * Builds the simulated phone below a temporary root and reads folders on disk back as values that
 * a test can compare whole. The constructor writes the device description and the files first and
 * calls Open last, because Open reads the tree as it stands at that moment. A test that changes
 * the root afterwards has to call Open again before the device's content shows the change.
 */
#include "CvDevicesTestHelpers.h"

#include "PortableDeviceSimulated.h"
#include "PortableDeviceUtilsContent.h"
#include "TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <gtest/gtest.h>

PhoneFixture::PhoneFixture(const QString &ExtraIni)
    : Out(TestEnv::makeTempDir(QStringLiteral("out"))) {
  Root.AddDevice(
      QStringLiteral("phone"),
      QStringLiteral("[Device]\nName=Phone\nManufacturer=Google\nSerial=P1\n"
                     "Vendor=18D1\nProduct=4EE1\nPowerSource=0\nPowerLevel=76\nType=3\n") +
          ExtraIni);
  Root.AddFile(QStringLiteral("phone/Internal/DCIM/Camera/photo.jpg"), PatternBytes(300001));
  Root.AddFile(QStringLiteral("phone/Internal/DCIM/Camera/clip.mp4"), PatternBytes(5000, 2));
  Root.AddFile(QStringLiteral("phone/Internal/DCIM/notes.txt"), "notes\n");
  Root.AddFolder(QStringLiteral("phone/Internal/Music/empty"));
  Root.AddFile(QStringLiteral("phone/Internal/Music/song.mp3"), PatternBytes(7000, 3));
  Root.AddFile(QStringLiteral("phone/SD/Backup/old.gz"), "not really gzip");
  Open();
}

TPortableDevice *PhoneFixture::Open() {
  Device = nullptr;
  // The manager is made by the first call and kept; later calls only refresh it.
  if (!Manager)
    Manager = std::make_unique<TPortableDeviceManager>(
        std::make_unique<SimulatedDeviceBackend>(Root.Path()));
  Manager->Refresh();
  Device = Manager->GetDeviceByName(QStringLiteral("Phone"));
  EXPECT_NE(Device, nullptr);
  // EXPECT_NE records a failure and goes on, so a null device can still arrive here.
  if (Device) Device->Content()->Refresh();
  return Device;
}

int PhoneFixture::Index(const QString &DevicePath) const {
  // Needs an open Device. A path that is not found fails the test, but its negative index is still
  // returned.
  const int index = Device->Content()->GetObjectIndexByPath(DevicePath);
  EXPECT_GE(index, 0) << DevicePath.toStdString();
  return index;
}

QMap<QString, QByteArray> TreeOf(const QString &Dir) {
  // QMap keeps its keys sorted, so keys() can be compared with a list in name order.
  QMap<QString, QByteArray> files;
  QDirIterator it(Dir, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo info(path);
    files.insert(QDir(Dir).relativeFilePath(path), info.isSymLink()
                                                       ? "-> " + info.symLinkTarget().toUtf8()
                                                       : TestEnv::readFile(path));
  }
  return files;
}

QStringList FoldersOf(const QString &Dir) {
  QStringList folders;
  QDirIterator it(Dir, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) folders << QDir(Dir).relativeFilePath(it.next());
  // The iterator promises no order.
  folders.sort();
  return folders;
}
