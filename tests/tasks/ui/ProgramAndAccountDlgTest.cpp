// The dialogs of the editor's option pages: the external programs before and
// after a backup (bit packing, histories, quoting of history entries, where
// the program selection starts) and the account dialog (repeat and
// minimum-length rules, Cancel, the show-password button).
#include "AccountDlg.h"
#include "BackupConsts.h"
#include "CheckBoxes.h"
#include "DialogDriverHelpers.h"
#include "ExternalProgramsDlg.h"
#include "IconButtons.h"
#include "IniFileUtils.h"
#include "InitProg.h"
#include "ShowMessageDlg.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

using namespace DialogDriver;

// ---- External programs --------------------------------------------------------------------

TEST(ExternalProgramsDialog, ShowsAndPacksTheBits) {
  // Wait holds the seconds in its low bits and the ep flags above them, so 3600 and two flags
  // travel in one integer. ErrorLevel has two uses: a plain number for the program before the
  // backup, flag bits for the one after it.
  TExternalProg pre{QStringLiteral("/bin/true -x"), 7, 3600 | epEnabled | epIgnoreTimeout};
  // With no seconds in Wait the dialog shows "wait for the end" instead of a maximum, which the
  // handler checks through WaitEnd.
  TExternalProg post{QStringLiteral("/bin/echo done"), epNotAfterErrors | epIgnoreExitCode,
                     epEnabled | epRunAsAdmin | epShowConsole};
  qint32 encrypt = 1;
  TAddProgramsDialog dialog;
  // The handler has to be registered before Execute, because Execute returns only once the dialog
  // is closed. The checks and clicks therefore run while it is open.
  OnNext<TAddProgramsDialog>([](TAddProgramsDialog *d) {
    const auto &b = d->Boxes;
    EXPECT_TRUE(b[0].Group->Checked());
    EXPECT_TRUE(b[0].WaitMax->isChecked());
    EXPECT_EQ(b[0].Seconds->value(), 3600);
    EXPECT_TRUE(b[0].IgnoreTimeout->isChecked());
    EXPECT_FALSE(b[0].RunAsAdmin->isChecked());
    EXPECT_EQ(d->speErrorLevel->value(), 7);
    EXPECT_TRUE(b[1].WaitEnd->isChecked());
    EXPECT_FALSE(b[1].Seconds->isEnabled()) << "keeps its value, disabled";
    EXPECT_TRUE(b[1].RunAsAdmin->isChecked());
    EXPECT_FALSE(d->cbSkipOnCancel->isChecked());
    // The two flags in post.ErrorLevel come back as two checked boxes, and the cancel flag, which
    // is not set, as an unchecked one.
    EXPECT_TRUE(d->cbSkipOnErrors->isChecked());
    EXPECT_TRUE(d->cbIgnoreErrorCode->isChecked());
    EXPECT_TRUE(d->cbEncrypt->isVisible());
    EXPECT_TRUE(d->cbEncrypt->isChecked());
    // Changes: the post program waits at most 20 s, skips after a cancel;
    // encryption off.
    b[1].WaitMax->setChecked(true);
    b[1].Seconds->setValue(20);
    d->cbSkipOnCancel->setChecked(true);
    d->cbIgnoreErrorCode->setChecked(false);
    d->cbEncrypt->setChecked(false);
    Click(d, "OKBtn");
  });
  // Execute takes both programs and the encryption value by reference and writes them back after
  // OK. The checks below read the same variables that filled the dialog.
  ASSERT_TRUE(dialog.Execute(QStringLiteral("/tmp"), pre, post, encrypt));
  EXPECT_EQ(pre.Wait, 3600 | epEnabled | epIgnoreTimeout) << "3600 fits the 12 bits";
  EXPECT_EQ(pre.ErrorLevel, 7);
  // /bin/echo is a console program: the box follows the command when shown.
  EXPECT_EQ(post.Wait & ~epShowConsole, 20 | epEnabled | epRunAsAdmin);
  // One flag was added, one kept and one dropped: skip-on-cancel was checked, skip-on-errors left
  // alone and ignore-exit-code unchecked.
  EXPECT_EQ(post.ErrorLevel, epNotAfterCancel | epNotAfterErrors);
  EXPECT_EQ(encrypt, 0);
}

