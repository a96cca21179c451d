// The open task as a document: new, open, save, save as, import, export,
// the task password and the fixed password, and the question before
// changes are lost.

#include "BackupForm.h"

#include "BackupTaskFile.h"
#include "DestinationPanel.h"
#include "DirectoriesPage.h"
#include "HistoryList.h"
#include "IconButtons.h"
#include "NewPwdDlg.h"
#include "PwdDlg.h"
#include "SelectDlg.h"
#include "SelectListItems.h"
#include "ShowMessageDlg.h"
#include "TaskEditorHost.h"

#include "DialogDriverHelpers.h"
#include "EditorTestHelpers.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>

namespace {

using DialogDriver::Click;

class DocumentsHost : public TTaskEditorHost {
 public:
  int ShowWizardDialog(TBackupForm &, TNewTaskRecord &Record) override {
    EXPECT_EQ(Record.TargetDir, ExpectedTarget);
    if (WizardResult == 6) {
      Record.DirList = WizardDirs;
      Record.NewTaskName = WizardFile;
      Record.Mode = bmAuto;
      Record.AutoNr = 2;
      Record.Options = {boGzComp, boVerify};
    }
    return WizardResult;
  }
  void SetAutoTask(const TNewTaskRecord &Record) override { AutoSlot = Record.AutoNr; }
  QList<int> AutoTaskSlots(const QString &TaskFile) const override {
    return TaskFile == SlotTask ? Slots : QList<int>();
  }
  void RepointAutoTasks(const QList<int> &S, const QString &NewFile) override {
    Repointed = S;
    RepointedTo = NewFile;
  }
  void AddBackupTask(const QString &FileName) override { Added << FileName; }

  int WizardResult = 7;
  QString ExpectedTarget, WizardDirs, WizardFile;
  int AutoSlot = -1;
  QString SlotTask;
  QList<int> Slots, Repointed;
  QString RepointedTo;
  QStringList Added;
};

// The next file dialog chooses File (its title is kept); an empty File
// cancels it. Then registers what answers the dialog that follows.
void ChooseFile(const QString &File, QString *Title = nullptr,
                const std::function<void()> &Then = {}) {
  DialogDriver::OnNext<QFileDialog>([=](QFileDialog *d) {
    if (Title) *Title = d->windowTitle();
    if (Then) Then();
    if (File.isEmpty()) {
      d->reject();
      return;
    }
    d->selectFile(File);
    static_cast<QDialog *>(d)->accept();
  });
}

// The save dialog's question before it replaces an existing file: "Yes".
void ConfirmReplace(const std::function<void()> &Then = {}) {
  DialogDriver::OnNext<QMessageBox>([=](QMessageBox *b) {
    if (Then) Then();
    b->button(QMessageBox::Yes)->click();
  });
}

// The next password question gets Password (OK).
void TypePassword(const QString &Password, QString *Prompt = nullptr,
                  const std::function<void()> &Then = {}) {
  DialogDriver::OnNext<TPasswordDialog>([=](TPasswordDialog *d) {
    if (Prompt) *Prompt = d->lblPrompt->text();
    if (Then) Then();
    d->edtPwd->setText(Password);
    Click(d, "OKBtn");
  });
}

TBackupTaskModel Read(const QString &File) {
  TBackupTaskModel task;
  EXPECT_TRUE(ReadTaskFile(task, File, true, iaNone)) << File.toStdString();
  return task;
}

QByteArray Bytes(const QString &File) { return TestEnv::readFile(File); }

}  // namespace

