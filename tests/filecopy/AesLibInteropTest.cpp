// The stream form against an independent reader and writer written in
// Python with the `cryptography` module (aes_format.py in this folder).
#include "AesLib.h"
#include "TestEnv.h"

#include "TestDataHelpers.h"

#include <gtest/gtest.h>

#include <QBuffer>

namespace {}  // namespace

// One run per key mode and size: nothing, a single byte, one byte past an AES block, and 100000
// bytes, which is 12 full buffers of 8192 plus 1696. The password has characters outside ASCII, so
// both sides must turn it into the same bytes; TEncryption gets it as UTF-8.
TEST(AesLibInterop, OurStreamsAreReadByThePeerAndTheirsByUs) {
  const QString dir = TestEnv::makeTempDir();
  const QString password = QStringLiteral("Grüße, 秘密 & more");
  for (int mode = 1; mode <= 3; ++mode) {
    for (qsizetype size : {0, 1, 17, 100000}) {
      const QByteArray plain = RandomBytes(size, quint32(mode * 1000 + size));
      // Ours -> peer.
      TEncryption enc(password.toUtf8(), mode, 8192);
      QBuffer src, dst;
      src.setData(plain);
      src.open(QIODevice::ReadOnly);
      dst.open(QIODevice::ReadWrite);
      ASSERT_EQ(enc.EncryptStreamEx(&src, &dst, false), orOk);
      TestEnv::writeFile(dir + "/ours.bin", dst.data());
      auto r = RunAesPeer(password, {"decrypt-stream", QString::number(mode), dir + "/ours.bin",
                                     dir + "/ours.out"});
      ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
      EXPECT_EQ(TestEnv::readFile(dir + "/ours.out"), plain) << mode << " " << size;

      // Peer -> ours.
      TestEnv::writeFile(dir + "/plain.bin", plain);
      r = RunAesPeer(password, {"encrypt-stream", QString::number(mode), dir + "/plain.bin",
                                dir + "/theirs.bin"});
      ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
      const QByteArray theirs = TestEnv::readFile(dir + "/theirs.bin");
      TEncryption dec(password.toUtf8(), mode, 8192);
      QBuffer in, out;
      in.setData(theirs);
      in.open(QIODevice::ReadOnly);
      out.open(QIODevice::ReadWrite);
      // The length passed is that of the whole stream, salt, verifier and authentication code
      // included, not that of the plain text.
      EXPECT_EQ(dec.DecryptStreamEx(&in, &out, theirs.size(), false), orOk);
      EXPECT_EQ(out.data(), plain);
    }
  }
}

TEST(AesLibInterop, APeerRejectsOurStreamWithAFlippedByteOrAWrongPassword) {
  const QString dir = TestEnv::makeTempDir();
  TEncryption enc("secret", 3, 0);
  QBuffer src, dst;
  src.setData(RandomBytes(5000, 1));
  src.open(QIODevice::ReadOnly);
  dst.open(QIODevice::ReadWrite);
  ASSERT_EQ(enc.EncryptStreamEx(&src, &dst, false), orOk);
  QByteArray bad = dst.data();
  // Key mode 3 has a header of 16 salt bytes and 2 verifier bytes, so index 100 is ciphertext byte
  // 82. The password check still passes, and only the authentication code can show the damage.
  bad[100] = char(bad[100] ^ 0x80);
  TestEnv::writeFile(dir + "/bad.bin", bad);
  EXPECT_EQ(RunAesPeer("secret", {"decrypt-stream", "3", dir + "/bad.bin", dir + "/x"}).exitCode,
            2);
  TestEnv::writeFile(dir + "/good.bin", dst.data());
  EXPECT_EQ(RunAesPeer("Secret", {"decrypt-stream", "3", dir + "/good.bin", dir + "/x"}).exitCode,
            2);
  // The control case: the same stream with the right password gives 0, so the two results of 2
  // above come from the flipped bit and the capital S, not from the setup.
  EXPECT_EQ(RunAesPeer("secret", {"decrypt-stream", "3", dir + "/good.bin", dir + "/x"}).exitCode,
            0);
}
