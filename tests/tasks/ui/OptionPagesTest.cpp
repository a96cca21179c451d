// The pages "Task settings" and "Other options": every control writes its
// setting into the task, and a task saved and opened again shows it; the
// rules of TaskOptions.h as the pages apply them.

#include "BackupForm.h"

#include "BackupTaskFile.h"
#include "ConfirmDeleteDlg.h"
#include "CvUtilsUi.h"
#include "DestinationPanel.h"
#include "IconButtons.h"
#include "MountWatcher.h"
#include "NewPwdDlg.h"
#include "OtherOptionsPage.h"
#include "PwdDlg.h"
#include "ShowMessageDlg.h"
#include "SuffixDlg.h"
#include "SyncSuffixDlg.h"
#include "TaskSettingsPage.h"

#include "DialogDriverHelpers.h"
#include "EditorTestHelpers.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>

namespace {

using DialogDriver::Click;

// A destination that keeps whatever the options ask for.
TOptionEnvironment Everything() {
  TOptionEnvironment env;
  env.DestKnown = env.DestXattrs = env.DestAcls = env.DestCreationTime = env.DestTrash = true;
  // With SnapshotsKnown left false the page offers snapshots all the same, as the test of the
  // plain file system shows. Here both are set, so the answer is a definite yes.
  env.SnapshotsKnown = env.Snapshots = true;
  return env;
}

// ProbeEnvironment replaces the look at the real destination, so the results do not depend on the
// disk the tests run on. It is set before Open so that the task is loaded under the wanted
// environment. Env is captured by value because the form keeps the function after this call has
// returned.
void OpenWith(EditorFixture &F, TBackupForm &Form, const TOptionEnvironment &Env) {
  Form.ProbeEnvironment = [Env](const TBackupTaskModel &) { return Env; };
  F.Open(Form);
}

// The next new-password dialog gets Password twice (OK); Then registers
// what answers the dialog after it.
void NewPassword(const QString &Password) {
  // The handler runs when the dialog opens, after this function has returned, so Password is
  // captured by value.
  DialogDriver::OnNext<TNewPwdDialog>([Password](TNewPwdDialog *d) {
    d->edtPwd->setText(Password);
    d->edtRepPwd->setText(Password);
    Click(d, "OKBtn");
  });
}

void TypePassword(const QString &Password, const std::function<void()> &Then = {}) {
  DialogDriver::OnNext<TPasswordDialog>([Password, Then](TPasswordDialog *d) {
    d->edtPwd->setText(Password);
    // Then runs before the click on OK, because whatever dialog follows the click needs its
    // handler by that time. With a wrong password, for example, Then queues the closing of the
    // error box and the click leads to it.
    if (Then) Then();
    Click(d, "OKBtn");
  });
}

void ConfirmDeletion(const std::function<void()> &Then = {}) {
  DialogDriver::OnNext<TConfirmDeleteDialog>([Then](TConfirmDeleteDialog *d) {
    // The ticked folder box is what the tests read back as DelSourceDelDir. Then runs after the
    // tick and before OK, while this dialog is still open.
    d->cbDeleteDirs->setChecked(true);
    if (Then) Then();
    Click(d, "OKBtn");
  });
}

// Saves the editor's task and opens it in a second editor.
void SaveAndReopen(EditorFixture &F, TBackupForm &Form, TBackupForm &Again) {
  ASSERT_TRUE(Form.SaveTask());
  // Marks the task as saved before the form is closed, so that reject meets no pending change.
  Form.Task().EditStatus = esSaved;
  Form.reject();
  // The second editor gets the environment of the first. A setting that is missing after reopening
  // then points to saving or loading, not to a destination that supports less.
  OpenWith(F, Again, Form.OptionEnv);
}

}  // namespace

