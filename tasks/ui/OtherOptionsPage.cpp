#include "OtherOptionsPage.h"

#include "BackupForm.h"
#include "IconButtons.h"
#include "ShowMessageDlg.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

IconButton *SettingsButton(const QString &Caption, const QString &Hint, const char *Name) {
  auto *b = new IconButton(Caption);
  b->setObjectName(QLatin1String(Name));
  b->setToolTip(Hint);
  // The dialogs behind these buttons (names of security copies, mail,
  // external programs) come with their own parts of the program.
  b->setEnabled(false);
  return b;
}

QGroupBox *Group(const QString &Title, const QString &Hint, const char *Name) {
  auto *g = new QGroupBox(Title);
  g->setObjectName(QLatin1String(Name));
  g->setToolTip(Hint);
  g->setFocusPolicy(Qt::TabFocus);
  return g;
}

bool LocalFileSystem(TFileSystem Fs) { return Fs != fsNotAvail && Fs != fsRemote; }

}  // namespace

QStringList TOtherOptionsPage::OptionNames() {
  return {_("Task description"), _("Task security"),       _("Log file"),
          _("Log settings"),     _("Filename processing"), _("Junction points"),
          _("Copy settings"),    _("Copy time out"),       _("Copy priority"),
          _("Transfer speed"),   _("Timestamp file"),      _("Skip directories"),
          _("Scan directories"), _("Power options"),       _("Removable media")};
}

TOtherOptionsPage::TOtherOptionsPage(TBackupForm *Form) : FForm(Form) {
  setObjectName(QStringLiteral("tsOptions"));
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
  rbSyncBefore = new QRadioButton(_("Before backup"));
  rbSyncBefore->setObjectName(QStringLiteral("rbSyncBefore"));
  rbSyncAfter = new QRadioButton(_("After backup"));
  rbSyncAfter->setObjectName(QStringLiteral("rbSyncAfter"));
  rbSyncAfter->setChecked(true);
  cbSyncRecycle = new QCheckBox(_("Use Recycle Bin"));
  cbSyncRecycle->setObjectName(QStringLiteral("cbSyncRecycle"));
  sync->addWidget(cbSync, 0, 0, 1, 2);
  sync->addWidget(rbSyncBefore, 1, 0);
  sync->addWidget(rbSyncAfter, 1, 1);
  sync->addWidget(cbSyncRecycle, 2, 0, 1, 2);

  gbSecure = Group(_("Security backup of old file versions"), QString(), "gbSecure");
  auto *secure = new QGridLayout(gbSecure);
  KeepBakCB = new QCheckBox(_("During backup"));
  KeepBakCB->setObjectName(QStringLiteral("KeepBakCB"));
  KeepBakCB->setToolTip(_("Retain old file versions at backup destination"));
  KeepSyncCB = new QCheckBox(_("During synchronization"));
  KeepSyncCB->setObjectName(QStringLiteral("KeepSyncCB"));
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
  cbMail = new QCheckBox(_("Send mail after backup"));
  cbMail->setObjectName(QStringLiteral("cbMail"));
  cbMail->setEnabled(false);
  MailBtn = SettingsButton(_("Edit"), _("Settings for automatic E-Mail delivery after backup"),
                           "MailBtn");
  mail->addWidget(cbMail, 1);
  mail->addWidget(MailBtn);

  gbExtProg = Group(_("External programs"), _("Apply external programs before and after backup"),
                    "gbExtProg");
  auto *ext = new QHBoxLayout(gbExtProg);
  cbPreC = new QCheckBox(_("Before backup"));
  cbPreC->setObjectName(QStringLiteral("cbPreC"));
  cbPostC = new QCheckBox(_("After backup"));
  cbPostC->setObjectName(QStringLiteral("cbPostC"));
  cbPreC->setEnabled(false);
  cbPostC->setEnabled(false);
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
  for (const QString &name : OptionNames()) {
    // The pages get their controls with the option pages themselves.
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    auto *title = new QLabel(name);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    v->addWidget(title);
    v->addStretch(1);
    pcOptions->addWidget(page);
  }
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

  connect(cbSync, &QComboBox::activated, this, [this](int Index) { cbSyncCloseUp(Index); });
  connect(rbSyncBefore, &QRadioButton::clicked, this, [this] { rbSyncClick(); });
  connect(rbSyncAfter, &QRadioButton::clicked, this, [this] { rbSyncClick(); });
  connect(cbSyncRecycle, &QCheckBox::clicked, this, [this](bool On) {
    FForm->Task().UseRecycler = On;
    FForm->SetChanged();
  });
  connect(KeepBakCB, &QCheckBox::clicked, this, [this](bool On) {
    FForm->Task().BakFiles = On;
    UpdateSyncControls();
    FForm->SetChanged();
  });
  connect(KeepSyncCB, &QCheckBox::clicked, this, [this](bool On) {
    FForm->Task().SyncFiles = On;
    if (On) FForm->Task().UseRecycler = false;
    UpdateSyncControls();
    FForm->SetChanged();
  });
  connect(lbOptions, &QListWidget::currentRowChanged, this, [this](int Row) {
    if (Row >= 0 && pcOptions->currentIndex() != Row) ShowOptionPage(Row);
  });
}

