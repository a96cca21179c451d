#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>

class TShowMsgDialog;

// Takes the addresses the program would open in the desktop's browser
// (QDesktopServices::setUrlHandler(scheme, &catcher, "Open")).
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  QStringList Opened;
 public slots:
  void Open(const QUrl &Url) { Opened << Url.toString(); }
};

// Driving modal dialogs in tests: the action is registered before the call
// that runs the dialog and fires once the dialog is shown.
namespace DialogDriver {

// Runs Act on the next modal window (other than the one active now) once it
// is visible. After a minute without one (a ceiling for a loaded machine),
// the test fails and every modal window is rejected, so that a test never
// hangs.
void OnNextModal(std::function<void(QWidget *)> Act);

// Fails the test and rejects W (a dialog of an unexpected class).
void FailWrongDialog(QWidget *w);

// As OnNextModal, for a dialog of class T (the test fails on another class).
template <class T>
void OnNext(std::function<void(T *)> Act) {
  OnNextModal([Act](QWidget *w) {
    T *d = qobject_cast<T *>(w);
    if (!d) {
      FailWrongDialog(w);
      return;
    }
    Act(d);
  });
}

// A key press and release at the dialog's focused control (or the dialog).
void Key(QWidget *Dialog, int Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier);
// Types Text into the focused control.
void Type(QWidget *Dialog, const QString &Text);
// Clicks the child button with the given object name; fails when it is
// missing, hidden or disabled.
void Click(QWidget *Dialog, const char *ObjectName);

// The text of a message box (caption excluded).
QString MessageText(TShowMsgDialog *Box);
// Presses the visible button of a message box with that caption ("&Yes").
void Answer(TShowMsgDialog *Box, const QString &Caption);
// Closes a message box with Esc.
void CloseBox(TShowMsgDialog *Box);
// Runs Act and gives the text of the message box it shows, which is
// closed. A box that comes after Act returned is waited for up to WaitMs;
// one that never comes fails the test (OnNext).
QString BoxTextOf(const std::function<void()> &Act, int WaitMs = 0);

}  // namespace DialogDriver
