/*
 * Opens the user's archive-state store and turns the outcome into a message for the caller. The
 * last outcome worth reporting is also kept in a notice behind a mutex, so that a run can fetch it
 * later, from another thread too.
 */
#include "UserArchiveState.h"

#include "ArchiveState.h"
#include "ExtSysUtils.h"
#include "InitProg.h"
#include "Translation.h"

#include <QMutex>
#include <QMutexLocker>

#include <cstdio>

namespace {

QMutex gNoticeMutex;
QString gNotice;

}  // namespace

// The file name is appended without a slash, so the folder has to come back with one at its end.
QString UserArchiveStateFile() {
  return AppDataSubDir(QStringLiteral("Corvane6/"), true) + QStringLiteral("ArchiveState.db");
}

bool OpenUserArchiveStateStore(QString &Message) {
  const QString file = UserArchiveStateFile();
  const ArchiveStoreOpening opening = InstallArchiveStateStore(file);
  switch (opening.State) {
    case ArchiveStoreState::Ready: Message.clear(); break;
    case ArchiveStoreState::Rebuilt:
      Message = SafeFormat(_("The archive-state store \"%s\" was damaged (%s). It was set aside as "
                             "\"%s\" and a new one was made: every file reads as changed once."),
                           {file, opening.Error, opening.AsideFile});
      break;
    case ArchiveStoreState::Locked:
      Message = SafeFormat(_("The archive-state store \"%s\" is locked by another program (%s): "
                             "every file reads as changed, and no archive bit can be reset."),
                           {file, opening.Error});
      break;
    case ArchiveStoreState::Failed:
      Message =
          SafeFormat(_("The archive-state store \"%s\" cannot be opened (%s): nothing was run, "
                       "so that no archive bit is read or reset without it."),
                     {file, opening.Error});
      break;
  }
  {
    QMutexLocker lock(&gNoticeMutex);
    // After a failure no run follows that could report it, so the notice is emptied and only
    // Message carries the reason.
    gNotice = opening.State == ArchiveStoreState::Failed ? QString() : Message;
  }
  return opening.State != ArchiveStoreState::Failed;
}

bool OpenUserArchiveStateStore(const QString &Program) {
  QString message;
  // The modifiable string selects the overload that fills it; a constant or temporary string
  // selects this one.
  const bool open = OpenUserArchiveStateStore(message);
  if (!message.isEmpty())
    std::fprintf(stderr, "%s: %s\n", qPrintable(Program), qPrintable(message));
  return open;
}

QString UserArchiveStateNotice() {
  QMutexLocker lock(&gNoticeMutex);
  return gNotice;
}
