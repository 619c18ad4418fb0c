#!/usr/bin/env bash
# The desktop program opens its main window with the new-tour caption, opens a
# tour document named on its command line, and closes by itself.
set -euo pipefail
app="$1"
cli="$2"
sample="$3"
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"
# Recovery files of its own: a tour left by another run must not ask its question here.
export XDG_STATE_HOME="$work/state"
# A socket of its own: a copy started by another test must not take our window.
export TRAILBOOK_INSTANCE_SOCKET="$work/trailbook.sock"
# Generous: a loaded machine (tests run in parallel) can take seconds to show the window.
export TRAILBOOK_AUTOCLOSE_MS=10000
"$cli" convert "$sample" -o "$work/sample tour.tbk" 2>/dev/null

# Starts the program with the given arguments and waits for a window with the caption.
shows_caption() {
  local caption="$1"
  shift
  xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    caption="$1"; shift
    "$@" &
    app=$!
    found=0
    # Looks until the program ends: on a loaded machine the window can take
    # seconds to appear, and it stays until the program closes itself.
    while kill -0 $app 2>/dev/null; do
      if xwininfo -root -tree 2>/dev/null | grep -qF "\"$caption\""; then found=1; break; fi
      sleep 0.1
    done
    wait $app
    status=$?
    [ $found = 1 ] || { echo "no window captioned \"$caption\""; exit 1; }
    [ $status -eq 0 ] || { echo "program exited with $status"; exit 1; }
    echo "window \"$caption\" shown and closed"
  ' _ "$caption" "$@"
}

shows_caption "トレイルブック - 新規ツアー" "$app"
shows_caption "トレイルブック - sample tour.tbk" "$app" "$work/sample tour.tbk"
shows_caption "トレイルブック - 新規ツアー" "$app" "$sample"   # only .tbk opens
[ -f "$XDG_CONFIG_HOME/Hillcrest/trailbook.ini" ] || { echo "settings not written at exit"; exit 1; }
