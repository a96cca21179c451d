// The application windows of the desktop, read from a real X server (Xvfb)
// on which the test makes windows of every kind.
#include "DesktopWindows.h"
#include "TestEnv.h"
#include "WinApiUtils.h"
#include "XvfbServer.h"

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

// One X server serves the whole suite, while each test has its own connection and windows. The
// functions under test take no display argument, so the fixture points DISPLAY at the server. They
// don't see this connection's unsent requests, hence the sync after each change.
class AppWindows : public ::testing::Test {
 protected:
  // An empty display name means that the server did not start; SetUp then skips the test.
  static void SetUpTestSuite() {
    server = new TestEnv::XvfbServer;
    display = server->Display();
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }

  void SetUp() override {
    // TearDown still runs after a skip. Here c is null and display is empty, so it touches neither
    // a connection nor the environment.
    if (display.isEmpty()) GTEST_SKIP() << "Xvfb cannot be started here";
    oldDisplay = qgetenv("DISPLAY");
    qputenv("DISPLAY", display);
    c = xcb_connect(display.constData(), nullptr);
    // xcb_connect returns a non-null object even when it fails, so the error state has to be asked
    // for before the setup data is used.
    ASSERT_FALSE(xcb_connection_has_error(c));
    root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  }
  void TearDown() override {
    if (c) {
      for (xcb_window_t w : made) xcb_destroy_window(c, w);
      // Root properties aren't tied to the connection that set them. A stacking list left behind
      // would decide the window order in the next test.
      for (const char *name :
           {"_NET_CLIENT_LIST_STACKING", "_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED"})
        xcb_delete_property(c, root, Atom(name));
      // Waits until the server has carried out the clean-up, so that the next test starts from an
      // empty desktop.
      xcb_aux_sync();
      xcb_disconnect(c);
    }
    if (!display.isEmpty()) qputenv("DISPLAY", oldDisplay);
  }

  // A round trip: the server handles the requests of one connection in order, so the reply to this
  // harmless question shows that all earlier ones are done. Asking for the reply also flushes the
  // output buffer.
  void xcb_aux_sync() { free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

  // The 0 asks the server to create an atom it doesn't know yet. The reply is allocated by xcb and
  // has to be freed here; without one the result is XCB_ATOM_NONE.
  xcb_atom_t Atom(const char *name) {
    xcb_intern_atom_reply_t *r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(r);
    return a;
  }

  // What Make should create; the defaults give a mapped window without name, owner or properties.
  // The tests use designated initializers, which must follow the order of declaration, so moving a
  // field breaks them.
  struct Kind {
    const char *wmName = nullptr;   // WM_NAME (Latin-1)
    const char *netName = nullptr;  // _NET_WM_NAME (UTF-8)
    bool map = true;
    bool overrideRedirect = false;
    xcb_window_t owner = 0;
    const char *type = nullptr;  // _NET_WM_WINDOW_TYPE_...
    bool skipTaskbar = false;
    // -1 leaves the property out. The ICCCM values are 0 for withdrawn, 1 for normal and 3 for
    // iconic, that is, minimized.
    int wmState = -1;  // WM_STATE as a window manager sets it
    // 0 puts the window directly below the root.
    xcb_window_t parent = 0;
    uint32_t pid = 0;             // _NET_WM_PID
    bool deleteProtocol = false;  // WM_PROTOCOLS holds WM_DELETE_WINDOW
  };

  // Sets the properties before mapping, so the window is complete when it appears, and returns
  // only after the server has processed everything. Another connection can therefore see the
  // window at once.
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
      // WM_STATE consists of two 32-bit values, the state and the icon window (0 for none). Its
      // atom serves as both the name and the type of the property.
      const uint32_t state[] = {uint32_t(k.wmState), 0};
      const xcb_atom_t a = Atom("WM_STATE");
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, a, a, 32, 2, state);
    }
    if (k.pid)
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, Atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32,
                          1, &k.pid);
    if (k.deleteProtocol) {
      const xcb_atom_t d = Atom("WM_DELETE_WINDOW");
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, Atom("WM_PROTOCOLS"), XCB_ATOM_ATOM, 32, 1,
                          &d);
    }
    if (k.map) xcb_map_window(c, w);
    xcb_aux_sync();
    // A child is destroyed along with its parent, so only top-level windows are remembered;
    // destroying the child again would raise a BadWindow error.
    if (!k.parent) made << w;
    return w;
  }

  // The next client message this connection received (type 0 when none
  // came within a second).
  xcb_client_message_event_t NextClientMessage() {
    QElapsedTimer t;
    t.start();
    // Polls with a deadline because xcb_wait_for_event would block for good if no message came.
    // Events of other kinds are dropped on the way.
    while (t.elapsed() < 1000) {
      while (xcb_generic_event_t *e = xcb_poll_for_event(c)) {
        // The top bit marks events sent by another client with SendEvent. A client message, type
        // 33, then arrives as 161 and would not match without the mask.
        const bool message = (e->response_type & 0x7f) == XCB_CLIENT_MESSAGE;
        xcb_client_message_event_t event{};
        // Copied out because the event is freed before the function returns.
        if (message) event = *reinterpret_cast<xcb_client_message_event_t *>(e);
        free(e);
        if (message) return event;
      }
      QThread::msleep(10);
    }
    return {};
  }

  static QStringList Captions(const TAppWindowList &list) {
    QStringList out;
    for (const TAppWindow &w : list) out << w.Caption;
    return out;
  }

  static inline TestEnv::XvfbServer *server = nullptr;
  static inline QByteArray display;
  QByteArray oldDisplay;
  xcb_connection_t *c = nullptr;
  xcb_window_t root = 0;
  // Top-level windows in order of creation, destroyed by TearDown.
  QList<xcb_window_t> made;
};

