// The new-task wizard driven step by step, and the profile selection.

#include "Wizard.h"

#include "BackupForm.h"
#include "BackupTaskFile.h"
#include "TaskEditorHost.h"

#include "DialogDriverHelpers.h"
#include "IconButtons.h"
#include "MailProfiles.h"
#include "NewPwdDlg.h"
#include "SelectProfileDlg.h"
#include "CvUtils.h"
#include "ShowMessageDlg.h"
#include "TestEnv.h"
#include "WizardChecks.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QTimer>

using namespace DialogDriver;

namespace {

// Runs Act on the wizard once the event loop is back in it (after a box
// closed).
void Later(TWizardDialog *W, std::function<void()> Act) { QTimer::singleShot(0, W, Act); }

// The next message box must say Text; it is answered, then Then runs.
void ExpectBox(TWizardDialog *W, const QString &Text, const QString &Button,
               std::function<void()> Then) {
  // Only registers the handler and returns, so a caller arms the box first and then makes the
  // click that raises it. The captures are by value because the handler runs after this call has
  // returned.
  OnNext<TShowMsgDialog>([W, Text, Button, Then](TShowMsgDialog *box) {
    EXPECT_EQ(MessageText(box), Text);
    if (Button.isEmpty())
      CloseBox(box);
    else
      Answer(box, Button);
    // Queued after the box is answered and run by a zero timer, so Then starts from the event loop
    // and not inside this handler, where the wizard would not yet have acted on the answer. The
    // wizard is the timer's context: if it is destroyed first, the call is dropped.
    Later(W, Then);
  });
}

struct Fixture {
  QString Base;
  Fixture() {
    Base = TestEnv::makeTempDir(QStringLiteral("wizard"));
    for (const char *d : {"dest", "src/a", "src/b"}) QDir(Base).mkpath(QLatin1String(d));
  }
  // Rel comes without a leading slash, as one is put in between. Nothing checks that the result
  // exists, so it also serves for files still to be written, such as task.buj.
  QString operator()(const char *Rel) const { return Base + QLatin1Char('/') + QLatin1String(Rel); }
};

// Answers the wizard's question for a file name with Name and true, the sign that a name was
// chosen. Asked may be null; if given, it must live until the wizard has closed, because the hook
// keeps the pointer.
TWizardHooks SavingTo(const QString &Name, int *Asked = nullptr) {
  TWizardHooks hooks;
  hooks.SelectSaveName = [Name, Asked](QString &FileName) {
    if (Asked) ++*Asked;
    FileName = Name;
    return true;
  };
  return hooks;
}

// Through steps 1 to 3 with the given directories (no user folders).
void ToMethod(TWizardDialog *W, const QStringList &Dirs) {
  // Needs a destination already set in the record: with an empty one btnNext2 would raise the box
  // that DestinationChecks expects, and the walk would stop there.
  Click(W, "btnStart");
  Click(W, "btnNext2");
  EXPECT_EQ(W->Step(), TWizardDialog::stDirectories);
  // Unticks the user folders, so that the list holds just what Dirs names. An empty Dirs would be
  // refused at btnNext3, as in DirectoryChecks.
  Click(W, "btnDeselectAll");
  for (const QString &d : Dirs) W->AddDirectory(d);
  Click(W, "btnNext3");
  EXPECT_EQ(W->Step(), TWizardDialog::stMethod);
}

}  // namespace

// The return value tells how the wizard ended: 7 after btnConfigure, 2 after a cancel button, and
// 6 in the tests below that finish with a task.
TEST(Wizard, ConfigureTaskAndCancel) {
  TBackupTask task;
  OnNext<TWizardDialog>([](TWizardDialog *w) {
    EXPECT_EQ(w->laProg->text(), ProgramTitleText(3));
    Click(w, "btnConfigure");
  });
  EXPECT_EQ(ShowWizardDialog(task), 7);
  OnNext<TWizardDialog>([](TWizardDialog *w) {
    Click(w, "btnStart");
    Click(w, "btnCanceltsTarget");
  });
  EXPECT_EQ(ShowWizardDialog(task), 2);
}

