/*
 * Builds the editor's options page and carries values between its controls and the task of the
 * form. Settings reach the task in two ways: the groups for synchronisation, old versions, mail
 * and external programs write in their click handlers, while the pages of the option list wait for
 * btnApplyClick, which stores the page on show. ShowOptions fills the groups and ShowOptionPage
 * one list page, both from the task. FFilling is set during the latter so that the signals of its
 * own setters do not count as edits. List rows, stacked pages and the op constants share one
 * numbering, which the three must keep in step.
 */
#include "OtherOptionsPage.h"

#include "BackupForm.h"
#include "CvUtils.h"
#include "CvUtilsUi.h"
#include "DirectoriesPage.h"
#include "EditorWidgets.h"
#include "IconButtons.h"
#include "ImageLoader.h"
#include "PathUtils.h"
#include "PlaceHolders.h"
#include "PlaceHoldersUi.h"
#include "PwdDlg.h"
#include "StringUtils.h"
#include "ShowMessageDlg.h"
#include "SuffixDlg.h"
#include "SvgIconList.h"
#include "SyncSuffixDlg.h"
#include "TaskSettingsPage.h"
#include "TaskOptions.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// These are positions in the icon list made by the constructor, so the names there must stay in
// this order: placeholder first, reset arrow second.
enum : int { imgPlaceholder, imgReset };

IconButton *SettingsButton(const QString &Caption, const QString &Hint, const char *Name) {
  auto *b = new IconButton(Caption);
  b->setObjectName(QLatin1String(Name));
  b->setToolTip(Hint);
  return b;
}

QGroupBox *Group(const QString &Title, const QString &Hint, const char *Name) {
  auto *g = new QGroupBox(Title);
  g->setObjectName(QLatin1String(Name));
  g->setToolTip(Hint);
  // A group box that cannot be checked takes no keyboard focus by default; this puts the group
  // into the tab order.
  g->setFocusPolicy(Qt::TabFocus);
  return g;
}

QCheckBox *Box(const QString &Caption, const char *Name) {
  auto *b = new QCheckBox(Caption);
  b->setObjectName(QLatin1String(Name));
  return b;
}

// No button group is created. Qt makes radio buttons with the same parent widget exclusive, so the
// box or page whose layout takes a button decides which others it switches off.
QRadioButton *Radio(const QString &Caption, const char *Name) {
  auto *b = new QRadioButton(Caption);
  b->setObjectName(QLatin1String(Name));
  return b;
}

QSpinBox *Spin(int Min, int Max, const char *Name) {
  auto *s = new QSpinBox;
  s->setObjectName(QLatin1String(Name));
  // A new spin box stands at 0, so a minimum above 0 moves its value here already. The callers
  // connect valueChanged afterwards and do not see that change.
  s->setRange(Min, Max);
  s->setMaximumWidth(120);
  return s;
}

QLabel *Explanation(const QString &Text) {
  auto *l = new QLabel(Text);
  l->setWordWrap(true);
  return l;
}

// A page of the option list: its title in bold, then its controls.
QWidget *Page(const QString &Title, const char *Name, QVBoxLayout *&Body) {
  auto *page = new QWidget;
  page->setObjectName(QLatin1String(Name));
  // Body hands the page's layout back to the caller, which goes on adding controls below the
  // title. BuildPages passes the same variable for one page after another, so it must finish a
  // page before it starts the next.
  Body = new QVBoxLayout(page);
  auto *title = new QLabel(Title);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  Body->addWidget(title);
  return page;
}

// The task-log levels of the log mode word.
const int PriorityOfIndex[5] = {tpNormal, tpLowest, tpLower, tpHigher, tpHighest};

}  // namespace

// The list on the left shows the page titles with one exception: the entry opDisplay reads "Status
// display", while the page it opens is headed "Power options".
QStringList TOtherOptionsPage::OptionNames() {
  QStringList names = OptionPageTitles();
  names[opDisplay] = _("Status display");
  return names;
}

// The position of a title is the index of its page: "Log file" at 2 opens the third page added by
// BuildPages and is handled as opLogFile. A new title therefore needs its page and its constant at
// the same position.
QStringList TOtherOptionsPage::OptionPageTitles() {
  return {_("Task description"), _("Task security"),       _("Log file"),
          _("Log settings"),     _("Filename processing"), _("Links to folders"),
          _("Copy settings"),    _("Copy time out"),       _("Copy priority"),
          _("Transfer speed"),   _("Timestamp file"),      _("Skip directories"),
          _("Scan directories"), _("Power options"),       _("Removable media")};
}

