/*
 * Gives typed access to a scheduled task held as an XML document. Getters read the element tree on
 * each call and fall back to defaults when an element is missing; setters create the sections they
 * need and write text back. TWinTask owns the document, while the action and trigger objects are
 * thin wrappers that point at nodes inside it, so the tree is the single source of truth. Refresh
 * rebuilds those wrappers from the tree and has to follow any replacement of the document. Adding
 * or removing an item changes the tree and the wrapper list together, which keeps their indexes
 * aligned.
 */
#include "WinTask.h"

#include <QStringList>

namespace {

// The position in the list is the bit number in a days mask, so Sunday must stay first: Sunday is
// 1, Monday 2, Saturday 64.
const QStringList &dayNames() {
  static const QStringList names = {QStringLiteral("Sunday"),   QStringLiteral("Monday"),
                                    QStringLiteral("Tuesday"),  QStringLiteral("Wednesday"),
                                    QStringLiteral("Thursday"), QStringLiteral("Friday"),
                                    QStringLiteral("Saturday")};
  return names;
}

// The position is the bit number in a months mask: January is 1, December is 2048.
const QStringList &monthNames() {
  static const QStringList names = {
      QStringLiteral("January"), QStringLiteral("February"), QStringLiteral("March"),
      QStringLiteral("April"),   QStringLiteral("May"),      QStringLiteral("June"),
      QStringLiteral("July"),    QStringLiteral("August"),   QStringLiteral("September"),
      QStringLiteral("October"), QStringLiteral("November"), QStringLiteral("December")};
  return names;
}

// The position is the numeric value of TLogonType. Slot 0 only holds the place of ltNone, so that
// Password lands on 1.
const QStringList &logonTypeNames() {
  static const QStringList names = {QString(),
                                    QStringLiteral("Password"),
                                    QStringLiteral("S4U"),
                                    QStringLiteral("InteractiveToken"),
                                    QStringLiteral("Group"),
                                    QStringLiteral("ServiceAccount"),
                                    QStringLiteral("InteractiveTokenOrPassword")};
  return names;
}

// The position is cast straight to TMultipleInstances, so the order here must follow that
// enumeration.
const QStringList &instancesNames() {
  static const QStringList names = {QStringLiteral("Parallel"), QStringLiteral("Queue"),
                                    QStringLiteral("IgnoreNew"), QStringLiteral("StopExisting")};
  return names;
}

// The position is the value of TWinTaskCompatibility, both when the version is read and when it is
// written.
const QStringList &versionNames() {
  static const QStringList names = {QStringLiteral("1.0"), QStringLiteral("1.1"),
                                    QStringLiteral("1.2"), QStringLiteral("1.3"),
                                    QStringLiteral("1.4")};
  return names;
}

// The bits of a list element whose children are named by Names (days of
// the week, months).
int namedBits(const TTaskXmlNode *list, const QStringList &names) {
  int bits = 0;
  if (!list) return 0;
  for (int i = 0; i < list->ChildCount(); ++i) {
    QString name = list->ChildAt(i)->Name();
    // Drops a namespace prefix. Without a colon indexOf gives -1 and mid(0) keeps the whole name;
    // with "t:Monday" it gives 1 and mid(2) leaves "Monday".
    name = name.mid(name.indexOf(QLatin1Char(':')) + 1);
    const qsizetype bit = names.indexOf(name);
    // Names not in the table are skipped, and the comparison is case-sensitive. Monday and
    // Wednesday give 2 | 8 = 10.
    if (bit >= 0) bits |= 1 << bit;
  }
  return bits;
}

// Replaces the whole list rather than merging, and writes the names in table order whatever order
// they had before. A mask of 10 over the day names gives Monday, then Wednesday; bits past the end
// of the table are dropped.
void setNamedBits(TTaskXmlNode *list, const QStringList &names, int bits) {
  list->ClearChildren();
  for (int i = 0; i < names.size(); ++i)
    if (bits & (1 << i)) list->AppendChild(names[i]);
}

// The numbers of a list of number elements ("Day", "Week"), "Last" apart.
quint32 numberedBits(const TTaskXmlNode *list, bool &last) {
  quint32 bits = 0;
  // Set before the null check, so the caller gets a defined value even when the list element is
  // missing.
  last = false;
  if (!list) return 0;
  for (int i = 0; i < list->ChildCount(); ++i) {
    const QString t = list->ChildAt(i)->Text().trimmed();
    if (t.compare(QLatin1String("Last"), Qt::CaseInsensitive) == 0) {
      last = true;
      continue;
    }
    bool ok = false;
    const int n = t.toInt(&ok);
    // The range check keeps the shift between 0 and 30. Day 31 becomes 0x40000000 and bit 31 stays
    // free, which DaysOfMonth uses for the last day.
    if (ok && n >= 1 && n <= 31) bits |= 1u << (n - 1);
  }
  return bits;
}

// The inverse of numberedBits: clears the list, writes the numbers 1 to count whose bits are set,
// then "Last" at the end. With bits 5, count 4 and last true the entries are 1, 3 and Last.
void setNumberedBits(TTaskXmlNode *list, const QString &item, quint32 bits, int count, bool last) {
  list->ClearChildren();
  for (int i = 0; i < count; ++i)
    if (bits & (1u << i)) list->AppendChild(item)->SetText(QString::number(i + 1));
  if (last) list->AppendChild(item)->SetText(QStringLiteral("Last"));
}

// Takes the text between the leading quote and its closing quote; whatever follows the closing
// quote is dropped. A path that does not start with a quote comes back unchanged.
QString dequotedPath(const QString &path) {
  if (!path.startsWith(QLatin1Char('"'))) return path;
  QString out;
  bool closed = false;
  for (qsizetype i = 1; i < path.size(); ++i) {
    if (path[i] == u'"') {
      // Two quotes in a row stand for one literal quote, so the second is skipped and the scan
      // goes on instead of ending the path here.
      if (i + 1 < path.size() && path[i + 1] == u'"') {
        out += u'"';
        ++i;
        continue;
      }
      closed = true;
      break;
    }
    out += path[i];
  }
  // With no closing quote the text was not really a quoted path, so it is returned whole, leading
  // quote included.
  if (!closed) return path;
  // Covers a path wrapped in quotes twice. For ""x"" the scan closes at the second character with
  // nothing collected, so only the outer pair is removed and "x" remains, still with its inner
  // quotes. A bare pair of quotes has size 2 and yields an empty path.
  if (out.isEmpty() && path.size() > 2 && path.endsWith(QLatin1Char('"')))
    return path.mid(1, path.size() - 2);
  return out;
}

}  // namespace