TEST(Wizard, ManualTaskFillsTheRecord) {
  const Fixture f;
  TBackupTask task;
  task.TargetDir = f("dest");
  int asked = 0;
  OnNext<TWizardDialog>([&f](TWizardDialog *w) {
    // The third entry is src/a again with a slash at the end. Three are added and two come out, in
    // the order of adding, so the trailing slash does not make a new directory.
    ToMethod(w, {f("src/a"), f("src/b"), f("src/a") + "/"});
    EXPECT_EQ(w->Directories(), (QStringList{f("src/a"), f("src/b")}));
    w->rbOrigin->setChecked(true);
    w->rbCompGz->setChecked(true);
    w->cbVerify->setChecked(true);
    Click(w, "btnNext4");
    ASSERT_EQ(w->Step(), TWizardDialog::stFinal);
    // Page 0 goes with a method that allows synchronisation; with zip archives it is page 1, see
    // CancelledSaveKeepsTheWizardOpen.
    EXPECT_EQ(w->pcSync->currentIndex(), 0);
    w->rbLong->setChecked(true);
    w->cbSync->setChecked(true);
    Click(w, "btnManual");
  });
  EXPECT_EQ(ShowWizardDialog(task, SavingTo(f("task.buj"), &asked)), 6);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(task.NewTaskName, f("task.buj"));
  EXPECT_EQ(task.TargetDir, f("dest"));
  EXPECT_FALSE(task.FtpTarget);
  EXPECT_EQ(NewTaskDirs(task), (QStringList{f("src/a"), f("src/b")}));
  EXPECT_EQ(task.TargetMode, wmOrigin);
  EXPECT_TRUE(task.ZipName.isEmpty());
  EXPECT_TRUE(task.Options.Contains(boGzComp));
  EXPECT_FALSE(task.Options.Contains(boZipComp));
  EXPECT_TRUE(task.Options.Contains(boVerify));
  EXPECT_FALSE(task.Options.Contains(boEncrypt));
  EXPECT_TRUE(task.LongLog);
  EXPECT_TRUE(task.Sync);
  EXPECT_EQ(task.Mode, bmManual);
  EXPECT_EQ(task.AutoNr, -1);
}

TEST(Wizard, CancelledSaveKeepsTheWizardOpen) {
  const Fixture f;
  TBackupTask task;
  task.TargetDir = f("dest");
  TWizardHooks hooks;
  int asked = 0;
  // The name is filled in on both calls, so the return value alone says whether the user went
  // ahead. First call: asked becomes 1, 1 > 1 is false, cancelled. Second call: 2 > 1, accepted.
  hooks.SelectSaveName = [&asked, &f](QString &Name) {
    Name = f("second.buj");
    return ++asked > 1;
  };
  OnNext<TWizardDialog>([&f](TWizardDialog *w) {
    ToMethod(w, {f("src/a")});
    w->rbZipArchives->setChecked(true);
    w->rbZipDir->setChecked(true);
    w->edZipName->setText(QStringLiteral("arch-%date%"));
    Click(w, "btnNext4");
    EXPECT_EQ(w->pcSync->currentIndex(), 1);  // no synchronisation with zip archives
    Click(w, "btnWinTask");
    EXPECT_TRUE(w->isVisible());
    Click(w, "btnWinTask");
  });
  EXPECT_EQ(ShowWizardDialog(task, hooks), 6);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(task.Mode, bmWinTask);
  EXPECT_EQ(task.TargetMode, wmZipDir);
  EXPECT_EQ(task.ZipName, QStringLiteral("arch-%date%"));
  // Zip archives are recorded through TargetMode and ZipName; choosing them adds no compression
  // option.
  EXPECT_TRUE(task.Options.IsEmpty());
  EXPECT_FALSE(task.Sync);
}

