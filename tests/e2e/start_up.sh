#!/usr/bin/env bash
# Start-up on a real X server: the program takes no command line, Qt's own options
# included; a report's caption is the executable's name, also when a folder above it has
# a name outside the locale's encoding; the window's class is the desktop entry's.
source "$(dirname "$0")/lib.sh"
e2e_start_x

# Qt's options would retitle and resize the main window: they are ignored.
e2e_launch -qwindowtitle Foo -qwindowgeometry 300x200+500+400 -style windows
size=$(xwininfo -id "$MAIN_WINDOW" | sed -n 's/.*Width: *//p;s/.*Height: *//p' | tr '\n' x)
[ "$size" = 597x428x ] || fail "client area ${size%x} with Qt's options, expected 597x428"
! xdotool search --name '^Foo$' >/dev/null || fail "a window took the title from the command line"
# Docks tie a window to its launcher by the class part of WM_CLASS.
class=$(xprop -id "$MAIN_WINDOW" WM_CLASS | sed -n 's/.*", "\(.*\)"$/\1/p')
entry=$(sed -n 's/^StartupWMClass=//p' "$(dirname "$0")/../../assets/desktop/org.kvarnbol.Kvarnbol.desktop")
[ "$class" = "$entry" ] || fail "window class \"$class\", the desktop entry's StartupWMClass \"$entry\""
xdotool windowactivate --sync "$MAIN_WINDOW" key --clearmodifiers alt+F4
e2e_wait_exit "$GAME_PID" 60
[ "$EXIT_CODE" -eq 0 ] || fail "exit code $EXIT_CODE"

# A folder named with a byte that is no UTF-8; no audio device, so the music's failure is
# reported at start-up, captioned with the program's name.
bad="$E2E_TMP/bad"$'\xff'"name"
mkdir -p "$bad"
cp "$KVARNBOL" "$bad/kvarnbol"
LANG=C.UTF-8 LC_ALL=C.UTF-8 SDL_AUDIODRIVER=kvarnbol-no-such-driver "$bad/kvarnbol" >"$E2E_TMP/bad.log" 2>&1 &
GAME_PID=$!
E2E_PIDS+=("$GAME_PID")
e2e_find_window '^kvarnbol$' 60 >/dev/null || fail "no report captioned \"kvarnbol\" from $bad: $(cat "$E2E_TMP/bad.log")"
kill -TERM "$GAME_PID"
e2e_wait_exit "$GAME_PID" 60
echo "start_up: passed"
