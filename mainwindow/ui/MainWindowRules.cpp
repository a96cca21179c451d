/*
 * Turns plain input such as keys, slot names, dates and task files into commands, texts, menu
 * entries and argument lists, without touching a window. KeyDigit yields the digit that
 * MainKeyCommand expects beside the key code. The log clean-up is a chain: DeleteOldLogFiles takes
 * its limit from SelectionLimitDate, which hands relative modes to RelativeDate. Nothing is kept
 * between calls, and the current time comes in as Now.
 */
#include "MainWindowRules.h"

#include "IniFileUtils.h"
#include "LongPathFileUtils.h"
#include "PlaceHolders.h"
#include "Translation.h"

namespace {

// Slot numbers of the digit keys: 1 to 9, and 0 for slot 10.
int SlotOfDigit(int Digit) { return Digit == 0 ? 10 : Digit; }

}  // namespace

int KeyDigit(int Key, quint32 NativeScanCode) {
  // Qt's code decides first, and keypad digits pass here too, as they share the codes of the top
  // row. Otherwise the position counts: code 12 gives 3, and code 19 gives 10 % 10 = 0.
  if (Key >= Qt::Key_0 && Key <= Qt::Key_9) return Key - Qt::Key_0;
  // X11 (evdev) key codes of the top row: 10 is "1", 19 is "0".
  if (NativeScanCode >= 10 && NativeScanCode <= 19) return int((NativeScanCode - 9) % 10);
  return -1;
}

TMainKey MainKeyCommand(int Key, Qt::KeyboardModifiers Modifiers, int Digit) {
  using C = TMainCommand;
  const bool alt = Modifiers & Qt::AltModifier;
  const bool ctrl = Modifiers & Qt::ControlModifier;
  const bool shift = Modifiers & Qt::ShiftModifier;
  const bool keypad = Modifiers & Qt::KeypadModifier;

  if (alt) {
    // Keypad 3 gives slot 13. The keypad flag is required, so Alt with a top-row digit falls to
    // the switch below and yields None.
    if (keypad && Digit >= 1 && Digit <= 6) return {C::ShowSlot, 10 + Digit};
    switch (Key) {
      case Qt::Key_Down: return {C::MoveDown, 0};
      case Qt::Key_Up: return {C::MoveUp, 0};
      case Qt::Key_B: return {C::StartBackup, 0};
      case Qt::Key_C: return {C::StartCleanup, 0};
      case Qt::Key_L: return {C::ViewLog, 0};
      case Qt::Key_R: return {C::StartRestore, 0};
      case Qt::Key_V: return {C::StartVerify, 0};
      default: return {};
    }
  }
  // Shift is not looked at here, so Shift+F5 gives the same command as F5.
  if (!ctrl) {
    switch (Key) {
      case Qt::Key_F5: return {C::RefreshScheduler, 0};
      case Qt::Key_F10: return {C::OpenMenu, 0};
      case Qt::Key_F11: return {C::ShowHint, 0};
      case Qt::Key_F2: return {C::HelpOverview, 0};
      case Qt::Key_F1: return {C::HelpContext, 0};
      case Qt::Key_Return:
      case Qt::Key_Enter: return {C::Enter, 0};
      case Qt::Key_Escape: return {C::Close, 0};
      default: return {};
    }
  }
  if (shift) {
    // Ctrl+Shift ends in this block, so Ctrl+Shift+B does not open the backup page as Ctrl+B does.
    if (Digit >= 1 && Digit <= 6) return {C::ShowSlot, 10 + Digit};
    return {};
  }
  if (Digit >= 0) return {C::ShowSlot, SlotOfDigit(Digit)};
  switch (Key) {
    case Qt::Key_A: return {C::ShowSlot, 1};
    case Qt::Key_B: return {C::ShowBackupPage, 0};
    case Qt::Key_C: return {C::ShowToolsPage, 2};
    case Qt::Key_E: return {C::EditTask, 0};
    case Qt::Key_P: return {C::ShowSchedulerPage, 0};
    case Qt::Key_R: return {C::ShowToolsPage, 0};
    case Qt::Key_V: return {C::ShowToolsPage, 1};
    case Qt::Key_X: return {C::AskKeepRunning, 0};
    default: return {};
  }
}

QString ProgressInfoText(const QString &Action, const QString &Name, int Progress) {
  // Built from back to front, each step putting its part before the rest: "Backup", "Docs" and 40
  // give " - Backup", a line break and "Docs - 40%".
  QString info = QStringLiteral(" - ") + QString::number(Progress) + QLatin1Char('%');
  if (!Name.isEmpty()) info = QStringLiteral("\r\n") + Name + info;
  if (!Action.isEmpty()) info = QStringLiteral(" - ") + Action + info;
  return info;
}

