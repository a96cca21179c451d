/*
 * Provides the common part of windows that edit a task and keep it in a file: loading, saving,
 * scheduling, log and mail settings, and the question about unsaved changes. Such a window shows
 * either its own settings or a task; ParkOwnSettings sets the former aside before a first task
 * takes over, and done() brings them back through RestoreOwnSettings. Edits reach Changed(), which
 * sets esChanged unless Loading is set, and that status makes QuerySaveTask ask. Dialogs are
 * opened through replaceable function members.
 */
#include "ToolTaskWindow.h"

#include "AccountDlg.h"
#include "CvUtils.h"
#include "CvUtilsUi.h"
#include "ExtSysUtils.h"
#include "DialogTypes.h"
#include "Exception.h"
#include "IniFileUtils.h"
#include "ListUtilsUi.h"
#include "MailSettingsDlg.h"
#include "MsgDialogs.h"
#include "InputString.h"
#include "FtpSettingsDlg.h"
#include "PathUtils.h"
#include "SecCopyInclusionDlg.h"
#include "ShellDirDlg.h"
#include "ShowMessageDlg.h"
#include "StreamErrors.h"
#include "TaskScheduleDlg.h"
#include "Translation.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

QRadioButton *AddRadio(const QString &Text, QLayout *Layout, QWidget *Parent) {
  auto *r = new QRadioButton(Text, Parent);
  Layout->addWidget(r);
  return r;
}

// Makes sure the identifier holds at least one placeholder: "BACKUP" becomes "BACKUP?", "?data"
// stays as it is, and an empty text becomes "?".
QString WithDriveMark(QString Id) {
  if (!Id.contains(QLatin1Char('?'))) Id += QLatin1Char('?');
  return Id;
}

// Gives one line for each selected kind, so the label has two lines when both directories and
// files are selected, and "none" when neither is.
QString SecCopyText(const TSecSettings &Sec) {
  QStringList lines;
  if (Sec.Selection.Contains(ssDirs))
    lines << SafeFormat(_("Directories with prefix \"%s\""), {Sec.DirPrefix});
  if (Sec.Selection.Contains(ssFiles))
    lines << SafeFormat(_("Files with suffix \"%s\""), {Sec.FileSuffix});
  return lines.isEmpty() ? _("none") : lines.join(QLatin1Char('\n'));
}

// Keeps the form in which the location was written. A path in volume form is resolved for the
// folder dialog, and the chosen folder is turned back into volume form with the same label. The
// dialog starts at the nearest existing directory, so a location that is gone still gives a usable
// start. Text changes only when a folder was chosen.
bool SelectLocationFolder(const QString &Title, QString &Text) {
  QString resolved = Text, label;
  const bool volumeForm = ExpandVolumePath(resolved, label, false) == 1;
  QString dir = NearestExistingDir(volumeForm ? resolved : Text, QDir::homePath());
  if (!SelectFolder(Title, true, false, QDir::homePath(), dir)) return false;
  Text = volumeForm ? MakeVolumePath(dir, label) : dir;
  return true;
}

TTaskFileWindow::TTaskFileWindow(const char *SaveTitle, const char *HelpTopic, const char *Filter,
                                 const char *Extension, QWidget *parent)
    : QDialog(parent),
      FSaveTitle(SaveTitle),
      FHelpTopic(HelpTopic),
      FFilter(Filter),
      FExtension(Extension) {
  // The answer must be mrYes, mrNo or mrCancel, since QuerySaveTask tells these three apart. Ask
  // and ShowError are called without a check for an empty function, so a replacement may not be
  // empty.
  Ask = [this](const QString &Text) {
    return PosMessageDlg(windowTitle(), Text, mtConfirmation,
                         MsgDlgButton(mbYes) | MsgDlgButton(mbNo) | MsgDlgButton(mbCancel),
                         QPoint(-1, -1), 0, dmActiveForm);
  };
  ShowError = [this](const QString &Text) { ErrorDialog(windowTitle(), Text, dmActiveForm); };
  ChooseSaveFile = [this](const QString &Proposal) {
    QFileDialog dialog(this, _(FSaveTitle), Proposal.isEmpty() ? CurrentTaskDir : Proposal);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QLatin1String(FExtension));
    dialog.setNameFilter(TaskFileFilter());
    // A cancelled dialog gives an empty name, which SaveTaskAs takes as "not saved".
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
  };
}

TTaskFileWindow::~TTaskFileWindow() = default;

