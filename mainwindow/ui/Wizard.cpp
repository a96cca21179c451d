/*
 * Runs the step-by-step dialog that collects the settings of a new backup task and writes them
 * into a TBackupTask. The constructor builds the six pages of pcSteps once; Execute resets the
 * controls for each run, takes over the given destination and runs the dialog modally. A Next
 * handler checks its page and moves on with ShowStep only when the check lets it pass. The buttons
 * that finish the wizard set buMode and call done(mrYes), which first needs a task file name.
 * After that FillRecord reads the controls and the members Pwd, FtpPar, AtNr, buMode and FName
 * into the record.
 */
#include "Wizard.h"

#include "BackupForm.h"
#include "CvUtils.h"
#include "CvUtilsUi.h"
#include "DialogInteraction.h"
#include "DialogTypes.h"
#include "ExtSysUtils.h"
#include "FtpSettingsDlg.h"
#include "IconButtons.h"
#include "ImageLoader.h"
#include "NewPwdDlg.h"
#include "PathUtils.h"
#include "PlaceHolders.h"
#include "PlaceHoldersUi.h"
#include "PwdDlg.h"
#include "ShellDirDlg.h"
#include "ShowMessageDlg.h"
#include "SvgIconList.h"
#include "Translation.h"
#include "WinShell.h"
#include "WinUtils.h"
#include "WizardChecks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTime>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

// Positions in the icon list that the constructor fills: the names there must stand in the same
// order as these values. For example, glDirSel is 4 and so picks the fifth name, "dir-sel". A
// value put in the middle here without its icon name shifts the icons of all buttons after it.
enum Glyph {
  glOk,
  glCancel,
  glNext,
  glBack,
  glDirSel,
  glPlaceholder,
  glDrive,
  glGear,
  glAdd,
  glRemove,
  glSchedule
};

// The schedule kinds in the order of the list; the index is the TAutoStart.
const char *const ScheduleKinds[] = {"Never",
                                     "Always on logon",
                                     "Daily on logon",
                                     "Daily at selected time",
                                     "Always on logoff",
                                     "On first logon",
                                     "On first logoff",
                                     "By request"};
// Long and short name of each weekday, Monday first. The short name becomes the caption and part
// of the object name of the check box, the long one goes into its hint. The row number is also the
// bit number in AutoDays (FillRecord), so a different order here would change the meaning of the
// days that are stored.
const char *const Weekdays[][2] = {{"Monday", "Mo"},   {"Tuesday", "Tu"}, {"Wednesday", "We"},
                                   {"Thursday", "Th"}, {"Friday", "Fr"},  {"Saturday", "Sa"},
                                   {"Sunday", "Su"}};

// Parent also decides the grouping: Qt makes radio buttons with the same parent exclude each
// other. Buttons that form one choice therefore need a common parent, and separate choices need
// different ones.
QRadioButton *NewRadio(QWidget *Parent, const char *Name, const QString &Caption) {
  auto *rb = new QRadioButton(Caption, Parent);
  rb->setObjectName(QLatin1String(Name));
  return rb;
}

QCheckBox *NewCheck(QWidget *Parent, const char *Name, const QString &Caption) {
  auto *cb = new QCheckBox(Caption, Parent);
  cb->setObjectName(QLatin1String(Name));
  return cb;
}

// With word wrap a long text takes more lines; without it the label would ask for the width of the
// whole sentence and widen the dialog.
QLabel *NewText(QWidget *Parent, const QString &Text) {
  auto *l = new QLabel(Text, Parent);
  l->setWordWrap(true);
  return l;
}

// Cuts off seconds and milliseconds, 14:37:52 becomes 14:37:00. The time editor shows HH:mm, so
// seconds left in its value would reach AutoTime without being visible to the user.
QTime WholeMinutes(const QTime &T) { return QTime(T.hour(), T.minute()); }

}  // namespace

// ================================================================ building

TWizardDialog::TWizardDialog(const TWizardHooks &Hooks, QWidget *parent)
    : TModalForm(parent), FHooks(Hooks) {
  setObjectName(QStringLiteral("WizardDialog"));
  setWindowTitle(_("Backup wizard"));
  // Has to exist before the Build calls, since NewButton and AddCancel hand this list to the
  // buttons they create. The order of the names follows the enum Glyph.
  imlGlyphs = new TSvgIconList(
      {QStringLiteral("ok"), QStringLiteral("cancel"), QStringLiteral("goto-next-sect"),
       QStringLiteral("goto-prev-sect"), QStringLiteral("dir-sel"), QStringLiteral("placeholder"),
       QStringLiteral("drive"), QStringLiteral("gear-blue"), QStringLiteral("add"),
       QStringLiteral("remove"), QStringLiteral("schedule")},
      16, this);
  LoadDefaultSvgIcons({imlGlyphs});
  auto *main = new QVBoxLayout(this);
  pcSteps = new QStackedWidget(this);
  pcSteps->setObjectName(QStringLiteral("pcSteps"));
  main->addWidget(pcSteps);
  // Each Build method appends its page to pcSteps through NewStep, and ShowStep uses a TStep value
  // directly as the page index. The order of these six calls must therefore match the order of
  // TStep.
  BuildStart();
  BuildDestination();
  BuildDirectories();
  BuildMethod();
  BuildFinal();
  BuildSchedule();
}

// A password can still be held here if the dialog is freed without a finished Execute, so it is
// wiped once more.
TWizardDialog::~TWizardDialog() { WipePassword(Pwd); }

// Creates a page with a bold title, 1.2 times the normal size, and appends it to pcSteps, which
// takes ownership. Body receives the layout below the title. It is in fact a QVBoxLayout, and the
// Build methods cast it back to that type, so another kind of layout here would break those casts.
QWidget *TWizardDialog::NewStep(const char *Name, const QString &Title, QLayout *&Body) {
  auto *page = new QWidget;
  page->setObjectName(QLatin1String(Name));
  auto *layout = new QVBoxLayout(page);
  auto *title = new QLabel(Title, page);
  QFont bold = title->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.2);
  title->setFont(bold);
  layout->addWidget(title);
  auto *body = new QVBoxLayout;
  layout->addLayout(body, 1);
  Body = body;
  pcSteps->addWidget(page);
  return page;
}

