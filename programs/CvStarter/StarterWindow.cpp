/*
 * Shows one group of backup tasks at a time and starts, schedules or edits it. The settings belong
 * to the frame F, and F.TaskIndex names the group on display. ShowGroup copies that group into the
 * controls and StoreGroup copies the controls back, so an edit reaches F.Settings only when
 * StoreGroup runs. The handlers therefore call it before they switch, list, save or start groups.
 * The mail settings are shared by all groups and are changed directly in F.Settings. Saving takes
 * place before a run and on closing.
 */
#include "StarterWindow.h"
#include "ProgramStart.h"

#include "AppLauncher.h"
#include "CompanionUtils.h"
#include "CvUtils.h"
#include "CvUtilsUi.h"
#include "EditHistListDlg.h"
#include "ExtSysUtils.h"
#include "IconButtons.h"
#include "IniFileUtils.h"
#include "InitProg.h"
#include "InputString.h"
#include "ScheduledJobs.h"
#include "ShellDirDlg.h"
#include "ShortcutDlg.h"
#include "ShowMessageDlg.h"
#include "StarterFrame.h"
#include "StarterMailDlg.h"
#include "TaskScheduleDlg.h"
#include "TextViewer.h"
#include "Translation.h"
#include "WinShell.h"
#include "WinTaskScheduler.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// A check box and a number of seconds after it.
QSpinBox *NewSeconds(QWidget *parent, int Max) {
  auto *box = new QSpinBox(parent);
  box->setRange(0, Max);
  return box;
}

IconButton *NewButton(QWidget *parent, const QString &Caption, const QString &Hint) {
  auto *b = new IconButton(Caption, parent);
  b->setToolTip(Hint);
  return b;
}

// Replaces every Placeholder in Text without regard to case.
QString ReplaceIgnoringCase(QString Text, const QString &Placeholder, const QString &Value) {
  return Text.replace(Placeholder, Value, Qt::CaseInsensitive);
}

}  // namespace

