/*
 * Carries out the settings commands: editing the preferences and putting them to use, exporting
 * them with the tasks to a zip archive, and importing them again. The work runs through shared
 * globals such as ProgramSettings, SettingsFileName, ConfigFileName and CurrentTaskDir, so the
 * order of steps matters. EditSettings moves to a changed settings folder before it saves.
 * ExportSettings saves before it packs, and ImportSettings reloads the preferences before it
 * unpacks tasks, because they name the task folder.
 */
#include "SettingsCommands.h"

#include "CvUtils.h"
#include "CvUtilsUi.h"
#include "DialogTypes.h"
#include "Exception.h"
#include "ExtSysUtils.h"
#include "FileUtils.h"
#include "ImageLoader.h"
#include "LongPathFileUtils.h"
#include "IniFileUtils.h"
#include "InitProg.h"
#include "MainWindow.h"
#include "PathUtils.h"
#include "ProgramInit.h"
#include "ProgramUpdates.h"
#include "ProgressWindow.h"
#include "SelectDlg.h"
#include "SettingsDlg.h"
#include "SettingsExport.h"
#include "ShellDirDlg.h"
#include "ShowMessageDlg.h"
#include "ShowStringList.h"
#include "TextViewer.h"
#include "Translation.h"
#include "WinUtils.h"
#include "ZipUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStackedWidget>

namespace {

// N_ just marks these texts for translation; the translation itself happens where they are used,
// through _(), in the language then set.
const char *const rsExportTitle = N_("Export program preferences and task files");
const char *const rsImportTitle = N_("Import program preferences and task files");
const char *const rsExported = N_("%u tasks successfully exported to \"%s\"");

// The hourglass for as long as the guard lives.
auto WaitCursor() {
  // Override cursors form a stack, and the guard takes off one level. The result must be held in a
  // named variable, or the cursor is restored at once.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  return qScopeGuard([] { QApplication::restoreOverrideCursor(); });
}

}  // namespace

TSettingsCommands::TSettingsCommands(MainWindow &Window, TProgramUpdates &Updates)
    : FWindow(Window), FUpdates(Updates) {}

void TSettingsCommands::LoadPrinterSettings() {
  // The leading :: selects the free function; without it the name would mean this method.
  ProgramSettings.PrinterSettings =
      ::LoadPrinterSettings(SettingsFileName, QStringLiteral("Printer"));
}

// ---- The settings command ---------------------------------------------------------------