// The button gets 0 where AddCancel passes mrCancel: it has no modal result of its own and acts
// through the slot connected to it. Without a caption the minimum width is dropped, so that
// buttons showing just an icon stay narrow beside their edit field.
IconButton *TWizardDialog::NewButton(QWidget *Parent, const char *Name, const QString &Caption,
                                     int Glyph) {
  IconButton *b = NewDialogButton(Parent, Name, Caption, imlGlyphs, Glyph, 0);
  if (Caption.isEmpty()) b->setMinimumWidth(0);
  return b;
}

// Gives the step its own Cancel button. The object name is made from the name of the page, for
// example "btnCancel" and "tsStart" give "btnCanceltsStart", so the six buttons can be told apart
// by name. NewStep must have named the page before.
void TWizardDialog::AddCancel(QWidget *Step, QLayout *Buttons) {
  IconButton *cancel = NewDialogButton(
      Step, (QByteArrayLiteral("btnCancel") + Step->objectName().toLatin1()).constData(),
      _("Cancel"), imlGlyphs, glCancel, mrCancel);
  cancel->SetCancel(true);
  Buttons->addWidget(cancel);
}

void TWizardDialog::BuildStart() {
  QLayout *body;
  QWidget *page = NewStep("tsStart", _("Start"), body);
  laProg = new QLabel(page);
  laProg->setObjectName(QStringLiteral("laProg"));
  body->addWidget(laProg);
  body->addWidget(NewText(page, _("This wizard helps you to create a new backup task:")));
  body->addWidget(NewText(page, _("Where: select the destination of the backup.")));
  body->addWidget(NewText(page, _("What: select the directories to be backed up.")));
  body->addWidget(NewText(page, _("How: select the backup method and when the backup starts.")));
  static_cast<QVBoxLayout *>(body)->addStretch(1);
  auto *buttons = new QHBoxLayout;
  btnConfigure = NewButton(page, "btnConfigure", _("Configure task"), glGear);
  // Leaves the wizard with mrNo, which Execute returns as it is without filling the record. The
  // caller can so tell "configure the task by hand" from a cancel.
  btnConfigure->SetModalResult(mrNo);
  btnStart = NewButton(page, "btnStart", _("Start wizard"), glNext);
  btnStart->SetDefault(true);
  buttons->addWidget(btnConfigure);
  buttons->addStretch(1);
  buttons->addWidget(btnStart);
  AddCancel(page, buttons);
  static_cast<QVBoxLayout *>(body)->addLayout(buttons);
  connect(btnStart, &QPushButton::clicked, this, [this] { ShowStep(stDestination); });
}

// Builds the step for the destination. The two pages of pcTarget and the two explaining texts
// belong together and are switched by ShowTargetPage: page 0 is the directory, page 1 the FTP
// server.
void TWizardDialog::BuildDestination() {
  QLayout *body;
  QWidget *page = NewStep("tsTarget", _("Backup destination"), body);
  auto *v = static_cast<QVBoxLayout *>(body);
  rbLocal = NewRadio(page, "rbLocal", _("Local volume or network share"));
  rbFtp = NewRadio(page, "rbFtp", _("FTP server"));
  v->addWidget(rbLocal);
  v->addWidget(rbFtp);
  pcTarget = new QStackedWidget(page);
  pcTarget->setObjectName(QStringLiteral("pcTarget"));
  auto *dirPage = new QWidget;
  auto *dl = new QGridLayout(dirPage);
  dl->addWidget(new QLabel(_("Destination directory:")), 0, 0, 1, 4);
  edTargetDir = new QLineEdit(dirPage);
  edTargetDir->setObjectName(QStringLiteral("edTargetDir"));
  btnSelectDir = NewButton(dirPage, "btnSelectDir", QString(), glDirSel);
  btnSelectDir->setToolTip(_("Select destination directory"));
  btnPlaceholder = NewButton(dirPage, "btnPlaceholder", QString(), glPlaceholder);
  btnPlaceholder->setToolTip(_("Insert placeholder"));
  btnVolume = NewButton(dirPage, "btnVolume", QString(), glDrive);
  btnVolume->setToolTip(_("Switch between mount point and volume name"));
  dl->addWidget(edTargetDir, 1, 0);
  dl->addWidget(btnSelectDir, 1, 1);
  dl->addWidget(btnPlaceholder, 1, 2);
  dl->addWidget(btnVolume, 1, 3);
  dl->setRowStretch(2, 1);
  pcTarget->addWidget(dirPage);
  auto *ftpPage = new QWidget;
  auto *fl = new QGridLayout(ftpPage);
  fl->addWidget(new QLabel(_("Destination on FTP server:")), 0, 0, 1, 2);
  edFtp = new QLineEdit(ftpPage);
  edFtp->setObjectName(QStringLiteral("edFtp"));
  // The field shows the address made from FtpPar and is changed through the settings dialog. Its
  // text also serves as the sign that FTP settings exist: rbFtpClick and the slot of
  // btnFtpSettings test it for being empty.
  edFtp->setReadOnly(true);
  btnFtpSettings = NewButton(ftpPage, "btnFtpSettings", _("FTP settings"), glGear);
  fl->addWidget(edFtp, 1, 0);
  fl->addWidget(btnFtpSettings, 1, 1);
  fl->setRowStretch(2, 1);
  pcTarget->addWidget(ftpPage);
  v->addWidget(pcTarget);
  laDir = NewText(page, _("The backup is written to a folder on a local volume, a removable "
                          "medium or a network share."));
  laDir->setObjectName(QStringLiteral("laDir"));
  laFtp = NewText(page, _("The backup is written to a directory on an FTP server."));
  laFtp->setObjectName(QStringLiteral("laFtp"));
  v->addWidget(laDir);
  v->addWidget(laFtp);
  v->addStretch(1);
  auto *buttons = new QHBoxLayout;
  IconButton *back = NewButton(page, "btnBack2", _("Back"), glBack);
  IconButton *next = NewButton(page, "btnNext2", _("Next"), glNext);
  buttons->addWidget(back);
  buttons->addStretch(1);
  buttons->addWidget(next);
  AddCancel(page, buttons);
  v->addLayout(buttons);

  // clicked comes from the user and not from setChecked. Code that checks rbLocal or rbFtp itself
  // must therefore call ShowTargetPage as well, or the page of the other destination stays
  // visible.
  connect(rbLocal, &QRadioButton::clicked, this, [this] { ShowTargetPage(false); });
  connect(rbFtp, &QRadioButton::clicked, this, [this] { rbFtpClick(); });
  connect(btnSelectDir, &QPushButton::clicked, this, [this] { btnSelectDirClick(); });
  connect(btnPlaceholder, &QPushButton::clicked, this, [this] { btnPlaceholderClick(); });
  connect(btnVolume, &QPushButton::clicked, this, [this] { btnVolumeClick(); });
  // When the settings are cancelled and there were none before, FTP would be selected without a
  // server, so the choice goes back to the local destination. With an address already in the field
  // a cancel changes nothing.
  connect(btnFtpSettings, &QPushButton::clicked, this, [this] {
    if (!EditFtp() && edFtp->text().isEmpty()) {
      rbLocal->setChecked(true);
      ShowTargetPage(false);
    }
  });
  connect(back, &QPushButton::clicked, this, [this] { ShowStep(stStart); });
  connect(next, &QPushButton::clicked, this, [this] { NextFromDestination(); });
}

