// The notification-area icon of the main window: its pictures, balloons,
// animation, the two mouse buttons and its menu.

#include "MainWindow.h"

#include "CommandLine.h"
#include "CvUtils.h"
#include "CvUtilsUi.h"
#include "ExtSysUtils.h"
#include "InfoDlg.h"
#include "IniFileUtils.h"
#include "ProgramEnd.h"
#include "ProgramInit.h"
#include "ProgressWindow.h"
#include "ShowMessageDlg.h"
#include "StartBackupDlg.h"
#include "StartDispatcher.h"
#include "Translation.h"
#include "TrayIconImages.h"
#include "TrayIcons.h"
#include "ProgramAutoBackups.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>

namespace {

// The icon is added, changed and removed under this one number, so the calls below have to agree
// on it.
constexpr int TaskBarId = 1;
const char GroupProperty[] = "GroupIndex";

}  // namespace

// Builds the fixed part of the icon's menu. pmUtils must be filled before this runs, because its
// actions are looked up during the build, while pmMain is searched only when the update item is
// clicked. The submenu for starting backups stays disabled until BuildTaskMenu finds a named slot.
void MainWindow::CreateTaskbarMenu() {
  pmTaskbar = new QMenu(this);
  pmTaskbar->setObjectName(QStringLiteral("pmTaskbar"));
  QAction *corvane =
      AddItem(pmTaskbar, "itCorvane", "Corvane", [this] { ShowMainWindow(0, QString()); });
  corvane->setProperty(GroupProperty, 1);
  pmTaskbar->addSeparator();
  itStartBackup = AddSubMenu(pmTaskbar, "itStartBackup", "Start backups");
  itStartBackup->setEnabled(false);

  const auto toolMenu = [this](const char *Name, const char *Caption, const char *OpenName,
                               TMainCommand Command, int Tag) {
    QMenu *menu = AddSubMenu(pmTaskbar, Name, Caption);
    menu->menuAction()->setData(Tag);
    AddItem(menu, OpenName, "Open dialog ...", [this, Command] {
      // Raised for the length of the command; TrayIconMessage reads it to decide whether a click
      // may bring the progress window forward while a job runs.
      TaskActive = true;
      PageCommand(piTools, Command);
      TaskActive = false;
    });
  };
  toolMenu("itRestore", "Restore", "itOpenRestore", TMainCommand::NewRestoreTask, 1);
  toolMenu("itVerify", "Verify", "itOpenVerify", TMainCommand::NewVerifyTask, 2);
  toolMenu("itCleanup", "Cleanup", "itOpenClean", TMainCommand::NewCleanupTask, 3);
  pmTaskbar->addSeparator();

  QMenu *standby = AddSubMenu(pmTaskbar, "itStandby", "Standby");
  AddItem(standby, "itStandbyBack", "with backup", [this] {
    if (FEnd) FEnd->SuspendWithBackups(smStandby);
  });
  AddItem(standby, "itStandbyNoBack", "without backup", [this] {
    if (FEnd) FEnd->DoStandby();
  });
  QMenu *shutdown = AddSubMenu(pmTaskbar, "itShutdown", "Shutdown");
  const auto withBackup = [this](TDownMode Mode) {
    // The program ends only if EndWithBackups returns true; on false it keeps running.
    if (FEnd && FEnd->EndWithBackups(Mode)) FEnd->EndProgram(false);
  };
  const auto without = [this](TDownMode Mode) {
    if (FEnd) FEnd->EndWithoutBackup(Mode);
  };
  AddItem(shutdown, "itBackupOff", "with backup", [withBackup] { withBackup(dmShutdown); });
  AddItem(shutdown, "itBackupHybrid", "with backup then hybrid sleep",
          [withBackup] { withBackup(dmHybrid); });
  AddItem(shutdown, "itBackupRestart", "with backup then restart",
          [withBackup] { withBackup(dmRestart); });
  shutdown->addSeparator();
  AddItem(shutdown, "itShutdownOff", "without backup", [this] {
    if (FEnd) FEnd->ShutdownWithoutBackup();
  });
  AddItem(shutdown, "itHybridSleep", "and allow hybrid sleep", [without] { without(dmHybrid); });
  AddItem(shutdown, "itShutdownRestart", "and restart", [without] { without(dmRestart); });
  QMenu *logoff = AddSubMenu(pmTaskbar, "itLogoff", "Logoff");
  AddItem(logoff, "itLogoffBack", "with backup", [withBackup] { withBackup(dmLogOff); });
  AddItem(logoff, "itLogoffNoBack", "without backup", [this] {
    if (FEnd) FEnd->LogoffWithoutBackup();
  });
  pmTaskbar->addSeparator();

  QMenu *show = AddSubMenu(pmTaskbar, "itShow", "Show");
  AddItem(show, "itShowLog", "Log file", [this] {
    const QString log = LogFileOfCurrentTask();
    if (!log.isEmpty() && QFileInfo(log).isFile())
      ShowTextFileModal(log, 0);
    else
      ShowInfoMsgAt(CursorPos(), _("No log available!"));
  });
  AddItem(show, "itShowErrorLog", "Error log", [this] { ShowErrorLog(); });
  AddItem(show, "itShowHelp", "Help", [] { ShowHelpTopic(QString()); });
  AddItem(show, "itShowVersion", "Version info", [this] { ShowVersionInfo(dmPrimary); });
  AddItem(show, "itShowLicense", "License",
          [] { ShowHelpTopic(QStringLiteral("cv-info.html#license")); });
  QMenu *icons = AddSubMenu(pmTaskbar, "itTaskbaricon", "Taskbar icon");
  // The action group makes the three choices exclusive; the GroupIndex property is a plain value
  // that means nothing to Qt.
  auto *group = new QActionGroup(icons);
  static const char *iconItems[3][2] = {
      {"itWhiteIcon", "White arrow"}, {"itYellowIcon", "Yellow arrow"}, {"itOldIcon", "Old-style"}};
  for (int i = 0; i < 3; ++i) {
    itIcons[i] = AddItem(icons, iconItems[i][0], iconItems[i][1], [this, i] { SelectTrayIcon(i); });
    itIcons[i]->setCheckable(true);
    itIcons[i]->setProperty(GroupProperty, 3);
    group->addAction(itIcons[i]);
  }
  itIcons[0]->setChecked(true);

  // The utilities of the main window's menu, with the same handlers.
  QMenu *utils = AddSubMenu(pmTaskbar, "itUtils", "Utilities");
  // The copy triggers its source, so the handler exists once. It holds a bare pointer, so the
  // source actions must live as long as this menu. The copy's object name is the source's with "1"
  // added, as in "pmiSched1".
  const auto mirror = [this](QMenu *Into, QAction *Source, const char *Caption) {
    QAction *copy = AddItem(Into, "", Caption, [Source] { Source->trigger(); });
    copy->setObjectName(Source->objectName() + QStringLiteral("1"));
  };
  // Looks only at the direct entries of pmUtils, not into its submenus, so the names asked for
  // below have to exist at that level.
  const auto utility = [this](const char *Name) {
    for (QAction *a : pmUtils->actions())
      if (a->objectName() == QLatin1String(Name)) return a;
    return static_cast<QAction *>(nullptr);
  };
  mirror(utils, utility("pmiSched"), "Configure backup schedules");
  QMenu *restore = AddSubMenu(utils, "itExtRestore", "External Restore program");
  // Taken by position: entry 0 must restore files and entry 1 a zip archive, or the captions below
  // would no longer fit what they trigger.
  const QList<QAction *> restoreItems = utility("pmiExtRestore")->menu()->actions();
  mirror(restore, restoreItems.at(0), "Restore files");
  mirror(restore, restoreItems.at(1), "Restore from zip archive");
  mirror(utils, utility("pmiCvPlaner"), "Start Backup under different account");
  mirror(utils, utility("pmiCvMailBackup"), "Thunderbird mail backup");
  mirror(utils, utility("pmiDevBackup"), "Portable device backup");
  mirror(utils, utility("pmiCvMon"), "Real time backup monitoring");
  AddItem(pmTaskbar, "pmiCheckUpdate1", "Check for update ...", [this] {
    if (QAction *check = pmMain->findChild<QAction *>(QStringLiteral("pmiCheckUpdate")))
      check->trigger();
  });
  AddItem(pmTaskbar, "itResetProgram", "Reset program", [this] {
    ResetWindows(true, true);
    // A reference, so the values below go straight into the settings held in memory.
    TFormPos &pos = FFrame.Settings.FormPos;
    pos.xprim = pos.xmult = pos.yprim = pos.ymult = 50;
    pos.w = FDefWidth;
    pos.h = FDefHeight;
    UpdateProgramAutostartLink(FFrame);
    ShowMainWindow(0, QString());
  });
  pmTaskbar->addSeparator();
  // Without FEnd no regular program end can be run, so the event loop is left directly.
  itQuitProgram = AddItem(pmTaskbar, "itQuitProgram", "Quit program", [this] {
    if (FEnd)
      FEnd->EndProgram(false);
    else
      QCoreApplication::exit(0);
  });
  // Has no handler of its own; choosing it just closes the menu.
  AddItem(pmTaskbar, "itCancel", "Cancel", nullptr);
}