// Reads from the inside out: the click at the bottom of a block runs first, and the lambda above
// it handles the box that click raises. The path is empty destination, root refused, root
// accepted, cancel on the next page.
TEST(Wizard, DestinationChecks) {
  const Fixture f;
  const QString root = QStringLiteral(
      "Root folder selected as backup destination!\nThis can result in loss of data in certain "
      "circumstances.\nA new, empty folder is recommended for the backup.\nContinue anyway?");
  TBackupTask task;
  OnNext<TWizardDialog>([&f, root](TWizardDialog *w) {
    Click(w, "btnStart");
    // w and root are captured by value because the continuations can run after the enclosing
    // lambda has returned. f is taken by reference, as it belongs to the test body and outlives
    // the wizard.
    ExpectBox(w, QStringLiteral("Please select a destination directory for your backup!"), {},
              [w, &f, root] {
                EXPECT_EQ(w->Step(), TWizardDialog::stDestination);
                w->edTargetDir->setText(DriveOfPath(f.Base));
                ExpectBox(w, root, QStringLiteral("&No"), [w, root] {
                  EXPECT_EQ(w->Step(), TWizardDialog::stDestination);
                  ExpectBox(w, root, QStringLiteral("&Yes"), [w] {
                    EXPECT_EQ(w->Step(), TWizardDialog::stDirectories);
                    Click(w, "btnCanceltsDirs");
                  });
                  Click(w, "btnNext2");
                });
                Click(w, "btnNext2");
              });
    Click(w, "btnNext2");
  });
  EXPECT_EQ(ShowWizardDialog(task), 2);
}

TEST(Wizard, DirectoryChecks) {
  const Fixture f;
  TBackupTask task;
  // Lies inside src/a and is not created by Fixture. The destination page lets it pass, since the
  // overlap exists only once src/a is added as a source.
  task.TargetDir = f("src/a/backup");
  OnNext<TWizardDialog>([&f](TWizardDialog *w) {
    Click(w, "btnStart");
    Click(w, "btnNext2");
    // No directory and no user folder checked.
    Click(w, "btnDeselectAll");
    ExpectBox(w, QStringLiteral("You must select at least one directory for backup!"), {}, [w, &f] {
      // A user folder this user has not: reported by its caption.
      QDir(QDir::homePath() + QStringLiteral("/Music")).removeRecursively();
      // Ties index 2 to the folder named in the message below; with another order of the boxes a
      // different folder would be ticked.
      ASSERT_EQ(w->cbFolders[2]->text(), QStringLiteral("Music"));
      w->cbFolders[2]->setChecked(true);
      ExpectBox(w, QStringLiteral("Directory for \"Music\" not found!"), {}, [w, &f] {
        EXPECT_EQ(w->lbDirectories->count(), 0);
        // The destination lies in a source.
        w->AddDirectory(f("src/a"));
        ExpectBox(w,
                  QStringLiteral("Overlapping of source and destination "
                                 "directories is not allowed!"),
                  {}, [w] {
                    EXPECT_EQ(w->Step(), TWizardDialog::stDirectories);
                    Click(w, "btnCanceltsDirs");
                  });
        Click(w, "btnNext3");
      });
      Click(w, "btnAddUserDirs");
    });
    Click(w, "btnNext3");
  });
  EXPECT_EQ(ShowWizardDialog(task), 2);
}

TEST(Wizard, MethodErrorSwitchesTheMethod) {
  const Fixture f;
  TBackupTask task;
  task.TargetDir = f("dest");
  OnNext<TWizardDialog>([&f](TWizardDialog *w) {
    // The two sources have to lie on different drives: /proc is a file system of its own on Linux,
    // apart from the one with the temporary directory.
    ToMethod(w, {f("src/a"), QStringLiteral("/proc/b")});
    w->rbOrigin->setChecked(true);
    // Taken with OnNext directly, because ExpectBox compares the whole text and here only its
    // beginning is checked.
    OnNext<TShowMsgDialog>([w](TShowMsgDialog *box) {
      EXPECT_TRUE(MessageText(box).startsWith(
          QStringLiteral("If a task contains more than one source drive")));
      CloseBox(box);
      Later(w, [w] {
        EXPECT_EQ(w->Step(), TWizardDialog::stMethod);
        EXPECT_TRUE(w->rbDrives->isChecked());
        EXPECT_EQ(w->TargetMode(), wmDrives);
        // A zip archive needs its name.
        w->rbZipArchives->setChecked(true);
        w->rbZipDir->setChecked(true);
        ExpectBox(w, QStringLiteral("No name specified for zip archive!"), {}, [w] {
          // One archive per root directory names itself.
          w->rbZipRoot->setChecked(true);
          EXPECT_FALSE(w->edZipName->isEnabled());
          // This text is for display: the check on ZipName at the end shows that it does not get
          // into the record.
          EXPECT_EQ(w->edZipName->text(), QStringLiteral("<root directory>"));
          Click(w, "btnNext4");
          EXPECT_EQ(w->Step(), TWizardDialog::stFinal);
          Click(w, "btnManual");
        });
        Click(w, "btnNext4");
      });
    });
    Click(w, "btnNext4");
  });
  EXPECT_EQ(ShowWizardDialog(task, SavingTo(f("t.buj"))), 6);
  EXPECT_EQ(task.TargetMode, wmZipRoot);
  EXPECT_TRUE(task.ZipName.isEmpty());
}

