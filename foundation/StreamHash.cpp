/*
 * Computes the digest of a stream block by block through OpenSSL and returns it as hex text, or an
 * empty text on failure or cancelling. CalcFileHash opens the file and leaves the rest to
 * CalcStreamHash. One cancel flag is shared by all calls in the process.
 */
#include "StreamHash.h"

#include <QFile>
#include <memory>
#include <openssl/evp.h>

const char *const HashKindNames[3] = {"MD5", "SHA1", "SHA256"};

std::atomic<bool> HashCancelFlag{false};

namespace {

const EVP_MD *Digest(int Kind) {
  switch (Kind) {
    case hkSha1: return EVP_sha1();
    case hkSha256: return EVP_sha256();
    default: return EVP_md5();
  }
}

struct MdCtxFree {
  void operator()(EVP_MD_CTX *c) const { EVP_MD_CTX_free(c); }
};

}  // namespace

QString CalcStreamHash(int Kind, QIODevice *Stream, const THashProgressEvent &OnProgress,
                       qint64 BlockSize) {
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), Digest(Kind), nullptr) != 1) return QString();
  if (BlockSize <= 0) BlockSize = 1 << 20;
  QByteArray buffer(BlockSize, Qt::Uninitialized);
  // A cancel set before this point is lost, so it must come after the call has started.
  HashCancelFlag = false;
  const bool sequential = Stream->isSequential();
  const qint64 size = sequential ? -1 : Stream->size();
  if (OnProgress) OnProgress(hpStart, size);
  bool failed = false;
  // A sequential device has no usable size or position; there the loop runs until a read returns 0
  // or fails.
  while (!HashCancelFlag && (sequential || Stream->pos() < size)) {
    const qint64 n = Stream->read(buffer.data(), BlockSize);
    if (n < 0) failed = true;
    if (n <= 0) break;
    if (OnProgress) {
      OnProgress(hpBlockRead, n);
      OnProgress(hpPosition, sequential ? -1 : Stream->pos());
    }
    EVP_DigestUpdate(ctx.get(), buffer.constData(), size_t(n));
  }
  // Sent after a cancel or a failed read too, so it does not mean success.
  if (OnProgress) OnProgress(hpEnd, size);
  if (HashCancelFlag || failed) return QString();
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(ctx.get(), md, &len) != 1) return QString();
  // MD5 gives 16 bytes and so 32 digits, SHA-1 gives 40 and SHA-256 gives 64.
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(md), int(len)).toHex());
}

QString CalcFileHash(int Kind, const QString &FileName, const THashProgressEvent &OnProgress,
                     qint64 BlockSize) {
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return QString();
  return CalcStreamHash(Kind, &file, OnProgress, BlockSize);
}
