// The scheduled-task wizard: its pages, their controls and the page flow.
// What Execute does with them is in TaskScheduleDlgRun.cpp.

#include "TaskScheduleDlg.h"

#include "AdvancedScheduleDlg.h"
#include "BackupConsts.h"
#include "CvUtilsUi.h"
#include "DialogTypes.h"
#include "EditFileListDlg.h"
#include "ErrorActionDlg.h"
#include "ExtSysUtils.h"
#include "IconButtons.h"
#include "ImageLoader.h"
#include "MemoDlg.h"
#include "PathUtils.h"
#include "ShellDirDlg.h"
#include "ShowMessageDlg.h"
#include "StringUtils.h"
#include "SvgIconList.h"
#include "Translation.h"
#include "WinApiUtils.h"
#include "WinUtils.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

// Positions in imlGlyphs. The order must match the list of icon names in the constructor, since
// the buttons pass these values as image indexes.
enum TGlyph { glHelp, glBack, glNext, glCancel, glEdit, glFolder, glGear, glReset, glOk };
// Page numbers in pcSteps. The same numbers index StartDates, StartTimes and AdvancedButtons,
// because CreateSchedulePage adds one entry to each of them per step, in this order.
enum TStep { stDaily, stWeekly, stMonthly, stOnce, stEvent };

// Six kinds share five pages: logon and waking up both lead to stEvent, and so does -1, the id
// reported when no kind is checked.
TStep StepOf(int kind) {
  switch (kind) {
    case skDaily: return stDaily;
    case skWeekly: return stWeekly;
    case skMonthly: return stMonthly;
    case skOneTime: return stOnce;
    default: return stEvent;
  }
}

// The first item becomes current while the box is filled. Callers connect their handlers
// afterwards, so this change does not reach them.
QComboBox *NewCombo(QWidget *parent, const char *name, const QStringList &items) {
  auto *box = new QComboBox(parent);
  box->setObjectName(QLatin1String(name));
  box->addItems(items);
  return box;
}

// A new spin box holds 0, and setting the range moves it to the nearest limit: with 2 to 99 it
// starts at 2.
QSpinBox *NewSpin(QWidget *parent, const char *name, int minimum, int maximum) {
  auto *spin = new QSpinBox(parent);
  spin->setObjectName(QLatin1String(name));
  spin->setRange(minimum, maximum);
  return spin;
}

QCheckBox *NewCheck(QWidget *parent, const char *name, const QString &caption) {
  auto *box = new QCheckBox(caption, parent);
  box->setObjectName(QLatin1String(name));
  return box;
}

// The items can be ticked but not selected, so the check state is the only choice they hold. The
// row number of an item later becomes its bit number in the masks of ScheduleSettings.
QListWidget *NewCheckList(QWidget *parent, const char *name, const QStringList &items) {
  auto *list = new QListWidget(parent);
  list->setObjectName(QLatin1String(name));
  for (const QString &text : items) {
    auto *item = new QListWidgetItem(text, list);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  return list;
}

}  // namespace

// The icon list has to exist before the pages are created, as their buttons take it. The wake
// query and the advanced settings get their defaults here, so both are usable even if nothing is
// loaded into the dialog.
TTaskScheduleDialog::TTaskScheduleDialog(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("TaskScheduleDialog"));
  setWindowTitle(_("Scheduled Task Wizard"));
  imlGlyphs = new TSvgIconList(
      {QStringLiteral("help"), QStringLiteral("goto-prev-sect"), QStringLiteral("goto-next-sect"),
       QStringLiteral("cancel"), QStringLiteral("edit"), QStringLiteral("dir-sel"),
       QStringLiteral("gear-blue"), QStringLiteral("arrow-rev-green"), QStringLiteral("ok")},
      16, this);
  LoadDefaultSvgIcons({imlGlyphs});
  wut = DefaultWakeQuery();
  AdvSet = DefaultAdvancedSettings(QDateTime::currentDateTime());

  auto *main = new QVBoxLayout(this);
  pcPages = new QStackedWidget(this);
  pcPages->setObjectName(QStringLiteral("pcPages"));
  tsProgram = CreateSettingsPage();
  tsSchedule = CreateSchedulePage();
  tsUser = CreateAccountPage();
  pcPages->addWidget(tsProgram);
  pcPages->addWidget(tsSchedule);
  pcPages->addWidget(tsUser);
  main->addWidget(pcPages, 1);

  auto *buttons = new QHBoxLayout;
  btnHelp = NewDialogButton(this, "btnHelp", _("Help"), imlGlyphs, glHelp, mrNone);
  // Back and Next carry mrNone because they change pages. The wizard is finished by NextClick,
  // which calls done on the last page.
  btnBack = NewDialogButton(this, "btnBack", _("Back"), imlGlyphs, glBack, mrNone);
  btnNext = NewDialogButton(this, "btnNext", _("Next"), imlGlyphs, glNext, mrNone);
  btnNext->SetDefault(true);
  btnCancel = NewDialogButton(this, "btnCancel", _("Cancel"), imlGlyphs, glCancel, mrCancel);
  btnCancel->SetCancel(true);
  buttons->addWidget(btnHelp);
  buttons->addStretch(1);
  buttons->addWidget(btnBack);
  buttons->addWidget(btnNext);
  buttons->addWidget(btnCancel);
  main->addLayout(buttons);
  connect(btnHelp, &QAbstractButton::clicked, this,
          [] { ShowHelpTopic(QStringLiteral("cv-sched.html")); });
  connect(btnBack, &QAbstractButton::clicked, this, [this] { BackClick(); });
  connect(btnNext, &QAbstractButton::clicked, this, [this] { NextClick(); });
  setMinimumWidth(620);
}

TTaskScheduleDialog::~TTaskScheduleDialog() = default;

// ---- Settings page ------------------------------------------------------------

