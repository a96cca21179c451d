#pragma once

#include "AesKeyMode.h"
#include "ProgressCallbacks.h"
#include "SyncObjs.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

// Password-based encryption of byte streams in the WinZip AES stream form:
//
//   salt (8, 12 or 16 bytes) | password verifier (2) | ciphertext (n) | authentication code (10)
//
// Keys: PBKDF2-HMAC-SHA1 over the password and the salt, 1000 iterations,
// 2 x key length + 2 bytes: AES key, HMAC-SHA1 key, verifier. Data: AES in
// counter mode whose 16-byte counter block counts blocks from 1 as a
// little-endian number in its first 8 bytes (bytes 8-15 stay 0). The code
// is the first 10 bytes of the HMAC-SHA1 of the ciphertext. ".enc" and
// ".gze" files, AES zip entries and stored passwords all use this form.
//
// Passwords are byte strings: callers pass the user's text as UTF-8
// (QString::toUtf8()); the full password is used, however long. The object
// keeps a copy only while it lives and wipes it, its keys and its work
// buffer when destroyed.

enum TOpResult { orOk, orError, orUserBreak };

// PBKDF2 with HMAC-SHA1 (RFC 8018). The HMAC's inner and outer key states are
// computed once and each iteration costs two SHA-1 compressions.
void Pbkdf2HmacSha1(const QByteArray &Password, const void *Salt, int SaltLen, int Iterations,
                    void *Out, int OutLen);

// OpenSSL keeps state per thread (the random generator that draws salts,
// among others) and frees it when the thread ends: after the thread has
// reported its work done, so that a program ending at once can end before
// it (a leak checker then reports it). A thread whose end is waited for
// calls this last, and the state is gone when its work is.
void ReleaseThreadCryptoState();

class TCrypt {
 public:
  static constexpr int Iterations = 1000;
  static constexpr int TrailerSize = 10;

  // AMode 1, 2, 3: AES-128, -192, -256; any other value chooses by the
  // password's length (KeyMode). ABufSize is the block size of the stream
  // operations (0 gives 64 KiB).
  TCrypt(const QByteArray &Password, int AMode, quint32 ABufSize);
  virtual ~TCrypt();
  TCrypt(const TCrypt &) = delete;
  TCrypt &operator=(const TCrypt &) = delete;

  int KeyMode() const { return FMode; }
  // 1, 2 and 3 are taken as they are; any other value chooses by the length
  // of the password in bytes: below 32 AES-128, 32 to 47 AES-192, 48 or
  // more AES-256, and FixedKey becomes false.
  void SetKeyMode(int AMode);
  bool FixedKey() const { return FFixedKey; }

  // Salt length of a key mode (8, 12, 16); 0 for an invalid mode.
  static int SaltLength(int AMode);
  // Salt + verifier of the current mode.
  int GetHeaderSize() const { return SaltLength(FMode) + 2; }
  int GetTrailerSize() const { return TrailerSize; }

  // Starts an encryption: new salt, key derivation, salt and verifier
  // written to sDest. False when writing fails.
  bool WriteHeader(QIODevice *sDest);

  // Derives the keys of the next Count encryptions ahead of their turn, on
  // threads of a pool: each costs a fraction of a millisecond, more than a
  // small file takes to encrypt. The salts are drawn in order as the keys
  // are ordered and WriteHeader takes them in that order, so the bytes
  // written are those of one key after the other for the same salts. A
  // change of the key mode drops the keys and salts drawn for the old one
  // (the next salts are drawn afresh). 0 stops it.
  void SetKeysAhead(int Count);
  // Where the salts of new encryptions come from: Source fills Length bytes
  // and answers true. Empty: the system's random generator (the default).
  // Keys ordered ahead are ordered again, with salts of the new source.
  void SetSaltSource(std::function<bool(unsigned char *, int)> Source);
  // Encrypts BLen bytes in place and adds the ciphertext to the code.
  void EncryptBlock(void *Buffer, quint32 BLen);
  // Writes the 10-byte authentication code.
  bool WriteTrailer(QIODevice *sDest);

