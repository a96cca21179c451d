// The main window of CvRestore (offscreen): the command line, restoring
// selected files, zip archives shown as folders, opening a file, hosted
// pages and the file associations.
#include "CvRestoreTestHelpers.h"
#include "FileAssociations.h"
#include "HeaderDamage.h"
#include "IconButtons.h"
#include "RestoreMainWindow.h"
#include "SelectDlg.h"
#include "SvgIconList.h"

#include "InitProg.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTreeWidget>

#include <sys/stat.h>

using namespace TestEnv;

namespace {

// A window with folders of its own under one temporary folder, whose questions and messages are
// answered by the fixture. The hooks write what they are told into the lists below, so a test can
// run without a user and compare the texts afterwards. Args, Passwords and ConfirmAnswer are the
// inputs; set Args before Open, since the constructor of the window reads them.
struct WindowFixture {
  explicit WindowFixture(const QStringList &Args = {}) {
    Dir = makeTempDir("win");
    Bak = Dir + "/bak";
    Out = Dir + "/out";
    QDir().mkpath(Bak);
    // The slash at the end is needed: file names are appended to this folder directly, as Log
    // does.
    Paths.SettingsDir = Dir + "/settings/";
    Paths.UserPath = Dir;
    this->Args = Args;
  }
  RestoreMainWindow &Open() {
    // The new window is built before the assignment destroys the one before it. Whatever the next
    // window should find in the settings must therefore be saved explicitly first, and a reference
    // from an earlier Open is dead afterwards.
    W = std::make_unique<RestoreMainWindow>(Args, Paths);
    auto &ui = W->Ui;
    ui.Error = [this](const QString &Text) { Messages << "error: " + Text; };
    ui.Info = [this](const QString &Text) { Messages << "info: " + Text; };
    ui.Confirm = [this](const QString &Text) {
      Messages << "confirm: " + Text;
      return ConfirmAnswer;
    };
    ui.Password = [this](const QString &, QByteArray &Password) {
      // An empty list stands for Cancel in the password dialogue. Each question uses up one
      // password, so the number queued also limits how often a run may ask.
      if (Passwords.isEmpty()) return false;
      Password = Passwords.takeFirst();
      return true;
    };
    ui.Summary = [this](const QString &Text, bool Errors, const QStringList &Details, bool) {
      Summaries << (Errors ? "errors: " : "ok: ") + Text;
      // Holds the details of the latest summary only, while Summaries collects them all.
      Details_ = Details;
      return false;
    };
    // Reports success without starting anything; the command is kept as one line, program first.
    ui.Launch = [this](const QString &Program, const QStringList &Args) {
      Launched << Program + " " + Args.join(' ');
      return true;
    };
    ui.ShowLog = [](const QString &) {};
    // Set after construction, so it replaces any target the window has loaded from its settings.
    W->cbTarget->setEditText(Out);
    return *W;
  }
  QString Log() const { return QString::fromUtf8(readFile(Paths.SettingsDir + "CvRestore.log")); }

  QString Dir, Bak, Out;
  TRestorePaths Paths;
  QStringList Args;
  std::unique_ptr<RestoreMainWindow> W;
  QStringList Messages, Summaries, Details_, Launched;
  QList<QByteArray> Passwords;
  bool ConfirmAnswer = true;
};

// Writes the original beside the backup folder, not into it, so that the window lists only the
// backups made from it.
QString Source(const QString &Dir, const QString &Name, const QByteArray &Data) {
  const QString path = Dir + "/src/" + Name;
  writeFile(path, Data);
  return path;
}

}  // namespace

