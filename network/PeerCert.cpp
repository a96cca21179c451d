/*
 * Turns a server certificate in DER form into the record shown to a user who must decide whether
 * to trust it. CertificateInfoFromDer parses with OpenSSL and fills a local record, which replaces
 * the caller's only when every step has worked.
 */
#include "PeerCert.h"

#include <QCryptographicHash>
#include <QTimeZone>

#include <openssl/asn1.h>
#include <openssl/crypto.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <memory>

namespace {

// "/SN=value" for every field of the name, in the certificate's order.
QString nameText(const X509_NAME *name) {
  QString text;
  const int count = X509_NAME_entry_count(name);
  for (int i = 0; i < count; ++i) {
    const X509_NAME_ENTRY *entry = X509_NAME_get_entry(name, i);
    const ASN1_OBJECT *object = X509_NAME_ENTRY_get_object(entry);
    const int nid = OBJ_obj2nid(object);
    QString key;
    if (nid != NID_undef) {
      // A field type OpenSSL knows gets its short name, such as "CN"; otherwise the key is the
      // dotted object number.
      key = QString::fromLatin1(OBJ_nid2sn(nid));
    } else {
      char buffer[80];
      OBJ_obj2txt(buffer, sizeof buffer, object, 1);
      key = QString::fromLatin1(buffer);
    }
    unsigned char *utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
    QString value;
    // A negative length means the conversion failed: the key is then written with an empty value.
    if (length >= 0) {
      value = QString::fromUtf8(reinterpret_cast<const char *>(utf8), length);
      OPENSSL_free(utf8);
    }
    text += QLatin1Char('/') + key + QLatin1Char('=') + value;
  }
  return text;
}

}  // namespace

QString FingerprintText(const QByteArray &Digest) { return QString::fromLatin1(Digest.toHex(':')); }

bool CertificateInfoFromDer(const QByteArray &Der, const QString &Server, TCerticateInfo &Info) {
  const auto *start = reinterpret_cast<const unsigned char *>(Der.constData());
  const unsigned char *p = start;
  std::unique_ptr<X509, decltype(&X509_free)> cert(d2i_X509(nullptr, &p, long(Der.size())),
                                                   X509_free);
  if (!cert) return false;
  // d2i_X509 has moved p past the certificate, so bytes that follow it in Der stay out of both
  // digests.
  const QByteArray der = Der.left(p - start);
  TCerticateInfo r;
  r.Server = Server;
  // The stored version counts from zero: a v3 certificate holds 2, which becomes 3.
  r.Version = qint32(X509_get_version(cert.get()) + 1);
  int64_t serial = 0;
  r.SerialNumber = ASN1_INTEGER_get_int64(&serial, X509_get0_serialNumber(cert.get())) == 1 &&
                           serial >= INT32_MIN && serial <= INT32_MAX
                       ? qint32(serial)
                       : -1;
  r.Issuer = nameText(X509_get_issuer_name(cert.get()));
  r.Fingerprint = FingerprintText(QCryptographicHash::hash(der, QCryptographicHash::Md5));
  r.Sha256Fingerprint = FingerprintText(QCryptographicHash::hash(der, QCryptographicHash::Sha256));
  struct tm until {};
  if (ASN1_TIME_to_tm(X509_get0_notAfter(cert.get()), &until) != 1) return false;
  // tm_year counts from 1900 and tm_mon from 0: 130 and 0 mean January 2030.
  r.ValidUntil = QDateTime(QDate(until.tm_year + 1900, until.tm_mon + 1, until.tm_mday),
                           QTime(until.tm_hour, until.tm_min, until.tm_sec), QTimeZone::utc())
                     .toLocalTime();
  Info = r;
  return true;
}
