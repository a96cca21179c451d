/*
 * Builds the cleanup window and keeps its widgets and the task in FTask in step. SetTask carries a
 * task into the widgets, and Task puts one together again from FTask and the widgets. Choices that
 * change what is shown go through setters such as SetSubject, SetAgeMode and SetSourceKind, which
 * store the value, check the matching button and refresh the view; their NoChange argument
 * separates loading from an edit by the user. The Prepare methods at the end set the window up for
 * a new or stored task before it is used.
 */
#include "CleanupDlg.h"

#include "CvUtils.h"
#include "CvUtilsUi.h"
#include "ExtSysUtils.h"
#include "ListUtilsUi.h"
#include "PlaceHolders.h"
#include "WinUtils.h"
#include "FileAgeBox.h"
#include "FilterDlg.h"
#include "FtpSettings.h"
#include "IniFileUtils.h"
#include "ListUtilsUi.h"
#include "NumberUtils.h"
#include "PlaceHolders.h"
#include "SelectFromListDlg.h"
#include "Translation.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QToolButton>
#include <QCoreApplication>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The values are matched to the fields of TToolWindowKind by position, so their order must follow
// its declaration.
const TToolWindowKind CleanupKind = {"Clean up backup directory",
                                     "Load cleanup task",
                                     "Save cleanup task",
                                     "Cleanup tasks|*.%s",
                                     "cuj",
                                     "Cleanup task",
                                     "Delete files",
                                     paCleanup,
                                     "cv-clean.html",
                                     taCleanup};

// A size as the user reads it, when that text gives the same size back.
QString SizeText(qint64 Size) {
  // The readable text may be rounded. It is parsed again, and if the result differs by even one
  // byte the plain number is shown, so that loading and saving a task cannot change its size.
  const QString text = SizeToStr(Size, false, true);
  qint64 back = -1;
  return TryStrToSize(text, back) && back == Size ? text : QString::number(Size);
}

}  // namespace

