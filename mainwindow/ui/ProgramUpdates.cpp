/*
 * Looks for a newer program version on a worker thread and handles the answer on the GUI thread. A
 * check on request and the weekly check both go through StartThread, which sets FIsUpdating and
 * connects the thread's end to UpdateThreadTerminated. That handler reads the result from the
 * ended thread, shows it, may go on to Download, and only then clears the flag and emits
 * CheckFinished. Since both checks return at once while the flag is set, one check at a time runs.
 * FIdle is the value passed from the GUI thread to the worker.
 */
#include "ProgramUpdates.h"

#include "BackupTaskFile.h"
#include "Exception.h"
#include "ExtSysUtils.h"
#include "InitProg.h"
#include "PathUtils.h"
#include "ProductWeb.h"
#include "ShowMessageDlg.h"
#include "StatusWindow.h"
#include "Translation.h"
#include "UpdateDlg.h"
#include "WinDevUtils.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>
#include <QUrl>

namespace {

// Writes to "Corvane.cfg" that fail leave the check working with what it
// has in memory; the next check tries again.
template <class F>
void WriteConfig(F &&Write) {
  if (ConfigFileName.isEmpty()) return;
  try {
    Write();
  } catch (const Exception &) {
  }
}

}  // namespace

TProgramUpdates::TProgramUpdates(TProgramFrame &Frame, QWidget *Window)
    : QObject(Window), FFrame(Frame), FWindow(Window) {
  BaseUrl = UpdateBaseUrl();
  VersionFile = QLatin1String(UpdateVersionFile);
  ProgramVersion = ProgramFileVersion();
  Ssl = DefaultCertInfos();
  Today = [] { return QDate::currentDate(); };
  // Created stopped; StartThread starts it for a check with an idle test, and
  // UpdateThreadTerminated stops it.
  FIdleTimer = new QTimer(this);
  FIdleTimer->setInterval(100);
  connect(FIdleTimer, &QTimer::timeout, this, &TProgramUpdates::PublishIdle);
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [](Qt::ApplicationState State) {
    if (State == Qt::ApplicationActive) BringUpdateDialogToFront();
  });
}

TProgramUpdates::~TProgramUpdates() {
  // The thread is a child of this object; its destructor waits for it.
  if (FThread) FThread->Stop();
}

// Runs on the GUI thread, once from StartThread and then every 100 ms. Without an IsIdle function
// the program counts as idle.
void TProgramUpdates::PublishIdle() { FIdle = IsIdle ? IsIdle() : true; }

bool TProgramUpdates::DialogsVisible() const { return UpdateDialogsOpen(); }

void TProgramUpdates::StopUpdateThread() {
  if (FThread) FThread->Stop();
}

void TProgramUpdates::SaveUpdateSettings() {
  // The leading :: is needed: inside the class the plain name finds this member, which hides the
  // free function.
  WriteConfig([] { ::SaveUpdateSettings(ConfigFileName, ProgramSettings.StartSettings); });
}

void TProgramUpdates::SaveDownloadSettings(const QString &Version) {
  WriteConfig(
      [this, &Version] { ::SaveDownloadSettings(ConfigFileName, FFrame.Updates, Version); });
}

// Version is what the server's version is compared with. Without the idle test the worker gets an
// empty function.
void TProgramUpdates::StartThread(const QString &Version, bool WithIdleTest, bool ShowFault) {
  FIsUpdating = true;
  TUpdateThread::TIdleTest idle;
  if (WithIdleTest) {
    // The worker reads only what the GUI thread publishes here.
    PublishIdle();
    FIdleTimer->start();
    idle = [this] { return FIdle.load(); };
  }
  auto *thread =
      new TUpdateThread(BaseUrl, VersionFile, Version, ProgramSettings.StartSettings.ProxySettings,
                        Ssl, 4, idle, ShowFault, this);
  FThread = thread;
  // Both the queued signal and the timer below may call this; once FThread is cleared, the later
  // call does nothing.
  const auto terminated = [this, thread] {
    if (thread == FThread) UpdateThreadTerminated();
  };
  connect(thread, &QThread::finished, this, terminated, Qt::QueuedConnection);
  // A thread that ended before the connection was made is handled all the
  // same (the handler runs once: it clears FThread).
  if (thread->isFinished()) QTimer::singleShot(0, this, terminated);
}

void TProgramUpdates::CheckForUpdate() {
  // Still true while a result dialog is open, so a second request then does nothing.
  if (FIsUpdating) return;
  TStatusWindow *status = StatusWindow();
  status->ShowStatus(QPoint(-1, -1), _("Software update"), _("Searching for program update"), true,
                     10);
  WriteConfig([this] { SaveLastUpdateCheck(ConfigFileName, FFrame.Updates, Today()); });
  FFrame.Updates.LastUpdateCheck = Today();
  StartThread(ProgramVersion, false, true);
  const QPointer<TUpdateThread> thread = FThread;
  // processEvents may run UpdateThreadTerminated, which clears FThread and schedules the thread's
  // deletion, so the pointers are tested again in each round before the thread is used.
  while (thread && thread == FThread && !thread->isFinished() && !status->Stopped) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(10);
  }
  // Cancelling does not wait for the thread; its result is still handled by UpdateThreadTerminated
  // when it ends.
  if (status->Stopped && thread && thread == FThread) {
    thread->Cancel();
    thread->requestInterruption();
  }
  if (status->isVisible()) status->hide();
}