QList<TTaskMenuEntry> TaskMenuEntries(const QStringList &SlotNames) {
  QList<TTaskMenuEntry> entries;
  if (SlotNames.isEmpty()) return entries;
  entries.append({_("All \"By request\""), QStringLiteral("itmAll"), 0});
  for (int i = 1; i <= SlotNames.size(); ++i) {
    const QString &name = SlotNames.at(i - 1);
    // An unnamed slot is left out but keeps its number: "a", "", "c" give the tags 1 and 3. The
    // caption alone is hexadecimal, so slot 10 starts with "a" while its object name ends in 10.
    if (name.isEmpty()) continue;
    entries.append({QString::number(i, 16) + QStringLiteral(" - ") + name,
                    QStringLiteral("itmAuto") + QString::number(i), i});
  }
  return entries;
}

QDateTime RelativeDate(int Unit, int Count, const QDateTime &Now) {
  switch (Unit) {
    // Widened before the multiplication, as 30000 days are already 2592000000 seconds, too many
    // for a 32-bit int. Days are fixed 24-hour steps, whereas addDays for the weeks keeps the
    // local clock time across a daylight-saving change.
    case dsDays: return Now.addSecs(-qint64(Count) * 24 * 3600);
    case dsWeeks: return Now.addDays(-qint64(Count) * 7);
    case dsMonths: return Now.addMonths(-Count);
    default: return Now.addMonths(-12 * Count);
  }
}

QDateTime SelectionLimitDate(const TDateSelection &Selection, const QDateTime &Now) {
  if (RelativeSelection(Selection.Mode)) return RelativeDate(Selection.Mode, Selection.Count, Now);
  return Selection.Date;
}

int DeleteOldLogFiles(const QString &Dir, const TDateSelection &Selection, const QDateTime &Now) {
  return DeleteFilesOlderThanXL(Dir, QStringLiteral("*.log"), SelectionLimitDate(Selection, Now));
}

TDateSelection OfferedLogSelection(const TDateSelection &Setting, const QDateTime &Now) {
  TDateSelection s = Setting;
  // Only Date is preset, from the mode alone; Mode and Count stay as they were set.
  switch (s.Mode) {
    case dsDays: s.Date = Now.addSecs(-168 * 3600); break;
    case dsWeeks: s.Date = Now.addDays(-28); break;
    case dsYears: s.Date = Now.addMonths(-12); break;
    default: s.Date = Now.addMonths(-6); break;
  }
  return s;
}

QString HelpTopicOfTag(int Tag) {
  switch (Tag) {
    case 1: return QStringLiteral("cv-auto.html");
    case 2: return QStringLiteral("cv-sched.html");
    case 3: return QStringLiteral("cv-panel.html#rest");
    case 4: return QStringLiteral("cv-panel.html#verify");
    case 5: return QStringLiteral("cv-panel.html#cleanup");
    default: return QStringLiteral("cv-panel.html");
  }
}

QStringList RestoreFilesArguments(const QString &Destination, bool FtpBackup, bool WindowVisible) {
  if (FtpBackup || !WindowVisible) return {};
  return {QStringLiteral("-path:") + CutAtPlaceholder(Destination)};
}

QStringList RestoreZipArguments(const QString &TaskFile) {
  const QString global = QStringLiteral("Global");
  QString zip;
  QString folder;
  if (!TaskFile.isEmpty()) {
    try {
      const TMemIniFile ini(TaskFile);
      folder = CutAtPlaceholder(ini.ReadString(global, QStringLiteral("Destination"), QString()));
      // The zip name is read only for a DestMode above 3: "docs" becomes "docs.zip", "docs.ZIP"
      // stays as it is, and a name with a percent sign is dropped.
      if (ini.ReadInteger(global, QStringLiteral("DestMode"), 0) > 3) {
        zip = ini.ReadString(global, QStringLiteral("ZipName"), QString());
        if (zip.contains(QLatin1Char('%')))
          zip.clear();
        else if (!zip.isEmpty() && !zip.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive))
          zip += QStringLiteral(".zip");
      }
    } catch (...) {
      // An unreadable task file: the restore program starts without a folder.
    }
  }
  // Built outside the try block, so "-zip" and "-path:" are passed without a task file too, then
  // with nothing after the colon.
  QStringList args{QStringLiteral("-zip")};
  if (!zip.isEmpty()) args.append(zip);
  args.append(QStringLiteral("-path:") + folder);
  return args;
}

int FtpLogCodePage(int FtpEncoding) {
  switch (FtpEncoding) {
    case 1: return 850;     // fe8Bit
    case 2: return 65001;   // feUtf8
    default: return 20127;  // feASCII
  }
}

QString NotifyIconName(int OldIcon) {
  switch (OldIcon) {
    case 1: return QStringLiteral("BICC");
    case 2: return QStringLiteral("BICB");
    default: return QStringLiteral("BIC");
  }
}
