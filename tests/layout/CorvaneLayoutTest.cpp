// The windows of Corvane as the program composes them (CorvaneProgramWindows,
// the window library's entry that main() loads, with the parts it wires),
// each at its default size, in the light and the dark look: no text cut
// short, none too faint, no window larger than the screen (LayoutCheck).
// CTest runs it on a 1366 x 768 screen and on a 2732 x 1536 one at
// QT_SCALE_FACTOR=2.

#include "LayoutTestSupport.h"

#include "BackupForm.h"
#include "FtpTestHelpers.h"
#include "LogDialog.h"
#include "MainWindow.h"
#include "ProgramEnd.h"
#include "ProgramInit.h"
#include "ProgramMain.h"
#include "ProgressWindow.h"
#include "ShowMessageDlg.h"
#include "StartDialog.h"
#include "TestEnv.h"
#include "Wizard.h"

#include <QDir>
#include <QComboBox>
#include <QGroupBox>
#include <QHostAddress>
#include <QListWidget>
#include <QSpinBox>
#include <QTcpServer>

using LayoutTest::FaultsOfModal;

namespace {

// The program's windows on a settings file of their own, with one backup
// task in the list.
struct ProgramFixture {
  explicit ProgramFixture(bool Dark) {
    LayoutTest::UseBuildProgramDir();
    dir = TestEnv::makeTempDir("layout");
    tasks = dir + "/tasks/";
    QDir().mkpath(dir + "/Documents");
    TestEnv::writeFile(
        tasks + "Documents daily.buj",
        ("[Global]\nDestination=" + dir +
         "/backup/\nNote=Letters and notes\nDirCount=1\n[Dir000]\nSource=" + dir + "/Documents\n")
            .toUtf8());
    ini = dir + "/Corvane.ini";
    TestEnv::writeFile(
        ini, ("[Config]\nTaskCount=16\nJobDir=" + tasks +
              // A comment line under the task.
              "\n[MyBackup]\nCount=2\nTask0=Documents daily.buj\nTask1=&==> removable drives\n"
              // Two automatic backups of it: one on, one off.
              "[AutoTask0]\nName=" +
              tasks +
              "Documents daily.buj\nMode=3\nWeekDay=543\n"
              "[AutoTask1]\nName=" +
              tasks + "Documents daily.buj\nMode=0\n")
                 .toUtf8());
    // In the order of the program: the frame, the window, then the
    // settings (the window sets their default size first).
    TSettingsLocation location;
    location.AppPfad = location.SettingsDir = dir + "/";
    location.IniName = ini;
    location.IniLoc = ilCommand;
    TStartOptions options;
    options.UseDarkMode = Dark;
    frame = CreateProgramFrame(0, options, location);
    windows.reset(CorvaneProgramWindows());
    windows->MakeWindow(frame);
    // The settings file fills the automatic backups' slots, as at a start.
    ConnectAutoTaskSlots(frame);
    frame.Settings.LoadFromIni(ini);
    window = dynamic_cast<MainWindow *>(&windows->Ui());
    end = std::make_unique<TProgramEnd>(frame, *window, runs);
    window->Attach(end.get(), nullptr, runs);
    window->InitWindow();
    window->ShowMainWindow(0, QString());
  }
  ~ProgramFixture() {
    windows->DestroyWindow();
    end.reset();
  }

