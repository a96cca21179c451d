#include "PasswordProtection.h"

#include "Registry.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

namespace {

const QByteArray Key = MakeCryptKey(DefaultCryptKeyText);

}  // namespace

TEST(PasswordProtection, KeyFromItsStoredForm) {
  EXPECT_EQ(Key.size(), 11);
  EXPECT_TRUE(MakeCryptKey(QByteArray()).isEmpty());
  EXPECT_TRUE(MakeCryptKey("not hex at all").isEmpty());
  // Any key has a stored form that gives it back; each form is new.
  for (const QByteArray &k : {QByteArray("a"), QByteArray("elevenchars"), QByteArray(40, 'k')}) {
    const QByteArray text = MakeCryptKeyText(k);
    EXPECT_GE(text.size(), 48);
    EXPECT_EQ(MakeCryptKey(text), k);
    EXPECT_NE(MakeCryptKeyText(k), text);
  }
  EXPECT_EQ(CryptKeyText(), QByteArray(DefaultCryptKeyText));
  EXPECT_EQ(CryptKey(), Key);
}

TEST(PasswordProtection, PasswordsRoundTripInTheirStoredForm) {
  // "Ã¼ber" in Windows-1252 is C3 BC ..., which is also valid UTF-8 ("über").
  const QString passwords[] = {
      QStringLiteral("x"),          QStringLiteral("correct horse battery"),
      QStringLiteral("Grüße €"),    QStringLiteral("パスワード"),
      QStringLiteral("Ã¼ber"),      QStringLiteral("ü"),
      QString(63, QLatin1Char('p'))};
  for (const QString &pw : passwords) {
    const QString a = EncryptPassword(Key, pw, 64, false);
    const QString b = EncryptPassword(Key, pw, 64, false);
    EXPECT_NE(a, b);  // fresh salt and padding
    EXPECT_EQ(DecryptPassword(Key, a, false), pw);
    EXPECT_EQ(DecryptPassword(Key, b, false), pw);
    // 8 salt + 2 verifier + 64 value + 10 code = 84 bytes = 105 characters
    // (fewer only when a group of four zero bytes became "z").
    if (!pw.startsWith(QStringLiteral("パ")) && !a.contains(QLatin1Char('z'))) {
      EXPECT_EQ(a.size(), 105) << pw.toStdString();
    }
    for (QChar c : a)
      EXPECT_TRUE(c >= QLatin1Char('!') && c <= QLatin1Char('u')) << a.toStdString();
    const QString hex = EncryptPassword(Key, pw, 64, true);
    EXPECT_EQ(DecryptPassword(Key, hex, true), pw);
  }
}

TEST(PasswordProtection, EmptyAndForeignValuesReadBackEmpty) {
  EXPECT_TRUE(EncryptPassword(Key, QString()).isEmpty());
  EXPECT_TRUE(DecryptPassword(Key, QString()).isEmpty());
  // A password typed into the file by hand.
  EXPECT_TRUE(DecryptPassword(Key, QStringLiteral("MySecret123")).isEmpty());
  EXPECT_TRUE(
      DecryptPassword(Key, QStringLiteral("with blanks and ~{} outside the alphabet")).isEmpty());
  // One character changed.
  const QString stored = EncryptPassword(Key, QStringLiteral("secret"));
  for (int at : {0, 12, 50, 104}) {
    QString bad = stored;
    bad[at] = bad[at] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    EXPECT_TRUE(DecryptPassword(Key, bad).isEmpty()) << at;
  }
  // Another key.
  const QByteArray other = MakeCryptKey(MakeCryptKeyText("other key"));
  EXPECT_TRUE(DecryptPassword(other, stored).isEmpty());
}

TEST(PasswordProtection, LongPasswordsAreNeverCut) {
  const QString pw = QString(70, QLatin1Char('q')) + QStringLiteral("END");
  EXPECT_EQ(DecryptPassword(Key, EncryptPassword(Key, pw, 64, false)), pw);
}

TEST(PasswordProtection, CommandsUseTheHexFormAndTheTwoByteLength) {
  const QString command = QStringLiteral("/usr/bin/rsync -a ") + QString(282, QLatin1Char('x'));
  ASSERT_EQ(command.size(), 300);
  const QString stored = EncryptText(Key, command, true);
  EXPECT_EQ(stored.size(), 2 * (8 + 2 + 2 + 300 + 10));
  EXPECT_EQ(stored, stored.toUpper());
  EXPECT_EQ(DecryptText(Key, stored, true), command);
  // Short commands are padded to 32 characters.
  EXPECT_EQ(EncryptText(Key, QStringLiteral("ls"), true).size(), 2 * (8 + 2 + 1 + 32 + 10));
  EXPECT_EQ(DecryptText(Key, EncryptText(Key, QStringLiteral("ls"), true), true),
            QStringLiteral("ls"));
}

TEST(PasswordProtection, TextsBeyondTheLengthFieldAreRefused) {
  const QString longest(8191, QLatin1Char('c'));
  EXPECT_EQ(DecryptText(Key, EncryptText(Key, longest)), longest);
  EXPECT_THROW(EncryptText(Key, QString(8192, QLatin1Char('c'))), EProtectedValueError);
  EXPECT_THROW(EncodeProtectedValue(QByteArray(), QByteArray(9000, 'c'), 0, true),
               EProtectedValueError);
}

