#pragma once

// The page "Data backups": the list of backup tasks (task files and comment
// lines), its search panel and the indicator of failed runs, the
// information panel of the current task, and the buttons that open, add,
// order, edit, start, schedule and link tasks. The rules that need no
// window are in BackupTaskList.h.

#include "BackupTaskList.h"
#include "MainWindowPage.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TNetGetVolThread;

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
  ~BackupPage() override;

  QString Title() const override;
  int HelpTag() const override { return 0; }
  void PageShown() override;
  bool Command(TMainCommand Command, int Arg) override;
  void Retranslate() override;
  void SettingsChanged() override;
  QString CurrentTaskFile() const override { return CurrentTask; }

  // Selects the entry of the current task (the first task entry when it is
  // not listed) and shows it; false when no task entry was selected.
  bool SelectCurrentTask();
  // Makes ATaskName (an entry or a path) the current task and fills the
  // panel; true when the file exists and could be read.
  bool ShowTaskInfo(const QString &ATaskName);
  // A task file joins the top of the list unless it is listed.
  void AddBackupTask(const QString &FileName);

  // The entries of the list as they stand, and the selected rows.
  TTaskListItems Items() const;
  QList<int> SelectedRows() const;

  // sbFindClick, sbFindClearClick, sbErrorStatusClick.
  void FindNext();
  void ClearFind();
  void ErrorStatusClick();
  // The indicator is shown while the count of failed runs is above 0.
  void ShowErrorStatus();

  // The buttons (bbBuOpenClick, ...).
  void ListClick();
  void ListDblClick();
  void OpenClick();
  void NewClick();
  void CommentClick();
  void SortClick();
  void MoveClick(int Step);
  void RemoveClick();
  void RemoveAllClick();
  void EditTask(int PageIndex);
  void ViewLogClick();
  void TaskLogClick();
  void StartClick();
  void SchedulerClick();
  void ShortcutClick();
  // meBackupDescDblClick: the description of the current task edited one
  // item per line and written into its file.
  void DescriptionDblClick();
  // Puts files chosen in the open dialog into the list (OpenClick).
  void AddOpenedFiles(const QStringList &Files);

  // The batch starts of the window (the parallel batch lives here).
  TBackupStarter &Starter() { return *FStarter; }
  void SetStarter(std::unique_ptr<TBackupStarter> Starter) { FStarter = std::move(Starter); }

  QListWidget *lbMyBackups;
  QWidget *pnFind;
  QLineEdit *edFind;
  QToolButton *sbFind;
  QToolButton *sbFindClear;
  QToolButton *sbErrorStatus;
  QToolButton *bbBuOpen, *bbBuNew, *bbComment, *bbBuSort, *bbBuUp, *bbBuDown, *bbBuRemove,
      *bbBuRemAll;
  QWidget *paBackupInfo;
  QLabel *laBackupName;
  QLabel *imgMode, *imgSched, *imgUser, *imgExec, *imgMail, *imgSec;
  QPlainTextEdit *meBackupDesc;
  QLabel *laLastBuTime;
  QLabel *laBuDest;
  QLineEdit *edBuDest;
  QLabel *pbInfo;
  QLabel *laBuMethod, *laBuSync;
  QPushButton *paTaskLog;
  QListWidget *lbTimeSched;
  QPushButton *bbBuEdit, *bbBuViewLog, *bbBuStart, *bbBuScheduler, *bbBuShortcut;
  TTaskSearch Search;

  // The state of the panel.
  QString CurrentTask;  // resolved path; empty: none
  QString TaskNote;
  qint32 CurrentLogMode = lmNotGiven;
  QString HintText;
  QColor HintCol;
  bool FtpBackup = false;
  int DestTag = 0;
  // The folder index of the scheduled task that runs the current task; -1
  // none.
  int SchedIndex = -1;

 protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;

 private:
  void SetItems(const TTaskListItems &Items, const QList<int> &Selected, int Focused);
  // The comment lines in the blue of the look shown.
  void ColourComments();
  void SaveEntries();
  void ShowTaskDescription();
  void ShowHint();
  void ShowTimeSchedules();
  void SetTaskButtons(bool Enabled, bool ReadError);
  void AbandonVolumeQuery();
  QString EntryOfRow(int Row) const;

  std::unique_ptr<TBackupStarter> FStarter;
  // The free-space query under way, and its number: a query that ends
  // after another one started (or after the page went) is discarded.
  TNetGetVolThread *FVolThread = nullptr;
  quint64 FVolQuery = 0;
};