QWidget *TTaskScheduleDialog::CreateSettingsPage() {
  auto *page = new QWidget(this);
  page->setObjectName(QStringLiteral("tsProgram"));
  auto *grid = new QGridLayout(page);
  // Counts the grid rows; it is advanced with the last widget of a row, so a new widget in the
  // same row must go before that increment.
  int row = 0;
  laTasks = new QLabel(page);
  grid->addWidget(laTasks, row++, 0, 1, 4);
  edTasks = new QLineEdit(page);
  edTasks->setObjectName(QStringLiteral("edTasks"));
  btnEditTasks = NewDialogButton(page, "btnEditTasks", _("Edit task list"), imlGlyphs, glEdit, 0);
  grid->addWidget(edTasks, row, 0, 1, 3);
  grid->addWidget(btnEditTasks, row++, 3);

  grid->addWidget(new QLabel(_("Start in (optional)"), page), row++, 0, 1, 4);
  edStartIn = new QLineEdit(page);
  edStartIn->setObjectName(QStringLiteral("edStartIn"));
  btnStartIn = NewDialogButton(page, "btnStartIn", QString(), imlGlyphs, glFolder, 0);
  btnStartIn->setMinimumWidth(0);
  btnStartIn->setToolTip(_("Select backup directory"));
  grid->addWidget(edStartIn, row, 0, 1, 3);
  grid->addWidget(btnStartIn, row++, 3);

  grid->addWidget(new QLabel(_("Ini file (optional)"), page), row++, 0, 1, 4);
  edIniFile = new QLineEdit(page);
  edIniFile->setObjectName(QStringLiteral("edIniFile"));
  grid->addWidget(edIniFile, row++, 0, 1, 4);

  grid->addWidget(new QLabel(_("Status window"), page), row, 0);
  cbxPrompt = NewCombo(page, "cbxPrompt",
                       {_("Wait for prompt"), _("Close automatically"), _("Not visible"),
                        _("Wait only on errors"), _("Not visible except on errors")});
  grid->addWidget(cbxPrompt, row, 1);
  grid->addWidget(new QLabel(_("Close after:"), page), row, 2);
  speCloseAfter = NewSpin(page, "speCloseAfter", 1, 99);
  grid->addWidget(speCloseAfter, row++, 3);

  grid->addWidget(new QLabel(_("Process priority"), page), row, 0);
  cbxPriority = NewCombo(page, "cbxPriority", {_("Normal"), _("Low"), _("High")});
  grid->addWidget(cbxPriority, row, 1);
  grid->addWidget(new QLabel(_("Log mode"), page), row, 2);
  cbxLogMode = NewCombo(page, "cbxLogMode", {_("As in task"), _("Short"), _("Long"), _("Verbose")});
  grid->addWidget(cbxLogMode, row++, 3);

  cbParallel = NewCheck(page, "cbParallel", _("Parallel processing of tasks"));
  cbNoSplash = NewCheck(page, "cbNoSplash", _("No splash screen"));
  grid->addWidget(cbParallel, row, 0, 1, 2);
  grid->addWidget(cbNoSplash, row++, 2, 1, 2);

  grid->addWidget(new QLabel(_("Subsequent action"), page), row, 0);
  cbxSubAction =
      NewCombo(page, "cbxSubAction",
               {_("None"), _("Standby"), _("Hibernate"), _("Logoff"), _("Shutdown"), _("Restart")});
  grid->addWidget(cbxSubAction, row, 1);
  btnErrorActions =
      NewDialogButton(page, "btnErrorActions", _("Error handling"), imlGlyphs, glGear, 0);
  grid->addWidget(btnErrorActions, row++, 2, 1, 2);

  auto *userLabel = new QHBoxLayout;
  userLabel->addWidget(new QLabel(_("User defined parameters"), page));
  userLabel->addWidget(new QLabel(_("(optional)"), page));
  userLabel->addStretch(1);
  grid->addLayout(userLabel, row++, 0, 1, 4);
  edUserParams = new QLineEdit(page);
  edUserParams->setObjectName(QStringLiteral("edUserParams"));
  grid->addWidget(edUserParams, row++, 0, 1, 4);
  grid->addWidget(new QLabel(_("Command line parameters"), page), row++, 0, 1, 4);
  edCmdLine = new QLineEdit(page);
  edCmdLine->setObjectName(QStringLiteral("edCmdLine"));
  edCmdLine->setReadOnly(true);
  grid->addWidget(edCmdLine, row++, 0, 1, 4);
  // Here row is the first unused one, and it takes the spare height so that the rows above stay
  // together at the top.
  grid->setRowStretch(row, 1);

  // textEdited reports typing only, not setText. ShowTasks can therefore put a mere count into the
  // field without overwriting the real list in FTasks.
  connect(edTasks, &QLineEdit::textEdited, this, [this](const QString &text) { FTasks = text; });
  connect(btnEditTasks, &QAbstractButton::clicked, this, [this] { EditTaskList(); });
  connect(btnStartIn, &QAbstractButton::clicked, this, [this] { SelectStartFolder(); });
  connect(btnErrorActions, &QAbstractButton::clicked, this, [this] { EditErrorActions(); });
  // The prompt also decides whether the closing time applies, so it has a handler of its own; the
  // controls connected below only change the preview.
  connect(cbxPrompt, &QComboBox::currentIndexChanged, this, [this] {
    EnableCloseAfter();
    RefreshPreview();
  });
  for (QComboBox *box : {cbxPriority, cbxLogMode, cbxSubAction})
    connect(box, &QComboBox::currentIndexChanged, this, [this] { RefreshPreview(); });
  connect(speCloseAfter, &QSpinBox::valueChanged, this, [this] { RefreshPreview(); });
  for (QCheckBox *box : {cbNoSplash, cbParallel})
    connect(box, &QCheckBox::toggled, this, [this] { RefreshPreview(); });
  return page;
}

// Compares the row of the combo box with TJobPrompt values, so the captions in CreateSettingsPage
// must follow the order of that enumeration. The number is kept while the field is disabled.
void TTaskScheduleDialog::EnableCloseAfter() {
  const int prompt = cbxPrompt->currentIndex();
  speCloseAfter->setEnabled(prompt == jpCloseAutomatically || prompt == jpWaitOnErrors);
}