void TProgramUpdates::AutoCheckForUpdate() {
  if (FIsUpdating) return;
  TUpdateSettings &u = FFrame.Updates;
  // Each installation checks on a weekday of its own.
  if (u.UpdateDay == 0) {
    // The upper bound is exclusive, so the day is 1 to 7, and 0 means none chosen yet. It is drawn
    // even when the checks are switched off.
    u.UpdateDay = QRandomGenerator::global()->bounded(1, 8);
    WriteConfig([&u] { SaveUpdateDay(ConfigFileName, u.UpdateDay); });
  }
  if (!ProgramSettings.StartSettings.CheckUpdates || !u.UpdateCheck) return;
  const TWeeklyCheck check = WeeklyCheckDue(u.UpdateDay, u.LastUpdateCheck, Today());
  if (!check.Due) return;
  // Recorded before the thread starts, so the date stands even if the server is not reached.
  u.LastUpdateCheck = check.Record;
  WriteConfig([&u, &check] { SaveLastUpdateCheck(ConfigFileName, u, check.Record); });
  StartThread(WeeklyCompareVersion(u.LastCheckedVersion, ProgramVersion), true, false);
}

void TProgramUpdates::UpdateThreadTerminated() {
  FIdleTimer->stop();
  TUpdateThread *thread = FThread;
  // Cleared before any dialog opens, which also ends the loop in CheckForUpdate. The local pointer
  // stays valid until deleteLater below, as Download still needs the thread.
  FThread = nullptr;
  if (StatusWindow()->isVisible()) StatusWindow()->hide();
  TUpdateSettings &u = FFrame.Updates;
  const QString version = thread->UpdateVersion();
  const bool showFault = thread->ShowFault();
  switch (thread->UpdateStatus()) {
    case usAvail:
      if (FFrame.Options.IsPortable || IsUsbDrive(ProgramDir)) {
        // A portable installation is replaced by hand.
        if (ConfirmMsg(
                SafeFormat(_("There is an update available to\r\nCorvane Version %s"), {version}) +
                QStringLiteral("\r\n") + _("Download updated portable version as zip file?")))
          QDesktopServices::openUrl(QUrl(ProductDownloadPageUrl()));
        break;
      }
      switch (ShowUpdateDialog(version, !showFault, FFrame.Options.StartTask, u.CleanUpDl,
                               u.CheckHash)) {
        case mrNo:
          // AutoCheckForUpdate passes this version to WeeklyCompareVersion, while a check on
          // request compares with ProgramVersion and ignores it.
          u.LastCheckedVersion = version;
          SaveDownloadSettings(version);
          break;
        case mrYes: Download(*thread, version); break;
        default: break;  // "Later": offered again at the next check
      }
      break;
    // The weekly check passes ShowFault as false, so it stays silent here and when the server is
    // not available.
    case usNotAvail:
      if (showFault) ShowInfoMsg(_("There is no new update available!"));
      break;
    case usNoServer:
      if (showFault)
        ShowInfoMsg(_("Update server is not available!") + QStringLiteral("\r\n") +
                    thread->ErrorMessage());
      break;
    case usCancel: break;
  }
  FIsUpdating = false;
  thread->deleteLater();
  emit CheckFinished();
}

// Each way out saves the download settings, including a cancelled or failed download.
void TProgramUpdates::Download(TUpdateThread &Thread, const QString &Version) {
  TUpdateSettings &u = FFrame.Updates;
  QString url, name;
  if (!Thread.GetDownloadInfo(url, name)) {
    SaveDownloadSettings(Version);
    return;
  }
  // DocumentsDir is joined without a delimiter, so it must already end with one.
  const QString folder =
      u.DownloadDir.isEmpty() ? DocumentsDir + QStringLiteral("Corvane/Setup/") : u.DownloadDir;
  QString file;
  if (SelectDownloadFile) {
    // A cancelled choice leaves the name empty, as a cancelled file dialog does; the test below
    // covers both.
    if (!SelectDownloadFile(folder, name, file)) file.clear();
  } else {
    QDir().mkpath(folder);
    QFileDialog dialog(FWindow, _("Save update as"), folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.selectFile(name);
    dialog.setNameFilter(_("all (*)"));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
      file = dialog.selectedFiles().constFirst();
  }
  if (file.isEmpty()) {
    SaveDownloadSettings(Version);
    return;
  }
  // Kept before the download starts, so the chosen folder is offered next time even if the
  // download fails.
  u.DownloadDir = AddTrailingDelimiter(QFileInfo(file).absolutePath());
  if (u.CleanUpDl) {
    // Earlier downloads of the update, by the version file's name.
    const QString mask = QFileInfo(VersionFile).completeBaseName() + QStringLiteral("*");
    // Only the last suffix is dropped for the mask: a version file "app.v2.ini" would give
    // "app.v2*". Subfolders are not searched.
    const QDir dir(u.DownloadDir);
    for (const QFileInfo &old : dir.entryInfoList({mask}, QDir::Files | QDir::System))
      QFile::remove(old.absoluteFilePath());
  }
  QString error;
  if (!DownloadFile(SafeFormat(_("Download Corvane Version %s"), {Version}), url, file,
                    ProgramSettings.StartSettings.ProxySettings, Ssl, u.CheckHash, error)) {
    ShowErrorMsg(SafeFormat(_("Error on downloading update (%s)\r\nfrom \"%s\"\r\nto \"%s\""),
                            {error, url, file}));
    SaveDownloadSettings(Version);
    return;
  }
  // The new version is installed the way the system installs programs; it
  // is never run from here.
  if (ConfirmMsg(SafeFormat(_("Download was successful!\r\nThe new version was saved as "
                              "\"%s\".\r\nDo you want to open the download page with the "
                              "installation instructions?"),
                            {file})))
    QDesktopServices::openUrl(QUrl(ProductDownloadPageUrl()));
  SaveDownloadSettings(Version);
}
