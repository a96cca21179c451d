#pragma once

// What the layout tests of the programs share: the look of a run (a test
// parameter), the program folder of the build (so that the windows find
// their icon archives as the installed programs do), and the check of the
// next modal window a call shows.

#include "DialogDriverHelpers.h"
#include "IconButtons.h"
#include "InitProg.h"
#include "LayoutCheck.h"
#include "StyleUtils.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <functional>
#include <vector>

namespace LayoutTest {

// The program folder of the build, where the programs and "images" are.
inline void UseBuildProgramDir() { ProgramDir = QStringLiteral(CV_BINARY_DIR "/bin/"); }

// Runs Open and Act on the first modal window Open shows, then rejects
// that window; any further window Open shows after it is rejected unseen
// (so that a question that follows a cancelled dialog never hangs the
// test). False when Open showed no modal window.
inline bool InModal(const std::function<void()> &Open, const std::function<void(QWidget *)> &Act) {
  QWidget *const before = QApplication::activeModalWidget();
  QSet<QWidget *> handled;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget *w = QApplication::activeModalWidget();
    if (!w || w == before || !w->isVisible() || handled.contains(w)) return;
    const bool first = handled.isEmpty();
    handled.insert(w);
    if (first) {
      poll.stop();
      // The window as the user sees it once it has settled.
      QTest::qWait(50);
      Act(w);
      poll.start();
    }
    // Closed from the event loop, so that the poll sees the question a
    // closed window may ask; such a question ("Save the changes?") is
    // answered "No", so that the window it asks for closes unchanged.
    QTimer::singleShot(0, w, [w, first] {
      if (!first)
        for (QAbstractButton *b : w->findChildren<QAbstractButton *>())
          if (b->isVisible() && b->text().remove(QLatin1Char('&')) == QLatin1String("No")) {
            b->click();
            return;
          }
      if (auto *d = qobject_cast<QDialog *>(w))
        d->reject();
      else
        w->close();
    });
  });
  poll.start();
  Open();
  return !handled.isEmpty();
}

// The faults of the next modal window Open shows (LayoutCheck); a window
// that never shows is a fault too.
template <class T = QDialog>
QStringList FaultsOfModal(const QString &Name, const QString &Look,
                          const std::function<void()> &Open) {
  QStringList faults;
  const bool shown = InModal(Open, [&](QWidget *Window) {
    if (!qobject_cast<T *>(Window))
      faults << Name + QStringLiteral(": a %1 showed").arg(Window->metaObject()->className());
    faults << LayoutCheck::LayoutFaults(Window, Name, Look);
  });
  if (!shown) faults << Name + QStringLiteral(": not shown");
  return faults;
}

// The control of Window a user uses to open something: the action, the
// button or the speed button with that object name (exactly one, enabled).
inline QString Activate(QWidget *Window, const QString &Control) {
  // Of controls that share a name (one per page), the one shown.
  const auto shown = [Window](auto List) {
    if (List.size() > 1)
      List.removeIf([Window](const QWidget *W) { return !W->isVisibleTo(Window); });
    return List;
  };
  const auto actions = Window->findChildren<QAction *>(Control);
  const auto buttons = shown(Window->findChildren<QAbstractButton *>(Control));
  const auto speed = shown(Window->findChildren<IconSpeedButton *>(Control));
  const qsizetype count = actions.size() + buttons.size() + speed.size();
  if (count != 1) return QStringLiteral("%1 controls named %2").arg(count).arg(Control);
  const bool enabled = !actions.isEmpty()   ? actions[0]->isEnabled()
                       : !buttons.isEmpty() ? buttons[0]->isEnabled()
                                            : speed[0]->isEnabled();
  if (!enabled) return Control + QStringLiteral(" is disabled");
  if (!actions.isEmpty())
    actions[0]->trigger();
  else if (!buttons.isEmpty())
    buttons[0]->click();
  else
    speed[0]->Click();
  return {};
}

// A window a control of a window opens: its name, the control, and the
// class of the window it is (empty: any dialog).
// A control without an object name is given as a button.
// Prepare sets the window opened up as a user would before the windows
// its own controls open (Inside) are looked at.
struct TOpened {
  QString Name;
  QString Control;
  const char *Class = nullptr;
  QAbstractButton *Button = nullptr;
  std::function<void(QWidget *)> Prepare = {};
  std::vector<TOpened> Inside = {};
};

