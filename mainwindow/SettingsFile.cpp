/*
 * Loads the program's preferences, window state, automatic slots and task lists from an ini file
 * into ProgramSettings, the folder globals and the members of TSettingsFile, and writes them back.
 * Loading runs in a fixed order: the preferences settle the folders in use, the slots and task
 * lists are then looked up against those folders, and hooks let other owners read their sections
 * from the same open file. Loading also collects outdated sections in FRemove; the next successful
 * save erases them and empties the list. Saving gathers all sections, including those of the
 * hooks, in one ini object before the file is updated. The free functions at the end handle the
 * proxy data and a single default-task key without a TSettingsFile object.
 */
#include "SettingsFile.h"

#include "CvUtils.h"
#include "IniFileUtils.h"
#include "InitProg.h"
#include "ListUtils.h"
#include "PasswordProtection.h"
#include "PathUtils.h"
#include "ProgramSettings.h"
#include "StringUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString Config = QStringLiteral("Config");

// Copy buffers the preferences allow (64 KiB to 16 MiB); a hand-edited 0
// would leave a copy without a buffer.
constexpr qint32 MinBufferSize = 64 * 1024;
constexpr qint32 MaxBufferSize = 16384 * 1024;

// Four digits are a minimum, not a limit: 57 becomes "$0039" and 0x13006 becomes "$13006". The
// cast to unsigned keeps a negative value from being written with a minus sign.
QString HexSet(qint32 Value) {
  return QLatin1Char('$') + QString::number(quint32(Value), 16).toUpper().rightJustified(4, u'0');
}

// An empty name counts as a failure, so callers can use the result both as "is set" and as "can be
// used". A folder that exists already counts as made.
bool MakeFolder(const QString &Dir) { return !Dir.isEmpty() && QDir().mkpath(Dir); }

// A folder of the command line made absolute: a relative one belongs to the
// task folder.
QString CommandFolder(const QString &Dir) {
  // Relies on CurrentTaskDir, so ReadFolders must have settled the task folder before it calls
  // this for the log and temporary folders.
  return IsAbsolutePath(Dir) ? Dir : ExpandRelativePath(CurrentTaskDir, Dir);
}

// The task file of a slot. A file on a local fixed drive that is gone may
// have moved with the task folder: the same name in the task folder in use,
// then in the default one, is taken when it exists.
QString SlotTaskFile(const QString &Name, const QString &DefTaskDir) {
  // These names are returned unchanged: empty or relative ones, network paths starting with "//",
  // files that are still there, and files on removable drives, which may merely be unplugged at
  // the moment.
  if (Name.isEmpty() || !IsAbsolutePath(Name) || Name.startsWith(QLatin1String("//")) ||
      QFileInfo::exists(Name) || IsRemovableDrive(Name))
    return Name;
  const QString file = QFileInfo(Name).fileName();
  // The order decides when both folders hold a file of that name: the folder in use wins over the
  // default one.
  for (const QString &dir : {CurrentTaskDir, DefTaskDir}) {
    if (dir.isEmpty()) continue;
    const QString candidate = AddTrailingDelimiter(dir) + file;
    if (QFileInfo::exists(candidate)) return candidate;
  }
  // Nothing was found, so the stored name stays and the slot does not lose its task path.
  return Name;
}

// The recent tasks of a list: its task entries in list order, put on top
// from the last to the first, so that the first ones stay when the history
// is full.
QStringList HistoryOf(const TTaskListItems &Items) {
  QStringList history;
  for (auto item = Items.crbegin(); item != Items.crend(); ++item)
    if (!item->Comment) AddToHistory(history, item->Text, TSettingsFile::ToolHistoryLength);
  return history;
}

}  // namespace

// Packs the selection into one number. Count 6, mode 3 and automatic deletion give 6 + 3 * 4096 +
// 65536 = 77830, or 0x13006. Only the low twelve bits of Count are kept, so 4095 is the largest
// count that fits. A mode that is not relative leaves its four bits at zero, and the Date field is
// not part of the value.
qint32 PackLogDelete(const TDateSelection &S) {
  qint32 value = S.Count & 0xFFF;
  if (RelativeSelection(S.Mode)) value += S.Mode * 4096;
  if (S.Auto == ldAutomatic) value += 65536;
  return value;
}

