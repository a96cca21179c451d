// The SHA-1 compression function is reached through OpenSSL's low-level
// interface: PBKDF2 then costs two compressions per iteration instead of two
// whole HMAC computations, which is what makes one key per small file cheap.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "AesLib.h"

#include "StreamIo.h"
#include "SysError.h"

#include <QThread>
#include <QThreadPool>
#include <QtEndian>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <cstring>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

namespace {

// OpenSSL's clean-up at exit removes the destructor that frees each
// thread's state; a worker thread that is still ending while the program
// exits then loses its state instead of freeing it. The first
// initialisation decides, so it is made when this library loads, before
// anything else calls OpenSSL: the process's memory goes back to the
// system at exit anyway.
const bool OpenSslInitialised = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

// HMAC-SHA1 key states: SHA-1 after the 64-byte ipad and opad blocks.
struct HmacSha1Key {
  SHA_CTX inner;
  SHA_CTX outer;
};

void HmacKeyInit(HmacSha1Key &k, const unsigned char *key, size_t len) {
  unsigned char block[64] = {};
  if (len > sizeof block)
    SHA1(key, len, block);
  else
    memcpy(block, key, len);
  unsigned char pad[64];
  for (int i = 0; i < 64; ++i) pad[i] = block[i] ^ 0x36;
  SHA1_Init(&k.inner);
  SHA1_Update(&k.inner, pad, 64);
  for (int i = 0; i < 64; ++i) pad[i] = block[i] ^ 0x5c;
  SHA1_Init(&k.outer);
  SHA1_Update(&k.outer, pad, 64);
  OPENSSL_cleanse(block, sizeof block);
  OPENSSL_cleanse(pad, sizeof pad);
}

// The message digest of Inner (already fed the message) finished through Outer.
void HmacFinish(const HmacSha1Key &k, SHA_CTX &inner, unsigned char mac[20]) {
  unsigned char d[20];
  SHA1_Final(d, &inner);
  SHA_CTX outer = k.outer;
  SHA1_Update(&outer, d, 20);
  SHA1_Final(mac, &outer);
  OPENSSL_cleanse(d, sizeof d);
  OPENSSL_cleanse(&outer, sizeof outer);
}

void StoreState(const SHA_CTX &c, unsigned char *out) {
  qToBigEndian<quint32>(c.h0, out);
  qToBigEndian<quint32>(c.h1, out + 4);
  qToBigEndian<quint32>(c.h2, out + 8);
  qToBigEndian<quint32>(c.h3, out + 12);
  qToBigEndian<quint32>(c.h4, out + 16);
}

// Compresses one prepared block starting from the chaining value of From.
inline void Compress(const SHA_CTX &from, const unsigned char *block, SHA_CTX &work) {
  work.h0 = from.h0;
  work.h1 = from.h1;
  work.h2 = from.h2;
  work.h3 = from.h3;
  work.h4 = from.h4;
  SHA1_Transform(&work, block);
}

const EVP_CIPHER *AesEcb(int keyLen) {
  // Fetched once per process; EVP_CIPHER_fetch is thread-safe and the
  // objects live until the program ends.
  static EVP_CIPHER *const c128 = EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr);
  static EVP_CIPHER *const c192 = EVP_CIPHER_fetch(nullptr, "AES-192-ECB", nullptr);
  static EVP_CIPHER *const c256 = EVP_CIPHER_fetch(nullptr, "AES-256-ECB", nullptr);
  return keyLen == 16 ? c128 : keyLen == 24 ? c192 : c256;
}

int KeyLength(int mode) { return mode == 1 ? 16 : mode == 2 ? 24 : 32; }

}  // namespace