void TWizardDialog::BuildDirectories() {
  QLayout *body;
  QWidget *page = NewStep("tsDirs", _("Directories to be backed up"), body);
  auto *v = static_cast<QVBoxLayout *>(body);
  auto *top = new QHBoxLayout;
  lbDirectories = new QListWidget(page);
  lbDirectories->setObjectName(QStringLiteral("lbDirectories"));
  lbDirectories->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lbDirectories->setTextElideMode(Qt::ElideMiddle);
  top->addWidget(lbDirectories, 1);
  paFolder = new QWidget(page);
  paFolder->setObjectName(QStringLiteral("paFolder"));
  auto *grid = new QGridLayout(paFolder);
  // The check boxes are created in the order of WizardUserFolders, and AddUserFolders later pairs
  // both lists by index. cbFolders must keep that order.
  const QList<TWizardUserFolder> folders = WizardUserFolders();
  for (int i = 0; i < folders.size(); ++i) {
    auto *cb = NewCheck(paFolder, "", cvTranslate(folders[i].Caption));
    cb->setObjectName(QStringLiteral("cbFolder%1").arg(i));
    // Fills the grid by columns of six: folder 5 goes to row 5 of column 0, folder 7 to row 1 of
    // column 1. Row 6 stays free for the two buttons below.
    grid->addWidget(cb, i % 6, i / 6);
    cbFolders << cb;
  }
  btnSelectAll = NewButton(paFolder, "btnSelectAll", _("Select all"), glOk);
  btnDeselectAll = NewButton(paFolder, "btnDeselectAll", _("Deselect all"), glCancel);
  grid->addWidget(btnSelectAll, 6, 0);
  grid->addWidget(btnDeselectAll, 6, 1);
  top->addWidget(paFolder);
  v->addLayout(top, 1);
  auto *adders = new QGridLayout;
  btnAddUserDirs = NewButton(page, "btnAddUserDirs", _("Add selected user directories"), glAdd);
  btnAddDir = NewButton(page, "btnAddDir", _("Select and add another directory"), glDirSel);
  btnAddProgramData = NewButton(page, "btnAddProgramData",
                                _("Select and add \"application data\" subdirectory"), glDirSel);
  btnRemove = NewButton(page, "btnRemove", _("Remove from list"), glRemove);
  adders->addWidget(btnAddUserDirs, 0, 0);
  adders->addWidget(btnAddDir, 0, 1);
  adders->addWidget(btnRemove, 1, 0);
  adders->addWidget(btnAddProgramData, 1, 1);
  v->addLayout(adders);
  auto *buttons = new QHBoxLayout;
  IconButton *back = NewButton(page, "btnBack3", _("Back"), glBack);
  IconButton *next = NewButton(page, "btnNext3", _("Next"), glNext);
  buttons->addWidget(back);
  buttons->addStretch(1);
  buttons->addWidget(next);
  AddCancel(page, buttons);
  v->addLayout(buttons);

  connect(btnSelectAll, &QPushButton::clicked, this, [this] {
    for (QCheckBox *cb : cbFolders) cb->setChecked(true);
  });
  connect(btnDeselectAll, &QPushButton::clicked, this, [this] {
    for (QCheckBox *cb : cbFolders) cb->setChecked(false);
  });
  connect(btnAddUserDirs, &QPushButton::clicked, this, [this] { AddUserFolders(); });
  connect(btnAddDir, &QPushButton::clicked, this, [this] { btnAddDirClick(LastPath); });
  connect(btnAddProgramData, &QPushButton::clicked, this,
          [this] { btnAddDirClick(GetProgramDataFolder()); });
  // Deleting a QListWidgetItem also takes it out of its list widget. selectedItems returns a list
  // of its own, so the loop is not disturbed while the widget shrinks.
  connect(btnRemove, &QPushButton::clicked, this,
          [this] { qDeleteAll(lbDirectories->selectedItems()); });
  connect(back, &QPushButton::clicked, this, [this] { ShowStep(stDestination); });
  connect(next, &QPushButton::clicked, this, [this] { NextFromDirectories(); });
}