// The reverse of PackLogDelete: 0x3006 gives count 6, mode 3 and deletion on demand, because bit
// 16 is clear. Mode bits that name no relative selection, zero among them, become dsFixedDate.
// Date is left for the caller to set.
TDateSelection UnpackLogDelete(qint32 Value) {
  TDateSelection s;
  s.Count = Value & 0xFFF;
  const qint32 mode = (Value >> 12) & 0xF;
  s.Mode = RelativeSelection(mode) ? mode : dsFixedDate;
  s.Auto = (Value & 65536) ? ldAutomatic : ldOnRequest;
  return s;
}

// ---- Loading ---------------------------------------------------------------------------

bool TSettingsFile::LoadFromIni(const QString &AIniName) {
  // Set before anything is read, because ReadFolders derives the name of the log file from it.
  // SaveToIni writes to this name too.
  SettingsFileName = AIniName;
  ProgramIniName = ProgramDir + QLatin1String(MainProgramName) + QStringLiteral(".ini");
  // Marks of an earlier load belong to the file read then and must not erase sections of this one.
  FRemove.clear();

  // The file beside the program only stands in for reading. SettingsFileName is left alone, so the
  // next save creates the missing file there instead of changing the one beside the program.
  const QString readName = !QFileInfo::exists(SettingsFileName) && QFileInfo::exists(ProgramIniName)
                               ? ProgramIniName
                               : SettingsFileName;
  const bool exists = QFileInfo::exists(readName);
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(readName);

  // The order matters. ReadConfig sets CurrentTaskDir, which the search for moved slot files and
  // the completion of task names depend on, and it sets SysTray, which ReadAutoTasks may then turn
  // on.
  ReadConfig(ini);
  ReadAutoTasks(ini);
  ReadTaskLists(ini);
  if (Hooks.LoadUtilities) Hooks.LoadUtilities(ini);

  TCvViewSettings &view = ProgramSettings.ViewSettings;
  view.DarkMode = ConfigFileName.isEmpty() ? true
                                           : ReadIniBool(ConfigFileName, QStringLiteral("Config"),
                                                         QStringLiteral("DarkMode"), true);
  // The low four bits hold the style and bit 4 tells that the command line chose it: style 2 from
  // the command line gives 0x12, otherwise 0x02.
  view.ViewStyle = (IconStyle & 0x0F) | (IconStyleFromCommandLine ? 0x10 : 0);

  // Comes after ReadConfig so that it overrides the stored position and size. Only the values in
  // memory change; the file keeps the old ones until the next save.
  if (ResetForm) {
    FormPos.xprim = FormPos.xmult = FormPos.yprim = FormPos.ymult = 50;
    FormPos.w = DefWidth;
    FormPos.h = DefHeight;
  }
  return exists;
}

