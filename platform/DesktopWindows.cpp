#include "DesktopWindows.h"

#include "NativeNames.h"

#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <cfenv>
#include <cstdlib>
#include <dlfcn.h>
#include <memory>
#include <mutex>
#include <type_traits>
#include <xcb/xcb.h>

void *LoadSharedLibraryQuiet(const QString &name) {
  if (name.isEmpty()) return nullptr;
  std::fenv_t saved;
  // Non-stop mode for the load: a library's start-up code that divides by
  // zero or overflows leaves a flag instead of a trap.
  std::feholdexcept(&saved);
  void *handle = dlopen(EncodeFileName(name).constData(), RTLD_NOW | RTLD_LOCAL);
  std::fesetenv(&saved);
  return handle;
}

namespace {

// libxcb, loaded once; the types come from its header, the functions from
// the library, so nothing links against it.
struct Xcb {
#define CV_XCB(fn) decltype(&::fn) fn = nullptr;
  CV_XCB(xcb_connect)
  CV_XCB(xcb_connection_has_error)
  CV_XCB(xcb_disconnect)
  CV_XCB(xcb_get_setup)
  CV_XCB(xcb_setup_roots_iterator)
  CV_XCB(xcb_screen_next)
  CV_XCB(xcb_intern_atom)
  CV_XCB(xcb_intern_atom_reply)
  CV_XCB(xcb_get_property)
  CV_XCB(xcb_get_property_reply)
  CV_XCB(xcb_get_property_value)
  CV_XCB(xcb_get_property_value_length)
  CV_XCB(xcb_query_tree)
  CV_XCB(xcb_query_tree_reply)
  CV_XCB(xcb_query_tree_children)
  CV_XCB(xcb_query_tree_children_length)
  CV_XCB(xcb_get_window_attributes)
  CV_XCB(xcb_get_window_attributes_reply)
  CV_XCB(xcb_send_event_checked)
  CV_XCB(xcb_request_check)
#undef CV_XCB
  bool Loaded = false;

  static const Xcb &Get() {
    static Xcb xcb;
    static std::once_flag once;
    std::call_once(once, [] { xcb.Load(); });
    return xcb;
  }

 private:
  void Load() {
    void *lib = LoadSharedLibraryQuiet(QStringLiteral("libxcb.so.1"));
    if (!lib) return;
    bool all = true;
    const auto bind = [&](auto &fn, const char *symbol) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, symbol));
      all = all && fn;
    };
#define CV_BIND(fn) bind(fn, #fn);
    CV_BIND(xcb_connect)
    CV_BIND(xcb_connection_has_error)
    CV_BIND(xcb_disconnect)
    CV_BIND(xcb_get_setup)
    CV_BIND(xcb_setup_roots_iterator)
    CV_BIND(xcb_screen_next)
    CV_BIND(xcb_intern_atom)
    CV_BIND(xcb_intern_atom_reply)
    CV_BIND(xcb_get_property)
    CV_BIND(xcb_get_property_reply)
    CV_BIND(xcb_get_property_value)
    CV_BIND(xcb_get_property_value_length)
    CV_BIND(xcb_query_tree)
    CV_BIND(xcb_query_tree_reply)
    CV_BIND(xcb_query_tree_children)
    CV_BIND(xcb_query_tree_children_length)
    CV_BIND(xcb_get_window_attributes)
    CV_BIND(xcb_get_window_attributes_reply)
    CV_BIND(xcb_send_event_checked)
    CV_BIND(xcb_request_check)
#undef CV_BIND
    Loaded = all;  // the library stays loaded for the life of the process
  }
};

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> Own(T *reply) {
  return Reply<T>(reply, &std::free);
}

// One connection to the display for one question.
class Display {
 public:
  Display() : x(Xcb::Get()) {
    // Only an X11 display can be asked; DISPLAY is set for X11 and Xwayland.
    if (!x.Loaded || qEnvironmentVariableIsEmpty("DISPLAY")) return;
    int screenNo = 0;
    c = x.xcb_connect(nullptr, &screenNo);
    if (!c || x.xcb_connection_has_error(c)) return;
    xcb_screen_iterator_t it = x.xcb_setup_roots_iterator(x.xcb_get_setup(c));
    for (int i = 0; i < screenNo && it.rem; ++i) x.xcb_screen_next(&it);
    if (!it.rem) return;
    root = it.data->root;
    for (const char *name :
         {"_NET_CLIENT_LIST_STACKING", "WM_STATE", "_NET_WM_NAME", "UTF8_STRING",
          "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG",
          "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_PID", "_NET_SUPPORTED",
          "_NET_CLOSE_WINDOW", "WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_SUPPORTING_WM_CHECK"})
      atoms << Atom(name);
  }
  ~Display() {
    if (c) x.xcb_disconnect(c);
  }
  Display(const Display &) = delete;
  Display &operator=(const Display &) = delete;

