// "Terminate all running programs" on a real X server (Xvfb): windows of
// this user's other programs are asked to close, and nothing else is.
#include "StarterFrame.h"

#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTimer>

#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

class Terminate : public ::testing::Test {
 protected:
  void SetUp() override {
    if (server.Display().isEmpty()) GTEST_SKIP() << "Xvfb cannot be started here";
    oldDisplay = qgetenv("DISPLAY");
    qputenv("DISPLAY", server.Display());
    c = xcb_connect(server.Display().constData(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // Another program of this user, in whose name the windows are made.
    other.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(other.waitForStarted());
  }
  void TearDown() override {
    if (c) xcb_disconnect(c);
    if (server.Display().isEmpty()) return;
    other.kill();
    other.waitForFinished();
    qputenv("DISPLAY", oldDisplay);
  }

  xcb_atom_t Atom(const char *Name) {
    xcb_intern_atom_reply_t *r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(Name)), Name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(r);
    return a;
  }
  void Sync() { free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

  xcb_window_t Make(const char *Caption, qint64 Pid, bool Polite, const char *Machine = nullptr) {
    const xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, root, 0, 0, 50, 50, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        uint32_t(strlen(Caption)), Caption);
    if (Pid) {
      const uint32_t pid = uint32_t(Pid);
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, Atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32,
                          1, &pid);
    }
    if (Machine)
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING,
                          8, uint32_t(strlen(Machine)), Machine);
    if (Polite) {
      const xcb_atom_t d = Atom("WM_DELETE_WINDOW");
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, Atom("WM_PROTOCOLS"), XCB_ATOM_ATOM, 32, 1,
                          &d);
    }
    xcb_map_window(c, w);
    Sync();
    return w;
  }

  TestEnv::XvfbServer server;
  QByteArray oldDisplay;
  xcb_connection_t *c = nullptr;
  xcb_window_t root = 0;
  QProcess other;
};

TEST_F(Terminate, OnlyTheUsersOtherProgramsAreAskedAndNoneIsKilled) {
  const qint64 pid = other.processId();
  const xcb_window_t editor = Make("Editor", pid, true);
  const xcb_window_t stubborn = Make("Stubborn", pid, true);
  Make("Old program", pid, false);
  const xcb_window_t own = Make("The starter's terminal", getpid(), true);
  const xcb_window_t remote = Make("Remote", pid, true, "elsewhere.example.org");
  const xcb_window_t unknown = Make("Unknown", 0, true);

  // The programs: the editor closes when asked, the stubborn one does not.
  QList<xcb_window_t> asked;
  QTimer program;
  QObject::connect(&program, &QTimer::timeout, [&] {
    while (xcb_generic_event_t *e = xcb_poll_for_event(c)) {
      if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
        const auto *m = reinterpret_cast<xcb_client_message_event_t *>(e);
        asked << m->window;
        if (m->window == editor) xcb_destroy_window(c, editor);
        Sync();
      }
      free(e);
    }
  });
  program.start(20);

  TStarterFrame frame;
  frame.CloseWaitMs = 1500;
  frame.TerminateAllPrograms();
  program.stop();

  EXPECT_TRUE(asked.contains(editor));
  EXPECT_TRUE(asked.contains(stubborn));
  for (xcb_window_t w : {own, remote, unknown}) EXPECT_FALSE(asked.contains(w)) << w;
  const QStringList &log = frame.Log.Lines;
  ASSERT_EQ(log.size(), 4) << log.join('\n').toStdString();
  EXPECT_EQ(log[0], QStringLiteral("  *** Terminating of \"Old program\" failed:"));
  EXPECT_TRUE(log[1].startsWith(QStringLiteral("      "))) << log[1].toStdString();
  EXPECT_EQ(log[2], QStringLiteral("  *** Terminating of \"Stubborn\" failed:"));
  EXPECT_EQ(log[3], QStringLiteral("      The program did not close its window."));
  EXPECT_EQ(frame.Log.ErrCount, 2);
  // Asking is all it does: the program itself still runs.
  EXPECT_EQ(other.state(), QProcess::Running);
}

TEST(TerminateWithoutDisplay, SaysThatItCannot) {
  const QByteArray display = qgetenv("DISPLAY");
  qunsetenv("DISPLAY");
  qputenv("WAYLAND_DISPLAY", "wayland-0");
  TStarterFrame frame;
  frame.TerminateAllPrograms();
  EXPECT_EQ(frame.Log.Lines,
            QStringList{QStringLiteral("  *** Terminating all running programs is not supported "
                                       "under Wayland: programs cannot ask other programs to "
                                       "close there.")});
  EXPECT_EQ(frame.Log.ErrCount, 1);
  qunsetenv("WAYLAND_DISPLAY");
  if (!display.isEmpty()) qputenv("DISPLAY", display);
}

}  // namespace