// The four calendar kinds share one element name, so the name alone does not lead back to the
// type; TriggerTypeOfElement looks at the schedule child as well. Types without an element give an
// empty string, which TWinTaskTriggers::New turns into an error.
QString TriggerElementName(TWinTaskTriggerType type) {
  switch (type) {
    case ttEvent: return QStringLiteral("EventTrigger");
    case ttTime: return QStringLiteral("TimeTrigger");
    case ttDaily:
    case ttWeekly:
    case ttMonthly:
    case ttMonthlyDow: return QStringLiteral("CalendarTrigger");
    case ttIdle: return QStringLiteral("IdleTrigger");
    case ttRegistration: return QStringLiteral("RegistrationTrigger");
    case ttBoot: return QStringLiteral("BootTrigger");
    case ttLogon: return QStringLiteral("LogonTrigger");
    case ttSessionStateChange: return QStringLiteral("SessionStateChangeTrigger");
    default: return {};
  }
}

TWinTaskTriggerType TriggerTypeOfElement(const TTaskXmlNode &trigger) {
  QString name = trigger.Name();
  name = name.mid(name.indexOf(QLatin1Char(':')) + 1);
  if (name == QLatin1String("CalendarTrigger")) {
    // The schedule child decides the kind, and the first match wins if there are several. A
    // calendar trigger with none of these three counts as daily, even when it has no ScheduleByDay
    // either; Schedule and DaysInterval allow for that.
    if (trigger.Child(QStringLiteral("ScheduleByWeek"))) return ttWeekly;
    if (trigger.Child(QStringLiteral("ScheduleByMonth"))) return ttMonthly;
    if (trigger.Child(QStringLiteral("ScheduleByMonthDayOfWeek"))) return ttMonthlyDow;
    return ttDaily;
  }
  // The calendar types are left out because their shared name was handled above. An element that
  // matches nothing is reported as ttCustom, so unknown triggers stay in the list.
  for (TWinTaskTriggerType t :
       {ttEvent, ttTime, ttIdle, ttRegistration, ttBoot, ttLogon, ttSessionStateChange})
    if (name == TriggerElementName(t)) return t;
  return ttCustom;
}

// ---- Idle settings and settings -------------------------------------------------

const TTaskXmlNode *TWinTaskIdleSettings::Node() const {
  // Null when either element is absent. Reading must not add elements to the definition, so each
  // getter supplies its own default instead.
  const TTaskXmlNode *s = FTask.Part(QStringLiteral("Settings"));
  return s ? s->Child(QStringLiteral("IdleSettings")) : nullptr;
}

// Only the setters go through here, since it creates Settings and IdleSettings when they are
// missing.
TTaskXmlNode *TWinTaskIdleSettings::EnsureNode() {
  return FTask.EnsurePart(QStringLiteral("Settings"))->EnsureChild(QStringLiteral("IdleSettings"));
}

uint32_t TWinTaskIdleSettings::IdleDuration() const {
  const TTaskXmlNode *n = Node();
  // The ten-minute default appears twice: once for ChildText, once for a task with no IdleSettings
  // at all. Both must be changed together, or the two cases would report different durations.
  // WaitTimeout follows the same pattern with one hour.
  return IsoDurationToSeconds(n ? n->ChildText(QStringLiteral("Duration"), QStringLiteral("PT10M"))
                                : QStringLiteral("PT10M"));
}
void TWinTaskIdleSettings::SetIdleDuration(uint32_t seconds) {
  EnsureNode()->SetChildText(QStringLiteral("Duration"), SecondsToIsoDuration(seconds));
}
uint32_t TWinTaskIdleSettings::WaitTimeout() const {
  const TTaskXmlNode *n = Node();
  return IsoDurationToSeconds(
      n ? n->ChildText(QStringLiteral("WaitTimeout"), QStringLiteral("PT1H"))
        : QStringLiteral("PT1H"));
}
void TWinTaskIdleSettings::SetWaitTimeout(uint32_t seconds) {
  EnsureNode()->SetChildText(QStringLiteral("WaitTimeout"), SecondsToIsoDuration(seconds));
}
bool TWinTaskIdleSettings::StopOnIdleEnd() const {
  const TTaskXmlNode *n = Node();
  return n ? n->ChildBool(QStringLiteral("StopOnIdleEnd"), true) : true;
}
void TWinTaskIdleSettings::SetStopOnIdleEnd(bool value) {
  EnsureNode()->SetChildBool(QStringLiteral("StopOnIdleEnd"), value);
}
bool TWinTaskIdleSettings::RestartOnIdle() const {
  const TTaskXmlNode *n = Node();
  return n ? n->ChildBool(QStringLiteral("RestartOnIdle"), false) : false;
}
void TWinTaskIdleSettings::SetRestartOnIdle(bool value) {
  EnsureNode()->SetChildBool(QStringLiteral("RestartOnIdle"), value);
}

const TTaskXmlNode *TWinTaskSettings::Node() const {
  return FTask.Part(QStringLiteral("Settings"));
}
TTaskXmlNode *TWinTaskSettings::EnsureNode() {
  return FTask.EnsurePart(QStringLiteral("Settings"));
}

