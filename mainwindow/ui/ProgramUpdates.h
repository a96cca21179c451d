#pragma once

// The update check of the main program: on request ("Check for update ..."
// in the main menu and the notification-area menu) with a status window
// that can cancel it, and once a week in the background on a weekday of the
// installation's own (UpdateSettings.h). A newer version is offered in the
// update dialog; "No" in the weekly check declines that version for good,
// "Later" offers it again next time.
//
// Nothing downloaded is ever run: "Yes" downloads the new version over
// HTTPS with its hash checked into a folder the user chooses, and then
// offers the download page with the installation instructions. A portable
// installation is only offered the download page.

#include "ProgramInit.h"
#include "WebUpdate.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>

class QTimer;
class QWidget;

class TProgramUpdates : public QObject {
  Q_OBJECT
 public:
  // Frame's Updates hold the state; Window is the main window (the save
  // dialog's parent).
  TProgramUpdates(TProgramFrame &Frame, QWidget *Window);
  ~TProgramUpdates() override;

  // The check on request: returns once the server answered or the user
  // cancelled; the result is handled as the thread ends.
  void CheckForUpdate();
  // The weekly check: starts in the background when it is due.
  void AutoCheckForUpdate();
  // A check or its result handling is under way (IsUpdating).
  bool Busy() const { return FIsUpdating; }
  // Ends a check under way (the program ends).
  void StopUpdateThread();
  bool DialogsVisible() const;

  // "AutoUpdate" and the proxy in "Corvane.cfg", after the preferences
  // changed them.
  void SaveUpdateSettings();

  // ---- What the check uses; tests point them elsewhere.
  QString BaseUrl;         // the update folder
  QString VersionFile;     // UpdateVersionFile
  QString ProgramVersion;  // the program's own version
  THttpSSLParams Ssl;      // DefaultCertInfos()
  // Whether the program is idle enough to show a result (no status or
  // progress window); asked on the GUI thread, published to the worker.
  std::function<bool()> IsIdle;
  std::function<QDate()> Today;
  // The save dialog of a download: the folder and the offered name in, the
  // chosen file out; false when cancelled. Unset: a file dialog.
  std::function<bool(const QString &Folder, const QString &Name, QString &File)> SelectDownloadFile;

 signals:
  // The result of a check has been handled.
  void CheckFinished();

 private:
  void StartThread(const QString &Version, bool WithIdleTest, bool ShowFault);
  void UpdateThreadTerminated();
  void Download(TUpdateThread &Thread, const QString &Version);
  void SaveDownloadSettings(const QString &Version);
  void PublishIdle();

  TProgramFrame &FFrame;
  QWidget *FWindow;
  QPointer<TUpdateThread> FThread;
  bool FIsUpdating = false;
  std::atomic<bool> FIdle{true};
  QTimer *FIdleTimer;
};
