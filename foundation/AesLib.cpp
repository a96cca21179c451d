// The SHA-1 compression function is reached through OpenSSL's low-level
// interface: PBKDF2 then costs two compressions per iteration instead of two
// whole HMAC computations, which is what makes one key per small file cheap.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "AesLib.h"

#include "StreamIo.h"
#include "SysError.h"

#include <QBuffer>
#include <QThread>
#include <QThreadPool>
#include <QtEndian>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <cstring>
#include <mutex>
#include <vector>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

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

}  // namespace

namespace {

// One 20-byte block of PBKDF2 output: T(Index) for Salt, its first Len
// bytes into Out.
struct TPbkdf2Lane {
  const unsigned char *Salt;
  quint32 Index;
  unsigned char *Out;
  int Len;
};

// U1 = HMAC(password, salt || index), the first message of a block's chain.
void FirstU(const HmacSha1Key &key, const TPbkdf2Lane &lane, int SaltLen, unsigned char u[20]) {
  SHA_CTX inner = key.inner;
  SHA1_Update(&inner, lane.Salt, size_t(SaltLen));
  unsigned char be[4];
  qToBigEndian(lane.Index, be);
  SHA1_Update(&inner, be, 4);
  HmacFinish(key, inner, u);
}

// One block after the other, through SHA-1 compressions of OpenSSL.
void DeriveLanesScalar(const HmacSha1Key &key, int SaltLen, int Iterations,
                       const TPbkdf2Lane *lanes, int n) {
  // One 64-byte block holds a 20-byte U with its SHA-1 padding: 0x80, zeros
  // and the message length (64 + 20 bytes = 672 bits) at the end.
  unsigned char block[64] = {};
  block[20] = 0x80;
  block[62] = 0x02;
  block[63] = 0xA0;
  unsigned char t[20];
  SHA_CTX work;
  for (int l = 0; l < n; ++l) {
    FirstU(key, lanes[l], SaltLen, block);
    memcpy(t, block, 20);
    for (int i = 1; i < Iterations; ++i) {
      Compress(key.inner, block, work);
      StoreState(work, block);
      Compress(key.outer, block, work);
      StoreState(work, block);
      for (int j = 0; j < 20; ++j) t[j] ^= block[j];
    }
    memcpy(lanes[l].Out, t, size_t(std::min(lanes[l].Len, 20)));
  }
  OPENSSL_cleanse(&work, sizeof work);
  OPENSSL_cleanse(block, sizeof block);
  OPENSSL_cleanse(t, sizeof t);
}

// The first U of each lane as the words of its digest, lane l in column l.
void FirstWords(const HmacSha1Key &key, int SaltLen, const TPbkdf2Lane *lanes, int n,
                quint32 (&words)[5][16]) {
  unsigned char u[20];
  for (int l = 0; l < n; ++l) {
    FirstU(key, lanes[l], SaltLen, u);
    for (int i = 0; i < 5; ++i) words[i][l] = qFromBigEndian<quint32>(u + 4 * i);
  }
  OPENSSL_cleanse(u, sizeof u);
}

// Each lane's T from column l of Words into its output; Words is wiped.
void StoreWords(quint32 (&words)[5][16], const TPbkdf2Lane *lanes, int n) {
  unsigned char u[20];
  for (int l = 0; l < n; ++l) {
    for (int i = 0; i < 5; ++i) qToBigEndian(words[i][l], u + 4 * i);
    memcpy(lanes[l].Out, u, size_t(std::min(lanes[l].Len, 20)));
  }
  OPENSSL_cleanse(words, sizeof words);
  OPENSSL_cleanse(u, sizeof u);
}

// Sixteen blocks at once, one in each 32-bit lane of AVX-512 registers: the
// chains of a block depend on each other, those of different blocks and
// salts do not, and one vector round costs about what one block's round
// costs on the SHA instructions.
#if defined(__x86_64__) && defined(__GNUC__)
#define CV_PBKDF2_LANES 16
#define CV_AVX512 __attribute__((target("avx512f")))

// Each lane's digest H (the message, with the padding of a 20-byte message
// after a 64-byte key block) compressed from the chaining value From.
CV_AVX512 inline __attribute__((always_inline)) void Compress16(const quint32 From[5],
                                                                __m512i H[5]) {
  __m512i w[16];
  for (int i = 0; i < 5; ++i) w[i] = H[i];
  w[5] = _mm512_set1_epi32(int(0x80000000u));
  for (int i = 6; i < 15; ++i) w[i] = _mm512_setzero_si512();
  w[15] = _mm512_set1_epi32(0x2A0);
  const __m512i h0 = _mm512_set1_epi32(int(From[0])), h1 = _mm512_set1_epi32(int(From[1])),
                h2 = _mm512_set1_epi32(int(From[2])), h3 = _mm512_set1_epi32(int(From[3])),
                h4 = _mm512_set1_epi32(int(From[4]));
  __m512i a = h0, b = h1, c = h2, d = h3, e = h4;
  // (Rotations through the masked form: the plain one leaves GCC 12 seeing
  // an undefined source.)
#define CV_ROL(x, n) _mm512_mask_rol_epi32(x, __mmask16(0xFFFF), x, n)
  // The message schedule in place; the three-way functions as one ternary
  // logic each (choose 0xCA, parity 0x96, majority 0xE8).
#define CV_W(t)                                                                                    \
  ((t) < 16 ? w[(t)&15]                                                                            \
            : (w[(t)&15] = CV_ROL(                                                                 \
                   _mm512_ternarylogic_epi32(w[((t)-3) & 15], w[((t)-8) & 15],                     \
                                             _mm512_xor_si512(w[((t)-14) & 15], w[(t)&15]), 0x96), \
                   1)))
#define CV_R(a, b, c, d, e, f, k, t)                                                            \
  e = _mm512_add_epi32(_mm512_add_epi32(e, CV_ROL(a, 5)),                                       \
                       _mm512_add_epi32(_mm512_ternarylogic_epi32(b, c, d, f),                  \
                                        _mm512_add_epi32(CV_W(t), _mm512_set1_epi32(int(k))))); \
  b = CV_ROL(b, 30)
#define CV_R5(f, k, t)              \
  CV_R(a, b, c, d, e, f, k, t);     \
  CV_R(e, a, b, c, d, f, k, t + 1); \
  CV_R(d, e, a, b, c, f, k, t + 2); \
  CV_R(c, d, e, a, b, f, k, t + 3); \
  CV_R(b, c, d, e, a, f, k, t + 4)
  CV_R5(0xCA, 0x5A827999u, 0);
  CV_R5(0xCA, 0x5A827999u, 5);
  CV_R5(0xCA, 0x5A827999u, 10);
  CV_R5(0xCA, 0x5A827999u, 15);
  CV_R5(0x96, 0x6ED9EBA1u, 20);
  CV_R5(0x96, 0x6ED9EBA1u, 25);
  CV_R5(0x96, 0x6ED9EBA1u, 30);
  CV_R5(0x96, 0x6ED9EBA1u, 35);
  CV_R5(0xE8, 0x8F1BBCDCu, 40);
  CV_R5(0xE8, 0x8F1BBCDCu, 45);
  CV_R5(0xE8, 0x8F1BBCDCu, 50);
  CV_R5(0xE8, 0x8F1BBCDCu, 55);
  CV_R5(0x96, 0xCA62C1D6u, 60);
  CV_R5(0x96, 0xCA62C1D6u, 65);
  CV_R5(0x96, 0xCA62C1D6u, 70);
  CV_R5(0x96, 0xCA62C1D6u, 75);
#undef CV_R5
#undef CV_R
#undef CV_W
#undef CV_ROL
  H[0] = _mm512_add_epi32(a, h0);
  H[1] = _mm512_add_epi32(b, h1);
  H[2] = _mm512_add_epi32(c, h2);
  H[3] = _mm512_add_epi32(d, h3);
  H[4] = _mm512_add_epi32(e, h4);
}

CV_AVX512 void DeriveLanes16(const HmacSha1Key &key, int SaltLen, int Iterations,
                             const TPbkdf2Lane *lanes, int n) {
  alignas(64) quint32 words[5][16] = {};
  FirstWords(key, SaltLen, lanes, n, words);
  __m512i h[5], t[5];
  for (int i = 0; i < 5; ++i) t[i] = h[i] = _mm512_load_si512(words[i]);
  const quint32 in[5] = {key.inner.h0, key.inner.h1, key.inner.h2, key.inner.h3, key.inner.h4};
  const quint32 out[5] = {key.outer.h0, key.outer.h1, key.outer.h2, key.outer.h3, key.outer.h4};
  for (int i = 1; i < Iterations; ++i) {
    Compress16(in, h);
    Compress16(out, h);
    for (int j = 0; j < 5; ++j) t[j] = _mm512_xor_si512(t[j], h[j]);
  }
  for (int i = 0; i < 5; ++i) _mm512_store_si512(words[i], t[i]);
  for (int i = 0; i < 5; ++i) {
    h[i] = _mm512_setzero_si512();
    t[i] = _mm512_setzero_si512();
  }
  StoreWords(words, lanes, n);
}

// Eight blocks at once in the 32-bit lanes of AVX2 registers, the same
// scheme through GCC's vector types (AVX2 has no three-way logic and no
// rotation: each takes two or three instructions). One key of AES-256 is
// four blocks: two keys go through at once.
#define CV_AVX2 __attribute__((target("avx2")))
typedef quint32 TLanes8 __attribute__((vector_size(32)));

CV_AVX2 inline __attribute__((always_inline)) TLanes8 Rol8(TLanes8 x, int n) {
  return (x << n) | (x >> (32 - n));
}

CV_AVX2 inline __attribute__((always_inline)) void Compress8(const quint32 From[5], TLanes8 H[5]) {
  TLanes8 w[16];
  for (int i = 0; i < 5; ++i) w[i] = H[i];
  w[5] = TLanes8{} + 0x80000000u;
  for (int i = 6; i < 15; ++i) w[i] = TLanes8{};
  w[15] = TLanes8{} + 0x2A0u;
  TLanes8 a = TLanes8{} + From[0], b = TLanes8{} + From[1], c = TLanes8{} + From[2],
          d = TLanes8{} + From[3], e = TLanes8{} + From[4];
#pragma GCC unroll 80
  for (int t = 0; t < 80; ++t) {
    if (t >= 16)
      w[t & 15] = Rol8(w[(t - 3) & 15] ^ w[(t - 8) & 15] ^ w[(t - 14) & 15] ^ w[t & 15], 1);
    TLanes8 f;
    quint32 k;
    if (t < 20) {
      f = d ^ (b & (c ^ d));
      k = 0x5A827999u;
    } else if (t < 40 || t >= 60) {
      f = b ^ c ^ d;
      k = t < 40 ? 0x6ED9EBA1u : 0xCA62C1D6u;
    } else {
      f = (b & c) | (d & (b | c));
      k = 0x8F1BBCDCu;
    }
    const TLanes8 next = Rol8(a, 5) + f + e + k + w[t & 15];
    e = d;
    d = c;
    c = Rol8(b, 30);
    b = a;
    a = next;
  }
  H[0] = a + From[0];
  H[1] = b + From[1];
  H[2] = c + From[2];
  H[3] = d + From[3];
  H[4] = e + From[4];
}

CV_AVX2 void DeriveLanes8(const HmacSha1Key &key, int SaltLen, int Iterations,
                          const TPbkdf2Lane *lanes, int n) {
  alignas(64) quint32 words[5][16] = {};
  FirstWords(key, SaltLen, lanes, n, words);
  TLanes8 h[5], t[5];
  for (int i = 0; i < 5; ++i) {
    memcpy(&h[i], words[i], sizeof h[i]);
    t[i] = h[i];
  }
  const quint32 in[5] = {key.inner.h0, key.inner.h1, key.inner.h2, key.inner.h3, key.inner.h4};
  const quint32 out[5] = {key.outer.h0, key.outer.h1, key.outer.h2, key.outer.h3, key.outer.h4};
  for (int i = 1; i < Iterations; ++i) {
    Compress8(in, h);
    Compress8(out, h);
    for (int j = 0; j < 5; ++j) t[j] ^= h[j];
  }
  for (int i = 0; i < 5; ++i) memcpy(words[i], &t[i], sizeof t[i]);
  OPENSSL_cleanse(h, sizeof h);
  OPENSSL_cleanse(t, sizeof t);
  StoreWords(words, lanes, n);
}

bool HasAvx512() {
  static const bool has = __builtin_cpu_supports("avx512f");
  return has;
}
bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#else
#define CV_PBKDF2_LANES 1
bool HasAvx512() { return false; }
bool HasAvx2() { return false; }
void DeriveLanes16(const HmacSha1Key &, int, int, const TPbkdf2Lane *, int) {}
void DeriveLanes8(const HmacSha1Key &, int, int, const TPbkdf2Lane *, int) {}
#endif

// The blocks derived together at most.
int LanesAtOnce() { return HasAvx512() ? CV_PBKDF2_LANES : HasAvx2() ? 8 : 1; }

// Up to LanesAtOnce() blocks.
void DeriveLanes(const HmacSha1Key &key, int SaltLen, int Iterations, const TPbkdf2Lane *lanes,
                 int n) {
  if (HasAvx512() && n > 1)
    DeriveLanes16(key, SaltLen, Iterations, lanes, n);
  else if (HasAvx2() && n > 1)
    DeriveLanes8(key, SaltLen, Iterations, lanes, n);
  else
    DeriveLanesScalar(key, SaltLen, Iterations, lanes, n);
}

// PBKDF2 of several salts of the same length, OutLen bytes each into
// Outs[k]: their blocks go through DeriveLanes together.
void Pbkdf2Salts(const HmacSha1Key &key, const unsigned char *const *Salts, int Count, int SaltLen,
                 int Iterations, unsigned char *const *Outs, int OutLen) {
  TPbkdf2Lane lanes[CV_PBKDF2_LANES];
  const int most = LanesAtOnce();
  int n = 0;
  const int blocks = (OutLen + 19) / 20;
  for (int k = 0; k < Count; ++k) {
    for (int b = 0; b < blocks; ++b) {
      lanes[n++] = {Salts[k], quint32(b + 1), Outs[k] + 20 * b, std::min(20, OutLen - 20 * b)};
      if (n == most) {
        DeriveLanes(key, SaltLen, Iterations, lanes, n);
        n = 0;
      }
    }
  }
  if (n > 0) DeriveLanes(key, SaltLen, Iterations, lanes, n);
}

// PBKDF2 from the HMAC key states of the password.
void Pbkdf2WithKey(const HmacSha1Key &key, const void *Salt, int SaltLen, int Iterations, void *Out,
                   int OutLen) {
  const unsigned char *salt = static_cast<const unsigned char *>(Salt);
  unsigned char *out = static_cast<unsigned char *>(Out);
  Pbkdf2Salts(key, &salt, 1, SaltLen, Iterations, &out, OutLen);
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
    bool Failed = false;   // no salt could be drawn
    bool Started = false;  // handed to the pool (the owner's field)
    ~TKeys() { OPENSSL_cleanse(Derived, sizeof Derived); }
  };
  HmacSha1Key Password;  // the password's key states, made once
  int Mode = 1;
  // Keys derived together: as many as fill the lanes that DeriveLanes
  // computes at once (one where it takes one block at a time).
  int Batch = 1;
  std::mutex Lock;
  std::condition_variable Changed;
  std::deque<std::shared_ptr<TKeys>> Queue;
  // Salted keys not yet handed to the pool (the owner's list).
  std::vector<std::shared_ptr<TKeys>> Pending;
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
  if (FixedKeyMode(AMode)) {
    FMode = AMode;
    return;
  }
  FFixedKey = false;
  const qsizetype len = FPwd.size();
  FMode = len < 32 ? akAes128 : len >= 48 ? akAes256 : akAes192;
}

