// The editor's entry points against a stand-in main window, desktop
// shortcuts that start tasks (checked with desktop-file-validate and a real
// launch), schedules and the edit menu of the destination box.

#include "EditorTestHelpers.h"

#include "BackupTaskFile.h"
#include "DesktopIconDlg.h"
#include "DestinationPanel.h"
#include "DialogDriverHelpers.h"
#include "HistoryList.h"
#include "LauncherHelpers.h"
#include "InitProg.h"
#include "SelectDlg.h"
#include "ShowMessageDlg.h"
#include "TaskDocuments.h"
#include "TaskEditorHost.h"
#include "TestEnv.h"
#include "WinShell.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

using namespace DialogDriver;
using TestEnv::readFile;
using TestEnv::writeFile;

namespace {

// The main window as far as the editor sees it.
class FakeMainWindow : public TTaskEditorHost {
 public:
  // Positions count from zero, but the shortcut dialog and its "#" argument count from one: the
  // entry at index 1 is listed as "2: ..." and started with "#2". ShowAutoBackups gets the
  // zero-based index.
  QList<TAutoTaskSlot> Slots;
  QString Program;
  QList<int> ShownSlots;
  QList<bool> AddAsked;
  QStringList Scheduled;
  // Handed out from the front, one for each call of EditScheduledTasks; once the list is empty the
  // answer is 0.
  QList<int> WizardAnswers;
  QStringList WizardTasks;
  // Only 6 makes ShowWizardDialog fill in the record; with the default 7 the record stays as the
  // editor passed it.
  int WizardResult = 7;
  QString WizardTaskFile;
  QStringList Verified;

  QList<TAutoTaskSlot> AutoTasks() const override { return Slots; }
  bool HasAutoBackups() const override { return true; }
  bool TaskSchedulerConnected() const override { return true; }
  void ShowAutoBackups(int Slot) override { ShownSlots << Slot; }
  // Reports success but leaves Slots alone, so a test that needs an occupied slot has to fill
  // Slots itself.
  bool AddSchedule(const QString &, QPoint, bool Ask) override {
    AddAsked << Ask;
    return true;
  }
  void NewScheduledTask(const QString &TaskFile) override { Scheduled << TaskFile; }
  int EditScheduledTasks(const QString &, const QString &TaskName) override {
    WizardTasks << TaskName;
    return WizardAnswers.isEmpty() ? 0 : WizardAnswers.takeFirst();
  }
  QString ProgramFile() const override { return Program; }
  bool CanVerifyBackups() const override { return true; }
  void VerifyBackup(TBackupForm &Editor) override { Verified << Editor.Task().ActTaskName; }
  // The wizard's file is only named here, not written. The destination is put beside it, so
  // "/x/Wizard.buj" gives "/x/dest".
  int ShowWizardDialog(TBackupForm &, TNewTaskRecord &Record) override {
    if (WizardResult == 6) {
      Record.NewTaskName = WizardTaskFile;
      Record.TargetDir = QFileInfo(WizardTaskFile).absolutePath() + QStringLiteral("/dest");
    }
    return WizardResult;
  }
};

// The blank in "bin dir" means that the program's path, and not just its arguments, has to survive
// the quoting in the shortcut.
QString MakeRecorder(const QString &Dir) {
  const QString program = Dir + QStringLiteral("/bin dir/Corvane");
  LauncherHelpers::WriteArgumentRecorder(program);
  return program;
}

}  // namespace