TEST(EditorDocuments, NewOpenSaveAndSaveAs) {
  EditorFixture f;
  DocumentsHost host;
  TBackupForm form(&host);
  f.Open(form);
  const QByteArray original = Bytes(f.TaskFile);
  form.Dest->BuZiel->setEditText(f.Dir + "/elsewhere");
  ASSERT_EQ(form.Task().EditStatus, esChanged);

  // "New": the question first; "No" gives the changes up.
  QString question;
  AnswerNext(QStringLiteral("&No"), &question);
  form.NewTaskItem->trigger();
  EXPECT_EQ(question, QStringLiteral("Save changed task to \"Documents.buj\"?"));
  EXPECT_EQ(Bytes(f.TaskFile), original);
  EXPECT_TRUE(form.Task().DirList.empty());
  EXPECT_EQ(form.Dirs->SelectedDirBox->count(), 0);
  EXPECT_TRUE(form.Task().ActTaskName.isEmpty());
  EXPECT_EQ(form.laTaskName->text(), QStringLiteral("New backup task"));
  EXPECT_EQ(form.Task().EditStatus, esNew);
  // A new task keeps the destination shown.
  EXPECT_EQ(form.Task().Destination, f.Dir + "/elsewhere");

  ASSERT_EQ(form.Dirs->AddDirectory(f.Dir + "/src/Music", false), 0);
  EXPECT_EQ(form.Task().EditStatus, esChanged);
  // "Save" of a task without a file is "Save as".
  QString title;
  ChooseFile(f.Dir + "/Fresh", &title);
  form.SaveTaskItem->trigger();
  EXPECT_EQ(title, QStringLiteral("Save current task"));
  const QString fresh = f.Dir + "/Fresh.buj";
  ASSERT_TRUE(QFile::exists(fresh));
  EXPECT_EQ(form.Task().ActTaskName, fresh);
  EXPECT_EQ(form.laTaskName->text(), QStringLiteral("Backup task: Fresh"));
  EXPECT_EQ(form.Task().EditStatus, esSaved);
  EXPECT_FALSE(form.sbSaveTask->isEnabled());
  EXPECT_EQ(host.Added, QStringList({fresh}));
  EXPECT_EQ(form.TaskList->Items().value(0), QStringLiteral("Fresh.buj"));
  EXPECT_EQ(Read(fresh).DirList.size(), 1u);

  // Open: nothing changed, so no question; the task of the file.
  ChooseFile(f.TaskFile, &title);
  form.OpenTaskItem->trigger();
  EXPECT_EQ(title, QStringLiteral("Select backup task"));
  EXPECT_EQ(form.Task().ActTaskName, f.TaskFile);
  EXPECT_EQ(form.Dirs->SelectedDirBox->count(), 2);
  EXPECT_EQ(form.laTaskName->text(), QStringLiteral("Backup task: Documents"));

  // "Save as" under a new name starts the version count anew; the file
  // saved before keeps its count.
  form.Task().BackupCount = 9;
  ASSERT_TRUE(form.SaveTask());
  ChooseFile(f.Dir + "/Copy.buj");
  form.SaveTaskAsItem->trigger();
  EXPECT_EQ(Read(f.Dir + "/Copy.buj").BackupCount, 1);
  EXPECT_EQ(Read(f.TaskFile).BackupCount, 9);
  EXPECT_EQ(form.Task().ActTaskName, f.Dir + "/Copy.buj");

  // "Reset count" changes the task, not the file, and asks nothing more.
  form.Task().BackupCount = 4;
  AnswerNext(QStringLiteral("&Yes"), &question);
  form.ResetCountItem->trigger();
  EXPECT_EQ(question, QStringLiteral("Reset backup version count?"));
  EXPECT_EQ(form.Task().BackupCount, 1);
  EXPECT_EQ(form.Task().EditStatus, esSaved);
  form.reject();
  EXPECT_FALSE(form.isVisible());

  // A recent task whose file is gone leaves the list with a message.
  form.TaskList->AddString(QStringLiteral("Gone.buj"));
  QString text;
  CloseNext(&text);
  form.LoadFromListClick(QStringLiteral("Gone.buj"));
  EXPECT_EQ(text, "File\n\"" + f.Dir + "/Gone.buj\"\nnot found!");
  EXPECT_FALSE(form.TaskList->Items().contains(QStringLiteral("Gone.buj")));
}