// Actions made by QMenu::addAction(text) belong to the menu, so clear() deletes them together with
// their connections. Pointers to earlier entries must not be kept.
void MainWindow::ClearTaskMenu() { itStartBackup->clear(); }

// Rebuilds the whole submenu from the slot list, so it can be called again whenever the slots
// change without leaving double entries.
void MainWindow::BuildTaskMenu() {
  ClearTaskMenu();
  const TSettingsFile &s = FFrame.Settings;
  QStringList names;
  bool any = false;
  // A slot that names a task file has an item, whatever its start kind.
  for (int i = 0; i < s.AutoTaskNames.size(); ++i) {
    // Drops the folder and the last suffix only: "docs.v2.ini" gives "docs.v2". Empty names are
    // added as well, because the position in the list is the slot number.
    const QString name = QFileInfo(s.AutoTaskNames.at(i)).completeBaseName();
    names.append(name);
    any = any || !name.isEmpty();
  }
  // If no slot has a name, an empty list is passed instead of a list of blanks. Otherwise the
  // entry for all backups would stand alone and the submenu would be enabled with nothing to
  // start.
  const QList<TTaskMenuEntry> entries = TaskMenuEntries(any ? names : QStringList());
  itStartBackup->setEnabled(!entries.isEmpty());
  for (const TTaskMenuEntry &e : entries) {
    QAction *item = itStartBackup->addAction(e.Caption);
    item->setObjectName(e.Name);
    item->setData(e.Tag);
    // Copied for the lambda, which runs long after the loop, when the entries list that e refers
    // to is gone.
    const int tag = e.Tag;
    connect(item, &QAction::triggered, this, [this, tag] { StartBackupsClick(tag); });
  }
  SetMenuItemDrawEvents(
      itStartBackup,
      [this](QAction *Item, QPainter *P, const QStyleOptionMenuItem &O) {
        DrawMenuItem(Item, P, O, false);
      },
      [this](QAction *Item, int &W, int &H) { MeasureMenuItem(Item, W, H); });
}

