/*
 * Lists the tasks of a scheduler folder that run a given application, shows the details of the
 * selected one and lets the user run, stop, enable, delete or choose it. FillList rebuilds the
 * rows and records the status of the folder's tasks in LastStatus; a timer compares against that
 * record and refills on a difference. Rows carry the task's folder index, through which
 * SelectedTask finds the task again, so filtering and sorting do not matter to the other methods.
 * Execute ties this together and turns the outcome into a result code and indexes for the caller.
 */
#include "SelectScheduledTaskDlg.h"

#include "ScheduledTaskRows.h"

#include "CvUtilsUi.h"
#include "DialogTypes.h"
#include "IconButtons.h"
#include "ImageLoader.h"
#include "ShowMessageDlg.h"
#include "StyleUtils.h"
#include "SvgIconList.h"
#include "ExtSysUtils.h"
#include "Translation.h"
#include "WinTaskScheduler.h"
#include "WinUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Has to follow the order of the header labels set in the constructor.
enum TColumn { colName, colStatus, colLastRun, colNextRun };
// Positions in imlGlyphs, so both lists change together.
enum TGlyph { glRun, glStop, glDelete, glEdit, glClose };

}  // namespace

TSelectSchedTaskDialog::TSelectSchedTaskDialog(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("SelectSchedTaskDialog"));
  imlGlyphs = new TSvgIconList(
      {QStringLiteral("b-right"), QStringLiteral("b-stop"), QStringLiteral("doc-delete"),
       QStringLiteral("edit"), QStringLiteral("close")},
      16, this);
  imlStatus = new TSvgIconList({QStringLiteral("ok"), QStringLiteral("error")}, 16, this);
  LoadDefaultSvgIcons({imlGlyphs, imlStatus});
  resize(760, 560);

  auto *main = new QVBoxLayout(this);
  lvTasks = new QTreeWidget(this);
  lvTasks->setObjectName(QStringLiteral("lvTasks"));
  lvTasks->setRootIsDecorated(false);
  lvTasks->setAllColumnsShowFocus(true);
  lvTasks->setSelectionMode(QAbstractItemView::SingleSelection);
  lvTasks->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvTasks->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvTasks->setHeaderLabels({_("Name"), _("Status"), _("Last run time"), _("Next run time")});
  lvTasks->header()->setSectionsClickable(true);
  lvTasks->header()->setStretchLastSection(false);
  main->addWidget(lvTasks, 1);

  gbDetails = new QGroupBox(this);
  gbDetails->setObjectName(QStringLiteral("gbDetails"));
  auto *details = new QHBoxLayout(gbDetails);
  auto *form = new QFormLayout;
  const auto edit = [this, form](const char *name, const QString &label) {
    auto *e = new QLineEdit(gbDetails);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    form->addRow(label, e);
    return e;
  };
  edUser = edit("edUser", _("User account:"));
  edDescription = edit("edDescription", _("Description:"));
  edCreator = edit("edCreator", _("Creator:"));
  edCreated = edit("edCreated", _("Created:"));
  edApplication = edit("edApplication", _("Application:"));
  edParameters = edit("edParameters", _("Command line parameters:"));
  edStartIn = edit("edStartIn", _("Start in (optional):"));
  tsStatus = new QCheckBox(gbDetails);
  tsStatus->setObjectName(QStringLiteral("tsStatus"));
  form->addRow(_("Enabled:"), tsStatus);
  details->addLayout(form, 3);
  auto *right = new QVBoxLayout;
  right->addWidget(new QLabel(_("Time schedule:"), gbDetails));
  lbTriggers = new QListWidget(gbDetails);
  lbTriggers->setObjectName(QStringLiteral("lbTriggers"));
  lbTriggers->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  right->addWidget(lbTriggers, 1);
  details->addLayout(right, 2);
  main->addWidget(gbDetails);

  auto *buttons = new QHBoxLayout;
  btnRun = NewDialogButton(this, "btnRun", QString(), imlGlyphs, glRun, mrNone);
  btnRun->setMinimumWidth(0);
  btnRun->setToolTip(_("Run task"));
  btnDelete = NewDialogButton(this, "btnDelete", _("Delete task"), imlGlyphs, glDelete, mrNone);
  btnEdit = NewDialogButton(this, "btnEdit", _("Edit task"), imlGlyphs, glEdit, mrOk);
  btnEdit->SetDefault(true);
  btnClose = NewDialogButton(this, "btnClose", _("Close"), imlGlyphs, glClose, mrCancel);
  btnClose->SetCancel(true);
  buttons->addWidget(btnRun);
  buttons->addWidget(btnDelete);
  buttons->addStretch(1);
  buttons->addWidget(btnEdit);
  buttons->addWidget(btnClose);
  main->addLayout(buttons);

  // Only set up here; showEvent starts it and hideEvent stops it, so nothing is polled while the
  // dialog is hidden.
  tmUpdate = new QTimer(this);
  tmUpdate->setInterval(1000);
  connect(tmUpdate, &QTimer::timeout, this, [this] { UpdateStatus(); });
  // FillList blocks this signal while it rebuilds the rows and calls ShowDetails itself.
  connect(lvTasks, &QTreeWidget::currentItemChanged, this, [this] { ShowDetails(); });
  connect(lvTasks, &QTreeWidget::itemDoubleClicked, this, [this] { done(mrOk); });
  connect(lvTasks->header(), &QHeaderView::sectionClicked, this,
          [this](int column) { HeaderClicked(column); });
  connect(btnRun, &QAbstractButton::clicked, this, [this] { RunButtonClick(); });
  connect(btnDelete, &QAbstractButton::clicked, this, [this] { DeleteButtonClick(); });
  // clicked comes from the user only; setChecked in SetRunButton does not emit it and so cannot
  // switch a task.
  connect(tsStatus, &QCheckBox::clicked, this, [this] { StatusSwitchClick(); });
}

