#include "FtpSettings.h"

#include "IniFileUtils.h"
#include "PasswordProtection.h"
#include "Registry.h"

#include <gtest/gtest.h>

#include <QFile>
#include <sys/stat.h>

#include "TestEnv.h"

namespace {

const QString Ftp = QStringLiteral("Ftp");

TFtpParams SampleParams() {
  TFtpParams p;
  p.Caption = QStringLiteral("caption");
  p.Host = QStringLiteral("ftp.example.org");
  p.Port = 2121;
  p.Username = QStringLiteral("alice");
  p.Password = QStringLiteral("s3cr\u00e9t");
  p.Directory = QStringLiteral("/backup/day");
  p.SecureMode = fsmExplicitRequired;
  p.Passive = false;
  p.ForceUtf8 = true;
  p.UseIPv6 = true;
  p.UseOpts = true;
  p.UseExts = true;
  p.UseHost = true;
  p.TimeOffset = 330;
  p.UseTimeOffset = true;
  p.ConnAttempts = 3;
  p.ConnTimeout = 15000;
  p.ResponseTimeOut = 25000;
  p.CertVerify = fcvPinned;
  p.Fingerprint = QStringLiteral("ab:cd");
  p.KeepAlive = 1;
  p.WriteLog = true;
  p.CaseMode = tcUpper;
  p.InvalidChars = QStringLiteral(":*");
  p.Quotes = true;
  p.Proxy.Server = QStringLiteral("proxy.lan");
  p.Proxy.Port = 8021;
  p.Proxy.Username = QStringLiteral("bob");
  p.Proxy.Password = QStringLiteral("pw");
  p.Proxy.Mode = fpcmSite;
  return p;
}

void ExpectSameStored(const TFtpParams &a, const TFtpParams &b) {
  EXPECT_EQ(a.Host, b.Host);
  EXPECT_EQ(a.Port, b.Port);
  EXPECT_EQ(a.Username, b.Username);
  EXPECT_EQ(a.Password, b.Password);
  EXPECT_EQ(a.Directory, b.Directory);
  EXPECT_EQ(a.SecureMode, b.SecureMode);
  EXPECT_EQ(a.Passive, b.Passive);
  EXPECT_EQ(a.ForceUtf8, b.ForceUtf8);
  EXPECT_EQ(a.UseIPv6, b.UseIPv6);
  EXPECT_EQ(a.UseOpts, b.UseOpts);
  EXPECT_EQ(a.UseExts, b.UseExts);
  EXPECT_EQ(a.UseHost, b.UseHost);
  EXPECT_EQ(a.TimeOffset, b.TimeOffset);
  EXPECT_EQ(a.UseTimeOffset, b.UseTimeOffset);
  EXPECT_EQ(a.ConnAttempts, b.ConnAttempts);
  EXPECT_EQ(a.ConnTimeout, b.ConnTimeout);
  EXPECT_EQ(a.ResponseTimeOut, b.ResponseTimeOut);
  EXPECT_EQ(a.CertVerify, b.CertVerify);
  EXPECT_EQ(a.Fingerprint, b.Fingerprint);
  EXPECT_EQ(a.KeepAlive, b.KeepAlive);
  EXPECT_EQ(a.WriteLog, b.WriteLog);
  EXPECT_EQ(a.CaseMode, b.CaseMode);
  EXPECT_EQ(a.InvalidChars, b.InvalidChars);
  EXPECT_EQ(a.Quotes, b.Quotes);
  EXPECT_EQ(a.Proxy.Server, b.Proxy.Server);
  EXPECT_EQ(a.Proxy.Port, b.Proxy.Port);
  EXPECT_EQ(a.Proxy.Username, b.Proxy.Username);
  EXPECT_EQ(a.Proxy.Password, b.Proxy.Password);
  EXPECT_EQ(a.Proxy.Mode, b.Proxy.Mode);
}

}  // namespace

