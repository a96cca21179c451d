#pragma once

#include "ExtFileToolsCopyThread.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <sys/stat.h>

// Helpers of the copy-thread tests.

// Starts Thread and waits for Done while processing events, as the owner of a
// copy thread does; fails the test after TimeoutMs.
void RunToEnd(TCopyThread &Thread, int TimeoutMs = 300000);

// Processes events until Done or the deadline; true when done.
bool WaitDone(TCopyThread &Thread, int TimeoutMs);

// stat of Path (links followed); fails the test when it cannot be read.
struct stat StatOf(const QString &Path);

// Sets the last-write (and access) time with nanoseconds.
void SetMTime(const QString &Path, qint64 Seconds, long Nanoseconds);

// The names in Dir, hidden ones included (no "." and "..").
QStringList Entries(const QString &Dir);

// The file being written in Dir other than Except: a temporary entry, or
// the "/proc/self/fd/N" path of a file without a name yet that this process
// writes there. Empty when there is none.
QString WorkFile(const QString &Dir, const QString &Except = QString());

// The value of a user xattr; empty when missing.
QByteArray Xattr(const QString &Path, const QByteArray &Name);

// A copy thread whose progress reports can be watched on the worker thread
// itself (before they are queued for the owner): the tests cancel or look
// at the open staging files at an exact step.
template <class Base>
class TWorkerProbe : public Base {
 public:
  using Base::Base;
  ~TWorkerProbe() override { this->StopAndWait(); }
  std::function<void(TWorkerProbe &, TFileAction, qint64)> OnWorker;

 protected:
  void DoProgress(TFileAction AAction, qint64 ACount, bool ASpeedLimit) override {
    if (OnWorker) OnWorker(*this, AAction, ACount);
    Base::DoProgress(AAction, ACount, ASpeedLimit);
  }
};

// True when this process holds an unlinked staging file whose name began
// with Prefix (an open descriptor on ".../<Prefix>.XXXXXX (deleted)").
bool StagingFileOpen(const QString &Prefix);