// Only the part of FFilter before the first "|" is used; the pattern comes from FExtension. With
// "Tasks|*.x" and the extension "rsj" the first entry is "Tasks (*.rsj)", followed by one for all
// files.
QString TTaskFileWindow::TaskFileFilter() const {
  const QString name = _(FFilter).section(QLatin1Char('|'), 0, 0);
  return name + QStringLiteral(" (*.") + QLatin1String(FExtension) + QStringLiteral(");;") +
         _("all") + QStringLiteral(" (*)");
}

// Save is offered only for a changed task. A window without a btSave just keeps the status.
void TTaskFileWindow::SetEditStatus(TEditStatus Status) {
  FEditStatus = Status;
  if (btSave) btSave->setEnabled(Status == esChanged);
}

// Filling the controls from a file or from parked settings can raise the same signals as the
// user's edits; the Loading flag keeps those from marking the task changed.
void TTaskFileWindow::Changed() {
  if (!Loading) SetEditStatus(esChanged);
}

// From here on the window counts as showing a task. The own settings must be parked before this
// call, because callers park only while FLoadedTask is false.
void TTaskFileWindow::TakeTaskFile(const QString &FileName) {
  FLoadedTask = true;
  FJobName = FileName;
  SetCaption(FileName);
}

void TTaskFileWindow::BeginNewTask() {
  // Parking a second time would overwrite the own settings with the values of the task shown now.
  if (!FLoadedTask) ParkOwnSettings();
  FLoadedTask = true;
  FJobName.clear();
}

bool TTaskFileWindow::SaveTask() {
  if (FJobName.isEmpty()) return SaveTaskAs();
  return SaveTaskFile(FJobName);
}

bool TTaskFileWindow::SaveTaskAs() {
  QString file = ChooseSaveFile ? ChooseSaveFile(FJobName) : QString();
  if (file.isEmpty()) return false;
  // A name typed without the suffix (or with another one) would be a task
  // that the Tools page and the scheduled jobs never find.
  const QString ext = QLatin1String(FExtension);
  // The comparison ignores case: with the extension "rsj", "job.RSJ" is kept, while "job.txt"
  // becomes "job.txt.rsj".
  if (QFileInfo(file).suffix().compare(ext, Qt::CaseInsensitive) != 0)
    file += QLatin1Char('.') + ext;
  return SaveTaskFile(file);
}

// Returns 0 to go on, 1 to go on although a task without a file name was not saved, and 2 to stay.
// A save that fails or is cancelled also gives 2, so the edits are not lost. After "No" a named
// task counts as saved, while an unnamed one stays changed.
int TTaskFileWindow::QuerySaveTask() {
  if (FEditStatus != esChanged) return 0;
  const QString text = FJobName.isEmpty()
                           ? _(FSaveTitle) + QLatin1Char('?')
                           : SafeFormat(_("Save changed task to \"%s\"?"), {FJobName});
  const int answer = Ask(text);
  if (answer == mrCancel) return 2;
  if (answer == mrYes) return SaveTask() ? 0 : 2;
  if (FJobName.isEmpty()) return 1;
  SetEditStatus(esSaved);
  return 0;
}

// Does nothing when no task is loaded, because the controls then already show the own settings.
// FLoadedTask is cleared before OwnSettingsBack() runs, so that code already sees a window without
// a task. The status is set last, so nothing done on the way leaves the task marked as changed.
void TTaskFileWindow::RestoreOwnSettings() {
  if (!FLoadedTask) return;
  Loading = true;
  PutBackOwnSettings();
  Loading = false;
  SetCaption(QString());
  FJobName.clear();
  FLoadedTask = false;
  OwnSettingsBack();
  SetEditStatus(esSaved);
}

void TTaskFileWindow::keyPressEvent(QKeyEvent *Event) {
  if (HandleHelpKeys(this, Event, QLatin1String(FHelpTopic))) return;
  QDialog::keyPressEvent(Event);
}

// Close button, Escape and the title bar all arrive here through reject(). Only a result other
// than Accepted asks about saving, and answer 2 keeps the window open. The order matters:
// FLastTaskFile must be copied and Closing() must read the controls before RestoreOwnSettings()
// clears the name and replaces the contents.
void TTaskFileWindow::done(int Result) {
  if (Result != QDialog::Accepted && QuerySaveTask() == 2) return;
  FLastTaskFile = FJobName;
  Closing();
  RestoreOwnSettings();
  FBuJobName.clear();
  Closed();
  SetEditStatus(esSaved);
  QDialog::done(Result);
}

