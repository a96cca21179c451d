/*
 * Enciphers short secrets for storage as text and reads them back. Writing turns the text into
 * bytes, puts a length in front, pads with random characters, runs AES over the whole and writes
 * the result as Ascii85 or hexadecimal; reading takes the same steps backwards and uses the length
 * to drop the padding. The key is itself stored as a masked hexadecimal text, which is looked up
 * in a fixed order under a mutex and decoded anew for each request. Callers fetch the key and pass
 * it in, so the same key and the same text form must be used for writing and reading.
 */
#include "PasswordProtection.h"

#include "AesLib.h"
#include "CodePages.h"
#include "Registry.h"
#include "Translation.h"

#include <QBuffer>
#include <QMutex>
#include <QRandomGenerator>
#include <openssl/crypto.h>

const char DefaultCryptKeyText[] = "8E05E994336280940EB3973E5467ED6295629B8524D0D300";
const char CryptKeyRegistryKey[] = "Software\\Corvane6";
const char CryptKeyRegistryValue[] = "CryptKey";

namespace {

// Every byte of the stored key text is combined with this mask.
constexpr unsigned char KeyMask = 0xA5;
constexpr int MaxTextLength = 8191;  // what the 13-bit length field holds
constexpr int AesBufSize = 4096;

// Guards the three variables below. It is not recursive, so nothing that runs under it may call
// CryptKeyText or SetCryptKeyText.
QMutex keyMutex;
QByteArray keyText;          // set by SetCryptKeyText; empty: not set
QByteArray registryKeyText;  // the registry setting, once read
bool registryRead = false;

QByteArray Wiped(QByteArray &b) {
  QByteArray r = b;
  // Gives the copy bytes of its own. If it still shared them, b.data() would detach b, and the
  // wipe would hit a new buffer instead of the one b had.
  r.detach();
  if (!b.isEmpty()) OPENSSL_cleanse(b.data(), size_t(b.size()));
  return r;
}

// ------------------------------------------------------------ text forms

QByteArray Ascii85Encode(const QByteArray &in) {
  QByteArray out;
  out.reserve(in.size() * 5 / 4 + 5);
  const auto *p = reinterpret_cast<const unsigned char *>(in.constData());
  const qsizetype n = in.size();
  for (qsizetype i = 0; i < n; i += 4) {
    const qsizetype k = qMin<qsizetype>(4, n - i);
    quint32 v = 0;
    for (qsizetype j = 0; j < 4; ++j) v = (v << 8) | (j < k ? p[i + j] : 0);
    // Only a full group of zeros is shortened, since 'z' is read back as four bytes; a shorter
    // last group of zeros is written out.
    if (v == 0 && k == 4) {
      out += 'z';
      continue;
    }
    char group[5];
    for (int j = 4; j >= 0; --j) {
      group[j] = char('!' + v % 85);
      v /= 85;
    }
    // A last group of k bytes needs k + 1 characters: the single byte 0x41 is written '5l'.
    out.append(group, k + 1);
  }
  return out;
}

// False for a character outside the alphabet or a group above 2^32 - 1.
bool Ascii85Decode(const QByteArray &in, QByteArray &out) {
  out.clear();
  qsizetype i = 0;
  const qsizetype n = in.size();
  while (i < n) {
    if (in[i] == 'z') {
      out.append(4, '\0');
      ++i;
      continue;
    }
    const qsizetype m = qMin<qsizetype>(5, n - i);
    quint64 v = 0;
    for (qsizetype j = 0; j < 5; ++j) {
      // Missing characters count as 'u', the highest digit, which makes up for those cut off in
      // writing: '5l' is filled to '5luuu', whose top byte is 0x41 again. A 'z' inside a group is
      // above 'u' and fails.
      const int c = j < m ? static_cast<unsigned char>(in[i + j]) : 'u';
      if (c < '!' || c > 'u') return false;
      v = v * 85 + quint64(c - '!');
    }
    // Five digits of base 85 can exceed 32 bits, hence the 64-bit sum.
    if (v > 0xFFFFFFFFu) return false;
    for (qsizetype j = 0; j < m - 1; ++j) out += char((v >> (24 - 8 * j)) & 0xFF);
    i += m;
  }
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Pairs that are no hexadecimal number give 0; a single last character is
// read alone.
QByteArray HexDecode(const QByteArray &in) {
  QByteArray out;
  out.reserve(in.size() / 2 + 1);
  for (qsizetype i = 0; i < in.size(); i += 2) {
    if (i + 1 == in.size()) {
      const int d = HexDigit(in[i]);
      out += char(d < 0 ? 0 : d);
      break;
    }
    const int hi = HexDigit(in[i]), lo = HexDigit(in[i + 1]);
    out += char(hi < 0 || lo < 0 ? 0 : hi * 16 + lo);
  }
  return out;
}

// ------------------------------------------------------------ text bytes

// Windows-1252 where it holds the text and reads back as itself: bytes that
// also form valid UTF-8 ("Ã¼" is C3 BC, which is "ü" in UTF-8) would be
// taken for UTF-8 when read, so such texts are stored in UTF-8.
QByteArray TextBytes(const QString &Text) {
  bool lossless = false;
  QByteArray ansi = StringToAnsi(Text, &lossless);
  bool ascii = true;
  for (char c : std::as_const(ansi))
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
  if (lossless && (ascii || !IsValidUtf8(ansi))) return ansi;
  // The rejected form holds the text as well, so it is wiped before it is let go.
  if (!ansi.isEmpty()) OPENSSL_cleanse(ansi.data(), size_t(ansi.size()));
  return Text.toUtf8();
}

QString BytesText(QByteArray Bytes) {
  const QString s = DecodeUtf8OrAnsi(Bytes);
  Wiped(Bytes);
  return s;
}

}  // namespace

// ------------------------------------------------------------------- key

QByteArray MakeCryptKey(const QByteArray &StoredKey) {
  if (StoredKey.isEmpty()) return QByteArray();
  QByteArray bytes = QByteArray::fromHex(StoredKey);
  // fromHex skips characters that are not hexadecimal, so a length that does not match shows a
  // broken text. Two bytes are the least that yield the length byte read below.
  if (bytes.size() < 2 || bytes.size() * 2 != StoredKey.size()) return QByteArray();
  for (char &b : bytes) b = char(b ^ KeyMask);
  QByteArray assembled;
  for (qsizetype i = 0; 2 * i + 1 < bytes.size(); ++i) {
    const unsigned char b0 = static_cast<unsigned char>(bytes[2 * i]);
    const unsigned char b1 = static_cast<unsigned char>(bytes[2 * i + 1]);
    // Two stored bytes carry one real byte in half of their bits, and which half depends on the
    // position: 0x73 0x2C gives 0xC3 at an even i and 0x72 at an odd one.
    assembled += char(i % 2 == 0 ? ((b1 & 0x0F) << 4) | (b0 & 0x0F) : (b0 & 0xF0) | (b1 >> 4));
  }
  OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
  const int k = static_cast<unsigned char>(assembled[0]);
  // The first byte is the key length and the key follows it; a length reaching past the data, or
  // zero, gives an empty key.
  QByteArray key = k < assembled.size() ? assembled.mid(1, k) : QByteArray();
  OPENSSL_cleanse(assembled.data(), size_t(assembled.size()));
  return key;
}

// The inverse of MakeCryptKey. The length must fit one byte, hence the limit of 255. A 16-byte key
// takes 17 bytes with its length, 34 when spread out and 68 digits.
QByteArray MakeCryptKeyText(const QByteArray &Key) {
  if (Key.isEmpty() || Key.size() > 255) return QByteArray();
  QByteArray assembled(qMax<qsizetype>(12, Key.size() + 1), '\0');
  assembled[0] = char(Key.size());
  for (qsizetype i = 0; i < Key.size(); ++i) assembled[i + 1] = Key[i];
  QRandomGenerator *gen = QRandomGenerator::system();
  for (qsizetype i = Key.size() + 1; i < assembled.size(); ++i)
    assembled[i] = char(gen->bounded(256));
  QByteArray bytes;
  for (qsizetype i = 0; i < assembled.size(); ++i) {
    const unsigned char a = static_cast<unsigned char>(assembled[i]);
    // Random bits fill the halves that MakeCryptKey ignores, so the same key gives a different
    // text at each call, and two such texts cannot be compared to tell whether the keys match.
    const int r1 = gen->bounded(16), r2 = gen->bounded(16);
    if (i % 2 == 0) {
      bytes += char((r1 << 4) | (a & 0x0F));
      bytes += char((r2 << 4) | (a >> 4));
    } else {
      bytes += char((a & 0xF0) | r1);
      bytes += char(((a & 0x0F) << 4) | r2);
    }
  }
  for (char &b : bytes) b = char(b ^ KeyMask);
  const QByteArray text = bytes.toHex().toUpper();
  OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
  OPENSSL_cleanse(assembled.data(), size_t(assembled.size()));
  return text;
}

QByteArray CryptKeyText() {
  QMutexLocker lock(&keyMutex);
  if (!keyText.isEmpty()) return keyText;
  if (!registryRead) {
    // Set before the search, so that a missing setting is not looked for again on each call.
    registryRead = true;
    // After SetCryptKeyText has asked for a new read, the text found earlier must not outlive a
    // setting that has since been removed.
    registryKeyText.clear();
    // The user's setting before the machine's; a setting that gives no key
    // is passed over, so that values are never stored without one.
    for (TRegRoot root : {TRegRoot::CurrentUser, TRegRoot::LocalMachine}) {
      TRegistry registry(root);
      if (!registry.OpenKeyReadOnly(QLatin1String(CryptKeyRegistryKey))) continue;
      const QByteArray text =
          registry.ReadString(QLatin1String(CryptKeyRegistryValue)).trimmed().toLatin1();
      // Decoded only to see whether the text gives a key; the text is what is kept.
      QByteArray key = MakeCryptKey(text);
      if (key.isEmpty()) continue;
      OPENSSL_cleanse(key.data(), size_t(key.size()));
      registryKeyText = text;
      break;
    }
  }
  return registryKeyText.isEmpty() ? QByteArray(DefaultCryptKeyText) : registryKeyText;
}

bool SetCryptKeyText(const QByteArray &StoredKey) {
  if (!StoredKey.isEmpty()) {
    QByteArray key = MakeCryptKey(StoredKey);
    if (key.isEmpty()) return false;
    OPENSSL_cleanse(key.data(), size_t(key.size()));
  }
  QMutexLocker lock(&keyMutex);
  keyText = StoredKey;
  if (StoredKey.isEmpty()) registryRead = false;  // read the setting again when next asked
  return true;
}

// The text is copied under the lock and decoded outside it. A key fetched earlier does not change
// when SetCryptKeyText is called.
QByteArray CryptKey() { return MakeCryptKey(CryptKeyText()); }

// ---------------------------------------------------------------- values

QByteArray EncodeProtectedValue(const QByteArray &Key, const QByteArray &Text, int L, bool HexOut) {
  if (Text.isEmpty()) return QByteArray();
  const qsizetype len = Text.size();
  if (len > MaxTextLength)
    throw EProtectedValueError(
        _("The text is too long to be stored enciphered (at most 8191 bytes)."));
  QByteArray value;
  value.reserve(len + qMax<qsizetype>(0, L - len) + 2);
  // The first byte tells the two forms apart: the short one gives 33 to 255, the long one at most
  // 31. A length of 300 is written as 1 and 44 and read back as 1 * 256 + 44.
  if (len < 223) {
    value += char(len + 33);
  } else {
    value += char((len >> 8) & 0x1F);
    value += char(len & 0xFF);
  }
  value += Text;
  QRandomGenerator *gen = QRandomGenerator::system();
  // The upper bound is exclusive, hence the + 1. A text of L bytes or more gets no padding.
  for (qsizetype i = len; i < L; ++i) value += char(gen->bounded('!', '`' + 1));

  QByteArray stored;
  if (Key.isEmpty()) {
    stored = Wiped(value);
  } else {
    TEncryption aes(Key, 0, AesBufSize);
    QBuffer src(&value), dst(&stored);
    src.open(QIODevice::ReadOnly);
    dst.open(QIODevice::WriteOnly);
    const TOpResult r = aes.EncryptStreamEx(&src, &dst, false);
    // Wiped before the result is checked, so that a failed run clears the plain bytes too.
    OPENSSL_cleanse(value.data(), size_t(value.size()));
    if (r != orOk) return QByteArray();
  }
  return HexOut ? stored.toHex().toUpper() : Ascii85Encode(stored);
}

QByteArray DecodeProtectedValue(const QByteArray &Key, const QByteArray &Data, bool HexIn) {
  if (Data.isEmpty()) return QByteArray();
  QByteArray stored;
  if (HexIn)
    stored = HexDecode(Data);
  else if (!Ascii85Decode(Data, stored))
    return QByteArray();

  QByteArray value;
  if (Key.isEmpty()) {
    value = stored;
  } else {
    TEncryption aes(Key, 0, AesBufSize);
    QBuffer src(&stored), dst(&value);
    src.open(QIODevice::ReadOnly);
    dst.open(QIODevice::WriteOnly);
    if (aes.DecryptStreamEx(&src, &dst, stored.size(), false) != orOk) {
      Wiped(value);
      return QByteArray();
    }
  }
  if (value.isEmpty()) return QByteArray();
  const unsigned char b0 = static_cast<unsigned char>(value[0]);
  qsizetype start = 1, len = 0;
  if (b0 < 33) {
    if (value.size() < 2) return QByteArray();
    len = qsizetype(b0) * 256 + static_cast<unsigned char>(value[1]);
    start = 2;
  } else {
    len = b0 - 33;
  }
  // A length beyond the data is cut by mid to what is there.
  const QByteArray text = value.mid(start, len);
  Wiped(value);
  return text;
}

namespace {

// The stored text of Text padded to L bytes; the plain bytes are wiped on
// every way out.
QString EncryptTextBytes(const QByteArray &Key, const QString &Text, int L, bool HexOut) {
  QByteArray bytes = TextBytes(Text);
  QByteArray stored;
  try {
    stored = EncodeProtectedValue(Key, bytes, L, HexOut);
  } catch (...) {
    // A text that is too long raises inside the try; the exception goes on to the caller after the
    // wipe.
    Wiped(bytes);
    throw;
  }
  Wiped(bytes);
  return QString::fromLatin1(stored);
}

}  // namespace

QString EncryptPassword(const QByteArray &Key, const QString &Text, int Len, bool HexOut) {
  // One less than Len, as the one-byte prefix fills the remaining place: with the default 64, an
  // 8-character ASCII password gets 55 bytes of padding.
  return EncryptTextBytes(Key, Text, Len - 1, HexOut);
}

QString EncryptText(const QByteArray &Key, const QString &Text, bool HexOut) {
  return EncryptTextBytes(Key, Text, 32, HexOut);
}

QString DecryptPassword(const QByteArray &Key, const QString &Data, bool HexIn) {
  return BytesText(DecodeProtectedValue(Key, Data.toLatin1(), HexIn));
}

QString DecryptText(const QByteArray &Key, const QString &Data, bool HexIn) {
  // Reading needs no padding size, because the length is stored in the value; both kinds of text
  // therefore share one path.
  return DecryptPassword(Key, Data, HexIn);
}