TEST(Wizard, CancelledPasswordWithoutAnEarlierOneTurnsEncryptionOff) {
  const Fixture f;
  // Both passes reach the final page. Cancelled at the first question, there is no password to
  // fall back on and encryption is switched off; with one given, a later cancel keeps it.
  for (bool give : {false, true}) {
    SCOPED_TRACE(give);
    TBackupTask task;
    task.TargetDir = f("dest");
    OnNext<TWizardDialog>([&f, give](TWizardDialog *w) {
      ToMethod(w, {f("src/a")});
      w->cbEncrypt->setChecked(true);
      OnNext<TNewPwdDialog>([w, give](TNewPwdDialog *d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Enter password for file encryption"));
        if (give) {
          d->edtPwd->setText(QStringLiteral("Kennwort-42"));
          d->edtRepPwd->setText(QStringLiteral("Kennwort-42"));
        }
        // Queued before the click that closes the dialog, but run only when this handler has
        // returned to the event loop, by then with the wizard on its next page.
        Later(w, [w, give] {
          EXPECT_EQ(w->Step(), TWizardDialog::stFinal);
          EXPECT_EQ(w->cbEncrypt->isChecked(), give);
          if (!give) {
            Click(w, "btnManual");
            return;
          }
          // Back and on again: cancelling now keeps the password given.
          Click(w, "btnBack5");
          OnNext<TNewPwdDialog>([w](TNewPwdDialog *again) {
            Later(w, [w] {
              EXPECT_TRUE(w->cbEncrypt->isChecked());
              Click(w, "btnManual");
            });
            Click(again, "CancelBtn");
          });
          Click(w, "btnNext4");
        });
        Click(d, give ? "OKBtn" : "CancelBtn");
      });
      Click(w, "btnNext4");
    });
    EXPECT_EQ(ShowWizardDialog(task, SavingTo(f("t.buj"))), 6);
    EXPECT_EQ(task.Options.Contains(boEncrypt), give);
    EXPECT_EQ(task.EncPwd, give ? QStringLiteral("Kennwort-42") : QString());
  }
}