// Every key is read with a default, so an empty or missing file still yields a complete set of
// preferences. Some defaults are values read a few lines earlier, so those reads cannot be
// reordered freely.
void TSettingsFile::ReadConfig(const TMemIniFile &Ini) {
  const auto integer = [&Ini](const char *Key, qint32 Default) {
    return Ini.ReadInteger(Config, QLatin1String(Key), Default);
  };
  const auto boolean = [&Ini](const char *Key, bool Default) {
    return Ini.ReadBool(Config, QLatin1String(Key), Default);
  };
  const auto text = [&Ini](const char *Key, const QString &Default) {
    return Ini.ReadString(Config, QLatin1String(Key), Default);
  };

  // Window geometry and the run state.
  FormPos.dpi = integer("PixelsPerInch", CurrentDpi);
  FormPos.xprim = integer("Left", CurrentLeft);
  // Three stages: "MultLeft" if present, else the older key "DualMonPos", else the window's
  // current place. WriteConfig stores only "MultLeft".
  FormPos.xmult = integer("MultLeft", integer("DualMonPos", CurrentLeft));
  FormPos.yprim = integer("Top", CurrentTop);
  // Falls back to the "Top" value just read, not to CurrentTop, so "Top" has to be read first.
  FormPos.ymult = integer("MultTop", FormPos.yprim);
  FormPos.w = integer("Width", DefWidth);
  // A width below the minimum is replaced by the designed width, not raised to the minimum. The
  // height is treated the same way.
  if (FormPos.w < MinWidth) FormPos.w = DefWidth;
  FormPos.h = integer("Height", DefHeight);
  if (FormPos.h < MinHeight) FormPos.h = DefHeight;
  ErrorRunCount = integer("ErrorCount", 0);
  LastError = integer("LastError", 0);
  LastExpDir = text("LastExport", LastExpDir);

  ReadFolders(Ini);

  TCvSettings &s = ProgramSettings;
  // The built-in list is appended to the stored one on each load, so a built-in entry deleted from
  // the file comes back. The comma is added only when something is stored; otherwise the joined
  // list would begin with an empty entry.
  QString noCompress = text("NoCompress", QString());
  if (!noCompress.isEmpty()) noCompress += QLatin1Char(',');
  s.CopySettings.NoCompress = SortCommaText(noCompress + QLatin1String(DefaultNoCompress));
  // A stored 0 becomes 65536 and anything above 16777216 is cut to that; a missing key gives 4
  // MiB. The FTP buffer below has the same limits but a smaller default.
  s.CopySettings.BufferSize = qBound(MinBufferSize, integer("BufferSize", 4194304), MaxBufferSize);
  s.CopySettings.FTPBufferSize =
      qBound(MinBufferSize, integer("FtpBufferSize", 262144), MaxBufferSize);
  s.CopySettings.CompMode = integer("CompPref", 0);

  s.SecCopySettings.BakPrefix = text("BakPrefix", QStringLiteral("~"));
  s.SecCopySettings.SyncPrefix = text("SyncPrefix", QStringLiteral("_"));
  s.SecCopySettings.BakSuffix = text("BakSuffix", QStringLiteral("bak"));
  s.SecCopySettings.SyncSuffix = text("SyncSuffix", QStringLiteral("sync"));
  s.SecCopySettings.SetFileDateFormat(integer("FileDateFormat", 0));

  TCvViewSettings &view = s.ViewSettings;
  // No key is read for this here; it is reset so that a repeated load does not keep the actions of
  // the previous one.
  view.WindowActions = TWindowActions();
  view.SizeProgress = boolean("SizeProgress", false);
  view.InstantShowTask = boolean("InstantShow", false);
  view.StatusOnTop = boolean("StatusOnTop", false);
  view.PlaySound = boolean("PlaySound", true);
  view.ShowToolTips = boolean("ShowHints", true);
  // Without a key of its own, this follows the "ShowHints" value read in the line above.
  view.ShowNotifications = boolean("ShowNotifications", view.ShowToolTips);
  view.AutoWaitTime = integer("WaitTime", 5);
  view.ComBgCol = integer("CommentBgColor", 10551295);
  view.ComFgCol = integer("CommentFgColor", 255);
  view.CustomCols = text("CustomColors", QString());
  view.SvgFactory = integer("SvgFactory", 0) == svgDirect2D ? svgDirect2D : svgImage32;

  // Held to the limits in the header: a stored 0 becomes 5 seconds and 9999 becomes 3600.
  s.StartSettings.StartupDelay = qBound(MinStartupDelay, integer("Startup", 10), MaxStartupDelay);
  s.StartSettings.NoSplashScreen = boolean("NoSplash", false);
  s.StartSettings.FailNotification = boolean("NotifyFailure", true);
  s.StartSettings.ScanOnStart = boolean("ScanDir", true);

  // "Power off" is a plain shutdown on current systems; a value that names
  // no mode at all is the default.
  qint32 down = integer("Shutdown", dmShutdown);
  if (down == dmPowerOff || down < dmNone || down > dmHybrid) down = dmShutdown;
  s.ShutdownSettings.DownMode = TDownMode(down);
  s.ShutdownSettings.ShutdownDelay = integer("ShutdownDelay", 0);
  s.ShutdownSettings.LockComputer = boolean("LockComputer", false);

  s.LogSettings.LogMode = integer("Protocol", 57);
  s.LogSettings.LogSize = integer("ProtocolSize", 1000);
  s.LogSettings.DecimalSizes = boolean("DecimalSizes", false);
  s.LogSettings.MailLogPrefix = text("MailLogPrefix", QStringLiteral("CV"));
  s.LogSettings.LogDelSettings = UnpackLogDelete(integer("ProtocolDelete", 0x3006));
  // The packed value holds no date, so the selection starts with today at midnight.
  s.LogSettings.LogDelSettings.Date = QDateTime(QDate::currentDate(), QTime(0, 0));

  s.Directories.IniLoc = IniLoc;
  s.OtherSettings.DefaultTask = text("DefaultTask", QString());
  s.OtherSettings.DefDriveId = text("DriveId", DefaultDriveId());
  s.OtherSettings.MinPwdLength = integer("MinPwdLength", 6);
  s.OtherSettings.MaxWaitTime = integer("MaxWaitTime", 2);
  s.OtherSettings.UseWizard = boolean("UseWizard", true);
  // Two independent switches in one number: bit 0 for VssLog, bit 1 for SMTPLog, so 3 turns on
  // both. WriteConfig adds them up again as 1 and 2.
  const qint32 logFiles = integer("LogFiles", 0);
  s.OtherSettings.VssLog = logFiles & 1;
  s.OtherSettings.SMTPLog = logFiles & 2;

  SysTray = boolean("SysTray", false);
  const qint32 icon = integer("OldIcon", 0);
  OldIcon = icon == 1 || icon == 2 ? icon : 0;
}