// Collects the job from the controls for the preview and for CheckSettingsPage. The task list
// comes from FTasks instead of edTasks, which may show just a count, and the error actions come
// from ActErr, which has no control on the page. The start folder is not part of the result.
TJobSettings TTaskScheduleDialog::JobSettings() const {
  TJobSettings job;
  job.Action = CvAction;
  job.Tasks = FTasks;
  job.NoSplash = cbNoSplash->isChecked();
  job.Parallel = cbParallel->isChecked();
  // A combo box without a current row reports -1, which is raised to 0 before the cast to the
  // enumeration.
  job.Prompt = TJobPrompt(qMax(0, cbxPrompt->currentIndex()));
  job.CloseAfter = speCloseAfter->value();
  job.ErrActions = ActErr;
  job.Priority = TJobPriority(qMax(0, cbxPriority->currentIndex()));
  job.IniFile = edIniFile->text();
  job.LogMode = cbxLogMode->currentIndex();
  job.EndAction = TJobEndAction(qMax(0, cbxSubAction->currentIndex()));
  job.UserParameters = edUserParams->text().trimmed();
  return job;
}

// Loads a job into the page, the reverse of JobSettings. The signals are blocked because each
// change would otherwise rebuild the preview from a mixture of old and new values.
void TTaskScheduleDialog::SetJobControls(const TJobSettings &Job) {
  const QSignalBlocker b1(cbxPrompt), b2(cbxPriority), b3(cbxLogMode), b4(cbxSubAction),
      b5(speCloseAfter), b6(cbNoSplash), b7(cbParallel);
  FTasks = Job.Tasks;
  cbNoSplash->setChecked(Job.NoSplash);
  cbParallel->setChecked(Job.Parallel);
  cbxPrompt->setCurrentIndex(Job.Prompt);
  speCloseAfter->setValue(Job.CloseAfter);
  ActErr = Job.ErrActions;
  cbxPriority->setCurrentIndex(Job.Priority);
  edIniFile->setText(Job.IniFile);
  cbxLogMode->setCurrentIndex(Job.LogMode);
  cbxSubAction->setCurrentIndex(Job.EndAction);
  edUserParams->setText(Job.UserParameters);
  // With the signals blocked, the dependent parts have to be brought up to date by hand, once all
  // values are in place.
  EnableCloseAfter();
  ShowTasks();
  RefreshPreview();
}

// Shows FTasks in the edit field without changing it. One entry appears as text; with three
// entries the field shows their count and the tooltip lists them, one per line.
void TTaskScheduleDialog::ShowTasks() {
  const QStringList entries = TaskListEntries(FTasks);
  const bool several = entries.size() > 1;
  edTasks->setText(several ? SafeFormat(_("%u selected tasks"), {int(entries.size())}) : FTasks);
  edTasks->setToolTip(several ? entries.join(QLatin1Char('\n')) : QString());
  const bool fixedList =
      CvAction == paSchedule || CvAction == paStarter || CvAction == paCvMailBackup;
  // A count must not be edited, as typing would replace the whole list in FTasks with that text.
  // For the three actions above, even a single entry is locked.
  edTasks->setReadOnly(fixedList || several);
}

// Rebuilds the read-only command line from the present controls, then adjusts the button for error
// handling. It only reads the settings, so it may be called at any time once the page exists.
void TTaskScheduleDialog::RefreshPreview() {
  const QString text = BuildJobOptions(JobSettings(), false).trimmed();
  edCmdLine->setText(text);
  // The tooltip repeats the command line only if it is too long for the field; 8 pixels are
  // allowed for the space around the text.
  const bool wide = edCmdLine->fontMetrics().horizontalAdvance(text) > edCmdLine->width() - 8;
  edCmdLine->setToolTip(_("Fixed parameters") + (wide ? QStringLiteral(": ") + text : QString()));
  // Error handling applies to a subsequent action, so the button is off for "None". ActErr keeps
  // its value meanwhile, and choosing an action again brings back the earlier selection.
  const int action = cbxSubAction->currentIndex();
  btnErrorActions->setEnabled(action > jeNone);
  btnErrorActions->setToolTip(
      action > jeNone ? SafeFormat(_("Disable %s on errors"), {cbxSubAction->currentText()})
                      : QString());
}

// Lets the user edit the entries of FTasks in a separate list. The work is done on a copy, so a
// cancelled edit changes nothing; on success the entries are joined with commas again and
// ShowTasks decides how to display them.
void TTaskScheduleDialog::EditTaskList() {
  QStringList list;
  for (const QString &entry : TaskListEntries(FTasks)) list << TaskListEntry(entry);
  QString filter;
  switch (CvAction) {
    case paRestore: filter = _("Restore tasks"); break;
    case paCleanup: filter = _("Cleanup tasks"); break;
    case paVerify: filter = _("Verify tasks"); break;
    default: filter = _("Backup tasks"); break;
  }
  // The filter is a caption and a pattern separated by "|". Actions without a case above use the
  // backup caption, but the extension still comes from the action itself.
  filter += QStringLiteral("|*") + ActionExtension(CvAction);
  if (!EditFileList(BottomLeftPos(btnEditTasks), _("Edit task list"), laTasks->text() + u':',
                    SafeFormat(_("%s task"), {ActionText}), FPath, filter, list,
                    TEditOptions{eoAdd, eoDelete, eoEdit, eoOrder}))
    return;
  FTasks = list.join(QLatin1Char(','));
  ShowTasks();
}

void TTaskScheduleDialog::SelectStartFolder() {
  // An empty field starts the selection in the parent of the program path. The variable also
  // receives the chosen folder, and after a cancelled selection the field stays as it was.
  QString dir = edStartIn->text().isEmpty() ? GetParentDir(ProgramPath()) : edStartIn->text();
  if (!SelectFolderEx(_("Select backup directory"), true, false, false, dir, dir)) return;
  edStartIn->setText(dir);
  edStartIn->setToolTip(dir);
}

void TTaskScheduleDialog::EditErrorActions() {
  // The selection works on a copy, so ActErr and the preview change only when it is confirmed.
  qint32 mask = ActErr;
  if (SelectErrorActions(BottomRightPos(btnErrorActions), cbxSubAction->currentText(), mask)) {
    ActErr = mask;
    RefreshPreview();
  }
}

// ---- Schedule page ----------------------------------------------------------------

