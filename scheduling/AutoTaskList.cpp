/*
 * Keeps the slots in a fixed array and answers questions about them by walking it in index order.
 * The methods here that take a slot index check it and give a neutral result for a bad one, such
 * as asNone, false or an empty text. A slot counts as used by its task path and as active by its
 * start kind, and the summary questions combine the two.
 */
#include "AutoTaskList.h"

#include "CvUtils.h"
#include "Translation.h"

namespace {

const QString CrLf = QStringLiteral("\r\n");

// The log-off kinds listed here must match those in AnyAtLogoff; asDailyAt is the one that waits
// without running at log-off.
bool Waits(TAutoStart Kind) { return Kind == asDailyAt || Kind == asLogoff || Kind == asWeekDay; }

}  // namespace

QString TAutoTaskList::SectionName(int Index) { return QStringLiteral("AutoTask%1").arg(Index); }

void TAutoTaskList::Clear() {
  for (TAutoTask &slot : FSlots) slot = TAutoTask();
}

TAutoStart TAutoTaskList::LoadSlot(const TMemIniFile &Ini, int Index, const QString &Section,
                                   const QString &TaskPath, const QDateTime &Now) {
  if (Index < 0 || Index >= Count) return asNone;
  TAutoTask &slot = FSlots[size_t(Index)];
  // The slot is made anew before reading, so nothing of its former task remains, even when it
  // becomes free.
  slot = TaskPath.isEmpty() ? TAutoTask() : TAutoTask(TaskPath);
  if (TaskPath.isEmpty()) return asNone;
  slot.LoadFromIni(Ini, Section, Now);
  return slot.BuProcess;
}

void TAutoTaskList::SaveSlot(TMemIniFile &Ini, int Index, const QString &Section) {
  if (Index >= 0 && Index < Count) FSlots[size_t(Index)].SaveToIni(Ini, Section);
}

// Passing the last hit plus one as FromIndex finds further slots with the same file. Paths are
// compared exactly, including case.
int TAutoTaskList::AutoTaskIndexOf(const QString &Path, int FromIndex) const {
  if (Path.isEmpty()) return -1;
  for (int i = qMax(FromIndex, 0); i < Count; ++i)
    if (FSlots[size_t(i)].IsUsed() && FSlots[size_t(i)].TaskPath == Path) return i;
  return -1;
}

bool TAutoTaskList::AutoTaskIsActive(int Index) const {
  return Index >= 0 && Index < Count && FSlots[size_t(Index)].IsActive();
}

// Free means an empty display name here, while IsUsed tests the task path.
int TAutoTaskList::GetFreeAutoTask() const {
  for (int i = 0; i < Count; ++i)
    if (FSlots[size_t(i)].TaskName.isEmpty()) return i;
  return -1;
}

QString TAutoTaskList::GetSchedule(int Index, const QDate &Today) const {
  if (Index < 0 || Index >= Count) return {};
  return FSlots[size_t(Index)].GetScheduleDesc(Today);
}

QString TAutoTaskList::GetSchedulesAsText(const QDate &Today) const {
  QStringList pairs;
  for (int i = 0; i < Count; ++i) {
    const TAutoTask &slot = FSlots[size_t(i)];
    if (!slot.IsUsed()) continue;
    // A used but inactive slot gets no "Next backup: " label, so its second line reads just "-
    // Deactivated".
    pairs << OrdinalText(i + 1) + QStringLiteral(": ") + _("Backup task") + QStringLiteral(": ") +
                 slot.TaskName + CrLf + QStringLiteral("     - ") +
                 (slot.IsActive() ? _("Next backup: ") : QString()) + GetSchedule(i, Today);
  }
  if (pairs.isEmpty()) return _("No automatic backups configured");
  return pairs.join(CrLf);
}

// A slot that runs by request counts as active too, since only asNone is inactive.
bool TAutoTaskList::AnyActive() const {
  for (const TAutoTask &slot : FSlots)
    if (slot.IsUsed() && slot.IsActive()) return true;
  return false;
}

bool TAutoTaskList::AnyWaiting() const {
  for (const TAutoTask &slot : FSlots)
    if (slot.IsUsed() && Waits(slot.BuProcess)) return true;
  return false;
}

bool TAutoTaskList::AnyAtLogoff() const {
  for (const TAutoTask &slot : FSlots)
    if (slot.IsUsed() && (slot.BuProcess == asLogoff || slot.BuProcess == asWeekDay)) return true;
  return false;
}
