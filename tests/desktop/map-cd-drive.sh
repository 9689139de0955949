#!/usr/bin/env bash
# Test set-up of the build's Wine prefix: drive E: as a CD drive over an empty folder (map), or
# that mapping removed again (unmap).
#   map-cd-drive.sh map|unmap <build folder> <folder for the drive> <wine-run script>
set -eu
action=$1; build=$2; folder=$3; winerun=$4
export VANTREL_WINEPREFIX=${VANTREL_WINEPREFIX:-$build/wineprefix}

# The loader lookup that wine-run uses, from beside it.
. "$(dirname "$winerun")/wine-env.sh"

if [ "$action" = map ]; then
  mkdir -p "$folder"
  # wine-run makes the prefix on first use.
  "$winerun" reg add 'HKLM\Software\Wine\Drives' /v e: /t REG_SZ /d cdrom /f >/dev/null
  ln -sfn "$folder" "$VANTREL_WINEPREFIX/dosdevices/e:"
else
  rm -f "$VANTREL_WINEPREFIX/dosdevices/e:"
  "$winerun" reg delete 'HKLM\Software\Wine\Drives' /v e: /f >/dev/null 2>&1 || true
fi
# The mount manager learns the drives when it starts: let this server end so the next program
# starts a fresh one.
WINEPREFIX=$VANTREL_WINEPREFIX timeout 60 "$wine_server" -w
