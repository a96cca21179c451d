// The task editor and its runs as the main window hosts them, offscreen:
// the mail report set up with the editor's mail button reaches a real SMTP
// server when the real program runs the saved task; a run from the editor
// shows the list of its errors, asks about a log that cannot be opened, and
// answers a missing source volume with Skip, Retry or Cancel.

#include "DialogDriverHelpers.h"
#include "EditorHostFixture.h"
#include "MailSettingsDlg.h"
#include "OtherOptionsPage.h"
#include "ProgressWindowDriver.h"
#include "HistoryList.h"
#include "IniFileUtils.h"
#include "CvUtils.h"
#include "ShowStringList.h"
#include "SmtpTestServer.h"

#include "BackupForm.h"
#include "DestinationPanel.h"
#include "IconButtons.h"
#include "ProgressBars.h"
#include "ProgressWindow.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QMap>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QThread>
#include <QJsonObject>
#include <QListWidget>
#include <QMessageBox>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <memory>

#include <sys/stat.h>
#include <utime.h>

using namespace DialogDriver;

namespace {

QString LogOf(const RunTask &T) {
  return QString::fromUtf8(TestEnv::readFile(T.task.TaskLogName).mid(3));
}

// Act on the next message box that shows up (the windows that come before
// it, the progress window among them, are passed over).
void OnNextMessageBox(std::function<void(QMessageBox *)> Act) {
  auto *poll = new QTimer;
  poll->setInterval(5);
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  QObject::connect(poll, &QTimer::timeout, [poll, Act, clock] {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (box && box->isVisible()) {
      poll->stop();
      poll->deleteLater();
      Act(box);
    } else if (clock->elapsed() > 60000) {
      poll->stop();
      poll->deleteLater();
      ADD_FAILURE() << "no message box showed up";
    }
  });
  poll->start();
}

// Runs the task file in the open editor with its Start button; the final
// status is ended by its button.
void StartInEditor(HostFixture &F, const QString &TaskFile,
                   const std::function<void(TBackupForm *)> &Before,
                   const std::function<void()> &AtTheEnd = {}) {
  ProgressWindow *progress = F.window->StatusWindow();
  ASSERT_TRUE(progress);
  OnNext<TBackupForm>([&](TBackupForm *e) {
    WhenStatusWaits(*progress, [&] {
      if (AtTheEnd) AtTheEnd();
      const QPoint at = progress->Button->mapTo(progress, progress->Button->rect().center());
      QTest::mouseClick(progress->windowHandle(), Qt::LeftButton, {}, at);
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [progress] {
      ADD_FAILURE() << "the run did not end";
      progress->CloseStatus();
    });
    guard.start(60000);
    if (Before) Before(e);
    QTest::mouseClick(e->Dest->StartBtn, Qt::LeftButton);
    guard.stop();
    Click(e, "bbBack");
  });
  F.host->EditBackupTask(TaskFile);
}

}  // namespace

// "Send mail after backup" with the mail button: the program's mail dialog
// opens, its values go into the task file on Save, and the real program's
// run of that file mails its report (with the destination volume) to the
// server.
TEST(EditorRunUi, MailButtonSetsUpTheReportARunSends) {
  if (!TestEnv::haveSmtpServer()) GTEST_SKIP() << "python3-aiosmtpd missing";
  TestEnv::SmtpTestServer server({});
  ASSERT_GT(server.Port(), 0);
  HostFixture f;
  RunTask t(f, "mailed");
  ASSERT_TRUE(t.Save());
  bool dialogShown = false, boxChecked = false;
  OnNext<TBackupForm>([&](TBackupForm *e) {
    e->ShowMainPage(mpOptions);
    ASSERT_TRUE(e->Options->MailBtn->isEnabled());
    ASSERT_TRUE(e->Options->cbMail->isEnabled());
    OnNext<TMailDialog>([&](TMailDialog *d) {
      dialogShown = true;
      d->AddRecipient(QStringLiteral("ops@example.org"));
      d->edSender->setEditText(QStringLiteral("backup@example.org"));
      d->edServer->setEditText(QStringLiteral("127.0.0.1"));
      d->cbSecure->setCurrentIndex(stNone);
      d->edPort->setValue(server.Port());
      d->rbAlways->setChecked(true);
      Click(d, "OKBtn");
    });
    QTest::mouseClick(e->Options->MailBtn, Qt::LeftButton);
    boxChecked = e->Options->cbMail->isChecked();
    EXPECT_EQ(e->Task().EditStatus, esChanged);
    e->findChild<QAction *>(QStringLiteral("SaveTaskItem"))->trigger();
    Click(e, "bbBack");
  });
  f.host->EditBackupTask(t.file);
  ASSERT_TRUE(dialogShown);
  EXPECT_TRUE(boxChecked);

  TBackupTaskModel saved;
  ASSERT_TRUE(ReadTaskFile(saved, t.file, true, iaNone));
  EXPECT_EQ(saved.MailMode, mmAlways);
  EXPECT_EQ(saved.MailData.SMTP, "127.0.0.1");
  EXPECT_EQ(saved.MailData.Port, server.Port());
  EXPECT_EQ(saved.MailData.Sender, "backup@example.org");
  EXPECT_TRUE(saved.MailData.Recipients.contains("ops@example.org"))
      << saved.MailData.Recipients.toStdString();

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("DISPLAY");
  env.remove("WAYLAND_DISPLAY");
  const TestEnv::RunResult r = TestEnv::runWith(env, QStringLiteral(CV_BINARY_DIR "/bin/Corvane"),
                                                {"-force", t.file, "-hide", "-prompt:quiet"});
  ASSERT_EQ(r.exitCode, 0) << r.err.constData() << LogOf(t).toStdString();
  EXPECT_EQ(t.Copied(), QStringList({"a.txt", "b.dat"}));
  const QList<QJsonObject> messages = server.Events(QStringLiteral("message"));
  ASSERT_EQ(messages.size(), 1);
  EXPECT_EQ(messages.first().value("rcpt_tos").toArray().first().toString(), "ops@example.org");
  const QJsonObject mail = TestEnv::parseMail(messages.first().value("file").toString());
  const QString body =
      QString::fromUtf8(TestEnv::partData(mail.value("parts").toArray().first().toObject()));
  EXPECT_TRUE(body.contains("  Destination volume: ")) << body.toStdString();
  EXPECT_TRUE(body.contains(" free of ")) << body.toStdString();
}

// "Show list of errors during backup": the numbered errors of a run from
// the editor are listed in the list window while it runs; the window
// closes with the run's log.
TEST(EditorRunUi, ListOfErrorsDuringTheRun) {
  HostFixture f;
  RunTask t(f, "errors");
  // A second entry whose folder is gone: an error (no box: such folders
  // are skipped quietly).
  TExtensionList missing;
  missing.VPath = missing.SPath = f.dir + "/data/gone";
  missing.Selected = true;
  t.task.DirList.push_back(missing);
  t.task.SkipDir = true;
  t.task.ShowErrors = true;
  t.task.TaskProtMode = 2 | 0x80;  // Long, error summary
  ASSERT_TRUE(t.Save());
  QStringList listed;
  bool shown = false;
  StartInEditor(f, t.file, nullptr, [&] {
    TShowStringListDialog *list = ListWindow();
    shown = list->isVisible();
    for (int i = 0; i < list->lbStrings->count(); ++i) listed << list->lbStrings->item(i)->text();
  });
  EXPECT_TRUE(shown);
  ASSERT_EQ(listed.size(), 1) << listed.join('|').toStdString();
  EXPECT_TRUE(listed[0].startsWith("(1) ")) << listed[0].toStdString();
  EXPECT_TRUE(listed[0].contains(f.dir + "/data/gone")) << listed[0].toStdString();
  EXPECT_FALSE(ListWindow()->isVisible());
  EXPECT_TRUE(LogOf(t).contains("  *** (1) B: ")) << LogOf(t).toStdString();
  EXPECT_EQ(t.Copied(), QStringList({"a.txt", "b.dat"}));
}

// A run from the editor whose log cannot be opened says so in a box and
// runs all the same.
TEST(EditorRunUi, ALogThatCannotBeOpenedIsShown) {
  HostFixture f;
  RunTask t(f, "nolog");
  TestEnv::writeFile(f.dir + "/blocker", "a file where the log folder should be");
  t.task.TaskLogName = f.dir + "/blocker/run.log";
  ASSERT_TRUE(t.Save());
  QString box;
  StartInEditor(f, t.file, [&](TBackupForm *) {
    OnNextMessageBox([&](QMessageBox *b) {
      box = b->text();
      b->accept();
    });
  });
  EXPECT_TRUE(box.startsWith("Error opening log file!")) << box.toStdString();
  EXPECT_TRUE(box.endsWith(f.dir + "/blocker/run.log")) << box.toStdString();
  EXPECT_EQ(t.Copied(), QStringList({"a.txt", "b.dat"}));
}

// A source found by a volume label that no mounted volume has: the box
// offers Skip and Retry; Skip leaves the entry out and the run goes on,
// closing the box without a choice (Escape: its Cancel button) cancels the
// run (the later entries are not backed up).
TEST(EditorRunUi, MissingVolumeSkipOrCancel) {
  struct Case {
    const char *Name;
    bool Skip;
  };
  for (const Case c : {Case{"skip", true}, Case{"cancel", false}}) {
    SCOPED_TRACE(c.Name);
    HostFixture f;
    RunTask t(f, c.Name);
    // The first entry is on a volume that is not there; the second one
    // (the fixture's tree) follows it.
    TExtensionList onVolume;
    onVolume.VPath = onVolume.SPath = f.dir + "/elsewhere";
    onVolume.Selected = true;
    t.task.DirList.insert(t.task.DirList.begin(), onVolume);
    ASSERT_TRUE(t.Save());
    QString caption, text;
    QStringList buttons;
    StartInEditor(f, t.file, [&](TBackupForm *e) {
      // A task file keeps the label of a source on a removable drive only;
      // the test machine has none, so the editor's task takes it as the
      // editor holds it while such a medium is away.
      e->Task().DirList[0].VName = "CV-NO-SUCH-VOLUME";
      OnNextMessageBox([&](QMessageBox *b) {
        caption = b->windowTitle();
        text = b->text();
        for (QAbstractButton *button : b->buttons()) buttons << button->text();
        if (c.Skip) {
          for (QAbstractButton *button : b->buttons())
            if (button->text() == "Skip") button->click();
        } else {
          QTest::keyClick(b, Qt::Key_Escape);
        }
      });
    });
    EXPECT_EQ(caption, "Backup of " + f.dir + "/elsewhere/");
    EXPECT_EQ(text, "Volume \"CV-NO-SUCH-VOLUME\" (" + DriveOfPath(f.dir + "/elsewhere/") +
                        ") not found!\r\nPlease insert medium!")
        << text.toStdString();
    EXPECT_EQ(buttons, QStringList({"Skip", "Retry", "Cancel"}));
    const QString log = LogOf(t);
    if (c.Skip) {
      EXPECT_EQ(t.Copied(), QStringList({"a.txt", "b.dat"}));
    } else {
      EXPECT_TRUE(t.Copied().isEmpty());
      EXPECT_TRUE(log.contains("Canceled by user")) << log.toStdString();
      EXPECT_EQ(ReadIniInteger(t.file, "Global", "LastResult", -1), int(brError));
    }
  }
}

namespace {

// Every name below Root (Root itself as "."), with its status times and
// content: what a run that writes nothing leaves exactly as it was.
QMap<QString, QString> TreeState(const QString &Root) {
  QMap<QString, QString> state;
  const auto add = [&](const QString &Path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(Path).constData(), &st) != 0) return;
    const QString rel = Path == Root ? QStringLiteral(".") : QDir(Root).relativeFilePath(Path);
    state.insert(rel,
                 QStringLiteral("%1.%2 %3.%4 %5")
                     .arg(st.st_ctim.tv_sec)
                     .arg(st.st_ctim.tv_nsec)
                     .arg(st.st_mtim.tv_sec)
                     .arg(st.st_mtim.tv_nsec)
                     .arg(S_ISREG(st.st_mode) ? QString::fromLatin1(TestEnv::readFile(Path).toHex())
                                              : QString()));
  };
  add(Root);
  QDirIterator it(Root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) add(it.next());
  return state;
}

}  // namespace