QWidget *TTaskScheduleDialog::NewStep(const QString &Title, QWidget *Content) {
  // Wraps the controls of a step in a titled box with its own "Advanced settings" button. The
  // caller must add the box to pcSteps, and the steps must be created in TStep order, because the
  // button is appended to AdvancedButtons and found there by step number. The buttons of all steps
  // edit the same AdvSet, so these settings do not depend on the kind of schedule.
  auto *box = new QGroupBox(Title, pcSteps);
  auto *layout = new QVBoxLayout(box);
  layout->addWidget(Content, 1);
  auto *adv = NewDialogButton(box, "btnAdvanced", _("Advanced settings ..."), imlGlyphs, glGear, 0);
  AdvancedButtons << adv;
  auto *row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(adv);
  layout->addLayout(row);
  connect(adv, &QAbstractButton::clicked, this, [this] { EditAdvancedSchedule(AdvSet); });
  return box;
}

// Builds the choice of the schedule kind and one page of details per step. The steps have to be
// created in the order of TStep: their position in pcSteps and in the lists of date and time
// fields is what StepOf and the other methods use to find them. Initial values are not set here
// but by SetScheduleControls.
QWidget *TTaskScheduleDialog::CreateSchedulePage() {
  auto *page = new QWidget(this);
  page->setObjectName(QStringLiteral("tsSchedule"));
  auto *main = new QVBoxLayout(page);
  auto *top = new QHBoxLayout;
  laTrigger = new QLabel(page);
  laTrigger->setObjectName(QStringLiteral("laTrigger"));
  cbEnabled = NewCheck(page, "cbEnabled", _("Schedule enabled"));
  top->addWidget(laTrigger);
  top->addStretch(1);
  top->addWidget(cbEnabled);
  main->addLayout(top);
  auto *columns = new QHBoxLayout;
  rgCycle = new QGroupBox(_("Perform this task:"), page);
  rgCycle->setObjectName(QStringLiteral("rgCycle"));
  auto *kinds = new QVBoxLayout(rgCycle);
  CycleButtons = new QButtonGroup(this);
  const QString captions[] = {_("Daily"),         _("Weekly"),   _("Monthly"),
                              _("One time only"), _("On logon"), _("On waking up the computer")};
  // The id of a button is its schedule kind, which also selects the caption, so the captions must
  // follow the enumeration from skDaily, as 0, to skWakeUp.
  for (int i = skDaily; i <= skWakeUp; ++i) {
    auto *b = new QRadioButton(captions[i], rgCycle);
    b->setObjectName(QStringLiteral("rbCycle%1").arg(i));
    CycleButtons->addButton(b, i);
    kinds->addWidget(b);
  }
  kinds->addStretch(1);
  columns->addWidget(rgCycle);
  pcSteps = new QStackedWidget(page);
  pcSteps->setObjectName(QStringLiteral("pcSteps"));
  columns->addWidget(pcSteps, 1);
  main->addLayout(columns, 1);

  // The start date and time of each step; they are kept alike.
  const auto startRow = [this](QWidget *parent, QGridLayout *grid, int row, const QString &label) {
    auto *date = new QDateEdit(parent);
    // The size is read before the field is appended, so the names run from dpStart0 to dpStart4,
    // in step with the list index.
    date->setObjectName(QStringLiteral("dpStart%1").arg(StartDates.size()));
    date->setCalendarPopup(true);
    auto *time = new QTimeEdit(parent);
    time->setObjectName(QStringLiteral("tpStart%1").arg(StartTimes.size()));
    StartDates << date;
    StartTimes << time;
    // The event step passes no label, because its "Activate:" box already stands in the first
    // column of that row.
    if (!label.isEmpty()) grid->addWidget(new QLabel(label, parent), row, 0);
    grid->addWidget(date, row, 1);
    grid->addWidget(time, row, 2);
    connect(date, &QDateEdit::dateChanged, this, [this](const QDate &d) { DateChanged(d); });
    connect(time, &QTimeEdit::timeChanged, this, [this](const QTime &t) { TimeChanged(t); });
  };

  // Daily
  auto *daily = new QWidget;
  auto *g = new QGridLayout(daily);
  startRow(daily, g, 0, _("Start:"));
  rbEveryDay = new QRadioButton(_("Every day"), daily);
  rbEveryDay->setObjectName(QStringLiteral("rbEveryDay"));
  rbEveryNDays = new QRadioButton(_("Every"), daily);
  rbEveryNDays->setObjectName(QStringLiteral("rbEveryNDays"));
  // Starts at 2, since an interval of one day is what "Every day" stands for.
  speDays = NewSpin(daily, "speDays", 2, 99);
  g->addWidget(rbEveryDay, 1, 0, 1, 3);
  g->addWidget(rbEveryNDays, 2, 0);
  g->addWidget(speDays, 2, 1);
  g->addWidget(new QLabel(_("days"), daily), 2, 2);
  g->setRowStretch(3, 1);
  connect(rbEveryNDays, &QRadioButton::toggled, speDays, &QWidget::setEnabled);
  pcSteps->addWidget(NewStep(_("Daily"), daily));

  // Weekly
  auto *weekly = new QWidget;
  g = new QGridLayout(weekly);
  startRow(weekly, g, 0, _("Start:"));
  g->addWidget(new QLabel(_("Every"), weekly), 1, 0);
  speWeeks = NewSpin(weekly, "speWeeks", 1, 99);
  g->addWidget(speWeeks, 1, 1);
  g->addWidget(new QLabel(_("weeks"), weekly), 1, 2);
  auto *days = new QGridLayout;
  const QString dayNames[] = {_("Monday"), _("Tuesday"),  _("Wednesday"), _("Thursday"),
                              _("Friday"), _("Saturday"), _("Sunday")};
  for (int i = 0; i < 7; ++i) {
    QCheckBox *box = NewCheck(weekly, "cbDay", dayNames[i]);
    box->setObjectName(QStringLiteral("cbDay%1").arg(i));
    cbWeekDays << box;
    days->addWidget(box, i / 4, i % 4);
    // A weekly schedule needs at least one day. If Wednesday is the only day ticked and the user
    // clears it, the loop finds none left and ticks Monday; the signal from that ends at the first
    // test. While the dialog is not shown the rule is not applied.
    connect(box, &QCheckBox::toggled, this, [this](bool on) {
      if (on || !isVisible()) return;
      for (QCheckBox *b : cbWeekDays)
        if (b->isChecked()) return;
      cbWeekDays[0]->setChecked(true);
    });
  }
  g->addLayout(days, 2, 0, 1, 3);
  g->setRowStretch(3, 1);
  pcSteps->addWidget(NewStep(_("Weekly"), weekly));

  // Monthly
  auto *monthly = new QWidget;
  g = new QGridLayout(monthly);
  startRow(monthly, g, 0, _("Start:"));
  rbMonthDays = new QRadioButton(_("Days:"), monthly);
  rbMonthDays->setObjectName(QStringLiteral("rbMonthDays"));
  rbMonthOn = new QRadioButton(_("On:"), monthly);
  rbMonthOn->setObjectName(QStringLiteral("rbMonthOn"));
  QStringList dayItems;
  // Rows 0 to 30 are the days 1 to 31 and row 31 is "Last", which together fill the 32 bits of the
  // mask exactly.
  for (int d = 1; d <= 31; ++d) dayItems << QString::number(d);
  dayItems << _("Last");
  lbxDays = NewCheckList(monthly, "lbxDays", dayItems);
  lbxWeeks = NewCheckList(monthly, "lbxWeeks",
                          {_("First"), _("Second"), _("Third"), _("Fourth"), _("Last")});
  lbxWeekdays = NewCheckList(
      monthly, "lbxWeekdays",
      {dayNames[0], dayNames[1], dayNames[2], dayNames[3], dayNames[4], dayNames[5], dayNames[6]});
  g->addWidget(rbMonthDays, 1, 0);
  g->addWidget(rbMonthOn, 1, 1, 1, 2);
  g->addWidget(lbxDays, 2, 0);
  g->addWidget(lbxWeeks, 2, 1);
  g->addWidget(lbxWeekdays, 2, 2);
  auto *months = new QGridLayout;
  const QString monthNames[] = {_("Jan"), _("Feb"), _("Mar"), _("Apr"), _("May"), _("Jun"),
                                _("Jul"), _("Aug"), _("Sep"), _("Oct"), _("Nov"), _("Dec")};
  for (int i = 0; i < 12; ++i) {
    QCheckBox *box = NewCheck(monthly, "cbMonth", monthNames[i]);
    box->setObjectName(QStringLiteral("cbMonth%1").arg(i));
    cbMonths << box;
    months->addWidget(box, i / 6, i % 6);
    // Keeps at least one month ticked: clearing the last one ticks January. Unlike the weekday
    // rule this also works while the dialog is hidden, so code that sets the months has to block
    // the signals.
    connect(box, &QCheckBox::toggled, this, [this](bool on) {
      if (on) return;
      for (QCheckBox *b : cbMonths)
        if (b->isChecked()) return;
      cbMonths[0]->setChecked(true);
    });
  }
  g->addLayout(months, 3, 0, 1, 3);
  // Either the days of the month or the weeks with weekdays can be used. The two radio buttons
  // exclude each other, so watching rbMonthDays covers a switch in both directions.
  const auto monthlyMode = [this] {
    lbxDays->setEnabled(rbMonthDays->isChecked());
    lbxWeeks->setEnabled(!rbMonthDays->isChecked());
    lbxWeekdays->setEnabled(!rbMonthDays->isChecked());
  };
  connect(rbMonthDays, &QRadioButton::toggled, this, monthlyMode);
  pcSteps->addWidget(NewStep(_("Monthly"), monthly));

  // One time only
  auto *once = new QWidget;
  g = new QGridLayout(once);
  startRow(once, g, 0, _("Start:"));
  cbRandomDelay = NewCheck(once, "cbRandomDelay", _("Delay task for up to (random delay):"));
  // The upper limit is provisional; ShowDelay and DelayUnitChanged replace it with the one for the
  // chosen unit. The same holds for speDelay.
  speRandomDelay = NewSpin(once, "speRandomDelay", 1, 599);
  cbxRandomUnit = NewCombo(once, "cbxRandomUnit", {_("hour(s)"), _("minute(s)"), _("seconds(s)")});
  g->addWidget(cbRandomDelay, 1, 0, 1, 3);
  g->addWidget(speRandomDelay, 2, 1);
  g->addWidget(cbxRandomUnit, 2, 2);
  g->setRowStretch(3, 1);
  pcSteps->addWidget(NewStep(_("One time only"), once));

  // On logon and on waking up
  auto *event = new QWidget;
  g = new QGridLayout(event);
  laEventCaption = new QLabel(event);
  laEventCaption->setObjectName(QStringLiteral("laEventCaption"));
  laEventUser = new QLabel(event);
  laEventUser->setObjectName(QStringLiteral("laEventUser"));
  g->addWidget(laEventCaption, 0, 0);
  g->addWidget(laEventUser, 0, 1, 1, 2);
  cbActivate = NewCheck(event, "cbActivate", _("Activate:"));
  g->addWidget(cbActivate, 1, 0);
  startRow(event, g, 1, QString());
  cbDelay = NewCheck(event, "cbDelay", _("Delay task for:"));
  speDelay = NewSpin(event, "speDelay", 1, 599);
  cbxDelayUnit = NewCombo(event, "cbxDelayUnit", {_("hour(s)"), _("minute(s)"), _("seconds(s)")});
  g->addWidget(cbDelay, 2, 0);
  g->addWidget(speDelay, 2, 1);
  g->addWidget(cbxDelayUnit, 2, 2);
  btnUserEvent =
      NewDialogButton(event, "btnUserEvent", _("User defined event"), imlGlyphs, glEdit, 0);
  btnResetEvent =
      NewDialogButton(event, "btnResetEvent", _("Reset to default event"), imlGlyphs, glReset, 0);
  g->addWidget(btnUserEvent, 3, 0);
  g->addWidget(btnResetEvent, 3, 1, 1, 2);
  g->setRowStretch(4, 1);
  pcSteps->addWidget(NewStep(QString(), event));

  // Only the fields of the event step are switched. They still follow the common start date and
  // time while disabled.
  connect(cbActivate, &QCheckBox::toggled, this, [this](bool on) {
    StartDates[stEvent]->setEnabled(on);
    StartTimes[stEvent]->setEnabled(on);
  });
  for (auto [box, number, unit] : {std::tuple{cbRandomDelay, speRandomDelay, cbxRandomUnit},
                                   std::tuple{cbDelay, speDelay, cbxDelayUnit}}) {
    connect(box, &QCheckBox::toggled, this, [number, unit](bool on) {
      number->setEnabled(on);
      unit->setEnabled(on);
    });
    // activated comes from a choice by the user, not from setCurrentIndex. When ShowDelay sets the
    // unit, the loaded number is therefore not replaced by the default of that unit.
    connect(unit, &QComboBox::activated, this,
            [this, number, unit] { DelayUnitChanged(number, unit); });
  }
  connect(btnUserEvent, &QAbstractButton::clicked, this, [this] { EditUserEvent(); });
  connect(btnResetEvent, &QAbstractButton::clicked, this, [this] { wut = DefaultWakeQuery(); });
  // Reacts to clicks only. A kind set by SetScheduleControls does not switch the page by itself;
  // NextClick and BackClick call ShowTriggerPage when they open the schedule page.
  connect(CycleButtons, &QButtonGroup::idClicked, this, [this] { ShowTriggerPage(); });
  return page;
}

