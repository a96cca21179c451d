/*
 * Walks through the pages of a window and lists, as plain text, what a user would see go wrong:
 * cut or overflowing widgets, weak contrast, Windows-only wording, a window too large for the
 * screen or in the wrong look. LayoutFaults checks the window itself, then hands over to Visit,
 * which checks the page shown, saves its picture if asked, and turns the tab and stack widgets to
 * pages not seen yet. One TFaults and one set of visited pages are shared by the whole walk.
 * Events are processed after showing the window and after a page change, because the checks
 * measure real geometry.
 */
#include "LayoutCheck.h"

#include "IconButtons.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>

#include <cmath>
#include <functional>

namespace LayoutCheck {

namespace {

// Turns an sRGB channel of 0 to 255 into linear light of 0 to 1, with a straight line near black
// and a power curve above it. 128 gives about 0.216, not 0.5, so channels must not be averaged
// before this step.
double Channel(double V) {
  V /= 255.0;
  return V <= 0.04045 ? V / 12.92 : std::pow((V + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so black gives 0 and white 1. Alpha plays no part: a translucent colour
// counts as if it were opaque.
double Luminance(const QColor &C) {
  const QColor c = C.toRgb();
  return 0.2126 * Channel(c.red()) + 0.7152 * Channel(c.green()) + 0.0722 * Channel(c.blue());
}

// Names a widget in a fault by class, object name and text. As TFaults drops repeats by comparing
// whole strings, this text also decides which faults count as the same.
QString Describe(const QWidget *W) {
  QString text;
  if (const auto *l = qobject_cast<const QLabel *>(W))
    text = l->text();
  else if (const auto *b = qobject_cast<const QAbstractButton *>(W))
    text = b->text();
  else if (const auto *g = qobject_cast<const QGroupBox *>(W))
    text = g->title();
  else if (const auto *s = qobject_cast<const IconSpeedButton *>(W))
    text = s->Caption();
  else if (const auto *c = qobject_cast<const QComboBox *>(W))
    text = c->currentText();
  // A fault stays on one line and its text within 50 characters: a longer one keeps 47 and gets
  // three dots. The strings then go in with a single arg() call, so a "%1" inside a caption is not
  // taken for a place marker.
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  if (text.size() > 50) text = text.left(47) + QStringLiteral("...");
  return QStringLiteral("%1 %2 \"%3\"")
      .arg(QString::fromLatin1(W->metaObject()->className()), W->objectName(), text);
}

// The faults found, each once (with the first page it shows on).
struct TFaults {
  // Set by Visit before it checks a page. It is left out of the key in Seen, so a button wrong on
  // three pages is reported once, under the page visited first.
  QString Page;
  QStringList List;
  QSet<QString> Seen;
  void Add(const QString &Body) {
    if (Seen.contains(Body)) return;
    Seen.insert(Body);
    List << Page + QStringLiteral(": ") + Body;
  }
};

// A widget whose text we look at: shown on the current pages, not part of
// a list's cells, a menu or a text editor.
bool Inspected(const QWidget *W, const QWidget *Top) {
  // isVisibleTo() asks whether the widget would show if Top did, which leaves out widgets on tab
  // and stack pages that are not current; Visit gets to those later.
  if (!W->isVisibleTo(Top) || W->width() <= 0) return false;
  // The search starts at the parent, so a list or editor itself passes and just the widgets inside
  // it are left out.
  for (const QWidget *p = W->parentWidget(); p && p != Top; p = p->parentWidget())
    if (qobject_cast<const QAbstractItemView *>(p) || qobject_cast<const QMenu *>(p) ||
        qobject_cast<const QTextEdit *>(p) || qobject_cast<const QPlainTextEdit *>(p))
      return false;
  return true;
}

// The text the size and contrast checks go by; empty means that there is none to judge. A label
// showing a picture or movie and an icon-only tool button count as having none. QToolButton has to
// be asked before QAbstractButton, its base class, or its icon-only style would be missed.
QString TextOf(const QWidget *W) {
  if (const auto *l = qobject_cast<const QLabel *>(W)) {
    if (l->pixmap().isNull() && !l->movie()) return l->text();
    return QString();
  }
  if (const auto *t = qobject_cast<const QToolButton *>(W))
    return t->toolButtonStyle() == Qt::ToolButtonIconOnly ? QString() : t->text();
  if (const auto *b = qobject_cast<const QAbstractButton *>(W)) return b->text();
  if (const auto *g = qobject_cast<const QGroupBox *>(W)) return g->title();
  if (const auto *s = qobject_cast<const IconSpeedButton *>(W)) return s->Caption();
  if (const auto *c = qobject_cast<const QComboBox *>(W)) return c->currentText();
  return QString();
}

// Whether W draws its text on a button face of its own (a flat speed
// button draws it on its parent).
bool OnButtonFace(const QWidget *W) {
  if (qobject_cast<const QPushButton *>(W) || qobject_cast<const QToolButton *>(W)) return true;
  if (const auto *s = qobject_cast<const IconSpeedButton *>(W)) return !s->Flat();
  if (const auto *c = qobject_cast<const QComboBox *>(W)) return !c->isEditable();
  return false;
}

// The colour a widget's text is drawn on: its own background when it fills
// it, else that of the nearest ancestor that does (the window at last).
QColor BackgroundOf(const QWidget *W) {
  // Button faces come first, so a combo box reaching the next test is an editable one, which draws
  // its text on the Base colour of a line edit.
  if (OnButtonFace(W)) return W->palette().color(QPalette::Active, QPalette::Button);
  if (const auto *c = qobject_cast<const QComboBox *>(W))
    return c->palette().color(QPalette::Active, QPalette::Base);
  // A parent that does not fill its background lets the one behind it show through, so the walk
  // goes up until one fills it or the window is reached.
  for (const QWidget *p = W; p; p = p->parentWidget())
    if ((p->autoFillBackground() && p->backgroundRole() != QPalette::NoRole) || p->isWindow())
      return p->palette().color(QPalette::Active, p->backgroundRole());
  return W->palette().color(QPalette::Active, QPalette::Window);
}

// A flat speed button still writes in ButtonText although BackgroundOf takes its ground from an
// ancestor, hence the extra test beside OnButtonFace.
QColor ForegroundOf(const QWidget *W) {
  const QPalette::ColorRole role = OnButtonFace(W) || qobject_cast<const IconSpeedButton *>(W)
                                       ? QPalette::ButtonText
                                   : qobject_cast<const QComboBox *>(W) ? QPalette::Text
                                                                        : W->foregroundRole();
  return W->palette().color(QPalette::Active, role);
}

// The room a speed button's icon and caption take, inside the frame of a
// pixel it draws them in (its hint adds margins the caption can do
// without).
QSize SpeedButtonContent(const IconSpeedButton *B) {
  // Measures through TButtonDraw with the button's own images, caption, layout and spacing. The 2
  // added each way is one pixel of frame on either side.
  TButtonDraw draw;
  draw.FImages = B->Images();
  draw.FImageIndex = B->ImageIndex();
  return draw.ContentSize(B->fontMetrics(), B->Caption(), B->Layout(), B->Spacing()) + QSize(2, 2);
}

// Why a combo box cuts its current text short (empty: it does not): it
// is narrower than its size hint and its longest item is wider than the
// field its text is drawn in.
QString ComboFault(const QComboBox *C) {
  // One pixel of tolerance against rounding, as in the other size checks. A box as wide as its
  // hint, or without items, is not measured further.
  if (C->width() + 1 >= C->sizeHint().width() || C->count() == 0) return {};
  // Qt's own file dialog shows the folder's path, as long as the user's
  // folders are.
  if (qobject_cast<const QFileDialog *>(C->window())) return {};
  // The style needs a filled option to say where the text field lies, and QComboBox's own
  // initStyleOption() is protected, so the parts that affect the field are set by hand.
  QStyleOptionComboBox opt;
  opt.initFrom(C);
  opt.editable = C->isEditable();
  opt.frame = C->hasFrame();
  opt.iconSize = C->iconSize();
  opt.subControls = QStyle::SC_All;
  const QRect field =
      C->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, C);
  // The margins a line edit keeps around its text, or the label's inset.
  const int room = field.width() - (C->isEditable() ? 4 : 2);
  // The widest item counts, not the current one, since the user may choose any. An icon adds its
  // width and a gap of 4.
  int longest = 0;
  QString item;
  for (int i = 0; i < C->count(); ++i) {
    int width = C->fontMetrics().horizontalAdvance(C->itemText(i));
    if (!C->itemIcon(i).isNull()) width += C->iconSize().width() + 4;
    if (width > longest) {
      longest = width;
      item = C->itemText(i);
    }
  }
  // With a field of 100 pixels an editable box has room for 96 and another for 98; an item of 97
  // is thus cut in the first only.
  if (longest <= room) return {};
  if (item.size() > 40) item = item.left(37) + QStringLiteral("...");
  return QStringLiteral(" is %1 wide (hint %2): its item \"%3\" needs %4, the field has %5")
      .arg(C->width())
      .arg(C->sizeHint().width())
      .arg(item)
      .arg(longest)
      .arg(room);
}

// The width a widget's text needs: its size hint; for a push button its
// caption, icon and margins (the style makes short captions 80 pixels wide
// by its hint, which a narrower "..." button does not cut).
int NeededWidth(const QWidget *W, const QSize &Hint) {
  // A speed button is measured by its content alone; this is the same size CheckWidget uses as its
  // hint.
  if (const auto *speed = qobject_cast<const IconSpeedButton *>(W))
    return SpeedButtonContent(speed).width();
  const auto *button = qobject_cast<const QPushButton *>(W);
  if (!button) return Hint.width();
  // The "&" marks a shortcut key and is not drawn, so it must not add to the width.
  QString text = button->text();
  text.remove(QLatin1Char('&'));
  int width = button->fontMetrics().horizontalAdvance(text);
  if (!button->icon().isNull()) width += button->iconSize().width() + 4;
  const QStyle *style = button->style();
  // Margin and frame are taken on both sides: a margin of 6 and a frame of 1 give 2 * (3 + 1) = 8
  // pixels.
  width += 2 * (style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) / 2 +
                style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button));
  // The hint stays the upper bound, so this estimate can excuse a narrow button but never ask for
  // more than the style does.
  return qMin(width, Hint.width());
}

// The colours a list gives its cells of its own: each against the cell's
// background (the list's base unless the cell has one), as unselected
// cells show them.
void CheckCellColours(const QAbstractItemView *View, TFaults &Faults) {
  const QAbstractItemModel *model = View->model();
  if (!model) return;
  // Counts cells over the whole tree to bound the time spent on large models. It is tested per
  // row, so a row once begun is finished and the count may pass 500 slightly.
  int seen = 0;
  // A std::function, because the lambda calls itself for the children of a row.
  const std::function<void(const QModelIndex &)> rows = [&](const QModelIndex &Parent) {
    for (int r = 0; r < model->rowCount(Parent) && seen < 500; ++r)
      for (int c = 0; c < model->columnCount(Parent); ++c, ++seen) {
        const QModelIndex i = model->index(r, c, Parent);
        // Children hang on column 0 in Qt's tree models, so the descent is made once per row.
        if (c == 0 && model->hasChildren(i)) rows(i);
        const QVariant fg = i.data(Qt::ForegroundRole);
        // Cells without a colour of their own use the view's palette and are passed over, as are
        // blank ones.
        if (!fg.isValid() || i.data().toString().trimmed().isEmpty()) continue;
        const QVariant bg = i.data(Qt::BackgroundRole);
        const QColor text = fg.value<QBrush>().color();
        const QColor ground = bg.isValid()
                                  ? bg.value<QBrush>().color()
                                  : View->palette().color(QPalette::Active, QPalette::Base);
        const double ratio = ContrastRatio(text, ground);
        // The same limit holds for widgets below. On white, #767676 reaches 4.54 and passes, while
        // #777777 with 4.48 is a fault.
        if (ratio < 4.5)
          Faults.Add(QStringLiteral("%1 %2 cell \"%3\" has a contrast of %4:1 (%5 on %6)")
                         .arg(QString::fromLatin1(View->metaObject()->className()),
                              View->objectName(), i.data().toString().left(40))
                         .arg(ratio, 0, 'f', 2)
                         .arg(text.name(), ground.name()));
      }
  };
  rows(QModelIndex());
}

// Runs the checks on one widget, and the order matters: lists have their cells checked first,
// scroll areas end after their own test, and what has no text ends before the wording, size and
// contrast checks.
void CheckWidget(QWidget *W, QWidget *Top, TFaults &Faults) {
  if (!Inspected(W, Top)) return;
  if (const auto *view = qobject_cast<const QAbstractItemView *>(W); view && view->isEnabled())
    CheckCellColours(view, Faults);
  if (auto *area = qobject_cast<QScrollArea *>(W)) {
    const bool across = area->horizontalScrollBar()->isVisible();
    const bool down = area->verticalScrollBar()->isVisible();
    // Serves the message only; the fault itself is decided by whether a scroll bar is visible.
    const QSize inner = area->widget() ? area->widget()->minimumSizeHint() : QSize();
    if (across || down)
      Faults.Add(Describe(W) + QStringLiteral(" needs its %1 scroll bar at the default size "
                                              "(%2x%3 shown, %4x%5 needed)")
                                   .arg(across && down ? QStringLiteral("two")
                                        : across       ? QStringLiteral("horizontal")
                                                       : QStringLiteral("vertical"))
                                   .arg(area->viewport()->width())
                                   .arg(area->viewport()->height())
                                   .arg(inner.width())
                                   .arg(inner.height()));
    // The area has no text of its own. The widgets in it are still checked, since CheckShown
    // passes them in separately.
    return;
  }
  const QString text = TextOf(W);
  const auto *combo = qobject_cast<const QComboBox *>(W);
  // A combo box with nothing chosen goes on if it has items, because their wording and width
  // matter too.
  if (text.trimmed().isEmpty() && !(combo && combo->count() > 0)) return;
  // A text names what a Linux user has, not the Windows facility it
  // stands in for.
  static const QStringList windowsWords = {QStringLiteral("Recycle Bin"),
                                           QStringLiteral("Task Scheduler"),
                                           QStringLiteral("registry"),
                                           QStringLiteral("drive letter"),
                                           QStringLiteral("Windows network"),
                                           QStringLiteral("Volume Shadow"),
                                           QStringLiteral("VSS"),
                                           QStringLiteral("Program Data"),
                                           QStringLiteral("Program files"),
                                           QStringLiteral("(x86)"),
                                           QStringLiteral("Windows notification"),
                                           QStringLiteral("Saved Games"),
                                           QStringLiteral("Favorites"),
                                           QStringLiteral("junction")};
  // A combo box's items are searched along with its current text, so wording is found even in a
  // choice that is not selected.
  QStringList texts{text};
  if (combo)
    for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
  for (const QString &word : windowsWords)
    for (const QString &shown : texts)
      if (shown.contains(word, Qt::CaseInsensitive)) {
        Faults.Add(Describe(W) + QStringLiteral(" names \"%1\", a Windows facility").arg(word));
        // Leaves the loop over the texts only: a word is reported once per widget, and the next
        // word is still looked for.
        break;
      }
  // A widget reaching out of its parent is cut where the parent ends (a
  // scroll area's contents excepted: they scroll).
  if (QWidget *parent = W->parentWidget(); parent && !W->isWindow()) {
    // The contents of a scroll area are children of its viewport, not of the area itself, so the
    // viewport is what the parent is compared with.
    const bool scrolls =
        parent->parentWidget() &&
        qobject_cast<const QAbstractScrollArea *>(parent->parentWidget()) &&
        static_cast<QAbstractScrollArea *>(parent->parentWidget())->viewport() == parent;
    // The parent's rectangle is widened by a pixel on each side: a child at x = -1 passes, one at
    // x = -2 is a fault.
    if (!scrolls && !parent->rect().adjusted(-1, -1, 1, 1).contains(W->geometry()))
      Faults.Add(Describe(W) + QStringLiteral(" at %1,%2 %3x%4 reaches out of its parent (%5x%6)")
                                   .arg(W->x())
                                   .arg(W->y())
                                   .arg(W->width())
                                   .arg(W->height())
                                   .arg(parent->width())
                                   .arg(parent->height()));
  }
  const QSize hint = qobject_cast<const IconSpeedButton *>(W)
                         ? SpeedButtonContent(static_cast<const IconSpeedButton *>(W))
                         : W->sizeHint();
  auto *label = qobject_cast<QLabel *>(W);
  if (combo) {
    if (const QString fault = ComboFault(combo); !fault.isEmpty()) Faults.Add(Describe(W) + fault);
  } else if (label && label->wordWrap()) {
    // The height of wrapped text depends on the width the label really got, which its plain size
    // hint does not take into account.
    const int needed = label->heightForWidth(label->width());
    if (label->height() + 1 < needed)
      Faults.Add(Describe(W) +
                 QStringLiteral(" is %1 high, its text needs %2").arg(W->height()).arg(needed));
  } else if (auto *group = qobject_cast<QGroupBox *>(W)) {
    // Only the width is compared here; widgets inside the box get their own checks.
    const int needed = group->minimumSizeHint().width();
    if (group->width() + 1 < needed)
      Faults.Add(Describe(W) +
                 QStringLiteral(" is %1 wide, it needs %2").arg(W->width()).arg(needed));
  } else if (hint.isValid()) {
    // Buttons whose caption wraps (the suite's icon buttons) may be
    // narrower than one line as long as the wrapped text has the height.
    const bool wraps = !label && W->hasHeightForWidth();
    // Labels are kept out of this branch: a wrapping one was handled above, and any other has to
    // fit on its width.
    if (wraps) {
      const int needed = W->heightForWidth(W->width());
      if (W->height() + 1 < needed)
        Faults.Add(Describe(W) +
                   QStringLiteral(" is %1 high, its text needs %2").arg(W->height()).arg(needed));
    } else if (W->width() + 1 < NeededWidth(W, hint) || W->height() + 1 < hint.height()) {
      Faults.Add(Describe(W) + QStringLiteral(" is %1x%2, it needs %3x%4")
                                   .arg(W->width())
                                   .arg(W->height())
                                   .arg(NeededWidth(W, hint))
                                   .arg(hint.height()));
    }
  }
  // Both colours are read from the palette's Active group, which a disabled widget does not draw
  // with, so it is left out.
  if (W->isEnabled()) {
    const QColor fg = ForegroundOf(W), bg = BackgroundOf(W);
    const double ratio = ContrastRatio(fg, bg);
    if (ratio < 4.5)
      Faults.Add(Describe(W) + QStringLiteral(" has a contrast of %1:1 (%2 on %3)")
                                   .arg(ratio, 0, 'f', 2)
                                   .arg(fg.name(), bg.name()));
  }
}

// findChildren() goes down through all levels but does not return Top, which LayoutFaults checks
// itself.
void CheckShown(QWidget *Top, TFaults &Faults) {
  for (QWidget *w : Top->findChildren<QWidget *>()) CheckWidget(w, Top, Faults);
}

// This and the next two helpers treat tab and stack widgets alike. What is not a QTabWidget is
// cast to QStackedWidget unchecked, so pass only what ShownContainers returns.
int PageCount(QWidget *C) {
  if (auto *t = qobject_cast<QTabWidget *>(C)) return t->count();
  return static_cast<QStackedWidget *>(C)->count();
}
int CurrentPage(QWidget *C) {
  if (auto *t = qobject_cast<QTabWidget *>(C)) return t->currentIndex();
  return static_cast<QStackedWidget *>(C)->currentIndex();
}
void SetPage(QWidget *C, int Index) {
  if (auto *t = qobject_cast<QTabWidget *>(C))
    t->setCurrentIndex(Index);
  else
    static_cast<QStackedWidget *>(C)->setCurrentIndex(Index);
  // Lets the new page be laid out before its widgets are measured; otherwise the checks would see
  // stale sizes.
  QApplication::processEvents();
}

// The tab and stack widgets shown now (a tab widget's own stack aside).
QList<QWidget *> ShownContainers(QWidget *Top) {
  // A tab widget keeps its pages in a QStackedWidget of its own, whose parent is the tab widget.
  // Listing both would visit the same pages twice. A stack the window puts inside a tab page has
  // another parent and is kept.
  QList<QWidget *> r;
  for (QWidget *w : Top->findChildren<QWidget *>()) {
    if (!w->isVisibleTo(Top)) continue;
    if (qobject_cast<QTabWidget *>(w))
      r << w;
    else if (qobject_cast<QStackedWidget *>(w) && !qobject_cast<QTabWidget *>(w->parentWidget()))
      r << w;
  }
  return r;
}

using TPage = QPair<QWidget *, int>;

// The picture of the page shown, when CV_LAYOUT_SHOTS names a folder.
void SaveShot(QWidget *Top, const QString &Name, const QString &Look) {
  const QString folder = qEnvironmentVariable("CV_LAYOUT_SHOTS");
  if (folder.isEmpty()) return;
  QDir().mkpath(folder);
  QString file = Name + QLatin1Char(' ') + Look;
  static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_-]+"));
  // A run of other characters becomes a single dash: "CvPlaner / Tasks dark" is saved as
  // cvplaner-tasks-dark.png. Pages whose names come out alike overwrite each other's picture.
  file.replace(unsafe, QStringLiteral("-"));
  Top->grab().save(folder + QLatin1Char('/') + file.toLower() + QStringLiteral(".png"));
}

// The window's name and the pages its containers show now.
QString PageName(QWidget *Top, const QString &Name) {
  QString page = Name;
  for (QWidget *c : ShownContainers(Top)) {
    if (auto *t = qobject_cast<QTabWidget *>(c)) {
      page += QStringLiteral(" / ") + t->tabText(t->currentIndex());
    } else {
      // A stack has no captions, so its page goes by object name, or by index where it has none,
      // as in "stack:2".
      auto *stack = static_cast<QStackedWidget *>(c);
      const QWidget *shown = stack->currentWidget();
      const QString id = shown && !shown->objectName().isEmpty()
                             ? shown->objectName()
                             : QString::number(stack->currentIndex());
      page += QStringLiteral(" / ") + c->objectName() + QLatin1Char(':') + id;
    }
  }
  return page;
}

// Checks the page shown, then calls itself for pages not visited yet. Containers are looked up
// anew in each call, which is how a stack nested in a tab is found once that tab is open. Pages
// are remembered singly, not in combination: two containers of two pages side by side take three
// visits, not four.
void Visit(QWidget *Top, const QString &Name, const QString &Look, TFaults &Faults,
           QSet<TPage> &Visited) {
  Faults.Page = PageName(Top, Name);
  CheckShown(Top, Faults);
  SaveShot(Top, Faults.Page, Look);
  for (QWidget *c : ShownContainers(Top)) {
    const int keep = CurrentPage(c);
    Visited.insert({c, keep});
    for (int i = 0; i < PageCount(c); ++i) {
      if (Visited.contains({c, i})) continue;
      // Marked before the recursive call, which meets the same container again; without the mark
      // it would never end.
      Visited.insert({c, i});
      SetPage(c, i);
      Visit(Top, Name, Look, Faults, Visited);
    }
    // Puts back the page found on entry, so the caller's loop goes on with the window as it was.
    SetPage(c, keep);
  }
}

}  // namespace

