/*
 * Describes the running system from two sources, the os-release file and uname, and asks the
 * session bus whether a screen reader is on. The readers turn raw data into a hash and a
 * TUnameInfo, SysVersionInfoFrom merges both into a TSysVersionInfo without touching the system,
 * and SystemVersionText formats that record. Nothing is cached here, so every query reads its
 * sources again. Failures end in an empty text, an empty hash or false.
 */
#include "SystemInfo.h"

#include "SysInfoConsts.h"
#include "Translation.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QRegularExpression>

#include <sys/utsname.h>

using namespace SysInfoConsts;

namespace {

// A value of os-release: shell-like, optionally in double or single quotes,
// with backslash escapes inside double quotes.
QString unquote(const QString &raw) {
  // Trimming comes first so that blanks around the value cannot hide its quotes. The size tests
  // below keep a lone quote character from counting as both the opening and the closing one.
  const QString v = raw.trimmed();
  if (v.size() >= 2 && v.front() == QLatin1Char('\'') && v.back() == QLatin1Char('\''))
    return v.mid(1, v.size() - 2);
  if (v.size() >= 2 && v.front() == QLatin1Char('"') && v.back() == QLatin1Char('"')) {
    QString out;
    const QString inner = v.mid(1, v.size() - 2);
    for (qsizetype i = 0; i < inner.size(); ++i) {
      // Drops the backslash and takes the next character literally, so a\"b becomes a"b. A
      // backslash at the very end has nothing to escape and is kept.
      if (inner.at(i) == QLatin1Char('\\') && i + 1 < inner.size()) ++i;
      out += inner.at(i);
    }
    return out;
  }
  return v;
}

QString fromUts(const char *field) { return QString::fromLocal8Bit(field); }

}  // namespace

// Splits at the first "=" of each line, so a value may hold further ones: A="b=c" gives b=c under
// A. When a key occurs twice, the later line wins.
QHash<QString, QString> ParseOsRelease(const QByteArray &Data) {
  QHash<QString, QString> values;
  for (const QByteArray &rawLine : Data.split('\n')) {
    const QString line = QString::fromUtf8(rawLine).trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // Skips lines without "=" (-1) and lines with nothing before it (0).
    if (eq <= 0) continue;
    values.insert(line.left(eq).trimmed(), unquote(line.mid(eq + 1)));
  }
  return values;
}

// The first file that opens is used alone, even when it is empty; the two are never merged. With
// neither readable the hash is empty and SysVersionInfoFrom falls back to the uname data.
QHash<QString, QString> ReadOsRelease() {
  for (const char *path : {"/etc/os-release", "/usr/lib/os-release"}) {
    QFile f(QString::fromLatin1(path));
    if (f.open(QIODevice::ReadOnly)) return ParseOsRelease(f.readAll());
  }
  return {};
}

TUnameInfo ReadUname() {
  TUnameInfo u;
  struct utsname buf;
  // When the call fails the fields stay as constructed; SysVersionInfoFrom takes an empty SysName
  // as the sign of that.
  if (uname(&buf) == 0) {
    u.SysName = fromUts(buf.sysname);
    u.Release = fromUts(buf.release);
    u.Machine = fromUts(buf.machine);
  }
  return u;
}

