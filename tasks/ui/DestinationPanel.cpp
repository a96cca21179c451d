/*
 * Builds the strip that shows and edits the task's destination, and keeps three things in step:
 * the radio buttons, the stacked page and the task's BuFtp flag. User actions change the task
 * through the form and then mostly call ShowDestination, which redraws the panel from the task.
 * While it redraws, the form's UpdateBusy flag is set so that text signals are not taken for
 * edits. Switching to FTP may open the settings dialog, and a cancelled dialog puts the task back
 * to the local kind.
 */
#include "DestinationPanel.h"

#include "BackupDirEntries.h"
#include "BackupForm.h"
#include "CvUtils.h"
#include "CvUtilsUi.h"
#include "ExtSysUtils.h"
#include "FtpSettings.h"
#include "HistoryList.h"
#include "IconButtons.h"
#include "ImageLoader.h"
#include "KnownFolders.h"
#include "OtherOptionsPage.h"
#include "PathUtils.h"
#include "PlaceHolders.h"
#include "PlaceHoldersUi.h"
#include "ShellDirDlg.h"
#include "ShowMessageDlg.h"
#include "StyleUtils.h"
#include "SvgIconList.h"
#include "TaskSettingsPage.h"
#include "TaskEditorHost.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QRadioButton>
#include <QStackedWidget>

namespace {

// Positions in the icon list built by the constructor; both orders must match. imgStart is 3 and
// so picks "b-right", the fourth name.
enum : int { imgDestDir, imgFtp, imgTools, imgStart };

}  // namespace