// Copies a changed date to the fields of all steps, so that changing the kind keeps the start.
// Setting the other fields sends the same signal again, and FSyncing makes those nested calls
// return at once.
void TTaskScheduleDialog::DateChanged(const QDate &Date) {
  if (FSyncing) return;
  FSyncing = true;
  for (QDateEdit *d : StartDates) d->setDate(Date);
  FSyncing = false;
}

// Does the same for the time. Because the fields agree, ScheduleSettings can read the first one
// whatever step is shown.
void TTaskScheduleDialog::TimeChanged(const QTime &Time) {
  if (FSyncing) return;
  FSyncing = true;
  for (QTimeEdit *t : StartTimes) t->setTime(Time);
  FSyncing = false;
}

// Splits a delay in seconds into a number and a unit and shows it, even if the delay is switched
// off, so that the value is there when the box is ticked. The enabled state is set directly,
// because setChecked sends no signal if the box already has that state.
void TTaskScheduleDialog::ShowDelay(QCheckBox *Box, QSpinBox *Number, QComboBox *Unit, int Seconds,
                                    bool Checked) {
  const TDelayShown shown = ::ShowDelay(Seconds);
  Unit->setCurrentIndex(shown.Unit);
  // The limit goes first: setValue cuts a number down to the maximum in force, which may still be
  // that of another unit.
  Number->setMaximum(shown.Maximum);
  Number->setValue(shown.Number);
  Number->setToolTip(_("Number of ") + Unit->currentText());
  Box->setChecked(Checked);
  Number->setEnabled(Checked);
  Unit->setEnabled(Checked);
}

