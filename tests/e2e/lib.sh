# Shared steps of the end-to-end tests: a private X server with a window manager, the
# game started in it, and pixel reads from screenshots. Source it; set KVARNBOL first.
set -euo pipefail

E2E_TMP=$(mktemp -d)
E2E_PIDS=()

e2e_cleanup() {
  for pid in "${E2E_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -z "${PW_DIR:-}" ] || pw_teardown
  wait 2>/dev/null || true
  rm -rf "$E2E_TMP"
}
trap e2e_cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

source "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"

# Starts Xvfb and openbox on it, and waits until openbox manages the screen; exports DISPLAY.
e2e_start_x() {
  xvfb_start "$E2E_TMP/xvfb.log" || fail "Xvfb did not start"
  E2E_PIDS+=("$XVFB_PID")
  # Openbox runs its start-up command once it manages the screen; a window mapped before
  # that may be left unmapped.
  local ready="$E2E_TMP/wm-ready$DISPLAY"
  openbox --startup "touch $ready" >/dev/null 2>&1 &
  E2E_PIDS+=($!)
  e2e_until 20 test -e "$ready" || fail "openbox did not start"
}

# A private session bus with the accessibility bus and its registry, as a desktop with
# assistive technology runs them; exports DBUS_SESSION_BUS_ADDRESS.
e2e_start_a11y() {
  dbus-daemon --session --address="unix:path=$E2E_TMP/session" --nofork --print-address=1 \
    >"$E2E_TMP/session.address" 2>"$E2E_TMP/session.log" &
  E2E_PIDS+=($!)
  e2e_until 20 test -s "$E2E_TMP/session.address" || fail "no session bus: $(cat "$E2E_TMP/session.log")"
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$E2E_TMP/session"
  /usr/libexec/at-spi-bus-launcher >"$E2E_TMP/launcher.log" 2>&1 &
  E2E_PIDS+=($!)
  e2e_until 20 e2e_a11y_bus || fail "no accessibility bus: $(cat "$E2E_TMP/launcher.log")"
  /usr/libexec/at-spi2-registryd >"$E2E_TMP/registry.log" 2>&1 &
  E2E_PIDS+=($!)
}
e2e_a11y_bus() {
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1
}

# Orca on that bus, speaking into its debug log ($E2E_TMP/orca.log) only: its settings,
# and those of the desktop it reads, live in the test's folder. Waits until it is on the
# bus; sets ORCA_PID. Its log is written in blocks: read it after e2e_stop_orca.
e2e_start_orca() {
  export HOME=$E2E_TMP/home XDG_CONFIG_HOME=$E2E_TMP/home/config XDG_DATA_HOME=$E2E_TMP/home/data
  export XDG_RUNTIME_DIR=$E2E_TMP/home/run GSETTINGS_BACKEND=memory
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  orca -u "$E2E_TMP/orca-prefs" --debug-file "$E2E_TMP/orca.log" >"$E2E_TMP/orca.out" 2>&1 &
  ORCA_PID=$!
  E2E_PIDS+=("$ORCA_PID")
  local probe='import pyatspi, sys; d = pyatspi.Registry.getDesktop(0)
sys.exit(not any(d.getChildAtIndex(i) and d.getChildAtIndex(i).name == "orca" for i in range(d.childCount)))'
  e2e_until 90 /usr/bin/python3 -c "$probe" || fail "Orca did not start: $(tail -5 "$E2E_TMP/orca.out")"
  # Its listeners follow its registration on the bus.
  e2e_until 30 grep -qs "registering listener" "$E2E_TMP/orca.log" || sleep 5
}

# Ends Orca as a desktop does, so its log is whole.
e2e_stop_orca() {
  kill -TERM "$ORCA_PID" 2>/dev/null || true
  e2e_until 30 eval '! kill -0 "$ORCA_PID" 2>/dev/null' || kill -KILL "$ORCA_PID" 2>/dev/null || true
}

# What Orca said, one utterance a line.
e2e_orca_speech() {
  sed -n "s/.*SPEECH OUTPUT: '\(.*\)'.*/\1/p" "$E2E_TMP/orca.log"
}

# Polls a command until it succeeds, for up to $1 seconds.
e2e_until() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.1
  done
}