// Tag 0 stands for all slots and gives "#0"; tag 3 gives "#3" and the name at index 2. A tag
// beyond the slot list, for instance after the list became shorter, does nothing.
void MainWindow::StartBackupsClick(int Tag) {
  const TSettingsFile &s = FFrame.Settings;
  QString list, name;
  if (Tag == 0) {
    list = QStringLiteral("#0");
    name = _("all");
  } else if (Tag >= 1 && Tag <= s.AutoTaskNames.size()) {
    list = QStringLiteral("#") + QString::number(Tag);
    name = QFileInfo(s.AutoTaskNames.at(Tag - 1)).completeBaseName();
  } else {
    return;
  }
  const int answer = ShowStartImmDialog(CursorPos(), name);
  // Cancel starts nothing. Yes and No both run the backup and differ in what follows: standby
  // after Yes, hibernation after No. Another answer runs the backup only.
  if (answer == mrCancel) return;
  TaskActive = true;
  TBackupJobsRequest request;
  request.TaskList = list;
  request.Mode = rjTaskList;
  request.Priority = FEnd ? FEnd->BuThPr : tpNormal;
  request.Interaction = iaDelay;
  CallBackupJobs(FRuns, request, FFrame.RunValues);
  TaskActive = false;
  if (!FEnd) return;
  if (answer == mrYes) {
    FEnd->SuspendMode = smStandby;
    FEnd->DoSuspend();
  } else if (answer == mrNo) {
    FEnd->SuspendMode = smHibernate;
    FEnd->DoSuspend();
  }
}