TToolTaskWindow::TToolTaskWindow(const TToolWindowKind &Kind, QWidget *parent)
    : TTaskFileWindow(Kind.SaveTitle, Kind.HelpTopic, Kind.Filter, Kind.Extension, parent),
      FKind(Kind) {
  // These defaults open the real dialogs and can be replaced after construction. Confirm is called
  // without a check for an empty function, so it must stay set; the other functions that this code
  // calls are checked first and may be empty.
  Confirm = [](const QString &Text) { return ConfirmMsg(Text); };
  ChooseLoadFile = [this](const QString &Folder) {
    return QFileDialog::getOpenFileName(this, _(FKind.LoadTitle), Folder, TaskFileFilter());
  };
  EditSecCopies = [this](const QString &Title, TSecSettings &Bak, TSecSettings &Sync,
                         const QString &BuTask) {
    return ExecuteRestBakDialog(FKind.SecCopyAction, Title, Bak, Sync, BuTask);
  };
  EditFtp = [](TFtpParams &Params) { return EditFtpSettings(Params, false, 0); };
  EditText = [](const QString &Title, const QString &Desc, QString &Text) {
    return EditString(QPoint(-1, -1), Title, Desc, Text);
  };
  EditMail = [](const QString &TaskName, TMailData &Data, TMailMode &Mode) {
    return ::EditMailSettings(TaskName, Data, Mode);
  };
  EditAccount = [](const QString &Title, const QString &Hint, QString &User, QString &Pwd) {
    return EditUserAccount(Title, Hint, User, Pwd, false, true, 0);
  };
  ScheduleTask = [this](const QString &TaskFile) {
    TTaskScheduleDialog wizard(this);
    wizard.Execute(-1, FKind.Action, CurrentTaskDir, TaskFile, QString(), false);
  };

  FLogMailBox = new QGroupBox(_("Log and report"), this);
  auto *logL = new QGridLayout(FLogMailBox);
  logL->addWidget(new QLabel(_("Log:"), FLogMailBox), 0, 0);
  laLog = new QLabel(FLogMailBox);
  logL->addWidget(laLog, 0, 1);
  btLog = new QPushButton(_("Settings"), FLogMailBox);
  btLog->setObjectName(QStringLiteral("btLog"));
  btShowLog = new QPushButton(_("Show"), FLogMailBox);
  logL->addWidget(btLog, 0, 2);
  logL->addWidget(btShowLog, 0, 3);
  cbMail = new QCheckBox(_("Send mail"), FLogMailBox);
  cbMail->setObjectName(QStringLiteral("cbMail"));
  btMail = new QPushButton(_("Edit"), FLogMailBox);
  btMail->setObjectName(QStringLiteral("btMail"));
  logL->addWidget(cbMail, 1, 0, 1, 2);
  logL->addWidget(btMail, 1, 2);
  logL->setColumnStretch(1, 1);

  // Created here but placed by MakeLocationGroup, which puts it into the row of the location.
  btnTools = new QToolButton(this);
  btnTools->setText(_("Tools"));
  btnTools->setPopupMode(QToolButton::InstantPopup);
  auto *menu = new QMenu(btnTools);
  itAccount = menu->addAction(_("Connect to network resource using different credentials"));
  itVolume = menu->addAction(_("Use volume name instead of mount point"));
  btnTools->setMenu(menu);

  auto *row = new QHBoxLayout;
  btLoad = new QPushButton(_("Load"), this);
  btSaveAs = new QPushButton(_("Save as"), this);
  btSave = new QPushButton(_("Save"), this);
  btnSchedTask = new QPushButton(_("Scheduled tasks"), this);
  btnVersion = new QPushButton(_("Version info"), this);
  bbtStart = new QPushButton(this);
  btClose = new QPushButton(_("Close"), this);
  for (QPushButton *b : {btLoad, btSaveAs, btSave, btnSchedTask, btnVersion}) row->addWidget(b);
  row->addStretch(1);
  row->addWidget(bbtStart);
  row->addWidget(btClose);
  // The row is not part of a layout yet; the buttons get their place only when FButtonRow is added
  // to the window's layout.
  FButtonRow = row;
  btnSchedTask->setEnabled(false);

  connect(btLog, &QPushButton::clicked, this, [this] {
    TToolCommon c = Common();
    if (EditLog && EditLog(LoadedTask(), c.ProtMode, c.TaskLogName)) {
      ShowLogAndMail();
      Changed();
    }
  });
  connect(btShowLog, &QPushButton::clicked, this, [this] {
    if (ShowLog) ShowLog(ExpandLogName(Common().TaskLogName, TaskFile()));
  });
  // The signal is clicked, not toggled, because ShowLogAndMail sets the box by code and that must
  // not open the mail dialog.
  connect(cbMail, &QCheckBox::clicked, this, &TToolTaskWindow::MailClick);
  connect(btMail, &QPushButton::clicked, this, [this] {
    TToolCommon c = Common();
    if (EditMail && EditMail(TaskName(), c.MailData, c.MailMode)) {
      ShowLogAndMail();
      Changed();
    }
  });
  connect(itAccount, &QAction::triggered, this, &TToolTaskWindow::AccountClick);
  connect(itVolume, &QAction::triggered, this, &TToolTaskWindow::VolumeClick);
  connect(btLoad, &QPushButton::clicked, this, &TToolTaskWindow::LoadClick);
  connect(btSaveAs, &QPushButton::clicked, this, &TToolTaskWindow::SaveTaskAs);
  connect(btSave, &QPushButton::clicked, this, &TToolTaskWindow::SaveTask);
  connect(btnSchedTask, &QPushButton::clicked, this, &TToolTaskWindow::ScheduleClick);
  connect(btClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnVersion, &QPushButton::clicked, this, [this] {
    if (ShowVersion) ShowVersion();
  });
  connect(bbtStart, &QPushButton::clicked, this, [this] {
    // A task never saved stays changed, so that closing asks to save it.
    if (EditStatus() == esNew) SetEditStatus(esChanged);
    if (StartTask) StartTask(*this);
  });
  // Inside a constructor a virtual call reaches this class's version, so an override in a derived
  // class does not take part here.
  SetCaption(QString());
  SetEditStatus(esSaved);
}

