/*
 * Lets the user edit the schedules held in Frame.Schedules and offers the actions around them. The
 * list shows those schedules row by row, the editor fields hold a separate working copy, and
 * EditorSchedule turns the fields back into a schedule when Add or Replace is pressed. After a
 * change the list is rebuilt by FillList, which also loads the selected row into the editor. The
 * scheduler connection has to be set up after Create and before ShowWindow, because ShowWindow
 * hands it to the wizard and asks which schedules are active. Changes stay in memory until
 * closeEvent saves them.
 */
#include "PlanerWindow.h"
#include "ProgramStart.h"

#include "CompanionUtils.h"
#include "CvUtils.h"
#include "CvUtilsUi.h"
#include "DesktopIconDlg.h"
#include "ExtSysUtils.h"
#include "IniFileUtils.h"
#include "InitProg.h"
#include "PathUtils.h"
#include "ShowMessageDlg.h"
#include "StyleUtils.h"
#include "TaskScheduleDlg.h"
#include "Translation.h"
#include "WinExecute.h"
#include "WinShell.h"
#include "WinTaskScheduler.h"
#include "WinUtils.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QString Quoted(const QString &Text) {
  return Text.contains(QLatin1Char(' ')) ? QLatin1Char('"') + Text + QLatin1Char('"') : Text;
}

}  // namespace