  QString dir, tasks, ini;
  TProgramFrame frame;
  TStartRuns runs;
  std::unique_ptr<TProgramWindows> windows;
  MainWindow *window = nullptr;
  std::unique_ptr<TProgramEnd> end;
};

// The mail settings as a user fills them in to try them, then "Test": the
// status window while the mail goes out, the delivery status (the server
// refuses: a port nobody listens on) and its protocol log.
QStringList MailTestFaults(QWidget *Mail, const QString &Look) {
  QTcpServer closed;
  closed.listen(QHostAddress::LocalHost);
  const int port = closed.serverPort();
  closed.close();
  const auto text = [Mail](const char *Name, const QString &Text) {
    if (auto *box = Mail->findChild<QComboBox *>(QLatin1String(Name))) box->setEditText(Text);
  };
  text("edServer", QStringLiteral("127.0.0.1"));
  text("edSender", QStringLiteral("backup@example.org"));
  if (auto *p = Mail->findChild<QSpinBox *>(QStringLiteral("edPort"))) p->setValue(port);
  if (auto *list = Mail->findChild<QListWidget *>(QStringLiteral("lbRecipients")))
    list->addItem(QStringLiteral("joe@example.org"));
  QStringList faults;
  faults << LayoutTest::FaultsOfShown(
      QStringLiteral("mail settings > sending status"), Look, "TStatusWindow", [&] {
        faults << LayoutTest::FaultsOfControls(
            Mail,
            {{QStringLiteral("mail settings > delivery status"),
              QStringLiteral("btnTest"),
              "TMailTestDialog",
              nullptr,
              {},
              {{QStringLiteral("protocol log"), QStringLiteral("btnShow")}}}},
            Look);
      });
  return faults;
}

// The FTP settings filled in as a user logs in to Server.
void LogInTo(QWidget *Ftp, const PyFtpServer &Server) {
  if (auto *host = Ftp->findChild<QComboBox *>(QStringLiteral("edServer")))
    host->setEditText(QStringLiteral("127.0.0.1"));
  if (auto *port = Ftp->findChild<QSpinBox *>(QStringLiteral("edtPort")))
    port->setValue(Server.Port());
  if (auto *user = Ftp->findChild<QComboBox *>(QStringLiteral("edUsername")))
    user->setEditText(QStringLiteral("user"));
  DialogDriver::OnNextModal([](QWidget *Password) {
    DialogDriver::Type(Password, QStringLiteral("secret"));
    DialogDriver::Key(Password, Qt::Key_Return);
  });
  if (auto *set = Ftp->findChild<QAbstractButton *>(QStringLiteral("bbPassword"))) set->click();
}

class CorvaneLayout : public LayoutTest::Looks {};

}  // namespace

TEST_P(CorvaneLayout, MainWindowOnEveryPage) {
  ProgramFixture f(Dark());
  ASSERT_NE(f.window, nullptr);
  // Its pages are the pages of its stack: the check shows each in turn.
  Report(LayoutCheck::LayoutFaults(f.window, QStringLiteral("main window"), Look()));
}

TEST_P(CorvaneLayout, TaskEditor) {
  ProgramFixture f(Dark());
  Report(FaultsOfModal<QDialog>(QStringLiteral("task editor"), Look(), [&] {
    f.window->Parts.EditBackupTask(f.tasks + "Documents daily.buj");
  }));
}

TEST_P(CorvaneLayout, Preferences) {
  ProgramFixture f(Dark());
  Report(FaultsOfModal<QDialog>(QStringLiteral("preferences"), Look(),
                                [&] { f.window->Parts.EditSettings(0); }));
}

TEST_P(CorvaneLayout, Wizard) {
  ProgramFixture f(Dark());
  TBackupTask task;
  Report(FaultsOfModal<QDialog>(QStringLiteral("wizard"), Look(), [&] { ShowWizardDialog(task); }));
}

TEST_P(CorvaneLayout, ToolWindows) {
  ProgramFixture f(Dark());
  QStringList faults;
  const QString backup = f.tasks + "Documents daily.buj";
  faults << FaultsOfModal<QDialog>(QStringLiteral("restore window"), Look(), [&] {
    f.window->Parts.NewToolTask(TToolKind::Restore, backup);
  });
  faults << FaultsOfModal<QDialog>(QStringLiteral("verify window"), Look(),
                                   [&] { f.window->Parts.NewToolTask(TToolKind::Verify, backup); });
  faults << FaultsOfModal<QDialog>(QStringLiteral("clean-up window"), Look(), [&] {
    f.window->Parts.NewToolTask(TToolKind::Cleanup, backup);
  });
  Report(faults);
}

TEST_P(CorvaneLayout, StartQuestionsAndSmallDialogs) {
  ProgramFixture f(Dark());
  QStringList faults;
  faults << FaultsOfModal<QDialog>(QStringLiteral("first start question"), Look(),
                                   [&] { f.window->AskFirstStart(); });
  faults << FaultsOfModal<QDialog>(QStringLiteral("start dialog"), Look(), [&] {
    ShowStartDialog(QStringLiteral("Corvane"), f.tasks + "Documents daily.buj", f.ini);
  });
  qint32 mode = 1;
  QString name;
  faults << FaultsOfModal<QDialog>(QStringLiteral("log settings"), Look(),
                                   [&] { ShowLogDialog(QPoint(-1, -1), lkBackup, mode, name); });
  Report(faults);
}