// Settles the three folders, the task folder first because relative log and temporary folders of
// the command line are completed against it. The Use... flags are true when the command line gave
// no folder; WriteConfig writes a folder's key only then.
void TSettingsFile::ReadFolders(const TMemIniFile &Ini) {
  TCvDirectories &d = ProgramSettings.Directories;

  // Task folder: the stored one unless the command line gave one; the
  // default folder is kept as an empty setting.
  d.UseTaskDir = CmdTaskDir.isEmpty();
  QString taskDir = d.UseTaskDir
                        ? AddTrailingDelimiter(Ini.ReadString(Config, QStringLiteral("JobDir"), {}))
                        : AddTrailingDelimiter(CmdTaskDir);
  if (!taskDir.isEmpty() && SameDirName(taskDir, DefTaskDir)) taskDir.clear();
  // A folder that cannot be created is treated like one that is not set: the setting becomes empty
  // and the default folder is used, and created if needed.
  if (!taskDir.isEmpty() && MakeFolder(taskDir)) {
    d.TaskDir = taskDir;
    CurrentTaskDir = taskDir;
  } else {
    d.TaskDir.clear();
    CurrentTaskDir = DefTaskDir;
    MakeFolder(DefTaskDir);
  }

  // Log folder: beside the settings file unless one is set or given.
  LogFileName = SetFileExtension(SettingsFileName, QStringLiteral("log"));
  d.UseLogDir = CmdLogDir.isEmpty();
  d.LogDir = Ini.ReadString(Config, QStringLiteral("ProtDir"), QString());
  d.LogDirRefusal.clear();
  if (!CmdLogDir.isEmpty()) {
    CmdLogDir = CommandFolder(CmdLogDir);
    // A text other than empty is the reason why the folder cannot be used. It is kept in
    // LogDirRefusal and blocks the switch to a log folder further down, so the log stays beside
    // the settings file.
    d.LogDirRefusal = UnusableFolderText(CmdLogDir);
    if (d.LogDirRefusal.isEmpty() && MakeFolder(CmdLogDir))
      d.LogDir = AddTrailingDelimiter(CmdLogDir);
  } else if (!d.LogDir.isEmpty()) {
    d.LogDirRefusal = UnusableFolderText(d.LogDir);
  }
  // With no log folder set, LogDir is empty, MakeFolder returns false and the name beside the
  // settings file remains. The same happens when the folder cannot be created.
  if (d.LogDirRefusal.isEmpty() && MakeFolder(d.LogDir))
    LogFileName = AddTrailingDelimiter(d.LogDir) + QFileInfo(LogFileName).fileName();

  // Temporary folder: the set or given one, else the program's own.
  d.UseTempDir = CmdTempDir.isEmpty();
  d.TempDir = Ini.ReadString(Config, QStringLiteral("TempDir"), QString());
  if (!CmdTempDir.isEmpty()) {
    CmdTempDir = CommandFolder(CmdTempDir);
    // If the folder of the command line cannot be made, TempDir keeps the stored one read above.
    if (MakeFolder(CmdTempDir)) d.TempDir = AddTrailingDelimiter(CmdTempDir);
  }
  CurrentTempDir = d.TempDir.isEmpty()
                       ? DefaultTempDir
                       : AddTrailingDelimiter(ForceDirOrDefault(d.TempDir, DefaultTempDir));
}

