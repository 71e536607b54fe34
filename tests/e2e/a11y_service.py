"""Stands in for the session bus's accessibility service: owns org.a11y.Bus and never
answers, or with --address ADDRESS names that accessibility bus and says accessibility is
on. Writes the member of each call it receives to LOG, one a line.
Usage: a11y_service.py LOG [--address ADDRESS]"""
import sys

from gi.repository import Gio, GLib

log = open(sys.argv[1], "a", buffering=1)
address = sys.argv[3] if sys.argv[2:3] == ["--address"] else None
bus = Gio.bus_get_sync(Gio.BusType.SESSION)


def answer(message):
    reply = message.new_method_reply()
    if message.get_member() == "GetAddress":
        reply.set_body(GLib.Variant("(s)", (address,)))
    else:  # the settings Qt reads: IsEnabled, ScreenReaderEnabled
        reply.set_body(GLib.Variant("(v)", (GLib.Variant("b", True),)))
    bus.send_message(reply, Gio.DBusSendMessageFlags.NONE)
    return False


def incoming(connection, message, is_incoming):
    # Filters run on GDBus's own thread: calls are logged and held here, answers sent from the
    # main loop; replies to our own calls pass.
    if not is_incoming or message.get_message_type() != Gio.DBusMessageType.METHOD_CALL:
        return message
    log.write(message.get_member() + "\n")
    if address is not None:
        GLib.idle_add(answer, message)
    return None


bus.add_filter(incoming)
bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
              GLib.Variant("(su)", ("org.a11y.Bus", 4)), None, Gio.DBusCallFlags.NONE, -1, None)
GLib.MainLoop().run()
