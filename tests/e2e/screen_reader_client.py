#!/usr/bin/env python3
"""A screen reader's view of the running editor, over the AT-SPI bus.

Finds the editor's window and its text object through the registry, checks
the text at the caret of the CP932 document the editor opened, moves the
caret with xdotool and reads the new offset and character, types, and checks
the insert event's text (follow); or, with the caret at the end of the text,
asks for the word and the sentence at the caret and checks that the editor
still answers (word-at-end; the caret is waited for at the end). Every D-Bus call and every xdotool run has its
own time limit; the whole run has one too.

Usage: screen_reader_client.py follow FIRST_LINE | word-at-end
(FIRST_LINE is the opened document's first line, as text.)
Exit status 0: passed; 1: failed, with the reason on standard error.
"""
import signal
import subprocess
import sys
import time

import dbus
import dbus.mainloop.glib
from gi.repository import GLib

CALL_TIMEOUT = 5  # seconds for any one D-Bus call
ACCESSIBLE = "org.a11y.atspi.Accessible"
TEXT = "org.a11y.atspi.Text"
EVENT_OBJECT = "org.a11y.atspi.Event.Object"


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def on_alarm(_signum, _frame):
    fail("the screen reader client did not finish within its time")


signal.signal(signal.SIGALRM, on_alarm)
signal.alarm(100)

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
loop = GLib.MainContext.default()

session = dbus.SessionBus()
address = session.get_object("org.a11y.Bus", "/org/a11y/bus").GetAddress(
    dbus_interface="org.a11y.Bus", timeout=CALL_TIMEOUT)
bus = dbus.bus.BusConnection(str(address))

# The events a screen reader asks for; the editor sends only those.
events = []


def on_event(*args, **kw):
    events.append((str(kw.get("member")), str(kw.get("path")), str(kw.get("sender")), args))


bus.add_signal_receiver(on_event, dbus_interface=EVENT_OBJECT, member_keyword="member",
                        path_keyword="path", sender_keyword="sender")
registry = bus.get_object("org.a11y.atspi.Registry", "/org/a11y/atspi/registry")
for name in ("object:text-changed", "object:text-caret-moved", "object:state-changed", "focus:"):
    try:
        registry.RegisterEvent(name, dbus.Array([], signature="s"), "",
                               dbus_interface="org.a11y.atspi.Registry", timeout=CALL_TIMEOUT)
    except dbus.DBusException:
        registry.RegisterEvent(name, dbus_interface="org.a11y.atspi.Registry", timeout=CALL_TIMEOUT)


