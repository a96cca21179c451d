/*
 * Collects small widget helpers: window places, tool tips, menus, histories, file filters, help
 * and waiting. Most work on what the caller passes in; two groups share a convention. The tool tip
 * functions agree on the HiddenToolTip property, whose presence means "switched off", and the
 * window place functions agree on which coordinates belong to one monitor and which to several.
 */
#include "CvUtilsUi.h"

#include "CvUtils.h"
#include "HistoryList.h"
#include "ListUtilsUi.h"
#include "PathUtils.h"
#include "ShowMessageDlg.h"
#include "Translation.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <QUrl>
#include <QVariant>

namespace {

// Where a switched-off tool tip waits for its return.
const char *const HiddenToolTip = "cvHiddenToolTip";

// Both directions may be repeated: hiding again finds an empty tool tip and leaves the kept text
// alone, and showing again finds no property. A widget without a tool tip is not marked when hints
// are switched off.
void ShowHint(QWidget *W, bool Show) {
  if (Show) {
    const QVariant kept = W->property(HiddenToolTip);
    if (kept.isValid()) {
      W->setToolTip(kept.toString());
      // An invalid QVariant removes the dynamic property, which marks the tool tip as switched on.
      W->setProperty(HiddenToolTip, QVariant());
    }
  } else if (!W->toolTip().isEmpty()) {
    W->setProperty(HiddenToolTip, W->toolTip());
    W->setToolTip(QString());
  }
}

}  // namespace

// A null result is possible when there is no screen at all; ApplyFormPos checks for it.
QScreen *GetFormPosMonitor(const TFormPos &Pos, int &X, int &Y) {
  const QList<QScreen *> screens = QGuiApplication::screens();
  if (screens.size() <= 1) {
    X = Pos.xprim;
    Y = Pos.yprim;
    return QGuiApplication::primaryScreen();
  }
  X = Pos.xmult;
  Y = Pos.ymult;
  const QPoint p(X, Y);
  QScreen *best = nullptr;
  qint64 bestDistance = -1;
  for (QScreen *s : screens) {
    const QRect g = s->geometry();
    if (g.contains(p)) return s;
    // The distance is 0 on an axis where the point lies within the screen. For a screen 0..1919 by
    // 0..1079 and the point (2500, 100), dx is 581, dy is 0 and d is 337561. The 64-bit type keeps
    // the squares from overflowing.
    const qint64 dx = qMax(qMax(g.left() - p.x(), p.x() - g.right()), 0);
    const qint64 dy = qMax(qMax(g.top() - p.y(), p.y() - g.bottom()), 0);
    const qint64 d = dx * dx + dy * dy;
    // The strict comparison lets the earlier screen win when two are equally near.
    if (!best || d < bestDistance) {
      best = s;
      bestDistance = d;
    }
  }
  return best;
}

void ApplyFormPos(TFormPos &Pos, QWidget *Form) {
  int x = 0, y = 0;
  QScreen *monitor = GetFormPosMonitor(Pos, x, y);
  if (!monitor || !Form) return;
  FitFormPos(Pos, monitor->availableGeometry(), x, y);
  Form->move(x, y);
  // A stored size is in pixels of the stored resolution; on a monitor with another one the form
  // keeps its own size.
  if (MonitorPixelsPerInch(monitor) == Pos.dpi) {
    Form->resize(Pos.w, Pos.h);
  } else {
    Pos.w = Form->width();
    Pos.h = Form->height();
  }
  // Not 0 when the form refused the stored width: with 400 stored and a minimum width of 450 it
  // becomes 50.
  Pos.wdiff = Form->width() - Pos.w;
}

void StoreFormPos(TFormPos &Pos, QWidget *Form) {
  if (!Form || !Form->isVisible()) return;
  // The same test as in GetFormPosMonitor, so the place used with one monitor does not overwrite
  // the one used with several.
  if (QGuiApplication::screens().size() <= 1) {
    Pos.xprim = Form->x();
    Pos.yprim = Form->y();
  } else {
    Pos.xmult = Form->x();
    Pos.ymult = Form->y();
  }
  Pos.w = Form->width();
  Pos.h = Form->height();
}

void SetShowHintAll(QWidget *Control, bool Show) {
  if (!Control) return;
  ShowHint(Control, Show);
  for (QWidget *w : Control->findChildren<QWidget *>()) ShowHint(w, Show);
}

QString HintOf(const QWidget *W) {
  if (!W) return QString();
  const QVariant kept = W->property(HiddenToolTip);
  return kept.isValid() ? kept.toString() : W->toolTip();
}

// An empty Hint is still a valid variant, so storing it keeps the widget marked as switched off.
void SetHint(QWidget *W, const QString &Hint) {
  if (!W) return;
  if (W->property(HiddenToolTip).isValid())
    W->setProperty(HiddenToolTip, Hint);
  else
    W->setToolTip(Hint);
}