// The settings are switched in an order that the page's rules allow. The document summary and the
// snapshot are taken off again midway, because the first blocks encryption and the second blocks
// source deletion, and both are needed later. The reopened editor is compared with what is left on
// at the end.
TEST(OptionPages, TaskSettingsReachTheTaskAndComeBack) {
  EditorFixture f;
  TBackupForm form;
  OpenWith(f, form, Everything());
  TTaskSettingsPage *s = form.Settings;
  form.ShowMainPage(mpSettings);

  // Miscellaneous: each box its setting.
  for (QCheckBox *b : {s->cbCreationTime, s->cbDelDir, s->cbVerify, s->cbCopyPerms, s->cbAltStreams,
                       s->cbResetArcBit, s->cbCopySummary, s->cbUseVss}) {
    // Qt ignores click() on a disabled button, so the test stops here instead of failing later on
    // a setting that was never switched.
    ASSERT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    b->click();
  }
  // This refers to the form's own task, so the later checks read its current state and not a copy
  // taken here.
  const TBackupTaskModel &t = form.Task();
  // The same single click turns the creation time off and the other seven settings on, so both
  // directions are covered.
  EXPECT_FALSE(t.CreationTime);
  EXPECT_TRUE(t.EmptyDirs && t.Verify && t.CopyPermissions && t.CopyAltStreams && t.NoArchive &&
              t.CopySummary && t.UseVss);
  // The document summary leaves no room for encryption or compression.
  EXPECT_FALSE(s->pnCrypt->isEnabled());
  s->cbCopySummary->click();
  // Reading from a snapshot: the sources are not deleted.
  EXPECT_FALSE(s->cbSourceDelete->isEnabled());
  // Stays off from here on, which is why the reopened editor is expected to show this box
  // unchecked.
  s->cbUseVss->click();
  ASSERT_TRUE(s->cbSourceDelete->isEnabled());
  // Queued before the click, because the click opens the dialog and returns only when it has been
  // answered.
  ConfirmDeletion();
  s->cbSourceDelete->click();
  EXPECT_TRUE(t.DeleteFile);
  EXPECT_EQ(t.DelSourceDelDir, 1);

  // File processing: one-entry zips, encrypted with a fixed password.
  s->cbCompress->click();
  // One click sets both flags. The "as zip" box is not clicked in this test, yet it has to be
  // checked after reopening.
  EXPECT_TRUE(t.Compress && t.CompressAsZip);
  // Compressed copies carry no streams.
  EXPECT_FALSE(s->cbAltStreams->isEnabled());
  // The rule clears the setting in the task and does not just lock the box: CopyAltStreams was
  // switched on above and nothing has clicked it since.
  EXPECT_FALSE(t.CopyAltStreams);
  ASSERT_TRUE(s->cbZipCompress->isVisible());
  s->cbEncrypt->click();
  EXPECT_TRUE(s->pnZipEnc->isVisible());
  s->rbEnc256->click();
  // Encrypt holds a mode number and not a key length: this button stores 3.
  EXPECT_EQ(t.Encrypt, 3);
  // Encrypted one-entry zips: compression cannot be switched off.
  EXPECT_FALSE(s->cbCompress->isEnabled());
  NewPassword(QStringLiteral("fixed-secret-1"));
  s->cbFixPwd->click();
  EXPECT_TRUE(t.FixPassword);
  EXPECT_EQ(t.CryptPwd, QStringLiteral("fixed-secret-1"));
  EXPECT_TRUE(s->btnCryptPassword->isEnabled());
  // A mode that empties the destination: incremental.
  emit s->BuModeCB->activated(3);
  // ArchBit tells this mode from the differential one: index 2 also sets UseArch and ClearDest but
  // leaves ArchBit off.
  EXPECT_TRUE(t.ClearDest && t.UseArch && t.ArchBit);

  TBackupForm again;
  SaveAndReopen(f, form, again);
  TTaskSettingsPage *a = again.Settings;
  EXPECT_FALSE(a->cbCreationTime->isChecked());
  // The element type is spelled out because the list mixes check boxes and radio buttons. Their
  // common base class has the isChecked that the loop needs.
  for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{
           a->cbDelDir, a->cbVerify, a->cbCopyPerms, a->cbResetArcBit, a->cbSourceDelete,
           a->cbCompress, a->cbZipCompress, a->cbEncrypt, a->cbFixPwd, a->rbEnc256})
    EXPECT_TRUE(b->isChecked()) << b->objectName().toStdString();
  EXPECT_FALSE(a->cbUseVss->isChecked());
  EXPECT_EQ(a->BuModeCB->currentIndex(), 3);
  EXPECT_EQ(again.Task().CryptPwd, QStringLiteral("fixed-secret-1"));
}