// Both lists get all sixteen entries up front, so they can be indexed by slot even when
// "TaskCount" is smaller or missing; slots not read stay empty and asNone. The three flags
// summarise the start kinds of the slots that were read.
void TSettingsFile::ReadAutoTasks(const TMemIniFile &Ini) {
  AutoTaskNames = QStringList(AutoTaskCount);
  AutoTaskKinds = QList<TAutoStart>(AutoTaskCount, asNone);
  AutoActive = WaitActive = LogOffActive = false;
  const qint32 count = Ini.ReadInteger(Config, QStringLiteral("TaskCount"), 0);

  // Slots beyond the sixteen of the program (older versions had more).
  static const QRegularExpression slotName(QStringLiteral("^AutoTask(\\d+)$"),
                                           QRegularExpression::CaseInsensitiveOption);
  for (const QString &section : Ini.ReadSections()) {
    const QRegularExpressionMatch m = slotName.match(section);
    bool ok = false;
    // A number too long for 64 bits leaves ok false and the section is ignored. With "TaskCount"
    // 20, the sections AutoTask16 to AutoTask19 are marked for removal, while AutoTask0 to
    // AutoTask15 and AutoTask20 are not.
    const qint64 n = m.hasMatch() ? m.captured(1).toLongLong(&ok) : -1;
    if (ok && n >= AutoTaskCount && n < count) FRemove.append(section);
  }

  // A zero or negative count runs no pass at all; a larger one stops at the sixteenth slot.
  for (int n = 0; n < qMin<qint32>(count, AutoTaskCount); ++n) {
    const QString section = QStringLiteral("AutoTask%1").arg(n);
    const QString name =
        SlotTaskFile(Ini.ReadString(section, QStringLiteral("Name"), QString()), DefTaskDir);
    AutoTaskNames[n] = name;
    // Without the hook the slot keeps its task name but counts as inactive.
    const TAutoStart kind = Hooks.LoadAutoTask ? Hooks.LoadAutoTask(Ini, n, section, name) : asNone;
    AutoTaskKinds[n] = kind;
    AutoActive = AutoActive || kind != asNone;
    // WaitActive covers the kinds listed here; any other kind except asNone sets only AutoActive.
    // asLogoff and asWeekDay set LogOffActive as well.
    WaitActive = WaitActive || kind == asDailyAt || kind == asLogoff || kind == asWeekDay ||
                 kind == asByRequest;
    LogOffActive = LogOffActive || kind == asLogoff || kind == asWeekDay;
  }
  // A waiting slot turns the notification icon on even when the "SysTray" preference read earlier
  // is off.
  SysTray = SysTray || WaitActive;
}

// Reads the four lists and takes over those of older versions. An old list fills a new one only
// while that is empty, but its section is marked for removal either way, so it is not taken over
// twice after a save.
void TSettingsFile::ReadTaskLists(const TMemIniFile &Ini) {
  MyBackup = LoadTaskList(Ini, QStringLiteral("MyBackup"), QStringLiteral("buj"));
  CurrentTask = Ini.ReadString(QStringLiteral("Backup"), QStringLiteral("LastFile"), QString());
  // The editor copies NoCompress: it is read after the preferences.
  if (Hooks.LoadEditor) Hooks.LoadEditor(Ini);
  if (Ini.SectionExists(QStringLiteral("BackupList"))) {
    // The editor's recent tasks are asked for only now because the LoadEditor hook above has to
    // read them first.
    if (MyBackup.isEmpty() && Hooks.EditorRecentTasks)
      for (const QString &task : Hooks.EditorRecentTasks()) MyBackup.append({task, false});
    FRemove.append(QStringLiteral("BackupList"));
  }

  // Ties each tool's section names and file extension to the members they fill, so that one loop
  // serves all three. The backup list is handled above because its old entries come through the
  // editor.
  struct TTool {
    const char *Section, *Legacy, *Ext;
    TTaskListItems *Items;
    QString *Current;
    QStringList *History;
  };
  const TTool tools[] = {
      {"MyRestore", "RestoreList", "rsj", &MyRestore, &CurrentRest, &RestList},
      {"MyVerify", "VerifyList", "vfj", &MyVerify, &CurrentVerify, &VerifyList},
      {"MyCleanup", "CleanupList", "cuj", &MyCleanup, &CurrentClean, &CleanList},
  };
  for (const TTool &tool : tools) {
    const QString section = QLatin1String(tool.Section);
    *tool.Items = LoadTaskList(Ini, section, QLatin1String(tool.Ext));
    *tool.Current = Ini.ReadString(section, QStringLiteral("LastFile"), QString());
    const QString legacy = QLatin1String(tool.Legacy);
    if (Ini.SectionExists(legacy)) {
      QStringList history;
      // The old list goes through a local history, so it is read even when the new list has
      // entries, but is copied only when that list is empty.
      ReadHistoryList(Ini, legacy, QString(), history, ToolHistoryLength, false);
      if (tool.Items->isEmpty())
        for (const QString &task : history) tool.Items->append({task, false});
      FRemove.append(legacy);
    }
    *tool.History = HistoryOf(*tool.Items);
  }
}

