#!/usr/bin/python3
# Stand-ins for UPower and logind on a private bus, for the agent's power
# and session monitors. A control interface (org.corvane.Test) lets the
# test switch to battery, announce sleep and resume, and a new session.
# Arguments: bus address, uid of the test. Prints "ready" once it owns the
# names.
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
address, uid = sys.argv[1], int(sys.argv[2])
bus = dbus.bus.BusConnection(address)
UPOWER = "org.freedesktop.UPower"
MANAGER = "org.freedesktop.login1.Manager"
PROPS = "org.freedesktop.DBus.Properties"
state = {"OnBattery": False}


class UPower(dbus.service.Object):
    @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return dbus.Boolean(state[name])

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {"OnBattery": dbus.Boolean(state["OnBattery"])}

    @dbus.service.signal(PROPS, signature="sa{sv}as")
    def PropertiesChanged(self, interface, changed, invalidated):
        pass


class Session(dbus.service.Object):
    def __init__(self, path, props):
        super().__init__(bus, path)
        self.props = props

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return dbus.Dictionary(self.props, signature="sv")


class Manager(dbus.service.Object):
    @dbus.service.method(MANAGER, out_signature="a(susso)")
    def ListSessions(self):
        return [("s7", dbus.UInt32(uid), "tester", "seat0", dbus.ObjectPath("/org/freedesktop/login1/session/s7")),
                ("s8", dbus.UInt32(uid + 1), "other", "", dbus.ObjectPath("/org/freedesktop/login1/session/s8"))]

    @dbus.service.signal(MANAGER, signature="b")
    def PrepareForSleep(self, start):
        pass

    @dbus.service.signal(MANAGER, signature="so")
    def SessionNew(self, session_id, path):
        pass


class Control(dbus.service.Object):
    @dbus.service.method("org.corvane.Test", in_signature="b")
    def SetOnBattery(self, value):
        state["OnBattery"] = bool(value)
        upower.PropertiesChanged(UPOWER, {"OnBattery": dbus.Boolean(value)}, [])

    @dbus.service.method("org.corvane.Test", in_signature="b")
    def Sleep(self, start):
        manager.PrepareForSleep(dbus.Boolean(start))

    @dbus.service.method("org.corvane.Test", in_signature="s")
    def NewSession(self, session_id):
        manager.SessionNew(session_id, dbus.ObjectPath("/org/freedesktop/login1/session/" + session_id))


upower = UPower(bus, "/org/freedesktop/UPower")
manager = Manager(bus, "/org/freedesktop/login1")
sessions = [Session("/org/freedesktop/login1/session/" + s, {"Id": s, "Type": "wayland", "Class": "user"})
            for s in ("s7", "s8")]
control = Control(bus, "/control")
names = [dbus.service.BusName(n, bus) for n in (UPOWER, "org.freedesktop.login1", "org.corvane.Test")]
print("ready", flush=True)
GLib.MainLoop().run()