TEST(OptionPages, ZipSettingsReachTheTaskAndComeBack) {
  EditorFixture f;
  TBackupForm form;
  OpenWith(f, form, Everything());
  TTaskSettingsPage *s = form.Settings;
  const TBackupTaskModel &t = form.Task();
  form.ShowMainPage(mpSettings);
  s->rbZip->click();
  s->rbZipDir->click();
  // The two radio buttons work together: DestMode 6 stands for the pair, so both must be checked
  // again after reopening.
  EXPECT_EQ(t.DestMode, 6);
  // Zip archives: no copy options of separate files, no "as zip".
  EXPECT_FALSE(s->cbCopyPerms->isEnabled());
  EXPECT_FALSE(s->cbCreationTime->isEnabled());
  EXPECT_TRUE(s->pnZip->isVisible());
  s->cbEncrypt->click();
  // Nothing in this test clicks the compression box. With an encrypted archive the page shows it
  // checked and locks it.
  EXPECT_FALSE(s->cbCompress->isEnabled());
  EXPECT_TRUE(s->cbCompress->isChecked());
  EXPECT_FALSE(s->cbZipCompress->isVisible());
  s->cbEncNames->click();
  s->rbEnc128->click();
  // The name is typed with key events because QLineEdit sends textEdited for typing but not for
  // setText. Selecting everything first makes the typing replace a name that is already there
  // instead of adding to it.
  s->ZipNameEdit->setFocus();
  s->ZipNameEdit->selectAll();
  QTest::keyClicks(s->ZipNameEdit, QStringLiteral("Weekly"));
  EXPECT_EQ(t.ZipName, QStringLiteral("Weekly"));
  s->cbZipSize->setCurrentIndex(2);
  // setCurrentIndex does not send activated, which Qt keeps for a choice made by the user, so the
  // test sends it. Entry 2 is "100 MiB", stored in bytes as 100 * 1024 * 1024 = 104857600.
  emit s->cbZipSize->activated(2);
  EXPECT_EQ(t.MaxZipSize, 100 * 1024 * 1024);

  TBackupForm again;
  SaveAndReopen(f, form, again);
  TTaskSettingsPage *a = again.Settings;
  EXPECT_TRUE(a->rbZip->isChecked());
  EXPECT_TRUE(a->rbZipDir->isChecked());
  EXPECT_TRUE(a->cbEncrypt->isChecked());
  EXPECT_TRUE(a->rbEnc128->isChecked());
  EXPECT_TRUE(a->cbEncNames->isChecked());
  EXPECT_EQ(a->ZipNameEdit->text(), QStringLiteral("Weekly"));
  EXPECT_EQ(a->cbZipSize->currentText(), QStringLiteral("100 MiB"));
  // No line of this test picks a backup mode: with this zip setting the page itself shows entry 1
  // and locks the list.
  EXPECT_EQ(a->BuModeCB->currentIndex(), 1);
  EXPECT_FALSE(a->BuModeCB->isEnabled());
}