// Creates the widgets, groups the radio buttons, connects the signals and only then fills in a
// default task. SetTask reaches nearly every widget made here, so it must not run earlier.
TCleanUpDialog::TCleanUpDialog(QWidget *parent)
    : TTaskWindowOf(CleanupKind, WriteCleanupTaskFile, WriteCleanupWindowState, parent) {
  setObjectName(QStringLiteral("CleanupDialog"));
  // Kept in a member, so the callers test it before use. The list " *.tmp, *.bak" is split at the
  // commas and trimmed, and comes back as "*.tmp,*.bak". When the selection is cancelled, Types
  // stays untouched and the result is false.
  EditTypes = [this](QString &Types) {
    QStringList list = Types.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (QString &t : list) t = t.trimmed();
    QString selected;
    if (!SelectFromList(BottomLeftPos(TypenEdit), _("Types to be deleted"), _("Type"), QString(),
                        TSelectOptions{soEdit, soOrder, soDelAll}, 2, tcNone, QString(), list,
                        selected))
      return false;
    Types = list.join(QLatin1Char(','));
    return true;
  };
  auto *top = new QGridLayout(this);

  const TLocationParts dir =
      MakeLocationGroup(_("Directory to be cleaned up"), _("FTP remote directory"), _("Select"));
  rbLocal = dir.Local;
  rbFtp = dir.Ftp;
  cbDir = dir.Box;
  cbDir->setObjectName(QStringLiteral("cbDir"));
  edtFtp = dir.FtpAddress;
  btDir = dir.Select;
  top->addWidget(dir.Group, 0, 0, 1, 2);

  auto *subject = new QGroupBox(_("Delete"), this);
  auto *subjectL = new QHBoxLayout(subject);
  rbFiles = AddRadio(_("Files"), subjectL, subject);
  rbDirs = AddRadio(_("Root directories"), subjectL, subject);
  rbBakFiles = AddRadio(_("Only security backups"), subjectL, subject);
  subjectL->addStretch(1);
  top->addWidget(subject, 1, 0, 1, 2);

  gbAge = new TFileAgeBox(this, false);
  // These members point at widgets inside the age box and own nothing; they let the rest of the
  // dialog read and set the values directly.
  rbAgeAll = gbAge->rbAll;
  rbAgeOlder = gbAge->rbOlder;
  rbAgeBefore = gbAge->rbBefore;
  rbAgeSince = gbAge->rbSince;
  pcAge = gbAge->pcAge;
  reCount = gbAge->reCount;
  cbTimeUnits = gbAge->cbTimeUnits;
  dpDate = gbAge->dpDate;
  dpDate->setMaximumDate(QDate::currentDate());
  top->addWidget(gbAge, 2, 0);

  gbTypes = new QGroupBox(_("File types"), this);
  auto *typesL = new QGridLayout(gbTypes);
  rbAllTypes = new QRadioButton(_("All"), gbTypes);
  cbIncludeTypes = new QRadioButton(_("Only these"), gbTypes);
  cbExcludeTypes = new QRadioButton(_("All except"), gbTypes);
  rbAllTypes->setObjectName(QStringLiteral("rbAllTypes"));
  cbIncludeTypes->setObjectName(QStringLiteral("cbIncludeTypes"));
  cbExcludeTypes->setObjectName(QStringLiteral("cbExcludeTypes"));
  typesL->addWidget(rbAllTypes, 0, 0);
  typesL->addWidget(cbIncludeTypes, 0, 1);
  typesL->addWidget(cbExcludeTypes, 0, 2);
  TypenEdit = new QLineEdit(gbTypes);
  btTypes = new QPushButton(_("Edit"), gbTypes);
  btTypes->setObjectName(QStringLiteral("btTypes"));
  typesL->addWidget(TypenEdit, 1, 0, 1, 2);
  typesL->addWidget(btTypes, 1, 2);
  top->addWidget(gbTypes, 2, 1);

  gbFilter = MakeLabelGroup(_("Filter for filenames"), FilterText, FilterBtn);
  top->addWidget(gbFilter, 3, 0);
  gbSec = MakeSecCopyGroup(_("Preserve security copies"), laBakSec, laSyncSec, btnBakCopies);
  top->addWidget(gbSec, 3, 1);

  auto *opts = new QGroupBox(_("Options"), this);
  auto *optsL = new QGridLayout(opts);
  UnPackCB = new QCheckBox(_("Examine compressed single files"), opts);
  cbHasCrypt = new QCheckBox(_("Consider enc files"), opts);
  cbEmptyDirs = new QCheckBox(_("Retain empty directories"), opts);
  cbEmptyRoot = new QCheckBox(_("Retain empty root directories"), opts);
  RecycleCB = new QCheckBox(_("Use Trash"), opts);
  optsL->addWidget(UnPackCB, 0, 0);
  optsL->addWidget(cbHasCrypt, 1, 0);
  optsL->addWidget(cbEmptyDirs, 0, 1);
  optsL->addWidget(cbEmptyRoot, 1, 1);
  optsL->addWidget(RecycleCB, 2, 0);
  top->addWidget(opts, 4, 0);

  gbOptions = new QGroupBox(_("Synchronize"), this);
  auto *pagesL = new QVBoxLayout(gbOptions);
  // UpdateSubjectView picks the pages by number, so the order of the two addWidget calls counts: 0
  // is synchronization, 1 the age of security copies.
  pcOptions = new QStackedWidget(gbOptions);
  pagesL->addWidget(pcOptions);
  auto *sync = new QWidget(pcOptions);
  auto *syncL = new QGridLayout(sync);
  rbNoSync = new QRadioButton(_("Off"), sync);
  rbSyncOrigin = new QRadioButton(_("With source directory"), sync);
  rbSyncSelect = new QRadioButton(_("With following directory:"), sync);
  bbtDriveId = new QPushButton(_("Settings"), sync);
  bbtDriveId->setObjectName(QStringLiteral("bbtDriveId"));
  syncL->addWidget(rbNoSync, 0, 0);
  syncL->addWidget(rbSyncOrigin, 1, 0);
  syncL->addWidget(bbtDriveId, 1, 1);
  syncL->addWidget(rbSyncSelect, 2, 0);
  cbSyncDir = new QComboBox(sync);
  cbSyncDir->setEditable(true);
  btSyncDir = new QPushButton(_("Select"), sync);
  syncL->addWidget(cbSyncDir, 3, 0);
  syncL->addWidget(btSyncDir, 3, 1);
  cbDelVol =
      new QCheckBox(_("Delete only the oldest files to free at least this disk space:"), sync);
  edVolSize = new QLineEdit(sync);
  syncL->addWidget(cbDelVol, 4, 0);
  syncL->addWidget(edVolSize, 4, 1);
  pcOptions->addWidget(sync);
  auto *secAge = new QWidget(pcOptions);
  auto *secAgeL = new QHBoxLayout(secAge);
  cxSecOptions = new QCheckBox(_("Delete security copies older than"), secAge);
  reSecCount = new QSpinBox(secAge);
  // SetTask limits the loaded count to the same 1 to 999.
  reSecCount->setRange(1, 999);
  secAgeL->addWidget(cxSecOptions);
  secAgeL->addWidget(reSecCount);
  rbSecWeeks = AddRadio(_("weeks"), secAgeL, secAge);
  rbSecMonths = AddRadio(_("months"), secAgeL, secAge);
  rbSecYears = AddRadio(_("years"), secAgeL, secAge);
  secAgeL->addStretch(1);
  pcOptions->addWidget(secAge);
  top->addWidget(gbOptions, 4, 1);

  top->addWidget(LogMailBox(), 5, 0, 1, 2);
  top->addLayout(ButtonRow(), 6, 0, 1, 2);

  // Each set gets its own group, so that checking a button clears only the others of its set,
  // whatever widget they sit on. Naming the type of the first set lets the compiler deduce the
  // type of the whole list.
  for (const auto &set : {std::initializer_list<QRadioButton *>{rbFiles, rbDirs, rbBakFiles},
                          {rbAllTypes, cbIncludeTypes, cbExcludeTypes},
                          {rbNoSync, rbSyncOrigin, rbSyncSelect},
                          {rbSecWeeks, rbSecMonths, rbSecYears}}) {
    auto *g = new QButtonGroup(this);
    for (QRadioButton *r : set) g->addButton(r);
  }

  // The radio buttons and check boxes are connected by clicked, which Qt sends for the user's
  // action but not for setChecked. The setters can therefore check buttons without running these
  // handlers again.
  connect(rbLocal, &QRadioButton::clicked, this, [this] { ChooseSourceKind(false); });
  connect(rbFtp, &QRadioButton::clicked, this, [this] { ChooseSourceKind(true); });
  connect(rbFiles, &QRadioButton::clicked, this, [this] { SetSubject(csFiles, false); });
  connect(rbDirs, &QRadioButton::clicked, this, [this] { SetSubject(csRootDirs, false); });
  connect(rbBakFiles, &QRadioButton::clicked, this, [this] { SetSubject(csSecCopies, false); });
  connect(gbAge, &TFileAgeBox::AgeModeChanged, this, &TCleanUpDialog::AgeFromButtons);
  connect(gbAge, &TFileAgeBox::ValueChanged, this, &TCleanUpDialog::Changed);
  for (QRadioButton *r : {rbAllTypes, cbIncludeTypes, cbExcludeTypes})
    connect(r, &QRadioButton::clicked, this, &TCleanUpDialog::TypeModeFromButtons);
  connect(btTypes, &QPushButton::clicked, this, [this] {
    QString types = TypenEdit->text();
    if (EditTypes && EditTypes(types)) {
      TypenEdit->setText(types);
      // setText does not send textEdited, so the change has to be reported here by hand.
      Changed();
    }
  });
  for (QRadioButton *r : {rbNoSync, rbSyncOrigin, rbSyncSelect})
    connect(r, &QRadioButton::clicked, this, [this] {
      UpdateSyncPage();
      Changed();
    });
  // editTextChanged is also sent for setEditText, so this runs while a task is loaded as well;
  // SetTask holds Loading true during that time.
  connect(cbDir, &QComboBox::editTextChanged, this, [this] {
    if (rbSyncOrigin->isChecked()) UpdateSyncPage();
    Changed();
  });
  connect(cbEmptyDirs, &QCheckBox::clicked, this, &TCleanUpDialog::EmptyDirsClick);
  // The view must follow at once, because this box decides whether the general age group is shown
  // for security copies.
  connect(cxSecOptions, &QCheckBox::clicked, this, [this] {
    UpdateSubjectView();
    Changed();
  });
  for (QCheckBox *c : {UnPackCB, cbHasCrypt, cbDelVol, RecycleCB, cbEmptyRoot})
    connect(c, &QCheckBox::clicked, this, &TCleanUpDialog::Changed);
  for (QRadioButton *r : {rbSecWeeks, rbSecMonths, rbSecYears})
    connect(r, &QRadioButton::clicked, this, &TCleanUpDialog::Changed);
  connect(TypenEdit, &QLineEdit::textEdited, this, &TCleanUpDialog::Changed);
  connect(edVolSize, &QLineEdit::textEdited, this, &TCleanUpDialog::Changed);
  connect(reSecCount, &QSpinBox::valueChanged, this, &TCleanUpDialog::Changed);
  connect(cbSyncDir, &QComboBox::editTextChanged, this, &TCleanUpDialog::Changed);
  connect(bbtDriveId, &QPushButton::clicked, this, &TCleanUpDialog::EditDriveId);
  connect(btDir, &QPushButton::clicked, this, [this] {
    if (rbFtp->isChecked()) {
      EditFtpSettingsOf(edtFtp);
      return;
    }
    QString path = cbDir->currentText();
    // No call of Changed is needed, since setEditText sends editTextChanged, which is connected
    // above. A cancelled selection leaves the box as it was.
    if (SelectLocationFolder(_("Select backup directory"), path)) cbDir->setEditText(path);
  });
  connect(btSyncDir, &QPushButton::clicked, this, [this] {
    QString path = cbSyncDir->currentText();
    if (SelectLocationFolder(_("Select backup directory"), path)) cbSyncDir->setEditText(path);
  });
  ConnectFilterAndSecCopies();

  SetTask(TCleanupTask());
  // Comes last, so that filling in the default task does not leave the window marked as edited.
  SetEditStatus(esSaved);
}

