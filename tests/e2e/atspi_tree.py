"""What the AT-SPI tests share: waiting with the events pumped, and walking the tree."""
import sys
import time

import pyatspi
from gi.repository import GLib


def pump():
    """Hands the events that arrived to their listeners."""
    while GLib.MainContext.default().iteration(False):
        pass


def until(what, probe, limit, every=0.2):
    """Polls probe() until it gives something, for up to `limit` seconds, with the events
    that arrive meanwhile heard; gives what it found or ends the run with `what`."""
    end = time.monotonic() + limit
    while True:
        pump()
        found = probe()
        if found:
            return found
        if time.monotonic() > end:
            sys.exit(f"FAIL: {what}")
        time.sleep(every)


def children(acc):
    """The children as they stand. The game adds notifications to its window as it plays,
    ahead of the window's other children: a list read while one came would lose the last
    child, so it is read again until the count holds still around it."""
    for _ in range(20):
        acc.clearCache()
        count = acc.childCount
        kids = [acc.getChildAtIndex(i) for i in range(count)]
        acc.clearCache()
        if acc.childCount == count and None not in kids:
            break
    return [c for c in kids if c is not None]


def walk(acc):
    yield acc
    for c in children(acc):
        yield from walk(c)


def find(root, role, name=None):
    return next((a for a in walk(root) if a.getRoleName() == role and (name is None or a.name == name)), None)


def game():
    """The game's application on the bus, or None."""
    return next((a for a in children(pyatspi.Registry.getDesktop(0)) if a.name == "kvarnbol"), None)