// Creates the widgets, lays them out and connects the signals last, so that filling in the start
// values reaches none of the handlers.
TDestinationPanel::TDestinationPanel(TBackupForm *Form) : FForm(Form) {
  setObjectName(QStringLiteral("paDest"));
  imlDest = new TSvgIconList({QStringLiteral("dir-sel"), QStringLiteral("network"),
                              QStringLiteral("gear-blue"), QStringLiteral("b-right")},
                             22, this);
  LoadDefaultSvgIcons({imlDest});

  laDest = new QLabel(_("Destination:"));
  rbWin = new QRadioButton(_("Local or network"));
  rbWin->setObjectName(QStringLiteral("rbWin"));
  // Matches the stacked widget, which starts on the page added first, tsWin.
  rbWin->setChecked(true);
  rbFtp = new QRadioButton(_("FTP server"));
  rbFtp->setObjectName(QStringLiteral("rbFtp"));

  pcDest = new QStackedWidget;
  pcDest->setObjectName(QStringLiteral("pcDest"));
  tsWin = new QWidget;
  tsWin->setObjectName(QStringLiteral("tsWin"));
  tsWin->setAccessibleName(_("Destination folder"));
  auto *win = new QHBoxLayout(tsWin);
  win->setContentsMargins(0, 0, 0, 0);
  BuZiel = new THistoryCombo;
  BuZiel->setObjectName(QStringLiteral("BuZiel"));
  BuZiel->setToolTip(_("Backup destination"));
  BuZiel->SetMaxItems(50);
  BuZiel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  btnDestTools = new IconSpeedButton;
  btnDestTools->setObjectName(QStringLiteral("btnDestTools"));
  btnDestTools->SetImages(imlDest);
  btnDestTools->SetImageIndex(imgTools);
  btnDestTools->setToolTip(_("Options"));
  btnDestTools->setFixedSize(28, 28);
  win->addWidget(BuZiel, 1);
  win->addWidget(btnDestTools);
  tsFtp = new QWidget;
  tsFtp->setObjectName(QStringLiteral("tsFtp"));
  tsFtp->setAccessibleName(_("FTP server destination"));
  auto *ftp = new QHBoxLayout(tsFtp);
  ftp->setContentsMargins(0, 0, 0, 0);
  edtFtp = new QLineEdit;
  edtFtp->setObjectName(QStringLiteral("edtFtp"));
  // The text is derived from the FTP settings by GetFtpUrl, so it is changed through the settings
  // dialog and not by typing.
  edtFtp->setReadOnly(true);
  edtFtp->setToolTip(_("Backup destination on FTP server"));
  ftp->addWidget(edtFtp);
  pcDest->addWidget(tsWin);
  pcDest->addWidget(tsFtp);

  btnDestDir = new IconSpeedButton;
  btnDestDir->setObjectName(QStringLiteral("btnDestDir"));
  btnDestDir->SetImages(imlDest);
  btnDestDir->SetImageIndex(imgDestDir);
  btnDestDir->setToolTip(_("Select backup destination directory"));
  btnDestDir->setFixedSize(28, 28);

  lblLastSave = new QLabel(_("Last backed up:"));
  LastBuTime = new QLabel;
  LastBuTime->setObjectName(QStringLiteral("LastBuTime"));
  lblSum = new QLabel;
  lblSum->setObjectName(QStringLiteral("lblSum"));
  paTaskLog = new QLabel;
  paTaskLog->setObjectName(QStringLiteral("paTaskLog"));
  paTaskLog->setCursor(Qt::PointingHandCursor);
  // A QLabel has no clicked signal; the mouse release is caught in eventFilter instead.
  paTaskLog->installEventFilter(this);
  StartBtn = new IconButton(_("Start backup"));
  StartBtn->setObjectName(QStringLiteral("StartBtn"));
  StartBtn->SetImages(imlDest);
  StartBtn->SetImageIndex(imgStart);
  StartBtn->SetLayout(blGlyphLeft);
  StartBtn->setToolTip(_("Start current backup task"));
  StartBtn->setMinimumHeight(40);

  auto *grid = new QGridLayout(this);
  grid->setContentsMargins(6, 2, 6, 2);
  grid->setHorizontalSpacing(6);
  grid->addWidget(laDest, 0, 0);
  auto *kinds = new QHBoxLayout;
  kinds->addWidget(rbWin);
  kinds->addWidget(rbFtp);
  kinds->addStretch(1);
  grid->addLayout(kinds, 0, 1, 1, 2);
  grid->addWidget(pcDest, 1, 0, 1, 2);
  grid->addWidget(btnDestDir, 1, 2);
  auto *state = new QHBoxLayout;
  state->addWidget(lblLastSave);
  state->addWidget(LastBuTime);
  state->addSpacing(16);
  state->addWidget(lblSum);
  state->addStretch(1);
  state->addWidget(paTaskLog);
  grid->addLayout(state, 2, 0, 1, 3);
  // The button takes the fourth column over the three rows of the grid, while column 1 gets the
  // spare width.
  grid->addWidget(StartBtn, 0, 3, 3, 1);
  grid->setColumnStretch(1, 1);

  pmDest = new QMenu(this);
  pmDest->setObjectName(QStringLiteral("pmDest"));
  pmiAccount = pmDest->addAction(_("Connect to network resource using different credentials"));
  pmiAccount->setObjectName(QStringLiteral("pmiAccount"));
  // The account dialog is the program's (EditUserAccount).
  pmiAccount->setEnabled(false);
  pmiVolume = pmDest->addAction(_("Use volume name instead of mount point"));
  pmiVolume->setObjectName(QStringLiteral("pmiVolume"));
  pmiPlaceholder = pmDest->addAction(_("Insert placeholder"));
  pmiPlaceholder->setObjectName(QStringLiteral("pmiPlaceholder"));
  pmDest->addSeparator();
  // Has no handler: choosing it just closes the menu.
  pmDest->addAction(_("Cancel"));

  // The clicked signal comes from the user and not from setChecked, so ShowDestination can set the
  // radio buttons without starting these handlers.
  connect(rbWin, &QRadioButton::clicked, this, [this] { rbWinClick(); });
  connect(rbFtp, &QRadioButton::clicked, this, [this] { rbFtpClick(); });
  connect(btnDestDir, &IconSpeedButton::clicked, this, [this] { btnDestDirClick(); });
  connect(btnDestTools, &IconSpeedButton::clicked, this, [this] { btnDestToolsClick(); });
  connect(StartBtn, &QPushButton::clicked, this, [this] { FForm->StartBtnClick(false); });
  connect(pmiAccount, &QAction::triggered, this, [this] { btnAccountClick(); });
  connect(pmiVolume, &QAction::triggered, this, [this] { btnVolumeClick(); });
  connect(pmiPlaceholder, &QAction::triggered, this, [this] { pmiPlaceholderClick(); });
  // This signal also fires when code sets the text, which is why DestinationEdited looks at
  // UpdateBusy first.
  connect(BuZiel, &QComboBox::editTextChanged, this,
          [this](const QString &Text) { DestinationEdited(Text); });
  connect(BuZiel, &QComboBox::activated, this, [this](int Index) {
    // A history entry chosen: its file system is known at once.
    DestinationEdited(BuZiel->itemText(Index));
    FForm->UpdateTargetType();
    FForm->SetEditStatus(esChanged);
  });
  FCaret = new TPlaceholderCaret(BuZiel);
}