namespace {

// PBKDF2 from the HMAC key states of the password.
void Pbkdf2WithKey(const HmacSha1Key &key, const void *Salt, int SaltLen, int Iterations, void *Out,
                   int OutLen) {
  // One 64-byte block holds a 20-byte U with its SHA-1 padding: 0x80, zeros
  // and the message length (64 + 20 bytes = 672 bits) at the end.
  unsigned char block[64] = {};
  block[20] = 0x80;
  block[62] = 0x02;
  block[63] = 0xA0;
  unsigned char t[20];
  SHA_CTX work;
  unsigned char *out = static_cast<unsigned char *>(Out);
  for (quint32 index = 1; OutLen > 0; ++index) {
    SHA_CTX inner = key.inner;
    SHA1_Update(&inner, Salt, size_t(SaltLen));
    unsigned char be[4];
    qToBigEndian(index, be);
    SHA1_Update(&inner, be, 4);
    HmacFinish(key, inner, block);
    memcpy(t, block, 20);
    for (int i = 1; i < Iterations; ++i) {
      Compress(key.inner, block, work);
      StoreState(work, block);
      Compress(key.outer, block, work);
      StoreState(work, block);
      for (int j = 0; j < 20; ++j) t[j] ^= block[j];
    }
    const int n = std::min(OutLen, 20);
    memcpy(out, t, size_t(n));
    out += n;
    OutLen -= n;
  }
  OPENSSL_cleanse(&work, sizeof work);
  OPENSSL_cleanse(block, sizeof block);
  OPENSSL_cleanse(t, sizeof t);
}

// The threads that derive keys ahead of their turn.
QThreadPool &KeyPool() {
  static QThreadPool *pool = [] {
    auto *p = new QThreadPool;
    p->setMaxThreadCount(qBound(1, QThread::idealThreadCount(), 32));
    p->setExpiryTimeout(30000);
    return p;
  }();
  return *pool;
}

}  // namespace

void ReleaseThreadCryptoState() { OPENSSL_thread_stop(); }

void Pbkdf2HmacSha1(const QByteArray &Password, const void *Salt, int SaltLen, int Iterations,
                    void *Out, int OutLen) {
  HmacSha1Key key;
  HmacKeyInit(key, reinterpret_cast<const unsigned char *>(Password.constData()),
              size_t(Password.size()));
  Pbkdf2WithKey(key, Salt, SaltLen, Iterations, Out, OutLen);
  OPENSSL_cleanse(&key, sizeof key);
}

// ------------------------------------------------------------------ TCrypt

struct TCrypt::TCryptCtx {
  static constexpr int KsBlocks = 1024;  // key stream made 16 KiB at a time

  EVP_CIPHER_CTX *aes = EVP_CIPHER_CTX_new();
  quint64 counter = 0;
  unsigned char counters[KsBlocks * 16] = {};
  unsigned char keyStream[KsBlocks * 16] = {};
  int ksPos = 0;  // bytes of keyStream used
  int ksLen = 0;  // bytes of keyStream made
  HmacSha1Key hmacKey;
  SHA_CTX hmac;  // the running inner hash over the ciphertext

  ~TCryptCtx() {
    EVP_CIPHER_CTX_free(aes);
    OPENSSL_cleanse(keyStream, sizeof keyStream);
    OPENSSL_cleanse(&hmacKey, sizeof hmacKey);
    OPENSSL_cleanse(&hmac, sizeof hmac);
  }

  // XORs Len bytes with the key stream, making more as needed.
  void Apply(unsigned char *p, size_t len) {
    while (len > 0) {
      if (ksPos == ksLen) {
        const size_t blocks = std::min<size_t>((len + 15) / 16, KsBlocks);
        for (size_t b = 0; b < blocks; ++b) qToLittleEndian(++counter, counters + b * 16);
        int outl = 0;
        EVP_EncryptUpdate(aes, keyStream, &outl, counters, int(blocks * 16));
        ksLen = int(blocks * 16);
        ksPos = 0;
      }
      const size_t n = std::min<size_t>(len, size_t(ksLen - ksPos));
      const unsigned char *k = keyStream + ksPos;
      size_t i = 0;
      for (; i + 8 <= n; i += 8) {
        quint64 a, b;
        memcpy(&a, p + i, 8);
        memcpy(&b, k + i, 8);
        a ^= b;
        memcpy(p + i, &a, 8);
      }
      for (; i < n; ++i) p[i] ^= k[i];
      ksPos += int(n);
      p += n;
      len -= n;
    }
  }
};

