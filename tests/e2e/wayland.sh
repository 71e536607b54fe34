#!/usr/bin/env bash
# The game on a Wayland desktop: weston on its X11 back-end inside a private Xvfb, which
# carries xdotool's keys and clicks to weston as real input. What the windows are (title,
# app id, client size) is read on the compositor's side, from weston's debug scopes: the
# scene graph and its dump of the protocol. Three games: one at a quarter of the clock's
# speed takes a key and a click; one with no audio device shows its start-up report; one
# ten times as fast ends its game. The report and "Итог" are asked to maximise and to
# minimise from Qt's title bar: they keep their size and stay on screen, "Итог" also at the
# next game's end. One game at a time: weston places each window where it likes, over the
# others.
source "$(dirname "$0")/lib.sh"
command -v weston >/dev/null && command -v weston-debug >/dev/null ||
  fail "weston is missing (tools/deps.sh check installs it)"
app_id=$(basename "$(dirname "$0")/../../assets/desktop/"*.desktop .desktop)

xvfb_start "$E2E_TMP/xvfb.log" || fail "Xvfb did not start"
E2E_PIDS+=("$XVFB_PID")
export XDG_RUNTIME_DIR=$E2E_TMP/run WAYLAND_DISPLAY=kvarnbol-e2e
mkdir -m 700 "$XDG_RUNTIME_DIR"
weston --backend=x11-backend.so --socket="$WAYLAND_DISPLAY" --use-pixman --width=1000 --height=740 --no-config \
  --idle-time=0 --debug >"$E2E_TMP/weston.log" 2>&1 &
