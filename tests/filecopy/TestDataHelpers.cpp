#include "TestDataHelpers.h"

#include <QRandomGenerator>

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
  return b.left(n);
}

TestEnv::RunResult RunAesPeer(const QString &password, const QStringList &args) {
  qputenv("AES_PASSWORD", password.toUtf8());
  return TestEnv::run(
      QStringLiteral("/usr/bin/python3"),
      QStringList{QStringLiteral(CV_SOURCE_DIR "/tests/filecopy/aes_format.py")} + args);
}
