#!/usr/bin/python3
"""A GTK 3 window with entries that type through the input method, for the tests and the
benchmark to drive: an ordinary one ("text"), a password entry ("secret") and a PIN entry that
shows what is typed ("pin").

Commands, one a line on standard input:
  focus ENTRY              give the entry the focus, the cursor where it was
  set ENTRY JSON           set the entry's text (a JSON string), the cursor at its end
  screenshot PATH          save the window as a PNG file
  quit

Events, one JSON object a line on standard output, each with "t", the monotonic clock in
seconds (the same clock as Python's time.monotonic() in another process):
  {"event": "ready"}                                  the window is shown and has the focus
  {"event": "focus", "entry": "text"}
  {"event": "preedit", "entry": "text", "text": ...}  the pre-edit text changed
  {"event": "changed", "entry": "text", "text": ...}  the entry's own text changed
  {"event": "done", "command": ...}                   a command was carried out
"""
import json
import sys
import time

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def say(event, **fields):
    print(json.dumps({"event": event, "t": time.monotonic(), **fields}), flush=True)


class EntryWindow:
    def __init__(self):
        self.window = Gtk.Window(title="entry")
        # As large as the screen of the tests' X server: with no window manager, keys go to the
        # window under the pointer, which starts at the middle of the screen.
        self.window.set_default_size(800, 200)
        box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=6)
        self.entries = {"text": Gtk.Entry(), "secret": Gtk.Entry(), "pin": Gtk.Entry()}
        # GTK keeps a password entry's keys from IBus altogether; a PIN entry that shows its
        # digits reaches the input method, with its purpose.
        secret = self.entries["secret"]
        secret.set_visibility(False)
        secret.set_input_purpose(Gtk.InputPurpose.PASSWORD)
        self.entries["pin"].set_input_purpose(Gtk.InputPurpose.PIN)
        for name, entry in self.entries.items():
            entry.connect("preedit-changed", self.on_preedit, name)
            entry.connect("changed", self.on_changed, name)
            entry.connect("focus-in-event", self.on_focus, name)
            box.pack_start(entry, False, False, 0)
        self.window.add(box)
        self.window.connect("destroy", Gtk.main_quit)
        self.window.show_all()
        GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, self.on_command)
        GLib.timeout_add(200, self.on_shown)

    def on_shown(self):
        self.entries["text"].grab_focus()
        say("ready")
        return False

    def on_preedit(self, entry, text, name):
        say("preedit", entry=name, text=text)

    def on_changed(self, entry, name):
        say("changed", entry=name, text=entry.get_text())

    def on_focus(self, entry, event, name):
        say("focus", entry=name)
        return False

    def screenshot(self, path):
        window = self.window.get_window()
        width, height = window.get_width(), window.get_height()
        Gdk.pixbuf_get_from_window(window, 0, 0, width, height).savev(path, "png", [], [])
        say("done", command="screenshot")
        return False

    def on_command(self, source, condition):
        line = sys.stdin.readline()
        if not line:
            Gtk.main_quit()
            return False
        command, _, rest = line.strip().partition(" ")
        if command == "focus":
            # As a click at the end of its text: the text is not selected.
            self.entries[rest].grab_focus_without_selecting()
        elif command == "set":
            name, _, text = rest.partition(" ")
            entry = self.entries[name]
            entry.set_text(json.loads(text))
            entry.set_position(-1)
        elif command == "screenshot":
            # After the window has drawn what it has just been told (the pre-edit text among it).
            GLib.timeout_add(150, self.screenshot, rest)
            return True
        elif command == "quit":
            Gtk.main_quit()
            return False
        say("done", command=command)
        return True


EntryWindow()
Gtk.main()
