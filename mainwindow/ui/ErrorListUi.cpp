#include "ErrorListUi.h"

#include "DialogInteraction.h"
#include "ShowStringList.h"

// The run calls from its own thread: the window lives on the GUI thread.

void TErrorListUi::OpenListWindow(const QString &Title, const QString &Desc) {
  OnGuiThread([&] { ::OpenListWindow(spTopRight, Title, Desc); });
}

void TErrorListUi::AddListWindowItem(const QString &Text) {
  OnGuiThread([&] { ::AddListWindowItem(Text); });
}

void TErrorListUi::CloseListWindow() {
  OnGuiThread([] { ::CloseListWindow(); });
}