TEST(RestoreMainWindow, CommandLineChoosesPageFolderAndFiles) {
  WindowFixture f;
  const QString gz = MakeBackup(Source(f.Dir, "a.txt", "a"), f.Bak, Form::Gz);
  MakeBackup(Source(f.Dir, "b.txt", "b"), f.Bak, Form::Gz);
  // A stored mode of "whole directory" is overridden by any argument.
  writeFile(f.Paths.SettingsDir + "CvRestore.ini", "[Config]\nMode=1\n");
  {
    f.Args = {"-path:" + f.Bak};
    RestoreMainWindow &w = f.Open();
    EXPECT_TRUE(w.rbFiles->isChecked());
    EXPECT_EQ(w.SourceFolder(), f.Bak);
    EXPECT_EQ(w.fShellListView->topLevelItemCount(), 2);
  }
  {
    // No path is given here: the switch alone selects the directory mode.
    f.Args = {"-dir"};
    EXPECT_TRUE(f.Open().rbDirs->isChecked());
  }
  {
    // A bare file name opens the folder of that file and selects it there, so only one of the two
    // backups is marked.
    f.Args = {gz};
    RestoreMainWindow &w = f.Open();
    EXPECT_TRUE(w.rbFiles->isChecked());
    EXPECT_EQ(w.SelectedFiles(), QStringList{"a.txt.gz"});
    EXPECT_FALSE(w.ZipPageActive());
  }
  {
    // The stored mode 1 is still in the settings file, yet the switch brings up the zip page.
    f.Args = {"-zip", "-path:" + f.Bak};
    EXPECT_TRUE(f.Open().ZipPageActive());
  }
}

TEST(RestoreMainWindow, SelectedFilesRestoreWithSummaryLogAndOneErrorOfThree) {
  WindowFixture f;
  MakeBackup(Source(f.Dir, "a.txt", "alpha"), f.Bak, Form::Gze, "pw");
  MakeBackup(Source(f.Dir, "b.txt", "beta"), f.Bak, Form::Gz);
  MakeBackup(Source(f.Dir, "c.txt", "gamma"), f.Bak, Form::Enc, "pw");
  f.Args = {"-path:" + f.Bak};
  RestoreMainWindow &w = f.Open();
  w.GzUnPackCB->setChecked(true);
  w.cbDecrypt->setChecked(true);
  w.rbOverwriteAll->setChecked(true);
  // "b.txt" cannot be written: a folder with a file in it stands there.
  writeFile(f.Out + "/b.txt/keep", "x");
  w.fShellListView->selectAll();
  // One password for two encrypted files, "a.txt.gze" and "c.txt.enc". The run must remember it: a
  // second question would find the list empty and count as Cancel.
  f.Passwords << "pw";
  w.RestoreClicked();
  EXPECT_EQ(readFile(f.Out + "/a.txt"), "alpha");
  EXPECT_EQ(readFile(f.Out + "/c.txt"), "gamma");
  ASSERT_EQ(f.Summaries, QStringList{"errors: 2 files copied - 1 errors"});
  // One failed file gives two lines: the heading with the backup's full name, then a line for the
  // cause.
  ASSERT_EQ(f.Details_.size(), 2);
  EXPECT_EQ(f.Details_[0], "Error restoring file: " + f.Bak + "/b.txt.gz");
  const QString log = f.Log();
  EXPECT_TRUE(log.contains("  Restore: " + f.Out + "/a.txt to " + f.Out + "/"))
      << log.toStdString();
  // The log counts against all the files selected, the summary gives copies and errors: 3 files, 2
  // copied, 1 error.
  EXPECT_TRUE(log.contains("2 of 3 files restored (1 error)")) << log.toStdString();
  EXPECT_EQ(log.count("==> End: "), 1);
  EXPECT_EQ(w.btRestore->text(), "Restore");
  // The password must not outlive the run in memory that the window still holds.
  EXPECT_TRUE(w.Run().CryptPwd.isEmpty());
}

