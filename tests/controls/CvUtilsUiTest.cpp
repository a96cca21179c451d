/*
 * Tests helpers around Qt widgets: stored window places, tool tips switched off for a whole
 * dialog, edit and combo box histories, name filters of file dialogs, help, task histories and
 * waiting. The tests call the helpers on real widgets and read the result from the widget or from
 * the record passed in. Expected positions are worked out from the primary screen, so they hold
 * for any resolution. One test changes the global CurrentTaskDir and puts it back at its end.
 */
#include "CvUtilsUi.h"

#include "CvUtils.h"
#include "DialogDriverHelpers.h"
#include "HistoryList.h"
#include "ShowMessageDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <ostream>

// GoogleTest finds this overload for QString and prints the text in failure messages instead of
// raw bytes.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

// Takes one TFormPos through three situations: a place off the screen, a place stored for another
// resolution, and a form that is hidden and then shown.
TEST(CvUtilsUi, SavedPlaceOfAForm) {
  QScreen *screen = QGuiApplication::primaryScreen();
  ASSERT_TRUE(screen);
  const QRect area = screen->availableGeometry();
  QWidget form;
  form.resize(200, 150);

  TFormPos pos;
  pos.xprim = area.right() + 500;  // beyond the right edge
  pos.yprim = area.top() + 60;
  pos.w = 300;
  pos.h = 200;
  pos.dpi = MonitorPixelsPerInch(screen);
  int x = 0, y = 0;
  // Finding the monitor does not correct the place: x is still 500 pixels beyond the edge, and
  // ApplyFormPos does the moving.
  EXPECT_EQ(GetFormPosMonitor(pos, x, y), screen);
  EXPECT_EQ(x, pos.xprim);
  ApplyFormPos(pos, &form);
  // The form is pulled back until it ends 50 pixels before the right edge. On an area from 0 to
  // 1920 that puts it at 1920 - 300 - 50 = 1570. The vertical place already fits and is kept.
  EXPECT_EQ(form.x(), area.left() + area.width() - 300 - 50);
  EXPECT_EQ(form.y(), area.top() + 60);
  EXPECT_EQ(form.size(), QSize(300, 200));
  EXPECT_EQ(pos.wdiff, 0);

  // Stored for another resolution: the form keeps its size, which is stored.
  pos.dpi = MonitorPixelsPerInch(screen) * 2;
  pos.w = 400;
  form.resize(250, 120);
  ApplyFormPos(pos, &form);
  EXPECT_EQ(form.size(), QSize(250, 120));
  // The stored 400 by 200 is overwritten with the form's own size, so the record changes as well
  // as being read.
  EXPECT_EQ(pos.w, 250);
  EXPECT_EQ(pos.h, 120);

  // Only a visible form is stored.
  TFormPos stored;
  // The form has not been shown yet, so the record keeps its initial width of 0.
  StoreFormPos(stored, &form);
  EXPECT_EQ(stored.w, 0);
  form.show();
  form.move(area.left() + 70, area.top() + 80);
  form.resize(260, 130);
  StoreFormPos(stored, &form);
  EXPECT_EQ(stored.xprim, area.left() + 70);
  EXPECT_EQ(stored.yprim, area.top() + 80);
  EXPECT_EQ(stored.w, 260);
  EXPECT_EQ(stored.h, 130);
}

// The label sits inside another widget, so the switch has to reach nested children and not only
// the dialog's direct ones.
TEST(CvUtilsUi, ToolTipsOfAWholeDialogOffAndOn) {
  QDialog dlg;
  dlg.setToolTip(QStringLiteral("dialog"));
  auto *edit = new QLineEdit(&dlg);
  edit->setToolTip(QStringLiteral("edit"));
  auto *inner = new QWidget(&dlg);
  auto *label = new QLabel(inner);
  label->setToolTip(QStringLiteral("label"));
  auto *plain = new QLabel(inner);
  SetShowHintAll(&dlg, false);
  EXPECT_TRUE(dlg.toolTip().isEmpty());
  EXPECT_TRUE(edit->toolTip().isEmpty());
  EXPECT_TRUE(label->toolTip().isEmpty());
  // The second call finds the tool tips already empty and must not store these empty texts over
  // the saved ones.
  SetShowHintAll(&dlg, false);  // twice off keeps them
  // A hint set or read while they are off is kept for their return.
  EXPECT_EQ(HintOf(edit), QStringLiteral("edit"));
  SetHint(label, QStringLiteral("new label"));
  // The new hint is only remembered for now; showing it at once would undo the switch for this
  // widget.
  EXPECT_TRUE(label->toolTip().isEmpty());
  SetShowHintAll(&dlg, true);
  EXPECT_EQ(label->toolTip(), QStringLiteral("new label"));
  SetHint(label, QStringLiteral("label"));
  EXPECT_EQ(dlg.toolTip(), QStringLiteral("dialog"));
  EXPECT_EQ(edit->toolTip(), QStringLiteral("edit"));
  EXPECT_EQ(label->toolTip(), QStringLiteral("label"));
  EXPECT_TRUE(plain->toolTip().isEmpty());
}

