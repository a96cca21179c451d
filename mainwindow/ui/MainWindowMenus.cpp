// The menus of the main window: the main menu, the utilities menu and the
// menu of the notification icon, drawn by the window itself, and the
// commands of the main menu.

#include "MainWindow.h"

#include "BackupJob.h"
#include "CvUtils.h"
#include "CvUtilsUi.h"
#include "ExtSysUtils.h"
#include "HistoryList.h"
#include "IniFileUtils.h"
#include "InitProg.h"
#include "LanguageMenu.h"
#include "LongPathFileUtils.h"
#include "PathUtils.h"
#include "ProductWeb.h"
#include "ProgramEnd.h"
#include "ProgramInit.h"
#include "ProgressWindow.h"
#include "SelectDateDlg.h"
#include "ShowMessageDlg.h"
#include "StringUtils.h"
#include "StyleUtils.h"
#include "SvgIconList.h"
#include "TextViewer.h"
#include "Translation.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QStackedWidget>
#include <QStyleOptionMenuItem>
#include <QToolButton>
#include <QUrl>

namespace {

const char CaptionProperty[] = "cvCaption";
const char GroupProperty[] = "GroupIndex";

// The companion programs started from the menus (in the program folder).
const char PlannerProgram[] = "CvPlaner";
const char RestoreProgram[] = "CvRestore";
const char StarterProgram[] = "CvStarter";
const char MailBackupProgram[] = "CvMailBackup";
const char DevicesProgram[] = "CvDevices";
const char WatchdogProgram[] = "CvWatchdog";

enum TLogItem {
  liShowCurrent,
  liDeleteCurrent,
  liSelect,
  liError,
  liShowFtp,
  liDeleteFtp,
  liShowMail,
  liDeleteMail
};

}  // namespace

QAction *MainWindow::AddItem(QMenu *Menu, const char *Name, const char *Caption,
                             std::function<void()> Handler) {
  QAction *item = Menu->addAction(_(Caption));
  item->setObjectName(QLatin1String(Name));
  item->setProperty(CaptionProperty, QByteArray(Caption));
  if (Handler) connect(item, &QAction::triggered, this, std::move(Handler));
  return item;
}

QMenu *MainWindow::AddSubMenu(QMenu *Menu, const char *Name, const char *Caption) {
  auto *sub = new QMenu(_(Caption), Menu);
  sub->setObjectName(QLatin1String(Name));
  sub->menuAction()->setObjectName(QLatin1String(Name));
  sub->menuAction()->setProperty(CaptionProperty, QByteArray(Caption));
  Menu->addMenu(sub);
  return sub;
}

void MainWindow::RetranslateMenus() {
  for (QMenu *menu : {pmMain, pmUtils, pmTaskbar}) {
    if (!menu) continue;
    QList<QAction *> actions = menu->actions();
    for (QMenu *sub : menu->findChildren<QMenu *>()) actions += sub->actions();
    for (QAction *a : actions) {
      const QByteArray caption = a->property(CaptionProperty).toByteArray();
      if (!caption.isEmpty()) a->setText(_(caption.constData()));
    }
  }
}

void MainWindow::CreateMenus() {
  CreateMainMenu();
  CreateUtilsMenu();
  CreateTaskbarMenu();
  SetOwnerDraw(pmMain, false);
  SetOwnerDraw(pmUtils, false);
  SetOwnerDraw(pmTaskbar, true);
}

