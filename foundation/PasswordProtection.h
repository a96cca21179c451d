#pragma once

#include "Exception.h"

#include <QByteArray>
#include <QString>

// Secrets kept in settings and task files (account passwords, task and
// encryption passwords, optionally the external-program commands) are
// stored enciphered under one key that every program of the suite shares:
//
//   value  = length prefix | text | random padding ("!".."`")
//            prefix: L + 33 (one byte) when L < 223, else (L >> 8) & 0x1F, L & 0xFF
//   stored = the AES stream form of AesLib over value (key mode by the key's
//            length: AES-128 for the default key), written as Ascii85
//            without delimiters (passwords) or upper-case hex (commands)
//
// This keeps passwords out of plain sight, nothing more: whoever has the key
// reads them. The key is therefore a setting: an installation may set its
// own (CryptKeyText), and values written under another key read back empty.
// Files that hold such values are written with mode 0600 by their writers.

// The stored form of the key every program uses unless set otherwise.
extern const char DefaultCryptKeyText[];

// The key from its stored hexadecimal form; empty for an empty or broken text.
QByteArray MakeCryptKey(const QByteArray &StoredKey);

// A stored form for Key (at least 48 digits; longer keys make longer texts),
// for an installation that sets a key of its own.
QByteArray MakeCryptKeyText(const QByteArray &Key);

// Where the key setting lives: the value "CryptKey" of the key
// "Software\Corvane6" in the registry (Registry.h), the current user's
// before the machine's, holding a stored key text. Every program of the
// suite reads the same place, so all of them share the key.
extern const char CryptKeyRegistryKey[];
extern const char CryptKeyRegistryValue[];

// The stored key text in force and the key built from it: the text given
// to SetCryptKeyText, else the registry setting (read once), else
// DefaultCryptKeyText. Safe to use from any thread.
QByteArray CryptKeyText();
// Sets the stored key text in force; an empty text goes back to the
// registry setting or the default. A text that gives no key (not hex, too
// short, broken length) is refused with false and changes nothing: a
// value must never be stored without a key.
bool SetCryptKeyText(const QByteArray &StoredKey);
QByteArray CryptKey();

// A text too long for the 13-bit length field (8192 bytes or more).
class EProtectedValueError : public Exception {
 public:
  using Exception::Exception;
};

// The stored text of a password, padded to Len bytes with the prefix (never
// cut: a longer password is stored whole). Empty for an empty password.
// The text is kept in Windows-1252 when that holds it and cannot be taken
// for UTF-8 when read back, else in UTF-8. Raises EProtectedValueError for
// a password of 8192 bytes or more.
QString EncryptPassword(const QByteArray &Key, const QString &Text, int Len = 64,
                        bool HexOut = false);
// The stored text of a longer text (a command): padded to 32 characters.
// Raises EProtectedValueError for a text of 8192 bytes or more.
QString EncryptText(const QByteArray &Key, const QString &Text, bool HexOut = true);

// The plain text, or empty when Data is empty, cannot be decoded, was
// written under another key or fails the AES checks. Never raises.
QString DecryptPassword(const QByteArray &Key, const QString &Data, bool HexIn = false);
QString DecryptText(const QByteArray &Key, const QString &Data, bool HexIn = true);

// The common steps on byte strings: Text padded to at least L bytes after
// the prefix. With an empty Key the bytes are stored without AES.
QByteArray EncodeProtectedValue(const QByteArray &Key, const QByteArray &Text, int L, bool HexOut);
QByteArray DecodeProtectedValue(const QByteArray &Key, const QByteArray &Data, bool HexIn);
