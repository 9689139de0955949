# Sourced by the scripts that run Wine (scripts/wine-run, tests/desktop/map-cd-drive.sh): finds the
# wine64 loader and the wine server beside it.
#   wine_loader  the loader (empty when Wine is missing)
#   wine_server  the wine server of that loader
wine_loader=/usr/lib/wine/wine64
[ -x "$wine_loader" ] || wine_loader=$(dpkg -L wine64 2>/dev/null | grep 'wine/wine64$' | head -n 1)
wine_server=$(dirname "$wine_loader")/wineserver64
[ -x "$wine_server" ] || wine_server=$(dirname "$wine_loader")/wineserver