TOtherOptionsPage::TOtherOptionsPage(TBackupForm *Form) : FForm(Form) {
  setObjectName(QStringLiteral("tsOptions"));
  imlOptions = new TSvgIconList({QStringLiteral("placeholder"), QStringLiteral("arrow-rev-green")},
                                16, this);
  LoadDefaultSvgIcons({imlOptions});
  auto *layout = new QGridLayout(this);

  gbSync =
      Group(_("Synchronize backup directory"),
            _("Delete from backup destination any files no longer present at source"), "gbSync");
  auto *sync = new QGridLayout(gbSync);
  cbSync = new QComboBox;
  cbSync->setObjectName(QStringLiteral("cbSync"));
  cbSync->setToolTip(_("Synchronize backup directory"));
  cbSync->addItems({_("Off"), _("All files"), _("Selected files, retain other"),
                    _("Selected files, delete other")});
  rbSyncBefore = Radio(_("Before backup"), "rbSyncBefore");
  rbSyncAfter = Radio(_("After backup"), "rbSyncAfter");
  // The starting state until ShowOptions sets both buttons from SyncBefore.
  rbSyncAfter->setChecked(true);
  cbSyncRecycle = Box(_("Use Trash"), "cbSyncRecycle");
  sync->addWidget(cbSync, 0, 0, 1, 2);
  sync->addWidget(rbSyncBefore, 1, 0);
  sync->addWidget(rbSyncAfter, 1, 1);
  sync->addWidget(cbSyncRecycle, 2, 0, 1, 2);

  gbSecure = Group(_("Security backup of old file versions"), QString(), "gbSecure");
  auto *secure = new QGridLayout(gbSecure);
  KeepBakCB = Box(_("During backup"), "KeepBakCB");
  KeepBakCB->setToolTip(_("Retain old file versions at backup destination"));
  KeepSyncCB = Box(_("During synchronization"), "KeepSyncCB");
  KeepSyncCB->setToolTip(
      _("Rename files during synchronization instead of deleting from destination"));
  BakNameBtn =
      SettingsButton(_("Settings"), _("Settings for filenames of recent versions"), "BakNameBtn");
  SyncNameBtn = SettingsButton(
      _("Settings"), _("Settings for filenames to be deleted on synchronisation"), "SyncNameBtn");
  secure->addWidget(KeepBakCB, 0, 0);
  secure->addWidget(BakNameBtn, 0, 1);
  secure->addWidget(KeepSyncCB, 1, 0);
  secure->addWidget(SyncNameBtn, 1, 1);

  gbMail = Group(_("Mail settings"), _("Send mail after backup"), "gbMail");
  auto *mail = new QHBoxLayout(gbMail);
  cbMail = Box(_("Send mail after backup"), "cbMail");
  MailBtn = SettingsButton(_("Edit"), _("Settings for automatic E-Mail delivery after backup"),
                           "MailBtn");
  mail->addWidget(cbMail, 1);
  mail->addWidget(MailBtn);

  gbExtProg = Group(_("External programs"), _("Apply external programs before and after backup"),
                    "gbExtProg");
  auto *ext = new QHBoxLayout(gbExtProg);
  cbPreC = Box(_("Before backup"), "cbPreC");
  cbPostC = Box(_("After backup"), "cbPostC");
  ExtBtn = SettingsButton(_("Settings"), _("Settings for external programs"), "ExtBtn");
  ext->addWidget(cbPreC);
  ext->addWidget(cbPostC);
  ext->addStretch(1);
  ext->addWidget(ExtBtn);

  gbOptions = Group(_("Miscellaneous"), QString(), "gbOptions");
  auto *options = new QGridLayout(gbOptions);
  lbOptions = new QListWidget;
  lbOptions->setObjectName(QStringLiteral("lbOptions"));
  lbOptions->addItems(OptionNames());
  lbOptions->setMaximumWidth(200);
  pcOptions = new QStackedWidget;
  pcOptions->setObjectName(QStringLiteral("pcOptions"));
  // The handlers connected in BuildPages end in OptionsChange, which uses btnApply, and that
  // button is created only afterwards. This works because BuildPages sets ranges and initial
  // values before it connects the signals. Setting a value there after its connect could run a
  // handler before the button exists.
  BuildPages();
  btnApply = new IconButton(_("Apply changes"));
  btnApply->setObjectName(QStringLiteral("btnApply"));
  btnApply->setEnabled(false);
  options->addWidget(lbOptions, 0, 0, 2, 1);
  options->addWidget(pcOptions, 0, 1);
  options->addWidget(btnApply, 1, 1, Qt::AlignRight);

  layout->addWidget(gbSync, 0, 0);
  layout->addWidget(gbSecure, 0, 1);
  layout->addWidget(gbMail, 1, 0);
  layout->addWidget(gbExtProg, 1, 1);
  layout->addWidget(gbOptions, 2, 0, 1, 2);
  layout->setRowStretch(2, 1);

  // The signals activated and clicked come from the user's action and not from setCurrentIndex or
  // setChecked. ShowOptions can therefore fill these controls without writing back to the task,
  // and code that sets a box has to call the handler itself where its effect is wanted.
  connect(cbSync, &QComboBox::activated, this, [this](int Index) { cbSyncCloseUp(Index); });
  connect(rbSyncBefore, &QRadioButton::clicked, this, [this] { rbSyncClick(); });
  connect(rbSyncAfter, &QRadioButton::clicked, this, [this] { rbSyncClick(); });
  connect(cbSyncRecycle, &QCheckBox::clicked, this, [this](bool On) {
    FForm->Task().UseRecycler = On;
    FForm->SetChanged();
  });
  connect(KeepBakCB, &QCheckBox::clicked, this, [this](bool On) { KeepBakCBClick(On); });
  connect(KeepSyncCB, &QCheckBox::clicked, this, [this](bool On) { KeepSyncCBClick(On); });
  connect(BakNameBtn, &QPushButton::clicked, this, [this] { BakNameBtnClick(); });
  connect(SyncNameBtn, &QPushButton::clicked, this, [this] { SyncNameBtnClick(); });
  connect(cbMail, &QCheckBox::clicked, this, [this](bool On) { cbMailClick(On); });
  connect(MailBtn, &QPushButton::clicked, this, [this] { MailBtnClick(); });
  connect(cbPreC, &QCheckBox::clicked, this, [this](bool On) { cbExtProgClick(true, On); });
  connect(cbPostC, &QCheckBox::clicked, this, [this](bool On) { cbExtProgClick(false, On); });
  connect(ExtBtn, &QPushButton::clicked, this, [this] { ExtBtnClick(); });
  connect(lbOptions, &QListWidget::currentRowChanged, this, [this](int Row) {
    // Row is -1 when the list has no current entry. The comparison with the shown page keeps a row
    // change that matches the stack from loading the page again, which would replace edits still
    // waiting for btnApply.
    if (Row >= 0 && pcOptions->currentIndex() != Row) ShowOptionPage(Row);
  });
  connect(btnApply, &QPushButton::clicked, this, [this] { btnApplyClick(); });
}

