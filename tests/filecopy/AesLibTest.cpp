/*
 * Checks password-based stream encryption from the key derivation up to whole streams, with
 * OpenSSL as the second opinion on keys, ciphertext and authentication code. Encrypt and Decrypt
 * push one stream through memory buffers with a new TEncryption each time and return the result
 * code along with whatever was written, so failed runs can be examined too. A stream is a salt of
 * 8, 12 or 16 bytes for key modes 1 to 3, a 2-byte password verifier, ciphertext as long as the
 * plain text, and a 10-byte authentication code; the sizes and offsets in the tests follow from
 * this. Tests about keys derived ahead keep one TEncryption for many streams, because that state
 * lives in the object.
 */
#include "AesLib.h"

#include "TestDataHelpers.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QtEndian>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <atomic>
#include <thread>

namespace {

// The output must have its full size before the call, which fills len bytes in place. Lengths are
// passed explicitly, so zero bytes inside a password or salt count like others.
QByteArray Pbkdf2(const QByteArray &pwd, const QByteArray &salt, int iter, int len) {
  QByteArray out(len, '\0');
  Pbkdf2HmacSha1(pwd, salt.constData(), int(salt.size()), iter, out.data(), len);
  return out;
}

// Decrypt returns this type as well; data is then the plain text. It is filled in even when result
// is not orOk.
struct Encrypted {
  TOpResult result;
  QByteArray data;
};

// bufSize sets only how much is handled per pass and leaves no trace in the stream, so Decrypt may
// use another value.
Encrypted Encrypt(const QByteArray &pwd, int mode, const QByteArray &plain,
                  quint32 bufSize = 4096) {
  TEncryption enc(pwd, mode, bufSize);
  QBuffer src, dst;
  src.setData(plain);
  src.open(QIODevice::ReadOnly);
  dst.open(QIODevice::ReadWrite);
  const TOpResult r = enc.EncryptStreamEx(&src, &dst, false);
  return {r, dst.data()};
}

// Passes the full length of the stream, from which the end of the ciphertext and the start of the
// 10-byte trailer follow.
Encrypted Decrypt(const QByteArray &pwd, int mode, const QByteArray &data, quint32 bufSize = 4096) {
  TEncryption enc(pwd, mode, bufSize);
  QBuffer src, dst;
  src.setData(data);
  src.open(QIODevice::ReadOnly);
  dst.open(QIODevice::ReadWrite);
  const TOpResult r = enc.DecryptStreamEx(&src, &dst, data.size(), false);
  return {r, dst.data()};
}

}  // namespace