TEST(ExternalProgramsDialog, EmptyCommandUnchecksAndWaitStoresZero) {
  // Enabled and with 30 seconds, but without a command: the flag has to be cleared even though the
  // caller had set it.
  TExternalProg pre{QString(), 1, 30 | epEnabled};
  TExternalProg post{QStringLiteral("/bin/true"), 1, epEnabled};
  const TExternalProg postBefore = post;
  TAddProgramsDialog dialog;
  OnNext<TAddProgramsDialog>([](TAddProgramsDialog *d) {
    EXPECT_FALSE(d->cbEncrypt->isVisible()) << "the overload without Encrypt";
    // Waiting for the end without a limit is stored as zero seconds, so the 30 passed in must not
    // survive.
    d->Boxes[0].WaitEnd->setChecked(true);
    Click(d, "OKBtn");
  });
  ASSERT_TRUE(dialog.Execute(QStringLiteral("/tmp"), pre, post));
  EXPECT_EQ(pre.Wait & epEnabled, 0) << "no command: not run, whatever was checked";
  EXPECT_EQ(pre.TimeoutSeconds(), 0);
  // The dialog object outlives its run, so its controls can still be read here. The group box
  // itself was unchecked, not just the stored flag.
  EXPECT_FALSE(dialog.Boxes[0].Group->Checked());
  EXPECT_EQ(post.Command, postBefore.Command);

  // Cancel changes nothing.
  TExternalProg pre2 = pre;
  OnNext<TAddProgramsDialog>([](TAddProgramsDialog *d) {
    d->Boxes[0].Command->setText(QStringLiteral("/bin/false"));
    Click(d, "CancelBtn");
  });
  // The same dialog object runs a second time. The edited command stays in the dialog: pre2 must
  // still equal the values left by the first run.
  EXPECT_FALSE(dialog.Execute(QStringLiteral("/tmp"), pre2, post));
  EXPECT_EQ(pre2, pre);
}