TEST(OptionPages, SizesPasswordsAndTheRulesOfThePage) {
  EditorFixture f;
  TBackupForm form;
  TOptionEnvironment fat;
  // The fields not set here stay false. With DestKnown true that means the destination certainly
  // lacks the feature, while SnapshotsKnown false means only that nobody knows.
  fat.DestKnown = fat.DestTrash = true;
  OpenWith(f, form, fat);
  TTaskSettingsPage *s = form.Settings;
  TBackupTaskModel &t = form.Task();
  form.ShowMainPage(mpSettings);
  // A file system without xattrs and ACLs: those options are off.
  for (QCheckBox *b : {s->cbCopySummary, s->cbAltStreams, s->cbCopyPerms, s->cbCreationTime})
    EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
  // The setting itself is cleared without a click. With a destination that supports it, the first
  // test finds the same task with the creation time on.
  EXPECT_FALSE(t.CreationTime);
  // Snapshots: not known here, so offered.
  EXPECT_TRUE(s->cbUseVss->isEnabled());

  // Zip sizes: 1.5 GB and 64 KiB are sizes, 60000 bytes is too small.
  s->SetMaxZipSize(QStringLiteral("1.5 GB"));
  // GB counts in powers of ten and KiB in powers of two: 1.5 * 1000000000 = 1500000000, and 64 *
  // 1024 = 65536.
  EXPECT_EQ(t.MaxZipSize, 1500000000);
  s->SetMaxZipSize(QStringLiteral("64 KiB"));
  EXPECT_EQ(t.MaxZipSize, 65536);
  QString text;
  CloseNext(&text);
  s->SetMaxZipSize(QStringLiteral("60000"));
  EXPECT_EQ(text, QStringLiteral("Invalid size value!"));
  // A refused entry does not bring back the previous size of 65536. The limit falls to 0 and the
  // list returns to its first entry.
  EXPECT_EQ(t.MaxZipSize, 0);
  EXPECT_EQ(s->cbZipSize->currentIndex(), 0);

  // Key lengths of a run.
  t.Encrypt = 1;
  // In mode 1 the password decides: 16 characters give 3, the value of the 256-bit button, and 5
  // characters give 1. In mode 2 the same 16 characters give 1.
  EXPECT_EQ(s->SelectedKeyMode(QStringLiteral("0123456789abcdef")), 3);
  EXPECT_EQ(s->SelectedKeyMode(QStringLiteral("short")), 1);
  t.Encrypt = 2;
  EXPECT_EQ(s->SelectedKeyMode(QStringLiteral("0123456789abcdef")), 1);
  t.Encrypt = 0;
  // Encrypt was written straight into the task, past the controls. They are brought in line here
  // so that the next click on cbEncrypt switches encryption on.
  s->UpdateSettingsPage();

  // A fixed password is changed and removed only with the password.
  s->cbEncrypt->click();
  NewPassword(QStringLiteral("first-secret"));
  s->cbFixPwd->click();
  TypePassword(QStringLiteral("wrong"), [&text] { CloseNext(&text); });
  s->btnCryptPasswordClick();
  EXPECT_EQ(text, QStringLiteral("The entered password is invalid!"));
  // The handlers are nested in the order the dialogs open: the old password first, and the dialog
  // for the new one only after it was accepted.
  TypePassword(QStringLiteral("first-secret"),
               [] { NewPassword(QStringLiteral("second-secret")); });
  s->btnCryptPasswordClick();
  EXPECT_EQ(t.CryptPwd, QStringLiteral("second-secret"));
  // Declining to switch encryption off keeps it and its password.
  AnswerNext(QStringLiteral("&No"), &text);
  s->cbEncrypt->click();
  EXPECT_EQ(text, QStringLiteral("Do you really want to disable the encryption?"));
  EXPECT_TRUE(t.EncryptionOn());
  // The click has already unchecked the box when the question is answered, so the page has to
  // check it again after "No".
  EXPECT_TRUE(s->cbEncrypt->isChecked());
  EXPECT_EQ(t.CryptPwd, QStringLiteral("second-secret"));
  TypePassword(QStringLiteral("second-secret"));
  s->cbFixPwd->click();
  EXPECT_FALSE(t.FixPassword);
  EXPECT_TRUE(t.CryptPwd.isEmpty());

  // "Differential" checks "Use", disables both boxes and hides the rest.
  emit s->BuModeCB->activated(2);
  EXPECT_TRUE(t.UseArch && !t.ArchBit && t.ClearDest);
  EXPECT_FALSE(s->UseArchivCB->isEnabled());
  // isVisibleTo tells whether the control itself is hidden within the page, whatever the state of
  // the windows above it.
  EXPECT_FALSE(s->cbArchFile->isVisibleTo(s));
  EXPECT_FALSE(s->btnCompare->isVisibleTo(s));
  // Source deletion with synchronisation on: the question switches it off.
  emit s->BuModeCB->activated(0);
  form.Options->SetSyncMode(1);
  // The question about synchronisation follows the confirmation, so its answer is queued from
  // inside that dialog. "No" gives up source deletion and leaves SyncMode at 1; "Yes" further down
  // keeps the deletion and sets SyncMode to 0.
  ConfirmDeletion([&text] { AnswerNext(QStringLiteral("&No"), &text); });
  s->cbSourceDelete->click();
  EXPECT_TRUE(text.startsWith(QStringLiteral("Deleting of files at source and synchronization")));
  EXPECT_FALSE(t.DeleteFile);
  EXPECT_EQ(t.SyncMode, 1);
  ConfirmDeletion([] { AnswerNext(QStringLiteral("&Yes")); });
  s->cbSourceDelete->click();
  // Verify comes on together with source deletion, although its box is not clicked here.
  EXPECT_TRUE(t.DeleteFile && t.Verify);
  EXPECT_EQ(t.SyncMode, 0);
}