TEST(Wizard, Schedules) {
  const Fixture f;
  // A free slot: daily at the current time on every day, catching up.
  TBackupTask task;
  task.TargetDir = f("dest");
  TWizardHooks hooks = SavingTo(f("t.buj"));
  hooks.GetFreeAutoTask = [] { return 3; };
  OnNext<TWizardDialog>([&f](TWizardDialog *w) {
    ToMethod(w, {f("src/a")});
    Click(w, "btnNext4");
    Click(w, "btnSchedule");
    EXPECT_EQ(w->Step(), TWizardDialog::stSchedule);
    // Index and constant are compared directly, so the entries of cbAutoStart have to stand in the
    // order of the constants' values.
    EXPECT_EQ(w->cbAutoStart->currentIndex(), asDailyAt);
    EXPECT_TRUE(w->tpTime->isVisibleTo(w));
    EXPECT_TRUE(w->cbResume->isChecked());
    // "Always on logoff": not before 08:00, no weekdays.
    w->cbAutoStart->setCurrentIndex(asLogoff);
    // QComboBox sends activated for a choice made by the user, not for setCurrentIndex, so the
    // test sends the signal itself.
    emit w->cbAutoStart->activated(asLogoff);
    EXPECT_EQ(w->tpTime->time(), QTime(8, 0));
    EXPECT_FALSE(w->gbDays->isVisibleTo(w));
    EXPECT_FALSE(w->cbResume->isVisibleTo(w));
    // "On first logon": Monday only.
    w->cbAutoStart->setCurrentIndex(asWeekly);
    emit w->cbAutoStart->activated(asWeekly);
    EXPECT_FALSE(w->tpTime->isVisibleTo(w));
    Click(w, "btnScheduleOk");
  });
  EXPECT_EQ(ShowWizardDialog(task, hooks), 6);
  EXPECT_EQ(task.Mode, bmAuto);
  EXPECT_EQ(task.AutoNr, 3);
  EXPECT_EQ(task.AutoMode, asWeekly);
  EXPECT_EQ(task.AutoDays, 1);
  // cbResume was hidden for the logoff start in between; its tick has survived.
  EXPECT_TRUE(task.Resume);

  // All sixteen slots in use: the limit message, and OK still ends with
  // an automatic backup without a slot.
  hooks.GetFreeAutoTask = [] { return -1; };
  OnNext<TWizardDialog>([&f](TWizardDialog *w) {
    ToMethod(w, {f("src/a")});
    Click(w, "btnNext4");
    ExpectBox(w, QStringLiteral("The maximum number of 16 backup schedules is exceeded!"), {}, [w] {
      EXPECT_EQ(w->Step(), TWizardDialog::stSchedule);
      Click(w, "btnScheduleOk");
    });
    Click(w, "btnSchedule");
  });
  EXPECT_EQ(ShowWizardDialog(task, hooks), 6);
  EXPECT_EQ(task.Mode, bmAuto);
  // The record came in with slot 3 from the first run, so -1 shows that the old slot was
  // overwritten and not just left unset.
  EXPECT_EQ(task.AutoNr, -1);

  // Without automatic slots the schedule is not offered.
  OnNext<TWizardDialog>([](TWizardDialog *w) {
    EXPECT_FALSE(w->btnSchedule->isEnabled());
    Click(w, "btnCanceltsStart");
  });
  EXPECT_EQ(ShowWizardDialog(task), 2);
}

TEST(Wizard, FtpDestination) {
  const Fixture f;
  TBackupTask task;
  task.TargetDir = f("dest");
  task.FtpSettings.Host = QStringLiteral("old.example.org");
  TWizardHooks hooks = SavingTo(f("t.buj"));
  int edits = 0;
  // Cancelling returns before P is touched. The second call fills host, user and directory but
  // leaves the port, which is why 21 shows up again in the address.
  hooks.EditFtpSettings = [&edits](TFtpParams &P) {
    // The first time cancelled, then accepted.
    if (++edits == 1) return false;
    P.Host = QStringLiteral("ftp.example.org");
    P.Username = QStringLiteral("u");
    P.Directory = QStringLiteral("/backups/pc");
    return true;
  };
  OnNext<TWizardDialog>([&f](TWizardDialog *w) {
    Click(w, "btnStart");
    // The settings come with the directory "Backup".
    EXPECT_EQ(w->edFtp->text(), QStringLiteral("ftp://old.example.org:21/Backup"));
    w->edFtp->clear();
    // click() acts like the user and sends clicked, which setChecked would not. Cancelling the
    // settings puts the choice back to rbLocal.
    w->rbFtp->click();
    EXPECT_TRUE(w->rbLocal->isChecked());
    w->rbFtp->click();
    EXPECT_TRUE(w->rbFtp->isChecked());
    EXPECT_EQ(w->edFtp->text(), QStringLiteral("ftp://ftp.example.org:21/backups/pc"));
    Click(w, "btnNext2");
    Click(w, "btnDeselectAll");
    // No overlap test for an FTP destination.
    w->AddDirectory(f("dest"));
    // The source just added is the very path in task.TargetDir; with a local destination this
    // click would raise the overlap box.
    Click(w, "btnNext3");
    Click(w, "btnNext4");
    Click(w, "btnManual");
  });
  EXPECT_EQ(ShowWizardDialog(task, hooks), 6);
  EXPECT_EQ(edits, 2);
  EXPECT_TRUE(task.FtpTarget);
  EXPECT_EQ(task.FtpSettings.Directory, QStringLiteral("/backups/pc"));
}