// Only stores the text; SetTrayFrame appends it to the tip at its next call.
void MainWindow::SetProgressInfo(const QString &Action, const QString &Name, int Progress) {
  FProgressInfo = ProgressInfoText(Action, Name, Progress);
}

// The error picture is used as long as ErrorRunCount is above zero, whichever normal icon was
// chosen.
QIcon MainWindow::GetStatusIcon() const { return ErrorRunCount <= 0 ? FNotifyIcon : FErrorIcon; }

void MainWindow::ShowStatusIcon() {
  SetTrayIconImage(this, TaskBarId, GetStatusIcon(),
                   ProgramSettings.ViewSettings.PlaySound && SoundOn);
}

// Shows the first frame at once rather than 200 ms later, then leaves the rest to the timer. The
// picture name is the ID plus a suffix: "X" gives "XM1" here and "XIC" in StopIconAnimate, which
// relies on the ID stored here.
void MainWindow::StartIconAnimate(QChar ID) {
  FTbIconID = ID;
  FTbIconCnt = 1;
  SetTrayFrame(FTbIconID + QStringLiteral("M1"), ProgramTitleText(3));
  FAnimation->start(200);
}

void MainWindow::StopIconAnimate(bool IsBackup) {
  // Stopped first, so that no further timer tick replaces the resting picture set below.
  FAnimation->stop();
  // After a backup the status icon is shown, so that errors become visible. Other jobs end with
  // their own picture, or with the status icon if there is none of that name. The tip is set
  // without FProgressInfo, so the progress text goes away.
  const QIcon icon = IsBackup ? GetStatusIcon() : TrayIconImage(FTbIconID + QStringLiteral("IC"));
  ModifyTrayIcon(this, TaskBarId, icon.isNull() ? GetStatusIcon() : icon, ProgramTitleText(3),
                 false);
}

void MainWindow::SelectTrayIcon(int Choice) {
  itIcons[qBound(0, Choice, 2)]->setChecked(true);
  // Must be set before ShowTrayIcon, which fetches the picture for "status" through GetStatusIcon.
  FNotifyIcon = TrayIconImage(NotifyIconName(Choice));
  if (FNotifyIcon.isNull()) FNotifyIcon = TrayIconImage(QStringLiteral("BIC"));
  ShowTrayIcon(QStringLiteral("status"), QString(), QString());
  FFrame.Settings.OldIcon = Choice;
  // Written at once, so that the choice survives a program that does not
  // end normally; a settings file that does not exist yet gets it with the
  // next save.
  const QString ini = FFrame.Location.IniName;
  if (!QFileInfo(ini).isFile()) return;
  // A failed write is reported only; the icon and the setting in memory keep the new choice.
  try {
    WriteIniInteger(ini, QStringLiteral("Config"), QStringLiteral("OldIcon"), Choice);
  } catch (const Exception &e) {
    if (FEnd) FEnd->ReportWriteError(e.Message());
  }
}

