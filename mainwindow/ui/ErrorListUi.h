#pragma once

// The windows of a run's log for the runs the main window starts: a task
// with "Show list of errors during backup" shows its numbered errors while
// it runs, at the top right of the screen, titled with the task's name (the
// window closes when the run's log closes); while the run's report is
// mailed the program's status window says so, with the percentage sent,
// and its Cancel stops the mail.

#include "TaskLog.h"

class TErrorListUi : public TTaskLogUi {
 public:
  void OpenListWindow(const QString &Title, const QString &Desc) override;
  void AddListWindowItem(const QString &Text) override;
  void CloseListWindow() override;
  void ShowStatusWindow(const QString &Title, const QString &Status) override;
  void StatusProgress(qint32 Percent) override;
  void HideStatusWindow() override;
  bool StatusCancelled() override;
};
