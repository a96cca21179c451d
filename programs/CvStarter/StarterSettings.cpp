/*
 * Moves TStarterSettings between memory and its INI file. Reading takes the window's place, the
 * mail settings and the last group and folder, and then the groups through ReadStarterGroups,
 * which also works alone on an open file. Saving sets the same keys, clears out the sections of
 * groups that are gone and writes the file at the end. The keys are spelled out separately on both
 * sides, so a new one has to be added to the reading and to the saving, with a default for files
 * that lack it.
 */
#include "StarterSettings.h"

#include "IniFileUtils.h"
#include "InitProg.h"
#include "NumberUtils.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString kConfig = QStringLiteral("Config");

}  // namespace

// 3 gives "Task03" and 120 gives "Task120". The reading, the saving and the pattern for left-over
// sections rely on this form.
QString GroupSectionName(int N) { return QStringLiteral("Task") + IntToStrZero(N, 2); }

// "TaskCount" alone decides how many groups there are. A section that is missing still yields a
// group, named after the section and with the default values below.
TGroupList ReadStarterGroups(const TMemIniFile &IniFile) {
  TGroupList groups;
  const int count = IniFile.ReadInteger(kConfig, QStringLiteral("TaskCount"), 0);
  for (int n = 0; n < count; ++n) {
    const QString section = GroupSectionName(n);
    TTaskProperties group(IniFile.ReadString(section, QStringLiteral("Description"), section));
    group.Index = n;
    group.AltLogDir = IniFile.ReadString(section, QStringLiteral("LogDirectory"), QString());
    group.User = IniFile.ReadString(section, QStringLiteral("Username"), QString());
    // "Password" and "Pwd" of earlier versions are not read: no account
    // password is kept.
    group.PwdPrompt = IniFile.ReadBool(section, QStringLiteral("PasswordPrompt"), true);
    group.NoSplash = IniFile.ReadBool(section, QStringLiteral("NoSplash"), false);
    group.PlaySound = IniFile.ReadBool(section, QStringLiteral("PlaySound"), true);
    group.ParProc = IniFile.ReadBool(section, QStringLiteral("Parallel"), false);
    group.RunAs = IniFile.ReadBool(section, QStringLiteral("RunAs"), false);
    group.StartDelay = IniFile.ReadInteger(section, QStringLiteral("StartDelay"), 0);
    group.Delay = IniFile.ReadInteger(section, QStringLiteral("WaitTime"), 5);
    group.Status = IniFile.ReadInteger(section, QStringLiteral("StatusWindow"), swCloseAutomatic);
    const int tasks = IniFile.ReadInteger(section, QStringLiteral("Count"), 0);
    for (int k = 0; k < tasks; ++k) {
      QString file =
          IniFile.ReadString(section, QStringLiteral("TaskFile") + IntToStrZero(k, 2), QString());
      // An empty entry is skipped without ending the loop, so a gap in the numbering does not hide
      // the files after it.
      if (file.isEmpty()) continue;
      const bool enabled = !file.startsWith(QLatin1Char('#'));
      // The mark has to go before the file is looked for: "#/jobs/home.buj" is tested as
      // "/jobs/home.buj" and added unchecked.
      if (!enabled) file.remove(0, 1);
      if (QFileInfo(file).isFile()) group.AddTask(file, enabled);
    }
    groups.push_back(std::move(group));
  }
  return groups;
}

void ReadStarterSettings(const QString &IniName, TStarterSettings &Settings, bool ReadLastTask) {
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(IniName);
  Settings.Top = ini.ReadInteger(kConfig, QStringLiteral("Top"), Settings.Top);
  Settings.Left = ini.ReadInteger(kConfig, QStringLiteral("Left"), Settings.Left);
  Settings.Height = ini.ReadInteger(kConfig, QStringLiteral("Height"), Settings.Height);
  Settings.Width = ini.ReadInteger(kConfig, QStringLiteral("Width"), Settings.Width);
  ReadStarterMailData(ini, Settings.MailData);
  if (ReadLastTask)
    Settings.LastTask = ini.ReadString(kConfig, QStringLiteral("LastTask"), QString());
  // LastTask has to be settled by now, as the default comes from it: "/jobs/home" gives "/jobs",
  // while a plain name such as "Home" has the path "." and gives an empty text.
  Settings.LastDir = ini.ReadString(kConfig, QStringLiteral("LastDir"),
                                    QFileInfo(Settings.LastTask).path() == QLatin1String(".")
                                        ? QString()
                                        : QFileInfo(Settings.LastTask).path());
  Settings.Groups = ReadStarterGroups(ini);
}