bool TSettingsCommands::EditSettings(int Page) {
  TProgramFrame &frame = FWindow.Frame();
  // The old file name and style are taken before the dialog, which edits ProgramSettings in place;
  // the comparisons further down need both.
  const QString oldIni = SettingsFileName;
  // The low four bits are compared with the new ViewStyle. Where bit 0x10 is set, neither the
  // cancelled dialog nor a changed style writes the icon style: 0x02 is style 2 and takes part,
  // 0x12 does not.
  const qint32 oldStyle = ProgramSettings.ViewSettings.ViewStyle;
  const TPrefsContext context{frame.DefTaskDir, frame.Location.AppPfad, frame.ProgramFile,
                              ProgramTitleText(4)};
  if (!EditPreferences(Page, ProgramSettings, context)) {
    // The icon-style question of the first start is asked while the
    // configuration file has no style; a cancelled dialog answers it too.
    if (!(oldStyle & 0x10) && GetIconStyleSource() == IconSourceAsk && !ConfigFileName.isEmpty()) {
      try {
        WriteIniInteger(ConfigFileName, QStringLiteral("Config"), QStringLiteral("IconStyle"),
                        oldStyle & 0x0F);
      } catch (const Exception &) {
        // The question comes again at the next start.
      }
    }
    return false;
  }
  for (int i = 0; i < MainPageCount; ++i)
    if (MainWindowPage *page = FWindow.Page(TMainPageIndex(i))) page->SettingsChanged();

  // A settings folder of its own: the configuration file and the settings
  // file go along (a failed copy leaves the new folder to start afresh).
  if (QFileInfo(SettingsFileName).absolutePath() != QFileInfo(oldIni).absolutePath()) {
    // Just the folders are compared, so this block is not entered when the file name alone
    // differs.
    const QString folder = AddTrailingDelimiter(QFileInfo(SettingsFileName).absolutePath());
    QDir().mkpath(folder);
    if (!ConfigFileName.isEmpty()) {
      // The configuration file takes the base name of the settings file. As completeBaseName cuts
      // off the last suffix alone, "my.prog.ini" gives "my.prog.cfg".
      const QString config =
          folder + QFileInfo(SettingsFileName).completeBaseName() + QStringLiteral(".cfg");
      try {
        CopyFileWithTime(ConfigFileName, config, -1, 256 * 1024);
      } catch (const Exception &) {
      }
      // Set even after a failed copy, so that later writes go to the new folder.
      ConfigFileName = config;
    }
    try {
      // The copy must come before SaveSettings below, which writes the new preferences to the same
      // file; afterwards it could put the old contents over them.
      CopyFileWithTime(oldIni, SettingsFileName, -1, 256 * 1024);
    } catch (const Exception &) {
    }
    // The frame keeps its own record of the location, which must agree with the globals.
    frame.Location.SettingsDir = SettingsDir;
    frame.Location.IniName = SettingsFileName;
    frame.Location.IniLoc = ProgramSettings.Directories.IniLoc;
  }
  TCvStartSettings &start = ProgramSettings.StartSettings;
  // The flag asks for one save of the update settings and is cleared before the preferences are
  // written.
  if (start.UpdateChg) FUpdates.SaveUpdateSettings();
  start.UpdateChg = false;
  FWindow.SaveSettings();
  // A failure here is passed over, so that the remaining settings still take effect.
  try {
    SavePrinterSettings(SettingsFileName, QStringLiteral("Printer"),
                        ProgramSettings.PrinterSettings);
  } catch (const Exception &) {
  }

  const TCvViewSettings &view = ProgramSettings.ViewSettings;
  WaitTime = view.AutoWaitTime;
  if (view.WindowActions.Contains(waToolTips)) SetShowHintAll(&FWindow, view.ShowToolTips);
  if (ProgressWindow *progress = FWindow.StatusWindow()) progress->ShowOnTop = view.StatusOnTop;

  // The folders in use.
  const TCvDirectories &dirs = ProgramSettings.Directories;
  // The log moves to the folder now in force and keeps its file name.
  LogFileName = GetLogDir() + QFileInfo(LogFileName).fileName();
  CurrentTempDir = dirs.TempDir.isEmpty() ? DefaultTempDir : AddTrailingDelimiter(dirs.TempDir);
  // A folder that cannot be created, for example on a missing drive, is replaced by the default,
  // so CurrentTempDir does not keep an unusable choice.
  if (!QDir().mkpath(CurrentTempDir)) CurrentTempDir = DefaultTempDir;
  // An empty entry stands for the default task folder; the folder is created if needed.
  CurrentTaskDir = dirs.TaskDir.isEmpty() ? frame.DefTaskDir : AddTrailingDelimiter(dirs.TaskDir);
  ForceDirectoriesXL(CurrentTaskDir);

  // A new icon style needs a new start.
  if (!(oldStyle & 0x10) && view.ViewStyle != (oldStyle & 0x0F) && !ConfigFileName.isEmpty()) {
    try {
      // Both changes are made in memory and reach the file together with UpdateFile.
      TMemIniFile cfg(ConfigFileName);
      cfg.DeleteKey(QStringLiteral("Config"), QStringLiteral("ImageStyle"));
      cfg.WriteInteger(QStringLiteral("Config"), QStringLiteral("IconStyle"), view.ViewStyle);
      cfg.UpdateFile();
    } catch (const Exception &) {
    }
    if (ConfirmMsg(_("The program must be restarted for the change to the view style to take "
                     "effect!\r\n\r\nRestart immediately?"))) {
      // Joined without a separator, so ProgramDir must end with one.
      const QString restart = ProgramDir + QStringLiteral("CvRestart");
      if (!QFileInfo(restart).isFile()) {
        ShowErrorMsg(SafeFormat(_("Program \"%s\" not found!"), {QStringLiteral("CvRestart")}));
      } else {
        // CvRestart starts only a program of its own folder, named bare.
        QStringList args{QFileInfo(frame.ProgramFile).fileName()};
        // A settings file named on the command line has to be named again, or the new start would
        // not know of it.
        if (dirs.IniLoc == ilCommand) args << QStringLiteral("-ini:") + SettingsFileName;
        FWindow.StartProgram(restart, args);
        // "Keep running in background" is unticked before closing, since the restart needs this
        // instance to end.
        FWindow.cbSysTray->setChecked(false);
        FWindow.close();
      }
    }
  }
  // True means that the dialog was accepted, whether or not a restart followed.
  return true;
}