// ---- TStartUi: the icon -------------------------------------------------------------------

void MainWindow::ShowTrayIcon(const QString &Icon, const QString &Title, const QString &Text) {
  // "status" is not a picture name but asks for the normal or the error icon, as GetStatusIcon
  // decides.
  const QIcon icon = Icon == QLatin1String("status") ? GetStatusIcon() : TrayIconImage(Icon);
  const TCvViewSettings &view = ProgramSettings.ViewSettings;
  const QString title = view.ShowNotifications ? Title : QString();
  ::DeleteTrayIcon(this, TaskBarId);
  // The icon was removed just before and is added anew together with its message. The result is
  // kept, since ShowTrayNotification relies on it to choose between a balloon and a new icon.
  FInTaskBar = AddTrayIconEx(this, TaskBarId, TrayCallbackMessage, icon, windowIcon(), title, Text,
                             ProgramTitleText(3), view.PlaySound && SoundOn);
  // The title is empty when notifications are switched off, so the status bar stays unchanged then
  // too.
  if (!FInTaskBar && !title.isEmpty())
    statusBar()->showMessage(title + QStringLiteral(": ") + Text);
}

void MainWindow::ShowTrayNotification(const QString &Text) {
  const TCvViewSettings &view = ProgramSettings.ViewSettings;
  const QString title = view.ShowNotifications ? QStringLiteral("Corvane") : QString();
  const bool sound = view.PlaySound && SoundOn;
  // A balloon needs an icon that exists and was accepted. Otherwise the icon is added along with
  // the message, which also makes a new attempt if an earlier one failed.
  if (TrayIcon(this, TaskBarId) && FInTaskBar)
    ShowTrayBalloon(this, TaskBarId, title, Text, sound);
  else
    FInTaskBar = AddTrayIconEx(this, TaskBarId, TrayCallbackMessage, GetStatusIcon(), windowIcon(),
                               title, Text, ProgramTitleText(3), sound);
  // Without a notification area the message waits in the status bar.
  if (!FInTaskBar) statusBar()->showMessage(QStringLiteral("Corvane ") + Text);
}

void MainWindow::SetTrayFrame(const QString &Icon, const QString &Tip) {
  const QIcon icon = TrayIconImage(Icon);
  ModifyTrayIcon(this, TaskBarId, icon, Tip + FProgressInfo, false);
}

void MainWindow::DeleteTrayIcon() {
  ::DeleteTrayIcon(this, TaskBarId);
  // Makes the next ShowTrayNotification add the icon again instead of sending a balloon to a
  // removed one.
  FInTaskBar = false;
}

// ---- Clicks on the icon -------------------------------------------------------------------

void MainWindow::customEvent(QEvent *e) {
  // The cast below is valid only for this event type, so other custom events go to QMainWindow
  // first and leave.
  if (e->type() != TrayCallbackEventType(TrayCallbackMessage)) {
    QMainWindow::customEvent(e);
    return;
  }
  switch (static_cast<TTrayCallbackEvent *>(e)->Reason) {
    case QSystemTrayIcon::Trigger: TrayIconMessage(true); break;
    case QSystemTrayIcon::Context: TrayIconMessage(false); break;
    default: break;  // other clicks are ignored
  }
}

QString MainWindow::SchedulesText() const {
  return FFrame.AutoTasks.GetSchedulesAsText(QDate::currentDate());
}