TEST_P(CorvaneLayout, ProgressWindow) {
  ProgramFixture f(Dark());
  ProgressWindow *progress = f.window->StatusWindow();
  ASSERT_NE(progress, nullptr);
  progress->ShowProgress(nullptr, QStringLiteral("Backup task: Documents daily"),
                         QStringLiteral("Destination"), f.dir + "/backup", TProgressOptions(), 0,
                         false, false);
  Report(LayoutCheck::LayoutFaults(progress, QStringLiteral("progress window"), Look()));
  progress->CloseStatus();
}

// The dialogs the main window's menus open.
TEST_P(CorvaneLayout, DialogsOfTheMainWindow) {
  ProgramFixture f(Dark());
  Report(LayoutTest::FaultsOfControls(
      f.window,
      {{QStringLiteral("version info"), QStringLiteral("pmiVersion")},
       {QStringLiteral("delete old log files"), QStringLiteral("pmiDeleteLogs")},
       {QStringLiteral("utility programs"), QStringLiteral("pmiUtilities")},
       {QStringLiteral("delete task files"), QStringLiteral("pmiDelete")}},
      Look()));
}

// The alternating schedule of an automatic backup, on its page.
TEST_P(CorvaneLayout, ScheduleOfAnAutomaticBackup) {
  ProgramFixture f(Dark());
  f.window->ShowMainPage(piAutoBackup);
  // The page as the window shows it, with the list of coming backups.
  QStringList faults =
      LayoutCheck::LayoutFaults(f.window, QStringLiteral("backup schedules"), Look());
  faults << LayoutTest::FaultsOfControls(
      f.window, {{QStringLiteral("alternating schedule"), QStringLiteral("bbAltSched")}}, Look());
  Report(faults);
}

// "Check for update" without a network: the status window while it asks,
// then what it tells (the server cannot be reached, or what it answered).
TEST_P(CorvaneLayout, UpdateCheck) {
  ProgramFixture f(Dark());
  QStringList faults;
  bool told = false;
  faults << LayoutTest::FaultsOfShown(
      QStringLiteral("update check status"), Look(), "TStatusWindow", [&] {
        const bool shown = LayoutTest::InModal(
            [&] {
              faults << LayoutTest::Activate(f.window, QStringLiteral("pmiCheckUpdate"));
              // The answer comes once the check has ended.
              if (!QTest::qWaitFor([&] { return told; }, 60000)) return;
            },
            [&](QWidget *Answer) {
              told = true;
              faults << LayoutCheck::LayoutFaults(Answer, QStringLiteral("update check"), Look());
            });
        if (!shown) faults << QStringLiteral("update check: no answer shown");
      });
  faults.removeAll(QString());
  Report(faults);
}

// The dialogs the task editor's buttons and menus open: those of the
// directories and settings pages, then those of the options page.
TEST_P(CorvaneLayout, DialogsOfTheTaskEditor) {
  ProgramFixture f(Dark());
  PyFtpServer server;
  ASSERT_GT(server.Port(), 0);
  QDir(server.Root()).mkpath(QStringLiteral("backups/daily"));
  const auto edit = [&] { f.window->Parts.EditBackupTask(f.tasks + "Documents daily.buj"); };
  QStringList faults = LayoutTest::FaultsInside(
      QStringLiteral("task editor"), Look(), edit,
      {{QStringLiteral("file filter"), QStringLiteral("FilterBtn")},
       {QStringLiteral("time comparison"), QStringLiteral("btnCompare")},
       {QStringLiteral("drive identifier"), QStringLiteral("bbDriveId")},
       {QStringLiteral("folder filter"), QStringLiteral("EditDirFilterBtn")},
       {QStringLiteral("version info"), QStringLiteral("HelpVersionItem")},
       {QStringLiteral("desktop shortcut"), QStringLiteral("ShortcutItem")},
       // The directory on the server is chosen from the listing of a
       // server on this computer.
       {QStringLiteral("FTP settings"),
        QStringLiteral("rbFtp"),
        nullptr,
        nullptr,
        [&](QWidget *Ftp) { LogInTo(Ftp, server); },
        {{QStringLiteral("FTP proxy"), QStringLiteral("cbProxy")},
         {QStringLiteral("FTP directory"), QStringLiteral("btnDir"), "TFtpDirDialog"}}}});
  // On the options page, ticking a box opens its settings.
  faults << LayoutTest::FaultsInside(
      QStringLiteral("task editor"), Look(), edit,
      {{QStringLiteral("security copy names"), QStringLiteral("KeepBakCB")},
       {QStringLiteral("mail settings"), QStringLiteral("cbMail"), nullptr, nullptr,
        [&](QWidget *Mail) { faults << MailTestFaults(Mail, Look()); }},
       {QStringLiteral("external programs"), QStringLiteral("ExtBtn")}},
      [](QWidget *Editor) {
        auto *form = qobject_cast<TBackupForm *>(Editor);
        ASSERT_NE(form, nullptr);
        form->ShowMainPage(mpOptions);
      });
  // Synchronisation chosen first: then renamed copies can be kept.
  faults << LayoutTest::FaultsInside(
      QStringLiteral("task editor"), Look(), edit,
      {{QStringLiteral("sync copy names"), QStringLiteral("KeepSyncCB")}}, [](QWidget *Editor) {
        auto *form = qobject_cast<TBackupForm *>(Editor);
        ASSERT_NE(form, nullptr);
        form->ShowMainPage(mpOptions);
        auto *sync = Editor->findChild<QComboBox *>(QStringLiteral("cbSync"));
        ASSERT_NE(sync, nullptr);
        // As the user picks it from the list, and says yes to what it
        // does at the destination.
        DialogDriver::OnNext<TShowMsgDialog>(
            [](TShowMsgDialog *Box) { DialogDriver::Answer(Box, QStringLiteral("&Yes")); });
        sync->setCurrentIndex(1);
        emit sync->activated(1);
      });
  Report(faults);
}