// Defines a getter and setter pair for one boolean child of Settings. Default serves both the
// missing section and the missing child, so the two cases cannot drift apart.
#define CV_SETTING_BOOL(Getter, Setter, Element, Default)                \
  bool TWinTaskSettings::Getter() const {                                \
    const TTaskXmlNode *n = Node();                                      \
    return n ? n->ChildBool(QStringLiteral(Element), Default) : Default; \
  }                                                                      \
  void TWinTaskSettings::Setter(bool value) {                            \
    EnsureNode()->SetChildBool(QStringLiteral(Element), value);          \
  }

// The last argument is what a task reports when the element is absent. Changing one changes the
// meaning of every stored definition that omits that element.
CV_SETTING_BOOL(AllowDemandStart, SetAllowDemandStart, "AllowStartOnDemand", true)
CV_SETTING_BOOL(AllowHardTerminate, SetAllowHardTerminate, "AllowHardTerminate", true)
CV_SETTING_BOOL(DisallowOnBatteries, SetDisallowOnBatteries, "DisallowStartIfOnBatteries", true)
CV_SETTING_BOOL(Hidden, SetHidden, "Hidden", false)
CV_SETTING_BOOL(RunIfMissed, SetRunIfMissed, "StartWhenAvailable", false)
CV_SETTING_BOOL(RunOnlyIfIdle, SetRunOnlyIfIdle, "RunOnlyIfIdle", false)
CV_SETTING_BOOL(RunOnlyIfNetwork, SetRunOnlyIfNetwork, "RunOnlyIfNetworkAvailable", false)
CV_SETTING_BOOL(StopOnBatteries, SetStopOnBatteries, "StopIfGoingOnBatteries", true)
CV_SETTING_BOOL(WakeToRun, SetWakeToRun, "WakeToRun", false)
CV_SETTING_BOOL(Enabled, SetEnabled, "Enabled", true)
#undef CV_SETTING_BOOL

TWinTaskCompatibility TWinTaskSettings::Compatibility() const {
  // The compatibility level lives in the version attribute of the root, not in Settings. "1.2" is
  // at position 2 and gives the value 2; "1.4", a missing attribute and an unknown version all
  // give tcWin10.
  const qsizetype i =
      versionNames().indexOf(FTask.FDefinition->Root()->Attribute(QStringLiteral("version")));
  return i >= 0 && i <= 3 ? TWinTaskCompatibility(i) : tcWin10;
}

void TWinTaskSettings::SetCompatibility(TWinTaskCompatibility value) {
  // The value indexes the table directly, so it must be between 0 and 4.
  FTask.FDefinition->Root()->SetAttribute(QStringLiteral("version"), versionNames()[value]);
}

int TWinTaskSettings::DeleteExpiredTaskAfter() const {
  const TTaskXmlNode *n = Node();
  const QString text = n ? n->ChildText(QStringLiteral("DeleteExpiredTaskAfter")) : QString();
  // -1 means that no deletion is set, which differs from 0, deletion without a wait. Part hours
  // are cut off: PT90M is 5400 seconds and reads as 1, and anything under an hour reads as 0.
  return text.isEmpty() ? -1 : int(IsoDurationToSeconds(text) / 3600);
}

void TWinTaskSettings::SetDeleteExpiredTaskAfter(int hours) {
  // Three cases: a negative count writes empty text, which reads back as -1; zero is spelled out
  // as PT0S so that it stays distinct from not set; other values are turned from hours into
  // seconds, so 2 becomes 7200.
  const QString text = hours < 0    ? QString()
                       : hours == 0 ? QStringLiteral("PT0S")
                                    : SecondsToIsoDuration(uint32_t(hours) * 3600);
  EnsureNode()->SetChildText(QStringLiteral("DeleteExpiredTaskAfter"), text);
}

// Without a Settings section the limit is 72 hours, that is 259200 seconds. This is the exact
// value; ExecutionTimeLimit derives from it.
uint32_t TWinTaskSettings::ExecutionTimeLimitSeconds() const {
  const TTaskXmlNode *n = Node();
  return IsoDurationToSeconds(
      n ? n->ChildText(QStringLiteral("ExecutionTimeLimit"), QStringLiteral("PT72H"))
        : QStringLiteral("PT72H"));
}
// Whole hours, rounded down: a limit of 5400 seconds reads as 1 and one of 1800 seconds as 0. Use
// ExecutionTimeLimitSeconds where a limit shorter than an hour matters.
uint32_t TWinTaskSettings::ExecutionTimeLimit() const { return ExecutionTimeLimitSeconds() / 3600; }
void TWinTaskSettings::SetExecutionTimeLimit(uint32_t hours) {
  EnsureNode()->SetChildText(QStringLiteral("ExecutionTimeLimit"),
                             SecondsToIsoDuration(hours * 3600));
}

TMultipleInstances TWinTaskSettings::MultipleInstances() const {
  const TTaskXmlNode *n = Node();
  // Absent and unrecognised are different cases: with no policy element new instances are ignored,
  // while an element whose text is not in the table falls through to miParallel below.
  if (!n || !n->Child(QStringLiteral("MultipleInstancesPolicy"))) return miIgnoreNew;
  const qsizetype i =
      instancesNames().indexOf(n->ChildText(QStringLiteral("MultipleInstancesPolicy")));
  return i >= 0 ? TMultipleInstances(i) : miParallel;
}
void TWinTaskSettings::SetMultipleInstances(TMultipleInstances value) {
  EnsureNode()->SetChildText(QStringLiteral("MultipleInstancesPolicy"), instancesNames()[value]);
}

int TWinTaskSettings::PriorityNumber() const {
  const TTaskXmlNode *n = Node();
  bool ok = false;
  const int value = n ? n->ChildText(QStringLiteral("Priority")).toInt(&ok) : 0;
  // Accepts 0 to 10. A missing section leaves ok false, so that case, text that is not a number
  // and values out of range all end up as 7.
  return ok && value >= 0 && value <= 10 ? value : 7;
}
TThreadPriority TWinTaskSettings::Priority() const { return PriorityFromService(PriorityNumber()); }
void TWinTaskSettings::SetPriority(TThreadPriority value) {
  EnsureNode()->SetChildText(QStringLiteral("Priority"), QString::number(PriorityToService(value)));
}