TColor SelectByStyle(TColor A, TColor B) { return IsStyled() ? B : A; }

void SetMenuItemDrawHandlers(QMenu *Item, TMenuDrawItemEvent OnDrawItem,
                             TMenuMeasureItemEvent OnMeasureItem) {
  SetMenuItemDrawEvents(Item, std::move(OnDrawItem), std::move(OnMeasureItem));
}

void InitOwnerDrawMenu(QMenu *Menu, TMenuDrawItemEvent OnDrawItem,
                       TMenuMeasureItemEvent OnMeasureItem) {
  // Passes copies, because the handlers are needed once more; the next call may move them away.
  SetOwnerDrawMenu(Menu, OnDrawItem, OnMeasureItem);
  SetMenuItemDrawEvents(Menu, std::move(OnDrawItem), std::move(OnMeasureItem));
}

void AppendToEdit(QLineEdit *Edit, const QString &Text) {
  Edit->setText(Edit->text() + Text);
  Edit->setFocus();
  // A remaining selection would be replaced by the next key typed.
  Edit->deselect();
  Edit->setCursorPosition(int(Edit->text().size()));
}

void AddComboHistory(QComboBox *Combo, const QString &Text) { AddToHistoryCombo(Combo, Text); }

void UpdateComboHistory(QComboBox *Combo) { AddToHistoryCombo(Combo, Combo->currentText()); }

// Removing Name first keeps a task that was listed under its full path from appearing a second
// time under the relative one.
QString AddTaskToHistory(THistoryList *List, const QString &Name) {
  const QString relative = MakeRelativePath(CurrentTaskDir, Name);
  List->RemString(Name);
  List->AddString(relative);
  return relative;
}

void StringsToHistory(const TTaskList &Strings, THistoryList *List) {
  List->ClearAll();
  // Runs from the end, so the first entry of Strings is added last. The signed index is needed for
  // the loop to stop below 0.
  for (qsizetype i = Strings.size() - 1; i >= 0; --i)
    if (Strings[i].second == 0) List->AddString(Strings[i].first);
}

// "Text|*.txt;*.log|All|*.*" gives "Text (*.txt *.log)" and "All (*)". A last name without masks
// has no partner and is left out.
QStringList FileTypesToNameFilters(const QString &List) {
  QStringList filters;
  const QStringList parts = List.split(QLatin1Char('|'));
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList masks = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString &m : masks) {
      m = m.trimmed();
      // Qt takes "*.*" literally and would leave out names without a dot.
      if (m == QLatin1String("*.*")) m = QStringLiteral("*");
    }
    if (masks.isEmpty()) continue;
    filters << parts[i].trimmed() + QStringLiteral(" (") + masks.join(QLatin1Char(' ')) +
                   QLatin1Char(')');
  }
  if (filters.isEmpty()) filters << _("All files") + QStringLiteral(" (*)");
  return filters;
}

void SetFileTypes(QFileDialog *Dialog, const QString &List) {
  Dialog->setNameFilters(FileTypesToNameFilters(List));
}

// Help counts as shown when the help directory and the page exist and one of the two openers took
// the address. Every failure, an exception included, ends in the same message.
bool ShowHelpTopic(const QString &Topic) {
  bool shown = false;
  try {
    if (QFileInfo(GetHelpFileName()).isDir()) {
      const QUrl url(HelpTopicUrl(Topic));
      // Where the platform opens no addresses (the offscreen platform has
      // no desktop services), the desktop's own opener takes the page.
      shown = QFileInfo::exists(url.toLocalFile()) &&
              (QDesktopServices::openUrl(url) ||
               QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString()}));
    }
  } catch (...) {
    shown = false;
  }
  if (!shown) ShowErrorMsg(_("Help is not available on this system!"));
  return shown;
}

bool HandleHelpKeys(QWidget *Form, const QKeyEvent *Key, const QString &HelpTopic) {
  if (!Key) return false;
  if (Key->key() == Qt::Key_F1) {
    ShowHelpTopic(HelpTopic);
    return true;
  }
  // F11 is reported as handled even when no control has the focus, so the caller does not process
  // it further.
  if (Key->key() != Qt::Key_F11) return false;
  if (const QWidget *focused = Form ? Form->focusWidget() : nullptr)
    ShowTypedMsg(HintOf(focused), mdtCustom);
  return true;
}

// 3 seconds are 30 steps; the time spent on events comes on top. Zero or a negative value returns
// at once. Slots may run during the wait, so the caller's objects can change or be called again
// meanwhile.
void WaitSeconds(qint32 Seconds) {
  QCoreApplication *app = QCoreApplication::instance();
  // On another thread it just sleeps, as the windows' events belong to the application's thread.
  const bool pump = app && QThread::currentThread() == app->thread();
  for (qint32 i = 0; i < Seconds * 10; ++i) {
    QThread::msleep(100);
    if (pump) QCoreApplication::processEvents();
  }
}
