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
#include "ShowMessageDlg.h"
#include "ShowStringList.h"
#include "SmtpTestServer.h"
#include "FtpTestHelpers.h"
#include "StatusWindow.h"

#include "BackgroundWork.h"
#include "BackupForm.h"
#include "BackupJob.h"
#include "DestinationPanel.h"
#include "IconButtons.h"
#include "ProgressBars.h"
#include "ProgressWindow.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QCheckBox>
#include <QDate>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QMap>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QThread>
#include <QJsonObject>
#include <QListWidget>
#include <QMessageBox>
#include <QSet>
#include <QSpinBox>
#include <QStorageInfo>
#include <QTest>
#include <QTimer>

#include <algorithm>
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

// A run from the editor mails its report while the program's status window
// says "Sending mail" under the task's name (its bar reaching 100); the
// window is gone when the run ends; the server has the mail.
TEST(EditorRunUi, SendingTheReportShowsTheStatusWindow) {
  if (!TestEnv::haveSmtpServer()) GTEST_SKIP() << "python3-aiosmtpd missing";
  TestEnv::SmtpTestServer server({});
  ASSERT_GT(server.Port(), 0);
  HostFixture f;
  RunTask t(f, "nightly");
  t.task.MailMode = mmAlways;
  t.task.MailData.SMTP = "127.0.0.1";
  t.task.MailData.Port = server.Port();
  t.task.MailData.SecureMode = stNone;
  t.task.MailData.Sender = "backup@example.org";
  t.task.MailData.Recipients = "ops@example.org";
  ASSERT_TRUE(t.Save());

  // What the status window showed: its title and line when it came up, the
  // bar when it went.
  struct Watch : QObject {
    QStringList seen;
    int lastBar = -1;
    bool eventFilter(QObject *, QEvent *E) override {
      TStatusWindow *w = StatusWindow();
      if (E->type() == QEvent::Show) seen << w->windowTitle() + " | " + w->StatusLabel->text();
      if (E->type() == QEvent::Hide) lastBar = w->pbStatus->Position();
      return false;
    }
  } watch;
  // From the run's start: the editor's scan of the folders, when it opens
  // the task, shows the window too where it takes long (under load).
  StartInEditor(f, t.file, [&](TBackupForm *) {
    EXPECT_FALSE(BackgroundWorkRunning());
    StatusWindow()->installEventFilter(&watch);
  });
  StatusWindow()->removeEventFilter(&watch);

  EXPECT_EQ(watch.seen, QStringList{"Corvane - nightly | Sending mail"}) << LogOf(t).toStdString();
  EXPECT_EQ(watch.lastBar, 100);
  EXPECT_FALSE(StatusWindow()->isVisible());
  EXPECT_EQ(server.Events(QStringLiteral("message")).size(), 1);
  EXPECT_TRUE(LogOf(t).contains("Mail notifications were sent to: ops@example.org"))
      << LogOf(t).toStdString();
}

// Cancel of the status window stops the mail on its way: the server, which
// keeps the recipient waiting, never gets the message; the log says the
// mail was cancelled and does not report it sent.
TEST(EditorRunUi, CancelInTheStatusWindowStopsTheMail) {
  if (!TestEnv::haveSmtpServer()) GTEST_SKIP() << "python3-aiosmtpd missing";
  TestEnv::SmtpServerOptions options;
  options.holdRcpt = 20;
  TestEnv::SmtpTestServer server(options);
  ASSERT_GT(server.Port(), 0);
  HostFixture f;
  RunTask t(f, "stopped");
  t.task.MailMode = mmAlways;
  TestEnv::mailToServer(t.task.MailData, server);
  ASSERT_TRUE(t.Save());

  // Cancel once the server holds the recipient.
  bool cancelShown = false;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    TStatusWindow *w = StatusWindow();
    if (!w->isVisible() || server.Events(QStringLiteral("rcpt")).isEmpty()) return;
    poll.stop();
    cancelShown = w->btnCancel->isVisible();
    QTest::mouseClick(w->btnCancel, Qt::LeftButton);
  });
  poll.start();
  QElapsedTimer clock;
  clock.start();
  StartInEditor(f, t.file, nullptr);
  poll.stop();

  EXPECT_TRUE(cancelShown);
  EXPECT_FALSE(StatusWindow()->isVisible());
  EXPECT_EQ(server.Events(QStringLiteral("rcpt")).size(), 1);
  EXPECT_TRUE(server.Events(QStringLiteral("message")).isEmpty());
  const QString log = LogOf(t);
  EXPECT_TRUE(log.contains(QStringLiteral("  *** Error during mail delivery (SMTP: 127.0.0.1:%1): "
                                          "Canceled by user")
                               .arg(server.Port())))
      << log.toStdString();
  EXPECT_FALSE(log.contains("Mail notifications were sent")) << log.toStdString();
  // Stopped, not waited out: the server would have answered after 20 s.
  EXPECT_LT(clock.elapsed(), 19000);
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

// "Simulate backup ..." in the editor on TaskFile; the text of the log
// window it opens (and that window's name in Viewer).
QString SimulateInEditor(HostFixture &F, const QString &TaskFile, QString *Viewer = nullptr) {
  QString shown;
  OnNext<TBackupForm>([&](TBackupForm *e) {
    OnNextModal([&](QWidget *w) {
      if (Viewer) *Viewer = w->objectName();
      if (auto *memo = w->findChild<QPlainTextEdit *>()) shown = memo->toPlainText();
      if (auto *d = qobject_cast<QDialog *>(w)) d->reject();
    });
    QAction *simulate = e->findChild<QAction *>(QStringLiteral("SimulateItem"));
    ASSERT_TRUE(simulate);
    ASSERT_TRUE(simulate->isEnabled());
    simulate->trigger();
    Click(e, "bbBack");
  });
  F.host->EditBackupTask(TaskFile);
  return shown;
}

int Count(const QString &Text, const QString &Part) { return int(Text.count(Part)); }

}  // namespace

// "Simulate backup ...": the log lists what the run would copy, replace and
// delete, by the run's own rules; the destination, the sources and the task
// file stay exactly as they were.
TEST(EditorRunUi, SimulationListsWhatARunWouldDoAndWritesNothing) {
  HostFixture f;
  RunTask t(f, "simulated");
  // A destination in the program's settings folder (the fixture's) is one
  // that a synchronising run refuses: this one lies beside it.
  t.dest = TestEnv::makeTempDir("simulated-backup");
  t.task.Destination = t.dest;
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

  QString viewer;
  const QString shown = SimulateInEditor(f, t.file, &viewer);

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

// A simulation of a zip method names the archive each file would go into
// (one for the run, or one per folder) and writes none.
TEST(EditorRunUi, SimulationOfZipMethodsNamesTheArchives) {
  struct Case {
    qint32 DestMode;
    int Archives;
  };
  for (const Case c : {Case{4, 1}, Case{7, 2}}) {
    SCOPED_TRACE(c.DestMode);
    HostFixture f;
    RunTask t(f, "zipped");
    t.task.DestMode = c.DestMode;
    t.task.ZipName = t.task.UserZipName = "nightly";
    ASSERT_TRUE(t.Save());
    const QMap<QString, QString> destBefore = TreeState(t.dest), srcBefore = TreeState(t.src);
    const QString shown = SimulateInEditor(f, t.file);
    EXPECT_EQ(TreeState(t.dest), destBefore);
    EXPECT_EQ(TreeState(t.src), srcBefore);
    const QString log = LogOf(t);
    EXPECT_TRUE(shown.contains("Would be added: ")) << shown.toStdString();
    EXPECT_EQ(Count(log, "Zip archive would be written: \""), c.Archives) << log.toStdString();
    if (c.DestMode == 4) {
      EXPECT_TRUE(log.contains("Zip archive would be written: \"" + t.dest + "/nightly.zip\""))
          << log.toStdString();
    }
    EXPECT_TRUE(log.contains("      Would be added: \"a.txt\" (6 B)")) << log.toStdString();
    EXPECT_TRUE(log.contains("      Would be added: \"sub/b.dat\"")) << log.toStdString();
    EXPECT_TRUE(log.contains("Simulation: 2 files would be copied, 0 replaced"))
        << log.toStdString();
  }
}

// A simulation of a backup to an FTP server compares with the copies on the
// server as a run does and uploads nothing.
TEST(EditorRunUi, SimulationOfAnFtpBackupComparesWithTheServer) {
  PyFtpServer server;
  ASSERT_GT(server.Port(), 0);
  HostFixture f;
  RunTask t(f, "served");
  t.task.BuFtp = true;
  t.task.FtpPar = TestServerParams(server.Port(), "/backup");
  ASSERT_TRUE(t.Save());
  // The server has a.txt as the source has it, not sub/b.dat.
  const QString copy = server.Root() + "/backup/a.txt";
  TestEnv::writeFile(copy, "alpha\n");
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(t.src + "/a.txt").constData(), &st), 0);
  const struct utimbuf same { st.st_mtime, st.st_mtime };
  ASSERT_EQ(::utime(QFile::encodeName(copy).constData(), &same), 0);
  const QMap<QString, QString> serverBefore = TreeState(server.Root());
  const QMap<QString, QString> srcBefore = TreeState(t.src);

  SimulateInEditor(f, t.file);
  EXPECT_EQ(TreeState(server.Root()), serverBefore);
  EXPECT_EQ(TreeState(t.src), srcBefore);
  const QString log = LogOf(t);
  const QRegularExpression copied(
      "      Would be copied: \"sub/b\\.dat\" \\([^)]+\\) -> \"/backup/sub/b\\.dat\"");
  EXPECT_TRUE(log.contains(copied)) << log.toStdString();
  EXPECT_FALSE(log.contains("\"a.txt\"")) << log.toStdString();
  EXPECT_TRUE(log.contains("Simulation: 1 files would be copied, 0 replaced")) << log.toStdString();
}

