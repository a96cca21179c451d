// The application windows of the desktop, read from a real X server (Xvfb)
// on which the test makes windows of every kind.
#include "TestEnv.h"
#include "WinApiUtils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <cerrno>
#include <cfenv>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

class AppWindows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!TestEnv::haveProgram(QStringLiteral("Xvfb"))) return;
    for (int n = 150 + int(getpid() % 400), tries = 0; tries < 50; ++n, ++tries) {
      if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) ||
          QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
        continue;
      auto *x = new QProcess;
      x->setProcessChannelMode(QProcess::ForwardedErrorChannel);
      x->start(QStringLiteral("Xvfb"),
               {QStringLiteral(":%1").arg(n), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("640x480x24")});
      QElapsedTimer t;
      t.start();
      while (x->state() != QProcess::NotRunning && t.elapsed() < 10000 &&
             !QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
        QThread::msleep(20);
      if (x->state() == QProcess::NotRunning) {
        delete x;
        continue;  // taken meanwhile: the next number
      }
      server = x;
      display = QStringLiteral(":%1").arg(n).toLatin1();
      return;
    }
  }
  static void TearDownTestSuite() {
    if (!server) return;
    server->terminate();
    server->waitForFinished(5000);
    delete server;
    server = nullptr;
  }

  void SetUp() override {
    if (!server) GTEST_SKIP() << "Xvfb cannot be started here";
    oldDisplay = qgetenv("DISPLAY");
    qputenv("DISPLAY", display);
    c = xcb_connect(display.constData(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  }
  void TearDown() override {
    if (c) {
      for (xcb_window_t w : made) xcb_destroy_window(c, w);
      xcb_delete_property(c, root, Atom("_NET_CLIENT_LIST_STACKING"));
      xcb_aux_sync();
      xcb_disconnect(c);
    }
    if (server) qputenv("DISPLAY", oldDisplay);
  }

  void xcb_aux_sync() { free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

  xcb_atom_t Atom(const char *name) {
    xcb_intern_atom_reply_t *r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(r);
    return a;
  }

  struct Kind {
    const char *wmName = nullptr;   // WM_NAME (Latin-1)
    const char *netName = nullptr;  // _NET_WM_NAME (UTF-8)
    bool map = true;
    bool overrideRedirect = false;
    xcb_window_t owner = 0;
    const char *type = nullptr;  // _NET_WM_WINDOW_TYPE_...
    bool skipTaskbar = false;
    int wmState = -1;  // WM_STATE as a window manager sets it
    xcb_window_t parent = 0;
  };

  xcb_window_t Make(const Kind &k) {
    const xcb_window_t w = xcb_generate_id(c);
    const uint32_t values[] = {k.overrideRedirect ? 1u : 0u};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, k.parent ? k.parent : root, 10, 10, 100, 80, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT,
                      values);
    if (k.wmName)
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                          uint32_t(strlen(k.wmName)), k.wmName);
    if (k.netName)
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, Atom("_NET_WM_NAME"), Atom("UTF8_STRING"), 8,
                          uint32_t(strlen(k.netName)), k.netName);
    if (k.owner)
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW,
                          32, 1, &k.owner);
    if (k.type) {
      const xcb_atom_t t = Atom(k.type);
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, Atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM,
                          32, 1, &t);
    }
    if (k.skipTaskbar) {
      const xcb_atom_t s = Atom("_NET_WM_STATE_SKIP_TASKBAR");
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, Atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1,
                          &s);
    }
    if (k.wmState >= 0) {
      const uint32_t state[] = {uint32_t(k.wmState), 0};
      const xcb_atom_t a = Atom("WM_STATE");
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, a, a, 32, 2, state);
    }
    if (k.map) xcb_map_window(c, w);
    xcb_aux_sync();
    if (!k.parent) made << w;
    return w;
  }

  static QStringList Captions(const TAppWindowList &list) {
    QStringList out;
    for (const TAppWindow &w : list) out << w.Caption;
    return out;
  }

  static inline QProcess *server = nullptr;
  static inline QByteArray display;
  QByteArray oldDisplay;
  xcb_connection_t *c = nullptr;
  xcb_window_t root = 0;
  QList<xcb_window_t> made;
};