// Saved here and not in the base class, because virtual calls made from a base destructor no
// longer reach the overrides of this class.
TCleanUpDialog::~TCleanUpDialog() { SaveToIni(); }

TCleanupSubject TCleanUpDialog::Subject() const { return FTask.Subject; }

// Starts from FTask, which holds what no widget gives back directly, such as the subject, age
// mode, type mode, filter and FTP settings. The values of the widgets are then laid over it.
TCleanupTask TCleanUpDialog::Task() const {
  TCleanupTask t = FTask;
  t.Directory = cbDir->currentText();
  t.CuFtp = rbFtp->isChecked();
  t.TimeCount = reCount->value();
  t.Date = dpDate->date();
  t.TypeList = TypenEdit->text();
  t.UnCompress = UnPackCB->isChecked();
  t.ConsiderEnc = cbHasCrypt->isChecked();
  t.Sync = rbSyncOrigin->isChecked() ? cyOrigin : rbSyncSelect->isChecked() ? cySelect : cyOff;
  t.SyncDir = cbSyncDir->currentText();
  // The box can stay checked while it is hidden, so its state counts only when synchronization is
  // off.
  t.FreeSpace = cbDelVol->isChecked() && t.Sync == cyOff;
  // Text that is no size, such as "abc", and sizes of zero or less are replaced by the default
  // size.
  if (!TryStrToSize(edVolSize->text(), t.SpaceSize) || t.SpaceSize <= 0)
    t.SpaceSize = DefaultFreeSpaceSize;
  t.SecAge.On = cxSecOptions->isChecked();
  t.SecAge.Count = reSecCount->value();
  t.SecAge.Unit = rbSecYears->isChecked() ? suYears : rbSecMonths->isChecked() ? suMonths : suWeeks;
  t.RetainEmptyDirs = cbEmptyDirs->isChecked();
  t.RetainEmptyRoot = cbEmptyRoot->isChecked();
  t.UseTrash = RecycleCB->isChecked();
  return t;
}