void TOtherOptionsPage::BuildPages() {
  QVBoxLayout *v;
  // The lambda captures just the page object and each connect stores its own copy, so it stays
  // valid after BuildPages has returned.
  const auto changed = [this] { OptionsChange(); };

  // 0 Task description
  pcOptions->addWidget(Page(_("Task description"), "tsDesc", v));
  v->addWidget(new QLabel(_("Description for backup task:")));
  meDesc = new QPlainTextEdit;
  meDesc->setObjectName(QStringLiteral("meDesc"));
  meDesc->setToolTip(_("Description for backup task:"));
  v->addWidget(meDesc, 1);
  // The signal textChanged also fires when ShowOptionPage fills the field; FFilling keeps that
  // from enabling btnApply. The line edits below use textEdited, which setText does not emit.
  connect(meDesc, &QPlainTextEdit::textChanged, this, changed);

  // 1 Task security
  pcOptions->addWidget(Page(_("Task security"), "tsSecurity", v));
  auto *pwd = new QGridLayout;
  edTaskPwd = new QLineEdit;
  edTaskPwd->setObjectName(QStringLiteral("edTaskPwd"));
  edTaskPwd->setPlaceholderText(_("Password"));
  edConfPwd = new QLineEdit;
  edConfPwd->setObjectName(QStringLiteral("edConfPwd"));
  edConfPwd->setPlaceholderText(_("Confirm password"));
  for (QLineEdit *e : {edTaskPwd, edConfPwd}) {
    e->setEchoMode(QLineEdit::Password);
    connect(e, &QLineEdit::textEdited, this, changed);
  }
  pwd->addWidget(new QLabel(_("Password:")), 0, 0);
  pwd->addWidget(edTaskPwd, 0, 1);
  pwd->addWidget(new QLabel(_("Confirm password:")), 1, 0);
  pwd->addWidget(edConfPwd, 1, 1);
  v->addLayout(pwd);
  v->addWidget(Explanation(_("Protect the task file from overwriting by unauthorized users")));
  v->addStretch(1);

  // 2 Log file
  pcOptions->addWidget(Page(_("Log file"), "tsLogFile", v));
  rbDefLog = Radio(_("Use default log file"), "rbDefLog");
  rbDefLog->setChecked(true);
  rbTaskLog = Radio(_("Use following log file for current task"), "rbTaskLog");
  auto *name = new QHBoxLayout;
  edLogname = new QLineEdit;
  edLogname->setObjectName(QStringLiteral("edLogname"));
  edLogname->setToolTip(_("Name of log file"));
  btLogPh = PageButton(imlOptions, imgPlaceholder, _("Insert placeholder"), "btLogPh");
  btLogReset = PageButton(imlOptions, imgReset, _("Set to name of task"), "btLogReset");
  name->addWidget(edLogname, 1);
  name->addWidget(btLogPh);
  name->addWidget(btLogReset);
  cbDelLog = Box(_("Delete previous log entries"), "cbDelLog");
  auto *dirLine = new QHBoxLayout;
  laDirLabel = new QLabel(_("Directory:"));
  laLogDir = new QLabel;
  laLogDir->setObjectName(QStringLiteral("laLogDir"));
  dirLine->addWidget(laDirLabel);
  dirLine->addWidget(laLogDir, 1);
  v->addWidget(rbDefLog);
  v->addWidget(rbTaskLog);
  v->addLayout(name);
  v->addWidget(cbDelLog);
  v->addLayout(dirLine);
  v->addStretch(1);
  // Going back to the default log empties the name field, so a later click on the other button
  // proposes the placeholder name again. The name in the task stays until the page is applied.
  connect(rbDefLog, &QRadioButton::clicked, this, [this] {
    edLogname->clear();
    ShowLogFilePage();
    OptionsChange();
  });
  connect(rbTaskLog, &QRadioButton::clicked, this, [this] {
    // A name already in the field is kept; the proposal fills just an empty one.
    if (edLogname->text().isEmpty()) edLogname->setText(QStringLiteral("%taskname%.log"));
    ShowLogFilePage();
    OptionsChange();
  });
  connect(edLogname, &QLineEdit::textEdited, this, [this] {
    UpdateLogDirectory();
    OptionsChange();
  });
  connect(cbDelLog, &QCheckBox::clicked, this, changed);
  connect(btLogPh, &IconSpeedButton::clicked, this, [this] {
    // The set of placeholders offered depends on whether the task writes to FTP. An empty result
    // means that nothing was chosen and leaves the field and btnApply as they are.
    const QString ph = ShowPlaceholderDialog(BottomRightPos(btLogPh),
                                             FForm->Task().BuFtp ? ptOtherLog : ptBuLog, QString());
    if (ph.isEmpty()) return;
    edLogname->insert(ph);
    edLogname->setFocus();
    UpdateLogDirectory();
    OptionsChange();
  });
  connect(btLogReset, &IconSpeedButton::clicked, this, [this] {
    // This button stays usable while the default log is chosen, so it has to switch to the task's
    // own log itself. That must come before ShowLogFilePage, which enables the name field
    // according to the radio button; a disabled field could not take the focus.
    rbTaskLog->setChecked(true);
    edLogname->setText(QStringLiteral("%taskname%.log"));
    ShowLogFilePage();
    edLogname->setFocus();
    OptionsChange();
  });

  // 3 Log settings
  pcOptions->addWidget(Page(_("Log settings"), "tsLog", v));
  v->addWidget(new QLabel(_("Settings for backup log:")));
  auto *logRow = new QHBoxLayout;
  rgMode = new QGroupBox(_("Mode:"));
  rgMode->setObjectName(QStringLiteral("rgMode"));
  auto *modes = new QVBoxLayout(rgMode);
  const QString levels[4] = {_("Off"), _("Short"), _("Long"), _("Verbose")};
  for (int i = 0; i < 4; ++i) {
    rbLogMode[i] = Radio(levels[i], "rbLogMode");
    modes->addWidget(rbLogMode[i]);
    connect(rbLogMode[i], &QRadioButton::clicked, this, [this, i] { LogModeClick(i); });
  }
  gbLogOptions = new QGroupBox(_("Options:"));
  gbLogOptions->setObjectName(QStringLiteral("gbLogOptions"));
  auto *logOptions = new QVBoxLayout(gbLogOptions);
  // The caption stays empty here because LogModeClick sets it to suit the chosen level.
  cbWarning = Box(QString(), "cbWarning");
  cbPrint = Box(_("Print automatically after backup"), "cbPrint");
  cbErrSummary = Box(_("Error summary"), "cbErrSummary");
  for (QCheckBox *b : {cbWarning, cbPrint, cbErrSummary}) {
    logOptions->addWidget(b);
    connect(b, &QCheckBox::clicked, this, changed);
  }
  bbLogReset =
      PageButton(imlOptions, imgReset, _("Set values to global preferences"), "bbLogReset");
  logRow->addWidget(rgMode);
  logRow->addWidget(gbLogOptions, 1);
  logRow->addWidget(bbLogReset, 0, Qt::AlignTop);
  v->addLayout(logRow);
  v->addStretch(1);
  // Loads the global log mode into the controls only; the task gets it with btnApply. The deletion
  // of earlier entries is not among these controls and so stays as it is in the task.
  connect(bbLogReset, &IconSpeedButton::clicked, this, [this] {
    ShowLogOptions(ProgramSettings.LogSettings.LogMode);
    OptionsChange();
  });

  // 4 Filename processing
  pcOptions->addWidget(Page(_("Filename processing"), "tsFilenames", v));
  gbReplMode = new QGroupBox(_("Illegal characters in filenames"));
  gbReplMode->setObjectName(QStringLiteral("gbReplMode"));
  auto *repl = new QHBoxLayout(gbReplMode);
  rbNoRepl = Radio(_("Do not replace"), "rbNoRepl");
  rbRepl = Radio(_("Replace with"), "rbRepl");
  edReplChar = new QLineEdit;
  edReplChar->setObjectName(QStringLiteral("edReplChar"));
  // The task holds a single replacement character, and btnApplyClick takes the first one of the
  // field.
  edReplChar->setMaxLength(1);
  edReplChar->setMaximumWidth(40);
  repl->addWidget(rbNoRepl);
  repl->addWidget(rbRepl);
  repl->addWidget(edReplChar);
  repl->addStretch(1);
  gbChangeFilenames = new QGroupBox(_("Change filenames on backup"));
  gbChangeFilenames->setObjectName(QStringLiteral("gbChangeFilenames"));
  auto *change = new QVBoxLayout(gbChangeFilenames);
  rbChgNot = Radio(_("No"), "rbChgNot");
  rbChgLower = Radio(_("To lower case"), "rbChgLower");
  rbChgUpper = Radio(_("To UPPER CASE"), "rbChgUpper");
  // These three stand in a group box of their own. Placed beside rbNoRepl and rbRepl they would
  // form one exclusive set with them, and choosing a case would undo the choice about replacement.
  for (QRadioButton *b : {rbChgNot, rbChgLower, rbChgUpper}) {
    change->addWidget(b);
    connect(b, &QRadioButton::clicked, this, changed);
  }
  v->addWidget(gbReplMode);
  v->addWidget(gbChangeFilenames);
  v->addStretch(1);
  connect(rbNoRepl, &QRadioButton::clicked, this, [this] {
    edReplChar->setEnabled(false);
    OptionsChange();
  });
  connect(rbRepl, &QRadioButton::clicked, this, [this] {
    edReplChar->setEnabled(true);
    OptionsChange();
  });
  connect(edReplChar, &QLineEdit::textEdited, this, changed);

  // 5 Junction points
  pcOptions->addWidget(Page(_("Links to folders"), "tsJunction", v));
  cbIgnoreJunctions = Box(_("Ignore links to folders"), "cbIgnoreJunctions");
  cbJunctions = Box(_("Include files from linked folders"), "cbJunctions");
  cbFollowJunction = Box(_("Use the paths of the links"), "cbFollowJunction");
  v->addWidget(cbIgnoreJunctions);
  v->addWidget(cbJunctions);
  v->addWidget(cbFollowJunction);
  v->addWidget(Explanation(
      _("Links to folders are symbolic links to other directories. Select whether to include "
        "all files from linked directories in the backup and whether to use the paths of the "
        "links for the destination.")));
  v->addStretch(1);
  connect(cbIgnoreJunctions, &QCheckBox::clicked, this, [this] {
    cbJunctions->setChecked(false);
    cbFollowJunction->setChecked(false);
    JunctionBoxesClick();
  });
  connect(cbJunctions, &QCheckBox::clicked, this, [this] { JunctionBoxesClick(); });
  connect(cbFollowJunction, &QCheckBox::clicked, this, changed);

  // 6 Copy settings
  pcOptions->addWidget(Page(_("Copy settings"), "tsBuffer", v));
  auto *buffer = new QHBoxLayout;
  laBuffer = new QLabel;
  // Created with the full range. The upper limit depends on the kind of destination and is set
  // anew when the page is shown or the value is reset.
  reBuffer = Spin(MinBufferKiB, MaxBufferKiB, "reBuffer");
  reBuffer->setToolTip(_("Size of the internal buffer used to copy files during backup."));
  buffer->addWidget(laBuffer);
  buffer->addWidget(reBuffer);
  buffer->addWidget(new QLabel(_("KiB")));
  buffer->addStretch(1);
  cbUseCache = Box(_("Use the system's write cache"), "cbUseCache");
  cbNoAttributes = Box(_("Do not copy file attributes"), "cbNoAttributes");
  cbNoAttributes->setToolTip(_("Enable only for NAS systems not supporting file attributes"));
  btnRestBuf = SettingsButton(_("Reset to default value"), QString(), "btnRestBuf");
  v->addLayout(buffer);
  v->addWidget(Explanation(_("Size of the internal buffer used to copy files during backup.")));
  v->addWidget(cbUseCache);
  v->addWidget(cbNoAttributes);
  v->addWidget(btnRestBuf, 0, Qt::AlignLeft);
  v->addStretch(1);
  connect(reBuffer, &QSpinBox::valueChanged, this, changed);
  connect(cbUseCache, &QCheckBox::clicked, this, changed);
  connect(cbNoAttributes, &QCheckBox::clicked, this, changed);
  connect(btnRestBuf, &QPushButton::clicked, this, [this] {
    const bool ftp = FForm->Task().BuFtp;
    const qint32 bytes =
        ftp ? ProgramSettings.CopySettings.FTPBufferSize : ProgramSettings.CopySettings.BufferSize;
    // The maximum has to come before the value, because a spin box cuts a value down to the limit
    // in force at that moment.
    reBuffer->setMaximum(MaxBufferKiBFor(ftp));
    // The preference is in bytes and the field in KiB: 262144 bytes give 256. A preference of 0 or
    // less gives 4096, which the spin box lowers to the maximum if that is smaller.
    reBuffer->setValue(bytes > 0 ? bytes / 1024 : 4096);
    OptionsChange();
  });

  // 7 Copy time out
  pcOptions->addWidget(Page(_("Copy time out"), "tsTimeout", v));
  auto *timeout = new QGridLayout;
  reTimeout = Spin(0, MaxCopyTimeout, "reTimeout");
  reTimeout->setSingleStep(10);
  reTimeoutMax = Spin(1, MaxTimeOutCount, "reTimeoutMax");
  timeout->addWidget(new QLabel(_("Detect timeout while copying files after:")), 0, 0);
  timeout->addWidget(reTimeout, 0, 1);
  timeout->addWidget(new QLabel(_("s")), 0, 2);
  timeout->addWidget(new QLabel(_("Number of timeouts to be allowed:")), 2, 0);
  timeout->addWidget(reTimeoutMax, 2, 1);
  timeout->setColumnStretch(3, 1);
  v->addLayout(timeout);
  v->addWidget(Explanation(_("Set to 0 for no timeout detection.")));
  v->addStretch(1);
  connect(reTimeout, &QSpinBox::valueChanged, this, [this](int Value) {
    // With 0 seconds no timeout is detected, so the number of allowed timeouts has no meaning and
    // its field is disabled.
    reTimeoutMax->setEnabled(Value != 0);
    OptionsChange();
  });
  connect(reTimeoutMax, &QSpinBox::valueChanged, this, changed);

  // 8 Copy priority
  pcOptions->addWidget(Page(_("Copy priority"), "tsPriority", v));
  rgPriority = new QGroupBox(_("Process priority for file copying:"));
  rgPriority->setObjectName(QStringLiteral("rgPriority"));
  auto *priority = new QGridLayout(rgPriority);
  const QString priorities[5] = {_("Normal"), _("Very low"), _("Low"), _("High"), _("Very high")};
  for (int i = 0; i < 5; ++i) {
    rbPriority[i] = Radio(priorities[i], "rbPriority");
    // Fills the grid by columns of three: buttons 0 to 2 go into column 0, rows 0 to 2, and
    // buttons 3 and 4 into column 1, rows 0 and 1. "High", with i = 3, thus stands at row 0,
    // column 1.
    priority->addWidget(rbPriority[i], i % 3, i / 3);
    connect(rbPriority[i], &QRadioButton::clicked, this, changed);
  }
  cbReduceLoad = Box(_("Reduce CPU usage"), "cbReduceLoad");
  v->addWidget(rgPriority);
  v->addWidget(cbReduceLoad);
  v->addStretch(1);
  connect(cbReduceLoad, &QCheckBox::clicked, this, changed);

  // 9 Transfer speed
  pcOptions->addWidget(Page(_("Transfer speed"), "tsSpeed", v));
  auto *speed = new QHBoxLayout;
  reSpeed = Spin(0, MaxTransferRate, "reSpeed");
  speed->addWidget(new QLabel(_("Limit maximum transfer speed during backup to:")));
  speed->addWidget(reSpeed);
  speed->addWidget(new QLabel(_("kByte/s")));
  speed->addStretch(1);
  v->addLayout(speed);
  v->addWidget(Explanation(_("Set to 0 to use the maximum available speed.")));
  v->addStretch(1);
  connect(reSpeed, &QSpinBox::valueChanged, this, changed);

  // 10 to 14: one box each.
  const auto boxPage = [&](const QString &Title, const char *PageName, const QString &Caption,
                           const char *BoxName, const QString &Text) {
    // Leaves v at the layout of the new page. The caller can put further controls below the
    // explanation, as it does with the list of errors, and then closes the page with its own
    // stretch.
    pcOptions->addWidget(Page(Title, PageName, v));
    QCheckBox *b = Box(Caption, BoxName);
    v->addWidget(b);
    v->addWidget(Explanation(Text));
    connect(b, &QCheckBox::clicked, this, changed);
    return b;
  };
  cbTimestamp = boxPage(
      _("Timestamp file"), "tsTimestamp",
      _("Create timestamp file in destination directory at all backup modes"), "cbTimestamp",
      _("By default, a timestamp file in the destination directory will only be created at "
        "alternating schedules."));
  v->addStretch(1);
  cbSkipDir = boxPage(
      _("Skip directories"), "tsSkip", _("Skip directories on unavailable volumes"), "cbSkipDir",
      _("Check this option to avoid the user being prompted to insert a medium if the volume "
        "with the directory to be backed up is unavailable, or to establish a network "
        "connection if a password is required."));
  v->addStretch(1);
  cbScanDirs = boxPage(
      _("Scan directories"), "tsScanDirs", _("Scan directories before backup"), "cbScanDirs",
      _("Check this option if you want to scan all directories every time before starting the "
        "backup. This will count the files and recalculate the volume to be backed up to "
        "ensure a reliable total progress bar."));
  v->addStretch(1);
  cbNoDisplay = boxPage(
      _("Power options"), "tsDisplay", _("Allow the display to be switched off during backup"),
      "cbNoDisplay",
      _("During backup operations, the program will by default prevent the computer from going "
        "into idle mode and the display from being switched off."));
  cbErrorList = Box(_("Show list of errors during backup"), "cbErrorList");
  v->addWidget(cbErrorList);
  v->addStretch(1);
  connect(cbErrorList, &QCheckBox::clicked, this, changed);
  cbNoVolume =
      boxPage(_("Removable media"), "tsMedia", _("Do not use volume names for source directories"),
              "cbNoVolume",
              _("Check this option if you do not wish the mount points of source directories on "
                "removable media to be replaced by the associated volume names."));
  v->addStretch(1);
}

