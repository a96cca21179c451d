/*
 * Shows one slot of the shared slot list in a set of controls and writes the controls back to it.
 * FAutoTaskNr is the slot the controls belong to (-1 for none) and FAutoMode its start kind.
 * ShowAutoTask copies slot to controls, StoreAutoTaskSettings copies controls to slot, so a
 * command that moves to another slot has to store before it shows. Time and weekday edits go to
 * the slot at once through TimeChange, while name, missed-start tick, end action and priority wait
 * for the next store. UpdateSchedules rebuilds the list from the slots, and FAtShowing keeps
 * changes made by the code itself from being taken for user input.
 */
#include "AutoBackupsPage.h"

#include "BackupConsts.h"
#include "CheckBoxes.h"
#include "CvUtils.h"
#include "IniFileUtils.h"
#include "ScheduleDlg.h"
#include "ShowMessageDlg.h"
#include "StringUtils.h"
#include "StyleUtils.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QStyle>
#include <QTimeEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Role of the slot number in column 0 of a list item. It counts from 1, so an item without this
// data reads as 0 and the click handlers can tell it from slot 1.
constexpr int roSlot = Qt::UserRole;

// PriorityCB: "Normal", "Very low", "Low", "High".
const TThreadPriority Priorities[4] = {tpNormal, tpLowest, tpLower, tpHigher};

// The reverse of Priorities: its results are positions in that table and in PriorityCB, so all
// three must keep the same order. A priority that is not in the table shows as "Normal".
int PriorityIndex(TThreadPriority P) {
  switch (P) {
    case tpLowest: return 1;
    case tpLower: return 2;
    case tpHigher: return 3;
    default: return 0;
  }
}

// Decides both whether the time picker is visible and whether NextSlotTime uses its value, so a
// hidden picker never sets the time there.
bool ShowsTime(TAutoStart Kind) { return Kind == asDailyAt || Kind == asLogoff; }

// The kinds for which the weekday box is shown and NextSlotTime moves the date on to a chosen
// weekday. TimeChange relies on this through the visibility of the box.
bool ShowsWeekdays(TAutoStart Kind) {
  return Kind == asDailyAt || Kind == asWeekly || Kind == asWeekDay || Kind == asByRequest;
}

// A deactivated slot may still hold cycle settings; they are left out of the list and the
// clipboard table.
bool HasCycle(const TAutoTask &Slot) {
  return Slot.IsActive() && Slot.SchedProps.StepMode > csNone;
}

// Today at the picker's hours and minutes; tomorrow when that is not later
// than Now.
QDateTime NextTimeOfDay(const QDateTime &Now, const QTime &Time) {
  // Seconds are dropped, so a picker at 20:00 gives today 20:00:00. At 19:59 that is still ahead
  // and is kept; at 20:00:00 or 20:00:30 it is not later than Now and becomes tomorrow 20:00.
  QDateTime t(Now.date(), QTime(Time.hour(), Time.minute()));
  if (t <= Now) t = t.addDays(1);
  return t;
}

// The next due time of a slot of Kind whose picker shows Time and whose
// weekdays are Days: the time of day for the kinds with one, else the
// start of the day (the day after for the weekly logon); then the first of
// the weekdays for the kinds with weekdays.
QDateTime NextSlotTime(TAutoStart Kind, const QDateTime &Now, const QTime &Time, quint32 Days) {
  QDateTime t;
  if (ShowsTime(Kind)) {
    t = NextTimeOfDay(Now, Time);
  } else {
    // The tenth of a second puts the time just after midnight. For a call on 5 March at 14:10 the
    // result is 5 March 00:00:00.100, which has already passed; the weekly kind starts from 6
    // March instead.
    t = QDateTime(Now.date(), QTime(0, 0)).addMSecs(100);
    if (Kind == asWeekly) t = t.addDays(1);
  }
  // The weekdays are applied last, to the date found above. For kinds without weekdays Days is
  // ignored, whatever the slot still holds.
  return ShowsWeekdays(Kind) ? NextScheduledDay(t, Days, true) : t;
}

// The log mode of a task file's [Global] "LogFile", the program's default
// without the key or the file.
qint32 TaskLogMode(const QString &TaskFile) {
  // Of the program's log mode just the level, warning and print bits serve as default; other bits
  // are dropped. A value read from the task file is returned as it is, without this mask.
  const qint32 def = ProgramSettings.LogSettings.LogMode & (lmLevelMask | lmWarnings | lmPrint);
  if (TaskFile.isEmpty() || !QFileInfo(TaskFile).isFile()) return def;
  try {
    const TMemIniFile ini(TaskFile);
    return ini.ReadInteger(QStringLiteral("Global"), QStringLiteral("LogFile"), def);
  } catch (...) {
    // A task file that cannot be read must not keep the page from showing its slot, so the default
    // stands in.
    return def;
  }
}

}  // namespace

