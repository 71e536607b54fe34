"""Reads the running game over AT-SPI as a screen reader does and checks what it hears:
the windows' roles, the clock's seconds as they count (and the events it sends) with no
actions, the scene's things, the score field's name and, once the game has ended, the
verdict. Prints each tree it judged."""
import sys

import pyatspi

from atspi_tree import children, find, game, until, walk

LOST = "Вы проиграли, начнете новую игру?"
failures = []
heard = []  # (event type, source's role, source's name, its text)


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


def check(ok, what):
    if not ok:
        failures.append(what)


def text(acc):
    try:
        return acc.queryText().getText(0, -1)
    except NotImplementedError:
        return None


def actions(acc):
    try:
        action = acc.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def hear(event):
    source = event.source
    heard.append((event.type, source.getRoleName(), source.name, text(source)))


pyatspi.Registry.registerEventListener(hear, "object:text-changed:insert")
app = until("the game is not on the accessibility bus", game, 60)
main = until("no main window", lambda: find(app, "frame", "Кварнбол"), 30)
clock = until("no clock", lambda: find(main, "label", "Прошло секунд"), 10)
print("== playing")
describe(app)

score = find(main, "text", "Очки")
check(score is not None, "the score field is not named \"Очки\"")
caption = find(main, "label", "Очки")
check(caption is not None and any(r.getRelationType() == pyatspi.RELATION_LABEL_FOR and r.getTarget(0).name == "Очки"
                                  for r in caption.getRelationSet()), "\"Очки\" is not the score field's label")
check(find(main, "push button", "Влево").getState().contains(pyatspi.STATE_FOCUSED), "\"Влево\" lacks the focus")

check(value(clock) is None and not actions(clock), f"the clock has a value or actions: {actions(clock)}")
for role, name in (("image", "Корабль"), ("image", "Подлодка"), ("slider", "Прицел")):
    check(find(main, role, name) is not None, f"no {role} \"{name}\" in the tree")
check(all(a.getRoleName() != "text" or a.name == "Очки" for a in walk(main)), "an unnamed field is in the tree")

start = int(text(clock))
until(f"the clock stayed at {start}", lambda: int(text(clock)) > start, 30)
until("no event from the clock", lambda: any(name == "Прошло секунд" for _, _, name, _ in heard), 30)
print("== heard", *heard[:4], sep="\n")

result = until("no result window", lambda: find(game(), "dialog", "Итог"), 180)
print("== game over")
describe(game())
check(find(result, "label", LOST) is not None, "the verdict is not read")
check(text(clock) == "100", f"the clock ended at {text(clock)}")

for f in failures:
    print(f"FAIL: {f}", file=sys.stderr)
sys.exit(1 if failures else 0)
