#!/usr/bin/env bash
# Runs the drawing viewer under Wine in a fresh folder and checks its screenshots.
#   run_viewer.sh WINE_RUN VIEWER PYTHON CHECK OUT_FOLDER builtin|world WIDTH HEIGHT [WORLD_FILE]
set -u
wine_run=$1 viewer=$2 python=$3 check=$4 out=$5 mode=$6 width=$7 height=$8 world=${9:-}
rm -rf "$out"
mkdir -p "$out"
cd "$out" || exit 1
args=(--size "${width}x${height}")
if [ -n "$world" ]; then
  [ -f "$world" ] || { echo "run_viewer: no world file $world" >&2; exit 1; }
  cp "$world" .
  args+=(--world "$(basename "$world")")
fi
"$wine_run" "$viewer" "${args[@]}" || { echo "run_viewer: the viewer failed" >&2; exit 1; }
exec "$python" "$check" "$mode" . "$width" "$height"
