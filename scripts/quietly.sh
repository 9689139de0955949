# Sourced by the scripts that build (./run, ./test, scripts/bench, scripts/bench-wine):
#   quietly LOG COMMAND [ARGS...]
# runs the command with everything it prints in the file LOG and prints nothing when it succeeds.
# When it fails, prints the command and the last lines of LOG (a compiler's errors, a configure
# step's complaint) to standard error and returns the command's status.
quietly() {
  local log=$1 status=0
  shift
  mkdir -p "$(dirname "$log")"
  "$@" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    {
      echo "failed ($status): $*"
      echo "-- the last lines of $log:"
      tail -n 60 "$log"
    } >&2
  fi
  return "$status"
}