// Builds the step for the method. The radio buttons form four separate choices, each in its own
// parent: the kind of backup, the directory method, the processing of the files, and the division
// into zip archives. TargetMode later joins the first, second and fourth into one value.
void TWizardDialog::BuildMethod() {
  QLayout *body;
  QWidget *page = NewStep("tsMethod", _("Backup method"), body);
  auto *v = static_cast<QVBoxLayout *>(body);
  auto *gbKind = new QGroupBox(_("Back up data"), page);
  auto *kl = new QHBoxLayout(gbKind);
  rbFiles = NewRadio(gbKind, "rbFiles", _("As separate files"));
  rbZipArchives = NewRadio(gbKind, "rbZipArchives", _("Into zip archive(s)"));
  kl->addWidget(rbFiles);
  kl->addWidget(rbZipArchives);
  v->addWidget(gbKind);
  pcMethod = new QStackedWidget(page);
  pcMethod->setObjectName(QStringLiteral("pcMethod"));

  auto *filesPage = new QWidget;
  auto *fl = new QHBoxLayout(filesPage);
  auto *gbMethod = new QGroupBox(_("Method"), filesPage);
  auto *ml = new QVBoxLayout(gbMethod);
  rbDrives =
      NewRadio(gbMethod, "rbDrives",
               _("Separate directories for drives") + QStringLiteral(" ") + _("(recommended)"));
  rbOrigin = NewRadio(gbMethod, "rbOrigin", _("Full original directory structure"));
  rbOneDir = NewRadio(gbMethod, "rbOneDir", _("One directory without full path"));
  rbRoot = NewRadio(gbMethod, "rbRoot", _("Separated by root directory"));
  for (QWidget *w : {rbDrives, rbOrigin, rbOneDir, rbRoot}) ml->addWidget(w);
  auto *gbProcessing = new QGroupBox(_("File processing"), filesPage);
  auto *pl = new QVBoxLayout(gbProcessing);
  rbCompZip = NewRadio(gbProcessing, "rbCompZip", _("Compress as zip"));
  rbCopy = NewRadio(gbProcessing, "rbCopy", _("Copy without compression"));
  rbCompGz = NewRadio(gbProcessing, "rbCompGz", _("Compress as gz"));
  for (QWidget *w : {rbCompZip, rbCopy, rbCompGz}) pl->addWidget(w);
  fl->addWidget(gbMethod, 1);
  fl->addWidget(gbProcessing);
  pcMethod->addWidget(filesPage);

  auto *zipPage = new QWidget;
  auto *zl = new QVBoxLayout(zipPage);
  rbZip = NewRadio(zipPage, "rbZip", _("All files into one zip archive"));
  rbZipDir = NewRadio(zipPage, "rbZipDir", _("Separated by drive and subdirectory"));
  rbZipRoot = NewRadio(zipPage, "rbZipRoot", _("Separated by root directory"));
  rbZipOrg = NewRadio(zipPage, "rbZipOrg", _("Separated by subdirectory"));
  for (QWidget *w : {rbZip, rbZipDir, rbZipRoot, rbZipOrg}) zl->addWidget(w);
  auto *nameRow = new QHBoxLayout;
  nameRow->addWidget(new QLabel(_("Name of zip archive:")));
  edZipName = new QLineEdit(zipPage);
  edZipName->setObjectName(QStringLiteral("edZipName"));
  btnZipPlaceholder = NewButton(zipPage, "btnZipPlaceholder", QString(), glPlaceholder);
  btnZipPlaceholder->setToolTip(_("Insert placeholder"));
  nameRow->addWidget(edZipName, 1);
  nameRow->addWidget(btnZipPlaceholder);
  zl->addLayout(nameRow);
  pcMethod->addWidget(zipPage);
  v->addWidget(pcMethod);

  cbVerify = NewCheck(page, "cbVerify", _("Verify files after backup"));
  cbEncrypt = NewCheck(page, "cbEncrypt", _("Encrypt files"));
  v->addWidget(cbVerify);
  v->addWidget(cbEncrypt);
  v->addStretch(1);
  auto *buttons = new QHBoxLayout;
  IconButton *back = NewButton(page, "btnBack4", _("Back"), glBack);
  IconButton *next = NewButton(page, "btnNext4", _("Next"), glNext);
  buttons->addWidget(back);
  buttons->addStretch(1);
  buttons->addWidget(next);
  AddCancel(page, buttons);
  v->addLayout(buttons);

  // Unlike clicked, toggled also comes when the code changes the state, so the page follows the
  // reset in Execute too. One connection is enough: checking rbZipArchives switches rbFiles off
  // and brings up page 1.
  connect(rbFiles, &QRadioButton::toggled, this,
          [this](bool On) { pcMethod->setCurrentIndex(On ? 0 : 1); });
  // A change of the selection toggles two buttons, the old and the new one, so UpdateZipName can
  // run twice. It reads the state afresh each time, and the second run changes nothing more.
  for (QRadioButton *rb : {rbZip, rbZipDir, rbZipRoot, rbZipOrg})
    connect(rb, &QRadioButton::toggled, this, [this] { UpdateZipName(); });
  connect(btnZipPlaceholder, &QPushButton::clicked, this, [this] {
    const QString ph = ShowPlaceholderDialog(BottomRightPos(btnZipPlaceholder), ptTime, QString());
    if (!ph.isEmpty()) edZipName->insert(ph);
  });
  connect(back, &QPushButton::clicked, this, [this] { ShowStep(stDirectories); });
  connect(next, &QPushButton::clicked, this, [this] { NextFromMethod(); });
}

void TWizardDialog::BuildFinal() {
  QLayout *body;
  QWidget *page = NewStep("tsFinal", _("Final settings"), body);
  auto *v = static_cast<QVBoxLayout *>(body);
  auto *gbLog = new QGroupBox(_("Log"), page);
  auto *ll = new QHBoxLayout(gbLog);
  rbShort = NewRadio(gbLog, "rbShort", _("Short"));
  rbLong = NewRadio(gbLog, "rbLong", _("Long"));
  ll->addWidget(rbShort);
  ll->addWidget(rbLong);
  ll->addStretch(1);
  v->addWidget(gbLog);
  // Page 0 holds the options for synchronizing, page 1 the note that zip archives cannot be
  // synchronized. NextFromMethod chooses the page by the kind of backup.
  pcSync = new QStackedWidget(page);
  pcSync->setObjectName(QStringLiteral("pcSync"));
  auto *syncPage = new QWidget;
  auto *sl = new QVBoxLayout(syncPage);
  cbSync = NewCheck(syncPage, "cbSync", _("Synchronize backup directory"));
  sl->addWidget(cbSync);
  sl->addWidget(NewText(syncPage, _("Warning: files and directories that no longer exist in the "
                                    "source are deleted from the backup directory!")));
  cbRecycle = NewCheck(syncPage, "cbRecycle", _("Use Trash"));
  sl->addWidget(cbRecycle);
  pcSync->addWidget(syncPage);
  laZipSync = NewText(page, _("You have selected a backup to ZIP archives. File synchronization is "
                              "only possible when backing up to separate files."));
  laZipSync->setObjectName(QStringLiteral("laZipSync"));
  pcSync->addWidget(laZipSync);
  v->addWidget(pcSync);
  auto *gbStart = new QGroupBox(_("Start this backup:"), page);
  auto *gl = new QHBoxLayout(gbStart);
  btnManual = NewButton(gbStart, "btnManual", _("Manually"), glOk);
  btnSchedule = NewButton(gbStart, "btnSchedule", _("Using a time schedule"), glSchedule);
  btnWinTask = NewButton(gbStart, "btnWinTask", _("Using scheduled tasks"), glSchedule);
  gl->addWidget(btnManual);
  gl->addWidget(btnSchedule);
  gl->addWidget(btnWinTask);
  v->addWidget(gbStart);
  v->addStretch(1);
  auto *buttons = new QHBoxLayout;
  IconButton *back = NewButton(page, "btnBack5", _("Back"), glBack);
  buttons->addWidget(back);
  buttons->addStretch(1);
  AddCancel(page, buttons);
  v->addLayout(buttons);

  // buMode is set before done, since FillRecord reads it after the dialog has closed. If the user
  // then cancels the choice of the file name, the dialog stays open and the next start button sets
  // buMode anew.
  connect(btnManual, &QPushButton::clicked, this, [this] {
    buMode = bmManual;
    done(mrYes);
  });
  connect(btnWinTask, &QPushButton::clicked, this, [this] {
    buMode = bmWinTask;
    done(mrYes);
  });
  connect(btnSchedule, &QPushButton::clicked, this, [this] { EnterSchedule(); });
  connect(back, &QPushButton::clicked, this, [this] { ShowStep(stMethod); });
}

