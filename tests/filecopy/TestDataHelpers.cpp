/*
 * Supplies input bytes for the format tests and runs the Python peer. The byte builders depend on
 * their arguments alone, so a test can call them again to get the expected data.
 */
#include "TestDataHelpers.h"

#include "ZLibEx.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QtEndian>

QByteArray RandomBytes(qsizetype n, quint32 seed) {
  QByteArray b(n, Qt::Uninitialized);
  QRandomGenerator gen(seed);
  for (qsizetype i = 0; i < n; ++i) b[i] = char(gen.generate() & 0xFF);
  return b;
}

QByteArray TextBytes(qsizetype n) {
  QByteArray b;
  for (int i = 0; b.size() < n; ++i)
    b += "line " + QByteArray::number(i) + " of some compressible text\n";
  // The loop stops at or past n, so the cut gives exactly n bytes and may end inside a line.
  return b.left(n);
}

namespace {

template <typename T>
QByteArray LittleEndian(T v) {
  QByteArray b(sizeof v, '\0');
  qToLittleEndian(v, b.data());
  return b;
}

}  // namespace

QByteArray Le16(quint16 v) { return LittleEndian(v); }
QByteArray Le32(quint32 v) { return LittleEndian(v); }
QByteArray Le64(quint64 v) { return LittleEndian(v); }

QByteArray RawDeflate(const QByteArray &data) {
  QBuffer out;
  out.open(QIODevice::ReadWrite);
  // Negative window bits make zlib leave out its header and trailer.
  TZCompressionStream z(&out, zcDefault, -15);
  z.Write(data.constData(), data.size());
  z.Finish();
  return out.data();
}

TestEnv::RunResult RunAesPeer(const QString &password, const QStringList &args) {
  // The variable stays set in this process after the call.
  qputenv("AES_PASSWORD", password.toUtf8());
  return TestEnv::run(
      QStringLiteral("/usr/bin/python3"),
      QStringList{QStringLiteral(CV_SOURCE_DIR "/tests/filecopy/aes_format.py")} + args);
}