bool SysVersionInfoFrom(const QHash<QString, QString> &OsRelease, const TUnameInfo &Uname,
                        TSysVersionInfo &Info) {
  // Resetting first means that a false return leaves no values of an earlier call in Info.
  // ProductType and ServicePackMajor are not assigned below and keep their initial values.
  Info = TSysVersionInfo();
  if (Uname.SysName.isEmpty()) return false;
  // Name by preference: PRETTY_NAME, then NAME with VERSION appended, then the uname system name.
  // VERSION without NAME is ignored.
  Info.SystemName = OsRelease.value(QStringLiteral("PRETTY_NAME"));
  if (Info.SystemName.isEmpty()) {
    Info.SystemName = OsRelease.value(QStringLiteral("NAME"));
    const QString version = OsRelease.value(QStringLiteral("VERSION"));
    if (!Info.SystemName.isEmpty() && !version.isEmpty())
      Info.SystemName += QLatin1Char(' ') + version;
  }
  if (Info.SystemName.isEmpty()) Info.SystemName = Uname.SysName;
  Info.SubVersion = Uname.Release;
  // "6.1.0-18-amd64": the leading numbers are major, minor and build.
  static const QRegularExpression numbers(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
  // Missing groups are captured as empty texts, which toInt turns into 0: "6.1-rc2" gives 6, 1 and
  // 0. A release that does not start with a digit leaves all three numbers at their initial
  // values.
  const QRegularExpressionMatch m = numbers.match(Uname.Release);
  if (m.hasMatch()) {
    Info.MajorVersion = m.captured(1).toInt();
    Info.MinorVersion = m.captured(2).toInt();
    Info.Build = m.captured(3).toInt();
  }
  const QString machine = Uname.Machine;
  // Names such as x86_64, aarch64 and ppc64le contain "64"; s390x and alpha are 64-bit too but do
  // not show it, so they are listed by name.
  Info.IsX64 = machine.contains(QLatin1String("64")) || machine == QLatin1String("s390x") ||
               machine == QLatin1String("alpha");
  return true;
}

bool GetSysVersionInfo(TSysVersionInfo &Info) {
  return SysVersionInfoFrom(ReadOsRelease(), ReadUname(), Info);
}

// The result starts with a space so it can directly follow the system name. An unlisted number
// gives an empty text without that space, so no gap is left in the formatted line.
QString EditionText(quint32 ProductType) {
  const char *name = nullptr;
  switch (ProductType) {
    case 1:
    case 28: name = rsUltimate; break;
    case 2:
    case 5: name = rsHomeBasic; break;
    case 3:
    case 26: name = rsHomePremium; break;
    case 4:
    case 27: name = rsEnterprise; break;
    case 6:
    case 16: name = rsBusiness; break;
    case 7: name = rsStandardFull; break;
    case 8: name = rsDatacenterFull; break;
    case 9: name = rsSmallBusiness; break;
    case 10: name = rsEnterpriseFull; break;
    case 11: name = rsStarter; break;
    case 12: name = rsDatacenterCore; break;
    case 13: name = rsStandardCore; break;
    case 14: name = rsEnterpriseCore; break;
    case 15: name = rsEnterpriseItanium; break;
    case 17: name = rsWebServer; break;
    case 18: name = rsCluster; break;
    case 19: name = rsHomeServer; break;
    case 20: name = rsStorageExpress; break;
    case 21: name = rsStorageStandard; break;
    case 22: name = rsStorageWorkgroup; break;
    case 23: name = rsStorageEnterprise; break;
    case 24: name = rsEssentialServer; break;
    case 25: name = rsSmallBusinessPremium; break;
    case 29: name = rsWebServerCore; break;
    case 30: name = rsEssentialManagement; break;
    case 31: name = rsEssentialSecurity; break;
    case 32: name = rsEssentialMessaging; break;
    case 33: name = rsServerFoundation; break;
    case 34: name = rsHomePremiumServer; break;
    case 35: name = rsEssentialNoHyperV; break;
    case 42: name = rsHyperV; break;
    case 48:
    case 49: name = rsProfessional; break;
    case 103: name = rsProfessionalMedia; break;
    case 0xABCDABCDu: name = rsUnlicensed; break;
    default: return {};
  }
  return QLatin1Char(' ') + cvTranslate(name);
}

QString SystemVersionText(const TSysVersionInfo &Info) {
  const QString bitness = cvTranslate(Info.IsX64 ? rs64Bit : rs32Bit);
  const QString edition = EditionText(Info.ProductType);
  // A non-empty SubVersion takes precedence and replaces major and minor; a service pack is not
  // shown then. SysVersionInfoFrom puts the whole kernel release there, so "6.1.0-18-amd64" reads
  // "Version 6.1.0-18-amd64, Build 0".
  if (!Info.SubVersion.isEmpty())
    return FormatSafe(cvTranslate(rsVersionSub),
                      {Info.SystemName, edition, Info.SubVersion, Info.Build, bitness});
  const char *format = Info.ServicePackMajor != 0 ? rsVersionServicePack : rsVersionPlain;
  // One list serves both formats; they address it by index, so moving an entry here changes what
  // they print.
  return FormatSafe(cvTranslate(format),
                    {Info.SystemName, edition, Info.MajorVersion, Info.MinorVersion, Info.Build,
                     Info.ServicePackMajor, bitness});
}

QString GetSystemVersionText() {
  TSysVersionInfo info;
  if (!GetSysVersionInfo(info)) return {};
  return SystemVersionText(info);
}

// A substring test ignoring case; without a VARIANT_ID entry the value is empty and the answer
// false.
bool IsServerOS() {
  return ReadOsRelease()
      .value(QStringLiteral("VARIANT_ID"))
      .contains(QLatin1String("server"), Qt::CaseInsensitive);
}

bool IsScreenReaderActive(QDBusConnection &Bus) {
  if (!Bus.isConnected()) return false;
  // The AT-SPI bus launcher keeps the desktop's accessibility state; the
  // toolkits (Qt among them) read the same property.
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  call << QStringLiteral("org.a11y.Status") << QStringLiteral("ScreenReaderEnabled");
  // Asking must not launch the accessibility service; if it is not running, the call fails and the
  // answer is false.
  call.setAutoStartService(false);
  // Blocks the calling thread for at most 1000 ms; a timeout comes back as an error message, which
  // the type test below turns into false.
  const QDBusMessage reply = Bus.call(call, QDBus::Block, 1000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
  // Properties.Get wraps its value in a D-Bus variant, so it is unpacked twice. A reply of another
  // type yields an empty variant, which reads as false.
  return qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toBool();
}

bool IsScreenReaderActive() {
  // A screen reader always runs with a session bus. Without one, asking
  // would make the bus library try to launch a bus of its own.
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  // A set bus address is enough. Without one, the socket "bus" in the runtime directory must
  // exist, for example /run/user/1000/bus.
  if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") &&
      (runtime.isEmpty() || !QFile::exists(QString::fromLocal8Bit(runtime) + "/bus")))
    return false;
  QDBusConnection bus = QDBusConnection::sessionBus();
  return IsScreenReaderActive(bus);
}