uint32_t TWinTaskSettings::RestartCount() const {
  const TTaskXmlNode *n = Node();
  // RestartOnFailure is optional, and a task without it reports a count of 0 and an interval of 0.
  const TTaskXmlNode *r = n ? n->Child(QStringLiteral("RestartOnFailure")) : nullptr;
  return r ? r->ChildText(QStringLiteral("Count")).toUInt() : 0;
}
void TWinTaskSettings::SetRestartCount(uint32_t value) {
  EnsureNode()
      ->EnsureChild(QStringLiteral("RestartOnFailure"))
      ->SetChildText(QStringLiteral("Count"), QString::number(value), false);
}
uint32_t TWinTaskSettings::RestartIntervalSeconds() const {
  const TTaskXmlNode *n = Node();
  const TTaskXmlNode *r = n ? n->Child(QStringLiteral("RestartOnFailure")) : nullptr;
  return r ? IsoDurationToSeconds(r->ChildText(QStringLiteral("Interval"))) : 0;
}
// Whole minutes, rounded down: 90 seconds reads as 1, and an interval under a minute reads as 0.
// The setter takes minutes too.
uint32_t TWinTaskSettings::RestartInterval() const { return RestartIntervalSeconds() / 60; }
void TWinTaskSettings::SetRestartInterval(uint32_t minutes) {
  EnsureNode()
      ->EnsureChild(QStringLiteral("RestartOnFailure"))
      ->SetChildText(QStringLiteral("Interval"), SecondsToIsoDuration(minutes * 60));
}

// ---- Actions ------------------------------------------------------------------------

TWinTaskActionType TWinTaskAction::ActionType() const {
  // The type comes from the element name without its namespace prefix. Any name other than the
  // three tested here counts as a program action, so ExecNode accepts such a node too.
  QString name = FNode->Name();
  name = name.mid(name.indexOf(QLatin1Char(':')) + 1);
  if (name == QLatin1String("ComHandler")) return taCom;
  if (name == QLatin1String("SendEmail")) return taMail;
  if (name == QLatin1String("ShowMessage")) return taMessage;
  return taExec;
}

QString TWinTaskAction::Id() const { return FNode->Attribute(QStringLiteral("id")); }
void TWinTaskAction::SetId(const QString &value) {
  FNode->SetAttribute(QStringLiteral("id"), value);
}

TTaskXmlNode *TWinTaskAction::ExecNode() const {
  // Every program property passes through this check, so using one on a COM, mail or message
  // action raises an error instead of reading or writing children that do not belong there.
  if (ActionType() != taExec) RaiseSchedError(0x80004002u);  // E_NOINTERFACE: not a program action
  return FNode;
}

QString TWinTaskAction::ExecPath() const {
  // Quotes are removed only on reading. SetExecPath stores the text as given, so a quoted path
  // stays quoted in the XML while callers see it bare.
  return dequotedPath(ExecNode()->ChildText(QStringLiteral("Command")));
}
void TWinTaskAction::SetExecPath(const QString &value) {
  ExecNode()->SetChildText(QStringLiteral("Command"), value, false);
}
QString TWinTaskAction::Arguments() const {
  return ExecNode()->ChildText(QStringLiteral("Arguments"));
}
void TWinTaskAction::SetArguments(const QString &value) {
  ExecNode()->SetChildText(QStringLiteral("Arguments"), value);
}
QString TWinTaskAction::WorkingDirectory() const {
  return ExecNode()->ChildText(QStringLiteral("WorkingDirectory"));
}
void TWinTaskAction::SetWorkingDirectory(const QString &value) {
  ExecNode()->SetChildText(QStringLiteral("WorkingDirectory"), value);
}

TWinTaskAction *TWinTaskActions::New(TWinTaskActionType type) {
  // Indexed by TWinTaskActionType, so the order must follow that enumeration, and the names must
  // match those that ActionType tests.
  static const QString names[] = {QStringLiteral("Exec"), QStringLiteral("ComHandler"),
                                  QStringLiteral("SendEmail"), QStringLiteral("ShowMessage")};
  TTaskXmlNode *actions = FTask.EnsurePart(QStringLiteral("Actions"));
  // Context names the principal the actions run under. "Author" is also the id that
  // EnsurePrincipal gives a new principal, so the two must be changed together. A Context already
  // present is kept.
  if (actions->Attribute(QStringLiteral("Context")).isEmpty())
    actions->SetAttribute(QStringLiteral("Context"), QStringLiteral("Author"));
  return Add(actions->AppendChild(names[type]));
}

// Wraps a node that is already in the tree and adds nothing to the XML. The list owns the wrapper;
// since each is allocated on its own, the returned pointer survives growth of the list but not
// removal of the item or a Refresh.
TWinTaskAction *TWinTaskActions::Add(TTaskXmlNode *action) {
  FItems.push_back(std::make_unique<TWinTaskAction>(action));
  return FItems.back().get();
}

void TWinTaskActions::ClearAll() {
  // Looks the section up without creating it, so clearing a task that has no actions leaves the
  // XML as it was.
  if (TTaskXmlNode *actions = FTask.FDefinition->Root()->Child(QStringLiteral("Actions")))
    actions->ClearChildren();
  FItems.clear();
}

void TWinTaskActions::Remove(int index) {
  // The index must be valid; DeleteAction checks it beforehand. The node is fetched first because
  // the wrapper that knows it is erased below, and it leaves the tree as well so that list
  // positions still match child positions.
  TTaskXmlNode *node = FItems[size_t(index)]->TaskAction();
  node->Parent()->RemoveChild(node);
  FItems.erase(FItems.begin() + index);
}

// ---- Triggers -----------------------------------------------------------------------

TWinTaskTrigger::TWinTaskTrigger(TTaskXmlNode *node) : FNode(node) {
  // Remembers whether the stored start carries a zone. SetStartTime and SetEndTime pass this flag
  // on, so edited times keep the form the trigger had when it was loaded.
  bool zone = false;
  IsoToDateTime(StartTimeBoundary(), &zone);
  FTimeZone = zone;
}

