// The main window's commands around the preferences, offscreen: a settings
// folder of its own takes the configuration file and the settings file
// along, and the export and import of "CvSave.zip" through the menus' dialogs,
// with the imported settings shown and confirmed before they take effect.

#include "DialogDriverHelpers.h"
#include "IniFileUtils.h"
#include "InitProg.h"
#include "MainWindow.h"
#include "ProgramEnd.h"
#include "ProgramInit.h"
#include "ProgramSettings.h"
#include "ProgramUpdates.h"
#include "SelectDlg.h"
#include "SettingsCommands.h"
#include "SettingsDlg.h"
#include "SettingsExport.h"
#include "ShowMessageDlg.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QRadioButton>

using namespace DialogDriver;
using namespace TestEnv;

namespace {

// Runs the settings commands against a real main window whose settings, configuration and task
// files lie in a temporary folder. SetUp writes those files, points the program's globals at them
// and builds the frame, window, program end and commands, each from the ones before. The tests
// replace the choosers of folders and archives with callbacks and queue an answer for each dialog
// with OnNext before the call that opens it, since that call returns only after the dialogs are
// answered. Results are then read from the files on disk as well as from the globals.
class SettingsCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = makeTempDir("commands");
    tasks = dir + "/tasks/";
    writeFile(tasks + "Documents.buj", "[Global]\nmine\n");
    ini = dir + "/Corvane.ini";
    writeFile(ini, ("[Config]\nJobDir=" + tasks + "\n").toUtf8());
    // ConfigFileName outlives the fixture, so TearDown puts the old value back; otherwise later
    // tests would go on using a path in this temporary folder.
    savedConfig = ConfigFileName;
    ConfigFileName = dir + "/Corvane.cfg";
    // The 3 is a marker: the folder test reads it back with a default of 0, so only a file that
    // really came along can deliver it.
    writeFile(ConfigFileName, "[Updates]\nWeekDay=3\n");
    TSettingsLocation location;
    location.AppPfad = location.SettingsDir = dir + "/";
    location.IniName = ini;
    location.IniLoc = ilNormal;
    frame = CreateProgramFrame(0, TStartOptions(), location);
    frame.Settings.LoadFromIni(ini);
    ProgramSettings.Directories.IniLoc = ilNormal;
    SettingsFileName = ini;
    CurrentTaskDir = tasks;
    window = std::make_unique<MainWindow>(frame);
    end = std::make_unique<TProgramEnd>(frame, *window, TStartRuns());
    window->Attach(end.get(), nullptr, TStartRuns());
    window->InitWindow();
    updates = new TProgramUpdates(frame, window.get());
    commands = std::make_unique<TSettingsCommands>(*window, *updates);
  }
  void TearDown() override {
    // The commands were built on references to the window and the updates, so they go first. The
    // window goes before the program end because Attach gave it a bare pointer to that object.
    commands.reset();
    window.reset();
    end.reset();
    ConfigFileName = savedConfig;
  }

  // An archive of another computer: its settings name another task folder
  // and a utility program.
  QString ForeignArchive() {
    const QString other = dir + "/other/";
    writeFile(other + "tasks/Photos.buj", "[Global]\ntheirs\n");
    // JobDir names a folder that does not exist yet, not the one the archive is packed from, so
    // tasks found there can only come from the import. In App00 the caption stands before the bar
    // and the program after it.
    writeFile(other + "Corvane.ini",
              ("[Config]\nJobDir=" + dir +
               "/theirs/\n[Utilities]\nCount=1\nApp00=Cleaner|/usr/bin/true\n")
                  .toUtf8());
    const QString archive = other + "CvSave.zip";
    const TExportResult r = ExportSettingsArchive(archive, other + "Corvane.ini", other + "tasks/");
    EXPECT_EQ(r.Count, 1);
    // The archive name is captured by value because the callback is called after this function has
    // returned.
    commands->SelectImportArchive = [archive](QString &Archive) {
      Archive = archive;
      return true;
    };
    return archive;
  }

  QString dir, tasks, ini, savedConfig;
  TProgramFrame frame;
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<TProgramEnd> end;
  TProgramUpdates *updates = nullptr;
  std::unique_ptr<TSettingsCommands> commands;
};

}  // namespace