TToolTaskWindow::~TToolTaskWindow() = default;

// For "/tasks/daily.v2.rsj" the name ends in "daily.v2", since completeBaseName drops only the
// last suffix. A task without a file has nothing after the colon.
QString TToolTaskWindow::TaskName() const {
  return _(FKind.MailTask) + QStringLiteral(": ") + QFileInfo(TaskFile()).completeBaseName();
}

// An empty name gives the plain caption. With a file the title reads "Program - Caption [daily]",
// without folder and suffix.
void TToolTaskWindow::SetCaption(const QString &TaskFile) {
  QString caption = _(FKind.Caption);
  if (!TaskFile.isEmpty()) {
    caption = QCoreApplication::applicationName() + QStringLiteral(" - ") + caption +
              QStringLiteral(" [") + QFileInfo(TaskFile).completeBaseName() + QLatin1Char(']');
  }
  setWindowTitle(caption);
}

TToolTaskWindow::TLocationParts TToolTaskWindow::MakeLocationGroup(const QString &Title,
                                                                   const QString &FtpText,
                                                                   const QString &SelectText) {
  TLocationParts p;
  p.Group = new QGroupBox(Title, this);
  p.Layout = new QVBoxLayout(p.Group);
  auto *kind = new QHBoxLayout;
  p.Local = AddRadio(_("Local or network directory"), kind, p.Group);
  p.Ftp = AddRadio(FtpText, kind, p.Group);
  kind->addStretch(1);
  p.Layout->addLayout(kind);
  auto *row = new QHBoxLayout;
  p.Box = new QComboBox(p.Group);
  p.Box->setEditable(true);
  p.FtpAddress = new QLineEdit(p.Group);
  p.FtpAddress->setReadOnly(true);
  p.Select = new QPushButton(SelectText, p.Group);
  row->addWidget(p.Box, 1);
  row->addWidget(p.FtpAddress, 1);
  row->addWidget(p.Select);
  // There is one tools button for the whole window, so a second location group would take it away
  // from the first.
  row->addWidget(btnTools);
  p.Layout->addLayout(row);
  // The explicit group keeps these two exclusive between themselves, whatever other radio buttons
  // are put into the same box.
  auto *group = new QButtonGroup(this);
  group->addButton(p.Local);
  group->addButton(p.Ftp);
  return p;
}