// Copies typed text to the task at each change. Text written by a refresh already came from the
// task and must not mark it as changed, hence the UpdateBusy test.
void TDestinationPanel::DestinationEdited(const QString &Text) {
  if (FForm->UpdateBusy) return;
  FForm->Task().Destination = Text;
  FForm->SetChanged();
}

bool TDestinationPanel::eventFilter(QObject *Watched, QEvent *Event) {
  if (Watched == paTaskLog && Event->type() == QEvent::MouseButtonRelease) {
    // The log indicator leads to the log settings.
    FForm->ShowMainPage(mpOptions);
    FForm->Options->ShowOptionPage(opLogSettings);
    // The release is used up here; other events go on to the base class.
    return true;
  }
  return QWidget::eventFilter(Watched, Event);
}

// Switches the page, the task's kind and the buffer size together. For FTP the settings dialog
// opens when host or user name is missing, or when Force is set. If the wanted page is already
// shown, the task stays as it is and the dialog does not open, even with Force; just the button's
// picture and hint are refreshed.
bool TDestinationPanel::SelectDestinationPage(bool Ftp, bool Force) {
  // The dialog runs events, so a refresh can arrive here while it is open; false then leaves
  // everything as it is.
  if (FAskingFtp) return false;
  TBackupTaskModel &task = FForm->Task();
  bool result = true;
  QWidget *page = Ftp ? tsFtp : tsWin;
  if (pcDest->currentWidget() != page) {
    if (!Ftp) {
      // A refresh of a task that is already local may also come here to turn the page, and that is
      // no edit by the user.
      if (task.BuFtp) FForm->SetEditStatus(esChanged);
      task.BuFtp = false;
      // The buffer size follows the kind just when it equals the other kind's default. With
      // defaults of, say, 1 MB for folders and 64 KB for FTP, a task at 64 KB goes to 1 MB, but
      // one set to 256 KB keeps it.
      if (task.TaskBufferSize == ProgramSettings.CopySettings.FTPBufferSize)
        task.TaskBufferSize = ProgramSettings.CopySettings.BufferSize;
    } else {
      // Set before the dialog and taken back below if the dialog is cancelled.
      task.BuFtp = true;
      const bool complete = !task.FtpPar.Host.isEmpty() && !task.FtpPar.Username.isEmpty();
      if (!complete || Force) {
        FAskingFtp = true;
        // The dialog is a hook that may be unset; an unset hook counts as cancelled.
        const bool edited = FForm->EditFtpSettings && FForm->EditFtpSettings(task.FtpPar);
        FAskingFtp = false;
        if (edited) {
          edtFtp->setText(GetFtpUrl(task.FtpPar));
          FForm->SetEditStatus(esChanged);
        } else {
          task.BuFtp = false;
          result = false;
        }
      }
      if (task.BuFtp && task.TaskBufferSize == ProgramSettings.CopySettings.BufferSize)
        task.TaskBufferSize = ProgramSettings.CopySettings.FTPBufferSize;
    }
    // After a cancelled dialog the old page stays in front, in line with BuFtp, which is false
    // again.
    if (result) pcDest->setCurrentWidget(page);
  }
  // Read from the page really shown, not from Ftp, because the switch may have been refused above.
  const bool local = pcDest->currentWidget() == tsWin;
  btnDestDir->SetImageIndex(local ? imgDestDir : imgFtp);
  SetHint(btnDestDir,
          local ? _("Select backup destination directory") : _("Backup destination on FTP server"));
  return result;
}

