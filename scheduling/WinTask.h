#pragma once

// A scheduled task's definition: registration data, the account it runs
// under, its settings, actions and triggers. TWinTask wraps the definition's
// element tree (TaskXml.h) and turns its texts into program values: times
// into date-times, durations into seconds, minutes or hours, flags into
// booleans and names into enumerations; setters write them back in the
// stored text forms. Nothing is cached: every property reads or writes the
// tree, so the XML text always says what the object says.

#include "TaskXml.h"
#include "WinTaskTypes.h"

#include <QDateTime>
#include <QString>
#include <memory>
#include <vector>

class TWinTask;

class TWinTaskIdleSettings {
 public:
  explicit TWinTaskIdleSettings(TWinTask &task) : FTask(task) {}
  uint32_t IdleDuration() const;  // seconds
  void SetIdleDuration(uint32_t seconds);
  uint32_t WaitTimeout() const;  // seconds
  void SetWaitTimeout(uint32_t seconds);
  bool StopOnIdleEnd() const;
  void SetStopOnIdleEnd(bool value);
  bool RestartOnIdle() const;
  void SetRestartOnIdle(bool value);

 private:
  const TTaskXmlNode *Node() const;
  TTaskXmlNode *EnsureNode();
  TWinTask &FTask;
};

class TWinTaskSettings {
 public:
  explicit TWinTaskSettings(TWinTask &task) : FTask(task), FIdleSettings(task) {}
  bool AllowDemandStart() const;
  void SetAllowDemandStart(bool value);
  bool AllowHardTerminate() const;
  void SetAllowHardTerminate(bool value);
  TWinTaskCompatibility Compatibility() const;
  void SetCompatibility(TWinTaskCompatibility value);
  // Hours; -1 when the task is never deleted after it expired.
  int DeleteExpiredTaskAfter() const;
  void SetDeleteExpiredTaskAfter(int hours);
  bool DisallowOnBatteries() const;
  void SetDisallowOnBatteries(bool value);
  // Hours (the stored text may hold seconds: ExecutionTimeLimitSeconds).
  uint32_t ExecutionTimeLimit() const;
  void SetExecutionTimeLimit(uint32_t hours);
  // The limit as stored, in seconds; 0 means none ("PT0S").
  uint32_t ExecutionTimeLimitSeconds() const;
  bool Hidden() const;
  void SetHidden(bool value);
  TWinTaskIdleSettings &IdleSettings() { return FIdleSettings; }
  TMultipleInstances MultipleInstances() const;
  void SetMultipleInstances(TMultipleInstances value);
  TThreadPriority Priority() const;
  void SetPriority(TThreadPriority value);
  // The stored priority number, 0 (highest) to 10 (lowest).
  int PriorityNumber() const;
  uint32_t RestartCount() const;
  void SetRestartCount(uint32_t value);
  uint32_t RestartInterval() const;  // minutes
  void SetRestartInterval(uint32_t minutes);
  uint32_t RestartIntervalSeconds() const;
  bool RunIfMissed() const;
  void SetRunIfMissed(bool value);
  bool RunOnlyIfIdle() const;
  void SetRunOnlyIfIdle(bool value);
  bool RunOnlyIfNetwork() const;
  void SetRunOnlyIfNetwork(bool value);
  bool StopOnBatteries() const;
  void SetStopOnBatteries(bool value);
  bool WakeToRun() const;
  void SetWakeToRun(bool value);
  // The task's own switch (the registered task's Enabled).
  bool Enabled() const;
  void SetEnabled(bool value);

 private:
  const TTaskXmlNode *Node() const;
  TTaskXmlNode *EnsureNode();
  TWinTask &FTask;
  TWinTaskIdleSettings FIdleSettings;
};

class TWinTaskAction {
 public:
  explicit TWinTaskAction(TTaskXmlNode *node) : FNode(node) {}
  TWinTaskActionType ActionType() const;
  QString ActionTypeAsString() const { return ActionTypeText(ActionType()); }
  QString Id() const;
  void SetId(const QString &value);
  // Program actions only; others raise EOleSysError (E_NOINTERFACE).
  QString ExecPath() const;  // without enclosing double quotes
  void SetExecPath(const QString &value);
  QString Arguments() const;
  void SetArguments(const QString &value);
  QString WorkingDirectory() const;
  void SetWorkingDirectory(const QString &value);
  TTaskXmlNode *TaskAction() const { return FNode; }