QString SlotScheduleText(const TAutoTask &Slot) {
  const QString time = FormatDateTimeText(TimeDisplayFormat, Slot.NextTime, ProgramFormatSettings);
  // Seven bits, one for each weekday; higher bits of WeekDay are cut off before the text is made.
  const QString days = WeekdaysText(qint32(Slot.WeekDay & 127));
  switch (Slot.BuProcess) {
    case asLogon: return _("Always on logon");
    case asDaily: return _("Once per day on logon");
    case asDailyAt: return SafeFormat(_("At %s on %s"), {time, days});
    case asLogoff: return SafeFormat(_("On logoff not before %s"), {time});
    case asWeekly: return _("On first logon on ") + days;
    case asWeekDay: return _("On first logoff on ") + days;
    case asByRequest: return _("By request");
    case asNone: break;
  }
  // Reached for asNone and for a value outside the enumeration, since the switch has no default.
  return _("Deactivated");
}

QString SchedulesTableText(const TAutoTaskList &Slots, const QString &Title) {
  const QString head = Title + QStringLiteral(" - ") + _("Automatic backups");
  // The first three lines are title, underline of the same length and column heads. The five
  // blanks before "Backup task" match the width of the number column in the rows.
  QStringList lines{head, QString(head.size(), u'='),
                    QString(5, u' ') + _("Backup task").leftJustified(25) + _("Schedule")};
  qsizetype longest = 0;
  for (int i = 0; i < TAutoTaskList::Count; ++i) {
    const TAutoTask &slot = Slots[i];
    if (!slot.IsUsed()) continue;
    // The number column is five wide: slot 3 gives " 3:  " and slot 12 gives "12:  ".
    // leftJustified pads but does not cut, so a task name longer than 25 characters pushes the
    // rest of its line to the right.
    QString line = (QString::number(i + 1).rightJustified(2) + u':').leftJustified(5) +
                   slot.TaskName.leftJustified(25);
    // The schedule text is padded to 35 characters just where a cycle text follows, so the other
    // lines carry no trailing blanks that would lengthen the dashes.
    if (HasCycle(slot))
      line += SlotScheduleText(slot).leftJustified(35) + slot.GetAltSchedDesc();
    else
      line += SlotScheduleText(slot);
    longest = qMax(longest, line.size());
    lines << line;
  }
  // The dashes go in last because their length is that of the longest row, known after the loop.
  // Index 3 is the place between the column heads and the first row; with no used slot the line
  // stays empty.
  lines.insert(3, QString(longest, u'-'));
  return lines.join(QStringLiteral("\r\n"));
}

// ---- The page -----------------------------------------------------------------------------

