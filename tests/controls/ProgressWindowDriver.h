#pragma once

// Driving the progress window in tests: Act runs once its final status
// waits for the user (the window shows "Done").

#include "IconButtons.h"
#include "ProgressWindow.h"

#include <QTimer>

#include <functional>

inline void WhenStatusWaits(ProgressWindow &W, std::function<void()> Act) {
  auto *poll = new QTimer;
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [poll, &W, Act] {
    if (!W.isVisible() || W.Button->Cancel()) return;
    poll->stop();
    poll->deleteLater();
    Act();
  });
  poll->start();
}