TEST(EditorDocuments, TheTaskPasswordGuardsTheFile) {
  EditorFixture f;
  {
    TBackupTaskModel task = Read(f.TaskFile);
    task.TaskPwd = QStringLiteral("S\u00e9cret");
    ASSERT_TRUE(WriteTaskFile(task, f.TaskFile));
  }
  TBackupForm form;
  f.Open(form);
  ASSERT_EQ(form.Task().TaskPwd, QStringLiteral("S\u00e9cret"));
  const QByteArray original = Bytes(f.TaskFile);
  form.Dest->BuZiel->setEditText(f.Dir + "/other");

  // A wrong password (the case counts) and a cancelled question write
  // nothing and keep the changes.
  for (const QString &typed : {QStringLiteral("s\u00e9cret"), QString()}) {
    QString prompt, error;
    if (typed.isEmpty()) {
      DialogDriver::OnNext<TPasswordDialog>([&error](TPasswordDialog *d) {
        CloseNext(&error);
        Click(d, "CancelBtn");
      });
    } else {
      DialogDriver::OnNext<TPasswordDialog>([&](TPasswordDialog *d) {
        prompt = d->lblPrompt->text();
        CloseNext(&error);
        d->edtPwd->setText(typed);
        Click(d, "OKBtn");
      });
    }
    form.SaveTaskItem->trigger();
    QTest::qWait(20);
    EXPECT_EQ(error, QStringLiteral("Unauthorized attempt to overwrite the taskfile!"));
    EXPECT_EQ(Bytes(f.TaskFile), original);
    EXPECT_EQ(form.Task().EditStatus, esChanged);
    if (!typed.isEmpty()) {
      EXPECT_EQ(prompt, "To overwrite the task file:\n" + f.TaskFile + "\nrequires a password!");
    }
  }

  // The right password saves.
  TypePassword(QStringLiteral("S\u00e9cret"));
  form.SaveTaskItem->trigger();
  EXPECT_EQ(Read(f.TaskFile).Destination, f.Dir + "/other");
  EXPECT_EQ(form.Task().EditStatus, esSaved);

  // "Save as" onto the same file asks as well; under a new name it does
  // not, and the new file carries no password.
  form.Task().TaskNote = QStringLiteral("note");
  ChooseFile(f.TaskFile, nullptr,
             [] { ConfirmReplace([] { TypePassword(QStringLiteral("S\u00e9cret")); }); });
  form.SaveTaskAs(true);
  EXPECT_EQ(Read(f.TaskFile).TaskNote, QStringLiteral("note"));
  ChooseFile(f.Dir + "/Free.buj");
  ASSERT_TRUE(form.SaveTaskAs(true));
  EXPECT_TRUE(Read(f.Dir + "/Free.buj").TaskPwd.isEmpty());
  EXPECT_TRUE(form.Task().TaskPwd.isEmpty());
  EXPECT_EQ(Read(f.TaskFile).TaskPwd, QStringLiteral("S\u00e9cret"));
}