// ---- Export and import ------------------------------------------------------------------

void TSettingsCommands::ExportSettings() {
  TSettingsFile &settings = FWindow.Frame().Settings;
  const QPoint at = BottomLeftPos(FWindow.pcMain);
  if (SelectOptionAt(at, _(rsExportTitle),
                     _("Export the program preferences and all configured tasks (backups, "
                       "restores, etc.),\r\npreferably to a USB stick, so that you can import them "
                       "later if necessary,\r\ne.g. in the event of problems or for use on another "
                       "computer?"),
                     mtConfirmation, TFontStyles(), {_("Continue")}) != 0)
    return;
  // Works on a copy, so that a cancelled choice leaves the remembered folder as it was.
  QString folder = settings.LastExpDir;
  // SelectExportFolder, when set, takes the place of the folder dialog and gives the same kind of
  // answer.
  const bool chosen =
      SelectExportFolder
          ? SelectExportFolder(folder)
          : SelectFolder(_("Select folder to which the program preferences and task files are to "
                           "be exported"),
                         true, true, DocumentsDir, folder);
  if (!chosen) return;
  // Remembered before the question about replacing an archive, so the folder is kept even when the
  // answer is no.
  settings.LastExpDir = AddTrailingDelimiter(folder);
  const QString archive = JoinPath(settings.LastExpDir, QLatin1String(ExportArchiveName));
  if (QFileInfo::exists(archive) &&
      !ConfirmMsg(
          SafeFormat(_("Archive \"%s\" already exists.\r\nDo you want to replace it?"), {archive})))
    return;
  TExportResult result;
  {
    // The block ends the hourglass before the messages below appear.
    const auto cursor = WaitCursor();
    // The archive is made from the settings file, so preferences still in memory are written to it
    // first.
    FWindow.SaveSettings();
    result = ExportSettingsArchive(archive, SettingsFileName, CurrentTaskDir);
  }
  const QString done = SafeFormat(_(rsExported), {result.Count, archive});
  // Failed tasks take precedence and are listed along with the number that succeeded: with 5
  // exported and 2 failed, the window shows both. The message that no tasks were found is left out
  // when a zip error explains the zero.
  if (!result.Errors.isEmpty())
    ShowListWindow(at, _(rsExportTitle), _("These tasks could not be exported:"), done,
                   result.Errors);
  else if (result.Count > 0)
    ShowInfoMsgAt(at, done);
  else if (result.ZipError.isEmpty())
    ShowErrorMsgAt(at, SafeFormat(_("No tasks found in \"%s\"!"), {CurrentTaskDir}));
  // Tested on its own, so a zip error is shown in addition to the result above.
  if (!result.ZipError.isEmpty())
    ShowErrorMsgAt(at, SafeFormat(_("Error writing to zip archive") + QStringLiteral(": %s"),
                                  {result.ZipError}));
}

void TSettingsCommands::ImportSettingsClick() {
  const int answer = SelectOptionAt(
      BottomLeftPos(FWindow.pcMain), _(rsImportTitle),
      _("Do you want to import the formerly exported program preferences and task files?\r\nThe "
        "current preferences (if selected) and all existing tasks of same name will be "
        "overwritten!"),
      mtConfirmation, TFontStyles(), {_("Continue")}, _("Import program preferences"));
  // A negative answer ends the command.
  if (answer < 0) return;
  // Bit 256 carries the state of the check box beside the button number: 0 imports the tasks
  // alone, 256 the preferences as well.
  ImportSettings(answer & 256);
}