// Returns an empty list for a missing section. Entries are kept as they stand in the file; the
// expanded name serves only to check that the task file exists, so relative names stay relative.
TTaskListItems TSettingsFile::LoadTaskList(const TMemIniFile &Ini, const QString &Section,
                                           const QString &Ext) {
  TTaskListItems items;
  if (!Ini.SectionExists(Section)) return items;
  // "Count" is trusted only as far as the section holds "Task<n>" keys.
  static const QRegularExpression taskKey(QStringLiteral("^Task(\\d+)$"),
                                          QRegularExpression::CaseInsensitiveOption);
  qint64 last = -1;
  for (const QString &key : Ini.ReadSection(Section)) {
    const QRegularExpressionMatch m = taskKey.match(key);
    if (m.hasMatch()) last = qMax(last, m.captured(1).toLongLong());
  }
  // The smaller limit wins: "Count" 1000 with "Task4" as the highest key gives 5 passes, "Count" 3
  // gives 3, and a section without task keys gives none. This keeps a wrong count from causing a
  // huge loop.
  const qint64 count = qMin<qint64>(Ini.ReadInteger(Section, QStringLiteral("Count"), 0), last + 1);
  for (qint64 i = 0; i < count; ++i) {
    const QString entry = Ini.ReadString(Section, QStringLiteral("Task%1").arg(i), QString());
    // Gaps in the numbering are skipped, so an item's place in the list can differ from its key
    // number. SaveTaskList numbers them afresh.
    if (entry.isEmpty()) continue;
    if (entry.startsWith(QLatin1Char('&')))
      items.append({entry.mid(1), true});
    else if (QFileInfo::exists(ExpandTaskFileName(entry, Ext)))
      items.append({entry, false});
  }
  return items;
}

// ---- Saving ----------------------------------------------------------------------------

void TSettingsFile::SaveTaskList(TUnicodeIniFile &Ini, const QString &Section,
                                 const TTaskListItems &Items) {
  // Clearing first removes "Task" keys left over from a longer list. It also drops "LastFile" from
  // the section, which is why SaveToIni writes that key after the lists.
  Ini.EraseSectionValues(Section);
  Ini.WriteInteger(Section, QStringLiteral("Count"), int(Items.size()));
  for (int i = 0; i < Items.size(); ++i)
    Ini.WriteString(Section, QStringLiteral("Task%1").arg(i),
                    Items[i].Comment ? QLatin1Char('&') + Items[i].Text : Items[i].Text);
}