// Redraws the panel and what depends on the destination's kind: the option states, the log
// indicator and the navigation menu entries. It reads TargetType for the hint, so after a new path
// UpdateTargetType has to run first.
void TDestinationPanel::ShowDestination() {
  TBackupTaskModel &task = FForm->Task();
  // The old value is put back at the end instead of false, so a call made inside another update
  // does not end that update early.
  const bool busy = FForm->UpdateBusy;
  FForm->UpdateBusy = true;
  rbWin->setChecked(!task.BuFtp);
  rbFtp->setChecked(task.BuFtp);
  if (task.BuFtp) {
    SelectDestinationPage(true, false);
    edtFtp->setText(GetFtpUrl(task.FtpPar));
  } else {
    SelectDestinationPage(false, false);
    // Setting equal text again would throw the cursor to the end of the field.
    if (BuZiel->currentText() != task.Destination) BuZiel->setEditText(task.Destination);
    QString hint;
    // For a remote target neither the volume label nor the destination info is asked for, and the
    // hint stays empty.
    if (task.TargetType != fsRemote) {
      const QString label = GetPathVolumeLabel(task.Destination);
      if (!label.isEmpty()) hint = _("Destination volume: ") + label + QStringLiteral("\r\n");
      hint += GetDestinationInfo(ResolveVolumePath(task.Destination, false));
    }
    SetHint(BuZiel, hint);
  }
  if (FForm->Settings) FForm->Settings->UpdateOptionStates();
  ShowLogIndicator();
  // The navigation menu offers what belongs to the destination's kind.
  if (FForm->pmHelper)
    for (const char *name :
         {"phiSelDest", "phiDestEdit", "phiVolName", "phiDestPlaceholder", "phiDestUser"})
      if (QAction *a = FForm->pmHelper->findChild<QAction *>(QLatin1String(name)))
        a->setVisible(!task.BuFtp);
  if (QAction *a = FForm->pmHelper
                       ? FForm->pmHelper->findChild<QAction *>(QStringLiteral("phiFtpConn"))
                       : nullptr)
    a->setVisible(task.BuFtp);
  // Opens the account entry, disabled by the constructor, once the program has supplied its
  // dialog.
  pmiAccount->setEnabled(bool(FForm->EditUserAccount));
  FForm->UpdateBusy = busy;
}

void TDestinationPanel::ShowLastBackup(const QString &LastBackup, TBuResult LastResult) {
  QPalette pal = LastBuTime->palette();
  if (LastResult == brError) {
    pal.setColor(QPalette::WindowText, IsStyled() ? QColor(0xFF7F50) : QColor(0xC00000));
    LastBuTime->setText(_("Failed"));
    SetHint(LastBuTime, _("Last error-free: ") + LastBackup);
  } else {
    pal.setColor(QPalette::WindowText, IsStyled() ? QColor(135, 206, 250) : QColor(Qt::blue));
    LastBuTime->setText(LastBackup);
    SetHint(LastBuTime, QString());
  }
  LastBuTime->setPalette(pal);
  // The caption is hidden when there is nothing to date: no time and no error. A failed run
  // without an earlier good one still shows it, next to "Failed".
  lblLastSave->setVisible(!LastBackup.isEmpty() || LastResult == brError);
}

void TDestinationPanel::ShowLogIndicator() {
  paTaskLog->setText(_("Log: ") + LogModeText(FForm->Task().TaskProtMode));
}

void TDestinationPanel::rbWinClick() {
  SelectDestinationPage(false, false);
  FForm->ShowMainPage(mpDirectories);
  ShowDestination();
}

// A click by the user forces the settings dialog even if the settings are complete; during an
// update it opens just for missing ones.
void TDestinationPanel::rbFtpClick() {
  if (SelectDestinationPage(true, !FForm->UpdateBusy)) {
    FForm->ShowMainPage(mpDirectories);
    ShowDestination();
  } else {
    // Setting the button sends no clicked signal, so the local handler is called by hand to bring
    // page, task and panel back together.
    rbWin->setChecked(true);
    rbWinClick();
  }
}