TEST(EditorShortcuts, ATaskShortcutStartsTheProgramWithTheTaskFile) {
  if (!TestEnv::haveProgram(QStringLiteral("desktop-file-validate")))
    GTEST_SKIP() << "desktop-file-validate missing";
  EditorFixture f;
  FakeMainWindow host;
  host.Program = MakeRecorder(f.Dir);
  host.Slots = {{}, {f.Dir + QStringLiteral("/Second.buj"), QStringLiteral("Second")}};
  TBackupForm form(&host);
  const QString desktop = GetDesktopFolder();
  ASSERT_TRUE(QDir().mkpath(desktop));
  // Blanks, quotes, "$", "`", "%" and "\" in the task's path.
  const QString weird = f.Dir + QStringLiteral("/My \"odd\" $HOME `id` 100% back\\slash.buj");
  writeFile(weird, "");

  // Filled in the order of the combo box, so an index in this list is also an item index; the two
  // later dialogs rely on that to find the second slot.
  QStringList listed;
  // The handler has to be registered before CreateShortcut, which returns only when the dialog is
  // done.
  OnNext<TDesktopIconDialog>([&](TDesktopIconDialog *d) {
    for (int i = 0; i < d->cbAutoTask->count(); ++i) listed << d->cbAutoTask->itemText(i);
    // The proposed name is "Cv-Bu-" and the task's file name without its folder and ".buj"; the
    // odd characters stay as they are.
    EXPECT_EQ(d->edShortcut->text(),
              QStringLiteral("Cv-Bu-My \"odd\" $HOME `id` 100% back\\slash"));
    Click(d, "OKBtn");
  });
  form.CreateShortcut(weird);
  EXPECT_TRUE(listed.contains(QStringLiteral("2: \"Second\""))) << listed.join(u'|').toStdString();
  const QString file =
      desktop + QStringLiteral("/Cv-Bu-My \"odd\" $HOME `id` 100% back\\slash.desktop");
  ASSERT_TRUE(QFile::exists(file));
  QString target, arguments, workDir, description;
  ASSERT_TRUE(ReadShellLink(file, target, arguments, workDir, description));
  EXPECT_EQ(description, QStringLiteral("Backup: My \"odd\" $HOME `id` 100% back\\slash"));

  TestEnv::RunResult v = TestEnv::run(QStringLiteral("desktop-file-validate"), {file});
  EXPECT_EQ(v.exitCode, 0) << v.out.constData() << v.err.constData();
  // The validator can print warnings and still exit with 0, so its output must be empty too.
  EXPECT_TRUE(v.out.trimmed().isEmpty()) << v.out.constData();
  // A real launch shows that the path survives both layers of a desktop entry: the escapes of the
  // string value and the quoting of the Exec line, where "%" also has a meaning of its own.
  const QStringList argv = LauncherHelpers::LaunchAndReadArguments(file, host.Program);
  // Guards the two at() calls below; further arguments are allowed.
  ASSERT_GE(argv.size(), 2);
  EXPECT_EQ(argv.at(0), weird);
  EXPECT_EQ(argv.at(1), QStringLiteral("-force"));

  // Once more, for the second automatic slot: the existing shortcut is
  // kept unless the user agrees.
  QString question;
  OnNext<TDesktopIconDialog>([&](TDesktopIconDialog *d) {
    Click(d, "btAutoTask");
    d->cbAutoTask->setCurrentIndex(listed.indexOf(QStringLiteral("2: \"Second\"")));
    // The list is closed and the event loop runs for a moment, so that the popup's events are
    // dealt with before OK is clicked.
    d->cbAutoTask->hidePopup();
    QTest::qWait(20);
    // Registered before the click, because the question comes up only as a result of OK.
    AnswerNext(QStringLiteral("&No"), &question);
    Click(d, "OKBtn");
  });
  // Taken before the second run, so that "No" can be shown to leave the shortcut unchanged byte
  // for byte.
  const QByteArray before = readFile(file);
  form.CreateShortcut(weird);
  EXPECT_EQ(question, QStringLiteral("Replace existing desktop shortcut \"Cv-Bu-My \"odd\" $HOME "
                                     "`id` 100% back\\slash\"?"));
  EXPECT_EQ(readFile(file), before);
  OnNext<TDesktopIconDialog>([&](TDesktopIconDialog *d) {
    Click(d, "btAutoTask");
    d->cbAutoTask->setCurrentIndex(listed.indexOf(QStringLiteral("2: \"Second\"")));
    d->cbAutoTask->hidePopup();
    QTest::qWait(20);
    AnswerNext(QStringLiteral("&Yes"));
    Click(d, "OKBtn");
  });
  form.CreateShortcut(weird);
  ASSERT_TRUE(ReadShellLink(file, target, arguments, workDir, description));
  EXPECT_EQ(target, host.Program);
  // The slot's number has taken the place of the task's path; "-force" follows in both forms.
  EXPECT_TRUE(arguments.startsWith(QStringLiteral("#2 -force"))) << arguments.toStdString();

  // A desktop that cannot take the shortcut: the error is shown.
  ASSERT_TRUE(QDir(desktop).removeRecursively());
  // A plain file at the folder's path makes creation fail whatever rights the user has, which a
  // read-only folder would not do for root.
  writeFile(desktop, "a file where the desktop folder was");
  QString error;
  OnNext<TDesktopIconDialog>([&](TDesktopIconDialog *d) {
    CloseNext(&error);
    Click(d, "OKBtn");
  });
  form.CreateShortcut(weird);
  // Only the first line is compared; what follows the line break is left open.
  EXPECT_TRUE(error.startsWith(QStringLiteral("Error creating desktop shortcut!\n")))
      << error.toStdString();
  // Clears the path again, so that the next test's mkpath can create the folder there.
  QFile::remove(desktop);
}