TEST(OptionPages, OtherOptionsReachTheTaskAndComeBack) {
  EditorFixture f;
  TBackupForm form;
  OpenWith(f, form, Everything());
  TOtherOptionsPage *o = form.Options;
  const TBackupTaskModel &t = form.Task();
  form.ShowMainPage(mpOptions);

  // The groups act at once.
  AnswerNext(QStringLiteral("&Yes"));
  o->cbSync->setCurrentIndex(2);
  emit o->cbSync->activated(2);
  EXPECT_EQ(t.SyncMode, 2);
  o->rbSyncBefore->click();
  EXPECT_TRUE(t.SyncBefore);
  ASSERT_TRUE(o->cbSyncRecycle->isEnabled());
  o->cbSyncRecycle->click();
  EXPECT_TRUE(t.UseRecycler);
  // Cancel dismisses only the dialog for the names. The option that opened it stays on, as the
  // check of BakFiles shows.
  DialogDriver::OnNext<TSuffixDialog>([](TSuffixDialog *d) { Click(d, "CancelBtn"); });
  o->KeepBakCB->click();
  EXPECT_TRUE(t.BakFiles);
  EXPECT_TRUE(o->BakNameBtn->isEnabled());
  DialogDriver::OnNext<TSyncSuffixDialog>([](TSyncSuffixDialog *d) { Click(d, "CancelBtn"); });
  o->KeepSyncCB->click();
  // Renamed copies instead of the trash.
  EXPECT_TRUE(t.SyncFiles);
  EXPECT_FALSE(t.UseRecycler);
  EXPECT_FALSE(o->cbSyncRecycle->isEnabled());

  // The option pages take effect with "Apply changes".
  const auto apply = [&](int Page, const std::function<void()> &Edit) {
    // Showing a page loads the task's values into it, so the button has to start disabled. Edit
    // must then enable it through the controls' own signals, and btnApplyClick returns true when
    // the values were accepted. Page is printed because all the calls share these lines.
    o->ShowOptionPage(Page);
    EXPECT_FALSE(o->btnApply->isEnabled());
    Edit();
    EXPECT_TRUE(o->btnApply->isEnabled()) << Page;
    EXPECT_TRUE(o->btnApplyClick()) << Page;
  };
  apply(opDescription, [&] { o->meDesc->setPlainText(QStringLiteral("First\nSecond, \"two\"")); });
  // The hint has "\r\n" between the lines although the memo was given "\n". The memo of the
  // reopened editor shows "\n" again.
  EXPECT_TRUE(HintOf(form.paTop).endsWith(QStringLiteral("First\r\nSecond, \"two\"")));
  apply(opSecurity, [&] {
    o->edTaskPwd->setText(QStringLiteral("guard"));
    o->edConfPwd->setText(QStringLiteral("guard"));
    // setText does not send textEdited, so the signal is sent by hand to stand for typing.
    emit o->edConfPwd->textEdited(QStringLiteral("guard"));
  });
  apply(opLogFile, [&] {
    o->rbTaskLog->click();
    o->edLogname->setText(QStringLiteral("Backup"));
    o->cbDelLog->click();
  });
  // The ending is added when the page is applied: "Backup" becomes "Backup.log", which is also
  // what the field shows after reopening.
  EXPECT_EQ(t.TaskLogName, QStringLiteral("Backup.log"));
  apply(opLogSettings, [&] {
    o->rbLogMode[2]->click();
    o->cbWarning->click();
    o->cbErrSummary->click();
  });
  // The log level, here 2, and the lm flags share one number. lmDeleteOld comes from the log file
  // page applied just before, so this page must keep a flag that it was not asked to change.
  EXPECT_EQ(t.TaskProtMode, 2 | lmWarnings | lmErrorSummary | lmDeleteOld);
  EXPECT_EQ(form.Dest->paTaskLog->text(), QStringLiteral("Log: Long (SE)"));
  apply(opFilenames, [&] {
    o->rbRepl->click();
    o->edReplChar->setText(QStringLiteral("_"));
    o->rbChgLower->click();
  });
  apply(opJunctions, [&] {
    o->cbIgnoreJunctions->click();
    o->cbJunctions->click();
    // The box for following is available only after the two clicks above, the first of which
    // switches ignoring off.
    ASSERT_TRUE(o->cbFollowJunction->isEnabled());
    o->cbFollowJunction->click();
  });
  apply(opBuffer, [&] {
    o->reBuffer->setValue(1024);
    o->cbUseCache->click();
    o->cbNoAttributes->click();
  });
  apply(opTimeout, [&] {
    // With a timeout of 0 the field for the maximum is locked. The 0 is only passed through: 120
    // and 9 are what gets applied and shown again later.
    o->reTimeout->setValue(0);
    EXPECT_FALSE(o->reTimeoutMax->isEnabled());
    o->reTimeout->setValue(120);
    o->reTimeoutMax->setValue(9);
  });
  apply(opPriority, [&] {
    o->rbPriority[4]->click();
    o->cbReduceLoad->click();
  });
  EXPECT_EQ(t.TaskPriority, tpHighest);
  apply(opSpeed, [&] { o->reSpeed->setValue(750); });
  apply(opTimestamp, [&] { o->cbTimestamp->click(); });
  apply(opSkip, [&] { o->cbSkipDir->click(); });
  apply(opScanDirs, [&] { o->cbScanDirs->click(); });
  apply(opDisplay, [&] {
    o->cbNoDisplay->click();
    o->cbErrorList->click();
  });
  apply(opMedia, [&] { o->cbNoVolume->click(); });

  TBackupForm again;
  // The question comes up inside SaveAndReopen, so the answer has to be queued before that call.
  TypePassword(QStringLiteral("guard"));  // the file is protected now
  SaveAndReopen(f, form, again);
  TOtherOptionsPage *a = again.Options;
  EXPECT_EQ(a->cbSync->currentIndex(), 2);
  EXPECT_TRUE(a->rbSyncBefore->isChecked());
  EXPECT_TRUE(a->KeepBakCB->isChecked());
  EXPECT_TRUE(a->KeepSyncCB->isChecked());
  const auto shown = [&](int Page) {
    // A page has to be shown before its controls are read, because showing it fills them. Filling
    // them by program must not count as an edit, so the button stays disabled.
    a->ShowOptionPage(Page);
    EXPECT_FALSE(a->btnApply->isEnabled());
  };
  shown(opDescription);
  EXPECT_EQ(a->meDesc->toPlainText(), QStringLiteral("First\nSecond, \"two\""));
  shown(opSecurity);
  EXPECT_EQ(a->edTaskPwd->text(), QStringLiteral("guard"));
  EXPECT_EQ(a->edConfPwd->text(), QStringLiteral("guard"));
  shown(opLogFile);
  EXPECT_TRUE(a->rbTaskLog->isChecked());
  EXPECT_EQ(a->edLogname->text(), QStringLiteral("Backup.log"));
  EXPECT_TRUE(a->cbDelLog->isChecked());
  shown(opLogSettings);
  EXPECT_TRUE(a->rbLogMode[2]->isChecked());
  EXPECT_TRUE(a->cbWarning->isChecked());
  // The label depends on the level. This is the text for level 2; level 1 has a different one,
  // which the next test checks.
  EXPECT_EQ(a->cbWarning->text(), QStringLiteral("Show skipped files in log"));
  EXPECT_TRUE(a->cbErrSummary->isChecked());
  shown(opFilenames);
  EXPECT_TRUE(a->rbRepl->isChecked());
  EXPECT_EQ(a->edReplChar->text(), QStringLiteral("_"));
  EXPECT_TRUE(a->rbChgLower->isChecked());
  shown(opJunctions);
  EXPECT_FALSE(a->cbIgnoreJunctions->isChecked());
  EXPECT_TRUE(a->cbJunctions->isChecked());
  EXPECT_TRUE(a->cbFollowJunction->isChecked());
  shown(opBuffer);
  EXPECT_EQ(a->reBuffer->value(), 1024);
  EXPECT_FALSE(a->cbUseCache->isChecked());
  EXPECT_TRUE(a->cbNoAttributes->isChecked());
  shown(opTimeout);
  EXPECT_EQ(a->reTimeout->value(), 120);
  EXPECT_EQ(a->reTimeoutMax->value(), 9);
  shown(opPriority);
  EXPECT_TRUE(a->rbPriority[4]->isChecked());
  EXPECT_TRUE(a->cbReduceLoad->isChecked());
  shown(opSpeed);
  EXPECT_EQ(a->reSpeed->value(), 750);
  // The settings that are a single check box share one loop. opDisplay is listed twice because two
  // boxes on that page are checked.
  for (auto [page, box] : {std::pair{opTimestamp, a->cbTimestamp},
                           {opSkip, a->cbSkipDir},
                           {opScanDirs, a->cbScanDirs},
                           {opDisplay, a->cbNoDisplay},
                           {opDisplay, a->cbErrorList},
                           {opMedia, a->cbNoVolume}}) {
    shown(page);
    EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString();
  }
}