// Builds the controls and connects them, but fills in no schedule data: Frame is not loaded before
// Create, and the list stays empty until ShowWindow calls FillList.
PlanerWindow::PlanerWindow(QWidget *Parent) : QWidget(Parent) {
  setWindowTitle(_("Configure backup schedules"));
  auto *main = new QVBoxLayout(this);
  main->addWidget(new QLabel(_("Backup schedules:")));
  lvSchedules = new QTreeWidget;
  lvSchedules->setRootIsDecorated(false);
  lvSchedules->setHeaderLabels(
      {_("Name"), _("Task"), QString(), _("Cycles"), _("Steps"), _("Start"), _("Type")});
  main->addWidget(lvSchedules, 1);

  auto *group = new QGroupBox(_("Schedule settings"));
  auto *grid = new QGridLayout(group);
  leName = new QLineEdit;
  leTask = new QLineEdit;
  btnSelTask = new QPushButton(_("..."));
  btnSelTask->setToolTip(_("Select backup task"));
  bbEdit = new QPushButton(_("Edit"));
  bbEdit->setToolTip(_("Edit backup task"));
  edCycles = new QSpinBox;
  edCycles->setRange(1, 499);
  edSteps = new QSpinBox;
  edSteps->setRange(2, 999);
  cbWeekDay = new QComboBox;
  // The blank item takes index 0, so the index of every other item is its weekday number, 1 for
  // Monday to 7 for Sunday. LoadSchedule and EditorSchedule use the index as FirstDay without
  // converting it.
  cbWeekDay->addItem(QString());
  for (const char *day : {N_("Monday"), N_("Tuesday"), N_("Wednesday"), N_("Thursday"),
                          N_("Friday"), N_("Saturday"), N_("Sunday")})
    cbWeekDay->addItem(QLatin1Char(' ') + _(day));
  auto *mode = new QGroupBox(_("Full backup and"));
  auto *modeLayout = new QVBoxLayout(mode);
  rbDiff = new QRadioButton(_("differential"));
  rbIncr = new QRadioButton(_("incremental"));
  modeLayout->addWidget(rbDiff);
  modeLayout->addWidget(rbIncr);
  cbSilent = new QCheckBox(_("Silent operation"));
  grid->addWidget(new QLabel(_("Name:")), 0, 0);
  grid->addWidget(leName, 0, 1, 1, 3);
  grid->addWidget(new QLabel(_("Backup task:")), 1, 0);
  grid->addWidget(leTask, 1, 1, 1, 3);
  grid->addWidget(btnSelTask, 1, 4);
  grid->addWidget(bbEdit, 1, 5);
  grid->addWidget(new QLabel(_("Number of cycles:")), 2, 0);
  grid->addWidget(edCycles, 2, 1);
  grid->addWidget(new QLabel(_("Steps per cycle:")), 2, 2);
  grid->addWidget(edSteps, 2, 3);
  grid->addWidget(new QLabel(_("Weekday of full backup:")), 3, 0);
  grid->addWidget(cbWeekDay, 3, 1);
  grid->addWidget(mode, 3, 2, 2, 2);
  grid->addWidget(cbSilent, 4, 0, 1, 2);
  main->addWidget(group);

  auto *edit = new QHBoxLayout;
  btnAdd = new QPushButton(_("Add"));
  btnReplace = new QPushButton(_("Replace"));
  btnRemove = new QPushButton(_("Remove"));
  btnReset = new QPushButton(_("New"));
  for (QPushButton *b : {btnAdd, btnReplace, btnRemove, btnReset}) edit->addWidget(b);
  main->addLayout(edit);
  auto *bottom = new QHBoxLayout;
  btnCreateTask = new QPushButton(_("Create scheduled task"));
  btnShowTasks = new QPushButton(_("Edit scheduled task"));
  btnShortcut = new QPushButton(_("Desktop shortcut"));
  btInfo = new QPushButton(_("Info"));
  bbHelp = new QPushButton(_("Help"));
  btnQuit = new QPushButton(_("Quit"));
  for (QPushButton *b : {btnCreateTask, btnShowTasks, btnShortcut, btInfo, bbHelp, btnQuit})
    bottom->addWidget(b);
  main->addLayout(bottom);

  Wizard = std::make_unique<TTaskScheduleDialog>(this);

  // These signals come from the user's own clicks and keys. Selecting a row from code emits
  // neither, which is why FillList calls LoadSchedule itself.
  connect(lvSchedules, &QTreeWidget::itemClicked, this, [this] { LoadSchedule(SelectedRow()); });
  connect(lvSchedules, &QTreeWidget::itemActivated, this, [this] { LoadSchedule(SelectedRow()); });
  connect(lvSchedules, &QTreeWidget::itemDoubleClicked, this, [this] { EditTask(); });
  connect(edSteps, &QSpinBox::valueChanged, this, [this](int Steps) {
    // Enabling or disabling has to come before the index change, because the handler of cbWeekDay
    // ignores changes while the box is disabled. With LastWd 3, going from 7 to 8 steps shows the
    // blank item but leaves LastWd at 3, and going back to 7 brings Wednesday back.
    cbWeekDay->setEnabled(Steps == 7);
    cbWeekDay->setCurrentIndex(Steps == 7 ? LastWd : 0);
  });
  connect(cbWeekDay, &QComboBox::currentIndexChanged, this, [this](int Index) {
    if (!cbWeekDay->isEnabled()) return;
    // The blank item stands for no day: Monday.
    if (Index <= 0) {
      // This calls the same handler again with index 1, and that inner call stores LastWd. The
      // outer call must therefore return without storing its own index.
      cbWeekDay->setCurrentIndex(1);
      return;
    }
    LastWd = Index;
  });
  connect(btnAdd, &QPushButton::clicked, this, &PlanerWindow::AddSchedule);
  connect(btnReplace, &QPushButton::clicked, this, &PlanerWindow::ReplaceSchedule);
  connect(btnRemove, &QPushButton::clicked, this, &PlanerWindow::RemoveSchedule);
  connect(btnReset, &QPushButton::clicked, this, &PlanerWindow::ResetEditor);
  connect(btnSelTask, &QPushButton::clicked, this, &PlanerWindow::SelectTask);
  connect(bbEdit, &QPushButton::clicked, this, &PlanerWindow::EditTask);
  connect(btnCreateTask, &QPushButton::clicked, this, &PlanerWindow::CreateScheduledTask);
  connect(btnShowTasks, &QPushButton::clicked, this, &PlanerWindow::EditScheduledTasks);
  connect(btnShortcut, &QPushButton::clicked, this, &PlanerWindow::CreateShortcut);
  connect(btInfo, &QPushButton::clicked, this, [this] {
    ShowInfoMsgAt(TopRightPos(rbIncr), Frame.ProgVersName + QLatin1Char('|') +
                                           ProgramInfoText(Frame.CvPath, Frame.ProgVersDate, 3));
  });
  connect(bbHelp, &QPushButton::clicked, this,
          [] { ShowHelpTopic(QStringLiteral("cv-planer.html")); });
  connect(btnQuit, &QPushButton::clicked, this, &QWidget::close);
}