TEST(AesLib, Pbkdf2MatchesRfc6070) {
  // The 25-byte output needs two SHA-1 blocks of 20 bytes, the second one cut short. The last
  // vector gives its lengths, 9 and 5, because a plain literal would end at the embedded zero
  // byte.
  const struct {
    QByteArray pwd, salt;
    int iter, len;
    const char *hex;
  } vectors[] = {
      {"password", "salt", 1, 20, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
      {"password", "salt", 2, 20, "ea600e44311f192490414fa62d3027f05da0c066"},
      {"password", "salt", 4096, 20, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25,
       "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
      {QByteArray("pass\0word", 9), QByteArray("sa\0lt", 5), 4096, 16,
       "56fa6aa75548099dcc37d7f03425e0c3"},
  };
  for (const auto &v : vectors)
    EXPECT_EQ(Pbkdf2(v.pwd, v.salt, v.iter, v.len).toHex(), QByteArray(v.hex)) << v.iter;
}

TEST(AesLib, Pbkdf2AgreesWithOpenSslForEveryPasswordLength) {
  // Long passwords (above the 64-byte HMAC block) are hashed first.
  for (int len : {0, 1, 20, 63, 64, 65, 128, 300}) {
    const QByteArray pwd = RandomBytes(len, quint32(len) + 1);
    const QByteArray salt = RandomBytes(16, 99);
    // 66 bytes is what key mode 3 derives: two keys of 32 bytes and the 2-byte verifier.
    QByteArray want(66, '\0');
    ASSERT_EQ(PKCS5_PBKDF2_HMAC_SHA1(pwd.constData(), int(pwd.size()),
                                     reinterpret_cast<const unsigned char *>(salt.constData()),
                                     int(salt.size()), 1000, 66,
                                     reinterpret_cast<unsigned char *>(want.data())),
              1);
    EXPECT_EQ(Pbkdf2(pwd, salt, 1000, 66), want) << len;
  }
  // Outputs of more blocks than are computed at once, and of every length
  // around a block.
  for (int len : {1, 19, 20, 21, 34, 50, 66, 319, 320, 321, 700}) {
    // Lengths 319 to 321 lie around 16 blocks of 20 bytes and 700 is exactly 35 blocks, so both
    // full and cut last blocks occur.
    const QByteArray pwd("long output");
    const QByteArray salt = RandomBytes(12, quint32(len));
    QByteArray want(len, '\0');
    ASSERT_EQ(PKCS5_PBKDF2_HMAC_SHA1(pwd.constData(), int(pwd.size()),
                                     reinterpret_cast<const unsigned char *>(salt.constData()),
                                     int(salt.size()), 1000, len,
                                     reinterpret_cast<unsigned char *>(want.data())),
              1);
    EXPECT_EQ(Pbkdf2(pwd, salt, 1000, len), want) << len;
  }
}

TEST(AesLib, KeyModeFollowsThePasswordLengthWhenNotGiven) {
  // The pairs sit on both sides of the limits: 31 bytes give mode 1 and 32 give mode 2, 47 still
  // give mode 2 and 48 give mode 3.
  const struct {
    int len, mode;
  } cases[] = {{0, 1}, {31, 1}, {32, 2}, {40, 2}, {47, 2}, {48, 3}, {200, 3}};
  for (const auto &c : cases) {
    TEncryption e(QByteArray(c.len, 'p'), 0, 0);
    EXPECT_EQ(e.KeyMode(), c.mode) << c.len;
    EXPECT_TRUE(e.FixedKey());  // construction always ends fixed
    // 5 is not a key mode, so the choice goes back to the password length and the key no longer
    // counts as fixed. A 40-byte password gives mode 2 again.
    e.SetKeyMode(5);
    EXPECT_EQ(e.KeyMode(), c.mode);
    EXPECT_FALSE(e.FixedKey());
    e.SetKeyMode(2);
    EXPECT_EQ(e.KeyMode(), 2);
    // Mode 2 has a 12-byte salt and the 2-byte verifier in front; the trailer has the same 10
    // bytes in all modes.
    EXPECT_EQ(e.GetHeaderSize(), 14);
    EXPECT_EQ(e.GetTrailerSize(), 10);
  }
}

namespace {

// Salt, verifier, AES-CTR with the little-endian counter, HMAC-SHA1 of
// Data, an encryption of Plain: recomputed with OpenSSL's stock PBKDF2,
// AES-ECB and HMAC.
void ExpectTheSchemeOfOpenSsl(const QByteArray &pwd, int mode, const QByteArray &plain,
                              const QByteArray &data) {
  // kl is the length of one key (16, 24 or 32) and sl that of the salt (8, 12 or 16). The derived
  // bytes hold the AES key at 0, the HMAC key at kl and the verifier at 2 * kl, which makes 66
  // bytes for mode 3.
  const int kl = 8 + 8 * mode, sl = 4 + 4 * mode;
  ASSERT_EQ(data.size(), sl + 2 + plain.size() + 10);
  QByteArray dk(2 * kl + 2, '\0');
  PKCS5_PBKDF2_HMAC_SHA1(pwd.constData(), int(pwd.size()),
                         reinterpret_cast<const unsigned char *>(data.constData()), sl, 1000,
                         int(dk.size()), reinterpret_cast<unsigned char *>(dk.data()));
  EXPECT_EQ(data.mid(sl, 2), dk.mid(2 * kl, 2));
  const QByteArray cipher = data.mid(sl + 2, plain.size());
  const EVP_CIPHER *ecb = mode == 1   ? EVP_aes_128_ecb()
                          : mode == 2 ? EVP_aes_192_ecb()
                                      : EVP_aes_256_ecb();
  // OpenSSL's own CTR mode counts big-endian, so it cannot produce this key stream. ECB serves as
  // the bare block function, and the counter blocks are built by hand.
  EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, ecb, nullptr, reinterpret_cast<const unsigned char *>(dk.constData()),
                     nullptr);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  QByteArray expect = plain;
  for (qsizetype i = 0; i < plain.size(); i += 16) {
    unsigned char block[16] = {}, ks[16];
    // The counter starts at 1: plain bytes 0 to 15 use 1, bytes 16 to 31 use 2. It fills the low 8
    // bytes of the block and the other 8 stay zero.
    qToLittleEndian<quint64>(quint64(i / 16 + 1), block);
    int outl;
    EVP_EncryptUpdate(ctx, ks, &outl, block, 16);
    for (qsizetype j = i; j < qMin(i + 16, plain.size()); ++j)
      expect[j] = char(expect[j] ^ ks[j - i]);
  }
  EVP_CIPHER_CTX_free(ctx);
  EXPECT_EQ(cipher, expect) << mode;
  unsigned char mac[20];
  unsigned int macLen = 0;
  // The code covers the ciphertext alone, not salt or verifier, and is keyed with the second
  // derived key. Of its 20 bytes the stream keeps the first 10.
  HMAC(EVP_sha1(), dk.constData() + kl, kl,
       reinterpret_cast<const unsigned char *>(cipher.constData()), size_t(cipher.size()), mac,
       &macLen);
  EXPECT_EQ(data.right(10), QByteArray(reinterpret_cast<char *>(mac), 10)) << mode;
}

}  // namespace

TEST(AesLib, StreamLayoutMatchesTheSchemeComputedWithOpenSsl) {
  for (int mode = 1; mode <= 3; ++mode) {
    const QByteArray pwd("correct horse");
    const QByteArray plain = RandomBytes(1000, quint32(mode));
    // With a 64-byte buffer the 1000 bytes take 15 full passes and one of 40 bytes, so counter and
    // HMAC state must carry over from pass to pass.
    const Encrypted e = Encrypt(pwd, mode, plain, 64);
    ASSERT_EQ(e.result, orOk);
    ExpectTheSchemeOfOpenSsl(pwd, mode, plain, e.data);
  }
}

// Keys ordered ahead are derived several at once (as many as fill the
// lanes of one computation, fewer when the next key is wanted before a
// batch is full): every stream still has the keys of its own salt.
TEST(AesLib, KeysDerivedTogetherAreThoseOfEachSalt) {
  const QByteArray pwd("batch of keys");
  for (int mode = 1; mode <= 3; ++mode) {
    for (int ahead : {1, 3, 5, 8, 30, 64}) {
      TEncryption enc(pwd, mode, 4096);
      enc.SetKeysAhead(ahead);
      // One object writes all 12 streams. With 1 or 3 keys ahead the supply has to be renewed on
      // the way; with 30 or 64 the object is destroyed with keys unused.
      for (int i = 0; i < 12; ++i) {
        const QByteArray plain = RandomBytes(100 + i, quint32(i));
        QBuffer src, dst;
        src.setData(plain);
        src.open(QIODevice::ReadOnly);
        dst.open(QIODevice::ReadWrite);
        ASSERT_EQ(enc.EncryptStreamEx(&src, &dst, false), orOk);
        SCOPED_TRACE(testing::Message() << "mode " << mode << " ahead " << ahead << " #" << i);
        ExpectTheSchemeOfOpenSsl(pwd, mode, plain, dst.data());
      }
    }
  }
}

TEST(AesLib, RoundTripsForEveryModeAndBlockSize) {
  for (int mode = 1; mode <= 3; ++mode)
    for (quint32 buf : {1u, 15u, 16u, 17u, 4096u, 65536u})
      for (qsizetype size : {0, 1, 16, 4095, 4096, 70001}) {
        // Buffers of 1, 15 and 17 bytes end inside an AES block, so unused key stream must be kept
        // for the next pass. Decryption with 4096 throughout shows that the stream does not depend
        // on the writer's buffer.
        const QByteArray plain = RandomBytes(size, quint32(size) ^ buf);
        const Encrypted e = Encrypt("pässwörd", mode, plain, buf);
        ASSERT_EQ(e.result, orOk);
        ASSERT_EQ(e.data.size(), TCrypt::SaltLength(mode) + 12 + size);
        const Encrypted d = Decrypt("pässwörd", mode, e.data, 4096);
        EXPECT_EQ(d.result, orOk);
        EXPECT_EQ(d.data, plain) << mode << " " << buf << " " << size;
      }
}

TEST(AesLib, SameInputGivesDifferentStreams) {
  const Encrypted a = Encrypt("pw", 3, "same text"), b = Encrypt("pw", 3, "same text");
  // In mode 3 the first 16 bytes are the salt. A repeated salt would repeat the keys, and with
  // them the whole key stream, since the counter starts at 1 each time.
  EXPECT_NE(a.data.left(16), b.data.left(16));  // fresh salt
  EXPECT_NE(a.data, b.data);
}

TEST(AesLib, BlocksOfAnySizeGiveTheSameCiphertext) {
  const QByteArray plain = RandomBytes(10000, 7);
  TEncryption a("pw", 2, 0);
  QBuffer header;
  header.open(QIODevice::ReadWrite);
  // The header comes first because it settles the salt and thus the keys that EncryptBlock uses.
  ASSERT_TRUE(a.WriteHeader(&header));
  QByteArray whole = plain;
  a.EncryptBlock(whole.data(), quint32(whole.size()));
  ASSERT_TRUE(a.WriteTrailer(&header));
  // The same keys again, fed in odd pieces.
  TEncryption b("pw", 2, 0);
  QBuffer in;
  // Only the 14 header bytes of mode 2 are handed over; reading them gives b the salt of a, and so
  // the same keys.
  in.setData(header.data().left(14));
  in.open(QIODevice::ReadOnly);
  ASSERT_TRUE(b.ReadHeader(&in));
  QByteArray pieces = plain;
  qsizetype pos = 0;
  // 1 and 15 bytes complete one AES block, then 3 bytes leave the position inside the next. The
  // steps add up to 5165, and the call after the loop takes the remaining 4835.
  for (qsizetype step : {1, 15, 3, 16, 33, 4097, 1000}) {
    b.EncryptBlock(pieces.data() + pos, quint32(step));
    pos += step;
  }
  b.EncryptBlock(pieces.data() + pos, quint32(pieces.size() - pos));
  EXPECT_EQ(pieces, whole);
}

TEST(AesLib, EmptyStreamHoldsHeaderAndTrailerOnly) {
  for (int mode = 1; mode <= 3; ++mode) {
    const Encrypted e = Encrypt("secret", mode, QByteArray());
    ASSERT_EQ(e.result, orOk);
    EXPECT_EQ(e.data.size(), TCrypt::SaltLength(mode) + 12);
    const Encrypted d = Decrypt("secret", mode, e.data);
    EXPECT_EQ(d.result, orOk);
    EXPECT_TRUE(d.data.isEmpty());
  }
}

TEST(AesLib, ExactlyOneBufferMakesASecondEmptyRead) {
  TEncryption enc("pw", 1, 4096);
  QList<qint64> counts;
  enc.OnProgress = [&](TFileAction action, qint64 count, bool speedLimit) {
    EXPECT_EQ(action, acEncrypt);
    EXPECT_TRUE(speedLimit);
    counts << count;
  };
  QBuffer src, dst;
  src.setData(RandomBytes(4096, 8));
  src.open(QIODevice::ReadOnly);
  dst.open(QIODevice::ReadWrite);
  ASSERT_EQ(enc.EncryptStreamEx(&src, &dst, true), orOk);
  // The count is a running total, not the size of a pass: the second read adds nothing and reports
  // 4096 again.
  EXPECT_EQ(counts, (QList<qint64>{4096, 4096}));
}

TEST(AesLib, WrongPasswordIsRejectedBeforeAnyDataIsWritten) {
  const Encrypted e = Encrypt("right", 3, RandomBytes(5000, 9));
  const Encrypted d = Decrypt("wrong", 3, e.data);
  EXPECT_EQ(d.result, orError);
  // In 1 of 65536 salts the wrong password's verifier matches too; then the
  // authentication code rejects it at the end instead.
  const QByteArray dk = Pbkdf2("wrong", e.data.left(16), 1000, 66);
  // The derived verifier is at 64, after two 32-byte keys, and the stored one at 16, after the
  // salt. The salt is new in each run, so without this condition the test would fail now and then
  // by chance.
  if (dk.mid(64, 2) != e.data.mid(16, 2)) {
    EXPECT_TRUE(d.data.isEmpty());
  }
  // The wrong key mode reads the wrong salt: rejected as well.
  EXPECT_EQ(Decrypt("right", 1, e.data).result, orError);
}

TEST(AesLib, AFlippedByteFailsTheAuthenticationAfterTheData) {
  const QByteArray plain = RandomBytes(20000, 10);
  const Encrypted e = Encrypt("pw", 1, plain);
  // Mode 1 has a 10-byte header, so index 10 is the first ciphertext byte; 5000 is in the middle,
  // and the last index belongs to the authentication code itself.
  for (qsizetype at : {qsizetype(10), qsizetype(5000), e.data.size() - 1}) {
    QByteArray bad = e.data;
    bad[at] = char(bad[at] ^ 0x01);
    const Encrypted d = Decrypt("pw", 1, bad);
    EXPECT_EQ(d.result, orError) << at;
    // Output is complete before the code is checked, so a caller must discard what was written
    // when the result is orError.
    EXPECT_EQ(d.data.size(), plain.size()) << at;  // all data went out first
  }
}

TEST(AesLib, ASourceShorterThanItsStatedLengthEndsWithAnError) {
  const Encrypted e = Encrypt("pw", 2, RandomBytes(10000, 11));
  TEncryption dec("pw", 2, 4096);
  QBuffer src;
  src.setData(e.data.left(5000));
  src.open(QIODevice::ReadOnly);
  // The stream is stated as 14 + 10000 + 10 = 10024 bytes but ends after 5000. Without a
  // destination the data is decrypted and checked but not written.
  EXPECT_EQ(dec.DecryptStreamEx(&src, nullptr, e.data.size(), false), orError);
  // A stated length below header and trailer is an error too.
  src.seek(0);
  // 20 bytes are fewer than the 24 that header and trailer of mode 2 need.
  EXPECT_EQ(dec.DecryptStreamEx(&src, nullptr, 20, false), orError);
}

TEST(AesLib, CancelStopsWithoutTrailer) {
  TEncryption enc("pw", 1, 1000);
  QBuffer src, dst;
  src.setData(RandomBytes(10000, 12));
  src.open(QIODevice::ReadOnly);
  dst.open(QIODevice::ReadWrite);
  int asked = 0;
  EXPECT_EQ(enc.EncryptStreamEx(&src, &dst, false, [&] { return ++asked == 3; }), orUserBreak);
  // The question comes once per pass, after its data is written: the third answer stops the run
  // with the 10-byte header and three passes of 1000 bytes in place.
  EXPECT_EQ(dst.size(), 10 + 3000);
  const Encrypted e = Encrypt("pw", 1, RandomBytes(10000, 12), 1000);
  TEncryption dec("pw", 1, 1000);
  QBuffer in;
  in.setData(e.data);
  in.open(QIODevice::ReadOnly);
  asked = 0;
  EXPECT_EQ(dec.DecryptStreamEx(&in, nullptr, e.data.size(), false, [&] { return ++asked == 2; }),
            orUserBreak);
}

TEST(AesLib, WriteFailureIsAnError) {
  TEncryption enc("pw", 1, 1000);
  QBuffer src;
  src.setData(RandomBytes(100, 13));
  src.open(QIODevice::ReadOnly);
  QBuffer dst;  // not open: every write fails
  EXPECT_EQ(enc.EncryptStreamEx(&src, &dst, false), orError);
  QFile full(QStringLiteral("/dev/full"));
  // Unbuffered makes the failure show at the write itself; with a buffer, QFile could accept the
  // 100 bytes and fail only when flushing. Where the device cannot be opened, this part is
  // skipped.
  if (full.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    src.seek(0);
    EXPECT_EQ(enc.EncryptStreamEx(&src, &full, false), orError);
    EXPECT_EQ(enc.LastError(), 112u);
  }
}

TEST(AesLib, PauseEventHoldsTheLoopUntilSet) {
  TEvent pause(false);
  TEncryption enc("pw", 1, 100);
  enc.SetEvent(&pause);
  QBuffer src, dst;
  src.setData(RandomBytes(1000, 14));
  src.open(QIODevice::ReadOnly);
  dst.open(QIODevice::ReadWrite);
  std::atomic<bool> done{false};
  std::thread worker([&] {
    EXPECT_EQ(enc.EncryptStreamEx(&src, &dst, false), orOk);
    done = true;
  });
  // An unset event means paused. Nobody sets it here, so this wait runs out after 50 ms and also
  // gives the worker time to finish wrongly.
  EXPECT_FALSE(pause.WaitFor(50));
  EXPECT_FALSE(done.load());
  pause.SetEvent();
  // Joining comes before the look at dst, which the worker writes without a lock.
  worker.join();
  EXPECT_TRUE(done.load());
  EXPECT_EQ(dst.size(), 10 + 1000 + 10);
}

// Keys derived ahead on other threads give the bytes that one derivation
// after the other gives for the same salts; after a change of key mode the
// keys of the old mode are dropped and the streams still decrypt.
TEST(AesLib, KeysAheadGiveTheSameBytesForTheSameSalts) {
  // Each call makes a source that counts from 0, so separate runs see the same salts. The counter
  // is shared through a pointer, so copies of the function go on counting together. It wraps at
  // 256, which repeats the salts after 16 streams of mode 3.
  const auto salts = [] {
    auto next = std::make_shared<quint8>(0);
    return [next](unsigned char *salt, int length) {
      for (int i = 0; i < length; ++i) salt[i] = (*next)++;
      return true;
    };
  };
  const auto plain = [](int i) { return RandomBytes(i * 997, quint32(i)); };
  const auto run = [&](int ahead, int modeChangeAt) {
    TEncryption enc("secret words", 3, 4096);
    enc.SetSaltSource(salts());
    enc.SetKeysAhead(ahead);
    QList<QByteArray> out;
    for (int i = 0; i < 40; ++i) {
      // The change comes between two streams, while keys of mode 3 may still be waiting; -1 never
      // matches and means no change.
      if (i == modeChangeAt) enc.SetKeyMode(1);
      QBuffer src, dst;
      src.setData(plain(i));
      src.open(QIODevice::ReadOnly);
      dst.open(QIODevice::ReadWrite);
      EXPECT_EQ(enc.EncryptStreamEx(&src, &dst, false), orOk);
      out << dst.data();
    }
    return out;
  };
  const QList<QByteArray> serial = run(0, -1);
  const QList<QByteArray> ahead = run(8, -1);
  ASSERT_EQ(ahead.size(), serial.size());
  // Equal bytes also prove the order: salts drawn ahead must go to the streams in the order drawn.
  for (int i = 0; i < serial.size(); ++i) EXPECT_TRUE(ahead[i] == serial[i]) << "stream " << i;
  // Salts follow one another.
  EXPECT_EQ(serial[1].left(16).toHex(), "101112131415161718191a1b1c1d1e1f");
  const QList<QByteArray> changed = run(8, 25);
  for (int i = 0; i < 25; ++i) EXPECT_TRUE(changed[i] == serial[i]) << "stream " << i;
  for (int i = 25; i < 40; ++i) {
    // The header is now that of mode 1, with 8 bytes of salt instead of 16. There is no serial run
    // with the same change to compare with, so size and decryption are checked instead.
    EXPECT_EQ(changed[i].size(), plain(i).size() + 8 + 2 + 10) << "stream " << i;
    EXPECT_TRUE(Decrypt("secret words", 1, changed[i]).data == plain(i)) << "stream " << i;
  }
  // Without a salt there is no encryption, ahead or not.
  for (int keys : {0, 4}) {
    TEncryption enc("secret words", 3, 4096);
    // A source that returns false has delivered no salt. The error must reach the caller from both
    // paths, keys made on demand (0) and keys made ahead (4).
    enc.SetSaltSource([](unsigned char *, int) { return false; });
    enc.SetKeysAhead(keys);
    QBuffer src, dst;
    src.setData("data");
    src.open(QIODevice::ReadOnly);
    dst.open(QIODevice::ReadWrite);
    EXPECT_EQ(enc.EncryptStreamEx(&src, &dst, false), orError);
  }
}