// A simulation of a synchronising backup to a server lists what the run
// would delete there, from the server's listings, and deletes nothing; the
// real run then deletes exactly what was listed.
TEST(EditorRunUi, SimulationOfAnFtpSynchronisationListsItsDeletions) {
  PyFtpServer server;
  ASSERT_GT(server.Port(), 0);
  HostFixture f;
  RunTask t(f, "mirrored");
  t.task.BuFtp = true;
  t.task.FtpPar = TestServerParams(server.Port(), "/backup");
  t.task.SyncMode = 1;
  ASSERT_TRUE(t.Save());
  // The server holds the source's files and what the source no longer has:
  // a file beside them, a file in a folder the source still has, and a
  // folder the source does not have.
  const QString root = server.Root() + "/backup";
  TestEnv::writeFile(root + "/a.txt", "alpha\n");
  TestEnv::writeFile(root + "/stale.txt", "gone at the source");
  TestEnv::writeFile(root + "/sub/b.dat", TestEnv::readFile(t.src + "/sub/b.dat"));
  TestEnv::writeFile(root + "/sub/old.dat", "gone too");
  TestEnv::writeFile(root + "/attic/x.txt", "a folder gone at the source");
  const QMap<QString, QString> serverBefore = TreeState(server.Root());

  SimulateInEditor(f, t.file);
  EXPECT_EQ(TreeState(server.Root()), serverBefore);
  const QString log = LogOf(t);
  const QStringList listed = [&] {
    QStringList r;
    const QRegularExpression line("      (Would be deleted|Folder would be deleted): \"([^\"]+)\"");
    for (auto m = line.globalMatch(log); m.hasNext();) r << m.next().captured(2);
    r.sort();
    return r;
  }();
  EXPECT_EQ(listed.join('|'), "/backup/attic|/backup/stale.txt|/backup/sub/old.dat")
      << log.toStdString();
  EXPECT_TRUE(
      log.contains(QRegularExpression("Simulation: \\d+ files would be copied, \\d+ "
                                      "replaced \\([^)]+\\), 3 deleted")))
      << log.toStdString();

  // The run deletes what the simulation listed, and nothing else.
  StartInEditor(f, t.file, nullptr);
  EXPECT_FALSE(QFileInfo::exists(root + "/stale.txt")) << LogOf(t).toStdString();
  EXPECT_FALSE(QFileInfo::exists(root + "/sub/old.dat"));
  EXPECT_FALSE(QFileInfo::exists(root + "/attic"));
  EXPECT_TRUE(QFileInfo::exists(root + "/a.txt"));
  EXPECT_TRUE(QFileInfo::exists(root + "/sub/b.dat"));
}

// A synchronisation the run would refuse (its destination holds the
// source) is refused by the simulation too: it lists nothing a run would
// not do.
TEST(EditorRunUi, SimulationAppliesTheDeletionGuard) {
  HostFixture f;
  RunTask t(f, "guarded");
  const QString outside = TestEnv::makeTempDir("guarded-data");
  TestEnv::writeFile(outside + "/photos/p.jpg", "a photo");
  t.task.DirList.front().VPath = t.task.DirList.front().SPath = outside + "/photos";
  t.task.Destination = outside;
  t.task.SyncMode = 1;
  ASSERT_TRUE(t.Save());
  const QMap<QString, QString> before = TreeState(outside);
  SimulateInEditor(f, t.file);
  EXPECT_EQ(TreeState(outside), before);
  const QString log = LogOf(t);
  EXPECT_TRUE(log.contains("is or holds the source \"" + outside + "/photos")) << log.toStdString();
  EXPECT_TRUE(log.contains("A run of this task would stop here")) << log.toStdString();
  EXPECT_FALSE(log.contains("Would be ")) << log.toStdString();
  EXPECT_TRUE(log.contains("Simulation completed with errors")) << log.toStdString();
}

namespace {

// The moves "Simulate backup" lists for a synchronisation that keeps what
// it takes out as synchronisation copies: "old path -> new path", sorted.
QStringList ListedMoves(const QString &Log) {
  QStringList moves;
  const QRegularExpression renamed(
      "\r\n      (?:File|Directory) would be renamed: \"([^\"]+)\" to \"([^\"]+)\"");
  const QRegularExpression moved("\r\n      File \"([^\"]+)\" would be moved to: \"([^\"]+)\"");
  for (const QRegularExpression &line : {renamed, moved})
    for (auto m = line.globalMatch(Log); m.hasNext();) {
      const QRegularExpressionMatch match = m.next();
      moves << match.captured(1) + " -> " + match.captured(2);
    }
  moves.sort();
  return moves;
}

QStringList Moves(const QMap<QString, QString> &Moves) {
  QStringList moves;
  for (auto it = Moves.begin(); it != Moves.end(); ++it) moves << it.key() + " -> " + it.value();
  moves.sort();
  return moves;
}

}  // namespace