TEST(FtpSettings, ResetKeepsCaptionAndSetsDefaults) {
  TFtpParams p = SampleParams();
  ResetFtpParams(p);
  EXPECT_EQ(p.Caption, QStringLiteral("caption"));
  EXPECT_TRUE(p.Host.isEmpty());
  EXPECT_TRUE(p.Password.isEmpty());
  EXPECT_EQ(p.Port, 21);
  EXPECT_EQ(p.ConnTimeout, 60000);
  EXPECT_EQ(p.ResponseTimeOut, 60000);
  EXPECT_EQ(p.ConnAttempts, 1);
  EXPECT_TRUE(p.Passive);
  EXPECT_EQ(p.CaseMode, tcNone);
  EXPECT_EQ(p.TimeOffset, LocalUtcOffsetMinutes());
  EXPECT_EQ(p.Proxy.Port, 2121);
  EXPECT_EQ(p.Proxy.Mode, fpcmNone);
}

TEST(FtpSettings, WriteThenReadGivesTheSameRecordAndHidesPasswords) {
  const QString file = TestEnv::makeTempDir() + QStringLiteral("/task.buj");
  const TFtpParams written = SampleParams();
  {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(file, false);
    WriteFtpParams(ini, Ftp, written);
    ini.UpdateFile();
  }
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const QByteArray raw = TestEnv::readFile(file);
  const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(raw.constData() + 2),
                                          (raw.size() - 2) / 2);
  EXPECT_FALSE(text.contains(QStringLiteral("s3cr")));
  EXPECT_FALSE(text.contains(QStringLiteral("Password=pw")));
  // Keys in their order, flags as 1/0, the offset biased and flagged.
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(file);
  EXPECT_EQ(
      ini.ReadSection(Ftp),
      QStringList({"Host",          "Port",       "Username",        "Password",  "SubDir",
                   "UseFTPS",       "Passive",    "ForceUtf8",       "UseIPv6",   "UseOpts",
                   "UseExtensions", "UseHost",    "TimeOffset",      "Retry",     "ConnTimeout",
                   "Timeout",       "PeerVerify", "PeerFingerprint", "KeepAlive", "LogFile",
                   "ChangeNames",   "ReplChar",   "Quotes"}));
  EXPECT_EQ(ini.ReadSection(QStringLiteral("Proxy")),
            QStringList({"Server", "Port", "Username", "Password", "ProxyType"}));
  EXPECT_EQ(ini.ReadString(Ftp, "TimeOffset", {}), QStringLiteral("5146"));
  EXPECT_EQ(ini.ReadString(Ftp, "Passive", {}), QStringLiteral("0"));
  TFtpParams read;
  ResetFtpParams(read);
  ReadFtpParams(ini, Ftp, read);
  ExpectSameStored(read, written);
  EXPECT_TRUE(read.Caption.isEmpty());
}

TEST(FtpSettings, TimeOffsetForms) {
  struct Case {
    qint32 offset;
    bool use;
    QString stored;
  };
  for (const Case &c : {Case{-60, true, "4756"}, Case{-60, false, "660"}, Case{840, false, "1560"},
                        Case{-720, true, "4096"}}) {
    TMemIniFile ini(QString{});
    TFtpParams p;
    p.TimeOffset = c.offset;
    p.UseTimeOffset = c.use;
    WriteFtpParams(ini, Ftp, p);
    EXPECT_EQ(ini.ReadString(Ftp, "TimeOffset", {}), c.stored);
    TFtpParams r;
    r.TimeOffset = 7;
    r.UseTimeOffset = !c.use;
    ReadFtpParams(ini, Ftp, r);
    EXPECT_EQ(r.TimeOffset, c.offset);
    EXPECT_EQ(r.UseTimeOffset, c.use);
  }
}

TEST(FtpSettings, MissingKeysTakeTheirDefaults) {
  TMemIniFile ini(QString{});
  ini.WriteString(Ftp, "Host", "h");
  ini.WriteString(Ftp, "Timeout", "5000");
  TFtpParams p;
  ResetFtpParams(p);
  p.TimeOffset = 123;
  p.UseTimeOffset = true;
  ReadFtpParams(ini, Ftp, p);
  EXPECT_EQ(p.CaseMode, tcLower);   // unlike the reset value
  EXPECT_EQ(p.ConnTimeout, 60000);  // the record's response time-out before reading
  EXPECT_EQ(p.ResponseTimeOut, 5000);
  EXPECT_EQ(p.TimeOffset, 123);   // kept
  EXPECT_FALSE(p.UseTimeOffset);  // cleared
  EXPECT_TRUE(p.Passive);
  EXPECT_EQ(p.Port, 21);
  EXPECT_EQ(p.Proxy.Port, 2121);
}