// Frame is kept as a reference and has to outlive the window. The constructor only builds
// controls, dialogs and connections; the groups are filled in by the first showEvent.
TStarterWindow::TStarterWindow(TStarterFrame &Frame, QWidget *parent) : QWidget(parent), F(Frame) {
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(_("Start Corvane under different user account"));
  ApplyCompanionLook(F.Options.UseDarkMode);
  StarterPath = QCoreApplication::applicationFilePath();

  auto *grid = new QGridLayout(this);
  // A label does not advance the row, but the field beside it does (row++), so both end up on the
  // same line of the grid.
  int row = 0;
  grid->addWidget(new QLabel(_("Group name:"), this), row, 0);
  cbTasks = new QComboBox(this);
  bbNewGroup = NewButton(this, _("New"), _("Add new group"));
  bbEditGroups = NewButton(this, _("Edit"), _("Edit group list"));
  auto *groupRow = new QHBoxLayout;
  groupRow->addWidget(cbTasks, 1);
  groupRow->addWidget(bbNewGroup);
  groupRow->addWidget(bbEditGroups);
  grid->addLayout(groupRow, row++, 1);

  grid->addWidget(new QLabel(_("Backup tasks:"), this), row, 0, Qt::AlignTop);
  lbTasks = new QListWidget(this);
  auto *taskButtons = new QVBoxLayout;
  bbAddTask = NewButton(this, _("Add"), _("Add backup task to list"));
  bbRemTask = NewButton(this, _("Remove"), _("Remove backup task from list"));
  UpBtn = NewButton(this, _("Up"), _("Move backup task one up"));
  DownBtn = NewButton(this, _("Down"), _("Move backup task one down"));
  bbEdit = NewButton(this, _("Edit"), _("Edit backup task"));
  bbShowCvLog = NewButton(this, _("Log"), _("Show backup log file"));
  for (IconButton *b : {bbAddTask, bbRemTask, UpBtn, DownBtn, bbEdit, bbShowCvLog})
    taskButtons->addWidget(b);
  taskButtons->addStretch();
  auto *taskRow = new QHBoxLayout;
  taskRow->addWidget(lbTasks, 1);
  taskRow->addLayout(taskButtons);
  grid->addLayout(taskRow, row++, 1);

  grid->addWidget(new QLabel(_("User account:"), this), row, 0);
  edAccount = new QLineEdit(this);
  grid->addWidget(edAccount, row++, 1);

  rgStatus = new QGroupBox(_("Status window"), this);
  StatusButtons = new QButtonGroup(this);
  auto *statusLayout = new QVBoxLayout(rgStatus);
  const QStringList captions = StatusWindowCaptions();
  for (int i = 0; i < captions.size(); ++i) {
    auto *rb = new QRadioButton(captions.at(i), rgStatus);
    // The button's id is the value stored in the group's Status, so the captions have to come in
    // the order of the status window constants.
    StatusButtons->addButton(rb, i);
    statusLayout->addWidget(rb);
  }
  paStat = new QWidget(rgStatus);
  auto *statLayout = new QHBoxLayout(paStat);
  statLayout->setContentsMargins(0, 0, 0, 0);
  statLayout->addWidget(new QLabel(_("Status display time:"), paStat));
  // The box clamps what it is given: a stored 5000 is shown as 3600, and StoreGroup then keeps
  // 3600.
  reWait = NewSeconds(paStat, 3600);
  statLayout->addWidget(reWait);
  statusLayout->addWidget(paStat);
  grid->addWidget(rgStatus, row++, 0, 1, 2);

  grid->addWidget(new QLabel(_("Directory for log files:"), this), row, 0);
  edLogDir = new QLineEdit(this);
  bbLogDir = NewButton(this, QStringLiteral("..."), _("Select log directory"));
  auto *logRow = new QHBoxLayout;
  logRow->addWidget(edLogDir, 1);
  logRow->addWidget(bbLogDir);
  grid->addLayout(logRow, row++, 1);

  cbRunAs = new QCheckBox(_("Run as administrator"), this);
  cbSound = new QCheckBox(_("Play sound"), this);
  cbSplash = new QCheckBox(_("No splash screen"), this);
  cbParallel = new QCheckBox(_("Parallel processing of tasks"), this);
  cbDelay = new QCheckBox(_("Delay between tasks"), this);
  reDelay = NewSeconds(this, 3600);
  cbMail = new QCheckBox(_("Send mail on errors"), this);
  MailBtn = NewButton(this, _("Mail"), _("Settings for automatic E-Mail delivery after backup"));
  auto *options = new QGridLayout;
  options->addWidget(cbRunAs, 0, 0);
  options->addWidget(cbSound, 0, 1);
  options->addWidget(cbSplash, 1, 0);
  options->addWidget(cbParallel, 1, 1);
  auto *delayRow = new QHBoxLayout;
  delayRow->addWidget(cbDelay);
  delayRow->addWidget(reDelay);
  delayRow->addStretch();
  options->addLayout(delayRow, 2, 0, 1, 2);
  auto *mailRow = new QHBoxLayout;
  mailRow->addWidget(cbMail);
  mailRow->addWidget(MailBtn);
  mailRow->addStretch();
  options->addLayout(mailRow, 3, 0, 1, 2);
  grid->addLayout(options, row++, 0, 1, 2);

  bbStart = NewButton(this, _("Start backup"), _("Start backup group immediately"));
  bbDesktop = NewButton(this, _("Shortcut"), _("Create Desktop shortcut to start backups"));
  bbNewWinTask = NewButton(this, _("New task"), _("Create scheduled task"));
  bbEditWinTask = NewButton(this, _("Edit task"), _("Edit scheduled task"));
  bbStartApp =
      NewButton(this, _("Application"), _("Start an application under different user account"));
  bbShowLog = NewButton(this, _("Log"), _("Show CvStarter log file"));
  bbInfo = NewButton(this, _("Info"), _("Info about the program"));
  bbHelp = NewButton(this, _("Help"), _("Program help"));
  bbQuit = NewButton(this, _("Quit"), _("Quit program and save settings"));
  auto *buttons = new QHBoxLayout;
  for (IconButton *b : {bbStart, bbDesktop, bbNewWinTask, bbEditWinTask, bbStartApp, bbShowLog,
                        bbInfo, bbHelp, bbQuit})
    buttons->addWidget(b);
  grid->addLayout(buttons, row++, 0, 1, 2);
  laVersion = new QLabel(this);
  grid->addWidget(laVersion, row++, 0, 1, 2);

  // The dialogs are made once and reused by each click. As children of the window they are deleted
  // with it, which is also when the mail dialog writes its histories.
  FShortcut = new TShortcutDialog(this);
  FWizard = new TTaskScheduleDialog(this);
  FAppDialog = new TAppDialog(this);
  FMailDialog = new TStarterMailDialog(this);

  // The questions are function members with these defaults, so they can be replaced after
  // construction and the handlers driven without message boxes.
  AskText = [this](const QString &Title, const QString &Prompt, QString &Text) {
    return EditString(mapToGlobal(bbNewGroup->geometry().bottomLeft()), Title, Prompt, Text);
  };
  Confirm = [](const QString &Text) { return ConfirmMsg(Text); };
  ShowError = [](const QString &Text) { ShowErrorMsg(Text); };
  // Names is edited in place, and Origins tells for each resulting name which old group it came
  // from. The index is a local copy, so F.TaskIndex does not change here.
  EditGroupList = [this](QStringList &Names, QList<int> &Origins) {
    TEditHistListDialog dlg(this);
    int index = F.TaskIndex;
    if (!dlg.Execute(mapToGlobal(bbEditGroups->geometry().bottomLeft()), _("Edit group list"),
                     _("Backup groups"), Names, true, true, index))
      return false;
    Origins = dlg.Origins();
    return true;
  };

  // StoreGroup has to come first, while F.TaskIndex still names the group whose values are in the
  // controls; ShowGroup then moves the index. The signal activated is not sent by setCurrentIndex,
  // so ShowGroup does not set this off again.
  connect(cbTasks, &QComboBox::activated, this, [this](int Index) {
    StoreGroup();
    ShowGroup(Index);
  });
  connect(StatusButtons, &QButtonGroup::idClicked, this, [this] { ShowStatusPanel(); });
  connect(cbParallel, &QAbstractButton::clicked, this, [this] { UpdateDelayControls(); });
  connect(cbDelay, &QAbstractButton::clicked, this, [this](bool Checked) {
    // A ticked delay needs a number above 0, because UpdateDelayControls derives the tick from the
    // number and would take it away again. A number already there is kept.
    if (Checked && reDelay->value() == 0) reDelay->setValue(20);
    reDelay->setEnabled(Checked && cbDelay->isEnabled());
  });
  connect(edLogDir, &QLineEdit::textChanged, this, [this] { UpdateLogButton(); });
  connect(lbTasks, &QListWidget::itemDoubleClicked, this, [this] { bbEditClick(); });
  connect(bbAddTask, &QAbstractButton::clicked, this, [this] { SelectTasks(); });
  connect(bbRemTask, &QAbstractButton::clicked, this, [this] { bbRemTaskClick(); });
  connect(UpBtn, &QAbstractButton::clicked, this, [this] { MoveTask(-1); });
  connect(DownBtn, &QAbstractButton::clicked, this, [this] { MoveTask(1); });
  connect(bbNewGroup, &QAbstractButton::clicked, this, [this] { bbNewGroupClick(); });
  connect(bbEditGroups, &QAbstractButton::clicked, this, [this] { bbEditGroupsClick(); });
  connect(bbEdit, &QAbstractButton::clicked, this, [this] { bbEditClick(); });
  connect(bbShowCvLog, &QAbstractButton::clicked, this, [this] { bbShowCvLogClick(); });
  connect(bbShowLog, &QAbstractButton::clicked, this, [this] { bbShowLogClick(); });
  connect(bbLogDir, &QAbstractButton::clicked, this, [this] { SelectLogDir(); });
  connect(cbMail, &QAbstractButton::clicked, this, [this] { cbMailClick(); });
  connect(MailBtn, &QAbstractButton::clicked, this, [this] { MailBtnClick(); });
  connect(bbStart, &QAbstractButton::clicked, this, [this] { bbStartClick(); });
  connect(bbStartApp, &QAbstractButton::clicked, this, [this] { bbStartAppClick(); });
  connect(bbDesktop, &QAbstractButton::clicked, this, [this] { bbDesktopClick(); });
  connect(bbNewWinTask, &QAbstractButton::clicked, this, [this] { bbNewWinTaskClick(); });
  connect(bbEditWinTask, &QAbstractButton::clicked, this, [this] { bbEditWinTaskClick(); });
  connect(bbInfo, &QAbstractButton::clicked, this, [this] { bbInfoClick(); });
  connect(bbHelp, &QAbstractButton::clicked, this, [this] { bbHelpClick(); });
  connect(bbQuit, &QAbstractButton::clicked, this, [this] { close(); });
}