// Synchronisation with synchronisation copies: the simulation names each
// move the run would make, with the copy's place as the run names it, and
// leaves out what the run leaves as it is (copies made before, folders of
// copies); it moves nothing. The real run then moves exactly those.
TEST(EditorRunUi, SimulationOfSynchronisationCopiesNamesTheirPlaces) {
  struct Case {
    const char *Name;
    TSecDirMode Mode;
  };
  for (const Case c : {Case{"in place", sdNone}, Case{"in a subfolder", sdSubDir}}) {
    SCOPED_TRACE(c.Name);
    HostFixture f;
    RunTask t(f, "kept");
    t.dest = TestEnv::makeTempDir("kept-backup");
    t.task.Destination = t.dest;
    t.task.SyncMode = 1;
    t.task.SyncFiles = true;
    t.task.SyncSec.DirMode = c.Mode;
    t.task.SyncSec.DirPrefix = "old-";
    t.task.SyncSec.DirSuffix.clear();
    t.task.SyncSec.FileSuffix = "old";
    ASSERT_TRUE(t.Save());
    const QString d = t.dest;
    const QString copies = c.Mode == sdNone
                               ? d + "/"
                               : d + "/old-" + TBackupJobSettings::FromProgram().SyncSuffix + "/";
    // The source's files, a file and a folder the source no longer has, a
    // synchronisation copy of an earlier run, and a folder of such copies.
    TestEnv::writeFile(d + "/a.txt", "alpha\n");
    TestEnv::writeFile(d + "/sub/b.dat", TestEnv::readFile(t.src + "/sub/b.dat"));
    TestEnv::writeFile(d + "/stale.txt", "gone at the source");
    TestEnv::writeFile(d + "/sub/old.dat", "gone too");
    TestEnv::writeFile(d + "/attic/x.txt", "a folder gone at the source");
    TestEnv::writeFile(d + "/earlier.old.txt", "a copy of an earlier run");
    TestEnv::writeFile(copies + "old-before/y.txt", "a folder copy of an earlier run");
    // In place a folder gets the prefix; out of place each folder has its
    // own folder of copies, and a copy of an earlier run moves like any file.
    const QMap<QString, QString> expected =
        c.Mode == sdNone
            ? QMap<QString, QString>{{d + "/stale.txt", d + "/stale.old.txt"},
                                     {d + "/sub/old.dat", d + "/sub/old.old.dat"},
                                     {d + "/attic", d + "/old-attic"}}
            : QMap<QString, QString>{
                  {d + "/stale.txt", copies + "stale.old.txt"},
                  {d + "/sub/old.dat", d + "/sub/" + QDir(copies).dirName() + "/old.old.dat"},
                  {d + "/attic", copies + "attic"},
                  {d + "/earlier.old.txt", copies + "earlier.old.old.txt"}};
    const QMap<QString, QString> destBefore = TreeState(d);
    const QMap<QString, QByteArray> contentBefore = TestEnv::filesBelow(d);
    QThread::msleep(20);

    SimulateInEditor(f, t.file);
    EXPECT_EQ(TreeState(d), destBefore);
    const QString log = LogOf(t);
    EXPECT_EQ(ListedMoves(log).join('\n').toStdString(), Moves(expected).join('\n').toStdString())
        << log.toStdString();
    EXPECT_FALSE(log.contains("Would be deleted")) << log.toStdString();
    EXPECT_FALSE(log.contains("Folder would be deleted")) << log.toStdString();
    EXPECT_FALSE(log.contains("old-before")) << log.toStdString();
    if (c.Mode == sdNone) {
      EXPECT_FALSE(log.contains("earlier.old.txt")) << log.toStdString();
    }
    EXPECT_TRUE(log.contains(
        QStringLiteral("0 deleted, %1 moved to synchronisation copies").arg(expected.size())))
        << log.toStdString();

    // The run moves what the simulation listed, to where it said.
    StartInEditor(f, t.file, nullptr);
    const QString runLog = LogOf(t);
    for (auto it = expected.begin(); it != expected.end(); ++it) {
      EXPECT_FALSE(QFileInfo::exists(it.key())) << it.key().toStdString() << runLog.toStdString();
      EXPECT_TRUE(QFileInfo::exists(it.value()))
          << it.value().toStdString() << runLog.toStdString();
    }
    EXPECT_EQ(TestEnv::readFile(copies + "stale.old.txt"), contentBefore.value("stale.txt"));
    EXPECT_EQ(TestEnv::readFile(expected.value(d + "/attic") + "/x.txt"),
              contentBefore.value("attic/x.txt"));
    EXPECT_TRUE(QFileInfo::exists(copies + "old-before/y.txt"));
    if (c.Mode == sdNone) {
      EXPECT_TRUE(QFileInfo::exists(d + "/earlier.old.txt"));
    }
    EXPECT_EQ(TestEnv::readFile(d + "/a.txt"), "alpha\n");
  }
}

namespace {

// The files below Root by path: content, and "ro" for a file without its
// owner's write bit (how a read-only attribute is kept).
QMap<QString, QString> FilesOf(const QString &Root) {
  QMap<QString, QString> files;
  QDirIterator it(Root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) continue;
    files.insert(path, QString::fromLatin1(TestEnv::readFile(path).toHex()) +
                           ((st.st_mode & S_IWUSR) ? "" : " ro"));
  }
  return files;
}

// What a simulation's log says the run does to the destination: each
// listed line in a short form, and the destination's files as they are to
// be after the run (from Before, the files of the source under Src; the
// listed paths lie below Root, a server's folder on disk).
struct ListedRun {
  QStringList Lines;
  QMap<QString, QString> After;
  QStringList Archives;     // written anew: their content is the run's
  QStringList GoneFolders;  // deleted, with all below them
};

// The folders below Root.
QStringList FoldersOf(const QString &Root) {
  QStringList folders;
  QDirIterator it(Root, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) folders << it.next();
  folders.sort();
  return folders;
}
const QString NewArchive = QStringLiteral("a new archive");

ListedRun ReadListed(const QString &Log, const QString &Src, QMap<QString, QString> Before,
                     const QString &Root = QString()) {
  ListedRun r;
  const auto each = [&](const char *Pattern, const std::function<void(const QStringList &)> &Do) {
    for (auto m = QRegularExpression(Pattern).globalMatch(Log); m.hasNext();) {
      const QRegularExpressionMatch match = m.next();
      Do(match.capturedTexts().mid(1));
    }
  };
  // Renamed first: an old copy takes its security copy's name before the
  // new one takes its place.
  const auto renamed = [&](const QStringList &C) {
    r.Lines << "renamed " + C[0] + " to " + C[1];
    r.After.insert(Root + C[1], Before.value(Root + C[0]));
    Before.remove(Root + C[0]);
  };
  each("\r\n      File would be renamed: \"([^\"]+)\" to \"([^\"]+)\"", renamed);
  each("\r\n      File \"([^\"]+)\" would be moved to: \"([^\"]+)\"", renamed);
  QSet<QString> copies;
  each("\r\n      Would be (copied|replaced): \"([^\"]+)\" \\([^)]*\\) -> \"([^\"]+)\"",
       [&](const QStringList &C) {
         r.Lines << C[0] + " " + C[2];
         Before.insert(Root + C[2], FilesOf(Src).value(Src + "/" + C[1]));
         copies.insert(Root + C[2]);
       });
  each("\r\n      Would be deleted: \"([^\"]+)\"", [&](const QStringList &C) {
    r.Lines << "deleted " + C[0];
    Before.remove(Root + C[0]);
  });
  each("\r\n      Folder would be deleted: \"([^\"]+)\"", [&](const QStringList &C) {
    r.Lines << "deleted folder " + C[0];
    r.GoneFolders << Root + C[0];
    // (A copy that goes there afterwards makes it again.)
    Before.removeIf([&](const auto &File) {
      return File.key().startsWith(Root + C[0] + "/") && !copies.contains(File.key());
    });
  });
  each("\r\n      Attributes would be set: \"([^\"]+)\" \\(([^)]*)\\)", [&](const QStringList &C) {
    r.Lines << "attributes " + C[0];
    QString &file = Before[Root + C[0]];
    const bool readOnly = C[1].startsWith('r');
    if (readOnly && !file.endsWith(" ro")) file += " ro";
    if (!readOnly && file.endsWith(" ro")) file.chop(3);
  });
  // Last: a single archive takes its name once the old one is renamed.
  each("\r\n    Zip archive would be (?:written|replaced): \"([^\"]+)\"",
       [&](const QStringList &C) {
         r.Lines << "archive " + C[0];
         r.Archives << Root + C[0];
       });
  r.Lines.sort();
  r.After.insert(Before);
  for (const QString &archive : r.Archives) r.After.insert(archive, NewArchive);
  return r;
}

// The folders (of FoldersBefore, there before the run) that the run took
// away are those listed, and what was in them (unless a listed copy goes
// there afterwards).
void ExpectFoldersGoneAsListed(const QStringList &FoldersBefore, const ListedRun &Listed,
                               const QString &Log) {
  const auto below = [](const QString &Path, const QString &Folder) {
    return Path == Folder || Path.startsWith(Folder + "/");
  };
  const QStringList files = Listed.After.keys();
  QStringList gone, listedGone;
  for (const QString &folder : FoldersBefore) {
    if (!QFileInfo::exists(folder)) gone << folder;
    if (std::any_of(Listed.GoneFolders.begin(), Listed.GoneFolders.end(),
                    [&](const QString &G) { return below(folder, G); }) &&
        std::none_of(files.begin(), files.end(),
                     [&](const QString &F) { return below(F, folder); }))
      listedGone << folder;
  }
  EXPECT_EQ(gone.join('\n').toStdString(), listedGone.join('\n').toStdString())
      << Log.toStdString();
}

