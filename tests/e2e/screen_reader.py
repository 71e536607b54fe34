"""Reads the running game over AT-SPI as a screen reader does and checks what it hears:
the windows' roles, the clock's value as it counts (and the events it sends), the score
field's name and, once the game has ended, the verdict. Prints each tree it judged."""
import sys
import time

import pyatspi
from gi.repository import GLib

LOST = "Вы проиграли, начнете новую игру?"
failures = []
heard = []  # (event type, source's role, source's name, its value)


def until(what, probe, limit):
    """Polls probe() until it gives something, for up to `limit` seconds; events that
    arrive meanwhile are heard."""
    end = time.monotonic() + limit
    while True:
        while GLib.MainContext.default().iteration(False):
            pass
        found = probe()
        if found:
            return found
        if time.monotonic() > end:
            sys.exit(f"FAIL: {what}")
        time.sleep(0.2)


def children(acc):
    acc.clearCache()
    return [c for c in (acc.getChildAtIndex(i) for i in range(acc.childCount)) if c is not None]


def walk(acc):
    yield acc
    for c in children(acc):
        yield from walk(c)


def value(acc):
    try:
        return acc.queryValue().currentValue
    except NotImplementedError:
        return None


def describe(acc, depth=0):
    line = f"{'  ' * depth}[{acc.getRoleName()}] {acc.name!r}"
    if value(acc) is not None:
        line += f" value={value(acc):g}"
    try:
        line += f" text={acc.queryText().getText(0, -1)!r}"
    except NotImplementedError:
        pass
    for r in acc.getRelationSet():
        targets = [r.getTarget(i).name for i in range(r.getNTargets())]
        line += f" {pyatspi.relationToString(r.getRelationType())}={targets}"
    states = acc.getState()
    line += "".join(f" ({s})" for s, on in (("focused", pyatspi.STATE_FOCUSED), ("showing", pyatspi.STATE_SHOWING))
                    if states.contains(on))
    print(line)
    for c in children(acc):
        describe(c, depth + 1)


def game():
    desktop = pyatspi.Registry.getDesktop(0)
    return next((a for a in children(desktop) if a.name == "kvarnbol"), None)


def find(root, role, name=None):
    return next((a for a in walk(root) if a.getRoleName() == role and (name is None or a.name == name)), None)


def check(ok, what):
    if not ok:
        failures.append(what)


def hear(event):
    source = event.source
    heard.append((event.type, source.getRoleName(), source.name, value(source)))


pyatspi.Registry.registerEventListener(hear, "object:property-change:accessible-value",
                                       "object:property-change:accessible-name")
app = until("the game is not on the accessibility bus", game, 60)
main = until("no main window", lambda: find(app, "frame", "Кварнбол"), 30)
clock = until("no clock", lambda: next((a for a in walk(main) if a.getRoleName() == "label" and value(a) is not None), None), 10)
print("== playing")
describe(app)

score = find(main, "text", "Очки")
check(score is not None, "the score field is not named \"Очки\"")
caption = find(main, "label", "Очки")
check(caption is not None and any(r.getRelationType() == pyatspi.RELATION_LABEL_FOR and r.getTarget(0).name == "Очки"
                                  for r in caption.getRelationSet()), "\"Очки\" is not the score field's label")
check(find(main, "push button", "Влево").getState().contains(pyatspi.STATE_FOCUSED), "\"Влево\" lacks the focus")

def reads_its_value():
    clock.clearCache()
    return clock.name == f"{value(clock):g}"


until("the clock's name is not its value", reads_its_value, 10)  # both read again if it ticked between

start = value(clock)
until(f"the clock stayed at {start:g}", lambda: value(clock) > start, 30)
until("no event from the clock", lambda: any(v is not None for _, _, _, v in heard), 30)
print("== heard", *heard[:4], sep="\n")

result = until("no result window", lambda: find(game(), "dialog", "Итог"), 180)
print("== game over")
describe(game())
check(find(result, "label", LOST) is not None, "the verdict is not read")
check(value(clock) == 100, f"the clock ended at {value(clock)}")

for f in failures:
    print(f"FAIL: {f}", file=sys.stderr)
sys.exit(1 if failures else 0)