TAutoBackupsPage::TAutoBackupsPage(TAutoTaskList &Slots, QWidget *Parent)
    : QWidget(Parent), FSlots(Slots) {
  // FSlots refers to the caller's list and is not a copy: edits show up there at once, and the
  // list has to outlive the page.
  setObjectName(QStringLiteral("tsAutoBackup"));
  auto *main = new QVBoxLayout(this);

  // The slot buttons.
  auto *buttons = new QHBoxLayout;
  AutoTaskBtns = new QButtonGroup(this);
  for (int i = 0; i < TAutoTaskList::Count; ++i) {
    auto *b = new QToolButton(this);
    b->setObjectName(QStringLiteral("AutoTaskBtn%1").arg(i));
    b->setText(QString::number(i + 1));
    b->setCheckable(true);
    b->setMinimumWidth(28);
    AutoTaskBtn[size_t(i)] = b;
    // The button id is the slot index from 0, and idClicked passes it straight to
    // AutoTaskBtnClick; the caption counts from 1. The group is exclusive by default, so checking
    // one button releases the other.
    AutoTaskBtns->addButton(b, i);
    buttons->addWidget(b);
  }
  buttons->addStretch(1);
  main->addLayout(buttons);

  // The shown slot.
  gbAutoStart = new QGroupBox(this);
  gbAutoStart->setObjectName(QStringLiteral("gbAutoStart"));
  auto *grid = new QGridLayout(gbAutoStart);
  AutoTaskName = new QLineEdit(gbAutoStart);
  AutoTaskName->setObjectName(QStringLiteral("AutoTaskName"));
  const auto button = [this](const char *Name, const QString &Caption, const QString &Hint) {
    auto *b = new QPushButton(Caption, gbAutoStart);
    b->setObjectName(QLatin1String(Name));
    if (!Hint.isEmpty()) b->setToolTip(Hint);
    return b;
  };
  bbLoadAutoTask = button("bbLoadAutoTask", _("Select"), QString());
  bbRemTask = button("bbRemTask", _("Delete"), QString());
  bbEditTask = button("bbEditTask", _("Edit"), _("Edit backup task"));
  btbRunAuto = button("btbRunAuto", _("Run"), _("Run unscheduled backup"));
  auto *nameRow = new QHBoxLayout;
  nameRow->addWidget(AutoTaskName, 1);
  nameRow->addWidget(bbLoadAutoTask);
  nameRow->addWidget(bbRemTask);
  nameRow->addWidget(bbEditTask);
  nameRow->addWidget(btbRunAuto);
  grid->addLayout(nameRow, 0, 0, 1, 4);
  cbAutoStart = new QComboBox(gbAutoStart);
  cbAutoStart->setObjectName(QStringLiteral("cbAutoStart"));
  cbAutoStart->setToolTip(_("Time schedule for backup"));
  // Entries are added in the order of TAutoStart, so the index in the box is the kind.
  // ShowAutoTask and cbAutoStartCloseUp convert between them with a plain cast.
  for (int k = asNone; k <= asByRequest; ++k) cbAutoStart->addItem(AutoStartText(TAutoStart(k)));
  laAutoTime = new QLabel(gbAutoStart);
  dtpAutoTime = new QTimeEdit(gbAutoStart);
  dtpAutoTime->setObjectName(QStringLiteral("dtpAutoTime"));
  dtpAutoTime->setToolTip(_("Time of day"));
  dtpAutoTime->setDisplayFormat(QStringLiteral("HH:mm"));
  grid->addWidget(cbAutoStart, 1, 0);
  grid->addWidget(laAutoTime, 1, 1, Qt::AlignRight);
  grid->addWidget(dtpAutoTime, 1, 2);
  ccWeekdays = new TCheckComboBox(gbAutoStart);
  ccWeekdays->setObjectName(QStringLiteral("ccWeekdays"));
  const char *days[7][2] = {{"Monday", "Mo"},   {"Tuesday", "Tu"}, {"Wednesday", "We"},
                            {"Thursday", "Th"}, {"Friday", "Fr"},  {"Saturday", "Sa"},
                            {"Sunday", "Su"}};
  // Monday comes first and so belongs to bit 0 of the weekday mask. Changing this order would
  // change the meaning of the masks held in the slots.
  for (const auto &d : days) ccWeekdays->AddChecked(_(d[0]) + u'|' + _(d[1]), false);
  laWeekdays = new QLabel(_("on these days of the week"), gbAutoStart);
  grid->addWidget(ccWeekdays, 2, 0);
  grid->addWidget(laWeekdays, 2, 1, 1, 2);
  cbRunIfMissed = new QCheckBox(_("Run on next logon if scheduled start was missed"), gbAutoStart);
  cbRunIfMissed->setObjectName(QStringLiteral("cbRunIfMissed"));
  grid->addWidget(cbRunIfMissed, 3, 0, 1, 3);
  grid->setColumnStretch(3, 1);
  main->addWidget(gbAutoStart);

  auto *middle = new QHBoxLayout;
  auto *gbAlt = new QGroupBox(_("Alternating schedule"), this);
  auto *alt = new QVBoxLayout(gbAlt);
  laSchedInfo = new QLabel(_("No schedule"), gbAlt);
  laSchedInfo->setObjectName(QStringLiteral("laSchedInfo"));
  bbAltSched = new QPushButton(_("Settings"), gbAlt);
  bbAltSched->setObjectName(QStringLiteral("bbAltSched"));
  alt->addWidget(laSchedInfo);
  alt->addWidget(bbAltSched, 0, Qt::AlignLeft);
  middle->addWidget(gbAlt, 1);

  auto *status = new QGroupBox(this);
  auto *st = new QGridLayout(status);
  st->addWidget(new QLabel(_("Last backed up:"), status), 0, 0);
  LastAutoBuTime = new QLabel(status);
  LastAutoBuTime->setObjectName(QStringLiteral("LastAutoBuTime"));
  st->addWidget(LastAutoBuTime, 0, 1);
  LastBackupStatus = new QLabel(status);
  LastBackupStatus->setObjectName(QStringLiteral("LastBackupStatus"));
  st->addWidget(LastBackupStatus, 1, 0, 1, 2);
  laAutoLog = new QLabel(status);
  laAutoLog->setObjectName(QStringLiteral("laAutoLog"));
  st->addWidget(laAutoLog, 2, 0, 1, 2);
  AutoEndCbx = new QComboBox(status);
  AutoEndCbx->setObjectName(QStringLiteral("AutoEndCbx"));
  // The position of an entry is stored as the TInteraction value by StoreAutoTaskSettings, so the
  // order is fixed by that type and not free to be rearranged.
  AutoEndCbx->addItems({_("Wait for prompt"), _("Close automatically"), _("Not visible"),
                        _("Wait only on errors"), _("Not visible except on errors")});
  st->addWidget(AutoEndCbx, 3, 0);
  bbShowLog = new QPushButton(_("Show log"), status);
  bbShowLog->setObjectName(QStringLiteral("bbShowLog"));
  st->addWidget(bbShowLog, 3, 1);
  middle->addWidget(status, 1);
  main->addLayout(middle);

  auto *listHead = new QHBoxLayout;
  listHead->addWidget(new QLabel(_("Schedule for coming backups"), this), 1);
  bbSchedList = new QPushButton(_("Copy"), this);
  bbSchedList->setObjectName(QStringLiteral("bbSchedList"));
  bbSchedList->setToolTip(_("Copy list of schedules to clipboard"));
  listHead->addWidget(bbSchedList);
  main->addLayout(listHead);
  lvSchedules = new QTreeWidget(this);
  lvSchedules->setObjectName(QStringLiteral("lvSchedules"));
  lvSchedules->setColumnCount(3);
  lvSchedules->setHeaderHidden(true);
  lvSchedules->setRootIsDecorated(false);
  lvSchedules->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  main->addWidget(lvSchedules, 1);

  auto *prio = new QHBoxLayout;
  prio->addWidget(new QLabel(_("Backup priority"), this));
  PriorityCB = new QComboBox(this);
  PriorityCB->setObjectName(QStringLiteral("PriorityCB"));
  PriorityCB->setToolTip(_("Process priority for automatic backup"));
  // Same order as Priorities, which turns the chosen position back into a thread priority.
  PriorityCB->addItems({_("Normal"), _("Very low"), _("Low"), _("High")});
  prio->addWidget(PriorityCB);
  prio->addStretch(1);
  main->addLayout(prio);

  // Signals are connected after the controls are filled, so building the page writes nothing to a
  // slot. idClicked and activated come from user actions alone, but timeChanged is also sent when
  // code sets the time; hence the FAtShowing test in the handlers below.
  connect(AutoTaskBtns, &QButtonGroup::idClicked, this, &TAutoBackupsPage::AutoTaskBtnClick);
  connect(cbAutoStart, &QComboBox::activated, this, [this](int Kind) { cbAutoStartCloseUp(Kind); });
  connect(dtpAutoTime, &QTimeEdit::timeChanged, this, [this] {
    if (!FAtShowing) TimeChange();
  });
  connect(ccWeekdays, &TCheckComboBox::OnCheckClick, this, [this] {
    if (!FAtShowing) TimeChange();
  });
  connect(lvSchedules, &QTreeWidget::itemClicked, this, &TAutoBackupsPage::lvSchedulesClick);
  connect(lvSchedules, &QTreeWidget::itemDoubleClicked, this,
          &TAutoBackupsPage::lvSchedulesDblClick);
  connect(bbLoadAutoTask, &QPushButton::clicked, this, &TAutoBackupsPage::bbLoadAutoTaskClick);
  connect(bbRemTask, &QPushButton::clicked, this, &TAutoBackupsPage::bbRemTaskClick);
  connect(bbEditTask, &QPushButton::clicked, this, &TAutoBackupsPage::bbEditTaskClick);
  connect(bbShowLog, &QPushButton::clicked, this, &TAutoBackupsPage::bbShowLogClick);
  connect(bbAltSched, &QPushButton::clicked, this, &TAutoBackupsPage::bbAltSchedClick);
  connect(btbRunAuto, &QPushButton::clicked, this, &TAutoBackupsPage::btbRunAutoClick);
  connect(bbSchedList, &QPushButton::clicked, this, &TAutoBackupsPage::bbSchedListClick);

  // The default for the hook, which the owner may replace. getOpenFileName returns an empty string
  // on cancel, and bbLoadAutoTaskClick takes that as "no change".
  SelectTaskFile = [this](const QString &Dir) {
    return QFileDialog::getOpenFileName(
        this, _("Select backup task"), Dir,
        _("Backup tasks") + QStringLiteral(" (*.buj);;") + _("all") + QStringLiteral(" (*)"));
  };
  Title = [] { return ProgramTitleText(3); };
}