TEST(OptionPages, OptionPagesRefuseWhatTheyMust) {
  EditorFixture f;
  TBackupForm form;
  OpenWith(f, form, Everything());
  TOtherOptionsPage *o = form.Options;
  TBackupTaskModel &t = form.Task();
  form.ShowMainPage(mpOptions);
  // Two passwords that differ change nothing and keep "Apply changes".
  o->ShowOptionPage(opSecurity);
  o->edTaskPwd->setText(QStringLiteral("one"));
  o->edConfPwd->setText(QStringLiteral("two"));
  QString text;
  CloseNext(&text);
  EXPECT_FALSE(o->btnApplyClick());
  EXPECT_EQ(text, QStringLiteral("Passwords do not match!"));
  EXPECT_TRUE(o->btnApply->isEnabled());
  EXPECT_TRUE(t.TaskPwd.isEmpty());
  // Removing a password asks for it first.
  t.TaskPwd = QStringLiteral("guard");
  // The password was put into the task directly, so the page is shown again to load it before the
  // fields are cleared.
  o->ShowOptionPage(opSecurity);
  o->edTaskPwd->clear();
  o->edConfPwd->clear();
  TypePassword(QStringLiteral("wrong"), [&text] { CloseNext(&text); });
  EXPECT_FALSE(o->btnApplyClick());
  EXPECT_EQ(text, QStringLiteral("Unauthorized attempt to change the password!"));
  EXPECT_EQ(t.TaskPwd, QStringLiteral("guard"));
  // The fields are still empty after the refusal, so the second attempt differs only in the
  // password that is typed.
  TypePassword(QStringLiteral("guard"));
  EXPECT_TRUE(o->btnApplyClick());
  EXPECT_TRUE(t.TaskPwd.isEmpty());

  // Verbose hides the warnings; short hides the error summary.
  o->ShowOptionPage(opLogSettings);
  o->rbLogMode[3]->click();
  EXPECT_FALSE(o->cbWarning->isVisibleTo(o));
  o->rbLogMode[1]->click();
  EXPECT_FALSE(o->cbErrSummary->isVisibleTo(o));
  EXPECT_EQ(o->cbWarning->text(), QStringLiteral("Show warnings and detailed error messages"));

  // A stored buffer above the limit shows the limit; 1 MiB shows 1024 KiB.
  t.TaskBufferSize = 1 << 20;
  o->ShowOptionPage(opBuffer);
  EXPECT_EQ(o->reBuffer->value(), 1024);

  // Unchecking a program keeps its wait time and console, not its rights.
  t.BuPreCmd.Command = QStringLiteral("/bin/true");
  // Wait holds the time, here 30, and the ep flags in one number. After the click 30 |
  // epShowConsole is left: epEnabled, epIgnoreTimeout and epRunAsAdmin are all taken out.
  t.BuPreCmd.Wait = 30 | epShowConsole | epEnabled | epIgnoreTimeout | epRunAsAdmin;
  // The editor brings the dialog; a host may take it away.
  EXPECT_TRUE(bool(form.EditExternalPrograms));
  EXPECT_TRUE(bool(form.EditUserAccount));
  EXPECT_TRUE(bool(form.EditMailSettings));
  form.EditExternalPrograms = {};
  form.EditMailSettings = {};
  // The command and the dialog functions were changed without the page knowing, so it has to be
  // refreshed. A program that is already set can then still be unchecked, although the button for
  // editing it is disabled.
  o->ShowOptions();
  ASSERT_TRUE(o->cbPreC->isEnabled());
  EXPECT_FALSE(o->ExtBtn->isEnabled());
  EXPECT_EQ(HintOf(o->cbPreC), QStringLiteral("/bin/true"));
  o->cbPreC->click();
  EXPECT_EQ(t.BuPreCmd.Wait, 30 | epShowConsole);
  EXPECT_TRUE(HintOf(o->cbPreC).isEmpty());
  // Without a command and without the dialog there is nothing to switch on.
  EXPECT_FALSE(o->cbPostC->isEnabled());
  // Mail: without the dialog it can only be switched off.
  EXPECT_FALSE(o->cbMail->isEnabled());
  EXPECT_FALSE(o->MailBtn->isEnabled());
  bool asked = false;
  // Plays the mail dialog: it fills in the data, chooses a mode through the reference and returns
  // true for OK. The flag shows that the click on the box really called it.
  form.EditMailSettings = [&asked](const QString &, TMailData &Data, TMailMode &Mode) {
    asked = true;
    Data.SMTP = QStringLiteral("smtp.example.org");
    Mode = mmError;
    return true;
  };
  o->ShowOptions();
  o->cbMail->click();
  EXPECT_TRUE(asked);
  EXPECT_EQ(t.MailMode, mmError);
  o->cbMail->click();
  EXPECT_EQ(t.MailMode, mmNone);
}