TSelectSchedTaskDialog::~TSelectSchedTaskDialog() { LastStatus.clear(); }

// Goes by the index stored in the row, not by the row number: if only tasks 1 and 4 of the folder
// pass the filter and the order is descending, row 0 may hold index 4. Returns null without a
// selected current row or when the folder has become shorter than the index.
TWinRegisteredTask *TSelectSchedTaskDialog::SelectedTask() const {
  const QTreeWidgetItem *item = lvTasks->currentItem();
  if (!item || !item->isSelected() || !FWinTask || !FWinTask->TaskFolder()) return nullptr;
  const int index = item->data(colName, roTaskIndex).toInt();
  TWinTaskFolder *folder = FWinTask->TaskFolder();
  return index >= 0 && index < folder->TaskCount() ? folder->Tasks(index) : nullptr;
}

// Rebuilds all rows and returns their number. With ListAgain the folder is read anew and the first
// row gets selected; without it the selection stays at the same row position, which need not be
// the same task after a change of order.
int TSelectSchedTaskDialog::FillList(bool ListAgain) {
  QTreeWidgetItem *current = lvTasks->currentItem();
  // Has to be taken before clear(), which deletes the item behind current.
  int remembered = ListAgain || !current ? -1 : lvTasks->indexOfTopLevelItem(current);
  lvTasks->setUpdatesEnabled(false);
  const QSignalBlocker block(lvTasks);
  lvTasks->clear();
  TWinTaskFolder *folder = FWinTask ? FWinTask->TaskFolder() : nullptr;
  if (folder && ListAgain) folder->Refresh();
  LastStatus.clear();
  for (int i = 0; folder && i < folder->TaskCount(); ++i) {
    TWinRegisteredTask *task = folder->Tasks(i);
    TWinTaskStatus status = tsUnknown;
    try {
      status = task->Status();
    } catch (const Exception &) {
    }
    // Recorded before the filter is applied, because UpdateStatus compares by folder index and
    // needs an entry for the skipped tasks too.
    LastStatus << status;
    if (task->IndexOfApp(FFilter) < 0) continue;
    // The constructor adds the row to the tree, which takes ownership.
    auto *item = new TScheduledTaskItem(lvTasks);
    item->setText(colName, task->TaskName());
    item->setData(colName, roTaskIndex, i);
    try {
      item->setText(colStatus, StatusText(status));
      ShowTaskRunTimes(item, *task, colName, colLastRun, colNextRun, imlStatus);
    } catch (const Exception &) {
      // Gone meanwhile: listed with what is known.
    }
  }
  // Before the selection, since the remembered position refers to the sorted rows.
  SortList();
  const int rows = lvTasks->topLevelItemCount();
  if (rows > 0) {
    if (remembered < 0 || remembered >= rows) remembered = 0;
    QTreeWidgetItem *item = lvTasks->topLevelItem(remembered);
    lvTasks->setCurrentItem(item);
    item->setSelected(true);
  }
  lvTasks->setUpdatesEnabled(true);
  // The signal blocker is still active here, so the details would otherwise stay those of the old
  // selection.
  ShowDetails();
  return rows;
}