// The way back from ShowDelay; a missing unit, index -1, counts as the first one in the list.
int TTaskScheduleDialog::DelaySeconds(const QSpinBox *Number, const QComboBox *Unit) const {
  return ::DelaySeconds(Number->value(), TDelayUnit(qMax(0, Unit->currentIndex())));
}

// Gives the number the default, limit and step of the newly chosen unit. The old number is not
// converted, so the length of the delay changes with the unit. As in ShowDelay, the maximum has to
// be set before the value.
void TTaskScheduleDialog::DelayUnitChanged(QSpinBox *Number, QComboBox *Unit) {
  int step = 1;
  const TDelayShown d = DelayUnitDefaults(TDelayUnit(qMax(0, Unit->currentIndex())), &step);
  Number->setMaximum(d.Maximum);
  Number->setValue(d.Number);
  Number->setSingleStep(step);
  Number->setToolTip(_("Number of ") + Unit->currentText());
}

// Offers the one-line query for editing with a line break between adjacent tags. Afterwards all
// line breaks are removed, including those the user typed, so wut is a single line again; spaces
// remain. If the edit is cancelled, wut is untouched.
void TTaskScheduleDialog::EditUserEvent() {
  QString text = wut;
  text.replace(QStringLiteral("><"), QStringLiteral(">\r\n<"));
  if (!EditMemoText(BottomLeftPos(AdvancedButtons.value(stEvent)), laEventCaption->text(),
                    _("Query string to select the event:"), text))
    return;
  text.remove(u'\r');
  text.remove(u'\n');
  wut = text;
}

// Reads the controls of all steps, not just those of the chosen kind, so the values of the other
// kinds are kept in the result too. Kind tells which of them apply.
TScheduleSettings TTaskScheduleDialog::ScheduleSettings() const {
  TScheduleSettings s;
  s.Kind = TScheduleKind(qMax(0, CycleButtons->checkedId()));
  s.Enabled = cbEnabled->isChecked();
  // The first step can stand for all of them, as DateChanged and TimeChanged keep the fields
  // equal.
  s.Start = QDateTime(StartDates[0]->date(), StartTimes[0]->time());
  s.EveryDay = rbEveryDay->isChecked();
  s.DaysInterval = speDays->value();
  s.WeeksInterval = speWeeks->value();
  s.WeekDays = 0;
  // Bit 0 is Monday: with Monday and Wednesday ticked the mask is 1 + 4 = 5.
  for (int i = 0; i < 7; ++i)
    if (cbWeekDays[i]->isChecked()) s.WeekDays |= 1 << i;
  s.ByMonthDays = rbMonthDays->isChecked();
  // Turns ticked rows into bits, row 0 being bit 0. For the month days, "1" and "Last" give bits 0
  // and 31, or 0x80000001; the unsigned 1u is needed for that top bit.
  const auto mask = [](const QListWidget *list) {
    uint32_t m = 0;
    for (int i = 0; i < list->count(); ++i)
      if (list->item(i)->checkState() == Qt::Checked) m |= 1u << i;
    return m;
  };
  s.MonthDays = mask(lbxDays);
  s.MonthWeeks = int(mask(lbxWeeks));
  s.MonthWeekDays = int(mask(lbxWeekdays));
  s.Months = 0;
  for (int i = 0; i < 12; ++i)
    if (cbMonths[i]->isChecked()) s.Months |= 1 << i;
  s.UseRandomDelay = cbRandomDelay->isChecked();
  s.RandomDelay = DelaySeconds(speRandomDelay, cbxRandomUnit);
  s.Activate = cbActivate->isChecked();
  s.UseDelay = cbDelay->isChecked();
  s.Delay = DelaySeconds(speDelay, cbxDelayUnit);
  s.LogonUser = laEventUser->text();
  s.WakeQuery = wut;
  return s;
}