TEST(OptionPages, TheNavigationMenuFollowsTheDestination) {
  EditorFixture f;
  TBackupForm form;
  // Supplies the connection data without a dialog, so that choosing the server destination can go
  // through in the test.
  form.EditFtpSettings = [](TFtpParams &Par) {
    Par.Host = QStringLiteral("ftp.example.org");
    Par.Username = QStringLiteral("joe");
    return true;
  };
  OpenWith(f, form, Everything());
  const auto item = [&](const char *Name) {
    // The actions are found by their object names, so an action renamed in the menu has to be
    // renamed in this test too.
    return form.pmHelper->findChild<QAction *>(QLatin1String(Name));
  };
  EXPECT_TRUE(item("phiSelDest")->isVisible());
  EXPECT_FALSE(item("phiFtpConn")->isVisible());
  form.Dest->rbFtp->click();
  ASSERT_TRUE(form.Task().BuFtp);
  for (const char *name :
       {"phiSelDest", "phiDestEdit", "phiVolName", "phiDestPlaceholder", "phiDestUser"})
    EXPECT_FALSE(item(name)->isVisible()) << name;
  EXPECT_TRUE(item("phiFtpConn")->isVisible());
  // Copy options of a folder destination are off for a server.
  EXPECT_FALSE(form.Settings->cbCopyPerms->isEnabled());
  EXPECT_FALSE(form.Settings->cbSourceDelete->isEnabled());
  // Every option page by its menu item.
  item("phiSpeed")->trigger();
  EXPECT_EQ(form.CurrentMainPage(), mpOptions);
  // The op constant is compared with the index of the shown page and also serves as the row in
  // lbOptions. Constants, pages and rows therefore have to keep the same order.
  EXPECT_EQ(form.Options->pcOptions->currentIndex(), opSpeed);
  // The same page has two titles, one in the menu and another in the list of pages.
  EXPECT_EQ(item("phiDisplay")->text(), QStringLiteral("Power options"));
  EXPECT_EQ(form.Options->lbOptions->item(opDisplay)->text(), QStringLiteral("Status display"));
}