TEST(EditorDocuments, TheFixedPasswordInSaveAsAndExport) {
  EditorFixture f;
  {
    TBackupTaskModel task = Read(f.TaskFile);
    task.Encrypt = 1;
    task.FixPassword = true;
    task.CryptPwd = QStringLiteral("fixed-1");
    ASSERT_TRUE(WriteTaskFile(task, f.TaskFile));
  }
  TBackupForm form;
  f.Open(form);

  // Closing the question ends the whole save.
  QString text;
  DialogDriver::OnNext<TSelectDialog>([&text](TSelectDialog *d) {
    text = d->stCaption->text();
    static_cast<QDialog *>(d)->reject();
  });
  EXPECT_FALSE(form.SaveTaskAs(true));
  EXPECT_TRUE(text.startsWith(QStringLiteral("This task is using a fixed password")));

  // "Edit": a new password, confirmed.
  DialogDriver::OnNext<TSelectDialog>([](TSelectDialog *d) {
    ChooseFile(QString(), nullptr, [] {});
    Click(d, "AnswerBtn1");
  });
  // The dialog cancelled: nothing written, the password unchanged.
  EXPECT_FALSE(form.SaveTaskAs(true));
  EXPECT_EQ(form.Task().CryptPwd, QStringLiteral("fixed-1"));
  DialogDriver::OnNext<TSelectDialog>([&f](TSelectDialog *d) {
    ChooseFile(f.Dir + "/Edited.buj", nullptr, [] {
      DialogDriver::OnNext<TNewPwdDialog>([](TNewPwdDialog *p) {
        p->edtPwd->setText(QStringLiteral("fixed-2"));
        p->edtRepPwd->setText(QStringLiteral("fixed-2"));
        Click(p, "OKBtn");
      });
    });
    Click(d, "AnswerBtn1");
  });
  ASSERT_TRUE(form.SaveTaskAs(true));
  TBackupTaskModel edited = Read(f.Dir + "/Edited.buj");
  EXPECT_EQ(edited.CryptPwd, QStringLiteral("fixed-2"));
  EXPECT_TRUE(edited.FixPassword);

  // Export: entry 2 only; closing the password question retains it; the
  // open task keeps its name and status.
  const QString open = form.Task().ActTaskName;
  QString title;
  DialogDriver::OnNext<TSelectListItemsDialog>([&](TSelectListItemsDialog *d) {
    for (int i = 0; i < d->clItems->count(); ++i)
      if (d->clItems->item(i)->text().contains(QStringLiteral("/src/Music")))
        d->clItems->item(i)->setCheckState(Qt::Checked);
    DialogDriver::OnNext<TSelectDialog>([&](TSelectDialog *s) {
      ChooseFile(f.Dir + "/Part", &title);
      static_cast<QDialog *>(s)->reject();
    });
    Click(d, "OKBtn");
  });
  form.ExportItem->trigger();
  EXPECT_EQ(title, QStringLiteral("Save as new task for selected directories"));
  TBackupTaskModel part = Read(f.Dir + "/Part.buj");
  ASSERT_EQ(part.DirList.size(), 1u);
  EXPECT_EQ(part.DirList[0].SPath, f.Dir + "/src/Music");
  EXPECT_EQ(part.CryptPwd, QStringLiteral("fixed-2"));
  EXPECT_EQ(form.Task().ActTaskName, open);
  EXPECT_EQ(form.Task().EditStatus, esSaved);
  EXPECT_EQ(form.laTaskName->text(), QStringLiteral("Backup task: Edited"));

  // "Clear" on export: the password goes from the open task and the file.
  DialogDriver::OnNext<TSelectListItemsDialog>([&f](TSelectListItemsDialog *d) {
    d->clItems->item(0)->setCheckState(Qt::Checked);
    DialogDriver::OnNext<TSelectDialog>([&f](TSelectDialog *s) {
      ChooseFile(f.Dir + "/Plain.buj");
      Click(s, "AnswerBtn2");
    });
    Click(d, "OKBtn");
  });
  form.ExportItem->trigger();
  EXPECT_TRUE(Read(f.Dir + "/Plain.buj").CryptPwd.isEmpty());
  EXPECT_FALSE(form.Task().FixPassword);

  // Nothing checked: a message, no file.
  DialogDriver::OnNext<TSelectListItemsDialog>([&text](TSelectListItemsDialog *d) {
    CloseNext(&text);
    Click(d, "OKBtn");
  });
  form.ExportItem->trigger();
  EXPECT_EQ(text, QStringLiteral("No directories selected!"));
}