// With a negative AIndex the list gets no selected line, but the controls still show the first
// slot.
void TAutoBackupsPage::ShowAutoBackups(int AIndex) {
  UpdateSchedules(AIndex);
  ShowAutoTask(qMax(0, AIndex));
  UpdateSlotButtonHints();
}

// Sets more than the look: TimeChange and cbAutoStartCloseUp read the visibility set here to
// decide whether weekdays are stored and the missed-start box is ticked. It must therefore run
// before either of them asks.
void TAutoBackupsPage::ShowKindControls(TAutoStart Kind) {
  laAutoTime->setText(Kind == asLogoff ? _("not before") : _("at"));
  dtpAutoTime->setVisible(ShowsTime(Kind));
  laAutoTime->setVisible(ShowsTime(Kind));
  ccWeekdays->setVisible(ShowsWeekdays(Kind));
  laWeekdays->setVisible(ShowsWeekdays(Kind));
  cbRunIfMissed->setVisible(ShowsWeekdays(Kind) && Kind != asByRequest);
}

void TAutoBackupsPage::ShowAutoTask(int N) {
  if (N < 0 || N >= TAutoTaskList::Count) return;
  // Setting the time below sends timeChanged. Without this flag TimeChange would run halfway
  // through and write a mix of old and new control values into the slot. The earlier value comes
  // back on every way out.
  QScopedValueRollback showing(FAtShowing, true);
  FAutoTaskNr = N;
  TAutoTask &slot = FSlots[N];
  AutoTaskBtn[size_t(N)]->setChecked(true);
  gbAutoStart->setTitle(OrdinalText(N + 1) + _("Backup schedule"));
  AutoTaskName->setText(slot.TaskName);
  AutoTaskName->setToolTip(slot.TaskPath.isEmpty() ? _("Name of automatic backup") : slot.TaskPath);
  // Showing a slot can change it: one without a task name is switched off here, before its kind is
  // copied to FAutoMode and the box further down.
  if (slot.TaskName.isEmpty()) slot.BuProcess = asNone;
  bbEditTask->setEnabled(!slot.TaskName.isEmpty());
  LastAutoBuTime->setText(slot.LastTime.isValid()
                              ? slot.LastTime.toString(QStringLiteral("yyyy-MM-dd hh:mm"))
                              : _("Not yet run"));
  LastBackupStatus->setText(slot.ErrStatus != 0 ? ExitCodeText(slot.ErrStatus) : QString());
  laAutoLog->setText(_("Log: ") + LogModeText(TaskLogMode(slot.TaskPath)));
  // FAutoMode is what StoreAutoTaskSettings writes back as the kind, so it has to follow the slot
  // whenever another one is shown.
  FAutoMode = slot.BuProcess;
  cbAutoStart->setCurrentIndex(int(FAutoMode));
  dtpAutoTime->setTime(slot.NextTime.time());
  ccWeekdays->SetSelected(slot.WeekDay & 127);
  cbRunIfMissed->setChecked(slot.RunIfMissed);
  ShowKindControls(FAutoMode);
  laSchedInfo->setText(slot.GetScheduleInfo());
  PriorityCB->setCurrentIndex(PriorityIndex(slot.ThPr));
  const int end = int(slot.AutoEnd);
  // End actions 0, 2, 3 and 4 are shown as they are; 1 and a value out of range, such as 7, both
  // show entry 1, "Close automatically".
  AutoEndCbx->setCurrentIndex(end == 0 || (end >= 2 && end <= 4) ? end : 1);
}

