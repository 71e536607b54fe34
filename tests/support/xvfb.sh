# Starts Xvfb on a free display for the tests and the benches. Source it.

# xvfb_up PID N: the server PID lives and listens on display N.
xvfb_up() { kill -0 "$1" 2>/dev/null && [ -S "/tmp/.X11-unix/X$2" ]; }

# xvfb_start LOG [XVFB_ARGS...]: sets XVFB_PID and exports DISPLAY, or returns 1. Scripts
# run side by side, so a display taken by another server meanwhile means trying the next.
# The server never resets: a program started while the last client leaves finds it.
# XVFB_DISPLAYS=FIRST-LAST keeps it to those display numbers (100-999 unless told), for a
# machine shared with others.
xvfb_start() {
  local log=$1 n pid
  shift
  for n in $(shuf -i "${XVFB_DISPLAYS:-100-999}" -n 20); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -noreset "$@" >"$log" 2>&1 &
    pid=$!
    # A busy machine may take long to start it: only its end or a minute stops the wait.
    local end=$((SECONDS + 60))
    until xvfb_up "$pid" "$n" || ! kill -0 "$pid" 2>/dev/null || [ "$SECONDS" -ge "$end" ]; do
      sleep 0.05
    done
    if xvfb_up "$pid" "$n"; then
      XVFB_PID=$pid
      export DISPLAY=":$n"
      return 0
    fi
    kill "$pid" 2>/dev/null || true
  done
  return 1
}