TEST_F(AppWindows, OnlyShownUnownedTaskbarWindowsWithCaptionsTopmostFirst) {
  // Created bottom to top: each new window lies above the ones before.
  const xcb_window_t editor = Make({.wmName = "Editor"});
  // Kept out of the list by its type alone; it is mapped, named and unowned.
  const xcb_window_t palette = Make({.wmName = "Palette", .type = "_NET_WM_WINDOW_TYPE_UTILITY"});
  const xcb_window_t owned = Make({.wmName = "Find", .owner = editor});
  const xcb_window_t hidden = Make({.wmName = "Hidden", .map = false});
  // Passes IsAppWindow but is missing from the list, which takes only windows with a caption.
  const xcb_window_t nameless = Make({});
  const xcb_window_t skip = Make({.wmName = "Pager", .skipTaskbar = true});
  const xcb_window_t popup = Make({.wmName = "Menu", .overrideRedirect = true});
  // Being transient for the root window doesn't count as having an owner, so this dialog is
  // listed, unlike "Find" above.
  const xcb_window_t dialog =
      Make({.wmName = "Settings", .owner = root, .type = "_NET_WM_WINDOW_TYPE_DIALOG"});
  // Neither this window nor the next is mapped. WM_STATE makes the difference: 3 is listed as
  // minimized, 0 is not.
  const xcb_window_t minimized = Make({.wmName = "Minimized", .map = false, .wmState = 3});
  const xcb_window_t withdrawn = Make({.wmName = "Withdrawn", .map = false, .wmState = 0});
  // A window manager's frame around its client.
  const xcb_window_t frame = Make({});
  // The client is reported instead of its frame, at the frame's place in the stacking order: above
  // "Minimized" and below the browser.
  const xcb_window_t framed = Make({.wmName = "Framed", .wmState = 1, .parent = frame});
  // With both names set, the UTF-8 one wins; its escapes spell Ä and €.
  const xcb_window_t browser =
      Make({.wmName = "Latin-1 name", .netName = "Browser \xc3\x84 \xe2\x82\xac"});

  // The entry already present shows that ListAppWindows appends and doesn't clear the list. The
  // windows found therefore start at index 1.
  TAppWindowList list{{QStringLiteral("kept"), 1, 0, {}}};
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
  // Without a sibling, the mode "above" raises the window over all its siblings. The browser,
  // until now on top, becomes the next window.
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
  // The list has its one entry, yet both functions give 0: even the top window is reported only
  // when there are at least two.
  EXPECT_EQ(GetTopAppWindow(), 0u);
  EXPECT_EQ(GetNextAppWindow(), 0u);
}

