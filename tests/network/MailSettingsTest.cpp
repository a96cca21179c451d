/*
 * Checks that mail settings survive being written to an ini section and read back, and that
 * sections in older or odd forms still give a usable record. One fully filled record is reset,
 * read over, or written to a real file whose mode, text and key order are then examined; the
 * remaining settings checks use in-memory ini objects. Reading replaces the whole record and
 * writing replaces the whole section, so leftovers on either side count as failures.
 */
#include "IniFileUtils.h"
#include "MailSettings.h"
#include "PasswordProtection.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <sys/stat.h>

using namespace TestEnv;

namespace {

const QString kMail = QString::fromLatin1(MailSectionName);

// The port and the modes differ from the defaults (587 against 25, stImplicit against stRequired),
// so a field lost on the way shows up when records are compared. A new setting needs a non-default
// value here too.
TMailData fullRecord() {
  TMailData d;
  d.SMTP = QStringLiteral("smtp.example.org");
  d.Username = QStringLiteral("jürgen");
  d.Password = QStringLiteral("pä ss,\"word");
  d.Sender = QStringLiteral("Backup at home");
  d.ReplyTo = QStringLiteral("me@example.org");
  d.Recipients = QStringLiteral("a@example.org,#b@example.org,*%username%@example.org");
  d.Subject = QStringLiteral("%taskname% - %status%");
  // The comma inside the quotes does not separate: these are three entries, stored as Attachment0
  // to Attachment2.
  d.Attachments = QStringLiteral("/home/u/a.txt,\"/home/u/with, comma.txt\",\"/home/u/b c\"");
  d.CryptKey = QStringLiteral("zip secret");
  d.Port = 587;
  d.SecureMode = stImplicit;
  d.LogMode = mmError;
  d.ZipMode = zmEncrypt;
  d.PeerFingerprint = QStringLiteral("ab:cd:ef");
  return d;
}

}  // namespace

TEST(MailSettings, NewSettingsAskForTls) {
  TMailData d = fullRecord();
  ResetMailData(d);
  EXPECT_EQ(d, TMailData());
  EXPECT_TRUE(d.SMTP.isEmpty() && d.Password.isEmpty() && d.Attachments.isEmpty());
  EXPECT_EQ(d.Port, 25);
  EXPECT_EQ(d.SecureMode, stRequired);
  EXPECT_EQ(d.LogMode, mmNone);
  EXPECT_EQ(d.ZipMode, zmNo);

  // A section that is not there reads as new settings.
  TMemIniFile ini(QString{});
  // Filled beforehand, so that a field the reader leaves alone would keep its old value and fail
  // the comparison.
  TMailData read = fullRecord();
  ReadMailData(ini, kMail, read);
  EXPECT_EQ(read, TMailData());
}

TEST(MailSettings, WrittenInKeyOrderWithSecretsEnciphered) {
  const QString file = makeTempDir() + QStringLiteral("/task.buj");
  {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(file, false);
    ini.WriteString(kMail, QStringLiteral("Stale"), QStringLiteral("x"));
    WriteMailData(ini, kMail, fullRecord());
    ini.UpdateFile();
  }
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "a file holding passwords is private";

  // The first two bytes are skipped and the rest is halved into UTF-16 units: 202 bytes give 100.
  // The pointer into the temporary array stays valid until the end of this statement, and
  // fromUtf16 copies the text.
  const QString text =
      QString::fromUtf16(reinterpret_cast<const char16_t *>(readFile(file).constData() + 2),
                         (readFile(file).size() - 2) / 2);
  EXPECT_FALSE(text.contains(QStringLiteral("pä ss"))) << "password in clear";
  EXPECT_FALSE(text.contains(QStringLiteral("zip secret"))) << "archive password in clear";
  EXPECT_FALSE(text.contains(QStringLiteral("Stale"))) << "the section is written anew";

  TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(file);
  const QStringList keys = ini.ReadSection(kMail);
  const QStringList expected{
      "SMTP",       "Port",       "Username",        "Password",    "Sender",
      "ReplyTo",    "Recipients", "Subject",         "UseTLS",      "AttachLog",
      "AsZip",      "Encrypt",    "PeerFingerprint", "Attachment0", "Attachment1",
      "Attachment2"};
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(ini.ReadString(kMail, "UseTLS", {}), "3");
  // One key per entry: a piece starting with the blank after a comma would
  // lose that blank.
  EXPECT_EQ(ini.ReadString(kMail, "Attachment1", {}), "\"/home/u/with, comma.txt\"");
  EXPECT_EQ(DecryptPassword(CryptKey(), ini.ReadString(kMail, "Password", {})),
            QStringLiteral("pä ss,\"word"));
  EXPECT_GE(ini.ReadString(kMail, "Password", {}).size(), 64);

  TMailData back;
  ReadMailData(ini, kMail, back);
  EXPECT_EQ(back, fullRecord());
}