int TCrypt::SaltLength(int AMode) { return AesSaltLength(AMode); }

void TCrypt::DeriveKeys(const unsigned char *Salt, unsigned char Verifier[2]) {
  const int kl = AesKeyLength(FMode);
  unsigned char dk[2 * 32 + 2];
  Pbkdf2HmacSha1(FPwd, Salt, SaltLength(FMode), Iterations, dk, 2 * kl + 2);
  ApplyKeys(dk, Verifier);
  OPENSSL_cleanse(dk, sizeof dk);
}

void TCrypt::ApplyKeys(const unsigned char *Derived, unsigned char Verifier[2]) {
  const int kl = AesKeyLength(FMode);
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
  // Drawn a few hundred bytes at a time and taken in order: each call of
  // the generator costs about what a small entry's encryption does.
  constexpr int Drawn = 1024;
  if (FSaltPos + size_t(Length) > FSaltBytes.size()) {
    FSaltBytes.resize(size_t(Drawn));
    FSaltPos = 0;
    if (RAND_bytes(FSaltBytes.data(), Drawn) != 1) {
      FSaltBytes.clear();
      return false;
    }
  }
  memcpy(Salt, FSaltBytes.data() + FSaltPos, size_t(Length));
  FSaltPos += size_t(Length);
  return true;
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
  // Keys that fill the lanes once, and up to four times that in one task
  // (each task wakes a thread): half the keys ahead at most, so that one
  // batch is made while the other is taken.
  const int fill = std::max(1, LanesAtOnce() / ((2 * AesKeyLength(FMode) + 2 + 19) / 20));
  // One block at a time: still a few keys to a task.
  supply->Batch = fill > 1 ? std::max(fill, std::min(4 * fill, FKeysAhead / 2) / fill * fill)
                           : std::clamp(FKeysAhead / 16, 1, 4);
  FKeySupply = supply;
  for (int i = 0; i < FKeysAhead; ++i) OrderKeys();
}