namespace {
// Data is ciphered and authenticated in slices that stay in the cache.
constexpr size_t SliceSize = 16384;
}  // namespace

// Keys derived ahead of their turn for one key mode: salts and derived key
// material in the order WriteHeader takes them. The pool's tasks share it.
struct TCrypt::TKeySupply {
  struct TKeys {
    unsigned char Salt[16];
    unsigned char Derived[2 * 32 + 2];
    bool Ready = false;
    bool Failed = false;  // no salt could be drawn
    ~TKeys() { OPENSSL_cleanse(Derived, sizeof Derived); }
  };
  HmacSha1Key Password;  // the password's key states, made once
  int Mode = 1;
  std::mutex Lock;
  std::condition_variable Changed;
  std::deque<std::shared_ptr<TKeys>> Queue;
  ~TKeySupply() { OPENSSL_cleanse(&Password, sizeof Password); }
};

TCrypt::TCrypt(const QByteArray &Password, int AMode, quint32 ABufSize)
    : FCryptCtx(new TCryptCtx),
      FPwd(Password),
      CBufSize(ABufSize ? ABufSize : 65536),
      CBuffer(new char[CBufSize]) {
  FPwd.detach();
  SetKeyMode(AMode);
  FFixedKey = true;
}

TCrypt::~TCrypt() {
  if (!FPwd.isEmpty()) OPENSSL_cleanse(FPwd.data(), size_t(FPwd.size()));
  OPENSSL_cleanse(CBuffer.get(), CBufSize);
}

void TCrypt::SetKeyMode(int AMode) {
  if (AMode >= 1 && AMode <= 3) {
    FMode = AMode;
    return;
  }
  FFixedKey = false;
  const qsizetype len = FPwd.size();
  FMode = len < 32 ? 1 : len >= 48 ? 3 : 2;
}

int TCrypt::SaltLength(int AMode) {
  switch (AMode) {
    case 1: return 8;
    case 2: return 12;
    case 3: return 16;
    default: return 0;
  }
}

void TCrypt::DeriveKeys(const unsigned char *Salt, unsigned char Verifier[2]) {
  const int kl = KeyLength(FMode);
  unsigned char dk[2 * 32 + 2];
  Pbkdf2HmacSha1(FPwd, Salt, SaltLength(FMode), Iterations, dk, 2 * kl + 2);
  ApplyKeys(dk, Verifier);
  OPENSSL_cleanse(dk, sizeof dk);
}

void TCrypt::ApplyKeys(const unsigned char *Derived, unsigned char Verifier[2]) {
  const int kl = KeyLength(FMode);
  TCryptCtx &c = *FCryptCtx;
  EVP_EncryptInit_ex2(c.aes, AesEcb(kl), Derived, nullptr, nullptr);
  EVP_CIPHER_CTX_set_padding(c.aes, 0);
  HmacKeyInit(c.hmacKey, Derived + kl, size_t(kl));
  c.hmac = c.hmacKey.inner;
  c.counter = 0;
  c.ksPos = c.ksLen = 0;
  Verifier[0] = Derived[2 * kl];
  Verifier[1] = Derived[2 * kl + 1];
}

bool TCrypt::NewSalt(unsigned char *Salt, int Length) {
  if (FSaltSource) return FSaltSource(Salt, Length);
  return RAND_bytes(Salt, Length) == 1;
}

void TCrypt::SetSaltSource(std::function<bool(unsigned char *, int)> Source) {
  FSaltSource = std::move(Source);
  // Keys ordered before were made for salts of the old source.
  if (FKeySupply) SetKeysAhead(FKeysAhead);
}