// A packed backup whose header cannot be read, restored through the window:
// an error of the run, and nothing written in its place; the good file
// beside it comes back. (The window lists a zip archive as a folder, never
// as a file to restore: CvRestoreRun has the damaged one-entry zip.)
TEST(RestoreMainWindow, DamagedHeaderIsAnErrorOfTheRun) {
  // Every pair of form and damage gets a fresh fixture, so no output, log or password of one round
  // can hide a failure in the next.
  for (const Form form : {Form::Gz, Form::Gze, Form::Enc}) {
    for (const HeaderDamage &damage : HeaderDamages) {
      SCOPED_TRACE(std::to_string(int(form)) + ", " + damage.Name);
      WindowFixture f;
      const QString backup = MakeBackup(Source(f.Dir, "a.txt", QByteArray(5000, 'a')), f.Bak, form,
                                        form == Form::Gze || form == Form::Enc ? "pw" : "");
      // The damage is done in place after packing: name and extension stay valid, and the window
      // still lists the file and tries to restore it.
      writeFile(backup, damage.Damage(readFile(backup)));
      MakeBackup(Source(f.Dir, "b.txt", "beta"), f.Bak, Form::Gz);
      f.Args = {"-path:" + f.Bak};
      RestoreMainWindow &w = f.Open();
      w.GzUnPackCB->setChecked(true);
      w.cbDecrypt->setChecked(true);
      w.fShellListView->selectAll();
      f.Passwords << "pw";
      w.RestoreClicked();
      ASSERT_EQ(f.Summaries, QStringList{"errors: 1 files copied - 1 errors"})
          << f.Log().toStdString();
      QDir out(f.Out);
      // Hidden entries are listed too, so a partial or temporary file left under a dotted name
      // would also fail the test.
      EXPECT_EQ(out.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                QStringList{"b.txt"});
      EXPECT_EQ(readFile(f.Out + "/b.txt"), "beta");
    }
  }
}

TEST(RestoreMainWindow, CancelledPasswordEndsTheModeWithoutErrorReport) {
  WindowFixture f;
  MakeBackup(Source(f.Dir, "a.txt", "alpha"), f.Bak, Form::Gze, "pw");
  f.Args = {"-path:" + f.Bak};
  RestoreMainWindow &w = f.Open();
  w.GzUnPackCB->setChecked(true);
  w.fShellListView->selectAll();
  // No password was queued, so the dialogue reports Cancel at the first question.
  w.RestoreClicked();
  // A cancelled file is neither an error nor a success: the summary stays "ok" but counts 0 of 1.
  // The log still names the intended target, although no file is there.
  EXPECT_EQ(f.Summaries, QStringList{"ok: 0 of 1 files restored"});
  EXPECT_TRUE(f.Log().contains("  Restore: " + f.Out + "/a.txt to "));
  EXPECT_FALSE(QFileInfo::exists(f.Out + "/a.txt"));
}

TEST(RestoreMainWindow, ZipArchiveShownAsFolderRestoresEntriesBelowTheirFolders) {
  if (!haveProgram("zip")) GTEST_SKIP() << "zip missing";
  WindowFixture f;
  writeFile(f.Dir + "/z/docs/one.txt", "one");
  writeFile(f.Dir + "/z/docs/two.txt", "two");
  // Run inside "z", so the entries are stored as "docs/one.txt" and "docs/two.txt" without the
  // temporary path.
  ASSERT_EQ(run("zip", {"-qr", f.Bak + "/arc.zip", "docs"}, {}, 60000, f.Dir + "/z").exitCode, 0);
  // The path goes on past the archive into a folder stored in it, which the window must open like
  // a real one.
  f.Args = {"-path:" + f.Bak + "/arc.zip/docs"};
  RestoreMainWindow &w = f.Open();
  EXPECT_EQ(w.SourceFolder(), f.Bak + "/arc.zip/docs");
  ASSERT_EQ(w.fShellListView->topLevelItemCount(), 2);
  w.fShellListView->selectAll();
  w.RestoreClicked();
  // Although the view already stands in "docs", the files land below "docs" in the target: the
  // entry's whole path inside the archive counts, not the part below the folder shown.
  EXPECT_EQ(readFile(f.Out + "/docs/one.txt"), "one");
  EXPECT_EQ(readFile(f.Out + "/docs/two.txt"), "two");
  EXPECT_EQ(f.Summaries, QStringList{"ok: 2 of 2 files restored"});
  EXPECT_TRUE(f.Log().contains("Restore files from zip archive: " + f.Bak + "/arc.zip"));
}

