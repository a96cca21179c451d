#pragma once

// A machine in a folder for the tests of drives and network paths.

#include "MountTable.h"
#include "VolumeInfo.h"

#include "TestEnv.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

// A machine in a folder: mount points are real folders below it, the mount
// table lists them, and /sys, /dev/disk, /run/udev and /etc hold what udev
// and the kernel would show for the devices.
class FakeMachine {
 public:
  FakeMachine() : Root(TestEnv::makeTempDir(QStringLiteral("machine"))) {}
  ~FakeMachine() { VolumeSystem::SetCurrent(nullptr); }

  // Adds a mount at Root + Point ("/" stays the real root) and returns its
  // mount point; MakeDir false leaves the folder missing.
  QString Mount(const QString &point, const QString &type, const QString &source,
                bool makeDir = true, quint32 major = 0, quint32 minor = 0) {
    const QString mp = point == QLatin1String("/") ? point : Root + point;
    if (makeDir) QDir().mkpath(mp);
    ++Id;
    Info += QByteArray::number(Id) + " 1 " + QByteArray::number(major ? major : 8) + ':' +
            QByteArray::number(minor ? minor : Id) + " / " + EscapeMountField(mp) +
            " rw,relatime shared:" + QByteArray::number(Id) + " - " + type.toUtf8() + ' ' +
            EscapeMountField(source) + " rw\n";
    return mp;
  }
  // A block device: its node, its sysfs entry below SysDevice and the udev links.
  void Device(const QString &name, const QString &sysDevice, const QString &label = {},
              const QString &uuid = {}, bool removable = false, const QByteArray &majmin = {}) {
    TestEnv::writeFile(Root + QStringLiteral("/dev/") + name, "");
    const QString dir = Root + QStringLiteral("/sys/devices/") + sysDevice;
    const bool partition = name.at(name.size() - 1).isDigit();
    QDir().mkpath(dir);
    if (partition) {
      TestEnv::writeFile(dir + QStringLiteral("/partition"), "1\n");
      TestEnv::writeFile(QFileInfo(dir).path() + QStringLiteral("/removable"),
                         removable ? "1\n" : "0\n");
    } else {
      TestEnv::writeFile(dir + QStringLiteral("/removable"), removable ? "1\n" : "0\n");
    }
    if (!majmin.isEmpty()) TestEnv::writeFile(dir + QStringLiteral("/dev"), majmin + '\n');
    QDir().mkpath(Root + QStringLiteral("/sys/class/block"));
    QFile::link(QStringLiteral("../../devices/") + sysDevice,
                Root + QStringLiteral("/sys/class/block/") + name);
    if (!label.isEmpty()) Link(QStringLiteral("by-label"), Encode(label), name);
    if (!uuid.isEmpty()) Link(QStringLiteral("by-uuid"), uuid, name);
  }
  void Udev(const QByteArray &majmin, const QByteArray &lines) {
    TestEnv::writeFile(Root + QStringLiteral("/run/udev/data/b") + QString::fromLatin1(majmin),
                       lines);
  }
  void Install() {
    TestEnv::writeFile(Root + QStringLiteral("/mountinfo"), Info);
    VolumeSystem::SetCurrent(
        std::make_shared<VolumeSystem>(Root, Root + QStringLiteral("/mountinfo")));
  }

  QString Root;

 private:
  // udev writes blanks and slashes of labels as \x20 and \x2f.
  static QString Encode(const QString &label) {
    QString out;
    for (const QChar c : label) {
      if (c == QLatin1Char(' ') || c == QLatin1Char('/'))
        out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
      else
        out += c;
    }
    return out;
  }
  void Link(const QString &kind, const QString &name, const QString &dev) {
    QDir().mkpath(Root + QStringLiteral("/dev/disk/") + kind);
    QFile::link(QStringLiteral("../../") + dev,
                Root + QStringLiteral("/dev/disk/") + kind + QLatin1Char('/') + name);
  }

  QByteArray Info;
  int Id = 0;
};