// Returns false just when no archive is chosen. A declined preview, an error or an import without
// tasks still returns true.
bool TSettingsCommands::ImportSettings(bool ImportPrefs) {
  TProgramFrame &frame = FWindow.Frame();
  const QPoint at = BottomLeftPos(FWindow.pcMain);
  QString archive = JoinPath(frame.Settings.LastExpDir, QLatin1String(ExportArchiveName));
  // SelectImportArchive, when set, replaces the file dialog and starts from the path built above.
  if (SelectImportArchive) {
    if (!SelectImportArchive(archive)) return false;
  } else {
    QFileDialog dialog(&FWindow, _(rsImportTitle), frame.Settings.LastExpDir);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("zip"));
    dialog.setNameFilter(_("Zip archives (*.zip)"));
    dialog.selectFile(QLatin1String(ExportArchiveName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    archive = dialog.selectedFiles().constFirst();
  }

  QString zipError;
  int count = 0;
  bool canceled = false;
  try {
    // Declared inside the try block, so the hourglass also ends when an exception leaves it,
    // before the error is shown.
    const auto cursor = WaitCursor();
    TSettingsImport import(archive);
    bool tasks = true;
    if (ImportPrefs && !import.HasSettings()) {
      ShowErrorMsgAt(at, _("Program preferences not found - Import canceled!"));
      tasks = false;
    } else if (ImportPrefs) {
      // Imported settings can name programs to run: they are shown first.
      const TSettingsPreview preview = import.PreviewSettings();
      // An empty folder means the default, by the same rule that sets CurrentTaskDir after the
      // import, so the question names the folder that will be used.
      const QString taskDir = preview.TaskDir.isEmpty() ? frame.DefTaskDir : preview.TaskDir;
      const QString utilities = preview.Utilities.isEmpty()
                                    ? _("(none)")
                                    : preview.Utilities.join(QStringLiteral("\r\n"));
      // Lies on top of the hourglass while the question is open; the restore below takes off this
      // level and the hourglass returns.
      QApplication::setOverrideCursor(Qt::ArrowCursor);
      const bool agreed = ConfirmMsg(
          SafeFormat(_("The imported program preferences use the task folder\r\n\"%s\"\r\n"
                       "and these utility programs:\r\n%s\r\n\r\nImport them?"),
                     {taskDir, utilities}));
      QApplication::restoreOverrideCursor();
      if (!agreed) {
        canceled = true;
        tasks = false;
      } else {
        import.ExtractSettings(SettingsFileName);
        // The slots are emptied before the new file is read, so that none of the replaced
        // preferences remain among the imported ones.
        frame.AutoTasks.Clear();
        frame.Settings.LoadFromIni(SettingsFileName);
        LoadPrinterSettings();
        const QString dir = ProgramSettings.Directories.TaskDir;
        // Must be set before ExtractTasks below, so that the tasks go to the folder which the
        // imported preferences name.
        CurrentTaskDir = dir.isEmpty() ? frame.DefTaskDir : AddTrailingDelimiter(dir);
        ForceDirectoriesXL(CurrentTaskDir);
        // The pages are told once the settings, printer settings and task folder are all in place.
        for (int i = 0; i < MainPageCount; ++i)
          if (MainWindowPage *page = FWindow.Page(TMainPageIndex(i))) page->SettingsChanged();
        FWindow.AppList.UpdateMenu();
      }
    }
    // Reached directly when just tasks are wanted; they then go to the present task folder. Should
    // this throw, count stays 0.
    if (tasks) count = import.ExtractTasks(CurrentTaskDir, zipError);
  } catch (const EZipError &e) {
    // Errors that are thrown and errors returned through zipError end in the same message.
    zipError = ZipErrorText(e);
  }
  // After a refusal nothing has been imported, and the user needs no message about it.
  if (canceled) return true;
  if (!zipError.isEmpty())
    ShowErrorMsgAt(at, SafeFormat(_("Error reading from zip archive: %s"), {zipError}));
  // Independent of the error above: if three tasks were read before an error, both the error and
  // the count of 3 are shown.
  if (count > 0)
    ShowInfoMsgAt(at, SafeFormat(_("%u tasks successfully imported from \"%s\" to \"%s\""),
                                 {count, archive, CurrentTaskDir}));
  else
    ShowErrorMsgAt(at, SafeFormat(_("No tasks imported from \"%s\"!"), {archive}));
  return true;
}