void MainWindow::CreateMainMenu() {
  using C = TMainCommand;
  pmMain = new QMenu(this);
  pmMain->setObjectName(QStringLiteral("pmMain"));
  QMenu *actions = AddSubMenu(pmMain, "pmiActions", "Actions");
  AddItem(actions, "pmiBackupTasks", "Manage backup tasks", [this] { ShowBackupPage(); });
  AddItem(actions, "pmiTimeSchedules", "Configure backup time schedules",
          [this] { ShowMainPage(piAutoBackup); });
  AddItem(actions, "pmiTaskScheduler", "Use scheduled tasks",
          [this] { ShowMainPage(piScheduler); });
  actions->addSeparator();
  AddItem(actions, "pmiBuRun", "Start selected backup tasks",
          [this] { PageCommand(piBackup, C::StartBackup); });
  AddItem(actions, "pmiBuEdit", "Edit selected backup task",
          [this] { PageCommand(piBackup, C::EditTask); });
  AddItem(actions, "pmiCreateNew", "Create new backup task",
          [this] { PageCommand(piBackup, C::NewTask); });
  AddItem(actions, "pmiCvMailNewTask", "Create new Thunderbird backup",
          [this] { PageCommand(piBackup, C::NewMailTask); });
  actions->addSeparator();
  for (int tab = 0; tab < 3; ++tab) {
    static const char *names[3] = {"pmiRestore", "pmiVerify", "pmiClean"};
    static const char *captions[3] = {"Restore files from backup", "Verify backed-up files",
                                      "Clean up backup directory"};
    AddItem(actions, names[tab], captions[tab], [this, tab] {
      ExecuteKey({C::ShowToolsPage, tab});
    });
  }
  actions->addSeparator();
  AddItem(actions, "pmiQuit", "Close Corvane", [this] { close(); });

  AddItem(pmMain, "pmiDelete", "Delete task files ...", [this] { DeleteTaskFilesCommand(); });
  QMenu *logs = AddSubMenu(pmMain, "pmiLogs", "Logs");
  QMenu *selected = AddSubMenu(logs, "pmiSelectedTask", "Selected task");
  AddItem(selected, "pmiShowCurrentLog", "Show log ...", [this] { LogCommand(liShowCurrent); });
  AddItem(selected, "pmiDelCurrentLog", "Delete log ...", [this] { LogCommand(liDeleteCurrent); });
  AddItem(selected, "pmiLogSettings", "Edit log settings ...",
          [this] { PageCommand(piBackup, C::EditLogSettings); });
  AddItem(logs, "pmiSelectLog", "Show other log ...", [this] { LogCommand(liSelect); });
  AddItem(logs, "pmiErrorLog", "Show error log ...", [this] { LogCommand(liError); });
  AddItem(logs, "pmiDeleteLogs", "Delete old log files ...",
          [this] { DeleteOldLogFilesCommand(); });
  logs->addSeparator();
  QMenu *ftp = AddSubMenu(logs, "pmiFtpLog", "FTP communication log");
  AddItem(ftp, "pmiShowFtpLog", "Show ...", [this] { LogCommand(liShowFtp); });
  AddItem(ftp, "pmiDelFtpLog", "Delete ...", [this] { LogCommand(liDeleteFtp); });
  QMenu *mail = AddSubMenu(logs, "pmiMailLog", "Mail delivery log");
  AddItem(mail, "pmiShowMailLog", "Show ...", [this] { LogCommand(liShowMail); });
  AddItem(mail, "pmiDelMailLog", "Delete ...", [this] { LogCommand(liDeleteMail); });

  QMenu *view = AddSubMenu(pmMain, "pmiWindows", "View");
  AddItem(view, "pmiDefPos", "Set to default position", [this] { ResetWindows(true, false); });
  AddItem(view, "pmiDefSize", "Set to default size", [this] { ResetWindows(false, true); });
  QMenu *tasks = AddSubMenu(pmMain, "pmiTasks", "Tasks and preferences");
  AddItem(tasks, "pmiExportSettings", "Export", [this] {
    if (Parts.ExportSettings)
      Parts.ExportSettings();
    else
      ShowInfoMsg(SafeFormat(_("%s: not part of this version of Corvane yet."), {_("Export")}));
  });
  AddItem(tasks, "pmiImportSettings", "Import", [this] {
    if (Parts.ImportSettingsClick)
      Parts.ImportSettingsClick();
    else
      ImportSettings();
  });
  QMenu *prefs = AddSubMenu(pmMain, "pmiPrefs", "Preferences");
  static const char *pages[9][2] = {{"pmiView", "View ..."},
                                    {"pmiStart", "Program start ..."},
                                    {"pmiShutdown", "Shutdown ..."},
                                    {"pmiCopyOptions", "Copy options ..."},
                                    {"pmiSecCopies", "Security copies ..."},
                                    {"pmiLog", "Log file ..."},
                                    {"pmiPrinter", "Printer ..."},
                                    {"pmiDirectories", "Directories ..."},
                                    {"pmiOther", "Other ..."}};
  for (int i = 0; i < 9; ++i) {
    QAction *item = AddItem(prefs, pages[i][0], pages[i][1], [this, i] { EditSettings(i); });
    if (i == 6) pmiPrinter = item;
  }
  prefs->addSeparator();
  AddItem(prefs, "pmiUtilities", "Utility programs ...", [this] { EditUtilities(); });

  pmiLanguage = AddSubMenu(pmMain, "pmiLanguage", "Language");
  FLanguages = std::make_unique<TLanguageList>(ProgramDir, QStringLiteral("Language.cfg"));
  FLanguages->LoadLanguages();
  FLanguages->LoadLanguageNames(CurrentLangCode);
  FLanguageMenu = new TQMenuLanguageMenu(pmiLanguage, FLanguages.get(), this);
  FLanguages->SetMenu(FLanguageMenu);
  FLanguages->SetOnLanguageItemClick(
      [this](TLanguageMenu *, const QString &Code) { SetLanguageClick(Code); });

  QMenu *help = AddSubMenu(pmMain, "pmiHelp", "Help");
  pmiHelpContext = help->addAction(_("Data backups"));
  pmiHelpContext->setObjectName(QStringLiteral("pmiHelpContext"));
  connect(pmiHelpContext, &QAction::triggered, this,
          [this] { ShowHelpTopic(HelpTopicOfTag(FHelpTopic)); });
  AddItem(help, "pmiHelpOverview", "Overview", [] { ShowHelpTopic(QString()); });
  AddItem(help, "pmiLicense", "License",
          [] { ShowHelpTopic(QStringLiteral("cv-info.html#license")); });
  AddItem(help, "pmiVersion", "Version", [this] { ShowVersionInfo(dmActiveForm); });
  AddItem(help, "pmiChangelog", "Changelog", [this] {
    QString name = _("changelog-e.txt");
    if (!IsAbsolutePath(name)) name = ProgramDir + name;
    if (!QFileInfo(name).isFile()) {
      ShowErrorMsgAt(BottomLeftPos(pcMain), SafeFormat(_("File\r\n\"%s\"\r\nnot found!"), {name}));
      return;
    }
    ShowTextFile(MakeCaption(_("Show log file"), QString()), name, {}, {}, {}, {}, {}, {}, {},
                 QPoint(-1, -1), 1, stModal, ShowDlgButtons({sbOpen, sbPrint}),
                 ProgramSettings.PrinterSettings);
  });
  AddItem(help, "pmiRefs", "References", [] {
    ShowInfoMsg(
        _("Corvane is built with Qt, zlib, OpenSSL, libcurl, libacl, libmtp and the "
          "Breeze icons of KDE; its tests use GoogleTest, pyftpdlib and aiosmtpd."));
  });
  help->addSeparator();
  AddItem(help, "pmiCheckUpdate", "Check for update ...", [this] {
    if (Parts.CheckForUpdate)
      Parts.CheckForUpdate();
    else
      ShowInfoMsg(
          SafeFormat(_("%s: not part of this version of Corvane yet."), {_("Check for update")}));
  });
  AddItem(help, "pmiHomepage", "Homepage",
          [] { QDesktopServices::openUrl(QUrl(ProductHomepageUrl())); });
  AddItem(help, "pmiDownload", "Download",
          [] { QDesktopServices::openUrl(QUrl(ProductDownloadPageUrl())); });
  AddItem(help, "pmiDonate", "Donate", [] { QDesktopServices::openUrl(QUrl(ProductDonateUrl())); });
}