// The order of the colours does not matter. The result runs from 1 for equal colours to 21 for
// black on white, and the 0.05 keeps the divisor above zero.
double ContrastRatio(const QColor &A, const QColor &B) {
  const double a = Luminance(A), b = Luminance(B);
  return (qMax(a, b) + 0.05) / (qMin(a, b) + 0.05);
}

QStringList LayoutFaults(QWidget *Top, const QString &Name, const QString &Look) {
  TFaults faults;
  faults.Page = Name;
  // Sizes are settled only once the window is shown and its events are processed, so both come
  // before the first measurement.
  if (!Top->isVisible()) Top->show();
  QApplication::processEvents();
  const QSize size = Top->size();
  if (size.width() > Screen.width() || size.height() > Screen.height())
    faults.Add(QStringLiteral("the window is %1x%2, larger than the screen's %3x%4")
                   .arg(size.width())
                   .arg(size.height())
                   .arg(Screen.width())
                   .arg(Screen.height()));
  QSize least = Top->minimumSize();
  // The larger value counts in each direction: 300x200 and 400x100 give 400x200. A layout with
  // SetNoConstraint does not hold the window to its minimum and is left out.
  if (Top->layout() && Top->layout()->sizeConstraint() != QLayout::SetNoConstraint)
    least = least.expandedTo(Top->layout()->totalMinimumSize());
  if (least.width() > Screen.width() || least.height() > Screen.height())
    faults.Add(QStringLiteral("the window cannot be made smaller than %1x%2")
                   .arg(least.width())
                   .arg(least.height()));
  // The look asked for is the look shown.
  const bool darkShown = Luminance(Top->palette().color(QPalette::Active, QPalette::Window)) < 0.2;
  // Any look other than "dark" is expected to be light. A window of #808080, with a luminance of
  // 0.216, just counts as light.
  if (darkShown != (Look == QLatin1String("dark")))
    faults.Add(QStringLiteral("the window is not in the %1 look").arg(Look));
  QSet<TPage> visited;
  Visit(Top, Name, Look, faults, visited);
  return faults.List;
}

}  // namespace LayoutCheck