void TCrypt::OrderKeys() {
  const std::shared_ptr<TKeySupply> supply = FKeySupply;
  auto keys = std::make_shared<TKeySupply::TKeys>();
  // The salt is drawn now, in the order the keys are taken.
  const bool salted = NewSalt(keys->Salt, SaltLength(supply->Mode));
  {
    std::lock_guard<std::mutex> lock(supply->Lock);
    keys->Failed = keys->Ready = !salted;
    supply->Queue.push_back(keys);
  }
  if (!salted) return;
  supply->Pending.push_back(keys);
  if (int(supply->Pending.size()) >= supply->Batch) StartKeys();
}

void TCrypt::StartKeys() {
  const std::shared_ptr<TKeySupply> supply = FKeySupply;
  std::vector<std::shared_ptr<TKeySupply::TKeys>> batch;
  batch.swap(supply->Pending);
  if (batch.empty()) return;
  for (const auto &keys : batch) keys->Started = true;
  KeyPool().start([supply, batch = std::move(batch)] {
    const int kl = AesKeyLength(supply->Mode);
    std::vector<const unsigned char *> salts;
    std::vector<unsigned char *> outs;
    for (const auto &keys : batch) {
      salts.push_back(keys->Salt);
      outs.push_back(keys->Derived);
    }
    Pbkdf2Salts(supply->Password, salts.data(), int(batch.size()), SaltLength(supply->Mode),
                Iterations, outs.data(), 2 * kl + 2);
    std::lock_guard<std::mutex> lock(supply->Lock);
    for (const auto &keys : batch) keys->Ready = true;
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
    // The next key may wait in a batch not yet full.
    if (!FKeySupply->Queue.front()->Started && !FKeySupply->Queue.front()->Ready) StartKeys();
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

TOpResult TEncryption::EncryptBufferEx(const char *Data, qint64 Size, QByteArray &Out,
                                       bool SpeedLimit, const TStatusEvent &CancelEncryption) {
  FLastError = 0;
  FLastErrorMsg.clear();
  QBuffer out(&Out);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Append) || !WriteHeader(&out)) return orError;
  const qsizetype at = Out.size();
  Out.append(Data, qsizetype(Size));
  qint64 total = 0;
  for (;;) {
    if (FEvent) FEvent->WaitFor();
    const qint64 n = std::min<qint64>(CBufSize, Size - total);
    total += n;
    if (OnProgress) OnProgress(acEncrypt, total, SpeedLimit);
    EncryptBlock(Out.data() + at + total - n, quint32(n));
    if (CancelEncryption && CancelEncryption()) return orUserBreak;
    if (n < qint64(CBufSize)) break;
  }
  out.seek(Out.size());
  return WriteTrailer(&out) ? orOk : orError;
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