// The length is one byte below 223 and two from 223 on: the texts at the
// border read back as themselves, in both stored forms, with and without
// a key, and the one-byte form is used exactly below the border.
TEST(PasswordProtection, TextsAtTheBorderOfTheLengthFormsReadBackWhole) {
  for (const int length : {1, 221, 222, 223, 224, 255, 256, 257}) {
    SCOPED_TRACE(length);
    QByteArray text(length, 'a');
    for (int i = 0; i < length; ++i) text[i] = char('!' + i % 90);
    for (const QByteArray &key : {QByteArray(), Key}) {
      for (const bool hex : {false, true}) {
        const QByteArray stored = EncodeProtectedValue(key, text, 0, hex);
        EXPECT_EQ(DecodeProtectedValue(key, stored, hex), text) << hex;
      }
    }
    const QByteArray plain = QByteArray::fromHex(EncodeProtectedValue(QByteArray(), text, 0, true));
    ASSERT_GE(plain.size(), 2);
    if (length < 223) {
      EXPECT_EQ(static_cast<unsigned char>(plain[0]), length + 33);
    } else {
      EXPECT_EQ(static_cast<unsigned char>(plain[0]) * 256 + static_cast<unsigned char>(plain[1]),
                length);
    }
    EXPECT_EQ(DecryptText(Key, EncryptText(Key, QString::fromLatin1(text), true), true),
              QString::fromLatin1(text));
  }
}

TEST(PasswordProtection, Ascii85FormMatchesPythonsCodec) {
  // Without a key the value is stored as it is: prefix and text, so the
  // text form can be checked against Python's base64.a85encode (zero groups
  // as "z", the last group cut to n + 1 characters).
  const QByteArray texts[] = {QByteArray("abc\0\0\0\0defg", 11), QByteArray("x"),
                              QByteArray("hello world!"), QByteArray(300, '\xff')};
  for (const QByteArray &text : texts) {
    const QByteArray stored = EncodeProtectedValue(QByteArray(), text, 0, false);
    const QByteArray prefix =
        text.size() < 223 ? QByteArray(1, char(text.size() + 33)) : QByteArray::fromHex("012c");
    const auto r = TestEnv::run(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import base64,sys; "
                        "sys.stdout.write(base64.a85encode(sys.stdin.buffer.read()).decode())")},
        prefix + text);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(stored, r.out);
    EXPECT_EQ(DecodeProtectedValue(QByteArray(), stored, false), text);
  }
  EXPECT_TRUE(EncodeProtectedValue(QByteArray(), QByteArray("abc\0\0\0\0defg", 11), 0, false)
                  .contains('z'));
}

TEST(PasswordProtection, HexFormReadsBadPairsAsZero) {
  // Prefix "$" (3 + 33), then "a", a bad pair (0), and a last single digit.
  EXPECT_EQ(DecodeProtectedValue(QByteArray(), "2461ZZ7", true), QByteArray("a\0\x07", 3));
}

TEST(PasswordProtection, TheKeyIsASetting) {
  const QString stored = EncryptPassword(CryptKey(), QStringLiteral("pw"));
  SetCryptKeyText(MakeCryptKeyText("site key"));
  EXPECT_EQ(CryptKey(), QByteArray("site key"));
  EXPECT_TRUE(DecryptPassword(CryptKey(), stored).isEmpty());
  EXPECT_EQ(DecryptPassword(CryptKey(), EncryptPassword(CryptKey(), QStringLiteral("pw"))),
            QStringLiteral("pw"));
  SetCryptKeyText(QByteArray());  // back to the built-in default
  EXPECT_EQ(DecryptPassword(CryptKey(), stored), QStringLiteral("pw"));
}

TEST(PasswordProtection, TheKeySettingIsReadFromTheRegistry) {
  const auto setKey = [](TRegRoot root, const QString &text) {
    TRegistry registry(root);
    ASSERT_TRUE(registry.OpenKey(QLatin1String(CryptKeyRegistryKey), true));
    ASSERT_TRUE(registry.WriteString(QLatin1String(CryptKeyRegistryValue), text));
  };
  const auto reread = [] { ASSERT_TRUE(SetCryptKeyText(QByteArray())); };

  setKey(TRegRoot::LocalMachine, QString::fromLatin1(MakeCryptKeyText("machine key")));
  reread();
  EXPECT_EQ(CryptKey(), QByteArray("machine key"));
  // The user's setting comes first.
  setKey(TRegRoot::CurrentUser, QString::fromLatin1(MakeCryptKeyText("user key")));
  reread();
  EXPECT_EQ(CryptKey(), QByteArray("user key"));
  const QString stored = EncryptPassword(CryptKey(), QStringLiteral("pw"));
  EXPECT_EQ(DecryptPassword(CryptKey(), stored), QStringLiteral("pw"));
  EXPECT_TRUE(DecryptPassword(MakeCryptKey(DefaultCryptKeyText), stored).isEmpty());
  // A setting that gives no key is passed over: never a value without a key.
  setKey(TRegRoot::CurrentUser, QStringLiteral("0123 not a key"));
  reread();
  EXPECT_EQ(CryptKey(), QByteArray("machine key"));
  setKey(TRegRoot::LocalMachine, QStringLiteral("00"));
  reread();
  EXPECT_EQ(CryptKey(), Key);
  EXPECT_EQ(CryptKeyText(), QByteArray(DefaultCryptKeyText));
  // Set in the program, a text that gives no key is refused.
  EXPECT_FALSE(SetCryptKeyText("0123456789"));
  EXPECT_FALSE(SetCryptKeyText(QByteArray(48, 'G')));
  EXPECT_EQ(CryptKey(), Key);
  TRegistry(TRegRoot::CurrentUser).DeleteKey(QLatin1String(CryptKeyRegistryKey));
  TRegistry(TRegRoot::LocalMachine).DeleteKey(QLatin1String(CryptKeyRegistryKey));
  reread();
}