TEST(ExternalProgramsDialog, HistoryEntriesAreQuotedOnlyAsBarePaths) {
  // The flag tells which rule applies. For the program before the backup, a "-" or a second full
  // stop keeps an entry with blanks unquoted; for the one after it, a blank in the extension does.
  // An entry that already starts with a quote stays as it is.
  const struct {
    const char *entry;
    bool before;
    const char *command;
  } cases[] = {
      {"/opt/My Tools/run.sh", true, "\"/opt/My Tools/run.sh\""},
      {"/opt/tools/run.sh -x", true, "/opt/tools/run.sh -x"},          // no blank in a path
      {"/opt/My Tools/run.sh -x", true, "/opt/My Tools/run.sh -x"},    // "-": arguments
      {"/opt/My Tools/a.b/run.sh", true, "/opt/My Tools/a.b/run.sh"},  // two full stops
      {"/opt/My Tools/run.sh", false, "\"/opt/My Tools/run.sh\""},
      {"/opt/My Tools/run.sh now", false, "/opt/My Tools/run.sh now"},  // extension with blank
      {"\"/opt/My Tools/run.sh\" x", false, "\"/opt/My Tools/run.sh\" x"},
      {"/bin/true", true, "/bin/true"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(CommandOfHistoryEntry(QString::fromUtf8(c.entry), c.before),
              QString::fromUtf8(c.command))
        << c.entry << " before=" << c.before;
  // A quoted command yields the text between its quotes, blanks included; an unquoted one ends at
  // its first blank, so "/a/c d e" gives "/a/c".
  EXPECT_EQ(ProgramOfCommand(QStringLiteral("\"/a b/c\" d e")), QStringLiteral("/a b/c"));
  EXPECT_EQ(ProgramOfCommand(QStringLiteral("/a/c d e")), QStringLiteral("/a/c"));
  EXPECT_EQ(ProgramOfCommand(QStringLiteral("/a/c")), QStringLiteral("/a/c"));
}

TEST(ExternalProgramsDialog, HistoriesLiveInTheSettingsFile) {
  const QString dir = TestEnv::makeTempDir();
  const QString ini = dir + QStringLiteral("/Corvane.ini");
  {
    // The inner block destroys this dialog before the file is read, so whatever it saves by then
    // is on disk.
    TAddProgramsDialog dialog;
    dialog.Init(ini);
    TExternalProg pre{QStringLiteral("\"/opt/My Tools/run.sh\""), 1, epEnabled};
    TExternalProg post{QStringLiteral("/bin/echo done"), 1, epEnabled};
    OnNext<TAddProgramsDialog>([](TAddProgramsDialog *d) { Click(d, "OKBtn"); });
    ASSERT_TRUE(dialog.Execute(dir, pre, post));
  }
  TMemIniFile file(ini);
  EXPECT_EQ(file.ReadString(QStringLiteral("PreCommands"), QStringLiteral("History0"), QString()),
            QStringLiteral("/opt/My Tools/run.sh"))
      << "one quoted item is stored without its quotes";
  // A fresh dialog that has never been executed: its lists can only come from the settings file
  // read by Init.
  TAddProgramsDialog again;
  again.Init(ini);
  ASSERT_EQ(again.Boxes[1].History->count(), 1);
  EXPECT_EQ(again.Boxes[1].History->itemText(0), QStringLiteral("/bin/echo done"));
  // Choosing the entry puts it into the command field, quoted as a path.
  emit again.Boxes[0].History->activated(0);
  // The round trip closes here: the quotes were dropped for storage and are added again because
  // the bare path contains a blank.
  EXPECT_EQ(again.Boxes[0].Command->text(), QStringLiteral("\"/opt/My Tools/run.sh\""));
}

// The editor's dialog keeps its histories in the user's settings file, never
// in a settings file of the program folder (read-only once installed).
TEST(ExternalProgramsDialog, TheEditorsDialogUsesTheUsersSettingsFile) {
  // The closing slash matters, since the settings name below is made by plain concatenation.
  const QString programs = TestEnv::makeTempDir(QStringLiteral("programdir")) + QLatin1Char('/');
  const QString user = TestEnv::makeTempDir(QStringLiteral("settings")) + "/Corvane.ini";
  TestEnv::writeFile(user, "[PreCommands]\nHistory0=/bin/true\n");
  // These are globals shared with the other tests of the process, so they are saved here and put
  // back as soon as the dialog has closed.
  const QString savedDir = ProgramDir, savedIni = ProgramIniName, savedSettings = SettingsFileName;
  ProgramDir = programs;
  ProgramIniName = programs + QStringLiteral("Corvane.ini");
  SettingsFileName = user;
  // Starts at a value no list can have, so a handler that never ran fails the check for one entry.
  int entries = -1;
  OnNext<TAddProgramsDialog>([&](TAddProgramsDialog *d) {
    entries = int(d->Boxes[0].History->count());
    Click(d, "CancelBtn");
  });
  TExternalProg pre, post;
  qint32 encrypt = -1;
  EXPECT_FALSE(EditExternalPrograms(programs, pre, post, encrypt));
  ProgramDir = savedDir;
  ProgramIniName = savedIni;
  SettingsFileName = savedSettings;
  EXPECT_EQ(entries, 1);
  // Even a cancelled dialog could have created a file in the program folder; none may appear
  // there.
  EXPECT_FALSE(QFile::exists(programs + QStringLiteral("Corvane.ini")));
  TMemIniFile file(user);
  EXPECT_EQ(file.ReadString(QStringLiteral("PreCommands"), QStringLiteral("History0"), QString()),
            QStringLiteral("/bin/true"));
}

TEST(ExternalProgramsDialog, SelectionStartsAtTheProgramOrTheTaskFolder) {
  TAddProgramsDialog d;
  QString dir, file;
  int filter = 0;
  OnNext<TAddProgramsDialog>([&](TAddProgramsDialog *w) {
    // Index 1 is the program after the backup. Neither program has a command yet, so the folder
    // given to Execute is used.
    w->StartOfSelection(1, dir, file, filter);
    EXPECT_EQ(dir, QStringLiteral("/tasks"));
    EXPECT_TRUE(file.isEmpty());
    EXPECT_EQ(filter, 1);
    // The program after the backup is still empty, so the folder comes from the other one. The
    // quotes and the argument "-a" must not end up in it.
    w->Boxes[0].Command->setText(QStringLiteral("\"/opt/My Tools/pre.sh\" -a"));
    w->StartOfSelection(1, dir, file, filter);
    EXPECT_EQ(dir, QStringLiteral("/opt/My Tools"));
    EXPECT_TRUE(file.isEmpty()) << "the before-program's folder, no file name";
    EXPECT_EQ(filter, 2) << "shell scripts";
    // Now the box has a command of its own, which takes precedence and also supplies the file
    // name.
    w->Boxes[1].Command->setText(QStringLiteral("/usr/bin/post"));
    w->StartOfSelection(1, dir, file, filter);
    EXPECT_EQ(dir, QStringLiteral("/usr/bin"));
    EXPECT_EQ(file, QStringLiteral("post"));
    EXPECT_EQ(filter, 1);
    // Replaces the file selection with a fixed answer, so the button click below opens no window
    // that would wait for a user.
    w->ChooseFile = [](const QString &, const QString &, const QString &, const QString &, int) {
      return QStringLiteral("/opt/New Tool/x");
    };
    Click(w, "bbPostSelect");
    EXPECT_EQ(w->Boxes[1].Command->text(), QStringLiteral("\"/opt/New Tool/x\""));
    Click(w, "CancelBtn");
  });
  TExternalProg pre, post;
  pre.Wait = post.Wait = epEnabled;
  // The result is not checked, as the dialog is cancelled. This call opens the dialog and supplies
  // the "/tasks" expected first.
  d.Execute(QStringLiteral("/tasks"), pre, post);
}

// ---- Account dialog -----------------------------------------------------------------------

TEST(AccountDialog, WithoutConfirmAnyPasswordAndNoRepeatField) {
  QString user = QStringLiteral("old"), pwd = QStringLiteral("x");
  OnNext<TAccountDialog>([](TAccountDialog *d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Data backup"));
    EXPECT_FALSE(d->pnMiddle->isVisible());
    // The hidden repeat panel must leave no gap: the height is exactly that of the two panels
    // still shown.
    EXPECT_EQ(d->height(), d->pnTop->height() + d->pnBottom->height());
    EXPECT_FALSE(d->btnShow->isVisible());
    EXPECT_EQ(d->focusWidget(), d->edtName);
    d->edtName->setText(QStringLiteral("alice"));
    d->edtPwd->setText(QStringLiteral("a"));
    Click(d, "OKBtn");
  });
  // The minimum of 8 is passed, yet the one-letter password is accepted: without confirmation the
  // length rule does not apply.
  ASSERT_TRUE(EditUserAccount(QStringLiteral("Data backup"),
                              QStringLiteral("User account for connection to\n//srv/share"), user,
                              pwd, false, false, 8));
  EXPECT_EQ(user, QStringLiteral("alice"));
  EXPECT_EQ(pwd, QStringLiteral("a"));
}

TEST(AccountDialog, ConfirmRulesAndMessages) {
  QString user = QStringLiteral("bob"), pwd;
  OnNext<TAccountDialog>([](TAccountDialog *d) {
    EXPECT_TRUE(d->pnMiddle->isVisible());
    // Both fields hold the same five letters, so only the length rule can reject them.
    d->edtPwd->setText(QStringLiteral("short"));
    d->edtRepPwd->setText(QStringLiteral("short"));
    // Registered before the click on OK further down, since that click opens the message box and
    // the box waits for an answer.
    OnNext<TShowMsgDialog>([d](TShowMsgDialog *box) {
      EXPECT_EQ(MessageText(box), QStringLiteral("Minimum length of password is 8 characters"));
      CloseBox(box);
      // The zero timer postpones the next step until the message box has been closed and control
      // is back in the account dialog. Only then can the focus be checked and OK be clicked again.
      QTimer::singleShot(0, d, [d] {
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->focusWidget(), d->edtPwd);
        // Both texts have exactly 8 characters, blank included, so the length rule passes at its
        // limit and only the differing last letter is reported.
        d->edtPwd->setText(QStringLiteral("eight ch"));
        d->edtRepPwd->setText(QStringLiteral("eight cx"));
        OnNext<TShowMsgDialog>([d](TShowMsgDialog *box2) {
          EXPECT_EQ(MessageText(box2), QStringLiteral("Passwords do not match!"));
          CloseBox(box2);
          QTimer::singleShot(0, d, [d] {
            // The focus follows the rule that failed: the password field for the length, the
            // repeat field for a mismatch.
            EXPECT_EQ(d->focusWidget(), d->edtRepPwd);
            d->edtRepPwd->setText(QStringLiteral("eight ch"));
            Click(d, "OKBtn");
          });
        });
        Click(d, "OKBtn");
      });
    });
    Click(d, "OKBtn");
  });
  ASSERT_TRUE(
      EditUserAccount(QStringLiteral("Restore files"), QString(), user, pwd, true, true, 8));
  EXPECT_EQ(pwd, QStringLiteral("eight ch"));

  // An empty password is too short as well.
  pwd.clear();
  // Both fields are empty and therefore equal, but 0 characters are fewer than 3, so the length
  // message appears.
  OnNext<TAccountDialog>([](TAccountDialog *d) {
    OnNext<TShowMsgDialog>([d](TShowMsgDialog *box) {
      EXPECT_EQ(MessageText(box), QStringLiteral("Minimum length of password is 3 characters"));
      CloseBox(box);
      QTimer::singleShot(0, d, [d] { Click(d, "CancelBtn"); });
    });
    Click(d, "OKBtn");
  });
  EXPECT_FALSE(
      EditUserAccount(QStringLiteral("Restore files"), QString(), user, pwd, true, true, 3));
}

TEST(AccountDialog, CancelKeepsTheValuesAndShowTogglesBothFields) {
  QString user = QStringLiteral("carol"), pwd = QStringLiteral("secret");
  OnNext<TAccountDialog>([](TAccountDialog *d) {
    EXPECT_EQ(d->edtPwd->text(), QStringLiteral("secret"));
    EXPECT_EQ(d->edtRepPwd->text(), QStringLiteral("secret"));
    EXPECT_TRUE(d->btnShow->isVisible());
    d->btnShow->click();
    // One button switches both fields together; the second click has to hide both again.
    EXPECT_EQ(d->edtPwd->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(d->edtRepPwd->echoMode(), QLineEdit::Normal);
    d->btnShow->click();
    EXPECT_EQ(d->edtPwd->echoMode(), QLineEdit::Password);
    EXPECT_EQ(d->edtRepPwd->echoMode(), QLineEdit::Password);
    d->edtName->setText(QStringLiteral("mallory"));
    // Only the password field is changed, so the two fields now differ. Cancel must close the
    // dialog all the same, without a message about it.
    d->edtPwd->setText(QStringLiteral("typed"));
    Click(d, "CancelBtn");
  });
  EXPECT_FALSE(EditUserAccount(QStringLiteral("Verify"), QString(), user, pwd, true, true, 0));
  // The typed name and password stay in the dialog; the caller's variables are written only after
  // OK.
  EXPECT_EQ(user, QStringLiteral("carol"));
  EXPECT_EQ(pwd, QStringLiteral("secret"));
}