// The counterpart of ReadConfig; key names and number formats must match there. It fills a
// "[Config]" section that SaveToIni has just emptied, so a key left out here is gone from the file
// after a save.
void TSettingsFile::WriteConfig(TUnicodeIniFile &Ini) const {
  const auto integer = [&Ini](const char *Key, qint32 Value) {
    Ini.WriteInteger(Config, QLatin1String(Key), Value);
  };
  const auto boolean = [&Ini](const char *Key, bool Value) {
    Ini.WriteBool(Config, QLatin1String(Key), Value);
  };
  const auto text = [&Ini](const char *Key, const QString &Value) {
    Ini.WriteString(Config, QLatin1String(Key), Value);
  };
  const TCvSettings &s = ProgramSettings;

  integer("PixelsPerInch", FormPos.dpi);
  integer("Left", FormPos.xprim);
  Ini.DeleteKey(Config, QStringLiteral("DualMonPos"));
  integer("MultLeft", FormPos.xmult);
  integer("Top", FormPos.yprim);
  integer("MultTop", FormPos.ymult);
  // The width is stored without the share held in wdiff, so that this extra part is not added to
  // the window's own width at the next load.
  integer("Width", FormPos.w - FormPos.wdiff);
  integer("Height", FormPos.h);
  integer("ErrorCount", ErrorRunCount);
  integer("LastError", LastError);
  text("LastExport", LastExpDir);

  text("NoCompress", s.CopySettings.NoCompress);
  integer("BufferSize", s.CopySettings.BufferSize);
  integer("FtpBufferSize", s.CopySettings.FTPBufferSize);
  integer("CompPref", s.CopySettings.CompMode);

  text("BakPrefix", s.SecCopySettings.BakPrefix);
  text("SyncPrefix", s.SecCopySettings.SyncPrefix);
  text("BakSuffix", s.SecCopySettings.BakSuffix);
  text("SyncSuffix", s.SecCopySettings.SyncSuffix);
  integer("FileDateFormat", s.SecCopySettings.FileDateFormat);

  const TCvViewSettings &view = s.ViewSettings;
  boolean("SizeProgress", view.SizeProgress);
  boolean("InstantShow", view.InstantShowTask);
  boolean("StatusOnTop", view.StatusOnTop);
  boolean("PlaySound", view.PlaySound);
  boolean("ShowHints", view.ShowToolTips);
  boolean("ShowNotifications", view.ShowNotifications);
  integer("WaitTime", view.AutoWaitTime);
  integer("CommentBgColor", view.ComBgCol);
  integer("CommentFgColor", view.ComFgCol);
  text("CustomColors", view.CustomCols);

  integer("Startup", s.StartSettings.StartupDelay);
  boolean("NoSplash", s.StartSettings.NoSplashScreen);
  boolean("NotifyFailure", s.StartSettings.FailNotification);
  boolean("ScanDir", s.StartSettings.ScanOnStart);
  integer("Shutdown", s.ShutdownSettings.DownMode);
  integer("ShutdownDelay", s.ShutdownSettings.ShutdownDelay);
  boolean("LockComputer", s.ShutdownSettings.LockComputer);

  // Written as text to get the "$" form; ReadInteger understands it on loading.
  text("Protocol", HexSet(s.LogSettings.LogMode));
  integer("ProtocolSize", s.LogSettings.LogSize);
  boolean("DecimalSizes", s.LogSettings.DecimalSizes);
  text("MailLogPrefix", s.LogSettings.MailLogPrefix);
  text("ProtocolDelete", HexSet(PackLogDelete(s.LogSettings.LogDelSettings)));

  // Folders of the command line are never written back.
  const TCvDirectories &d = s.Directories;
  if (d.UseTaskDir) text("JobDir", d.TaskDir);
  if (d.UseLogDir) text("ProtDir", d.LogDir);
  if (d.UseTempDir) text("TempDir", d.TempDir);

  text("DefaultTask", s.OtherSettings.DefaultTask);
  text("DriveId", s.OtherSettings.DefDriveId);
  integer("MinPwdLength", s.OtherSettings.MinPwdLength);
  integer("MaxWaitTime", s.OtherSettings.MaxWaitTime);
  boolean("UseWizard", s.OtherSettings.UseWizard);
  integer("LogFiles", (s.OtherSettings.VssLog ? 1 : 0) + (s.OtherSettings.SMTPLog ? 2 : 0));
  boolean("SysTray", SysTray);
  integer("OldIcon", OldIcon == 1 || OldIcon == 2 ? OldIcon : 0);
  // The full number of slots is written, whatever was read, so the next load goes through all
  // sixteen.
  integer("TaskCount", AutoTaskCount);
}