void TWizardDialog::BuildSchedule() {
  QLayout *body;
  QWidget *page = NewStep("tsSchedule", _("Schedule"), body);
  auto *v = static_cast<QVBoxLayout *>(body);
  cbAutoStart = new QComboBox(page);
  cbAutoStart->setObjectName(QStringLiteral("cbAutoStart"));
  for (const char *kind : ScheduleKinds) cbAutoStart->addItem(cvTranslate(kind));
  v->addWidget(cbAutoStart);
  auto *timeRow = new QHBoxLayout;
  laTime = new QLabel(page);
  laTime->setObjectName(QStringLiteral("laTime"));
  tpTime = new QTimeEdit(page);
  tpTime->setObjectName(QStringLiteral("tpTime"));
  tpTime->setDisplayFormat(QStringLiteral("HH:mm"));
  laTime->setBuddy(tpTime);
  timeRow->addWidget(laTime);
  timeRow->addWidget(tpTime);
  timeRow->addStretch(1);
  v->addLayout(timeRow);
  laDays = new QLabel(_("on these days of the week"), page);
  laDays->setObjectName(QStringLiteral("laDays"));
  gbDays = new QGroupBox(page);
  gbDays->setObjectName(QStringLiteral("gbDays"));
  auto *dl = new QHBoxLayout(gbDays);
  for (const auto &day : Weekdays) {
    auto *cb = NewCheck(gbDays, "", cvTranslate(day[1]));
    // The empty name given to NewCheck is replaced here by one with the short weekday, for example
    // "cbDayMo". It uses the untranslated text and so stays the same in each language.
    cb->setObjectName(QStringLiteral("cbDay") + QLatin1String(day[1]));
    cb->setToolTip(_("Selected days: ") + cvTranslate(day[0]));
    dl->addWidget(cb);
    cbDays << cb;
  }
  v->addWidget(laDays);
  v->addWidget(gbDays);
  cbResume = NewCheck(page, "cbResume", _("Run on next logon if scheduled start was missed"));
  v->addWidget(cbResume);
  v->addStretch(1);
  auto *buttons = new QHBoxLayout;
  IconButton *back = NewButton(page, "btnBack6", _("Back"), glBack);
  btnScheduleOk = NewButton(page, "btnScheduleOk", _("OK"), glOk);
  buttons->addWidget(back);
  buttons->addStretch(1);
  buttons->addWidget(btnScheduleOk);
  AddCancel(page, buttons);
  v->addLayout(buttons);

  // activated is sent for a choice by the user, not for setCurrentIndex. Where the code selects a
  // kind itself, it has to call ApplyScheduleKind as well.
  connect(cbAutoStart, &QComboBox::activated, this, [this](int Kind) { ApplyScheduleKind(Kind); });
  connect(btnScheduleOk, &QPushButton::clicked, this, [this] {
    buMode = bmAuto;
    done(mrYes);
  });
  connect(back, &QPushButton::clicked, this, [this] { ShowStep(stFinal); });
}

// ================================================================ steps

TWizardDialog::TStep TWizardDialog::Step() const { return TStep(pcSteps->currentIndex()); }

// Switches the page without any check. The checks are in the Next handlers, so going back is
// possible at any time and keeps what was entered.
void TWizardDialog::ShowStep(TStep Step) { pcSteps->setCurrentIndex(Step); }

QString TWizardDialog::FtpText() const { return GetFtpUrl(FtpPar); }

void TWizardDialog::ShowTargetPage(bool Ftp) {
  pcTarget->setCurrentIndex(Ftp ? 1 : 0);
  laDir->setVisible(!Ftp);
  laFtp->setVisible(Ftp);
}

// Uses the dialog from the hooks if there is one, otherwise the standard FTP dialog. The address
// field is renewed after an accepted dialog; after a cancel it keeps its text, and the result
// false lets the callers decide whether to return to the local destination.
bool TWizardDialog::EditFtp() {
  const bool ok =
      FHooks.EditFtpSettings ? FHooks.EditFtpSettings(FtpPar) : EditFtpSettings(FtpPar, true, 0);
  if (ok) edFtp->setText(FtpText());
  return ok;
}

void TWizardDialog::rbFtpClick() {
  ShowTargetPage(true);
  // Without settings yet the FTP dialog opens by itself; cancelled there,
  // the local destination comes back.
  if (isVisible() && edFtp->text().isEmpty() && !EditFtp()) {
    rbLocal->setChecked(true);
    ShowTargetPage(false);
  }
}

// label is passed on from WizardDestinationStart to WizardDestinationOf, so both calls must use
// the same variable. Cancelling the folder dialog leaves the field as it was.
void TWizardDialog::btnSelectDirClick() {
  QString label;
  const QString start = WizardDestinationStart(edTargetDir->text().trimmed(), label);
  QString dir;
  if (!SelectFolder(_("Select destination directory"), true, true, start, dir)) return;
  edTargetDir->setText(WizardDestinationOf(dir, label));
}