void TCrypt::SetKeysAhead(int Count) {
  FKeySupply.reset();  // keys under way finish on their own and are dropped
  FKeysAhead = std::max(0, Count);
  if (FKeysAhead == 0) return;
  auto supply = std::make_shared<TKeySupply>();
  HmacKeyInit(supply->Password, reinterpret_cast<const unsigned char *>(FPwd.constData()),
              size_t(FPwd.size()));
  supply->Mode = FMode;
  FKeySupply = supply;
  for (int i = 0; i < FKeysAhead; ++i) OrderKeys();
}

void TCrypt::OrderKeys() {
  const std::shared_ptr<TKeySupply> supply = FKeySupply;
  auto keys = std::make_shared<TKeySupply::TKeys>();
  const int mode = supply->Mode;
  const int saltLen = SaltLength(mode);
  // The salt is drawn now, in the order the keys are taken.
  const bool salted = NewSalt(keys->Salt, saltLen);
  {
    std::lock_guard<std::mutex> lock(supply->Lock);
    keys->Failed = keys->Ready = !salted;
    supply->Queue.push_back(keys);
  }
  if (!salted) return;
  KeyPool().start([supply, keys, mode, saltLen] {
    const int kl = KeyLength(mode);
    unsigned char derived[sizeof keys->Derived];
    Pbkdf2WithKey(supply->Password, keys->Salt, saltLen, Iterations, derived, 2 * kl + 2);
    std::lock_guard<std::mutex> lock(supply->Lock);
    memcpy(keys->Derived, derived, sizeof derived);
    OPENSSL_cleanse(derived, sizeof derived);
    keys->Ready = true;
    supply->Changed.notify_all();
  });
}

void TCrypt::NoteError(const std::exception &E) {
  if (auto *w = dynamic_cast<const EWriteFileStreamError *>(&E)) {
    FLastError = w->ErrorCode();
    FLastErrorMsg = w->Message();
  } else if (auto *x = dynamic_cast<const Exception *>(&E)) {
    FLastError = 0;
    FLastErrorMsg = x->Message();
  } else {
    FLastError = 0;
    FLastErrorMsg = QString::fromUtf8(E.what());
  }
}

bool TCrypt::WriteHeader(QIODevice *sDest) {
  unsigned char head[16 + 2];
  const int saltLen = SaltLength(FMode);
  // Keys made for another mode are of no use.
  if (FKeySupply && FKeySupply->Mode != FMode) SetKeysAhead(FKeysAhead);
  if (FKeySupply) {
    std::shared_ptr<TKeySupply::TKeys> keys;
    {
      std::unique_lock<std::mutex> lock(FKeySupply->Lock);
      FKeySupply->Changed.wait(lock, [this] { return FKeySupply->Queue.front()->Ready; });
      keys = FKeySupply->Queue.front();
      FKeySupply->Queue.pop_front();
    }
    OrderKeys();
    if (keys->Failed) return false;
    memcpy(head, keys->Salt, size_t(saltLen));
    ApplyKeys(keys->Derived, head + saltLen);
  } else {
    if (!NewSalt(head, saltLen)) return false;
    DeriveKeys(head, head + saltLen);
  }
  try {
    WriteBuffer(sDest, head, saltLen + 2);
  } catch (const std::exception &e) {
    NoteError(e);
    return false;
  }
  return true;
}

void TCrypt::EncryptBlock(void *Buffer, quint32 BLen) {
  unsigned char *p = static_cast<unsigned char *>(Buffer);
  while (BLen > 0) {
    const size_t n = std::min<size_t>(BLen, SliceSize);
    FCryptCtx->Apply(p, n);
    SHA1_Update(&FCryptCtx->hmac, p, n);
    p += n;
    BLen -= quint32(n);
  }
}

void TCrypt::DecryptBlock(void *Buffer, quint32 BLen) {
  unsigned char *p = static_cast<unsigned char *>(Buffer);
  while (BLen > 0) {
    const size_t n = std::min<size_t>(BLen, SliceSize);
    SHA1_Update(&FCryptCtx->hmac, p, n);
    FCryptCtx->Apply(p, n);
    p += n;
    BLen -= quint32(n);
  }
}