// Puts D for the "D/" that starts each path of Expected; a "D/" inside a
// path (a temporary folder whose name ends in D) is no placeholder.
void ExpandDestination(QStringList &Expected, const QString &D) {
  Expected.replaceInStrings(QRegularExpression(QStringLiteral("(^|\\s)D/")), "\\1" + D + "/");
}

// Simulates the task of T in the editor, which leaves its destination D
// as it is and lists Expected there (lines in ReadListed's short form, "D/"
// for D); then runs it, which leaves D as the simulation listed (Before
// its start in the editor).
void SimulateThenRun(HostFixture &F, const RunTask &T, const QString &D, QStringList Expected,
                     const std::function<void(TBackupForm *)> &Before = {}) {
  const QMap<QString, QString> before = FilesOf(D);
  const QStringList foldersBefore = FoldersOf(D);
  const QMap<QString, QString> destBefore = TreeState(D);
  SimulateInEditor(F, T.file);
  EXPECT_EQ(TreeState(D), destBefore);
  const QString log = LogOf(T);
  const ListedRun listed = ReadListed(log, T.src, before);
  ExpandDestination(Expected, D);
  Expected.sort();
  EXPECT_EQ(listed.Lines.join('\n').toStdString(), Expected.join('\n').toStdString())
      << log.toStdString();
  StartInEditor(F, T.file, Before);
  QMap<QString, QString> after = FilesOf(D);
  for (const QString &archive : listed.Archives)
    if (after.contains(archive)) after.insert(archive, NewArchive);
  EXPECT_EQ(after, listed.After) << LogOf(T).toStdString();
  ExpectFoldersGoneAsListed(foldersBefore, listed, LogOf(T));
}

// The same on Server: the simulation leaves the server as it is and lists
// Expected in its folder D ("/backup"; "D/" for it); the run then leaves
// D as listed.
void SimulateThenRunOnServer(HostFixture &F, const RunTask &T, const PyFtpServer &Server,
                             const QString &D, QStringList Expected) {
  const QString d = Server.Root() + D;
  const QMap<QString, QString> before = FilesOf(d);
  const QStringList foldersBefore = FoldersOf(d);
  const QMap<QString, QString> serverBefore = TreeState(Server.Root());
  SimulateInEditor(F, T.file);
  EXPECT_EQ(TreeState(Server.Root()), serverBefore);
  const QString log = LogOf(T);
  const ListedRun listed = ReadListed(log, T.src, before, Server.Root());
  ExpandDestination(Expected, D);
  Expected.sort();
  EXPECT_EQ(listed.Lines.join('\n').toStdString(), Expected.join('\n').toStdString())
      << log.toStdString();
  StartInEditor(F, T.file, nullptr);
  EXPECT_EQ(FilesOf(d), listed.After) << LogOf(T).toStdString();
  ExpectFoldersGoneAsListed(foldersBefore, listed, LogOf(T));
}

// A tree of the source S and its destination D with a file for each
// decision. New: new.txt (and the fixture's a.txt, sub/b.dat). Changed: an
// older copy. In another form: form.txt's old copy is packed. keep.txt.gz
// is a source file of its own, up to date at the destination. Only the
// attributes differ: attr.txt is read-only at the source. Up to date:
// same.txt.
void MakeDecisionTree(const QString &S, const QString &D) {
  const auto sameTime = [](const QString &From, const QString &To) {
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(From).constData(), &st), 0);
    const struct utimbuf same { st.st_mtime, st.st_mtime };
    ASSERT_EQ(::utime(QFile::encodeName(To).constData(), &same), 0);
  };
  TestEnv::writeFile(S + "/new.txt", "new\n");
  TestEnv::writeFile(S + "/changed.txt", "changed now\n");
  TestEnv::writeFile(D + "/changed.txt", "as it was\n");
  const struct utimbuf old { 1577836800, 1577836800 };  // 2020-01-01
  ASSERT_EQ(::utime(QFile::encodeName(D + "/changed.txt").constData(), &old), 0);
  TestEnv::writeFile(S + "/form.txt", "in plain form now\n");
  TestEnv::writeFile(D + "/form.txt.gz", "packed before");
  TestEnv::writeFile(S + "/keep.txt", "plain\n");
  TestEnv::writeFile(S + "/keep.txt.gz", "a packed file of the source");
  TestEnv::writeFile(D + "/keep.txt.gz", "a packed file of the source");
  ASSERT_NO_FATAL_FAILURE(sameTime(S + "/keep.txt.gz", D + "/keep.txt.gz"));
  TestEnv::writeFile(S + "/attr.txt", "read-only\n");
  TestEnv::writeFile(D + "/attr.txt", "read-only\n");
  ASSERT_NO_FATAL_FAILURE(sameTime(S + "/attr.txt", D + "/attr.txt"));
  ASSERT_EQ(::chmod(QFile::encodeName(S + "/attr.txt").constData(), 0444), 0);
  TestEnv::writeFile(S + "/same.txt", "unchanged\n");
  TestEnv::writeFile(D + "/same.txt", "unchanged\n");
  ASSERT_NO_FATAL_FAILURE(sameTime(S + "/same.txt", D + "/same.txt"));
}

}  // namespace