  // Reads salt and verifier, derives the keys; true when the verifier matches.
  bool ReadHeader(QIODevice *sSource);
  // Adds the ciphertext to the code, then decrypts BLen bytes in place.
  void DecryptBlock(void *Buffer, quint32 BLen);
  // Reads 10 bytes and compares them with the computed code.
  bool ReadTrailer(QIODevice *sSource);

  // The pause event of the owning worker (not owned); nullptr: never wait.
  void SetEvent(TEvent *AEvent) { FEvent = AEvent; }

  // The Windows error number and text of the last failed read or write of a
  // stream operation (0 / empty when the failure was not one).
  quint32 LastError() const { return FLastError; }
  QString LastErrorMessage() const { return FLastErrorMsg; }

 protected:
  // Keys from the password and Salt; the verifier into Verifier.
  void DeriveKeys(const unsigned char *Salt, unsigned char Verifier[2]);
  void NoteError(const std::exception &E);

  // The keys from derived key material (AES key, HMAC key, verifier).
  void ApplyKeys(const unsigned char *Derived, unsigned char Verifier[2]);
  bool NewSalt(unsigned char *Salt, int Length);
  // Orders the keys for one more salt: salts are drawn one by one, their
  // keys derived in batches on the pool.
  void OrderKeys();
  // Hands the salts ordered since the last batch to the pool.
  void StartKeys();

  struct TCryptCtx;
  std::unique_ptr<TCryptCtx> FCryptCtx;
  struct TKeySupply;
  std::shared_ptr<TKeySupply> FKeySupply;
  int FKeysAhead = 0;
  std::function<bool(unsigned char *, int)> FSaltSource;
  // Random bytes drawn for the next salts, and how many are taken.
  std::vector<unsigned char> FSaltBytes;
  size_t FSaltPos = 0;
  int FMode = akAes128;
  bool FFixedKey = true;
  QByteArray FPwd;
  quint32 CBufSize;
  std::unique_ptr<char[]> CBuffer;
  TEvent *FEvent = nullptr;
  quint32 FLastError = 0;
  QString FLastErrorMsg;
};

class TEncryption : public TCrypt {
 public:
  // The mode given here is the one used for writing; readers set KeyMode
  // from the container's header before decrypting.
  TEncryption(const QByteArray &Password, int AMode, quint32 ABufSize);

  // Encrypts sSource from its position to its end into sDest: header, data,
  // trailer. CancelEncryption, when given, is asked after every block.
  TOpResult EncryptStreamEx(QIODevice *sSource, QIODevice *sDest, bool SpeedLimit,
                            const TStatusEvent &CancelEncryption = {});
  bool EncryptStream(QIODevice *sSource, QIODevice *sDest, bool SpeedLimit) {
    return EncryptStreamEx(sSource, sDest, SpeedLimit) == orOk;
  }

  // Appends the encryption of Size bytes at Data to Out: header, data,
  // trailer, with the progress, pause and cancel of EncryptStreamEx (the
  // data in blocks of the buffer size), for data already in memory.
  TOpResult EncryptBufferEx(const char *Data, qint64 Size, QByteArray &Out, bool SpeedLimit,
                            const TStatusEvent &CancelEncryption = {});

  // Decrypts an encrypted stream of SLength bytes (header, data and trailer)
  // from sSource's position into sDest; sDest nullptr only checks the data.
  // orError when the password is wrong, the code does not match, or the
  // source ends before SLength bytes.
  TOpResult DecryptStreamEx(QIODevice *sSource, QIODevice *sDest, qint64 SLength, bool SpeedLimit,
                            const TStatusEvent &CancelDecryption = {});
  bool DecryptStream(QIODevice *sSource, QIODevice *sDest, qint64 SLength, bool SpeedLimit) {
    return DecryptStreamEx(sSource, sDest, SLength, SpeedLimit) == orOk;
  }

  // Called once per block with acEncrypt or acDecrypt and the bytes done so far.
  TFileProgressEvent OnProgress;
};