// The chain of the editor's "new task": host, wizard, the editor's own save
// dialog, the task written from the record.
TEST(Wizard, EditorBuildsTheTaskFromTheWizard) {
  const Fixture f;
  struct Host : TTaskEditorHost {
    // Passes the request on to the wizard with slot 5 as the free one, so that the number can be
    // followed to SetAutoTask.
    int ShowWizardDialog(TBackupForm &Editor, TNewTaskRecord &Record) override {
      return ShowWizardForEditor(
          Editor, Record, [] { return 5; }, true);
    }
    void SetAutoTask(const TNewTaskRecord &Record) override { Slot = Record.AutoNr; }
    int Slot = -1;
  } host;
  const bool wizard = ProgramSettings.OtherSettings.UseWizard;
  ProgramSettings.OtherSettings.UseWizard = true;
  TBackupForm form(&host);
  OnNext<TWizardDialog>([&f](TWizardDialog *w) {
    EXPECT_EQ(w->edTargetDir->text(), f("dest"));
    ToMethod(w, {f("src/a"), f("src/b")});
    w->rbOneDir->setChecked(true);
    Click(w, "btnNext4");
    OnNext<QFileDialog>([&f](QFileDialog *d) {
      EXPECT_EQ(d->windowTitle(), QStringLiteral("Save current task"));
      d->selectFile(f("Made by wizard"));
      // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so
      // QFileDialog's own version still runs.
      static_cast<QDialog *>(d)->accept();
    });
    Click(w, "btnSchedule");
    Click(w, "btnScheduleOk");
  });
  EXPECT_EQ(form.NewTask(f("dest"), false, TFtpParams()), 6);
  // Put back before the first ASSERT, since a failing one leaves the function and would pass the
  // changed setting on to later tests.
  ProgramSettings.OtherSettings.UseWizard = wizard;
  // The dialog was given the name without an extension, so .buj has to be added on saving.
  const QString file = f("Made by wizard.buj");
  ASSERT_TRUE(QFileInfo::exists(file));
  EXPECT_EQ(host.Slot, 5);
  TBackupTaskModel saved;
  ASSERT_TRUE(ReadTaskFile(saved, file, true, iaNone, nullptr));
  EXPECT_EQ(saved.Destination, f("dest"));
  EXPECT_EQ(saved.DestMode, wmOneDir);
  ASSERT_EQ(saved.DirList.size(), 2u);
  EXPECT_EQ(saved.DirList[1].SPath, f("src/b"));
}

TEST(SelectProfileDialog, PreselectsTheDefaultProfile) {
  const QString dir = TestEnv::makeTempDir(QStringLiteral("tb"));
  // The default is the second section, so a list that merely starts on its first row fails the
  // test.
  TestEnv::writeFile(dir + "/profiles.ini",
                     "[Profile0]\r\nName=work\r\nPath=w\r\n\r\n"
                     "[Profile1]\r\nName=home\r\nPath=h\r\nDefault=1\r\n");
  QDir(dir).mkpath(QStringLiteral("w"));
  QDir(dir).mkpath(QStringLiteral("h"));
  TProfileList list;
  ASSERT_TRUE(list.ReadUserProfiles(dir));
  QString profile;
  OnNext<TSelectProfileDialog>([](TSelectProfileDialog *d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Multiple profiles found"));
    ASSERT_EQ(d->lbProfiles->count(), 2);
    // The default profile is shown as "Default user", but the name handed back below is still its
    // own, "home".
    EXPECT_EQ(d->lbProfiles->currentItem()->text(), QStringLiteral("Default user"));
    EXPECT_EQ(d->lbProfiles->item(0)->text(), QStringLiteral("work"));
    Click(d, "OKBtn");
  });
  EXPECT_TRUE(SelectMailProfile(QPoint(-1, -1), list, profile));
  EXPECT_EQ(profile, QStringLiteral("home"));
  // Another one picked; Cancel leaves the name.
  OnNext<TSelectProfileDialog>([](TSelectProfileDialog *d) {
    d->lbProfiles->setCurrentRow(0);
    Click(d, "OKBtn");
  });
  EXPECT_TRUE(SelectMailProfile(QPoint(5000, 5000), list, profile));
  EXPECT_EQ(profile, QStringLiteral("work"));
  OnNext<TSelectProfileDialog>([](TSelectProfileDialog *d) { Click(d, "CancelBtn"); });
  EXPECT_FALSE(SelectMailProfile(QPoint(10, 10), list, profile));
  EXPECT_EQ(profile, QStringLiteral("work"));
}