void TAutoBackupsPage::StoreAutoTaskSettings(int N) {
  // Callers pass FAutoTaskNr unchecked and rely on this: with -1, when no slot is shown, nothing
  // is stored.
  if (N < 0 || N >= TAutoTaskList::Count) return;
  TAutoTask &slot = FSlots[N];
  const QDateTime now = Now();
  slot.TaskName = AutoTaskName->text();
  const quint32 days = ccWeekdays->Selected() & 127;
  // Compared before the slot is overwritten in the next lines; afterwards the old kind and
  // weekdays would be gone.
  const bool changed = slot.BuProcess != FAutoMode || slot.WeekDay != days;
  slot.BuProcess = FAutoMode;
  switch (FAutoMode) {
    case asWeekly:
    case asWeekDay:
      slot.WeekDay = days;
      slot.RunIfMissed = cbRunIfMissed->isChecked();
      // The due time is worked out again just when kind or weekdays differ. A store that merely
      // accompanies leaving the page or switching slots keeps the date already set.
      if (changed) slot.NextTime = NextScheduledDay(now, days, FAutoMode == asWeekDay);
      break;
    // NextTime is left alone here, since TimeChange has already set it on each edit of time or
    // weekdays.
    case asDailyAt:
      slot.WeekDay = days;
      slot.RunIfMissed = cbRunIfMissed->isChecked();
      break;
    case asByRequest:
      slot.WeekDay = days;
      slot.RunIfMissed = false;
      break;
    // For the remaining kinds the weekdays in the slot stay untouched, and the due time is taken
    // from the picker at each store. With 08:00 in the picker, a store at 07:30 gives today and
    // one at 09:00 gives tomorrow.
    default:
      slot.RunIfMissed = false;
      slot.NextTime = NextTimeOfDay(now, dtpAutoTime->time());
      break;
  }
  // The bounds also cover an index of -1 from a box without a selection, which becomes entry 0;
  // the same holds for the priority below.
  slot.AutoEnd = TInteraction(qBound(0, AutoEndCbx->currentIndex(), 4));
  slot.ThPr = Priorities[qBound(0, PriorityCB->currentIndex(), 3)];
}