void PlanerWindow::keyPressEvent(QKeyEvent *Event) {
  if (Event->key() == Qt::Key_F1) {
    ShowHelpTopic(QStringLiteral("cv-planer.html"));
    return;
  }
  // F11: the hint of the focused control.
  if (ShowFocusedHint(this, Event)) return;
  QWidget::keyPressEvent(Event);
}

// Defined here and not in the header, because the header only forward-declares the wizard and
// scheduler classes, and their unique_ptr members need the complete types to delete them.
PlanerWindow::~PlanerWindow() = default;

// Frame.Create has to run first: the window position and the dark mode setting used below are read
// from what it loaded.
void PlanerWindow::Create(const QStringList &Args) {
  Frame.Create(Args);
  setWindowTitle(_("Configure backup schedules") + QStringLiteral(" (") +
                 ProgramVersionText(3, QStringLiteral("0.0.0.0")) + QLatin1Char(')'));
  move(Frame.Config.Left, Frame.Config.Top);
  // With a single monitor a place that reaches outside its work area (a
  // monitor removed since) comes back inside, 50 pixels from the edge.
  if (QGuiApplication::screens().size() == 1) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const int margin = 50;
    QPoint pos(Frame.Config.Left, Frame.Config.Top);
    // The window has not been shown yet, so its expected size stands in for the real one.
    const QSize size = sizeHint();
    // The right edge is corrected before the left one, so a window wider than the work area ends
    // up with its left side visible. In an area from 0 to 1919, a window 800 wide at 1800 moves to
    // 1919 - 800 - 50 = 1069. One 2000 wide would get -131, and the next line puts it at 50. The
    // vertical checks work the same way.
    if (pos.x() + size.width() > area.right()) pos.setX(area.right() - size.width() - margin);
    if (pos.x() < area.left()) pos.setX(area.left() + margin);
    if (pos.y() + size.height() > area.bottom()) pos.setY(area.bottom() - size.height() - margin);
    if (pos.y() < area.top()) pos.setY(area.top() + margin);
    move(pos);
  }
  ApplyCompanionLook(Frame.Options.UseDarkMode);
}

void PlanerWindow::ConnectScheduler() { TaskSchedStatus = ConnectTaskScheduler(TaskScheduler); }

// Takes ownership of the scheduler. ShowWindow judges the connection by Status and not by the
// pointer, so the two have to match.
void PlanerWindow::UseScheduler(std::unique_ptr<TWinTaskScheduler> Scheduler, uint32_t Status) {
  TaskScheduler = std::move(Scheduler);
  TaskSchedStatus = Status;
}

bool PlanerWindow::ShowWindow() {
  // Read as a signed number, a status with its top bit set is negative and counts as a failure;
  // 0x80070005 is one example. The program then ends without showing the window.
  if (int32_t(TaskSchedStatus) < 0) {
    ShowErrorMsg(BoxText(
        QStringLiteral("CvPlaner (") + ProgramVersionText(3, QStringLiteral("0.0.0.0")) +
        QStringLiteral(")\r\n") + TTaskScheduleDialog::TaskSchedulerErrorText(TaskSchedStatus)));
    close();
    return false;
  }
  // Only status 0 hands over the scheduler. With a positive status the wizard gets a null pointer
  // and the window still opens, with the two scheduled-task buttons following what the wizard says
  // about its availability.
  Wizard->InitTaskScheduler(TaskSchedStatus == 0 ? TaskScheduler.get() : nullptr);
  btnCreateTask->setEnabled(Wizard->IsAvailable());
  btnShowTasks->setEnabled(Wizard->IsAvailable());
  // The marks have to be set before the list is filled, because FillList copies Active into the
  // text of the third column and does not look at it again.
  MarkActive();
  FillList(0);
  show();
  return true;
}

