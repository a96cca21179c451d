/*
 * Puts questions and messages on the desktop and brings the answers back to the thread that asked.
 * Each method wraps its box in a lambda for OnGuiThread, which returns only after the lambda has
 * run, so the lambdas may capture locals and arguments by reference. Results start out as a
 * refusal until the lambda overwrites them.
 */
#include "DialogInteraction.h"

#include "DialogTypes.h"
#include "MsgDialogs.h"
#include "NewPwdDlg.h"
#include "PwdDlg.h"
#include "TextWindow.h"
#include "Translation.h"
#include "ShowMessageDlg.h"
#include "WinUtils.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <functional>

void OnGuiThread(const std::function<void()> &Call) {
  QCoreApplication *app = QCoreApplication::instance();
  // Already on the application's thread, a blocking queued call would wait for itself forever, so
  // the call runs directly.
  if (!app || QThread::currentThread() == app->thread()) {
    Call();
    return;
  }
  QMetaObject::invokeMethod(app, Call, Qt::BlockingQueuedConnection);
}

bool DialogInteraction::RetryMedium(const QString &Text) {
  bool retry = false;
  OnGuiThread([&] { retry = ConfirmRetryMsg(Text); });
  return retry;
}

UserInteraction::TVolumeAnswer DialogInteraction::AskMissingVolume(const QString &Caption,
                                                                   const QString &Text) {
  int choice = -1;
  OnGuiThread([&] {
    choice = CustomButtonsDlg(Caption, Text, mtWarning, {_("Skip"), _("Retry")}, QPoint(-1, -1),
                              dmActiveForm);
  });
  // The choice is an index into the button list above; anything but 0 or 1, the initial -1
  // included, cancels.
  return choice == 0 ? vaSkip : choice == 1 ? vaRetry : vaCancel;
}

bool DialogInteraction::AskPassword(const QString &Title, const QString &Prompt,
                                    QString &Password) {
  bool ok = false;
  OnGuiThread([&] { ok = InputPasswordAt(QPoint(-1, -1), Title, Prompt, Password); });
  return ok;
}

bool DialogInteraction::AskNewPassword(const QString &Title, const QString &Prompt, int MinLength,
                                       QString &Password) {
  bool ok = false;
  OnGuiThread([&] {
    // Built inside the lambda because widgets must be created on the application's thread.
    TCryptPwdDialog dialog;
    ok = dialog.Execute(Title, Prompt, Password, MinLength);
  });
  return ok;
}

bool DialogInteraction::Confirm(const QString &Title, const QString &Question, bool) {
  bool yes = false;
  OnGuiThread([&] {
    yes = PosMessageDlg(Title, Question, mtConfirmation, MsgDlgButton(mbYes) | MsgDlgButton(mbNo),
                        QPoint(-1, -1), 0, dmActiveForm) == mrYes;
  });
  return yes;
}

void DialogInteraction::ShowError(const QString &Title, const QString &Text) {
  OnGuiThread([&] { ErrorDialog(Title, Text, dmActiveForm); });
}

void DialogInteraction::ShowPathError(const QString &Text) {
  // The pointer is read when the box opens, not when the call is queued.
  OnGuiThread([&] { ShowErrorMsgAt(CursorPos(), Text); });
}

void DialogInteraction::ShowText(const QString &Title, const QString &Text) {
  OnGuiThread([&] { ShowTextWindow(Title, Text, 0); });
}
