/*
 * Compares the details read from a certificate's DER bytes with what the openssl program prints
 * for the same certificate. One helper creates a key and certificate in a temporary directory and
 * leaves cert.der there, so that the other can ask openssl about that very file. Tests that need
 * openssl skip themselves when it is missing; the checks of a fresh record and of the fingerprint
 * text run without it.
 */
#include "PeerCert.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QTimeZone>

using namespace TestEnv;

namespace {

// A self-signed certificate made by openssl; its DER form.
QByteArray makeCertificate(const QString &dir, const QString &serial, const QString &subject) {
  // The names are fixed, so a second call for the same directory replaces the first certificate.
  // Callers rely on finding cert.der there.
  const QString key = dir + QStringLiteral("/key.pem");
  const QString pem = dir + QStringLiteral("/cert.pem");
  const QString der = dir + QStringLiteral("/cert.der");
  // "-nodes" leaves the key without a pass phrase, so openssl does not stop to ask for one;
  // "-utf8" makes it read the "Ü" of a subject as UTF-8.
  RunResult r = run(QStringLiteral("openssl"),
                    {"req", "-utf8", "-x509", "-newkey", "ed25519", "-nodes", "-keyout", key,
                     "-out", pem, "-subj", subject, "-days", "30", "-set_serial", serial});
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();
  r = run(QStringLiteral("openssl"), {"x509", "-in", pem, "-outform", "DER", "-out", der});
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();
  return readFile(der);
}

// The value behind "=" in openssl's answer "name=value".
QString opensslField(const QString &der, const QStringList &args) {
  RunResult r = run(QStringLiteral("openssl"),
                    QStringList{"x509", "-inform", "DER", "-in", der, "-noout"} + args);
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();
  const QString out = QString::fromUtf8(r.out).trimmed();
  // Without a "=" indexOf gives -1, and the whole answer is returned.
  return out.mid(out.indexOf(QLatin1Char('=')) + 1);
}

}  // namespace

TEST(PeerCert, RecordAgreesWithOpenssl) {
  if (!haveProgram(QStringLiteral("openssl"))) GTEST_SKIP() << "openssl missing";
  const QString dir = makeTempDir();
  const QByteArray der =
      makeCertificate(dir, QStringLiteral("4660"), QStringLiteral("/C=DE/O=Übung Ltd/CN=Test CA"));
  const QString derFile = dir + QStringLiteral("/cert.der");
  TCerticateInfo info;
  ASSERT_TRUE(CertificateInfoFromDer(der, QStringLiteral("ftp.example.org"), info));
  EXPECT_EQ(info.Server, QStringLiteral("ftp.example.org"));
  EXPECT_EQ(info.Version, 3);
  EXPECT_EQ(info.SerialNumber, 4660);
  EXPECT_EQ(info.Issuer, QStringLiteral("/C=DE/O=Übung Ltd/CN=Test CA"));
  EXPECT_EQ(info.Fingerprint, opensslField(derFile, {"-fingerprint", "-md5"}).toLower());
  EXPECT_EQ(info.Sha256Fingerprint, opensslField(derFile, {"-fingerprint", "-sha256"}).toLower());
  // Each of the 32 bytes takes two digits and a colon, less the last colon: 95 characters.
  EXPECT_EQ(info.Sha256Fingerprint.size(), 32 * 3 - 1);
  // "Jan  6 12:00:00 2027 GMT"
  const QString end = opensslField(derFile, {"-enddate"}).simplified();
  // The quoted 'GMT' is matched as plain text and sets no zone, so the result is in local time.
  // Setting UTC afterwards keeps the clock reading: 12:00 stays 12:00, now in UTC.
  QDateTime until = QLocale::c().toDateTime(end, QStringLiteral("MMM d HH:mm:ss yyyy 'GMT'"));
  until.setTimeZone(QTimeZone::utc());
  ASSERT_TRUE(until.isValid()) << end.toStdString();
  EXPECT_EQ(info.ValidUntil, until);
}

TEST(PeerCert, LargeSerialAndNoCertificate) {
  if (!haveProgram(QStringLiteral("openssl"))) GTEST_SKIP() << "openssl missing";
  const QString dir = makeTempDir();
  const QByteArray der =
      makeCertificate(dir, QStringLiteral("0x0123456789abcdef0123"), QStringLiteral("/CN=big"));
  TCerticateInfo info;
  ASSERT_TRUE(CertificateInfoFromDer(der, QString(), info));
  // The serial has ten bytes and does not fit a 64-bit number; -1 stands for that.
  EXPECT_EQ(info.SerialNumber, -1);
  EXPECT_EQ(info.Issuer, QStringLiteral("/CN=big"));

  TCerticateInfo untouched;
  untouched.Server = QStringLiteral("kept");
  EXPECT_FALSE(CertificateInfoFromDer(QByteArray("not a certificate"), QString(), untouched));
  EXPECT_FALSE(CertificateInfoFromDer(der.left(der.size() / 2), QString(), untouched));
  EXPECT_EQ(untouched.Server, QStringLiteral("kept"));
}

TEST(PeerCert, FreshRecord) {
  // A fresh record carries the time of its creation, which must lie between two readings of the
  // clock.
  const QDateTime before = QDateTime::currentDateTime();
  TCerticateInfo info;
  EXPECT_EQ(info.Version, 0);
  EXPECT_EQ(info.SerialNumber, 0);
  EXPECT_TRUE(info.Server.isEmpty() && info.Issuer.isEmpty() && info.Fingerprint.isEmpty());
  EXPECT_GE(info.ValidUntil, before);
  EXPECT_LE(info.ValidUntil, QDateTime::currentDateTime());
  EXPECT_EQ(FingerprintText(QByteArray::fromHex("00ff10")), QStringLiteral("00:ff:10"));
}