void TCleanUpDialog::SetTask(const TCleanupTask &ATask) {
  // The old value is put back at the end, so a caller that is itself loading stays in that state.
  const bool was = Loading;
  Loading = true;
  FTask = ATask;
  cbDir->setEditText(ATask.Directory);
  // A count of 0 becomes 1 and one of 5000 becomes 999, which the field can show.
  reCount->setValue(qBound(1, ATask.TimeCount, 999));
  dpDate->setDate(ATask.Date.isValid() ? ATask.Date : QDate::currentDate());
  TypenEdit->setText(ATask.TypeList);
  UnPackCB->setChecked(ATask.UnCompress);
  cbHasCrypt->setChecked(ATask.ConsiderEnc);
  (ATask.Sync == cyOrigin   ? rbSyncOrigin
   : ATask.Sync == cySelect ? rbSyncSelect
                            : rbNoSync)
      ->setChecked(true);
  cbSyncDir->setEditText(ATask.SyncDir);
  cbDelVol->setChecked(ATask.FreeSpace);
  edVolSize->setText(SizeText(ATask.SpaceSize));
  cxSecOptions->setChecked(ATask.SecAge.On);
  reSecCount->setValue(qBound(1, ATask.SecAge.Count, 999));
  (ATask.SecAge.Unit == suYears    ? rbSecYears
   : ATask.SecAge.Unit == suMonths ? rbSecMonths
                                   : rbSecWeeks)
      ->setChecked(true);
  cbEmptyDirs->setChecked(ATask.RetainEmptyDirs);
  // Keeping empty directories includes the root directories, so the second box is checked and
  // locked, as in EmptyDirsClick.
  cbEmptyRoot->setChecked(ATask.RetainEmptyRoot || ATask.RetainEmptyDirs);
  cbEmptyRoot->setEnabled(!ATask.RetainEmptyDirs);
  RecycleCB->setChecked(ATask.UseTrash);
  bbtDriveId->setToolTip(SafeFormat(_("Drive identifier = %s"), {ATask.DriveIdent}));
  // The setters run after the plain widgets are filled, because they read them. SetSubject must
  // follow SetAgeMode: for security copies with an age of their own it replaces the age mode by
  // caAll, which a later SetAgeMode would undo.
  SetSourceKind(ATask.CuFtp);
  SetTypeMode(ATask.TypeMode, true);
  SetAgeMode(ATask.AgeMode, true);
  SetSubject(ATask.Subject, true);
  ShowFilter();
  ShowSecCopies();
  ShowLogAndMail();
  Loading = was;
}