QGroupBox *TToolTaskWindow::MakeLabelGroup(const QString &Title, QLabel *&Label,
                                           QPushButton *&Edit) {
  auto *box = new QGroupBox(Title, this);
  auto *layout = new QHBoxLayout(box);
  Label = new QLabel(box);
  Edit = new QPushButton(_("Edit"), box);
  layout->addWidget(Label, 1);
  layout->addWidget(Edit);
  return box;
}

// Bak, Sync and Edit are handed back to the caller, which fills the labels; the group box owns all
// three. The edit button spans both rows because it serves both.
QGroupBox *TToolTaskWindow::MakeSecCopyGroup(const QString &Title, QLabel *&Bak, QLabel *&Sync,
                                             QPushButton *&Edit) {
  auto *box = new QGroupBox(Title, this);
  auto *layout = new QGridLayout(box);
  layout->addWidget(new QLabel(_("from backup:"), box), 0, 0);
  Bak = new QLabel(box);
  layout->addWidget(Bak, 0, 1);
  layout->addWidget(new QLabel(_("from synchronization:"), box), 1, 0);
  Sync = new QLabel(box);
  layout->addWidget(Sync, 1, 1);
  Edit = new QPushButton(_("Edit"), box);
  layout->addWidget(Edit, 0, 2, 2, 1);
  layout->setColumnStretch(1, 1);
  return box;
}

void TToolTaskWindow::EditDriveIdOf(QString &Id, QPushButton *Button) {
  // The dialog works on a copy, so cancelling leaves the identifier, the tooltip and the edit
  // status as they were.
  QString id = Id;
  if (!EditText || !EditText(_("Drive identifier"), _("Use ? as placeholder for mount point"), id))
    return;
  Id = WithDriveMark(id);
  Button->setToolTip(SafeFormat(_("Drive identifier = %s"), {Id}));
  Changed();
}

bool TToolTaskWindow::AskFtpSettings(TFtpParams &Params) {
  // Choosing FTP by code, while a task is being read or before the window is shown, must not open
  // a dialog; the settings then count as accepted.
  if (Loading || !isVisible()) return true;
  return EditFtpLocation(Params);
}

bool TToolTaskWindow::EditFtpLocation(TFtpParams &Params) {
  // Edited as a copy, so changes made before a cancel do not reach Params.
  TFtpParams params = Params;
  if (!EditFtp || !EditFtp(params)) return false;
  Params = params;
  return true;
}

void TToolTaskWindow::ShowLogAndMail() {
  // Fetched again on each call, so the labels and boxes follow the current task even after a load
  // replaced it. Each button is enabled only while its function is set.
  TToolCommon c = Common();
  laLog->setText(LogModeText(c.ProtMode));
  cbMail->setChecked(c.MailMode != mmNone);
  btMail->setEnabled(c.MailMode != mmNone && bool(EditMail));
  cbMail->setEnabled(bool(EditMail));
  btLog->setEnabled(bool(EditLog));
  btShowLog->setEnabled(bool(ShowLog));
}

void TToolTaskWindow::MailClick() {
  TToolCommon c = Common();
  if (cbMail->isChecked()) {
    if (c.MailMode == mmNone) {
      // The dialog starts with mmAlways as its proposal, since mmNone would contradict the tick
      // just made. When it is cancelled the mode remains mmNone, and ShowLogAndMail below removes
      // the tick again.
      TMailMode mode = mmAlways;
      if (EditMail && EditMail(TaskName(), c.MailData, mode))
        c.MailMode = mode;
      else
        c.MailMode = mmNone;
    }
  } else {
    // Unticking changes just the mode; the mail data is not touched here.
    c.MailMode = mmNone;
  }
  ShowLogAndMail();
  Changed();
}

void TToolTaskWindow::AccountClick() {
  TToolCommon c = Common();
  const QString hint =
      _("User account for connection to") + QLatin1Char('\n') + LocationBox()->currentText();
  if (EditAccount && EditAccount(_(FKind.AccountTitle), hint, c.UserAccount, c.UserPwd)) Changed();
}

void TToolTaskWindow::VolumeClick() {
  const QString other = ToggleVolumePath(LocationBox()->currentText());
  // An empty result means there is no other form, and the location stays as it was.
  if (other.isEmpty()) return;
  LocationBox()->setEditText(other);
  Changed();
}

