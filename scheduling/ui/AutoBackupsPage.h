#pragma once

// The page "Backup schedules" of the main window: the sixteen
// automatic-backup slots (TAutoTaskList), one shown at a time with its task
// file, start kind, time, weekdays, missed-start rule, alternating cycle,
// end action and priority; the list of coming runs; and the commands that
// other parts of the program use to add and query slots. The page edits the
// slots in memory; the frame saves them with its settings.
//
// What belongs to the frame comes in through the hooks: the task editor,
// the log viewer, the run of a slot, "Keep running in background".

#include "AutoTaskList.h"

#include <QDateTime>
#include <QWidget>

#include <array>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TCheckComboBox;

// Item data of the schedule rows: slot number, + these bits.
enum : int { srActive = 128, srError = 256 };

// The clipboard table of the slots ("Copy list of schedules to clipboard").
QString SchedulesTableText(const TAutoTaskList &Slots, const QString &Title);
// The schedule text of one slot in that table ("At 20:00 on Mo,Tu").
QString SlotScheduleText(const TAutoTask &Slot);

class TAutoBackupsPage : public QWidget {
  Q_OBJECT
 public:
  explicit TAutoBackupsPage(TAutoTaskList &Slots, QWidget *Parent = nullptr);

  // ---- Hooks of the frame
  std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };
  // Opens a task file in the task editor; the returned name becomes the
  // current backup task (empty: cancelled).
  std::function<QString(const QString &TaskFile)> EditBackupTask;
  // The slot's task opened as the current task on the backup page.
  std::function<void(const QString &TaskFile)> OpenTask;
  std::function<void(const QString &TaskFile)> ShowLog;
  // "Run unscheduled backup" of slot SlotNumber (1..16).
  std::function<void(int SlotNumber)> RunSlot;
  // The open dialog of "Select" in Dir; the chosen file or empty.
  std::function<QString(const QString &Dir)> SelectTaskFile;
  // The slots' flags were computed again; KeepTicked: "Keep running in
  // background" is ticked when it was or when slots wait, else it follows
  // the waiting slots.
  std::function<void(bool KeepTicked)> FlagsChanged;
  // The program title with its version (the clipboard table's head).
  std::function<QString()> Title;

  // ---- What the frame and other parts call
  // sbAutoClick / ShowAutoBackups: the list and slot AIndex (negative: 0).
  void ShowAutoBackups(int AIndex);
  void ShowAutoTask(int N);
  void StoreAutoTaskSettings(int N);
  void UpdateSchedules(int ASelIndex);
  void UpdateSlotButtonHints();
  // "Add new schedule for this backup?" unless NoPrompt; the first free slot
  // gets the task. False for an empty name, No, or no free slot.
  bool AddSchedule(const QString &ATaskName, bool NoPrompt);
  // The schedule the new-task wizard chose for the new task file TaskFile:
  // the shown slot is stored, slot Index (0 .. 15) gets the task with start
  // kind Kind, the next due time from the time of day Time and the weekdays
  // Days (bit 0 Monday), and RunIfMissed; it is shown, and the flags follow
  // with "Keep running in background" kept ticked.
  void SetAutoTask(int Index, const QString &TaskFile, TAutoStart Kind, const QTime &Time,
                   quint32 Days, bool RunIfMissed);
  // The slot that holds the current backup task, else 0.
  int AutoTaskNr() const { return FAutoTaskNr; }
  // The frame leaves the page: the shown slot is stored.
  void PageLeaving();

  // ---- Commands (the buttons)
  void cbAutoStartCloseUp(int Kind, bool Force = false);
  void TimeChange();
  void lvSchedulesClick(QTreeWidgetItem *Item);
  void lvSchedulesDblClick(QTreeWidgetItem *Item);
  void AutoTaskBtnClick(int Index);
  void bbLoadAutoTaskClick();
  void bbRemTaskClick();
  void bbEditTaskClick();
  void bbShowLogClick();
  void bbAltSchedClick();
  void btbRunAutoClick();
  void bbSchedListClick();

  // ---- Controls
  std::array<QToolButton *, TAutoTaskList::Count> AutoTaskBtn;
  QButtonGroup *AutoTaskBtns;
  QGroupBox *gbAutoStart;
  QLineEdit *AutoTaskName;
  QPushButton *bbLoadAutoTask;
  QPushButton *bbRemTask;
  QPushButton *bbEditTask;
  QPushButton *btbRunAuto;
  QComboBox *cbAutoStart;
  QLabel *laAutoTime;
  QTimeEdit *dtpAutoTime;
  QLabel *laWeekdays;
  TCheckComboBox *ccWeekdays;
  QCheckBox *cbRunIfMissed;
  QLabel *laSchedInfo;
  QPushButton *bbAltSched;
  QLabel *LastAutoBuTime;
  QLabel *LastBackupStatus;
  QLabel *laAutoLog;
  QComboBox *AutoEndCbx;
  QPushButton *bbShowLog;
  QTreeWidget *lvSchedules;
  QPushButton *bbSchedList;
  QComboBox *PriorityCB;

 private:
  void ShowKindControls(TAutoStart Kind);
  void Refresh(bool KeepTicked);
  QDate Today() const { return Now().date(); }

  TAutoTaskList &FSlots;
  int FAutoTaskNr = -1;
  TAutoStart FAutoMode = asNone;
  bool FAtShowing = false;
};