// Used for clicks and for loading; with NoChange set, the window is updated but not reported as
// edited.
void TCleanUpDialog::SetSubject(TCleanupSubject Value, bool NoChange) {
  FTask.Subject = Value;
  (Value == csRootDirs ? rbDirs : Value == csSecCopies ? rbBakFiles : rbFiles)->setChecked(true);
  // Copies are deleted by their age only when only copies are deleted.
  if (Value == csFiles) cxSecOptions->setChecked(false);
  UpdateSubjectView();
  if (!NoChange) Changed();
}

// Works out titles, visible groups and the options page from the subject, the FTP button and the
// security age box. It can be repeated at will, so each handler that alters one of these just
// calls it.
void TCleanUpDialog::UpdateSubjectView() {
  const TCleanupSubject subject = FTask.Subject;
  const bool root = subject == csRootDirs;
  const bool ftp = rbFtp->isChecked();
  gbAge->setTitle(root ? _("Age of root directories") : _("Age of files"));
  gbFilter->setTitle(root ? _("Filter for directories") : _("Filter for filenames"));
  bbtStart->setText(root ? _("Show and delete\nselected directories")
                         : _("Show and delete\nselected files"));
  gbTypes->setVisible(!root);
  gbOptions->setVisible(!root);
  cbEmptyDirs->setVisible(!root);
  // Root directories have no use for this group. On an FTP server it appears only when the
  // security copies themselves are to be deleted.
  gbSec->setVisible(!root && (!ftp || subject == csSecCopies));
  // Shown first and hidden again only in the one case below; otherwise the group would stay hidden
  // after the box is cleared or the subject changes.
  gbAge->setVisible(true);
  if (subject == csFiles) {
    pcOptions->setCurrentIndex(0);
    gbOptions->setTitle(_("Synchronize"));
    gbSec->setTitle(_("Preserve security copies"));
    btnBakCopies->setToolTip(
        _("Settings to exclude security copies created at backup and/or synchronization"));
  } else if (subject == csSecCopies) {
    pcOptions->setCurrentIndex(1);
    gbOptions->setTitle(_("Option for deleting security copies"));
    gbSec->setTitle(_("Delete security copies"));
    btnBakCopies->setToolTip(
        _("Settings to select security copies created at backup and/or synchronization"));
    if (cxSecOptions->isChecked()) {
      // The copies' own age decides: every copy is a candidate.
      gbAge->setVisible(false);
      // Passed as no change, since this only follows from another choice. The former age mode is
      // not kept: clearing the box later shows the group with "all" selected.
      SetAgeMode(caAll, true);
    }
  }
  UpdateSyncPage();
}