void MainWindow::CreateUtilsMenu() {
  pmUtils = new QMenu(this);
  pmUtils->setObjectName(QStringLiteral("pmUtils"));
  AddItem(pmUtils, "pmiUtilsTitle", "Utilities", nullptr)->setEnabled(false);
  pmUtils->addSeparator();
  AddItem(pmUtils, "pmiSched", "Configure backup schedules",
          [this] { StartProgram(QLatin1String(PlannerProgram), {}); });
  QMenu *restore = AddSubMenu(pmUtils, "pmiExtRestore", "External Restore program");
  AddItem(restore, "pmiRestoreSingleFiles", "Restore files",
          [this] { RestoreProgramCommand(false); });
  AddItem(restore, "pmiRestoreFromZip", "Restore from zip archive",
          [this] { RestoreProgramCommand(true); });
  AddItem(pmUtils, "pmiCvPlaner", "Start Backup under different account",
          [this] { StartProgram(QLatin1String(StarterProgram), {}); });
  AddItem(pmUtils, "pmiCvMailBackup", "Thunderbird mail backup",
          [this] { StartProgram(QLatin1String(MailBackupProgram), {}); });
  AddItem(pmUtils, "pmiDevBackup", "Portable device backup",
          [this] { StartProgram(QLatin1String(DevicesProgram), {}); });
  AddItem(pmUtils, "pmiCvMon", "Real time backup with CvWatchdog",
          [this] { StartProgram(QLatin1String(WatchdogProgram), {}); });
}

