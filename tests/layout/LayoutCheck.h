#pragma once

// What a user sees go wrong in a window as the program shows it: text cut
// short, text too faint to read, a window larger than the screen.
//
// LayoutFaults shows the window at its default size (as the program made
// it), then looks at it on every page of its tab and stack widgets:
// - a visible label, check box, radio button, push button or group box
//   narrower (or lower) than its size hint, a word-wrapped label lower than
//   the height its width needs, a speed button (the editor's left bar)
//   smaller than its icon and caption, a combo box narrower than its size
//   hint whose longest item does not fit its field, a widget reaching out
//   of its parent;
// - a text colour with a contrast ratio below 4.5:1 against the colour it
//   is drawn on (enabled widgets, and the cells of lists that have colours
//   of their own; WCAG 2.1, relative luminance);
// - a window, or its smallest size, larger than the screen a user has at
//   the scale of the run: 1366 x 768 device-independent pixels (a 1366 x
//   768 screen at scale 1, a 2732 x 1536 one at QT_SCALE_FACTOR=2);
// - a scroll area that needs its scroll bars at that size;
// - a text (a combo box's items too) that names a Windows facility (Recycle Bin, Task Scheduler,
//   registry, "(x86)" folders, ...) instead of what a Linux user has.
// Each fault is one line naming the window, the page and the widget.
//
// With CV_LAYOUT_SHOTS naming a folder, every page looked at is also saved
// there as a picture (<window> <page> <look>.png) for a person to look at.

#include <QColor>
#include <QSize>
#include <QStringList>

class QWidget;

namespace LayoutCheck {

// The screen every window must fit, in device-independent pixels.
inline constexpr QSize Screen{1366, 768};

// WCAG contrast ratio of two colours (1 to 21).
double ContrastRatio(const QColor &A, const QColor &B);

// Look is "light" or "dark": it names the pictures.
QStringList LayoutFaults(QWidget *Top, const QString &Name, const QString &Look);

}  // namespace LayoutCheck