TEST(FtpSettings, ReplacementCharsWithBlankAreQuoted) {
  TMemIniFile ini(QString{});
  TFtpParams p;
  p.InvalidChars = QStringLiteral(" #\"");
  WriteFtpParams(ini, Ftp, p);
  EXPECT_EQ(ini.ReadString(Ftp, "ReplChar", {}), QStringLiteral("\" #\"\"\""));
  TFtpParams r;
  ReadFtpParams(ini, Ftp, r);
  EXPECT_EQ(r.InvalidChars, p.InvalidChars);
}

TEST(FtpSettings, WriteLeavesNoStaleKeys) {
  TMemIniFile ini(QString{});
  ini.WriteString(Ftp, "OldKey", "x");
  ini.WriteString(QStringLiteral("Proxy"), "Server", "old");
  TFtpParams p;
  WriteFtpParams(ini, Ftp, p);
  EXPECT_FALSE(ini.ValueExists(Ftp, "OldKey"));
  EXPECT_EQ(ini.ReadString(QStringLiteral("Proxy"), "Server", "?"), QString());
  // No password: nothing to hide, no stored text.
  EXPECT_EQ(ini.ReadString(Ftp, "Password", "?"), QString());
  EXPECT_FALSE(ini.PrivateFile());
}

TEST(FtpSettings, Urls) {
  TFtpParams p;
  EXPECT_EQ(GetFtpUrl(p), QString());
  p.Host = QStringLiteral("::1");
  p.UseIPv6 = true;
  p.SecureMode = fsmImplicit;
  p.Directory = QStringLiteral("backup");
  EXPECT_EQ(GetFtpUrl(p), QStringLiteral("ftps://[::1]:21/backup"));
  p.Host = QStringLiteral("h");
  p.UseIPv6 = false;
  p.SecureMode = fsmNone;
  p.Port = 2100;
  EXPECT_EQ(GetFtpDirUrl(p, QString()), QStringLiteral("ftp://h:2100/"));
  EXPECT_EQ(GetFtpDirUrl(p, QStringLiteral("/a/b")), QStringLiteral("ftp://h:2100/a/b"));
}

TEST(FtpSettings, LoadFromTaskFile) {
  const QString dir = TestEnv::makeTempDir();
  const QString file = dir + QStringLiteral("/t.buj");
  EXPECT_EQ(GetFtpUrlFromFile(file), QString());
  TFtpParams p;
  p.Host = QStringLiteral("x");
  LoadFtpParams(p, dir + QStringLiteral("/missing.buj"));
  EXPECT_TRUE(p.Host.isEmpty());
  {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(file, false);
    TFtpParams w = SampleParams();
    w.UseIPv6 = false;
    WriteFtpParams(ini, Ftp, w);
    ini.UpdateFile();
  }
  EXPECT_EQ(GetFtpUrlFromFile(file), QStringLiteral("ftps://ftp.example.org:2121/backup/day"));
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(file);
  EXPECT_EQ(GetFtpUrlFromIni(ini), QStringLiteral("ftps://ftp.example.org:2121/backup/day"));
  LoadFtpParams(p, file);
  EXPECT_EQ(p.Password, QStringLiteral("s3cr\u00e9t"));
}

TEST(FtpSettings, CertInfosAndPassphraseSetting) {
  const TCertInfos infos = DefaultCertInfos();
  EXPECT_EQ(infos.RootCertFile, QStringLiteral("corvaneroot.pem"));
  EXPECT_EQ(infos.CertFile, QStringLiteral("corvane.crt"));
  EXPECT_EQ(infos.KeyFile, QStringLiteral("corvane.key"));
  EXPECT_EQ(infos.Password, QStringLiteral("Lumivorethanix"));
  // An installation's own pass phrase, stored enciphered like every password.
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey(QLatin1String(CryptKeyRegistryKey), true));
  ASSERT_TRUE(registry.WriteString(QLatin1String(CertKeyPassphraseRegistryValue),
                                   EncryptPassword(CryptKey(), QStringLiteral("mine"))));
  EXPECT_EQ(DefaultCertInfos().Password, QStringLiteral("mine"));
  registry.DeleteValue(QLatin1String(CertKeyPassphraseRegistryValue));
  EXPECT_EQ(CertKeyPassphrase(), QStringLiteral("Lumivorethanix"));
}