// Settings is not const because a group without a description gets one here, in memory as well as
// in the file.
void SaveStarterSettings(const QString &IniName, TStarterSettings &Settings) {
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(IniName, false);
  ini.EraseSection(QStringLiteral("Global"));
  ini.WriteProgramInfo(QStringLiteral("Program"), ProgramVersionInfo.InternalName);
  ini.WriteProgramInfo(QStringLiteral("Version"), ProgramVersionInfo.Version);
  ini.WriteInteger(kConfig, QStringLiteral("Top"), Settings.Top);
  ini.WriteInteger(kConfig, QStringLiteral("Left"), Settings.Left);
  ini.WriteInteger(kConfig, QStringLiteral("Height"), Settings.Height);
  ini.WriteInteger(kConfig, QStringLiteral("Width"), Settings.Width);
  WriteStarterMailData(ini, Settings.MailData);
  ini.WriteString(kConfig, QStringLiteral("LastTask"), Settings.LastTask);
  ini.WriteString(kConfig, QStringLiteral("LastDir"), Settings.LastDir);
  const int count = int(Settings.Groups.size());
  ini.WriteInteger(kConfig, QStringLiteral("TaskCount"), count);
  // Sections of groups beyond the count are never read again: a deleted
  // group leaves nothing behind.
  static const QRegularExpression groupSection(QStringLiteral("^Task(\\d{2,})$"),
                                               QRegularExpression::CaseInsensitiveOption);
  for (const QString &section : ini.ReadSections()) {
    // With a count of 3, "Task02" stays and "Task03" goes. Numbers of more than 9 digits are
    // caught by their length, since toInt() returns 0 on overflow and the section would pass for
    // that of a living group.
    const QRegularExpressionMatch m = groupSection.match(section);
    if (m.hasMatch() && (m.captured(1).size() > 9 || m.captured(1).toInt() >= count))
      ini.EraseSection(section);
  }
  for (int n = 0; n < count; ++n) {
    TTaskProperties &group = Settings.Groups[size_t(n)];
    const QString section = GroupSectionName(n);
    // Emptying the section first removes keys that are not written again. When a group shrinks
    // from four tasks to two, "TaskFile02" and "TaskFile03" disappear.
    ini.EraseSection(section);
    if (group.Desc.isEmpty()) group.Desc = section;
    ini.WriteString(section, QStringLiteral("Description"), group.Desc);
    ini.WriteString(section, QStringLiteral("LogDirectory"), group.AltLogDir);
    ini.WriteString(section, QStringLiteral("Username"), group.User);
    ini.WriteString(section, QStringLiteral("Password"), QString());
    ini.WriteBool(section, QStringLiteral("PasswordPrompt"), group.PwdPrompt);
    ini.WriteBool(section, QStringLiteral("NoSplash"), group.NoSplash);
    ini.WriteBool(section, QStringLiteral("PlaySound"), group.PlaySound);
    ini.WriteBool(section, QStringLiteral("Parallel"), group.ParProc);
    ini.WriteBool(section, QStringLiteral("RunAs"), group.RunAs);
    ini.WriteInteger(section, QStringLiteral("StartDelay"), group.StartDelay);
    ini.WriteInteger(section, QStringLiteral("WaitTime"), group.Delay);
    ini.WriteInteger(section, QStringLiteral("StatusWindow"), group.Status);
    ini.WriteInteger(section, QStringLiteral("Count"), int(group.Tasks.size()));
    // The tasks are numbered afresh from 00, which closes the gaps left by files that the reading
    // dropped.
    for (int k = 0; k < group.Tasks.size(); ++k) {
      const TGroupTask &task = group.Tasks[k];
      ini.WriteString(section, QStringLiteral("TaskFile") + IntToStrZero(k, 2),
                      task.Enabled ? task.FileName : QLatin1Char('#') + task.FileName);
    }
  }
  // Has to stay last, so that the file receives the complete set of sections.
  ini.UpdateFile();
}
