# Shared steps of the end-to-end tests: a private X server with a window manager, the
# game started in it, and pixel reads from screenshots. Source it; set KVARNBOL first.
set -euo pipefail

E2E_TMP=$(mktemp -d)
E2E_PIDS=()

e2e_cleanup() {
  for pid in "${E2E_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$E2E_TMP"
}
trap e2e_cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# Starts Xvfb on a free display and openbox on it; exports DISPLAY. Tests run in
# parallel, so a display taken by another server in the meantime means trying the next.
e2e_start_x() {
  local n pid
  for n in $(shuf -i 100-999 -n 20); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >"$E2E_TMP/xvfb.log" 2>&1 &
    pid=$!
    for _ in $(seq 100); do
      [ -S "/tmp/.X11-unix/X$n" ] && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
    if kill -0 "$pid" 2>/dev/null && [ -S "/tmp/.X11-unix/X$n" ]; then
      E2E_PIDS+=("$pid")
      export DISPLAY=":$n"
      openbox >/dev/null 2>&1 &
      E2E_PIDS+=($!)
      sleep 0.5
      return 0
    fi
    kill "$pid" 2>/dev/null || true
  done
  fail "Xvfb did not start"
}

# Starts the game in the background with its sound on the dummy driver, with any
# arguments given; sets GAME_PID and MAIN_WINDOW.
e2e_launch() {
  SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" "$KVARNBOL" "$@" >"$E2E_TMP/game.log" 2>&1 &
  GAME_PID=$!
  E2E_PIDS+=("$GAME_PID")
  MAIN_WINDOW=$(timeout 20 xdotool search --sync --onlyvisible --name '^Кварнбол$' | head -n 1) ||
    fail "the main window did not appear: $(cat "$E2E_TMP/game.log")"
  sleep 0.3
}

# Polls for a shown window by title for up to $2 seconds and prints its id. Polling, not
# "search --sync": that one dies on a BadWindow when another window goes away meanwhile.
e2e_find_window() {
  local title=$1 limit=$2 id
  for _ in $(seq $((limit * 4))); do
    id=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | head -n 1) || true
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.25
  done
  return 1
}

# Client-area origin of a window on the screen: sets ORIGIN_X and ORIGIN_Y.
e2e_origin() {
  # xwininfo, not xdotool: under a reparenting window manager only it reads true.
  local info
  info=$(xwininfo -id "$1")
  ORIGIN_X=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  ORIGIN_Y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
}

e2e_shot() { import -window root "$1"; }

# Colour of a client pixel of the main window in a screenshot, as RRGGBB.
e2e_pixel() {
  local shot=$1 x=$2 y=$3
  convert "$shot" -format "%[hex:p{$((ORIGIN_X + x)),$((ORIGIN_Y + y))}]" info: | cut -c1-6
}

# Clicks at a client position of a window.
e2e_click() {
  local window=$1 x=$2 y=$3
  e2e_origin "$window"
  # No --sync: it waits for a motion event that never comes when the pointer is already there.
  xdotool mousemove $((ORIGIN_X + x)) $((ORIGIN_Y + y)) sleep 0.05 click 1
}

# Waits up to $2 seconds for the process to end; sets EXIT_CODE.
e2e_wait_exit() {
  local pid=$1 limit=$2
  for _ in $(seq $((limit * 10))); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid" && EXIT_CODE=0 || EXIT_CODE=$?
      return 0
    fi
    sleep 0.1
  done
  fail "the game did not end within $limit s"
}