TStarterWindow::~TStarterWindow() = default;

// Show events also come when a hidden window is shown again, hence the flag: a second pass would
// overwrite unsaved edits with the stored group. The settings, the file names and the index in F
// have to be in place before the window is first shown.
void TStarterWindow::showEvent(QShowEvent *e) {
  QWidget::showEvent(e);
  if (FShownOnce) return;
  FShownOnce = true;
  if (!F.MainIniName.isEmpty()) FMailDialog->LoadFromIni(F.MainIniName);
  laVersion->setText(ProgramVersionInfo.InternalName + QStringLiteral(" (") + _("Version") + u' ' +
                     ProgramVersionInfo.Version + u')');
  if (!F.IniName.isEmpty()) FAppDialog->LoadFromIni(F.IniName, QStringLiteral("Applications"));
  // An index that fits no group falls back to the first one. An empty list gets one new group, so
  // that the handlers find a group to work on.
  if (F.TaskIndex < 0 || F.TaskIndex >= int(F.Settings.Groups.size())) {
    if (F.Settings.Groups.empty()) {
      TTaskProperties group(_("New group"));
      group.Index = 0;
      F.Settings.Groups.push_back(group);
    }
    F.TaskIndex = 0;
  }
  FillGroupCombo();
  ShowGroup(F.TaskIndex);
}