// Age modes other than all, before and since stand for a time unit, and their value is the unit's
// index plus one. A mode of 3 thus selects unit 2, and AgeFromButtons turns unit 2 back into 3.
void TCleanUpDialog::SetAgeMode(TCleanupAge Value, bool NoChange) {
  FTask.AgeMode = Value;
  gbAge->SetChoice(Value == caAll      ? TFileAgeBox::acAll
                   : Value == caBefore ? TFileAgeBox::acBefore
                   : Value == caSince  ? TFileAgeBox::acSince
                                       : TFileAgeBox::acOlder,
                   int(Value) - 1);
  if (!NoChange) Changed();
}

void TCleanUpDialog::AgeFromButtons() {
  const TFileAgeBox::TChoice choice = gbAge->Choice();
  SetAgeMode(choice == TFileAgeBox::acOlder    ? TCleanupAge(gbAge->Unit() + 1)
             : choice == TFileAgeBox::acBefore ? caBefore
             : choice == TFileAgeBox::acSince  ? caSince
                                               : caAll,
             false);
}

void TCleanUpDialog::SetTypeMode(TCleanupTypes Value, bool NoChange) {
  // Choosing by types needs a list. If the field is empty, the user is asked for one, but only in
  // a visible window and not while loading, so that opening a task brings up no dialog.
  if (Value != ctAll && !Loading && isVisible() && TypenEdit->text().isEmpty()) {
    QString types;
    if (EditTypes && EditTypes(types) && !types.isEmpty())
      TypenEdit->setText(types);
    else
      Value = ctAll;  // no list, no types to choose by
  }
  FTask.TypeMode = Value;
  (Value == ctOnly     ? cbIncludeTypes
   : Value == ctExcept ? cbExcludeTypes
                       : rbAllTypes)
      ->setChecked(true);
  // The list stays in the field when all types are chosen, so switching back does not ask for it
  // again.
  TypenEdit->setEnabled(Value != ctAll);
  btTypes->setEnabled(Value != ctAll);
  if (!NoChange) Changed();
}

