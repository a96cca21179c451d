#pragma once

// The sixteen automatic-backup slots of the main program (slot number =
// index + 1), and what other parts of the program ask of them. The settings
// file reads and writes them through LoadSlot and SaveSlot; the automatic
// runs (TAutoBackups) and the schedules page work on them in memory.

#include "AutoTask.h"

#include <array>

class TMemIniFile;

class TAutoTaskList {
 public:
  static constexpr int Count = 16;

  // The section of slot Index: "AutoTask" + Index without leading zeros.
  static QString SectionName(int Index);

  TAutoTask &operator[](int Index) { return FSlots[size_t(Index)]; }
  const TAutoTask &operator[](int Index) const { return FSlots[size_t(Index)]; }

  // Every slot free.
  void Clear();

  // Slot Index made for the task file TaskPath (empty: a free slot with its
  // defaults) and read from Section; its start kind (asNone for a free
  // slot).
  TAutoStart LoadSlot(const TMemIniFile &Ini, int Index, const QString &Section,
                      const QString &TaskPath, const QDateTime &Now);
  void SaveSlot(TMemIniFile &Ini, int Index, const QString &Section);

  // The first used slot from FromIndex on whose task file is Path; -1 when
  // none (or Path is empty).
  int AutoTaskIndexOf(const QString &Path, int FromIndex = 0) const;
  // Slot Index exists and is active.
  bool AutoTaskIsActive(int Index) const;
  // The first free slot; -1 when all are used.
  int GetFreeAutoTask() const;
  // The next-run text of slot Index; empty for a bad index.
  QString GetSchedule(int Index, const QDate &Today) const;
  // Two lines per used slot ("1st : Backup task: Name", "     - Next
  // backup: Today at 20:00"), or "No automatic backups configured".
  QString GetSchedulesAsText(const QDate &Today) const;

  // Some used slot is active (AutoActive).
  bool AnyActive() const;
  // Some used slot waits for a time of day, a log-off or a weekday's
  // log-off: the program stays in the notification area for it.
  bool AnyWaiting() const;
  // Some used slot runs at log-off or shutdown (LogOffActive).
  bool AnyAtLogoff() const;

 private:
  std::array<TAutoTask, Count> FSlots;
};