  bool Ok() const { return root != 0; }

  enum {
    ClientListStacking,
    WmState,
    NetWmName,
    Utf8String,
    WindowType,
    TypeNormal,
    TypeDialog,
    NetWmState,
    SkipTaskbar,
    NetWmPid,
    NetSupported,
    NetCloseWindow,
    WmProtocols,
    WmDeleteWindow,
    SupportingWmCheck
  };

  QList<xcb_window_t> StackingTopFirst() {
    QList<xcb_window_t> bottomUp = Windows(root, atoms[ClientListStacking]);
    if (bottomUp.isEmpty()) {
      for (xcb_window_t child : Children(root)) {
        const xcb_window_t client = ClientOf(child);
        if (client) bottomUp << client;
      }
    }
    QList<xcb_window_t> topFirst;
    for (auto it = bottomUp.crbegin(); it != bottomUp.crend(); ++it) topFirst << *it;
    return topFirst;
  }

  bool Describe(xcb_window_t id, DesktopWindow &w) {
    auto attr =
        Own(x.xcb_get_window_attributes_reply(c, x.xcb_get_window_attributes(c, id), nullptr));
    if (!attr) return false;
    w = DesktopWindow{};
    w.Id = id;
    const QByteArray wmState = Property(id, atoms[WmState], atoms[WmState]);
    if (wmState.size() >= 4) {
      // Normal (1) or iconic (3); withdrawn (0) is not shown at all.
      const uint32_t state = *reinterpret_cast<const uint32_t *>(wmState.constData());
      w.Visible = state == 1 || state == 3;
    } else {
      w.Visible = attr->map_state == XCB_MAP_STATE_VIEWABLE;  // no window manager
    }
    const QList<xcb_window_t> owner = Windows(id, XCB_ATOM_WM_TRANSIENT_FOR);
    if (!owner.isEmpty() && owner.first() != root) w.Owner = owner.first();
    const QList<xcb_atom_t> types = Atoms(id, atoms[WindowType]);
    const bool plainType =
        types.isEmpty() || types.first() == atoms[TypeNormal] || types.first() == atoms[TypeDialog];
    w.ToolWindow = attr->override_redirect || !plainType ||
                   Atoms(id, atoms[NetWmState]).contains(atoms[SkipTaskbar]);
    QByteArray name = Property(id, atoms[NetWmName], atoms[Utf8String]);
    if (!name.isEmpty()) {
      w.Caption = QString::fromUtf8(name);
    } else {
      xcb_atom_t type = XCB_ATOM_NONE;
      name = Property(id, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, &type);
      w.Caption = type == XCB_ATOM_STRING ? QString::fromLatin1(name) : QString::fromUtf8(name);
    }
    const QList<uint32_t> pid = Cards(id, atoms[NetWmPid], XCB_ATOM_CARDINAL);
    if (!pid.isEmpty()) w.Pid = pid.first();
    w.Machine = QString::fromLatin1(Property(id, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING));
    return true;
  }

  bool Exists(xcb_window_t id) {
    return Own(x.xcb_get_window_attributes_reply(c, x.xcb_get_window_attributes(c, id), nullptr)) !=
           nullptr;
  }

  // _NET_CLOSE_WINDOW to a window manager that says it takes it (its check
  // window is alive and _NET_SUPPORTED names the request), else
  // WM_DELETE_WINDOW to a client that lists it in WM_PROTOCOLS.
  int Close(xcb_window_t id) {
    const QList<xcb_window_t> check = Windows(root, atoms[SupportingWmCheck]);
    const bool manager = !check.isEmpty() && Exists(check.first()) &&
                         Atoms(root, atoms[NetSupported]).contains(atoms[NetCloseWindow]);
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    xcb_window_t destination = id;
    uint32_t mask = XCB_EVENT_MASK_NO_EVENT;  // to the client that made the window
    if (manager) {
      event.type = atoms[NetCloseWindow];
      event.data.data32[0] = XCB_CURRENT_TIME;
      event.data.data32[1] = 2;  // source: a pager or other direct user action
      destination = root;
      mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    } else if (Atoms(id, atoms[WmProtocols]).contains(atoms[WmDeleteWindow])) {
      event.type = atoms[WmProtocols];
      event.data.data32[0] = atoms[WmDeleteWindow];
      event.data.data32[1] = XCB_CURRENT_TIME;
    } else {
      return EOPNOTSUPP;
    }
    // Checked, so that the server has handled the request before this
    // connection closes (it drops what a closing client left unhandled).
    xcb_generic_error_t *error = x.xcb_request_check(
        c,
        x.xcb_send_event_checked(c, 0, destination, mask, reinterpret_cast<const char *>(&event)));
    if (!error) return 0;
    std::free(error);
    return ENOENT;
  }