// Qt has already checked the clicked button when this runs, so the buttons give the new choice.
// SetTypeMode may still turn it back to all.
void TCleanUpDialog::TypeModeFromButtons() {
  SetTypeMode(cbIncludeTypes->isChecked()   ? ctOnly
              : cbExcludeTypes->isChecked() ? ctExcept
                                            : ctAll,
              false);
}

// Shows only what fits the chosen synchronization. Freeing disk space needs a local directory and
// no synchronization; the trash is offered for local directories only.
void TCleanUpDialog::UpdateSyncPage() {
  const bool local = !rbFtp->isChecked();
  bbtDriveId->setVisible(rbSyncOrigin->isChecked());
  cbSyncDir->setVisible(rbSyncSelect->isChecked());
  btSyncDir->setVisible(rbSyncSelect->isChecked());
  cbDelVol->setVisible(rbNoSync->isChecked() && local);
  edVolSize->setVisible(rbNoSync->isChecked() && local);
  RecycleCB->setVisible(local);
}

void TCleanUpDialog::SetSourceKind(bool Ftp) {
  FTask.CuFtp = Ftp;
  (Ftp ? rbFtp : rbLocal)->setChecked(true);
  edtFtp->setText(GetFtpUrl(FTask.FtpPar));
  cbDir->setVisible(!Ftp);
  edtFtp->setVisible(Ftp);
  itAccount->setEnabled(!Ftp);
  itVolume->setEnabled(!Ftp);
  btDir->setToolTip(Ftp ? _("Select FTP server directory to be cleaned up")
                        : _("Select directory to be cleaned up"));
  UpdateSubjectView();
}

void TCleanUpDialog::ChooseSourceKind(bool Ftp) {
  // Taken from FTask, because the click has already moved the radio button. If the FTP settings
  // are cancelled, SetSourceKind(false) moves it back and nothing is reported. Clicking FTP when
  // it is already chosen does not ask again.
  const bool previous = FTask.CuFtp;
  // Cancelling the FTP settings leaves the location as it was.
  if (Ftp && !previous && !AskFtpSettings(FTask.FtpPar)) Ftp = previous;
  SetSourceKind(Ftp);
  if (Ftp != previous) Changed();
}

void TCleanUpDialog::EditDriveId() { EditDriveIdOf(FTask.DriveIdent, bbtDriveId); }

void TCleanUpDialog::EmptyDirsClick() {
  // Empty folders kept: empty root folders are kept as well.
  if (cbEmptyDirs->isChecked()) cbEmptyRoot->setChecked(true);
  // Clearing the first box only unlocks the second, which stays checked until the user changes it.
  cbEmptyRoot->setEnabled(!cbEmptyDirs->isChecked());
  Changed();
}

QPair<QString, QString> TCleanUpDialog::FilterTitles() const {
  if (Subject() == csRootDirs) return {_("Filter for directories"), _("Delete root directories")};
  return {_("Filter for filenames"), _("Delete files")};
}

void TCleanUpDialog::AdjustSecCopies() {
  FTask.BakSec.GetBDateSeparator();
  FTask.SyncSec.GetBDateSeparator();
}

bool TCleanUpDialog::ReadTask(const QString &FileName, QString &Error) {
  // Reads into a copy of the present task, so a file that cannot be read leaves the window as it
  // is.
  TCleanupTask t = Task();
  if (!ReadCleanupTaskFile(FileName, t, &Error)) return false;
  SetTask(t);
  dpDate->setMaximumDate(QDate::currentDate());
  return true;
}

void TCleanUpDialog::PutBackOwnSettings() {
  // The parked settings return without the task's mail report and without keeping empty root
  // directories.
  TCleanupTask own = FParked;
  own.RetainEmptyRoot = false;
  own.MailMode = mmNone;
  SetTask(own);
}