// Precondition of the placeholder and volume buttons, which both work on an existing path. With an
// empty field it shows a message and opens the folder selection at once; the result tells whether
// there is a destination afterwards, so a cancel there also ends the calling method.
bool TWizardDialog::EnsureDestination() {
  if (!edTargetDir->text().trimmed().isEmpty()) return true;
  ShowErrorMsg(_("Please select a destination directory for your backup!"));
  btnSelectDirClick();
  return !edTargetDir->text().trimmed().isEmpty();
}

void TWizardDialog::btnPlaceholderClick() {
  if (!EnsureDestination()) return;
  const QString ph = ShowPlaceholderDialog(BottomRightPos(btnPlaceholder), ptTime, QString());
  if (ph.isEmpty()) return;
  // With the cursor at the very start and nothing selected, the placeholder goes to the end of the
  // path and not in front of it. In other cases insert puts it at the cursor or replaces the
  // selected text, also when the selection reaches back to position 0.
  if (edTargetDir->cursorPosition() == 0 && !edTargetDir->hasSelectedText())
    edTargetDir->setText(edTargetDir->text() + ph);
  else
    edTargetDir->insert(ph);
}

void TWizardDialog::btnVolumeClick() {
  if (!EnsureDestination()) return;
  DialogInteraction dialogs;
  const QString other = ToggleVolumePath(edTargetDir->text().trimmed(), &dialogs);
  // An empty result means there is nothing to switch to, and the path stays.
  if (!other.isEmpty()) edTargetDir->setText(other);
}

// A missing destination keeps the user on this step. A destination in the root is a question: it
// is accepted if the user confirms it. Other results of the check let the wizard go on.
void TWizardDialog::NextFromDestination() {
  const bool ftp = rbFtp->isChecked();
  const TWizardCheck check =
      CheckWizardDestination(ftp, edFtp->text(), FtpPar, edTargetDir->text().trimmed());
  if (check.Code == TWizardCheckCode::NoDestination) {
    ShowErrorMsg(check.Text);
    return;
  }
  if (check.Code == TWizardCheckCode::RootDestination && !ConfirmMsg(check.Text)) return;
  ShowStep(stDirectories);
}

void TWizardDialog::AddUserFolders() {
  const QList<TWizardUserFolder> folders = WizardUserFolders();
  // Both sizes limit the loop, as WizardUserFolders is called again here and the check boxes come
  // from the call in BuildDirectories. A folder without a path gives a message, and the loop goes
  // on with the next one.
  for (int i = 0; i < cbFolders.size() && i < folders.size(); ++i) {
    if (!cbFolders[i]->isChecked()) continue;
    if (folders[i].Path.isEmpty())
      ShowErrorMsg(SafeFormat(_("Directory for \"%s\" not found!"), {cbFolders[i]->text()}));
    else
      AddDirectory(folders[i].Path);
  }
}

void TWizardDialog::btnAddDirClick(const QString &Start) {
  QString start = Start;
  while (!start.isEmpty() && !QFileInfo(start).isDir()) start = QFileInfo(start).path();
  // Two cases end up in the documents folder: an empty start, as LastPath is before the first
  // selection, and a relative path without an existing part, for which QFileInfo::path gives ".".
  if (start.isEmpty() || start == QLatin1String(".")) start = GetDocumentsFolder();
  QString dir;
  if (!SelectFolder(_("Select directory to be backed up"), false, false, start, dir)) return;
  // Remembered for both buttons that select a directory, so "another directory" next opens where
  // the last one was chosen, even if that was an "application data" directory.
  LastPath = dir;
  AddDirectory(dir);
}

QStringList TWizardDialog::Directories() const {
  QStringList dirs;
  for (int i = 0; i < lbDirectories->count(); ++i) dirs << lbDirectories->item(i)->text();
  return dirs;
}

// Lets AddWizardDirectory decide on a copy of the list. False means that nothing was added, and
// the widget stays unchanged. On success the last entry of the copy is shown, not Dir itself, so
// the widget holds exactly what the helper put there.
bool TWizardDialog::AddDirectory(const QString &Dir) {
  QStringList dirs = Directories();
  if (!AddWizardDirectory(dirs, Dir)) return false;
  lbDirectories->addItem(dirs.last());
  // The list shortens long paths in the middle, so the hint gives the whole path.
  lbDirectories->item(lbDirectories->count() - 1)->setToolTip(dirs.last());
  return true;
}

void TWizardDialog::NextFromDirectories() {
  // Someone who checked folders but did not press the add button still gets them: with an empty
  // list the checked folders are added now. A list with entries is left alone, so directories
  // removed on purpose do not come back.
  if (lbDirectories->count() == 0) AddUserFolders();
  const TWizardCheck check =
      CheckWizardSources(Directories(), rbFtp->isChecked(), edTargetDir->text().trimmed());
  if (!check.Passed()) {
    ShowErrorMsg(check.Text);
    return;
  }
  ShowStep(stMethod);
}

// Turns the radio buttons into one wm value. Only the buttons of the chosen kind count, although
// the hidden page keeps a checked button too. wmDrives and wmZip are the results when no other
// button of their page is checked.
int TWizardDialog::TargetMode() const {
  if (rbFiles->isChecked()) {
    if (rbOrigin->isChecked()) return wmOrigin;
    if (rbOneDir->isChecked()) return wmOneDir;
    if (rbRoot->isChecked()) return wmRoot;
    return wmDrives;
  }
  if (rbZipRoot->isChecked()) return wmZipRoot;
  if (rbZipDir->isChecked()) return wmZipDir;
  if (rbZipOrg->isChecked()) return wmZipOrg;
  return wmZip;
}

// With one archive per root directory the names come from the directories, so the field shows a
// fixed text and is locked.
void TWizardDialog::UpdateZipName() {
  if (rbZipRoot->isChecked()) {
    edZipName->setText(_("<root directory>"));
    edZipName->setEnabled(false);
    btnZipPlaceholder->setEnabled(false);
    return;
  }
  edZipName->setEnabled(true);
  btnZipPlaceholder->setEnabled(true);
  // Removes the fixed text after a change to another division, while a name such as "docs" stays.
  // The text is recognized by its first character, so its translation must begin with "<" as well,
  // otherwise it would remain as the name of the archive.
  if (edZipName->text().startsWith(QLatin1Char('<'))) edZipName->clear();
}

// Shows the message at the Next button of the method step. The button is a local variable in
// BuildMethod and is found by its object name, so "btnNext4" must be the same in both places.
void TWizardDialog::ShowMethodError(const QString &Text) {
  ShowErrorMsgAt(BottomLeftPos(findChild<IconButton *>(QStringLiteral("btnNext4"))), Text);
}