 private:
  TTaskXmlNode *ExecNode() const;
  TTaskXmlNode *FNode;
};

class TWinTaskTrigger {
 public:
  explicit TWinTaskTrigger(TTaskXmlNode *node);
  TWinTaskTriggerType TriggerType() const;
  TTaskXmlNode *TaskTrigger() const { return FNode; }
  QString Id() const;
  void SetId(const QString &value);
  bool Enabled() const;
  void SetEnabled(bool value);
  // Whether start and end are written with a zone part.
  bool UseTimeZone() const { return FTimeZone; }
  void SetUseTimeZone(bool value) { FTimeZone = value; }
  QDateTime StartTime() const;  // null: none
  void SetStartTime(const QDateTime &value);
  QString StartTimeBoundary() const;
  QDateTime EndTime() const;  // null: no end
  void SetEndTime(const QDateTime &value);
  uint32_t ExecutionTimeLimit() const;  // seconds
  void SetExecutionTimeLimit(uint32_t seconds);
  uint32_t Interval() const;  // seconds of the repetition
  void SetInterval(uint32_t seconds);
  uint32_t Duration() const;
  void SetDuration(uint32_t seconds);
  bool StopAtDurationEnd() const;
  void SetStopAtDurationEnd(bool value);
  uint32_t RandomDelay() const;  // time and calendar triggers
  void SetRandomDelay(uint32_t seconds);
  uint32_t Delay() const;  // event, boot and logon triggers
  void SetDelay(uint32_t seconds);
  int DaysInterval() const;
  void SetDaysInterval(int value);
  int WeeksInterval() const;
  void SetWeeksInterval(int value);
  // Bit 0 Sunday to bit 6 Saturday.
  int DaysOfWeek() const;
  void SetDaysOfWeek(int value);
  // Bit 0 day 1 to bit 30 day 31; bit 31 the last day of the month.
  uint32_t DaysOfMonth() const;
  void SetDaysOfMonth(uint32_t value);
  // Bit 0 January to bit 11 December.
  int MonthsOfYear() const;
  void SetMonthsOfYear(int value);
  // Bit 0 first to bit 3 fourth week; bit 4 the last week.
  int WeeksOfMonth() const;
  void SetWeeksOfMonth(int value);
  bool RunOnLastDayOfMonth() const;
  void SetRunOnLastDayOfMonth(bool value);
  bool RunOnLastWeekOfMonth() const;
  void SetRunOnLastWeekOfMonth(bool value);
  QString Subscription() const;
  void SetSubscription(const QString &value);
  QString LogonUserId() const;
  void SetLogonUserId(const QString &value);
  QString TriggerTypeAsString() const { return TriggerTypeText(TriggerType()); }
  // One line that says when the trigger fires.
  QString TriggerString() const;
  // Start := now; the logon user := UserId (logon triggers only).
  void SetToDefault(const QString &userId);

 private:
  bool Is(std::initializer_list<TWinTaskTriggerType> types) const;
  TTaskXmlNode *Schedule() const;  // the ScheduleBy... element of a calendar trigger
  TTaskXmlNode *FNode;
  bool FTimeZone = false;
};

// The action and trigger lists of a definition: the wrappers and their
// elements kept in step.
class TWinTaskActions {
 public:
  explicit TWinTaskActions(TWinTask &task) : FTask(task) {}
  int Count() const { return int(FItems.size()); }
  TWinTaskAction *Items(int index) const { return FItems[size_t(index)].get(); }
  TWinTaskAction *New(TWinTaskActionType type);
  TWinTaskAction *Add(TTaskXmlNode *action);
  void ClearAll();
  void Remove(int index);
  void ClearList() { FItems.clear(); }

 private:
  TWinTask &FTask;
  std::vector<std::unique_ptr<TWinTaskAction>> FItems;
};