TEST(EditorDocuments, ImportAddsTheEntriesOfAnotherTask) {
  EditorFixture f;
  TestEnv::writeFile(f.Dir + "/more/Pictures/p.jpg", "p");
  {
    TBackupTaskModel other;
    TExtensionList e(other.NewPeriod);
    e.VPath = e.SPath = f.Dir + "/more/Pictures";
    other.DirList.push_back(e);
    other.Destination = f.Dir + "/not-taken";
    ASSERT_TRUE(WriteTaskFile(other, f.Dir + "/Other.buj"));
  }
  TBackupForm form;
  f.Open(form);
  QString title;
  ChooseFile(f.Dir + "/Other.buj", &title);
  form.ImportItem->trigger();
  EXPECT_EQ(title, QStringLiteral("Import directories from other task"));
  ASSERT_EQ(form.Dirs->SelectedDirBox->count(), 3);
  EXPECT_EQ(form.Task().DirList[2].SPath, f.Dir + "/more/Pictures");
  EXPECT_EQ(form.Task().Destination, f.Dir + "/dest");
  EXPECT_EQ(form.Task().ActTaskName, f.TaskFile);
  EXPECT_EQ(form.Task().EditStatus, esChanged);
  EXPECT_TRUE(form.TaskList->Items().contains(QStringLiteral("Other.buj")));
}

TEST(EditorDocuments, RenamingATaskRepointsItsAutomaticSlots) {
  EditorFixture f;
  DocumentsHost host;
  host.SlotTask = f.TaskFile;
  host.Slots = {3, 6};
  TBackupForm form(&host);
  f.Open(form);
  QString question;
  ChooseFile(f.Dir + "/Renamed.buj", nullptr,
             [&question] { AnswerNext(QStringLiteral("&Yes"), &question); });
  ASSERT_TRUE(form.SaveTaskAs(true));
  EXPECT_EQ(question, QStringLiteral("The task \"Documents.buj\" is used for automatic backup "
                                     "3,6.\nDo you want to replace it by the new task "
                                     "\"Renamed.buj\"?"));
  EXPECT_EQ(host.Repointed, QList<int>({3, 6}));
  EXPECT_EQ(host.RepointedTo, f.Dir + "/Renamed.buj");
}

TEST(EditorDocuments, ANewTaskFromTheWizard) {
  EditorFixture f;
  DocumentsHost host;
  host.WizardResult = 6;
  host.ExpectedTarget = f.Dir + "/dest";
  host.WizardDirs = "\"" + f.Dir + "/src/Documents\"," + f.Dir + "/src/Music";
  host.WizardFile = f.Dir + "/Wizard.buj";
  const bool wizard = ProgramSettings.OtherSettings.UseWizard;
  ProgramSettings.OtherSettings.UseWizard = true;
  TBackupForm form(&host);
  f.Open(form);
  EXPECT_EQ(form.NewTask(form.Dest->BuZiel->currentText(), false, TFtpParams()), 6);
  ProgramSettings.OtherSettings.UseWizard = wizard;
  TBackupTaskModel made = Read(host.WizardFile);
  ASSERT_EQ(made.DirList.size(), 2u);
  EXPECT_TRUE(made.Compress);
  EXPECT_FALSE(made.CompressAsZip);
  EXPECT_TRUE(made.Verify);
  EXPECT_EQ(made.Destination, f.Dir + "/dest");
  EXPECT_EQ(form.Task().ActTaskName, host.WizardFile);
  EXPECT_EQ(form.Task().EditStatus, esNew);
  EXPECT_EQ(host.AutoSlot, 2);
  EXPECT_EQ(host.Added, QStringList({host.WizardFile}));
  // Without the wizard: an empty task.
  host.WizardResult = 7;
  form.NewTask(QString(), false, TFtpParams());
  EXPECT_TRUE(form.Task().DirList.empty());
}