// "Simulate backup ..." decides each file as the run decides it and lists
// what the decision does: a new file copied, a changed one replaced (its
// old copy first kept as a security copy where the task keeps them), the
// copy of a file in another form deleted or kept as a security copy of its
// form (but not the copy of another source file of that name), only the
// attributes set where only they differ, nothing of an up-to-date file.
// The real run then does exactly what was listed to the destination.
TEST(EditorRunUi, SimulationListsWhatTheRunThenDoes) {
  struct Case {
    const char *Name;
    bool SecurityCopies;
    TSecDirMode Folder;
    QStringList
        Expected;  // the listed lines, of the destination D (F its folder of security copies)
  };
  const QStringList both = {"copied D/a.txt",        "copied D/form.txt",  "copied D/keep.txt",
                            "copied D/new.txt",      "copied D/sub/b.dat", "attributes D/attr.txt",
                            "replaced D/changed.txt"};
  const Case cases[] = {
      {"no security copies", false, sdNone, both + QStringList{"deleted D/form.txt.gz"}},
      {"security copies in place", true, sdNone,
       both + QStringList{"renamed D/changed.txt to D/changed.bak.txt",
                          "renamed D/form.txt.gz to D/form.bak.txt.gz"}},
      {"security copies in a subfolder", true, sdSubDir,
       both + QStringList{"renamed D/changed.txt to D/F/changed.bak.txt",
                          "renamed D/form.txt.gz to D/F/form.bak.txt.gz"}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    HostFixture f;
    RunTask t(f, "decided");
    t.task.BakFiles = c.SecurityCopies;
    t.task.BakSec.DirMode = c.Folder;
    t.task.BakSec.DirPrefix = "old-";
    t.task.BakSec.FileSuffix = "bak";
    ASSERT_TRUE(t.Save());
    const QString &s = t.src, &d = t.dest;
    ASSERT_NO_FATAL_FAILURE(MakeDecisionTree(s, d));
    QStringList expected = c.Expected;
    // The folder of security copies: the prefix and the program's suffix.
    expected.replaceInStrings("D/F/", "D/old-" + ProgramSettings.SecCopySettings.BakSuffix + "/");
    SimulateThenRun(f, t, d, expected);
  }
}

// The copies a run makes room for are listed as the run makes it: history
// copies move up one place (the oldest dropping out, those past the
// maximum deleted), and security copies past their age are deleted, of a
// replaced copy and of one that stays, and so are the dated folders of
// copies past it. The real run then does exactly what was listed.
TEST(EditorRunUi, SimulationListsTheSecurityCopiesTheRunRenumbersAndDeletes) {
  struct Case {
    const char *Name;
    TSecDirMode Folder;
    qint32 MaxHist, MinHist, AgeInWeeks;
    const char *Suffix;
    // Security copies there before the run (D the destination): old ones
    // dated 2020, the others now.
    QStringList Old, Recent;
    QStringList Expected;  // the listed lines besides those of every case
  };
  const QString today = QDate::currentDate().toString("yyyy-MM-dd");
  const QStringList both = {"copied D/a.txt",        "copied D/form.txt",  "copied D/keep.txt",
                            "copied D/new.txt",      "copied D/sub/b.dat", "attributes D/attr.txt",
                            "replaced D/changed.txt"};
  const Case cases[] = {
      {"a history of three",
       sdNone,
       3,
       1,
       0,
       "bak#",
       {},
       {"changed.bak1.txt", "changed.bak2.txt", "changed.bak3.txt", "changed.bak5.txt"},
       {"deleted D/changed.bak3.txt", "renamed D/changed.bak2.txt to D/changed.bak3.txt",
        "renamed D/changed.bak1.txt to D/changed.bak2.txt",
        "renamed D/changed.txt to D/changed.bak1.txt", "deleted D/changed.bak5.txt",
        "renamed D/form.txt.gz to D/form.bak1.txt.gz"}},
      {"a history past its age",
       sdNone,
       3,
       1,
       1,
       "bak#",
       {"changed.bak1.txt", "changed.bak2.txt", "same.bak1.txt", "same.bak2.txt"},
       {},
       {"deleted D/changed.bak2.txt", "deleted D/changed.bak1.txt",
        "renamed D/changed.txt to D/changed.bak1.txt", "deleted D/same.bak2.txt",
        "renamed D/form.txt.gz to D/form.bak1.txt.gz"}},
      {"single copies past their age",
       sdNone,
       0,
       0,
       1,
       "bak-%bdate%",
       {"changed.bak-2020-01-01.txt", "same.bak-2020-01-01.txt"},
       {"changed.bak-2026-01-01.txt"},
       {"deleted D/changed.bak-2020-01-01.txt", "renamed D/changed.txt to D/changed.bak-T.txt",
        "deleted D/same.bak-2020-01-01.txt", "renamed D/form.txt.gz to D/form.bak-T.txt.gz"}},
      // Folders named by the day of their copies (F the prefix and suffix).
      {"dated folders past their age",
       sdRootDate,
       0,
       0,
       1,
       "bak",
       {"F-2020-01-01/changed.bak.txt"},
       {},
       {"renamed D/changed.txt to D/F-T/changed.bak.txt",
        "renamed D/form.txt.gz to D/F-T/form.bak.txt.gz", "deleted folder D/F-2020-01-01"}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    HostFixture f;
    RunTask t(f, "history");
    t.task.BakFiles = true;
    t.task.BakSec.DirMode = c.Folder;
    t.task.BakSec.DirPrefix = "old-";
    t.task.BakSec.FileSuffix = c.Suffix;
    t.task.BakSec.MaxHist = c.MaxHist;
    t.task.BakSec.MinHist = c.MinHist;
    t.task.BakSec.AgeInWeeks = c.AgeInWeeks;
    ASSERT_TRUE(t.Save());
    const QString &s = t.src, &d = t.dest;
    ASSERT_NO_FATAL_FAILURE(MakeDecisionTree(s, d));
    // The folders of copies: the prefix and the program's suffix.
    const QString folder = "old-" + ProgramSettings.SecCopySettings.BakSuffix;
    const struct utimbuf old { 1577836800, 1577836800 };  // 2020-01-01
    for (QString name : c.Old) {
      name.replace("F-", folder + "-");
      TestEnv::writeFile(d + "/" + name, "old " + name.toUtf8());
      ASSERT_EQ(::utime(QFile::encodeName(d + "/" + name).constData(), &old), 0);
    }
    for (const QString &name : c.Recent) TestEnv::writeFile(d + "/" + name, name.toUtf8());
    QStringList expected = both + c.Expected;
    expected.replaceInStrings("bak-T.", "bak-" + today + ".");
    expected.replaceInStrings("F-T/", folder + "-" + today + "/");
    expected.replaceInStrings("D/F-", "D/" + folder + "-");
    SimulateThenRun(f, t, d, expected);
  }
}

// A backup into one zip archive keeps the previous archive as its security
// copy 01 once the new one is complete: older copies move up one place,
// and those past the maximum or their age are deleted, in the archive's
// folder or the folder of copies beside it. The simulation lists each
// rename and deletion; the real run then does exactly what was listed.
TEST(EditorRunUi, SimulationListsTheArchiveSecurityCopiesTheRunRotates) {
  struct Case {
    const char *Name;
    TSecDirMode Folder;
    qint32 MaxHist, MinHist, AgeInWeeks;
    const char *Suffix;
    // Security copies there before the run (F the folder of copies): old
    // ones dated 2020, the others now.
    QStringList Old, Recent;
    QStringList Expected;  // besides the archive's own line
  };
  const Case cases[] = {
      {"a history of three",
       sdNone,
       3,
       1,
       0,
       "bak#",
       {},
       {"nightly.bak01.zip", "nightly.bak02.zip", "nightly.bak03.zip", "nightly.bak05.zip"},
       {"deleted D/nightly.bak03.zip", "renamed D/nightly.bak02.zip to D/nightly.bak03.zip",
        "renamed D/nightly.bak01.zip to D/nightly.bak02.zip", "deleted D/nightly.bak05.zip",
        "renamed D/nightly.zip to D/nightly.bak01.zip"}},
      {"a history past its age",
       sdNone,
       3,
       1,
       1,
       "bak#",
       {"nightly.bak01.zip", "nightly.bak02.zip"},
       {},
       {"deleted D/nightly.bak02.zip", "deleted D/nightly.bak01.zip",
        "renamed D/nightly.zip to D/nightly.bak01.zip"}},
      {"one copy replaced",
       sdNone,
       0,
       0,
       0,
       "bak",
       {},
       {"nightly.bak.zip"},
       {"deleted D/nightly.bak.zip", "renamed D/nightly.zip to D/nightly.bak.zip"}},
      {"a history in the folder of copies",
       sdSubDir,
       2,
       1,
       0,
       "bak#",
       {},
       {"F/nightly.bak01.zip", "F/nightly.bak02.zip"},
       {"deleted D/F/nightly.bak02.zip", "renamed D/F/nightly.bak01.zip to D/F/nightly.bak02.zip",
        "renamed D/nightly.zip to D/F/nightly.bak01.zip"}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    HostFixture f;
    RunTask t(f, "rotated");
    t.task.DestMode = 4;
    t.task.ZipName = t.task.UserZipName = "nightly";
    t.task.BakFiles = true;
    t.task.BakSec.DirMode = c.Folder;
    t.task.BakSec.DirPrefix = "old-";
    t.task.BakSec.FileSuffix = c.Suffix;
    t.task.BakSec.MaxHist = c.MaxHist;
    t.task.BakSec.MinHist = c.MinHist;
    t.task.BakSec.AgeInWeeks = c.AgeInWeeks;
    ASSERT_TRUE(t.Save());
    const QString &d = t.dest;
    // The folder of copies: the prefix and the program's suffix.
    const QString folder = "old-" + ProgramSettings.SecCopySettings.BakSuffix;
    TestEnv::writeFile(d + "/nightly.zip", "the archive of the run before");
    const struct utimbuf old { 1577836800, 1577836800 };  // 2020-01-01
    for (QString name : c.Old) {
      name.replace("F/", folder + "/");
      TestEnv::writeFile(d + "/" + name, "old " + name.toUtf8());
      ASSERT_EQ(::utime(QFile::encodeName(d + "/" + name).constData(), &old), 0);
    }
    for (QString name : c.Recent) {
      name.replace("F/", folder + "/");
      TestEnv::writeFile(d + "/" + name, name.toUtf8());
    }
    QStringList expected = QStringList{"archive D/nightly.zip"} + c.Expected;
    expected.replaceInStrings("D/F/", "D/" + folder + "/");
    SimulateThenRun(f, t, d, expected);
    EXPECT_TRUE(TestEnv::readFile(d + "/nightly.zip").startsWith("PK"));
  }
}

// Synchronisation in mode 3 of an entry that backs up tagged folders only:
// a folder of the destination whose source is not tagged goes once the
// walk leaves no folder in it, and the simulation lists it among the
// deletions; a folder that holds a tagged one stays, whether a run before
// made that one or the copies of this run make it. The real run then
// deletes exactly what was listed.
TEST(EditorRunUi, SimulationListsTheBareFoldersSynchronisationRemoves) {
  for (const bool madeBefore : {true, false}) {
    SCOPED_TRACE(madeBefore ? "the tagged folder made before" : "the tagged folder made now");
    HostFixture f;
    RunTask t(f, "bare");
    // Outside the settings folder, where a run may delete.
    t.dest = t.task.Destination = TestEnv::makeTempDir("bare");
    const QString &s = t.src, &d = t.dest;
    TestEnv::writeFile(s + "/other/o.txt", "not tagged\n");
    QDir().mkpath(s + "/other/inner");
    TestEnv::writeFile(s + "/keep/loose.txt", "not tagged either\n");
    TestEnv::writeFile(s + "/keep/deep/k.txt", "tagged\n");
    TExtensionList &entry = t.task.DirList[0];
    entry.IncludeDirs = true;
    entry.SubDirList.Add(s + "/sub/");
    entry.SubDirList.Add(s + "/keep/deep/");
    t.task.SyncMode = 3;
    ASSERT_TRUE(t.Save());
    TestEnv::writeFile(d + "/a.txt", "alpha\n");
    TestEnv::writeFile(d + "/other/o.txt", "not tagged\n");
    TestEnv::writeFile(d + "/other/inner/i.txt", "below it\n");
    TestEnv::writeFile(d + "/keep/loose.txt", "not tagged either\n");
    TestEnv::writeFile(d + "/gone/g.txt", "no source\n");
    QStringList expected = {"copied D/sub/b.dat", "deleted D/a.txt", "deleted folder D/gone",
                            "deleted folder D/other", "deleted folder D/other/inner"};
    if (madeBefore) {
      // The tagged folder's copy from a run before, older than its source.
      TestEnv::writeFile(d + "/keep/deep/k.txt", "as it was\n");
      const struct utimbuf old { 1577836800, 1577836800 };  // 2020-01-01
      ASSERT_EQ(::utime(QFile::encodeName(d + "/keep/deep/k.txt").constData(), &old), 0);
      expected << "replaced D/keep/deep/k.txt";
    } else {
      expected << "copied D/keep/deep/k.txt";
    }
    SimulateThenRun(f, t, d, expected);
    EXPECT_FALSE(QFileInfo::exists(d + "/other"));
    EXPECT_TRUE(QFileInfo::exists(d + "/keep/loose.txt"));
  }
}

// Synchronisation takes out the folders it empties where the task deletes
// empty folders (a folder the copies of the run go to stays, or is made
// again after a synchronisation before them), and the folders of security
// copies that the deletions empty in any case; the simulation lists them
// among its deletions. The real run then deletes exactly what was listed.
TEST(EditorRunUi, SimulationListsTheFoldersSynchronisationEmpties) {
  struct Case {
    const char *Name;
    bool EmptyDirs, SyncBefore;
    TSecDirMode Copies;  // sdNone: no security copies
    QStringList Expected;
  };
  const QStringList copied = {"copied D/a.txt", "copied D/sub/b.dat", "copied D/half/k.txt",
                              "deleted D/half/h.txt", "deleted D/emptied/old.txt"};
  const Case cases[] = {
      {"emptied folders after the copies", true, false, sdNone,
       copied + QStringList{"deleted folder D/emptied"}},
      {"emptied folders before the copies", true, true, sdNone,
       copied + QStringList{"deleted folder D/emptied", "deleted folder D/half"}},
      {"empty folders kept", false, false, sdNone, copied},
      {"emptied folder of security copies", false, false, sdSubDir,
       copied + QStringList{"deleted D/half/F/h.bak.txt", "deleted D/emptied/F/old.bak.txt",
                            "deleted folder D/half/F", "deleted folder D/emptied/F"}},
      {"emptied tree of security copies", false, false, sdSepDir,
       copied + QStringList{"deleted D/F/half/h.bak.txt", "deleted D/F/emptied/old.bak.txt",
                            "deleted folder D/F/half", "deleted folder D/F/emptied",
                            "deleted folder D/F"}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    HostFixture f;
    RunTask t(f, "emptied");
    // Outside the settings folder, where a run may delete.
    t.dest = t.task.Destination = TestEnv::makeTempDir("emptied");
    t.task.SyncMode = 1;
    t.task.SyncBefore = c.SyncBefore;
    t.task.EmptyDirs = c.EmptyDirs;
    t.task.BakFiles = c.Copies != sdNone;
    t.task.BakSec.DirMode = c.Copies;
    t.task.BakSec.DirPrefix = "old-";
    t.task.BakSec.FileSuffix = "bak";
    ASSERT_TRUE(t.Save());
    const QString &s = t.src, &d = t.dest;
    // A source folder whose files are all gone, and one with a new file
    // in place of the one that went.
    QDir().mkpath(s + "/emptied");
    TestEnv::writeFile(s + "/half/k.txt", "new\n");
    TestEnv::writeFile(d + "/emptied/old.txt", "gone at the source\n");
    TestEnv::writeFile(d + "/half/h.txt", "gone too\n");
    const QString folder = "old-" + ProgramSettings.SecCopySettings.BakSuffix;
    if (c.Copies == sdSubDir) {
      TestEnv::writeFile(d + "/emptied/" + folder + "/old.bak.txt", "its security copy\n");
      TestEnv::writeFile(d + "/half/" + folder + "/h.bak.txt", "its security copy\n");
    } else if (c.Copies == sdSepDir) {
      TestEnv::writeFile(d + "/" + folder + "/emptied/old.bak.txt", "its security copy\n");
      TestEnv::writeFile(d + "/" + folder + "/half/h.bak.txt", "its security copy\n");
    }
    QStringList expected = c.Expected;
    expected.replaceInStrings("/F/", "/" + folder + "/");
    expected.replaceInStrings(QRegularExpression("/F$"), "/" + folder);
    SimulateThenRun(f, t, d, expected);
  }
}

// Where the task deletes empty folders, the run takes away each folder of
// the destination that its walk leaves empty (those below first, so that a
// folder that held only them goes too), and at the end of an entry its
// folder and those above it that are left empty; a folder the copies go
// to stays. The simulation lists them; the real run then deletes exactly
// what was listed.
TEST(EditorRunUi, SimulationListsTheEmptyFoldersTheRunRemoves) {
  struct Case {
    const char *Name;
    qint32 DestMode;
    bool EmptyDirs;
    QStringList Expected;
  };
  const QStringList copied = {"copied D/a.txt", "copied D/sub/b.dat", "copied D/holds/n.txt"};
  const Case cases[] = {
      {"one folder", 2, true,
       copied + QStringList{"deleted folder D/nest/inner", "deleted folder D/nest",
                            "deleted folder D/sub/empty"}},
      {"one folder, empty folders kept", 2, false, copied},
      // The entry's own folder (named by its source) left empty, and the
      // one of the source's empty subfolder in it.
      {"by root folder", 3, true,
       QStringList{"deleted folder D/calm/nest/inner", "deleted folder D/calm/nest",
                   "deleted folder D/calm/sub/empty", "deleted folder D/calm/sub",
                   "deleted folder D/calm/holds", "deleted folder D/calm"}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    HostFixture f;
    RunTask t(f, "calm");
    // Outside the settings folder, where a run may delete.
    t.dest = t.task.Destination = TestEnv::makeTempDir("calm");
    t.task.DestMode = c.DestMode;
    t.task.EmptyDirs = c.EmptyDirs;
    QString s = t.src;
    QString d = t.dest;
    if (c.DestMode == 3) {
      // A source with empty folders only.
      s = TestEnv::makeTempDir("sources") + "/calm";
      t.task.DirList[0].SPath = t.task.DirList[0].VPath = s;
      d += "/calm";
    } else {
      TestEnv::writeFile(s + "/holds/n.txt", "new\n");
    }
    for (const char *folder : {"/sub/empty", "/nest/inner", "/holds"})
      ASSERT_TRUE(QDir().mkpath(s + folder));
    ASSERT_TRUE(t.Save());
    // Empty folders of a run before (and, beside the entry's folder, one
    // without a source, which no walk reaches).
    for (const char *folder : {"/sub/empty", "/nest/inner", "/holds"})
      ASSERT_TRUE(QDir().mkpath(d + folder));
    ASSERT_TRUE(QDir().mkpath(t.dest + "/elsewhere"));
    SimulateThenRun(f, t, t.dest, c.Expected);
    EXPECT_TRUE(QFileInfo::exists(t.dest + "/elsewhere"));
  }
}

// A zip method writes its archive also when no file goes into it (the
// previous one is then replaced): one archive of the run unless empty
// folders are deleted, the archive of each entry, the archive of an
// entry's own folder with one per folder. The simulation lists it; the real
// run then writes exactly what was listed.
TEST(EditorRunUi, SimulationListsTheEmptyArchiveTheRunWrites) {
  struct Case {
    const char *Name;
    qint32 DestMode;
    bool EmptyDirs;
    const char *Archive;  // below the destination ("": none); R the source's folder path
  };
  const Case cases[] = {{"one archive", 4, false, "nightly.zip"},
                        {"one archive, empty folders deleted", 4, true, ""},
                        {"an archive per entry", 5, false, "empty.zip"},
                        {"an archive per entry, empty folders deleted", 5, true, "empty.zip"},
                        {"an archive per folder", 7, false, "R/nightly.zip"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    HostFixture f;
    RunTask t(f, "unchanged");
    // Outside the settings folder, where a run may delete.
    t.dest = t.task.Destination = TestEnv::makeTempDir("unchanged");
    const QString empty = TestEnv::makeTempDir("sources") + "/empty";
    ASSERT_TRUE(QDir().mkpath(empty));
    t.task.DirList[0].SPath = t.task.DirList[0].VPath = empty;
    t.task.DestMode = c.DestMode;
    t.task.ZipName = t.task.UserZipName = "nightly";
    t.task.EmptyDirs = c.EmptyDirs;
    ASSERT_TRUE(t.Save());
    const QString &d = t.dest;
    QString archive = QString::fromLatin1(c.Archive);
    archive.replace("R/", QDir(QStorageInfo(empty).rootPath()).relativeFilePath(empty) + "/");
    // The archives of a run before.
    TestEnv::writeFile(d + "/nightly.zip", "the archive of the run before");
    TestEnv::writeFile(d + "/empty.zip", "the archive of the run before");
    if (!archive.isEmpty()) TestEnv::writeFile(d + "/" + archive, "the archive of the run before");
    // The editor asks before a single archive is replaced.
    const auto replace = [&](TBackupForm *) {
      if (c.DestMode == 4) OnNext<TShowMsgDialog>([](TShowMsgDialog *Box) { Answer(Box, "&Yes"); });
    };
    SimulateThenRun(
        f, t, d, archive.isEmpty() ? QStringList() : QStringList{"archive D/" + archive}, replace);
    if (!archive.isEmpty()) {
      EXPECT_TRUE(TestEnv::readFile(d + "/" + archive).startsWith("PK"));
    }
  }
}

// Synchronisation deletes a file that is gone at the source with its
// security copies in the folder of copies (a security copy of a file that
// stays, stays), and the simulation lists them all. The real run then
// deletes exactly what was listed.
TEST(EditorRunUi, SimulationListsTheSecurityCopiesThatGoWithADeletedFile) {
  HostFixture f;
  RunTask t(f, "stale");
  // Outside the settings folder, where a run may delete.
  t.dest = t.task.Destination = TestEnv::makeTempDir("stale");
  t.task.SyncMode = 1;
  t.task.BakFiles = true;
  t.task.BakSec.DirMode = sdSubDir;
  t.task.BakSec.DirPrefix = "old-";
  t.task.BakSec.FileSuffix = "bak";
  ASSERT_TRUE(t.Save());
  const QString &d = t.dest;
  const QString folder = "old-" + ProgramSettings.SecCopySettings.BakSuffix + "/";
  TestEnv::writeFile(d + "/stale.txt", "gone at the source\n");
  TestEnv::writeFile(d + "/" + folder + "stale.bak.txt", "its security copy\n");
  TestEnv::writeFile(d + "/" + folder + "a.bak.txt", "a file's that stays\n");
  SimulateThenRun(f, t, d,
                  {"copied D/a.txt", "copied D/sub/b.dat", "deleted D/stale.txt",
                   "deleted D/" + folder + "stale.bak.txt"});
}

// The same of a backup to an FTP server: the simulation asks the server
// as the run does and lists the replaced copy's security copy (a server
// keeps them beside the copy or in a subfolder) and the other forms the
// run deletes there; a server keeps no attributes. The real run then does
// exactly what was listed on the server.
TEST(EditorRunUi, SimulationOfAnFtpBackupListsWhatTheRunThenDoes) {
  struct Case {
    const char *Name;
    bool SecurityCopies;
    TSecDirMode Folder;
    QStringList Expected;    // the listed lines, of the server folder D (F its folder of copies)
    qint32 MaxHist = 0;      // 2 or more: a history ("bak#")
    QStringList There = {};  // security copies on the server before the run
  };
  const QStringList both = {"copied D/a.txt",        "copied D/form.txt",  "copied D/keep.txt",
                            "copied D/new.txt",      "copied D/sub/b.dat", "deleted D/form.txt.gz",
                            "replaced D/changed.txt"};
  const Case cases[] = {
      {"no security copies", false, sdNone, both},
      {"security copies in place", true, sdNone,
       both + QStringList{"renamed D/changed.txt to D/changed.bak.txt"}},
      {"security copies in a subfolder", true, sdSubDir,
       both + QStringList{"renamed D/changed.txt to D/F/changed.bak.txt"}},
      {"a security copy replaced", true, sdNone,
       both +
           QStringList{"deleted D/changed.bak.txt", "renamed D/changed.txt to D/changed.bak.txt"},
       0, QStringList{"changed.bak.txt"}},
      {"a history in place", true, sdNone,
       both + QStringList{"deleted D/changed.bak2.txt",
                          "renamed D/changed.bak1.txt to D/changed.bak2.txt",
                          "renamed D/changed.txt to D/changed.bak1.txt"},
       2, QStringList{"changed.bak1.txt", "changed.bak2.txt"}},
      {"a history in a subfolder past its maximum", true, sdSubDir,
       both + QStringList{"deleted D/F/changed.bak2.txt",
                          "renamed D/F/changed.bak1.txt to D/F/changed.bak2.txt",
                          "renamed D/changed.txt to D/F/changed.bak1.txt",
                          "deleted D/F/changed.bak4.txt"},
       2, QStringList{"F/changed.bak1.txt", "F/changed.bak2.txt", "F/changed.bak4.txt"}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    PyFtpServer server;
    ASSERT_GT(server.Port(), 0);
    HostFixture f;
    RunTask t(f, "served");
    t.task.BuFtp = true;
    t.task.FtpPar = TestServerParams(server.Port(), "/backup");
    t.task.BakFiles = c.SecurityCopies;
    t.task.BakSec.DirMode = c.Folder;
    t.task.BakSec.DirPrefix = "old-";
    t.task.BakSec.MaxHist = c.MaxHist;
    if (c.MaxHist >= 2) t.task.BakSec.FileSuffix = "bak#";
    ASSERT_TRUE(t.Save());
    const QString &s = t.src, d = server.Root() + "/backup";
    ASSERT_NO_FATAL_FAILURE(MakeDecisionTree(s, d));
    const QString folder = "old-" + ProgramSettings.SecCopySettings.BakSuffix + "/";
    for (QString name : c.There)
      TestEnv::writeFile(d + "/" + name.replace("F/", folder), "kept " + name.toUtf8());
    QStringList expected = c.Expected;
    expected.replaceInStrings("D/F/", "D/old-" + ProgramSettings.SecCopySettings.BakSuffix + "/");
    SimulateThenRunOnServer(f, t, server, "/backup", expected);
  }
}

// Synchronisation with synchronisation copies on a server: the simulation
// names each move the run would make there (a folder renamed in place, a
// file to its copy's name in place or in its folder's folder of copies)
// instead of a deletion, and moves nothing; the real run then moves
// exactly those.
TEST(EditorRunUi, SimulationOfFtpSynchronisationCopiesNamesTheirPlaces) {
  struct Case {
    const char *Name;
    TSecDirMode Mode;
  };
  for (const Case c : {Case{"in place", sdNone}, Case{"in a subfolder", sdSubDir}}) {
    SCOPED_TRACE(c.Name);
    PyFtpServer server;
    ASSERT_GT(server.Port(), 0);
    HostFixture f;
    RunTask t(f, "kept");
    t.task.BuFtp = true;
    t.task.FtpPar = TestServerParams(server.Port(), "/backup");
    t.task.SyncMode = 1;
    t.task.SyncFiles = true;
    t.task.SyncSec.DirMode = c.Mode;
    t.task.SyncSec.DirPrefix = "old-";
    t.task.SyncSec.DirSuffix.clear();
    t.task.SyncSec.FileSuffix = "old";
    ASSERT_TRUE(t.Save());
    const QString root = server.Root(), d = root + "/backup";
    TestEnv::writeFile(d + "/a.txt", "alpha\n");
    TestEnv::writeFile(d + "/sub/b.dat", TestEnv::readFile(t.src + "/sub/b.dat"));
    TestEnv::writeFile(d + "/stale.txt", "gone at the source");
    TestEnv::writeFile(d + "/sub/old.dat", "gone too");
    TestEnv::writeFile(d + "/attic/x.txt", "a folder gone at the source");
    const QString copies = "old-" + TBackupJobSettings::FromProgram().SyncSuffix + "/";
    const QMap<QString, QString> expected =
        c.Mode == sdNone
            ? QMap<QString, QString>{{"/backup/stale.txt", "/backup/stale.old.txt"},
                                     {"/backup/sub/old.dat", "/backup/sub/old.old.dat"},
                                     {"/backup/attic", "/backup/old-attic"}}
            : QMap<QString, QString>{
                  {"/backup/stale.txt", "/backup/" + copies + "stale.old.txt"},
                  {"/backup/sub/old.dat", "/backup/sub/" + copies + "old.old.dat"},
                  {"/backup/attic", "/backup/old-attic"}};
    const QMap<QString, QByteArray> contentBefore = TestEnv::filesBelow(d);
    const QMap<QString, QString> serverBefore = TreeState(root);

    SimulateInEditor(f, t.file);
    EXPECT_EQ(TreeState(root), serverBefore);
    const QString log = LogOf(t);
    EXPECT_EQ(ListedMoves(log).join('\n').toStdString(), Moves(expected).join('\n').toStdString())
        << log.toStdString();
    EXPECT_FALSE(log.contains("ould be deleted")) << log.toStdString();
    EXPECT_TRUE(log.contains("0 deleted, 3 moved to synchronisation copies")) << log.toStdString();

    // The run moves what the simulation listed, to where it said.
    StartInEditor(f, t.file, nullptr);
    const QString runLog = LogOf(t);
    for (auto it = expected.begin(); it != expected.end(); ++it) {
      EXPECT_FALSE(QFileInfo::exists(root + it.key()))
          << it.key().toStdString() << runLog.toStdString();
      EXPECT_TRUE(QFileInfo::exists(root + it.value()))
          << it.value().toStdString() << runLog.toStdString();
    }
    EXPECT_EQ(TestEnv::readFile(root + expected.value("/backup/stale.txt")),
              contentBefore.value("stale.txt"));
    EXPECT_EQ(TestEnv::readFile(root + expected.value("/backup/attic") + "/x.txt"),
              contentBefore.value("attic/x.txt"));
  }
}

// The simulation's summary counts files, as the run's does: a folder the
// synchronisation takes away or moves to its copy counts the files in it,
// a folder it empties counts none. On a folder and on a server, deleting
// and keeping synchronisation copies, the simulation's count is then the
// run's "Synchronization: N files deleted".
TEST(EditorRunUi, SimulationCountsTheFilesTheRunDeletes) {
  struct Case {
    const char *Name;
    bool Server, Copies;
  };
  const Case cases[] = {{"folder, deleted", false, false},
                        {"folder, synchronisation copies", false, true},
                        {"server, deleted", true, false},
                        {"server, synchronisation copies", true, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    PyFtpServer server;
    ASSERT_GT(server.Port(), 0);
    HostFixture f;
    RunTask t(f, "counted");
    t.dest = TestEnv::makeTempDir("counted-backup");
    t.task.Destination = t.dest;
    if (c.Server) {
      t.task.BuFtp = true;
      t.task.FtpPar = TestServerParams(server.Port(), "/backup");
    }
    t.task.SyncMode = 1;
    t.task.EmptyDirs = true;
    t.task.SyncFiles = c.Copies;
    t.task.SyncSec.DirMode = sdNone;
    t.task.SyncSec.DirPrefix = "old-";
    t.task.SyncSec.DirSuffix.clear();
    t.task.SyncSec.FileSuffix = "old";
    ASSERT_TRUE(QDir().mkpath(t.src + "/half"));
    ASSERT_TRUE(t.Save());
    // A file, a folder of three files and a file of a folder the source
    // still has (which deleting empties) that the source no longer has.
    const QString d = c.Server ? server.Root() + "/backup" : t.dest;
    TestEnv::writeFile(d + "/stale.txt", "gone at the source");
    for (const char *name : {"/attic/x.txt", "/attic/deep/y.txt", "/attic/deep/z.txt"})
      TestEnv::writeFile(d + name, "a folder gone at the source");
    TestEnv::writeFile(d + "/half/old.txt", "gone too");

    SimulateInEditor(f, t.file);
    const QString log = LogOf(t);
    const QRegularExpressionMatch counts =
        QRegularExpression(
            "Simulation: \\d+ files would be copied, \\d+ replaced \\([^)]+\\), "
            "(\\d+) deleted(?:, (\\d+) moved to synchronisation copies)?")
            .match(log);
    ASSERT_TRUE(counts.hasMatch()) << log.toStdString();
    EXPECT_EQ(counts.captured(1).toInt(), c.Copies ? 0 : 5) << log.toStdString();
    EXPECT_EQ(counts.captured(2).toInt(), c.Copies ? 5 : 0) << log.toStdString();

    StartInEditor(f, t.file, nullptr);
    const QString runLog = LogOf(t);
    EXPECT_TRUE(runLog.contains("Synchronization: 5 files deleted")) << runLog.toStdString();
    EXPECT_EQ(QFileInfo::exists(d + "/half"), c.Copies) << runLog.toStdString();
    EXPECT_FALSE(QFileInfo::exists(d + "/attic")) << runLog.toStdString();
  }
}

// On a server the run takes away, after each entry, the folders below the
// entry's folder that are left empty (the deepest first) where the task
// deletes empty folders, also those no synchronisation reaches; a folder
// synchronisation took away already is not taken again. The simulation
// lists them; the real run then deletes exactly what was listed.
TEST(EditorRunUi, SimulationOfAnFtpBackupListsTheEmptyFoldersTheRunRemoves) {
  struct Case {
    const char *Name;
    qint32 SyncMode;
    QStringList Expected;  // of the entry's server folder D
  };
  const QStringList copied = {"copied D/a.txt", "copied D/sub/b.dat"};
  const Case cases[] = {
      {"no synchronisation", 0,
       copied + QStringList{"deleted folder D/empty", "deleted folder D/deep/inner",
                            "deleted folder D/deep"}},
      {"synchronisation", 1,
       copied + QStringList{"deleted D/half/old.txt", "deleted folder D/half",
                            "deleted folder D/empty", "deleted folder D/deep"}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    PyFtpServer server;
    ASSERT_GT(server.Port(), 0);
    HostFixture f;
    RunTask t(f, "tidy");
    t.task.BuFtp = true;
    t.task.FtpPar = TestServerParams(server.Port(), "/backup");
    // A folder of its own for the entry (named by its source).
    t.task.DestMode = 3;
    t.task.EmptyDirs = true;
    t.task.SyncMode = c.SyncMode;
    ASSERT_TRUE(QDir().mkpath(t.src + "/half"));
    ASSERT_TRUE(t.Save());
    const QString d = server.Root() + "/backup/tidy";
    for (const char *folder : {"/empty", "/deep/inner", "/sub"})
      ASSERT_TRUE(QDir().mkpath(d + folder));
    TestEnv::writeFile(d + "/half/old.txt", "gone at the source");
    SimulateThenRunOnServer(f, t, server, "/backup/tidy", c.Expected);
  }
}