TEST_F(AppWindows, CloseRequestsAreMessagesNeverDestruction) {
  const xcb_window_t polite = Make({.wmName = "Editor", .pid = 4242, .deleteProtocol = true});
  const xcb_window_t plain = Make({.wmName = "Old program"});
  TAppWindowList list;
  ASSERT_TRUE(ListAppWindows(list));
  ASSERT_EQ(list.size(), 2);
  // The list runs from top to bottom, so the window made first is last. The other one has no
  // _NET_WM_PID and reports 0.
  EXPECT_EQ(list.last().Pid, 4242);
  EXPECT_EQ(list.first().Pid, 0);

  // Without a window manager the window itself is asked (ICCCM).
  ASSERT_TRUE(CloseDesktopWindow(polite));
  // The test selected no events on this window; the message arrives because this connection
  // created it. Reading it here also keeps it from being taken for the answer to the later
  // request.
  xcb_client_message_event_t m = NextClientMessage();
  EXPECT_EQ(m.window, polite);
  EXPECT_EQ(m.type, Atom("WM_PROTOCOLS"));
  EXPECT_EQ(m.data.data32[0], Atom("WM_DELETE_WINDOW"));
  EXPECT_TRUE(IsAppWindow(polite));  // it is up to the program to close

  // A window that takes no such message cannot be asked; a missing one
  // is not there.
  errno = 0;
  EXPECT_FALSE(CloseDesktopWindow(plain));
  EXPECT_EQ(errno, EOPNOTSUPP);
  EXPECT_FALSE(CloseDesktopWindow(0x7fffffff));
  EXPECT_EQ(errno, ENOENT);

  // A window manager that offers _NET_CLOSE_WINDOW gets the request (the
  // test's connection stands in for it, listening on the root window).
  const xcb_window_t check = Make({.map = false});
  // Two root properties announce a window manager: one names its check window, the other lists the
  // requests it supports.
  const xcb_atom_t supported[] = {Atom("_NET_CLOSE_WINDOW")};
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, Atom("_NET_SUPPORTING_WM_CHECK"),
                      XCB_ATOM_WINDOW, 32, 1, &check);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, Atom("_NET_SUPPORTED"), XCB_ATOM_ATOM, 32, 1,
                      supported);
  // This request goes to the root window, so the connection must select events there beforehand;
  // the server doesn't keep events for clients that select them later. Only one client at a time
  // may hold this mask, as a window manager does.
  const uint32_t mask[] = {XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT};
  xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, mask);
  xcb_aux_sync();
  // The same window was refused above. With a window manager taking the request, it no longer
  // needs WM_DELETE_WINDOW.
  ASSERT_TRUE(CloseDesktopWindow(plain));
  m = NextClientMessage();
  const uint32_t none[] = {XCB_EVENT_MASK_NO_EVENT};
  xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, none);
  // The event names the window to be closed, although it was delivered through the root.
  EXPECT_EQ(m.window, plain);
  EXPECT_EQ(m.type, Atom("_NET_CLOSE_WINDOW"));
  // The source indication of the EWMH message: 2 stands for a pager or another direct user action.
  EXPECT_EQ(m.data.data32[1], 2u);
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
  // Put back only if there was a value, so a variable that was unset stays unset.
  if (!old.isEmpty()) qputenv("DISPLAY", old);
}

TEST(LoadLibraryQuiet, LoadsLibrariesAndKeepsTheFloatingPointState) {
  // A flag raised before the load is still raised after it, and no other.
  feclearexcept(FE_ALL_EXCEPT);
  // Serves as a marker: a load that simply cleared all flags would lose it, and one that let its
  // own flags through would add to it.
  feraiseexcept(FE_INEXACT);
  const int roundingBefore = fegetround();
  void *z = LoadLibraryQuiet(QStringLiteral("libz.so.1"), SEM_NOOPENFILEERRORBOX);
  ASSERT_NE(z, nullptr);
  EXPECT_NE(dlsym(z, "deflate"), nullptr);
  dlclose(z);
  EXPECT_EQ(fegetround(), roundingBefore);
  // Compares the whole set of flags, so both a lost and an additional flag fail. The dlclose above
  // is covered as well.
  EXPECT_EQ(fetestexcept(FE_ALL_EXCEPT), FE_INEXACT);
  feclearexcept(FE_ALL_EXCEPT);
  EXPECT_EQ(LoadLibraryQuiet(QStringLiteral("libcv-does-not-exist.so"), SEM_NOOPENFILEERRORBOX),
            nullptr);
  // dlopen itself returns a handle to the main program for a null file name; here a null name must
  // give no handle.
  EXPECT_EQ(LoadLibraryQuiet(QString(), 0), nullptr);
}