// ---- The groups ----------------------------------------------------------------------------

void TOtherOptionsPage::ShowOptions() {
  const TBackupTaskModel &task = FForm->Task();
  // The combo box has four entries, 0 to 3; a stored mode outside that range is shown as the
  // nearest of them.
  cbSync->setCurrentIndex(qBound(0, task.SyncMode, 3));
  rbSyncBefore->setChecked(task.SyncBefore);
  rbSyncAfter->setChecked(!task.SyncBefore);
  KeepBakCB->setChecked(task.BakFiles);
  KeepSyncCB->setChecked(task.SyncFiles);
  cbSyncRecycle->setChecked(task.UseRecycler);
  // Called after the boxes have been set. It decides which of them can be used, whereas the lines
  // above decide what they show.
  UpdateSyncControls();
  const bool mailDialog = bool(FForm->EditMailSettings);
  cbMail->setChecked(task.MailMode != mmNone);
  // Without the dialog mail can be switched off, not on.
  cbMail->setEnabled(mailDialog || task.MailMode != mmNone);
  MailBtn->setEnabled(mailDialog);
  ShowExtProgBoxes();
  FForm->ShowTaskCaption();
}

// Sets the enabled states alone, judging by the task and not by the ticks. A handler must
// therefore store its new value in the task before it calls this.
void TOtherOptionsPage::UpdateSyncControls() {
  const TBackupTaskModel &task = FForm->Task();
  const bool group = SyncGroupAvailable(task);
  const bool on = Synchronises(task.SyncRule());
  cbSync->setEnabled(group);
  rbSyncBefore->setEnabled(group && on);
  rbSyncAfter->setEnabled(group && on);
  KeepBakCB->setEnabled(KeepBakAvailable(task));
  KeepSyncCB->setEnabled(KeepSyncAvailable(task));
  // A settings button needs both conditions: its box can be used and the option is on in the task.
  // It reads the enabled state of the box, so the boxes have to be treated first.
  BakNameBtn->setEnabled(KeepBakCB->isEnabled() && task.BakFiles);
  SyncNameBtn->setEnabled(KeepSyncCB->isEnabled() && task.SyncFiles);
  cbSyncRecycle->setEnabled(RecycleAvailable(task, FForm->OptionEnv));
}

