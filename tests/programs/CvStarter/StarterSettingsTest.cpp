// The starter's settings file, its command line and where its settings live.
#include "StarterFrame.h"
#include "StarterSettings.h"

#include "IniFileUtils.h"
#include "PasswordProtection.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

namespace {

QString IniText(const QString &File) {
  TMemIniFile ini(File);
  QStringList lines;
  for (const QString &section : ini.ReadSections())
    lines << QLatin1Char('[') + section + QLatin1Char(']') +
                 ini.ReadSectionValues(section).join(';');
  return lines.join('\n');
}

TEST(StarterSettings, MissingKeysGiveTheirDefaults) {
  const QString dir = TestEnv::makeTempDir(QStringLiteral("settings"));
  const QString file = dir + QStringLiteral("/CvStarter.ini");
  TestEnv::writeFile(file, "[Config]\r\nTaskCount=2\r\n[Task00]\r\nCount=0\r\n");
  TStarterSettings settings;
  settings.Top = 40;
  ReadStarterSettings(file, settings, true);
  EXPECT_EQ(settings.Top, 40);  // the window's design position stays
  const TStarterMailData &mail = settings.MailData;
  EXPECT_EQ(mail.Port, 25);
  EXPECT_EQ(mail.Sender, QStringLiteral("CvStarter"));
  EXPECT_EQ(mail.Subject, QStringLiteral("CvStarter error report"));
  EXPECT_EQ(mail.SecureMode, stNone);
  EXPECT_FALSE(mail.Enabled);
  ASSERT_EQ(settings.Groups.size(), 2u);
  for (int n : {0, 1}) {
    const TTaskProperties &g = settings.Groups[size_t(n)];
    EXPECT_EQ(g.Desc, GroupSectionName(n));
    EXPECT_TRUE(g.PwdPrompt);
    EXPECT_TRUE(g.PlaySound);  // a new group of the window starts without sound
    EXPECT_EQ(g.Status, 1);
    EXPECT_EQ(g.Delay, 5);
    EXPECT_TRUE(g.Tasks.isEmpty());
  }
  EXPECT_FALSE(TTaskProperties().PlaySound);
  // A server without recipients cannot send: mail stays off.
  TestEnv::writeFile(file, "[Mail]\r\nSMTP=mail.example.org\r\nEnabled=1\r\n");
  ReadStarterSettings(file, settings, true);
  EXPECT_FALSE(settings.MailData.Enabled);
  EXPECT_EQ(GroupSectionName(3), QStringLiteral("Task03"));
  EXPECT_EQ(GroupSectionName(100), QStringLiteral("Task100"));
}

TEST(StarterSettings, TasksPasswordsAndDeletedGroups) {
  const QString dir = TestEnv::makeTempDir(QStringLiteral("settings"));
  const QString file = dir + QStringLiteral("/CvStarter.ini");
  const QString kept = dir + QStringLiteral("/kept.buj");
  const QString off = dir + QStringLiteral("/off task.buj");
  TestEnv::writeFile(kept, "");
  TestEnv::writeFile(off, "");
  const QByteArray text =
      "[Config]\r\nTaskCount=3\r\nLastTask=Weekly\r\n"
      "[Mail]\r\nSMTP=mail.example.org\r\nRecipients=a@example.org,b@example.org\r\n"
      "Enabled=1\r\nUseTLS=2\r\nPassword=" +
      EncryptPassword(CryptKey(), QStringLiteral("smtp-secret")).toUtf8() +
      "\r\n"
      "[Task00]\r\nDescription=Daily\r\nUsername=backup\r\nPassword=" +
      EncryptPassword(CryptKey(), QStringLiteral("account-secret")).toUtf8() +
      "\r\nPwd=older-secret\r\nPasswordPrompt=0\r\nParallel=1\r\nStartDelay=30\r\n"
      "StatusWindow=3\r\nCount=4\r\nTaskFile00=" +
      kept.toUtf8() + "\r\nTaskFile01=#" + off.toUtf8() + "\r\nTaskFile02=" + dir.toUtf8() +
      "/gone.buj\r\nTaskFile03=\r\n"
      "[Task01]\r\nDescription=Weekly\r\n[Task02]\r\nDescription=Old\r\n"
      "[Applications]\r\nFileManager=/usr/bin/thunar\r\nApp0=gimp\r\n";
  TestEnv::writeFile(file, text);
  TStarterSettings settings;
  ReadStarterSettings(file, settings, true);
  EXPECT_EQ(settings.LastTask, QStringLiteral("Weekly"));
  EXPECT_TRUE(settings.MailData.Enabled);
  EXPECT_EQ(settings.MailData.Password, QStringLiteral("smtp-secret"));
  EXPECT_EQ(settings.MailData.SecureMode, stRequired);
  ASSERT_EQ(settings.Groups.size(), 3u);
  const TTaskProperties &daily = settings.Groups[0];
  EXPECT_EQ(daily.User, QStringLiteral("backup"));
  EXPECT_TRUE(daily.ParProc);
  EXPECT_EQ(daily.StartDelay, 30);
  EXPECT_EQ(daily.Status, 3);
  // A missing task file is dropped, "#" marks an unchecked entry.
  EXPECT_EQ(daily.Tasks, (QList<TGroupTask>{{kept, true}, {off, false}}));

  // The user deletes the last group and clears a name; a group name given
  // on the command line is not overwritten by the file.
  settings.Groups.pop_back();
  settings.Groups[1].Desc.clear();
  SaveStarterSettings(file, settings);
  EXPECT_EQ(settings.Groups[1].Desc, QStringLiteral("Task01"));
  TStarterSettings again;
  again.LastTask = QStringLiteral("from the command line");
  ReadStarterSettings(file, again, false);
  EXPECT_EQ(again.LastTask, QStringLiteral("from the command line"));
  EXPECT_EQ(again.Groups.size(), 2u);
  EXPECT_EQ(again.Groups[0].Tasks, daily.Tasks);
  EXPECT_EQ(again.MailData, settings.MailData);

  TMemIniFile ini(file);
  // No account password survives a save; the deleted group's section is gone.
  EXPECT_EQ(
      ini.ReadString(QStringLiteral("Task00"), QStringLiteral("Password"), QStringLiteral("x")),
      QString());
  EXPECT_FALSE(ini.ValueExists(QStringLiteral("Task00"), QStringLiteral("Pwd")));
  EXPECT_FALSE(ini.SectionExists(QStringLiteral("Task02")));
  EXPECT_EQ(ini.ReadString(QStringLiteral("Task00"), QStringLiteral("TaskFile01"), QString()),
            QLatin1Char('#') + off);
  EXPECT_FALSE(IniText(file).contains(QStringLiteral("secret")));
  EXPECT_FALSE(TestEnv::readFile(file).contains("secret"));
  // The launcher's section stays; the file holds the mail password: 0600.
  EXPECT_EQ(ini.ReadString(QStringLiteral("Applications"), QStringLiteral("App0"), QString()),
            QStringLiteral("gimp"));
  EXPECT_EQ(QFile::permissions(file) & 0x0FFF &
                ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
            QFile::Permissions());
  EXPECT_EQ(ini.Encoding(), TIniEncoding::Utf16LE);
}

TEST(StarterCommandLine, OptionsAbbreviationsAndGroups) {
  const TStarterOptions o = ParseStarterCommandLine(
      {QStringLiteral("Daily"), QStringLiteral("/f"), QStringLiteral("Weekly,Monthly"),
       QStringLiteral("-te"), QStringLiteral("-logmode:2"), QStringLiteral("-lo"),
       QStringLiteral("-end:lock"), QStringLiteral("-suspend:h"), QStringLiteral("-unknown"),
       QStringLiteral("-ini:/etc/cv/")});
  EXPECT_TRUE(o.Force);
  EXPECT_TRUE(o.TermProgs);
  EXPECT_TRUE(o.WriteLog);
  EXPECT_FALSE(o.ActPrompt);
  EXPECT_TRUE(o.LockScreen);  // "lockdown"
  EXPECT_EQ(o.LogOffMode, dmShutdown);
  EXPECT_EQ(o.SuspendMode, smHibernate);
  EXPECT_TRUE(o.HasIni);
  EXPECT_EQ(o.Ini, QStringLiteral("/etc/cv/"));
  EXPECT_EQ(o.ConfigList, QStringLiteral("Daily,Weekly,Monthly"));
  EXPECT_EQ(o.LastTask, QStringLiteral("Daily"));

  const struct {
    const char *arg;
    bool writeLog;
  } logModes[] = {{"-logmode:0", false},
                  {"-logmode:1", true},
                  {"-logmode:x", true},
                  {"-logmode:10", true},
                  {"-logmode:0x", false}};
  for (const auto &m : logModes)
    EXPECT_EQ(ParseStarterCommandLine({QLatin1String(m.arg)}).WriteLog, m.writeLog) << m.arg;
  const struct {
    const char *arg;
    TDownMode mode;
  } ends[] = {{"-end:shutdown", dmShutdown}, {"-end:logoff", dmLogOff}, {"-end:r", dmRestart},
              {"-end:poweroff", dmPowerOff}, {"-end:nonsense", dmNone}, {"-end", dmNone}};
  for (const auto &e : ends)
    EXPECT_EQ(ParseStarterCommandLine({QLatin1String(e.arg)}).LogOffMode, e.mode) << e.arg;
  EXPECT_EQ(ParseStarterCommandLine({QStringLiteral("-p")}).ActPrompt, true);
  EXPECT_FALSE(ParseStarterCommandLine({QStringLiteral("-p")}).LockScreen);

  // The option grammar of the suite: a switch takes no value, an option
  // with a value is written with its colon (the shortcuts and scheduled
  // tasks write "-logmode:1"), the empty name is the first switch.
  const TStarterOptions forceWithValue = ParseStarterCommandLine({QStringLiteral("-force:1")});
  EXPECT_FALSE(forceWithValue.Force);
  const TStarterOptions lo = ParseStarterCommandLine({QStringLiteral("-lo")});
  EXPECT_TRUE(lo.LockScreen);
  EXPECT_FALSE(lo.WriteLog);
  EXPECT_FALSE(ParseStarterCommandLine({QStringLiteral("-logmode")}).WriteLog);
  EXPECT_TRUE(ParseStarterCommandLine({QStringLiteral("-logmode:")}).WriteLog);
  EXPECT_FALSE(ParseStarterCommandLine({QStringLiteral("-ini")}).HasIni);
  EXPECT_TRUE(ParseStarterCommandLine({QStringLiteral("-")}).Force);
}

TEST(StarterCommandLine, WhereTheSettingsLive) {
  const QString app = TestEnv::makeTempDir(QStringLiteral("appdata")) + QLatin1Char('/');
  const QString other = TestEnv::makeTempDir(QStringLiteral("other"));
  TStarterOptions o;
  TStarterLocation l = StarterSettingsLocation(o, app);
  EXPECT_EQ(l.IniName, app + QStringLiteral("CvStarter.ini"));
  EXPECT_EQ(l.LogName, app + QStringLiteral("CvStarter.log"));
  EXPECT_EQ(l.MainIniName, app + QStringLiteral("Corvane.ini"));
  EXPECT_TRUE(l.AIniPath.isEmpty());

  // An absolute folder: settings, run log and the main program's settings there.
  o.HasIni = true;
  const struct {
    QString given, folder;
  } folders[] = {{other + QLatin1Char('/'), other + QLatin1Char('/')},
                 {other + QStringLiteral("/sub"), other + QStringLiteral("/sub/")}};
  for (const auto &f : folders) {
    SCOPED_TRACE(f.given.toStdString());
    o.Ini = f.given;
    l = StarterSettingsLocation(o, app);
    EXPECT_EQ(l.IniName.toStdString(), (f.folder + QStringLiteral("CvStarter.ini")).toStdString());
    EXPECT_EQ(l.AIniPath.toStdString(), f.folder.toStdString());
    EXPECT_EQ(l.LogName.toStdString(), (f.folder + QStringLiteral("CvStarter.log")).toStdString());
    EXPECT_EQ(l.MainIniName.toStdString(),
              (f.folder + QStringLiteral("Corvane.ini")).toStdString());
  }
  o.Ini = other + QStringLiteral("/mine.ini");
  EXPECT_EQ(StarterSettingsLocation(o, app).IniName, o.Ini);
  // A relative name is a file in the per-user folder, not passed on.
  o.Ini = QStringLiteral("night");
  l = StarterSettingsLocation(o, app);
  EXPECT_EQ(l.IniName, app + QStringLiteral("night.ini"));
  EXPECT_TRUE(l.AIniPath.isEmpty());
}

}  // namespace
