/*
 * Brings a run's calls for its error list and mail status over to the GUI thread, one OnGuiThread
 * call per method. The methods keep no state of their own: what is shown and whether Cancel was
 * pressed is read from the windows.
 */
#include "ErrorListUi.h"

#include "DialogInteraction.h"
#include "ShowStringList.h"
#include "StatusWindow.h"

// The run calls from its own thread: the window lives on the GUI thread.

void TErrorListUi::OpenListWindow(const QString &Title, const QString &Desc) {
  // The leading :: picks the free function; without it the method would call itself.
  OnGuiThread([&] { ::OpenListWindow(spTopRight, Title, Desc); });
}

void TErrorListUi::AddListWindowItem(const QString &Text) {
  OnGuiThread([&] { ::AddListWindowItem(Text); });
}

void TErrorListUi::CloseListWindow() {
  OnGuiThread([] { ::CloseListWindow(); });
}

void TErrorListUi::ShowStatusWindow(const QString &Title, const QString &Status) {
  // A bar for the percentage, and Cancel.
  OnGuiThread([&] { StatusWindow()->ShowStatus(QPoint(-1, -1), Title, Status, true, -1); });
}

void TErrorListUi::StatusProgress(qint32 Percent) {
  OnGuiThread([Percent] {
    // A percentage that arrives while the window is not visible is dropped.
    if (StatusWindow()->isVisible()) StatusWindow()->SetProgress(Percent);
  });
}

void TErrorListUi::HideStatusWindow() {
  OnGuiThread([] {
    if (StatusWindow()->isVisible()) StatusWindow()->close();
  });
}

bool TErrorListUi::StatusCancelled() {
  bool stopped = false;
  // The result is read right after this call, so OnGuiThread must have finished the lambda when it
  // returns.
  OnGuiThread([&] { stopped = StatusWindow()->isVisible() && StatusWindow()->Stopped; });
  return stopped;
}