def pump(seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if not loop.iteration(False):
            time.sleep(0.02)


def prop(bus_name, path, name):
    obj = bus.get_object(bus_name, path, introspect=False)
    return obj.Get(ACCESSIBLE, name, dbus_interface="org.freedesktop.DBus.Properties", timeout=CALL_TIMEOUT)


def children(bus_name, path):
    obj = bus.get_object(bus_name, path, introspect=False)
    return obj.GetChildren(dbus_interface=ACCESSIBLE, timeout=CALL_TIMEOUT)


def interfaces(bus_name, path):
    obj = bus.get_object(bus_name, path, introspect=False)
    return [str(i) for i in obj.GetInterfaces(dbus_interface=ACCESSIBLE, timeout=CALL_TIMEOUT)]


def find_text():
    """The editor's frame named Form1 and, under it, its text object."""
    for app_name, app_path in children("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"):
        try:
            frames = children(app_name, app_path)
        except dbus.DBusException:
            continue  # an application that went away
        for frame_bus, frame_path in frames:
            if str(prop(frame_bus, frame_path, "Name")) != "Form1":
                continue
            todo, seen = [(frame_bus, frame_path)], 0
            while todo and seen < 400:
                node = todo.pop()
                seen += 1
                if TEXT in interfaces(*node) and str(prop(*node, "Name")) == "Text":
                    return node
                todo.extend((str(b), str(p)) for b, p in children(*node))
    return None


node = None
deadline = time.monotonic() + 40
while node is None and time.monotonic() < deadline:
    try:
        node = find_text()
    except dbus.DBusException as e:
        print("(registry not ready: %s)" % e.get_dbus_name(), file=sys.stderr)
    if node is None:
        pump(0.5)
if node is None:
    fail("no window named Form1 with a text object named Text was found through the registry")
text = bus.get_object(node[0], node[1], introspect=False)


def call(method, *args):
    return getattr(text, method)(*args, dbus_interface=TEXT, timeout=CALL_TIMEOUT)


def xdotool(*args):
    try:
        subprocess.run(["xdotool", *args], check=True, timeout=20)
    except (subprocess.SubprocessError, OSError) as e:
        fail("xdotool %s: %s" % (" ".join(args), e))


def wait_event(what, test, seconds=15):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        for e in events:
            if e[1] == node[1] and test(e):
                return e
        pump(0.1)
    fail("no %s event came; events seen: %r" % (what, [(e[0], e[3][:3]) for e in events]))


def wait_caret(offset, seconds=15):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if int(call("GetCaretOffset")) == offset:
            return
        pump(0.1)
    fail("the caret offset stayed %d, not %d" % (int(call("GetCaretOffset")), offset))


def follow(first_line):
    # The document just opened: the caret at its start, on its first character.
    whole = str(call("GetText", 0, -1))
    if not whole.startswith(first_line):
        fail("the text object reads %r, not the document's first line %r" % (whole[:80], first_line))
    wait_caret(0)
    chars = call("GetTextAtOffset", 0, dbus.UInt32(0))  # by character
    if str(chars[0]) != first_line[0]:
        fail("the character at the caret reads %r, not %r" % (str(chars[0]), first_line[0]))
    line = call("GetTextAtOffset", 0, dbus.UInt32(6))  # the line (ATSPI_TEXT_BOUNDARY_LINE_START)
    if not str(line[0]).startswith(first_line):
        fail("the caret's line reads %r" % str(line[0]))

    # Right: the caret moves by one double-byte character, and says so.
    events.clear()
    xdotool("key", "--delay", "60", "Right")
    wait_event("caret-moved", lambda e: e[0] == "TextCaretMoved" and int(e[3][1]) == 1)
    wait_caret(1)
    here = str(call("GetTextAtOffset", 1, dbus.UInt32(0))[0])
    if here != first_line[1]:
        fail("after Right the character at the caret is %r, not %r" % (here, first_line[1]))

    # Typing: the inserted text comes as it reads, at the caret.
    events.clear()
    xdotool("type", "--delay", "60", "x")
    inserted = wait_event("text-changed:insert",
                          lambda e: e[0] == "TextChanged" and str(e[3][0]).startswith("insert"))
    if int(inserted[3][1]) != 1 or str(inserted[3][3]) != "x":
        fail("the insert event says %r at %d, not 'x' at 1" % (str(inserted[3][3]), int(inserted[3][1])))
    wait_caret(2)
    after = str(call("GetText", 0, -1))
    if not after.startswith(first_line[0] + "x" + first_line[1:]):
        fail("after typing the text reads %r" % after[:80])
    print("the text object followed: %r, caret 0 -> 1 (%s), 'x' inserted at 1" % (first_line, here))


def character_count():
    return int(text.Get(TEXT, "CharacterCount", dbus_interface="org.freedesktop.DBus.Properties",
                        timeout=CALL_TIMEOUT))


def word_at_end():
    # The caret is on its way to the end of the text (Ctrl+End was pressed).
    end = time.monotonic() + 15
    while int(call("GetCaretOffset")) != character_count() and time.monotonic() < end:
        pump(0.1)
    count = character_count()
    caret = int(call("GetCaretOffset"))
    if caret != count:
        fail("the caret stayed at %d, not at the end of the text (%d)" % (caret, count))
    print("text %r, %d characters, caret %d" % (str(call("GetText", 0, -1)), count, caret))
    for name, boundary in (("word start", 1), ("word end", 2), ("sentence start", 3), ("sentence end", 4)):
        try:
            answer = call("GetTextAtOffset", count, dbus.UInt32(boundary))
            print("%s at %d: %r" % (name, count, [str(answer[0]), int(answer[1]), int(answer[2])]))
        except dbus.DBusException as e:
            print("%s at %d: no answer (%s)" % (name, count, e.get_dbus_name()))
            try:
                call("GetCaretOffset")
            except dbus.DBusException as e2:
                fail("after asking for the %s at the end, the editor no longer answers anything (%s)"
                     % (name, e2.get_dbus_name()))
            fail("no answer for the %s at the end of the text" % name)


if sys.argv[1:2] == ["word-at-end"]:
    word_at_end()
else:
    follow(sys.argv[2])