E2E_PIDS+=($!)
e2e_until 60 weston-debug -l >/dev/null 2>&1 || fail "weston did not start: $(tail -5 "$E2E_TMP/weston.log")"
# Screen pixels of weston's output: its X window, placed by no window manager.
geometry=$(xwininfo -root -tree | sed -n 's/.*"Weston Compositor.* \([0-9]*x[0-9]*+[0-9]*+[0-9]*\) .*/\1/p')
[ -n "$geometry" ] || fail "no weston window on the X server"
WL_X=${geometry#*+}
WL_Y=${WL_X#*+}
WL_X=${WL_X%+*}
weston-debug proto -o "$E2E_TMP/proto.log" &
E2E_PIDS+=($!)
e2e_until 30 test -s "$E2E_TMP/proto.log" || fail "no protocol dump from weston"

# The compositor's view of the shown window titled $1: "LEFT TOP RIGHT BOTTOM" of its
# surface, Qt's title bar and frame included, then the same of its opaque part when the
# window has declared one; nothing when no such window is shown.
wl_window() {
  timeout 20 weston-debug scene-graph 2>/dev/null |
    awk -v t="top-level window '$1' of $app_id," '
      index($0, t) { on = 1; next }
      on && /View [0-9]/ { exit }
      on { gsub(/->/, " "); gsub(/[^0-9-]+/, " "); $0 = $0 }
      on && NF == 4 { r = r $0 " " }
      END { if (r != "") print r }'
}
# The frame Qt draws around a client area, learnt from the main window's surface and opaque
# client area: DECO_LEFT, DECO_TOP and the width and height it adds, DECO_W and DECO_H.
wl_learn_frame() {
  local n
  read -ra n <<<"$(wl_window "$1")"
  [ ${#n[@]} -eq 8 ] || return 1
  DECO_LEFT=$((n[4] - n[0])) DECO_TOP=$((n[5] - n[1]))
  DECO_W=$((n[2] - n[0] - n[6] + n[4])) DECO_H=$((n[3] - n[1] - n[7] + n[5]))
}
# Waits up to $2 s for the window titled $1; sets SURFACE (left top right bottom), CLIENT
# (WIDTHxHEIGHT) and ORIGIN_X/ORIGIN_Y (the client area's top-left on the X screen).
wl_find() {
  local title=$1 found
  found() {
    local n
    read -ra n <<<"$(wl_window "$title")"
    [ ${#n[@]} -ge 4 ] || return 1
    SURFACE="${n[*]:0:4}"
    ORIGIN_X=$((WL_X + n[0] + DECO_LEFT)) ORIGIN_Y=$((WL_Y + n[1] + DECO_TOP))
    CLIENT="$((n[2] - n[0] - DECO_W))x$((n[3] - n[1] - DECO_H))"
  }
  e2e_until "$2" found
}
wl_gone() { [ -z "$(wl_window "$1")" ]; }
# Waits up to $3 s until the window titled $1 shows with client size $2.
wl_sized() {
  sized() { wl_find "$1" 1 && [ "$CLIENT" = "$2" ]; }
  e2e_until "$3" sized "$1" "$2"
}
# Weston's X11 back-end moves its pointer by the X pointer's steps, and can miss where the
# X pointer was while it started: its pointer then lags the X pointer for good. A step to
# the output's top-left corner, where weston's pointer stops too, brings the two together.
wl_click_at() { xdotool mousemove "$WL_X" "$WL_Y" sleep 0.05 mousemove "$1" "$2" sleep 0.05 click 1; }
wl_click() { wl_click_at $((ORIGIN_X + $1)) $((ORIGIN_Y + $2)); }
# Qt's own title bar on the surface SURFACE: the maximise button left of the close
# button, and the minimise button left of that.
wl_click_title_button() {
  local n
  read -ra n <<<"$SURFACE"
  wl_click_at $((WL_X + n[2] - $1)) $((WL_Y + n[1] + 15))
}
wl_click_maximise() { wl_click_title_button 40; }
wl_click_minimise() { wl_click_title_button 63; }
requests() { grep -c "rq xdg_toplevel@[0-9]*\.$1()" "$E2E_TMP/proto.log" || true; }
# Asks the compositor through the title bar to maximise the window titled $1, of client
# size $2, and waits until the compositor has had both the request and the window's own
# undoing of it, and shows the window at its size again. The pointer then crosses the
# window, which repaints what it passes: a frame of the wrong size would end the program.
refuses_maximise() {
  local title=$1 size=$2 asked undone
  asked=$(requests set_maximized) undone=$(requests unset_maximized)
  wl_click_maximise
  e2e_until 30 eval '[ "$(requests set_maximized)" -gt "$asked" ]' || fail "$title: no maximise request reached weston"
  e2e_until 30 eval '[ "$(requests unset_maximized)" -gt "$undone" ]' || fail "$title: stayed maximised"
  wl_sized "$title" "$size" 30 || fail "$title: client area ${CLIENT:-gone} after maximise, expected $size"
  xdotool mousemove $((ORIGIN_X + 5)) $((ORIGIN_Y + 5)) sleep 0.2 mousemove $((ORIGIN_X + 60)) $((ORIGIN_Y + 40)) sleep 0.2
  wl_sized "$title" "$size" 30 || fail "$title: client area ${CLIENT:-gone} after the pointer crossed it, expected $size"
}
# Minimises the window titled $1, of client size $2, through the title bar, and waits until
# weston has had the request, which takes the window off the screen, and shows the window
# again: without a task bar a minimised window would be lost.
returns_from_minimise() {
  local title=$1 size=$2 asked
  asked=$(requests set_minimized)
  wl_click_minimise
  e2e_until 30 eval '[ "$(requests set_minimized)" -gt "$asked" ]' || fail "$title: no minimise request reached weston"
  wl_sized "$title" "$size" 30 || fail "$title: not shown again after a minimise"
}
# Fails unless the game's log $1 is free of Qt's and the compositor's complaints.
quiet_log() { ! grep -E 'Protocol error|^qt\.|QWidget|QWindow' "$1" || fail "complaints in $1"; }

game=$KVARNBOL
slow=$E2E_TMP/slow
e2e_fast_clock 0.25
mv "$KVARNBOL" "$slow"
KVARNBOL=$game
e2e_fast_clock 10
fast=$KVARNBOL

# A key and a click. Weston gives the keyboard to the window clicked.
QT_QPA_PLATFORM=wayland SDL_AUDIODRIVER=dummy "$slow" >"$E2E_TMP/slow.log" 2>&1 &
slow_pid=$!
E2E_PIDS+=("$slow_pid")
e2e_until 60 wl_learn_frame Кварнбол || fail "no main window in weston's scene: $(cat "$E2E_TMP/slow.log")"
wl_find Кварнбол 1
[ "$CLIENT" = 597x428 ] || fail "main window: client area $CLIENT, expected 597x428"
grep -q "set_title(\"Кварнбол\")" "$E2E_TMP/proto.log" || fail "weston was not told the title"
grep -q "set_app_id(\"$app_id\")" "$E2E_TMP/proto.log" || fail "weston was not told the app id $app_id"
e2e_until 30 e2e_painted || fail "the main window was not painted"

# Colours of one client column, rows 136 to 155 (above the ship's path), as one line.
column() {
  convert "$1" -crop "1x20+$((ORIGIN_X + $2))+$((ORIGIN_Y + 136))" -depth 8 txt:- |
    sed -n 's/.*#\([0-9A-F]\{6\}\).*/\1/p' | sort -u | tr '\n' ' '
}
e2e_shot "$E2E_TMP/start.png"
shadow=$(column "$E2E_TMP/start.png" 281)
[ "$shadow" != "0000FF " ] || fail "no aim marker at x 281"
[ "$(e2e_count "$E2E_TMP/start.png" 344 396 53 25 FF0000)" -gt 0 ] || fail "no red caption on \"ПУСК\""
wl_click 370 408 # "ПУСК", which then holds the keyboard
# A launch disables "ПУСК", whose red caption greys, and sends a red dash up from the
# launch point; a vessel that crosses there at once may end the flight and wipe the dash.
launched() {
  e2e_shot "$E2E_TMP/flight.png" &&
    { [ "$(e2e_count "$E2E_TMP/flight.png" 295 181 1 171 FF0000)" -ge 15 ] ||
      [ "$(e2e_count "$E2E_TMP/flight.png" 344 396 53 25 FF0000)" -eq 0 ]; }
}
e2e_until 60 launched || fail "no launch after a click on \"ПУСК\": no red dash at x 295, \
$(e2e_count "$E2E_TMP/flight.png" 344 396 53 25 FF0000) red pixels on the button"
xdotool key 6
moved() { e2e_shot "$E2E_TMP/moved.png" && [ "$(column "$E2E_TMP/moved.png" 286)" = "$shadow" ]; }
e2e_until 30 moved || fail "\"6\" did not move the aim marker to x 286"
quiet_log "$E2E_TMP/slow.log"
kill -TERM "$slow_pid"
e2e_wait_exit "$slow_pid" 60

# A start-up report: no audio device.
QT_QPA_PLATFORM=wayland SDL_AUDIODRIVER=kvarnbol-no-such-driver "$game" >"$E2E_TMP/report.log" 2>&1 &
report_pid=$!
E2E_PIDS+=("$report_pid")
wl_find kvarnbol 60 || fail "no start-up report in weston's scene: $(cat "$E2E_TMP/report.log")"
report_size=$CLIENT
refuses_maximise kvarnbol "$report_size"
returns_from_minimise kvarnbol "$report_size"
kill -0 "$report_pid" || fail "the game with the report ended: $(cat "$E2E_TMP/report.log")"
wl_click 10 10 # the report's text: it takes the keyboard
xdotool key Return
e2e_until 30 wl_gone kvarnbol || fail "the report stayed after Enter"
quiet_log "$E2E_TMP/report.log"
kill -TERM "$report_pid"
e2e_wait_exit "$report_pid" 60

# "Итог" at two games' ends.
QT_QPA_PLATFORM=wayland SDL_AUDIODRIVER=dummy "$fast" >"$E2E_TMP/fast.log" 2>&1 &
fast_pid=$!
E2E_PIDS+=("$fast_pid")

for end in first second; do
  wl_find Итог 120 || fail "no \"Итог\" at the $end game's end: $(cat "$E2E_TMP/fast.log")"
  wl_sized Итог 218x75 30 || fail "\"Итог\" at the $end game's end: client area $CLIENT, expected 218x75"
  wl_gone Кварнбол || fail "the main window is still shown at the $end game's end"
  [ "$end" = first ] || break
  refuses_maximise Итог 218x75
  returns_from_minimise Итог 218x75
  wl_click 50 44 # "Да"
  e2e_until 30 wl_gone Итог || fail "\"Итог\" stayed after \"Да\""
done
wl_click 157 44 # "Нет"
e2e_wait_exit "$fast_pid" 60
[ "$EXIT_CODE" -eq 0 ] || fail "exit code $EXIT_CODE after \"Нет\""
quiet_log "$E2E_TMP/fast.log"
echo "wayland: passed"