void TAutoBackupsPage::Refresh(bool KeepTicked) {
  if (FlagsChanged) FlagsChanged(KeepTicked);
}

// Kind is the box index. Force skips both the question and the test for an unchanged kind, so that
// bbRemTaskClick can run the whole sequence for a slot that is already off.
void TAutoBackupsPage::cbAutoStartCloseUp(int Kind, bool Force) {
  if (!isVisible() || FAtShowing || FAutoTaskNr < 0) return;
  const TAutoStart kind = TAutoStart(qBound(0, Kind, int(asByRequest)));
  if (!Force) {
    if (kind == FAutoMode) return;
    QString question;
    // Switching off and changing an active kind are confirmed. Going from asNone to a start kind
    // leaves the question empty and proceeds at once.
    if (kind == asNone)
      question = _("Do you really want to disable this automatic backup (%s)?");
    else if (FAutoMode != asNone)
      question = _("Do you really want to change this automatic backup (%s)?");
    if (!question.isEmpty() &&
        !ConfirmMsgAt(BottomLeftPos(cbAutoStart),
                      SafeFormat(question, {FSlots[FAutoTaskNr].TaskName}))) {
      // The box already displays the refused choice; loading the slot again puts it back to the
      // kind that is still in force.
      ShowAutoTask(FAutoTaskNr);
      return;
    }
  }
  FAutoMode = kind;
  // Stores the new kind together with what the controls hold at this moment, before the defaults
  // of the kind replace time and weekdays.
  StoreAutoTaskSettings(FAutoTaskNr);
  UpdateSchedules(FAutoTaskNr);
  Refresh(true);

  {
    // The defaults of the kind; they reach the slot with the time change
    // below (time and weekdays) and the next store (the rest).
    QScopedValueRollback showing(FAtShowing, true);
    cbAutoStart->setCurrentIndex(int(kind));
    if (kind == asDailyAt) {
      // The current minute counts as already reached: chosen at 14:10:25, the picker shows 14:10
      // and NextTimeOfDay moves the start to tomorrow 14:10.
      const QTime t = Now().time();
      dtpAutoTime->setTime(QTime(t.hour(), t.minute()));
    } else if (kind == asLogoff) {
      dtpAutoTime->setTime(QTime(8, 0));
    }
    // 127 ticks all seven days and 1 ticks Monday. For kinds that hide the box this value does not
    // reach the slot, because TimeChange skips a hidden box.
    ccWeekdays->SetSelected(kind == asDailyAt || kind == asByRequest ? 127 : 1);
    ShowKindControls(kind);
    if (ShowsTime(kind)) dtpAutoTime->setFocus();
    // Ticked exactly for the kinds that offer it, so ShowKindControls has to come first.
    // isVisibleTo asks whether the box itself is hidden within the page.
    cbRunIfMissed->setChecked(cbRunIfMissed->isVisibleTo(this));
  }
  // One call for all the defaults, made after the rollback above has ended; the handlers were held
  // back while the controls were being set.
  TimeChange();
  AutoEndCbx->setCurrentIndex(kind == asDailyAt || kind == asLogoff || kind == asWeekDay ? 1 : 0);
}

void TAutoBackupsPage::TimeChange() {
  if (FAutoTaskNr < 0) return;
  TAutoTask &slot = FSlots[FAutoTaskNr];
  // A hidden weekday box holds leftovers or defaults, so the slot keeps its own days for kinds
  // without weekdays.
  if (ccWeekdays->isVisibleTo(this)) slot.WeekDay = ccWeekdays->Selected() & 127;
  slot.NextTime = NextSlotTime(FAutoMode, Now(), dtpAutoTime->time(), slot.WeekDay);
  UpdateSchedules(FAutoTaskNr);
}

