#pragma once

// "Select Scheduled Task": the scheduled tasks of the connection's current
// folder that start a given program, with their status and run times
// (refreshed every second while shown), the details of the selected task,
// and commands to run or stop it, switch it on or off, delete it, or pick
// it (and one of its schedules) for editing. It never connects itself: the
// caller hands over its connection.

#include "DialogParts.h"
#include "WinTaskTypes.h"

#include <QList>
#include <QString>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class IconButton;
class TSvgIconList;
class TWinRegisteredTask;
class TWinTaskScheduler;

class TSelectSchedTaskDialog : public TModalForm {
  Q_OBJECT
 public:
  explicit TSelectSchedTaskDialog(QWidget *parent = nullptr);
  ~TSelectSchedTaskDialog() override;

  // mrOk (a task chosen for editing), mrCancel (closed), mrYes (tasks were
  // deleted, or no task was selected at the end), mrNo (the folder holds no
  // task of the program; the dialog was not shown). ATaskIndex: the chosen
  // task's index in the folder, -1 when none; ATrgIndex (on OK only): the
  // selected schedule line, 0 when none is selected, -1 when the task has
  // no schedule.
  int Execute(const QString &ATitle, TWinTaskScheduler *ATaskSchedule, const QString &AFilter,
              int &ATaskIndex, int &ATrgIndex);

  // The list filled again (with ListAgain after a new listing of the
  // folder); the number of rows.
  int FillList(bool ListAgain);
  // The status of every task of the folder at the last filling.
  const QList<TWinTaskStatus> &LastStatusList() const { return LastStatus; }
  bool TasksChanged() const { return Changed; }

  // The commands of the buttons.
  void RunButtonClick();
  void DeleteButtonClick();
  void StatusSwitchClick();

  QTreeWidget *lvTasks;
  QGroupBox *gbDetails;
  QLineEdit *edUser;
  QLineEdit *edDescription;
  QLineEdit *edCreator;
  QLineEdit *edCreated;
  QLineEdit *edApplication;
  QLineEdit *edParameters;
  QLineEdit *edStartIn;
  QCheckBox *tsStatus;  // "Enabled:" Yes / No
  QListWidget *lbTriggers;
  IconButton *btnRun;
  IconButton *btnDelete;
  IconButton *btnEdit;
  IconButton *btnClose;
  QTimer *tmUpdate;
  TSvgIconList *imlGlyphs;
  TSvgIconList *imlStatus;

 public slots:
  void done(int r) override;

 protected:
  void showEvent(QShowEvent *e) override;
  void hideEvent(QHideEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;

 private:
  TWinRegisteredTask *SelectedTask() const;
  void ShowDetails();
  void SetRunButton();
  void UpdateStatus();
  void SortList();
  void HeaderClicked(int Column);
  void SetShortText(QLineEdit *Edit, const QString &Text);

  TWinTaskScheduler *FWinTask = nullptr;
  QString FFilter;
  bool Changed = false;
  QList<TWinTaskStatus> LastStatus;
  int FSortColumn = -1;
  bool FDescending = false;
};

int SelectScheduledTask(const QString &ATitle, TWinTaskScheduler *ATaskSchedule,
                        const QString &AFilter, int &ATaskIndex, int &ATrgIndex);