// The faults of the windows each control of Window opens.
inline QStringList FaultsOfControls(QWidget *Window, const QList<TOpened> &Opened,
                                    const QString &Look) {
  QStringList faults;
  for (const TOpened &o : Opened) {
    if (qEnvironmentVariableIsSet("CV_LAYOUT_TRACE")) qInfo("opening %s", qPrintable(o.Name));
    QString fault;
    bool other = false;
    const auto use = [&] {
      if (!o.Button)
        fault = Activate(Window, o.Control);
      else if (!o.Button->isEnabled())
        fault = o.Button->text() + QStringLiteral(" is disabled");
      else
        o.Button->click();
    };
    const bool shown = InModal(use, [&](QWidget *Opened) {
      other = o.Class && !Opened->inherits(o.Class);
      if (other)
        faults << o.Name + QStringLiteral(": %1 \"%2\" showed, not a %3")
                               .arg(QString::fromLatin1(Opened->metaObject()->className()),
                                    Opened->windowTitle(), QString::fromLatin1(o.Class));
      else
        faults << LayoutCheck::LayoutFaults(Opened, o.Name, Look);
      if (other) return;
      if (o.Prepare) o.Prepare(Opened);
      for (const TOpened &i : o.Inside) {
        QStringList inner = FaultsOfControls(Opened, {i}, Look);
        for (QString &f : inner) f = o.Name + QStringLiteral(" > ") + f;
        faults << inner;
      }
    });
    if (!shown && fault.isEmpty()) faults << o.Name + QStringLiteral(": not shown");
    if (!fault.isEmpty()) faults << o.Name + QStringLiteral(": ") + fault;
  }
  return faults;
}

// Runs Act on the first window of Class that shows while Open runs or as
// it returns: a window that is not modal (a status, list or text window),
// which is closed then. False when none showed.
inline bool InShown(const char *Class, const std::function<void()> &Open,
                    const std::function<void(QWidget *)> &Act) {
  QSet<QWidget *> before;
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->inherits(Class) && w->isVisible()) before.insert(w);
  QWidget *seen = nullptr;
  const auto look = [&] {
    if (seen) return;
    for (QWidget *w : QApplication::topLevelWidgets())
      if (w->inherits(Class) && w->isVisible() && !before.contains(w)) {
        seen = w;
        Act(w);
        w->close();
        return;
      }
  };
  // At every pass of the event loop: a status window shows only while
  // its work runs.
  QTimer poll;
  poll.setInterval(0);
  QObject::connect(&poll, &QTimer::timeout, look);
  poll.start();
  Open();
  poll.stop();
  look();
  return seen;
}

// The faults of the window of Class (not modal) that Open shows.
inline QStringList FaultsOfShown(const QString &Name, const QString &Look, const char *Class,
                                 const std::function<void()> &Open) {
  QStringList faults;
  if (!InShown(Class, Open,
               [&](QWidget *W) { faults << LayoutCheck::LayoutFaults(W, Name, Look); }))
    faults << Name + QStringLiteral(": not shown");
  return faults;
}

// The faults of the windows the controls of the window Open shows open
// (Prepare first sets that window up as a user would, e.g. ticks the box
// that enables a button).
inline QStringList FaultsInside(const QString &Name, const QString &Look,
                                const std::function<void()> &Open, const QList<TOpened> &Opened,
                                const std::function<void(QWidget *)> &Prepare = {}) {
  QStringList faults;
  const bool shown = InModal(Open, [&](QWidget *Window) {
    if (Prepare) Prepare(Window);
    for (const TOpened &o : Opened) {
      QStringList inner = FaultsOfControls(Window, {o}, Look);
      for (QString &f : inner) f = Name + QStringLiteral(" > ") + f;
      faults << inner;
    }
  });
  if (!shown) faults << Name + QStringLiteral(": not shown");
  return faults;
}

// The tests of a program, in the light look and the dark one.
class Looks : public testing::TestWithParam<bool> {
 protected:
  bool Dark() const { return GetParam(); }
  QString Look() const { return Dark() ? QStringLiteral("dark") : QStringLiteral("light"); }
  void TearDown() override { SelectDarkStyle(false); }
  void Report(const QStringList &Faults) {
    EXPECT_TRUE(Faults.isEmpty()) << Look().toStdString() << " look:\n"
                                  << Faults.join(QLatin1Char('\n')).toStdString();
  }
};

inline std::string LookName(const testing::TestParamInfo<bool> &Info) {
  return Info.param ? "Dark" : "Light";
}

}  // namespace LayoutTest

#define CV_LAYOUT_LOOKS(Suite) \
  INSTANTIATE_TEST_SUITE_P(Looks, Suite, testing::Values(false, true), LayoutTest::LookName)