// The Quit button calls close() and so arrives here as well: there is no way to leave by it
// without saving.
void TStarterWindow::closeEvent(QCloseEvent *e) {
  SaveAll();
  FAppDialog->SaveToIni();
  QWidget::closeEvent(e);
}

// The controls go into the group first, as F.SaveSettings knows nothing of them.
void TStarterWindow::SaveAll() {
  StoreGroup();
  F.SaveSettings();
}

// Refilling loses the selection, so callers go on to ShowGroup, which sets the current entry.
void TStarterWindow::FillGroupCombo() {
  cbTasks->clear();
  for (const TTaskProperties &group : F.Settings.Groups) cbTasks->addItem(group.Desc);
}

// An index out of range changes nothing. The values of the group shown before are not stored here;
// a caller that wants to keep them calls StoreGroup first.
void TStarterWindow::ShowGroup(int AIndex) {
  if (AIndex < 0 || AIndex >= int(F.Settings.Groups.size())) return;
  F.TaskIndex = AIndex;
  TTaskProperties &group = F.Settings.Groups[size_t(AIndex)];
  F.Settings.LastTask = group.Desc;
  // A different number of entries means that groups were added or removed. Otherwise it is enough
  // to refresh the caption of this one entry.
  if (cbTasks->count() != int(F.Settings.Groups.size())) FillGroupCombo();
  cbTasks->setItemText(AIndex, group.Desc);
  cbTasks->setCurrentIndex(AIndex);
  edLogDir->setText(group.AltLogDir);
  UpdateLogButton();
  edAccount->setText(group.User);
  // A status outside 0 to 4 selects the nearest button: 9 shows the last one, -1 the first. The
  // next StoreGroup then stores that value.
  if (QAbstractButton *b = StatusButtons->button(qBound(0, int(group.Status), 4)))
    b->setChecked(true);
  cbSplash->setChecked(group.NoSplash);
  cbSound->setChecked(group.PlaySound);
  cbParallel->setChecked(group.ParProc);
  cbRunAs->setChecked(group.RunAs);
  // Has to be set before UpdateDelayControls below, which decides from the number whether the
  // delay is ticked.
  reDelay->setValue(group.StartDelay);
  reWait->setValue(group.Delay);
  lbTasks->clear();
  for (const TGroupTask &task : group.Tasks) {
    // An item created with the list as its parent appends itself, so no addItem follows.
    auto *item = new QListWidgetItem(task.FileName, lbTasks);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(task.Enabled ? Qt::Checked : Qt::Unchecked);
  }
  if (lbTasks->count() > 0) lbTasks->setCurrentRow(0);
  // This tick is not part of the group. It shows the common mail settings and is the same
  // whichever group is chosen.
  cbMail->setChecked(F.Settings.MailData.Enabled);
  ShowStatusPanel();
  UpdateDelayControls();
}

// Relies on the controls showing the group F.TaskIndex, otherwise one group's values would land in
// another. Without a valid index it does nothing. The description and PwdPrompt have no control
// here and keep their values.
void TStarterWindow::StoreGroup() {
  if (F.TaskIndex < 0 || F.TaskIndex >= int(F.Settings.Groups.size())) return;
  TTaskProperties &group = F.Settings.Groups[size_t(F.TaskIndex)];
  F.Settings.LastTask = group.Desc;
  group.AltLogDir = edLogDir->text().trimmed();
  group.User = edAccount->text().trimmed();
  // checkedId() is -1 when no button is checked, which is stored as 0.
  group.Status = qMax(0, StatusButtons->checkedId());
  group.NoSplash = cbSplash->isChecked();
  group.PlaySound = cbSound->isChecked();
  group.ParProc = cbParallel->isChecked();
  group.RunAs = cbRunAs->isChecked();
  // An unticked delay is no delay: the seconds stay in the edit only.
  group.StartDelay = cbDelay->isChecked() ? reDelay->value() : 0;
  group.Delay = reWait->value();
  // The tasks are rebuilt from the list on screen, with its order and ticks. That is why adding,
  // removing and moving tasks only have to change the list.
  group.ClearTasks();
  for (int i = 0; i < lbTasks->count(); ++i) {
    const QListWidgetItem *item = lbTasks->item(i);
    group.AddTask(item->text(), item->checkState() == Qt::Checked);
  }
}

// The display time matters for the two modes that are tested here and is hidden for the others.
void TStarterWindow::ShowStatusPanel() {
  const int mode = StatusButtons->checkedId();
  paStat->setVisible(mode == swCloseAutomatic || mode == swPromptOnErrors);
}

// The delay can be set only with parallel processing. The tick follows from the seconds: 0 clears
// it and 20 sets it, so reDelay needs its value before this call. Switching parallel processing
// off disables the two controls but does not clear the number.
void TStarterWindow::UpdateDelayControls() {
  cbDelay->setEnabled(cbParallel->isChecked());
  cbDelay->setChecked(reDelay->value() > 0);
  reDelay->setEnabled(cbDelay->isEnabled() && cbDelay->isChecked());
}