// Loads a schedule into all steps, the reverse of ScheduleSettings with the same bit numbers.
// Besides the values it sets the enabled states itself, since a button that already has the wanted
// state sends no signal to do it. Kind must be one of the ids in CycleButtons. The visible step is
// not changed; ShowTriggerPage does that.
void TTaskScheduleDialog::SetScheduleControls(const TScheduleSettings &Schedule) {
  CycleButtons->button(Schedule.Kind)->setChecked(true);
  cbEnabled->setChecked(Schedule.Enabled);
  // All fields are set here one by one, so the copying done by DateChanged and TimeChanged is held
  // off until they are finished.
  FSyncing = true;
  for (QDateEdit *d : StartDates) d->setDate(Schedule.Start.date());
  for (QTimeEdit *t : StartTimes) t->setTime(Schedule.Start.time());
  FSyncing = false;
  rbEveryDay->setChecked(Schedule.EveryDay);
  rbEveryNDays->setChecked(!Schedule.EveryDay);
  speDays->setValue(Schedule.DaysInterval);
  speDays->setEnabled(!Schedule.EveryDay);
  speWeeks->setValue(Schedule.WeeksInterval);
  for (int i = 0; i < 7; ++i) {
    // Without the block, clearing the last old day before a new one is set would make the handler
    // tick Monday while the dialog is visible.
    const QSignalBlocker block(cbWeekDays[i]);
    cbWeekDays[i]->setChecked(Schedule.WeekDays & (1 << i));
  }
  rbMonthDays->setChecked(Schedule.ByMonthDays);
  rbMonthOn->setChecked(!Schedule.ByMonthDays);
  lbxDays->setEnabled(Schedule.ByMonthDays);
  lbxWeeks->setEnabled(!Schedule.ByMonthDays);
  lbxWeekdays->setEnabled(!Schedule.ByMonthDays);
  const auto check = [](QListWidget *list, uint32_t m) {
    for (int i = 0; i < list->count(); ++i)
      list->item(i)->setCheckState(m & (1u << i) ? Qt::Checked : Qt::Unchecked);
  };
  check(lbxDays, Schedule.MonthDays);
  check(lbxWeeks, uint32_t(Schedule.MonthWeeks));
  check(lbxWeekdays, uint32_t(Schedule.MonthWeekDays));
  for (int i = 0; i < 12; ++i) {
    // Suppose January was ticked and only March is wanted, mask 4. Clearing January would leave no
    // month for a moment, the handler would tick January again, and the result would be both
    // months.
    const QSignalBlocker block(cbMonths[i]);
    cbMonths[i]->setChecked(Schedule.Months & (1 << i));
  }
  ShowDelay(cbRandomDelay, speRandomDelay, cbxRandomUnit, Schedule.RandomDelay,
            Schedule.UseRandomDelay);
  ShowDelay(cbDelay, speDelay, cbxDelayUnit, Schedule.Delay, Schedule.UseDelay);
  cbActivate->setChecked(Schedule.Activate);
  StartDates[stEvent]->setEnabled(Schedule.Activate);
  StartTimes[stEvent]->setEnabled(Schedule.Activate);
  // For other kinds the label keeps its text, so the user name put there by LogonModeChanged is
  // not overwritten.
  if (Schedule.Kind == skLogon) laEventUser->setText(Schedule.LogonUser);
  wut = Schedule.WakeQuery;
}

// Brings up the step of the checked kind and adapts the page shared by logon and waking up: the
// user is shown for logon, and the buttons for the event query appear for waking up.
void TTaskScheduleDialog::ShowTriggerPage() {
  const int kind = CycleButtons->checkedId();
  pcSteps->setCurrentIndex(StepOf(kind));
  const bool logon = kind == skLogon;
  if (kind == skLogon || kind == skWakeUp) {
    laEventCaption->setText(logon ? _("On logon of:") : _("On waking up the computer:"));
    // The event step was created with an empty title, as its text depends on the kind. The current
    // page is the group box made by NewStep.
    if (auto *box = qobject_cast<QGroupBox *>(pcSteps->currentWidget()))
      box->setTitle(laEventCaption->text());
  }
  laEventUser->setVisible(logon);
  btnUserEvent->setVisible(kind == skWakeUp);
  btnResetEvent->setVisible(kind == skWakeUp);
  // On the way back from the account page the button still reads "Done", so its caption and icon
  // are restored.
  btnNext->setText(_("Next"));
  btnNext->SetImageIndex(glNext);
}

// ---- Account page ---------------------------------------------------------------------

QWidget *TTaskScheduleDialog::CreateAccountPage() {
  auto *page = new QWidget(this);
  page->setObjectName(QStringLiteral("tsUser"));
  auto *form = new QFormLayout(page);
  edTaskName = new QLineEdit(page);
  edTaskName->setObjectName(QStringLiteral("edTaskName"));
  edTaskName->setReadOnly(true);
  form->addRow(_("Name of scheduled task"), edTaskName);
  edDescription = new QLineEdit(page);
  edDescription->setObjectName(QStringLiteral("edDescription"));
  form->addRow(_("Description:"), edDescription);
  auto *mode = new QVBoxLayout;
  rbLoggedOn = new QRadioButton(_("As logged-on user"), page);
  rbLoggedOn->setObjectName(QStringLiteral("rbLoggedOn"));
  rbPassword = new QRadioButton(_("As any user with password"), page);
  rbPassword->setObjectName(QStringLiteral("rbPassword"));
  mode->addWidget(rbLoggedOn);
  mode->addWidget(rbPassword);
  form->addRow(_("Start this task:"), mode);
  edUserName = new QLineEdit(page);
  edUserName->setObjectName(QStringLiteral("edUserName"));
  form->addRow(_("User name:"), edUserName);
  laPassword = new QLabel(_("Password:"), page);
  edPassword = new QLineEdit(page);
  edPassword->setObjectName(QStringLiteral("edPassword"));
  edPassword->setEchoMode(QLineEdit::Password);
  form->addRow(laPassword, edPassword);
  cbHighest = NewCheck(page, "cbHighest", _("Run with highest privileges"));
  form->addRow(QString(), cbHighest);
  // The two radio buttons exclude each other, so the signal of one of them reports both changes of
  // mode.
  connect(rbLoggedOn, &QRadioButton::toggled, this, [this] { LogonModeChanged(); });
  return page;
}

