#!/usr/bin/python3
# A stand-in for systemd-logind on a private bus: a fixed set of sessions
# and inhibitor locks whose taking and release are written to a log file.
# Arguments: bus address, log file. Prints "ready" once it owns the name.
import os
import sys

import dbus
import dbus.service
import dbus.mainloop.glib
from gi.repository import GLib

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
address, log_path = sys.argv[1], sys.argv[2]


def log(line):
    with open(log_path, "a") as f:
        f.write(line + "\n")


SESSIONS = [
    # id, uid, user, seat, Type, Class, Remote, Active, Service, Timestamp (us)
    ("cvfake1", 1000, "ann", "", "unspecified", "background", False, False, "cron", 1600000000000000),
    ("cvfake2", 1000, "ann", "seat0", "wayland", "user", False, True, "gdm-password", 1700000000123456),
    ("cvfake3", 1001, "bob", "", "tty", "user", True, True, "sshd", 1700000100000000),
    ("cvfake4", 120, "gdm", "seat0", "wayland", "greeter", False, False, "gdm-launch-environment", 1690000000000000),
]

bus = dbus.bus.BusConnection(address)


class Session(dbus.service.Object):
    def __init__(self, path, props):
        super().__init__(bus, path)
        self.props = props

    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return dbus.Dictionary(self.props, signature="sv")


class Manager(dbus.service.Object):
    @dbus.service.method("org.freedesktop.login1.Manager", out_signature="a(susso)")
    def ListSessions(self):
        return [(s[0], dbus.UInt32(s[1]), s[2], s[3], dbus.ObjectPath("/org/freedesktop/login1/session/" + s[0]))
                for s in SESSIONS]

    @dbus.service.method("org.freedesktop.login1.Manager", in_signature="ssss", out_signature="h")
    def Inhibit(self, what, who, why, mode):
        read_end, write_end = os.pipe()
        log("inhibit %s|%s|%s|%s" % (what, who, why, mode))

        def released(fd, condition):
            log("released " + why)
            os.close(fd)
            return False

        GLib.io_add_watch(read_end, GLib.IO_HUP | GLib.IO_ERR, released)
        fd = dbus.types.UnixFd(write_end)
        os.close(write_end)
        return fd


sessions = []
for s in SESSIONS:
    props = {
        "Id": s[0], "Name": s[2], "Type": s[4], "Class": s[5],
        "Remote": dbus.Boolean(s[6]), "Active": dbus.Boolean(s[7]),
        "State": "active" if s[7] else "online", "Service": s[8],
        "RemoteHost": "10.0.0.9" if s[6] else "", "Timestamp": dbus.UInt64(s[9]),
    }
    sessions.append(Session("/org/freedesktop/login1/session/" + s[0], props))
manager = Manager(bus, "/org/freedesktop/login1")
name = dbus.service.BusName("org.freedesktop.login1", bus)
print("ready", flush=True)
GLib.MainLoop().run()