// Collects everything in one ini object and writes it with UpdateFile. A stream error on the way
// returns false with its message and leaves FRemove as it was, so a later attempt still removes
// the old sections.
bool TSettingsFile::SaveToIni(QString *Error) {
  try {
    TUnicodeIniFile ini(SettingsFileName, true, false);
    ini.SetPrivateFile(true);
    ini.WriteProgramInfo(QStringLiteral("Program"), QLatin1String(MainProgramName));
    ini.WriteProgramInfo(QStringLiteral("Version"), ProgramVersion);

    ini.EraseSectionValues(Config);
    WriteConfig(ini);
    if (Hooks.SaveAutoTask)
      for (int n = 0; n < AutoTaskCount; ++n)
        Hooks.SaveAutoTask(ini, n, QStringLiteral("AutoTask%1").arg(n));
    // Erases what the load marked: surplus slots and the task lists of older versions. Their
    // contents have been taken over into the current lists where those were empty.
    for (const QString &section : std::as_const(FRemove)) ini.EraseSection(section);

    ini.WriteString(QStringLiteral("Backup"), QStringLiteral("LastFile"), CurrentTask);
    SaveTaskList(ini, QStringLiteral("MyBackup"), MyBackup);
    SaveTaskList(ini, QStringLiteral("MyRestore"), MyRestore);
    SaveTaskList(ini, QStringLiteral("MyVerify"), MyVerify);
    SaveTaskList(ini, QStringLiteral("MyCleanup"), MyCleanup);
    // Must follow SaveTaskList, which clears the whole section. The backup list has its "LastFile"
    // in "[Backup]" and is not affected.
    ini.WriteString(QStringLiteral("MyRestore"), QStringLiteral("LastFile"), CurrentRest);
    ini.WriteString(QStringLiteral("MyVerify"), QStringLiteral("LastFile"), CurrentVerify);
    ini.WriteString(QStringLiteral("MyCleanup"), QStringLiteral("LastFile"), CurrentClean);

    if (Hooks.SaveEditor) Hooks.SaveEditor(ini);
    if (Hooks.SaveUtilities) Hooks.SaveUtilities(ini);
    ini.UpdateFile();
  } catch (const EStreamError &e) {
    if (Error) *Error = e.Message();
    return false;
  }
  // Reached only after the file was written; from here on there is nothing left to remove.
  FRemove.clear();

  // DarkMode goes to a different file in a second step. If this fails, the result is false
  // although the settings file has already been saved.
  if (!ConfigFileName.isEmpty()) {
    try {
      WriteIniBool(ConfigFileName, QStringLiteral("Config"), QStringLiteral("DarkMode"),
                   ProgramSettings.ViewSettings.DarkMode);
    } catch (const EStreamError &e) {
      if (Error) *Error = e.Message();
      return false;
    }
  }
  return true;
}

// ---- The proxy of the update check -------------------------------------------------

void LoadProxySettings(const QString &ConfigName, TProxyParams &Proxy) {
  // Without a file, Proxy stays exactly as the caller filled it.
  if (ConfigName.isEmpty() || !QFileInfo::exists(ConfigName)) return;
  const TMemIniFile ini(ConfigName);
  const QString proxy = QStringLiteral("Proxy");
  Proxy.UseProxy = ini.ReadBool(proxy, QStringLiteral("UseProxy"), Proxy.UseProxy);
  Proxy.Server = ini.ReadString(proxy, QStringLiteral("Server"), Proxy.Server);
  Proxy.Port = ini.ReadInteger(proxy, QStringLiteral("Port"), Proxy.Port);
  Proxy.Username = ini.ReadString(proxy, QStringLiteral("Username"), Proxy.Username);
  // The password does not fall back to the value in Proxy: a missing or empty key means no
  // password, and only a stored text is deciphered.
  const QString stored = ini.ReadString(proxy, QStringLiteral("Password"), QString());
  Proxy.Password = stored.isEmpty() ? QString() : DecryptPassword(CryptKey(), stored, false);
}

void SaveProxySettings(const QString &ConfigName, const TProxyParams &Proxy) {
  TMemIniFile ini(ConfigName);
  const QString proxy = QStringLiteral("Proxy");
  ini.WriteBool(proxy, QStringLiteral("UseProxy"), Proxy.UseProxy);
  ini.WriteString(proxy, QStringLiteral("Server"), Proxy.Server);
  ini.WriteInteger(proxy, QStringLiteral("Port"), Proxy.Port);
  ini.WriteString(proxy, QStringLiteral("Username"), Proxy.Username);
  // No password is stored as an empty text instead of an enciphered one, which LoadProxySettings
  // reads back as empty.
  ini.WriteString(proxy, QStringLiteral("Password"),
                  Proxy.Password.isEmpty()
                      ? QString()
                      : EncryptPassword(CryptKey(), Proxy.Password, 64, false));
  // A file that is already private stays private even when the password has been removed.
  if (!Proxy.Password.isEmpty() || ini.PrivateFile()) ini.SetPrivateFile(true);
  ini.UpdateFile();
}

bool SaveDefaultTask(const QString &IniName, const QString &Task, QString *Error) {
  // Set before the file is written, so the choice holds in memory even if writing fails, and the
  // next SaveToIni stores it again.
  ProgramSettings.OtherSettings.DefaultTask = Task;
  try {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(IniName, false);
    // The settings file may hold secrets of other owners.
    ini.SetPrivateFile(true);
    ini.WriteString(QStringLiteral("Config"), QStringLiteral("DefaultTask"), Task);
    ini.UpdateFile();
  } catch (const EStreamError &e) {
    if (Error) *Error = e.Message();
    return false;
  }
  return true;
}