TEST_F(AppWindows, OnlyShownUnownedTaskbarWindowsWithCaptionsTopmostFirst) {
  // Created bottom to top: each new window lies above the ones before.
  const xcb_window_t editor = Make({.wmName = "Editor"});
  const xcb_window_t palette = Make({.wmName = "Palette", .type = "_NET_WM_WINDOW_TYPE_UTILITY"});
  const xcb_window_t owned = Make({.wmName = "Find", .owner = editor});
  const xcb_window_t hidden = Make({.wmName = "Hidden", .map = false});
  const xcb_window_t nameless = Make({});
  const xcb_window_t skip = Make({.wmName = "Pager", .skipTaskbar = true});
  const xcb_window_t popup = Make({.wmName = "Menu", .overrideRedirect = true});
  const xcb_window_t dialog =
      Make({.wmName = "Settings", .owner = root, .type = "_NET_WM_WINDOW_TYPE_DIALOG"});
  const xcb_window_t minimized = Make({.wmName = "Minimized", .map = false, .wmState = 3});
  const xcb_window_t withdrawn = Make({.wmName = "Withdrawn", .map = false, .wmState = 0});
  // A window manager's frame around its client.
  const xcb_window_t frame = Make({});
  const xcb_window_t framed = Make({.wmName = "Framed", .wmState = 1, .parent = frame});
  const xcb_window_t browser =
      Make({.wmName = "Latin-1 name", .netName = "Browser \xc3\x84 \xe2\x82\xac"});

  TAppWindowList list{{QStringLiteral("kept"), 1}};
  ASSERT_TRUE(ListAppWindows(list));
  EXPECT_EQ(Captions(list), (QStringList{QStringLiteral("kept"), QStringLiteral("Browser Ä €"),
                                         QStringLiteral("Framed"), QStringLiteral("Minimized"),
                                         QStringLiteral("Settings"), QStringLiteral("Editor")}));
  EXPECT_EQ(list[1].Window, browser);
  EXPECT_EQ(list[2].Window, framed);
  EXPECT_EQ(list.last().Window, editor);

  for (xcb_window_t w : {editor, nameless, dialog, minimized, framed, browser})
    EXPECT_TRUE(IsAppWindow(w)) << w;
  for (xcb_window_t w : {palette, owned, hidden, skip, popup, withdrawn})
    EXPECT_FALSE(IsAppWindow(w)) << w;
  EXPECT_FALSE(IsAppWindow(0));
  EXPECT_FALSE(IsAppWindow(0x7fffffff));  // no such window

  EXPECT_EQ(GetTopAppWindow(), browser);
  EXPECT_EQ(GetNextAppWindow(), framed);

  // The user brings the editor to the front.
  const uint32_t above[] = {XCB_STACK_MODE_ABOVE};
  xcb_configure_window(c, editor, XCB_CONFIG_WINDOW_STACK_MODE, above);
  xcb_aux_sync();
  EXPECT_EQ(GetTopAppWindow(), editor);
  EXPECT_EQ(GetNextAppWindow(), browser);
}

TEST_F(AppWindows, WindowManagersStackingListWins) {
  const xcb_window_t a = Make({.wmName = "A"});
  const xcb_window_t b = Make({.wmName = "B"});
  Make({.wmName = "Not managed"});
  // Bottom to top, as the window manager keeps it.
  const xcb_window_t stacking[] = {b, a};
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, Atom("_NET_CLIENT_LIST_STACKING"),
                      XCB_ATOM_WINDOW, 32, 2, stacking);
  xcb_aux_sync();
  TAppWindowList list;
  ASSERT_TRUE(ListAppWindows(list));
  EXPECT_EQ(Captions(list), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
  EXPECT_EQ(GetTopAppWindow(), a);
  EXPECT_EQ(GetNextAppWindow(), b);
}

TEST_F(AppWindows, OneWindowGivesNoTopOrNextWindow) {
  Make({.wmName = "Alone"});
  TAppWindowList list;
  ASSERT_TRUE(ListAppWindows(list));
  EXPECT_EQ(list.size(), 1);
  EXPECT_EQ(GetTopAppWindow(), 0u);
  EXPECT_EQ(GetNextAppWindow(), 0u);
}

}  // namespace

// Without an X display (a Wayland session, a server) the windows of other
// programs cannot be seen: the list fails and says why.
TEST(AppWindowsWithoutDisplay, ListFailsWithNotSupported) {
  const QByteArray old = qgetenv("DISPLAY");
  qunsetenv("DISPLAY");
  TAppWindowList list;
  errno = 0;
  EXPECT_FALSE(ListAppWindows(list));
  EXPECT_EQ(errno, ENOTSUP);
  EXPECT_TRUE(list.isEmpty());
  EXPECT_EQ(GetTopAppWindow(), 0u);
  EXPECT_EQ(GetNextAppWindow(), 0u);
  EXPECT_FALSE(IsAppWindow(1));
  if (!old.isEmpty()) qputenv("DISPLAY", old);
}

TEST(LoadLibraryQuiet, LoadsLibrariesAndKeepsTheFloatingPointState) {
  // A flag raised before the load is still raised after it, and no other.
  feclearexcept(FE_ALL_EXCEPT);
  feraiseexcept(FE_INEXACT);
  const int roundingBefore = fegetround();
  void *z = LoadLibraryQuiet(QStringLiteral("libz.so.1"), SEM_NOOPENFILEERRORBOX);
  ASSERT_NE(z, nullptr);
  EXPECT_NE(dlsym(z, "deflate"), nullptr);
  dlclose(z);
  EXPECT_EQ(fegetround(), roundingBefore);
  EXPECT_EQ(fetestexcept(FE_ALL_EXCEPT), FE_INEXACT);
  feclearexcept(FE_ALL_EXCEPT);
  EXPECT_EQ(LoadLibraryQuiet(QStringLiteral("libcv-does-not-exist.so"), SEM_NOOPENFILEERRORBOX),
            nullptr);
  EXPECT_EQ(LoadLibraryQuiet(QString(), 0), nullptr);
}