void MainWindow::PopupAt(QMenu *Menu, QToolButton *Button) {
  // The menus are right-aligned below their button.
  const QPoint corner = Button->mapToGlobal(QPoint(Button->width(), Button->height()));
  Menu->popup(corner - QPoint(Menu->sizeHint().width(), 0));
}

// ---- Drawing the menus -------------------------------------------------------------------

void MainWindow::SetOwnerDraw(QMenu *Menu, bool TaskbarMenu) {
  SetOwnerDrawMenu(
      Menu,
      [this, TaskbarMenu](QAction *Item, QPainter *P, const QStyleOptionMenuItem &O) {
        DrawMenuItem(Item, P, O, TaskbarMenu);
      },
      [this](QAction *Item, int &W, int &H) { MeasureMenuItem(Item, W, H); });
}

void MainWindow::DrawHistoryItems(THistoryList &List) {
  List.OnAutoDrawItem = [this](QAction *Item, QPainter *P, const QStyleOptionMenuItem &O) {
    DrawMenuItem(Item, P, O, false);
  };
  List.OnAutoMeasureItem = [this](QAction *Item, int &W, int &H) { MeasureMenuItem(Item, W, H); };
}

void MainWindow::MeasureMenuItem(QAction *Item, int &Width, int &Height) {
  // Room for the caption between two images of the item's height.
  const int text = Item && !Item->isSeparator()
                       ? fontMetrics().horizontalAdvance(QString(Item->text()).remove(u'&'))
                       : 0;
  Width = qMax(Width, text + 2 * Height + 8);
}