// Twelve quoted paths are too long for a command line, so the shortcut carries a single "@file"
// argument and the paths go into that file in CurrentTaskDir.
TEST(EditorShortcuts, ManyTasksGoThroughAParameterFile) {
  EditorFixture f;
  FakeMainWindow host;
  host.Program = MakeRecorder(f.Dir);
  TBackupForm form(&host);
  const QString desktop = GetDesktopFolder();
  ASSERT_TRUE(QDir().mkpath(desktop));
  QStringList tasks, quoted;
  for (int i = 0; i < 12; ++i) {
    tasks << f.Dir + QStringLiteral("/a rather long task name for the shortcut %1.buj").arg(i);
    writeFile(tasks.last(), "");
    quoted << u'"' + tasks.last() + u'"';
  }
  // Checks the premise: if the limit were raised above this length, the test would stop here
  // instead of failing later for no visible reason.
  ASSERT_GE(quoted.join(u' ').size(), TBackupForm::MaxShortcutArguments);
  OnNext<TDesktopIconDialog>([](TDesktopIconDialog *d) {
    // The dot checks that the name is used whole: "Tasks" must not be taken for an extension and
    // cut off or replaced in either file name.
    d->edShortcut->setText(QStringLiteral("My.Tasks"));
    Click(d, "OKBtn");
  });
  form.CreateMultiShortcut(QStringLiteral("Cv-Bu-x"), QStringLiteral("Backup: x"),
                           quoted.join(u' '));
  const QString link = desktop + QStringLiteral("/My.Tasks.desktop");
  QString target, arguments, workDir, description;
  ASSERT_TRUE(ReadShellLink(link, target, arguments, workDir, description));
  const QString params = CurrentTaskDir + QStringLiteral("My.Tasks");
  EXPECT_EQ(SplitCommandItems(arguments), QStringList{u'@' + params});
  // The file has one argument per line with CR LF ends; skipping empty parts drops the piece after
  // the last line end.
  const QStringList lines =
      QString::fromUtf8(readFile(params)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  // Strictly more lines than tasks, so that the line at index 12 exists when "-force" is read from
  // it.
  ASSERT_GT(lines.size(), tasks.size());
  // One path per line needs no quotes, so the lines equal the bare paths, in the order they were
  // passed.
  EXPECT_EQ(lines.mid(0, tasks.size()), tasks);
  EXPECT_EQ(lines.at(tasks.size()), QStringLiteral("-force"));
  QFile::remove(link);
}

TEST(EditorEntryPoints, EditAndNewTaskReturnTheSavedFile) {
  EditorFixture f;
  FakeMainWindow host;
  TBackupForm form(&host);
  // Stays -1 if no editor opens, which the check below would then report.
  int page = -1;
  OnNext<TBackupForm>([&page](TBackupForm *e) {
    page = e->CurrentMainPage();
    Click(e, "bbBack");
  });
  EXPECT_EQ(form.EditBackupTask(f.TaskFile, mpSettings), f.TaskFile);
  EXPECT_EQ(page, int(mpSettings));
  // The list holds the name without its folder; value(0) gives an empty string rather than failing
  // if the list is empty.
  EXPECT_EQ(form.RecentTasks().value(0), QStringLiteral("Documents.buj"));
  OnNext<TBackupForm>([](TBackupForm *e) { Click(e, "bbBack"); });
  EXPECT_TRUE(form.EditBackupTask(f.Dir + QStringLiteral("/Missing.buj"), 0).isEmpty());

  // The wizard made a task: the editor shows it as new; its file is the
  // result.
  ProgramSettings.OtherSettings.UseWizard = true;
  host.WizardResult = 6;
  host.WizardTaskFile = f.Dir + QStringLiteral("/Wizard.buj");
  // Starts with a value other than the expected esNew, so the check cannot pass unless the handler
  // ran.
  TEditStatus status = esSaved;
  OnNext<TBackupForm>([&status](TBackupForm *e) {
    status = e->Task().EditStatus;
    Click(e, "bbBack");
  });
  EXPECT_EQ(form.NewBackupTask(f.Dir, false, TFtpParams()), host.WizardTaskFile);
  EXPECT_EQ(status, esNew);
  // A cancelled wizard: no editor, no task.
  host.WizardResult = 2;
  EXPECT_TRUE(form.NewBackupTask(f.Dir, false, TFtpParams()).isEmpty());
  // ProgramSettings is shared by the whole process, so the switch is set back for the tests that
  // follow.
  ProgramSettings.OtherSettings.UseWizard = false;

  // The default task from the editor's open dialog.
  QString title;
  OnNext<QFileDialog>([&](QFileDialog *d) {
    title = d->windowTitle();
    d->selectFile(f.TaskFile);
    // QFileDialog declares accept() as protected while it is public in QDialog; the call is
    // virtual, so the file dialog's own version still runs.
    static_cast<QDialog *>(d)->accept();
  });
  // Preset to a different file, so that the comparison below proves the choice was written back.
  QString chosen = f.Dir + QStringLiteral("/Other.buj");
  EXPECT_TRUE(form.GetDefaultTask(chosen));
  EXPECT_EQ(title, QStringLiteral("Select default backup task"));
  EXPECT_EQ(chosen, f.TaskFile);
}

TEST(EditorEntryPoints, SchedulesOfTheSavedTask) {
  EditorFixture f;
  FakeMainWindow host;
  TBackupForm form(&host);
  f.Open(form);
  // Verify goes to the main window's verify window.
  ASSERT_TRUE(form.VerifyItem->isEnabled());
  form.VerifyItem->trigger();
  EXPECT_EQ(host.Verified, QStringList{f.TaskFile});

  // A task that was never saved has no file to schedule, so neither button may reach the main
  // window.
  form.Task().EditStatus = esNew;
  form.sbSchedulerClick();
  form.sbAutoClick();
  EXPECT_TRUE(host.Scheduled.isEmpty());
  EXPECT_TRUE(host.AddAsked.isEmpty());

  form.Task().EditStatus = esSaved;
  form.sbSchedulerClick();
  EXPECT_EQ(host.Scheduled, QStringList{f.TaskFile});
  // No slot yet: the main window adds one after its own question.
  form.sbAutoClick();
  EXPECT_EQ(host.AddAsked, QList<bool>{true});
  // A slot runs the task: "Edit" shows it and the editor closes.
  // (another case is another file).
  host.Slots = {{}, {f.TaskFile.toUpper(), QStringLiteral("DOCUMENTS")}, {f.TaskFile, {}}};
  QString caption;
  // Index 1 differs from the task's path only in case and must be passed over; index 2 matches.
  // Its name is empty, yet the caption still shows the task's file name.
  OnNext<TSelectDialog>([&caption](TSelectDialog *d) {
    caption = d->windowTitle();
    Click(d, "AnswerBtn1");
  });
  form.sbAutoClick();
  EXPECT_EQ(host.ShownSlots, QList<int>{2});
  EXPECT_EQ(caption, QStringLiteral("Backup task: Documents.buj"));
  EXPECT_FALSE(form.isVisible());

  // The wizard on the existing scheduled tasks runs again while it asks so.
  host.WizardAnswers = {4, 4, 1};
  // The comma and the blank check that the path is handed over in quotes, as a single item.
  form.Task().ActTaskName = f.Dir + QStringLiteral("/My, task.buj");
  form.itmEditSchedClick();
  // The answer 4 asks for another round and 1 ends it, so the answers 4, 4, 1 make three calls
  // with the same task.
  EXPECT_EQ(host.WizardTasks, QStringList(3, u'"' + form.Task().ActTaskName + u'"'));
}

TEST(EditorEntryPoints, EditMenuOfTheDestinationBox) {
  EditorFixture f;
  TBackupForm form;
  f.Open(form);
  // Without a main window there is nothing to verify with.
  EXPECT_FALSE(form.VerifyItem->isEnabled());
  THistoryCombo *box = form.Dest->BuZiel;
  box->AssignList({QStringLiteral("/one"), QStringLiteral("/two"), QStringLiteral("/three")});
  box->setCurrentIndex(1);
  // Called directly, as if the menu were about to open; it sets the items' states from the box.
  // Nothing is selected yet, so "Cut" is off.
  form.pmComboBoxPopup(box->lineEdit());
  EXPECT_TRUE(form.pmiClearList->isEnabled());
  EXPECT_FALSE(form.pmiCut->isEnabled());
  box->lineEdit()->selectAll();
  // The states are worked out when the menu opens, so the new selection needs a second call.
  form.pmComboBoxPopup(box->lineEdit());
  EXPECT_TRUE(form.pmiCopy->isEnabled());

  QString question;
  AnswerNext(QStringLiteral("&Yes"), &question);
  form.pmiClearList->trigger();
  EXPECT_EQ(question, QStringLiteral("Remove all items from list?"));
  // Clearing keeps the entry in use: of three items only the current "/two" remains, and the text
  // of the box does not change.
  ASSERT_EQ(box->count(), 1);
  EXPECT_EQ(box->itemText(0), QStringLiteral("/two"));
  EXPECT_EQ(box->currentText(), QStringLiteral("/two"));

  box->lineEdit()->selectAll();
  form.pmiDelete->trigger();
  EXPECT_TRUE(box->currentText().isEmpty());
  // Changing the box through the menu counts as an edit of the task, just as typing would.
  EXPECT_EQ(form.Task().EditStatus, esChanged);
}