// Runs at each change of the text, so the button follows the typing and becomes usable once the
// path names an existing folder.
void TStarterWindow::UpdateLogButton() {
  const QString dir = edLogDir->text().trimmed();
  bbShowCvLog->setEnabled(!dir.isEmpty() && QFileInfo(dir).isDir());
}

void TStarterWindow::SelectTasks() {
  QString dir = F.Settings.LastDir.isEmpty() ? F.JobDir : F.Settings.LastDir;
  const QStringList files = QFileDialog::getOpenFileNames(
      this, _("Select backup task"), dir,
      _("Backup tasks") + QStringLiteral(" (*.buj);;") + _("all") + QStringLiteral(" (*)"));
  // A cancelled file dialog returns an empty list, and AddTasks then does nothing.
  AddTasks(files);
}

// The new tasks start ticked and are in the list only until StoreGroup takes them over. LastDir
// ends up as the folder of the last file and is where the next selection starts.
void TStarterWindow::AddTasks(const QStringList &Files) {
  for (const QString &file : Files) {
    auto *item = new QListWidgetItem(file, lbTasks);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
    F.Settings.LastDir = QFileInfo(file).absolutePath();
  }
}

void TStarterWindow::bbRemTaskClick() {
  const int row = lbTasks->currentRow();
  if (row < 0) return;
  // takeItem() hands the item over to the caller, so it has to be deleted here.
  delete lbTasks->takeItem(row);
  // The selection stays at the same row or moves to the new last one: with three tasks, removing
  // row 2 selects row 1, so repeated clicks go on removing.
  if (lbTasks->count() > 0) lbTasks->setCurrentRow(qMin(row, lbTasks->count() - 1));
}

void TStarterWindow::MoveTask(int Delta) {
  const int row = lbTasks->currentRow();
  const int to = row + Delta;
  // The test of row is needed besides those of the target: with nothing selected, row is -1 and a
  // move down would give the valid target 0.
  if (row < 0 || to < 0 || to >= lbTasks->count()) return;
  // The same item is taken out and put back, so it keeps its tick.
  QListWidgetItem *item = lbTasks->takeItem(row);
  lbTasks->insertItem(to, item);
  lbTasks->setCurrentRow(to);
}

void TStarterWindow::bbNewGroupClick() {
  QString name;
  if (!AskText(_("Add new group"), _("Name:"), name)) return;
  name = name.trimmed();
  if (name.isEmpty() || !AcceptableGroupName(name)) return;
  // The controls are about to be overwritten by ShowGroup, so the edits of the group on display
  // are saved first, also for the case that the name exists already.
  StoreGroup();
  const int existing = IndexOfGroup(F.Settings.Groups, name);
  if (existing < 0) {
    TTaskProperties group(name);
    // Taken before push_back, so the number equals the position the new group gets.
    group.Index = int(F.Settings.Groups.size());
    F.Settings.Groups.push_back(group);
    FillGroupCombo();
    ShowGroup(int(F.Settings.Groups.size()) - 1);
  } else if (Confirm(SafeFormat(_("Group \"%s\" already exists - Edit?"),
                                {F.Settings.Groups[size_t(existing)].Desc}))) {
    ShowGroup(existing);
  }
}

// Reports a refused name itself, so both callers can simply stop.
bool TStarterWindow::AcceptableGroupName(const QString &Name) {
  // A group name travels as one argument of the shortcuts and scheduled
  // tasks that start it; a quote or a control character would break it.
  if (!IsUnsafeArgumentText(Name)) return true;
  ShowError(SafeFormat(_("\"%s\" contains invalid characters (%s)!"),
                       {Name, _("quotes and control characters")}));
  return false;
}

// The new list is built beside the old one, so cancelling or a single refused name leaves the
// groups as they are. EditGroupList has to deliver origins that are valid indexes of the old
// groups, as they are used unchecked.
void TStarterWindow::bbEditGroupsClick() {
  StoreGroup();
  QStringList names;
  for (const TTaskProperties &group : F.Settings.Groups) names << group.Desc;
  QList<int> origins;
  if (!EditGroupList(names, origins)) return;
  for (const QString &name : names)
    if (!AcceptableGroupName(name)) return;
  TGroupList groups;
  for (int i = 0; i < names.size() && i < origins.size(); ++i) {
    // The whole old group is copied and only its name replaced. When A is deleted from A, B, C and
    // C moved up, the names are C, B and the origins 2, 1, so each name finds its tasks again.
    TTaskProperties group = F.Settings.Groups[size_t(origins.at(i))];
    group.Desc = names.at(i);
    groups.push_back(group);
  }
  // Finds the new place of the group on display. In the example above with B shown, index 1 is
  // found at position 1. A deleted group gives -1, and the first group is shown instead.
  const int shown = origins.indexOf(F.TaskIndex);
  if (groups.empty()) groups.push_back(TTaskProperties(_("New group")));
  F.Settings.Groups = std::move(groups);
  // No group counts as shown until ShowGroup has filled the controls, so the old values cannot be
  // stored in a group of the new list.
  F.TaskIndex = -1;
  FillGroupCombo();
  ShowGroup(qMax(0, shown));
}

