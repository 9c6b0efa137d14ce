#!/usr/bin/python3
"""A StatusNotifierWatcher of our own, written against the freedesktop.org StatusNotifierItem
document, for the tray tests: it owns org.kde.StatusNotifierWatcher on the session bus that
DBUS_SESSION_BUS_ADDRESS names, takes the items that register with it, and drives their exported
menu (com.canonical.dbusmenu) the way a panel does.

Standard output, one JSON object a line:
  {"event": "ready"}                                   the name is owned
  {"event": "registered", "id": ..., "title": ..., "iconName": ..., "iconThemePath": ...,
   "status": ..., "labels": {label: item id, ...}}     an item registered and its menu was read
  {"event": "clicked", "label": ..., "id": ...}        a "clicked" event was sent for a label
  {"event": "error", "message": ...}
Standard input, one command a line:
  click LABEL      sends com.canonical.dbusmenu.Event(id, "clicked", 0, 0) for the item so labelled
"""

import json
import sys
import time

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

WATCHER_NAME = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
WATCHER_IFACE = "org.kde.StatusNotifierWatcher"
ITEM_IFACE = "org.kde.StatusNotifierItem"
MENU_IFACE = "com.canonical.dbusmenu"
PROPS_IFACE = "org.freedesktop.DBus.Properties"


def say(**record):
    sys.stdout.write(json.dumps(record) + "\n")
    sys.stdout.flush()


def menu_labels(layout):
    """Label -> id of every item under a GetLayout node (id, properties, children)."""
    found = {}
    item_id, props, children = layout
    if "label" in props:
        found[str(props["label"])] = int(item_id)
    for child in children:
        found.update(menu_labels(child))
    return found


class Watcher(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, WATCHER_PATH)
        self.bus = bus
        self.items = []
        self.menu = None  # (bus name, object path) of the last registered item's menu
        self.labels = {}

    @dbus.service.method(WATCHER_IFACE, in_signature="s", out_signature="", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        if service.startswith("/"):
            name, path = sender, service
        else:
            name, path = service, "/StatusNotifierItem"
        self.items.append(name + path)
        self.StatusNotifierItemRegistered(name + path)
        GLib.idle_add(self.describe, name, path)

    @dbus.service.method(WATCHER_IFACE, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER_IFACE, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    @dbus.service.signal(WATCHER_IFACE, signature="")
    def StatusNotifierHostRegistered(self):
        pass

    @dbus.service.method(PROPS_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        return self.GetAll(interface)[prop]

    @dbus.service.method(PROPS_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        if interface != WATCHER_IFACE:
            return {}
        return {
            "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
        }

    def describe(self, name, path):
        try:
            item = self.bus.get_object(name, path)
            props = dbus.Interface(item, PROPS_IFACE).GetAll(ITEM_IFACE)
            menu_path = str(props["Menu"])
            menu = dbus.Interface(self.bus.get_object(name, menu_path), MENU_IFACE)
            _, layout = menu.GetLayout(0, -1, dbus.Array([], signature="s"))
            self.menu = menu
            self.labels = menu_labels(layout)
            say(event="registered", id=str(props.get("Id", "")), title=str(props.get("Title", "")),
                iconName=str(props.get("IconName", "")), iconThemePath=str(props.get("IconThemePath", "")),
                status=str(props.get("Status", "")), labels=self.labels)
        except dbus.DBusException as error:
            say(event="error", message=str(error))
        return False

    def click(self, label):
        if self.menu is None or label not in self.labels:
            say(event="error", message="no menu item labelled " + label)
            return
        item_id = self.labels[label]
        self.menu.Event(dbus.Int32(item_id), "clicked", dbus.Int32(0, variant_level=1),
                        dbus.UInt32(int(time.time()) & 0xFFFFFFFF))
        say(event="clicked", label=label, id=item_id)


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    watcher = Watcher(bus)
    if bus.request_name(WATCHER_NAME, dbus.bus.NAME_FLAG_DO_NOT_QUEUE) != dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER:
        say(event="error", message="the watcher name is taken")
        return 1
    loop = GLib.MainLoop()

    def on_command(channel, condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        command, _, argument = line.rstrip("\n").partition(" ")
        if command == "click":
            watcher.click(argument)
        else:
            say(event="error", message="unknown command " + command)
        return True

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_command)
    say(event="ready")
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
