#pragma once

// The page "Data backups": the list of backup tasks with its search panel
// and the indicator of failed runs. The task information panel and the
// buttons that start and edit tasks join it with the task list's piece.

#include "MainWindowPage.h"

#include <QString>
#include <QStringList>

class QLineEdit;
class QListWidget;
class QToolButton;

// The search of the task list: from FindLast on, the first entry that
// holds the text (case ignored) is the hit and the next search starts
// after it; without a hit the search starts at the top again.
class TTaskSearch {
 public:
  // The index of the hit, or -1 with Message: "No more matching tasks
  // found!" after a hit, else "No matching task found!". An empty text
  // matches no entry.
  int Next(const QStringList &Entries, const QString &Text, QString *Message);
  void Clear() { FindLast = 0; }
  int FindLast = 0;
};

class BackupPage : public MainWindowPage {
  Q_OBJECT
 public:
  explicit BackupPage(MainWindow *Window);

  QString Title() const override;
  int HelpTag() const override { return 0; }
  void PageShown() override;
  bool Command(TMainCommand Command, int Arg) override;
  void Retranslate() override;
  void SettingsChanged() override;
  QString CurrentTaskFile() const override;

  // Selects the current task of the settings in the list (the first entry
  // when it is not listed); false for an empty list.
  bool SelectCurrentTask();
  // sbFindClick, sbFindClearClick, sbErrorStatusClick.
  void FindNext();
  void ClearFind();
  void ErrorStatusClick();
  // The indicator is shown while the count of failed runs is above 0.
  void ShowErrorStatus();

  QListWidget *lbMyBackups;
  QWidget *pnFind;
  QLineEdit *edFind;
  QToolButton *sbFind;
  QToolButton *sbFindClear;
  QToolButton *sbErrorStatus;
  TTaskSearch Search;
};