void TOtherOptionsPage::SetSyncMode(int Value) {
  TBackupTaskModel &task = FForm->Task();
  if (Value <= 0) {
    task.SyncMode = qint32(TSyncMode::Off);
  } else {
    // The question comes up only on the step from no synchronisation to some, with the user
    // present, no update running and this page on show. A change from one synchronising mode to
    // another is not asked about.
    const bool ask = !Synchronises(task.SyncRule()) && FForm->Interactive() && !FForm->UpdateBusy &&
                     FForm->CurrentMainPage() == mpOptions;
    if (ask &&
        !ConfirmMsgAt(BottomLeftPos(cbSync),
                      _("Enabling synchronization will delete files at your backup directory.\r\n"
                        "To retain a copy of these files you can check either the option\r\n"
                        "\"Security backup on synchronization\" to rename these files\r\n"
                        "to \"<name>.sync.<ext>\" instead of deleting them or,\r\n"
                        "if the destination is on a local volume, the option \"Use Trash\".\r\n"
                        "=> Enable synchronization?"),
                      mbYes)) {
      // Refused: the task has not been touched yet, so it is enough to put the combo box back to
      // "Off" and set the enabled states.
      cbSync->setCurrentIndex(0);
      UpdateSyncControls();
      return;
    }
    // What the last synchronisation examined counts no more.
    if (FForm->Dirs->SelectedRow() >= 0)
      for (TExtensionList &entry : task.DirList) entry.SyncCount = 0;
    task.SyncMode = Value;
  }
  // The task is brought into a consistent state first and shown afterwards, so that the controls
  // reflect what NormaliseTask has left in it.
  NormaliseTask(task, FForm->OptionEnv);
  ShowOptions();
}

void TOtherOptionsPage::cbSyncCloseUp(int Index) {
  TBackupTaskModel &task = FForm->Task();
  // Asked only when deletion at the source is on and a mode other than "Off" is picked. Consent
  // clears DeleteFile before the mode is stored, so the two are not on together when SetSyncMode
  // runs.
  if (task.DeleteFile && Index != 0) {
    if (ConfirmMsg(_("Deleting of files at source and synchronization are incompatible!\r\n"
                     "Deleting of files at source will be disabled by the program - continue?")))
      task.DeleteFile = false;
    else
      Index = 0;
  }
  // Picking the mode already in force skips SetSyncMode, and with it the question and the reset of
  // the counts of the entries.
  if (Index != task.SyncMode) SetSyncMode(Index);
  FForm->Settings->UpdateSettingsPage();
  FForm->SetChanged();
}

void TOtherOptionsPage::rbSyncClick() {
  // Both radio buttons lead here. They exclude each other, so reading one of them is enough.
  FForm->Task().SyncBefore = rbSyncBefore->isChecked();
  FForm->SetChanged();
}

void TOtherOptionsPage::KeepBakCBClick(bool Checked) {
  FForm->Task().BakFiles = Checked;
  UpdateSyncControls();
  // Switching the option on leads straight to the name settings. Cancelling that dialog leaves the
  // option on, because BakNameBtnClick does not touch BakFiles.
  if (Checked && FForm->CurrentMainPage() == mpOptions) BakNameBtnClick();
  FForm->SetChanged();
}

void TOtherOptionsPage::KeepSyncCBClick(bool Checked) {
  TBackupTaskModel &task = FForm->Task();
  task.SyncFiles = Checked;
  // Renamed copies take the place of the trash.
  if (Checked) task.UseRecycler = false;
  // A full ShowOptions is needed here and not just UpdateSyncControls: UseRecycler may have been
  // cleared above, and the tick of the trash box must follow it.
  ShowOptions();
  if (Checked && FForm->CurrentMainPage() == mpOptions) SyncNameBtnClick();
  FForm->SetChanged();
}

void TOtherOptionsPage::BakNameBtnClick() {
  TBackupTaskModel &task = FForm->Task();
  // FTP is tested first, so an FTP task gets the FTP variant of the dialog whatever its
  // destination method is.
  const TBakOptions options = task.BuFtp                                 ? boFTP
                              : task.DestMethod() == TDestMethod::OneZip ? boZip
                                                                         : boDefault;
  if (ExecuteSuffixDialog(options, task.DestMethod() == TDestMethod::PerDrive, task.BakSec))
    FForm->SetEditStatus(esChanged);
}

