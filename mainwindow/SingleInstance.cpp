#include "SingleInstance.h"

#include "CommandLine.h"
#include "CvUtils.h"
#include "InitProg.h"
#include "PathUtils.h"
#include "ProgramSettings.h"
#include "Translation.h"
#include "WinApiUtils.h"

#include <QFileInfo>

TInstancePaths InstancePaths() { return InstancePaths(MainInstanceName); }

// ---- The instance ------------------------------------------------------------------

std::unique_ptr<TInstanceServer> TInstanceServer::TryCreate(QString *Error) {
  std::unique_ptr<TInstanceChannel> channel = TInstanceChannel::TryCreate(MainInstanceName, Error);
  if (!channel) return nullptr;
  return std::unique_ptr<TInstanceServer>(new TInstanceServer(std::move(channel)));
}

TInstanceServer::TInstanceServer(std::unique_ptr<TInstanceChannel> Channel)
    : FChannel(std::move(Channel)) {
  FChannel->SetRequestHandler([this](quint8 Kind, quint32 Parameter, const QString &Text) {
    return HandleRequest(Kind, Parameter, Text);
  });
}

TInstanceServer::~TInstanceServer() = default;

QString TInstanceServer::SocketName() const { return FChannel->SocketName(); }

bool TInstanceServer::HandleRequest(quint8 Kind, quint32 Parameter, const QString &Text) {
  switch (TInstanceRequest(Kind)) {
    case TInstanceRequest::Show:
      if (FHandler) FHandler->ShowInstance();
      return true;
    case TInstanceRequest::TaskFile:
      if (FHandler) FHandler->HandleForwardedTask(Parameter == 1, Text);
      return true;
    case TInstanceRequest::End:
      if (FHandler) FHandler->EndInstance();
      return true;
  }
  return false;
}

// ---- A later start -----------------------------------------------------------------

bool SendInstanceRequest(TInstanceRequest Kind, quint32 Parameter, const QString &Text,
                         int TimeoutMs, int ConnectMs, QString *Error) {
  return SendInstanceRequest(MainInstanceName, quint8(Kind), Parameter, Text, TimeoutMs, ConnectMs,
                             Error);
}

TInstanceStart StartSingleInstance(quint8 Flags, const QStringList &Args,
                                   const TStartDialogFunc &StartDialog) {
  TInstanceStart start;
  start.Flags = Flags;
  if (Flags & (sfBatch | sfEdit | sfEndAction | sfOwnSettings)) {
    // An end action asks a running instance to end, so that it does not
    // stand in the way of the shutdown or log-off after this run.
    if (Flags & sfEndAction) SendInstanceRequest(TInstanceRequest::End, 0, QString(), 5000, 0);
    return start;
  }

  QString error;
  start.Server = TInstanceServer::TryCreate(&error);
  if (start.Server) return start;
  if (!error.isEmpty()) {
    // The instance lock was ours, but the socket could not be served.
    start.Action = TInstanceAction::End;
    start.ExitCode = 1;
    start.Error = error;
    return start;
  }

  // A later start: the instance lock is held by the running instance (or
  // could not be had at all, which counts the same).
  start.Action = TInstanceAction::End;
  const QString file = FirstBareParameter(Args);
  if (!file.isEmpty() && QFileInfo(file).isFile()) {
    auto lock = std::make_unique<TFileLock>(InstancePaths().HandOverLock);
    if (lock->Acquire(5000)) {
      // The instance has its own current folder: hand over the full path.
      const QString path = QFileInfo(file).absoluteFilePath();
      const QString ext = GetExtWithoutDot(path).toLower();
      int answer = sdEdit;
      if (ext != QLatin1String("rsj") && ext != QLatin1String("cuj") &&
          ext != QLatin1String("vfj") && StartDialog)
        answer = StartDialog(path);
      switch (answer) {
        case sdEdit:
        case sdControlPanel:
          if (!SendInstanceRequest(TInstanceRequest::TaskFile, answer == sdControlPanel ? 1 : 0,
                                   path, -1, 5000, &error)) {
            start.ExitCode = 1;
            start.Error = error;
            return start;
          }
          break;
        case sdStartBackup:
          // Runs the task itself, beside the instance; later starts still
          // hand over to the instance (the lock goes with this scope).
          start.Action = TInstanceAction::Continue;
          start.Flags = sfIndependent;
          return start;
        default: return start;  // Cancel
      }
    }
  }
  if (Flags == 0) SendInstanceRequest(TInstanceRequest::Show, 0, QString(), 5000, 5000);
  return start;
}

QString LaterStartSettingsFile() {
  const QString chosen = GetRegistryIniPath(QString());
  const QString dir = chosen.isEmpty() ? AppDataSubDir(QStringLiteral("Corvane6/"), false)
                                       : AddTrailingDelimiter(chosen);
  return dir + QLatin1String(MainProgramName) + QStringLiteral(".ini");
}

QString ProgramVersionTitle() {
  TFileVersionInfo info;
  QString name = QStringLiteral("Corvane");
  QString version = QStringLiteral("6.4");
  if (ReadVersionInfo(ProgramDir + ProgramName, info)) {
    if (!info.InternalName.isEmpty()) name = info.InternalName;
    if (!info.Version.isEmpty()) version = info.Version;
  }
  const qsizetype dot = version.lastIndexOf(QLatin1Char('.'));
  if (dot >= 0) version.truncate(dot);
  return name + QLatin1Char(' ') + version;
}