// For the logged-on user the name is filled in and locked and the password row disappears. In
// password mode the name can be edited and starts with the text already there. The name must be
// set before it is copied to the logon label at the end.
void TTaskScheduleDialog::LogonModeChanged() {
  const bool token = rbLoggedOn->isChecked();
  if (token) edUserName->setText(GetAccountName());
  edUserName->setEnabled(!token);
  laPassword->setVisible(!token);
  edPassword->setVisible(!token);
  laEventUser->setText(edUserName->text());
}

// ---- Page flow -------------------------------------------------------------------

bool TTaskScheduleDialog::CheckSettingsPage() {
  // The checks run from the whole list to the single files, and the first failure is reported and
  // stops the page change. The list is taken from FTasks, as the edit field may show only a count.
  if (TaskListEntries(FTasks).isEmpty()) {
    ShowErrorMsg(_("No tasks specified!"));
    return false;
  }
  const TJobSettings job = JobSettings();
  const QString unsafe = UnsafeJobText(job);
  // The start folder is tested separately because JobSettings does not contain it. The message
  // quotes the job text if that is at fault, otherwise the folder.
  if (!unsafe.isEmpty() || IsUnsafeArgumentText(edStartIn->text())) {
    ShowErrorMsg(_("Scheduled tasks") + QStringLiteral("\r\n") +
                 SafeFormat(_("\"%s\" contains invalid characters (%s)!"),
                            {unsafe.isEmpty() ? edStartIn->text() : unsafe, QStringLiteral("\"")}));
    return false;
  }
  // The entries of these two actions are not looked up as files. For the others each entry is
  // completed from the action and FPath and has to exist on disk.
  if (CvAction == paSchedule || CvAction == paCvMailBackup) return true;
  for (const QString &entry : TaskListEntries(FTasks)) {
    const QString file = CompletedTaskFile(CvAction, FPath, entry);
    if (!QFileInfo::exists(file)) {
      ShowErrorMsg(_("File not found:") + QStringLiteral("\r\n") + file);
      return false;
    }
  }
  return true;
}

// Moves one page forward, or ends the dialog with mrOk on the last one. Only the settings page is
// checked here before it is left. FNextUsed records that at least one page change took place.
void TTaskScheduleDialog::NextClick() {
  QWidget *page = pcPages->currentWidget();
  if (page == tsProgram) {
    if (!CheckSettingsPage()) return;
    pcPages->setCurrentWidget(tsSchedule);
    ShowTriggerPage();
    btnBack->setEnabled(true);
    FNextUsed = true;
  } else if (page == tsSchedule) {
    pcPages->setCurrentWidget(tsUser);
    btnNext->setText(_("Done"));
    btnNext->SetImageIndex(glOk);
    btnBack->setEnabled(true);
    FNextUsed = true;
    // Asked after the page change on purpose: the field counts as visible only when its page is
    // the current one, and in logged-on mode it stays hidden.
    if (edPassword->isVisible()) edPassword->setFocus();
  } else {
    // The name may have been typed after LogonModeChanged last copied it, so the label is
    // refreshed before closing; ScheduleSettings takes the logon user from there.
    if (rbLoggedOn->isChecked() || CycleButtons->checkedId() == skLogon)
      laEventUser->setText(edUserName->text());
    done(mrOk);
  }
}

// Moves one page back. Without ShowProgPage the schedule page is the first one: Back does not
// leave it, and the button is disabled on arriving there from the account page.
void TTaskScheduleDialog::BackClick() {
  QWidget *page = pcPages->currentWidget();
  if (page == tsSchedule && ShowProgPage) {
    pcPages->setCurrentWidget(tsProgram);
    btnBack->setEnabled(false);
  } else if (page == tsUser) {
    pcPages->setCurrentWidget(tsSchedule);
    ShowTriggerPage();
    btnBack->setEnabled(ShowProgPage);
  }
  // Needed for the return to the settings page, which does not go through ShowTriggerPage.
  btnNext->setText(_("Next"));
  btnNext->SetImageIndex(glNext);
}

void TTaskScheduleDialog::reject() {
  // Must happen before the base class ends the dialog, so that the password is removed from the
  // field when the wizard is abandoned.
  WipePasswordEdit();
  TModalForm::reject();
}

// Applies the formats at every showing, so a change of PickerDateFormat or PickerTimeFormat counts
// from the next one. Empty settings fall back to forms like 2024-03-09 and 17:05. The base class
// follows last, when the fields already have their final format.
void TTaskScheduleDialog::showEvent(QShowEvent *e) {
  const QString dateFormat =
      PickerDateFormat.isEmpty() ? QStringLiteral("yyyy-MM-dd") : PickerDateFormat;
  const QString timeFormat =
      PickerTimeFormat.isEmpty() ? QStringLiteral("HH:mm") : PickerTimeFormat;
  for (QDateEdit *d : StartDates) d->setDisplayFormat(dateFormat);
  for (QTimeEdit *t : StartTimes) t->setDisplayFormat(timeFormat);
  TModalForm::showEvent(e);
}

void TTaskScheduleDialog::keyPressEvent(QKeyEvent *e) {
  // F1 opens the same topic as the Help button and is not passed on; other keys are left to the
  // base class.
  if (e->key() == Qt::Key_F1) {
    ShowHelpTopic(QStringLiteral("cv-sched.html"));
    return;
  }
  TModalForm::keyPressEvent(e);
}