// "Simulate backup ...": the log lists what the run would copy, replace and
// delete, by the run's own rules; the destination, the sources and the task
// file stay exactly as they were.
TEST(EditorRunUi, SimulationListsWhatARunWouldDoAndWritesNothing) {
  HostFixture f;
  RunTask t(f, "simulated");
  // The destination holds an older copy of a.txt and a file the source no
  // longer has; synchronisation would delete it.
  TestEnv::writeFile(t.dest + "/a.txt", "old\n");
  const struct utimbuf old { 1577836800, 1577836800 };  // 2020-01-01
  ASSERT_EQ(::utime(QFile::encodeName(t.dest + "/a.txt").constData(), &old), 0);
  TestEnv::writeFile(t.dest + "/stale.txt", "gone at the source");
  t.task.SyncMode = 1;
  ASSERT_TRUE(t.Save());
  const QByteArray taskFile = TestEnv::readFile(t.file);
  const QMap<QString, QString> destBefore = TreeState(t.dest), srcBefore = TreeState(t.src);
  // Time stamps of a change made now would differ from those before.
  QThread::msleep(20);

  QString viewer, shown;
  OnNext<TBackupForm>([&](TBackupForm *e) {
    OnNextModal([&](QWidget *w) {
      viewer = w->objectName();
      if (auto *memo = w->findChild<QPlainTextEdit *>()) shown = memo->toPlainText();
      if (auto *d = qobject_cast<QDialog *>(w)) d->reject();
    });
    QAction *simulate = e->findChild<QAction *>(QStringLiteral("SimulateItem"));
    ASSERT_TRUE(simulate);
    ASSERT_TRUE(simulate->isEnabled());
    simulate->trigger();
    Click(e, "bbBack");
  });
  f.host->EditBackupTask(t.file);

  EXPECT_EQ(TreeState(t.dest), destBefore);
  EXPECT_EQ(TreeState(t.src), srcBefore);
  EXPECT_EQ(TestEnv::readFile(t.file), taskFile);
  const QString log = LogOf(t);
  EXPECT_TRUE(log.contains(" - Simulated backup\r\n")) << log.toStdString();
  EXPECT_TRUE(log.contains("      Would be replaced: \"a.txt\" (6 B) -> \"" + t.dest + "/a.txt\""))
      << log.toStdString();
  EXPECT_TRUE(log.contains("      Would be copied: \"sub/b.dat\"")) << log.toStdString();
  EXPECT_TRUE(log.contains("      Would be deleted: \"" + t.dest + "/stale.txt\""))
      << log.toStdString();
  EXPECT_TRUE(log.contains("Simulation: 1 files would be copied, 1 replaced")) << log.toStdString();
  // The log opened for the user is the simulation's.
  EXPECT_EQ(viewer, "ShowTextDialog");
  EXPECT_TRUE(shown.contains("Would be deleted: ")) << shown.toStdString();
}