// Collects the names of the scheduled tasks that start this program and lets MarkActiveSchedules
// compare them with the schedules. Without an available wizard the name list is empty. Add and
// Replace call this again because EditorSchedule sets no Active mark. Remove does not need to, as
// the remaining schedules keep theirs.
void PlanerWindow::MarkActive() {
  QStringList names;
  QList<int> indexes;
  // The tasks that run this program (the wizard's program path).
  if (Wizard->IsAvailable())
    Wizard->GetActiveTasks(QFileInfo(Wizard->ProgramPath()).fileName(), names, indexes);
  MarkActiveSchedules(Frame.Schedules, names);
}

// FillList adds one top-level item per schedule in the same order, so the row is also the index
// into Frame.Schedules. It is -1 when nothing is selected, and callers have to check for that
// before indexing.
int PlanerWindow::SelectedRow() const {
  QTreeWidgetItem *item = lvSchedules->currentItem();
  return item ? lvSchedules->indexOfTopLevelItem(item) : -1;
}

void PlanerWindow::FillList(int Row) {
  lvSchedules->clear();
  for (const TSchedTask &s : Frame.Schedules) {
    auto *item = new QTreeWidgetItem(
        {s.SName, QFileInfo(s.Task).fileName(),
         s.Active ? QStringLiteral("A") : QStringLiteral(" "), QString::number(s.Cycles),
         QString::number(s.Steps),
         s.FirstDay > 0 ? TPlanerFrame::LocalDayName(s.FirstDay, false) : QString(),
         s.Diff ? _("Diff") : _("Incr")});
    lvSchedules->addTopLevelItem(item);
  }
  // An empty list has to leave here, since the upper bound for the row below would be -1.
  if (Frame.Schedules.empty()) {
    ResetEditor();
    return;
  }
  // After a removal the caller passes the old row, which now belongs to the next schedule.
  // Removing row 2 of three leaves two schedules, so row 2 is limited to 1, the new last one.
  const int row = qBound(0, Row, int(Frame.Schedules.size()) - 1);
  lvSchedules->setCurrentItem(lvSchedules->topLevelItem(row));
  LoadSchedule(row);
}

// Copies a schedule into the editor fields; an index outside the list leaves the editor as it is.
// The spin boxes limit what they are given, so a Cycles value above 499 is shown as 499.
void PlanerWindow::LoadSchedule(int Index) {
  if (Index < 0 || Index >= int(Frame.Schedules.size())) return;
  const TSchedTask &s = Frame.Schedules[size_t(Index)];
  leName->setText(s.SName);
  leTask->setText(s.Task);
  edCycles->setValue(s.Cycles);
  (s.Diff ? rbDiff : rbIncr)->setChecked(true);
  // Set before the weekday box is touched, since the box takes its index from it. A FirstDay
  // outside 1 to 7, such as the 0 of a numbered schedule, becomes Monday.
  LastWd = s.FirstDay >= 1 && s.FirstDay <= 7 ? s.FirstDay : 1;
  // The weekday box is set directly below and not through the handler of edSteps, because setValue
  // emits no signal when the number stays the same. Two 7-step schedules with different weekdays
  // would otherwise show the same day.
  edSteps->blockSignals(true);
  edSteps->setValue(s.Steps);
  edSteps->blockSignals(false);
  cbWeekDay->setEnabled(s.Steps == 7);
  cbWeekDay->setCurrentIndex(s.Steps == 7 ? LastWd : 0);
  cbSilent->setChecked(s.Silent);
}

// Sets the values for a new schedule: 2 cycles of 7 steps, full backup on Monday, incremental in
// between. The selection in the list is not changed, so Replace and Remove still act on the
// selected row.
void PlanerWindow::ResetEditor() {
  leName->clear();
  leTask->clear();
  edCycles->setValue(2);
  LastWd = 1;
  edSteps->blockSignals(true);
  edSteps->setValue(7);
  edSteps->blockSignals(false);
  cbWeekDay->setEnabled(true);
  cbWeekDay->setCurrentIndex(1);
  cbSilent->setChecked(false);
  rbIncr->setChecked(true);
  leName->setFocus();
}