TEST_F(SettingsCommandsTest, SettingsFolderTakesItsFilesAlong) {
  const QString chosen = dir + "/elsewhere";
  QDir().mkpath(chosen);
  TPrefsDialog::SelectFolderFn = [&chosen](const QString &, const QString &, QString &Folder) {
    Folder = chosen;
    return true;
  };
  OnNext<TPrefsDialog>([](TPrefsDialog *d) {
    d->Folders[TPrefsDialog::fgIni].rbSelected->click();
    Click(d, "OKBtn");
  });
  EXPECT_TRUE(commands->EditSettings(ppDirectories));
  // The callback is static and holds a reference to the local folder name, so it must be removed
  // before this test ends.
  TPrefsDialog::SelectFolderFn = nullptr;
  EXPECT_EQ(SettingsFileName, chosen + "/Corvane.ini");
  EXPECT_EQ(ConfigFileName, chosen + "/Corvane.cfg");
  // The copy of the configuration file, with what the window saved since.
  EXPECT_EQ(TMemIniFile(ConfigFileName).ReadInteger("Updates", "WeekDay", 0), 3);
  // Only the settings move: JobDir still names the old task folder.
  EXPECT_EQ(TMemIniFile(SettingsFileName).ReadString("Config", "JobDir", ""), tasks);
  EXPECT_EQ(frame.Location.IniName, SettingsFileName);
  EXPECT_EQ(frame.Location.IniLoc, ilRegistry);
}

TEST_F(SettingsCommandsTest, ImportedSettingsAreConfirmedFirst) {
  const QString archive = ForeignArchive();
  const QByteArray before = readFile(ini);
  QString shown;
  OnNext<TShowMsgDialog>([&shown](TShowMsgDialog *Box) {
    shown = MessageText(Box);
    Answer(Box, "&No");
  });
  // The result is true although the answer was No, so it does not tell whether anything was
  // imported.
  EXPECT_TRUE(commands->ImportSettings(true));
  EXPECT_TRUE(shown.contains(dir + "/theirs/")) << shown.toStdString();
  EXPECT_TRUE(shown.contains("Cleaner: /usr/bin/true")) << shown.toStdString();
  // Declined: nothing changed, nothing written.
  EXPECT_EQ(readFile(ini), before);
  EXPECT_EQ(CurrentTaskDir, tasks);
  EXPECT_FALSE(QFileInfo::exists(tasks + "Photos.buj"));
  EXPECT_FALSE(QFileInfo::exists(dir + "/theirs"));

  QString done;
  OnNext<TShowMsgDialog>([&done](TShowMsgDialog *Box) {
    // The second box opens while the same import call is still running, so its handler has to be
    // queued before Yes is clicked.
    OnNext<TShowMsgDialog>([&done](TShowMsgDialog *Box) {
      done = MessageText(Box);
      CloseBox(Box);
    });
    Answer(Box, "&Yes");
  });
  EXPECT_TRUE(commands->ImportSettings(true));
  // The settings file is replaced as a whole: it now equals the foreign one byte for byte, with
  // nothing merged in from before.
  EXPECT_EQ(readFile(ini), readFile(dir + "/other/Corvane.ini"));
  EXPECT_EQ(CurrentTaskDir, dir + "/theirs/");
  EXPECT_EQ(readFile(dir + "/theirs/Photos.buj"), "[Global]\ntheirs\n");
  EXPECT_EQ(done.remove('\r'), QString("1 tasks successfully imported from \"%1\" to \"%2\"")
                                   .arg(archive, dir + "/theirs/"));
}

TEST_F(SettingsCommandsTest, ExportThenImportThroughTheMenus) {
  const QString target = dir + "/stick";
  QDir().mkpath(target);
  commands->SelectExportFolder = [&target](QString &Folder) {
    Folder = target;
    return true;
  };
  QString text;
  OnNext<TSelectDialog>([&text](TSelectDialog *d) {
    OnNext<TShowMsgDialog>([&text](TShowMsgDialog *Box) {
      text = MessageText(Box);
      CloseBox(Box);
    });
    Click(d, "AnswerBtn0");
  });
  commands->ExportSettings();
  const QString archive = target + "/CvSave.zip";
  EXPECT_EQ(text, QString("1 tasks successfully exported to \"%1\"").arg(archive));

  // The task changes here; the import without preferences brings the
  // exported one back and leaves the settings alone.
  writeFile(tasks + "Documents.buj", "[Global]\nchanged\n");
  const QByteArray settings = readFile(ini);
  commands->SelectImportArchive = [&archive](QString &Archive) {
    Archive = archive;
    return true;
  };
  OnNext<TSelectDialog>([&text](TSelectDialog *d) {
    // The option box starts unchecked, and the handler leaves it so; this is what makes it an
    // import without preferences.
    EXPECT_FALSE(d->cbOption->isChecked());
    OnNext<TShowMsgDialog>([&text](TShowMsgDialog *Box) {
      text = MessageText(Box);
      CloseBox(Box);
    });
    Click(d, "AnswerBtn0");
  });
  commands->ImportSettingsClick();
  // The variable still held the export's message, but that reads "exported", so this check passes
  // only if the import showed its own.
  EXPECT_TRUE(text.startsWith("1 tasks successfully imported")) << text.toStdString();
  EXPECT_EQ(readFile(tasks + "Documents.buj"), "[Global]\nmine\n");
  EXPECT_EQ(readFile(ini), settings);
}