void TOtherOptionsPage::SyncNameBtnClick() {
  TBackupTaskModel &task = FForm->Task();
  if (ExecuteSyncSuffixDialog(task.BuFtp, task.DestMethod() == TDestMethod::PerDrive, task.SyncSec))
    FForm->SetEditStatus(esChanged);
}

void TOtherOptionsPage::cbMailClick(bool Checked) {
  // Clicks count only while the options page is the current main page.
  if (FForm->CurrentMainPage() != mpOptions) return;
  TBackupTaskModel &task = FForm->Task();
  if (Checked && task.MailMode == mmNone && FForm->EditMailSettings) {
    // The dialog is opened with sending already switched on. It can change the mode itself, so the
    // box is set from MailMode afterwards instead of being assumed ticked.
    task.MailMode = mmAlways;
    if (FForm->EditMailSettings(FForm->laTaskName->text(), task.MailData, task.MailMode)) {
      cbMail->setChecked(task.MailMode != mmNone);
      FForm->SetEditStatus(esChanged);
      return;
    }
    // Cancelled: no mail.
    cbMail->setChecked(false);
  }
  // Reached when the box is unticked and also after a cancelled dialog, where it takes back the
  // mmAlways set for the dialog.
  task.MailMode = mmNone;
  cbMail->setChecked(false);
  FForm->SetEditStatus(esChanged);
  // Without the mail dialog the box is usable only while MailMode is not mmNone. Having just been
  // switched off, it must now be disabled, which ShowOptions does.
  ShowOptions();
}

void TOtherOptionsPage::MailBtnClick() {
  TBackupTaskModel &task = FForm->Task();
  if (!FForm->EditMailSettings) return;
  if (!cbMail->isChecked()) {
    // setChecked does not emit clicked, so the handler is called directly. It turns mail on and
    // opens the dialog, and the return keeps the dialog from opening a second time below.
    cbMail->setChecked(true);
    cbMailClick(true);
    return;
  }
  if (FForm->EditMailSettings(FForm->laTaskName->text(), task.MailData, task.MailMode)) {
    cbMail->setChecked(task.MailMode != mmNone);
    FForm->SetEditStatus(esChanged);
  }
}

// Shows both programs from the task. The box handler and the settings button call it after a
// change, because the dialog edits both programs at once and either may have changed.
void TOtherOptionsPage::ShowExtProgBoxes() {
  const TBackupTaskModel &task = FForm->Task();
  const bool dialog = bool(FForm->EditExternalPrograms);
  const auto show = [dialog](QCheckBox *Box, const TExternalProg &Prog) {
    Box->setChecked(Prog.Enabled());
    // Without the dialog a program can be switched on and off, not made.
    Box->setEnabled(dialog || !Prog.Command.isEmpty());
    SetHint(Box, Prog.Enabled() ? Prog.Command : QString());
  };
  show(cbPreC, task.BuPreCmd);
  show(cbPostC, task.BuPostCmd);
  ExtBtn->setEnabled(dialog);
}

void TOtherOptionsPage::cbExtProgClick(bool Pre, bool Checked) {
  TBackupTaskModel &task = FForm->Task();
  TExternalProg &prog = Pre ? task.BuPreCmd : task.BuPostCmd;
  if (Checked) {
    // The flag is set before the dialog opens, so the dialog receives the program as enabled. If
    // there is no command and the dialog is missing or cancelled, the flag is removed again and
    // just the wait time and the console setting remain.
    prog.Wait |= epEnabled;
    if (prog.Command.isEmpty()) {
      if (!FForm->EditExternalPrograms ||
          !FForm->EditExternalPrograms(FForm->TaskFolder(), task.BuPreCmd, task.BuPostCmd,
                                       task.CmdEnc))
        prog.Wait &= epTimeoutMask | epShowConsole;
    }
  } else {
    // The wait time and the console stay; the program is off and asks for
    // no rights.
    prog.Wait &= epTimeoutMask | epShowConsole;
  }
  // Draws both boxes from the task again, so a tick that led to no program does not stay.
  ShowExtProgBoxes();
  FForm->SetChanged();
}

void TOtherOptionsPage::ExtBtnClick() {
  TBackupTaskModel &task = FForm->Task();
  if (!FForm->EditExternalPrograms) return;
  if (FForm->EditExternalPrograms(FForm->TaskFolder(), task.BuPreCmd, task.BuPostCmd,
                                  task.CmdEnc)) {
    ShowExtProgBoxes();
    FForm->SetEditStatus(esChanged);
  }
}

// ---- The option pages ----------------------------------------------------------------------

void TOtherOptionsPage::OptionsChange() {
  // Reached from user edits and also from setters that emit signals; only the former may offer
  // "Apply changes".
  if (!FFilling) btnApply->setEnabled(true);
}

