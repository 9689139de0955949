# Sourced by ./run and ./test: gives the session an X display. When DISPLAY is unset, starts an Xvfb
# server at 24-bit depth on a free display number and stops it when the shell exits.
. "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
start_display() {
  if [ -n "${DISPLAY:-}" ]; then return 0; fi
  local n=90
  while [ -e /tmp/.X$n-lock ] || [ -e /tmp/.X11-unix/X$n ]; do n=$((n + 1)); done
  Xvfb :$n -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  VANTREL_XVFB_PID=$!
  # Wine's server goes first, so its programs do not report the display going away.
  trap 'stop_wine; kill $VANTREL_XVFB_PID 2>/dev/null' EXIT
  export DISPLAY=:$n
  for _ in $(seq 50); do
    [ -e /tmp/.X11-unix/X$n ] && return 0
    sleep 0.1
  done
  echo "display: Xvfb did not start" >&2
  return 1
}

stop_wine() {
  if [ -n "${VANTREL_WINEPREFIX:-}" ] && [ -d "$VANTREL_WINEPREFIX" ] && [ -x "$wine_server" ]; then
    WINEPREFIX=$VANTREL_WINEPREFIX "$wine_server" -k >/dev/null 2>&1 || true
  fi
}
