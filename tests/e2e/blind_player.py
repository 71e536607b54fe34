"""A player who cannot see: reads the game only over AT-SPI (the tree and its events) and
plays only with key presses. It aims as the README says, with the marker left at the
centre: it fires at the ship when the ship's left end is 220 to 250 pixels left of the
marker, read from the two objects' places. It launches with Shift+Enter on "Влево", which
holds the focus from the start and is never greyed. Start it before the game: the ship is
in reach for the first time three seconds after the window shows.

Usage: blind_player.py GAMES [SECONDS_PER_GAME]. With BLIND_READY naming a file, it holds
its first shot until that file exists: the harness makes it once the screen reader has
spoken the game's focus, since a reader drops what comes before it attends to the window.
Prints each game's score and verdict and
"won W of N"; exits 1 on a game that never ends or a tree it cannot read."""
import os
import re
import subprocess
import sys
import time

import pyatspi

from atspi_tree import find, pump, until, walk
from atspi_tree import game as app

games = int(sys.argv[1])
game_seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 100
notices = []  # what the game said, in order


def showing(acc):
    return acc is not None and acc.getState().contains(pyatspi.STATE_SHOWING)


def left_edge(acc):
    return acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).x


def key(name):
    subprocess.run(["xdotool", "key", name], check=True)


def ready():
    path = os.environ.get("BLIND_READY")
    return not path or os.path.exists(path)


def hear(event):
    if event.detail1 and event.source.getRoleName() == "notification":
        notices.append((time.monotonic(), event.source.name))


pyatspi.Registry.registerEventListener(hear, "object:state-changed:showing")
game = until("the game is not on the accessibility bus", app, 60)
main = until("no main window", lambda: find(game, "frame", "Кварнбол"), 30)
ship = until("no ship in the tree", lambda: find(main, "image", "Корабль"), 10)
marker = until("no aim marker in the tree", lambda: find(main, "slider", "Прицел"), 10)
left = until("no \"Влево\"", lambda: find(main, "push button", "Влево"), 10)


def play_one():
    """Plays until the result window shows; gives the score it says."""
    if not left.getState().contains(pyatspi.STATE_FOCUSED):
        sys.exit("FAIL: \"Влево\" lacks the focus")
    fired_at = None  # the ship's place at the last shot in this pass
    end = time.monotonic() + game_seconds * 1.5 + 60
    while time.monotonic() < end:
        pump()
        result = find(game, "dialog", "Итог")
        if showing(result):
            # The window reads the verdict, then the final score.
            labels = until("the result window reads no final score", lambda: [
                a.name for a in walk(result) if a.getRoleName() == "label" and a.name.startswith(("Вы", "Очки: "))], 10)
            verdict = next(n for n in labels if n.startswith("Вы"))
            final = next((n for n in labels if n.startswith("Очки: ")), None)
            if final is None:
                sys.exit(f"FAIL: the result window reads no final score: {labels}")
            return result, f"{final}. {verdict}"
        if ship.getState().contains(pyatspi.STATE_VISIBLE):
            x = left_edge(ship)
            if fired_at is not None and x < fired_at:
                fired_at = None  # the ship came round again
            if fired_at is None and 220 < left_edge(marker) - x <= 250 and ready():
                key("shift+Return")
                fired_at = x
        time.sleep(0.03)
    sys.exit("FAIL: the game did not end")


won = 0
for number in range(1, games + 1):
    result, said = play_one()
    points = int(re.match(r"Очки: (\d+)", said).group(1))
    won += points >= 50
    print(f"game {number}: {said}", flush=True)
    if number < games:
        key("Return")  # "Да" holds the focus
        until("no new game", lambda: showing(main) and not showing(find(game, "dialog", "Итог")), 30)
print(f"won {won} of {games}")
start = notices[0][0] if notices else 0
print("heard:", *(f"{name}  [{at - start:.1f} s]" for at, name in notices), sep="\n  ")