# The program on a clock $1 times as fast (4 unless given; a game then takes 25 s; below 1
# it runs slow): points
# KVARNBOL at a wrapper that preloads libfaketime. Not faketime's own wrapper: its named
# semaphores outlive a killed game and refuse a later one that gets the same process id.
e2e_fast_clock() {
  local game=$KVARNBOL speed=${1:-4} lib
  lib=$(ls /usr/lib/*/faketime/libfaketimeMT.so.1 2>/dev/null | head -n 1)
  [ -n "$lib" ] || fail "libfaketime is missing (tools/deps.sh check installs faketime)"
  KVARNBOL=$E2E_TMP/kvarnbol-fast
  cat >"$KVARNBOL" <<WRAPPER
#!/bin/sh
LD_PRELOAD="$lib\${LD_PRELOAD:+:\$LD_PRELOAD}" FAKETIME="+0 x$speed" exec "$game" "\$@"
WRAPPER
  chmod +x "$KVARNBOL"
}

# Starts the game in the background with its sound on the dummy driver, with any
# arguments given; sets GAME_PID and MAIN_WINDOW.
e2e_launch() {
  SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" "$KVARNBOL" "$@" >"$E2E_TMP/game.log" 2>&1 &
  GAME_PID=$!
  E2E_PIDS+=("$GAME_PID")
  MAIN_WINDOW=$(e2e_find_window '^Кварнбол$' 60) || fail "the main window did not appear: $(cat "$E2E_TMP/game.log")"
  e2e_origin "$MAIN_WINDOW"
  e2e_until 30 e2e_painted || fail "the main window was not painted"
}

# Whether the main window shows its sea and its blue band: it has been painted.
e2e_painted() {
  e2e_shot "$E2E_TMP/painted.png"
  [ "$(e2e_pixel "$E2E_TMP/painted.png" 300 300)" = 000080 ] && [ "$(e2e_pixel "$E2E_TMP/painted.png" 100 50)" = 0000FF ]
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

# Number of pixels of colour $6 (RRGGBB) in the client rectangle x $2, y $3, width $4,
# height $5 of the screenshot $1.
e2e_count() {
  convert "$1" -crop "$4x$5+$((ORIGIN_X + $2))+$((ORIGIN_Y + $3))" +repage -fill black +opaque "#$6" \
    -fill white -opaque "#$6" -format '%[fx:int(mean*w*h+0.5)]' info:
}

# Waits until the game's clock at the top left of the main window has shown $1 new values:
# as many ticks of its timer, and about as many of the others.
e2e_clock_ticks() {
  local ticks=$1 seen=0 last now end=$((SECONDS + 10 * $1 + 20))
  e2e_origin "$MAIN_WINDOW"
  last=$(import -window root -crop "40x14+$ORIGIN_X+$ORIGIN_Y" -depth 8 rgb:- | md5sum)
  while [ "$seen" -lt "$ticks" ]; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.1
    now=$(import -window root -crop "40x14+$ORIGIN_X+$ORIGIN_Y" -depth 8 rgb:- | md5sum)
    [ "$now" = "$last" ] || { seen=$((seen + 1)); last=$now; }
  done
}

# The surface ship's stored Left (0, 20, ..., 600) in a screenshot, from where its silver
# body lies on the band (drawn at Left - 14, rows 156-180); prints nothing when no ship, or
# a silver spot that fits no stored place, shows. The ship moves every second, so a test
# finds it wherever it is instead of expecting it somewhere.
e2e_ship_left() {
  convert "$1" -crop "579x25+$ORIGIN_X+$((ORIGIN_Y + 156))" +repage -depth 8 txt:- |
    awk -F'[,:]' '/#C0C0C0/ { n++; if (min == "" || $1 < min) min = $1; if ($1 > max) max = $1 }
      END {
        if (n < 100) exit
        for (left = 0; left <= 580; left += 20)
          if (left - 14 <= min && max <= left + 35) { print left; exit }
      }'
}

# Waits up to $3 seconds until one second of the disk driver's recording $1, recorded after
# its first $2 bytes, holds music (RMS above 0.01). The device opens and the soundfont loads
# in their own time on a busy machine, so no particular second is the first with music.
# Sets MUSIC_RMS to the last second's RMS.
e2e_music_after() {
  local raw=$1 from=$(($2 / 4 * 4)) end=$((SECONDS + $3)) second=176400 size
  MUSIC_RMS=none
  while [ "$SECONDS" -lt "$end" ]; do
    size=$(($(stat -c %s "$raw" 2>/dev/null || echo 0) / 4 * 4))
    if [ $((size - from)) -ge "$second" ]; then
      MUSIC_RMS=$(tail -c +$((size - second + 1)) "$raw" | head -c "$second" |
        sox -t raw -r 44100 -e signed -b 16 -c 2 - -n stat 2>&1 | awk '/^RMS +amplitude/ { print $3 }')
      awk -v r="${MUSIC_RMS:-0}" 'BEGIN { exit !(r > 0.01) }' && return 0
    fi
    sleep 0.25
  done
  return 1
}

# Clicks at a client position of a window.
e2e_click() {
  local window=$1 x=$2 y=$3
  e2e_origin "$window"
  # No --sync: it waits for a motion event that never comes when the pointer is already there.
  xdotool mousemove $((ORIGIN_X + x)) $((ORIGIN_Y + y)) sleep 0.05 click 1
}

# Waits up to $2 seconds for the process to end; sets EXIT_CODE. $3, when given, names the
# game in the failure.
e2e_wait_exit() {
  local pid=$1 limit=$2 what=${3:+$3: }
  for _ in $(seq $((limit * 10))); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid" && EXIT_CODE=0 || EXIT_CODE=$?
      return 0
    fi
    sleep 0.1
  done
  e2e_stacks "$pid" >&2
  echo "windows shown: $(xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | tr '\n' ' ')" >&2
  # Where an input that did nothing went.
  local id
  for id in $(xdotool search --onlyvisible --name . 2>/dev/null); do
    e2e_origin "$id" 2>/dev/null && echo "window $id at $ORIGIN_X,$ORIGIN_Y" >&2 || true
  done
  echo "active: $(xdotool getactivewindow 2>/dev/null); pointer: $(xdotool getmouselocation 2>/dev/null)" >&2
  fail "${what}the game did not end within $limit s: $(cat "$E2E_TMP/game.log" 2>/dev/null)"
}

# What each thread of a process is doing, for a failure's message: name, state, kernel wait.
e2e_threads() {
  local task
  for task in /proc/"$1"/task/*; do
    echo "thread $(cat "$task/comm" 2>/dev/null): $(awk '{ print $3 }' "$task/stat" 2>/dev/null)" \
      "in $(cat "$task/wchan" 2>/dev/null)"
  done
}

# The threads as above and, where gdb is at hand, where each one waits in the program.
e2e_stacks() {
  e2e_threads "$1"
  command -v gdb >/dev/null || return 0
  timeout 60 gdb -p "$1" -batch -ex "thread apply all bt 12" 2>/dev/null | grep -E '^(Thread|#)' | cut -c1-200 || true
}

# A private PipeWire with WirePlumber and pipewire-pulse, its null sink the default output
# (tests/support/pipewire.sh); exports what the game's SDL needs to reach it.
e2e_start_sound_server() {
  source "$(dirname "${BASH_SOURCE[0]}")/../support/pipewire.sh"
  pw_setup "$E2E_TMP/pw" || fail "no session bus for the sound server: $(cat "$E2E_TMP/pw/bus.log")"
  pw_start || fail "the sound server did not start: $(tail -n 5 "$E2E_TMP"/pw/*.log)"
}

# The game copied with its module and music, its launch sound a 5 kHz tone and its hit sound
# silence, each of the real file's format and length: a launch is then found in a recording
# under the music (which stays below 4 kHz), and a hit is never taken for either. Points
# KVARNBOL at the copy.
e2e_tone_game() {
  local app game=$E2E_TMP/tone-game name freq
  app=$(dirname "$KVARNBOL")
  mkdir -p "$game"
  cp "$KVARNBOL" "$app/kvarnbol-sound.so" "$app/Passport.mid" "$game/"
  for name in Fire5c:0.5 Hit6a:0; do
    level=${name#*:} name=${name%:*}.wav
    sox -n -r "$(soxi -r "$app/$name")" -c "$(soxi -c "$app/$name")" -b "$(soxi -b "$app/$name")" \
      "$game/$name" synth "$(soxi -D "$app/$name")" sine 5000 vol "$level"
  done
  KVARNBOL=$game/kvarnbol
}

# The time in ms, from byte $2 of a recording $1 (raw signed 16-bit stereo at 44.1 kHz), of
# the first 100 ms whose RMS is above $3; further arguments are a sox filter that picks the
# band to measure. Prints nothing when no such 100 ms is there.
e2e_first_sound() {
  local raw=$1 from=$(($2 / 4 * 4)) level=$3
  shift 3
  tail -c +$((from + 1)) "$raw" | sox -t raw -r 44100 -e signed -b 16 -c 2 - -t raw - "$@" 2>/dev/null |
    od -An -v -td2 -w4 | awk -v level="$level" '
      { s += $1 * $1 + $2 * $2; n++ }
      n == 4410 { if (sqrt(s / (2 * n)) / 32768 > level) { print w * 100; exit } w++; s = n = 0 }' ||
    true # awk leaves at the first such 100 ms, which ends the rest of the pipe by SIGPIPE
}

# Whether the launch tone of e2e_tone_game is in the recording $1 after byte $2: the 5 kHz
# band above an RMS of 0.05: the tone gives about 0.28 there, the music alone at most 0.011.
# e2e_music_heard: whether music is, below 4 kHz (about 0.05 there), apart from the tone.
e2e_launch_heard() { [ -n "$(e2e_first_sound "$1" "$2" 0.05 sinc 4800-5200)" ]; }
e2e_music_heard() { [ -n "$(e2e_first_sound "$1" "$2" 0.01 sinc -4000)" ]; }

# Whether "ПУСК" shows its red caption: no torpedo flies and a click launches one.
e2e_launch_ready() {
  e2e_shot "$E2E_TMP/ready.png" && [ "$(e2e_count "$E2E_TMP/ready.png" 345 396 52 25 FF0000)" -ge 10 ]
}