void TSelectSchedTaskDialog::SortList() {
  // A negative column means no sort order is chosen; the rows keep the folder's order.
  if (FSortColumn < 0) return;
  lvTasks->sortItems(FSortColumn, FDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
  lvTasks->header()->setSortIndicatorShown(true);
  lvTasks->header()->setSortIndicator(FSortColumn,
                                      FDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// A second click on the same column reverses the order. A new column starts ascending for names
// and descending for the others, which puts the latest times on top.
void TSelectSchedTaskDialog::HeaderClicked(int Column) {
  if (Column == FSortColumn)
    FDescending = !FDescending;
  else
    FDescending = Column != colName;
  FSortColumn = Column;
  // Packs the order into one number: the column in the low four bits, plus 16 for descending. Last
  // run time descending gives 2 + 16 = 18.
  lvTasks->setProperty("Tag", (FSortColumn & 15) | (FDescending ? 16 : 0));
  SortList();
}

// Shortens the text in the middle to fit the field and puts the full text in the hint, but only
// when something was cut. Depends on the current width, so it has to be repeated after a resize.
void TSelectSchedTaskDialog::SetShortText(QLineEdit *Edit, const QString &Text) {
  const int width = qMax(40, Edit->width() - 8);
  const QString shown = Edit->fontMetrics().elidedText(Text, Qt::ElideMiddle, width);
  Edit->setText(shown);
  Edit->setToolTip(shown == Text ? QString() : Text);
}

void TSelectSchedTaskDialog::ShowDetails() {
  TWinRegisteredTask *task = SelectedTask();
  QLineEdit *edits[] = {edUser,        edDescription, edCreator, edCreated,
                        edApplication, edParameters,  edStartIn};
  lbTriggers->clear();
  // Returns before SetRunButton, so the switch and the run button are disabled right here.
  if (!task) {
    gbDetails->setTitle(QString());
    for (QLineEdit *e : edits) SetShortText(e, QString());
    tsStatus->setEnabled(false);
    btnRun->setEnabled(false);
    return;
  }
  gbDetails->setTitle(_("Properties of task: ") + task->TaskName());
  TWinTask &definition = task->Definition();
  SetShortText(edUser, definition.UserId());
  SetShortText(edDescription, definition.Description());
  SetShortText(edCreator, definition.Author());
  SetShortText(edCreated, definition.DateAsString());
  QString program, arguments, folder;
  // The action that matches the filter, not simply the first one; its fields stay empty if there
  // is none.
  const int action = task->IndexOfApp(FFilter);
  if (action >= 0) {
    program = definition.Actions(action)->ExecPath();
    arguments = definition.Actions(action)->Arguments();
    folder = definition.Actions(action)->WorkingDirectory();
  }
  SetShortText(edApplication, program);
  SetShortText(edParameters, arguments);
  SetShortText(edStartIn, folder);
  int widest = 0;
  for (int i = 0; i < definition.TriggerCount(); ++i) {
    const QString line =
        QStringLiteral("%1: ").arg(i + 1) + definition.Triggers(i)->TriggerString();
    lbTriggers->addItem(line);
    widest = qMax(widest, lbTriggers->fontMetrics().horizontalAdvance(line));
  }
  lbTriggers->setProperty("ScrollWidth",
                          widest + 6 > lbTriggers->width() ? widest + ScaleToFormDpi(6, this) : 0);
  SetRunButton();
}

// Brings the switch and the run button in line with the task's present status. A status that
// cannot be read stays tsUnknown: the switch then shows "Yes" but is locked, while the run button
// remains enabled.
void TSelectSchedTaskDialog::SetRunButton() {
  TWinRegisteredTask *task = SelectedTask();
  TWinTaskStatus status = tsUnknown;
  if (task) try {
      status = task->Status();
    } catch (const Exception &) {
    }
  const QSignalBlocker block(tsStatus);
  // A running task cannot be switched; it has to be stopped first.
  tsStatus->setEnabled(task && (status == tsReady || status == tsDisabled));
  tsStatus->setChecked(task && status != tsDisabled);
  tsStatus->setText(tsStatus->isChecked() ? _("Yes") : _("No"));
  tsStatus->setStyleSheet(QStringLiteral("color: ") + StateTextColor(tsStatus->isChecked()).name());
  btnRun->setEnabled(task && status != tsDisabled);
  const bool running = status == tsRunning;
  // The same button starts and stops; RunButtonClick decides by the status, not by this symbol.
  btnRun->SetImageIndex(running ? glStop : glRun);
  btnRun->setToolTip(running ? _("Stop task") : _("Run task"));
}

// Runs once a second and refills only on a difference, so an unchanged list is not rebuilt under
// the user's hands.
void TSelectSchedTaskDialog::UpdateStatus() {
  TWinTaskFolder *folder = FWinTask ? FWinTask->TaskFolder() : nullptr;
  if (!folder) return;
  bool differs = folder->TaskCount() != LastStatus.size();
  // The index into LastStatus is valid because the loop runs only when both counts are equal.
  for (int i = 0; !differs && i < folder->TaskCount(); ++i) {
    TWinTaskStatus status = tsUnknown;
    try {
      // A failed read counts as tsUnknown, just as in FillList, so a task that keeps failing does
      // not cause a refill at every tick.
      status = folder->Tasks(i)->Status();
    } catch (const Exception &) {
    }
    differs = status != LastStatus[i];
  }
  if (differs) FillList(false);
}

void TSelectSchedTaskDialog::StatusSwitchClick() {
  TWinRegisteredTask *task = SelectedTask();
  if (!task) return;
  try {
    task->SetEnabled(tsStatus->isChecked());
  } catch (const Exception &e) {
    ShowErrorMsg(e.Message());
  }
  // Also after a failure: reading the status again puts the switch back to what the task really
  // has.
  FillList(false);
  SetRunButton();
}

void TSelectSchedTaskDialog::RunButtonClick() {
  TWinRegisteredTask *task = SelectedTask();
  if (!task) return;
  TWinTaskStatus status = tsUnknown;
  try {
    // Read afresh, as the task may have started or ended since the last tick. In any state other
    // than ready or running nothing is asked and the list is merely refilled.
    status = task->Status();
  } catch (const Exception &) {
  }
  if (status == tsReady) {
    if (ConfirmMsgAt(BottomLeftPos(btnRun), _("Run selected task?"))) {
      try {
        task->Run();
      } catch (const Exception &) {
        ShowErrorMsgAt(CursorPos(), _("Could not start task: ") + task->TaskName());
      }
    }
  } else if (status == tsRunning) {
    if (ConfirmMsgAt(BottomLeftPos(btnRun), _("Stop selected task?"))) {
      try {
        task->Stop();
      } catch (const Exception &) {
      }
    }
  }
  // Shows what became of the request, which also covers a stop that failed without a message.
  FillList(false);
  SetRunButton();
  QApplication::processEvents();
}

void TSelectSchedTaskDialog::DeleteButtonClick() {
  TWinRegisteredTask *task = SelectedTask();
  if (!task || !ConfirmMsgAt(BottomLeftPos(btnDelete), _("Delete selected task?"))) return;
  TWinTaskFolder *folder = FWinTask->TaskFolder();
  // On failure the list stays as it is and Changed is not set.
  if (!folder->DeleteTask(task->TaskName())) {
    ShowErrorMsg(folder->ErrorMessage());
    return;
  }
  // Makes Execute return mrYes however the dialog is closed later, so the caller learns of the
  // deletion.
  Changed = true;
  // The folder has to be read anew because the indexes behind the deleted task shift. With no
  // matching task left there is nothing to choose, and the dialog closes.
  if (FillList(true) == 0) {
    done(mrYes);
    return;
  }
  lvTasks->setCurrentItem(lvTasks->topLevelItem(0));
  lvTasks->topLevelItem(0)->setSelected(true);
  ShowDetails();
}

// Sees every close, including the double click. For OK without a selected task, answering yes
// keeps the dialog open; answering no lets it close, and Execute then reports mrYes instead of
// mrOk.
void TSelectSchedTaskDialog::done(int r) {
  if (r == mrOk && !SelectedTask() && ConfirmMsg(_("No task selected - rectify?"))) return;
  TModalForm::done(r);
}

void TSelectSchedTaskDialog::showEvent(QShowEvent *e) {
  TModalForm::showEvent(e);
  tmUpdate->start();
}

void TSelectSchedTaskDialog::hideEvent(QHideEvent *e) {
  // Stopped before the base class handles the hiding.
  tmUpdate->stop();
  TModalForm::hideEvent(e);
}

void TSelectSchedTaskDialog::resizeEvent(QResizeEvent *e) {
  TModalForm::resizeEvent(e);
  // Measured on the current time as it would be displayed, so the columns follow font and locale,
  // with 15 pixels to spare.
  const int timeWidth =
      lvTasks->fontMetrics().horizontalAdvance(TaskTimeDisplayText(QDateTime::currentDateTime())) +
      15;
  lvTasks->setColumnWidth(colStatus, ScaleToFormDpi(81, this));
  lvTasks->setColumnWidth(colLastRun, timeWidth);
  lvTasks->setColumnWidth(colNextRun, timeWidth);
  // Names get the rest: with a viewport of 740, a status column of 81 and time columns of 130
  // each, that is 740 - 81 - 260 = 399. Below 80 it stops shrinking and the tree has to scroll.
  lvTasks->setColumnWidth(
      colName, qMax(80, lvTasks->viewport()->width() - ScaleToFormDpi(81, this) - 2 * timeWidth));
  // Shortens the detail texts again for the new field widths.
  ShowDetails();
}

void TSelectSchedTaskDialog::keyPressEvent(QKeyEvent *e) {
  if (e->key() == Qt::Key_F1) {
    ShowHelpTopic(QStringLiteral("cv-sched.html#tasks"));
    return;
  }
  TModalForm::keyPressEvent(e);
}

// Returns mrNo without showing the dialog when no task matches, and mrYes when tasks were deleted
// or none is selected at the end; otherwise the dialog's own result. ATaskIndex is the index in
// the folder or -1. ATrgIndex is written only for OK with a selected task and otherwise keeps the
// caller's value.
int TSelectSchedTaskDialog::Execute(const QString &ATitle, TWinTaskScheduler *ATaskSchedule,
                                    const QString &AFilter, int &ATaskIndex, int &ATrgIndex) {
  setWindowTitle(_("Select Scheduled Task") + QStringLiteral(" (") + ATitle + QLatin1Char(')'));
  // Folder and filter must be set before FillList, which reads both.
  FWinTask = ATaskSchedule;
  FFilter = AFilter;
  Changed = false;
  ATaskIndex = -1;
  if (FillList(true) == 0) return mrNo;
  lvTasks->setFocus();
  int result = exec();
  tmUpdate->stop();
  TWinRegisteredTask *task = SelectedTask();
  ATaskIndex = task ? lvTasks->currentItem()->data(colName, roTaskIndex).toInt() : -1;
  if (result == mrOk && task) {
    if (task->Definition().TriggerCount() == 0)
      ATrgIndex = -1;
    else
      ATrgIndex = qMax(0, lbTriggers->currentRow());
  }
  // Overrides even OK, so after a deletion the caller gets mrYes together with a valid ATaskIndex
  // if a task is selected.
  if (!task || Changed) result = mrYes;
  return result;
}

int SelectScheduledTask(const QString &ATitle, TWinTaskScheduler *ATaskSchedule,
                        const QString &AFilter, int &ATaskIndex, int &ATrgIndex) {
  TSelectSchedTaskDialog dialog;
  return dialog.Execute(ATitle, ATaskSchedule, AFilter, ATaskIndex, ATrgIndex);
}