class TWinTaskTriggers {
 public:
  explicit TWinTaskTriggers(TWinTask &task) : FTask(task) {}
  int Count() const { return int(FItems.size()); }
  TWinTaskTrigger *Items(int index) const { return FItems[size_t(index)].get(); }
  TWinTaskTrigger *New(TWinTaskTriggerType type);
  TWinTaskTrigger *Add(TTaskXmlNode *trigger);
  void ClearAll();
  void Remove(int index);
  void ClearList() { FItems.clear(); }

 private:
  TWinTask &FTask;
  std::vector<std::unique_ptr<TWinTaskTrigger>> FItems;
};

class TWinTask {
 public:
  // A new, empty definition.
  TWinTask();
  // Takes over a definition (read from the store or from a file).
  explicit TWinTask(std::unique_ptr<TTaskXmlDocument> definition);
  TWinTask(const TWinTask &) = delete;
  TWinTask &operator=(const TWinTask &) = delete;

  QString Author() const;
  void SetAuthor(const QString &value);
  QString Description() const;
  void SetDescription(const QString &value);
  QString Documentation() const;
  void SetDocumentation(const QString &value);
  QDateTime Date() const;
  void SetDate(const QDateTime &value);
  QString DateAsString() const { return TaskTimeDisplayText(Date()); }
  QString Id() const;  // of the principal
  void SetId(const QString &value);
  QString DisplayName() const;
  void SetDisplayName(const QString &value);
  QString GroupId() const;
  void SetGroupId(const QString &value);
  QString UserId() const;
  void SetUserId(const QString &value);
  TLogonType LogonType() const;
  void SetLogonType(TLogonType value);
  bool HighestRunLevel() const;
  void SetHighestRunLevel(bool value);
  QString UserData() const;
  void SetUserData(const QString &value);
  QString XmlText() const;
  // Replaces the whole definition; EOleSysError (SchedResult::MalformedXml)
  // when the text is no task definition.
  void SetXmlText(const QString &value);
  QString CompatibilityAsString() const { return CompatibilityText(FSettings.Compatibility()); }

  int ActionCount() const { return FActions.Count(); }
  TWinTaskAction *Actions(int index) const { return FActions.Items(index); }
  TWinTaskAction *GetAction(int index) const { return FActions.Items(index); }
  int TriggerCount() const { return FTriggers.Count(); }
  TWinTaskTrigger *Triggers(int index) const { return FTriggers.Items(index); }
  TWinTaskTrigger *GetTrigger(int index) const { return FTriggers.Items(index); }
  int SelectedAction() const { return FSelectedAction; }
  TWinTaskSettings &Settings() { return FSettings; }
  const TWinTaskSettings &Settings() const { return FSettings; }

  void Refresh();
  TWinTaskAction *NewAction(TWinTaskActionType type);
  bool DeleteAction(int index);
  TWinTaskTrigger *NewTrigger(TWinTaskTriggerType type);
  bool DeleteTrigger(int index);
  // The first program action whose path ends with AppFilter (ignoring
  // case); -1 when none. Both set SelectedAction.
  int IndexOfApp(const QString &appFilter);
  int IndexOfNextExecAction(int fromIndex);

  // The element tree itself (the store and the agent read it).
  TTaskXmlDocument &Definition() { return *FDefinition; }
  const TTaskXmlDocument &Definition() const { return *FDefinition; }

 private:
  friend class TWinTaskActions;
  friend class TWinTaskTriggers;
  friend class TWinTaskSettings;
  friend class TWinTaskIdleSettings;
  const TTaskXmlNode *Part(const QString &name) const { return FDefinition->Root()->Child(name); }
  TTaskXmlNode *EnsurePart(const QString &name) { return FDefinition->Root()->EnsureChild(name); }
  const TTaskXmlNode *Principal() const;
  TTaskXmlNode *EnsurePrincipal();
  std::unique_ptr<TTaskXmlDocument> FDefinition;
  TWinTaskActions FActions;
  int FSelectedAction = -1;
  TWinTaskTriggers FTriggers;
  TWinTaskSettings FSettings;
};

// The element name of a trigger type ("CalendarTrigger", ...) and the type
// of a trigger element.
QString TriggerElementName(TWinTaskTriggerType type);
TWinTaskTriggerType TriggerTypeOfElement(const TTaskXmlNode &trigger);