// Shows the schedules in a box near the panel and waits for the answer. FTrayInfo is set only
// while the box is open: it keeps a second box from opening and lets TrayIconMessage close the
// first.
void MainWindow::ShowTrayInfo() {
  if (FTrayInfo) return;
  // The box's bottom-right corner stays clear of the panel's edge.
  const QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
  // The cursor may lie on no screen at all; the primary one is used then, and a fixed area if
  // there is none either.
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
  // QRect::right() is left + width - 1, so a work area of 1920 x 1040 at 0,0 gives the anchor
  // 1869,989.
  QPoint anchor(work.right() - 50, work.bottom() - 50);
  switch (GetTaskbarPos().Edge) {
    case 0: anchor = QPoint(work.left() + 50, work.bottom() - 50); break;
    case 1: anchor = QPoint(work.right() + 50, work.top() + 50); break;
    default: break;
  }
  TShowInfoDialog dialog(nullptr);
  FTrayInfo = &dialog;
  const int answer = dialog.Execute(ProgramTitleText(4), SchedulesText(), _("Control Panel"),
                                    anchor, true, true, false, {});
  // The dialog lives on the stack, so the pointer must be cleared before this method returns. It
  // happens before the window is shown, so that a click handled meanwhile does not take the box
  // for open.
  FTrayInfo = nullptr;
  if (answer == mrYes && !isVisible()) ShowMainWindow(0, QString());
  // Asked again, because the window may have been opened by the line above or while the box was
  // up.
  if (isVisible()) ToFront();
}

// Handles a click in a fixed order: a running job takes it first and nothing else happens; then
// the left button shows, hides or informs; the right button offers the reset or the menu.
void MainWindow::TrayIconMessage(bool LeftButton) {
  const bool jobRunning = FProgress && FProgress->IsActive;
  const TInteraction mode = FEnd ? FEnd->InterActiveMode : iaNone;
  const bool downTask = FEnd && FEnd->DownTask;
  if (jobRunning) {
    // In a quiet mode either button switches the progress window on and off. Otherwise a left
    // click restores a minimised window, and the window is raised only for a job started from here
    // or a pending DownTask. If none of these holds, the click has no effect.
    if (IsQuietMode(mode))
      FProgress->setVisible(!FProgress->isVisible());
    else if (LeftButton && FProgress->isMinimized())
      FProgress->showNormal();
    else if (TaskActive || downTask) {
      FProgress->show();
      FProgress->raise();
      FProgress->activateWindow();
    }
    return;
  }
  // For a batch start without an end action, a click shows the start flags while the main window
  // is hidden, in place of the schedule box or the menu. They appear as four hexadecimal digits:
  // 0x2a reads "002A".
  const bool batch = (FFrame.StartFlags & sfBatch) && !(FFrame.StartFlags & sfEndAction);
  const auto startOptions = [this] {
    ShowInfoMsg(QStringLiteral("Startoptions: ") +
                QStringLiteral("%1").arg(FFrame.StartFlags, 4, 16, QLatin1Char('0')).toUpper());
  };
  if (LeftButton) {
    if (isVisible()) {
      const bool progressInFront =
          FProgress && FProgress->isVisible() && FProgress->isActiveWindow();
      // The click hides the window only if it is already in front, the tray option is ticked, and
      // neither a modal dialog nor the progress window is in use. In the other cases it brings the
      // window forward.
      if (isActiveWindow() && cbSysTray->isChecked() && !QApplication::activeModalWidget() &&
          !progressInFront)
        close();
      else
        ToFront();
    } else if (batch) {
      startOptions();
    } else if (FTrayInfo) {
      // A second left click closes the box of the first: done() ends the dialog that ShowTrayInfo
      // is still waiting for.
      FTrayInfo->done(mrCancel);
    } else {
      ShowTrayInfo();
    }
    return;
  }
  // With the window visible, the right button offers to reset the window positions instead of
  // opening the menu. An open modal dialog suppresses the question, and the window comes to the
  // front whatever the answer.
  if (isVisible()) {
    if (!QApplication::activeModalWidget() &&
        ConfirmMsgAt(
            CursorPos(),
            QStringLiteral("Corvane\r\n") + _("Reset program windows to default position?"), mbYes,
            dmPrimary))
      ResetWindows(true, false);
    ToFront();
  } else if (batch) {
    startOptions();
  } else {
    pmTaskbar->popup(CursorPos());
  }
}