TSchedTask PlanerWindow::EditorSchedule() const {
  TSchedTask s;
  s.SName = leName->text().trimmed();
  s.Task = leTask->text().trimmed();
  s.Cycles = edCycles->value();
  s.Steps = edSteps->value();
  // FirstDay is the weekday only with 7 steps. Any other number of steps stores 0, whatever day
  // LastWd still remembers.
  s.FirstDay = s.Steps == 7 ? cbWeekDay->currentIndex() : 0;
  s.Diff = rbDiff->isChecked();
  s.Silent = cbSilent->isChecked();
  return s;
}

bool PlanerWindow::CheckEntries(int Replaced) {
  const TScheduleCheck check = CheckScheduleEntry(Frame.Schedules, Replaced, EditorSchedule());
  if (check == TScheduleCheck::Ok) return true;
  ShowErrorMsg(BoxText(ScheduleCheckText(check)));
  switch (check) {
    // A missing task opens the file dialog at once instead of focusing a field. The check still
    // returns false after a file was chosen, so the user has to press Add or Replace again.
    case TScheduleCheck::NoTask: SelectTask(); break;
    case TScheduleCheck::TooManyWeekdaySteps: edCycles->setFocus(); break;
    case TScheduleCheck::TooManyNumberedSteps: edSteps->setFocus(); break;
    default: leName->setFocus(); break;
  }
  return false;
}

void PlanerWindow::AddSchedule() {
  if (!CheckEntries(-1)) return;
  Frame.Schedules.push_back(EditorSchedule());
  MarkActive();
  FillList(int(Frame.Schedules.size()) - 1);
}

void PlanerWindow::ReplaceSchedule() {
  const int row = SelectedRow();
  // The entries are checked before the question is asked, so the user never confirms a replacement
  // that is then refused. Passing the row tells the check which schedule is about to be replaced.
  if (row < 0 || !CheckEntries(row)) return;
  if (!ConfirmMsg(BoxText(SafeFormat(_("Replace and reset selected backup schedule \"%s\"?"),
                                     {Frame.Schedules[size_t(row)].SName}))))
    return;
  // The whole entry is exchanged, progress included, so the schedule begins again from its start.
  Frame.Schedules[size_t(row)] = EditorSchedule();
  MarkActive();
  FillList(row);
}

void PlanerWindow::RemoveSchedule() {
  const int row = SelectedRow();
  if (row < 0) return;
  if (!ConfirmMsg(BoxText(SafeFormat(_("Remove selected backup schedule \"%s\" from list?"),
                                     {Frame.Schedules[size_t(row)].SName}))))
    return;
  Frame.Schedules.erase(Frame.Schedules.begin() + row);
  FillList(row);
}

