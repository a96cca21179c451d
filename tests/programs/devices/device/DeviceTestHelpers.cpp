/*
 * Lays out a temporary folder tree that stands for simulated devices, runs a copy thread to its
 * end with the event loop alive, and makes repeatable test bytes.
 */
#include "DeviceTestHelpers.h"

#include "TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

SimRoot::SimRoot() : FPath(TestEnv::makeTempDir(QStringLiteral("devices"))) {}

void SimRoot::AddDevice(const QString &Folder, const QString &IniText) {
  TestEnv::writeFile(FPath + "/" + Folder + "/device.ini", IniText.toUtf8());
}

void SimRoot::AddFolder(const QString &RelPath) { QDir().mkpath(FPath + "/" + RelPath); }

void SimRoot::AddFile(const QString &RelPath, const QByteArray &Data, qint64 MTime) {
  const QString path = FPath + "/" + RelPath;
  TestEnv::writeFile(path, Data);
  // Access and modification time both get MTime, in whole seconds, so tests can compare exact
  // values.
  struct timespec times[2] = {{MTime, 0}, {MTime, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

bool RunCopy(TCopyThread &Thread, int TimeoutMs) {
  Thread.Start();
  QElapsedTimer timer;
  timer.start();
  while (!Thread.Done()) {
    if (timer.elapsed() > TimeoutMs) return false;
    Thread.WaitFor(1);
    QCoreApplication::processEvents();
  }
  return true;
}

QByteArray PatternBytes(int Size, int Seed) {
  QByteArray data(Size, Qt::Uninitialized);
  quint32 x = quint32(Seed) * 2654435761u + 1;
  for (int i = 0; i < Size; ++i) {
    // Unsigned wrap-around is defined, so equal Size and Seed give equal bytes; the low bits
    // repeat quickly, hence the shift.
    x = x * 1103515245u + 12345u;
    data[i] = char(x >> 16);
  }
  return data;
}