TEST(RestoreMainWindow, OpenedFileComesFromThePrivateFolderAndNeverRunsUnasked) {
  WindowFixture f;
  const QString script = Source(f.Dir, "tool.sh", "#!/bin/sh\necho hi\n");
  ::chmod(QFile::encodeName(script).constData(), 0755);
  MakeBackup(script, f.Bak, Form::Gz);
  MakeBackup(Source(f.Dir, "note.txt", "text"), f.Bak, Form::Gz);
  f.Args = {"-path:" + f.Bak};
  RestoreMainWindow &w = f.Open();
  w.GzUnPackCB->setChecked(true);
  const QString temp = w.TempDir();
  ASSERT_FALSE(temp.isEmpty());
  // Qt keeps the rights in hex digits, 0x0070 for the group and 0x0007 for others, so this mask
  // covers everyone but the owner.
  EXPECT_EQ(QFileInfo(temp).permissions() & 0x0077, 0) << "private to the user";
  // Selects the one row with this name and opens it. The old selection is cleared first, since the
  // tool works on whatever is selected.
  const auto open = [&](const QString &Name) {
    w.fShellListView->clearSelection();
    for (int i = 0; i < w.fShellListView->topLevelItemCount(); ++i)
      if (w.fShellListView->topLevelItem(i)->text(0) == Name)
        w.fShellListView->topLevelItem(i)->setSelected(true);
    return w.OpenSelectedFile();
  };
  EXPECT_EQ(open("note.txt.gz"), temp + "/note.txt");
  ASSERT_EQ(f.Launched, QStringList{"xdg-open " + temp + "/note.txt"});
  // Twice: opened again whatever the overwrite rule says.
  EXPECT_EQ(open("note.txt.gz"), temp + "/note.txt");
  EXPECT_EQ(f.Launched.size(), 2);
  f.ConfirmAnswer = false;
  // Refusing the question gives an empty path, and the count of launches below must stay at 2.
  EXPECT_EQ(open("tool.sh.gz"), "");
  EXPECT_EQ(f.Launched.size(), 2);
  EXPECT_TRUE(f.Messages.last().startsWith("confirm: \"tool.sh\" is a program or script"));
  // The original was made executable with 0755; that right must not be found on anything in the
  // private folder. The check also holds if no copy is there.
  EXPECT_FALSE(QFileInfo(temp + "/tool.sh").isExecutable());
  // Closing removes the copies; a link placed in the folder is removed, not followed.
  writeFile(f.Dir + "/outside/keep.txt", "keep");
  // The link leads to a folder with a file in it: a clean-up that entered links would delete
  // "keep.txt", which is read again below.
  QFile::link(f.Dir + "/outside", temp + "/link");
  // Closing empties the folder but the window object lives on. The folder itself is only required
  // to be gone after the reset below destroys the window.
  w.close();
  EXPECT_EQ(Below(temp), QStringList());
  EXPECT_EQ(readFile(f.Dir + "/outside/keep.txt"), "keep");
  f.W.reset();
  EXPECT_FALSE(QFileInfo::exists(temp));
}

TEST(RestoreMainWindow, HostedPageRunsItsModeAndTheRunEndsOnce) {
  WindowFixture f;
  RestoreMainWindow &w = f.Open();
  int calls = 0;
  auto *page = new QWidget;
  // The callback runs inside the RestoreClicked call below, so the run can be observed while it is
  // under way.
  w.SetZipPage(page, [&](TRestoreRun &Run, bool &) {
    ++calls;
    EXPECT_TRUE(Run.Restoring());
    // The target was typed without a slash at its end; the run adds it.
    EXPECT_EQ(Run.Target(), f.Out + "/");
    // Stop from within the mode (as the button does while it waits); a
    // further click before the mode returns starts nothing.
    w.RestoreClicked();
    // The first click inside the mode has cleared the running state. The second must not set it
    // again, or the mode would be entered while it is still on the stack.
    EXPECT_FALSE(Run.Restoring());
    w.RestoreClicked();
    EXPECT_FALSE(Run.Restoring());
    // Leaves the mode by an exception after it was stopped: the window must catch it, show its
    // text and still finish the run as usual.
    throw std::runtime_error("archive unreadable");
  });
  w.ShowZipPage(true);
  EXPECT_EQ(w.pcMain->currentWidget(), page);
  w.RestoreClicked();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(f.Messages, QStringList{"error: archive unreadable"});
  // Stop, exception and normal end all meet in this run, yet the closing line may be written only
  // once, and the button and mode choice must be usable again.
  EXPECT_EQ(f.Log().count("==> End: "), 1);
  EXPECT_EQ(w.btRestore->text(), "Restore");
  EXPECT_TRUE(w.bbDirMode->isEnabled());
}