 private:
  xcb_atom_t Atom(const char *name) {
    auto r = Own(x.xcb_intern_atom_reply(c, x.xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name),
                                         nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
  }

  QByteArray Property(xcb_window_t w, xcb_atom_t prop, xcb_atom_t type,
                      xcb_atom_t *actualType = nullptr) {
    if (prop == XCB_ATOM_NONE) return {};
    // 64 KiB of 32-bit units is far more than any name or list here.
    auto r = Own(
        x.xcb_get_property_reply(c, x.xcb_get_property(c, 0, w, prop, type, 0, 16384), nullptr));
    if (!r || r->type == XCB_ATOM_NONE) return {};
    if (actualType) *actualType = r->type;
    const int len = x.xcb_get_property_value_length(r.get());
    return QByteArray(static_cast<const char *>(x.xcb_get_property_value(r.get())), len);
  }

  QList<uint32_t> Cards(xcb_window_t w, xcb_atom_t prop, xcb_atom_t type) {
    const QByteArray data = Property(w, prop, type);
    QList<uint32_t> out;
    for (qsizetype i = 0; i + 4 <= data.size(); i += 4)
      out << *reinterpret_cast<const uint32_t *>(data.constData() + i);
    return out;
  }
  QList<xcb_window_t> Windows(xcb_window_t w, xcb_atom_t prop) {
    return Cards(w, prop, XCB_ATOM_WINDOW);
  }
  QList<xcb_atom_t> Atoms(xcb_window_t w, xcb_atom_t prop) { return Cards(w, prop, XCB_ATOM_ATOM); }

  QList<xcb_window_t> Children(xcb_window_t w) {
    auto r = Own(x.xcb_query_tree_reply(c, x.xcb_query_tree(c, w), nullptr));
    if (!r) return {};
    const xcb_window_t *kids = x.xcb_query_tree_children(r.get());
    return QList<xcb_window_t>(kids, kids + x.xcb_query_tree_children_length(r.get()));
  }

  bool HasWmState(xcb_window_t w) { return !Property(w, atoms[WmState], atoms[WmState]).isEmpty(); }

  // The first window below W (Depth levels deep) that carries WM_STATE.
  xcb_window_t ManagedBelow(xcb_window_t w, int depth) {
    const QList<xcb_window_t> kids = Children(w);
    for (xcb_window_t child : kids)
      if (HasWmState(child)) return child;
    if (depth > 1)
      for (xcb_window_t child : kids)
        if (const xcb_window_t found = ManagedBelow(child, depth - 1)) return found;
    return 0;
  }

  // The client window of a child of the root: the child itself when it
  // carries WM_STATE, else the managed window in it (a window manager's
  // frame); without a window manager, the child unless it is a popup that
  // no window manager would manage (override-redirect).
  xcb_window_t ClientOf(xcb_window_t w) {
    if (HasWmState(w)) return w;
    if (const xcb_window_t found = ManagedBelow(w, 2)) return found;
    auto attr =
        Own(x.xcb_get_window_attributes_reply(c, x.xcb_get_window_attributes(c, w), nullptr));
    return attr && !attr->override_redirect ? w : 0;
  }

  const Xcb &x;
  xcb_connection_t *c = nullptr;
  xcb_window_t root = 0;
  QList<xcb_atom_t> atoms;
};

}  // namespace

bool ListDesktopWindows(QList<DesktopWindow> &windows) {
  windows.clear();
  Display d;
  if (!d.Ok()) {
    errno = ENOTSUP;
    return false;
  }
  for (xcb_window_t id : d.StackingTopFirst()) {
    DesktopWindow w;
    if (d.Describe(id, w)) windows << w;  // a window closed meanwhile is passed over
  }
  return true;
}

bool DescribeDesktopWindow(uintptr_t id, DesktopWindow &window) {
  window = DesktopWindow{};
  Display d;
  if (!d.Ok()) {
    errno = ENOTSUP;
    return false;
  }
  if (id == 0 || id > UINT32_MAX || !d.Describe(xcb_window_t(id), window)) {
    errno = ENOENT;
    return false;
  }
  return true;
}

bool CloseDesktopWindow(uintptr_t id) {
  Display d;
  if (!d.Ok()) {
    errno = ENOTSUP;
    return false;
  }
  if (id == 0 || id > UINT32_MAX || !d.Exists(xcb_window_t(id))) {
    errno = ENOENT;
    return false;
  }
  if (const int error = d.Close(xcb_window_t(id))) {
    errno = error;
    return false;
  }
  return true;
}