bool TCrypt::WriteTrailer(QIODevice *sDest) {
  unsigned char mac[20];
  HmacFinish(FCryptCtx->hmacKey, FCryptCtx->hmac, mac);
  try {
    WriteBuffer(sDest, mac, TrailerSize);
  } catch (const std::exception &e) {
    NoteError(e);
    return false;
  }
  return true;
}

bool TCrypt::ReadHeader(QIODevice *sSource) {
  unsigned char head[16 + 2];
  const int saltLen = SaltLength(FMode);
  try {
    ReadBuffer(sSource, head, saltLen + 2);
  } catch (const std::exception &e) {
    NoteError(e);
    return false;
  }
  unsigned char verifier[2];
  DeriveKeys(head, verifier);
  return verifier[0] == head[saltLen] && verifier[1] == head[saltLen + 1];
}

bool TCrypt::ReadTrailer(QIODevice *sSource) {
  unsigned char mac[20];
  HmacFinish(FCryptCtx->hmacKey, FCryptCtx->hmac, mac);
  unsigned char stored[TrailerSize];
  try {
    ReadBuffer(sSource, stored, TrailerSize);
  } catch (const std::exception &e) {
    NoteError(e);
    return false;
  }
  return CRYPTO_memcmp(mac, stored, TrailerSize) == 0;
}

// -------------------------------------------------------------- TEncryption

TEncryption::TEncryption(const QByteArray &Password, int AMode, quint32 ABufSize)
    : TCrypt(Password, AMode, ABufSize) {}

TOpResult TEncryption::EncryptStreamEx(QIODevice *sSource, QIODevice *sDest, bool SpeedLimit,
                                       const TStatusEvent &CancelEncryption) {
  FLastError = 0;
  FLastErrorMsg.clear();
  if (!WriteHeader(sDest)) return orError;
  qint64 total = 0;
  try {
    for (;;) {
      if (FEvent) FEvent->WaitFor();
      const qint64 n = ReadFull(sSource, CBuffer.get(), CBufSize);
      total += n;
      if (OnProgress) OnProgress(acEncrypt, total, SpeedLimit);
      EncryptBlock(CBuffer.get(), quint32(n));
      WriteBuffer(sDest, CBuffer.get(), n);
      if (CancelEncryption && CancelEncryption()) return orUserBreak;
      if (n < qint64(CBufSize)) break;
    }
  } catch (const std::exception &e) {
    NoteError(e);
    return orError;
  }
  return WriteTrailer(sDest) ? orOk : orError;
}

TOpResult TEncryption::DecryptStreamEx(QIODevice *sSource, QIODevice *sDest, qint64 SLength,
                                       bool SpeedLimit, const TStatusEvent &CancelDecryption) {
  FLastError = 0;
  FLastErrorMsg.clear();
  qint64 remaining = SLength - GetHeaderSize() - GetTrailerSize();
  if (remaining < 0) return orError;  // too short to hold header and trailer
  if (!ReadHeader(sSource)) return orError;
  qint64 total = 0;
  try {
    while (remaining > 0) {
      if (FEvent) FEvent->WaitFor();
      const qint64 n = ReadFull(sSource, CBuffer.get(), std::min<qint64>(CBufSize, remaining));
      // A source that ends before its stated length is damaged.
      if (n <= 0) return orError;
      total += n;
      if (OnProgress) OnProgress(acDecrypt, total, SpeedLimit);
      DecryptBlock(CBuffer.get(), quint32(n));
      if (sDest) WriteBuffer(sDest, CBuffer.get(), n);
      remaining -= n;
      if (CancelDecryption && CancelDecryption()) return orUserBreak;
    }
  } catch (const std::exception &e) {
    NoteError(e);
    return orError;
  }
  return ReadTrailer(sSource) ? orOk : orError;
}