// The dialogs the restore, verify and clean-up windows' buttons open.
TEST_P(CorvaneLayout, DialogsOfTheToolWindows) {
  ProgramFixture f(Dark());
  const QString backup = f.tasks + "Documents daily.buj";
  QStringList faults = LayoutTest::FaultsInside(
      QStringLiteral("restore window"), Look(),
      [&] { f.window->Parts.NewToolTask(TToolKind::Restore, backup); },
      {{QStringLiteral("restore file filter"), QStringLiteral("FilterBtn")},
       {QStringLiteral("restore security copies"), QStringLiteral("btnBakCopies")},
       {QStringLiteral("restore drive identifier"), QStringLiteral("bbtDriveId")},
       {QStringLiteral("restore password"), QStringLiteral("bbPassword")},
       {QStringLiteral("restore log settings"), QStringLiteral("btnLog")},
       {QStringLiteral("restore mail settings"), QStringLiteral("btnMail")},
       {QStringLiteral("restore FTP settings"), QStringLiteral("rbFtp")}},
      [](QWidget *Window) {
        // Security copies taken into account: their settings can be edited.
        auto *copies = Window->findChild<QGroupBox *>(QStringLiteral("gbBakFiles"));
        ASSERT_NE(copies, nullptr);
        // As the click on its title box: ticked, then told.
        copies->setChecked(true);
        emit copies->clicked(true);
      });
  faults << LayoutTest::FaultsInside(
      QStringLiteral("verify window"), Look(),
      [&] { f.window->Parts.NewToolTask(TToolKind::Verify, backup); },
      {{QStringLiteral("verify drive identifier"), QStringLiteral("bbtDriveId")},
       {QStringLiteral("verify password"), QStringLiteral("btnPassword")},
       {QStringLiteral("verify log settings"), QStringLiteral("btLog")},
       {QStringLiteral("verify mail settings"), QStringLiteral("cbMail")}});
  faults << LayoutTest::FaultsInside(
      QStringLiteral("clean-up window"), Look(),
      [&] { f.window->Parts.NewToolTask(TToolKind::Cleanup, backup); },
      {{QStringLiteral("clean-up drive identifier"), QStringLiteral("bbtDriveId")},
       {QStringLiteral("clean-up log settings"), QStringLiteral("btLog")},
       // Only some types: their list is asked for.
       {QStringLiteral("clean-up file types"), QStringLiteral("cbIncludeTypes")}});
  Report(faults);
}

// The dialogs the preferences open.
TEST_P(CorvaneLayout, DialogsOfThePreferences) {
  ProgramFixture f(Dark());
  Report(LayoutTest::FaultsInside(
      QStringLiteral("preferences"), Look(), [&] { f.window->Parts.EditSettings(0); },
      {{QStringLiteral("settings password"), QStringLiteral("bbPassword")},
       {QStringLiteral("file type"), QStringLiteral("btnAdd")}}));
}

CV_LAYOUT_LOOKS(CorvaneLayout);