void TWizardDialog::NextFromMethod() {
  const int method = TargetMode();
  const TWizardCheck check = CheckWizardMethod(method, Directories(), rbFtp->isChecked(),
                                               edTargetDir->text().trimmed(), edZipName->text());
  switch (check.Code) {
    case TWizardCheckCode::Ok: break;
    // The chosen method does not suit the directories. After the message the matching fallback is
    // selected, but the wizard stays on this step: the user sees the changed method and has to
    // press Next again.
    case TWizardCheckCode::UniqueLastDirs:
    case TWizardCheckCode::SeveralDrives:
      ShowMethodError(check.Text);
      (FallbackMethod(method) == wmZipDir ? rbZipDir : rbDrives)->setChecked(true);
      return;
    case TWizardCheckCode::DestIsDriveRoot: ShowMethodError(check.Text); return;
    default: ShowErrorMsg(check.Text); return;
  }
  // With encryption switched on the password is asked for on each pass through this step, also
  // after going back. It is read into a local variable first, so a cancelled input does not touch
  // the one in Pwd.
  if (cbEncrypt->isChecked()) {
    QString pwd;
    const bool ok = GetNewPassword(_("Enter password for file encryption"), pwd, true, false,
                                   ProgramSettings.OtherSettings.MinPwdLength);
    if (ok && !pwd.isEmpty()) {
      WipePassword(Pwd);
      Pwd = pwd;
    } else if (Pwd.isEmpty()) {
      // No password, no encryption: a task must never claim to encrypt
      // with an empty key. A password given before stays.
      cbEncrypt->setChecked(false);
    }
    WipePassword(pwd);
  }
  const bool files = rbFiles->isChecked();
  pcSync->setCurrentIndex(files ? 0 : 1);
  if (files && cbRecycle->isChecked()) {
    const TFileSystem fs = GetFileSystem(ResolveVolumePath(edTargetDir->text().trimmed(), false));
    // The trash is offered for a local destination whose file system can be reached and is not
    // remote. For FTP the file system of the directory field does not count, as that field may
    // still hold an old path.
    const bool trash = !rbFtp->isChecked() && fs != fsNotAvail && fs != fsRemote;
    cbRecycle->setEnabled(trash);
    cbRecycle->setChecked(trash);
  }
  ShowStep(stFinal);
}

void TWizardDialog::EnterSchedule() {
  AtNr = FHooks.GetFreeAutoTask ? FHooks.GetFreeAutoTask() : -1;
  if (AtNr < 0) {
    ShowErrorMsg(_("The maximum number of 16 backup schedules is exceeded!"));
  } else {
    // setCurrentIndex does not send activated, so the controls for this kind have to be set up by
    // the call below.
    cbAutoStart->setCurrentIndex(asDailyAt);
    ApplyScheduleKind(asDailyAt);
  }
  ShowStep(stSchedule);
}

// Sets up the controls for a schedule kind and gives them its default values. The time and the
// days are overwritten on each call, so choosing a kind again discards what was entered before.
void TWizardDialog::ApplyScheduleKind(int Kind) {
  FAutoMode = TAutoStart(Kind);
  const bool time = Kind == asDailyAt || Kind == asLogoff;
  if (Kind == asDailyAt) {
    tpTime->setTime(WholeMinutes(QTime::currentTime()));
    laTime->setText(_("at"));
  } else if (Kind == asLogoff) {
    tpTime->setTime(QTime(8, 0));
    laTime->setText(_("not before"));
  }
  tpTime->setToolTip(laTime->text());
  tpTime->setVisible(time);
  laTime->setVisible(time);
  // These kinds use the days. asDailyAt and asByRequest start with all days checked, the others
  // with Monday alone. Missed starts can be made up for with the same kinds except asByRequest,
  // where the check box is hidden and cleared.
  const bool days =
      Kind == asDailyAt || Kind == asWeekly || Kind == asWeekDay || Kind == asByRequest;
  laDays->setVisible(days);
  gbDays->setVisible(days);
  const bool all = Kind == asDailyAt || Kind == asByRequest;
  for (int i = 0; i < cbDays.size(); ++i) cbDays[i]->setChecked(all || i == 0);
  const bool resume = days && Kind != asByRequest;
  cbResume->setVisible(resume);
  cbResume->setChecked(resume);
}

// ================================================================ closing

bool TWizardDialog::SelectTaskFileName() {
  // The hook replaces the file dialog completely, including the file extension added below. In
  // both cases FName holds the result, and false means that no name was chosen.
  if (FHooks.SelectSaveName) return FHooks.SelectSaveName(FName);
  const QString start = FName.isEmpty() ? CurrentTaskDir : FName;
  const QString name = QFileDialog::getSaveFileName(
      this, _("Save current task"), start,
      _("Backup tasks") + QStringLiteral(" (*.buj);;") + _("all") + QStringLiteral(" (*)"));
  if (name.isEmpty()) {
    // A cancel also discards a name chosen earlier, so the next attempt starts in CurrentTaskDir
    // again.
    FName.clear();
    return false;
  }
  FName = AddFileExtension(name, QStringLiteral("buj"), 0);
  return true;
}

// The three buttons that finish the wizard all pass through here, so the file name is asked for in
// one place. Without a name the dialog is not closed and keeps its step and entries. Other results
// close it without a question.
void TWizardDialog::done(int r) {
  if (r == mrYes && !SelectTaskFileName()) return;
  TModalForm::done(r);
}

void TWizardDialog::keyPressEvent(QKeyEvent *e) {
  if (HandleHelpKeys(this, e, QStringLiteral("cv-intro.html"))) return;
  TModalForm::keyPressEvent(e);
}

