# A private sound server for the tests, as a desktop runs it: PipeWire, WirePlumber and
# pipewire-pulse, with a null sink as the only and default output, on a session bus of their
# own, everything in one folder. The servers can be stopped and started again while a client
# plays, and the sink's monitor recorded. Source it; every process it starts is signalled by
# the PID it recorded, never by name.

# pw_setup DIR: the servers' folder and settings, and their session bus. Exports what a
# client needs to find this server and no other: XDG_RUNTIME_DIR and PULSE_SERVER (no
# autospawn of a real daemon while the server is down). Sets PW_BUS_PID; returns 1 when the
# bus does not start.
pw_setup() {
  PW_DIR=$1
  local config=$PW_DIR/home/config
  mkdir -p "$PW_DIR/run" "$config/pipewire/pipewire.conf.d" "$config/wireplumber/main.lua.d" \
    "$config/wireplumber/bluetooth.lua.d" "$PW_DIR/home/state"
  chmod 700 "$PW_DIR/run"
  # The only output: no sound card, camera or Bluetooth device of the machine is touched.
  cat >"$config/pipewire/pipewire.conf.d/test-sink.conf" <<'EOF'
context.objects = [
  { factory = adapter
    args = {
      factory.name     = support.null-audio-sink
      node.name        = test-sink
      node.description = "Test sink"
      media.class      = Audio/Sink
      audio.position   = [ FL FR ]
    }
  }
]
EOF
  printf '%s\n' 'alsa_monitor.enabled = false' 'v4l2_monitor.enabled = false' \
    'libcamera_monitor.enabled = false' >"$config/wireplumber/main.lua.d/60-test-devices.lua"
  echo 'bluez_monitor.enabled = false' >"$config/wireplumber/bluetooth.lua.d/60-test-devices.lua"
  echo 'autospawn = no' >"$PW_DIR/client.conf"

  export XDG_RUNTIME_DIR=$PW_DIR/run PULSE_SERVER=unix:$PW_DIR/run/pulse/native
  export PULSE_CLIENTCONFIG=$PW_DIR/client.conf
  unset PULSE_RUNTIME_PATH PIPEWIRE_REMOTE PIPEWIRE_RUNTIME_DIR
  # WirePlumber ends at once without a session bus.
  dbus-daemon --session --address="unix:path=$PW_DIR/bus" --nofork --print-address=1 \
    >"$PW_DIR/bus.address" 2>"$PW_DIR/bus.log" &
  PW_BUS_PID=$!
  pw_until 60 test -s "$PW_DIR/bus.address" || return 1
  # The servers' own home, and their bus; env execs the server, so its PID is theirs.
  PW_ENV=(env HOME="$PW_DIR/home" XDG_CONFIG_HOME="$config" XDG_STATE_HOME="$PW_DIR/home/state"
    DBUS_SESSION_BUS_ADDRESS="unix:path=$PW_DIR/bus")
}


# pw_start: starts the three servers and waits up to a minute until the null sink is the
# default output; sets PW_PIDS; returns 1 when it is not, or when a server has ended.
pw_start() {
  PW_PIDS=()
  # The others leave at once when PipeWire does not answer yet.
  pw_spawn pipewire
  pw_until 60 pw_answers || return 1
  pw_spawn wireplumber
  pw_spawn pipewire-pulse
  pw_until 60 pw_ready
}
pw_spawn() {
  "${PW_ENV[@]}" "$1" >>"$PW_DIR/$1.log" 2>&1 &
  PW_PIDS+=($!)
}
pw_alive() {
  local pid
  for pid in "${PW_PIDS[@]}"; do kill -0 "$pid" 2>/dev/null || return 1; done
}
# pw_until stops at once on 2: a server that has ended will not answer.
pw_answers() {
  pw_alive || return 2
  timeout 30 pw-cli info 0 >/dev/null 2>&1
}
pw_ready() {
  pw_alive || return 2
  [[ $'\n'$(pactl info 2>/dev/null)$'\n' == *$'\nDefault Sink: test-sink\n'* ]]
}

# pw_stop: ends the three servers and waits until they have gone (a minute, then SIGKILL).
pw_stop() {
  local pid
  for pid in "${PW_PIDS[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${PW_PIDS[@]}"; do
    pw_until 60 pw_gone "$pid" || kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  PW_PIDS=()
}
pw_gone() { ! kill -0 "$1" 2>/dev/null; }

# pw_record FILE: records the null sink's monitor into FILE as raw signed 16-bit stereo at
# 44.1 kHz, as the server hands it over; sets PW_REC_PID. Ends by itself when the server
# goes.
pw_record() {
  parec --device=test-sink.monitor --raw --format=s16le --rate=44100 --channels=2 \
    --latency-msec=50 >"$1" 2>>"$PW_DIR/parec.log" &
  PW_REC_PID=$!
}

pw_record_stop() {
  [ -n "${PW_REC_PID:-}" ] || return 0
  kill -TERM "$PW_REC_PID" 2>/dev/null || true
  wait "$PW_REC_PID" 2>/dev/null || true
  PW_REC_PID=
}

# pw_teardown: the recorder, the servers and the bus.
pw_teardown() {
  pw_record_stop
  [ -z "${PW_PIDS+x}" ] || pw_stop
  if [ -n "${PW_BUS_PID:-}" ]; then
    kill -TERM "$PW_BUS_PID" 2>/dev/null || true
    wait "$PW_BUS_PID" 2>/dev/null || true
    PW_BUS_PID=
  fi
}

# Polls a command until it succeeds, for up to $1 seconds, or until it returns 2.
pw_until() {
  local end=$((SECONDS + $1)) status
  shift
  while true; do
    status=0
    "$@" || status=$?
    [ "$status" -ne 0 ] || return 0
    [ "$status" -ne 2 ] && [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.1
  done
}
