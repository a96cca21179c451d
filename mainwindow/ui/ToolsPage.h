#pragma once

// The page "Tools": three lists of task files (restore "*.rsj", verify
// "*.vfj", clean-up "*.cuj"), one sub-page each, with the panel of the
// selected task (read from its file) and the commands New, Open, Edit,
// Sort, Up, Down, Remove, Remove all, Task Scheduler, Shortcut and Start.
//
// The three lists are one design: a TToolList per kind. The list box holds
// the entries as the user gave them (relative to the task folder when the
// file lies below it); the settings' copy (TSettingsFile::MyRestore, ...)
// and the recent tasks (RestList, ..., at most 25, shown in the
// notification icon's menu) are brought to the same entries whenever a
// sub-page is shown and by Sort, Up and Down.
//
// The editors of the tasks, the scheduled-task wizard and the runs belong
// to other parts of the program (MainWindow::Parts, TStartRuns::ToolTasks);
// where one is missing its command says that it is not available.

#include "MainWindowPage.h"
#include "SettingsFile.h"
#include "StartRuns.h"

#include <QString>

#include <array>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QStackedWidget;
class QToolButton;
class THistoryList;

class ToolsPage : public MainWindowPage {
  Q_OBJECT
 public:
  explicit ToolsPage(MainWindow *Window);
  ~ToolsPage() override;

  // The controls of one sub-page (object names as in the form: lbMyRestores,
  // bbRestNew, ..., edCleanDir).
  struct TToolList {
    TToolKind Kind = TToolKind::Restore;
    QWidget *Page = nullptr;
    QLabel *laHeading = nullptr, *laPanel = nullptr;
    QListWidget *List = nullptr;
    QPushButton *New = nullptr, *Open = nullptr, *Edit = nullptr;
    QToolButton *Sort = nullptr, *Up = nullptr, *Down = nullptr, *Remove = nullptr,
                *RemAll = nullptr;
    QLineEdit *TaskEdit = nullptr;
    QLineEdit *FromEdit = nullptr;  // restore, verify: the source; clean-up: the directory
    QLineEdit *ToEdit = nullptr;    // null for clean-up
    QLabel *laFrom = nullptr, *laTo = nullptr;
    QLabel *Layout = nullptr;  // null for clean-up
    QLabel *Info = nullptr;
    QPushButton *Start = nullptr, *Shortcut = nullptr, *Schedule = nullptr;
    THistoryList *History = nullptr;  // RestList, VerifyList, CleanList
  };

  QString Title() const override;
  int HelpTag() const override { return 3 + int(FActive); }
  void PageShown() override;
  bool Command(TMainCommand Command, int Arg) override;
  void Retranslate() override;
  void SettingsChanged() override;
  QString CurrentTaskFile() const override;

  TToolList &List(TToolKind Kind) { return FLists[int(Kind)]; }
  TToolKind ActiveKind() const { return FActive; }

  // ShowToolsPage: Page 0, 1, 2 the restore, verify or clean-up sub-page;
  // a negative Page the active one.
  void ShowToolsPage(int Page);
  // ShowRestoreList and its twins: true when the list is not empty.
  bool ShowList(TToolKind Kind);
  // ShowRestoreTask and its twins: false when the file does not exist.
  bool ShowTask(TToolKind Kind, const QString &TaskName);
  // OpenRestoreTask and its twins: a task file from outside. 1, 2 or 3 for
  // the sub-page to show, ToolPageNone when nothing was opened.
  int OpenTask(TToolKind Kind, const QString &FileName);

  // The commands (bbRestNewClick, ...).
  void NewClick(TToolKind Kind);
  void OpenClick(TToolKind Kind);
  void EditClick(TToolKind Kind);
  void SortClick(TToolKind Kind);
  void MoveClick(TToolKind Kind, int Step);
  void RemoveClick(TToolKind Kind);
  void RemoveAllClick(TToolKind Kind);
  void ScheduleClick(TToolKind Kind);
  void ShortcutClick(TToolKind Kind);
  void StartClick(TToolKind Kind);
  void ListClick(TToolKind Kind);
  void ListDblClick(TToolKind Kind);
  // RestoreMenuItemClick and its twins: an entry of the notification
  // icon's recent tasks.
  void MenuItemClick(TToolKind Kind, const QString &Text);
  // The files chosen in the open dialog, put into the list (OpenClick
  // after the dialog).
  void AddOpenedFiles(TToolKind Kind, const QStringList &Files);

  QToolButton *sbRestore, *sbVerify, *sbCleanup, *sbViewLog;
  QStackedWidget *pcTools;

 private:
  void CreateList(TToolKind Kind);
  QString &Current(TToolKind Kind);
  TTaskListItems &Items(TToolKind Kind);
  QStringList &Recent(TToolKind Kind);
  QStringList Entries(TToolKind Kind) const;
  void SetEntries(TToolKind Kind, const QStringList &Entries, int Selected);
  void SaveEntries(TToolKind Kind);
  void InsertEntry(TToolKind Kind, const QString &FileName, int Position);
  void ClearPanel(TToolKind Kind);
  void SetTitle(TToolKind Kind);
  void AttachMenus();

  std::array<TToolList, 3> FLists;
  TToolKind FActive = TToolKind::Restore;
  bool FMenusAttached = false;
};