// Copies the controls into the record. Execute calls it after mrYes and before Pwd is wiped, since
// the password is taken from there. Settings for separate files are joined with "files", because
// their check boxes may still be checked on a page that is hidden for zip archives.
void TWizardDialog::FillRecord(TBackupTask &BuTa) const {
  BuTa.NewTaskName = FName;
  BuTa.TargetDir = edTargetDir->text().trimmed();
  BuTa.FtpTarget = rbFtp->isChecked();
  // For a local destination the FTP settings in the record stay as the caller gave them.
  if (BuTa.FtpTarget) BuTa.FtpSettings = FtpPar;
  BuTa.DirList = ListToCommaText(Directories());
  BuTa.TargetMode = TargetMode();
  const bool files = rbFiles->isChecked();
  // The name counts for zip archives only. With rbZipRoot the field holds the fixed text from
  // UpdateZipName, which must not be stored as a name.
  BuTa.ZipName = !files && !rbZipRoot->isChecked() ? edZipName->text().trimmed() : QString();
  BuTa.Options = TBackupOptions();
  if (files && rbCompZip->isChecked()) BuTa.Options.Include(boZipComp);
  if (files && rbCompGz->isChecked()) BuTa.Options.Include(boGzComp);
  if (cbVerify->isChecked()) BuTa.Options.Include(boVerify);
  if (cbEncrypt->isChecked()) BuTa.Options.Include(boEncrypt);
  // Pwd can still hold a password from an earlier pass after encryption was switched off again. It
  // is then not handed over.
  BuTa.EncPwd = cbEncrypt->isChecked() ? Pwd : QString();
  BuTa.Sync = files && cbSync->isChecked();
  BuTa.Recycle = files && cbRecycle->isChecked();
  BuTa.LongLog = rbLong->isChecked();
  BuTa.Mode = buMode;
  BuTa.AutoNr = AtNr;
  BuTa.AutoMode = cbAutoStart->currentIndex();
  BuTa.AutoTime = tpTime->time();
  // One bit for each day, Monday is bit 0: Monday and Wednesday give 1 + 4 = 5, all seven days
  // give 127.
  qint32 days = 0;
  for (int i = 0; i < cbDays.size(); ++i)
    if (cbDays[i]->isChecked()) days |= 1 << i;
  BuTa.AutoDays = days;
  BuTa.Resume = cbResume->isChecked();
}

// Resets the controls and members left from an earlier run, so the dialog can be executed again.
// From BuTa it takes the local directory, the FTP settings and the kind of destination. The name,
// the start mode and the flags for Sync, Recycle and LongLog are reset in BuTa before the dialog
// opens, so they are changed even after a cancel.
int TWizardDialog::Execute(TBackupTask &BuTa) {
  laProg->setText(ProgramTitleText(3));
  pcSteps->setCurrentIndex(stStart);
  ShowTargetPage(false);
  edFtp->clear();
  lbDirectories->clear();
  for (int i = 0; i < cbFolders.size(); ++i) cbFolders[i]->setChecked(i < WizardDefaultUserFolders);
  rbFiles->setChecked(true);
  pcMethod->setCurrentIndex(0);
  rbDrives->setChecked(true);
  switch (ProgramSettings.CopySettings.CompMode) {
    case cpNone: rbCopy->setChecked(true); break;
    case cpGzip: rbCompGz->setChecked(true); break;
    default: rbCompZip->setChecked(true); break;
  }
  rbZip->setChecked(true);
  edZipName->clear();
  cbVerify->setChecked(false);
  cbEncrypt->setChecked(false);
  // Stays -1 unless the user opens the schedule step, where EnterSchedule asks for a number.
  AtNr = -1;
  cbAutoStart->setCurrentIndex(asNone);
  ApplyScheduleKind(asNone);
  tpTime->setTime(WholeMinutes(QTime::currentTime()));
  // Must come after ApplyScheduleKind, which leaves only Monday checked for asNone.
  for (QCheckBox *cb : cbDays) cb->setChecked(true);
  edTargetDir->setText(BuTa.TargetDir);
  FtpPar = BuTa.FtpSettings;
  // Changes the copy in FtpPar and has to precede FtpText, so that the address shown includes this
  // directory. The record gets it if FTP is the destination at the end.
  FtpPar.Directory = QStringLiteral("Backup");
  edFtp->setText(FtpText());
  (BuTa.FtpTarget ? rbFtp : rbLocal)->setChecked(true);
  ShowTargetPage(BuTa.FtpTarget);
  rbShort->setChecked(true);
  cbSync->setChecked(false);
  // The wish for the trash is set in advance but locked. NextFromMethod looks at it once the
  // destination is known and then either releases the box or clears it.
  cbRecycle->setChecked(true);
  cbRecycle->setEnabled(false);
  BuTa.NewTaskName.clear();
  BuTa.Mode = bmManual;
  BuTa.Sync = BuTa.Recycle = BuTa.LongLog = false;
  LastPath.clear();
  WipePassword(Pwd);
  FName.clear();
  buMode = bmManual;
  // Without a function that gives schedule numbers the program's own schedule cannot be used, so
  // the button is disabled rather than leading to an error.
  btnSchedule->setEnabled(bool(FHooks.GetFreeAutoTask));
  btnWinTask->setEnabled(FHooks.SchedulerAvailable);
  SetShowHintAll(this, ProgramSettings.ViewSettings.ShowToolTips);

  PlaceForm(this, QPoint(-1, -1));
  const int result = exec();
  // The order matters: FillRecord copies the password into the record, and only then is the
  // dialog's own one wiped.
  if (result == mrYes) FillRecord(BuTa);
  WipePassword(Pwd);
  // Any other way to close the dialog counts as a cancel, so callers have just three results to
  // handle.
  return result == mrYes ? mrYes : result == mrNo ? mrNo : mrCancel;
}

int ShowWizardDialog(TBackupTask &BuTa, const TWizardHooks &Hooks) {
  TWizardDialog dlg(Hooks);
  return dlg.Execute(BuTa);
}

// Runs the wizard on top of the task editor and lets it use the editor's own dialogs for the file
// name and the FTP settings. The hook refers to Editor without owning it; this works because the
// dialog ends with this call. If Editor.EditFtpSettings is empty, EditFtp falls back to the
// standard dialog.
int ShowWizardForEditor(TBackupForm &Editor, TBackupTask &BuTa,
                        std::function<int()> GetFreeAutoTask, bool SchedulerAvailable) {
  TWizardHooks hooks;
  hooks.SelectSaveName = [&Editor](QString &FileName) { return Editor.SelectSaveName(FileName); };
  hooks.GetFreeAutoTask = std::move(GetFreeAutoTask);
  hooks.SchedulerAvailable = SchedulerAvailable;
  hooks.EditFtpSettings = Editor.EditFtpSettings;
  TWizardDialog dlg(hooks, &Editor);
  return dlg.Execute(BuTa);
}
