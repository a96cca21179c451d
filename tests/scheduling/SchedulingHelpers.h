#pragma once

#include "SchedulerStore.h"
#include "WinTask.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

// The local zone for the lifetime of the object (TZ, read again by the C
// library and by Qt's local time).
class LocalZone {
 public:
  explicit LocalZone(const char *zone);
  ~LocalZone();

 private:
  static void Set(const char *zone);
  QByteArray FOld;
};

// A temporary store with a folder of "suite programs": Corvane there is the
// shell script Script (default: exits 0).
struct TestStore {
  explicit TestStore(const QByteArray &script = "#!/bin/sh\nexit 0\n");
  QString root, programDir, program;
  std::shared_ptr<TSchedulerStore> store;
};

// A task that starts Program with Arguments.
std::unique_ptr<TWinTask> ProgramTask(const QString &program, const QString &arguments = {});

// Waits up to Ms milliseconds for Done, running the event loop meanwhile.
// The ceiling is only reached when Done never comes: it is generous, for
// a machine under load.
bool WaitFor(const std::function<bool()> &done, int ms = 60000);