TEST(CvUtilsUi, EditsAndComboBoxes) {
  QDialog dlg;
  auto *edit = new QLineEdit(QStringLiteral("/backup/"), &dlg);
  dlg.show();
  // With everything selected, typed text would replace the path, so this checks that AppendToEdit
  // drops the selection first.
  edit->selectAll();
  AppendToEdit(edit, QStringLiteral("%date%"));
  EXPECT_EQ(edit->text(), QStringLiteral("/backup/%date%"));
  // The cursor ends behind the new text: 8 characters of path plus 6 of "%date%".
  EXPECT_EQ(edit->cursorPosition(), 14);
  EXPECT_FALSE(edit->hasSelectedText());

  QComboBox combo;
  combo.setEditable(true);
  AddComboHistory(&combo, QStringLiteral("a"));
  AddComboHistory(&combo, QStringLiteral("b"));
  combo.setEditText(QStringLiteral("A"));
  // "A" matches the entry "a" regardless of case, so it replaces that entry at the top and the
  // count stays at 2.
  UpdateComboHistory(&combo);
  ASSERT_EQ(combo.count(), 2);
  EXPECT_EQ(combo.itemText(0), QStringLiteral("A"));
  EXPECT_EQ(combo.itemText(1), QStringLiteral("b"));
  EXPECT_EQ(SelectByStyle(1, 2), IsStyled() ? 2u : 1u);
}

TEST(CvUtilsUi, FileTypesOfFileDialogs) {
  // The text alternates between a name and its masks. "*.*" becomes "*", so that names without a
  // dot match too.
  EXPECT_EQ(FileTypesToNameFilters(QStringLiteral("Backup tasks|*.buj|All files|*.*")),
            (QStringList{QStringLiteral("Backup tasks (*.buj)"), QStringLiteral("All files (*)")}));
  // Several masks are separated by semicolons here but by spaces in Qt's filters.
  EXPECT_EQ(FileTypesToNameFilters(QStringLiteral("Pictures|*.png;*.jpg")),
            QStringList{QStringLiteral("Pictures (*.png *.jpg)")});
  EXPECT_EQ(FileTypesToNameFilters(QString()), QStringList{QStringLiteral("All files (*)")});
  // A name without masks is no usable pair, so the result is the same as for an empty text.
  EXPECT_EQ(FileTypesToNameFilters(QStringLiteral("no masks")),
            QStringList{QStringLiteral("All files (*)")});
  QFileDialog dialog;
  SetFileTypes(&dialog, QStringLiteral("Tasks|*.buj;*.rsj"));
  EXPECT_EQ(dialog.nameFilters(), QStringList{QStringLiteral("Tasks (*.buj *.rsj)")});
}

TEST(CvUtilsUi, HelpThatIsNotInstalledIsReported) {
  // The help pages are not installed here: the user is told so.
  QString shown;
  // Closing the message box lets ShowHelpTopic return. The text is copied out first, since the box
  // cannot be relied on afterwards.
  DialogDriver::OnNext<TShowMsgDialog>([&shown](TShowMsgDialog *Box) {
    shown = Box->stInfo->text();
    Box->close();
  });
  EXPECT_FALSE(ShowHelpTopic(QStringLiteral("settings.html")));
  EXPECT_EQ(shown, QStringLiteral("Help is not available on this system!"));
}

TEST(CvUtilsUi, TaskHistories) {
  // The directory is global, so the old value is kept and restored for the tests that follow.
  const QString saved = CurrentTaskDir;
  CurrentTaskDir = QStringLiteral("/tasks/");
  THistoryList history;
  history.AddString(QStringLiteral("/tasks/b.buj"));
  history.AddString(QStringLiteral("other.buj"));
  // A task below CurrentTaskDir is stored by its relative name, and the entry with its full path
  // gives way to it, so the list does not hold the task twice.
  EXPECT_EQ(AddTaskToHistory(&history, QStringLiteral("/tasks/b.buj")), QStringLiteral("b.buj"));
  EXPECT_EQ(history.Items(), (QStringList{QStringLiteral("b.buj"), QStringLiteral("other.buj")}));
  EXPECT_EQ(AddTaskToHistory(&history, QStringLiteral("/elsewhere/c.buj")),
            QStringLiteral("/elsewhere/c.buj"));
  // A task outside the directory keeps its full path, and the latest one stands at the top.
  EXPECT_EQ(history.Strings(0), QStringLiteral("/elsewhere/c.buj"));

  // Entries with a number attached (running tasks) stay out; the last
  // entry ends up at the bottom of the history.
  const TTaskList tasks = {
      {QStringLiteral("a.buj"), 0}, {QStringLiteral("b.buj"), 7}, {QStringLiteral("c.buj"), 0}};
  // The earlier entries are gone afterwards: the list holds just the two tasks with number 0, in
  // the order given.
  StringsToHistory(tasks, &history);
  EXPECT_EQ(history.Items(), (QStringList{QStringLiteral("a.buj"), QStringLiteral("c.buj")}));
  CurrentTaskDir = saved;
}

TEST(CvUtilsUi, WaitSecondsKeepsTheEventLoopRunning) {
  bool ran = false;
  // A queued call runs only when the event loop does, so the flag shows that WaitSeconds handles
  // events instead of blocking the thread.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [&ran] { ran = true; }, Qt::QueuedConnection);
  WaitSeconds(1);
  EXPECT_TRUE(ran);
}
