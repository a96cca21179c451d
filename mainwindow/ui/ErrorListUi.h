#pragma once

// The list window of a run's errors for the runs the main window starts:
// a task with "Show list of errors during backup" shows its numbered errors
// while it runs, at the top right of the screen, titled with the task's
// name; the window closes when the run's log closes.

#include "TaskLog.h"

class TErrorListUi : public TTaskLogUi {
 public:
  void OpenListWindow(const QString &Title, const QString &Desc) override;
  void AddListWindowItem(const QString &Text) override;
  void CloseListWindow() override;
};
