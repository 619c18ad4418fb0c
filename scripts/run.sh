#!/usr/bin/env bash
# Sets everything up, builds, and starts TrailBook with the bundled sample tour.
# Without a display the program runs under Xvfb and a screenshot of its window
# is saved instead.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/setup.sh"
"$here/scripts/build.sh" "$here/build"

bin="$here/build/bin"
sample="$here/data/samples/nikko-hike.gpx"
tour="$here/build/nikko-hike.tbk"
if [ "$(id -u)" -eq 0 ]; then
  # Qt WebEngine refuses to run as root with its sandbox on.
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi

echo "== sample tour: $sample"
"$bin/trailbook-cli" info "$sample"
# The desktop program opens tour documents given on its command line.
"$bin/trailbook-cli" convert "$sample" -o "$tour"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$bin/trailbook" "$tour"
fi

echo "No display found: running TrailBook under Xvfb and taking a screenshot."
shot="$here/build/trailbook-screenshot.png"
rm -f "$shot"
export TRAILBOOK_AUTOCLOSE_MS=8000
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  "$1" "$2" &
  app=$!
  sleep 4
  import -window root "$3" || xwd -root -silent | convert xwd:- "$3"
  wait $app
' _ "$bin/trailbook" "$tour" "$shot"
if [ -f "$shot" ]; then
  echo "Screenshot of the window: $shot"
else
  echo "Could not take a screenshot" >&2
  exit 1
fi