void TOtherOptionsPage::ShowOptionPage(int Index) {
  if (Index < 0 || Index >= opCount) return;
  // The rollback restores the earlier value, not simply false. That matters because this method
  // can be entered again from within itself, and the inner call must not end the filling of the
  // outer one.
  const QScopedValueRollback<bool> filling(FFilling, true);
  const TBackupTaskModel &task = FForm->Task();
  // Setting the row emits currentRowChanged while the stack still shows the old page, so the
  // handler calls this method a second time. The inner call finds the row already set, goes no
  // deeper and fills the page; the outer one then repeats this with the same values.
  if (lbOptions->currentRow() != Index) lbOptions->setCurrentRow(Index);
  pcOptions->setCurrentIndex(Index);
  switch (Index) {
    // The note is stored as comma text with one item per line of the description; btnApplyClick
    // does the reverse.
    case opDescription: meDesc->setPlainText(ReadCommaText(task.TaskNote).join(u'\n')); break;
    case opSecurity:
      // Both fields get the stored password. If the page is applied untouched, the two entries
      // match each other and the task, so ApplyTaskPassword asks for nothing.
      edTaskPwd->setText(task.TaskPwd);
      edConfPwd->setText(task.TaskPwd);
      break;
    case opLogFile:
      edLogname->setText(task.TaskLogName);
      (task.TaskLogName.isEmpty() ? rbDefLog : rbTaskLog)->setChecked(true);
      cbDelLog->setChecked(task.TaskProtMode & lmDeleteOld);
      // Comes last because it reads the radio button chosen above, unticks the deletion box for
      // the default log and works out the directory line from the name.
      ShowLogFilePage();
      break;
    case opLogSettings: ShowLogOptions(task.TaskProtMode); break;
    case opFilenames: {
      // FTP tasks keep the case mode in their FTP parameters, others in FnMode; SetNameCaseMode
      // makes the same distinction when storing.
      const TTextChange mode = task.BuFtp ? task.FtpPar.CaseMode : task.FnMode;
      (mode == tcLower ? rbChgLower : mode == tcUpper ? rbChgUpper : rbChgNot)->setChecked(true);
      (task.ReplMode != cpNot ? rbRepl : rbNoRepl)->setChecked(true);
      edReplChar->setText(QString(task.ReplChar));
      edReplChar->setEnabled(task.ReplMode != cpNot);
      // The group is filled even when it is hidden, because btnApplyClick stores its values
      // without asking whether it is visible.
      gbReplMode->setVisible(LocalDestination(task));
      break;
    }
    case opJunctions:
      cbIgnoreJunctions->setChecked(task.IgnoreJunctions);
      cbJunctions->setChecked(task.UseJunctions);
      cbFollowJunction->setChecked(task.FollowJunctions);
      // Applies the dependencies between the three boxes to the loaded values. Its closing call of
      // OptionsChange has no effect while FFilling is set.
      JunctionBoxesClick();
      break;
    case opBuffer: {
      const int limit = MaxBufferKiBFor(task.BuFtp);
      laBuffer->setText(task.BuFtp ? _("Size of FTP buffer:") : _("Size of system buffer:"));
      // The limit is set before the value so that a maximum left from a task of the other kind
      // does not cut it. A size of 1048576 bytes shows as 1024 KiB; with a limit of 512 it would
      // show as 512.
      reBuffer->setMaximum(limit);
      reBuffer->setValue(qMin(task.TaskBufferSize / 1024, limit));
      // The box says the opposite of the field: ticked means that NoWriteCache is off.
      // btnApplyClick inverts it back.
      cbUseCache->setChecked(!task.NoWriteCache);
      cbUseCache->setVisible(!task.BuFtp);
      cbNoAttributes->setChecked(task.CopyNoAttributes);
      cbNoAttributes->setVisible(SeparateLocal(task));
      break;
    }
    case opTimeout:
      reTimeout->setValue(task.CopyTimeout);
      reTimeoutMax->setValue(task.TimeOutMax);
      // Set here as well as in the handler of reTimeout, because setValue emits nothing when the
      // field already holds that number.
      reTimeoutMax->setEnabled(task.CopyTimeout != 0);
      break;
    case opPriority: {
      // Button 0, "Normal", is the fallback, so a stored priority that is not in the table still
      // selects a button.
      int index = 0;
      for (int i = 1; i < 5; ++i)
        if (PriorityOfIndex[i] == task.TaskPriority) index = i;
      rbPriority[index]->setChecked(true);
      cbReduceLoad->setChecked(!task.FullSpeed);
      break;
    }
    case opSpeed: reSpeed->setValue(task.MaxRate); break;
    case opTimestamp: cbTimestamp->setChecked(task.WriteTsFile); break;
    case opSkip: cbSkipDir->setChecked(task.SkipDir); break;
    case opScanDirs: cbScanDirs->setChecked(task.ScanDirs); break;
    case opDisplay:
      cbNoDisplay->setChecked(task.DisplayOff);
      cbErrorList->setChecked(task.ShowErrors);
      break;
    case opMedia: cbNoVolume->setChecked(task.NoVolCheck); break;
    default: break;
  }
  // Done after the filling, because the button may still be enabled from edits on the page shown
  // before. The page now matches the task, and there is nothing to apply.
  btnApply->setEnabled(false);
}

void TOtherOptionsPage::ShowLogOptions(int LogMode) {
  // The mode word holds the level and single flags together. The level serves as index into the
  // four radio buttons, so the flags have to be masked out first.
  const int level = LogMode & lmLevelMask;
  rbLogMode[level]->setChecked(true);
  cbPrint->setChecked(LogMode & lmPrint);
  cbWarning->setChecked(LogMode & lmWarnings);
  cbErrSummary->setChecked(LogMode & lmErrorSummary);
  // The index -1 means that no button was clicked: the boxes are arranged for the level, but the
  // warnings tick is kept if the level allows it and no edit is reported. It has to follow the
  // ticks above, since it clears those the level does not offer.
  LogModeClick(-1);
}

// Fits the options to the checked level. Going from "Long" (2) to "Short" (1), for example,
// unticks the warnings, gives that box its other caption, and unticks and hides the error summary.
// A box is unticked when it is hidden for a level above "Off", so that btnApplyClick does not
// store a flag the user cannot see.
void TOtherOptionsPage::LogModeClick(int Index) {
  int level = 0;
  for (int i = 0; i < 4; ++i)
    if (rbLogMode[i]->isChecked()) level = i;
  // A newly chosen level starts without warnings.
  if (Index >= 0) cbWarning->setChecked(false);
  gbLogOptions->setVisible(level > 0);
  if (level == 3) cbWarning->setChecked(false);
  cbWarning->setVisible(level != 3);
  // One flag, lmWarnings, has two captions: at level 1 it stands for warnings and detailed
  // messages, at level 2 for skipped files. At level 3 the box is hidden.
  cbWarning->setText(level == 1 ? _("Show warnings and detailed error messages")
                                : _("Show skipped files in log"));
  if (level < 2) cbErrSummary->setChecked(false);
  cbErrSummary->setVisible(level >= 2);
  if (Index >= 0) OptionsChange();
}

void TOtherOptionsPage::ShowLogFilePage() {
  const bool own = rbTaskLog->isChecked();
  edLogname->setEnabled(own);
  btLogPh->setEnabled(own);
  cbDelLog->setEnabled(own);
  // The deletion of earlier entries is offered only for the task's own log; with the default log
  // the tick is removed, not merely disabled.
  if (!own) cbDelLog->setChecked(false);
  UpdateLogDirectory();
}

// Shows the log folder while the log will be written there: for the default log and for a task log
// with a relative name. An absolute name carries its own directory, so the line is hidden.
void TOtherOptionsPage::UpdateLogDirectory() {
  const TBackupTaskModel &task = FForm->Task();
  QString dir = GetLogDir();
  if (rbTaskLog->isChecked()) {
    // The placeholders are replaced before the test, since the name is to be judged as it will be
    // used and not as typed. An FTP task has no local destination path and passes an empty one.
    const QString dest = task.BuFtp ? QString() : ResolveVolumePath(task.Destination, false);
    if (IsAbsolutePath(
            ReplaceLogPlaceholders(edLogname->text(), dest, QDateTime::currentDateTime())))
      dir.clear();
  }
  laDirLabel->setVisible(!dir.isEmpty());
  laLogDir->setVisible(!dir.isEmpty());
  // The permitted length follows from the width of the pages, with at least 20: a width of 440
  // gives (440 - 20) / 7 = 60, while a width of 100 gives 11 and is raised to 20.
  const QString shown = ShortenPath(dir, qMax(20, (pcOptions->width() - 20) / 7));
  laLogDir->setText(shown);
  // The hint gives the full path only when the label had to be shortened; otherwise an empty text
  // replaces a hint left from before.
  SetHint(laLogDir, shown != dir ? dir : QString());
}

// Keeps the chain between the boxes: ignoring links excludes including their files, and the paths
// of the links can be used only if files are included, the destination is local and DriveIdUsed
// holds for the task. A box that loses its condition is unticked as well as disabled.
void TOtherOptionsPage::JunctionBoxesClick() {
  const TBackupTaskModel &task = FForm->Task();
  const bool ignore = cbIgnoreJunctions->isChecked();
  cbJunctions->setEnabled(!ignore);
  if (ignore) cbJunctions->setChecked(false);
  // Evaluated after cbJunctions may have been unticked above, so ticking "Ignore" clears both
  // dependent boxes in one pass.
  const bool follow = cbJunctions->isChecked() && DriveIdUsed(task) && LocalDestination(task);
  cbFollowJunction->setEnabled(follow);
  if (!follow) cbFollowJunction->setChecked(false);
  OptionsChange();
}