// Works out where the log of a task lies: a name from the task file, its placeholders, then a
// folder for a relative name. An empty result means that the task file is missing. The log
// directory is read from the edit, so it counts before it has been stored in the group.
QString TStarterWindow::TaskLogName(const QString &TaskFile) const {
  if (TaskFile.isEmpty() || !QFileInfo::exists(TaskFile)) return QString();
  const TMemIniFile ini(TaskFile);
  QString name = ini.ReadString(QStringLiteral("Global"), QStringLiteral("LogName"), QString());
  if (name.isEmpty()) {
    // A task without a log name of its own uses the main program's: "/opt/corvane/corvane" gives
    // "corvane.log".
    name = QFileInfo(F.CvPath.isEmpty() ? QStringLiteral("Corvane") : F.CvPath).completeBaseName() +
           QStringLiteral(".log");
  } else {
    name = ReplaceIgnoringCase(name, QStringLiteral("%taskname%"),
                               QFileInfo(TaskFile).completeBaseName());
    QString dest =
        ini.ReadString(QStringLiteral("Global"), QStringLiteral("Destination"), QString());
    // The destination is resolved only when the name begins with it and its volume can be reached.
    // Otherwise dest is passed on as it was read from the task file.
    if (name.startsWith(QStringLiteral("%dest%"), Qt::CaseInsensitive) &&
        IsVolumePathAvailable(dest)) {
      const int count = ini.ReadInteger(QStringLiteral("Global"), QStringLiteral("BackupCount"), 1);
      const QString volume =
          ini.ReadString(QStringLiteral("Dir000"), QStringLiteral("Volume"), QString());
      dest = ExpandTaskPlaceholders(ResolveVolumePath(dest, false), volume, count);
    }
    name = ReplaceLogPlaceholders(name, dest, QDateTime::currentDateTime());
  }
  // A name that still begins with "%dest%" could not be resolved. Putting a folder in front would
  // give a false path, so it is returned as it is, and bbShowCvLogClick asks for the file when it
  // finds none of that name.
  if (QDir::isAbsolutePath(name) || name.startsWith(QStringLiteral("%dest%"), Qt::CaseInsensitive))
    return name;
  const QString logDir = edLogDir->text().trimmed();
  // An existing log directory comes first, then the folder of the settings file. The slash after
  // GetLogDir() makes absolutePath() return that directory itself: "/var/log/" gives "/var/log",
  // while "/var/log" would give "/var".
  const QString folder =
      !logDir.isEmpty() && QFileInfo(logDir).isDir()
          ? logDir
          : QFileInfo(F.IniName.isEmpty() ? GetLogDir() + u'/' : F.IniName).absolutePath();
  return QDir(folder).filePath(name);
}

// Returns the program and its arguments as separate entries, so spaces in a path need no quoting.
// The log directory comes from the stored group, not from the edit, which is why bbEditClick calls
// StoreGroup first.
QStringList TStarterWindow::EditTaskCommand(const QString &TaskFile) const {
  QStringList command{F.CvPath, QStringLiteral("-startapp:cvstarter")};
  if (F.TaskIndex >= 0 && F.TaskIndex < int(F.Settings.Groups.size())) {
    const QString logDir = F.Settings.Groups[size_t(F.TaskIndex)].AltLogDir;
    if (!logDir.isEmpty()) command << QStringLiteral("-logdir:") + logDir;
  }
  command << TaskFile << QStringLiteral("-edit");
  return command;
}

void TStarterWindow::bbEditClick() {
  StoreGroup();
  if (lbTasks->count() == 0) {
    ShowError(_("No backup tasks specified!"));
    return;
  }
  if (lbTasks->currentRow() < 0) lbTasks->setCurrentRow(0);
  const TTaskProperties &group = F.Settings.Groups[size_t(F.TaskIndex)];
  QString error;
  // Disabled while the started program is waited for, so that a second click cannot start another
  // one.
  bbEdit->setEnabled(false);
  const int result = F.Runner.RunAsUserAndWait(
      group.User, EditTaskCommand(lbTasks->currentItem()->text()), true, error);
  bbEdit->setEnabled(true);
  // Cancelling is the user's own choice and is not reported as an error.
  if (result != 0 && result != RunCancelled) ShowError(error);
}

