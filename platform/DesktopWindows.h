#pragma once

// The top-level windows of the desktop, as a program of the suite asks for
// them: to return to the window the user worked in before, or to tell
// whether its own window is in front.
//
// Windows are X11 windows (their ids are what QWindow::winId gives under
// X11, Xwayland included). libxcb is loaded when first needed, so a program
// that never asks runs without it. A Wayland display shows no client the
// windows of another, and without a display there are none: the functions
// then fail with errno ENOTSUP.

#include <QList>
#include <QString>
#include <cstdint>

struct DesktopWindow {
  uintptr_t Id = 0;
  QString Caption;       // _NET_WM_NAME, else WM_NAME
  bool Visible = false;  // shown or minimized (not withdrawn)
  uintptr_t Owner = 0;   // WM_TRANSIENT_FOR, 0 when none or the root
  // Kept out of the task bar: a window type other than normal or dialog,
  // the state "skip taskbar", or a window the window manager does not manage.
  bool ToolWindow = false;
  // The process that made it (_NET_WM_PID), 0 when the window does not say.
  // A window may name a process of another machine (a remote client).
  qint64 Pid = 0;
  // The client machine (WM_CLIENT_MACHINE); empty when the window does not say.
  QString Machine;
};
// The name it was known by.
using TDesktopWindow = DesktopWindow;

// The client windows of the display's default screen, topmost first (the
// window manager's stacking list, else the stacking order of the root's
// children). False with errno set when there is no X display to ask.
bool ListDesktopWindows(QList<DesktopWindow> &windows);

// The facts of one window; false with errno set when it does not exist or
// there is no display.
bool DescribeDesktopWindow(uintptr_t id, DesktopWindow &window);

// Asks the window to close, as its close button does: through the window
// manager (_NET_CLOSE_WINDOW) when one that offers it runs, else by the
// ICCCM message WM_DELETE_WINDOW to the window when it takes that. The
// program may ask the user or refuse; nothing is ever destroyed or killed.
// False with errno set: ENOTSUP without an X display, ENOENT when the window
// does not exist, EOPNOTSUPP when neither way is open to it.
bool CloseDesktopWindow(uintptr_t id);

// Loads a shared library by name or path with its symbols bound at once and
// kept to itself; the floating-point exception flags and mask are the same
// after the load as before (a library's start-up code may change them).
// Null when it cannot be loaded.
void *LoadSharedLibraryQuiet(const QString &name);