TEST(RestoreMainWindow, SettingsAreKeptAcrossStarts) {
  WindowFixture f;
  {
    RestoreMainWindow &w = f.Open();
    w.cbResArchive->setChecked(true);
    w.ZipUnpackCB->setChecked(true);
    w.cbTarget->setEditText(f.Dir + "/elsewhere");
    // Needed here because the second Open builds its window before the first one is destroyed.
    w.SaveSettings();
  }
  RestoreMainWindow &w = f.Open();
  EXPECT_TRUE(w.cbResArchive->isChecked());
  EXPECT_TRUE(w.ZipUnpackCB->isChecked());
  // The list entry is checked, not the current text, because Open has just put its own target into
  // the edit field.
  EXPECT_EQ(w.cbTarget->itemText(0), f.Dir + "/elsewhere");
}

TEST(FileAssociations, WrittenIntoTheUserDataAndRemovedOnlyWhereTheyAreOurs) {
  const QString data = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
  const QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
  // Stops the test before anything is written if the data folder does not lie in the test's home.
  ASSERT_TRUE(data.startsWith(homeDir())) << "never the real home";
  // A choice of the user for another type, and one for ".gz" made before.
  writeFile(config + "/mimeapps.list",
            "[Default Applications]\ntext/plain=editor.desktop;\napplication/gzip=ark.desktop;\n");
  QString error;
  // A path with a space and quotes, to show that the command line is quoted correctly.
  ASSERT_TRUE(SetFileAssociations("/opt/my \"suite\"/CvRestore", error)) << error.toStdString();
  const QString desktop = data + "/applications/corvane-cvrestore.desktop";
  // With the C++ escapes undone, the file holds two backslashes before each inner quote. One
  // belongs to the quoting of the Exec argument; it is doubled because a backslash is itself an
  // escape character in desktop entry strings.
  EXPECT_TRUE(readFile(desktop).contains("Exec=\"/opt/my \\\\\"suite\\\\\"/CvRestore\" %f"));
  EXPECT_TRUE(QFileInfo::exists(data + "/mime/packages/corvane-cvrestore.xml"));
  // The desktop tools are optional: where one is missing, only its part of the test is left out.
  if (haveProgram("update-mime-database")) {
    EXPECT_TRUE(readFile(data + "/mime/globs2").contains("application/x-corvane-gze:*.gze"));
  }
  if (haveProgram("desktop-file-validate")) {
    const RunResult valid = run("desktop-file-validate", {desktop});
    EXPECT_EQ(valid.exitCode, 0) << valid.out.toStdString();
  }
  if (haveProgram("xdg-mime")) {
    for (const QString &type : RestoreMimeTypes()) {
      const RunResult q = run("xdg-mime", {"query", "default", type});
      EXPECT_EQ(q.out.trimmed(), "corvane-cvrestore.desktop") << type.toStdString();
    }
  }
  ASSERT_TRUE(RemoveFileAssociations(error)) << error.toStdString();
  EXPECT_FALSE(QFileInfo::exists(desktop));
  EXPECT_FALSE(QFileInfo::exists(data + "/mime/packages/corvane-cvrestore.xml"));
  const QString list = QString::fromUtf8(readFile(config + "/mimeapps.list"));
  EXPECT_FALSE(list.contains("corvane-cvrestore")) << list.toStdString();
  EXPECT_TRUE(list.contains("text/plain=editor.desktop;"));
  // The user's earlier choice for gzip must be in the list after the removal, not merely our own
  // entry gone.
  EXPECT_TRUE(list.contains("application/gzip=ark.desktop;"));
  // A desktop entry of the same name that is not ours stays.
  writeFile(desktop, "[Desktop Entry]\nType=Application\nName=Other\nExec=other %f\n");
  // Finding a foreign entry is no failure: the call succeeds and leaves the file alone.
  ASSERT_TRUE(RemoveFileAssociations(error));
  EXPECT_TRUE(QFileInfo::exists(desktop));
  // The data folder comes from the environment and not from a fixture, so the test clears up its
  // file itself.
  QFile::remove(desktop);
}

