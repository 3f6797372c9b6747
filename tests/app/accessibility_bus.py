#!/usr/bin/python3
# What a screen reader gets from the running program over the accessibility bus (AT-SPI), read with
# pyatspi: the welcome screen's fields and their names, a typed password never served in clear (not
# as text, name or description, nor in a text-change event), the language menu's current entry;
# then, signed up through the screen, the home screen's segments as checked radio buttons.
# Clicks and typing go through the X server (xdotool). Arguments: the backend's base address.
import json
import subprocess
import sys
import time
import urllib.parse
import urllib.request

import pyatspi
from gi.repository import GLib

BASE = sys.argv[1]
SECRET = "hunter2-secret"
EMAIL = "bus-reader@example.cn"
faults = []


def fail(message):
    faults.append(message)
    print("FAIL: " + message)


def nodes(root, depth=0):
    if root is None or depth > 60:
        return
    try:
        count = root.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = root.getChildAtIndex(i)
        except Exception:
            continue
        if child is None:
            continue
        yield child
        yield from nodes(child, depth + 1)


def window():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None:
            continue
        for frame in app:
            if frame is not None and frame.name == "Tarn VPN":
                return frame
    return None


def wait_for(what, timeout=20.0):
    end = time.time() + timeout
    while time.time() < end:
        found = what()
        if found:
            return found
        time.sleep(0.25)
    return None


def find(role=None, name=None, showing=True):
    frame = window()
    for node in nodes(frame):
        try:
            if role is not None and node.getRole() != role:
                continue
            if name is not None and node.name != name:
                continue
            if showing and not node.getState().contains(pyatspi.STATE_SHOWING):
                continue
            return node
        except Exception:
            continue
    return None


def click(node):
    x, y, w, h = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", "1"], check=True)
    time.sleep(0.3)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "20", text], check=True)
    time.sleep(0.3)


def key(name):
    subprocess.run(["xdotool", "key", name], check=True)
    time.sleep(0.3)


def pump(seconds):
    GLib.timeout_add(int(seconds * 1000), lambda: pyatspi.Registry.stop() or False)
    pyatspi.Registry.start()


def says(node):
    text = ""
    try:
        text = node.queryText().getText(0, -1)
    except Exception:
        pass
    return [node.name or "", node.description or "", text]


if wait_for(window, 60) is None:
    print("FAIL: no window named Tarn VPN on the accessibility bus")
    sys.exit(1)


def dump():
    for node in nodes(window()):
        try:
            states = [pyatspi.stateToString(s) for s in node.getState().getStates()]
            print("  %s %r %s" % (node.getRoleName(), node.name, ",".join(states)))
        except Exception as error:
            print("  ?", error)

# Every text-change event while the password is typed and the screen changes.
heard = []
pyatspi.Registry.registerEventListener(lambda event: heard.append(str(event.any_data)), "object:text-changed")

email = wait_for(lambda: find(pyatspi.ROLE_TEXT, "Email"))
password = wait_for(lambda: find(pyatspi.ROLE_PASSWORD_TEXT))
if email is None:
    fail("no entry named Email")
if password is None:
    fail("no password field")
else:
    if password.name != "Password":
        fail("the password field is named %r" % password.name)
    click(password)
    type_text(SECRET)
    pump(1.0)
    for part in says(password):
        if SECRET[:4] in part:
            fail("the password field serves the password: %r" % part)
    if len(password.queryText().getText(0, -1)) != len(SECRET):
        fail("the password field does not serve one mask character per typed one")

# The language menu marks the current language.
language = find(pyatspi.ROLE_PUSH_BUTTON, "Language") or find(None, "Language")
if language is None:
    fail("no Language button")
else:
    click(language)
    english = wait_for(lambda: find(None, "English"), 5)
    if english is None:
        fail("the language menu did not open")
    else:
        states = english.getState()
        if not states.contains(pyatspi.STATE_CHECKED):
            fail("English is not reported checked in the language menu")
        others = [n for n in (find(None, name) for name in ("Français", "中文")) if n is not None]
        if any(n.getState().contains(pyatspi.STATE_CHECKED) for n in others):
            fail("another language is reported checked")
    key("Escape")

# Sign up through the screen: the address, the password already typed, the code from the backend.
if email is not None and password is not None:
    click(email)
    type_text(EMAIL)
    click(password)
    key("Return")
    code_field = wait_for(lambda: find(pyatspi.ROLE_TEXT, "Check your email"), 15)
    if code_field is None:
        fail("the code step did not open")
    else:
        query = urllib.parse.urlencode({"email": EMAIL})
        with urllib.request.urlopen(BASE + "/_dev/code?" + query) as answer:
            code = json.load(answer)["code"]
        click(code_field)
        type_text(code)
        key("Return")
        smart = wait_for(lambda: find(pyatspi.ROLE_RADIO_BUTTON, "Smart"), 20)
        if smart is None:
            fail("no radio button Smart on the home screen")
        else:
            if not smart.getState().contains(pyatspi.STATE_CHECKED):
                fail("Smart is not reported checked")
            if not smart.getState().contains(pyatspi.STATE_ENABLED):
                fail("Smart is reported disabled while it takes a choice")
            whole = find(pyatspi.ROLE_RADIO_BUTTON, "Global")
            if whole is not None and whole.getState().contains(pyatspi.STATE_CHECKED):
                fail("Global is reported checked")
pump(1.0)
for data in heard:
    if SECRET[:4] in data:
        fail("a text-change event carried the password: %r" % data)

if faults:
    print("--- the window as served:")
    dump()
    sys.exit(1)
print("PASS: names, hidden password, language menu and segments as served on the bus")