void TCleanUpDialog::ReadOwnState(const TMemIniFile &Ini) {
  TCleanupTask t = Task();
  ReadCleanupWindowState(Ini, t);
  // Whatever was stored, the window starts without synchronization, without the limit to the
  // oldest files and without keeping empty root directories.
  t.FreeSpace = false;
  t.SpaceSize = DefaultFreeSpaceSize;
  t.RetainEmptyRoot = false;
  t.Sync = cyOff;
  SetTask(t);
}

QList<QPair<QComboBox *, QString>> TCleanUpDialog::HistoryBoxes() const {
  return {{cbDir, QStringLiteral("CSource")}, {cbSyncDir, QStringLiteral("CSyncDir")}};
}

// ---- What the entry points prepare ------------------------------------------------------

void TCleanUpDialog::PrepareCommon(const QString &DriveId) {
  // Runs after SetTask in both callers, which has shown the previous identifier, so the tooltip is
  // set anew. The edit status also comes last, to mark the finished task as new.
  FTask.DriveIdent = WithDriveMark(DriveId);
  bbtDriveId->setToolTip(SafeFormat(_("Drive identifier = %s"), {FTask.DriveIdent}));
  setWindowTitle(QCoreApplication::applicationName() + QStringLiteral(" - ") +
                 _("Clean up backup directory"));
  dpDate->setMaximumDate(QDate::currentDate());
  SetEditStatus(esNew);
}

void TCleanUpDialog::PrepareNew(const QString &BuTask) {
  const TCleanupTask from = CleanupTaskFromBackupTask(BuTask);
  // These two take only the location and the drive identifier. The account and the names of
  // security copies are therefore added to FTask afterwards.
  if (from.CuFtp)
    PrepareFtp(from.FtpPar, from.DriveIdent);
  else
    PrepareDir(from.Directory, from.DriveIdent);
  SetBackupTask(BuTask);
  Loading = true;
  FTask.UserAccount = from.UserAccount;
  FTask.UserPwd = from.UserPwd;
  FTask.BakSec = from.BakSec;
  FTask.SyncSec = from.SyncSec;
  // Besides choosing files, this clears the security age box and refreshes the view; Loading keeps
  // it apart from an edit by the user.
  SetSubject(csFiles, true);
  ShowSecCopies();
  Loading = false;
}

void TCleanUpDialog::PrepareDir(const QString &AVerz, const QString &DriveId) {
  BeginNewTask();
  TCleanupTask t = Task();
  ResetFtpParams(t.FtpPar);
  t.ProtMode = GetToolLogMode(32);
  t.TaskLogName.clear();
  t.MailMode = mmNone;
  t.CuFtp = false;
  // An empty path keeps the directory now in the box, and then nothing is added to the history
  // either.
  if (!AVerz.isEmpty()) t.Directory = CutAtPlaceholder(AVerz);
  SetTask(t);
  if (!AVerz.isEmpty()) AddToHistoryCombo(cbDir, t.Directory);
  PrepareCommon(DriveId);
}

void TCleanUpDialog::PrepareFtp(const TFtpParams &AFtpPar, const QString &DriveId) {
  BeginNewTask();
  // The local directory in the box is carried along unchanged, so it is there again when the user
  // switches back from FTP.
  TCleanupTask t = Task();
  t.FtpPar = AFtpPar;
  t.FtpPar.CaseMode = tcNone;
  t.FtpPar.Directory = CutAtPlaceholder(t.FtpPar.Directory);
  t.ProtMode = GetToolLogMode(32);
  t.TaskLogName.clear();
  t.MailMode = mmNone;
  t.CuFtp = true;
  SetTask(t);
  PrepareCommon(DriveId);
}

bool TCleanUpDialog::PrepareTask(const QString &CleanFile) { return LoadTaskFile(CleanFile); }
