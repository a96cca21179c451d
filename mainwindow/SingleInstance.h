#pragma once

// One interactive instance of the main program per user.
//
// The first interactive start becomes the instance: it holds the instance
// lock (an flock on "Corvane-<uid>.lock") for as long as it runs and listens
// on the local socket "Corvane-<uid>". A later start of the same user finds
// the lock held and talks to the instance instead of opening a second
// window: it hands over its task file, asks the instance to show itself, or
// (with "end:") asks it to end. Batch runs and starts with their own settings
// file take no part and run beside the instance.
//
// Socket, locks and their folder are private to the user: the folder is the
// program's private folder in $XDG_RUNTIME_DIR (mode 0700), the socket is
// the owner's only, and the instance answers only peers with its own uid.
// A crashed instance leaves a socket file but no lock (the kernel drops it),
// so the next start takes over. Hand-overs are serialised by a second lock
// ("Corvane-<uid>.handover"), which a later start holds from the moment it
// decides to hand over until it ends.
//
// The lock, the socket and their wire format are those of every instance of
// the suite (InstanceChannel.h); the companion programs reach the main
// program through them too.

#include "InstanceChannel.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// What the running instance does with the requests; the main window
// implements it. Without a handler every request is answered and ignored.
class TInstanceHandler {
 public:
  virtual ~TInstanceHandler() = default;
  virtual void ShowInstance() = 0;
  // ControlPanel: the user chose "Control Panel" in the start dialog (list
  // the task and show it); otherwise the task is opened for editing.
  virtual void HandleForwardedTask(bool ControlPanel, const QString &FileName) = 0;
  virtual void EndInstance() = 0;
};

// The folder, socket and lock files of the main program's instance.
TInstancePaths InstancePaths();

// The running instance of the main program: owns the instance lock and
// serves the socket (TInstanceChannel of MainInstanceName).
class TInstanceServer : public QObject {
  Q_OBJECT
 public:
  // The instance when this process could take the instance lock; nullptr
  // when another process holds it or the lock file cannot be had (a later
  // start), and nullptr with Error when the socket cannot be served.
  static std::unique_ptr<TInstanceServer> TryCreate(QString *Error = nullptr);
  ~TInstanceServer() override;

  void SetHandler(TInstanceHandler *Handler) { FHandler = Handler; }
  QString SocketName() const;

 private:
  explicit TInstanceServer(std::unique_ptr<TInstanceChannel> Channel);
  bool HandleRequest(quint8 Kind, quint32 Parameter, const QString &Text);

  std::unique_ptr<TInstanceChannel> FChannel;
  TInstanceHandler *FHandler = nullptr;
};

// Sends a request to the running main program and waits up to TimeoutMs for
// its answer (-1: as long as it takes; a task file may open a dialog there).
// Connecting is retried for up to ConnectMs while an instance that has just
// started does not listen yet. True when the instance handled the request.
bool SendInstanceRequest(TInstanceRequest Kind, quint32 Parameter, const QString &Text,
                         int TimeoutMs, int ConnectMs = 5000, QString *Error = nullptr);

// Answers of the start dialog that a later start shows for a backup task.
enum TStartDialogAnswer : int {
  sdStartBackup = 1,
  sdCancel = 2,
  sdEdit = 6,
  sdControlPanel = 7,
};
// The start dialog: the answer for a task file. A later start that cannot
// show it (no display) hands the task over for editing (sdEdit): the
// running instance shows the editor where its user sees it.
using TStartDialogFunc = std::function<int(const QString &TaskFile)>;

// The settings file whose automatic-backup slots the start dialog of a
// later start shows (there is no main window with its settings yet):
// "Corvane.ini" in the folder "IniPath" of the user's program settings, or
// else in "Corvane6/" of the application data folder.
QString LaterStartSettingsFile();

// What a start does after the single-instance check.
enum class TInstanceAction {
  Continue,  // go on: the first instance, or a start that takes no part
  End,       // a later start that has done its part; ExitCode says how
};

struct TInstanceStart {
  TInstanceAction Action = TInstanceAction::Continue;
  quint8 Flags = 0;  // sfIndependent replaces them for a start that runs itself
  int ExitCode = 0;
  QString Error;                            // why a hand-over failed
  std::unique_ptr<TInstanceServer> Server;  // the first instance's
};

// The single-instance step of the start-up with the pre-scan's flags:
//  - batch runs, "edit", "ini:"/"portable" and "end:" take no part ("end:"
//    asks a running instance to end);
//  - otherwise the first start becomes the instance;
//  - a later start hands its task file (the first bare parameter, when it
//    is a file) to the instance: restore, verify and clean-up tasks for
//    editing, backup tasks by the start dialog's answer; "Start backup"
//    makes it an independent start (flags sfIndependent) that runs the task
//    itself; a start without options then asks the instance to show itself
//    and ends.
TInstanceStart StartSingleInstance(quint8 Flags, const QStringList &Args,
                                   const TStartDialogFunc &StartDialog = {});

// The title of the start dialog: "Corvane" and the version without its last
// part ("Corvane 6" for "6.4").
QString ProgramVersionTitle();