// A drive that comes or goes while source deletion is confirmed makes the
// editor check the task again; that check drops source deletion as long as
// synchronisation is on. The answers given count all the same.
TEST(OptionPages, AMountWhileSourceDeletionIsConfirmedKeepsTheAnswers) {
  EditorFixture f;
  const QString mountinfo = f.Dir + "/mountinfo";
  // One line in the format of Linux's mountinfo, describing only the root file system. A drive is
  // added by writing a second line after it.
  const QByteArray root = "1 1 8:1 / / rw shared:1 - ext4 /dev/vda rw\n";
  TestEnv::writeFile(mountinfo, root);
  TBackupForm form;
  form.DriveWatcher->SetMountInfoFile(mountinfo);
  OpenWith(f, form, Everything());
  TTaskSettingsPage *s = form.Settings;
  TBackupTaskModel &t = form.Task();
  form.ShowMainPage(mpSettings);
  form.Options->SetSyncMode(1);
  const auto plugIn = [&](const QByteArray &Line) {
    // The root line is written again each time, so the added drive is the only difference. Check
    // is called by hand so that the change is noticed at this point of the test.
    TestEnv::writeFile(mountinfo, root + Line);
    form.DriveWatcher->Check();
  };
  QString text;
  // The order matters here. The drive arrives while the confirmation is open and SyncMode is still
  // 1, so the task is checked again before the deletion has been settled. Only then is the answer
  // queued for the question that follows OK.
  ConfirmDeletion([&] {
    plugIn("2 1 8:17 / /media/stick rw - vfat /dev/sdb1 rw\n");
    AnswerNext(QStringLiteral("&Yes"), &text);
  });
  s->cbSourceDelete->click();
  EXPECT_TRUE(text.startsWith(QStringLiteral("Deleting of files at source and synchronization")));
  EXPECT_TRUE(t.DeleteFile && t.Verify);
  // The folder box was ticked before the drive arrived, so a value other than 0 shows that the
  // check in between did not lose it.
  EXPECT_NE(t.DelSourceDelDir, 0) << "the dialog's folder answer";
  EXPECT_EQ(t.SyncMode, 0);
  EXPECT_TRUE(s->cbSourceDelete->isChecked());
}