void TStarterWindow::bbStartClick() {
  // The run works on the stored group by its index, so the edits have to be in the settings and in
  // the file before it starts.
  SaveAll();
  F.RunGroup(F.TaskIndex, true);
}

void TStarterWindow::bbStartAppClick() {
  StoreGroup();
  // A local copy of the group's account is offered in the dialog. An account chosen there applies
  // to this one start and leaves the group unchanged.
  QString account;
  if (F.TaskIndex >= 0) account = F.Settings.Groups[size_t(F.TaskIndex)].User;
  QStringList argv;
  if (!FAppDialog->Execute(account, argv)) return;
  QString user, domain;
  SplitAccount(account, user, domain);
  try {
    TProcessHandle process = StartProcessAsUser(user, domain, QString(), argv, QString(), true);
  } catch (const EProcessError &e) {
    ShowError(SafeFormat(_("Error starting application: %s"), {e.Message()}));
  }
}

QString TStarterWindow::GroupNames() const {
  QStringList names;
  for (const TTaskProperties &group : F.Settings.Groups) names << group.Desc;
  return names.join(u',');
}

// Each option brings its own leading space, so the text can be followed by more arguments: with
// the path "/etc/cv.ini" it is " -ini:/etc/cv.ini -logmode:1", without a path " -logmode:1". The
// log mode makes runs started by a shortcut or a schedule leave a log.
QString TStarterWindow::PresetOptions() const {
  QString options;
  if (!F.AIniPath.isEmpty()) options += QStringLiteral(" -ini:") + F.AIniPath;
  return options + QStringLiteral(" -logmode:1");
}

void TStarterWindow::bbDesktopClick() {
  // The dialog is offered the names of the stored groups. StoreGroup also keeps the current edits,
  // although the file is not written here.
  StoreGroup();
  QString name, args = PresetOptions();
  if (!FShortcut->Execute(_("Create Desktop shortcut"), _("Name of shortcut:"), true, GroupNames(),
                          name, args, _("OK")))
    return;
  const QString desktop = DesktopDir.isEmpty() ? GetDesktopFolder() : DesktopDir;
  const QString link = QDir(desktop).filePath(name.trimmed() + QStringLiteral(".lnk"));
  // The test uses the name that ShellLinkFileName gives for the link, not the ".lnk" name itself.
  // Declining the question leaves the existing shortcut untouched.
  if (QFileInfo::exists(ShellLinkFileName(link)) &&
      !Confirm(SafeFormat(_("Replace existing desktop shortcut \"%s\"?"), {name})))
    return;
  QDir().mkpath(desktop);
  const int32_t rc =
      CreateShellLink(link, StarterPath, args, QFileInfo(StarterPath).absolutePath(), name, false);
  // A result other than 0 is a system error code, whose text is added to the message. The desktop
  // is refreshed after a success.
  if (rc != 0)
    ShowError(_("Error creating desktop shortcut!") + QStringLiteral("\n") +
              SystemErrorMessage(rc));
  else
    RefreshDesktop();
}

// Connects when first needed and tries again at each call until the wizard has a scheduler, so a
// service that starts later is still found. The wizard gets a bare pointer, which FScheduler has
// to keep alive as long as the wizard uses it. A failure has already been shown to the user when
// false is returned.
bool TStarterWindow::SchedulerAvailable() {
  if (!FWizard->IsAvailable()) {
    FSchedulerStatus = ConnectTaskScheduler(FScheduler);
    if (FSchedulerStatus == 0 && FScheduler) FWizard->InitTaskScheduler(FScheduler.get());
  }
  if (FWizard->IsAvailable()) return true;
  ShowError(TTaskScheduleDialog::TaskSchedulerErrorText(FSchedulerStatus));
  return false;
}

void TStarterWindow::bbNewWinTaskClick() {
  if (!SchedulerAvailable()) return;
  StoreGroup();
  QString name, args = PresetOptions();
  if (!FShortcut->Execute(_("Create scheduled task"), _("Name of task:"), false, GroupNames(), name,
                          args, _("Next")))
    return;
  int result;
  bool retry = false;
  // The wizard is opened again as long as it returns srRetry, with the same name and arguments.
  // The last argument is false for the first pass and true for the repeats.
  do {
    result = FWizard->Execute(-1, paStarter, F.JobDir, name.trimmed(), args, retry);
    retry = true;
  } while (result == srRetry);
}

void TStarterWindow::bbEditWinTaskClick() {
  if (!SchedulerAvailable()) return;
  StoreGroup();
  const int result = FWizard->Execute(0, paStarter, F.JobDir, QString(), GroupNames(), false);
  // With no task to edit, the user may go on to create one. bbNewWinTaskClick checks the scheduler
  // again, but the wizard is connected by now, so that check passes at once.
  if (result == srNoStarterTask &&
      Confirm(SafeFormat(_("No scheduled tasks using %s found!\nCreate new task?"),
                         {QStringLiteral("CvStarter")})))
    bbNewWinTaskClick();
}