// Does one of two jobs by the task's kind: edits the FTP settings, or picks a folder. Cancelling
// either one leaves without the steps that store a new destination.
void TDestinationPanel::btnDestDirClick() {
  TBackupTaskModel &task = FForm->Task();
  if (task.BuFtp) {
    if (FForm->EditFtpSettings && FForm->EditFtpSettings(task.FtpPar)) {
      task.BuFtp = true;
      edtFtp->setText(GetFtpUrl(task.FtpPar));
      FForm->SetEditStatus(esChanged);
      ShowDestination();
    }
    return;
  }
  FForm->ShowMainPage(mpDirectories);
  const QString documents = KnownFolderPath(TKnownFolder::Documents);
  QString start = CutAtPlaceholder(BuZiel->currentText());
  QString label;
  // Noted from the text before the choice, since dir is replaced by the dialog and no longer tells
  // how the destination was written.
  const bool labelled = !GetPathVolumeLabel(start).isEmpty();
  QString dir = documents;
  // The documents folder remains the starting point if the field is empty or the expansion returns
  // 2.
  if (!start.isEmpty() && ExpandVolumePath(start, label, true) != 2)
    dir = NearestExistingDir(start, documents);
  if (!SelectFolderEx(_("Select destination directory"), true, true, true, documents, dir)) return;
  if (labelled && !label.isEmpty()) {
    // The label form stays when the folder lies on the labelled volume.
    const QString labelPath = MakeVolumePath(dir, label);
    if (labelPath != dir) dir = labelPath;
  }
  BuZiel->AddItem(dir);
  BuZiel->setEditText(dir);
  // Set here as well, because setEditText sends no signal if the field already holds this text.
  task.Destination = dir;
  task.BuFtp = false;
  // Must come before ShowDestination, which decides by TargetType whether to ask for volume
  // information.
  FForm->UpdateTargetType();
  FForm->SetEditStatus(esChanged);
  ShowDestination();
}

void TDestinationPanel::btnDestToolsClick() { pmDest->popup(BottomLeftPos(btnDestTools)); }

void TDestinationPanel::btnVolumeClick() {
  const QString toggled = ToggleVolumePath(BuZiel->currentText());
  // An empty result means there is no other form to show, and the text stays.
  if (!toggled.isEmpty()) BuZiel->setEditText(toggled);
  FForm->SetEditStatus(esChanged);
}

void TDestinationPanel::pmiPlaceholderClick() {
  const QString placeholder =
      ShowPlaceholderDialog(BottomRightPos(btnDestTools), ptTime, QString());
  QLineEdit *edit = BuZiel->lineEdit();
  // Nothing chosen, or a combo box without an edit field: the focus goes back and the text is not
  // touched.
  if (placeholder.isEmpty() || !edit) {
    BuZiel->setFocus();
    return;
  }
  // This placeholder stands for one source volume, so it is refused when the entries have none in
  // common. Case does not matter: "%Volume%" is checked too.
  if (placeholder.compare(QStringLiteral("%volume%"), Qt::CaseInsensitive) == 0 &&
      CommonSourceVolume(FForm->Task()).isEmpty()) {
    ShowErrorMsg(
        _("Placeholder for volume name is only available for source directories on "
          "same drive!"));
    return;
  }
  // Inserted at the position kept by FCaret, not simply appended.
  FCaret->Insert(placeholder);
  BuZiel->setFocus();
  FForm->SetEditStatus(esChanged);
}

void TDestinationPanel::btnAccountClick() {
  TBackupTaskModel &task = FForm->Task();
  if (!FForm->EditUserAccount) return;
  // The password is edited in a copy, which reaches the task when the hook returns true.
  QString password = task.UserPwd;
  if (FForm->EditUserAccount(
          _("Data backup"),
          _("User account for connection to") + QStringLiteral("\r\n") + BuZiel->currentText(),
          task.UserAccount, password)) {
    task.UserPwd = password;
    FForm->SetEditStatus(esChanged);
  }
}