// Worked out from the element on each call and not cached, so the answer follows the schedule
// child that the node currently has.
TWinTaskTriggerType TWinTaskTrigger::TriggerType() const { return TriggerTypeOfElement(*FNode); }

bool TWinTaskTrigger::Is(std::initializer_list<TWinTaskTriggerType> types) const {
  const TWinTaskTriggerType t = TriggerType();
  for (TWinTaskTriggerType x : types)
    if (x == t) return true;
  return false;
}

// Daily is the only kind that can lack its schedule element, because it is the fallback type, so
// only that one is created here. The other three were recognised by the very child returned, so it
// cannot be null for them. Triggers outside the calendar give null, which is why callers test the
// type first.
TTaskXmlNode *TWinTaskTrigger::Schedule() const {
  switch (TriggerType()) {
    case ttDaily: return FNode->EnsureChild(QStringLiteral("ScheduleByDay"));
    case ttWeekly: return FNode->Child(QStringLiteral("ScheduleByWeek"));
    case ttMonthly: return FNode->Child(QStringLiteral("ScheduleByMonth"));
    case ttMonthlyDow: return FNode->Child(QStringLiteral("ScheduleByMonthDayOfWeek"));
    default: return nullptr;
  }
}

QString TWinTaskTrigger::Id() const { return FNode->Attribute(QStringLiteral("id")); }
void TWinTaskTrigger::SetId(const QString &value) {
  FNode->SetAttribute(QStringLiteral("id"), value);
}
bool TWinTaskTrigger::Enabled() const { return FNode->ChildBool(QStringLiteral("Enabled"), true); }
void TWinTaskTrigger::SetEnabled(bool value) {
  FNode->SetChildBool(QStringLiteral("Enabled"), value);
}

QString TWinTaskTrigger::StartTimeBoundary() const {
  return FNode->ChildText(QStringLiteral("StartBoundary"));
}
QDateTime TWinTaskTrigger::StartTime() const { return IsoToDateTime(StartTimeBoundary()); }
void TWinTaskTrigger::SetStartTime(const QDateTime &value) {
  FNode->SetChildText(QStringLiteral("StartBoundary"), DateTimeToIso(value, FTimeZone));
}
QDateTime TWinTaskTrigger::EndTime() const {
  return IsoToDateTime(FNode->ChildText(QStringLiteral("EndBoundary")));
}
void TWinTaskTrigger::SetEndTime(const QDateTime &value) {
  FNode->SetChildText(QStringLiteral("EndBoundary"), DateTimeToIso(value, FTimeZone));
}

uint32_t TWinTaskTrigger::ExecutionTimeLimit() const {
  return IsoDurationToSeconds(FNode->ChildText(QStringLiteral("ExecutionTimeLimit")));
}
void TWinTaskTrigger::SetExecutionTimeLimit(uint32_t seconds) {
  FNode->SetChildText(QStringLiteral("ExecutionTimeLimit"), SecondsToIsoDuration(seconds));
}

uint32_t TWinTaskTrigger::Interval() const {
  // A trigger without a Repetition element reports interval 0 and duration 0, meaning it does not
  // repeat.
  const TTaskXmlNode *r = FNode->Child(QStringLiteral("Repetition"));
  return r ? IsoDurationToSeconds(r->ChildText(QStringLiteral("Interval"))) : 0;
}
uint32_t TWinTaskTrigger::Duration() const {
  const TTaskXmlNode *r = FNode->Child(QStringLiteral("Repetition"));
  return r ? IsoDurationToSeconds(r->ChildText(QStringLiteral("Duration"))) : 0;
}
bool TWinTaskTrigger::StopAtDurationEnd() const {
  const TTaskXmlNode *r = FNode->Child(QStringLiteral("Repetition"));
  return r ? r->ChildBool(QStringLiteral("StopAtDurationEnd"), false) : false;
}

namespace {
void setRepetition(TTaskXmlNode *trigger, const QString &name, uint32_t seconds) {
  TTaskXmlNode *r = trigger->EnsureChild(QStringLiteral("Repetition"));
  r->SetChildText(name, SecondsToIsoDuration(seconds));
  // If the write left Repetition with no children, the element goes too, so that clearing the
  // interval and duration does not leave an empty one behind.
  if (r->ChildCount() == 0) trigger->RemoveChild(r);
}
}  // namespace

void TWinTaskTrigger::SetInterval(uint32_t seconds) {
  setRepetition(FNode, QStringLiteral("Interval"), seconds);
}
void TWinTaskTrigger::SetDuration(uint32_t seconds) {
  setRepetition(FNode, QStringLiteral("Duration"), seconds);
}
void TWinTaskTrigger::SetStopAtDurationEnd(bool value) {
  FNode->EnsureChild(QStringLiteral("Repetition"))
      ->SetChildBool(QStringLiteral("StopAtDurationEnd"), value);
}

uint32_t TWinTaskTrigger::RandomDelay() const {
  // Random delay applies only to time and calendar triggers. Others read as 0, and the setter
  // ignores them without an error, so callers can treat all triggers alike.
  if (!Is({ttTime, ttDaily, ttWeekly, ttMonthly, ttMonthlyDow})) return 0;
  return IsoDurationToSeconds(FNode->ChildText(QStringLiteral("RandomDelay")));
}
void TWinTaskTrigger::SetRandomDelay(uint32_t seconds) {
  if (Is({ttTime, ttDaily, ttWeekly, ttMonthly, ttMonthlyDow}))
    FNode->SetChildText(QStringLiteral("RandomDelay"), SecondsToIsoDuration(seconds));
}
uint32_t TWinTaskTrigger::Delay() const {
  // The fixed delay belongs to event, boot and logon triggers, a set that does not overlap with
  // the one for the random delay.
  if (!Is({ttEvent, ttBoot, ttLogon})) return 0;
  return IsoDurationToSeconds(FNode->ChildText(QStringLiteral("Delay")));
}
void TWinTaskTrigger::SetDelay(uint32_t seconds) {
  if (Is({ttEvent, ttBoot, ttLogon}))
    FNode->SetChildText(QStringLiteral("Delay"), SecondsToIsoDuration(seconds));
}