void TOtherOptionsPage::SetNameCaseMode(TTextChange Mode) {
  TBackupTaskModel &task = FForm->Task();
  if (task.BuFtp)
    task.FtpPar.CaseMode = Mode;
  else
    task.FnMode = Mode;
}

// Stores the password of the page, or returns false and leaves the task as it was. The result
// decides whether btnApplyClick keeps the button enabled for another attempt.
bool TOtherOptionsPage::ApplyTaskPassword() {
  TBackupTaskModel &task = FForm->Task();
  const QPoint at = BottomRightPos(btnApply);
  if (edTaskPwd->text() != edConfPwd->text()) {
    ShowErrorMsgAt(at, _("Passwords do not match!"));
    edTaskPwd->setFocus();
    return false;
  }
  const QString entered = edTaskPwd->text();
  // A task without a password takes a new one without a question, and an unchanged entry needs
  // none either.
  if (!task.TaskPwd.isEmpty() && entered != task.TaskPwd) {
    // Changing or removing the protection needs the password in force.
    QString current;
    int mode = EncModeAuto;
    const bool right = QueryPasswordEx(QPoint(-1, -1), _("Password protection of task file"),
                                       _("Type the current password to confirm the change!"), false,
                                       false, current, mode) == mrOk &&
                       current == task.TaskPwd;
    // The entered text is wiped after the comparison and before the result is acted on, so this
    // happens on success as well as on refusal.
    WipePassword(current);
    if (!right) {
      ShowErrorMsgAt(at, _("Unauthorized attempt to change the password!"));
      return false;
    }
  }
  // Two empty fields pass the comparison above, so this also removes the protection: the task
  // password becomes empty.
  task.TaskPwd = entered;
  return true;
}

void TOtherOptionsPage::ApplyLogFile() {
  TBackupTaskModel &task = FForm->Task();
  // The choice of an own log without a name counts as the default log. The deletion flag is
  // dropped with the name, since it belongs to an own log.
  if (rbDefLog->isChecked() || edLogname->text().trimmed().isEmpty()) {
    task.TaskLogName.clear();
    task.TaskProtMode &= ~lmDeleteOld;
    return;
  }
  const QString name = AddFileExtension(edLogname->text().trimmed(), QStringLiteral("log"), 0);
  // The closing delimiter keeps folders with a similar name apart: with "/logs/" the name
  // "/logs/a.log" becomes "a.log", while "/logs2/a.log" does not match and is stored in full.
  const QString dir = AddTrailingDelimiter(GetLogDir());
  // A log in the log folder is kept relative to it.
  task.TaskLogName = name.startsWith(dir) ? name.mid(dir.size()) : name;
  if (cbDelLog->isChecked())
    task.TaskProtMode |= lmDeleteOld;
  else
    task.TaskProtMode &= ~lmDeleteOld;
}

// Stores the page on show and returns whether that succeeded. A password that is refused is the
// one case here that gives false.
bool TOtherOptionsPage::btnApplyClick() {
  TBackupTaskModel &task = FForm->Task();
  bool applied = true;
  switch (pcOptions->currentIndex()) {
    case opDescription:
      task.TaskNote = MakeCommaText(meDesc->toPlainText().split(u'\n'));
      // Splitting an empty text yields one empty line and not an empty list, so the note is
      // cleared explicitly to make an empty description an empty string.
      if (meDesc->toPlainText().isEmpty()) task.TaskNote.clear();
      FForm->ShowTaskCaption();
      break;
    case opSecurity: applied = ApplyTaskPassword(); break;
    case opLogFile: ApplyLogFile(); break;
    case opLogSettings: {
      int level = 0;
      for (int i = 0; i < 4; ++i)
        if (rbLogMode[i]->isChecked()) level = i;
      // The deletion of earlier entries belongs to the page "Log file".
      qint32 mode = level | (task.TaskProtMode & lmDeleteOld);
      if (cbPrint->isChecked()) mode |= lmPrint;
      if (cbWarning->isChecked()) mode |= lmWarnings;
      if (cbErrSummary->isChecked()) mode |= lmErrorSummary;
      task.TaskProtMode = mode;
      break;
    }
    case opFilenames:
      SetNameCaseMode(rbChgLower->isChecked()   ? tcLower
                      : rbChgUpper->isChecked() ? tcUpper
                                                : tcNone);
      task.ReplMode = rbNoRepl->isChecked() ? cpNot : cpSimple;
      // An empty field keeps the character in force.
      if (rbRepl->isChecked() && !edReplChar->text().isEmpty())
        task.ReplChar = edReplChar->text().at(0);
      break;
    case opJunctions:
      // UseJunctions is derived from the value stored just before it, so the task cannot hold both
      // "ignore" and "include" at once.
      task.IgnoreJunctions = cbIgnoreJunctions->isChecked();
      task.UseJunctions = !task.IgnoreJunctions && cbJunctions->isChecked();
      // A box that is disabled counts as off, whatever its tick.
      task.FollowJunctions = cbFollowJunction->isEnabled() && cbFollowJunction->isChecked();
      FForm->Dirs->ShowCurrentEntry(false, false, true);
      break;
    case opBuffer:
      // The field is in KiB and the task keeps bytes, so 256 is stored as 262144.
      task.TaskBufferSize = reBuffer->value() * 1024;
      task.NoWriteCache = !cbUseCache->isChecked();
      task.CopyNoAttributes = cbNoAttributes->isChecked();
      break;
    case opTimeout:
      task.CopyTimeout = reTimeout->value();
      task.TimeOutMax = reTimeoutMax->value();
      break;
    case opPriority:
      // The position of the checked button is translated through PriorityOfIndex, the table
      // ShowOptionPage searches in the other direction. The order of the captions in BuildPages
      // must match it.
      for (int i = 0; i < 5; ++i)
        if (rbPriority[i]->isChecked()) task.TaskPriority = TThreadPriority(PriorityOfIndex[i]);
      task.FullSpeed = !cbReduceLoad->isChecked();
      break;
    case opSpeed: task.MaxRate = reSpeed->value(); break;
    case opTimestamp: task.WriteTsFile = cbTimestamp->isChecked(); break;
    case opSkip: task.SkipDir = cbSkipDir->isChecked(); break;
    case opScanDirs: task.ScanDirs = cbScanDirs->isChecked(); break;
    case opDisplay:
      task.DisplayOff = cbNoDisplay->isChecked();
      // A list of errors during the run comes with the summary of the log.
      if (cbErrorList->isChecked() && !task.ShowErrors) task.TaskProtMode |= lmErrorSummary;
      task.ShowErrors = cbErrorList->isChecked();
      break;
    case opMedia:
      task.NoVolCheck = cbNoVolume->isChecked();
      // Follows the storing of NoVolCheck, so that the list of directories is updated under the
      // new setting.
      FForm->Dirs->UpdateDirAvailability();
      break;
    default: break;
  }
  if (applied) FForm->Settings->UpdateSettingsPage();
  FForm->SetEditStatus(esChanged);
  // After a refused password the button stays enabled and the fields keep their text, so the user
  // can correct the entry and apply again.
  btnApply->setEnabled(!applied);
  return applied;
}