TEST(MailSettings, OlderAndUnusualSections) {
  struct Case {
    const char *name;
    QStringList lines;  // key=value
    TMailMode logMode;
    TZipMode zipMode;
    TSecTransfer secure;
    QString attachments;
  };
  const QString enc = EncryptPassword(CryptKey(), QStringLiteral("k"));
  // Among the first ten attachment keys gaps are passed over: 0, 3 and 9 give three entries.
  // Beyond them a gap ends the list: 10 is taken, 11 is missing, so 12 is ignored. Pieces with an
  // open quote are joined again with their comma.
  const QList<Case> cases{
      {"SendLog of older versions", {"SendLog=1"}, mmAlways, zmNo, stRequired, {}},
      {"SendLog does not override", {"SendLog=1", "AttachLog=2"}, mmError, zmNo, stRequired, {}},
      {"encrypted without password", {"AsZip=2"}, mmNone, zmYes, stRequired, {}},
      {"encrypted with password", {"AsZip=2", "Encrypt=" + enc}, mmNone, zmEncrypt, stRequired, {}},
      {"no TLS chosen by the user", {"UseTLS=0"}, mmNone, zmNo, stNone, {}},
      {"unknown modes", {"UseTLS=9", "AttachLog=-1", "AsZip=7"}, mmNone, zmNo, stRequired, {}},
      {"attachments with gaps and empty values",
       {"Attachment0=/a", "Attachment1=", "Attachment3=/b", "Attachment9=/c"},
       mmNone,
       zmNo,
       stRequired,
       "/a,/b,/c"},
      {"a path with a comma split by older versions",
       {"Attachment0=\"/a,b\"", "Attachment1=\"/c", "Attachment2=d\""},
       mmNone,
       zmNo,
       stRequired,
       "\"/a,b\",\"/c,d\""},
      {"more pieces than ten keys",
       {"Attachment0=0", "Attachment1=1", "Attachment2=2", "Attachment3=3", "Attachment4=4",
        "Attachment5=5", "Attachment6=6", "Attachment7=7", "Attachment8=8", "Attachment9=9",
        "Attachment10=10", "Attachment12=12"},
       mmNone,
       zmNo,
       stRequired,
       "0,1,2,3,4,5,6,7,8,9,10"},
  };
  for (const Case &c : cases) {
    TMemIniFile ini(QString{});
    // The second section runs from the first "=" to the end, so a value that itself contains "="
    // stays whole: "Encrypt=ab==" gives "ab==".
    for (const QString &line : c.lines)
      ini.WriteString(kMail, line.section('=', 0, 0), line.section('=', 1));
    TMailData d;
    ReadMailData(ini, kMail, d);
    EXPECT_EQ(d.LogMode, c.logMode) << c.name;
    EXPECT_EQ(d.ZipMode, c.zipMode) << c.name;
    EXPECT_EQ(d.SecureMode, c.secure) << c.name;
    EXPECT_EQ(d.Attachments, c.attachments) << c.name;

    // Written over the old keys on purpose. In the case with gaps the list now fills Attachment0
    // to Attachment2; if the old Attachment3 and Attachment9 survived, "/b" and "/c" would be read
    // twice and the records would differ.
    WriteMailData(ini, kMail, d);
    EXPECT_FALSE(ini.ValueExists(kMail, QStringLiteral("SendLog"))) << c.name;
    TMailData again;
    ReadMailData(ini, kMail, again);
    EXPECT_EQ(again, d) << c.name;
  }
}

TEST(MailSettings, NoPasswordKeepsFileMode) {
  TMemIniFile ini(QString{});
  TMailData d;
  d.SMTP = QStringLiteral("relay");
  WriteMailData(ini, kMail, d);
  EXPECT_FALSE(ini.PrivateFile());
  EXPECT_FALSE(ini.ValueExists(kMail, QStringLiteral("PeerFingerprint")));
  // The default "?" tells an empty value from a missing key: the Password key is written even when
  // there is no password.
  EXPECT_TRUE(ini.ReadString(kMail, QStringLiteral("Password"), QStringLiteral("?")).isEmpty());
}

TEST(MailSettings, SecurityNames) {
  EXPECT_EQ(SecTransferName(stNone), QStringLiteral("No"));
  EXPECT_EQ(SecTransferName(stExplicit), QStringLiteral("STARTTLS"));
  EXPECT_EQ(SecTransferName(stRequired), QStringLiteral("TLS"));
  EXPECT_EQ(SecTransferName(stImplicit), QStringLiteral("SSL"));
}
