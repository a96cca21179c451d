/*
 * Carries SIGTERM and SIGHUP from signal context into the Qt event loop. The handler writes the
 * signal number as one byte to a pipe, the notifier wakes on it, and ReadSignal emits Terminated.
 */
#include "TerminationSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The pipe from the handler to the event loop; the handler may only write.
int SignalPipe[2] = {-1, -1};

void Handler(int Signal) {
  // write may change errno, which the interrupted code may be about to read.
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(Signal);
  [[maybe_unused]] const ssize_t written = write(SignalPipe[1], &byte, 1);
  errno = saved;
}

bool SetHandler(void (*Function)(int)) {
  struct sigaction action {};
  action.sa_handler = Function;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  return sigaction(SIGTERM, &action, nullptr) == 0 && sigaction(SIGHUP, &action, nullptr) == 0;
}

}  // namespace

TTerminationSignals::TTerminationSignals(QObject *Parent) : QObject(Parent) {
  // The pipe outlives the object, so a later one reuses it. Non-blocking ends let ReadSignal stop
  // once it is empty.
  if (SignalPipe[0] < 0 && pipe2(SignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  if (!SetHandler(Handler)) {
    SetHandler(SIG_DFL);
    return;
  }
  FNotifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, this);
  connect(FNotifier, &QSocketNotifier::activated, this, &TTerminationSignals::ReadSignal);
}

TTerminationSignals::~TTerminationSignals() {
  if (FNotifier) SetHandler(SIG_DFL);
}

void TTerminationSignals::ReadSignal() {
  unsigned char byte = 0;
  while (read(SignalPipe[0], &byte, 1) == 1) emit Terminated(byte);
}
