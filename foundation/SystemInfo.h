#pragma once

// The description of the running system for the first line of every task
// log, and whether a screen reader runs.
//
// On Linux the name comes from os-release(5) ("/etc/os-release", else
// "/usr/lib/os-release"), the version numbers and the architecture from
// uname(2): SystemName is the distribution's PRETTY_NAME, SubVersion the
// kernel release, MajorVersion.MinorVersion.Build the kernel's version
// numbers. Service packs, product types and suite masks do not exist and
// stay 0.

#include "ExtSysUtils.h"

#include <QByteArray>
#include <QHash>
#include <QString>

class QDBusConnection;

struct TSysVersionInfo {
  QString SystemName;  // "Debian GNU/Linux 12 (bookworm)"
  QString SubVersion;  // "6.1.0-18-amd64"
  qint32 MajorVersion = 0;
  qint32 MinorVersion = 0;
  qint32 Build = 0;
  qint32 ServicePackMajor = 0;
  qint32 ServicePackMinor = 0;
  quint32 ProductType = 0;
  quint16 SuiteMask = 0;
  bool IsX64 = false;  // the machine is a 64-bit architecture
};

// What uname(2) tells.
struct TUnameInfo {
  QString SysName;  // "Linux"
  QString Release;  // "6.1.0-18-amd64"
  QString Machine;  // "x86_64"
};

// The key/value pairs of an os-release file (quotes and escapes removed).
QHash<QString, QString> ParseOsRelease(const QByteArray &Data);
// The system's os-release; empty when neither file can be read.
QHash<QString, QString> ReadOsRelease();
TUnameInfo ReadUname();

// Fills Info from an os-release and a uname record; false when uname gave
// nothing.
bool SysVersionInfoFrom(const QHash<QString, QString> &OsRelease, const TUnameInfo &Uname,
                        TSysVersionInfo &Info);
// The running system's description.
bool GetSysVersionInfo(TSysVersionInfo &Info);

// " " + the edition name of a Windows product type; empty for 0 and for
// unknown types (Linux reports none).
QString EditionText(quint32 ProductType);

// The version line of Info ("Debian GNU/Linux 12 (bookworm) (Version
// 6.1.0-18-amd64, Build 0, 64-bit Edition)"), translated.
QString SystemVersionText(const TSysVersionInfo &Info);
// The version line of the running system; empty when it cannot be read.
QString GetSystemVersionText();

// True when os-release names a server variant (VARIANT_ID holds "server").
bool IsServerOS();

// True when the desktop's accessibility bus (AT-SPI) reports a running
// screen reader; false without a session bus or without that service. The
// service is never started for the question.
bool IsScreenReaderActive();
bool IsScreenReaderActive(QDBusConnection &Bus);

// Formatting that never fails: the formatted text, or "Format error: " and
// the format.
inline QString FormatSafe(const QString &Format, std::initializer_list<FormatArg> Args) {
  return SafeFormat(Format, Args);
}