void TOtherOptionsPage::ShowOptions() {
  const TBackupTaskModel &task = FForm->Task();
  cbSync->setCurrentIndex(qBound(0, task.SyncMode, 3));
  rbSyncBefore->setChecked(task.SyncBefore);
  rbSyncAfter->setChecked(!task.SyncBefore);
  KeepBakCB->setChecked(task.BakFiles);
  KeepSyncCB->setChecked(task.SyncFiles);
  cbSyncRecycle->setChecked(task.UseRecycler);
  UpdateSyncControls();
}

void TOtherOptionsPage::UpdateSyncControls() {
  TBackupTaskModel &task = FForm->Task();
  const bool on = task.SyncMode != 0;
  rbSyncBefore->setEnabled(on);
  rbSyncAfter->setEnabled(on);
  // Security copies of synchronisation only while it is on, and only where
  // security copies of the backup are possible.
  KeepSyncCB->setEnabled(on && KeepBakCB->isEnabled());
  if (!KeepSyncCB->isEnabled()) {
    KeepSyncCB->setChecked(false);
    task.SyncFiles = false;
  }
  // The trash holds what synchronisation removes from a local destination
  // unless security copies are kept instead.
  const bool trash = on && !task.BuFtp && !task.SyncFiles && LocalFileSystem(task.TargetType);
  cbSyncRecycle->setEnabled(trash);
  if (!trash && (!on || task.TargetType != fsNotAvail || task.SyncFiles)) {
    cbSyncRecycle->setChecked(false);
    task.UseRecycler = false;
  }
}

void TOtherOptionsPage::SetSyncMode(int Value) {
  TBackupTaskModel &task = FForm->Task();
  if (Value <= 0) {
    task.SyncMode = 0;
  } else {
    const bool ask = task.SyncMode == 0 && FForm->Interactive() && !FForm->UpdateBusy &&
                     FForm->CurrentMainPage() == mpOptions;
    if (ask && !ConfirmMsgAt(
                   BottomLeftPos(cbSync),
                   _("Enabling synchronization will delete files at your backup directory.\r\n"
                     "To retain a copy of these files you can check either the option\r\n"
                     "\"Security backup on synchronization\" to rename these files\r\n"
                     "to \"<name>.sync.<ext>\" instead of deleting them or,\r\n"
                     "if the destination is on a local drive, the option \"Use Recycle Bin\".\r\n"
                     "=> Enable synchronization?"),
                   mbYes)) {
      cbSync->setCurrentIndex(0);
      UpdateSyncControls();
      return;
    }
    // What the last synchronisation examined counts no more.
    for (TExtensionList &entry : task.DirList) entry.SyncCount = 0;
    task.SyncMode = Value;
  }
  cbSync->setCurrentIndex(task.SyncMode);
  UpdateSyncControls();
}

void TOtherOptionsPage::cbSyncCloseUp(int Index) {
  TBackupTaskModel &task = FForm->Task();
  if (task.DeleteFile && Index != 0) {
    if (ConfirmMsg(_("Deleting of files at source and synchronization are incompatible!\r\n"
                     "Deleting of files at source will be disabled by the program - continue?")))
      task.DeleteFile = false;
    else
      Index = 0;
  }
  if (Index != task.SyncMode) SetSyncMode(Index);
  cbSync->setCurrentIndex(task.SyncMode);
  UpdateSyncControls();
  FForm->ShowTaskCaption();
  FForm->SetChanged();
}

void TOtherOptionsPage::rbSyncClick() {
  FForm->Task().SyncBefore = rbSyncBefore->isChecked();
  FForm->SetChanged();
}

void TOtherOptionsPage::ShowOptionPage(int Index) {
  if (Index < 0 || Index >= lbOptions->count()) return;
  lbOptions->setCurrentRow(Index);
  pcOptions->setCurrentIndex(Index);
  btnApply->setEnabled(false);
}
