#!/bin/sh
# Prepares a working folder and opens Zeferon in it. The folder (work/ in the
# checkout unless one is given) gets the temp folder the program writes into,
# the Ugrib settings template and the sample forecast; files already there are
# kept.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-"$root/work"}
mkdir -p "$work/temp"
[ -e "$work/settings.xml" ] || cp "$root/resources/ugrib/settings.xml" "$work/settings.xml"
[ -e "$work/sample-natlantic.grb2" ] || cp "$root/resources/sample/sample-natlantic.grb2" "$work/"
cd "$work"
echo "Working folder: $work"
echo "Draw a zone inside 25N..70N, 60W..30E, press OK, choose sample-natlantic.grb2, Convert."
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found: starting on a virtual X server (xvfb-run)." >&2
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$root/build/bin/zeferon"
fi
exec "$root/build/bin/zeferon"