TEST(EditorDocuments, NoChangeVanishesWithoutTheQuestion) {
  EditorFixture f;
  {
    // A new task made and left unchanged closes without a question.
    TBackupForm form;
    form.SetInteractive(true);
    form.show();
    EXPECT_EQ(form.QuerySave(), 0);
  }
  {
    // A changed new task: "Yes" leads to the save dialog; cancelling it
    // goes on with nothing saved.
    TBackupForm form;
    form.SetInteractive(true);
    form.show();
    form.Dirs->AddDirectory(f.Dir + "/src/Music", false);
    form.Task().Destination = f.Dir + "/dest";
    QString question;
    DialogDriver::OnNext<TShowMsgDialog>([&question](TShowMsgDialog *Box) {
      question = DialogDriver::MessageText(Box);
      ChooseFile(QString());
      DialogDriver::Answer(Box, QStringLiteral("&Yes"));
    });
    EXPECT_EQ(form.QuerySave(), 1);
    EXPECT_EQ(question, QStringLiteral("Save new backup task?"));
    EXPECT_EQ(form.Task().EditStatus, esChanged);
    AnswerNext(QStringLiteral("&No"));
    EXPECT_EQ(form.QuerySave(), 1);
  }
  {
    // A task file with the read-only attribute: "Save" turns into "Save
    // as".
    TBackupForm form;
    f.Open(form);
    const QByteArray original = Bytes(f.TaskFile);
    form.Dest->BuZiel->setEditText(f.Dir + "/ro-change");
    QFile::setPermissions(f.TaskFile, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    QString info;
    DialogDriver::OnNext<TShowMsgDialog>([&](TShowMsgDialog *Box) {
      info = DialogDriver::MessageText(Box);
      ChooseFile(f.Dir + "/Writable.buj");
      DialogDriver::CloseBox(Box);
    });
    form.SaveTaskItem->trigger();
    EXPECT_EQ(info, QStringLiteral("The loaded task file is read only, save task using another "
                                   "name!"));
    EXPECT_EQ(Bytes(f.TaskFile), original);
    EXPECT_EQ(Read(f.Dir + "/Writable.buj").Destination, f.Dir + "/ro-change");
    QFile::setPermissions(f.TaskFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  }
}

TEST(EditorDocuments, ASaveIntoAReadOnlyFolderFailsAndLeavesTheTaskUnsaved) {
  // Root writes into any folder: the test runs as an ordinary account.
  if (TestEnv::ranAsNobody([](const QString &Fixture) {
        TBackupTaskModel task;
        TExtensionList e(task.NewPeriod);
        e.VPath = e.SPath = Fixture + "/src";
        task.DirList.push_back(e);
        task.Destination = Fixture + "/dest";
        TestEnv::writeFile(Fixture + "/src/a.txt", "a");
        QDir().mkpath(Fixture + "/dest");
        ::chmod(QFile::encodeName(Fixture + "/dest").constData(), 0777);
        QDir().mkpath(Fixture + "/ro");
        ASSERT_TRUE(WriteTaskFile(task, Fixture + "/ro/Task.buj"));
        ::chmod(QFile::encodeName(Fixture + "/ro/Task.buj").constData(), 0666);
        ::chmod(QFile::encodeName(Fixture + "/ro").constData(), 0555);
      }))
    return;
  const QString fixture = TestEnv::unprivilegedFixture();
  const QString file = fixture + "/ro/Task.buj";
  const QByteArray original = Bytes(file);
  CurrentTaskDir = fixture + "/";
  TBackupForm form;
  form.Task().ActTaskName = file;
  form.SetInteractive(true);
  form.show();
  ASSERT_EQ(form.Dirs->SelectedDirBox->count(), 1);
  form.Dest->BuZiel->setEditText(fixture + "/dest/sub");
  ASSERT_EQ(form.Task().EditStatus, esChanged);
  // The file is written as a new one beside the old and renamed over it:
  // the folder must take new files.
  QString error;
  CloseNext(&error);
  EXPECT_FALSE(form.SaveTask());
  EXPECT_TRUE(error.startsWith(QStringLiteral("Error saving task"))) << error.toStdString();
  EXPECT_EQ(form.Task().EditStatus, esChanged);
  EXPECT_TRUE(form.sbSaveTask->isEnabled());
  EXPECT_EQ(Bytes(file), original);
  // Closing asks; "Yes" fails again and the editor stays with the changes.
  DialogDriver::OnNext<TShowMsgDialog>([](TShowMsgDialog *Box) {
    CloseNext();
    DialogDriver::Answer(Box, QStringLiteral("&Yes"));
  });
  EXPECT_EQ(form.QuerySave(), 2);
  EXPECT_EQ(form.Task().EditStatus, esChanged);
  form.Task().EditStatus = esSaved;
}