int TWinTaskTrigger::DaysInterval() const {
  if (TriggerType() != ttDaily) return 0;
  // Looks the child up directly instead of through Schedule, which would create it and so change
  // the definition on a mere read. A missing, unreadable or non-positive interval counts as 1; 0
  // is returned only for triggers that are not daily.
  const TTaskXmlNode *s = FNode->Child(QStringLiteral("ScheduleByDay"));
  const int v = s ? s->ChildText(QStringLiteral("DaysInterval")).toInt() : 0;
  return v > 0 ? v : 1;
}
void TWinTaskTrigger::SetDaysInterval(int value) {
  // Values outside 1 to 32767 are ignored and the old interval stays.
  if (TriggerType() == ttDaily && value > 0 && value <= 32767)
    Schedule()->SetChildText(QStringLiteral("DaysInterval"), QString::number(value));
}
int TWinTaskTrigger::WeeksInterval() const {
  if (TriggerType() != ttWeekly) return 0;
  const int v = Schedule()->ChildText(QStringLiteral("WeeksInterval")).toInt();
  return v > 0 ? v : 1;
}
void TWinTaskTrigger::SetWeeksInterval(int value) {
  if (TriggerType() == ttWeekly && value > 0)
    Schedule()->SetChildText(QStringLiteral("WeeksInterval"), QString::number(value));
}

int TWinTaskTrigger::DaysOfWeek() const {
  if (!Is({ttWeekly, ttMonthlyDow})) return 0;
  // The DaysOfWeek child may be absent; namedBits accepts null and gives 0.
  return namedBits(Schedule()->Child(QStringLiteral("DaysOfWeek")), dayNames());
}
void TWinTaskTrigger::SetDaysOfWeek(int value) {
  // 127 is all seven days. A mask of 0 is ignored, so this setter cannot leave the trigger without
  // a day.
  if (Is({ttWeekly, ttMonthlyDow}) && value >= 1 && value <= 127)
    setNamedBits(Schedule()->EnsureChild(QStringLiteral("DaysOfWeek")), dayNames(), value);
}

uint32_t TWinTaskTrigger::DaysOfMonth() const {
  if (TriggerType() != ttMonthly) return 0;
  bool last = false;
  const quint32 bits = numberedBits(Schedule()->Child(QStringLiteral("DaysOfMonth")), last);
  // Days 1 and 15 plus "Last" give 0x1 | 0x4000 | 0x80000000 = 0x80004001. Day 31 is bit 30, so it
  // stays distinct from the last day.
  return bits | (last ? 0x80000000u : 0);
}
void TWinTaskTrigger::SetDaysOfMonth(uint32_t value) {
  // Bit 31 is the last day of the month: its own entry, and the days 1 to
  // 31 are kept beside it.
  if (TriggerType() == ttMonthly && value != 0)
    setNumberedBits(Schedule()->EnsureChild(QStringLiteral("DaysOfMonth")), QStringLiteral("Day"),
                    value & 0x7FFFFFFFu, 31, value & 0x80000000u);
}
bool TWinTaskTrigger::RunOnLastDayOfMonth() const {
  return TriggerType() == ttMonthly && (DaysOfMonth() & 0x80000000u);
}
void TWinTaskTrigger::SetRunOnLastDayOfMonth(bool value) {
  if (TriggerType() != ttMonthly) return;
  bool last = false;
  TTaskXmlNode *list = Schedule()->EnsureChild(QStringLiteral("DaysOfMonth"));
  // The argument reads the present days before setNumberedBits clears the list, so the numbered
  // days survive and only the "Last" entry changes. The flag read back into last is not needed, as
  // value replaces it.
  setNumberedBits(list, QStringLiteral("Day"), numberedBits(list, last), 31, value);
}

int TWinTaskTrigger::MonthsOfYear() const {
  if (!Is({ttMonthly, ttMonthlyDow})) return 0;
  // With no Months element this is 0, which TTriggerPlan takes as every month.
  return namedBits(Schedule()->Child(QStringLiteral("Months")), monthNames());
}
void TWinTaskTrigger::SetMonthsOfYear(int value) {
  // 4095 is all twelve months; 0 or anything larger leaves the list untouched.
  if (Is({ttMonthly, ttMonthlyDow}) && value >= 1 && value <= 4095)
    setNamedBits(Schedule()->EnsureChild(QStringLiteral("Months")), monthNames(), value);
}

int TWinTaskTrigger::WeeksOfMonth() const {
  if (TriggerType() != ttMonthlyDow) return 0;
  bool last = false;
  // Keeps weeks 1 to 4 only. An entry of 5 would set bit 4, the value 16, and be mistaken for the
  // last-week flag added below.
  const quint32 bits = numberedBits(Schedule()->Child(QStringLiteral("Weeks")), last) & 0xF;
  return int(bits) | (last ? 16 : 0);
}
void TWinTaskTrigger::SetWeeksOfMonth(int value) {
  // The low four bits are the weeks and 16 is the last one: 18 writes week 2 and "Last".
  if (TriggerType() == ttMonthlyDow && value >= 1 && value <= 31)
    setNumberedBits(Schedule()->EnsureChild(QStringLiteral("Weeks")), QStringLiteral("Week"),
                    quint32(value) & 0xF, 4, value & 16);
}
bool TWinTaskTrigger::RunOnLastWeekOfMonth() const {
  return TriggerType() == ttMonthlyDow && (WeeksOfMonth() & 16);
}
void TWinTaskTrigger::SetRunOnLastWeekOfMonth(bool value) {
  if (TriggerType() != ttMonthlyDow) return;
  bool last = false;
  TTaskXmlNode *list = Schedule()->EnsureChild(QStringLiteral("Weeks"));
  // As with the last day of the month, the numbered weeks are read before the list is cleared, and
  // only "Last" follows value.
  setNumberedBits(list, QStringLiteral("Week"), numberedBits(list, last) & 0xF, 4, value);
}