// The box has already changed when this runs. Ticking it opens the dialog on a copy with Enabled
// set, so that cancelling leaves the settings alone, and the setChecked call then takes the tick
// back. Clearing it just switches the mail off and keeps the server, recipients and the rest for
// later.
void TStarterWindow::cbMailClick() {
  TStarterMailData &mail = F.Settings.MailData;
  if (cbMail->isChecked() && !mail.Enabled) {
    TStarterMailData edited = mail;
    edited.Enabled = true;
    if (FMailDialog->Execute(_("Send mail on errors"), false, edited)) mail = edited;
    cbMail->setChecked(mail.Enabled);
  } else {
    mail.Enabled = cbMail->isChecked();
  }
}

void TStarterWindow::MailBtnClick() {
  // The settings themselves can be passed, as Execute changes the record only on OK. The tick is
  // renewed because the dialog has its own box for it.
  if (FMailDialog->Execute(_("Send mail on errors"), false, F.Settings.MailData))
    cbMail->setChecked(F.Settings.MailData.Enabled);
}

void TStarterWindow::SelectLogDir() {
  QString dir = edLogDir->text().trimmed();
  // Climbs to the nearest folder that exists: when only "/logs" is there, "/logs/a/b" becomes
  // "/logs". A root that does not exist is its own parent, and the comparison ends the loop there
  // with an empty text, for which the folder of the settings file is used.
  while (!dir.isEmpty() && !QFileInfo(dir).isDir()) {
    const QString up = QFileInfo(dir).absolutePath();
    dir = up == dir ? QString() : up;
  }
  if (dir.isEmpty()) dir = QFileInfo(F.IniName).absolutePath();
  if (SelectFolder(_("Select log directory"), false, false, QString(), dir)) edLogDir->setText(dir);
}

// Shows the log of the selected task. TaskLogName supplies the expected place, and when nothing is
// there the user can pick a file, starting in the expected folder or, if that is missing too, in
// AppPath.
void TStarterWindow::bbShowCvLogClick() {
  if (!lbTasks->currentItem()) return;
  QString log = TaskLogName(lbTasks->currentItem()->text());
  if (log.isEmpty()) {
    ShowError(_("Log not available"));
    return;
  }
  if (!QFileInfo::exists(log)) {
    const QString folder = QFileInfo(log).absolutePath();
    log = QFileDialog::getOpenFileName(
        this, _("Select log file"), QFileInfo(folder).isDir() ? folder : F.AppPath,
        _("Log files") + QStringLiteral(" (*.log);;") + _("all") + QStringLiteral(" (*)"));
    if (log.isEmpty()) return;
  }
  ShowTextFile(
      F.ProgVersName, log, _("Previous section"), _("Next section"), QStringLiteral("Corvane -"),
      _("Previous error"), _("Next error"), QStringLiteral("  *** "),
      _("Log files") + QStringLiteral("|*.log|") + _("all") + QStringLiteral("|*"), QPoint(), 0,
      stModal, ShowDlgButtons({sbOpen, sbPrint, sbSearch, sbSection, sbError, sbFont, sbCodepage}),
      LoadPrinterSettings(F.MainIniName, QStringLiteral("Printer")));
}

void TStarterWindow::bbInfoClick() {
  // At the panel of the group's settings, as the window's other boxes.
  ShowInfoMsgAt(rgStatus->mapToGlobal(QPoint(30, 0)), ProgramInfoText(F.CvPath, F.ProgVersDate, 3));
}

void TStarterWindow::bbHelpClick() { ShowHelpTopic(QStringLiteral("cv-starter.html")); }

void TStarterWindow::keyPressEvent(QKeyEvent *e) {
  // Only F1 without a modifier opens the help; other keys and combinations go on to QWidget.
  if (e->key() == Qt::Key_F1 && e->modifiers() == Qt::NoModifier) {
    bbHelpClick();
    return;
  }
  QWidget::keyPressEvent(e);
}

void TStarterWindow::bbShowLogClick() {
  // Tested at the click and not when the window opens, because a run started from this window may
  // have created the log since.
  if (!QFileInfo::exists(F.LogName)) {
    ShowError(_("Log file not found: ") + F.LogName);
    return;
  }
  ShowTextFile(
      windowTitle(), F.LogName, _("Previous section"), _("Next section"),
      QStringLiteral("CvStarter"), _("Previous error"), _("Next error"), QStringLiteral("  *** "),
      _("Log files") + QStringLiteral("|*.log|") + _("all") + QStringLiteral("|*"), QPoint(), 0,
      stShow, ShowDlgButtons({sbOpen, sbPrint, sbSearch, sbSection, sbError, sbCodepage}),
      LoadPrinterSettings(F.MainIniName, QStringLiteral("Printer")));
}