TEST(RestoreMainWindow, KeysSelectEveryFileOrNoneAndPauseToggles) {
  WindowFixture f;
  writeFile(f.Bak + "/a.txt", "a");
  writeFile(f.Bak + "/b.txt", "b");
  f.Args = {"-path:" + f.Bak};
  RestoreMainWindow &w = f.Open();
  QKeyEvent all(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
  // sendEvent delivers the key before it returns, so the selection can be checked at once.
  QApplication::sendEvent(&w, &all);
  EXPECT_EQ(w.SelectedFiles(), (QStringList{"a.txt", "b.txt"}));
  QKeyEvent none(QEvent::KeyPress, Qt::Key_N, Qt::ControlModifier);
  QApplication::sendEvent(&w, &none);
  EXPECT_EQ(w.SelectedFiles(), QStringList());

  // Pausing is possible only during a run, so the button is tested from inside the mode: the first
  // click pauses and offers "Continue", the second resumes and offers "Pause" again.
  w.SetDirectoryPage(new QWidget, [&](TRestoreRun &Run, bool &) {
    EXPECT_TRUE(w.btPause->isEnabled());
    w.PauseClicked();
    EXPECT_TRUE(Run.Paused());
    EXPECT_EQ(w.btPause->text(), "Continue");
    w.PauseClicked();
    EXPECT_FALSE(Run.Paused());
    EXPECT_EQ(w.btPause->text(), "Pause");
  });
  w.rbDirs->setChecked(true);
  w.SelectSourcePage(1);
  w.RestoreClicked();
  // The run is over once RestoreClicked returns, and with it the use of the button.
  EXPECT_FALSE(w.btPause->isEnabled());
}

TEST(RestoreMainWindow, SettingsOfThePreviousVersionAreTakenOver) {
  WindowFixture f;
  const QString previous = QDir(UserAppDataDir()).filePath("Corvane5/CvRestore.ini");
  writeFile(previous, "[Config]\nArchiveBit=1\nTimespan=7\n");
  // The fixture's own settings folder holds no file yet, so the values can only come from the
  // older one.
  RestoreMainWindow &w = f.Open();
  EXPECT_TRUE(w.cbResArchive->isChecked());
  EXPECT_EQ(w.CurrentOptions().DeltaTime, 7);
  // The new settings file exists right after the start, without a call of SaveSettings.
  EXPECT_TRUE(QFileInfo::exists(f.Paths.SettingsDir + "CvRestore.ini"));
  // This file lies outside the fixture's folder; left there, its values would turn up in the
  // windows of other tests.
  QFile::remove(previous);
}

TEST(RestoreMainWindow, SummaryBoxTakesTheViewLogChoice) {
  WindowFixture f;
  // Built directly and not through Open, which would replace the real summary box with the
  // recording hook.
  RestoreMainWindow w({}, f.Paths);
  for (const bool check : {true, false}) {
    // Summary shows a modal box and blocks, so the checks are queued first and find the box as the
    // active modal widget.
    QTimer::singleShot(0, [check] {
      auto *box = qobject_cast<TSelectDialog *>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->stCaption->text(), "1 of 1 files restored");
      EXPECT_EQ(box->cbOption->isChecked(), !check) << "starts with the last choice";
      box->cbOption->setChecked(check);
      // Its only button acknowledges: a tick, not the stop sign of Cancel.
      IconButton *ok = box->Buttons.last();
      EXPECT_EQ(ok->text(), "OK");
      ASSERT_TRUE(ok->Images() && ok->ImageIndex() >= 0);
      EXPECT_EQ(ok->Images()->IconName(ok->ImageIndex()), "ok");
      ok->click();
    });
    // The last argument is the choice the box starts with, the result the one it was left with.
    // Each round passes the opposite of what it ticks, so a box that merely returned its start
    // value would fail.
    EXPECT_EQ(w.Ui.Summary("1 of 1 files restored", false, {}, !check), check);
  }
}