QString TWinTaskTrigger::Subscription() const {
  return TriggerType() == ttEvent ? FNode->ChildText(QStringLiteral("Subscription")) : QString();
}
void TWinTaskTrigger::SetSubscription(const QString &value) {
  if (TriggerType() == ttEvent) FNode->SetChildText(QStringLiteral("Subscription"), value);
}
QString TWinTaskTrigger::LogonUserId() const {
  return TriggerType() == ttLogon ? FNode->ChildText(QStringLiteral("UserId")) : QString();
}
void TWinTaskTrigger::SetLogonUserId(const QString &value) {
  if (TriggerType() == ttLogon) FNode->SetChildText(QStringLiteral("UserId"), value);
}

// Starts the trigger now. The user id takes effect only on logon triggers, since SetLogonUserId
// ignores the other types.
void TWinTaskTrigger::SetToDefault(const QString &userId) {
  SetStartTime(QDateTime::currentDateTime());
  SetLogonUserId(userId);
}

TWinTaskTrigger *TWinTaskTriggers::New(TWinTaskTriggerType type) {
  const QString element = TriggerElementName(type);
  // Checked before the tree is touched, so a type with no element of its own, such as ttCustom,
  // raises an error without leaving an empty Triggers section.
  if (element.isEmpty()) RaiseSchedError(SchedResult::InvalidParameter);
  TTaskXmlNode *node = FTask.EnsurePart(QStringLiteral("Triggers"))->AppendChild(element);
  // Calendar triggers get their schedule child at once because that child is what identifies them:
  // a new weekly trigger without ScheduleByWeek would read back as daily. Weeks, months and days
  // are left for the setters to fill.
  switch (type) {
    case ttDaily:
      node->EnsureChild(QStringLiteral("ScheduleByDay"))
          ->SetChildText(QStringLiteral("DaysInterval"), QStringLiteral("1"));
      break;
    case ttWeekly:
      node->EnsureChild(QStringLiteral("ScheduleByWeek"))
          ->SetChildText(QStringLiteral("WeeksInterval"), QStringLiteral("1"));
      break;
    case ttMonthly: node->EnsureChild(QStringLiteral("ScheduleByMonth")); break;
    case ttMonthlyDow: node->EnsureChild(QStringLiteral("ScheduleByMonthDayOfWeek")); break;
    default: break;
  }
  return Add(node);
}

TWinTaskTrigger *TWinTaskTriggers::Add(TTaskXmlNode *trigger) {
  FItems.push_back(std::make_unique<TWinTaskTrigger>(trigger));
  return FItems.back().get();
}

void TWinTaskTriggers::ClearAll() {
  if (TTaskXmlNode *triggers = FTask.FDefinition->Root()->Child(QStringLiteral("Triggers")))
    triggers->ClearChildren();
  FItems.clear();
}

// Needs a valid index, which DeleteTrigger makes sure of. Node and wrapper go together, as for
// actions.
void TWinTaskTriggers::Remove(int index) {
  TTaskXmlNode *node = FItems[size_t(index)]->TaskTrigger();
  node->Parent()->RemoveChild(node);
  FItems.erase(FItems.begin() + index);
}

// ---- The definition -----------------------------------------------------------------

TWinTask::TWinTask() : TWinTask(std::make_unique<TTaskXmlDocument>()) {}

TWinTask::TWinTask(std::unique_ptr<TTaskXmlDocument> definition)
    : FDefinition(std::move(definition)), FActions(*this), FTriggers(*this), FSettings(*this) {
  // Comes last because it fills the action and trigger lists, which must already be constructed,
  // from the definition taken over above.
  Refresh();
}

// Defines a getter and setter pair for one text child of RegistrationInfo. Reading a task without
// that section gives an empty string; writing creates it.
#define CV_REGINFO_TEXT(Getter, Setter, Element)                                                  \
  QString TWinTask::Getter() const {                                                              \
    const TTaskXmlNode *r = Part(QStringLiteral("RegistrationInfo"));                             \
    return r ? r->ChildText(QStringLiteral(Element)) : QString();                                 \
  }                                                                                               \
  void TWinTask::Setter(const QString &value) {                                                   \
    EnsurePart(QStringLiteral("RegistrationInfo"))->SetChildText(QStringLiteral(Element), value); \
  }
CV_REGINFO_TEXT(Author, SetAuthor, "Author")
CV_REGINFO_TEXT(Description, SetDescription, "Description")
CV_REGINFO_TEXT(Documentation, SetDocumentation, "Documentation")
#undef CV_REGINFO_TEXT

QDateTime TWinTask::Date() const {
  const TTaskXmlNode *r = Part(QStringLiteral("RegistrationInfo"));
  return r ? IsoToDateTime(r->ChildText(QStringLiteral("Date"))) : QDateTime();
}
void TWinTask::SetDate(const QDateTime &value) {
  // The date is written without a zone, unlike trigger times, which follow the form of their own
  // start.
  EnsurePart(QStringLiteral("RegistrationInfo"))
      ->SetChildText(QStringLiteral("Date"), DateTimeToIso(value, false));
}

// Looks only at the first Principal element; null when the task has none.
const TTaskXmlNode *TWinTask::Principal() const {
  const TTaskXmlNode *p = Part(QStringLiteral("Principals"));
  return p ? p->Child(QStringLiteral("Principal")) : nullptr;
}

TTaskXmlNode *TWinTask::EnsurePrincipal() {
  TTaskXmlNode *principals = EnsurePart(QStringLiteral("Principals"));
  TTaskXmlNode *p = principals->Child(QStringLiteral("Principal"));
  // The id is set only on a principal created here, so an existing one keeps the id that its
  // actions may refer to.
  if (!p) {
    p = principals->AppendChild(QStringLiteral("Principal"));
    p->SetAttribute(QStringLiteral("id"), QStringLiteral("Author"));
  }
  return p;
}