// Rebuilds the list from nothing; item pointers from before the call are invalid afterwards. Each
// used slot gives two lines, a bold caption and a schedule row. ASelIndex is a slot index from 0;
// -1 or an unused slot selects nothing.
void TAutoBackupsPage::UpdateSchedules(int ASelIndex) {
  lvSchedules->clear();
  QTreeWidgetItem *selected = nullptr;
  const QDate today = Today();
  QFont bold = lvSchedules->font();
  bold.setBold(true);
  const QIcon error = style()->standardIcon(QStyle::SP_MessageBoxCritical);
  for (int i = 0; i < TAutoTaskList::Count; ++i) {
    const TAutoTask &slot = FSlots[i];
    if (!slot.IsUsed()) continue;
    auto *caption = new QTreeWidgetItem(lvSchedules);
    caption->setText(0, OrdinalText(i + 1).trimmed());
    caption->setText(1, _("Backup task") + QStringLiteral(": ") + slot.TaskName);
    caption->setData(0, roSlot, i + 1);
    for (int c = 0; c < 3; ++c) caption->setFont(c, bold);
    auto *row = new QTreeWidgetItem(lvSchedules);
    row->setText(1, slot.GetScheduleDesc(today));
    row->setText(2,
                 HasCycle(slot) ? QStringLiteral(" (") + slot.GetAltSchedDesc() + u')' : QString());
    // The slot number is at most 16 and so stays clear of the bits 128 and 256. Slot 3, active and
    // with an error, gives 3 + 128 + 256 = 387.
    row->setData(0, roSlot,
                 (i + 1) + (slot.IsActive() ? srActive : 0) + (slot.ErrStatus > 0 ? srError : 0));
    const QColor colour = StateTextColor(slot.IsActive());
    for (int c = 1; c < 3; ++c) row->setForeground(c, colour);
    if (slot.ErrStatus > 0) row->setIcon(0, error);
    if (i == ASelIndex) selected = caption;
  }
  if (lvSchedules->topLevelItemCount() == 0) {
    // This line gets no slot data, so a click or double click on it finds 0 and does nothing.
    auto *none = new QTreeWidgetItem(lvSchedules);
    none->setText(1, _("No automatic backups configured"));
  }
  if (selected) {
    // Selecting by code does not send itemClicked, so the slot is not stored or shown a second
    // time from here.
    lvSchedules->setCurrentItem(selected);
    lvSchedules->scrollToItem(selected);
  }
}

// The hints are copies of the task names, so this has to be called again after a slot gets or
// loses its task.
void TAutoBackupsPage::UpdateSlotButtonHints() {
  for (int i = 0; i < TAutoTaskList::Count; ++i)
    AutoTaskBtn[size_t(i)]->setToolTip(FSlots[i].TaskName);
}

// Fills the slot but redraws nothing: list, hints and controls stay as they were until
// ShowAutoBackups or its parts are called.
bool TAutoBackupsPage::AddSchedule(const QString &ATaskName, bool NoPrompt) {
  if (ATaskName.isEmpty()) return false;
  if (!NoPrompt && !ConfirmMsg(_("Add new schedule for this backup?"))) return false;
  const int free = FSlots.GetFreeAutoTask();
  if (free < 0) {
    ShowErrorMsg(_("The maximum number of 16 backup schedules is exceeded!"));
    FAutoTaskNr = -1;
    return false;
  }
  FSlots[free] = TAutoTask(ATaskName);
  // The controls still show another slot: nothing of them may reach a slot
  // before the page shows one again.
  FAutoTaskNr = -1;
  return true;
}

void TAutoBackupsPage::SetAutoTask(int Index, const QString &TaskFile, TAutoStart Kind,
                                   const QTime &Time, quint32 Days, bool RunIfMissed) {
  if (Index < 0 || Index >= TAutoTaskList::Count || TaskFile.isEmpty()) return;
  // Comes first because ShowAutoBackups replaces the contents of the controls. If Index is the
  // shown slot itself, the stored values are simply overwritten by the new task.
  StoreAutoTaskSettings(FAutoTaskNr);
  TAutoTask &slot = FSlots[Index];
  slot = TAutoTask(TaskFile);
  slot.BuProcess = TAutoStart(qBound(0, int(Kind), int(asByRequest)));
  slot.WeekDay = Days & 127;
  // The same condition under which ShowKindControls offers the box, so no slot gets a missed-start
  // rule that the page would not show.
  slot.RunIfMissed = RunIfMissed && ShowsWeekdays(slot.BuProcess) && slot.BuProcess != asByRequest;
  slot.NextTime = NextSlotTime(slot.BuProcess, Now(), Time, slot.WeekDay);
  ShowAutoBackups(Index);
  Refresh(true);
}

void TAutoBackupsPage::PageLeaving() { StoreAutoTaskSettings(FAutoTaskNr); }

void TAutoBackupsPage::lvSchedulesClick(QTreeWidgetItem *Item) {
  if (!Item) return;
  const int data = Item->data(0, roSlot).toInt();
  if (data <= 0) return;
  // Removes the state bits and goes back to an index from 0: 387 without 384 is 3, hence index 2.
  // Caption and schedule row of a slot lead to the same index.
  const int index = (data & ~(srActive | srError)) - 1;
  if (index != FAutoTaskNr) StoreAutoTaskSettings(FAutoTaskNr);
  Refresh(false);
  // The list is not rebuilt here: UpdateSchedules would delete Item, and the second half of a
  // double click still needs its line.
  ShowAutoTask(index);
}