void PlanerWindow::SelectTask() {
  const QString current = leTask->text().trimmed();
  // The dialog opens in the folder of the task already entered, or in the job folder when the
  // field is empty. Cancelling leaves the field unchanged.
  const QString dir = current.isEmpty() ? Frame.JobDir : QFileInfo(current).path();
  QFileDialog dialog(this, _("Select backup task"), dir);
  dialog.setObjectName(QStringLiteral("SelectTaskDialog"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  SetFileTypes(&dialog, SafeFormat(_("Backup tasks|*.%s|all|*.*"), {QStringLiteral("buj")}));
  if (dialog.exec() != QDialog::Accepted) return;
  const QString file = dialog.selectedFiles().value(0);
  if (!file.isEmpty()) leTask->setText(file);
}

// Opens the task stored in the selected schedule, not the path typed into the editor. A path that
// was changed there counts only after Replace.
void PlanerWindow::EditTask() {
  const int row = SelectedRow();
  if (row < 0) return;
  // The planner does not wait for the editor.
  try {
    // Without a known path the bare program name is used. A failed start arrives as an exception
    // and is shown as a message.
    StartProcess({Frame.CvPath.isEmpty() ? MainProgramFileName : Frame.CvPath,
                  Frame.Schedules[size_t(row)].Task, QStringLiteral("-startapp:cvplaner"),
                  QStringLiteral("-edit")},
                 QString());
  } catch (const EProcessError &e) {
    ShowErrorMsg(BoxText(e.Message()));
  }
}

QString PlanerWindow::OptionsText(const QStringList &Options) {
  QStringList items;
  for (const QString &o : Options) items << Quoted(o);
  return items.join(QLatin1Char(' '));
}

// The name is taken from the editor field, not from the selected row, and is checked first because
// an invalid one must not reach the wizard.
void PlanerWindow::CreateScheduledTask() {
  const QString name = leName->text().trimmed();
  if (!IsValidFileName(name)) {
    ShowErrorMsg(BoxText(SafeFormat(_("\"%s\" contains invalid characters (%s)!"),
                                    {name, QStringLiteral("* ? < > : \" / \\ |")})));
    return;
  }
  int taskNr = 0, trgNr = 0;
  Wizard->Execute(-1, paSchedule, Frame.JobDir, name, OptionsText(Frame.DefOptions), taskNr, trgNr,
                  false);
}

void PlanerWindow::EditScheduledTasks() {
  // Both numbers live outside the loop, so a retry starts with the values the previous round left
  // in them. The loop body is empty because the wizard call in the condition does all the work.
  int taskNr = 0, trgNr = 0;
  while (Wizard->Execute(0, paSchedule, Frame.JobDir, leName->text().trimmed(),
                         OptionsText(Frame.DefOptions), taskNr, trgNr, false) == srRetry) {
  }
}

void PlanerWindow::CreateShortcut() {
  const QString name = leName->text().trimmed();
  if (name.isEmpty()) return;
  // Drops the part after the last dot for the proposed link name: "Daily.v2" gives
  // "CvSched-Daily". A name such as ".daily" would leave nothing, so the next line falls back to
  // the whole name. The arguments further down still use the full name.
  QString base = QFileInfo(name).completeBaseName();
  if (base.isEmpty()) base = QFileInfo(name).fileName();
  QString shortcut = QStringLiteral("CvSched-") + base;
  QString description = base;
  QString options = OptionsText(Frame.DefOptions);
  bool runAs = false;
  qint32 autoTask = 0;
  if (!EditDesktopIcon(_("Create desktop shortcut for alternating backup"), name, QString(),
                       shortcut, description, options, runAs, autoTask))
    return;
  const QString link = AddTrailingDelimiter(GetDesktopFolder()) + shortcut + QStringLiteral(".lnk");
  if (QFileInfo::exists(ShellLinkFileName(link)) &&
      !ConfirmMsg(BoxText(SafeFormat(_("Replace existing desktop shortcut: %s?"), {shortcut}))))
    return;
  // The name as one item in quotes (inner quotes doubled), the options, and
  // "-interactive" so that a second run on the same day may repeat.
  const QString arguments = QLatin1Char('"') + QString(name).replace(u'"', QStringLiteral("\"\"")) +
                            QStringLiteral("\" ") + options + QStringLiteral(" -interactive");
  const int32_t result = CreateShellLink(link, QCoreApplication::applicationFilePath(), arguments,
                                         Frame.JobDir, description, runAs);
  // A negative result is an error code, which is turned into the system's message text. The
  // desktop is refreshed only after the link was created.
  if (result < 0)
    ShowErrorMsg(BoxText(_("Error creating desktop shortcut!") + QStringLiteral("\r\n") +
                         SystemErrorMessage(uint32_t(result))));
  else
    RefreshDesktop();
}

void PlanerWindow::closeEvent(QCloseEvent *Event) {
  // The position has to be stored before SaveSettings writes the configuration. x() and y()
  // include the window frame just as move() does in Create, so the window does not drift from one
  // start to the next.
  Frame.Config.Left = x();
  Frame.Config.Top = y();
  Frame.SaveSettings();
  Event->accept();
}