QString TWinTask::Id() const {
  const TTaskXmlNode *p = Principal();
  return p ? p->Attribute(QStringLiteral("id")) : QString();
}
void TWinTask::SetId(const QString &value) {
  EnsurePrincipal()->SetAttribute(QStringLiteral("id"), value);
}

// The same pattern as for the registration texts, but on the principal: reading tolerates its
// absence and writing creates it.
#define CV_PRINCIPAL_TEXT(Getter, Setter, Element)                   \
  QString TWinTask::Getter() const {                                 \
    const TTaskXmlNode *p = Principal();                             \
    return p ? p->ChildText(QStringLiteral(Element)) : QString();    \
  }                                                                  \
  void TWinTask::Setter(const QString &value) {                      \
    EnsurePrincipal()->SetChildText(QStringLiteral(Element), value); \
  }
CV_PRINCIPAL_TEXT(DisplayName, SetDisplayName, "DisplayName")
CV_PRINCIPAL_TEXT(GroupId, SetGroupId, "GroupId")
CV_PRINCIPAL_TEXT(UserId, SetUserId, "UserId")
#undef CV_PRINCIPAL_TEXT

TLogonType TWinTask::LogonType() const {
  const TTaskXmlNode *p = Principal();
  const qsizetype i = p ? logonTypeNames().indexOf(p->ChildText(QStringLiteral("LogonType"))) : 0;
  // Both -1 for an unknown name and 0 for the placeholder slot become ltNone, so only a recognised
  // name gives another value.
  return i > 0 ? TLogonType(i) : ltNone;
}
void TWinTask::SetLogonType(TLogonType value) {
  EnsurePrincipal()->SetChildText(QStringLiteral("LogonType"), logonTypeNames()[value]);
}

bool TWinTask::HighestRunLevel() const {
  const TTaskXmlNode *p = Principal();
  // Any other text, or no principal at all, means the ordinary run level.
  return p && p->ChildText(QStringLiteral("RunLevel")) == QLatin1String("HighestAvailable");
}
void TWinTask::SetHighestRunLevel(bool value) {
  EnsurePrincipal()->SetChildText(
      QStringLiteral("RunLevel"),
      value ? QStringLiteral("HighestAvailable") : QStringLiteral("LeastPrivilege"));
}

QString TWinTask::UserData() const {
  const TTaskXmlNode *d = Part(QStringLiteral("Data"));
  return d ? d->Text() : QString();
}
void TWinTask::SetUserData(const QString &value) {
  FDefinition->Root()->SetChildText(QStringLiteral("Data"), value);
}

QString TWinTask::XmlText() const { return FDefinition->ToText(); }

void TWinTask::SetXmlText(const QString &value) {
  // Parsed into a separate document first, so malformed text raises an error while the present
  // definition and its wrappers stay as they were.
  auto definition = std::make_unique<TTaskXmlDocument>();
  QString error;
  if (!definition->Parse(value, &error)) RaiseSchedError(SchedResult::MalformedXml, error);
  FDefinition = std::move(definition);
  // The wrappers still point at nodes of the document just replaced, so they must be rebuilt
  // before anything reads an action or trigger.
  Refresh();
}

// Drops the wrappers and makes one for each child in document order, so item i stands for child i.
// It uses ClearList because ClearAll would also empty the XML sections being read. Pointers to
// actions or triggers obtained earlier are no longer valid afterwards.
void TWinTask::Refresh() {
  FTriggers.ClearList();
  FActions.ClearList();
  if (const TTaskXmlNode *triggers = Part(QStringLiteral("Triggers")))
    for (int i = 0; i < triggers->ChildCount(); ++i) FTriggers.Add(triggers->ChildAt(i));
  if (const TTaskXmlNode *actions = Part(QStringLiteral("Actions")))
    for (int i = 0; i < actions->ChildCount(); ++i) FActions.Add(actions->ChildAt(i));
}

TWinTaskAction *TWinTask::NewAction(TWinTaskActionType type) {
  TWinTaskAction *action = FActions.New(type);
  // New actions are appended, so the new one is always the last and becomes the selected one.
  FSelectedAction = FActions.Count() - 1;
  return action;
}

bool TWinTask::DeleteAction(int index) {
  // An index out of range is ignored, and the result is true either way, so it does not tell
  // whether anything was removed.
  if (index >= 0 && index < FActions.Count()) FActions.Remove(index);
  return true;
}

TWinTaskTrigger *TWinTask::NewTrigger(TWinTaskTriggerType type) {
  TWinTaskTrigger *trigger = FTriggers.New(type);
  // The principal's user becomes the default user of a logon trigger; every new trigger starts at
  // the present time.
  trigger->SetToDefault(UserId());
  return trigger;
}

bool TWinTask::DeleteTrigger(int index) {
  if (index >= 0 && index < FTriggers.Count()) FTriggers.Remove(index);
  return true;
}

// Finds the first program action whose path ends with the filter, ignoring case, and selects it.
// "tool.exe" matches C:\Apps\Tool.exe but also C:\Apps\MyTool.exe. Without a match the selection
// is cleared and -1 returned.
int TWinTask::IndexOfApp(const QString &appFilter) {
  FSelectedAction = -1;
  for (int i = 0; i < FActions.Count(); ++i) {
    TWinTaskAction *a = FActions.Items(i);
    // The type test has to come first, because ExecPath raises an error on actions that do not
    // start a program.
    if (a->ActionType() == taExec && a->ExecPath().endsWith(appFilter, Qt::CaseInsensitive)) {
      FSelectedAction = i;
      break;
    }
  }
  return FSelectedAction;
}

int TWinTask::IndexOfNextExecAction(int fromIndex) {
  FSelectedAction = -1;
  // The search includes fromIndex itself, so to continue after a hit pass that index plus one. A
  // negative start counts as 0, and a start past the end finds nothing and gives -1.
  for (int i = qMax(fromIndex, 0); i < FActions.Count(); ++i)
    if (FActions.Items(i)->ActionType() == taExec) {
      FSelectedAction = i;
      break;
    }
  return FSelectedAction;
}