void TToolTaskWindow::Init(const QString &AIniName) {
  // Only the first call that finds a file name has an effect. With neither AIniName nor
  // ProgramIniName the window keeps no settings file, and SaveToIni then writes nothing.
  if (!FIniName.isEmpty()) return;
  const QString name = AIniName.isEmpty() ? ProgramIniName : AIniName;
  if (name.isEmpty()) return;
  FIniName = name;
  Loading = true;
  try {
    for (const auto &[box, section] : HistoryBoxes())
      LoadHistoryCombo(name, section, box, -1, false);
    const TMemIniFile ini(name);
    ReadOwnState(ini);
  } catch (const Exception &e) {
    ShowError(e.Message());
  }
  // Stands after the catch so that a settings file that cannot be read does not leave the window
  // ignoring edits.
  Loading = false;
  ShowLogAndMail();
}

void TToolTaskWindow::SaveToIni() {
  if (FIniName.isEmpty()) return;
  try {
    {
      // The inner block finishes with this in-memory copy of the file before the histories are
      // written to the same file by name. Updating from it afterwards could put back the older
      // history sections.
      TMemIniFile ini(FIniName);
      WriteOwnState(ini);
      ini.UpdateFile();
    }
    for (const auto &[box, section] : HistoryBoxes())
      SaveHistoryCombo(FIniName, section, true, box, -1, false);
  } catch (const Exception &e) {
    ShowError(e.Message());
  }
}

bool TToolTaskWindow::LoadTaskFile(const QString &FileName) {
  // Own settings are parked only when no task is loaded yet, and only then are they put back after
  // a failed read; with a task already loaded the parked copy belongs to an earlier moment and
  // must stay untouched.
  const bool parked = !LoadedTask();
  if (parked) ParkOwnSettings();
  QString error;
  Loading = true;
  const bool ok = ReadTask(FileName, error);
  Loading = false;
  if (!ok) {
    if (parked) PutBackOwnSettings();
    ShowError(error);
    return false;
  }
  TakeTaskFile(FileName);
  ShowLogAndMail();
  // Set after the controls were refreshed, so the freshly loaded task starts without unsaved
  // changes.
  SetEditStatus(esSaved);
  if (TaskFileUsed) TaskFileUsed(FileName);
  return true;
}

bool TToolTaskWindow::SaveTaskFile(const QString &FileName) {
  QString error;
  if (!WriteTask(FileName, error)) {
    // Nothing was saved: the task stays changed, so that closing asks again.
    ShowError(error);
    SetEditStatus(esChanged);
    return false;
  }
  // Saving own settings to a file turns them into a task. They are parked first, while
  // LoadedTask() is still false, so that closing the window brings back these same values.
  if (!LoadedTask()) ParkOwnSettings();
  TakeTaskFile(FileName);
  SetEditStatus(esSaved);
  if (TaskFileUsed) TaskFileUsed(FileName);
  return true;
}

void TToolTaskWindow::LoadClick() {
  // Only 2 stops the load; 1 means the user gave up an unnamed task, and loading goes on.
  if (QuerySaveTask() == 2) return;
  QString folder = QFileInfo(TaskFile()).absolutePath();
  if (TaskFile().isEmpty()) folder = CurrentTaskDir;
  const QString file = ChooseLoadFile ? ChooseLoadFile(folder) : QString();
  if (!file.isEmpty()) LoadTaskFile(file);
}

// The wizard needs a task file, not the values on screen. "Yes" therefore saves first, asking for
// a name if there is none, and stops when that fails. "No" lets the user load a file, and nothing
// is scheduled when the window has no named task afterwards.
void TToolTaskWindow::ScheduleClick() {
  if (Confirm(_("Use current settings?"))) {
    if (!SaveTask()) return;
  } else {
    LoadClick();
    if (!LoadedTask() || TaskFile().isEmpty()) return;
  }
  if (ScheduleTask) ScheduleTask(TaskFile());
}

void TToolTaskWindow::showEvent(QShowEvent *Event) {
  // StartTask and ShowVersion are set after construction, so their buttons can be decided only
  // when the window is shown. Without its function the start button is disabled and the version
  // button is hidden.
  bbtStart->setEnabled(bool(StartTask));
  btnVersion->setVisible(bool(ShowVersion));
  ShowLogAndMail();
  QDialog::showEvent(Event);
}

// Runs from done() while the boxes still hold the locations of the task being closed, so these
// enter the histories too. Empty boxes add nothing.
void TToolTaskWindow::Closing() {
  for (const auto &[box, section] : HistoryBoxes())
    if (!box->currentText().isEmpty()) AddToHistoryCombo(box, box->currentText());
}