void MainWindow::DrawMenuItem(QAction *Item, QPainter *Painter, const QStyleOptionMenuItem &Option,
                              bool TaskbarMenu) {
  if (!Item) return;
  const QRect r = Option.rect;
  const int h = r.height();
  const QPalette &pal = Option.palette;
  const bool selected = (Option.state & QStyle::State_Selected) && Item->isEnabled();
  Painter->save();
  Painter->fillRect(r, selected ? pal.highlight() : pal.window());
  if (Item->isSeparator()) {
    Painter->setPen(IsStyled() ? QColor(Qt::lightGray) : pal.color(QPalette::Mid));
    Painter->drawLine(r.left() + h, r.top() + h / 2, r.right() - h, r.top() + h / 2);
    Painter->restore();
    return;
  }
  const int group = Item->property(GroupProperty).isValid() ? Item->property(GroupProperty).toInt()
                                                            : (Item->actionGroup() ? 2 : 0);
  QFont font = Option.font;
  if (TaskbarMenu && group == 1) font.setBold(true);
  Painter->setFont(font);
  Painter->setPen(!Item->isEnabled() ? pal.color(QPalette::Disabled, QPalette::Text)
                  : selected         ? pal.color(QPalette::HighlightedText)
                                     : pal.color(QPalette::WindowText));
  Painter->drawText(r.adjusted(h, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                    QString(Item->text()).remove(u'&'));
  const int size = qMin(16, h - 4);
  const int top = r.top() + (h - size) / 2;
  const bool arrowLeft =
      TaskbarMenu ? (group == 3 && Item->isChecked()) : (group > 0 && Item->isChecked());
  if (TaskbarMenu && group == 1)
    Painter->drawPixmap(r.left() + (h - size) / 2, top, imlStat->Pixmap(0, size));
  else if (arrowLeft)
    Painter->drawPixmap(r.left() + (h - size) / 2, top, imlStat->Pixmap(4, size));
  if (Item->menu()) {
    if (IsStyled()) {
      Painter->drawPixmap(r.right() - size - (h - size) / 2, top, imlStat->Pixmap(4, size));
    } else {
      QStyleOption arrow = Option;
      arrow.rect = QRect(r.right() - size - (h - size) / 2, top, size, size);
      QApplication::style()->drawPrimitive(QStyle::PE_IndicatorArrowRight, &arrow, Painter);
    }
  }
  Painter->restore();
}

// ---- Commands -----------------------------------------------------------------------------

void MainWindow::StartProgram(const QString &ProgName, const QStringList &Args) {
  const QString file = IsAbsolutePath(ProgName) ? ProgName : ProgramDir + ProgName;
  const QFileInfo info(file);
  if (!info.isFile()) {
    ShowErrorMsgAt(BottomLeftPosXY(cbSysTray, 0, 10),
                   SafeFormat(_("Program \"%s\" not found!"), {ProgName}));
    return;
  }
  // A program runs with its argument vector; any other file (a script that
  // may not be run, a document) opens as the desktop opens it.
  if (info.isExecutable())
    QProcess::startDetached(file, Args);
  else
    QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

void MainWindow::RestoreProgramCommand(bool FromZip) {
  const QString task = FPages[piBackup] ? FPages[piBackup]->CurrentTaskFile() : QString();
  QStringList args;
  if (FromZip) {
    args = RestoreZipArguments(task);
  } else {
    QString destination;
    bool ftp = false;
    try {
      if (!task.isEmpty()) {
        const TMemIniFile ini(task);
        destination = ini.ReadString(QStringLiteral("Global"), QStringLiteral("Destination"), {});
        ftp = ini.ReadInteger(QStringLiteral("Ftp"), QStringLiteral("Mode"), 0) != 0;
      }
    } catch (...) {
      // An unreadable task: the restore program starts without a folder.
    }
    if (!destination.isEmpty()) args = RestoreFilesArguments(destination, ftp, isVisible());
  }
  StartProgram(QLatin1String(RestoreProgram), args);
}

bool MainWindow::SelectLogFile(QString &AName) {
  QString folder = GetLogDir();
  if (!AName.isEmpty()) {
    const QString dir = QFileInfo(AName).absolutePath();
    if (QFileInfo(dir).isDir()) folder = dir;
  }
  QFileDialog dialog(this, _("Load log"), folder);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setOption(QFileDialog::ReadOnly);
  dialog.setDefaultSuffix(QStringLiteral("log"));
  SetFileTypes(&dialog, SafeFormat(_("Log files|*.%s|all|*.*"), {QStringLiteral("log")}));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  AName = dialog.selectedFiles().constFirst();
  return true;
}

void MainWindow::ShowTextFileModal(const QString &FileName, int CodePage) {
  ShowTextFile(MakeCaption(_("Show log file"), QString()), FileName, {}, {}, {}, {}, {}, {}, {},
               QPoint(-1, -1), -1, stModal,
               ShowDlgButtons({sbOpen, sbErase, sbPrint, sbSearch, sbFont, sbCodepage}),
               ProgramSettings.PrinterSettings, CodePage);
}

void MainWindow::ShowErrorLog() {
  ShowTextFileModal(GetLogDir() + QStringLiteral("CvErrors.log"), 0);
}

QString MainWindow::LogFileOfCurrentTask() const {
  if (FCurrent == piTools) {
    static const char *sections[3] = {"Restore", "Verify", "Cleanup"};
    const TSettingsFile &s = FFrame.Settings;
    const int tab = FPages[piTools] ? FPages[piTools]->property("ToolsTab").toInt() : 0;
    const QString task = tab == 1 ? s.CurrentVerify : tab == 2 ? s.CurrentClean : s.CurrentRest;
    static const char *ext[3] = {"rsj", "vfj", "cuj"};
    return GetToolLogPath(QLatin1String(sections[qBound(0, tab, 2)]),
                          ExpandTaskFileName(task, QLatin1String(ext[qBound(0, tab, 2)])));
  }
  const QString task = FPages[piBackup] ? FPages[piBackup]->CurrentTaskFile() : QString();
  return task.isEmpty() ? QString() : GetBackupLogPath(task);
}

void MainWindow::ShowCurrentLog() { LogCommand(liShowCurrent); }

void MainWindow::LogCommand(int Which) {
  const QPoint at = BottomLeftPos(pcMain);
  const auto deleteFile = [&](const QString &Name, const QString &Question) {
    if (!QFileInfo(Name).isFile()) {
      ShowErrorMsgAt(at, SafeFormat(_("File\r\n\"%s\"\r\nnot found!"), {Name}));
      return;
    }
    if (ConfirmMsg(Question)) QFile::remove(Name);
  };
  switch (Which) {
    case liShowCurrent: {
      const QString log = LogFileOfCurrentTask();
      if (log.isEmpty() || !QFileInfo(log).isFile())
        ShowErrorMsgAt(at, _("No log available!"));
      else
        ShowTextFileModal(log, 0);
      return;
    }
    case liDeleteCurrent: {
      const QString log = LogFileOfCurrentTask();
      if (log.isEmpty() || !QFileInfo(log).isFile()) {
        ShowErrorMsgAt(at, _("No log available!"));
        return;
      }
      if (ConfirmMsgAt(at, SafeFormat(_("Delete log file \"%s\"?"), {QFileInfo(log).fileName()})))
        QFile::remove(log);
      return;
    }
    case liSelect: {
      QString name;
      if (SelectLogFile(name)) ShowTextFileModal(name, 0);
      return;
    }
    case liError: ShowErrorLog(); return;
    case liShowFtp:
      ShowTextFileModal(GetLogDir() + QStringLiteral("CvFtp.log"),
                        FtpLogCodePage(LastFtpEncoding()));
      return;
    case liDeleteFtp:
      deleteFile(GetLogDir() + QStringLiteral("CvFtp.log"),
                 _("Delete FTP communication log file?"));
      return;
    case liShowMail: ShowTextFileModal(GetLogDir() + QStringLiteral("CvSmtp.log"), 0); return;
    case liDeleteMail:
      deleteFile(GetLogDir() + QStringLiteral("CvSmtp.log"), _("Delete mail delivery log file?"));
      return;
    default: return;
  }
}

void MainWindow::DeleteOldLogFilesCommand() {
  TDateSelection selection =
      OfferedLogSelection(ProgramSettings.LogSettings.LogDelSettings, QDateTime::currentDateTime());
  if (!ShowSelectDateDialog(BottomLeftPos(pcMain), _("Delete Log files older than"), selection))
    return;
  const int count = DeleteOldLogFiles(GetLogDir(), selection);
  ShowInfoMsg(
      GetLogDir() + QStringLiteral("\r\n") +
      FormatCount(_("No files deleted"), _("1 file deleted"), _("%u files deleted"), count));
}

void MainWindow::DeleteTaskFilesCommand() {
  const QPoint at = BottomLeftPos(pcMain);
  if (LockFileExists(SettingsDir)) {
    ShowErrorMsgAt(at, _("A backup is currently running.\r\nDeleting a task is not possible!"));
    return;
  }
  TSettingsFile &s = FFrame.Settings;
  const QString current = FPages[piBackup] ? FPages[piBackup]->CurrentTaskFile() : QString();
  QString folder = QFileInfo(current).absolutePath();
  if (current.isEmpty() || !QFileInfo(folder).isDir()) folder = CurrentTaskDir;
  QFileDialog dialog(this, _("Delete selected tasks"), folder);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setOption(QFileDialog::ReadOnly);
  dialog.setFilter(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  SetFileTypes(&dialog,
               SafeFormat(_("Backup tasks|*.%s"), {QStringLiteral("buj")}) + QLatin1Char('|') +
                   SafeFormat(_("Restore tasks|*.%s"), {QStringLiteral("rsj")}) + QLatin1Char('|') +
                   SafeFormat(_("Cleanup tasks|*.%s"), {QStringLiteral("cuj")}) + QLatin1Char('|') +
                   SafeFormat(_("Verify tasks|*.%s"), {QStringLiteral("vfj")}) + QLatin1Char('|') +
                   _("all|*.*"));
  const QStringList filters = dialog.nameFilters();
  int type = 0;
  if (FCurrent == piTools) {
    const int tab = FPages[piTools] ? FPages[piTools]->property("ToolsTab").toInt() : 0;
    type = tab == 0 ? 1 : tab == 2 ? 2 : 3;
  }
  if (type < filters.size()) dialog.selectNameFilter(filters.at(type));
  if (dialog.exec() != QDialog::Accepted) return;
  QStringList files = dialog.selectedFiles();

  // Tasks of the automatic backups stay.
  QStringList bound;
  for (int i = int(files.size()) - 1; i >= 0; --i) {
    const QString &f = files.at(i);
    if (QFileInfo(f).suffix().compare(QLatin1String("buj"), Qt::CaseInsensitive) != 0) continue;
    for (const QString &slot : s.AutoTaskNames) {
      if (!slot.isEmpty() &&
          ExpandTaskFileName(slot, QStringLiteral("buj")).compare(f, Qt::CaseInsensitive) == 0) {
        bound.prepend(f);
        files.removeAt(i);
        break;
      }
    }
  }
  if (!bound.isEmpty())
    ShowErrorMsgAt(at, _("The following selected backup tasks have associated time schedules\r\n"
                         "and cannot be deleted:\r\n") +
                           bound.join(QStringLiteral("\r\n")));

  for (const QString &file : files) {
    const QString ext = QFileInfo(file).suffix().toLower();
    QString kind = _("File");
    QString currentOfKind;
    if (ext == QLatin1String("buj")) {
      kind = _("Backup task");
      currentOfKind = current;
    } else if (ext == QLatin1String("rsj")) {
      kind = _("Restore task");
      currentOfKind = ExpandTaskFileName(s.CurrentRest, ext);
    } else if (ext == QLatin1String("cuj")) {
      kind = _("Cleanup task");
      currentOfKind = ExpandTaskFileName(s.CurrentClean, ext);
    } else if (ext == QLatin1String("vfj")) {
      kind = _("Verify task");
      currentOfKind = ExpandTaskFileName(s.CurrentVerify, ext);
    }
    const bool isCurrent =
        !currentOfKind.isEmpty() && currentOfKind.compare(file, Qt::CaseInsensitive) == 0;
    const QString question = SafeFormat(
        isCurrent ? _("Delete currently opened %s:\r\n\"%s\"?") : _("Delete %s\r\n\"%s\"?"),
        {kind, file});
    if (!ConfirmMsg(question)) continue;
    const int error = DeleteFileXL(file, false);
    if ((error & 0xFFFF) != 0) {
      ShowErrorMsgAt(at, SystemErrorMessage(uint32_t(error)));
      continue;
    }
    const QString relative = MakeRelativePath(CurrentTaskDir, file);
    const auto drop = [&](TTaskListItems &List, QStringList *History) {
      List.removeIf([&](const TTaskListItem &i) {
        return !i.Comment && (i.Text == relative || i.Text == file);
      });
      if (History) {
        History->removeAll(relative);
        History->removeAll(file);
      }
    };
    if (ext == QLatin1String("buj")) {
      drop(s.MyBackup, nullptr);
      FPages[piBackup]->SettingsChanged();
    } else if (ext == QLatin1String("rsj")) {
      drop(s.MyRestore, &s.RestList);
    } else if (ext == QLatin1String("cuj")) {
      drop(s.MyCleanup, &s.CleanList);
    } else if (ext == QLatin1String("vfj")) {
      drop(s.MyVerify, &s.VerifyList);
    }
    if (ext != QLatin1String("buj") && FPages[piTools]) FPages[piTools]->SettingsChanged();
  }
}

void MainWindow::ResetWindows(bool DefaultPosition, bool DefaultSize) {
  if (DefaultPosition) {
    move(50, 50);
    if (FProgress) FProgress->ResetPosition();
  }
  if (DefaultSize) {
    resize(FDefWidth, FDefHeight);
    if (FProgress) FProgress->ResetSize();
  }
  if (Parts.ResetWindows) Parts.ResetWindows(DefaultPosition, DefaultSize);
}

void MainWindow::ShowVersionInfo(TDefaultMonitor AMonitor) {
  const QString text =
      ProgramTitleText(4) + QStringLiteral(" - ") +
      QLocale().toString(QFileInfo(QCoreApplication::applicationFilePath()).lastModified().date(),
                         QLocale::ShortFormat) +
      QStringLiteral("\r\n") + CopyrightAddressText();
  ShowMessageDialog(QPoint(-1, -1), text, 0, mdtInformation, mbOK, AMonitor);
}

void MainWindow::SetLanguageClick(const QString &Language) {
  if (Language == CurrentLangCode) return;
  SwitchLanguage(Language);
  FLanguages->LoadLanguageNames(CurrentLangCode);
  SetLocaleFormats(QLocale(CurrentLangCode.isEmpty() ? QLocale::system().name() : CurrentLangCode));
  SetMenuItemDrawEvents(
      pmiLanguage,
      [this](QAction *Item, QPainter *P, const QStyleOptionMenuItem &O) {
        DrawMenuItem(Item, P, O, false);
      },
      [this](QAction *Item, int &W, int &H) { MeasureMenuItem(Item, W, H); });
  // The window retranslated itself on the language change; the page shown
  // is shown anew in the new language.
  Retranslate();
  for (MainWindowPage *page : FPages) page->Retranslate();
  if (FCurrent == piBackup)
    ShowBackupPage();
  else
    ShowMainPage(FCurrent);
}

void MainWindow::EditUtilities() {
  if (EditAppList(BottomRightPos(sbUtils), _("Edit list of utility programs"), ProgramFilesDir,
                  AppList))
    AppList.UpdateMenu();
}