void TAutoBackupsPage::lvSchedulesDblClick(QTreeWidgetItem *Item) {
  if (!Item) return;
  const int index = (Item->data(0, roSlot).toInt() & ~(srActive | srError)) - 1;
  if (index < 0 || index >= TAutoTaskList::Count) return;
  const QString file = FSlots[index].TaskPath;
  // Nothing happens for a slot without a file or whose file no longer exists, nor when the hook is
  // not set.
  if (!file.isEmpty() && QFileInfo(file).isFile() && OpenTask) OpenTask(file);
}

void TAutoBackupsPage::AutoTaskBtnClick(int Index) {
  // Must precede ShowAutoTask, which sets FAutoTaskNr to the new slot and overwrites the controls.
  StoreAutoTaskSettings(FAutoTaskNr);
  Refresh(false);
  ShowAutoTask(Index);
  UpdateSchedules(Index);
}

void TAutoBackupsPage::bbLoadAutoTaskClick() {
  if (FAutoTaskNr < 0) return;
  TAutoTask &slot = FSlots[FAutoTaskNr];
  if (!slot.TaskName.isEmpty() &&
      !ConfirmMsgAt(BottomLeftPos(bbLoadAutoTask),
                    SafeFormat(_("Replace automatic task no. %u?"), {unsigned(FAutoTaskNr + 1)})))
    return;
  const QString file = SelectTaskFile ? SelectTaskFile(CurrentTaskDir) : QString();
  if (file.isEmpty()) return;
  // Just file and name are replaced; start kind, due time and cycle of the slot carry on with the
  // new task. An empty slot gets its task without a question.
  slot.TaskPath = file;
  // Cuts off the last suffix alone: "data.2.buj" becomes "data.2".
  slot.TaskName = QFileInfo(file).completeBaseName();
  UpdateSchedules(FAutoTaskNr);
  ShowAutoTask(FAutoTaskNr);
  UpdateSlotButtonHints();
  Refresh(true);
}

void TAutoBackupsPage::bbRemTaskClick() {
  if (FAutoTaskNr < 0) return;
  TAutoTask &slot = FSlots[FAutoTaskNr];
  if (ConfirmMsgAt(BottomLeftPos(bbRemTask),
                   SafeFormat(_("Do you really want to remove this automatic backup (%s)?"),
                              {slot.TaskName}))) {
    slot.TaskPath.clear();
    slot.TaskName.clear();
    slot.Reset();
    // Needed before the next call: it stores the controls, and the old name still in the edit
    // field would otherwise return to the emptied slot.
    AutoTaskName->clear();
    cbAutoStartCloseUp(asNone, true);
    // Brings the controls in line with the emptied slot, including file hint, last run and the
    // disabled "Edit" button, which the change of kind does not touch.
    ShowAutoTask(FAutoTaskNr);
    UpdateSlotButtonHints();
  }
  UpdateSchedules(FAutoTaskNr);
  Refresh(false);
}

void TAutoBackupsPage::bbEditTaskClick() {
  if (FAutoTaskNr < 0 || !EditBackupTask) return;
  EditBackupTask(FSlots[FAutoTaskNr].TaskPath);
}

void TAutoBackupsPage::bbShowLogClick() {
  if (FAutoTaskNr >= 0 && ShowLog) ShowLog(FSlots[FAutoTaskNr].TaskPath);
}

void TAutoBackupsPage::bbAltSchedClick() {
  if (FAutoTaskNr < 0) return;
  // The store can set NextTime, which is handed to the schedule dialog, so it has to come before
  // the dialog opens.
  StoreAutoTaskSettings(FAutoTaskNr);
  TAutoTask &slot = FSlots[FAutoTaskNr];
  if (EditSchedule(slot.NextTime, slot.SchedProps)) {
    laSchedInfo->setText(slot.GetScheduleInfo());
    UpdateSchedules(FAutoTaskNr);
  }
}

void TAutoBackupsPage::btbRunAutoClick() {
  if (FAutoTaskNr < 0) return;
  if (!ConfirmMsgAt(BottomLeftPos(bbRemTask), _("Run unscheduled backup"))) return;
  // Stored first so that the run finds in the slot what the page displays. The hook counts slots
  // from 1. Afterwards slot and list are read again to show the last time and status the slot then
  // holds.
  StoreAutoTaskSettings(FAutoTaskNr);
  if (RunSlot) RunSlot(FAutoTaskNr + 1);
  ShowAutoTask(FAutoTaskNr);
  UpdateSchedules(FAutoTaskNr);
}

void TAutoBackupsPage::bbSchedListClick() {
  // Built from the slots and not from the controls, so a name that is still being edited appears
  // in the table after the next store.
  QApplication::clipboard()->setText(SchedulesTableText(FSlots, Title ? Title() : QString()));
}
